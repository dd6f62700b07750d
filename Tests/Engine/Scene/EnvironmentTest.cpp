// Setters of lights, sky, fog, clouds and landscape settings: a change moves the revision the
// renderer watches, writing the value a component already holds does not.
#include "Engine/Scene/Actor.h"
#include "Engine/Scene/Components.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One row of the table. Make creates the component on a fresh actor and Set is then called on it
// twice, so Set must write the same value each time.
struct FSetterCase {
    const char* Name;
    std::function<USceneComponent*(AActor&)> Make;
    std::function<void(USceneComponent&)> Set;   // sets a value that differs from the default
};

// Hides the component type behind one signature, so that different types fit in one table. The
// fixed name cannot clash, as each case has its own actor.
template <class T>
std::function<USceneComponent*(AActor&)> Maker()
{
    return [](AActor& Actor) { return Actor.CreateComponent<T>("Made"); };
}

// Wraps a typed setter for the table. The cast is unchecked, so T must be the type, or a base of
// the type, that the row's Maker creates. Body is captured by copy, because the returned function
// outlives this call.
template <class T>
std::function<void(USceneComponent&)> Setter(std::function<void(T&)> Body)
{
    return [Body](USceneComponent& C) { Body(static_cast<T&>(C)); };
}

TEST(EnvironmentComponents, RevisionMovesOnlyWhenAValueChanges)
{
    using Fog = UExponentialHeightFogComponent;
    using Cloud = UVolumetricCloudComponent;
    using Sun = UDirectionalLightComponent;
    using Ism = UInstancedStaticMeshComponent;
    // When adding a row, pick a value that is not the component's default; otherwise the first Set
    // changes nothing and the case fails.
    const FSetterCase Cases[] = {
        {"mobility", Maker<USceneComponent>(), [](USceneComponent& C) { C.SetMobility(EComponentMobility::Static); }},
        {"intensity", Maker<Sun>(), Setter<Sun>([](Sun& L) { L.SetIntensity(6); })},
        {"colour", Maker<Sun>(), Setter<Sun>([](Sun& L) { L.SetLightColor({0.5f, 0.6f, 1, 1}); })},
        {"atmosphere sun", Maker<Sun>(), Setter<Sun>([](Sun& L) { L.SetAtmosphereSunLight(true); })},
        {"scattering", Maker<Sun>(), Setter<Sun>([](Sun& L) { L.SetVolumetricScatteringIntensity(1.6f); })},
        {"source radius", Maker<UPointLightComponent>(),
         Setter<UPointLightComponent>([](UPointLightComponent& L) { L.SetSourceRadius(120); })},
        {"real-time capture", Maker<USkyLightComponent>(),
         Setter<USkyLightComponent>([](USkyLightComponent& L) { L.SetRealTimeCapture(true); })},
        {"sky luminance", Maker<USkyAtmosphereComponent>(),
         Setter<USkyAtmosphereComponent>([](USkyAtmosphereComponent& A) { A.SetSkyLuminanceFactor({2, 2, 2, 1}); })},
        {"fog density", Maker<Fog>(), Setter<Fog>([](Fog& F) { F.SetFogDensity(0.0065f); })},
        {"fog inscattering", Maker<Fog>(), Setter<Fog>([](Fog& F) { F.SetFogInscatteringColor({0.1f, 0.2f, 0.3f, 1}); })},
        {"cloud coverage", Maker<Cloud>(), Setter<Cloud>([](Cloud& C) { C.SetLayerHeight(2.5f); })},
        {"cull distances", Maker<Ism>(), Setter<Ism>([](Ism& I) { I.SetCullDistances(800, 1000); })},
        {"wpo distance", Maker<Ism>(), Setter<Ism>([](Ism& I) { I.SetWorldPositionOffsetDisableDistance(5000); })},
        {"shadow cache", Maker<Ism>(),
         Setter<Ism>([](Ism& I) { I.SetShadowCacheInvalidationBehavior(EShadowCacheInvalidationBehavior::Rigid); })},
    };
    for (const FSetterCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        AActor Actor;
        USceneComponent* Component = Case.Make(Actor);
        // Read after creation, so that only the setter's effect is measured.
        const uint64_t Before = Component->GetRevision();
        Case.Set(*Component);
        const uint64_t Changed = Component->GetRevision();
        EXPECT_NE(Changed, Before);
        Case.Set(*Component);
        // Compared with the revision after the first write: the second write stores the same value
        // and must not make the renderer update again.
        EXPECT_EQ(Component->GetRevision(), Changed);
    }
}

// Two values go through one setter, so its check for a change has to look at both. Comparing the
// start distance alone would miss the step from 1000 to 1200 below.
TEST(EnvironmentComponents, CullDistancesKeepBothEnds)
{
    AActor Actor;
    auto* Ism = Actor.CreateComponent<UInstancedStaticMeshComponent>("Grass");
    Ism->SetCullDistances(800, 1000);
    EXPECT_EQ(Ism->InstanceStartCullDistance, 800);
    EXPECT_EQ(Ism->InstanceEndCullDistance, 1000);
    const uint64_t Revision = Ism->GetRevision();
    Ism->SetCullDistances(800, 1200);   // one end alone still counts as a change
    EXPECT_NE(Ism->GetRevision(), Revision);
    EXPECT_EQ(Ism->InstanceEndCullDistance, 1200);
}

} // namespace
