// The Mapping tab: the MIDI device, the last input, every bindable action with its bindings, MAP
// and clear buttons, the current bindings with a remove button each, and the default shortcuts
// restored behind a question. The two lists are row models rebuilt at their triggers (the scene
// list, the bindings revision); the actions' bindings column is looked up every frame.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"
#include "Engine/Shell/Dialogs.h"

#include <algorithm>

using namespace Engine::Ui;

namespace {

constexpr float DeviceLabelWidth = 100.f;
// Sets more than the button: its width is also the last column's width and its height is the
// height of the rows in both lists.
const ImVec2 ClearButtonSize{24, 22};
constexpr const char* DialogTitle = "V-YÖ Rudodidu";

// These are functions and not constants, so MakeFont runs when a row is painted and not during
// static initialisation.
FFont Regular8() { return SQivVJBrowser::MakeFont(8, false); }
FFont Regular9() { return SQivVJBrowser::MakeFont(9, false); }
FFont Bold8() { return SQivVJBrowser::MakeFont(8, true); }
FFont Bold9() { return SQivVJBrowser::MakeFont(9, true); }

// The small grey "x" of a row; true when clicked.
bool ClearButton(const char* Id, const std::string& Tooltip)
{
    FButtonStyle Style;
    Style.Color = QivPalette::Idle;
    Style.Font = Bold8();
    Style.Padding = ImVec2(0, 0);
    const bool bClicked = Button(Id, "x", Style, ClearButtonSize);
    // The tooltip belongs to the item drawn last, so it has to follow the button directly. The
    // click is kept in a variable for that reason.
    ItemTooltip([&] { return Tooltip; });
    return bClicked;
}

} // namespace

// Leaves both lists empty; RebuildActionList and RebuildMappingList fill them. The reset button
// leads to the question first, not straight to the reset.
void SQivVJBrowser::BuildMappingTab()
{
    ActionListBox.clear();
    MappingListBox.clear();
    ResetBindingsButton =
        MakeButton(TranslateTextLiteral("Restaurar atajos por defecto"), [this] { ConfirmResetDefaultBindings(); }, {}, false);
}

void SQivVJBrowser::RebuildActionList()
{
    ActionListBox.clear();
    // Done before the actor is tested, so the cached text is invalidated even when the list ends
    // up empty.
    OscMappingsTextCache.first = -1;
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    for (const auto& [Id, Label] : A->ListActions()) {
        // The key of the row: an action with the id "next" gives "action:next". The MAP button,
        // the bindings column and the clear button all use this same string, so the prefix must
        // stay the same for all of them.
        const std::string Target = "action:" + Id;
        ActionListBox.push_back({Target, TranslateText(Label), MakeMapButton(Target)});
    }
}

// The list is cleared first, so without an actor it ends up empty. ShownBindingsRevision keeps its
// old value in that case.
void SQivVJBrowser::RebuildMappingList()
{
    MappingListBox.clear();
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    // Notes which state of the bindings the rows show, so a later change of the actor's revision
    // can be told apart from it.
    ShownBindingsRevision = A->BindingsRevision;
    // The table is ordered by the one case-folding comparison already (A to Z folded).
    for (const auto& [Source, Target] : A->Bindings) {
        // The raw source is kept next to the two display texts. It is the key for removal and for
        // the row's id, while the texts are translated and only shown.
        MappingListBox.push_back({Source, TranslateText(DescribeBindingSource(Source)),
                                  TranslateText("→  " + DescribeBindingTarget(Target))});
    }
}

// Two lines, MIDI first and then the last input of any type. A part that has not arrived yet shows
// "-", and without an actor the whole text is empty.
std::string SQivVJBrowser::GetLastInputText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return {};
    }
    const std::string Midi = A->LastMidiText.empty() ? "-" : A->LastMidiText;
    const std::string Input = A->LastInputSource.empty() ? "-" : DescribeBindingSource(A->LastInputSource);
    return TranslateText(Engine::Format("Último MIDI: %s\nÚltima entrada: %s", Midi.c_str(), Input.c_str()));
}

void SQivVJBrowser::ConfirmResetDefaultBindings()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // The actor is tested first, so no question appears when there is nothing to reset. The shared
    // pointer keeps the actor alive while the dialog waits for its answer.
    if (A && Engine::Shell::AskYesNo(DialogTitle, Translate("¿Borrar todos los mapeos y volver a los atajos por defecto?"))) {
        A->ResetDefaultBindings();
    }
}

// Works by target, while RemoveMappingRow below works by source. An action can have several
// bindings, and its clear button is meant for the whole set.
void SQivVJBrowser::RemoveActionBindings(const std::string& Target)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->RemoveTargetBindings(Target);
    }
}

void SQivVJBrowser::RemoveMappingRow(const std::string& Source)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->RemoveBinding(Source);
    }
}

