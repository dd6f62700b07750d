// The Audio tab (route combos, the target list that follows the active scene, meters, the beats
// spin box, the capture status) and the Mapping tab (the bindings list and its order, the action
// rows, rebuilds only at their triggers, the last input, the restore question, and learning a
// binding from a MAP button through a fake MIDI device).
#include "BrowserFixture.h"
#include "Sandbox.h"

#include "Fakes/FakeMidiBackend.h"
#include "Fakes/KickDrum.h"
#include "Fakes/LoopbackUdp.h"
#include "Fakes/OscPacketBuilder.h"
#include "Fakes/ScopedEnv.h"
#include "Fakes/ScriptedDialogs.h"
#include "Fakes/WaitUntil.h"

#include "Engine/Core/Files.h"

#include <cmath>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using QivTest::BrowserTest;

// Drives the Audio and Mapping tabs through the widget and checks the effect on the actor, and the
// reverse. Most tests change Actor, make a widget, then pick, click or tick, and compare the
// actor's routes and bindings with the rows and texts shown. Bindings edited directly reach the
// lists only after BindingsRevision goes up and the widget ticks. Clicks on painted items need the
// right tab selected and a Paint first. SetUp points the settings at a temporary folder, so saves
// stay out of the user's own file.
class TabsTest : public BrowserTest {
protected:
    void SetUp() override
    {
        Actor->SettingsPath = (QivTest::MakeTempDir("tabs") / "VYOLauncher_Settings.json").string();
    }
    bool SettingsFileExists() const { return std::filesystem::exists(Actor->SettingsPath); }
};

// ---- Audio tab

TEST_F(TabsTest, BandPickKeepsTheTargetAndTargetPickKeepsTheBand)
{
    const auto Widget = MakeWidget();
    // Fatal on a mismatch, because the tests index these rows directly, up to row 4.
    ASSERT_EQ(Widget->AudioRouteRows.size(), 5u);
    Widget->PickComboEntry(Widget->AudioRouteRows[2].Band, 3);
    EXPECT_EQ(Actor->AudioRouteSources[2], 3);
    EXPECT_EQ(Actor->AudioRouteTargets[2], "Pantallas") << "the band pick keeps the target";
    EXPECT_EQ(Widget->GetAudioBandText(2), "Beat");

    // Opening the combo is what refills AudioTargetKeys, so the keys are read only afterwards.
    Widget->OpenCombo(Widget->AudioRouteRows[2].Target);
    ASSERT_GT(Widget->AudioTargetKeys.size(), 1u);
    Widget->PickComboEntry(Widget->AudioRouteRows[2].Target, 1);
    EXPECT_EQ(Actor->AudioRouteTargets[2], Widget->AudioTargetKeys[1]);
    EXPECT_EQ(Actor->AudioRouteSources[2], 3) << "the target pick keeps the band";
    EXPECT_EQ(Widget->GetAudioTargetText(2), ARezIvirActor::GetAudioTargetLabel(Widget->AudioTargetKeys[1]));

    // The list refilled shorter while the combo was open: a pick past it does nothing.
    const std::string Kept = Actor->AudioRouteTargets[2];
    // The size itself is the first index past the end, the smallest one that must be refused.
    Widget->PickAudioTarget(2, int32_t(Widget->AudioTargetKeys.size()));
    EXPECT_EQ(Actor->AudioRouteTargets[2], Kept);
}

TEST_F(TabsTest, TargetListOffersTheActiveScenesRangeControls)
{
    const int32_t WithControls = AddScenePreset("Con controles", {QivTest::RangeControl("Glow", 0, 1, 0.5f)});
    const int32_t Without = AddScenePreset("Sin controles");
    const auto Widget = MakeWidget();
    // Opens the combo each time, since the list follows the active scene only when it is opened.
    // The lambda returns a copy, so a later opening cannot change a result already taken.
    const auto Labels = [&] {
        Widget->OpenCombo(Widget->AudioRouteRows[0].Target);
        return Widget->AudioTargetOptions;
    };
    // The fixed targets are the baseline: the scene with one Range control lists one more, the
    // scene without controls exactly this many.
    const size_t Static = ARezIvirActor::GetAudioTargetTable().size();
    Actor->SelectPreset(WithControls);
    EXPECT_EQ(Labels().size(), Static + 1);
    EXPECT_EQ(Widget->AudioTargetOptions.size(), Widget->AudioTargetKeys.size());
    Actor->SelectPreset(Without);
    EXPECT_EQ(Labels().size(), Static) << "the next opening no longer lists the other scene's control";
}

