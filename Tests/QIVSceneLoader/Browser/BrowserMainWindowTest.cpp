// The main window's getters and handlers: the status line, the preview's height, the active
// scene label, the footer, the Drive and import buttons, the layout row, the pack list, the two
// page buttons, and what everything shows once the actor is gone.
#include "BrowserFixture.h"

#include "Fakes/LoopbackUdp.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Strings.h"

namespace {

using QivTest::BrowserTest;

// Covers the line with the listener closed and open, in both languages, with the size read from
// whichever capture target is set at the time.
TEST_F(BrowserTest, StatusLineNamesPortSenderSizeAndRate)
{
    Actor->CaptureTarget = UTextureRenderTarget2D::Create(1920, 1080);
    // Not a whole number on purpose: 59.6 must read as 60, not 59.
    Actor->SmoothedFps = 59.6f;
    const auto Widget = MakeWidget();
    Actor->OscPort = 7001;
    EXPECT_EQ(Widget->GetStatusLineText(), "OSC :7001 (cerrado)   ·   Spout OUT: V-YO Rudodidu  1920x1080   ·   60 fps");

    // Loopback and a port that is free at this moment keep the test apart from other programs
    // using OSC on the machine.
    Actor->OscListenAddress = "127.0.0.1";
    Actor->OscPort = QivTest::FreeLoopbackPort();
    Actor->StartOscReceiver();
    // Fatal, because without a listener the text would carry the closed note and the comparison
    // below would only confuse.
    ASSERT_TRUE(Actor->OscUdpReceiver) << "the listener did not open";
    Actor->SpoutOutName = "Salida";
    Actor->CaptureTarget = UTextureRenderTarget2D::Create(1280, 720);
    SetEnglish(true);
    EXPECT_EQ(Widget->GetStatusLineText(),
              Engine::Format("OSC :%d   ·   Spout OUT: Salida  1280x720   ·   60 fps", Actor->OscPort));
    Actor->StopOscReceiver();
}

TEST_F(BrowserTest, PreviewKeepsTheOutputsShapeWithinFourToOneAndOneToTwo)
{
    const auto Widget = MakeWidget();
    // The height is 480 * H / W, kept between 120 (4:1) and 960 (1:2). 1080 x 1920 gives 480 *
    // 1920 / 1080 = 853.33 and is left alone. 8192 x 64 gives 3.75 and is raised to 120, 64 x 8192
    // gives 61440 and is cut to 960.
    const struct {
        int32_t W, H;
        float Height;
    } Cases[] = {{1920, 1080, 270.f}, {1080, 1920, 853.333f}, {1080, 1080, 480.f}, {8192, 64, 120.f}, {64, 8192, 960.f}, {1, 1, 480.f}};
    for (const auto& C : Cases) {
        Actor->CaptureTarget = UTextureRenderTarget2D::Create(C.W, C.H);
        EXPECT_NEAR(Widget->GetPreviewHeight(), C.Height, 0.01f) << C.W << "x" << C.H;
    }
    // 480 * 1080 / 1920 = 270, so the panel keeps a sensible height before any output exists.
    Actor->CaptureTarget = nullptr;
    EXPECT_FLOAT_EQ(Widget->GetPreviewHeight(), 270.f) << "no output target counts as 1920 x 1080";
}

// Painted, the preview is scaled down to the panel's width and keeps the output's proportions.
TEST_F(BrowserTest, PaintedPreviewFitsThePanel)
{
    Actor->CaptureTarget = UTextureRenderTarget2D::Create(1080, 1920);
    const auto Widget = MakeWidget();
    Widget->OutputBrush.Texture = Actor->CaptureTarget;
    Paint(*Widget, {1280, 1600});
    const Engine::Ui::FRect Preview = Rect("preview");
    // The panel decides the final width, so only upper limits are checked here. The ratio below,
    // 1920 / 1080 = 1.78, shows that width and height were scaled together.
    EXPECT_LE(Preview.Width, 480.f);
    EXPECT_LT(Preview.Width, 1280 * 0.38f);
    EXPECT_NEAR(Preview.Height / Preview.Width, 1920.f / 1080.f, 0.01f);
}

TEST_F(BrowserTest, ActiveLabelAndFooterFollowTheActor)
{
    Actor->ResetPresets();
    AddScenePreset("Tunel Azul");
    const auto Widget = MakeWidget();
    // The label counts from 1, so index 1 reads "2". -1 means that no preset matches and gives the
    // custom label.
    Actor->ActivePreset = 1;
    EXPECT_EQ(Widget->GetActivePresetLabel(), "2  Tunel Azul");
    Actor->ActivePreset = -1;
    EXPECT_EQ(Widget->GetActivePresetLabel(), "Personalizada");
    SetEnglish(true);
    EXPECT_EQ(Widget->GetActivePresetLabel(), "Custom");

    Actor->StatusText = "Exportada: x";
    // The thumbnail notice goes in front of the status text and does not replace it, so a message
    // is still readable while they are made.
    Actor->bPresetsReady = false;
    EXPECT_EQ(Widget->GetFooterText(), "Generando miniaturas...   Exportada: x");
    Actor->bPresetsReady = true;
    EXPECT_EQ(Widget->GetFooterText(), "Exportada: x");
}

TEST_F(BrowserTest, DriveButtonTurnsOrangeAndReadsOn)
{
    const auto Widget = MakeWidget();
    EXPECT_EQ(Widget->GetDriveButtonText(), "DRIVE");
    EXPECT_EQ(Widget->GetDriveButtonColor(), QivPalette::Idle);
    // The handler flips the actor's flag. Text and colour are read back from the actor, so they
    // also follow a change made elsewhere.
    Widget->OnDriveClicked();
    EXPECT_TRUE(Actor->bDrive);
    EXPECT_EQ(Widget->GetDriveButtonText(), "DRIVE  ON");
    EXPECT_EQ(Widget->GetDriveButtonColor(), QivPalette::Accent);
    Widget->OnDriveClicked();
    EXPECT_FALSE(Actor->bDrive);
    EXPECT_EQ(Widget->DriveMap.TargetId, "action:toggle:Drive");
    // The row holds a pointer to the member and not a value, so it reads and writes the actor's
    // current speed.
    EXPECT_EQ(Widget->DriveSpeedRow.FloatField, &ARezIvirActor::DriveSpeed);
    EXPECT_EQ(Widget->DriveSpeedRow.Label, "Velocidad");
}

TEST_F(BrowserTest, ImportButtonIsOffWhileAnImportRuns)
{
    const auto Widget = MakeWidget();
    EXPECT_TRUE(Widget->IsImportButtonEnabled());
    EXPECT_EQ(Widget->GetImportButtonText(), "Importar a Resolume");
    // Set by hand to look at the button alone, without starting an import.
    Actor->bResolumeImportRunning = true;
    EXPECT_FALSE(Widget->IsImportButtonEnabled());
    EXPECT_EQ(Widget->GetImportButtonText(), "Importando...");
    Actor->bResolumeImportRunning = false;
    EXPECT_TRUE(Widget->IsImportButtonEnabled());

    // A click starts the import: the patches are copied and the effect list is asked for.
    Actor->ResolumePort = 9;   // nothing answers there; the answer is never pumped anyway
    Widget->OnImportResolumeClicked();
    // The flag is already set when the click returns. That keeps the button off, so a second click
    // cannot start another import.
    EXPECT_TRUE(Actor->bResolumeImportRunning);
    EXPECT_FALSE(Widget->IsImportButtonEnabled());
    // Only part of the message is compared, the rest is free to change.
    EXPECT_NE(Actor->StatusText.find("esperando a Arena"), std::string::npos) << Actor->StatusText;
}

TEST_F(BrowserTest, LayoutRowSetsTheLayoutAndHidesForSceneFiles)
{
    Actor->ResetPresets();
    const int32_t File = AddScenePreset("Archivo");
    const auto Widget = MakeWidget();
    Actor->ActivePreset = 0;
    EXPECT_TRUE(Widget->IsLayoutRowVisible());
    EXPECT_EQ(Widget->GetLayoutText(), "Jaula");
    // Entries match layout numbers from 0, so entry 3 sets Layout to 3, "Anillo".
    Widget->PickComboEntry(Widget->LayoutCombo, 3);
    EXPECT_EQ(Actor->Layout, 3);
    EXPECT_EQ(Actor->ActivePreset, 0) << "the label keeps the preset's name";
    EXPECT_EQ(Widget->GetLayoutText(), "Anillo");
    // A number outside the list shows the first name, "Jaula", instead of reading past the end.
    Actor->Layout = 9;
    EXPECT_EQ(Widget->GetLayoutText(), "Jaula");
    Actor->ActivePreset = File;
    EXPECT_FALSE(Widget->IsLayoutRowVisible());
}

TEST_F(BrowserTest, PageButtonsResetOnlyTheirFields)
{
    const auto Widget = MakeWidget();
    // No starting value equals 0.5 or 0, the two values the buttons write, so each field shows
    // whether it was touched.
    Actor->PosX = Actor->RotZ = 0.9f;
    Actor->SpinX = Actor->SpinZ = 0.1f;
    Actor->CamBob = Actor->CamShake = Actor->Drift = Actor->CamMult = 0.7f;
    Actor->CamHeight = Actor->CamYaw = Actor->CamTilt = 0.2f;
    Actor->bOrbit = Actor->bAutoCam = true;
    Actor->CamDistance = Actor->RotSpeed = Actor->Tilt = 0.8f;
    Widget->ClickButton(Widget->CenterTransformButton);
    EXPECT_FLOAT_EQ(Actor->PosX, 0.5f);
    EXPECT_FLOAT_EQ(Actor->RotZ, 0.5f);
    EXPECT_FLOAT_EQ(Actor->SpinX, 0.1f) << "centring leaves the spins";
    // Spins and camera angles rest at 0.5, the middle of their sliders, while amounts such as bob
    // and shake rest at 0. Distance, speed and tilt belong to neither button and keep 0.8.
    Widget->ClickButton(Widget->StopSpinsButton);
    for (float Value : {Actor->SpinX, Actor->SpinZ, Actor->CamHeight, Actor->CamYaw, Actor->CamTilt}) {
        EXPECT_FLOAT_EQ(Value, 0.5f);
    }
    for (float Value : {Actor->CamBob, Actor->CamShake, Actor->Drift, Actor->CamMult}) {
        EXPECT_FLOAT_EQ(Value, 0.f);
    }
    EXPECT_FALSE(Actor->bOrbit);
    EXPECT_FALSE(Actor->bAutoCam);
    for (float Value : {Actor->CamDistance, Actor->RotSpeed, Actor->Tilt}) {
        EXPECT_FLOAT_EQ(Value, 0.8f);
    }
}

TEST_F(BrowserTest, LearnBannerShowsTheTargetWhileLearning)
{
    const auto Widget = MakeWidget();
    EXPECT_FALSE(Widget->IsLearnBannerVisible());
    // The target is an id, "param:RotSpeed". The banner turns it into the name and page a user
    // sees.
    Actor->StartLearn("param:RotSpeed");
    EXPECT_TRUE(Widget->IsLearnBannerVisible());
    EXPECT_EQ(Widget->GetLearnBannerText(),
              "MAPEANDO  Fader Velocidad (Escena)   —   tocá una nota o CC MIDI, un botón o eje del joystick, una tecla o "
              "mové un parámetro OSC (Resolume)   (Esc cancela)");
    Widget->ClickButton(Widget->CancelLearnButton);
    // An empty target is what ends learning, and the banner's visibility follows from it.
    EXPECT_TRUE(Actor->LearnTarget.empty());
    EXPECT_EQ(Widget->GetOutputHeaderText(), "SALIDA  ·  Spout \"V-YO Rudodidu\" con alpha");
}

TEST_F(BrowserTest, WithTheActorGoneEverythingIsNeutral)
{
    Actor->ResetPresets();
    // The actor is left in a state that would show, Drive on and a preset active, so a value
    // remembered by the widget would give itself away below.
    Actor->bDrive = true;
    Actor->ActivePreset = 0;
    const auto Widget = MakeWidget();
    // The widget was constructed with a weak reference, so this releases the actor while the
    // widget lives on. Actor is null from here and must not be used again in this test.
    Actor.reset();
    EXPECT_EQ(Widget->GetStatusLineText(), "");
    EXPECT_EQ(Widget->GetFooterText(), "");
    EXPECT_EQ(Widget->GetOutputHeaderText(), "");
    EXPECT_EQ(Widget->GetLearnBannerText(), "");
    EXPECT_FALSE(Widget->IsLearnBannerVisible());
    EXPECT_FALSE(Widget->IsLayoutRowVisible());
    EXPECT_EQ(Widget->GetActivePresetLabel(), "Personalizada");
    EXPECT_EQ(Widget->GetDriveButtonText(), "DRIVE");
    EXPECT_EQ(Widget->GetDriveButtonColor(), QivPalette::Idle);
    EXPECT_FALSE(Widget->IsImportButtonEnabled());
    EXPECT_EQ(Widget->GetImportButtonText(), "Importar a Resolume");
    // The same height as with no output target.
    EXPECT_FLOAT_EQ(Widget->GetPreviewHeight(), 270.f);
    const FParameterRowModel& Row = Widget->ParameterPages[0].back();
    EXPECT_FLOAT_EQ(Widget->GetSliderValue(Row), 0.f);
    EXPECT_EQ(Widget->GetMapButtonColor(Row.Map), QivPalette::Idle);
    EXPECT_EQ(Widget->DescribeTargetBindings(Row.Map.TargetId), "");
    // The handlers have nothing to act on now. They must return quietly, and the settings panel
    // must refuse to open.
    Widget->OnDriveClicked();
    Widget->ClickButton(Widget->HeaderButtons[0]);
    Widget->Tick(0.016f);
    Widget->OpenSettings();
    EXPECT_FALSE(Widget->bSettingsOpen);
    Widget->RefreshPackOptions();
    // The list falls back to its one fixed entry, so the combo is never empty.
    EXPECT_EQ(Widget->PackOptions, (FQivOptionList{"Todos los packs"}));
    Paint(*Widget);   // and it still paints
}

} // namespace
