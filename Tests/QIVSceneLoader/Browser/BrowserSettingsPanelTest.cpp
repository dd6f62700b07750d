// The settings panel's commits and texts: numbers typed in its boxes (saturated, never wrapped
// into range), the output size entries, the OSC mappings list and its clear button, the device
// lists through the fake MIDI backend and SDL's disk audio driver, saved messages only for a file
// that was written, the restore question, and the neutral values once the actor is gone.
#include "BrowserFixture.h"
#include "Sandbox.h"

#include "Fakes/FakeMidiBackend.h"
#include "Fakes/LoopbackUdp.h"
#include "Fakes/ScopedEnv.h"
#include "Fakes/ScriptedDialogs.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Text.h"
#include "Engine/Scene/Objects.h"

#include <climits>
#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Opens the panel on an actor whose settings file, OSC address and output size are the test's own,
// so that commits can be checked in the actor, in its status text and in the file on disk.
class SettingsPanelTest : public QivTest::BrowserTest {
protected:
    void SetUp() override
    {
        // The 1920 x 1080 size is the baseline that refused output sizes are compared with.
        Actor->CaptureTarget = UTextureRenderTarget2D::Create(1920, 1080, ETextureRenderTargetFormat::RTF_RGBA16f, "RT_Test");
        Actor->OscListenAddress = "127.0.0.1";
        // The path must be set before any handler commits, since the handlers save to it and
        // ReadSettingsFile reads the same file back.
        Actor->SettingsPath = (QivTest::MakeTempDir("settings") / "VYOLauncher_Settings.json").string();
        Widget = MakeWidget();
        // Opening copies the actor's values into the text boxes, so the actor has to be prepared
        // before this call.
        Widget->OpenSettings();
    }
    void TearDown() override
    {
        // Runs before the base tear-down, while the actor is still there, and closes any listener
        // a test opened. It uses Actor without a check, so a test that destroys the actor must put
        // another in its place.
        Actor->StopOscReceiver();
        BrowserTest::TearDown();
    }

    // Reads the file afresh at each call, so a test sees what the last commit really wrote and not
    // what the actor holds in memory.
    std::string ReadSettingsFile() const
    {
        std::string Text;
        Engine::Files::ReadText(Actor->SettingsPath, Text);
        return Text;
    }

    // Made anew for each test. It can outlive the actor, which the last-but-one test relies on.
    std::shared_ptr<SQivVJBrowser> Widget;
};

TEST(SettingsPanelNumbers, TypedIntegersSaturateInsteadOfWrapping)
{
    // 4294974297 is 2^32 + 7001: cut to 32 bits it would become 7001, a believable port, so it has
    // to saturate at INT32_MAX for the range checks to refuse it. Leading blanks and a sign are
    // accepted, reading stops at the first other character, and text without leading digits gives
    // 0.
    const struct {
        const char* Text;
        int32_t Expected;
    } Cases[] = {
        {"7002", 7002},        {"  7002x", 7002},      {"+12", 12},        {"-5", -5},
        {"abc", 0},            {"", 0},                {"x7002", 0},       {"4294974297", INT32_MAX},
        {"-4294974297", INT32_MIN}, {"99999999999999999999999", INT32_MAX}, {"2147483647", INT32_MAX},
        {"1080 (vertical)", 1080},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Engine::AtoI(C.Text), C.Expected) << '"' << C.Text << '"';
    }
}

TEST_F(SettingsPanelTest, PortBoxOutsideOneTo65535IsRefusedAndKeepsTheListener)
{
    // A port that is free on this machine lets the listener really open, so there is something
    // that the refused entries could disturb.
    Widget->OscPortBox = std::to_string(QivTest::FreeLoopbackPort());
    Widget->ApplyOscPort();
    ASSERT_NE(Actor->OscUdpReceiver, nullptr) << Actor->StatusText;
    const int32_t Port = Actor->OscPort;
    // Kept only to compare addresses and never dereferenced. An equal port number alone would not
    // show that the listener was left running.
    const auto* Listener = Actor->OscUdpReceiver.get();
    // "letters" and the empty box both read as 0 and are refused like "0" itself; 65536 is the
    // first value above the range, and 4294974297 would pass as 7001 if it wrapped.
    for (const char* Text : {"0", "65536", "70000", "letters", "4294974297", "-1", ""}) {
        // Cleared each time so that the message must come from this entry and not from the one
        // before.
        Actor->StatusText.clear();
        Widget->OscPortBox = Text;
        Widget->ApplyOscPort();
        EXPECT_EQ(Actor->StatusText, "Puerto OSC inválido (1-65535)") << '"' << Text << '"';
        EXPECT_EQ(Actor->OscPort, Port) << Text;
        EXPECT_EQ(Actor->OscUdpReceiver.get(), Listener) << Text << ": the listener was restarted";
    }
}

