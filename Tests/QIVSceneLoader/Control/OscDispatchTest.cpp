// OSC on the actor: a listener on loopback fed real datagrams, and the per-frame dispatch of the
// queued messages to parameters, bindings and learn mode.
#include "ActorFixture.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Log.h"
#include "Fakes/LoopbackUdp.h"
#include "Fakes/OscPacketBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QivTest::FOscBytes;
using QivTest::FOscMessageBuilder;
using QivTest::OscBundle;

// A loopback port nobody is bound to right now.
uint16_t FreeLoopbackPort()
{
    std::string Error;
    // Port 0 lets the system choose. The probe socket closes when the function returns, which
    // frees the port for the listener under test.
    auto Probe = FUdpSocket::Open({"Probe", {FIPv4Address::Loopback(), 0}, 0}, Error);
    // Returns 0 if the probe could not be opened.
    return Probe ? Probe->LocalEndpoint().Port : 0;
}

// Lets most tests skip the network: they fill the actor's queue and run the dispatch on the test's
// own thread, so no waiting is needed.
class OscDispatchTest : public QivTest::ActorTest {
protected:
    // Messages straight into the queue, as the receiver thread leaves them.
    void Queue(std::string Address, float Value)
    {
        ASSERT_TRUE(Actor->OscQueue.Enqueue({std::move(Address), Value}));
    }

    // One message and one dispatch, so each call stands for a frame of its own.
    void Apply(std::string Address, float Value)
    {
        Queue(std::move(Address), Value);
        Actor->ProcessOscQueue();
    }
};

// Follows the whole path: socket, receiver thread, queue, and then the parameters once the queue
// is processed.
TEST_F(OscDispatchTest, DatagramsOverLoopbackMoveParametersOnTheNextFrame)
{
    // Set before the restart, which binds to this address.
    Actor->OscListenAddress = "127.0.0.1";
    const uint16_t Port = FreeLoopbackPort();
    ASSERT_TRUE(Actor->RestartOscListener(Port));
    ASSERT_TRUE(Actor->OscUdpReceiver);
    EXPECT_EQ(Actor->StatusText, Engine::Format("OSC escuchando en 127.0.0.1:%d", Port));

    QivTest::FLoopbackSender Sender;
    ASSERT_TRUE(Sender.Send(FOscMessageBuilder("/zozuvade/rotspeed").Float(0.3f).Bytes(), Port));
    ASSERT_TRUE(Sender.Send(OscBundle({FOscMessageBuilder("/zozuvade/Explode").Float(0.8f).Bytes(),
                                       FOscMessageBuilder("/zozuvade/layout").Int(3).Bytes()}),
                            Port));
    // The receiver works on its own thread, so the test waits for the count: one single message
    // plus two from the bundle.
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Actor->OscQueue.ApproxSize() == 3; }));
    EXPECT_FLOAT_EQ(Actor->RotSpeed, 0.15f) << "nothing applies before the frame drains the queue";

    Actor->ProcessOscQueue();
    EXPECT_FLOAT_EQ(Actor->RotSpeed, 0.3f);
    EXPECT_FLOAT_EQ(Actor->Explode, 0.8f);
    EXPECT_EQ(Actor->Layout, 3);
    EXPECT_EQ(Actor->OscMessageCount, 3);
    EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/layout = 3.000");
    EXPECT_EQ(Actor->GetOscStatusText(),
              Engine::Format("Escuchando 127.0.0.1:%d  ·  3 mensajes  ·  último: /zozuvade/layout = 3.000", Port));

    // Stopping drops what is still queued and closes the port.
    ASSERT_TRUE(Sender.Send(FOscMessageBuilder("/zozuvade/rotspeed").Float(0.9f).Bytes(), Port));
    // Waits until the message is in the queue; otherwise the stop might come first and have
    // nothing to drop.
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Actor->OscQueue.ApproxSize() == 1; }));
    Actor->StopOscReceiver();
    EXPECT_FALSE(Actor->OscUdpReceiver);
    EXPECT_FALSE(Actor->OscSocket);
    // Would move RotSpeed to 0.9 if the stop had left the message queued.
    Actor->ProcessOscQueue();
    EXPECT_FLOAT_EQ(Actor->RotSpeed, 0.3f);
    EXPECT_EQ(Actor->GetOscStatusText(), Engine::Format("Cerrado: no se pudo abrir 127.0.0.1:%d", Port));
    Actor->StopOscReceiver();   // harmless twice
}

