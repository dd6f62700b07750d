// A constructed scene actor with helpers to add scene-file presets, for the actor's tests.
#pragma once

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace QivTest {

// Builds scene controls and presets in memory for tests that need an actor with known scenes. The
// control makers fill a FSceneControl, AddScenePreset wraps a list of them in a definition and a
// preset on the actor, and ActorTest owns one actor per test. A preset finds its controls through
// CustomScene, an index into SceneDefinitions that need not equal the preset's own index.
inline FSceneControl RangeControl(std::string Id, float Min, float Max, float Value, std::string MapTo = {})
{
    FSceneControl C;
    C.Id = std::move(Id);
    C.Type = uint8_t(EControlType::Range);
    C.Min = Min;
    C.Max = Max;
    C.Value = C.Default = Value;
    C.MapTo = std::move(MapTo);
    return C;
}

inline FSceneControl TypedControl(std::string Id, EControlType Type, float Value, std::string MapTo = {},
                                  std::vector<std::string> Options = {})
{
    FSceneControl C;
    C.Id = std::move(Id);
    C.Type = uint8_t(Type);
    C.Value = C.Default = Value;
    C.MapTo = std::move(MapTo);
    C.Options = std::move(Options);
    return C;
}

// Appends a scene-file preset whose definition holds these controls; returns its index.
inline int32_t AddScenePreset(ARezIvirActor& Actor, const std::string& Name, std::vector<FSceneControl> Controls = {})
{
    FSceneDefinition Definition;
    Definition.Name = Name;
    Definition.Controls = std::move(Controls);
    Actor.SceneDefinitions.push_back(std::move(Definition));
    CubeScenePreset Preset;
    Preset.Name = Name;
    Preset.Layout = 5;
    // Points at the definition pushed above, so it has to come after that push: the first one
    // gives 1 - 1 = 0.
    Preset.CustomScene = int32_t(Actor.SceneDefinitions.size()) - 1;
    Actor.Presets.push_back(Preset);
    return int32_t(Actor.Presets.size()) - 1;
}

class ActorTest : public testing::Test {
protected:
    // The language is not held by Actor, so a switch to English would otherwise carry over into
    // the next test.
    void TearDown() override { SetEnglish(false); }

    int32_t AddScenePreset(const std::string& Name, std::vector<FSceneControl> Controls = {})
    {
        return QivTest::AddScenePreset(*Actor, Name, std::move(Controls));
    }

    // Fetch the reference again after adding a preset: growing SceneDefinitions can move what it
    // refers to.
    std::vector<FSceneControl>& ControlsOf(int32_t PresetIndex)
    {
        return Actor->SceneDefinitions[size_t(Actor->Presets[size_t(PresetIndex)].CustomScene)].Controls;
    }

    std::unique_ptr<ARezIvirActor> Actor = std::make_unique<ARezIvirActor>();
};

} // namespace QivTest
