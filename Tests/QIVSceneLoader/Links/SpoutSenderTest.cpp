// The sender on its own: what it publishes, how it follows size and name changes, failures that
// hold it until a stop, busy locks that only delay it, and stops that may come twice.
#include "SpoutFixture.h"

#include "Engine/Core/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace {

using QivTest::FFakeRenderTargets;
using QivTest::FTestReceiver;
using QivTest::FTestSender;
using QivTest::Pattern;
using QivTest::SamePixels;
using FNames = std::vector<std::string>;

constexpr const char* OutName = "V-YO Rudodidu";

// A named mutex held by another thread (ownership is per thread) until Release.
class FHeldMutex {
public:
    explicit FHeldMutex(std::string Name)
    {
        std::promise<bool> Locked;
        auto bLocked = Locked.get_future();
        Holder = std::thread([this, Name, Locked = std::move(Locked)]() mutable {
            Engine::Ipc::FNamedMutex M;
            const bool bOk = M.Open(Name, Engine::Ipc::EOpenMode::CreateOrOpen) &&
                             M.Lock(1000) == Engine::Ipc::EMutexLock::Locked;
            Locked.set_value(bOk);
            Done.get_future().wait();
            M.Close();
        });
        bHeld = bLocked.get();
    }
    ~FHeldMutex() { Release(); }

    void Release()
    {
        if (Holder.joinable()) {
            Done.set_value();
            Holder.join();
        }
    }

    bool bHeld = false;

private:
    std::promise<void> Done;
    std::thread Holder;
};

struct FRecord {
    uint32_t Handle = 0, Width = 0, Height = 0, Format = 0;
    bool bFound = false;
};

FRecord RecordOf(const std::string& Name)
{
    FRecord R;
    R.bFound = ReadSenderInfo(Name, R.Handle, R.Width, R.Height, R.Format);
    return R;
}

FNames Listed()
{
    FSpoutSharedMemory List;
    OpenSharedMemory(List, SpoutSenderNamesName, SpoutSenderNamesSize, false);
    return ReadSenderNames(List);
}

class SpoutSenderTest : public QivTest::FIpcNamespaceTest {
protected:
    FFakeRenderTargets Gpu;
};

TEST_F(SpoutSenderTest, PublishesRecordListAndActiveSender)
{
    FSpoutSharedMemory Active;   // held the way another Spout program would
    ASSERT_TRUE(OpenSharedMemory(Active, SpoutActiveSenderName, SpoutActiveNameSize, true));
    Engine::FLogCapture Log;
    FTestSender Sender(Gpu, OutName, 64, 48);
    Sender.Frame();

    const FRecord R = RecordOf(OutName);
    ASSERT_TRUE(R.bFound);
    EXPECT_NE(R.Handle, 0u);
    EXPECT_EQ(R.Width, 64u);
    EXPECT_EQ(R.Height, 48u);
    EXPECT_EQ(R.Format, 87u);
    FSpoutSharedMemory Raw;
    ASSERT_TRUE(OpenSharedMemory(Raw, OutName, 0, false));
    FSpoutTextureInfo Info;
    std::memcpy(&Info, Raw.View(), sizeof(Info));
    EXPECT_EQ(Info.Usage, 0u);
    EXPECT_EQ(Info.PartnerId, 0u);
    EXPECT_EQ(std::u16string(Info.Description), u"V-YO Rudodidu");
    CloseSharedMemory(Raw);

    EXPECT_EQ(Listed(), FNames{OutName});
    EXPECT_STREQ(reinterpret_cast<const char*>(Active.View()), OutName);
    EXPECT_EQ(Log.Count("Spout: emisor \"V-YO Rudodidu\" 64x48 (handle 0x"), 1u);

    Sender.Frame();   // nothing set up again
    EXPECT_EQ(Log.Count("Spout: emisor"), 1u);
    EXPECT_EQ(RecordOf(OutName).Handle, R.Handle);

    Sender.Stop();
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(RecordOf(OutName).bFound);
    EXPECT_STREQ(reinterpret_cast<const char*>(Active.View()), "");
    CloseSharedMemory(Active);
}