// Holder takes the port on every interface, the same address the listener uses here, so the second
// bind must fail.
TEST_F(OscDispatchTest, APortInUseIsReportedAndLeavesTheListenerClosed)
{
    std::string Error;
    auto Holder = FUdpSocket::Open({"Holder", {FIPv4Address::Any(), 0}, 0}, Error);
    ASSERT_TRUE(Holder) << Error;
    const uint16_t Busy = Holder->LocalEndpoint().Port;

    Engine::FLogCapture Log;
    EXPECT_FALSE(Actor->RestartOscListener(Busy));
    EXPECT_FALSE(Actor->OscUdpReceiver);
    EXPECT_FALSE(Actor->OscSocket);
    // The requested port is kept even though it could not be opened, so the status text can name
    // it and a later restart can use it.
    EXPECT_EQ(Actor->OscPort, Busy);
    EXPECT_EQ(Actor->StatusText,
              Engine::Format("No se pudo abrir el puerto OSC %d (¿lo está usando otra app, por ejemplo VantropeLive?)", Busy));
    EXPECT_TRUE(Log.Contains(Engine::Format("Warning: No se pudo abrir UDP 0.0.0.0:%d (puerto ocupado)", Busy)));
    EXPECT_EQ(Actor->GetOscStatusText(), Engine::Format("Cerrado: no se pudo abrir 0.0.0.0:%d", Busy));

    // Once the port is free again a restart opens it.
    Holder.reset();
    // A failed attempt must not leave anything behind that blocks the next one.
    EXPECT_TRUE(Actor->RestartOscListener(Busy));
}

TEST_F(OscDispatchTest, PortIsKeptInRangeAndTheListenAddressIsChecked)
{
    Actor->OscListenAddress = "127.0.0.1";
    // Only the clamping is checked, not whether the port opens: 0 becomes 1 and 70000 becomes
    // 65535.
    Actor->RestartOscListener(0);
    EXPECT_EQ(Actor->OscPort, 1);
    Actor->RestartOscListener(70000);
    EXPECT_EQ(Actor->OscPort, 65535);

    const uint16_t Port = FreeLoopbackPort();
    // Set directly, without a restart. The address changes below restart the listener and must
    // pick this port up.
    Actor->OscPort = Port;
    // An octet above 255, a host name, too few parts and a leading zero. Each is refused with a
    // message, and the address in use stays.
    for (const char* Invalid : {"256.0.0.1", "localhost", "1.2.3", "010.0.0.1"}) {
        Actor->SetOscListenAddress(Invalid);
        EXPECT_EQ(Actor->OscListenAddress, "127.0.0.1") << Invalid;
        EXPECT_EQ(Actor->StatusText, "IP inválida (usá 0.0.0.0 para escuchar en todas las interfaces)") << Invalid;
    }
    Actor->SetOscListenAddress("  ");
    EXPECT_EQ(Actor->OscListenAddress, "0.0.0.0");
    EXPECT_TRUE(Actor->OscUdpReceiver) << "blank means every interface, and restarts";
    Actor->SetOscListenAddress(" 127.0.0.1 ");
    EXPECT_EQ(Actor->OscListenAddress, "127.0.0.1");
    ASSERT_TRUE(Actor->OscSocket);
    EXPECT_EQ(Actor->OscSocket->LocalEndpoint(), (FIPv4Endpoint{FIPv4Address::Loopback(), Port}));

    // A bad address stored by hand binds every interface rather than failing.
    Actor->OscListenAddress = "nonsense";
    // The bad text was written straight into the field, past the check in SetOscListenAddress, so
    // the restart itself has to cope with it.
    Actor->RestartOscListener(Port);
    ASSERT_TRUE(Actor->OscSocket);
    EXPECT_EQ(Actor->OscSocket->LocalEndpoint().Address, FIPv4Address::Any());

    // Spaces and tabs at both ends are removed; a filter with stray blanks would otherwise match
    // no ordinary address.
    Actor->SetOscAddressFilter("  zozu \t");
    EXPECT_EQ(Actor->AddressFilter, "zozu");
}

