// The browser widget: the whole interface, one window-filling widget drawn every frame over the
// game viewport. It owns no program state: it holds the scene actor weakly, reads it every frame
// through its getters and calls its operations from its handlers; the actor reaches it only
// through MarkScenesDirty. Each behaviour is a named getter, handler or row model, so it can be
// exercised without drawing; Paint draws the four layers (main window; the dim layer with the
// settings panel; the click catcher; the context menu canvas) from them.
//
// Game thread only. Every getter and handler resolves the actor first and does nothing, or gives
// a neutral value, when it is gone.
#pragma once

#include "Engine/Math/Color.h"
#include "Engine/Math/Vector.h"
#include "Engine/Ui/Ui.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ARezIvirActor;
struct FSceneControl;
class UTexture;
class UTexture2D;
struct FKeyEvent;

// The interface palette (linear colours).
namespace QivPalette {
inline constexpr FLinearColor Accent{1.0f, 0.45f, 0.0f, 1.0f};      // accent buttons, active tab, learning MAP, headers
inline constexpr FLinearColor Mapped{0.12f, 0.72f, 0.66f, 1.0f};    // MAP of a target that has a binding
inline constexpr FLinearColor Idle{0.24f, 0.24f, 0.27f, 1.0f};      // ordinary buttons, inactive tabs, unmapped MAP
inline constexpr FLinearColor LightText{0.88f, 0.88f, 0.90f, 1.0f};
inline constexpr FLinearColor DimText{0.58f, 0.58f, 0.62f, 1.0f};
inline constexpr FLinearColor White{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr FLinearColor ErrorRed{0.95f, 0.25f, 0.22f, 1.0f};
inline constexpr FLinearColor FormaLabel{1.0f, 0.62f, 0.2f, 1.0f};
} // namespace QivPalette

// How a function key's value acts on its control, and how its value is shown.
enum class EFunctionKind : uint8_t {
    AddToSlider = 0,
    HueOffset = 1,
    Checkbox = 2,
    OptionIndex = 3,
    ControlUnits = 4,
    RotationDegrees = 5,
    PositionHeights = 6,
    SizeFactor = 7,
};

// A picture a row or page shows: a texture or render target at an image size, tiled or not.
struct FQivBrush {
    std::shared_ptr<UTexture> Texture;
    ImVec2 ImageSize{0, 0};
    bool bTiled = false;
};

// A combo's options, owned by the widget and refilled in place (the combo shows them as they are).
using FQivOptionList = std::vector<std::string>;

// ---- Row models ---------------------------------------------------------------------------------

// The MAP button that starts and cancels learning a binding for one target id.
struct FMapButtonModel {
    std::string TargetId;
};

// The fx line under a control row: its function key, the row's label (untranslated) and the
// function kind, decided when the row is built.
struct FFunctionStatusModel {
    std::string Key;
    std::string Label;
    EFunctionKind Kind = EFunctionKind::AddToSlider;
};

// A parameter row: a check box for a switch ("action:toggle:" MAP, "t:" function) or a 0..1
// slider for a float ("param:" MAP, "p:" function), bound to the actor member.
struct FParameterRowModel {
    enum class EKind : uint8_t { Toggle, Slider };
    EKind Kind = EKind::Slider;
    std::string ParamId;
    std::string Label;                          // Spanish; translated when shown
    float ARezIvirActor::* FloatField = nullptr;
    bool ARezIvirActor::* BoolField = nullptr;
    FMapButtonModel Map;
    FFunctionStatusModel Function;
};

// A standard button: label (already translated), action, enabled rule and colour.
struct FButtonModel {
    std::string Label;
    std::function<void()> OnClick;
    std::function<bool()> IsEnabled;            // empty: always enabled
    bool bAccent = false;
};

// A combo over an option list the widget owns.
struct FComboModel {
    const FQivOptionList* Options = nullptr;
    std::function<std::string()> GetText;
    std::function<void(int32_t Index, const std::string& Option)> OnSelect;
    std::function<void()> OnOpening;
};

// A row of the Mapping tab's actions: the action's target, its label and its MAP button.
struct FActionRowModel {
    std::string Target;                         // "action:" + the action id
    std::string Label;                          // translated when the row was built
    FMapButtonModel Map;
};

// A row of the Mapping tab's current bindings, its texts fixed when the row was built.
struct FBindingRowModel {
    std::string Source;
    std::string SourceText;
    std::string TargetText;
};

// One audio route of the Audio tab: its band and target combos and its amount slider.
struct FAudioRouteRowModel {
    int32_t Route = 0;
    FComboModel Band;
    FComboModel Target;
    FParameterRowModel Amount;
};

// A button of the tab bar and the page it shows.
struct FTabButtonModel {
    std::string Label;                          // translated when the window was built
    int32_t TabIndex = 0;
};


// ---- Function menu, editor, examples and the Clip and Objeto 3D tabs ---------------------------

// A ready-made formula of the examples submenu, and the groups and tables that list them.
struct FFunctionExample {
    const char* Label;
    const char* Formula;
};
struct FFunctionExampleGroup {
    const char* Heading;
    std::vector<FFunctionExample> Examples;
};
using FFunctionExampleTable = std::vector<FFunctionExampleGroup>;

// The entries of a row's right-click function menu.
enum class EFunctionMenuAction : uint8_t { Reset, AddFunction, Examples, RemoveFunction };
struct FFunctionMenuEntry {
    EFunctionMenuAction Action = EFunctionMenuAction::Reset;
    std::string Label;      // translated
    std::string Tooltip;    // translated
};

// The open function menu: the row it belongs to and where it opened.
struct FFunctionMenuModel {
    std::string Key;
    std::string Label;
    EFunctionKind Kind = EFunctionKind::AddToSlider;
    FVector2D Position{0, 0};
    bool bShown = false;    // the popup has been put on screen (a later frame without it: dismissed)
};

// The open formula editor: the key it edits, the scene it was opened for, the text as typed and
// the last error.
struct FFunctionEditorModel {
    std::string Key;
    std::string Label;
    std::string Scene;
    EFunctionKind Kind = EFunctionKind::AddToSlider;
    FVector2D Position{0, 0};
    std::string Text;
    std::string Error;      // translated; empty while none
    bool bShown = false;
    bool bFocusBox = true;  // the formula box takes the keyboard focus when it first shows
};

// One row of the Clip tab. Its editors find their control by id in the definition the row was
// built for, never by position, so a reload that reorders the controls cannot redirect them.
struct FClipControlRow {
    int32_t DefinitionIndex = -1;
    std::string ControlId;
    uint8_t Type = 0;
    std::string Label;                              // translated
    std::shared_ptr<FQivOptionList> ChoiceOptions;  // a choice control's options, kept in ClipChoiceOptions
    FComboModel Choice;
    FMapButtonModel Map;
    FFunctionStatusModel Function;
};

// The colour picker window of one colour control: non-modal, changes apply while it is edited.
struct FClipColorPickerModel {
    int32_t DefinitionIndex = -1;
    std::string ControlId;
    std::string Label;
};

// ---- Scene grid, context menu and Scenes tab models ---------------------------------------------

// A tile of the scene grid: the preset it shows and its kind (the preset's layout clamped to
// 0..5; 5 a scene file). Everything else is read from the actor as the tile is drawn.
struct FSceneTileModel {
    int32_t PresetIndex = -1;
    uint8_t Kind = 0;
};

// An entry of the scene context menu: its label, or another one while a test on the scene the
// menu is open on holds; whether it shows only for scene files; what it does to that scene.
// Labels are translated when the menu is built.
struct FContextMenuItem {
    std::string Label;                                        // also the form shown while the actor is gone
    std::string OtherLabel;
    std::function<bool(const ARezIvirActor& Actor, int32_t Index)> ShowsOtherLabel;   // empty: never
    bool bSceneFilesOnly = false;
    std::function<void(ARezIvirActor& Actor, int32_t Index)> Action;
};

// A row of the Scenes tab's list for an extra scene folder: the folder as stored, and whether it
// was on disk when the list was built.
struct FExtraFolderRow {
    std::string Folder;
    bool bExists = false;
};

// A row of the Scenes tab's list for a preset.
struct FScenePresetRow {
    int32_t PresetIndex = -1;
    bool bSceneFile = false;
};

enum class ESceneRowAction : uint8_t { Activate, Edit, Export, DeleteOrHide };

class SQivVJBrowser : public Engine::Ui::FWidget {
public:
    struct FArguments {
        std::weak_ptr<ARezIvirActor> OwnerActor;
        bool bStartupSwitches = true;   // follow QivTab= and QivOpenSettings
    };

