// Grabs of the received input picture, asked for by "/qiv/grab" messages: file names from the
// message value, opaque pictures of the input's size, and the cases that write nothing.
#include "ActorFixture.h"
#include "GpuFixture.h"
#include "Support/Sandbox.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Fakes/PngFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

namespace fs = std::filesystem;

// Each test starts with an 8 x 4 input picture on the GPU and a grab folder that does not exist
// yet. Grab sends one message through the actor's queue, and Files lists what it left on disk.
class GrabFrameTest : public QivTest::ActorTest {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
        // without the renderer.
        REQUIRE_QIV_GPU();
        Input = UTextureRenderTarget2D::Create(8, 4, ETextureRenderTargetFormat::RTF_RGBA8, "Input");
        // Alpha is 0.2, so a grab that merely copied it would fail the test for opaque pictures.
        ASSERT_TRUE(QivTest::FillRenderTarget(Input, FLinearColor(0.5f, 0.25f, 1.f, 0.2f)));
        Actor->SpoutInTexture = Input;
        Folder = QivTest::MakeTempDir("grabs") / "new" / "folder";   // made by the grab
        Actor->GrabFolder = Folder.string();
    }

    void Grab(const std::string& Address, float Value)
    {
        ASSERT_TRUE(Actor->OscQueue.Enqueue({Address, Value}));
        Actor->ProcessOscQueue();
    }

    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> Out;
        std::error_code Ec;
        // With the error code, a missing folder gives an empty list instead of an exception.
        for (const auto& Entry : fs::directory_iterator(Folder, Ec))
            Out.push_back(Entry.path().filename());
        return Out;
    }

    std::shared_ptr<UTextureRenderTarget2D> Input;
    fs::path Folder;
};

TEST_F(GrabFrameTest, MessageValueNamesTheFrameRoundedAndSaturated)
{
    Actor->AddressFilter = "zozuvade";   // grabs are taken before the filter
    // Values round to the nearest whole number, with 2.5 going up to 3, then saturate to 32 bits:
    // 1e12 and infinity both give 2147483647, and not-a-number gives 0. Names are padded to five
    // characters including the sign, so -3 becomes -0003, and longer numbers stay whole. Addresses
    // match whatever their case and with a suffix such as "#i" or "/now".
    const struct {
        const char* Address;
        float Value;
        const char* File;
    } Cases[] = {
        {"/qiv/grab", 12.6f, "grab_00013.png"},
        {"/qiv/grab", 12.4f, "grab_00012.png"},
        {"/QIV/Grab#i", 7.f, "grab_00007.png"},
        {"/qiv/grab/now", 2.5f, "grab_00003.png"},
        {"/qiv/grab", 123456.f, "grab_123456.png"},
        {"/qiv/grab", -3.f, "grab_-0003.png"},
        {"/qiv/grab", 1e12f, "grab_2147483647.png"},
        {"/qiv/grab", -1e12f, "grab_-2147483648.png"},
        {"/qiv/grab", std::numeric_limits<float>::infinity(), "grab_2147483647.png"},
        {"/qiv/grab", std::nanf(""), "grab_00000.png"},
    };
    for (const auto& C : Cases) {
        Engine::FLogCapture Log;
        Grab(C.Address, C.Value);
        const fs::path File = Folder / C.File;
        EXPECT_TRUE(fs::is_regular_file(File)) << C.Address << " " << C.Value;
        EXPECT_TRUE(Log.Contains("LogRezIvir: GRAB " + File.string())) << C.File;
        // Removing the file makes each case write its own: 1e12 and infinity share a name, so the
        // first file would otherwise satisfy the second check.
        fs::remove(File);
    }
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(Actor->OscMessageCount, 0) << "grabs are not parameter messages";
}

TEST_F(GrabFrameTest, PictureIsTheInputAtItsSizeAndOpaque)
{
    Grab("/qiv/grab", 1.f);
    FImage Image;
    std::string Error;
    ASSERT_TRUE(QivTest::ReadPngFile(Folder / "grab_00001.png", Image, Error)) << Error;
    ASSERT_EQ(Image.Width, 8);
    ASSERT_EQ(Image.Height, 4);
    // Four bytes make a pixel, so I / 4 in the message is the pixel's index. Linear 0.5 and 0.25
    // are stored as sRGB, near 188 and 137, while full blue stays 255.
    for (size_t I = 0; I < Image.Pixels.size(); I += 4) {
        ASSERT_EQ(Image.Pixels[I + 0], Engine::Image::LinearToSrgb8(0.5f)) << I / 4;
        ASSERT_EQ(Image.Pixels[I + 1], Engine::Image::LinearToSrgb8(0.25f)) << I / 4;
        ASSERT_EQ(Image.Pixels[I + 2], 255) << I / 4;
        ASSERT_EQ(Image.Pixels[I + 3], 255) << I / 4;
    }

    // The same number again replaces the file with the input's new picture.
    ASSERT_TRUE(QivTest::FillRenderTarget(Input, FLinearColor(0.f, 0.f, 0.f, 1.f)));
    Grab("/qiv/grab", 1.f);
    ASSERT_TRUE(QivTest::ReadPngFile(Folder / "grab_00001.png", Image, Error)) << Error;
    // Red was near 188 in the first grab, so 0 shows that the file was written again.
    EXPECT_EQ(Image.Pixels[0], 0);
    EXPECT_EQ(Files().size(), 1u);
}