TEST_F(OscDispatchTest, AddressRules)
{
    // Field is a pointer to member, so that one table can cover both parameters.
    struct FCase {
        const char* Filter;
        const char* Address;
        float Value;
        float ARezIvirActor::* Field;
        float Expected;   // the field afterwards
    };
    constexpr auto Rot = &ARezIvirActor::RotSpeed;   // starts at 0.15
    constexpr auto Exp = &ARezIvirActor::Explode;    // starts at 0
    // The filter is a piece of text that may occur anywhere in the address, in any case, and an
    // empty one lets everything through to the later rules. The parameter is named by the last
    // segment only. Selected-clip addresses and grabs are dropped even when that segment is a
    // valid parameter.
    const FCase Cases[] = {
        {"zozuvade", "/zozuvade/rotspeed", 0.3f, Rot, 0.3f},
        {"zozuvade", "/other/rotspeed", 0.3f, Rot, 0.15f},
        {"", "/other/rotspeed", 0.3f, Rot, 0.3f},
        {"ZOZUVADE", "/zozuvade/Explode", 0.7f, Exp, 0.7f},
        {"zozuvade", "/zozuvade/explode", 4.0f, Exp, 1.0f},               // clamped
        {"", "/composition/selectedclip/explode", 0.7f, Exp, 0.f},
        {"", "/COMPOSITION/SelectedClip/x/explode", 0.7f, Exp, 0.f},
        {"", "/qiv/grab/explode", 0.7f, Exp, 0.f},                        // a grab, nothing else
        {"", "/QIV/GRAB#i", 0.7f, Exp, 0.f},
        {"", "explode", 0.7f, Exp, 0.7f},                                 // no slash: the whole address
        {"", "/zozuvade/explode/", 0.7f, Exp, 0.f},                       // empty last segment
    };
    for (const FCase& C : Cases) {
        // A new actor for each row, so every field starts from its default.
        Actor = std::make_unique<ARezIvirActor>();
        Actor->AddressFilter = C.Filter;
        Apply(C.Address, C.Value);
        EXPECT_FLOAT_EQ((*Actor).*C.Field, C.Expected) << C.Filter << " " << C.Address;
    }
}

// Addresses in one frame often share everything up to the last '/'. A filter result may be reused
// for such a shared part only when the match lies wholly within it.
TEST_F(OscDispatchTest, EachAddressOfAFrameMeetsTheFilterOnItsOwn)
{
    // One frame each, so what the filter learns from one address cannot leak to the next.
    struct FCase {
        const char* Filter;
        std::vector<std::pair<const char*, float>> Bundle;
        float RotSpeed;   // afterwards (starts at 0.15)
        float Explode;    // afterwards (starts at 0)
    };
    // "de/rot" matches rotspeed only, because it runs across the slash into the name, so explode
    // must not profit from the shared prefix. "vade/" lies within the prefix and admits both.
    // "explode" occurs only in the last segment, so rotspeed under the same "/x/" stays at 0.15.
    const FCase Cases[] = {
        {"de/rot", {{"/zozuvade/rotspeed", 0.3f}, {"/zozuvade/explode", 0.7f}}, 0.3f, 0.f},   // found across the last '/'
        {"zozuvade", {{"/zozuvade/rotspeed", 0.3f}, {"/other/explode", 0.7f}}, 0.3f, 0.f},
        {"vade/", {{"/zozuvade/rotspeed", 0.3f}, {"/zozuvade/explode", 0.6f}}, 0.3f, 0.6f},
        {"ZOZUVADE", {{"/other/explode", 0.7f}, {"/Zozuvade/rotspeed", 0.3f}, {"/zozuvade/explode", 0.6f}}, 0.3f, 0.6f},
        {"zozuvade", {{"/a/zozuvade/rotspeed", 0.3f}, {"/a/explode", 0.7f}, {"/a/zozuvade/explode", 0.2f}}, 0.3f, 0.2f},
        {"explode", {{"/x/explode", 0.7f}, {"/x/rotspeed", 0.3f}}, 0.15f, 0.7f},
    };
    for (const FCase& C : Cases) {
        Actor = std::make_unique<ARezIvirActor>();
        Actor->AddressFilter = C.Filter;
        FOscBatch Bundle;
        for (const auto& [Address, Value] : C.Bundle) {
            Bundle.Add(Address, Value);
        }
        // The bundle goes in as one batch, as a datagram would, so that its messages are handled
        // together.
        Actor->OscQueue.Enqueue(std::move(Bundle));
        Actor->ProcessOscQueue();
        EXPECT_FLOAT_EQ(Actor->RotSpeed, C.RotSpeed) << C.Filter << " " << C.Bundle[0].first;
        EXPECT_FLOAT_EQ(Actor->Explode, C.Explode) << C.Filter << " " << C.Bundle[0].first;
    }
}

