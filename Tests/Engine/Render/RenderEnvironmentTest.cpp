// The outdoor environment: the sky by the sun's height, fog, clouds, and the field's plant and
// moon shaders fed by their materials and the parameter collection.
#include "RenderFixture.h"

#include "Engine/Scene/Assets.h"

#include <cmath>
#include <cstring>

using namespace RenderTest;

namespace {

// A scene seeing raw scene colour, with a sky atmosphere and an atmosphere sun at an elevation.
struct FSkyScene : FScene {
    // Both pointers stay usable after construction so a test can change the sky or sun before it
    // calls Render.
    USkyAtmosphereComponent* Sky = nullptr;
    UDirectionalLightComponent* Sun = nullptr;

    // SunElevation is in degrees above the horizon, and a negative value puts the sun below it.
    // CameraPitch tilts the view up. At the default 20 the horizon lies near v = 0.82, so the
    // upper rows the tests measure hold nothing but sky.
    explicit FSkyScene(double SunElevation, double CameraPitch = 20)
    {
        // Raw linear scene colour skips exposure and the tone curve, so brightness can be compared
        // between scenes as plain ratios.
        Capture->CaptureSource = ESceneCaptureSource::SCS_SceneColorHDR;
        Capture->SetRelativeRotation(FRotator(CameraPitch, 0, 0));
        Sky = Actor->CreateComponent<USkyAtmosphereComponent>("Sky");
        Sky->SetupAttachment(Root);
        Sun = Actor->CreateComponent<UDirectionalLightComponent>("Sun");
        Sun->SetupAttachment(Root);
        Sun->SetAtmosphereSunLight(true);
        Sun->SetIntensity(6);
        // The light shines along its +X: toward the ground when the sun stands high.
        Sun->SetRelativeRotation(FRotator(-SunElevation, 180, 0));
    }

    // Mean brightness (max of R, G, B) over a band of rows.
    double Brightness(double FromV, double ToV) const
    {
        // Render must have run first, since At reads the stored pixels. The band includes its
        // first row and leaves out its last: 0 to 0.4 of 90 rows is rows 0 to 35. An empty band
        // returns 0 instead of dividing by zero.
        double Sum = 0;
        int N = 0;
        for (int32_t Y = int32_t(FromV * Target->GetSizeY()); Y < int32_t(ToV * Target->GetSizeY()); ++Y) {
            for (int32_t X = 0; X < Target->GetSizeX(); ++X) {
                const FLinearColor P = At(X, Y);
                Sum += std::max({P.R, P.G, P.B});
                ++N;
            }
        }
        return N ? Sum / N : 0;
    }
};

// Adds grey fog that pulls white and black surfaces toward the same colour, so its strength can be
// read as lost contrast. The component is returned for the caller to set visibility, colour or
// volumetric values before rendering.
UExponentialHeightFogComponent* AddFog(FScene& Scene, float Density)
{
    auto* Fog = Scene.Actor->CreateComponent<UExponentialHeightFogComponent>("Fog");
    Fog->SetupAttachment(Scene.Root);
    Fog->SetFogDensity(Density);
    Fog->SetFogInscatteringColor(FLinearColor(0.5f, 0.5f, 0.5f, 1));
    return Fog;
}

// Declares the two scalars with default values. The cloud test overrides the coverage through a
// dynamic instance and leaves the density as it is here.
std::shared_ptr<UShaderMaterial> CloudMaterial()
{
    UShaderMaterial::FDesc Desc;
    Desc.Domain = EMaterialDomain::Volume;
    Desc.Scalars = {{"Cloud_GlobalCoverage", 0.6f}, {"Cloud_GlobalDensity", 0.03f}};
    return std::make_shared<UShaderMaterial>("/Test/Cloud", std::move(Desc));
}

// Adds up the absolute differences of R, G and B and averages them over the pixels of A, so 0.1 in
// each channel gives 0.3, not 0.1. Alpha is not compared. Pixels past the end of the shorter
// picture add nothing, and an empty A gives 0.
double MeanDifference(const std::vector<FLinearColor>& A, const std::vector<FLinearColor>& B)
{
    double Sum = 0;
    for (size_t I = 0; I < A.size() && I < B.size(); ++I) {
        Sum += std::abs(A[I].R - B[I].R) + std::abs(A[I].G - B[I].G) + std::abs(A[I].B - B[I].B);
    }
    return A.empty() ? 0 : Sum / double(A.size());
}

} // namespace

