// The Clip tab: one row per own control of the active scene, with an editor by type, its MAP
// button and its fx line, and the colour picker window of a colour control.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <cmath>

using namespace Engine::Ui;

namespace {

constexpr float ClipLabelWidth = 150.f;
constexpr float ClipValueWidth = 40.f;
const ImVec2 SwatchSize{34, 16};
const ImVec2 ClipMapSize{42, 22};
constexpr float ClipRowHeight = 22.f;
constexpr float PickerWidth = 240.f;

constexpr const char* HelpText =
    "Controles propios de la escena: los mismos botones que su clip en Resolume. Si el clip está conectado en Arena, sus "
    "valores llegan solos; también se pueden mapear con MAP. Clic derecho en un control: funciones.";
constexpr const char* EmptyText = "Esta escena no tiene controles propios.";

// Where a value sits between Min and Max, 0..1; a range written from high to low runs the same
// way (Min at the left), so the knob is where the value is.
float RangePosition(const FSceneControl& Control)
{
    // The subtraction is done in double so that two large floats of opposite sign do not overflow.
    // For a range written from high to low both differences are negative and the signs cancel: Min
    // 10, Max 0 and Value 7.5 give -2.5 / -10 = 0.25.
    const double Span = double(Control.Max) - double(Control.Min);
    // A range of zero width would divide by zero, and an infinite or NaN limit has no usable
    // position, so the knob rests at the left.
    if (Span == 0.0 || !std::isfinite(Span)) {
        return 0.f;
    }
    const double Position = (double(Control.Value) - double(Control.Min)) / Span;
    // The finite test comes before the clamp's result is used because clamp passes NaN through. A
    // finite value outside the range ends up at the nearer end.
    return std::isfinite(Position) ? float(std::clamp(Position, 0.0, 1.0)) : 0.f;
}

// Turns a 0..1 hue into the degrees that HSVToLinearRGB expects, so 0.5 becomes 180. Brightness
// and alpha are fixed at 1, so a colour set through the hue or saturation slider is stored with
// those values.
FLinearColor FromHueSaturation(float Hue01, float Saturation)
{
    return FLinearColor(Hue01 * 360.f, Saturation, 1.f, 1.f).HSVToLinearRGB();
}

} // namespace

// Makes the reset button and leaves the tab without rows; RebuildClipControls fills them from the
// actor's current scene.
void SQivVJBrowser::BuildClipTab()
{
    ClipResetButton = MakeButton(TranslateTextLiteral("Volver a los valores del clip"), [this] { ResetClipControls(); }, {}, false);
    ClipRows.clear();
    ClipChoiceOptions.clear();
}

// Replaces all rows with those of the current scene in two passes: first the rows with their data,
// then the combos once the row vector has stopped growing. Without an actor or a control list the
// tab stays empty.
void SQivVJBrowser::RebuildClipControls()
{
    ClipRows.clear();
    ClipChoiceOptions.clear();
    // The picker belongs to a row that no longer exists.
    CloseClipColorPicker();
    const std::shared_ptr<ARezIvirActor> A = Actor();
    const std::vector<FSceneControl>* Controls = A ? A->GetCurrentSceneControls() : nullptr;
    if (!Controls) {
        return;
    }
    // Each row is stamped with the definition it was built for. FindClipControl compares this
    // stamp, so a row left from an earlier scene cannot change a control with the same id in the
    // new one.
    const int32_t Definition = A->GetCurrentDefinitionIndex();
    for (const FSceneControl& Control : *Controls) {
        FClipControlRow Row;
        Row.DefinitionIndex = Definition;
        Row.ControlId = Control.Id;
        Row.Type = Control.Type;
        // A mapped control shows its id and its destination joined by an arrow; an unmapped one
        // shows only its id.
        Row.Label = TranslateText(Control.MapTo.empty() ? Control.Id : Control.Id + "  → " + Control.MapTo);
        if (Control.Type == uint8_t(EControlType::Choice)) {
            // The list lives in its own shared allocation, so its address stays the same when the
            // row is moved into ClipRows or that vector grows. The combo made in the second pass
            // depends on that. ClipChoiceOptions keeps a second owner.
            Row.ChoiceOptions = std::make_shared<FQivOptionList>(Control.Options);
            ClipChoiceOptions.push_back(Row.ChoiceOptions);
        }
        // The "ctrl:" prefix is the one DescribeBindingTarget recognises, so the two have to
        // change together. The function row uses its own prefix, "c:", for the same control.
        Row.Map = MakeMapButton("ctrl:" + Control.Id);
        Row.Function = MakeFunctionStatusRow("c:" + Control.Id, Control.Id);
        ClipRows.push_back(std::move(Row));
    }
    // The combos point at their rows' option lists, which stay where they are from here on.
    for (FClipControlRow& Row : ClipRows) {
        if (Row.ChoiceOptions) {
            // Id and definition are copied into the callbacks, which therefore hold no reference
            // to the row. They rebuild a row from those two values, which is all that
            // FindClipControl reads.
            const std::string Id = Row.ControlId;
            const int32_t Def = Row.DefinitionIndex;
            Row.Choice = MakeComboRow(
                *Row.ChoiceOptions,
                [this, Id, Def] { return GetClipChoiceText(FClipControlRow{Def, Id}); },
                [this, Id, Def](int32_t Index, const std::string&) { PickClipChoice(FClipControlRow{Def, Id}, Index); }, {});
        }
    }
}