// Frames one after another, each position holding now the same address as the frame before, now
// another one: whatever the previous frame read there, every rule holds for the address as it is.
TEST_F(OscDispatchTest, FramesThatRepeatOrChangeTheirAddressesMeetEveryRule)
{
    // The expected values are running totals: all frames go to the same actor, and a frame that
    // changes nothing repeats the numbers of the one before.
    struct FFrame {
        const char* Filter;
        std::vector<std::pair<const char*, float>> Bundle;
        float RotSpeed;   // afterwards (starts at 0.15)
        float Explode;    // afterwards (starts at 0)
        int32_t Layout;   // afterwards (starts at 0)
    };
    // The swapped frame puts each address where the other was, and the capitals spell the same
    // parameters differently. The row with unknown names changes nothing although it resembles the
    // frame before. Under the filter "other" both addresses are refused, even though they were
    // accepted earlier, so a remembered result must not outlive a change of filter.
    const FFrame Frames[] = {
        {"zozuvade", {{"/zozuvade/rotspeed", 0.3f}, {"/zozuvade/explode", 0.7f}}, 0.3f, 0.7f, 0},
        {"zozuvade", {{"/zozuvade/rotspeed", 0.35f}, {"/zozuvade/explode", 0.75f}}, 0.35f, 0.75f, 0},   // repeated
        {"zozuvade", {{"/zozuvade/explode", 0.2f}, {"/zozuvade/rotspeed", 0.4f}}, 0.4f, 0.2f, 0},       // swapped
        {"zozuvade", {{"/zozuvade/neonsat", 0.9f}, {"/zozuvade/rotspeedx", 0.9f}}, 0.4f, 0.2f, 0},   // same lengths
        {"zozuvade", {{"/zozuvade/EXPLODE", 0.5f}, {"/zozuvade/ROTSPEED", 0.45f}}, 0.45f, 0.5f, 0},
        {"", {{"/composition/selectedclip/rotspeed", 0.9f}, {"/zozuvade/layout", 0.75f}}, 0.45f, 0.5f, 3},
        {"other", {{"/zozuvade/explode", 0.1f}, {"/zozuvade/rotspeed", 0.1f}}, 0.45f, 0.5f, 3},   // filtered out
        {"zozuvade", {{"/zozuvade/explode#i", 1.f}, {"/zozuvade/rotspeed", 0.6f}}, 0.6f, 1.f, 3},
        {"zozuvade", {{"/zozuvade/explode", 0.25f}, {"/zozuvade/rotspeed", 0.65f}}, 0.65f, 0.25f, 3},
    };
    const auto Send = [](ARezIvirActor& Target, const FFrame& Frame) {
        // The filter is set before the queue is processed, since that is when it is applied.
        Target.AddressFilter = Frame.Filter;
        FOscBatch Bundle;
        for (const auto& [Address, Value] : Frame.Bundle) {
            Bundle.Add(Address, Value);
        }
        Target.OscQueue.Enqueue(std::move(Bundle));
        Target.ProcessOscQueue();
    };
    for (size_t F = 0; F < std::size(Frames); ++F) {
        Send(*Actor, Frames[F]);
        EXPECT_FLOAT_EQ(Actor->RotSpeed, Frames[F].RotSpeed) << "frame " << F;
        EXPECT_FLOAT_EQ(Actor->Explode, Frames[F].Explode) << "frame " << F;
        EXPECT_EQ(Actor->Layout, Frames[F].Layout) << "frame " << F;
    }
    // The same bundle to another actor moves that actor's parameters, not the first one's.
    ARezIvirActor Other;
    Send(Other, Frames[0]);
    EXPECT_FLOAT_EQ(Other.RotSpeed, 0.3f);
    EXPECT_FLOAT_EQ(Other.Explode, 0.7f);
    EXPECT_FLOAT_EQ(Actor->RotSpeed, Frames[std::size(Frames) - 1].RotSpeed);
}