TEST_F(TabsTest, AmountSliderIsTheRoutesParameterWithItsMap)
{
    const auto Widget = MakeWidget();
    const FParameterRowModel& Amount = Widget->AudioRouteRows[0].Amount;
    EXPECT_EQ(Amount.Map.TargetId, "param:AudioBassExplode");
    // The write goes through the row's model and is read back from the actor's own field, which
    // proves that the row is tied to that parameter and not to a copy.
    Widget->SetSliderValue(Amount, 0.8f);
    EXPECT_FLOAT_EQ(Actor->AudioBassExplode, 0.8f);
    EXPECT_EQ(Widget->AudioRouteRows[4].Amount.ParamId, "AudioBeatFlash");
}

TEST_F(TabsTest, MetersClampAndSpinBoxStaysWithinOneTo256WithoutSaving)
{
    const auto Widget = MakeWidget();
    // One value for each case: 1.5 drops to 1, -0.2 rises to 0, NaN becomes 0 and 0.4 passes
    // unchanged. A NaN that got through would fail the comparison, as NaN equals nothing, itself
    // included.
    Actor->AudioLevels = {1.5f, -0.2f, std::nanf(""), 0.4f};
    EXPECT_EQ((std::array<float, 4>{Widget->GetAudioLevel(0), Widget->GetAudioLevel(1), Widget->GetAudioLevel(2),
                                    Widget->GetAudioLevel(3)}),
              (std::array<float, 4>{1.f, 0.f, 0.f, 0.4f}));

    // Covers both ends and their neighbours: 0 and -5 are stored as 1, 256 is kept and 257 comes
    // back as 256.
    const struct {
        int32_t Typed, Stored;
    } Cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {256, 256}, {257, 256}, {100000, 256}};
    for (const auto& C : Cases) {
        Widget->SetBeatsPerScene(C.Typed);
        EXPECT_EQ(Widget->GetBeatsPerScene(), C.Stored) << C.Typed;
    }
    EXPECT_FALSE(SettingsFileExists()) << "the beats per scene are not a saved setting";
}

TEST_F(TabsTest, StatusTellsWhetherTheCaptureRuns)
{
    const auto Widget = MakeWidget();
    EXPECT_EQ(Widget->GetAudioStatusText(), "Apagado: activá \"Audio-reactivo on\"");
    EXPECT_EQ(Widget->GetAudioLevel(0), 0.f);

    const auto Input = QivTest::MakeTempDir("audio") / "in.raw";
    const std::vector<float> Track = QivTest::MakeKickTrack(QivTest::FKickPattern{});
    // Raw float samples, 4 bytes each. The unnamed stream is destroyed at the end of this
    // statement, which flushes and closes the file before the capture opens it.
    std::ofstream(Input, std::ios::binary).write(reinterpret_cast<const char*>(Track.data()), std::streamsize(Track.size() * 4));
    // SDL's disk driver reads its recording from a file, so the test needs no sound card. Both
    // variables must be set before StartAudioCapture.
    const FScopedEnv Driver("SDL_AUDIODRIVER", "disk");
    const FScopedEnv File("SDL_DISKAUDIOFILEIN", Input.string());
    // A result of -1 is accepted as a running capture; only lower values fail the test.
    ASSERT_GE(Actor->StartAudioCapture(), -1);
    EXPECT_EQ(Widget->GetAudioStatusText(), "Capturando audio");
    Actor->StopAudioCapture();
    EXPECT_EQ(Widget->GetAudioStatusText(), "Apagado: activá \"Audio-reactivo on\"");
}

// ---- Mapping tab