    SQivVJBrowser();
    ~SQivVJBrowser() override;

    void Construct(const FArguments& Args);

    // ---- The widget
    void Tick(float DeltaSeconds) override;
    void Paint(const Engine::Ui::FRect& Area) override;
    bool OnKeyDown(const FKeyEvent& Event) override;        // Escape: the menu, then the settings
    bool OnMouseButtonDown(int32_t Button) override;        // refocuses; always handled
    bool SupportsKeyboardFocus() const { return true; }
    void MarkScenesDirty();                                  // the actor's only call into the widget
    void RefocusBrowser();                                   // takes the keyboard focus back from text fields
    static Engine::Ui::FFont MakeFont(float Size, bool bBold);
    // Places the scene context menu at a screen position, clamped into the widget.
    void OpenContextMenu(int32_t PresetIndex, FVector2D ScreenPosition);
    void ActivateScene(int32_t PresetIndex);
    // The page the tab area shows (the page switcher's index).
    int32_t GetShownPage() const { return TabSwitcher; }

    // ---- Main window: building, getters and handlers
    void BuildMainLayout();
    void RefreshPackOptions();
    std::string GetStatusLineText() const;
    std::string GetLearnBannerText() const;
    bool IsLearnBannerVisible() const;
    std::string GetOutputHeaderText() const;
    float GetPreviewHeight() const;
    std::string GetActivePresetLabel() const;
    std::string GetFooterText() const;
    std::string GetPackFilterText() const;
    bool IsLayoutRowVisible() const;
    std::string GetLayoutText() const;
    std::string GetDriveButtonText() const;
    FLinearColor GetDriveButtonColor() const;
    std::string GetImportButtonText() const;
    bool IsImportButtonEnabled() const;
    void OnSearchChanged(const std::string& Text);
    void OnPackFilterChanged(int32_t Index, const std::string& Option);
    void OnLayoutPicked(int32_t Index);
    void OnDriveClicked();
    void OnImportResolumeClicked();
    void CenterTransform();
    void StopSpinsAndCamera();

