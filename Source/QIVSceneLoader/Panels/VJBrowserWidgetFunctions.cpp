// Function keys of control rows: their kind, the fx line under a row that shows the stored
// formula and its value of this frame, the right-click function menu and the formula editor.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"

#include <cmath>

namespace {

// Writes the result the way the kind applies it. Kinds that add to the control carry an explicit
// sign, the size factor carries a multiplication mark instead. A value of 12.4 reads "+12°" as a
// rotation, 0.85 reads "×0.85" as a size, and 0.5 reads "+0.50" for the other kinds.
std::string FormatFunctionValue(EFunctionKind Kind, double Value)
{
    switch (Kind) {
    case EFunctionKind::RotationDegrees:
        return Engine::Format("%+.0f°", Value);
    case EFunctionKind::SizeFactor:
        return Engine::Format("×%.2f", Value);
    default:
        return Engine::Format("%+.2f", Value);
    }
}

// Width of the editor's content. The popup adds EditorMargin on both sides, so its window is 620 +
// 2 * 12 = 644 wide.
constexpr float EditorWidth = 620.f;
constexpr float EditorMargin = 12.f;
constexpr float EditorBoxHeight = 64.f;
// Width of one example row in the submenu. The help text above the examples wraps at the same
// width.
constexpr float ExampleWidth = 520.f;

// OpenPopup and BeginPopup find each other by this id, so both calls must use the same constant.
// The leading ## keeps ImGui from showing it as text.
constexpr const char* FunctionMenuId = "##FunctionMenu";
constexpr const char* FunctionEditorId = "##FunctionEditor";

// Written by hand for the person typing a formula. A name or operator added to the evaluator does
// not appear here by itself.
constexpr const char* ReferenceText =
    "Tiempo: absTime.seconds, absTime.frame  ·  Audio: bass, mid, high, beat (0 a 1)  ·  math.pi, math.e\n"
    "math.sin cos tan asin acos atan atan2 sqrt exp log pow abs floor ceil fmod min max round  ·  clamp(v, a, b) "
    "lerp(a, b, t) smoothstep(a, b, x) remap(v, a1, b1, a2, b2) noise(x) rand(n)\n"
    "Operadores: + - * / // % ** < <= > >= == != and or not, \"a if condición else b\"";

// Refused when the active scene is no longer the one the editor was opened for: the formula
// would otherwise land in a scene the performer is not looking at.
constexpr const char* SceneChangedError = "La escena activa cambió: la función no se guardó";

} // namespace

// Decides how a function's result is applied, from the key's two-character prefix and the id after
// it. A "t:" key is a checkbox, a "p:" key is a parameter, and other keys are looked up among the
// current scene's controls. The prefixes and ids match in any letter case. Actor may be null: then
// just the prefixes and the parameter rules count, and other keys give AddToSlider.
EFunctionKind SQivVJBrowser::GetFunctionKind(const std::string& Key, ARezIvirActor* Actor)
{
    // The length test comes first because substr(2) throws on a key shorter than two characters. A
    // key of exactly two characters gives an empty id.
    const std::string Id = Key.size() >= 2 ? Key.substr(2) : std::string();
    if (Engine::StartsWithIgnoreCase(Key, "t:")) {
        return EFunctionKind::Checkbox;
    }
    if (Engine::StartsWithIgnoreCase(Key, "p:")) {
        // The transform parameters are settled by index before the hue test: 0 to 2 are positions,
        // 3 to 5 rotations, 6 the size. An index outside 0 to 6 falls through to the tests below
        // the switch.
        switch (ARezIvirActor::FindObjectTransformParam(Id)) {
        case 0:
        case 1:
        case 2:
            return EFunctionKind::PositionHeights;
        case 3:
        case 4:
        case 5:
            return EFunctionKind::RotationDegrees;
        case 6:
            return EFunctionKind::SizeFactor;
        default:
            break;
        }
        // Ids that contain "Hue" shift a colour, where 1 is a whole turn. HueSpeed contains the
        // word too but is excluded, so it is treated as a plain slider.
        const bool bHue = Engine::FindIgnoreCase(Id, "Hue") != std::string::npos && !Engine::EqualsIgnoreCase(Id, "HueSpeed");
        return bHue ? EFunctionKind::HueOffset : EFunctionKind::AddToSlider;
    }
    // The controls belong to the scene that is current now, so the same key can give another kind
    // after a scene change.
    const std::vector<FSceneControl>* Controls = Actor ? Actor->GetCurrentSceneControls() : nullptr;
    if (Controls) {
        for (const FSceneControl& Control : *Controls) {
            if (!Engine::EqualsIgnoreCase(Control.Id, Id)) {
                continue;
            }
            switch (EControlType(Control.Type)) {
            case EControlType::Bool:
                return EFunctionKind::Checkbox;
            case EControlType::Choice:
                return EFunctionKind::OptionIndex;
            default:
                // A narrow range reads as a slider offset; the walk goes on to a later control of that id.
                if (std::fabs(double(Control.Max) - double(Control.Min)) > 5.0) {
                    // The test is strict and takes the distance between the limits. A control from
                    // 0 to 10 has a range of 10 and reads in its own units, while one from 0 to 5
                    // does not pass.
                    return EFunctionKind::ControlUnits;
                }
                break;
            }
        }
    }
    return EFunctionKind::AddToSlider;
}