TEST_F(SpoutSenderTest, ResizeMakesANewTextureUnderTheSameName)
{
    FTestSender Sender(Gpu, OutName, 64, 48);
    FTestReceiver Receiver(Gpu, OutName);
    Sender.Frame();
    ASSERT_TRUE(Receiver.FrameUntilCopied());
    const uint32_t FirstHandle = RecordOf(OutName).Handle;

    Sender.Target->ResizeTarget(96, 64);
    Sender.Show(4);
    Sender.Frame();
    const FRecord R = RecordOf(OutName);
    EXPECT_EQ(R.Width, 96u);
    EXPECT_EQ(R.Height, 64u);
    EXPECT_NE(R.Handle, FirstHandle);
    EXPECT_EQ(Listed(), FNames{OutName});
    ASSERT_TRUE(Receiver.FrameUntilCopied());
    EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(96, 64, 4)));

    Sender.Stop();
    StopSpoutReceiver(Receiver.Receiver);
    Engine::Render::FlushRenderingCommands();
}

TEST_F(SpoutSenderTest, RenameMovesTheSenderAndACaseChangeIsNoRename)
{
    FTestSender Sender(Gpu, "Out A", 64, 64);
    Sender.Frame();
    const uint32_t Handle = RecordOf("Out A").Handle;

    Sender.Name = "out a";
    Sender.Frame();
    EXPECT_EQ(RecordOf("Out A").Handle, Handle) << "nothing re-created";
    EXPECT_EQ(Listed(), FNames{"Out A"}) << "listed as first registered";

    Sender.Name = "Out B";
    Sender.Frame();
    EXPECT_EQ(Listed(), FNames{"Out B"});
    EXPECT_FALSE(RecordOf("Out A").bFound);
    EXPECT_TRUE(RecordOf("Out B").bFound);
    Sender.Stop();
}

TEST_F(SpoutSenderTest, FailedSetUpHoldsEveryFrameUntilAStop)
{
    FTestSender Sender(Gpu, OutName, int32_t(SpoutMaxTextureSide) + 1, 1);   // no texture that large
    Sender.Frame();
    EXPECT_TRUE(Sender.Sender.State->bFailed);
    Sender.Target->ResizeTarget(64, 64);
    Sender.Frame();
    EXPECT_FALSE(RecordOf(OutName).bFound) << "still failed";
    EXPECT_TRUE(Listed().empty());

    Sender.Stop();
    Sender.Frame();
    EXPECT_TRUE(RecordOf(OutName).bFound);
    EXPECT_EQ(Listed(), FNames{OutName});
    Sender.Stop();
}

// A lock another program holds too long only delays what it guards: the frames after it
// catch up.
TEST_F(SpoutSenderTest, BusyLocksAreCaughtUpOnLaterFrames)
{
    FTestSender Sender(Gpu, OutName, 64, 64, 1);
    FTestReceiver Receiver(Gpu, OutName);
    {
        FHeldMutex List(std::string(SpoutSenderNamesName) + SpoutMutexSuffix);
        ASSERT_TRUE(List.bHeld);
        Sender.Frame();
        EXPECT_TRUE(RecordOf(OutName).bFound);
        EXPECT_TRUE(Listed().empty()) << "the list was busy";
    }
    Sender.Frame();
    EXPECT_EQ(Listed(), FNames{OutName}) << "registered once the list was free";
    ASSERT_TRUE(Receiver.FrameUntilCopied());
    EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(64, 64, 1)));

    {
        FHeldMutex Record(std::string(OutName) + SpoutMutexSuffix);
        ASSERT_TRUE(Record.bHeld);
        Sender.Target->ResizeTarget(80, 64);
        Sender.Show(1);
        Sender.Frame();
        EXPECT_EQ(RecordOf(OutName).Width, 64u) << "the record was busy";
    }
    Sender.Frame();
    EXPECT_EQ(RecordOf(OutName).Width, 80u) << "the record written on the next frame";

    ASSERT_TRUE(Receiver.FrameUntilCopied());
    {
        FHeldMutex Access(std::string(OutName) + SpoutAccessMutexSuffix);
        ASSERT_TRUE(Access.bHeld);
        Sender.Show(2);
        Sender.Frame();
        Receiver.Frame();
        EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(80, 64, 1))) << "this frame's copy dropped";
    }
    Sender.Frame();
    Receiver.Frame();
    EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(80, 64, 2)));

    Sender.Stop();
    StopSpoutReceiver(Receiver.Receiver);
    Engine::Render::FlushRenderingCommands();
}

