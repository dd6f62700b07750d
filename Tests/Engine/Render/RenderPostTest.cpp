// The capture's output: capture sources, exposure, bloom and tone curve switches, alpha mattes.
#include "RenderFixture.h"

#include <cmath>
#include <cstring>

using namespace Engine::Render;
using RenderTest::FScene;
using RenderTest::MakeMaterial;
using RenderTest::MakeMatte;
using RenderTest::Neon;
using RenderTest::Shape;

namespace {

// Filmic tone curve that gives the expected values on the CPU. An input of 1 gives 2.54 / 3.16,
// about 0.80. The 0.14 keeps the divisor above zero at black, and the clamp holds bright input at
// 1.
float Aces(float X)
{
    return std::clamp((X * (2.51f * X + 0.03f)) / (X * (2.43f * X + 0.59f) + 0.14f), 0.f, 1.f);
}

} // namespace

TEST(RenderPost, CaptureSourcesExposureAndSwitches)
{
    REQUIRE_GPU();
    struct FCase {
        const char* Name;
        ESceneCaptureSource Source;
        // Exposure in stops, scaling colour by 2 to this power: red 0.5 becomes 1.0 at bias 1 and
        // 0.25 at bias -1. The tone curve rows therefore start from an exposed value of 1.
        double Bias;
        bool bPostSwitch;   // the renderer's post-processing switch
        float Expected;     // red at the centre of a neon of red 0.5
    } const Cases[] = {
        {"scene colour ignores exposure", ESceneCaptureSource::SCS_SceneColorHDR, 1, true, 0.5f},
        {"final HDR is exposed", ESceneCaptureSource::SCS_FinalColorHDR, 1, true, 1.0f},
        {"final HDR, bias -1", ESceneCaptureSource::SCS_FinalColorHDR, -1, true, 0.25f},
        {"tone curve", ESceneCaptureSource::SCS_FinalToneCurveHDR, 1, true, Aces(1.f)},
        {"LDR is tone curve, sRGB-encoded", ESceneCaptureSource::SCS_FinalColorLDR, 1, true, FLinearColor::LinearToSRGB(Aces(1.f))},
        {"post off leaves scene colour", ESceneCaptureSource::SCS_FinalToneCurveHDR, 1, false, 0.5f},
    };
    // The whole test program shares this renderer, so a changed setting would leak into later
    // tests.
    FRenderer& Renderer = *RenderTest::Gpu().Renderer;
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene;
        Scene.Capture->CaptureSource = C.Source;
        Scene.Capture->PostProcessSettings.Set("AutoExposureBias", C.Bias);
        // Bloom would add light to the sampled pixel and shift it from its exact expected value.
        Scene.Capture->SetShowFlag("Bloom", false);
        Scene.AddMesh(Shape("Cube"), Neon(FLinearColor(0.5f, 0, 0), 1), FVector(0, 0, 0), FVector(2, 2, 2));
        Renderer.Settings.bPostProcessing = C.bPostSwitch;
        const bool bRendered = Scene.Render();
        // Restored before the assertion, because a failing ASSERT leaves the function at once and
        // would skip it.
        Renderer.Settings.bPostProcessing = true;
        ASSERT_TRUE(bRendered);
        EXPECT_NEAR(Scene.AtUV(0.5, 0.5).R, C.Expected, 2e-3f);
    }
}

TEST(RenderPost, BloomSpreadsBrightLightUnlessSwitchedOff)
{
    REQUIRE_GPU();
    struct FCase {
        const char* Name;
        // The capture's show flag and the renderer's own switch are separate; either one alone
        // must stop the bloom.
        bool bFlag, bSwitch;
        double Intensity;
        bool bGlow;
    } const Cases[] = {{"bloom", true, true, 1.0, true},
                       {"Bloom show flag off", false, true, 1.0, false},
                       {"renderer bloom switch off", true, false, 1.0, false},
                       {"intensity 0", true, true, 0.0, false}};
    FRenderer& Renderer = *RenderTest::Gpu().Renderer;
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene(320, 180);
        Scene.Capture->SetShowFlag("Bloom", C.bFlag);
        Scene.Capture->PostProcessSettings.Set("BloomIntensity", C.Intensity);
        Scene.AddMesh(Shape("Cube"), Neon(FLinearColor(1, 1, 1), 50), FVector(0, 0, 0), FVector(0.5, 0.5, 0.5));
        // As with post-processing, the shared switch is put back before anything can end the test.
        Renderer.Settings.bBloom = C.bSwitch;
        const bool bRendered = Scene.Render();
        Renderer.Settings.bBloom = true;
        ASSERT_TRUE(bRendered);
        if (C.bGlow) {
            Scene.SavePng("bloom");
        }
        // Beside the cube (it spans 0.45..0.55 across), on the background.
        const FLinearColor Beside = Scene.AtUV(0.59, 0.5);
        // Bloom adds colour beside the cube but no coverage, so alpha stays 0 even where the glow
        // shows.
        EXPECT_EQ(Beside.A, 0.f);
        if (C.bGlow) {
            EXPECT_GT(Beside.R, 0.02f);
        } else {
            // Exactly zero, not just small: with bloom off no light may reach the background.
            EXPECT_EQ(Beside.R, 0.f);
        }
    }
}

