// The material library file, as the renderer and the asset registration read it (private).
#pragma once

#include "Engine/Render/Render.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Engine::Render {

struct FProgramDesc {
    std::string Name;
    std::string Vertex;      // file names in the library's folder
    std::string Fragment;
    EBlendMode Blend = EBlendMode::Opaque;
    bool bTwoSided = false;
};

struct FMaterialEntry {
    std::string Path;
    UShaderMaterial::FDesc Desc;
};

struct FMaterialLibrary {
    std::filesystem::path Folder;
    std::vector<FProgramDesc> Programs;
    std::vector<FMaterialEntry> Materials;
    std::string DefaultMaterial;   // path of the material of a slot that has none

    const FProgramDesc* FindProgram(std::string_view Name) const;
};

// Reads the file; bad entries are skipped with a warning. False with a message when the file
// cannot be read or is not a JSON object.
bool ReadMaterialLibrary(const std::filesystem::path& File, FMaterialLibrary& Out, std::string& Error);

} // namespace Engine::Render