TEST_F(TabsTest, BindingsAreListedInCaseInsensitiveOrderOrSinMapeos)
{
    Actor->Bindings.clear();
    ++Actor->BindingsRevision;
    const auto Widget = MakeWidget();
    EXPECT_TRUE(Widget->MappingListBox.empty());
    // Tab 5 is Mapping. CurrentTab and TabSwitcher are set to the same value, and the paint then
    // records the item rectangles looked up below.
    Widget->CurrentTab = Widget->TabSwitcher = 5;
    Paint(*Widget);
    EXPECT_NE(Ui.GetItemRects().count("mapping:none"), 0u) << "the empty list shows Sin mapeos";
    EXPECT_EQ(Widget->DescribeTargetBindings("action:next"), "-");

    // The mixed case is deliberate: plain byte order would put "Key:B" and "OSC:/b" ahead of
    // "key:a", because capitals sort before small letters.
    Actor->Bindings = {{"pad:Gamepad_FaceButton_Top", "action:next"}, {"OSC:/b", "param:Explode"},
                       {"midi:cc:0:7", "param:RotSpeed"}, {"Key:B", "action:prev"}, {"key:a", "action:random"}};
    ++Actor->BindingsRevision;
    Widget->Tick(0.016f);
    std::vector<std::string> Order;
    for (const FBindingRowModel& Row : Widget->MappingListBox) {
        Order.push_back(Row.Source);
    }
    EXPECT_EQ(Order, (std::vector<std::string>{"key:a", "Key:B", "midi:cc:0:7", "OSC:/b", "pad:Gamepad_FaceButton_Top"}));
    EXPECT_EQ(Widget->MappingListBox[0].TargetText, "→  Escena aleatoria");
}

TEST_F(TabsTest, ListsAreRebuiltOnlyWhenTheRevisionOrTheScenesChange)
{
    Actor->ResetPresets();
    AddScenePreset("Bosque");
    // Scene numbers in action ids count from 1, so the preset just appended at index size - 1 is
    // scene number size.
    const int32_t Scene = int32_t(Actor->Presets.size());
    const std::string Target = "action:scene:" + std::to_string(Scene);
    Actor->Bindings = {{"key:F", Target}};
    ++Actor->BindingsRevision;
    const auto Widget = MakeWidget();
    Widget->Tick(0.016f);
    ASSERT_EQ(Widget->MappingListBox.size(), 1u);
    const std::string Label = "Escena " + std::to_string(Scene) + ": ";
    EXPECT_EQ(Widget->MappingListBox[0].TargetText, "→  " + Label + "Bosque");

    // A change without a new revision is not seen by the list.
    Actor->Bindings["key:G"] = "action:next";
    Widget->Tick(0.016f);
    EXPECT_EQ(Widget->MappingListBox.size(), 1u);
    ++Actor->BindingsRevision;
    Widget->Tick(0.016f);
    EXPECT_EQ(Widget->MappingListBox.size(), 2u);

    // A renamed scene shows in both lists once the scenes are marked.
    Actor->Presets.back().Name = "Desierto";
    // The rename raises no revision and marks nothing, so this tick must still show the old name.
    Widget->Tick(0.016f);
    EXPECT_EQ(Widget->ActionListBox.back().Label, Label + "Bosque");
    Widget->MarkScenesDirty();
    Widget->Tick(0.016f);
    EXPECT_EQ(Widget->ActionListBox.back().Label, Label + "Desierto");
    EXPECT_EQ(Widget->ActionListBox.back().Target, Target);
    // The bindings did not change here, yet their texts contain scene names, so marking the scenes
    // has to rebuild this list as well.
    EXPECT_EQ(Widget->MappingListBox[0].TargetText, "→  " + Label + "Desierto") << "no stale scene name in the bindings";
}

