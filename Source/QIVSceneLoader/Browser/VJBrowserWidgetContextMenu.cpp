// The scene context menu: a header naming the scene and nine commands for it. A click closes the
// menu first, then acts on the scene the menu was opened on, then gives the focus back.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"

#include <algorithm>

using namespace Engine::Ui;

namespace {

// Kept free on all four sides, so PaintContextMenu takes it twice from the width and adds it twice
// to the height.
constexpr float MenuPadding = 4.f;

FFont Regular10() { return SQivVJBrowser::MakeFont(10, false); }
FFont Bold10() { return SQivVJBrowser::MakeFont(10, true); }

} // namespace

// Refills ContextMenuItems, whose order is the order on screen. No entry stores an actor or a
// preset index: both are passed in when a label is asked for or a click lands, so one list serves
// whichever scene the menu is opened on.
void SQivVJBrowser::BuildContextMenu()
{
    Regular10();
    Bold10();
    const auto Item = [](const char* Label, std::function<void(ARezIvirActor&, int32_t)> Action) {
        FContextMenuItem Made;
        // Entry texts are translated once here and stored, unlike the header, which is translated
        // on each call.
        Made.Label = TranslateTextLiteral(Label);
        Made.Action = std::move(Action);
        return Made;
    };
    // Label is the form shown without an actor; OtherLabel while the test holds.
    const auto Switching = [&Item](const char* Label, const char* OtherLabel,
                                   std::function<bool(const ARezIvirActor&, int32_t)> ShowsOther,
                                   std::function<void(ARezIvirActor&, int32_t)> Action) {
        FContextMenuItem Made = Item(Label, std::move(Action));
        Made.OtherLabel = TranslateTextLiteral(OtherLabel);
        Made.ShowsOtherLabel = std::move(ShowsOther);
        return Made;
    };

    // Emptied first, so a second call replaces the entries instead of doubling them.
    ContextMenuItems.clear();
    ContextMenuItems.push_back(Item("Activar", [](ARezIvirActor& A, int32_t I) { A.SelectPreset(I); }));
    ContextMenuItems.push_back(Item("Resetear escena (valores de fábrica)", [](ARezIvirActor& A, int32_t I) { A.ResetScene(I); }));
    // The test and the action read the same flag, and the action writes its opposite at click
    // time. A scene that shows the object reads "Quitar", and the click then passes false.
    ContextMenuItems.push_back(Switching(
        "Permitir Objeto 3D en esta escena", "Quitar Objeto 3D de esta escena",
        [](const ARezIvirActor& A, int32_t I) { return A.IsObjectShownInScene(I); },
        [](ARezIvirActor& A, int32_t I) { A.SetObjectShownInScene(I, !A.IsObjectShownInScene(I)); }));
    // Only the wording switches here: both forms call EditScene with the same index.
    ContextMenuItems.push_back(Switching(
        "Editar escena en Unreal", "Editar una copia en Unreal", [](const ARezIvirActor& A, int32_t I) { return A.IsReadOnlyPreset(I); },
        [](ARezIvirActor& A, int32_t I) { A.EditScene(I); }));
    ContextMenuItems.push_back(Item("Duplicar escena (copia editable)", [](ARezIvirActor& A, int32_t I) { A.DuplicateScene(I); }));
    // The index is ignored by this action, yet ClickContextMenuItem still needs one other than -1
    // to run it.
    ContextMenuItems.push_back(Item("Crear nueva escena en Unreal", [](ARezIvirActor& A, int32_t) { A.CreateNewScene(); }));
    ContextMenuItems.push_back(Item("Exportar escena...", [](ARezIvirActor& A, int32_t I) { A.ExportSceneToFile(I, {}); }));
    FContextMenuItem ShowFile =
        Item("Mostrar archivo en la carpeta", [](ARezIvirActor& A, int32_t I) { A.ShowInFileExplorer(A.GetScenePath(I)); });
    // Read by IsContextMenuItemVisible: a preset that fails IsScenePreset gets eight entries
    // instead of nine.
    ShowFile.bSceneFilesOnly = true;
    ContextMenuItems.push_back(std::move(ShowFile));
    ContextMenuItems.push_back(Switching(
        "Eliminar escena (incorporada: se oculta)", "Eliminar escena (a la papelera)",
        [](const ARezIvirActor& A, int32_t I) { return A.IsScenePreset(I); },
        [](ARezIvirActor& A, int32_t I) { A.DeleteOrHideScene(I); }));
}

// Returns an empty string when there is no actor, the menu is closed (index -1) or the index lies
// past the end of the preset list. The number shown counts from 1, so index 2 named Foo gives "3
// Foo".
std::string SQivVJBrowser::GetContextMenuHeader() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A || ContextMenuIndex < 0 || ContextMenuIndex >= int32_t(A->Presets.size())) {
        return {};
    }
    return TranslateText(Engine::Format("%d  %s", ContextMenuIndex + 1, A->Presets[size_t(ContextMenuIndex)].Name.c_str()));
}