// The kind is worked out once and stored in the model, so a row keeps it until the row is made
// again. The formula and its value are looked up each time the fx line is asked for.
FFunctionStatusModel SQivVJBrowser::MakeFunctionStatusRow(const std::string& Key, const std::string& Label) const
{
    const std::shared_ptr<ARezIvirActor> A = OwnerActor.lock();
    return FFunctionStatusModel{Key, Label, GetFunctionKind(Key, A.get())};
}

// The one place that builds the fx line; the text and colour getters below both call it. The out
// values are reset first, so on false the text is empty and the colour is the accent. False means
// there is no actor or no formula stored for the key.
bool SQivVJBrowser::GetFunctionLine(const FFunctionStatusModel& Function, std::string& OutText, FLinearColor& OutColor) const
{
    OutText.clear();
    OutColor = QivPalette::Accent;
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return false;
    }
    const std::string Expression = A->GetSceneFunction(Function.Key);
    if (Expression.empty()) {
        return false;
    }
    // The value of this frame's evaluation, read, never computed here.
    double Value = 0.0;
    // The error is tested before the value, so a failed evaluation shows the red message and never
    // a number next to it.
    if (A->HasSceneFunctionError(Function.Key)) {
        OutColor = QivPalette::ErrorRed;
        OutText = Engine::Format("fx  %s   → resultado inválido (¿división por cero o raíz de negativo?)", Expression.c_str());
    } else if (A->GetSceneFunctionValue(Function.Key, Value)) {
        OutText = Engine::Format("fx  %s   → %s", Expression.c_str(), FormatFunctionValue(Function.Kind, Value).c_str());
    } else {
        // Neither an error nor a value is available, so the formula stands alone without the
        // arrow.
        OutText = "fx  " + Expression;
    }
    return true;
}

// Asks the actor directly and skips the formatting. The condition is the same one that makes
// GetFunctionLine return true: an actor and a formula that is not empty.
bool SQivVJBrowser::IsFunctionLineVisible(const FFunctionStatusModel& Function) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A && !A->GetSceneFunction(Function.Key).empty();
}

// The return value of GetFunctionLine can be ignored, because it sets the colour before its first
// exit. A row without a function gets the accent colour.
FLinearColor SQivVJBrowser::GetFunctionLineColor(const FFunctionStatusModel& Function) const
{
    std::string Text;
    FLinearColor Color;
    GetFunctionLine(Function, Text, Color);
    return Color;
}

// Gives an empty string when the row has no function, since GetFunctionLine clears the text before
// it tests anything.
std::string SQivVJBrowser::GetFunctionLineText(const FFunctionStatusModel& Function) const
{
    std::string Text;
    FLinearColor Color;
    GetFunctionLine(Function, Text, Color);
    return Text;
}

// One line of help for each kind, in the source language. The submenu and the editor both pass it
// through TranslateText when they paint it. A new kind without a case here gets the slider text,
// so the two must be kept in step.
std::string SQivVJBrowser::GetFunctionHelpText(EFunctionKind Kind)
{
    switch (Kind) {
    case EFunctionKind::HueOffset:
        return "Hue: se suma al slider; 1 = una vuelta completa de color.";
    case EFunctionKind::Checkbox:
        return "Casilla: queda prendida cuando casilla + función da 0.5 o más (las comparaciones dan 1 o 0).";
    case EFunctionKind::OptionIndex:
        return "Se suma al número de opción (0 = la primera).";
    case EFunctionKind::ControlUnits:
        return "Se suma al control, en sus mismas unidades.";
    case EFunctionKind::RotationDegrees:
        return "Giro en grados; se suma al slider (absTime.seconds * 50 = 50° por segundo). Ejes como TouchDesigner: X inclina, Y "
               "gira, Z rueda.";
    case EFunctionKind::PositionHeights:
        return "Posición en altos del objeto (1 = su alto); se suma al slider. X: izquierda/derecha, Y: abajo/arriba, Z: lejos/cerca.";
    case EFunctionKind::SizeFactor:
        return "Tamaño: la función multiplica (1 = igual; 0.85 a 1 = latido).";
    default:
        return "Se suma al slider (0 a 1, hasta 1.5). Para que mande solo la función, bajá el slider a 0.";
    }
}

