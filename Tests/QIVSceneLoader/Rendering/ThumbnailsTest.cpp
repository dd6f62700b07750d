// The thumbnail pass frame by frame, with a capture handler that records what was captured.
#include "GpuFixture.h"
#include "SceneFixture.h"
#include "Support/Sandbox.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Image/Image.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One capture as the handler saw it. The values are copied at that moment because the step that
// captures a preset also applies the next one, so reading the actor after the step would give the
// wrong preset.
struct FCaptured {
    int32_t ActivePreset;
    // Only compared by address; it does not keep the target alive.
    const UTextureRenderTarget2D* Target;
    bool bFrozen;
};

// Drives the pass by hand: each StepThumbnailCapture call stands for one frame, and the handler
// notes the actor's state at every capture. With the three presets made here a full pass takes 3 *
// 3 + 1 = 10 steps, the number behind the frame counts in the tests.
class ThumbnailsTest : public QivTest::SceneActorTest {
protected:
    ThumbnailsTest()
    {
        Actor->Presets.clear();
        // The first name holds characters that the dump leaves out of its file names: "A/B: C?"
        // becomes "AB C".
        for (const char* Name : {"A/B: C?", "Dos", "Tres"}) {
            CubeScenePreset Preset;
            Preset.Name = Name;
            // The size is read before the push, so the presets get 0.1, 0.2 and 0.3. Distinct
            // values let a test tell from SmoothedExplode which preset was applied.
            Preset.Explode = 0.1f * float(Actor->Presets.size() + 1);
            Actor->Presets.push_back(Preset);
        }
        Actor->Capture->TextureTarget = Actor->CaptureTarget;
        USceneCaptureComponent2D::SetCaptureHandler([this](USceneCaptureComponent2D& Capture) {
            Captured.push_back({Actor->ActivePreset, Capture.TextureTarget.get(), Actor->bCapturingThumbnails});
            return true;
        });
    }
    // The handler is shared by all capture components and holds this fixture's pointer, so it must
    // be gone before the fixture is.
    ~ThumbnailsTest() override { USceneCaptureComponent2D::SetCaptureHandler(nullptr); }

    // Runs frames until the pass is over (at most Limit); returns how many it took.
    int32_t RunPass(int32_t Limit = 100)
    {
        int32_t Frames = 0;
        // A finished pass gives 0 without a step. The limit ends the loop for a pass that cannot
        // finish, and then Limit itself is returned.
        while (!Actor->bPresetsReady && Frames < Limit) {
            Actor->StepThumbnailCapture();
            ++Frames;
        }
        return Frames;
    }

    std::vector<FCaptured> Captured;
};

TEST_F(ThumbnailsTest, PassCapturesEachPresetThreeFramesAfterApplyingIt)
{
    // The preset active before the pass is kept as PendingPreset and selected again at the end.
    Actor->ActivePreset = 2;
    Actor->RegenerateThumbnails();
    ASSERT_EQ(Actor->Thumbnails.size(), 3u);
    EXPECT_EQ(Actor->Thumbnails[0]->GetSizeX(), 320);
    EXPECT_EQ(Actor->Thumbnails[0]->GetSizeY(), 180);
    EXPECT_EQ(Actor->Thumbnails[0]->GetFormat(), ETextureRenderTargetFormat::RTF_RGBA16f);
    EXPECT_FALSE(Actor->bPresetsReady);
    EXPECT_EQ(Actor->PendingPreset, 2);

    // Frame by frame: the active preset after the step and how many captures happened.
    const struct {
        // Steps 0 to 2 hold preset 0 without a capture. Step 3 captures it and applies preset 1 in
        // the same call, which is why both columns change together there and again at step 6.
        int32_t Active;
        size_t Captures;
    } Frames[] = {{0, 0}, {0, 0}, {0, 0}, {1, 1}, {1, 1}, {1, 1}, {2, 2}, {2, 2}, {2, 2}};
    for (size_t Frame = 0; Frame < std::size(Frames); ++Frame) {
        Actor->StepThumbnailCapture();
        EXPECT_TRUE(Actor->bCapturingThumbnails) << Frame;
        EXPECT_FALSE(Actor->bPresetsReady) << Frame;
        EXPECT_EQ(Actor->ActivePreset, Frames[Frame].Active) << Frame;
        // The smoothed value has to land on the preset's at once; one still easing from the
        // previous preset would show up in the picture.
        EXPECT_FLOAT_EQ(Actor->SmoothedExplode, Actor->Presets[size_t(Frames[Frame].Active)].Explode) << Frame;
        EXPECT_EQ(Captured.size(), Frames[Frame].Captures) << Frame;
    }
    // This step makes the third capture and also closes the pass.
    Actor->StepThumbnailCapture();   // frame 3N + 1
    EXPECT_TRUE(Actor->bPresetsReady);
    EXPECT_FALSE(Actor->bCapturingThumbnails);
    EXPECT_EQ(Actor->ActivePreset, 2);

    ASSERT_EQ(Captured.size(), 3u);
    for (int32_t I = 0; I < 3; ++I) {
        EXPECT_EQ(Captured[size_t(I)].ActivePreset, I);
        // Each preset was rendered into its own thumbnail, and afterwards the component points at
        // the output target again.
        EXPECT_EQ(Captured[size_t(I)].Target, Actor->Thumbnails[size_t(I)].get());
        EXPECT_TRUE(Captured[size_t(I)].bFrozen);
    }
    EXPECT_EQ(Actor->Capture->TextureTarget, Actor->CaptureTarget);

    // Idle afterwards: no more captures.
    Actor->StepThumbnailCapture();
    EXPECT_EQ(Captured.size(), 3u);
}