TEST_F(SettingsPanelTest, PortBoxWithDigitsThenALetterAppliesTheDigits)
{
    const uint16_t Free = QivTest::FreeLoopbackPort();
    // The trailing letter ends the number and does not spoil it, so the box applies the digits in
    // front of it.
    Widget->OscPortBox = std::to_string(Free) + "x";
    Widget->ApplyOscPort();
    EXPECT_EQ(Actor->OscPort, Free);
    EXPECT_NE(Actor->OscUdpReceiver, nullptr) << Actor->StatusText;
    EXPECT_NE(ReadSettingsFile().find("\"OscPort\": " + std::to_string(Free)), std::string::npos) << ReadSettingsFile();

    // The top of the range is a port, whether or not it can be opened here.
    Widget->OscPortBox = "65535";
    Widget->ApplyOscPort();
    EXPECT_EQ(Actor->OscPort, 65535);
}

TEST_F(SettingsPanelTest, CustomOutputSizeTakesSidesFrom64To8192)
{
    // Both limits are inclusive and each side is tested alone. "wide" reads as 0 and is refused,
    // "1280px" reads as 1280 and is accepted, and 4294968320 is 2^32 + 1024, which would look like
    // a valid 1024 if it wrapped.
    const struct {
        const char* Width;
        const char* Height;
        bool bApplied;
    } Cases[] = {
        {"63", "1080", false}, {"1080", "63", false}, {"64", "64", true},     {"8192", "8192", true},
        {"8193", "720", false}, {"wide", "720", false}, {"4294968320", "720", false}, {"1280px", "720", true},
    };
    for (const auto& C : Cases) {
        // Back to the baseline before each case; otherwise a refused size would be compared with
        // whatever the last accepted one had left.
        Actor->CaptureTarget->ResizeTarget(1920, 1080);
        Actor->StatusText.clear();
        Widget->OutputWidthBox = C.Width;
        Widget->OutputHeightBox = C.Height;
        Widget->ApplyCustomOutputSize();
        const std::string Case = std::string(C.Width) + " x " + C.Height;
        if (C.bApplied) {
            // The expected text goes through the same AtoI as the boxes, so "1280px" is expected
            // as "1280 x 720".
            EXPECT_EQ(Widget->GetOutputSizeText(), Engine::Format("%d x %d", Engine::AtoI(C.Width),
                                                                  Engine::AtoI(C.Height)))
                << Case;
            EXPECT_TRUE(Actor->StatusText.empty()) << Case << ": " << Actor->StatusText;
        } else {
            EXPECT_EQ(Widget->GetOutputSizeText(), "1920 x 1080") << Case;
            EXPECT_EQ(Actor->StatusText, "Resolución inválida (64 a 8192)") << Case;
        }
    }
}

TEST_F(SettingsPanelTest, PickedOutputSizeFillsTheBoxesAndTheComboShowsTheSizeOnly)
{
    // The entry's text is itself the data: it is split at " x " and each side is read as a number,
    // so the " (vertical)" suffix drops out of the size, the boxes and the text the combo shows.
    Widget->PickComboEntry(Widget->SettingsRows.OutputSize, 4);   // "1080 x 1920 (vertical)"
    EXPECT_EQ(Widget->GetOutputSizeText(), "1080 x 1920");
    EXPECT_EQ(Widget->OutputWidthBox, "1080");
    EXPECT_EQ(Widget->OutputHeightBox, "1920");
    EXPECT_NE(ReadSettingsFile().find("\"OutputH\": 1920"), std::string::npos);

    // An entry without " x " changes nothing.
    Widget->ApplyOutputSizeChoice(0, "1280x720");
    EXPECT_EQ(Widget->GetOutputSizeText(), "1080 x 1920");
    EXPECT_EQ(Widget->OutputWidthBox, "1080");
}

