/*
 * Tests MIDI input from device listing to event delivery, with a fake backend in place of
 * hardware. Bytes sent through the fake wait in a queue until PumpEvents decodes or drops them and
 * calls the controller's handler on the pumping thread, so a test must pump before it looks at
 * what arrived. The fixture installs the fake with two devices, 3 and 9, and the tests use it to
 * check order, overflow, shutdown and failed opens. The last two tests leave the fixture aside and
 * cover ALSA port names and a machine without a MIDI system.
 */
#include "Engine/Midi/Midi.h"
#include "Engine/Midi/MidiAlsa.h"
#include "Fakes/FakeMidiBackend.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

namespace {

// Holds the decoded fields of a raw event without its timestamp, so that whole events can be
// compared by value.
struct FSeen {
    int Type, Channel, Data1, Data2;
    friend bool operator==(const FSeen&, const FSeen&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print events when a comparison
// fails.
std::ostream& operator<<(std::ostream& Out, const FSeen& Seen)
{
    return Out << "{" << Seen.Type << "," << Seen.Channel << "," << Seen.Data1 << "," << Seen.Data2 << "}";
}

class MidiTest : public testing::Test {
protected:
    MidiTest() : Installed(Fake) { Fake->SetDevices({{3, "Keys"}, {9, "Faders"}}); }

    // Opens the device and records what its handler receives.
    std::unique_ptr<FMidiInputController> Open(int32_t DeviceId, std::vector<FSeen>& Into,
                                               int32_t BufferSize = Engine::Midi::DefaultBufferSize)
    {
        auto Controller = Engine::Midi::CreateInputController(DeviceId, BufferSize);
        if (Controller) {
            // The handler keeps a reference to Into, so the vector must outlive the delivery of
            // events. Tests declare it before the controller, which is then destroyed first.
            Controller->SetRawEventHandler([&Into](FMidiInputController&, const FMidiRawEvent& Event) {
                Into.push_back({Event.Type, Event.Channel, Event.Data1, Event.Data2});
            });
        }
        return Controller;
    }

    // Fake must stay declared before Installed: members are initialised in declaration order, and
    // the constructor passes Fake to Installed.
    std::shared_ptr<QivTest::FFakeMidiBackend> Fake = std::make_shared<QivTest::FFakeMidiBackend>();
    QivTest::FScopedMidiBackend Installed;
};

TEST_F(MidiTest, ListsTheBackendsInputDevicesInItsOrder)
{
    const std::vector<FMidiDeviceInfo> Devices = Engine::Midi::FindInputDevices();
    ASSERT_EQ(Devices.size(), 2u);
    EXPECT_EQ(Devices[0].DeviceId, 3);
    EXPECT_EQ(Devices[0].Name, "Keys");
    EXPECT_EQ(Devices[1].DeviceId, 9);
    EXPECT_EQ(Devices[1].Name, "Faders");
}

TEST_F(MidiTest, ChannelMessagesBecomeEventsAndTheRestIsDropped)
{
    struct FCase {
        std::vector<uint8_t> Bytes;
        std::optional<FSeen> Expected;
    };
    // The high four bits of the status byte are the type and the low four the channel, counted
    // from 1: 0xB5 gives type 11 and channel 5 + 1 = 6. Data bytes lose their top bit, so 0xFF
    // becomes 127 and 0x80 becomes 0, and missing ones read as 0.
    const FCase Cases[] = {
        {{0x90, 60, 100}, FSeen{9, 1, 60, 100}},        // note on, channel 1
        {{0x8F, 60, 0}, FSeen{8, 16, 60, 0}},           // note off, channel 16
        {{0xB0, 7, 127}, FSeen{11, 1, 7, 127}},         // controller
        {{0xB5, 0xFF, 0x80}, FSeen{11, 6, 127, 0}},     // data bytes masked to 0..127
        {{0xC2, 5}, FSeen{12, 3, 5, 0}},                // program change: one data byte
        {{0xE0, 0, 64}, FSeen{14, 1, 0, 64}},           // pitch bend passes as a raw event
        {{0x90}, FSeen{9, 1, 0, 0}},                    // a bare status byte
        {{0xF8}, std::nullopt},                         // clock
        {{0xF0, 0x7E, 0xF7}, std::nullopt},             // system exclusive
        {{0x40, 0x10}, std::nullopt},                   // no status byte
        {{}, std::nullopt},                             // empty
    };
    std::vector<FSeen> Seen;
    auto Controller = Open(3, Seen);
    ASSERT_TRUE(Controller);
    for (const FCase& Case : Cases) {
        Seen.clear();
        // The send succeeds even for messages that yield no event, since the open port receives
        // the bytes either way.
        ASSERT_TRUE(Fake->Send(3, Case.Bytes));
        Engine::Midi::PumpEvents();
        if (Case.Expected) {
            ASSERT_EQ(Seen.size(), 1u) << testing::PrintToString(Case.Bytes);
            EXPECT_EQ(Seen[0], *Case.Expected);
        } else {
            EXPECT_TRUE(Seen.empty()) << testing::PrintToString(Case.Bytes);
        }
    }
}

TEST_F(MidiTest, EventsWaitForThePumpAndArriveInOrderOnThePumpingThread)
{
    auto Controller = Engine::Midi::CreateInputController(9);
    ASSERT_TRUE(Controller);
    EXPECT_EQ(Controller->GetDeviceName(), "Faders");
    std::vector<int> Values;
    std::vector<double> Stamps;
    std::thread::id HandlerThread;
    Controller->SetRawEventHandler([&](FMidiInputController& From, const FMidiRawEvent& Event) {
        EXPECT_EQ(&From, Controller.get());
        HandlerThread = std::this_thread::get_id();
        Values.push_back(Event.Data2);
        Stamps.push_back(Event.Timestamp);
    });

    // Sending from a second thread separates the device side from the pump. Joining it first means
    // all 100 messages are queued before the check that nothing has been delivered.
    std::thread Device([this] {
        for (int Value = 0; Value < 100; ++Value) {
            Fake->Send(9, {0xB0, 1, uint8_t(Value)}, Value * 0.01);
        }
    });
    Device.join();
    EXPECT_TRUE(Values.empty()) << "nothing before the pump";

    Engine::Midi::PumpEvents();
    ASSERT_EQ(Values.size(), 100u);
    for (int Value = 0; Value < 100; ++Value) {
        EXPECT_EQ(Values[size_t(Value)], Value);
    }
    // Message 50 was stamped 50 * 0.01 = 0.5, so the time of sending must survive the wait in the
    // queue.
    EXPECT_DOUBLE_EQ(Stamps[50], 0.5);
    EXPECT_EQ(HandlerThread, std::this_thread::get_id());
}

TEST_F(MidiTest, AFullQueueDropsTheNewestAndSaysSo)
{
    std::vector<FSeen> Seen;
    auto Controller = Open(3, Seen);
    ASSERT_TRUE(Controller);
    for (int Index = 0; Index < 1100; ++Index) {
        Fake->Send(3, {0x90, uint8_t(Index % 128), 1});
    }
    Engine::FLogCapture Log;
    Engine::Midi::PumpEvents();
    // Of 1100 messages 1024 are kept and 76 lost. The last one delivered is index 1023, whose data
    // byte is 127; had the oldest been dropped instead, it would be 1099 % 128 = 75.
    ASSERT_EQ(Seen.size(), 1024u);
    EXPECT_EQ(Seen.back().Data1, 1023 % 128);
    EXPECT_TRUE(Log.Contains("Keys: 76 messages lost"));

    Seen.clear();
    Log.Clear();
    Fake->Send(3, {0x90, 1, 1});
    Engine::Midi::PumpEvents();
    EXPECT_EQ(Seen.size(), 1u);
    EXPECT_FALSE(Log.Contains("lost")) << "counted once";
}

TEST_F(MidiTest, ShutdownClosesThePortAndDropsWhatWasQueued)
{
    std::vector<FSeen> Seen;
    auto Controller = Open(3, Seen);
    ASSERT_TRUE(Controller);
    EXPECT_EQ(Fake->OpenPorts(3), 1);
    // Left unpumped on purpose: the pump after the shutdown would deliver this message if the
    // queue survived.
    Fake->Send(3, {0x90, 60, 100});

    Controller->ShutdownDevice();
    EXPECT_FALSE(Controller->IsOpen());
    EXPECT_EQ(Fake->OpenPorts(3), 0);
    EXPECT_FALSE(Fake->Send(3, {0x90, 61, 100}));
    Engine::Midi::PumpEvents();
    EXPECT_TRUE(Seen.empty());

    Controller->ShutdownDevice();   // twice is harmless
    // The first controller still exists but is shut down, so it must not block a new one for the
    // same device.
    auto Again = Open(3, Seen);
    ASSERT_TRUE(Again);
    Again.reset();
    EXPECT_EQ(Fake->OpenPorts(3), 0) << "destroying a controller closes its port";
}

TEST_F(MidiTest, AHandlerMayDestroyItsOwnControllerDuringThePump)
{
    std::vector<FSeen> OtherSeen;
    auto Other = Open(9, OtherSeen);
    std::unique_ptr<FMidiInputController> Controller = Engine::Midi::CreateInputController(3);
    ASSERT_TRUE(Controller && Other);
    int Calls = 0;
    // The count comes before the reset, which may destroy the closure while it runs; nothing
    // captured is used afterwards. The second message for device 3 is already queued, so Calls
    // stays at 1 only if the pump stops serving the destroyed controller.
    Controller->SetRawEventHandler([&](FMidiInputController&, const FMidiRawEvent&) {
        ++Calls;
        Controller.reset();
    });
    Fake->Send(3, {0x90, 60, 1});
    Fake->Send(3, {0x90, 61, 1});
    Fake->Send(9, {0xB0, 7, 5});

    Engine::Midi::PumpEvents();
    EXPECT_EQ(Calls, 1);
    EXPECT_FALSE(Controller);
    EXPECT_EQ(Fake->OpenPorts(3), 0);
    EXPECT_EQ(OtherSeen, (std::vector<FSeen>{{11, 1, 7, 5}})) << "other controllers are still served";
}

TEST_F(MidiTest, DevicesThatCannotBeOpenedGiveNoControllerAndALogLine)
{
    Engine::FLogCapture Log;
    EXPECT_FALSE(Engine::Midi::CreateInputController(42));
    EXPECT_TRUE(Log.Contains("MIDI input 42 is not connected"));

    // Device 9 is listed but refuses to open, a different failure from the unknown id 42: the log
    // names the device and gives the backend's reason.
    Fake->RefuseOpen(9);
    EXPECT_FALSE(Engine::Midi::CreateInputController(9));
    EXPECT_TRUE(Log.Contains("Could not open MIDI input Faders: refused by the fake backend"));
    EXPECT_EQ(Fake->OpenPorts(9), 0);
}

TEST(MidiAlsa, PortNamesGiveStableIdsAndNamesWithoutTheClientNumbers)
{
    struct FCase {
        const char* PortName;
        int32_t Id;
        const char* Name;
    };
    // A trailing client:port pair becomes client * 256 + port, so 24:1 gives 6145, and is cut from
    // the name. Where the suffix is not accepted, as with 300:0 or 14:-1, the name stays whole and
    // the id is the fallback passed in, 5.
    const FCase Cases[] = {
        {"Midi Through:Midi Through Port-0 14:0", 14 * 256, "Midi Through:Midi Through Port-0"},
        {"nanoKONTROL2:nanoKONTROL2 nanoKONTROL2 _ CTR 24:1", 24 * 256 + 1, "nanoKONTROL2:nanoKONTROL2 nanoKONTROL2 _ CTR"},
        {"Plain name", 5, "Plain name"},
        {"Too big 300:0", 5, "Too big 300:0"},
        {"No port 14:", 5, "No port 14:"},
        {"Signed 14:-1", 5, "Signed 14:-1"},
        {"Colon:in name", 5, "Colon:in name"},
    };
    for (const FCase& Case : Cases) {
        const FMidiDeviceInfo Device = Engine::Midi::DeviceFromAlsaPortName(Case.PortName, 5);
        EXPECT_EQ(Device.DeviceId, Case.Id) << Case.PortName;
        EXPECT_EQ(Device.Name, Case.Name) << Case.PortName;
    }
}

TEST(MidiAlsa, WithoutAMidiSystemTheListIsEmptyAndSaidOnce)
{
    // With a sequencer present the list would depend on the machine, so the test only runs without
    // one.
    if (access("/dev/snd/seq", F_OK) == 0) {
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    }
    const std::shared_ptr<IMidiBackend> Alsa = Engine::Midi::MakeAlsaBackend();
    Engine::FLogCapture Log;
    // The list is asked for twice because one log line must cover both calls.
    EXPECT_TRUE(Alsa->FindInputDevices().empty());
    EXPECT_TRUE(Alsa->FindInputDevices().empty());
    EXPECT_EQ(Log.Count("No MIDI inputs"), 1u);

    QivTest::FScopedMidiBackend Installed(Alsa);
    EXPECT_TRUE(Engine::Midi::FindInputDevices().empty());
    EXPECT_FALSE(Engine::Midi::CreateInputController(0));
}

} // namespace
