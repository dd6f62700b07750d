// The program's own content assets that are generated rather than loaded from files.
#pragma once

#include "Engine/Scene/Objects.h"

#include <string>
#include <vector>

// One material asset of the content: its path and the parameter names it offers. The renderer
// picks the shader program by the path; the actor sets these parameters on dynamic instances.
struct FQivMaterialAsset {
    const char* Path;
    FMaterialParameterNames Parameters;
};

// Every material of the content, in one table that the actor and the renderer both read.
const std::vector<FQivMaterialAsset>& GetQivMaterialTable();

// Registers the stand-in meshes of the content shapes (body, head, beam, truss, CRT case and
// screen, triangle) and the materials of the table under their content paths. Safe to call more
// than once (only the first call registers).
void RegisterQivContent();

// Registers a generated mesh (its bounds computed) under Path.
void RegisterMesh(const std::string& Path, FMeshData Mesh);

// Registers the materials of the table whose paths hold nothing (for tests that unregister some).
void RegisterMissingQivMaterials();