TEST_F(OscDispatchTest, TheLastAppliedMessageIsReportedWhatFollowsIt)
{
    // The applied message sits in the first datagram; later ones are dropped or unmatched.
    const auto Datagram = [&](std::initializer_list<std::pair<const char*, float>> Messages) {
        FOscBatch Batch;
        for (const auto& [Address, Value] : Messages) {
            Batch.Add(Address, Value);
        }
        // Enqueue returns how many messages it took, so this makes sure that none was refused for
        // lack of room.
        ASSERT_EQ(Actor->OscQueue.Enqueue(std::move(Batch)), Messages.size());
    };
    Datagram({{"/zozuvade/nosuch", 0.9f}, {"/zozuvade/rotspeed", 0.3f}, {"/zozuvade/nosuch2", 0.9f}});
    Datagram({{"/other/explode", 0.9f}});
    Datagram({{"/zozuvade/nosuch3", 0.9f}, {"/zozuvade/xxxxxxxxxxxxxxx", 0.9f}});
    Actor->ProcessOscQueue();
    // Five of the six messages are filtered out or name no parameter, so one is counted, and the
    // later datagrams do not replace its text.
    EXPECT_EQ(Actor->OscMessageCount, 1);
    EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/rotspeed = 0.300");

    // Mapped and direct in one frame: the later one is reported, as it came.
    Actor->Bindings["osc:/zozuvade/x"] = "param:Explode";
    Datagram({{"/zozuvade/x", 0.25f}});
    Datagram({{"/zozuvade/explode", -1.f}, {"/zozuvade/x", 0.125f}, {"/zozuvade/nosuch", 0.9f}});
    Actor->ProcessOscQueue();
    // One from before plus three now: "/zozuvade/x" twice through its binding and explode once
    // directly. The unknown name adds nothing.
    EXPECT_EQ(Actor->OscMessageCount, 4);
    EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/x = 0.125 (mapeo)");
    Datagram({{"/zozuvade/x", 0.5f}, {"/zozuvade/explode", -1.f}});
    Actor->ProcessOscQueue();
    EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/explode = -1.000") << "the value as it came, not as clamped";
}

TEST_F(OscDispatchTest, IntegersAndFloatsReachTheLayoutDifferently)
{
    Apply("/zozuvade/layout#i", 3.f);
    EXPECT_EQ(Actor->Layout, 3);
    EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/layout = 3.000") << "the marker is not part of the address";
    Apply("/zozuvade/layout", 0.25f);
    EXPECT_EQ(Actor->Layout, 1);
    Apply("/zozuvade/layout", 0.75f);
    EXPECT_EQ(Actor->Layout, 3);
    Apply("/zozuvade/layout#I", 2.f);
    EXPECT_EQ(Actor->Layout, 2);
}

TEST_F(OscDispatchTest, UnmatchedAndDroppedMessagesLeaveTheCounters)
{
    Apply("/zozuvade/rotspeed", 0.5f);
    ASSERT_EQ(Actor->OscMessageCount, 1);
    // One address for each way to be left out: an unknown parameter, the filter, a grab and the
    // selected clip.
    for (const char* Address : {"/zozuvade/nosuchthing", "/other/rotspeed", "/qiv/grab", "/composition/selectedclip/rotspeed"}) {
        Apply(Address, 0.9f);
        EXPECT_EQ(Actor->OscMessageCount, 1) << Address;
        EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/rotspeed = 0.500") << Address;
    }
}

TEST_F(OscDispatchTest, ClipFilterFollowsTheConnectedClip)
{
    Actor->AddressFilter = "";
    struct FCase {
        int32_t Connected;
        const char* Address;
        bool bApplied;
    };
    // The number after "clips" is compared with the connected position as a number, so "03" equals
    // 3. With position 0 the clips in the table all pass. Text that is not a number counts as clip
    // 0, which does not match 3.
    const FCase Cases[] = {
        {3, "/composition/layers/1/clips/2/video/effects/explode", false},
        {3, "/composition/layers/1/clips/3/video/effects/explode", true},
        {3, "/composition/layers/1/CLIPS/03/explode", true},
        {3, "/composition/layers/1/clips/x/explode", false},   // no digits count as 0
        {0, "/composition/layers/1/clips/2/explode", true},
        {0, "/composition/layers/1/clips/3/explode", true},
        // 99999999999 wraps to 1215752191 in 32 bits; it saturates instead, matching no clip.
        {1215752191, "/composition/layers/1/clips/99999999999/explode", false},
        {INT32_MAX, "/composition/layers/1/clips/99999999999/explode", true},
    };
    for (const FCase& C : Cases) {
        // The actor is shared by all rows, so the result of the last one has to be cleared first.
        Actor->Explode = 0.f;
        Actor->ConnectedClipPosition = C.Connected;
        Apply(C.Address, 0.6f);
        EXPECT_FLOAT_EQ(Actor->Explode, C.bApplied ? 0.6f : 0.f) << C.Connected << " " << C.Address;
    }
}

