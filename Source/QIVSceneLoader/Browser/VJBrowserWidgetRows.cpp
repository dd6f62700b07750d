// The row toolkit: standard and tab buttons, combos, parameter slider and toggle rows and the
// MAP button, as models with their getters and handlers, and how they are painted.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"

#include <algorithm>

using namespace Engine::Ui;

namespace {

// Column sizes of the parameter rows. The slider takes the width left over, so values and MAP
// buttons line up from row to row.
constexpr float LabelWidth = 124.f;
constexpr float ValueTextWidth = 32.f;
// Used for the button and for the slot that holds it; the two have to agree.
const ImVec2 MapButtonSize{42, 22};
constexpr float RowHeight = 22.f;

// Functions rather than constants, so MakeFont is asked at the moment of use and not while the
// program's globals are being set up.
FFont Regular8() { return SQivVJBrowser::MakeFont(8, false); }
FFont Regular9() { return SQivVJBrowser::MakeFont(9, false); }
FFont Bold7() { return SQivVJBrowser::MakeFont(7, true); }
FFont Bold9() { return SQivVJBrowser::MakeFont(9, true); }

} // namespace

// ---- Models -----------------------------------------------------------------------------------

FButtonModel SQivVJBrowser::MakeButton(std::string Label, std::function<void()> OnClick, std::function<bool()> IsEnabled,
                                       bool bAccent)
{
    // An empty IsEnabled means the button is always enabled, and an empty OnClick makes a click do
    // no more than return the focus.
    return FButtonModel{std::move(Label), std::move(OnClick), std::move(IsEnabled), bAccent};
}

FComboModel SQivVJBrowser::MakeComboRow(const FQivOptionList& Options, std::function<std::string()> GetText,
                                        std::function<void(int32_t, const std::string&)> OnSelect, std::function<void()> OnOpening)
{
    // Stores the address of Options. The list must outlive the combo and stay where it is, though
    // its contents may change; never pass a temporary.
    return FComboModel{&Options, std::move(GetText), std::move(OnSelect), std::move(OnOpening)};
}

FParameterRowModel SQivVJBrowser::MakeSliderRow(const std::string& ParamId, const std::string& Label, float ARezIvirActor::* Field)
{
    // The field is kept as a pointer to member, not as a value or an address inside an actor, so
    // the row works on whichever actor exists when it is read. For DriveSpeed the map target is
    // "param:DriveSpeed" and the function key "p:DriveSpeed".
    FParameterRowModel Row{FParameterRowModel::EKind::Slider, ParamId, Label, Field, nullptr,
                           MakeMapButton("param:" + ParamId), MakeFunctionStatusRow("p:" + ParamId, Label)};
    return Row;
}

FParameterRowModel SQivVJBrowser::MakeToggleRow(const std::string& ParamId, const std::string& Label, bool ARezIvirActor::* Field)
{
    // The prefixes differ from a slider's, so a switch and a float with the same id keep separate
    // bindings, function keys and ImGui ids.
    FParameterRowModel Row{FParameterRowModel::EKind::Toggle, ParamId, Label, nullptr, Field,
                           MakeMapButton("action:toggle:" + ParamId), MakeFunctionStatusRow("t:" + ParamId, Label)};
    return Row;
}

// ---- Handlers and getters -----------------------------------------------------------------------

bool SQivVJBrowser::IsButtonEnabled(const FButtonModel& Button) const
{
    return !Button.IsEnabled || Button.IsEnabled();
}

void SQivVJBrowser::ClickButton(const FButtonModel& Button)
{
    // Tested again here, so a caller other than PaintButton cannot run a disabled action. The
    // focus goes back after the action has run.
    if (!IsButtonEnabled(Button)) {
        return;
    }
    if (Button.OnClick) {
        Button.OnClick();
    }
    RefocusBrowser();
}

