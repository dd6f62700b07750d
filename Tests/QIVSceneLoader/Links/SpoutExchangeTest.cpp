// A sender and a receiver in two processes: the picture arrives whole, survives the sender's
// death, and a sender started again under the same name is picked up.
#include "SpoutFixture.h"

#include "Fakes/ForkedProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using QivTest::FChannel;
using QivTest::FForkedProcess;
using QivTest::FFakeRenderTargets;
using QivTest::FTestReceiver;
using QivTest::FTestSender;
using QivTest::Pattern;
using QivTest::SamePixels;

constexpr const char* SenderName = "V-YO Rudodidu";

// The other program: publishes picture Seed at Width x Height, says 'p', and sends one frame
// for every 'f' until 'q', then stops and says 'd'.
int SenderProgram(const FChannel& Channel, int32_t Width, int32_t Height, int Seed)
{
    FFakeRenderTargets Gpu;
    FTestSender Sender(Gpu, SenderName, Width, Height, Seed);
    Sender.Frame();
    Channel.Send('p');
    for (;;) {
        pollfd P{Channel.ReadFd, POLLIN, 0};
        if (poll(&P, 1, 20000) != 1)
            return 2;
        char C = 0;
        if (read(Channel.ReadFd, &C, 1) != 1)
            return 3;
        if (C == 'f') {
            Sender.Show(++Seed);
            Sender.Frame();
            Channel.Send('p');
        } else if (C == 'q') {
            Sender.Stop();
            Channel.Send('d');
            return 0;
        }
    }
}

class SpoutExchangeTest : public QivTest::FIpcNamespaceTest {
protected:
    FFakeRenderTargets Gpu;
};

TEST_F(SpoutExchangeTest, PictureCrossesToAnotherProcess)
{
    FForkedProcess Other([](const FChannel& C) { return SenderProgram(C, 40, 24, 5); });
    ASSERT_TRUE(Other.WaitFor('p'));
    const auto Listed = EnumerateSpoutSenders();
    EXPECT_NE(std::find(Listed.begin(), Listed.end(), SenderName), Listed.end());

    FTestReceiver Receiver(Gpu, SenderName);
    EXPECT_FALSE(Receiver.Frame()) << "the first frame only takes the sender's size";
    EXPECT_EQ(Receiver.Target->GetSizeX(), 40);
    EXPECT_EQ(Receiver.Target->GetSizeY(), 24);
    ASSERT_TRUE(Receiver.Frame());
    EXPECT_TRUE(Receiver.Receiver.bActive);
    EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(40, 24, 5)));

    // Each new frame of the sender is the one received.
    Other.Send('f');
    ASSERT_TRUE(Other.WaitFor('p'));
    ASSERT_TRUE(Receiver.Frame());
    EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(40, 24, 6)));

    // A sender that stops leaves the directory; the receiver keeps the last picture.
    Other.Send('q');
    ASSERT_TRUE(Other.WaitFor('d'));
    EXPECT_EQ(Other.Wait(), 0);
    EXPECT_FALSE(Receiver.Frame());
    EXPECT_FALSE(Receiver.Receiver.bActive);
    EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(40, 24, 6)));
    EXPECT_TRUE(EnumerateSpoutSenders().empty());
    StopSpoutReceiver(Receiver.Receiver);
    Engine::Render::FlushRenderingCommands();
}

TEST_F(SpoutExchangeTest, KilledSenderLeavesTheLastPictureAndARestartIsPickedUp)
{
    FTestReceiver Receiver(Gpu, SenderName);
    EXPECT_FALSE(Receiver.Frame()) << "no sender yet";
    {
        FForkedProcess First([](const FChannel& C) { return SenderProgram(C, 32, 32, 1); });
        ASSERT_TRUE(First.WaitFor('p'));
        ASSERT_TRUE(Receiver.FrameUntilCopied());
        ASSERT_TRUE(SamePixels(Receiver.Picture(), Pattern(32, 32, 1)));
        First.Kill();   // no chance to unregister
    }
    for (int I = 0; I < 3; ++I)
        EXPECT_FALSE(Receiver.Frame());
    EXPECT_FALSE(Receiver.Receiver.bActive);
    EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(32, 32, 1)));
    EXPECT_TRUE(EnumerateSpoutSenders().empty()) << "a dead sender's name is not offered";

    // Started again, at another size: the receiver follows without being told.
    FForkedProcess Second([](const FChannel& C) { return SenderProgram(C, 48, 16, 9); });
    ASSERT_TRUE(Second.WaitFor('p'));
    ASSERT_TRUE(Receiver.FrameUntilCopied());
    EXPECT_EQ(Receiver.Target->GetSizeX(), 48);
    EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(48, 16, 9)));
    EXPECT_EQ(EnumerateSpoutSenders(), std::vector<std::string>{SenderName});
    Second.Send('q');
    ASSERT_TRUE(Second.WaitFor('d'));
    Second.Wait();
    StopSpoutReceiver(Receiver.Receiver);
    Engine::Render::FlushRenderingCommands();
}

} // namespace