TEST_F(TabsTest, ActionRowsComeInTheActionsOrderWithTheirTargets)
{
    Actor->ResetPresets();
    const auto Widget = MakeWidget();
    const auto Actions = Actor->ListActions();
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(Widget->ActionListBox.size(), Actions.size());
    for (size_t I = 0; I < Actions.size(); ++I) {
        EXPECT_EQ(Widget->ActionListBox[I].Target, "action:" + Actions[I].first);
        EXPECT_EQ(Widget->ActionListBox[I].Map.TargetId, "action:" + Actions[I].first);
    }
    EXPECT_EQ(Widget->ActionListBox[0].Label, "Escena siguiente");
}

TEST_F(TabsTest, LastInputTextShowsDashesUntilSomethingCame)
{
    const auto Widget = MakeWidget();
    Actor->LastMidiText.clear();
    Actor->LastInputSource.clear();
    // Each of the two lines falls back to its own dash when its text is empty.
    EXPECT_EQ(Widget->GetLastInputText(), "Último MIDI: -\nÚltima entrada: -");
    Actor->LastMidiText = "CC 7  valor 64  (canal 0)";
    Actor->LastInputSource = "key:A";
    EXPECT_EQ(Widget->GetLastInputText(),
              "Último MIDI: CC 7  valor 64  (canal 0)\nÚltima entrada: " + SQivVJBrowser::DescribeBindingSource("key:A"));
}

TEST_F(TabsTest, RestoringTheShortcutsAnsweredNoLeavesTableAndFile)
{
    // Must be in place before the click, so that the question gets the scripted answer instead of
    // opening a desktop dialog.
    FScopedScriptedDialogs Dialogs;
    Actor->Bindings = {{"key:Q", "action:next"}};
    // Saves first so there is a file to compare: a "No" has to leave its bytes as they were, not
    // just the table in memory.
    ASSERT_TRUE(Actor->SaveSettings());
    std::string Before;
    ASSERT_TRUE(Engine::Files::ReadText(Actor->SettingsPath, Before));
    const auto Widget = MakeWidget();

    Dialogs->YesNoAnswers = {false};
    Widget->ClickButton(Widget->ResetBindingsButton);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Text, "¿Borrar todos los mapeos y volver a los atajos por defecto?");
    std::string After;
    ASSERT_TRUE(Engine::Files::ReadText(Actor->SettingsPath, After));
    EXPECT_EQ(After, Before);
    EXPECT_EQ(Actor->Bindings.size(), 1u);

    Dialogs->YesNoAnswers = {true};
    Widget->ClickButton(Widget->ResetBindingsButton);
    // The defaults replace the table instead of being merged into it: several bindings appear and
    // the custom key:Q is gone.
    EXPECT_GT(Actor->Bindings.size(), 1u);
    EXPECT_EQ(Actor->Bindings.count("key:Q"), 0u);
}

// Painted frames: the remove button of a binding row and an action row's clear button.
TEST_F(TabsTest, RowButtonsRemoveTheirBindings)
{
    // Two keys share action:next, so the clear button has to remove both at once. With key:E
    // already removed by its own row button, the table ends up empty.
    Actor->Bindings = {{"key:Q", "action:next"}, {"key:W", "action:next"}, {"key:E", "action:prev"}};
    ++Actor->BindingsRevision;
    const auto Widget = MakeWidget();
    Widget->CurrentTab = Widget->TabSwitcher = 5;
    Widget->Tick(0.016f);
    const ImVec2 Tall{1280, 4000};   // every row on screen
    Paint(*Widget, Tall);
    ClickItem(*Widget, "mapping:remove:key:E", Tall);
    EXPECT_EQ(Actor->Bindings.count("key:E"), 0u);
    ClickItem(*Widget, "mapping:clear:action:next", Tall);
    EXPECT_TRUE(Actor->Bindings.empty());
    Widget->Tick(0.016f);
    EXPECT_TRUE(Widget->MappingListBox.empty());
}