// ---- Function menu ------------------------------------------------------------------------------

void SQivVJBrowser::OpenFunctionMenu(const std::string& Key, const std::string& Label, FVector2D ScreenPosition)
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    // Only the model is stored here. Its last field, bShown, starts false, which makes
    // PaintFunctionPopups open the ImGui popup when it next runs. A menu that was already open is
    // replaced, and the kind is settled now for the help text and the examples.
    FunctionMenu = FFunctionMenuModel{Key, Label, GetFunctionKind(Key, A.get()), ScreenPosition, false};
}

void SQivVJBrowser::CloseFunctionMenu()
{
    FunctionMenu.reset();
}

// Built anew for each painted frame, so the removal entry follows the stored formula. The list is
// returned by value: choosing an entry clears FunctionMenu while the painter is still walking the
// list, and the entries must outlive that.
std::vector<FFunctionMenuEntry> SQivVJBrowser::GetFunctionMenuEntries() const
{
    std::vector<FFunctionMenuEntry> Entries;
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A || !FunctionMenu) {
        return Entries;
    }
    Entries.push_back({EFunctionMenuAction::Reset, TranslateTextLiteral("Restaurar"),
                       TranslateTextLiteral("Vuelve al valor por defecto y quita la función")});
    Entries.push_back({EFunctionMenuAction::AddFunction, TranslateTextLiteral("Agregar función..."),
                       TranslateTextLiteral("Tipeá o pegá una función (absTime.seconds, math.sin, pow...)")});
    Entries.push_back({EFunctionMenuAction::Examples, TranslateTextLiteral("Lista de ejemplos de funciones"),
                       TranslateTextLiteral("Elegí una y queda aplicada (después se puede editar con Agregar función)")});
    // Removal is offered only when the key has a formula.
    if (!A->GetSceneFunction(FunctionMenu->Key).empty()) {
        Entries.push_back({EFunctionMenuAction::RemoveFunction, TranslateTextLiteral("Quitar función"),
                           TranslateTextLiteral("Deja el slider como está y quita la función")});
    }
    return Entries;
}

// Carries out a picked entry, then closes the menu and gives the focus back to the browser. The
// submenu entry is the exception and returns early. Without an actor or an open menu nothing
// happens.
void SQivVJBrowser::ChooseFunctionMenuEntry(EFunctionMenuAction Action)
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A || !FunctionMenu) {
        return;
    }
    const FFunctionMenuModel Menu = *FunctionMenu;
    std::string Error;
    switch (Action) {
    case EFunctionMenuAction::Reset:
        A->RemoveSceneFunction(Menu.Key);
        break;
    case EFunctionMenuAction::AddFunction:
        // The editor opens on the next frame, where the menu was, once the menu has gone.
        PendingFunctionKey = Menu.Key;
        PendingFunctionLabel = Menu.Label;
        PendingFunctionPos = Menu.Position;
        // Marks the three fields above as a request. The editor's model is not created here, since
        // this runs while the menu popup is still being painted.
        bPendingFunctionEditor = true;
        break;
    case EFunctionMenuAction::Examples:
        return;   // a submenu: the menu stays open
    case EFunctionMenuAction::RemoveFunction:
        // An empty formula is how a function is taken off a key: GetSceneFunction giving an empty
        // string is what this class reads as "no function". Error is needed for the call but is
        // not shown, as the menu has no place for it.
        A->SetSceneFunction(Menu.Key, std::string(), Error, true);
        break;
    }
    CloseFunctionMenu();
    RefocusBrowser();
}

// ---- Formula editor -----------------------------------------------------------------------------