// With a GPU that finishes each frame's read during the next frame, every frame goes out one
// frame late, in order, stamped with its number; the frame loop never waits for the GPU.
TEST_F(SpoutSenderTest, FramesStillOnTheGpuGoOutOnTheNextFrameInOrder)
{
    Gpu.bReadsLag = true;
    FTestSender Sender(Gpu, OutName, 32, 16, 1);
    FTestReceiver Receiver(Gpu, OutName);
    Sender.Frame();
    ASSERT_FALSE(Receiver.Frame()) << "takes the size";
    Receiver.Frame();
    EXPECT_TRUE(SamePixels(Receiver.Picture(), std::vector<FLinearColor>(32 * 16, FLinearColor(0, 0, 0, 0))))
        << "nothing published while the first frame is on the GPU";
    for (int Seed = 2; Seed <= 5; ++Seed) {
        Sender.Show(Seed);
        Sender.Frame();
        EXPECT_EQ(Sender.Sender.State->SharedTexture.FenceValue(), uint64_t(Seed - 1));
        ASSERT_TRUE(Receiver.Frame());
        EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(32, 16, Seed - 1))) << "frame " << Seed;
    }
    Sender.Stop();
    Receiver.Stop();
}

// A frame still on the GPU goes out as soon as the GPU is done with it, in the time the frame
// loop gives work that waits for the GPU, without waiting for the next frame.
TEST_F(SpoutSenderTest, AFrameGoesOutAsSoonAsTheGpuIsDone)
{
    Gpu.bReadsLag = true;
    FTestSender Sender(Gpu, OutName, 32, 16, 3);
    FTestReceiver Receiver(Gpu, OutName);
    Sender.Frame();
    Engine::Render::FinishGpuWork(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    Receiver.FrameUntilCopied();
    EXPECT_EQ(Sender.Sender.State->SharedTexture.FenceValue(), 0u) << "the GPU is not done yet";
    Gpu.FinishReads();
    Engine::Render::FinishGpuWork(std::chrono::steady_clock::now());
    EXPECT_EQ(Sender.Sender.State->SharedTexture.FenceValue(), 1u);
    ASSERT_TRUE(Receiver.Frame());
    EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(32, 16, 3)));
    Sender.Stop();
    Receiver.Stop();
}

// The receiver copies a frame it already holds only into a target that lost it.
TEST_F(SpoutSenderTest, ReceiverSkipsAFrameItAlreadyHolds)
{
    FTestSender Sender(Gpu, OutName, 32, 16, 1);
    FTestReceiver Receiver(Gpu, OutName);
    Sender.Frame();
    ASSERT_TRUE(Receiver.FrameUntilCopied());
    ASSERT_TRUE(SamePixels(Receiver.Picture(), Pattern(32, 16, 1)));
    const std::vector<FLinearColor> Marked = Pattern(32, 16, 9);
    Gpu.Storage(Receiver.Target) = Marked;   // stands for a copy that would not need redoing
    ASSERT_TRUE(Receiver.Frame());
    EXPECT_TRUE(SamePixels(Receiver.Picture(), Marked)) << "the same frame was copied again";

    Sender.Frame();   // the same picture, but a new frame
    ASSERT_TRUE(Receiver.Frame());
    EXPECT_TRUE(SamePixels(Receiver.Picture(), Pattern(32, 16, 1)));

    const auto Other = UTextureRenderTarget2D::Create(32, 16);
    ASSERT_TRUE(ReceiveSpoutFrame(Receiver.Receiver, OutName, Other));
    Engine::Render::FlushRenderingCommands();
    EXPECT_TRUE(SamePixels(Gpu.Storage(Other), Pattern(32, 16, 1))) << "another target gets it";
    Sender.Stop();
    Receiver.Stop();
}

TEST_F(SpoutSenderTest, StopsAndClosesMayComeTwice)
{
    FTestSender Sender(Gpu, OutName, 64, 64);
    Sender.Frame();
    Sender.Stop();
    Sender.Stop();
    EXPECT_FALSE(Sender.Sender.bActive);
    CloseSender(*Sender.Sender.State);
    CloseSender(*Sender.Sender.State);
    EXPECT_TRUE(Listed().empty());

    // A sender dropped while its frame is still queued: the frame and the stop still run on the
    // state, and the name is gone afterwards.
    auto Dropped = std::make_unique<FSpoutSender>();
    SendSpoutFrame(*Dropped, Sender.Target, "Dropped");
    Dropped.reset();
    Engine::Render::FlushRenderingCommands();
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(RecordOf("Dropped").bFound);
}

TEST_F(SpoutSenderTest, NothingIsQueuedWithoutTargetNameOrRenderResource)
{
    FTestSender Sender(Gpu, OutName, 64, 64);
    SendSpoutFrame(Sender.Sender, nullptr, OutName);
    SendSpoutFrame(Sender.Sender, Sender.Target, "");
    Gpu.bHasResources = false;
    SendSpoutFrame(Sender.Sender, Sender.Target, OutName);
    Engine::Render::FlushRenderingCommands();
    EXPECT_FALSE(Sender.Sender.bActive);
    EXPECT_FALSE(RecordOf(OutName).bFound);
}

} // namespace
