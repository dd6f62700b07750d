// The output capture's source and matte, the frame's capture, output size and sender names.
#include "GpuFixture.h"
#include "SceneFixture.h"

#include "Engine/Core/Log.h"
#include "Engine/Render/Render.h"

namespace {

using QivTest::SceneActorTest;

// Looks only at the front entry and turns an empty list into null, so a mode without a matte
// compares equal to nullptr. A caller that also needs "no second matte" must check the list's size
// itself.
std::shared_ptr<UMaterialInterface> BlendedMatte(const USceneCaptureComponent2D& Capture)
{
    const auto& Blendables = Capture.PostProcessSettings.WeightedBlendables;
    return Blendables.empty() ? nullptr : Blendables.front().Object;
}

TEST_F(SceneActorTest, CaptureModesAreClampedWrittenBackAndApplied)
{
    // With a null AlphaFixMaterial the rows for matte 3 would expect nullptr, which an empty
    // blendable list also gives, so the test stops here rather than pass for the wrong reason.
    ASSERT_NE(Actor->AlphaFixMaterial, nullptr);
    ASSERT_NE(Actor->AlphaOpaqueMaterial, nullptr);
    struct FCase {
        int32_t Source, Matte;
        ESceneCaptureSource Expected;
        int32_t SourceAfter, MatteAfter;
        // A pointer to member keeps the table free of the actor's material values; it is resolved
        // against Actor at the comparison. Null means that no matte may be blended.
        std::shared_ptr<UMaterialInterface> ARezIvirActor::* Material;
    };
    // Both modes are held to 0 to 3: source 7 becomes 3, source -2 becomes 0 and matte 9 becomes
    // 3, each with the result of the clamped mode.
    const FCase Cases[] = {
        {0, 3, ESceneCaptureSource::SCS_FinalToneCurveHDR, 0, 3, &ARezIvirActor::AlphaFixMaterial},
        {7, 1, ESceneCaptureSource::SCS_FinalColorHDR, 3, 1, &ARezIvirActor::AlphaExtractMaterial},
        {-2, 2, ESceneCaptureSource::SCS_FinalToneCurveHDR, 0, 2, &ARezIvirActor::AlphaExtractInvertedMaterial},
        {1, 9, ESceneCaptureSource::SCS_FinalColorLDR, 1, 3, &ARezIvirActor::AlphaFixMaterial},
        {2, 0, ESceneCaptureSource::SCS_SceneColorHDR, 2, 0, nullptr},
    };
    for (const FCase& C : Cases) {
        Actor->CaptureSourceMode = C.Source;
        Actor->AlphaMaterialMode = C.Matte;
        Actor->ApplyCaptureMode();
        EXPECT_EQ(Actor->Capture->CaptureSource, C.Expected) << C.Source;
        EXPECT_EQ(Actor->CaptureSourceMode, C.SourceAfter);
        EXPECT_EQ(Actor->AlphaMaterialMode, C.MatteAfter);
        EXPECT_EQ(BlendedMatte(*Actor->Capture), C.Material ? Actor->*C.Material : nullptr) << C.Matte;
        // The cases run in sequence on one actor, so a matte that was added to the previous one
        // instead of replacing it would show up as a second entry.
        EXPECT_LE(Actor->Capture->PostProcessSettings.WeightedBlendables.size(), 1u);
        EXPECT_EQ(Actor->Capture->PostProcessBlendWeight, 1.f);
    }
}

TEST_F(SceneActorTest, AnOpaqueSkyOverridesTheMatteAndItsChangeIsAppliedAtOnce)
{
    Actor->AlphaMaterialMode = 0;
    Actor->ApplyCaptureMode();
    EXPECT_EQ(BlendedMatte(*Actor->Capture), nullptr);

    Actor->bSkyAlphaOpaque = true;   // only the sky changed
    Actor->ApplyCaptureMode();
    // The matte mode is still 0, so this material can only come from the sky flag, which takes
    // precedence over the mode.
    EXPECT_EQ(BlendedMatte(*Actor->Capture), Actor->AlphaOpaqueMaterial);
    EXPECT_EQ(Actor->AppliedSkyAlphaOpaque, 1);

    // Unchanged inputs leave the capture alone, even when someone edited it.
    Actor->Capture->PostProcessSettings.WeightedBlendables.clear();
    // Applying again would put the opaque material back, so the list staying empty proves that the
    // call was skipped.
    Actor->ApplyCaptureMode();
    EXPECT_EQ(BlendedMatte(*Actor->Capture), nullptr);

    // The flag itself stays true. The applied state depends on flag and material together, so
    // losing the material counts as a change and takes it from 1 to 0.
    Actor->AlphaOpaqueMaterial.reset();   // without the material the sky state is off
    Actor->ApplyCaptureMode();
    EXPECT_EQ(Actor->AppliedSkyAlphaOpaque, 0);
    EXPECT_EQ(BlendedMatte(*Actor->Capture), nullptr);
}

TEST_F(SceneActorTest, TheFramesCaptureRetargetsAReplacedOutputAndRendersOnce)
{
    int32_t Renders = 0;
    // The handler replaces the rendering and counts the calls; the increment makes its result true
    // each time. It is set on the class and refers to a local variable, so it has to be removed
    // before the test returns.
    USceneCaptureComponent2D::SetCaptureHandler([&Renders](USceneCaptureComponent2D&) { return ++Renders > 0; });
    Actor->CaptureOutputFrame();
    EXPECT_EQ(Actor->Capture->TextureTarget, Actor->CaptureTarget);
    EXPECT_EQ(Actor->AppliedAlphaMaterialMode, 3);
    EXPECT_EQ(Renders, 1);

    // The component still points at the old target here. The next frame must notice the new object
    // and follow it, and still render just once.
    Actor->CaptureTarget = UTextureRenderTarget2D::Create(640, 360);
    Actor->CaptureOutputFrame();
    EXPECT_EQ(Actor->Capture->TextureTarget, Actor->CaptureTarget);
    EXPECT_EQ(Renders, 2);
    int32_t Width = 0, Height = 0;
    Actor->GetOutputSize(Width, Height);
    EXPECT_EQ(Width, 640);
    EXPECT_EQ(Height, 360);

    // Without a target the frame is not rendered, so the count stays at 2, and the output size
    // falls back to 1920 x 1080.
    Actor->CaptureTarget.reset();
    Actor->CaptureOutputFrame();
    EXPECT_EQ(Renders, 2);
    Actor->GetOutputSize(Width, Height);
    EXPECT_EQ(Width, 1920);
    EXPECT_EQ(Height, 1080);
    USceneCaptureComponent2D::SetCaptureHandler(nullptr);
}

TEST_F(SceneActorTest, AlphaCheckLogsTheCornerAndTheCentreOfTheOutput)
{
    REQUIRE_QIV_GPU();
    constexpr int32_t Side = 100;
    Actor->CaptureTarget = UTextureRenderTarget2D::Create(Side, Side, ETextureRenderTargetFormat::RTF_RGBA16f);
    std::vector<FLinearColor> Pixels(size_t(Side * Side), FLinearColor(0.1f, 0.2f, 0.3f, 0.25f));
    // The block covers pixels 40 to 59 both ways, which includes the centre at 50, while the
    // corners keep 0.25. Half floats hold 0.25 and 0.75 exactly, so the target's format does not
    // alter the logged values.
    for (int32_t Y = 40; Y < 60; ++Y)
        for (int32_t X = 40; X < 60; ++X)
            Pixels[size_t(Y * Side + X)].A = 0.75f;
    ASSERT_TRUE(Engine::Render::WriteLinearPixels(Actor->CaptureTarget, Pixels));
    // The frame's own capture leaves the picture as it is.
    USceneCaptureComponent2D::SetCaptureHandler([](USceneCaptureComponent2D&) { return true; });
    Actor->bDebugAlpha = true;
    // Has to exist before the tick, since the expected line is logged during it.
    Engine::FLogCapture Log;
    Actor->Tick(0.02f);
    USceneCaptureComponent2D::SetCaptureHandler(nullptr);
    EXPECT_TRUE(Log.Contains("LogRezIvir: AlphaCheck esquina A=0.25 centro A=0.75")) << testing::PrintToString(Log.Lines());
}

TEST_F(SceneActorTest, ABlankOutputNameKeepsThePreviousOne)
{
    // Blanks are cut at both ends, but the one inside the name stays.
    Actor->AssignSpoutOutputName("  Salida VJ \t");
    EXPECT_EQ(Actor->GetSpoutOutputName(), "Salida VJ");
    // Nothing is left after trimming, and an empty result does not replace the stored name.
    Actor->AssignSpoutOutputName(" \t ");
    EXPECT_EQ(Actor->GetSpoutOutputName(), "Salida VJ");
    EXPECT_EQ(Actor->GetSpoutInputName(), "LiveCamera");
}

} // namespace