    // ---- Row toolkit
    FButtonModel MakeButton(std::string Label, std::function<void()> OnClick, std::function<bool()> IsEnabled, bool bAccent);
    FComboModel MakeComboRow(const FQivOptionList& Options, std::function<std::string()> GetText,
                             std::function<void(int32_t, const std::string&)> OnSelect, std::function<void()> OnOpening);
    FParameterRowModel MakeSliderRow(const std::string& ParamId, const std::string& Label, float ARezIvirActor::* Field);
    FParameterRowModel MakeToggleRow(const std::string& ParamId, const std::string& Label, bool ARezIvirActor::* Field);
    FMapButtonModel MakeMapButton(const std::string& TargetId) const { return {TargetId}; }
    FFunctionStatusModel MakeFunctionStatusRow(const std::string& Key, const std::string& Label) const;
    // Handlers of the row models, as a click, pick or drag calls them.
    void ClickButton(const FButtonModel& Button);
    bool IsButtonEnabled(const FButtonModel& Button) const;
    void ClickTab(int32_t TabIndex);
    FLinearColor GetTabColor(int32_t TabIndex) const;
    void PickComboEntry(const FComboModel& Combo, int32_t Index);
    void OpenCombo(const FComboModel& Combo);
    float GetSliderValue(const FParameterRowModel& Row) const;
    void SetSliderValue(const FParameterRowModel& Row, float Value);   // a drag: writes the member only
    std::string GetSliderValueText(const FParameterRowModel& Row) const;
    bool IsToggleChecked(const FParameterRowModel& Row) const;
    void SetToggleChecked(const FParameterRowModel& Row, bool bChecked);
    bool IsLearning(const std::string& TargetId) const;
    std::string GetMapButtonText(const FMapButtonModel& Map) const;
    FLinearColor GetMapButtonColor(const FMapButtonModel& Map) const;
    std::string GetMapButtonTooltip(const FMapButtonModel& Map) const;
    void ClickMapButton(const FMapButtonModel& Map);
    // Painted rows of the pages: a section header, and a label LabelWidth wide beside content
    // that gets the width left (Content paints it).
    void PaintSectionHeader(const std::string& Text);
    void PaintLabeledRow(const std::string& Label, float LabelWidth, float Height, const std::function<void(float Width)>& Content);