TEST(RenderEnvironment, SkyFollowsTheSunAndItsLuminanceFactor)
{
    REQUIRE_GPU();
    // At 60 degrees the sun itself is above the picture, whose top edge looks about 49 degrees up.
    // The band measures scattered sky light and not the sun's disc.
    FSkyScene Noon(60);
    ASSERT_TRUE(Noon.Render());
    FSkyScene Night(-30);
    ASSERT_TRUE(Night.Render());
    // Rows 0 to 0.4 look roughly 26 to 49 degrees above the horizon along the middle of the
    // picture.
    const double Day = Noon.Brightness(0, 0.4), Dark = Night.Brightness(0, 0.4);
    EXPECT_GT(Day, 0.2);
    EXPECT_GT(Day, Dark * 10);
    EXPECT_GT(Dark, 0.0) << "a night sky is dark, not missing";
    EXPECT_EQ(Night.AtUV(0.5, 0.1).A, 1.f);

    // A hidden sun, or one that is no atmosphere sun, leaves the sky as at night.
    FSkyScene Hidden(60);
    // The sun stays at its noon angle here, so only its visibility can be what darkens the sky.
    Hidden.Sun->SetVisibility(false);
    ASSERT_TRUE(Hidden.Render());
    EXPECT_NEAR(Hidden.Brightness(0, 0.4), Dark, Dark * 0.5 + 1e-4);
    FSkyScene NotSun(60);
    NotSun.Sun->SetAtmosphereSunLight(false);
    ASSERT_TRUE(NotSun.Render());
    EXPECT_LT(NotSun.Brightness(0, 0.4), Day * 0.1);

    // Facing a setting sun the horizon turns warm; at noon it is blue.
    FSkyScene Dusk(1.5, 2);
    Dusk.Sun->SetRelativeRotation(FRotator(-1.5, 180, 0));   // the sun ahead, along +X
    ASSERT_TRUE(Dusk.Render());
    // With the camera pitched up 2 degrees, v = 0.45 looks about 5 degrees above the horizon:
    // close to it, yet clear of the sun at 1.5 degrees.
    const FLinearColor DuskHorizon = Dusk.AtUV(0.5, 0.45);
    FSkyScene NoonLow(60, 2);
    ASSERT_TRUE(NoonLow.Render());
    const FLinearColor NoonHorizon = NoonLow.AtUV(0.5, 0.45);
    // The ratio of red to blue judges hue apart from brightness, which differs greatly between
    // dusk and noon. The floor of 1e-4 keeps a black pixel from dividing by zero.
    EXPECT_GT(DuskHorizon.R / std::max(DuskHorizon.B, 1e-4f), 1.2f);
    EXPECT_LT(NoonHorizon.R / std::max(NoonHorizon.B, 1e-4f), 1.f);

    FSkyScene Doubled(60);
    Doubled.Sky->SetSkyLuminanceFactor(FLinearColor(2, 2, 2, 1));
    ASSERT_TRUE(Doubled.Render());
    // Doubling the factor doubles the result only because the source is linear scene colour; a
    // tone curve would bend the ratio.
    EXPECT_NEAR(Doubled.Brightness(0, 0.4), 2 * Day, 0.05 * Day);
}

