// A scene library for the benchmarks of the browser: scene-file presets added to an actor.
#pragma once

#include "Scene/RezIvirActor.h"

#include <string>

namespace QivBench {

// Appends scene-file presets "<Prefix>1" ... up to Count presets in all, each with a definition
// of its own in one of two packs.
inline void AddScenePresets(ARezIvirActor& Actor, int32_t Count, const std::string& Prefix = "Escena ")
{
    for (int32_t I = int32_t(Actor.Presets.size()); I < Count; ++I) {
        FSceneDefinition Definition;
        Definition.Name = Prefix + std::to_string(I);
        Definition.FilePath = "/datos/Escenas/" + Definition.Name + ".vyoscene";
        Actor.SceneDefinitions.push_back(std::move(Definition));
        CubeScenePreset Preset;
        Preset.Name = Prefix + std::to_string(I);
        Preset.Pack = I % 3 ? "Veltra Pack 1" : "Otro pack";
        Preset.Layout = 5;
        Preset.CustomScene = int32_t(Actor.SceneDefinitions.size()) - 1;
        Actor.Presets.push_back(Preset);
    }
}

} // namespace QivBench