    // ---- Parameter pages
    std::vector<FParameterRowModel> BuildParameterList(const std::string& Group);

    // ---- Binding descriptions
    static std::string DescribeBindingSource(const std::string& SourceId);
    std::string DescribeBindingTarget(const std::string& TargetId) const;
    std::string DescribeTargetBindings(const std::string& TargetId) const;

    // ---- Function lines
    static EFunctionKind GetFunctionKind(const std::string& Key, ARezIvirActor* Actor);
    bool IsFunctionLineVisible(const FFunctionStatusModel& Function) const;
    FLinearColor GetFunctionLineColor(const FFunctionStatusModel& Function) const;
    std::string GetFunctionLineText(const FFunctionStatusModel& Function) const;
    // The three above in one reading of the actor (what a painted row asks each frame).
    bool GetFunctionLine(const FFunctionStatusModel& Function, std::string& OutText, FLinearColor& OutColor) const;


    // ---- Function menu, formula editor and examples
    void BuildFunctionEditor();          // the editor's two buttons
    static std::string GetFunctionHelpText(EFunctionKind Kind);
    static const FFunctionExampleTable& GetFunctionExamples(EFunctionKind Kind);
    void OpenFunctionMenu(const std::string& Key, const std::string& Label, FVector2D ScreenPosition);
    void CloseFunctionMenu();
    std::vector<FFunctionMenuEntry> GetFunctionMenuEntries() const;   // of the open menu
    void ChooseFunctionMenuEntry(EFunctionMenuAction Action);
    void ChooseFunctionExample(const std::string& Key, const FFunctionExample& Example);
    void OpenFunctionEditor(const std::string& Key, const std::string& Label, FVector2D ScreenPosition);
    bool ApplyFunctionEditor();          // true when stored (the editor then closes)
    void CancelFunctionEditor();
    // A button of the editor popup: accent or plain; its click does not take the keys back.
    FButtonModel MakePopupButton(std::string Label, bool bAccent, std::function<void()> OnClick);
    void ClickPopupButton(const FButtonModel& Button);

    // ---- Clip tab
    void BuildClipTab();
    void RebuildClipControls();
    void ResetClipControls();
    // The row's control as it stands now, with its position in the list; none when it is gone.
    const FSceneControl* FindClipControl(const FClipControlRow& Row, int32_t* OutIndex = nullptr) const;
    bool IsClipChecked(const FClipControlRow& Row) const;
    void SetClipChecked(const FClipControlRow& Row, bool bChecked);
    std::string GetClipChoiceText(const FClipControlRow& Row) const;
    void PickClipChoice(const FClipControlRow& Row, int32_t Index);
    float GetClipSliderValue(const FClipControlRow& Row) const;
    void SetClipSliderValue(const FClipControlRow& Row, float Position);
    std::string GetClipValueText(const FClipControlRow& Row) const;
    FLinearColor GetClipColor(const FClipControlRow& Row) const;
    float GetClipHue(const FClipControlRow& Row) const;          // 0..1
    float GetClipSaturation(const FClipControlRow& Row) const;
    void SetClipHue(const FClipControlRow& Row, float Hue);
    void SetClipSaturation(const FClipControlRow& Row, float Saturation);
    void OpenClipColorPicker(const FClipControlRow& Row);
    // The picker's colour as the performer sees it (sRGB-encoded), and a change made in it.
    std::optional<FLinearColor> GetClipPickerShownColor() const;
    void SetClipPickerShownColor(const FLinearColor& Shown);
    void CloseClipColorPicker();

    // ---- Objeto 3D tab
    void BuildObjectTab();
    void ResetObjectTab();
    bool IsObjectTabAllowed() const;
    std::string GetObjectPathText() const;
    void CommitObjectPath(const std::string& Text);
    std::string GetObjectStatusText() const;
    std::string GetObjMaterialText() const;
    void SetObjMaterial(int32_t Index);
    std::string GetObjectFunctionsText() const;