TEST_F(GrabFrameTest, DarkTonesOfTheProgramsOwnInputKeepTheirLevels)
{
    // The input as the program makes it, holding dark linear tones a received picture brings.
    FStartupMapValues Values;
    Values.SpoutInSizeX = 8;
    Values.SpoutInSizeY = 4;
    ApplyStartupMap(*Actor, Values);
    const auto Made = std::dynamic_pointer_cast<UTextureRenderTarget2D>(Actor->SpoutInTexture);
    ASSERT_NE(Made, nullptr);
    // In eight linear bits 0.0005 would round to 0 and 0.002 to 1/255, which comes out near 13 in
    // sRGB. The right levels are about 2, 7 and 25, so the tolerance of 1 tells the two apart.
    const FLinearColor Dark(0.0005f, 0.002f, 0.01f, 1.f);
    ASSERT_TRUE(QivTest::FillRenderTarget(Made, Dark));
    Grab("/qiv/grab", 2.f);
    FImage Image;
    std::string Error;
    ASSERT_TRUE(QivTest::ReadPngFile(Folder / "grab_00002.png", Image, Error)) << Error;
    ASSERT_EQ(Image.Pixels.size(), size_t(8 * 4 * 4));
    for (int Channel = 0; Channel < 3; ++Channel) {
        const float V = Channel == 0 ? Dark.R : Channel == 1 ? Dark.G : Dark.B;
        EXPECT_NEAR(int(Image.Pixels[size_t(Channel)]), int(Engine::Image::LinearToSrgb8(V)), 1) << "channel " << Channel;
    }
}

TEST_F(GrabFrameTest, NothingIsWrittenWithoutFolderOrInputPictureAndTheLogSaysWhy)
{
    const auto Texture = UTexture2D::CreateTransient(8, 4, "Picture");
    const auto WithoutStorage = UTextureRenderTarget2D::Create(8, 4, ETextureRenderTargetFormat::RTF_RGBA8, "Fresh");
    const auto TooLarge = UTextureRenderTarget2D::Create(16384, 16384, ETextureRenderTargetFormat::RTF_RGBA16f, "Huge");
    const struct {
        const char* What;
        std::shared_ptr<UTexture> Input;
        bool bFolder;
        const char* Reason;
    } Cases[] = {
        {"no grab folder", Input, false, "GRAB grab_00005.png not written: no grab folder (QivGrabDir=)"},
        {"input is no render target", Texture, true, "not written: the input is no render target"},
        {"no input", nullptr, true, "not written: the input is no render target"},
        {"input without GPU storage", WithoutStorage, true, "not written: the received input holds no picture (8 x 4)"},
        {"input larger than the renderer holds", TooLarge, true,
         "not written: the received input holds no picture (16384 x 16384)"},
    };
    for (const auto& C : Cases) {
        Actor->SpoutInTexture = C.Input;
        Actor->GrabFolder = C.bFolder ? Folder.string() : std::string();
        Engine::FLogCapture Log;
        Grab("/qiv/grab", 5.f);
        // SetUp only names the folder, so its absence shows that the grab stopped before making
        // it, and no case leaves it behind for the next.
        EXPECT_FALSE(fs::exists(Folder)) << C.What;
        // Success lines have GRAB right after the category and warnings have "Warning:" between
        // them, so the two searches cannot match the same line.
        EXPECT_FALSE(Log.Contains("LogRezIvir: GRAB ")) << C.What;
        EXPECT_EQ(Log.Count(std::string("LogRezIvir: Warning: GRAB ")), 1u) << C.What;
        EXPECT_TRUE(Log.Contains(C.Reason)) << C.What << ": " << testing::PrintToString(Log.Lines());
    }
}

TEST_F(GrabFrameTest, AFailedWriteIsReportedNotLoggedAsAGrab)
{
    // A file where the folder should be: the picture cannot be written.
    const fs::path Blocker = QivTest::MakeTempDir("blocked") / "grabs";
    // The folder path is an ordinary file, so no folder can be made there and nothing can be
    // opened below it.
    ASSERT_TRUE(Engine::Files::WriteText(Blocker, "not a folder"));
    Actor->GrabFolder = Blocker.string();
    Engine::FLogCapture Log;
    Grab("/qiv/grab", 4.f);
    const std::string File = (Blocker / "grab_00004.png").string();
    EXPECT_FALSE(Log.Contains("LogRezIvir: GRAB ")) << "no success line for a file that was not written";
    EXPECT_TRUE(Log.Contains("LogRezIvir: Warning: GRAB " + File + " not written")) << testing::PrintToString(Log.Lines());
    std::string Text;
    ASSERT_TRUE(Engine::Files::ReadText(Blocker, Text));
    // The grab must neither delete nor overwrite what stands in its way.
    EXPECT_EQ(Text, "not a folder");
}

} // namespace