TEST(RenderEnvironment, FogReducesContrastWithDistanceOnlyWhileShown)
{
    REQUIRE_GPU();
    // Fog must act only when the component exists, is visible and has its show flag on. Each of
    // the other three cases takes away exactly one of these conditions.
    struct FCase {
        const char* Name;
        bool bFog, bVisible, bFlag;
    } const Cases[] = {{"fog", true, true, true}, {"no fog", false, true, true}, {"fog hidden", true, false, true},
                       {"Fog flag off", true, true, false}};
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene;
        Scene.Capture->CaptureSource = ESceneCaptureSource::SCS_SceneColorHDR;
        if (C.bFog) {
            AddFog(Scene, 0.5f)->SetVisibility(C.bVisible);
        }
        Scene.Capture->SetShowFlag("Fog", C.bFlag);
        // A white and a black block near (5 m) and the same pair far (200 m), each of the same
        // size on screen.
        Scene.AddMesh(Shape("Cube"), Neon(FLinearColor::White, 1), FVector(0, -60, 60));
        // A neon of power 0 is black but still covers its pixels, which the alpha check on this
        // block relies on.
        Scene.AddMesh(Shape("Cube"), Neon(FLinearColor::White, 0), FVector(0, 60, 60));
        // The camera is at x = -500, so this pair is 20000 away against 500 for the near one.
        // Forty times the distance and forty times the scale and offset cancel out, and both pairs
        // sit at the same columns.
        Scene.AddMesh(Shape("Cube"), Neon(FLinearColor::White, 1), FVector(19500, -2400, -2400), FVector(40));
        Scene.AddMesh(Shape("Cube"), Neon(FLinearColor::White, 0), FVector(19500, 2400, -2400), FVector(40));
        ASSERT_TRUE(Scene.Render());
        // White minus black at the same height. The blocks' centres are 60 to each side at depth
        // 500, where the view is 1000 wide, hence u = 0.5 - 0.06 and 0.5 + 0.06. The near pair
        // lies above the middle row and the far pair below it.
        auto Contrast = [&](double V) { return Scene.AtUV(0.44, V).R - Scene.AtUV(0.56, V).R; };
        const double Near = Contrast(0.38), Far = Contrast(0.62);
        // The bound is below 1 because the fogged case already loses some contrast over the near 5
        // m.
        EXPECT_GT(Near, 0.7);
        if (C.bFog && C.bVisible && C.bFlag) {
            EXPECT_LT(Far, Near * 0.6);
        } else {
            EXPECT_NEAR(Far, Near, 0.02);
        }
        // Fog changes colour, never coverage: the background stays transparent.
        EXPECT_EQ(Scene.AtUV(0.56, 0.62).A, 1.f);
        EXPECT_EQ(Scene.AtUV(0.02, 0.5).A, 0.f);
    }
}

TEST(RenderEnvironment, VolumetricFogThickensTheNearAirWhileItsFlagIsOn)
{
    REQUIRE_GPU();
    // Builds a fresh scene for each call, so no setting carries over. The check inside is
    // EXPECT_TRUE because gtest's ASSERT macros return without a value and cannot be used in a
    // lambda that returns one.
    auto NearContrast = [](bool bVolumetric, bool bFlag) {
        FScene Scene;
        Scene.Capture->CaptureSource = ESceneCaptureSource::SCS_SceneColorHDR;
        auto* Fog = AddFog(Scene, 0.04f);
        Fog->SetVolumetricFog(bVolumetric);
        // The large scale makes a few metres of air thick enough to measure. It is also set when
        // volumetric fog is off, where it must have no effect.
        Fog->SetVolumetricFogExtinctionScale(100);
        Scene.Capture->SetShowFlag("VolumetricFog", bFlag);
        Scene.AddMesh(Shape("Cube"), Neon(FLinearColor::White, 1), FVector(0, -60, 0));
        Scene.AddMesh(Shape("Cube"), Neon(FLinearColor::White, 0), FVector(0, 60, 0));
        EXPECT_TRUE(Scene.Render());
        return Scene.AtUV(0.44, 0.5).R - Scene.AtUV(0.56, 0.5).R;
    };
    // The baseline already contains the thin ordinary fog, so the comparisons below show only what
    // the volumetric part adds. Turning off the flag must bring this value back.
    const double Plain = NearContrast(false, true);
    EXPECT_GT(Plain, 0.9);
    EXPECT_LT(NearContrast(true, true), Plain * 0.8);
    EXPECT_NEAR(NearContrast(true, false), Plain, 0.01);
}