void SQivVJBrowser::PaintActionRow(const FActionRowModel& Action, const std::string& ClearTip)
{
    // The row's target goes on the id stack, because each row uses the same "##clear" id for its
    // button.
    ImGui::PushID(Action.Target.c_str());
    ImGui::Dummy(ImVec2(0, 1));
    FRow Row({FSlot::Fill(0.55f), FSlot::Fill(0.45f, 4, 4), FSlot::Auto(42), FSlot::Auto(ClearButtonSize.x, 2)}, ClearButtonSize.y);
    ClippedText(Action.Label, Regular9(), QivPalette::LightText, Row.Place(0, LineHeight(Regular9())));
    // Looked up at each paint and not stored in the row, so a new or removed binding shows without
    // rebuilding the action list.
    ClippedText(TranslateText(DescribeTargetBindings(Action.Target)), Regular8(), QivPalette::DimText,
                Row.Place(1, LineHeight(Regular8())));
    NameItem("mapping:bound:" + Action.Target);
    Row.Place(2, 22);
    PaintMapButton(Action.Map);
    Row.Place(3, ClearButtonSize.y);
    if (ClearButton("##clear", ClearTip)) {
        RemoveActionBindings(Action.Target);
        RefocusBrowser();
    }
    // The target is still read after the click has been handled, so the row must survive
    // RemoveActionBindings. Rebuilding ActionListBox inside that call would leave Action dangling.
    NameItem("mapping:clear:" + Action.Target);
    ImGui::PopID();
}

// Returns whether the remove button was clicked and does not remove anything itself. Binding
// refers to an element of MappingListBox, and the caller is still walking that list.
bool SQivVJBrowser::PaintBindingRow(const FBindingRowModel& Binding, const std::string& RemoveTip)
{
    ImGui::PushID(Binding.Source.c_str());
    ImGui::Dummy(ImVec2(0, 1));
    FRow Row({FSlot::Fill(0.45f), FSlot::Fill(0.55f), FSlot::Auto(ClearButtonSize.x)}, ClearButtonSize.y);
    ClippedText(Binding.SourceText, Bold9(), QivPalette::Mapped, Row.Place(0, LineHeight(Bold9())));
    NameItem("mapping:source:" + Binding.Source);
    ClippedText(Binding.TargetText, Regular9(), QivPalette::LightText, Row.Place(1, LineHeight(Regular9())));
    Row.Place(2, ClearButtonSize.y);
    const bool bRemove = ClearButton("##remove", RemoveTip);
    NameItem("mapping:remove:" + Binding.Source);
    ImGui::PopID();
    return bRemove;
}

void SQivVJBrowser::PaintMappingTab()
{
    const float Frame = ImGui::GetFrameHeight();
    PaintSectionHeader("MIDI");
    ImGui::Dummy(ImVec2(0, 2));
    PaintLabeledRow(Literal("Dispositivo"), DeviceLabelWidth, Frame, [&](float Width) {
        PaintCombo("##midi_device", SettingsRows.MidiDevice, Width);
        NameItem("mapping:midi_device");
    });
    ImGui::Dummy(ImVec2(0, 4));
    Text(GetLastInputText(), Regular9(), QivPalette::LightText);
    NameItem("mapping:last_input");
    ImGui::Dummy(ImVec2(0, 4));
    // The wrap width is held at 1 or more, so a very narrow panel cannot give a zero or negative
    // width.
    Text(Literal("Elegí el dispositivo MIDI, tocá MAP al lado de un fader, toggle o acción y después mové el control: "
                              "nota o CC MIDI, botón o eje del joystick, o una tecla (con o sin Ctrl / Alt / Shift). Esc cancela. "
                              "Los CC y ejes mueven faders; las notas, botones y teclas disparan acciones."),
         Regular8(), QivPalette::DimText, std::max(ImGui::GetContentRegionAvail().x, 1.f));
    ImGui::Dummy(ImVec2(0, 8));

    PaintSectionHeader(Literal("ACCIONES"));
    const std::string& ClearTip = Literal("Borrar los mapeos de esta acción");
    // Only the rows in sight are laid out and looked up: one per scene makes the list long.
    ImGuiListClipper Actions;
    // The clipper works out which rows are visible from one row height, so all action rows must be
    // equally tall. A row that grew with its text would throw the scroll position off.
    Actions.Begin(int(ActionListBox.size()));
    while (Actions.Step()) {
        for (int Index = Actions.DisplayStart; Index < Actions.DisplayEnd; ++Index) {
            PaintActionRow(ActionListBox[size_t(Index)], ClearTip);
        }
    }
    Actions.End();

    ImGui::Dummy(ImVec2(0, 10));
    PaintSectionHeader(Literal("MAPEOS ACTUALES"));
    if (MappingListBox.empty()) {
        Text(Literal("Sin mapeos"), Regular9(), QivPalette::DimText);
        NameItem("mapping:none");
    }
    const std::string& RemoveTip = Literal("Quitar este mapeo");
    // A remove click rebuilds the list on the next frame; the rows painted now stay as they are.
    std::string Removed;
    ImGuiListClipper Bindings;
    Bindings.Begin(int(MappingListBox.size()));
    while (Bindings.Step()) {
        for (int Index = Bindings.DisplayStart; Index < Bindings.DisplayEnd; ++Index) {
            if (PaintBindingRow(MappingListBox[size_t(Index)], RemoveTip)) {
                // A copy of the key, not a reference into the list, so it stays valid if the list
                // is rebuilt. An empty string stands for "nothing clicked".
                Removed = MappingListBox[size_t(Index)].Source;
            }
        }
    }
    Bindings.End();
    // The removal waits until the clipper has ended, so the number of rows given to Begin holds
    // for the whole walk.
    if (!Removed.empty()) {
        RemoveMappingRow(Removed);
        RefocusBrowser();
    }

    ImGui::Dummy(ImVec2(0, 8));
    PaintButton("##reset_bindings", ResetBindingsButton);
    NameItem("mapping:reset");
}
