// The Objeto 3D tab: the active scene's 3D object file, how it is shown and placed, its
// material, and the count of the scene's functions with a button that removes them all.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"

#include <algorithm>
#include <span>

using namespace Engine::Ui;

namespace {

constexpr const char* Description =
    "Logo u objeto 3D de la escena (se guarda por escena). En el campo aparece en el lugar del árbol; en las demás escenas, "
    "en el centro de la vista. Clic derecho en cualquier slider: Restaurar, Agregar función (absTime.seconds, math.sin, "
    "pow...) o Lista de ejemplos.";
constexpr const char* Notice =
    "Esta escena no tiene Objeto 3D. Para usarlo: clic derecho en su miniatura → \"Permitir Objeto 3D en esta escena\".";

// The page's own labels, group by group (the parameter table names some of them otherwise).
struct FObjectRow {
    // Must match an id in the actor's parameter table, in any letter case. BuildObjectTab leaves
    // out a row whose id is not found there.
    const char* Id;
    const char* Label;
};
constexpr FObjectRow PositionRows[] = {
    {"ObjPosX", "Posición X"}, {"ObjPosY", "Posición Y"}, {"ObjPosZ", "Lejos / cerca"}, {"ObjSize", "Tamaño"}};
constexpr FObjectRow RotationRows[] = {{"ObjRotX", "Giro X"}, {"ObjRotY", "Giro Y"}, {"ObjRotZ", "Giro Z"}};
constexpr FObjectRow AnimationRows[] = {{"ObjSpin", "Giro 360"}, {"ObjPan", "Paneo"}, {"ObjTilt", "Tilt"}, {"ObjFloat", "Flotar"}};
constexpr FObjectRow ColourRows[] = {
    {"ObjHue", "Color (hue)"}, {"ObjSat", "Saturación"}, {"ObjGlow", "Brillo"}, {"ObjLight", "Luz del objeto"}};

// One entry for each slider group, in the order in which BuildObjectTab lists them. The null entry
// marks the last group, which gets the material header and the material combo in front of its
// sliders.
const char* const GroupHeaders[] = {"POSICIÓN Y TAMAÑO", "GIRO  (0° = de frente)", "ANIMACIONES RÁPIDAS", nullptr};
// Space under each group's last slider.
constexpr float GroupGaps[] = {6, 6, 6, 8};

} // namespace

// Turns the row tables into slider models and prepares the combo and the buttons. Painting only
// reads these models. The callbacks ask for the actor when they run and do nothing without one, so
// this can run before an actor exists.
void SQivVJBrowser::BuildObjectTab()
{
    ObjectVisibleRow = MakeToggleRow("ObjVisible", "Mostrar objeto", &ARezIvirActor::bObjVisible);
    // The order here ties the groups to GroupHeaders and GroupGaps, which are read with the same
    // index. A new group needs an entry in all three and a place in ObjectSliderGroups.
    const std::span<const FObjectRow> Groups[] = {PositionRows, RotationRows, AnimationRows, ColourRows};
    const auto Table = ARezIvirActor::GetFloatParamTable();
    for (size_t G = 0; G < ObjectSliderGroups.size(); ++G) {
        // Cleared first, so building the tab a second time does not double the sliders.
        ObjectSliderGroups[G].clear();
        for (const FObjectRow& Row : Groups[G]) {
            const auto Found = std::find_if(Table.begin(), Table.end(),
                                            [&](const FParamInfo& Param) { return Engine::EqualsIgnoreCase(Param.Id, Row.Id); });
            if (Found != Table.end()) {
                // The id comes from the parameter table and the label from this page, so the
                // function keys and the stored values keep the table's spelling.
                ObjectSliderGroups[G].push_back(MakeSliderRow(Found->Id, Row.Label, Found->FloatField));
            }
        }
    }
    // Filled only once. An option's position is the value stored in ObjMaterial, so the order must
    // not change: "Original" is 0 and "Spout (textura de entrada)" is 4.
    if (ObjMaterialOptions.empty()) {
        ObjMaterialOptions = {"Original", "Cromo", "Oro", "Neón", "Spout (textura de entrada)"};
    }
    // The combo reads its current choice as text and writes it back as an index, so both callbacks
    // depend on the same options list.
    ObjMaterialCombo = MakeComboRow(
        ObjMaterialOptions, [this] { return GetObjMaterialText(); }, [this](int32_t Index, const std::string&) { SetObjMaterial(Index); },
        {});
    ObjectBrowseButton = MakeButton(TranslateTextLiteral("Buscar..."),
                                    [this] {
                                        if (const auto A = Actor()) {
                                            A->ChooseObjectFile();
                                        }
                                    },
                                    {}, false);
    ObjectResetButton =
        MakeButton(TranslateTextLiteral("Restaurar objeto (posición, giro, animaciones y sus funciones)"), [this] { ResetObjectTab(); }, {}, false);
    ClearFunctionsButton = MakeButton(TranslateTextLiteral("Quitar todas las funciones de la escena"),
                                      [this] {
                                          if (const auto A = Actor()) {
                                              A->ClearSceneFunctions(true);
                                          }
                                      },
                                      [this] {
                                          // Asks the actor again at each call, so the answer
                                          // follows functions that are added or removed while the
                                          // tab is open.
                                          const auto A = Actor();
                                          return A && A->GetSceneFunctionCount() > 0;
                                      },
                                      false);
}