void SQivVJBrowser::ResetClipControls()
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->ResetSceneControls();
    }
}

// Every getter and setter of this tab reaches its control through here, by id rather than by a
// stored pointer, so a scene change simply makes the lookup return null. The pointer refers into
// the actor's list and is meant for immediate use. OutIndex is written only on success.
const FSceneControl* SQivVJBrowser::FindClipControl(const FClipControlRow& Row, int32_t* OutIndex) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A || A->GetCurrentDefinitionIndex() != Row.DefinitionIndex) {
        return nullptr;
    }
    const std::vector<FSceneControl>* Controls = A->GetCurrentSceneControls();
    const FSceneControl* Control = Controls ? ARezIvirActor::FindSceneControl(*Controls, Row.ControlId) : nullptr;
    // The index is the distance from the start of the list, which requires FindSceneControl to
    // return an element of that same vector. SetSceneControlValue and SetSceneControlColor take
    // this index.
    if (Control && OutIndex) {
        *OutIndex = int32_t(Control - Controls->data());
    }
    return Control;
}

bool SQivVJBrowser::IsClipChecked(const FClipControlRow& Row) const
{
    const FSceneControl* Control = FindClipControl(Row);
    // Checkbox state is stored as a number: SetClipChecked writes 1 or 0, and anything above 0.5
    // reads as checked.
    return Control && Control->Value > 0.5f;
}

void SQivVJBrowser::SetClipChecked(const FClipControlRow& Row, bool bChecked)
{
    int32_t Index = -1;
    // A successful lookup means that an actor is present and that Index has been filled, which is
    // what the call below builds on.
    if (FindClipControl(Row, &Index)) {
        Actor()->SetSceneControlValue(Index, bChecked ? 1.f : 0.f);
    }
    // Focus is restored even when the control was not found, so the end of the interaction is the
    // same in both cases.
    RefocusBrowser();
}

std::string SQivVJBrowser::GetClipChoiceText(const FClipControlRow& Row) const
{
    const FSceneControl* Control = FindClipControl(Row);
    if (!Control) {
        return "-";
    }
    // The choice is held as a float and rounded to the nearest option: 1.6 selects option 2. A
    // number outside the list shows a dash instead of indexing past the end.
    const int32_t Index = FMath::RoundToInt(double(Control->Value));
    return Index >= 0 && size_t(Index) < Control->Options.size() ? Control->Options[size_t(Index)] : std::string("-");
}

void SQivVJBrowser::PickClipChoice(const FClipControlRow& Row, int32_t Index)
{
    int32_t ControlIndex = -1;
    if (FindClipControl(Row, &ControlIndex)) {
        // The position in the option list is itself the stored value, which GetClipChoiceText
        // rounds back to an index.
        Actor()->SetSceneControlValue(ControlIndex, float(Index));
    }
    RefocusBrowser();
}

float SQivVJBrowser::GetClipSliderValue(const FClipControlRow& Row) const
{
    const FSceneControl* Control = FindClipControl(Row);
    return Control ? RangePosition(*Control) : 0.f;
}