TEST_F(ThumbnailsTest, SelectionsDuringThePassWaitForItsEnd)
{
    Actor->ActivePreset = -1;
    Actor->StartThumbnailRegeneration();
    EXPECT_EQ(Actor->PendingPreset, 0);
    Actor->StepThumbnailCapture();
    // A selection made during the pass only replaces the pending preset. One of the ten steps is
    // already used, so nine remain before preset 1 becomes active.
    Actor->SelectPreset(1);
    EXPECT_EQ(Actor->ActivePreset, 0);   // still the pass's preset
    EXPECT_EQ(RunPass(), 9);
    EXPECT_EQ(Actor->ActivePreset, 1);

    Actor->ActivePreset = -1;
    Actor->StartThumbnailRegeneration();
    EXPECT_EQ(RunPass(), 10);
    EXPECT_EQ(Actor->ActivePreset, 0);
}

TEST_F(ThumbnailsTest, RestartKeepsTargetsAndMissingTargetsAreSkipped)
{
    Actor->StartThumbnailRegeneration();
    // The copy shares ownership of the targets, so a match below cannot come from a new target at
    // a reused address.
    const auto First = Actor->Thumbnails;
    Actor->StepThumbnailCapture();
    Actor->StepThumbnailCapture();
    Actor->StartThumbnailRegeneration();   // a new request while the pass runs
    EXPECT_EQ(Actor->Thumbnails, First);   // same count: the targets stay
    // The preset without a target still takes its three frames but is not captured. Ten steps,
    // although two had run before the second request, show that the restart began from the first
    // preset.
    Actor->Thumbnails[1].reset();
    EXPECT_EQ(RunPass(), 10);
    ASSERT_EQ(Captured.size(), 2u);
    EXPECT_EQ(Captured[0].ActivePreset, 0);
    EXPECT_EQ(Captured[1].ActivePreset, 2);

    // A changed preset count makes new targets.
    Actor->Presets.pop_back();
    Actor->StartThumbnailRegeneration();
    EXPECT_EQ(Actor->Thumbnails.size(), 2u);
}

TEST_F(ThumbnailsTest, PassNeverRunsWithoutCapture)
{
    Actor->StartThumbnailRegeneration();
    // Without a capture component the steps never start the first preset: the index stays at -1
    // and RunPass uses up its whole limit.
    Actor->Capture = nullptr;
    EXPECT_EQ(RunPass(20), 20);
    EXPECT_FALSE(Actor->bPresetsReady);
    EXPECT_EQ(Actor->ThumbnailIndex, -1);
}

// With nothing to capture the pass is over at once, so the dumps waiting for it run.
TEST_F(ThumbnailsTest, EmptyPresetListEndsThePassAtOnce)
{
    Actor->Presets.clear();
    Actor->StartThumbnailRegeneration();
    const std::string Folder = (QivTest::MakeTempDir("renders") / "out").string();
    Actor->RenderDumpFolder = Folder;
    EXPECT_EQ(RunPass(20), 1);
    EXPECT_TRUE(Actor->bPresetsReady);
    EXPECT_FALSE(Actor->bCapturingThumbnails);
    EXPECT_TRUE(Captured.empty());

    Actor->RunRenderDump();
    EXPECT_TRUE(Actor->RenderDumpFolder.empty());
    EXPECT_EQ(Actor->StatusText, "Renders guardados en " + Folder);
}