void SQivVJBrowser::ClickTab(int32_t TabIndex)
{
    // CurrentTab colours the buttons and TabSwitcher picks the painted page. Set both together, or
    // the highlight and the page part ways.
    CurrentTab = TabIndex;
    TabSwitcher = TabIndex;
    RefocusBrowser();
}

FLinearColor SQivVJBrowser::GetTabColor(int32_t TabIndex) const
{
    return CurrentTab == TabIndex ? QivPalette::Accent : QivPalette::Idle;
}

void SQivVJBrowser::PickComboEntry(const FComboModel& Combo, int32_t Index)
{
    // The index is checked against the list as it is now, because the opening callback may have
    // refilled it.
    if (Combo.OnSelect && Combo.Options && Index >= 0 && Index < int32_t(Combo.Options->size())) {
        Combo.OnSelect(Index, (*Combo.Options)[size_t(Index)]);
    }
}

void SQivVJBrowser::OpenCombo(const FComboModel& Combo)
{
    if (Combo.OnOpening) {
        Combo.OnOpening();
    }
}

float SQivVJBrowser::GetSliderValue(const FParameterRowModel& Row) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // No actor, or a row without a float field, reads as 0.
    return A && Row.FloatField ? A.get()->*Row.FloatField : 0.f;
}

void SQivVJBrowser::SetSliderValue(const FParameterRowModel& Row, float Value)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor(); A && Row.FloatField) {
        // Stored as it comes: the range is left to Slider01. Unlike a toggle, a slider change does
        // not refocus the browser.
        A.get()->*Row.FloatField = Value;
    }
}

std::string SQivVJBrowser::GetSliderValueText(const FParameterRowModel& Row) const
{
    const float Value = GetSliderValue(Row);
    // Rows whose id begins with ObjRot show degrees around the middle: 0.5 is 0°, 0.75 is 90°, 0
    // is -180° and 1 is 180°. Other rows show the raw value, so 0.75 stays "0.75".
    if (Engine::StartsWithIgnoreCase(Row.ParamId, "ObjRot")) {
        return Engine::Format("%.0f°", double(Value - 0.5f) * 360.0);
    }
    return Engine::Format("%.2f", double(Value));
}

bool SQivVJBrowser::IsToggleChecked(const FParameterRowModel& Row) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A && Row.BoolField && A.get()->*Row.BoolField;
}

void SQivVJBrowser::SetToggleChecked(const FParameterRowModel& Row, bool bChecked)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor(); A && Row.BoolField) {
        A.get()->*Row.BoolField = bChecked;
    }
    RefocusBrowser();
}

bool SQivVJBrowser::IsLearning(const std::string& TargetId) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // The empty check comes first, so that with no learning under way an empty target id does not
    // count as a match.
    return A && !A->LearnTarget.empty() && Engine::EqualsIgnoreCase(A->LearnTarget, TargetId);
}

std::string SQivVJBrowser::GetMapButtonText(const FMapButtonModel& Map) const
{
    return TranslateTextLiteral(IsLearning(Map.TargetId) ? "..." : "MAP");
}

FLinearColor SQivVJBrowser::GetMapButtonColor(const FMapButtonModel& Map) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return QivPalette::Idle;
    }
    // Learning is tested before the bindings, so a target that is already mapped still shows the
    // accent while it is being learned again.
    if (IsLearning(Map.TargetId)) {
        return QivPalette::Accent;
    }
    return A->FindBindingSources(Map.TargetId).empty() ? QivPalette::Idle : QivPalette::Mapped;
}

std::string SQivVJBrowser::GetMapButtonTooltip(const FMapButtonModel& Map) const
{
    return TranslateText("Mapear con MIDI / OSC / joystick / teclado\nActual: " + DescribeTargetBindings(Map.TargetId));
}

