// Another process cuts the shared objects of a running sender and receiver down (truncate(1)
// on the sender list, a record, a texture or a mutex). Nothing crashes; the receiver keeps its
// last picture while it must, and both sides make again or reopen what shrank, so pictures
// flow again within a few frames.
#include "SpoutFixture.h"

#include "Fakes/ForkedProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace {

using QivTest::FChannel;
using QivTest::FFakeRenderTargets;
using QivTest::FForkedProcess;
using QivTest::FTestReceiver;
using QivTest::FTestSender;
using QivTest::Pattern;
using QivTest::SamePixels;

constexpr const char* OutName = "V-YO Rudodidu";

std::string HandleName(uint32_t Handle)
{
    char Text[16];
    std::snprintf(Text, sizeof(Text), "%08x", Handle);
    return Text;
}

uint32_t PublishedHandle()
{
    uint32_t Handle = 0, Width = 0, Height = 0, Format = 0;
    return ReadSenderInfo(OutName, Handle, Width, Height, Format) ? Handle : 0;
}

bool Listed()
{
    const std::vector<std::string> Names = EnumerateSpoutSenders();
    return std::find(Names.begin(), Names.end(), OutName) != Names.end();
}

class SpoutHostilePeerTest : public QivTest::FIpcNamespaceTest {
protected:
    void TearDown() override
    {
        Sender.Stop();
        Receiver.Stop();
        QivTest::FIpcNamespaceTest::TearDown();
    }

    // One frame of each side with a new picture.
    void Frame()
    {
        Sender.Show(++Seed);
        Sender.Frame();
        Receiver.Frame();
    }

    // Frames until the receiver shows the sender's latest picture; false after a few.
    bool FlowsAgain()
    {
        for (int I = 0; I < 5; ++I) {
            Frame();
            if (SamePixels(Receiver.Picture(), Pattern(40, 24, Seed)) && Listed())
                return true;
        }
        return false;
    }

    FFakeRenderTargets Gpu;
    int Seed = 1;
    FTestSender Sender{Gpu, OutName, 40, 24, Seed};
    FTestReceiver Receiver{Gpu, OutName};
};

TEST_F(SpoutHostilePeerTest, ObjectsCutDownUnderSenderAndReceiverAreMadeAgain)
{
    const struct {
        const char* What;
        char Kind;
        std::string Name;   // empty: the sender's texture
        off_t Size;
    } Cases[] = {
        {"sender list emptied", 'm', SpoutSenderNamesName, 0},
        {"sender list cut short", 'm', SpoutSenderNamesName, 100},
        {"record emptied", 'm', OutName, 0},
        {"record cut short", 'm', OutName, 100},
        {"texture emptied", 't', "", 0},
        {"texture cut in half", 't', "", 40 * 24 * 2},
        {"list mutex emptied", 'x', std::string(SpoutSenderNamesName) + SpoutMutexSuffix, 0},
        {"record mutex emptied", 'x', std::string(OutName) + SpoutMutexSuffix, 0},
        {"access mutex emptied", 'x', std::string(OutName) + SpoutAccessMutexSuffix, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        ASSERT_TRUE(FlowsAgain()) << "before the cut";
        const std::vector<FLinearColor> Before = Receiver.Picture();
        const uint32_t Handle = PublishedHandle();
        ASSERT_TRUE(Ns.ShrinkFromAnotherProcess(C.Kind, C.Name.empty() ? HandleName(Handle) : C.Name, C.Size));

        // The frame right after: the last picture or the new one, never what a cut object holds.
        Sender.Show(++Seed);
        Sender.Frame();
        Receiver.Frame();
        EXPECT_TRUE(SamePixels(Receiver.Picture(), Before) || SamePixels(Receiver.Picture(), Pattern(40, 24, Seed)));
        EXPECT_TRUE(FlowsAgain()) << "after the cut";
        if (C.Kind == 't') {
            EXPECT_NE(PublishedHandle(), Handle) << "the texture is made again under a new handle";
        }
    }
}

// A peer that keeps cutting whichever texture and record the sender publishes, as fast as it
// can, while both sides run: accesses that meet a hole half way must not fault either.
TEST_F(SpoutHostilePeerTest, PeerCuttingWhileFramesRunNeverCrashesEitherSide)
{
    ASSERT_TRUE(FlowsAgain());
    const std::string Prefix = "/dev/shm/" + Ns.Prefix();
    FForkedProcess Peer([&](const FChannel& Channel) {
        Channel.Send('r');
        pollfd Stop{Channel.ReadFd, POLLIN, 0};
        while (poll(&Stop, 1, 0) == 0) {
            if (const uint32_t Handle = PublishedHandle()) {
                truncate((Prefix + "t." + HandleName(Handle)).c_str(), 0);
            }
            truncate((Prefix + "m.V-YO%20Rudodidu").c_str(), 0);
        }
        return 0;
    });
    ASSERT_TRUE(Peer.WaitFor('r'));
    for (int I = 0; I < 200; ++I)
        Frame();
    Peer.Send('q');
    EXPECT_EQ(Peer.Wait(), 0);
    EXPECT_TRUE(FlowsAgain()) << "once the peer stops";
}

} // namespace