// A MAP click in an action row, then a note on the chosen MIDI device: the binding is made,
// listed and saved.
TEST_F(TabsTest, MapButtonLearnsFromTheMidiDevice)
{
    auto Midi = std::make_shared<QivTest::FFakeMidiBackend>();
    // The device id 5 is what Send uses below, while the combo picks by position: entry 1 is
    // "Pads".
    Midi->SetDevices({{5, "Pads"}});
    QivTest::FScopedMidiBackend Installed(Midi);
    Actor->ResetPresets();
    const auto Widget = MakeWidget();
    Widget->CurrentTab = Widget->TabSwitcher = 5;
    Widget->OpenCombo(Widget->SettingsRows.MidiDevice);
    Widget->PickComboEntry(Widget->SettingsRows.MidiDevice, 1);
    ASSERT_EQ(Widget->GetMidiInputText(), "Pads");

    const ImVec2 Tall{1280, 4000};
    Paint(*Widget, Tall);
    ClickItem(*Widget, "map:action:random", Tall);
    ASSERT_EQ(Actor->LearnTarget, "action:random");
    // 0x91 is a note-on whose low four bits hold channel 1 counted from 0. The learned source
    // counts channels from 1, so note 60 becomes "midi:note:2:60"; the velocity 100 is not part of
    // it.
    ASSERT_TRUE(Midi->Send(5, {0x91, 60, 100}));
    // Events reach the actor only while they are pumped, so the condition pumps before it looks.
    // An emptied LearnTarget is the sign that learning has finished.
    ASSERT_TRUE(QivTest::WaitUntil(
        [&] {
            Engine::Midi::PumpEvents();
            return Actor->LearnTarget.empty();
        },
        30s));
    EXPECT_EQ(Actor->Bindings.at("midi:note:2:60"), "action:random");
    Widget->Tick(0.016f);
    bool bListed = false;
    for (const FBindingRowModel& Row : Widget->MappingListBox) {
        bListed = bListed || Row.Source == "midi:note:2:60";
    }
    EXPECT_TRUE(bListed);
    // Position 0 means the text starts with the learned source; bindings that action:random
    // already had may follow it.
    EXPECT_EQ(Widget->DescribeTargetBindings("action:random").find(SQivVJBrowser::DescribeBindingSource("midi:note:2:60")), 0u)
        << Widget->DescribeTargetBindings("action:random");
    std::string Saved;
    ASSERT_TRUE(Engine::Files::ReadText(Actor->SettingsPath, Saved));
    EXPECT_NE(Saved.find("\"midi:note:2:60\": \"action:random\""), std::string::npos);
}

// The MAP button of an Audio route's amount, then a real datagram: the OSC address is bound to
// the amount and the settings panel lists it among its OSC mappings.
TEST_F(TabsTest, AmountMapLearnsAnOscAddressThatThePanelLists)
{
    const uint16_t Port = QivTest::FreeLoopbackPort();
    Actor->OscListenAddress = "127.0.0.1";
    // The listener has to be running before the datagram is sent, since UDP does not hold one for
    // a port nobody has opened.
    ASSERT_TRUE(Actor->RestartOscListener(Port));
    const auto Widget = MakeWidget();
    // Tab 4 is Audio, where the amount rows and their MAP buttons are painted.
    Widget->CurrentTab = Widget->TabSwitcher = 4;
    const ImVec2 Tall{1280, 4000};
    Paint(*Widget, Tall);
    ClickItem(*Widget, "map:param:AudioHighNeon", Tall);
    ASSERT_EQ(Actor->LearnTarget, "param:AudioHighNeon");

    QivTest::FLoopbackSender Sender;
    ASSERT_TRUE(Sender.Send(QivTest::FOscMessageBuilder("/zozuvade/fader7").Float(0.7f).Bytes(), Port));
    // The datagram arrives at its own pace, so the queue is processed again on each poll until the
    // learn target has been used up.
    ASSERT_TRUE(QivTest::WaitUntil(
        [&] {
            Actor->ProcessOscQueue();
            return Actor->LearnTarget.empty();
        },
        30s));
    EXPECT_EQ(Actor->Bindings.at("osc:/zozuvade/fader7"), "param:AudioHighNeon");
    // Compares the whole text, so the learned address must be the only OSC mapping listed.
    EXPECT_EQ(Widget->GetOscMappingsText(), "/zozuvade/fader7  →  " + Widget->DescribeBindingTarget("param:AudioHighNeon"));
    Actor->StopOscReceiver();
}

} // namespace