TEST(RenderEnvironment, FogVeilsTheSkyTowardTheHorizon)
{
    REQUIRE_GPU();
    FSkyScene Clear(60, 0);
    ASSERT_TRUE(Clear.Render());
    FSkyScene Foggy(60, 0);
    AddFog(Foggy, 2.f)->SetFogInscatteringColor(FLinearColor(1, 0, 0, 1));
    ASSERT_TRUE(Foggy.Render());
    // With a level camera the horizon is at v = 0.5, so this sample looks well under a degree
    // above it, through a long stretch of fog. The red fog is judged by how far red rises over
    // blue compared with the clear sky, because that sky has a tint of its own.
    const FLinearColor C = Clear.AtUV(0.5, 0.49), F = Foggy.AtUV(0.5, 0.49);
    EXPECT_GT(F.R - F.B, C.R - C.B + 0.3f);
}

TEST(RenderEnvironment, CloudsChangeTheSkyOnlyWhileShownWithAMaterial)
{
    REQUIRE_GPU();
    // The view is pitched 50 degrees up, so even the lowest row looks above the horizon and the
    // whole picture is sky. Without a cloud component the visibility, material and coverage
    // arguments have no effect.
    auto Render = [](bool bCloud, bool bVisible, bool bFlag, bool bMaterial, float Coverage) {
        FSkyScene Scene(40, 50);
        if (bCloud) {
            auto* Cloud = Scene.Actor->CreateComponent<UVolumetricCloudComponent>("Cloud");
            Cloud->SetupAttachment(Scene.Root);
            Cloud->SetVisibility(bVisible);
            if (bMaterial) {
                // A dynamic instance carries the coverage, so the value has to reach the clouds
                // through the instance and not from the base material's default of 0.6.
                auto Mid = UMaterialInstanceDynamic::Create(CloudMaterial());
                Mid->SetScalarParameterValue("Cloud_GlobalCoverage", Coverage);
                Cloud->SetMaterial(Mid);
            }
        }
        Scene.Capture->SetShowFlag("Cloud", bFlag);
        EXPECT_TRUE(Scene.Render());
        return Scene.Pixels;
    };
    const auto Plain = Render(false, true, true, true, 0.6f);
    // Zero coverage is allowed a tiny difference, while the hidden, flagged-off and material-less
    // clouds must match the plain sky exactly.
    EXPECT_GT(MeanDifference(Render(true, true, true, true, 0.6f), Plain), 0.05);
    EXPECT_LT(MeanDifference(Render(true, true, true, true, 0.f), Plain), 0.01) << "no coverage, no clouds";
    EXPECT_EQ(MeanDifference(Render(true, false, true, true, 0.6f), Plain), 0.0) << "hidden";
    EXPECT_EQ(MeanDifference(Render(true, true, false, true, 0.6f), Plain), 0.0) << "Cloud flag off";
    EXPECT_EQ(MeanDifference(Render(true, true, true, false, 0.6f), Plain), 0.0) << "no material";
}

namespace {

// A plant material reading a test collection, on a cube whose upper half is its flower head.
struct FPlantScene : FScene {
    // Kept so tests can change values between renders; the scene does not have to be rebuilt for a
    // new value to show.
    std::shared_ptr<UMaterialParameterCollection> Collection;
    UInstancedStaticMeshComponent* Plants = nullptr;