void SQivVJBrowser::BuildFunctionEditor()
{
    FunctionApplyButton = MakePopupButton(TranslateTextLiteral("Aplicar (Enter)"), true, [this] {
        // A refused formula leaves the editor open, its box taking the keys again to fix the text.
        if (!ApplyFunctionEditor() && FunctionEditor) {
            // ApplyFunctionEditor also returns false when no editor is open, so the condition
            // checks FunctionEditor before this write reaches into it.
            FunctionEditor->bFocusBox = true;
        }
    });
    FunctionCancelButton = MakePopupButton(TranslateTextLiteral("Cancelar"), false, [this] { CancelFunctionEditor(); });
}

void SQivVJBrowser::OpenFunctionEditor(const std::string& Key, const std::string& Label, FVector2D ScreenPosition)
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    FFunctionEditorModel Editor;
    Editor.Key = Key;
    Editor.Label = Label;
    // The scene's name is kept so that ApplyFunctionEditor can tell whether the active scene
    // changed while the text was being edited.
    Editor.Scene = A->GetActivePresetName();
    Editor.Kind = GetFunctionKind(Key, A.get());
    Editor.Position = ScreenPosition;
    // Editing starts from the stored formula, or from an empty box when the key has none. The text
    // is a working copy, and the actor sees it only on apply.
    Editor.Text = A->GetSceneFunction(Key);
    FunctionEditor = std::move(Editor);
}

// Stores the edited formula and closes the editor. It returns true only when the actor accepted
// the text. On a refusal the model stays with its text and an error message, which the painter
// shows under the box.
bool SQivVJBrowser::ApplyFunctionEditor()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A || !FunctionEditor) {
        return false;
    }
    FFunctionEditorModel& Editor = *FunctionEditor;
    // Checked before anything is stored. If the editor was opened in scene A and scene B is active
    // now, the formula is refused and the text stays in the box.
    if (!Engine::EqualsIgnoreCase(A->GetActivePresetName(), Editor.Scene)) {
        Editor.Error = TranslateTextLiteral(SceneChangedError);
        return false;
    }
    std::string Error;
    if (!A->SetSceneFunction(Editor.Key, Editor.Text, Error, true)) {
        Editor.Error = TranslateText(Error);
        return false;
    }
    // This destroys the model, so the Editor reference above is dangling from here on and must not
    // be used again.
    FunctionEditor.reset();
    RefocusBrowser();
    return true;
}

// Drops the working copy. Nothing was sent to the actor, so the stored formula stays as it was.
void SQivVJBrowser::CancelFunctionEditor()
{
    FunctionEditor.reset();
    RefocusBrowser();
}

FButtonModel SQivVJBrowser::MakePopupButton(std::string Label, bool bAccent, std::function<void()> OnClick)
{
    return FButtonModel{std::move(Label), std::move(OnClick), {}, bAccent};
}

void SQivVJBrowser::ClickPopupButton(const FButtonModel& Button)
{
    // Calling an empty std::function throws, so a button without a callback is skipped.
    if (Button.OnClick) {
        Button.OnClick();
    }
}

// ---- Painting -----------------------------------------------------------------------------------

void SQivVJBrowser::PaintFunctionRow(const FFunctionStatusModel& Function, const std::function<void()>& PaintRow)
{
    // The group joins the row and its fx line into one item, so a single press test after EndGroup
    // covers both.
    ImGui::BeginGroup();
    PaintRow();
    PaintFunctionLine(Function);
    ImGui::EndGroup();
    // A right press on the row or its fx line opens the menu; left presses stay with the row.
    if (Engine::Ui::IsItemRightPressed()) {
        const ImVec2 Mouse = ImGui::GetIO().MousePos;
        // This only fills the menu model. The popup is opened and painted in PaintFunctionPopups,
        // so both ImGui calls happen under the same id stack and not under the ids of this row.
        OpenFunctionMenu(Function.Key, Function.Label, FVector2D(Mouse.x, Mouse.y));
    }
}