TEST_F(SettingsPanelTest, ClearOscMappingsRemovesEveryOscSourceWhateverItsCase)
{
    // Two of the three sources are OSC, one of them with its prefix in capitals. Both must go and
    // be counted, and the key binding must stay.
    Actor->Bindings = {{"osc:/zozuvade/explode", "param:Explode"}, {"OSC:/Layer/Fader", "param:RotSpeed"}, {"key:A", "action:next"}};
    Widget->ClearOscMappings();
    EXPECT_EQ(Actor->StatusText, "Mapeos OSC borrados: 2");
    ASSERT_EQ(Actor->Bindings.size(), 1u);
    EXPECT_EQ(Actor->Bindings.begin()->first, "key:A");
    EXPECT_EQ(ReadSettingsFile().find("osc:"), std::string::npos) << "the removal is saved";

    // A second run finds nothing to remove. It still reports a count, now 0, and leaves the other
    // binding alone.
    Widget->ClearOscMappings();
    EXPECT_EQ(Actor->StatusText, "Mapeos OSC borrados: 0");
    EXPECT_EQ(Actor->Bindings.size(), 1u);
}

TEST_F(SettingsPanelTest, OscMappingsTextListsAddressesInCaseInsensitiveOrder)
{
    Actor->ResetPresets();
    Actor->Bindings = {{"key:A", "action:next"}};
    // The list text is kept between calls and built again when this revision changes, so code that
    // writes to Bindings directly has to raise it.
    ++Actor->BindingsRevision;
    EXPECT_EQ(Widget->GetOscMappingsText(), "(sin mapeos OSC propios)");
    // By plain character codes "/Beta" would come before "/alpha", because capitals sort first.
    // The differing prefix case must not affect the order either.
    Actor->Bindings = {{"osc:/Beta", "param:Explode"}, {"OSC:/alpha", "action:scene:1"}, {"key:A", "action:next"}};
    ++Actor->BindingsRevision;
    const std::string Expected = "/alpha  →  " + Widget->DescribeBindingTarget("action:scene:1") + "\n/Beta  →  " +
                                 Widget->DescribeBindingTarget("param:Explode");
    EXPECT_EQ(Widget->GetOscMappingsText(), Expected);

    // The text follows the revision and a renamed scene once the scenes are marked, no sooner.
    Actor->Presets[0].Name = "Renombrada";
    // A tick alone does not notice the new name, which spares the panel from rebuilding the text
    // each frame. MarkScenesDirty followed by a tick does, and "action:scene:1" then shows the new
    // name of Presets[0], as scene numbers start at 1.
    Widget->Tick(0.016f);
    EXPECT_EQ(Widget->GetOscMappingsText(), Expected);
    Widget->MarkScenesDirty();
    Widget->Tick(0.016f);
    EXPECT_NE(Widget->GetOscMappingsText().find("Renombrada"), std::string::npos) << Widget->GetOscMappingsText();
    // RemoveBinding needs no help from the caller: the text is up to date at once, without a
    // raised revision or a tick.
    Actor->RemoveBinding("OSC:/alpha");
    EXPECT_EQ(Widget->GetOscMappingsText(), "/Beta  →  " + Widget->DescribeBindingTarget("param:Explode"));
}

TEST_F(SettingsPanelTest, DeviceCombosListTheDevicesAfterTheirFixedFirstEntry)
{
    auto Midi = std::make_shared<QivTest::FFakeMidiBackend>();
    // The ids 3 and 8 differ from the list positions on purpose, so opening by position instead of
    // by id would show up in the port counts.
    Midi->SetDevices({{3, "Pads"}, {8, "Faders"}});
    QivTest::FScopedMidiBackend Installed(Midi);
    const FScopedEnv Driver("SDL_AUDIODRIVER", "disk");

    // The list is enumerated again each time its combo opens.
    Widget->OpenCombo(Widget->SettingsRows.MidiDevice);
    EXPECT_EQ(Widget->MidiDeviceOptions, (FQivOptionList{"(ninguno)", "Pads", "Faders"}));
    // Position 0 is the fixed "(ninguno)", so entry 2 is the second device, "Faders", whose id is
    // 8.
    Widget->PickComboEntry(Widget->SettingsRows.MidiDevice, 2);
    EXPECT_EQ(Widget->GetMidiInputText(), "Faders");
    EXPECT_EQ(Midi->OpenPorts(8), 1);
    Widget->PickComboEntry(Widget->SettingsRows.MidiDevice, 0);
    EXPECT_EQ(Widget->GetMidiInputText(), "(ninguno)");
    EXPECT_EQ(Midi->OpenPorts(8), 0) << "(ninguno) closes the device";
    Midi->SetDevices({});
    // Reopening the combo after the devices are gone drops the old names and leaves the fixed
    // entry, so a stale device cannot be picked.
    Widget->OpenCombo(Widget->SettingsRows.MidiDevice);
    EXPECT_EQ(Widget->MidiDeviceOptions, (FQivOptionList{"(ninguno)"}));

    Widget->OpenCombo(Widget->SettingsRows.AudioInput);
    std::vector<std::string> Devices = Actor->EnumerateAudioInputs();
    ASSERT_FALSE(Devices.empty()) << "the disk driver offers a capture device";
    // The expected list is the actor's own enumeration with the default entry put in front, which
    // moves each device one place down.
    Devices.insert(Devices.begin(), "Entrada por defecto de Windows");
    EXPECT_EQ(Widget->AudioInputOptions, Devices);
    // Because of that shift the device index is the entry minus one: entry 1 is device 0, and
    // entry 0 gives -1, the default input.
    Widget->PickComboEntry(Widget->SettingsRows.AudioInput, 1);
    EXPECT_EQ(Actor->AudioDeviceIndex, 0);
    EXPECT_EQ(Widget->GetAudioInputText(), Devices[1]);
    Widget->PickComboEntry(Widget->SettingsRows.AudioInput, 0);
    EXPECT_EQ(Actor->AudioDeviceIndex, -1) << "the first entry is the system's default input";
    // Stopped here while the disk driver setting is still in force, as Driver goes out of scope at
    // the end of the test.
    Actor->StopAudioCapture();
}

