// The Scenes tab: the library's buttons, the scenes folder, and a list with a row per extra scene
// folder and a row per preset with its own commands. Only the rows in view are drawn.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"

#include <algorithm>
#include <filesystem>

using namespace Engine::Ui;

namespace {

namespace fs = std::filesystem;

// The order here is the order of the buttons in a preset row. PaintScenesTab puts entry K in slot
// K + 2 and uses K in the recorded item name, so moving an entry moves both.
constexpr ESceneRowAction RowActions[] = {ESceneRowAction::Activate, ESceneRowAction::Edit, ESceneRowAction::Export,
                                          ESceneRowAction::DeleteOrHide};

FFont Regular7() { return SQivVJBrowser::MakeFont(7, false); }
FFont Regular8() { return SQivVJBrowser::MakeFont(8, false); }
FFont Bold9() { return SQivVJBrowser::MakeFont(9, true); }

} // namespace

void SQivVJBrowser::BuildScenesTab()
{
    Regular7();
    Regular8();
    Bold9();
    // Every command resolves the actor first; the button gives the focus back.
    const auto OnActor = [this](void (*Command)(ARezIvirActor&)) {
        // Command is a plain function pointer, so only lambdas without captures can be passed to
        // OnActor. The actor is looked up at the click and not at build time, and the shared
        // pointer keeps it alive until the command returns. Without an actor the click does
        // nothing.
        return [this, Command] {
            if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
                Command(*A);
            }
        };
    };
    // PaintButtonFlow names these by position, so "scenes_button:0" is the import button and
    // "scenes_button:3" the restore one. Inserting a button in the middle shifts the names after
    // it.
    ScenesTabButtons = {
        MakeButton(TranslateTextLiteral("Importar escena..."), OnActor([](ARezIvirActor& A) { A.ImportScenes(); }), {}, true),
        MakeButton(TranslateTextLiteral("Abrir carpeta"), OnActor([](ARezIvirActor& A) { A.OpenScenesFolder(); }), {}, false),
        MakeButton(TranslateTextLiteral("Recargar"), OnActor([](ARezIvirActor& A) { A.RefreshSceneList(); }), {}, false),
        MakeButton(TranslateTextLiteral("Restaurar incorporadas"), OnActor([](ARezIvirActor& A) { A.RestoreBuiltInScenes(); }),
                   [this] {
                       // Asked again through the actor whenever the state is needed, so the button
                       // follows HiddenScenes without a rebuild of the tab.
                       const std::shared_ptr<ARezIvirActor> A = Actor();
                       return A && !A->HiddenScenes.empty();
                   },
                   false),
    };
    SceneFolderButtons = {
        MakeButton(TranslateTextLiteral("Cambiar carpeta..."), OnActor([](ARezIvirActor& A) { A.ChooseScenesFolder(); }), {}, false),
        MakeButton(TranslateTextLiteral("Usar la carpeta por defecto"), OnActor([](ARezIvirActor& A) { A.ResetScenesFolder(); }),
                   [this] {
                       // An empty ScenesFolder stands for the default folder, the same test
                       // GetScenesFolderText uses for "(por defecto)". There is nothing to reset
                       // then.
                       const std::shared_ptr<ARezIvirActor> A = Actor();
                       return A && !A->ScenesFolder.empty();
                   },
                   false),
        MakeButton(TranslateTextLiteral("Agregar otra carpeta..."), OnActor([](ARezIvirActor& A) { A.AddSceneFolder(); }), {}, false),
    };
    // Translated once and kept, because the painting code measures and draws these labels for the
    // rows on each frame.
    SceneTexts.Activate = TranslateTextLiteral("Activar");
    SceneTexts.Edit = TranslateTextLiteral("Editar");
    SceneTexts.Export = TranslateTextLiteral("Exportar");
    SceneTexts.Delete = TranslateTextLiteral("Eliminar");
    SceneTexts.Hide = TranslateTextLiteral("Ocultar");
    SceneTexts.BuiltIn = TranslateTextLiteral("Incorporada");
    SceneTexts.Open = TranslateTextLiteral("Abrir");
    SceneTexts.Remove = TranslateTextLiteral("Quitar");
}

