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
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ARezIvirActor;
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

    // ---- Settings panel
    void BuildSettingsPanel();
    void OpenSettings();
    void RefreshDeviceOptions();
    // The integer a box holds: blanks, a sign, the digits up to the first other character (none:
    // 0), saturated to int32 so an overlong number never wraps into range.
    static int32_t ParseLeadingInteger(std::string_view Text);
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
    std::string GetOscMappingsText() const;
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

    // Texts translated once, when the window is built.
    struct FBuiltTexts {
        std::string SearchHint, Forma, ImportResolumeTooltip, DriveTooltip, SettingsTitle;
    } Texts;

    Engine::Ui::FRect PaintedArea;               // the widget's last painted geometry
};