TEST_F(SettingsPanelTest, SpoutInputComboReadsNingunaAndNeverListsTheOwnSender)
{
    Actor->SpoutInName.clear();
    EXPECT_EQ(Widget->GetSpoutInputText(), "(ninguna)");
    Widget->OpenCombo(Widget->SettingsRows.SpoutInput);
    // Offering the program's own output as its input would feed the picture back into itself, so
    // the name must be missing from the list whatever other senders are running.
    for (const std::string& Sender : Widget->SpoutInputOptions) {
        EXPECT_NE(Sender, Actor->GetSpoutOutputName());
    }
    // The options are replaced by hand so that the pick does not depend on a sender being present
    // on the machine.
    Widget->SpoutInputOptions = {"Camara"};
    Widget->PickComboEntry(Widget->SettingsRows.SpoutInput, 0);
    EXPECT_EQ(Widget->GetSpoutInputText(), "Camara");
}

// A saved message says the file was written; a write that failed says so instead.
TEST_F(SettingsPanelTest, SavedPathsMessageOnlyWhenTheFileWasWritten)
{
    Widget->CreatorExeBox = "/opt/engine/UnrealEditor";
    Widget->SaveCreatorPathsFromPanel();
    EXPECT_EQ(Actor->StatusText, "Rutas del Vezoz Ovoveza guardadas");
    EXPECT_NE(ReadSettingsFile().find("/opt/engine/UnrealEditor"), std::string::npos);

    // The settings folder is a file now: nothing can be written there.
    const fs::path Blocked = QivTest::MakeTempDir("blocked") / "file";
    // Using a regular file as the parent folder makes the write fail whatever rights the test runs
    // with, which removing permissions would not do for an administrator.
    ASSERT_TRUE(Engine::Files::WriteText(Blocked, "x"));
    const struct {
        std::string Path;
        std::string Message;
    } Cases[] = {
        {(Blocked / "VYOLauncher_Settings.json").string(),
         "No se pudieron guardar los ajustes en " + (Blocked / "VYOLauncher_Settings.json").string()},
        {"", "No se pudieron leer los ajustes; no se guardarán cambios en esta sesión"},
    };
    // Both cases go through the handler that succeeded above, so its success message must give way
    // to the reason of the failure. An empty path gets a different message: it tells that settings
    // will not be saved in this session.
    for (const auto& C : Cases) {
        Actor->SettingsPath = C.Path;
        Widget->SaveCreatorPathsFromPanel();
        EXPECT_EQ(Actor->StatusText, C.Message) << C.Path;
    }
}