// Takes a snapshot of the actor's folders and presets for the painter. The rows hold preset
// indices, so they match the actor only until its presets change, and this has to run again after
// that.
void SQivVJBrowser::RebuildSceneFolderList()
{
    // Cleared before the actor is looked up, so that without an actor the tab shows no rows
    // instead of old ones.
    SceneFolderList.clear();
    ScenePresetList.clear();
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    for (const std::string& Folder : A->ExtraSceneFolders) {
        // The overload with an error code does not throw. A folder that can't be queried simply
        // gives false and is shown as not found.
        std::error_code Error;
        SceneFolderList.push_back({Folder, fs::is_directory(Folder, Error)});
    }
    // Every preset: the grid's search and pack filter do not apply here.
    ScenePresetList.reserve(A->Presets.size());
    for (int32_t I = 0; I < int32_t(A->Presets.size()); ++I) {
        // Whether the preset is a scene file is stored with the row, since it decides the detail
        // text and the choice between delete and hide on each paint.
        ScenePresetList.push_back({I, A->IsScenePreset(I)});
    }
}

std::string SQivVJBrowser::GetScenesFolderText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return {};
    }
    // Made absolute for display only. The "(por defecto)" mark below depends on the stored setting
    // being empty, not on this path.
    const std::string Folder = Engine::Paths::MakeAbsolute(A->GetScenesFolder()).string();
    return TranslateText(Engine::Format(
        "Carpeta de escenas%s: %s\nAhí se guardan las escenas nuevas, las copias y las importadas (Importar escena copia los "
        "archivos). Con \"Agregar otra carpeta\" las escenas se leen desde donde están, sin copiarlas. Las repetidas (mismo "
        "contenido) se cargan una sola vez.",
        A->ScenesFolder.empty() ? " (por defecto)" : "", Folder.c_str()));
}

// The folder is shown as stored: "Carpeta extra: Shows" when it was found, "Carpeta extra: Shows
// (no se encuentra)" when it was not.
std::string SQivVJBrowser::GetExtraFolderRowText(const FExtraFolderRow& Row) const
{
    return TranslateText(Engine::Format("Carpeta extra: %s%s", Row.Folder.c_str(), Row.bExists ? "" : "  (no se encuentra)"));
}

std::string SQivVJBrowser::GetScenePresetRowName(const FScenePresetRow& Row) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // A row can be older than the preset list. With 5 presets left, a row that still holds index 5
    // gets an empty name instead of reading past the end.
    if (!A || Row.PresetIndex < 0 || Row.PresetIndex >= int32_t(A->Presets.size())) {
        return {};
    }
    return TranslateText(A->Presets[size_t(Row.PresetIndex)].Name);
}

std::string SQivVJBrowser::GetScenePresetRowDetail(const FScenePresetRow& Row) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // Only rows marked as scene files ask for a path, and just the file name is shown, without its
    // folder.
    if (Row.bSceneFile && A) {
        return fs::path(A->GetScenePath(Row.PresetIndex)).filename().string();
    }
    return SceneTexts.BuiltIn;
}

// The row matters only for DeleteOrHide. PaintScenesTab relies on this when it measures the other
// labels with an empty row.
std::string SQivVJBrowser::GetScenePresetRowLabel(const FScenePresetRow& Row, ESceneRowAction Action) const
{
    switch (Action) {
    case ESceneRowAction::Activate: return SceneTexts.Activate;
    case ESceneRowAction::Edit: return SceneTexts.Edit;
    case ESceneRowAction::Export: return SceneTexts.Export;
    case ESceneRowAction::DeleteOrHide: return Row.bSceneFile ? SceneTexts.Delete : SceneTexts.Hide;
    }
    // Reached only by a value outside the four cases. The switch has no default, so a compiler can
    // warn when an action is added but not handled.
    return {};
}

void SQivVJBrowser::ClickScenePresetRow(const FScenePresetRow& Row, ESceneRowAction Action)
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // Activation goes through the widget's own ActivateScene, the other three straight to the
    // actor. The row's stored index is passed on, so the list must still match the actor's
    // presets.
    if (A) {
        switch (Action) {
        case ESceneRowAction::Activate: ActivateScene(Row.PresetIndex); break;
        case ESceneRowAction::Edit: A->EditScene(Row.PresetIndex); break;
        case ESceneRowAction::Export: A->ExportSceneToFile(Row.PresetIndex, {}); break;
        case ESceneRowAction::DeleteOrHide: A->DeleteOrHideScene(Row.PresetIndex); break;
        }
    }
    // Outside the actor check, so the focus goes back to the browser even when no command ran.
    RefocusBrowser();
}