std::string SQivVJBrowser::GetContextMenuItemLabel(const FContextMenuItem& Item) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // The order of the tests matters: the actor must exist before it is dereferenced, and a plain
    // entry has an empty ShowsOtherLabel, which would throw if called. Both cases fall back to
    // Label.
    return A && Item.ShowsOtherLabel && Item.ShowsOtherLabel(*A, ContextMenuIndex) ? Item.OtherLabel : Item.Label;
}

bool SQivVJBrowser::IsContextMenuItemVisible(const FContextMenuItem& Item) const
{
    if (!Item.bSceneFilesOnly) {
        return true;
    }
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // Without an actor the file entry stays hidden, while entries without the flag are still
    // listed.
    return A && A->IsScenePreset(ContextMenuIndex);
}

void SQivVJBrowser::ClickContextMenuItem(const FContextMenuItem& Item)
{
    // Copied before the reset below, because the action needs the scene's index and the member
    // already reads -1 while the action runs.
    const int32_t Index = ContextMenuIndex;
    ContextMenuIndex = -1;
    // The local shared_ptr keeps the actor alive until the action returns. With no actor, no index
    // or no action, the click still closes the menu and refocuses.
    if (const std::shared_ptr<ARezIvirActor> A = Actor(); A && Index != -1 && Item.Action) {
        Item.Action(*A, Index);
    }
    RefocusBrowser();
}

void SQivVJBrowser::PaintContextMenu(const FRect& Slot)
{
    // The slot is 280 x 250; the menu grows below it when its entries need more (the corner's
    // clamping leaves 360 for it).
    const float ItemHeight = LineHeight(Regular10()) + 2 * FlatButtonStyle.Padding.y;
    // Uses the same test as the drawing loop, so the height reserved matches the rows drawn.
    const size_t Shown = size_t(std::count_if(ContextMenuItems.begin(), ContextMenuItems.end(),
                                              [this](const FContextMenuItem& Item) { return IsContextMenuItemVisible(Item); }));
    FRect Canvas = Slot;
    // The 12 is the header's extra height, added again to Y below; keep the two equal. With a bold
    // line of 14, items of 30 and nine shown, this is 8 + 14 + 12 + 270 = 304, which beats a slot
    // of 250.
    Canvas.Height = std::max(Slot.Height, 2 * MenuPadding + LineHeight(Bold10()) + 12 + float(Shown) * ItemHeight);
    if (BeginLayer("##BrowserMenuCanvas", Canvas, MenuBrush)) {
        NameRect("context_menu", Canvas);
        const float Width = Canvas.Width - 2 * MenuPadding;
        float Y = Canvas.Y + MenuPadding;
        const float X = Canvas.X + MenuPadding;
        ImGui::SetCursorScreenPos(ImVec2(X + 10, Y + 6));
        ClippedText(GetContextMenuHeader(), Bold10(), QivPalette::Accent, Width - 20);
        Y += LineHeight(Bold10()) + 12;

        // Points into ContextMenuItems, so the list must not be rebuilt between the click and the
        // call after the loop.
        const FContextMenuItem* Clicked = nullptr;
        for (size_t K = 0; K < ContextMenuItems.size(); ++K) {
            const FContextMenuItem& Item = ContextMenuItems[K];
            if (!IsContextMenuItemVisible(Item)) {
                continue;
            }
            // The id is the position in the full list, so a hidden entry does not shift the ids or
            // names of those after it.
            ImGui::PushID(int(K));
            ImGui::SetCursorScreenPos(ImVec2(X, Y));
            if (ImGui::InvisibleButton("##item", ImVec2(Width, ItemHeight))) {
                Clicked = &Item;
            }
            // Active is tested before hovered because a pressed item is normally hovered too, and
            // the pressed colour has to win. A state without its own colour uses the plain one.
            const FLinearColor Fill = ImGui::IsItemActive()    ? FlatButtonStyle.PressedColor.value_or(FlatButtonStyle.Color)
                                      : ImGui::IsItemHovered() ? FlatButtonStyle.HoveredColor.value_or(FlatButtonStyle.Color)
                                                               : FlatButtonStyle.Color;
            FillRect(FRect{X, Y, Width, ItemHeight}, Fill);
            NameItem("menu:" + std::to_string(K));
            ImGui::SetCursorScreenPos(ImVec2(X + FlatButtonStyle.Padding.x, Y + FlatButtonStyle.Padding.y));
            ClippedText(GetContextMenuItemLabel(Item), Regular10(), QivPalette::LightText, Width - 2 * FlatButtonStyle.Padding.x);
            ImGui::PopID();
            Y += ItemHeight;
        }
        // Acted on once the items are drawn: the action may run a dialog and change the scene list.
        if (Clicked) {
            ClickContextMenuItem(*Clicked);
        }
    }
    // Stands outside the if, so the layer is closed even when BeginLayer returns false.
    EndLayer();
}