    // ---- Settings panel
    void BuildSettingsPanel();
    void OpenSettings();
    void RefreshDeviceOptions();
    // Commits: each stores through the actor, which saves; refusals go to the status line.
    void ApplyOscPort();
    void ApplyOscListenAddress();
    void ApplyOscAddressFilter();
    void ApplySpoutOutputName();
    void ApplyOutputSizeChoice(int32_t Index, const std::string& Picked);
    void ApplyCustomOutputSize();
    void ApplyResolumeAddress();
    void SaveCreatorPathsFromPanel();
    void ClearOscMappings();
    void ConfirmRestoreDefaultSettings();
    void OnFpsPicked(const std::string& Picked);
    void OnSyncToggled(bool bChecked);
    // Per-frame texts and states of the panel.
    const std::string& GetOscMappingsText() const;
    std::string GetOscStatusText() const;
    FLinearColor GetOscStatusColor() const;
    std::string GetOutputSizeText() const;
    std::string GetSpoutInputText() const;
    std::string GetAudioInputText() const;
    std::string GetMidiInputText() const;
    std::string GetResolumeLayerText() const;
    bool IsResolumeSyncChecked() const;
    bool IsResolumeImportEnabled() const;
    std::string GetSceneCreatorText() const;
    std::string GetFpsText() const;
    std::string GetSettingsFileText() const;

    // ---- Audio tab
    void BuildAudioTab();
    void RefreshAudioRouteOptions();
    std::string GetAudioBandText(int32_t Route) const;
    void PickAudioBand(int32_t Route, int32_t Band);
    std::string GetAudioTargetText(int32_t Route) const;
    void PickAudioTarget(int32_t Route, int32_t Index);
    float GetAudioLevel(int32_t Band) const;          // 0..1; 0 without the actor
    int32_t GetBeatsPerScene() const;
    void SetBeatsPerScene(int32_t Beats);             // the spin box's value, held to its 1..256
    std::string GetAudioStatusText() const;

    // ---- Mapping tab
    void BuildMappingTab();
    void RebuildActionList();
    void RebuildMappingList();
    std::string GetLastInputText() const;
    void ConfirmResetDefaultBindings();
    void RemoveActionBindings(const std::string& Target);   // an action row's "x"
    void RemoveMappingRow(const std::string& Source);       // a binding row's "x"

    // ---- Scene grid
    void RebuildThumbnailBrushes();                          // one brush per preset, drawing its thumbnail target
    void RebuildSceneGrid();                                 // the tiles that pass the search and the pack filter
    FSceneTileModel MakeSceneTile(int32_t PresetIndex) const;
    const FQivBrush& GetTileBrush(const FSceneTileModel& Tile) const;   // its thumbnail, else the output
    FLinearColor GetTileFrameColor(const FSceneTileModel& Tile) const;  // teal with its menu open, orange when active
    std::string GetTileLabel(const FSceneTileModel& Tile) const;        // "4   Name"
    std::string GetTileKindTag(const FSceneTileModel& Tile) const;      // "CAGE" ... "ARCHIVO"

    // ---- Scene context menu
    void BuildContextMenu();
    std::string GetContextMenuHeader() const;                // "4  Name" of the scene it is open on
    std::string GetContextMenuItemLabel(const FContextMenuItem& Item) const;
    bool IsContextMenuItemVisible(const FContextMenuItem& Item) const;
    void ClickContextMenuItem(const FContextMenuItem& Item); // closes the menu, then acts, then refocuses

    // ---- Scenes tab
    void BuildScenesTab();
    void RebuildSceneFolderList();
    std::string GetScenesFolderText() const;
    std::string GetExtraFolderRowText(const FExtraFolderRow& Row) const;
    std::string GetScenePresetRowName(const FScenePresetRow& Row) const;
    std::string GetScenePresetRowDetail(const FScenePresetRow& Row) const;   // file name, or "Incorporada"
    std::string GetScenePresetRowLabel(const FScenePresetRow& Row, ESceneRowAction Action) const;
    void ClickScenePresetRow(const FScenePresetRow& Row, ESceneRowAction Action);
    void OpenExtraFolder(const FExtraFolderRow& Row);
    void RemoveExtraFolder(const FExtraFolderRow& Row);

    std::vector<FQivBrush> ThumbnailBrushes;     // entry i: preset i's thumbnail target (none when missing)
    std::vector<FSceneTileModel> SceneGrid;      // the tiles shown, in preset order
    std::vector<FContextMenuItem> ContextMenuItems;
    std::vector<FButtonModel> ScenesTabButtons;  // "Importar escena...", "Abrir carpeta", "Recargar", "Restaurar incorporadas"
    std::vector<FButtonModel> SceneFolderButtons;   // "Cambiar carpeta...", "Usar la carpeta por defecto", "Agregar otra carpeta..."
    std::vector<FExtraFolderRow> SceneFolderList;   // the Scenes tab's list: its extra folder rows,
    std::vector<FScenePresetRow> ScenePresetList;   // then its preset rows