// Transport addresses such as a clip's position arrive continuously during playback, so learning
// from them would bind the wrong control before the user moves anything.
TEST_F(OscDispatchTest, LearnModeBindsAddressesButNeverTransport)
{
    Actor->AddressFilter = "";
    Actor->StartLearn("param:Explode");
    for (const char* Transport : {"/composition/layers/1/position", "/composition/tempocontroller/transport/play",
                                  "/composition/layers/1/clips/1/TIME"}) {
        Apply(Transport, 0.5f);
        EXPECT_EQ(Actor->LearnTarget, "param:Explode") << Transport;
    }
    // Uses find, because operator[] would insert an empty binding and disturb the rest of the
    // test.
    EXPECT_TRUE(Actor->Bindings.find("osc:/composition/layers/1/position") == Actor->Bindings.end());

    // A hand-edited binding of a transport address is applied, but learning still skips it.
    Actor->Bindings["osc:/composition/layers/1/position"] = "param:RotSpeed";
    Apply("/composition/layers/1/position", 0.5f);
    EXPECT_EQ(Actor->LearnTarget, "param:Explode");
    EXPECT_EQ(Actor->Bindings["osc:/composition/layers/1/position"], "param:RotSpeed");

    const int32_t Count = Actor->OscMessageCount;
    Apply("/zozuvade/x", 0.25f);
    EXPECT_TRUE(Actor->LearnTarget.empty());
    EXPECT_EQ(Actor->Bindings["osc:/zozuvade/x"], "param:Explode");
    // The message that teaches the binding also counts as an applied one and is reported as
    // mapped.
    EXPECT_EQ(Actor->OscMessageCount, Count + 1);
    EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/x = 0.250 (mapeo)");

    // Now bound: the value drives the target.
    Apply("/zozuvade/x", 0.4f);
    EXPECT_FLOAT_EQ(Actor->Explode, 0.4f);
    EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/x = 0.400 (mapeo)");
    Actor->CancelLearn();
    Apply("/composition/layers/1/position", 0.7f);
    EXPECT_FLOAT_EQ(Actor->RotSpeed, 0.7f) << "the hand-edited transport binding applies outside learn mode";
}

// A binding whose target is not understood must not swallow the message. The text without
// "(mapeo)" shows that the direct route was taken.
TEST_F(OscDispatchTest, ABindingToNothingFallsThroughToTheParameter)
{
    Actor->Bindings["osc:/zozuvade/explode"] = "bogus:thing";   // HandleInput returns false
    Apply("/zozuvade/explode", 0.6f);
    EXPECT_FLOAT_EQ(Actor->Explode, 0.6f);
    EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/explode = 0.600");
}

// The limit keeps a flood from stalling a frame; what is left waits in order. Of 5000 messages
// 4096 go first and 904 remain, and the last, with I = 4999, leaves RotSpeed at 0.99.
TEST_F(OscDispatchTest, AtMost4096MessagesAFrame)
{
    for (int I = 0; I < 5000; ++I) {
        Queue("/zozuvade/rotspeed", float(I % 100) / 100.f);
    }
    Actor->ProcessOscQueue();
    EXPECT_EQ(Actor->OscMessageCount, 4096);
    EXPECT_EQ(Actor->OscQueue.ApproxSize(), 904u);
    Actor->ProcessOscQueue();
    EXPECT_EQ(Actor->OscMessageCount, 5000);
    EXPECT_FLOAT_EQ(Actor->RotSpeed, 0.99f);

    // Dropped messages count toward the budget too.
    for (int I = 0; I < 4096; ++I) {
        Queue("/other/rotspeed", 0.f);
    }
    Queue("/zozuvade/rotspeed", 0.5f);
    // The 4096 filtered messages use up this whole frame, so the 0.5 behind them has to wait for
    // the next call.
    Actor->ProcessOscQueue();
    EXPECT_FLOAT_EQ(Actor->RotSpeed, 0.99f);
    Actor->ProcessOscQueue();
    EXPECT_FLOAT_EQ(Actor->RotSpeed, 0.5f);
}