// Puts the object's parameters back to their defaults and clears the formulas on them, then saves.
// The chosen object file is not touched here directly, and without an actor nothing happens.
void SQivVJBrowser::ResetObjectTab()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    // Read before the reset and written back after it, so an object that was hidden stays hidden
    // and a visible one stays visible.
    const bool bVisible = A->bObjVisible;
    A->ResetObjectParams();
    A->bObjVisible = bVisible;   // the reset does not hide the object
    std::string Error;
    for (const FParamInfo& Row : ARezIvirActor::GetFloatParamTable()) {
        // Picks the object's parameters by their common prefix. "ObjPosX" gives the key
        // "p:ObjPosX", whose formula is then replaced by an empty one. Parameters of the scene
        // that do not start with "Obj" keep their functions.
        if (Engine::StartsWithIgnoreCase(Row.Id, "Obj")) {
            // The last argument is false here, unlike in the function menu and the editor. The
            // settings are saved once after the loop instead.
            A->SetSceneFunction(std::string("p:") + Row.Id, std::string(), Error, false);
        }
    }
    A->SaveSettings();
}

// False without an actor as well, so the tab then shows the notice in place of the controls.
bool SQivVJBrowser::IsObjectTabAllowed() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A && A->IsObjectShownInActiveScene();
}

std::string SQivVJBrowser::GetObjectPathText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A ? A->GetSceneObjectFile() : std::string();
}

// Sends the path on only when it differs from the stored one. Pressing Enter on an unchanged path
// therefore does not set the same file again.
void SQivVJBrowser::CommitObjectPath(const std::string& Text)
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // Exactly: on Linux names that differ only in letter case are two files.
    if (A && Text != A->GetSceneObjectFile()) {
        A->SetSceneObjectFile(Text);
    }
}

std::string SQivVJBrowser::GetObjectStatusText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A ? TranslateText(A->GetPropStatusText()) : std::string();
}

std::string SQivVJBrowser::GetObjMaterialText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // The lower bound is tested before the cast to size_t, since a negative number would turn into
    // a huge index. A value outside the list gives an empty text.
    if (A && A->ObjMaterial >= 0 && size_t(A->ObjMaterial) < ObjMaterialOptions.size()) {
        return ObjMaterialOptions[size_t(A->ObjMaterial)];
    }
    return {};
}

void SQivVJBrowser::SetObjMaterial(int32_t Index)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        // The limits match the five options, so an index of 7 becomes 4 and -1 becomes 0. They
        // have to change together with ObjMaterialOptions.
        A->ObjMaterial = std::clamp(Index, 0, 4);
    }
    RefocusBrowser();
}

// Without an actor the count is taken as 0, which gives the sentence for a scene without
// functions.
std::string SQivVJBrowser::GetObjectFunctionsText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    const int32_t Count = A ? A->GetSceneFunctionCount() : 0;
    return TranslateText(Count > 0 ? Engine::Format("Funciones activas en esta escena: %d", Count)
                                   : std::string("Esta escena no tiene funciones."));
}

// ---- Painting -----------------------------------------------------------------------------------