    // MaterialScalars are added to the material's own scalars and replace defaults of the same
    // name. A name declared there no longer follows the collection, which is how a test pins a
    // value such as GlowPower.
    explicit FPlantScene(Engine::TCaseMap<float> MaterialScalars = {})
    {
        Capture->CaptureSource = ESceneCaptureSource::SCS_SceneColorHDR;
        Collection = std::make_shared<UMaterialParameterCollection>(
            "/Test/MPC_Plant",
            Engine::TCaseMap<float>{{"Time", 0.f}, {"Wind", 0.f}, {"Mode", 0.f}, {"Glow", 0.f}, {"GlowPower", 0.f}, {"Window", 0.35f},
                                    {"Ring", 450.f}, {"Sat", 1.f}, {"Wire", 0.f}, {"WireGlow", 1.f}, {"WireWidth", 1.f}},
            Engine::TCaseMap<FLinearColor>{{"WindDir", FLinearColor(0, 1, 0, 0)}, {"WireColor", FLinearColor(0, 1, 1, 1)},
                                           {"TreeCenter", FLinearColor(0, 0, 0, 0)}});
        // The material refers to its collection only by this path, so the path must be registered
        // for the values to be found.
        Engine::Assets::Register("/Test/MPC_Plant", Collection);
        UShaderMaterial::FDesc Desc;
        Desc.Program = "Plant";
        Desc.Collection = "/Test/MPC_Plant";
        // The cube spans 50 below to 50 above its origin, so a head starting just above 0 takes
        // the upper half. Samples at v = 0.45 and v = 0.55 fall about 25 above and below the
        // middle, on head and stem.
        Desc.Scalars = {{"HeadHeight", 0.001f}, {"Flower", 1.f}, {"Sway", 200.f}};
        for (const auto& [Name, Value] : MaterialScalars) {
            Desc.Scalars[Name] = Value;
        }
        Desc.Vectors = {{"Color", FLinearColor(0.1f, 0.5f, 0.1f, 1)}, {"HeadColor", FLinearColor(1, 0.8f, 0, 1)}};
        Plants = AddInstanced(Shape("Cube"), std::make_shared<UShaderMaterial>("/Test/Plant", std::move(Desc)), "Plants");
        Plants->AddInstance(FTransform(FVector(0, 0, 0)));
    }

    // Mean column of the covered pixels, used to measure sway in pixels. It returns -1, which no
    // real column can be, when nothing is covered.
    double CoveredCentreX() const
    {
        double Sum = 0, N = 0;
        for (int32_t Y = 0; Y < Target->GetSizeY(); ++Y) {
            for (int32_t X = 0; X < Target->GetSizeX(); ++X) {
                if (At(X, Y).A > 0.5f) {
                    Sum += X;
                    ++N;
                }
            }
        }
        return N ? Sum / N : -1;
    }
};

} // namespace

TEST(RenderEnvironment, CollectionValuesReachThePlantShader)
{
    REQUIRE_GPU();
    FPlantScene Scene;
    ASSERT_TRUE(Scene.Render());
    // Unlit and not glowing: the head is dark.
    const double Dark = Scene.AtUV(0.5, 0.45).R;
    EXPECT_LT(Dark, 0.01);

    Scene.Collection->SetScalarParameterValue("Mode", 1);   // all on
    Scene.Collection->SetScalarParameterValue("Glow", 1);
    Scene.Collection->SetScalarParameterValue("GlowPower", 4);
    ASSERT_TRUE(Scene.Render());
    const FLinearColor Head = Scene.AtUV(0.5, 0.45);
    // The glow is the head colour times GlowPower: 1 x 4 = 4 in red and 0.8 x 4 = 3.2 in green.
    // Values above 1 survive because the target holds raw scene colour.
    EXPECT_NEAR(Head.R, 4.f, 0.1f);
    EXPECT_NEAR(Head.G, 3.2f, 0.1f);
    EXPECT_LT(Scene.AtUV(0.5, 0.55).R, 0.01) << "the stem below the head does not glow";

    // The wireframe look lights grid lines in the wire colour.
    Scene.Collection->SetScalarParameterValue("Wire", 1);
    ASSERT_TRUE(Scene.Render());
    // Blue identifies the wire: the head colour has none and the stem colour only 0.1, while the
    // wire colour has full blue.
    double Cyan = 0;
    for (const FLinearColor& P : Scene.Pixels) {
        Cyan = std::max(Cyan, double(P.B));
    }
    EXPECT_GT(Cyan, 0.5);

    // A value the material declares itself wins over the collection's.
    FPlantScene Own({{"GlowPower", 1.f}});
    Own.Collection->SetScalarParameterValue("Mode", 1);
    Own.Collection->SetScalarParameterValue("Glow", 1);
    Own.Collection->SetScalarParameterValue("GlowPower", 4);
    ASSERT_TRUE(Own.Render());
    EXPECT_NEAR(Own.AtUV(0.5, 0.45).R, 1.f, 0.05f);
}