void SQivVJBrowser::SetClipSliderValue(const FClipControlRow& Row, float Position)
{
    int32_t Index = -1;
    if (const FSceneControl* Control = FindClipControl(Row, &Index)) {
        // The inverse of RangePosition, also worked in double. With Min 10 and Max 0, position
        // 0.25 gives 10 + (-10 * 0.25) = 7.5, so dragging right lowers the value of a range
        // written from high to low.
        const float Value = float(double(Control->Min) + (double(Control->Max) - double(Control->Min)) * double(Position));
        Actor()->SetSceneControlValue(Index, Value);
    }
}

std::string SQivVJBrowser::GetClipValueText(const FClipControlRow& Row) const
{
    const FSceneControl* Control = FindClipControl(Row);
    if (!Control) {
        return {};
    }
    // The size of the range picks the precision, whichever way it is written.
    const bool bWide = std::fabs(double(Control->Max) - double(Control->Min)) > 5.0;
    // A range wider than 5 shows whole numbers and any other shows two decimals: 3.4 in 0..10
    // reads "3", and 0.456 in 0..1 reads "0.46". A width of exactly 5 still gets decimals.
    return TranslateText(Engine::Format(bWide ? "%.0f" : "%.2f", double(Control->Value)));
}

FLinearColor SQivVJBrowser::GetClipColor(const FClipControlRow& Row) const
{
    const FSceneControl* Control = FindClipControl(Row);
    return Control ? Control->Color : FLinearColor::White;
}

float SQivVJBrowser::GetClipHue(const FClipControlRow& Row) const
{
    const FSceneControl* Control = FindClipControl(Row);
    // LinearRGBToHSV returns its result in a colour, with the hue in degrees in R and the
    // saturation in G. Dividing by 360 gives the slider's scale, so 180 degrees is 0.5.
    return Control ? std::clamp(Control->Color.LinearRGBToHSV().R / 360.f, 0.f, 1.f) : 0.f;
}

float SQivVJBrowser::GetClipSaturation(const FClipControlRow& Row) const
{
    const FSceneControl* Control = FindClipControl(Row);
    return Control ? std::clamp(Control->Color.LinearRGBToHSV().G, 0.f, 1.f) : 0.f;
}

void SQivVJBrowser::SetClipHue(const FClipControlRow& Row, float Hue)
{
    int32_t Index = -1;
    if (const FSceneControl* Control = FindClipControl(Row, &Index)) {
        // The saturation is read back from the stored colour, so moving the hue leaves that part
        // alone. SetClipSaturation does the same with the hue, converting it from degrees first.
        Actor()->SetSceneControlColor(Index, FromHueSaturation(Hue, Control->Color.LinearRGBToHSV().G));
    }
}

void SQivVJBrowser::SetClipSaturation(const FClipControlRow& Row, float Saturation)
{
    int32_t Index = -1;
    if (const FSceneControl* Control = FindClipControl(Row, &Index)) {
        Actor()->SetSceneControlColor(Index, FromHueSaturation(Control->Color.LinearRGBToHSV().R / 360.f, Saturation));
    }
}

void SQivVJBrowser::OpenClipColorPicker(const FClipControlRow& Row)
{
    if (FindClipControl(Row)) {
        // The picker keeps the definition, id and label, not the row or its control, so it holds
        // no pointer that a rebuild could leave dangling. Opening it for another row replaces the
        // previous choice.
        ClipColorPicker = FClipColorPickerModel{Row.DefinitionIndex, Row.ControlId, Row.Label};
    }
}

// Looks the colour up afresh on each call and converts it from linear to sRGB for display, with
// alpha fixed at 1. An empty result means that no picker is open or that its control can no longer
// be found, and PaintClipColorPicker closes on it.
std::optional<FLinearColor> SQivVJBrowser::GetClipPickerShownColor() const
{
    if (!ClipColorPicker) {
        return std::nullopt;
    }
    const FSceneControl* Control = FindClipControl(FClipControlRow{ClipColorPicker->DefinitionIndex, ClipColorPicker->ControlId});
    if (!Control) {
        return std::nullopt;
    }
    const FLinearColor& C = Control->Color;
    return FLinearColor(FLinearColor::LinearToSRGB(C.R), FLinearColor::LinearToSRGB(C.G), FLinearColor::LinearToSRGB(C.B), 1.f);
}

