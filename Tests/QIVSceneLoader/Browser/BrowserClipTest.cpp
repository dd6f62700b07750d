// The Clip tab: its rows by control type, what each editor shows and writes, when the rows are
// rebuilt, and the colour picker bound to its control.
#include "BrowserFixture.h"

#include "Scene/QivTextDictionary.h"

#include <cmath>

namespace {

using QivTest::RangeControl;
using QivTest::TypedControl;

FSceneControl ColourControl(std::string Id, FLinearColor Color)
{
    FSceneControl C = TypedControl(std::move(Id), EControlType::Color, 0);
    C.Color = C.DefaultColor = Color;
    return C;
}

class ClipTest : public QivTest::BrowserTest {
protected:
    // A widget showing the Clip tab of a scene with these controls, its rows built.
    std::shared_ptr<SQivVJBrowser> ShowScene(std::vector<FSceneControl> Controls)
    {
        Actor->ActivePreset = AddScenePreset("Clip " + std::to_string(Actor->Presets.size()), std::move(Controls));
        auto Widget = MakeWidget("QivTab=7");
        Widget->Tick(0.f);
        return Widget;
    }

    const FClipControlRow& Row(SQivVJBrowser& Widget, const std::string& Id)
    {
        for (const FClipControlRow& R : Widget.ClipRows) {
            if (R.ControlId == Id) {
                return R;
            }
        }
        ADD_FAILURE() << "no row " << Id;
        static const FClipControlRow None;
        return None;
    }
};

TEST_F(ClipTest, RangeRowsShowTheirValueAndPosition)
{
    const struct {
        float Min, Max, Value;
        const char* Text;
        float Position;
    } Cases[] = {
        {0, 127, 64, "64", 64.f / 127.f},
        {0, 1, 0.5f, "0.50", 0.5f},
        {0, 5, 2, "2.00", 0.4f},        // exactly 5 wide: two decimals
        {3, 3, 3, "3.00", 0.f},         // no width: the knob at the start
        {10, 0, 3, "3", 0.7f},          // written high to low: the knob where the value is
        {0, -100, -25, "-25", 0.25f},
    };
    for (const auto& C : Cases) {
        const auto Widget = ShowScene({RangeControl("r", C.Min, C.Max, C.Value)});
        const FClipControlRow& R = Row(*Widget, "r");
        EXPECT_EQ(Widget->GetClipValueText(R), C.Text) << C.Min << ".." << C.Max;
        EXPECT_NEAR(Widget->GetClipSliderValue(R), C.Position, 1e-4) << C.Min << ".." << C.Max;
    }
}

TEST_F(ClipTest, MovingARangeSliderSetsTheValueBetweenItsEnds)
{
    const struct {
        float Min, Max, Position, Value;
    } Cases[] = {
        {0, 127, 0.5f, 63.5f},
        {3, 3, 0.8f, 3},
        {10, 0, 0.25f, 7.5f},
    };
    for (const auto& C : Cases) {
        const auto Widget = ShowScene({RangeControl("r", C.Min, C.Max, C.Min)});
        Widget->SetClipSliderValue(Row(*Widget, "r"), C.Position);
        EXPECT_FLOAT_EQ(ControlsOf(Actor->ActivePreset)[0].Value, C.Value) << C.Min << ".." << C.Max;
        EXPECT_NEAR(Widget->GetClipSliderValue(Row(*Widget, "r")), C.Min == C.Max ? 0.f : C.Position, 1e-5);
    }
}

TEST_F(ClipTest, ChoiceAndBoolRows)
{
    const auto Widget = ShowScene({TypedControl("modo", EControlType::Choice, 0, {}, {"a", "b", "c"}),
                                   TypedControl("luz", EControlType::Bool, 0.5f)});
    std::vector<FSceneControl>& Controls = ControlsOf(Actor->ActivePreset);
    const FClipControlRow& Choice = Row(*Widget, "modo");
    ASSERT_TRUE(Choice.ChoiceOptions);
    EXPECT_EQ(*Choice.ChoiceOptions, (FQivOptionList{"a", "b", "c"}));
    EXPECT_EQ(Choice.Choice.Options, Choice.ChoiceOptions.get());
    for (const auto& [Value, Text] : std::vector<std::pair<float, const char*>>{{1.5f, "c"}, {2.6f, "-"}, {-0.6f, "-"}, {0.49f, "a"}}) {
        Controls[0].Value = Value;
        EXPECT_EQ(Widget->GetClipChoiceText(Choice), Text) << Value;
    }
    Widget->PickComboEntry(Choice.Choice, 1);
    EXPECT_FLOAT_EQ(Controls[0].Value, 1.f);

    const FClipControlRow& Bool = Row(*Widget, "luz");
    EXPECT_FALSE(Widget->IsClipChecked(Bool)) << "0.5 is off";
    Controls[1].Value = 0.51f;
    EXPECT_TRUE(Widget->IsClipChecked(Bool));
    Widget->SetClipChecked(Bool, false);
    EXPECT_FLOAT_EQ(Controls[1].Value, 0.f);
    Widget->SetClipChecked(Bool, true);
    EXPECT_FLOAT_EQ(Controls[1].Value, 1.f);
}

TEST_F(ClipTest, ColourStripReadsHueAndSaturationAndForcesFullBrightness)
{
    const auto Widget = ShowScene({ColourControl("tinte", FLinearColor(1, 0, 0, 1)), ColourControl("oscuro", FLinearColor(0.2f, 0, 0, 0.5f))});
    EXPECT_FLOAT_EQ(Widget->GetClipHue(Row(*Widget, "tinte")), 0.f);
    EXPECT_FLOAT_EQ(Widget->GetClipSaturation(Row(*Widget, "tinte")), 1.f);

    Widget->SetClipHue(Row(*Widget, "oscuro"), 1.f / 3.f);
    const FLinearColor Green = ControlsOf(Actor->ActivePreset)[1].Color;
    EXPECT_NEAR(Green.R, 0, 1e-4);
    EXPECT_NEAR(Green.G, 1, 1e-4);
    EXPECT_NEAR(Green.B, 0, 1e-4);
    EXPECT_FLOAT_EQ(Green.A, 1);
    Widget->SetClipSaturation(Row(*Widget, "oscuro"), 0.f);
    const FLinearColor White = ControlsOf(Actor->ActivePreset)[1].Color;
    EXPECT_NEAR(White.R, 1, 1e-4);
    EXPECT_NEAR(White.B, 1, 1e-4);
}

TEST_F(ClipTest, LabelsKeysAndTheEmptyPage)
{
    const auto Widget = ShowScene({RangeControl("Tono", 0, 1, 0, "NeonHue"), RangeControl("Sin", 0, 1, 0)});
    ASSERT_EQ(Widget->ClipRows.size(), 2u);
    EXPECT_EQ(Widget->ClipRows[0].Label, "Tono  → NeonHue");
    EXPECT_EQ(Widget->ClipRows[1].Label, "Sin");
    EXPECT_EQ(Widget->ClipRows[0].Map.TargetId, "ctrl:Tono");
    EXPECT_EQ(Widget->ClipRows[0].Function.Key, "c:Tono");
    EXPECT_EQ(Widget->ClipRows[0].Function.Label, "Tono");
    Paint(*Widget);
    Rect("clip:Tono");
    Rect("map:ctrl:Sin");

    // A built-in layout preset has no controls of its own; switching there and back rebuilds.
    Actor->Presets.insert(Actor->Presets.begin(), CubeScenePreset{});
    Actor->Presets[0].Name = "Formas Basicas";
    Actor->ActivePreset = 0;
    Widget->Tick(0.f);
    EXPECT_TRUE(Widget->ClipRows.empty());
    Paint(*Widget);
    Rect("clip:empty");
    Actor->ActivePreset = 2;
    Widget->Tick(0.f);
    EXPECT_EQ(Widget->ClipRows.size(), 2u);
}

// A reload that reorders the controls: a row built before it still writes its own control, and
// the rows are rebuilt at the next frame although the definition index stays the same.
TEST_F(ClipTest, ReloadThatReordersControlsNeverRedirectsAnEditor)
{
    const auto Widget = ShowScene({RangeControl("a", 0, 10, 1), RangeControl("b", 0, 10, 2)});
    const FClipControlRow Before = Row(*Widget, "a");
    std::vector<FSceneControl>& Controls = ControlsOf(Actor->ActivePreset);
    std::swap(Controls[0], Controls[1]);   // the scene file was edited and reloaded
    Widget->SetClipSliderValue(Before, 1.f);
    EXPECT_FLOAT_EQ(Controls[0].Value, 2.f) << "b is untouched";
    EXPECT_FLOAT_EQ(Controls[1].Value, 10.f) << "a took the write";
    EXPECT_EQ(Widget->GetClipValueText(Before), "10");

    Widget->MarkScenesDirty();
    Widget->Tick(0.f);
    ASSERT_EQ(Widget->ClipRows.size(), 2u);
    EXPECT_EQ(Widget->ClipRows[0].ControlId, "b");
    EXPECT_EQ(Widget->ClipRows[1].ControlId, "a");

    // A row of a scene that is no longer active reads neutral values and writes nothing.
    Controls.erase(Controls.begin() + 1);
    EXPECT_EQ(Widget->GetClipValueText(Before), "");
    EXPECT_FLOAT_EQ(Widget->GetClipSliderValue(Before), 0.f);
    EXPECT_EQ(Widget->GetClipChoiceText(Before), "-");
    EXPECT_EQ(Widget->GetClipColor(Before), FLinearColor::White);
    Widget->SetClipSliderValue(Before, 0.f);
    EXPECT_FLOAT_EQ(Controls[0].Value, 2.f);
}

// The picker edits the colour as it is seen (sRGB) and stores it linear; it closes when its rows
// are rebuilt and never writes into the control that now sits where its own was.
TEST_F(ClipTest, ColourPickerIsBoundToItsControl)
{
    const auto Widget = ShowScene({ColourControl("tinte", FLinearColor(0.2140f, 0.2140f, 0.2140f, 0.5f)), ColourControl("otro", FLinearColor(0, 0, 1, 1))});
    Widget->OpenClipColorPicker(Row(*Widget, "tinte"));
    const std::optional<FLinearColor> Shown = Widget->GetClipPickerShownColor();
    ASSERT_TRUE(Shown);
    EXPECT_NEAR(Shown->R, 0.5f, 0.002f) << "linear 0.214 reads as mid grey";
    Widget->SetClipPickerShownColor(FLinearColor(1.f, 0.5f, 0.f, 1.f));
    const FLinearColor Stored = ControlsOf(Actor->ActivePreset)[0].Color;
    EXPECT_NEAR(Stored.R, 1.f, 1e-5);
    EXPECT_NEAR(Stored.G, FLinearColor::SRGBToLinear(0.5f), 1e-5);
    EXPECT_NEAR(Stored.B, 0.f, 1e-5);
    EXPECT_FLOAT_EQ(Stored.A, 0.5f) << "the picker has no alpha to change";

    // Painted: a window of its own, while the page stays usable.
    Paint(*Widget);
    Rect("clip:picker");

    // Another scene with a colour control at the same place: the picker closes, writes nothing.
    const FLinearColor Other(0, 1, 0, 1);
    Actor->ActivePreset = AddScenePreset("Otra", {ColourControl("tinte", Other)});
    Widget->SetClipPickerShownColor(FLinearColor(1, 1, 1, 1));
    EXPECT_EQ(ControlsOf(Actor->ActivePreset)[0].Color, Other);
    Widget->Tick(0.f);
    EXPECT_FALSE(Widget->ClipColorPicker);

    // Leaving the Clip tab closes it.
    Actor->ActivePreset -= 1;
    Widget->Tick(0.f);
    Widget->OpenClipColorPicker(Row(*Widget, "tinte"));
    ASSERT_TRUE(Widget->ClipColorPicker);
    Widget->ClickTab(8);
    Paint(*Widget);
    EXPECT_FALSE(Widget->ClipColorPicker);
    Widget->ClickTab(7);

    // A reload closes it too.
    Widget->OpenClipColorPicker(Row(*Widget, "tinte"));
    ASSERT_TRUE(Widget->ClipColorPicker);
    Widget->MarkScenesDirty();
    Widget->Tick(0.f);
    EXPECT_FALSE(Widget->ClipColorPicker);
}

// A click on the swatch opens the picker; the reset button puts the defaults back.
TEST_F(ClipTest, SwatchClickAndResetButton)
{
    const auto Widget = ShowScene({ColourControl("tinte", FLinearColor(1, 0, 0, 1)), RangeControl("r", 0, 10, 4)});
    Paint(*Widget);
    ClickItem(*Widget, "clip:tinte:swatch");
    ASSERT_TRUE(Widget->ClipColorPicker);
    EXPECT_EQ(Widget->ClipColorPicker->ControlId, "tinte");
    Widget->CloseClipColorPicker();

    std::vector<FSceneControl>& Controls = ControlsOf(Actor->ActivePreset);
    Controls[0].Color = FLinearColor(0, 0, 1, 1);
    Controls[1].Value = 9;
    const int32_t Changes = Actor->PresetChangeCount;
    Paint(*Widget);
    ClickItem(*Widget, "clip:reset");
    EXPECT_EQ(Controls[0].Color, FLinearColor(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(Controls[1].Value, 4);
    EXPECT_GT(Actor->PresetChangeCount, Changes);
}

} // namespace
