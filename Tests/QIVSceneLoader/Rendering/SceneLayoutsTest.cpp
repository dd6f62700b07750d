// The built-in layouts generated in code and their export as scene files.
#include "SceneFixture.h"

#include "Scene/QivSceneFile.h"
#include "Sandbox.h"

#include "Engine/Core/Files.h"
#include "Engine/Math/MathUtility.h"

#include <cmath>

namespace {

using QivTest::Near;

// One layout's transforms, kept apart as the generator delivers them: the bars in one list and the
// screens in the other.
struct FLayout {
    std::vector<FTransform> Neon, Screens;
};

// Starts from new lists on each call because BuildLayoutElements appends; with reused lists the
// fixed indices used below would point into an earlier build.
FLayout Build(const ARezIvirActor& Actor, int32_t Type, float Phase)
{
    FLayout L;
    Actor.BuildLayoutElements(Type, Phase, L.Neon, L.Screens);
    return L;
}

TEST(SceneLayouts, EachLayoutHasItsNumberOfBarsAndScreens)
{
    ARezIvirActor Actor;
    struct FCase {
        int32_t Type;
        size_t Neon, Screens;
    };
    // Types 1 and 2 have four bars to a screen (56 / 14 and 140 / 35), type 3 has three and type 4
    // has one. Types outside 1 to 4 add nothing and leave the lists as they were.
    for (const FCase& C : {FCase{1, 56, 14}, FCase{2, 140, 35}, FCase{3, 42, 14}, FCase{4, 12, 12}, FCase{0, 0, 0},
                           FCase{5, 0, 0}, FCase{-1, 0, 0}}) {
        FLayout L;
        L.Neon.resize(3);   // appended to, not emptied
        Actor.BuildLayoutElements(C.Type, 0.7f, L.Neon, L.Screens);
        EXPECT_EQ(L.Neon.size(), C.Neon + 3) << C.Type;
        EXPECT_EQ(L.Screens.size(), C.Screens) << C.Type;
    }
    const auto Labels = ARezIvirActor::GetLayoutLabels();
    ASSERT_EQ(Labels.size(), 5u);
    EXPECT_STREQ(Labels[1], "Túnel");
    EXPECT_STREQ(ARezIvirActor::GetObjMaterialLabels()[3], "Neón");
}

TEST(SceneLayouts, TunnelRingsScrollWrapAndWidenWithScaleAndExplode)
{
    ARezIvirActor Actor;
    Actor.Tilt = 0.5f;   // no twist
    struct FCase {
        float Scale, Explode;
        double HalfWidth;
    };
    // The half width goes from 102 at scale 0 to 238 at scale 1, and a scale of 1.5 counts as 1.
    // Explode adds to it: 102 + 140 = 242.
    for (const FCase& C : {FCase{0, 0, 102}, FCase{1, 0, 238}, FCase{1.5f, 0, 238}, FCase{0, 1, 242}}) {
        Actor.ClampedCubeScale = C.Scale;
        Actor.SmoothedExplode = C.Explode;
        const FLayout L = Build(Actor, 1, 1.3f);
        // The first ring: scroll 338, x = fmod(31862, 3220) - 150.
        EXPECT_TRUE(Near(L.Neon[0].GetTranslation(), {2732, 0, C.HalfWidth}, 1e-3)) << C.Scale << " " << C.Explode;
        // A bar spans the full width plus its own thickness: for a half width of 102 that is 2.04
        // + 0.06 = 2.1.
        EXPECT_TRUE(Near(L.Neon[1].GetScale3D(), {0.06, 0.02 * C.HalfWidth + 0.06, 0.06}));
        EXPECT_TRUE(Near(L.Neon[2].GetTranslation(), {2732, C.HalfWidth, 0}, 1e-3));
        // The screen sits on the -Y side at 97% of the half width, so just inside the bars.
        EXPECT_TRUE(Near(L.Screens[0].GetTranslation(), {2732, -0.97 * C.HalfWidth, 0}, 1e-3));
        EXPECT_TRUE(Near(L.Screens[0].GetRotation().GetAxisZ(), {0, 1, 0}, 1e-9));   // faces the axis
    }
    Actor.ClampedCubeScale = 0.5f;
    Actor.SmoothedExplode = 0;
    const FLayout L = Build(Actor, 1, 0.f);
    // Each ring has four bars, so ring i starts at bar 4 i. The rings are 230 apart and 14 of them
    // make the wrap length of 3220; the last one starts at 2840.
    EXPECT_NEAR(L.Neon[4 * 13].GetTranslation().X, 230 * 13 - 150, 1e-9);
    // Moving 260 units per phase unit toward -X; rings behind the start wrap to the far end.
    const FLayout Later = Build(Actor, 1, 1.f);
    // Ring 2 only moves, from 310 to 50. Rings 1 and 0 would fall below -150, so 3220 is added and
    // they reappear at 3040 and 2810.
    EXPECT_NEAR(Later.Neon[8].GetTranslation().X, 460 - 260 - 150, 1e-9);
    EXPECT_NEAR(Later.Neon[4].GetTranslation().X, 3220 + 230 - 260 - 150, 1e-9);
    EXPECT_NEAR(Later.Neon[0].GetTranslation().X, 3220 - 260 - 150, 1e-9);

    Actor.Tilt = 1.f;   // twist: ring i turns by F x 15 + 12 i degrees about X
    // At phase 2, ring 1 is turned by 2 x 15 + 12 = 42 degrees.
    const FLayout Twisted = Build(Actor, 1, 2.f);
    const double Angle = FMath::DegreesToRadians(2.0 * 15 + 12);
    // X is taken out because it only carries the scroll. What is left is the top bar, turned about
    // X at a half width of 170, the value for scale 0.5.
    EXPECT_TRUE(Near(Twisted.Neon[4].GetTranslation() - FVector(Twisted.Neon[4].GetTranslation().X, 0, 0),
                     FVector(0, -std::sin(Angle), std::cos(Angle)) * 170.0, 1e-6));
}

TEST(SceneLayouts, AtMiddleTiltTheGridFacesMinusXTheRingIsLevelAndTheOrbitCubeOnlyYaws)
{
    ARezIvirActor Actor;
    Actor.Tilt = 0.5f;
    const FLayout Grid = Build(Actor, 2, 0.f);
    for (const FTransform& Screen : Grid.Screens)
        ASSERT_TRUE(Near(Screen.GetRotation().GetAxisZ(), {-1, 0, 0}, 1e-9));
    // The list runs column by column with five rows each, so 35 screens make seven columns. With a
    // spacing of 76 the first one lies three columns and two rows from the centre: -228 and -152.
    EXPECT_TRUE(Near(Grid.Screens[0].GetTranslation(), {0, -228, -152}));   // column 0, row 0 at S' = 1
    // The bar lies 2 units toward -X, the side the screen faces, so it stands in front of the
    // screen's plane.
    EXPECT_TRUE(Near(Grid.Neon[0].GetTranslation(), {-2, -228, -152 + 34.5}));
    EXPECT_TRUE(Near(Grid.Neon[0].GetScale3D(), {0.03, 0.74, 0.03}));

    const FLayout Ring = Build(Actor, 3, 0.f);
    for (const FTransform& Screen : Ring.Screens)
        ASSERT_NEAR(Screen.GetTranslation().Z, 0, 1e-9);
    // The pillars stand at radius 240 on 14 corners. A screen sits in the middle between two of
    // them, where the distance is 240 x cos(pi / 14), about 234.
    EXPECT_NEAR(Ring.Screens[0].GetTranslation().X, 240 * std::cos(FMath::Pi / 14), 1e-9);
    EXPECT_TRUE(Near(Ring.Screens[0].GetRotation().GetAxisZ(), {1, 0, 0}, 1e-9));   // facing outward
    EXPECT_TRUE(Near(Ring.Neon[0].GetScale3D(), {0.06, 0.06, 2.36}));              // pillar of height 230

    const FLayout Orbit = Build(Actor, 4, 2.f);
    EXPECT_TRUE(Orbit.Neon[0].GetRotation().Equals(FRotator(15, 60, 0).Quaternion(), 1e-9));
    EXPECT_TRUE(Near(Orbit.Neon[0].GetScale3D(), {1.16, 0.06, 0.06}));
}

TEST(SceneLayouts, ExplodeSpreadsTheLayoutsButKeepsScreenSizes)
{
    ARezIvirActor Actor;
    const auto ScreenSizes = [&](int32_t Type) { return Build(Actor, Type, 0.f).Screens[1].GetScale3D(); };

    Actor.SmoothedExplode = 0;
    // Both sizes are taken at explode 0, before it is raised, and serve as the reference for the
    // comparisons further down.
    const FVector GridSize = ScreenSizes(2), OrbitSize = ScreenSizes(4);
    const double GridWave = Build(Actor, 2, 0.f).Screens[5].GetTranslation().X;   // column 1, row 0
    // Size() gives the distance from the centre, so the check does not depend on where along the
    // orbit the element is.
    const double OrbitRadius = Build(Actor, 4, 0.f).Screens[0].GetTranslation().Size();
    const double RingRadius = Build(Actor, 3, 0.f).Neon[0].GetTranslation().Size();
    EXPECT_NEAR(GridWave, std::sin(0.7) * 25, 1e-9);
    EXPECT_NEAR(OrbitRadius, 130, 1e-9);
    EXPECT_NEAR(RingRadius, 240, 1e-9);

    Actor.SmoothedExplode = 1.5f;
    // The wave's amplitude grows from 25 to 355 at explode 1.5, and the ring's radius from 240 to
    // 510. The sine's argument stays 0.7, so only the depth of the wave changes.
    EXPECT_NEAR(Build(Actor, 2, 0.f).Screens[5].GetTranslation().X, std::sin(0.7) * 355, 1e-9);
    EXPECT_NEAR(Build(Actor, 3, 0.f).Neon[0].GetTranslation().Size(), 240 + 270, 1e-9);
    EXPECT_TRUE(Near(ScreenSizes(2), GridSize));
    Actor.SmoothedExplode = 0.5f;
    // Half a unit of explode already doubles the orbit's radius from 130 to 260, while the screens
    // keep their size.
    EXPECT_NEAR(Build(Actor, 4, 0.f).Screens[0].GetTranslation().Size(), 260, 1e-9);
    EXPECT_TRUE(Near(ScreenSizes(4), OrbitSize));
}

TEST(SceneLayouts, GeneratedLayoutsExportAsSceneFiles)
{
    ARezIvirActor Actor;
    Actor.Tilt = 0.9f;   // the actor's own values do not leak into the export
    Actor.SmoothedExplode = 1.f;
    Actor.ClampedCubeScale = 1.5f;
    struct FCase {
        int32_t Layout;
        size_t Neon, Screens;
        double Spin;
    };
    for (const FCase& C : {FCase{1, 56, 14, 0}, FCase{2, 140, 35, 0}, FCase{3, 42, 14, 40}, FCase{4, 12, 12, 40}}) {
        // The export takes its tilt from the preset, so 0.5 must win over the 0.9 set on the
        // actor.
        Actor.Presets[0].Layout = C.Layout;
        Actor.Presets[0].Tilt = 0.5f;
        std::string Json;
        ASSERT_TRUE(Actor.ExportSceneJson(0, Json)) << C.Layout;
        const auto File = QivTest::MakeTempDir("layout") / "layout.vyoscene";
        ASSERT_TRUE(Engine::Files::WriteText(File, Json));
        FSceneDefinition Def;
        CubeScenePreset Preset;
        ASSERT_TRUE(LoadSceneFile(File.string(), Def, Preset)) << C.Layout;
        ASSERT_EQ(Def.Elements.size(), C.Neon + C.Screens) << C.Layout;
        // Bars are written before screens, which is why the first and the last element are enough
        // to check both roles and shapes.
        EXPECT_EQ(Def.Elements.front().Role, int32_t(EElementRole::Neon));
        EXPECT_EQ(Def.Elements.front().Shape, int32_t(EElementShape::Cube));
        EXPECT_EQ(Def.Elements.back().Role, int32_t(EElementRole::Screen));
        EXPECT_EQ(Def.Elements.back().Shape, int32_t(EElementShape::Plane));
        EXPECT_FALSE(Def.Elements.back().bHasExplodeDir);
        // Only layouts 3 and 4 turn as a whole; their spin of 40 is stored on the group and not in
        // the elements.
        EXPECT_EQ(Def.Groups.at(0).Spin, FVector(0, C.Spin, 0));

        std::vector<FTransform> Neon, Screens;
        // A fresh actor with the preset's tilt gives the expected picture. The export is the
        // layout frozen at phase 1.3, so building it at another phase would give other positions.
        ARezIvirActor Reference;
        Reference.Tilt = 0.5f;
        Reference.BuildLayoutElements(C.Layout, 1.3f, Neon, Screens);
        EXPECT_TRUE(Near(Def.Elements.front().Position, Neon.front().GetTranslation(), 0.002)) << C.Layout;
    }
    // Exporting must leave the live actor as it was, even though the layout is generated with
    // other values.
    EXPECT_EQ(Actor.Tilt, 0.9f);
    EXPECT_EQ(Actor.SmoothedExplode, 1.f);
    EXPECT_EQ(Actor.ClampedCubeScale, 1.5f);
}

} // namespace