TEST(RenderPost, AlphaMattesDifferAsTheirModesSay)
{
    REQUIRE_GPU();
    // A bright neon cube on the left, a dark lit cube on the right, background around them.
    auto Dark = MakeMaterial("Lit", {{"Power", 1.f}, {"Brightness", 1.f}}, {{"Color", FLinearColor(0.02f, 0.02f, 0.02f)}});
    // The order of the fields matters: the expected rows, the measured sample and the printed
    // names all list the four places in this order.
    struct FSample {
        float Background, Glow, DarkCube, NeonCube;
    };
    // Extract takes alpha from brightness, so the dark cube drops to 0, and the inverted form is
    // its opposite. Fix keeps both cubes solid and gives the glow partial alpha. Opaque fills
    // everything. Without a matte, alpha is plain coverage and the glow has none.
    struct FCase {
        const char* Name;
        ECaptureAlphaMatte Matte;
        FSample Expected;   // -1: only "above 0 and below 1"
    } const Cases[] = {
        {"none", ECaptureAlphaMatte::None, {0, 0, 1, 1}},
        {"extract", ECaptureAlphaMatte::Extract, {0, -1, 0, 1}},
        {"extract inverted", ECaptureAlphaMatte::ExtractInverted, {1, -1, 1, 0}},
        {"fix", ECaptureAlphaMatte::Fix, {0, -1, 1, 1}},
        {"opaque", ECaptureAlphaMatte::Opaque, {1, 1, 1, 1}},
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene(320, 180);
        Scene.Capture->PostProcessSettings.Set("BloomIntensity", 1.0);
        if (C.Matte != ECaptureAlphaMatte::None) {
            Scene.Capture->PostProcessSettings.WeightedBlendables.push_back({1.f, MakeMatte(C.Matte)});
        }
        Scene.AddMesh(Shape("Cube"), Neon(FLinearColor(1, 1, 1), 40), FVector(0, -200, 0), FVector(0.6, 0.6, 0.6));
        Scene.AddMesh(Shape("Cube"), Dark, FVector(0, 200, 0), FVector(1.5, 1.5, 1.5));
        ASSERT_TRUE(Scene.Render());
        Scene.SavePng(std::string("matte_") + C.Name);
        // The points are the empty corner, a spot just above and left of the neon cube where only
        // its bloom falls, and a point on each cube.
        const FSample Got{Scene.AtUV(0.02, 0.02).A, Scene.AtUV(0.25, 0.37).A, Scene.AtUV(0.7, 0.5).A, Scene.AtUV(0.3, 0.5).A};
        const float* E = &C.Expected.Background;
        const float* G = &Got.Background;
        const char* Names[] = {"background", "glow", "dark cube", "neon cube"};
        for (int I = 0; I < 4; ++I) {
            if (E[I] < 0) {
                EXPECT_GT(G[I], 0.f) << Names[I];
                EXPECT_LT(G[I], 1.f) << Names[I];
            } else {
                EXPECT_NEAR(G[I], E[I], 0.02f) << Names[I];
            }
        }
    }
}