    // ==== Members
    std::weak_ptr<ARezIvirActor> OwnerActor;
    int32_t TabSwitcher = 0;                    // the page the tab area shows; page i is tab index i
    std::string SearchText;
    std::string PackFilter;
    FQivOptionList PackOptions;
    FQivOptionList LayoutOptions;
    int32_t CurrentTab = 0;
    bool bSettingsOpen = false;
    bool bScenesDirty = false;
    int32_t ContextMenuIndex = -1;
    FVector2D ContextMenuPosition{0, 0};
    // The settings panel's text boxes: what each shows and edits, as typed.
    std::string OscPortBox, OscListenBox, OscFilterBox, SpoutNameBox, OutputWidthBox, OutputHeightBox, ResolumeHostBox,
        ResolumePortBox, CreatorExeBox, CreatorProjectBox;
    FQivOptionList MidiDeviceOptions;
    FQivOptionList AudioInputOptions;
    FQivOptionList SpoutInputOptions;
    FQivOptionList OutputSizeOptions;
    FQivOptionList FpsOptions;
    FQivBrush OutputBrush;
    FQivBrush CheckerBrush;
    FQivBrush LogoBrush;
    FLinearColor WhiteBrush{1, 1, 1, 1};
    FLinearColor BackgroundBrush{0.012f, 0.012f, 0.016f, 1};
    FLinearColor PanelBrush{0.03f, 0.03f, 0.036f, 1};
    FLinearColor MenuBrush{0.05f, 0.05f, 0.058f, 1};
    FLinearColor ShadeBrush{0, 0, 0, 0.62f};
    FLinearColor DimBrush{0, 0, 0, 0.72f};
    FLinearColor BannerBrush{0.55f, 0.22f, 0, 1};
    Engine::Ui::FButtonStyle BareButtonStyle;    // no colour, no padding: the click catcher and the tiles
    Engine::Ui::FButtonStyle FlatButtonStyle;    // transparent, orange on hover and press: menu items
    std::shared_ptr<UTexture2D> CheckerTexture;

    // The main window's rows, built once by BuildMainLayout.
    std::vector<FButtonModel> HeaderButtons;     // "Importar escenas", "Regenerar miniaturas", "Ajustes"
    FComboModel PackCombo;
    FComboModel LayoutCombo;
    FButtonModel CancelLearnButton;
    FMapButtonModel DriveMap;
    FParameterRowModel DriveSpeedRow;
    std::vector<FTabButtonModel> TabButtons;     // in the bar's order
    std::array<std::vector<FParameterRowModel>, 5> ParameterPages;   // Escena, Transform, Movimiento, Rain, Audio
    FButtonModel CenterTransformButton;
    FButtonModel StopSpinsButton;
    FButtonModel CloseSettingsButton;

    // ---- The settings panel's, Audio tab's and Mapping tab's rows (built once per widget)
    struct FSettingsRows {
        FButtonModel ApplyPort, ApplyListen, ApplyFilter, ClearOscMappings, ApplySpoutName, ApplyCustomSize,
            ApplyResolume, ImportResolume, SaveCreatorPaths, Spanish, English, RestoreDefaults;
        FComboModel OutputSize, SpoutInput, AudioInput, MidiDevice, Fps;
        // The panel's wrapped texts, broken into lines once while they stay the same.
        Engine::Ui::FWrappedText OscHelp, OscMappings, CreatorStatus, SettingsFile;
        std::vector<std::string> Texts;   // its fixed texts in the widget's language
    } SettingsRows;
    FQivOptionList AudioBandOptions;
    FQivOptionList AudioTargetOptions;
    std::vector<std::string> AudioTargetKeys;
    std::vector<FAudioRouteRowModel> AudioRouteRows;
    std::vector<FActionRowModel> ActionListBox;
    std::vector<FBindingRowModel> MappingListBox;
    int32_t ShownBindingsRevision = -1;
    // The OSC mappings text for a bindings revision (-1: none yet); the action labels it names are
    // rebuilt with the action list, which forgets it.
    mutable std::pair<int32_t, std::string> OscMappingsTextCache{-1, {}};
    FButtonModel ResetBindingsButton;
    // A fixed text in the widget's language, looked up once per widget (it is rebuilt for another).
    const std::string& Literal(const char* Text) const;
    mutable std::unordered_map<const char*, std::string> LiteralTexts;