void SQivVJBrowser::SetClipPickerShownColor(const FLinearColor& Shown)
{
    if (!ClipColorPicker) {
        return;
    }
    int32_t Index = -1;
    // The control is needed here as well as its index, because its alpha goes into the new colour.
    // The picker's own alpha is not used.
    if (const FSceneControl* Control =
            FindClipControl(FClipControlRow{ClipColorPicker->DefinitionIndex, ClipColorPicker->ControlId}, &Index)) {
        // Stored linear, as the scene uses it; the alpha the control had stays.
        const FLinearColor Linear(FLinearColor::SRGBToLinear(Shown.R), FLinearColor::SRGBToLinear(Shown.G),
                                  FLinearColor::SRGBToLinear(Shown.B), Control->Color.A);
        Actor()->SetSceneControlColor(Index, Linear);
    }
}

void SQivVJBrowser::CloseClipColorPicker()
{
    ClipColorPicker.reset();
}

// ---- Painting -----------------------------------------------------------------------------------

void SQivVJBrowser::PaintClipTab()
{
    const FFont Regular8 = MakeFont(8, false);
    const FFont Regular9 = MakeFont(9, false);
    Text(TranslateTextLiteral(HelpText), Regular8, QivPalette::DimText, ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(0, 4));
    PaintButton("##clip_reset", ClipResetButton);
    NameItem("clip:reset");
    ImGui::Dummy(ImVec2(0, 6));
    if (ClipRows.empty()) {
        Text(TranslateTextLiteral(EmptyText), Regular9, QivPalette::DimText);
        NameItem("clip:empty");
        return;
    }
    for (const FClipControlRow& Row : ClipRows) {
        ImGui::Dummy(ImVec2(0, 1));
        PaintClipRow(Row);
        ImGui::Dummy(ImVec2(0, 1));
    }
}

void SQivVJBrowser::PaintClipRow(const FClipControlRow& Row)
{
    const FFont Regular8 = MakeFont(8, false);
    const FFont Regular9 = MakeFont(9, false);
    // The editors below use fixed labels such as "##check" and "##range", so the function key on
    // the ID stack separates one row's widgets from the next. The matching PopID comes after the
    // whole row has been painted.
    ImGui::PushID(Row.Function.Key.c_str());
    PaintFunctionRow(Row.Function, [&] {
        FRow Slots({FSlot::Fixed(ClipLabelWidth), FSlot::Fill(1), FSlot::Fixed(ClipMapSize.x, 4)}, ClipRowHeight);
        Slots.Place(0, LineHeight(Regular9));
        ClippedText(Row.Label, Regular9, QivPalette::LightText, Slots.Width(0));
        const float EditorWidth = Slots.Place(1, ImGui::GetFrameHeight());
        const std::string Name = "clip:" + Row.ControlId;
        switch (EControlType(Row.Type)) {
        case EControlType::Bool: {
            // The checkbox edits a copy, and the control is written only when the widget reports a
            // change. The sliders below follow the same pattern, so values arriving from elsewhere
            // show on the next frame.
            bool bChecked = IsClipChecked(Row);
            if (CheckBox("##check", "", bChecked, Regular9, QivPalette::LightText)) {
                SetClipChecked(Row, bChecked);
            }
            NameItem(Name);
            break;
        }
        case EControlType::Choice:
            PaintCombo("##choice", Row.Choice, EditorWidth);
            NameItem(Name);
            break;
        case EControlType::Color: {
            FRow Strip({FSlot::Fixed(SwatchSize.x, 0, 6), FSlot::Fill(1), FSlot::Fill(0.6f, 4)}, ImGui::GetFrameHeight(), EditorWidth);
            Strip.Place(0, SwatchSize.y);
            // The position is taken before the button because the button moves ImGui's cursor on.
            // The invisible button only receives the click; the visible swatch is the rectangle
            // drawn at the saved spot.
            const ImVec2 SwatchAt = ImGui::GetCursorScreenPos();
            if (ImGui::InvisibleButton("##swatch", SwatchSize)) {
                OpenClipColorPicker(Row);
            }
            FillRect(FRect{SwatchAt.x, SwatchAt.y, SwatchSize.x, SwatchSize.y}, GetClipColor(Row));
            NameItem(Name + ":swatch");
            ItemTooltip([] { return TranslateTextLiteral("Clic: selector de color"); });
            Strip.Place(1, ImGui::GetFrameHeight());
            float Hue = GetClipHue(Row);
            if (Slider01("##hue", Hue, Strip.Width(1))) {
                SetClipHue(Row, Hue);
            }
            NameItem(Name + ":hue");
            ItemTooltip([] { return std::string("Hue"); });
            Strip.Place(2, ImGui::GetFrameHeight());
            float Saturation = GetClipSaturation(Row);
            if (Slider01("##saturation", Saturation, Strip.Width(2))) {
                SetClipSaturation(Row, Saturation);
            }
            NameItem(Name + ":saturation");
            ItemTooltip([] { return TranslateTextLiteral("Saturación"); });
            break;
        }
        // Any type other than Bool, Choice and Color gets the range slider, with its value as text
        // beside it.
        default: {
            FRow Inner({FSlot::Fill(1), FSlot::Fixed(ClipValueWidth, 6, 4)}, ImGui::GetFrameHeight(), EditorWidth);
            Inner.Place(0, ImGui::GetFrameHeight());
            float Position = GetClipSliderValue(Row);
            if (Slider01("##range", Position, Inner.Width(0))) {
                SetClipSliderValue(Row, Position);
            }
            NameItem(Name);
            Inner.Place(1, LineHeight(Regular8));
            ClippedText(GetClipValueText(Row), Regular8, QivPalette::DimText, Inner.Width(1));
            break;
        }
        }
        Slots.Place(2, ClipMapSize.y);
        PaintMapButton(Row.Map);
    });
    ImGui::PopID();
}