TEST(RenderPost, MatteWeightsBlendAndOnlyPostProcessMaterialsCount)
{
    REQUIRE_GPU();
    FScene Scene;
    auto& Blendables = Scene.Capture->PostProcessSettings.WeightedBlendables;
    // The scene has no meshes, so its alpha is 0 throughout and any other value comes from these
    // entries.
    Blendables.push_back({1.f, MakeMaterial("Neon")});                       // a surface material: ignored
    Blendables.push_back({1.f, nullptr});                                    // empty: ignored
    Blendables.push_back({0.5f, MakeMatte(ECaptureAlphaMatte::Opaque)});
    ASSERT_TRUE(Scene.Render());
    EXPECT_NEAR(Scene.AtUV(0.5, 0.5).A, 0.5f, 1e-3f);   // half way from background 0 to opaque

    // The capture's overall weight applies on top of each entry's own, so at 0 the opaque matte
    // has no influence left.
    Scene.Capture->PostProcessBlendWeight = 0.f;
    ASSERT_TRUE(Scene.Render());
    EXPECT_EQ(Scene.AtUV(0.5, 0.5).A, 0.f);
}

// A target that outside code reads every frame gets the bytes of its picture from the capture's
// own composite: the same bytes a separate read makes, and the picture itself bit for bit the one
// a capture without them stores. A write into the target since the capture is read anew.
TEST(RenderPost, CompositeMakesTheBytesOfAReadTargetExactlyAsASeparateRead)
{
    REQUIRE_GPU();
    namespace RT = Engine::RenderTargets;
    // Takes over a started read, waits for it and returns 4 bytes per pixel. The buffer size is
    // tied to the 320 x 180 scenes below. The chain stops at the first failure, so a missing or
    // unfinished read is never copied.
    const auto Bytes = [&](std::unique_ptr<RT::FPixelRead> Read) {
        std::vector<uint8_t> Out(320 * 180 * 4);
        EXPECT_TRUE(Read && Read->IsDone(60000) && Read->CopyTo(Out));
        return Out;
    };
    FRenderer& Renderer = *RenderTest::Gpu().Renderer;
    for (const ESceneCaptureSource Source : {ESceneCaptureSource::SCS_FinalToneCurveHDR, ESceneCaptureSource::SCS_SceneColorHDR}) {
        SCOPED_TRACE(int(Source));
        FScene Scene(320, 180);
        Scene.Capture->PostProcessSettings.Set("BloomIntensity", 2.0);
        // Red reaches 8 x 3 = 24 while blue is only 0.02 x 3 = 0.06, so the byte conversion meets
        // values far above 1 as well as values near 0.
        Scene.AddMesh(Shape("Sphere"), Neon(FLinearColor(8.f, 0.4f, 0.02f), 3), FVector(0, -120, 0), FVector(2, 2, 2));
        Scene.AddMesh(Shape("Cube"), MakeMaterial("Lit"), FVector(0, 150, -40), FVector(1.5, 1.5, 1.5));
        Scene.AddMesh(Shape("Cylinder"), MakeMaterial("Translucent", {{"Opacity", 0.35f}, {"Power", 2.f}}),
                      FVector(-100, 0, 0), FVector(1, 3, 1));
        Scene.Capture->CaptureSource = Source;
        ASSERT_TRUE(Scene.Render());
        EXPECT_FALSE(Renderer.GetLastStats().bSharedBytes) << "nobody reads the target yet";
        const std::vector<FLinearColor> Plain = Scene.Pixels;
        // This read has a second effect the next steps depend on: it marks the target as one being
        // read, so the following capture makes the bytes itself. It must come after the first
        // render, which has to run without a reader.
        const std::vector<uint8_t> Separate = Bytes(RT::StartSrgb8Read(Scene.Target));

        ASSERT_TRUE(Scene.Render());
        EXPECT_TRUE(Renderer.GetLastStats().bSharedBytes);
        EXPECT_EQ(std::memcmp(Scene.Pixels.data(), Plain.data(), Plain.size() * sizeof(FLinearColor)), 0)
            << "the picture changed";
        // Captures without reading the picture back, then checks that the composite's bytes equal
        // those of the separate read.
        Scene.Capture->CaptureScene();
        EXPECT_EQ(Bytes(RT::StartSrgb8Read(Scene.Target)), Separate);

        // The capture leaves ready-made bytes behind, and the clear then makes them out of date.
        // The read must return the grey, about 188 once sRGB-encoded, and not the captured scene.
        Scene.Capture->CaptureScene();
        const FLinearColor Grey(0.5f, 0.5f, 0.5f, 1.f);
        ASSERT_TRUE(ClearRenderTarget(Scene.Target, &Grey));
        const std::vector<uint8_t> Cleared = Bytes(RT::StartSrgb8Read(Scene.Target));
        EXPECT_EQ(Cleared[0], Engine::Image::LinearToSrgb8(0.5f)) << "the bytes of the cleared target";
    }
}
