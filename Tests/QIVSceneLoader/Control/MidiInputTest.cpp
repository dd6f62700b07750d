// MIDI devices on the actor through the fake backend: selection, the saved name, and the
// mapping of notes and controllers to binding sources.
#include "ActorFixture.h"

#include "Sandbox.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Json/Json.h"
#include "Fakes/FakeMidiBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class MidiInputTest : public QivTest::ActorTest {
protected:
    void SetUp() override
    {
        // The ids 3 and 5 differ from the list positions 0 and 1, so code that confuses an id with
        // an index fails these tests.
        Fake->SetDevices({{3, "Pads"}, {5, "Keys"}});
        // Selecting a device writes the settings, so each test gets a file of its own.
        Actor->SettingsPath = (QivTest::MakeTempDir("midi") / "VYOLauncher_Settings.json").string();
    }

    // Plays a message on the device and lets the frame's pump deliver it.
    void Play(int32_t Device, std::vector<uint8_t> Message)
    {
        // A failed ASSERT leaves only this helper: the pump is skipped, the failure is recorded
        // and the calling test goes on.
        ASSERT_TRUE(Fake->Send(Device, std::move(Message)));
        Engine::Midi::PumpEvents();
    }

    // Reads the file afresh on each call. An empty result means that no device was saved by
    // choice, which differs from a missing entry or a file that cannot be parsed.
    std::string SavedDevice() const
    {
        std::string Text, Error;
        FJsonObject Root;
        if (!Engine::Files::ReadText(Actor->SettingsPath, Text) || !Engine::Json::ParseObject(Text, Root, Error)) {
            return "<unreadable>";
        }
        return Root.GetString("MidiDevice", "<absent>");
    }

    std::shared_ptr<QivTest::FFakeMidiBackend> Fake = std::make_shared<QivTest::FFakeMidiBackend>();
    // Must be declared after Fake, since members are initialised in order and this one takes the
    // pointer.
    QivTest::FScopedMidiBackend Installed{Fake};
};