TEST_F(ThumbnailsTest, SaveRefusesIndicesOutsideTheThumbnails)
{
    // With three targets the valid indices are 0 to 2, so -1 and 3 lie just outside on either
    // side.
    Actor->CreateThumbnailTargets();
    const std::filesystem::path Dir = QivTest::MakeTempDir("thumbs");
    for (int32_t Index : {-1, 3})
        EXPECT_FALSE(Actor->SaveThumbnailPng(Index, (Dir / "x.png").string())) << Index;
    EXPECT_TRUE(std::filesystem::is_empty(Dir));
}

TEST_F(ThumbnailsTest, DumpRunsOnceAfterThePassAndReportsAFailedWrite)
{
    // A folder that cannot be made: its parent is a file.
    const std::filesystem::path Blocker = QivTest::MakeTempDir("dump") / "file";
    ASSERT_TRUE(Engine::Files::WriteText(Blocker, "x"));
    const std::string Folder = (Blocker / "thumbs").string();
    Actor->ThumbDumpFolder = Folder;
    Actor->StartThumbnailRegeneration();
    Actor->RunThumbnailDump();   // waits for the pass
    // The folder is also the pending request: it stays set while the dump waits and is emptied
    // once the dump has run, even when the writing failed.
    EXPECT_EQ(Actor->ThumbDumpFolder, Folder);
    RunPass();

    Engine::FLogCapture Log;
    Actor->RunThumbnailDump();
    EXPECT_TRUE(Actor->ThumbDumpFolder.empty());
    // The status names the first file that failed, while the log has a line for each of the three.
    EXPECT_EQ(Actor->StatusText, "No se pudo escribir " + (Blocker / "thumbs" / "001 AB C.png").string());
    EXPECT_EQ(Log.Count("Thumbnail not written"), 3u);
    EXPECT_FALSE(Log.Contains("Miniaturas guardadas"));
}

TEST_F(ThumbnailsTest, DumpWritesOpaqueFilesNamedAfterThePresets)
{
    REQUIRE_QIV_GPU();
    Actor->StartThumbnailRegeneration();
    ASSERT_TRUE(QivTest::FillRenderTarget(Actor->Thumbnails[0], FLinearColor(0.5f, 0.25f, 1.f, 0.2f)));
    // The last folder does not exist yet; the dump has to create it.
    const std::filesystem::path Dir = QivTest::MakeTempDir("dump") / "new";
    // Set by hand so that the dump runs without a pass, which would be one more writer to the
    // filled target.
    Actor->bPresetsReady = true;
    Actor->ThumbDumpFolder = Dir.string();
    Actor->RunThumbnailDump();
    EXPECT_EQ(Actor->StatusText, "Miniaturas guardadas en " + Dir.string());
    for (const char* Name : {"001 AB C.png", "002 Dos.png", "003 Tres.png"})
        EXPECT_TRUE(std::filesystem::is_regular_file(Dir / Name)) << Name;

    std::vector<uint8_t> Bytes;
    ASSERT_TRUE(Engine::Files::ReadBytes(Dir / "001 AB C.png", Bytes));
    FImage Image;
    std::string Error;
    ASSERT_TRUE(Engine::Image::DecodePng(Bytes, Image, Error)) << Error;
    ASSERT_EQ(Image.Width, 320);
    ASSERT_EQ(Image.Height, 180);
    // Four bytes per pixel with alpha last. The target was filled with alpha 0.2, yet each pixel
    // must come out opaque.
    for (size_t I = 0; I < Image.Pixels.size(); I += 4)
        ASSERT_EQ(Image.Pixels[I + 3], 255) << I / 4;
    // Linear 0.5 is about 0.735 in sRGB, so plain scaling to about 128 would fail here.
    EXPECT_EQ(Image.Pixels[0], Engine::Image::LinearToSrgb8(0.5f));
    EXPECT_EQ(Image.Pixels[2], 255);
}

} // namespace
