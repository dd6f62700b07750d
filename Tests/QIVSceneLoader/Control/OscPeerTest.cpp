// A general OSC library as the sender: the messages and bundles liblo sends over loopback to the
// actor's listener move the parameters as a control surface's would.
#include "ActorFixture.h"

#include "Fakes/LoopbackUdp.h"

#include <gtest/gtest.h>

#if QIV_HAVE_LIBLO
#include <lo/lo.h>
#endif

#include <string>

namespace {

#if QIV_HAVE_LIBLO

// Starts the actor's OSC listener on a free loopback port, sends to it with liblo and checks which
// parameters moved. A datagram goes from liblo to the listener, into the actor's OscQueue, and is
// applied when ProcessOscQueue runs on the test's thread. So a test sends first, then calls
// ApplyWhenQueued with the number of messages that should reach the queue, and reads the
// parameters last. Builds without liblo get one skipped test instead.
class OscPeerTest : public QivTest::ActorTest {
protected:
    void SetUp() override
    {
        Actor->OscListenAddress = "127.0.0.1";
        Port = QivTest::FreeLoopbackPort();
        ASSERT_TRUE(Actor->RestartOscListener(Port));
        Target = lo_address_new("127.0.0.1", std::to_string(Port).c_str());
        ASSERT_TRUE(Target);
    }

    void TearDown() override
    {
        // A failed assertion in SetUp skips the test body but not TearDown, so Target may still be
        // null here.
        if (Target) {
            lo_address_free(Target);
        }
        Actor->StopOscReceiver();
        ActorTest::TearDown();
    }

    // Waits until the listener has queued Count messages, then applies them as a frame does.
    void ApplyWhenQueued(size_t Count)
    {
        // On a timeout the assertion leaves only this helper, with nothing applied; the calling
        // test goes on to its own checks.
        ASSERT_TRUE(QivTest::WaitUntil([&] { return Actor->OscQueue.ApproxSize() >= Count; }))
            << Actor->OscQueue.ApproxSize() << " of " << Count << " messages arrived";
        Actor->ProcessOscQueue();
    }

    uint16_t Port = 0;
    lo_address Target = nullptr;
};

TEST_F(OscPeerTest, MessagesFromLibloMoveParameters)
{
    ASSERT_GT(lo_send(Target, "/zozuvade/rotspeed", "f", 0.3f), 0);
    ASSERT_GT(lo_send(Target, "/zozuvade/layout", "i", 3), 0);
    ASSERT_GT(lo_send(Target, "/zozuvade/Explode", "d", 0.25), 0);
    ASSERT_GT(lo_send(Target, "/zozuvade/rain", "T"), 0);
    ASSERT_GT(lo_send(Target, "/zozuvade/neonsat", "ff", 0.2f, 0.9f), 0);
    ASSERT_GT(lo_send(Target, "/zozuvade/neonhue", "s", "0.9"), 0);   // not a number: nothing
    ASSERT_GT(lo_send(Target, "/zozuvade/screenhue", "f", 0.4f), 0);
    // Seven messages were sent, but the string one never enters the queue, so waiting for seven
    // would time out.
    ApplyWhenQueued(6);

    EXPECT_FLOAT_EQ(Actor->RotSpeed, 0.3f);
    EXPECT_EQ(Actor->Layout, 3) << "an int32 argument takes the integer path";
    EXPECT_FLOAT_EQ(Actor->Explode, 0.25f);
    EXPECT_TRUE(Actor->bRain);
    EXPECT_FLOAT_EQ(Actor->NeonSat, 0.2f) << "the first argument";
    // The string "0.9" must leave the hue at the value it had before.
    EXPECT_FLOAT_EQ(Actor->NeonHue, 0.55f);
    EXPECT_FLOAT_EQ(Actor->ScreenHue, 0.4f);
    EXPECT_EQ(Actor->OscMessageCount, 6);
    EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/screenhue = 0.400");
}

TEST_F(OscPeerTest, ABundleFromLibloIsAppliedWholeAndInOrder)
{
    lo_bundle Bundle = lo_bundle_new(LO_TT_IMMEDIATE);
    const auto Add = [&](const char* Path, auto&& Fill) {
        lo_message Message = lo_message_new();
        Fill(Message);
        lo_bundle_add_message(Bundle, Path, Message);
    };
    Add("/zozuvade/neonhue", [](lo_message M) { lo_message_add_float(M, 0.6f); });
    Add("/zozuvade/drive", [](lo_message M) { lo_message_add_int32(M, 1); });
    Add("/other/explode", [](lo_message M) { lo_message_add_float(M, 0.9f); });   // not our filter
    Add("/zozuvade/rotspeed", [](lo_message M) { lo_message_add_float(M, 0.1f); });
    Add("/zozuvade/rotspeed", [](lo_message M) { lo_message_add_float(M, 0.7f); });
    ASSERT_GT(lo_send_bundle(Target, Bundle), 0);
    // The messages made in Add have no other owner, so the recursive free releases them with the
    // bundle.
    lo_bundle_free_recursive(Bundle);
    // All five are queued, the one for /other included: the address filter works when the queue is
    // applied, which is why OscMessageCount ends at 4.
    ApplyWhenQueued(5);

    EXPECT_FLOAT_EQ(Actor->NeonHue, 0.6f);
    EXPECT_TRUE(Actor->bDrive);
    EXPECT_FLOAT_EQ(Actor->Explode, 0.f);
    EXPECT_FLOAT_EQ(Actor->RotSpeed, 0.7f) << "the later of two messages wins";
    // Both rotspeed messages count, although the second overwrites the first.
    EXPECT_EQ(Actor->OscMessageCount, 4);
    EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/rotspeed = 0.700");
}

#else

TEST(OscPeerTest, NeedsLiblo)
{
    GTEST_SKIP() << "liblo is not installed (apt-get install liblo-dev)";
}

#endif

} // namespace