TEST(RenderEnvironment, WindSwaysPlantsWithinTheirWpoDistanceAndCullDistancesHideThem)
{
    REQUIRE_GPU();
    FPlantScene Scene;
    Scene.Collection->SetScalarParameterValue("Time", 0.924f);   // sin(1.7 t) = 1 at the origin
    ASSERT_TRUE(Scene.Render());
    const double Still = Scene.CoveredCentreX();
    // Time is the same as in the still picture, so the shift comes from the wind strength alone.
    Scene.Collection->SetScalarParameterValue("Wind", 1);
    ASSERT_TRUE(Scene.Render());
    const double Swayed = Scene.CoveredCentreX();
    EXPECT_GT(Swayed - Still, 2.0) << "the top moves along the wind (+Y, to the right)";

    // Wind stays at 1. At 500 away the plant is beyond the 300 limit, so it must return to its
    // still position.
    Scene.Plants->SetWorldPositionOffsetDisableDistance(300);   // the camera is 5 m away
    ASSERT_TRUE(Scene.Render());
    EXPECT_NEAR(Scene.CoveredCentreX(), Still, 0.5);

    struct FCull {
        int32_t Start, End;
        bool bDrawn;
    } const Culls[] = {{0, 0, true}, {100, 300, false}, {0, 10000, true}};
    // An end of 0 means no cull distance, so the plant is drawn. With an end of 300 the plant at
    // 500 is hidden, and 10000 brings it back. When drawn it covers close to 9 per cent of the
    // picture, well over the 1 per cent threshold.
    for (const FCull& C : Culls) {
        SCOPED_TRACE(C.End);
        Scene.Plants->SetCullDistances(C.Start, C.End);
        ASSERT_TRUE(Scene.Render());
        EXPECT_EQ(Scene.Coverage() > 0.01, C.bDrawn);
    }
}

// Instances of a large layer that can show no pixel are left out of its draw: the picture is the
// very one the same instances make drawn in small components (each drawn whole), even where the
// wind sways plants from outside the view into it and ground cover ends at its cull distance.
TEST(RenderEnvironment, LeavingOutPlantsThatShowNothingKeepsThePicture)
{
    REQUIRE_GPU();
    std::vector<FTransform> Field;
    // This makes 16 x 41 = 656 plants. The outer ones of the near rows lie outside the view: at X
    // = 0 they reach 640 to the side where the view ends at 500. The remainder is negative for a
    // negative X + Y, so heights run from -80 to 0.
    for (int X = 0; X < 16; ++X) {
        for (int Y = -20; Y <= 20; ++Y) {
            Field.emplace_back(FRotator(0, X * 13.0 + Y, 0), FVector(X * 60.0, Y * 32.0, -40.0 + (X + Y) % 3 * 20.0), FVector(0.3, 0.3, 0.6));
        }
    }
    // Bands just outside both edges of the view (at depth 500 + X it is as far from the middle),
    // farther than the plants reach unless the wind sways their tops (up to 300) in.
    for (int X = 0; X < 16; ++X) {
        for (double Outside : {60.0, 120.0, 180.0, 240.0}) {
            for (double Side : {-1.0, 1.0}) {
                Field.emplace_back(FRotator(0, X * 7.0, 0), FVector(X * 60.0, Side * (500.0 + X * 60.0 + Outside), 0),
                                   FVector(0.3, 0.3, 0.6));
            }
        }
    }
    // Draws the same field split into components of ComponentSize instances. Everything else that
    // shapes the picture is equal between calls, so a difference can only come from the split.
    const auto Picture = [&](size_t ComponentSize, int32_t CullEnd) {
        FPlantScene Scene({{"Sway", 800.f}});
        Scene.Collection->SetScalarParameterValue("Time", 2.7f);
        Scene.Collection->SetScalarParameterValue("Wind", 1.5f);
        // Removes the single plant the constructor placed, which is not part of Field.
        Scene.Plants->ClearInstances();
        UInstancedStaticMeshComponent* Current = Scene.Plants;
        for (size_t I = 0; I < Field.size(); ++I) {
            if (I > 0 && I % ComponentSize == 0) {
                // Further components share the first one's material and so its sway and collection
                // values.
                Current = Scene.AddInstanced(Shape("Cube"), Scene.Plants->GetMaterial(0), "More");
            }
            Current->AddInstance(Field[I]);
            Current->SetCullDistances(CullEnd / 2, CullEnd);
        }
        EXPECT_TRUE(Scene.Render());
        return Scene.Pixels;
    };
    // An end of 0 culls nothing by distance. With 900, plants straight ahead end between X = 6, at
    // depth 860, and X = 7, at depth 920.
    for (int32_t CullEnd : {0, 900}) {
        SCOPED_TRACE(CullEnd);
        // The field has 656 + 128 = 784 plants, so this compares 49 components of 16 with one
        // component of 784.
        const std::vector<FLinearColor> Whole = Picture(16, CullEnd);
        const std::vector<FLinearColor> Culled = Picture(Field.size(), CullEnd);
        ASSERT_EQ(Whole.size(), Culled.size());
        size_t Differing = 0, Covered = 0;
        for (size_t I = 0; I < Whole.size(); ++I) {
            // Compares the raw bytes of each pixel, so even a last-bit difference counts.
            Differing += std::memcmp(&Whole[I], &Culled[I], sizeof(FLinearColor)) != 0;
            Covered += Whole[I].A > 0.5f;
        }
        EXPECT_EQ(Differing, 0u);
        // Guards against two empty pictures passing as equal: more than 720 of the 14400 pixels
        // must be covered.
        EXPECT_GT(Covered, Whole.size() / 20);
    }
}

