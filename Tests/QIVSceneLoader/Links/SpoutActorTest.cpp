// The actor's Spout settings and frame steps: output switch and size, the input name, and the
// sender list it offers.
#include "ActorFixture.h"
#include "SpoutFixture.h"

#include "Engine/Core/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using QivTest::FFakeRenderTargets;
using QivTest::FTestSender;
using QivTest::Pattern;
using QivTest::SamePixels;
using FNames = std::vector<std::string>;

class SpoutActorTest : public QivTest::FIpcNamespaceTest {
protected:
    // The 48-pixel height lies below the 64 that SetOutputSize accepts, so the start-up map can
    // set sizes the setter would refuse. The size test relies on 64x48 as its starting value.
    SpoutActorTest() { ApplyStartupMap(*Actor, Small()); }

    void TearDown() override
    {
        // One test adds a switch to the command line, which would otherwise still be set for the
        // tests that follow.
        Engine::CommandLine::Set(SavedLine);
        Actor.reset();   // drops the sender and receiver with their queued stops
        // Runs the stops queued by the actor's destruction while the fake targets and the test's
        // IPC namespace still exist.
        Engine::Render::FlushRenderingCommands();
        QivTest::FIpcNamespaceTest::TearDown();
    }

    static FStartupMapValues Small()
    {
        FStartupMapValues V;
        V.OutputSizeX = 64;
        V.OutputSizeY = 48;
        V.SpoutInSizeX = V.SpoutInSizeY = 16;
        return V;
    }

    std::shared_ptr<UTextureRenderTarget2D> Input() const
    {
        return std::dynamic_pointer_cast<UTextureRenderTarget2D>(Actor->SpoutInTexture);
    }

    FNames Listed() const { return EnumerateSpoutSenders(); }

    const std::string SavedLine = Engine::CommandLine::Get();
    // Declared before Actor, so the fake targets are there when the actor is built and outlive it.
    FFakeRenderTargets Gpu;
    std::unique_ptr<ARezIvirActor> Actor = std::make_unique<ARezIvirActor>();
};

TEST_F(SpoutActorTest, FrameSendsTheOutputWhileItIsOn)
{
    // With no input name, the ticks below exercise the output alone.
    Actor->SpoutInName.clear();
    Actor->Tick(0.02f);
    EXPECT_FALSE(Actor->SpoutSender) << "off until start-up switches it on";

    Actor->SetSpoutOutputEnabled(true);
    Actor->Tick(0.02f);
    Engine::Render::FlushRenderingCommands();
    ASSERT_TRUE(Actor->SpoutSender);
    EXPECT_EQ(Listed(), FNames{"V-YO Rudodidu"});

    Actor->SetSpoutOutputEnabled(false);
    Engine::Render::FlushRenderingCommands();
    EXPECT_TRUE(Listed().empty()) << "switching off unregisters";

    // The switch outranks the call: asking for true leaves the flag false, and a later tick
    // registers nothing.
    Engine::CommandLine::Set(SavedLine + " -QivNoSpoutOut");
    Actor->SetSpoutOutputEnabled(true);
    EXPECT_FALSE(Actor->bSpoutOutputEnabled);
    Actor->Tick(0.02f);
    Engine::Render::FlushRenderingCommands();
    EXPECT_TRUE(Listed().empty());
}

TEST_F(SpoutActorTest, OutputSizeTakesSidesFrom64ToTheRenderersLimit)
{
    // The cases share one actor, so a refused size leaves the last accepted one. 32x720 is refused
    // whole and 64x48 stays; 128x64 is taken, and 8193x720 then leaves 128x64. Both limits are
    // inclusive, as 128x64 and 8192x64 show.
    const struct {
        int32_t W, H, ExpectW, ExpectH;
    } Cases[] = {{32, 720, 64, 48},    {1280, 63, 64, 48},        {128, 64, 128, 64},
                 {8193, 720, 128, 64}, {128, 100000, 128, 64},    {INT32_MAX, INT32_MAX, 128, 64},
                 {8192, 64, 8192, 64}};
    for (const auto& C : Cases) {
        Actor->SetOutputSize(C.W, C.H);
        int32_t W = 0, H = 0;
        Actor->GetOutputSize(W, H);
        EXPECT_EQ(W, C.ExpectW) << C.W << "x" << C.H;
        EXPECT_EQ(H, C.ExpectH) << C.W << "x" << C.H;
    }
}

TEST_F(SpoutActorTest, InputNameIsTrimmedAndEmptyingItLetsGoOfTheSender)
{
    FTestSender Camera(Gpu, "Cam", 24, 16, 3);
    Camera.Frame();
    Actor->SetSpoutInputName("  Cam \t");
    EXPECT_EQ(Actor->SpoutInName, "Cam");
    // Two flushed frames pass before the picture is compared, so it need not arrive on the tick
    // that first looks for the sender.
    for (int I = 0; I < 2; ++I) {
        Actor->Tick(0.02f);
        Engine::Render::FlushRenderingCommands();
    }
    ASSERT_TRUE(Actor->SpoutReceiver);
    EXPECT_TRUE(SamePixels(Gpu.Storage(Input()), Pattern(24, 16, 3)));
    EXPECT_TRUE(Actor->SpoutReceiver->State->SenderTexture.IsOpen());

    Actor->SetSpoutInputName("   ");
    EXPECT_EQ(Actor->SpoutInName, "");
    // No tick is needed here: clearing the name is enough, once the render commands have run.
    Engine::Render::FlushRenderingCommands();
    EXPECT_FALSE(Actor->SpoutReceiver->State->SenderTexture.IsOpen()) << "the sender's texture is let go";
    EXPECT_TRUE(SamePixels(Gpu.Storage(Input()), Pattern(24, 16, 3))) << "the last picture stays";
    Camera.Stop();
}

TEST_F(SpoutActorTest, SenderListLeavesOutTheOwnOutput)
{
    FTestSender Own(Gpu, "V-YO Rudodidu", 64, 64);
    FTestSender Camera(Gpu, "Cam", 64, 64);
    Own.Frame();
    Camera.Frame();
    // The own name is matched without regard to case.
    Actor->SpoutOutName = "v-yo RUDODIDU";
    EXPECT_EQ(Actor->ListSpoutSenders(), FNames{"Cam"});

    FTestSender Accented(Gpu, "Salida Ñ", 64, 64);
    Accented.Frame();
    Actor->SpoutOutName = "Salida Ñ";   // listed in its 8-bit form
    // With the output renamed, "V-YO Rudodidu" counts as another program's sender and is offered.
    // The accented one is listed with "?" for its last letter, so comparing the raw UTF-8 name
    // would fail to leave it out.
    EXPECT_EQ(Actor->ListSpoutSenders(), (FNames{"Cam", "V-YO Rudodidu"}));
    Own.Stop();
    Camera.Stop();
    Accented.Stop();
}

} // namespace