void SQivVJBrowser::ClickMapButton(const FMapButtonModel& Map)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        // A second click on the target being learned cancels. A click on another MAP button passes
        // its own target to StartLearn, even if a learn is already running.
        if (IsLearning(Map.TargetId)) {
            A->CancelLearn();
        } else {
            A->StartLearn(Map.TargetId);
        }
    }
    RefocusBrowser();
}

// ---- Painting ---------------------------------------------------------------------------------

FButtonStyle SQivVJBrowser::ButtonStyle(const FLinearColor& Color)
{
    // The painters in the main window measure with this same style before placing a button, so a
    // change of font or padding reaches both measuring and drawing.
    FButtonStyle Style;
    Style.Color = Color;
    Style.Font = Regular9();
    return Style;
}

void SQivVJBrowser::PaintButton(const char* Id, const FButtonModel& Model, ImVec2 Size)
{
    const FButtonStyle Style = ButtonStyle(Model.bAccent ? QivPalette::Accent : QivPalette::Idle);
    if (Button(Id, Model.Label, Style, Size, IsButtonEnabled(Model))) {
        ClickButton(Model);
    }
}

void SQivVJBrowser::PaintCombo(const char* Id, const FComboModel& Model, float Width)
{
    // Static, so there is an empty list to refer to when the model has none.
    static const FQivOptionList NoOptions;
    const int32_t Picked = Combo(Id, Model.GetText ? Model.GetText() : std::string(), Model.Options ? *Model.Options : NoOptions,
                                 [&] { OpenCombo(Model); }, Width, Regular9());
    // A negative result means nothing was picked in this frame.
    if (Picked >= 0) {
        PickComboEntry(Model, Picked);
    }
}

void SQivVJBrowser::PaintTabButton(const FTabButtonModel& Tab)
{
    const FButtonStyle Style = ButtonStyle(GetTabColor(Tab.TabIndex));
    // All tab buttons share the label "##tab"; the tab index keeps their ids apart.
    ImGui::PushID(Tab.TabIndex);
    if (Button("##tab", Tab.Label, Style)) {
        ClickTab(Tab.TabIndex);
    }
    ImGui::PopID();
    NameItem("tab:" + std::to_string(Tab.TabIndex));
}

void SQivVJBrowser::PaintMapButton(const FMapButtonModel& Map)
{
    FButtonStyle Style;
    Style.Color = GetMapButtonColor(Map);
    Style.Font = Bold7();
    Style.Padding = ImVec2(0, 0);
    // The id is the same for every MAP button, so the caller must have pushed an id of its own
    // when several share a window. PaintParameterRow does so with the function key.
    if (Button("##map", GetMapButtonText(Map), Style, MapButtonSize)) {
        ClickMapButton(Map);
    }
    ItemTooltip([&] { return GetMapButtonTooltip(Map); });
    NameItem("map:" + Map.TargetId);
}

void SQivVJBrowser::PaintParameterRow(const FParameterRowModel& Row)
{
    // Lets all rows reuse "##value", "##check" and "##map". It stays pushed around the whole
    // function row and is popped after it.
    ImGui::PushID(Row.Function.Key.c_str());
    PaintFunctionRow(Row.Function, [&] {
        if (Row.Kind == FParameterRowModel::EKind::Slider) {
            FRow Slots({FSlot::Fixed(LabelWidth), FSlot::Fill(1), FSlot::Fixed(ValueTextWidth, 6, 4), FSlot::Fixed(MapButtonSize.x)},
                       RowHeight);
            Slots.Place(0, LineHeight(Regular9()));
            ClippedText(TranslateText(Row.Label), Regular9(), QivPalette::LightText, Slots.Width(0));
            Slots.Place(1, ImGui::GetFrameHeight());
            // Read from the actor at each paint, so a change made elsewhere moves the slider. It
            // is written back just when the slider reports an edit, which keeps an idle row from
            // overwriting such a change.
            float Value = GetSliderValue(Row);
            if (Slider01("##value", Value, Slots.Width(1))) {
                SetSliderValue(Row, Value);
            }
            NameItem("slider:" + Row.ParamId);
            Slots.Place(2, LineHeight(Regular9()));
            // Reads the actor again after the write, so the number shows the new value in the same
            // frame.
            ClippedText(GetSliderValueText(Row), Regular9(), QivPalette::DimText, Slots.Width(2));
            Slots.Place(3, MapButtonSize.y);
            PaintMapButton(Row.Map);
        } else {
            FRow Slots({FSlot::Fill(1), FSlot::Fixed(MapButtonSize.x)}, RowHeight);
            Slots.Place(0, ImGui::GetFrameHeight());
            bool bChecked = IsToggleChecked(Row);
            if (CheckBox("##check", TranslateText(Row.Label), bChecked, Bold9(), QivPalette::LightText)) {
                SetToggleChecked(Row, bChecked);
            }
            NameItem("toggle:" + Row.ParamId);
            Slots.Place(1, MapButtonSize.y);
            PaintMapButton(Row.Map);
        }
    });
    ImGui::PopID();
}