// Both messages are in one frame and both must be logged, although only the later one remains as
// LastOscMessage.
TEST_F(OscDispatchTest, LoggingEveryAppliedMessage)
{
    Actor->bLogOsc = true;
    Engine::FLogCapture Log;
    Queue("/zozuvade/rotspeed", 0.25f);
    Queue("/zozuvade/explode", 0.5f);
    Actor->ProcessOscQueue();
    EXPECT_TRUE(Log.Contains("LogRezIvir: OSC /zozuvade/rotspeed = 0.250"));
    EXPECT_TRUE(Log.Contains("LogRezIvir: OSC /zozuvade/explode = 0.500"));
    EXPECT_EQ(Actor->LastOscMessage, "/zozuvade/explode = 0.500");
}

TEST(OscQueue, RefusesBeyondItsBoundAndCountsTheDrops)
{
    FOscQueue Queue(2);
    EXPECT_TRUE(Queue.Enqueue({"/a", 1}));
    EXPECT_TRUE(Queue.Enqueue({"/b", 2}));
    EXPECT_FALSE(Queue.Enqueue({"/c", 3}));
    EXPECT_EQ(Queue.DroppedCount(), 1u);
    // Asking is not a plain query: a yes uses up the report, so the second call directly
    // afterwards gets a no.
    EXPECT_TRUE(Queue.ShouldReportDrops());
    EXPECT_FALSE(Queue.ShouldReportDrops()) << "at most one report a second";
    FOscMessage M;
    ASSERT_TRUE(Queue.Dequeue(M));
    EXPECT_EQ(M.Address, "/a");
    // "/b" is still queued at this point, so the failed Dequeue shows that Clear removed it.
    Queue.Clear();
    EXPECT_FALSE(Queue.Dequeue(M));
}

} // namespace

namespace {

TEST(OscLifecycle, PlayListensOnTheSwitchPortAndEndPlayCloses)
{
    const uint16_t Port = FreeLoopbackPort();
    // The command line is shared by the whole process, so it is kept and put back for the tests
    // that follow.
    const std::string Saved = Engine::CommandLine::Get();
    Engine::CommandLine::Set(Saved + Engine::Format(" QivOscPort=%d", Port));
    UWorld World(EWorldType::Game);
    // The world owns the actor. The plain pointer is valid as long as World exists, which here is
    // until the end of the test.
    auto* Actor = static_cast<ARezIvirActor*>(World.AddActor(std::make_unique<ARezIvirActor>()));
    Actor->BeginPlay();
    // Restored as soon as BeginPlay has run and before the first ASSERT, which would otherwise
    // leave the switch in place on failure.
    Engine::CommandLine::Set(Saved);
    ASSERT_TRUE(Actor->OscUdpReceiver);
    EXPECT_EQ(Actor->OscSocket->LocalEndpoint().Port, Port);
    // Past the start-up thumbnail pass, which applies each preset's look in turn.
    for (int Frame = 0; Frame < 1000 && !Actor->bPresetsReady; ++Frame) {
        Actor->Tick(1.f / 60.f);
    }
    ASSERT_TRUE(Actor->bPresetsReady);

    QivTest::FLoopbackSender Sender;
    ASSERT_TRUE(Sender.Send(FOscMessageBuilder("/zozuvade/explode").Float(0.5f).Bytes(), Port));
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Actor->OscQueue.ApproxSize() == 1; }));
    Actor->Tick(1.f / 60.f);
    EXPECT_FLOAT_EQ(Actor->Explode, 0.5f) << "the frame drains the queue";

    // Ending play has to release the socket and the receiver itself, as the actor lives on until
    // the world is destroyed.
    Actor->EndPlay(EEndPlayReason::Quit);
    EXPECT_FALSE(Actor->OscUdpReceiver);
    EXPECT_FALSE(Actor->OscSocket);
}

} // namespace