TEST_F(SettingsPanelTest, RestoreDefaultsAnsweredNoChangesNothingAndYesRefillsTheBoxes)
{
    FScopedScriptedDialogs Dialogs;
    // These values differ from the defaults and are saved first, so an unwanted restore would show
    // in the actor, in the boxes and in the file.
    Actor->AddressFilter = "mine";
    Actor->ResolumePort = 9000;
    Actor->MaxFps = 30;
    Actor->Bindings = {{"key:Q", "action:next"}};
    ASSERT_TRUE(Actor->SaveSettings());
    // The panel is already open from SetUp; opening it again still refills the boxes, which is how
    // "9000" gets into the Resolume box.
    Widget->OpenSettings();
    const std::string Before = ReadSettingsFile();

    // The scripted answer stands in for the user, so no real dialog appears and the question's
    // text can be read back.
    Dialogs->YesNoAnswers = {false};
    Widget->ConfirmRestoreDefaultSettings();
    // Has to be an assertion that stops the test, because the next lines index the first message.
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Caption, "V-YÖ Rudodidu");
    EXPECT_EQ(Dialogs->Messages[0].Text, "¿Restaurar OSC, Resolume, rutas del Creator y FPS a los valores por defecto?\n"
                                         "(No toca los mapeos ni las escenas.)");
    EXPECT_EQ(ReadSettingsFile(), Before);
    EXPECT_EQ(Actor->AddressFilter, "mine");
    EXPECT_EQ(Widget->ResolumePortBox, "9000");

    Dialogs->YesNoAnswers = {true};
    Widget->ConfirmRestoreDefaultSettings();
    // The yes branch must reach the actor and the boxes alike: a box left with its old text would
    // write the old value back at the next apply.
    EXPECT_EQ(Actor->AddressFilter, "zozuvade");
    EXPECT_EQ(Actor->OscListenAddress, "0.0.0.0");
    EXPECT_EQ(Actor->OscPort, 7001);
    EXPECT_EQ(Actor->MaxFps, 60);
    EXPECT_EQ(Widget->OscFilterBox, "zozuvade");
    EXPECT_EQ(Widget->ResolumePortBox, "8080");
    EXPECT_EQ(Widget->CreatorProjectBox, Actor->GetDefaultCreatorProjectPath()) << "an empty project shows the default path";
    EXPECT_EQ(Actor->Bindings.size(), 1u) << "bindings are not settings to restore";
    EXPECT_EQ(Actor->StatusText, "Ajustes restaurados");
}

TEST_F(SettingsPanelTest, FpsComboAndLayerAndImportFollowTheActor)
{
    // "Sin límite" is stored as 0, so MaxFps has to be read as "no cap" at 0 and not as a rate.
    Widget->PickComboEntry(Widget->SettingsRows.Fps, 3);   // "Sin límite"
    EXPECT_EQ(Actor->MaxFps, 0);
    EXPECT_EQ(Widget->GetFpsText(), "Sin límite");
    Widget->PickComboEntry(Widget->SettingsRows.Fps, 2);
    EXPECT_EQ(Widget->GetFpsText(), "120");

    Actor->ResolumeLayerId.clear();
    EXPECT_EQ(Widget->GetResolumeLayerText(), "Todavía no importaste las escenas");
    // The id only decides whether the layer counts as linked; the text names the layer and does
    // not show the id.
    Actor->ResolumeLayerId = "4";
    EXPECT_EQ(Widget->GetResolumeLayerText(), "Vinculada a \"V-YÖ Scenes\"");

    // The button asks the actor's flag each time, so it greys and recovers with the import without
    // the row being rebuilt.
    EXPECT_TRUE(Widget->IsButtonEnabled(Widget->SettingsRows.ImportResolume));
    Actor->bResolumeImportRunning = true;
    EXPECT_FALSE(Widget->IsButtonEnabled(Widget->SettingsRows.ImportResolume)) << "greyed while an import runs";
    Actor->bResolumeImportRunning = false;
    EXPECT_TRUE(Widget->IsButtonEnabled(Widget->SettingsRows.ImportResolume));

    Widget->OnSyncToggled(false);
    EXPECT_FALSE(Widget->IsResolumeSyncChecked());
    EXPECT_NE(ReadSettingsFile().find("\"ResolumeSync\": false"), std::string::npos);
}