void SQivVJBrowser::PaintClipColorPicker()
{
    // This number has to match the value of TabSwitcher while the Clip tab is shown. If the pages
    // are reordered without changing it, the picker would close as soon as it is painted.
    constexpr int32_t ClipPage = 7;
    const std::optional<FLinearColor> Shown = GetClipPickerShownColor();
    if (!Shown || TabSwitcher != ClipPage) {
        CloseClipColorPicker();   // its control is gone, or its page is
        return;
    }
    bool bOpen = true;
    // The size is applied only when the window appears, and a height of 0 lets ImGui fit it to the
    // content. The 16 extra units leave room around the picker's own width.
    ImGui::SetNextWindowSize(ImVec2(PickerWidth + 16, 0), ImGuiCond_Appearing);
    // Opens beside the click, growing away from the nearer edges so that it stays on screen.
    const ImGuiIO& IO = ImGui::GetIO();
    // A pivot of 1 puts the window's right or bottom edge at the mouse, and 0 its left or top
    // edge. On a display 1920 wide, a click at x 1500 gives a horizontal pivot of 1 and the window
    // extends to the left.
    const ImVec2 Pivot(IO.MousePos.x > IO.DisplaySize.x * 0.5f ? 1.f : 0.f, IO.MousePos.y > IO.DisplaySize.y * 0.5f ? 1.f : 0.f);
    ImGui::SetNextWindowPos(IO.MousePos, ImGuiCond_Appearing, Pivot);
    // ImGui takes the window's identity only from the "###" part, so the title can show another
    // control's label while the window stays the same one.
    const std::string Title = ClipColorPicker->Label + "###ClipColorPicker";
    if (ImGui::Begin(Title.c_str(), &bOpen, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                                ImGuiWindowFlags_AlwaysAutoResize)) {
        NameRect("clip:picker", FRect{ImGui::GetWindowPos().x, ImGui::GetWindowPos().y, ImGui::GetWindowSize().x,
                                      ImGui::GetWindowSize().y});
        FLinearColor Edited = *Shown;
        if (ColorPicker("##clip_picker", Edited, PickerWidth)) {
            SetClipPickerShownColor(Edited);
        }
    }
    // ImGui requires End after every Begin, also when Begin returns false because the window is
    // collapsed or clipped.
    ImGui::End();
    // The close button only clears bOpen. The model is reset after End, once nothing in this frame
    // needs it any more.
    if (!bOpen) {
        CloseClipColorPicker();
    }
}