void SQivVJBrowser::PaintObjectTab()
{
    const FFont Regular8 = MakeFont(8, false);
    const FFont Regular9 = MakeFont(9, false);
    const FFont Bold9 = MakeFont(9, true);
    const float Width = ImGui::GetContentRegionAvail().x;
    // The parameter hides the Text function inside the lambda, hence the full name in the call.
    const auto Header = [&](const char* Text) { Engine::Ui::Text(TranslateTextLiteral(Text), Bold9, QivPalette::Accent); };

    Text(TranslateTextLiteral(Description), Regular8, QivPalette::DimText, Width);
    ImGui::Dummy(ImVec2(0, 6));
    if (!IsObjectTabAllowed()) {
        Text(TranslateTextLiteral(Notice), Regular9, QivPalette::LightText, Width);
        NameItem("object:notice");
    } else {
        Header("ARCHIVO  (FBX, .blend, OBJ, GLB, STL)");
        ImGui::Dummy(ImVec2(0, 3));
        {
            const FButtonStyle Plain = ButtonStyle(QivPalette::Idle);
            // The button is measured first, so its column gets exactly the width of the translated
            // label and the path box takes the rest.
            const float BrowseWidth = ButtonSize(ObjectBrowseButton.Label, Plain).x;
            FRow Row({FSlot::Fill(1), FSlot::Auto(BrowseWidth, 4)}, ImGui::GetFrameHeight());
            Row.Place(0, ImGui::GetFrameHeight());
            // The box shows the stored path, and what is typed while it is edited.
            if (!bObjectPathEditing) {
                // Refreshed from the actor on each frame in which the box is not being edited, so
                // a file chosen with the browse button shows up here. During editing this would
                // overwrite what is being typed.
                ObjectPathBox = GetObjectPathText();
            }
            const bool bCommitted = CommitTextField("##object_path", ObjectPathBox,
                                                    TranslateTextLiteral("Pegá la ruta del archivo y Enter, o usá Buscar..."),
                                                    Row.Width(0), Regular9);
            // Asks about the item drawn last, so it has to stay right after the field and before
            // the browse button. The answer is used on the next frame.
            bObjectPathEditing = ImGui::IsItemActive();
            NameItem("object:path");
            if (bCommitted) {
                // The box itself is not changed here. Once it loses the focus it shows what the
                // actor has stored, even if that differs from the typed text.
                CommitObjectPath(ObjectPathBox);
            }
            Row.Place(1, ButtonSize(ObjectBrowseButton.Label, Plain).y);
            PaintButton("##object_browse", ObjectBrowseButton);
            NameItem("object:browse");
        }
        ImGui::Dummy(ImVec2(0, 3));
        Text(GetObjectStatusText(), Regular8, QivPalette::DimText, Width);
        NameItem("object:status");
        ImGui::Dummy(ImVec2(0, 6));
        PaintParameterRows({ObjectVisibleRow});
        ImGui::Dummy(ImVec2(0, 6));
        for (size_t G = 0; G < ObjectSliderGroups.size(); ++G) {
            // The null header stands for the material group. Its combo is painted here because it
            // is not one of the slider rows.
            if (GroupHeaders[G]) {
                Header(GroupHeaders[G]);
            } else {
                Header("MATERIAL");
                ImGui::Dummy(ImVec2(0, 2));
                PaintLabeledRow("Material", 124, ImGui::GetFrameHeight(), [&](float ComboWidth) {
                    PaintCombo("##object_material", ObjMaterialCombo, ComboWidth);
                    NameItem("object:material");
                });
                ImGui::Dummy(ImVec2(0, 2));
            }
            PaintParameterRows(ObjectSliderGroups[G]);
            ImGui::Dummy(ImVec2(0, GroupGaps[G]));
        }
        PaintButton("##object_reset", ObjectResetButton);
        NameItem("object:reset");
    }

    // From here on the tab is painted in both cases, so functions can be counted and removed in a
    // scene that does not allow the object.
    ImGui::Dummy(ImVec2(0, 10));
    const FButtonStyle Plain = ButtonStyle(QivPalette::Idle);
    const float ClearWidth = ButtonSize(ClearFunctionsButton.Label, Plain).x;
    // The text takes the space the button leaves and is clipped there, so a long translation does
    // not run under the button.
    FRow Row({FSlot::Fill(1), FSlot::Auto(ClearWidth)}, ImGui::GetFrameHeight());
    Row.Place(0, LineHeight(Regular8));
    ClippedText(GetObjectFunctionsText(), Regular8, QivPalette::DimText, Row.Width(0));
    NameItem("object:functions");
    Row.Place(1, ButtonSize(ClearFunctionsButton.Label, Plain).y);
    PaintButton("##object_clear_functions", ClearFunctionsButton);
    NameItem("object:clear");
}