// Paints the menu and the editor from their models. Each model exists while its popup is wanted,
// and bShown tells whether ImGui has shown it yet. That flag separates a popup that still has to
// open from one the user has dismissed.
void SQivVJBrowser::PaintFunctionPopups()
{
    using namespace Engine::Ui;
    const FFont Regular8 = MakeFont(8, false);
    const FFont Regular9 = MakeFont(9, false);
    const FFont Regular10 = MakeFont(10, false);
    const FFont Bold9 = MakeFont(9, true);
    const FFont Bold11 = MakeFont(11, true);

    if (FunctionMenu) {
        // OpenPopup is called only until the popup has been shown. Calling it on later frames
        // would bring the menu back after a click elsewhere had closed it.
        if (!FunctionMenu->bShown) {
            ImGui::OpenPopup(FunctionMenuId);
        }
        ImGui::SetNextWindowPos(ImVec2(float(FunctionMenu->Position.X), float(FunctionMenu->Position.Y)), ImGuiCond_Appearing);
        // The background colour is needed only while BeginPopup runs. It is popped at once, before
        // the result is tested, so the style stack stays balanced on both paths.
        ImGui::PushStyleColor(ImGuiCol_PopupBg, PackColor(MenuBrush));
        const bool bOpen = ImGui::BeginPopup(FunctionMenuId);
        ImGui::PopStyleColor();
        if (!bOpen) {
            if (FunctionMenu->bShown) {
                CloseFunctionMenu();   // dismissed by a click elsewhere
            }
        } else {
            FunctionMenu->bShown = true;
            // A copy, because a chosen entry resets FunctionMenu in the middle of the loop. The
            // examples entry comes after the first two and still reads the kind and the key.
            const FFunctionMenuModel Menu = *FunctionMenu;
            Text(TranslateText(Menu.Label), Bold9, QivPalette::Accent);
            NameItem("fxmenu:title");
            ImGui::Separator();
            for (const FFunctionMenuEntry& Entry : GetFunctionMenuEntries()) {
                PushFont(Regular9);
                if (Entry.Action == EFunctionMenuAction::Examples) {
                    // Position and width are taken before BeginMenu. Once the submenu is open, the
                    // cursor and the available width are those of the submenu's window.
                    const ImVec2 At = ImGui::GetCursorScreenPos();
                    const float RowWidth = ImGui::GetContentRegionAvail().x;
                    const bool bSub = ImGui::BeginMenu(Entry.Label.c_str());
                    // The font is popped right after the entry's label is drawn, on both outcomes.
                    // The submenu's texts are each given their own font.
                    PopFont();
                    // An open submenu is the current window now: the entry's own rectangle is named by hand.
                    NameRect("fxmenu:examples", FRect{At.x, At.y, RowWidth, LineHeight(Regular9)});
                    if (!bSub) {
                        ItemTooltip([&] { return Entry.Tooltip; });
                    } else {
                        Text(TranslateText(GetFunctionHelpText(Menu.Kind)), Regular8, QivPalette::DimText, ExampleWidth);
                        // Counts through all groups without starting over, so ids and item names
                        // stay unique. If the first group has 3 examples they are 0 to 2, and the
                        // second group starts at 3.
                        int32_t Number = 0;
                        for (const FFunctionExampleGroup& Group : GetFunctionExamples(Menu.Kind)) {
                            ImGui::Separator();
                            Text(TranslateText(Group.Heading), Bold9, QivPalette::Accent);
                            for (const FFunctionExample& Example : Group.Examples) {
                                ImGui::PushID(Number);
                                const ImVec2 At = ImGui::GetCursorScreenPos();
                                const float Height = LineHeight(Bold9) + LineHeight(Regular8) + 6;
                                // The selectable has no visible label and reserves the click area
                                // for two lines of text. The label and formula are then drawn on
                                // top of it by moving the cursor back.
                                const bool bPicked = ImGui::Selectable("##example", false, 0, ImVec2(ExampleWidth, Height));
                                NameItem("fxmenu:example:" + std::to_string(Number));
                                ImGui::SetCursorScreenPos(ImVec2(At.x + 2, At.y + 2));
                                Text(TranslateText(Example.Label), Bold9, QivPalette::LightText);
                                ImGui::SetCursorScreenPos(ImVec2(At.x + 2, At.y + 2 + LineHeight(Bold9)));
                                Text(Example.Formula, Regular8, QivPalette::DimText, ExampleWidth - 4);
                                // Puts the cursor under the whole row with a gap of 2, wherever
                                // the two texts left it.
                                ImGui::SetCursorScreenPos(ImVec2(At.x, At.y + Height + 2));
                                ImGui::PopID();
                                ++Number;
                                if (bPicked) {
                                    ChooseFunctionExample(Menu.Key, Example);
                                    // Called from inside the submenu, this closes the menu above
                                    // it too.
                                    ImGui::CloseCurrentPopup();
                                }
                            }
                        }
                        ImGui::EndMenu();
                    }
                    continue;
                }
                const bool bChosen = ImGui::MenuItem(Entry.Label.c_str());
                PopFont();
                NameItem("fxmenu:" + std::to_string(int(Entry.Action)));
                ItemTooltip([&] { return Entry.Tooltip; });
                if (bChosen) {
                    ChooseFunctionMenuEntry(Entry.Action);
                    ImGui::CloseCurrentPopup();
                }
            }
            // EndPopup belongs only to a BeginPopup that returned true, which is why it sits in
            // this branch.
            ImGui::EndPopup();
        }
    }

    if (FunctionEditor) {
        if (!FunctionEditor->bShown) {
            ImGui::OpenPopup(FunctionEditorId);
        }
        ImGui::SetNextWindowPos(ImVec2(float(FunctionEditor->Position.X), float(FunctionEditor->Position.Y)), ImGuiCond_Appearing);
        // The height of 0 lets the popup fit its content, so it grows when an error message
        // appears.
        ImGui::SetNextWindowSize(ImVec2(EditorWidth + 2 * EditorMargin, 0));
        ImGui::PushStyleColor(ImGuiCol_PopupBg, PackColor(MenuBrush));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(EditorMargin, EditorMargin));
        const bool bOpen = ImGui::BeginPopup(FunctionEditorId);
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
        if (!bOpen) {
            if (FunctionEditor->bShown) {
                // The unsaved text is lost with the model, as with the cancel button.
                FunctionEditor.reset();   // dismissed by a click elsewhere
            }
            return;
        }
        FFunctionEditorModel& Editor = *FunctionEditor;
        // Read before bShown is set, so it is true on the first painted frame only. It gives the
        // formula box the keyboard focus when the editor opens.
        const bool bFirst = !Editor.bShown;
        Editor.bShown = true;
        NameRect("fxeditor", FRect{ImGui::GetWindowPos().x, ImGui::GetWindowPos().y, ImGui::GetWindowSize().x, ImGui::GetWindowSize().y});
        Text(Engine::Format("Función: %s", Editor.Label.c_str()), Bold11, QivPalette::Accent);
        ImGui::Dummy(ImVec2(0, 2));
        Text(TranslateText(GetFunctionHelpText(Editor.Kind)), Regular8, QivPalette::DimText, EditorWidth);
        ImGui::Dummy(ImVec2(0, 6));
        const bool bEnter = MultilineTextField("##formula", Editor.Text, TranslateTextLiteral("ej: math.sin(absTime.seconds * 0.5) * 30"),
                                               ImVec2(EditorWidth, EditorBoxHeight), Regular10, bFirst || Editor.bFocusBox);
        // The focus request lasts one frame. Left set, it would ask for the focus again on each
        // frame.
        Editor.bFocusBox = false;
        NameItem("fxeditor:box");
        ImGui::Dummy(ImVec2(0, 6));
        Text(Editor.Error, Regular9, QivPalette::ErrorRed, EditorWidth);
        NameItem("fxeditor:error");
        ImGui::Dummy(ImVec2(0, 4));
        Text(ReferenceText, Regular8, QivPalette::DimText, EditorWidth);
        ImGui::Dummy(ImVec2(0, 6));

        const FButtonStyle Accent = ButtonStyle(QivPalette::Accent);
        const FButtonStyle Plain = ButtonStyle(QivPalette::Idle);
        // The total width of both buttons with the gap of 6 that SameLine uses below. With buttons
        // of 100 and 70 it is 176, and the cursor moves 620 - 176 = 444 to the right to align them
        // with the box's edge.
        const float ButtonsWidth =
            ButtonSize(FunctionApplyButton.Label, Accent).x + 6 + ButtonSize(FunctionCancelButton.Label, Plain).x;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(EditorWidth - ButtonsWidth, 0.f));
        // The button comes first in the expression on purpose. With bEnter in front, the short
        // circuit would skip drawing the button on the frame Enter is pressed.
        const bool bApply = Button("##apply", FunctionApplyButton.Label, Accent) || bEnter;
        NameItem("fxeditor:apply");
        ImGui::SameLine(0, 6);
        const bool bCancel = Button("##cancel", FunctionCancelButton.Label, Plain);
        NameItem("fxeditor:cancel");
        // Enter and a click on the button take the same path, and apply wins over cancel. The
        // callback may reset FunctionEditor, so Editor must not be read after this point.
        if (bApply) {
            ClickPopupButton(FunctionApplyButton);
        } else if (bCancel) {
            ClickPopupButton(FunctionCancelButton);
        }
        // An empty model means that applying or cancelling ended the editor. The ImGui popup has
        // to be closed as well, still between BeginPopup and EndPopup.
        if (!FunctionEditor) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}