TEST_F(SettingsPanelTest, LanguageButtonsSwitchOnlyToTheOtherLanguage)
{
    // The click on the current language has to do nothing, since a switch asks for the whole
    // interface to be rebuilt.
    Widget->ClickButton(Widget->SettingsRows.Spanish);
    EXPECT_FALSE(Actor->bUiRebuildPending) << "Español while Spanish changes nothing";
    EXPECT_TRUE(Widget->SettingsRows.Spanish.bAccent);
    Widget->ClickButton(Widget->SettingsRows.English);
    EXPECT_TRUE(IsEnglish());
    EXPECT_TRUE(Actor->bUiRebuildPending);
    EXPECT_NE(ReadSettingsFile().find("\"English\": true"), std::string::npos);
    // The widget rebuilt for the language speaks English, accents the other button and starts
    // closed, whatever the start-up switches said.
    Engine::CommandLine::Set(SavedLine + " -QivOpenSettings QivTab=5");
    // Labels and accents are chosen while the widget is built, so the new language is checked on a
    // second widget made for the same actor.
    const auto Rebuilt = std::make_shared<SQivVJBrowser>();
    Rebuilt->Construct({Actor->GetWeakSelf(), false});
    // Put back straight after Construct, so the extra switches cover nothing but the building of
    // the widget.
    Engine::CommandLine::Set(SavedLine);
    EXPECT_EQ(Rebuilt->SettingsRows.ApplyPort.Label, "Apply port");
    EXPECT_TRUE(Rebuilt->SettingsRows.English.bAccent);
    EXPECT_FALSE(Rebuilt->SettingsRows.Spanish.bAccent);
    EXPECT_FALSE(Rebuilt->bSettingsOpen);
    EXPECT_EQ(Rebuilt->GetShownPage(), 0);
}

TEST_F(SettingsPanelTest, GettersAreNeutralAndHandlersInertOnceTheActorIsGone)
{
    // A valid port, so the handler is stopped by the missing actor and not by the range check.
    Widget->OscPortBox = "7100";
    // The widget holds the actor weakly, so this really destroys it, and each call below has to
    // cope with finding none.
    Actor.reset();
    Widget->ApplyOscPort();
    Widget->ClearOscMappings();
    Widget->SaveCreatorPathsFromPanel();
    EXPECT_EQ(Widget->GetOutputSizeText(), "0 x 0");
    EXPECT_EQ(Widget->GetSpoutInputText(), "(ninguna)");
    EXPECT_EQ(Widget->GetFpsText(), "Sin límite");
    EXPECT_EQ(Widget->GetOscStatusColor(), QivPalette::ErrorRed);
    EXPECT_FALSE(Widget->IsResolumeSyncChecked());
    EXPECT_FALSE(Widget->IsResolumeImportEnabled());
    for (const std::string& Text : {Widget->GetOscMappingsText(), Widget->GetOscStatusText(), Widget->GetResolumeLayerText(),
                                    Widget->GetSettingsFileText(), Widget->GetAudioInputText(), Widget->GetMidiInputText()}) {
        EXPECT_EQ(Text, "");
    }
    // SetUp left the panel open, so it is closed by hand first; only then does the check show that
    // OpenSettings refuses to open without an actor.
    Widget->bSettingsOpen = false;
    Widget->OpenSettings();
    EXPECT_FALSE(Widget->bSettingsOpen);
    Actor = std::make_unique<ARezIvirActor>();   // for the fixture's tear-down
}

// The panel painted at a window smaller than it: it fits the window, centred, and the Close
// button clicked closes it.
TEST_F(SettingsPanelTest, PanelFitsTheWindowAndCloseClosesIt)
{
    // The panel wants 820 x 760 and each side is cut to the window on its own: 1280 x 720 limits
    // only the height, 700 x 500 limits both.
    const struct {
        ImVec2 Window;
        float Width, Height;
    } Cases[] = {{{1280, 720}, 820, 720}, {{1600, 1000}, 820, 760}, {{700, 500}, 700, 500}};
    for (const auto& C : Cases) {
        Paint(*Widget, C.Window);
        const Engine::Ui::FRect Panel = Rect("settings_panel");
        EXPECT_EQ(Panel.Width, C.Width) << C.Window.x;
        EXPECT_EQ(Panel.Height, C.Height) << C.Window.x;
        // Centred means half of the space left over: (1280 - 820) / 2 = 230. The tolerance of 1
        // leaves room for rounding to whole pixels.
        EXPECT_NEAR(Panel.X, (C.Window.x - C.Width) / 2, 1) << C.Window.x;
        EXPECT_NEAR(Panel.Y, (C.Window.y - C.Height) / 2, 1) << C.Window.x;
    }
    // Painted again at the default size, because the loop ended on the smallest window and the
    // clicks below go by the items' painted places.
    Paint(*Widget);
    // There are no OSC mappings to clear, so the count of 0 in the status text is the evidence
    // that the click arrived.
    ClickItem(*Widget, "settings:clear_osc");
    EXPECT_EQ(Actor->StatusText, "Mapeos OSC borrados: 0") << "a click in the panel's body reaches its button";
    ClickItem(*Widget, "close_settings");
    EXPECT_FALSE(Widget->bSettingsOpen);
}

} // namespace