void SQivVJBrowser::PaintSectionHeader(const std::string& Text)
{
    ImGui::Dummy(ImVec2(0, 4));
    // Qualified because the parameter Text hides the function of that name.
    Engine::Ui::Text(Text, Bold9(), QivPalette::Accent);
    ImGui::Dummy(ImVec2(0, 4));
}

void SQivVJBrowser::PaintLabeledRow(const std::string& Label, float LabelWidth, float Height,
                                    const std::function<void(float Width)>& Content)
{
    // LabelWidth is the parameter here and hides the constant above. Content receives the width
    // that Place returns for the second slot, and may be empty.
    FRow Row({FSlot::Fixed(LabelWidth), FSlot::Fill(1)}, Height);
    Row.Place(0, LineHeight(Regular9()));
    ClippedText(Label, Regular9(), QivPalette::DimText, Row.Width(0));
    const float Width = Row.Place(1, Height);
    if (Content) {
        Content(Width);
    }
}

void SQivVJBrowser::PaintParameterRows(const std::vector<FParameterRowModel>& Rows)
{
    for (const FParameterRowModel& Row : Rows) {
        // The padding goes above and below each row, so a toggle gets 4 in all and a slider 2.
        const float Pad = Row.Kind == FParameterRowModel::EKind::Toggle ? 2.f : 1.f;
        ImGui::Dummy(ImVec2(0, Pad));
        PaintParameterRow(Row);
        ImGui::Dummy(ImVec2(0, Pad));
    }
}

void SQivVJBrowser::PaintFunctionLine(const FFunctionStatusModel& Function)
{
    const ImVec2 At = ImGui::GetCursorScreenPos();
    // Leaves room for the indent of 16 and a further 46: 400 available gives 338. It never drops
    // below 1.
    const float Width = std::max(ImGui::GetContentRegionAvail().x - 16.f - 46.f, 1.f);
    // Scrolled out of sight: the line keeps its place without being laid out.
    if (!ImGui::IsRectVisible(At, ImVec2(At.x + Width, At.y + LineHeight(Regular8())))) {
        // The two dummies stand for the text line and the gap that the visible path adds. Their
        // heights must match it, or the content would change length as lines scroll in and out of
        // view.
        if (IsFunctionLineVisible(Function)) {
            ImGui::Dummy(ImVec2(0, LineHeight(Regular8())));
            ImGui::Dummy(ImVec2(0, 2));
        }
        return;
    }
    std::string Line;
    FLinearColor Color;
    // With nothing to show, no space is taken, so the next row moves up.
    if (!GetFunctionLine(Function, Line, Color)) {
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(At.x + 16, At.y));
    Text(Line, Regular8(), Color, Width);
    NameItem("fx:" + Function.Key);
    ImGui::Dummy(ImVec2(0, 2));
}