TEST(RenderEnvironment, MoonGlowsLitOrShowsItsTexture)
{
    REQUIRE_GPU();
    UShaderMaterial::FDesc Desc;
    Desc.Program = "Moon";
    // Every case below overrides these defaults on its own instance.
    Desc.Scalars = {{"Mode", 0.f}, {"Power", 0.5f}};
    Desc.Vectors = {{"Color", FLinearColor::White}};
    Desc.Textures = {"SpoutTex"};
    auto Base = std::make_shared<UShaderMaterial>("/Test/Moon", std::move(Desc));
    auto Green = UTexture2D::CreateTransient(2, 2, "Green");
    // Four RGBA pixels. Only green and alpha are raised to 255, which gives an opaque pure green.
    std::vector<uint8_t> Rgba(16, 0);
    for (size_t I = 0; I < 4; ++I) {
        Rgba[I * 4 + 1] = 255;
        Rgba[I * 4 + 3] = 255;
    }
    ASSERT_TRUE(Green->SetPixels(Rgba));
    struct FCase {
        const char* Name;
        float Mode, Power;
        bool bGreen;      // the texture shows
        bool bBright;
    } const Cases[] = {{"glow", 0, 1, false, true}, {"glow without power", 0, 0, false, false},
                       {"lit without light or power", 1, 0, false, false}, {"texture", 2, 1, true, true}};
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene;
        Scene.Capture->CaptureSource = ESceneCaptureSource::SCS_SceneColorHDR;
        auto Mid = UMaterialInstanceDynamic::Create(Base);
        Mid->SetScalarParameterValue("Mode", C.Mode);
        Mid->SetScalarParameterValue("Power", C.Power);
        Mid->SetVectorParameterValue("Color", FLinearColor(1, 1, 1, 1));
        // The texture is set in every case, so only Mode decides whether it shows.
        Mid->SetTextureParameterValue("SpoutTex", Green);
        Scene.AddMesh(Shape("Sphere"), Mid, FVector(0, 0, 0));
        ASSERT_TRUE(Scene.Render());
        const FLinearColor P = Scene.AtUV(0.5, 0.5);
        EXPECT_EQ(P.G > 1.f, C.bBright);
        // Both the white glow and the green texture are bright in green, so the lack of red is
        // what tells the texture apart.
        EXPECT_EQ(P.G > 1.f && P.R < 0.01f, C.bGreen);
    }
}
