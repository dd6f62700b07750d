// Feeds bytes to the scene reader as a scene file, and to the patch-name rewriter; a rewritten
// patch must still be valid JSON.
#include "Scene/QivSceneFile.h"

#include "Engine/Core/Files.h"
#include "Engine/Json/Json.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const std::filesystem::path File =
        std::filesystem::temp_directory_path() / ("qiv_fuzz_" + std::to_string(getpid()) + ".vyoscene");
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    if (!Engine::Files::WriteText(File, Text))
        return 0;

    FSceneDefinition Def;
    CubeScenePreset Preset;
    const bool bLoaded = LoadSceneFile(File.string(), Def, Preset);
    // The fuzzer ends by its time limit, never by returning: the file goes as soon as it is read.
    std::error_code Ignored;
    std::filesystem::remove(File, Ignored);
    if (bLoaded) {
        if (Def.Elements.size() > size_t(MaxSceneElements) || Def.Lights.size() > size_t(MaxSceneLights))
            std::abort();
        for (const FSceneElement& Element : Def.Elements) {
            if (Element.TintIndex >= static_cast<int32_t>(Def.Tints.size()))
                std::abort();
            for (const FMotionOp& Op : Element.Mods)
                if (Op.ControlIndex < 0 || Op.ControlIndex >= static_cast<int32_t>(Def.Controls.size()))
                    std::abort();
        }
        if (Def.FieldCameras.size() != Def.FieldCameraTargets.size())
            std::abort();
    }

    std::string Patch = Text;
    if (SetWirePatchMetaString(Patch, "displayName", "VYO \"x\"\\\n")) {
        FJsonObject Object;
        std::string Error;
        if (!Engine::Json::ParseObject(Patch, Object, Error))
            std::abort();
        const FJsonObject* Meta = Object.TryGetObject("patch")->TryGetObject("meta");
        if (!Meta || Meta->GetString("displayName") != "VYO \"x\"\\\n")
            std::abort();
    }
    return 0;
}