TEST_F(MidiInputTest, SelectingOpensTheDeviceAndSavesItsName)
{
    EXPECT_EQ(Actor->EnumerateMidiInputs(), (std::vector<std::string>{"Pads", "Keys"}));
    EXPECT_EQ(Actor->MidiDeviceIds, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(Actor->GetMidiInputName(), "(ninguno)");

    Engine::FLogCapture Log;
    Actor->SelectMidiDevice(1);
    EXPECT_EQ(Actor->MidiDeviceIndex, 1);
    EXPECT_EQ(Actor->GetMidiInputName(), "Keys");
    EXPECT_EQ(Fake->OpenPorts(5), 1);
    EXPECT_TRUE(Log.Contains("LogRezIvir: MIDI conectado: Keys"));
    EXPECT_EQ(SavedDevice(), "Keys");

    Actor->SelectMidiDevice(0);
    EXPECT_EQ(Fake->OpenPorts(5), 0) << "the earlier device is closed first";
    EXPECT_EQ(Fake->OpenPorts(3), 1);

    // Index -1 selects no device, and that choice is saved too, as an empty name.
    Actor->SelectMidiDevice(-1);
    EXPECT_EQ(Fake->OpenPorts(3), 0);
    EXPECT_EQ(Actor->MidiDeviceIndex, -1);
    EXPECT_EQ(Actor->GetMidiInputName(), "(ninguno)");
    EXPECT_EQ(SavedDevice(), "");

    Actor->SelectMidiDevice(0);
    Actor->CloseMidiDevice();
    EXPECT_EQ(Fake->OpenPorts(3), 0);
    EXPECT_EQ(Actor->MidiDeviceIndex, 0) << "closing keeps the index";
    EXPECT_EQ(Actor->GetMidiInputName(), "(ninguno)");
}

TEST_F(MidiInputTest, ADeviceThatCannotOpenLeavesNoneOpen)
{
    Fake->RefuseOpen(5);
    Actor->SelectMidiDevice(1);
    EXPECT_FALSE(Actor->MidiController);
    EXPECT_EQ(Actor->GetMidiInputName(), "(ninguno)");
    EXPECT_EQ(SavedDevice(), "Keys") << "saved anyway, so the next start tries it again";
}

// Keys moves from position 1 to 3 and the index moves with it. Once Keys is gone from the list the
// index becomes -1, yet the controller keeps its name, and saving writes that name rather than an
// empty one.
TEST_F(MidiInputTest, TheIndexFollowsTheOpenDeviceWhenTheListChanges)
{
    Actor->SelectMidiDevice(1);   // Keys
    Fake->SetDevices({{9, "Drums"}, {3, "Pads"}, {4, "Lights"}, {5, "Keys"}});
    Actor->EnumerateMidiInputs();
    EXPECT_EQ(Actor->MidiDeviceIndex, 3);
    EXPECT_EQ(Actor->GetMidiInputName(), "Keys");
    Actor->SaveSettings();
    EXPECT_EQ(SavedDevice(), "Keys");

    // Unplugged while open: the index no longer points at another device.
    Fake->SetDevices({{9, "Drums"}});
    Actor->EnumerateMidiInputs();
    EXPECT_EQ(Actor->MidiDeviceIndex, -1);
    EXPECT_EQ(Actor->GetMidiInputName(), "Keys");
    Actor->SaveSettings();
    EXPECT_EQ(SavedDevice(), "Keys");
}

TEST_F(MidiInputTest, TheSavedDeviceIsOpenedAtStartAndKeptWhenMissing)
{
    Engine::Files::WriteText(Actor->SettingsPath, R"({"MidiDevice": "keys", "Bindings": {"key:Q": "action:next"}})");
    Actor->LoadSettings();
    EXPECT_EQ(Actor->MidiDeviceIndex, 1) << "names compare ignoring case";
    EXPECT_EQ(Fake->OpenPorts(5), 1);
    // Loading also rewrote the file: the lower-case "keys" has become the device's own spelling.
    EXPECT_EQ(SavedDevice(), "Keys");

    // Copied first, because the path stored in the old actor is destroyed when Actor is replaced.
    const std::string Path = Actor->SettingsPath;
    Actor = std::make_unique<ARezIvirActor>();   // the next start, with the device unplugged
    Actor->SettingsPath = Path;
    Fake->SetDevices({{3, "Pads"}});
    Actor->LoadSettings();
    EXPECT_FALSE(Actor->MidiController);
    EXPECT_EQ(Actor->GetMidiInputName(), "(ninguno)");
    EXPECT_EQ(SavedDevice(), "Keys") << "a device missing at start-up is not forgotten";
}

// The high half of the status byte is the kind of message and the low half the channel, counted
// from 0 on the wire and from 1 in sources and texts. So 0x90 is a note-on for channel 1 and 0xBF
// a controller for channel 16.
TEST_F(MidiInputTest, NotesAndControllersBecomeSources)
{
    Actor->SelectMidiDevice(0);
    Actor->Bindings = {{"midi:note:1:60", "param:Explode"}, {"midi:cc:16:7", "param:RotSpeed"},
                       {"midi:note:2:61", "action:next"}};

    Play(3, {0x90, 60, 100});
    EXPECT_EQ(Actor->LastMidiText, "Nota 60  vel 100  (canal 1)");
    EXPECT_EQ(Actor->LastInputSource, "midi:note:1:60");
    // Velocity is divided by 127: 100 / 127 = 0.787. Controller values scale the same way, 64 /
    // 127 = 0.504.
    EXPECT_NEAR(Actor->Explode, 0.787f, 0.001f);
    Play(3, {0x80, 60, 0});
    // A note-on with velocity 0 counts as a note-off in MIDI, so it must not drive Explode to 0.
    Play(3, {0x90, 60, 0});
    EXPECT_NEAR(Actor->Explode, 0.787f, 0.001f) << "note-offs of both forms change nothing";
    EXPECT_EQ(Actor->LastMidiText, "Nota 60  vel 100  (canal 1)");

    Play(3, {0xBF, 7, 127});
    EXPECT_EQ(Actor->LastMidiText, "CC 7  valor 127  (canal 16)");
    EXPECT_FLOAT_EQ(Actor->RotSpeed, 1.f);
    Play(3, {0xBF, 7, 64});
    EXPECT_NEAR(Actor->RotSpeed, 0.504f, 0.001f);

    Play(3, {0xE0, 0, 64});   // pitch bend
    Play(3, {0xD0, 90});      // channel pressure
    // Neither message replaced the text or the source, so both are still those of the last
    // controller.
    EXPECT_EQ(Actor->LastMidiText, "CC 7  valor 64  (canal 16)");
    EXPECT_EQ(Actor->LastInputSource, "midi:cc:16:7");

    // A note is a button: it learns on note-on, and note-off of a learned action does nothing.
    Actor->SelectPreset(0);
    AddScenePreset("Dos");
    // Velocity 1 is enough to fire an action: 0x91 is a note-on for channel 2, which matches
    // "midi:note:2:61".
    Play(3, {0x91, 61, 1});
    EXPECT_EQ(Actor->ActivePreset, 1);
    Play(3, {0x81, 61, 0});
    EXPECT_EQ(Actor->ActivePreset, 1);
    Actor->StartLearn("param:Tilt");
    // A note-off on channel 3 leaves the learn pending; the note-on that follows is what gets
    // bound.
    Play(3, {0x82, 62, 0});
    EXPECT_EQ(Actor->LearnTarget, "param:Tilt");
    Play(3, {0x92, 62, 30});
    EXPECT_EQ(Actor->Bindings.at("midi:note:3:62"), "param:Tilt");
}

} // namespace
