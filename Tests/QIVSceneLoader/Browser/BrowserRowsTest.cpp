// The row toolkit, the parameter pages, the fx lines under the rows and the readable texts of
// bindings.
#include "BrowserFixture.h"

#include "Scene/QivTextDictionary.h"

#include <set>

namespace {

using QivTest::BrowserTest;
using QivTest::RangeControl;
using QivTest::TypedControl;

// The MAP button: "..." and orange while its target is learned (letter case aside), teal once a
// binding exists, grey otherwise; a click starts learning, moves it from another target, or
// cancels it.
TEST_F(BrowserTest, MapButtonShowsAndStartsLearning)
{
    const auto Widget = MakeWidget();
    // One model serves all the cases below: text, colour and tooltip are worked out from the actor
    // at each call, so nothing has to be rebuilt when the learn target or the bindings change.
    const FMapButtonModel Map = Widget->MakeMapButton("param:RotSpeed");
    const struct {
        const char* Name;
        std::string Learning;
        bool bBound;
        const char* Text;
        FLinearColor Color;
    } Cases[] = {
        {"idle", "", false, "MAP", QivPalette::Idle},
        {"bound", "", true, "MAP", QivPalette::Mapped},
        {"learning it", "param:RotSpeed", true, "...", QivPalette::Accent},
        {"learning it in other case", "PARAM:rotspeed", false, "...", QivPalette::Accent},
        {"learning another", "param:Tilt", true, "MAP", QivPalette::Mapped},
    };
    // Each case sets the whole state again, so none depends on the one before. Learning wins over
    // a binding: "learning it" is bound as well and still shows "..." in the accent colour, while
    // learning another target leaves the bound button teal.
    for (const auto& C : Cases) {
        Actor->LearnTarget = C.Learning;
        Actor->Bindings.clear();
        if (C.bBound) {
            Actor->Bindings["key:P"] = "param:RotSpeed";
        }
        EXPECT_EQ(Widget->GetMapButtonText(Map), C.Text) << C.Name;
        EXPECT_EQ(Widget->GetMapButtonColor(Map), C.Color) << C.Name;
    }

    // Bindings run from source to target, so several sources can share one target and the tooltip
    // has to name them all. In "midi:cc:1:7" the channel comes before the controller, hence "MIDI
    // CC 7 (canal 1)".
    Actor->Bindings = {{"key:P", "param:RotSpeed"}, {"midi:cc:1:7", "param:RotSpeed"}};
    EXPECT_EQ(Widget->GetMapButtonTooltip(Map), "Mapear con MIDI / OSC / joystick / teclado\nActual: Tecla P, MIDI CC 7 (canal 1)");
    Actor->LearnTarget = "param:Tilt";
    // The first click takes learning over from Tilt. The second finds its own target being learned
    // and cancels, which leaves the empty string that means no learning.
    Widget->ClickMapButton(Map);
    EXPECT_EQ(Actor->LearnTarget, "param:RotSpeed");
    Widget->ClickMapButton(Map);
    EXPECT_EQ(Actor->LearnTarget, "");
}

TEST_F(BrowserTest, SliderValueTextIsDegreesForObjectRotations)
{
    const auto Widget = MakeWidget();
    // A rotation fader runs from 0 to 1 with its centre at 0°, so the text is (value - 0.5) * 360:
    // 0.75 gives 0.25 * 360 = 90°. Other ids show the raw value with two decimals, so 0.126 reads
    // "0.13".
    const struct {
        const char* Id;
        float Value;
        const char* Text;
    } Cases[] = {
        {"ObjRotY", 0.f, "-180°"}, {"ObjRotY", 0.5f, "0°"}, {"ObjRotY", 1.f, "180°"},
        {"objrotx", 0.75f, "90°"}, {"RotSpeed", 0.5f, "0.50"}, {"RotSpeed", 0.126f, "0.13"},
    };
    for (const auto& C : Cases) {
        // Each row points at the ObjRotY member, even the one with the id RotSpeed. The id alone
        // therefore decides between degrees and plain decimals, and "objrotx" shows that its case
        // does not matter.
        const FParameterRowModel Row = Widget->MakeSliderRow(C.Id, "x", &ARezIvirActor::ObjRotY);
        Actor->ObjRotY = C.Value;
        EXPECT_EQ(Widget->GetSliderValueText(Row), C.Text) << C.Id << " " << C.Value;
    }
}

TEST_F(BrowserTest, RowsReadAndWriteTheirMembers)
{
    const auto Widget = MakeWidget();
    // The row keeps a pointer to the member, so reads and writes go straight to the actor. The one
    // id also yields two keys: "param:" for bindings and "p:" for scene functions.
    const FParameterRowModel Slider = Widget->MakeSliderRow("Explode", "Explode", &ARezIvirActor::Explode);
    EXPECT_EQ(Slider.Map.TargetId, "param:Explode");
    EXPECT_EQ(Slider.Function.Key, "p:Explode");
    Actor->Explode = 0.3f;   // moved by OSC: shown at once
    EXPECT_FLOAT_EQ(Widget->GetSliderValue(Slider), 0.3f);
    Widget->SetSliderValue(Slider, 0.8f);
    EXPECT_FLOAT_EQ(Actor->Explode, 0.8f);

    // A switch is bound as an action, "action:toggle:Rain", not as a "param:" target like a
    // slider, and its function key starts with "t:". Code that builds either key by hand must keep
    // these prefixes apart.
    const FParameterRowModel Toggle = Widget->MakeToggleRow("Rain", "Lluvia on", &ARezIvirActor::bRain);
    EXPECT_EQ(Toggle.Map.TargetId, "action:toggle:Rain");
    EXPECT_EQ(Toggle.Function.Key, "t:Rain");
    EXPECT_FALSE(Widget->IsToggleChecked(Toggle));
    Actor->bRain = true;
    EXPECT_TRUE(Widget->IsToggleChecked(Toggle));
    Widget->SetToggleChecked(Toggle, false);
    EXPECT_FALSE(Actor->bRain);
}

TEST_F(BrowserTest, LabeledRowGivesItsContentTheWidthBesideTheLabel)
{
    const auto Widget = MakeWidget();
    float Width = 0;
    ImVec2 At;
    // The row can be laid out only inside an open frame and layer. The callback therefore copies
    // the cursor and width into locals, which are checked after the frame has ended.
    Ui.BeginFrame(ImVec2(640, 480), 1.f / 60.f);
    Engine::Ui::BeginLayer("##rows", Engine::Ui::FRect{0, 0, 640, 480}, FLinearColor(0, 0, 0, 1));
    ImGui::SetCursorScreenPos(ImVec2(20, 30));
    Widget->PaintLabeledRow("Puerto", 150, 22, [&](float W) {
        Width = W;
        At = ImGui::GetCursorScreenPos();
    });
    Engine::Ui::EndLayer();
    Ui.EndFrame();
    // The label takes 150 from the cursor's x of 20, so the content starts at 170 on the same y.
    // What is left up to the layer's right edge is 640 - 20 - 150 = 470.
    EXPECT_FLOAT_EQ(At.x, 170);
    EXPECT_FLOAT_EQ(At.y, 30);
    EXPECT_FLOAT_EQ(Width, 640 - 20 - 150);
}

TEST_F(BrowserTest, DisabledButtonRunsNothingUntilEnabled)
{
    const auto Widget = MakeWidget();
    bool bEnabled = false;
    int Clicks = 0;
    // Both callbacks capture by reference, and the enabled one is asked at each click. The same
    // model therefore starts to work as soon as the flag flips, without being made again.
    const FButtonModel Button = Widget->MakeButton("Go", [&] { ++Clicks; }, [&] { return bEnabled; }, false);
    // ClickButton checks the enabled state itself, so a disabled button stays inert even when the
    // click does not come through the painted widget.
    Widget->ClickButton(Button);
    EXPECT_EQ(Clicks, 0);
    bEnabled = true;
    Widget->ClickButton(Button);
    EXPECT_EQ(Clicks, 1);
}

// Each page lists its group's switches, then its sliders, each in its table's order; no row of
// the 3D object or the audio routes is on any of them.
TEST_F(BrowserTest, ParameterPagesFollowTheTables)
{
    const auto Widget = MakeWidget();
    const struct {
        size_t Page;
        size_t Toggles, Sliders;
        const char* First;
        const char* Last;
    } Cases[] = {
        {0, 10, 22, "Spout en pantallas", "Luces de la escena"},
        {1, 0, 6, "Posicion X", "Rotacion Z"},
        {2, 3, 11, "Orbit cam", "Drive velocidad"},
        {3, 2, 8, "Rayos", "Rayos frecuencia"},
        {4, 2, 1, "Audio-reactivo on", "Ganancia"},
    };
    // Gathers the ids of all five pages, so that the hidden parameters can be looked for once,
    // after the loop.
    std::set<std::string> Shown;
    for (const auto& C : Cases) {
        const std::vector<FParameterRowModel>& Rows = Widget->ParameterPages[C.Page];
        // Must stop the test on a mismatch: the row checks and the front() and back() calls below
        // rely on the page having its rows.
        ASSERT_EQ(Rows.size(), C.Toggles + C.Sliders) << "page " << C.Page;
        for (size_t I = 0; I < Rows.size(); ++I) {
            // The index alone tells the kind. On page 3, with 2 switches and 8 sliders, rows 0 and
            // 1 must be toggles and rows 2 to 9 sliders.
            EXPECT_EQ(Rows[I].Kind, I < C.Toggles ? FParameterRowModel::EKind::Toggle : FParameterRowModel::EKind::Slider)
                << "page " << C.Page << " row " << I;
            Shown.insert(Rows[I].ParamId);
        }
        EXPECT_EQ(Rows.front().Label, C.First);
        EXPECT_EQ(Rows.back().Label, C.Last);
    }
    EXPECT_EQ(Widget->ParameterPages[3][1].Label, "Lluvia on");
    // The check goes by id because labels can mislead: page 1 does show a "Posicion X", but that
    // row must not be ObjPosX.
    for (const char* Hidden : {"ObjVisible", "ObjPosX", "ObjLight", "AudioBassExplode", "AudioBeatFlash"}) {
        EXPECT_EQ(Shown.count(Hidden), 0u) << Hidden;
    }
    EXPECT_TRUE(Widget->BuildParameterList("Nada").empty());
    EXPECT_EQ(Widget->BuildParameterList("rain").size(), 10u) << "groups compare ignoring case";
}

TEST_F(BrowserTest, FunctionKindsByKeyAndControl)
{
    // The ranges lie on both sides of the point where a control changes from slider steps to its
    // own units: 0 to 5 stays AddToSlider, 0 to 10 does not. "down" runs from 10 to 0, so the size
    // of the span counts and not its sign. "twice" exists with spans of 1 and 100, and its key
    // gets the kind of the wide one.
    Actor->ActivePreset = AddScenePreset("Escena", {RangeControl("small", 0, 5, 1), RangeControl("wide", 0, 10, 1), RangeControl("down", 10, 0, 1),
                              TypedControl("luz", EControlType::Bool, 0), TypedControl("modo", EControlType::Choice, 0),
                              TypedControl("tinte", EControlType::Color, 0), RangeControl("twice", 0, 1, 0),
                              RangeControl("twice", 0, 100, 0)});
    // A "p:" key is judged by its parameter id and a "c:" key by the control of that name in the
    // active scene. Prefix and name both ignore case, as "T:Rain" and "c:LUZ" show. A name that no
    // control has falls back to AddToSlider.
    const struct {
        const char* Key;
        EFunctionKind Kind;
    } Cases[] = {
        {"p:HueSpeed", EFunctionKind::AddToSlider},   {"p:NeonHue", EFunctionKind::HueOffset},
        {"p:ObjHue", EFunctionKind::HueOffset},       {"p:ObjRotY", EFunctionKind::RotationDegrees},
        {"p:ObjPosZ", EFunctionKind::PositionHeights}, {"p:objsize", EFunctionKind::SizeFactor},
        {"p:RotSpeed", EFunctionKind::AddToSlider},   {"T:Rain", EFunctionKind::Checkbox},
        {"c:small", EFunctionKind::AddToSlider},      {"c:wide", EFunctionKind::ControlUnits},
        {"c:down", EFunctionKind::ControlUnits},      {"c:LUZ", EFunctionKind::Checkbox},
        {"c:modo", EFunctionKind::OptionIndex},       {"c:tinte", EFunctionKind::AddToSlider},
        {"c:twice", EFunctionKind::ControlUnits},     {"c:none", EFunctionKind::AddToSlider},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(SQivVJBrowser::GetFunctionKind(C.Key, Actor.get()), C.Kind) << C.Key;
    }
    // Without an actor there is no scene in which to look up the range, so the same key that gave
    // ControlUnits above gets the fallback.
    EXPECT_EQ(SQivVJBrowser::GetFunctionKind("c:wide", nullptr), EFunctionKind::AddToSlider);
}

// The fx line appears with a function only, shows its value of the frame in the kind's form, and
// turns red when the evaluation fails.
TEST_F(BrowserTest, FunctionLineShowsTheFormulaAndItsValue)
{
    // Scene functions belong to a scene, so one has to be active before SetSceneFunction is
    // called.
    Actor->ResetPresets();
    Actor->ActivePreset = 0;
    const auto Widget = MakeWidget();
    const struct {
        const char* Key;
        const char* Formula;
        const char* Text;
        bool bError;
    } Cases[] = {
        {"p:ObjRotY", "45", "fx  45   → +45°", false},
        {"p:ObjSize", "1.2", "fx  1.2   → ×1.20", false},
        {"p:RotSpeed", "-0.25", "fx  -0.25   → -0.25", false},
        {"p:Tilt", "1 / 0", "fx  1 / 0   → resultado inválido (¿división por cero o raíz de negativo?)", true},
    };
    for (const auto& C : Cases) {
        // The line is made before its function exists and is not made again. Visibility, text and
        // colour are each looked up by key when asked for.
        const FFunctionStatusModel Line = Widget->MakeFunctionStatusRow(C.Key, "label");
        EXPECT_FALSE(Widget->IsFunctionLineVisible(Line)) << C.Key;
        std::string Error;
        // "1 / 0" is accepted here because it is well formed; it fails only when it is evaluated,
        // which is why the error shows up after ApplySceneFunctions and not in Error.
        ASSERT_TRUE(Actor->SetSceneFunction(C.Key, C.Formula, Error, false)) << Error;
        EXPECT_TRUE(Widget->IsFunctionLineVisible(Line));
        EXPECT_EQ(Widget->GetFunctionLineText(Line), std::string("fx  ") + C.Formula) << "before the frame evaluated it";
        // Evaluates the formulas for the frame. Until then the line has no value and shows the
        // formula alone; afterwards the kind of the key picks the form, so 1.2 on ObjSize reads
        // "×1.20" and 45 on ObjRotY reads "+45°".
        Actor->ApplySceneFunctions();
        EXPECT_EQ(Widget->GetFunctionLineText(Line), C.Text);
        EXPECT_EQ(Widget->GetFunctionLineColor(Line), C.bError ? QivPalette::ErrorRed : QivPalette::Accent) << C.Key;
        Actor->RevertSceneFunctions();
    }
}

TEST_F(BrowserTest, BindingSourcesReadAsTheirDevices)
{
    // The MIDI cases pin the parsing: case is ignored, empty parts between colons are skipped, and
    // a kind other than "cc" reads as a note. An id with too few parts, such as "midi:cc:5", comes
    // back unchanged, as does one with an unknown prefix. Pad and axis names lose "Gamepad_" in
    // either case.
    const struct {
        const char* Id;
        const char* Text;
    } Cases[] = {
        {"midi:cc:1:7", "MIDI CC 7 (canal 1)"},
        {"MIDI:CC:1:7", "MIDI CC 7 (canal 1)"},
        {"midi:note:2:60", "MIDI nota 60 (canal 2)"},
        {"midi:pb:1:7", "MIDI nota 7 (canal 1)"},
        {"midi::cc::3:9", "MIDI CC 9 (canal 3)"},
        {"midi:cc:5", "midi:cc:5"},
        {"pad:Gamepad_FaceButton_Bottom", "Joystick FaceButton_Bottom"},
        {"axis:gamepad_LeftX", "Eje LeftX"},
        {"key:Ctrl+Shift+A", "Tecla Ctrl+Shift+A"},
        {"osc:/zozuvade/explode", "OSC /zozuvade/explode"},
        {"other", "other"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(SQivVJBrowser::DescribeBindingSource(C.Id), C.Text) << C.Id;
    }
}

TEST_F(BrowserTest, BindingTargetsReadAsWhatTheyMove)
{
    const auto Widget = MakeWidget();
    // A known parameter gives its label and group. An unknown one falls back to the bare id after
    // "Fader", an unknown action to its name without the prefix, and an unknown prefix to the
    // whole text.
    const struct {
        const char* Id;
        const char* Text;
    } Cases[] = {
        {"param:RotSpeed", "Fader Velocidad (Escena)"},
        {"PARAM:rainhue", "Fader Hue (Rain)"},
        {"param:Nada", "Fader Nada"},
        {"ctrl:modo", "Control del clip: modo"},
        {"action:next", "Escena siguiente"},
        {"action:nada", "nada"},
        {"other", "other"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Widget->DescribeBindingTarget(C.Id), C.Text) << C.Id;
    }
    EXPECT_EQ(Widget->DescribeTargetBindings("param:RotSpeed"), "-");
    // The OSC source is put in first but is listed last, so the text does not follow the order of
    // insertion.
    Actor->Bindings = {{"osc:/x", "action:next"}, {"key:N", "action:next"}};
    EXPECT_EQ(Widget->DescribeTargetBindings("action:next"), "Tecla N, OSC /x");
}

} // namespace
