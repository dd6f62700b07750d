// A scene actor placed in a world with the start-up map's materials, for the renderer's tests,
// and small builders of scene definitions.
#pragma once

#include "Rendering/QivContent.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Scene/Actor.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const FVector& V, std::ostream* Os) { *Os << "(" << V.X << ", " << V.Y << ", " << V.Z << ")"; }

namespace QivTest {

inline testing::AssertionResult Near(const FVector& Actual, const FVector& Expected, double Tol = 1e-6)
{
    if (Actual.Equals(Expected, Tol))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(Actual) << " is not within " << Tol << " of "
                                       << testing::PrintToString(Expected);
}

inline FSceneElement MakeElement(EElementShape Shape, EElementRole Role, const FVector& Position, int32_t Group = -1)
{
    FSceneElement E;
    E.Shape = int32_t(Shape);
    E.Role = int32_t(Role);
    E.Position = Position;
    E.Group = Group;
    return E;
}

class SceneActorTest : public testing::Test {
protected:
    SceneActorTest()
    {
        RegisterQivContent();
        RegisterMissingQivMaterials();
        auto Made = std::make_unique<ARezIvirActor>();
        Actor = Made.get();
        World.AddActor(std::move(Made));
        ApplyStartupMap(*Actor);
    }

    // Makes Definition the active scene (a scene-file preset selected directly); its index.
    int32_t UseScene(FSceneDefinition Definition)
    {
        Actor->SceneDefinitions.push_back(std::move(Definition));
        CubeScenePreset Preset;
        Preset.Name = "Escena " + std::to_string(Actor->SceneDefinitions.size());
        Preset.Layout = 5;
        Preset.CustomScene = int32_t(Actor->SceneDefinitions.size()) - 1;
        Actor->Presets.push_back(Preset);
        Actor->ActivePreset = int32_t(Actor->Presets.size()) - 1;
        Actor->Layout = 5;
        return Preset.CustomScene;
    }

    // The instances of pool (Shape, Role), or none when the pool does not exist.
    const std::vector<FTransform>* PoolInstances(EElementShape Shape, EElementRole Role) const
    {
        const int32_t Index = ARezIvirActor::PoolIndex(int32_t(Shape), int32_t(Role));
        if (Index >= int32_t(Actor->CustomISMs.size()) || !Actor->CustomISMs[size_t(Index)])
            return nullptr;
        return &Actor->CustomISMs[size_t(Index)]->GetInstanceTransforms();
    }

    UWorld World;
    ARezIvirActor* Actor = nullptr;
};

} // namespace QivTest