    // Function menu and formula editor.
    std::optional<FFunctionMenuModel> FunctionMenu;
    std::string PendingFunctionKey;
    std::string PendingFunctionLabel;
    FVector2D PendingFunctionPos{0, 0};
    bool bPendingFunctionEditor = false;
    std::optional<FFunctionEditorModel> FunctionEditor;
    FButtonModel FunctionApplyButton;            // "Aplicar (Enter)"
    FButtonModel FunctionCancelButton;           // "Cancelar"

    // Clip tab.
    FButtonModel ClipResetButton;
    std::vector<FClipControlRow> ClipRows;
    std::vector<std::shared_ptr<FQivOptionList>> ClipChoiceOptions;
    int32_t ShownDefinitionIndex = -2;
    std::optional<FClipColorPickerModel> ClipColorPicker;

    // Objeto 3D tab.
    FParameterRowModel ObjectVisibleRow;
    std::array<std::vector<FParameterRowModel>, 4> ObjectSliderGroups;   // position and size, rotation, animations, colour
    FQivOptionList ObjMaterialOptions;
    FComboModel ObjMaterialCombo;
    FButtonModel ObjectBrowseButton;
    FButtonModel ObjectResetButton;
    FButtonModel ClearFunctionsButton;
    std::string ObjectPathBox;                   // the path box's text while it is edited
    bool bObjectPathEditing = false;

private:
    std::shared_ptr<ARezIvirActor> Actor() const { return OwnerActor.lock(); }

    // Painting (no logic of its own: it draws the models and calls their handlers).
    void PaintMainWindow(const Engine::Ui::FRect& Area);
    void PaintHeader(const Engine::Ui::FRect& Band);
    void PaintRightPanel(const Engine::Ui::FRect& Panel);
    void PaintTabPage(int32_t Page);
    void PaintSettingsLayer(const Engine::Ui::FRect& Area);
    void PaintSettingsBody();
    void PaintAudioTab();
    void PaintMappingTab();
    void PaintActionRow(const FActionRowModel& Action, const std::string& ClearTip);
    bool PaintBindingRow(const FBindingRowModel& Binding, const std::string& RemoveTip);   // true: remove clicked
    void PaintButton(const char* Id, const FButtonModel& Button, ImVec2 Size = {0, 0});
    static Engine::Ui::FButtonStyle ButtonStyle(const FLinearColor& Color);   // the standard button's look
    void PaintCombo(const char* Id, const FComboModel& Combo, float Width);
    void PaintTabButton(const FTabButtonModel& Tab);
    void PaintMapButton(const FMapButtonModel& Map);
    void PaintParameterRow(const FParameterRowModel& Row);
    void PaintParameterRows(const std::vector<FParameterRowModel>& Rows);
    void PaintFunctionLine(const FFunctionStatusModel& Function);

    // Function rows, menu, editor and the two tabs.
    void PaintFunctionRow(const FFunctionStatusModel& Function, const std::function<void()>& PaintRow);
    void PaintFunctionPopups();
    void PaintClipTab();
    void PaintClipRow(const FClipControlRow& Row);
    void PaintClipColorPicker();
    void PaintObjectTab();

    // The scene grid, its menu and the Scenes tab.
    void PaintSceneGrid(const Engine::Ui::FRect& Grid);
    void PaintSceneTile(const FSceneTileModel& Tile);
    void PaintContextMenu(const Engine::Ui::FRect& Slot);
    void PaintScenesTab();
    struct FSceneTexts {   // the Scenes tab's row labels, translated when the tab is built
        std::string Activate, Edit, Export, Delete, Hide, BuiltIn, Open, Remove;
    } SceneTexts;

    // Texts translated once, when the window is built.
    struct FBuiltTexts {
        std::string SearchHint, Forma, ImportResolumeTooltip, DriveTooltip, SettingsTitle;
    } Texts;

    Engine::Ui::FRect PaintedArea;               // the widget's last painted geometry
};