void SQivVJBrowser::OpenExtraFolder(const FExtraFolderRow& Row)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->ShowInFileExplorer(Row.Folder);
    }
    RefocusBrowser();
}

void SQivVJBrowser::RemoveExtraFolder(const FExtraFolderRow& Row)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->RemoveSceneFolder(Row.Folder);
    }
    RefocusBrowser();
}

// ---- Painting ---------------------------------------------------------------------------------

void SQivVJBrowser::PaintScenesTab()
{
    // The same style is used to measure and to paint the buttons, which keeps the slots and the
    // drawn buttons the same size.
    const FButtonStyle Plain = ButtonStyle(QivPalette::Idle);
    const float Width = ImGui::GetContentRegionAvail().x;
    // A wrapping row of buttons, each named "<Name>:<i>".
    const auto PaintButtonFlow = [&](const char* Name, const std::vector<FButtonModel>& Buttons) {
        FWrapFlow Flow(ImVec2(4, 4));
        // Both flows number their buttons from 0 and share the id "##button". The name pushed here
        // keeps button 0 of one flow apart from button 0 of the other.
        ImGui::PushID(Name);
        for (size_t I = 0; I < Buttons.size(); ++I) {
            // The flow needs the size before the button is drawn, to decide whether it still fits
            // on the line.
            Flow.Place(ButtonSize(Buttons[I].Label, Plain));
            ImGui::PushID(int(I));
            PaintButton("##button", Buttons[I]);
            ImGui::PopID();
            NameItem(std::string(Name) + ":" + std::to_string(I));
        }
        ImGui::PopID();
    };
    PaintButtonFlow("scenes_button", ScenesTabButtons);
    ImGui::Dummy(ImVec2(0, 6));
    Text(GetScenesFolderText(), Regular8(), QivPalette::DimText, Width);
    ImGui::Dummy(ImVec2(0, 6));
    PaintButtonFlow("folder_button", SceneFolderButtons);
    ImGui::Dummy(ImVec2(0, 6));

    const float ButtonHeight = ButtonSize("A", Plain).y;
    const auto RowButton = [&](const char* Id, const std::string& Label) {
        return Button(Id, Label, Plain, {0, 0}, true);
    };

    // Extra folders: few, drawn whole.
    const float FolderRowHeight = std::max(LineHeight(Regular8()), ButtonHeight) + 6;
    for (size_t I = 0; I < SceneFolderList.size(); ++I) {
        const FExtraFolderRow& Row = SceneFolderList[I];
        ImGui::PushID(int(I));
        ImGui::Dummy(ImVec2(0, 1));
        const ImVec2 At = ImGui::GetCursorScreenPos();
        FillRect(FRect{At.x, At.y, Width, FolderRowHeight}, MenuBrush);
        ImGui::SetCursorScreenPos(ImVec2(At.x + 6, At.y + 3));
        {
            // The two buttons take their measured widths and the text fills what is left, so a
            // long path is clipped and does not push the buttons out.
            FRow Slots({FSlot::Fill(1), FSlot::Auto(ButtonSize(SceneTexts.Open, Plain).x, 2, 2),
                        FSlot::Auto(ButtonSize(SceneTexts.Remove, Plain).x, 2, 2)},
                       FolderRowHeight - 6, Width - 12);
            Slots.Place(0, LineHeight(Regular8()));
            ClippedText(GetExtraFolderRowText(Row), Regular8(), Row.bExists ? QivPalette::LightText : QivPalette::DimText,
                        Slots.Width(0));
            Slots.Place(1, ButtonHeight);
            // Both results are kept and both buttons painted before a command runs, so the row is
            // drawn whole on the frame of a click too.
            const bool bOpen = RowButton("##open", SceneTexts.Open);
            Slots.Place(2, ButtonHeight);
            const bool bRemove = RowButton("##remove", SceneTexts.Remove);
            if (bOpen) {
                OpenExtraFolder(Row);
            }
            if (bRemove) {
                RemoveExtraFolder(Row);
            }
        }
        // The slots leave the cursor wherever the last button ended. It is set to the row's bottom
        // edge, and the Dummy after it makes ImGui count that space as content.
        ImGui::SetCursorScreenPos(ImVec2(At.x, At.y + FolderRowHeight));
        ImGui::Dummy(ImVec2(0, 1));
        ImGui::PopID();
    }

    // Presets: one row each, only those in view drawn.
    const float PresetRowHeight = std::max(LineHeight(Bold9()) + LineHeight(Regular7()), ButtonHeight) + 6;
    // The clipper derives the rows in view from this one height, so a preset row must take exactly
    // this much. With text lines of 14 and 11 and a button of 20, the height is 31 and the pitch
    // 33, leaving 1 free above and below the fill.
    const float PresetRowPitch = PresetRowHeight + 2;
    // Shared by the preset rows: slot 0 is the number, slot 1 the name and detail, and the actions
    // follow from slot 2.
    std::vector<FSlot> SlotList = {FSlot::Fixed(26), FSlot::Fill(1)};
    for (const ESceneRowAction Action : RowActions) {
        // The widest of a row's labels, so every row lines its buttons up.
        const float Widest = Action == ESceneRowAction::DeleteOrHide
                                 ? std::max(ButtonSize(SceneTexts.Delete, Plain).x, ButtonSize(SceneTexts.Hide, Plain).x)
                                 : ButtonSize(GetScenePresetRowLabel({}, Action), Plain).x;
        SlotList.push_back(FSlot::Auto(Widest, 2, 2));
    }
    ImGuiListClipper Clipper;
    Clipper.Begin(int(ScenePresetList.size()), PresetRowPitch);
    while (Clipper.Step()) {
        for (int R = Clipper.DisplayStart; R < Clipper.DisplayEnd; ++R) {
            const FScenePresetRow& Row = ScenePresetList[size_t(R)];
            // The index in the list, not the position in view, so a row keeps its ids while the
            // list scrolls.
            ImGui::PushID(R);
            const ImVec2 At = ImGui::GetCursorScreenPos();
            const ImVec2 Box(At.x, At.y + 1);
            FillRect(FRect{Box.x, Box.y, Width, PresetRowHeight}, MenuBrush);
            ImGui::SetCursorScreenPos(ImVec2(Box.x + 6, Box.y + 3));
            // A click is only noted while the row is painted. It runs after the row has claimed
            // its space and popped its id, so no command starts in the middle of a row.
            std::optional<ESceneRowAction> Clicked;
            {
                FRow Slots(SlotList, PresetRowHeight - 6, Width - 12);
                Slots.Place(0, LineHeight(Bold9()));
                // Numbered from 1 for the user: preset index 0 shows "1".
                Text(std::to_string(Row.PresetIndex + 1), Bold9(), QivPalette::Accent);
                const float TextHeight = LineHeight(Bold9()) + LineHeight(Regular7());
                const float NameWidth = Slots.Place(1, TextHeight);
                const ImVec2 NameAt = ImGui::GetCursorScreenPos();
                ClippedText(GetScenePresetRowName(Row), Bold9(), QivPalette::LightText, NameWidth);
                // The detail goes under the name at the same x. Both lines are clipped to the
                // width that Place returned for slot 1.
                ImGui::SetCursorScreenPos(ImVec2(NameAt.x, NameAt.y + LineHeight(Bold9())));
                ClippedText(GetScenePresetRowDetail(Row), Regular7(), QivPalette::DimText, NameWidth);
                for (size_t K = 0; K < std::size(RowActions); ++K) {
                    Slots.Place(int32_t(K) + 2, ButtonHeight);
                    ImGui::PushID(int(K));
                    if (RowButton("##row_button", GetScenePresetRowLabel(Row, RowActions[K]))) {
                        Clicked = RowActions[K];
                    }
                    ImGui::PopID();
                    // Checked first so that the names are not formatted for each button on normal
                    // frames. "scene_row:4:2" is the export button of preset index 4.
                    if (const FContext* Context = GetCurrentContext(); Context && Context->IsNamingItems()) {
                        NameItem(Engine::Format("scene_row:%d:%zu", Row.PresetIndex, K));
                    }
                }
            }
            // Back to the row's top left corner, then one Dummy of the full pitch, so the row's
            // height does not depend on what the slots drew.
            ImGui::SetCursorScreenPos(At);
            ImGui::Dummy(ImVec2(Width, PresetRowPitch));
            ImGui::PopID();
            if (Clicked) {
                ClickScenePresetRow(Row, *Clicked);
            }
        }
    }
    Clipper.End();
}
