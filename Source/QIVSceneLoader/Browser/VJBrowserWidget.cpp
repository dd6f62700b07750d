// The browser widget: construction, the per-frame update, keys and mouse, the context menu's
// placement and the four layers.
#include "Browser/VJBrowserWidget.h"

#include "Scene/RezIvirActor.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Text.h"
#include "Engine/Input/Input.h"
#include "Engine/Scene/Objects.h"

#include <algorithm>

namespace {

constexpr int32_t PageCount = 9;

// Menu margins from the right and bottom edges (wider than the menu's own 280 x 250).
constexpr double ContextMenuMarginX = 290.0;
constexpr double ContextMenuMarginY = 360.0;
const ImVec2 ContextMenuSize{280, 250};

namespace Switch {
constexpr const char* Tab = "QivTab=";
constexpr const char* OpenSettings = "QivOpenSettings";
} // namespace Switch

} // namespace

SQivVJBrowser::SQivVJBrowser() = default;

SQivVJBrowser::~SQivVJBrowser() = default;

void SQivVJBrowser::Construct(const FArguments& Args)
{
    OwnerActor = Args.OwnerActor;
    LayoutOptions.clear();
    for (const char* Label : ARezIvirActor::GetLayoutLabels()) {
        LayoutOptions.emplace_back(Label);
    }
    const std::shared_ptr<ARezIvirActor> A = Actor();

    BareButtonStyle = Engine::Ui::FButtonStyle{};
    BareButtonStyle.Color = FLinearColor(0, 0, 0, 0);
    BareButtonStyle.HoveredColor = BareButtonStyle.PressedColor = FLinearColor(0, 0, 0, 0);
    BareButtonStyle.Padding = ImVec2(0, 0);
    FlatButtonStyle = Engine::Ui::FButtonStyle{};
    FlatButtonStyle.Color = FLinearColor(0, 0, 0, 0);
    FlatButtonStyle.HoveredColor = FLinearColor(1, 0.45f, 0, 0.35f);
    FlatButtonStyle.PressedColor = FLinearColor(1, 0.45f, 0, 0.6f);
    FlatButtonStyle.Padding = ImVec2(10, 5);

    // The checker's texels are colours as shown (sRGB), so its squares look the same on screen.
    CheckerTexture = UTexture2D::CreateTransient(2, 2, "BrowserChecker");
    CheckerTexture->bSRGB = true;
    CheckerTexture->SetPixels({46, 46, 50, 255, 26, 26, 29, 255, 26, 26, 29, 255, 46, 46, 50, 255});
    CheckerBrush = FQivBrush{CheckerTexture, ImVec2(20, 20), true};

    if (A) {
        OutputBrush = FQivBrush{A->CaptureTarget, ImVec2(1920, 1080), false};
        if (A->LogoTexture) {
            LogoBrush = FQivBrush{A->LogoTexture, ImVec2(36, 36), false};
        }
    }
    OutputSizeOptions = {"1280 x 720",  "1920 x 1080", "2560 x 1440", "3840 x 2160",
                         "1080 x 1920 (vertical)", "1080 x 1080 (cuadrado)", "2048 x 1024", "4096 x 2048"};
    FpsOptions = {"30", "60", "120", "Sin límite"};

    BuildMainLayout();
    BuildSettingsPanel();
    BuildFunctionEditor();
    BuildClipTab();
    BuildObjectTab();
    BuildAudioTab();
    BuildMappingTab();
    BuildContextMenu();
    RebuildThumbnailBrushes();
    RebuildSceneGrid();
    RebuildSceneFolderList();
    RebuildActionList();
    RebuildMappingList();
    // The device lists are filled where they are shown (the settings panel as it opens, each
    // device combo as it opens), never here: enumerating the audio inputs while the program
    // starts disturbs the capture that opens right after it.

    if (!Args.bStartupSwitches) {
        return;
    }
    if (const auto Value = Engine::CommandLine::Value(Switch::Tab)) {
        CurrentTab = std::clamp(Engine::AtoI(*Value), 0, PageCount - 1);
        TabSwitcher = CurrentTab;
    }
    if (Engine::CommandLine::HasParam(Switch::OpenSettings)) {
        OpenSettings();
    }
}

void SQivVJBrowser::Tick(float DeltaSeconds)
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    const bool bReloaded = bScenesDirty;
    if (bScenesDirty) {
        bScenesDirty = false;
        // An open menu closes at every rebuild, not only when its preset is gone: after a
        // refresh its index may name another scene, which a click would then reset or delete.
        ContextMenuIndex = -1;
        RebuildThumbnailBrushes();
        RebuildSceneGrid();
        RebuildSceneFolderList();
        // The "scene:" actions follow the preset list, and so do the binding rows that name them.
        RebuildActionList();
        RebuildMappingList();
    }
    if (A->BindingsRevision != ShownBindingsRevision) {
        RebuildMappingList();
    }
    // The Clip rows follow the active definition, and a reload, which may reorder its controls.
    if (const int32_t Definition = A->GetCurrentDefinitionIndex(); bReloaded || Definition != ShownDefinitionIndex) {
        ShownDefinitionIndex = Definition;
        RebuildClipControls();
    }
    if (bPendingFunctionEditor) {
        bPendingFunctionEditor = false;
        OpenFunctionEditor(PendingFunctionKey, PendingFunctionLabel, PendingFunctionPos);
    }
}

bool SQivVJBrowser::OnKeyDown(const FKeyEvent& Event)
{
    if (Event.GetKey().GetName() != "Escape") {
        return false;
    }
    if (ContextMenuIndex != -1) {
        ContextMenuIndex = -1;
        return true;
    }
    if (FunctionMenu || FunctionEditor) {
        FunctionMenu.reset();
        FunctionEditor.reset();
        return true;
    }
    if (bSettingsOpen) {
        bSettingsOpen = false;
        return true;
    }
    return false;
}

bool SQivVJBrowser::OnMouseButtonDown(int32_t Button)
{
    RefocusBrowser();
    return true;
}

void SQivVJBrowser::MarkScenesDirty()
{
    bScenesDirty = true;
}

void SQivVJBrowser::RefocusBrowser()
{
    Engine::Ui::ReleaseTextFocus();
}

Engine::Ui::FFont SQivVJBrowser::MakeFont(float Size, bool bBold)
{
    return Engine::Ui::MakeFont(Size, bBold);
}

void SQivVJBrowser::OpenContextMenu(int32_t PresetIndex, FVector2D ScreenPosition)
{
    double X = ScreenPosition.X - PaintedArea.X;
    double Y = ScreenPosition.Y - PaintedArea.Y;
    const double W = PaintedArea.Width, H = PaintedArea.Height;
    X = std::max(std::min(X, std::max(W - ContextMenuMarginX, 0.0)), 0.0);
    Y = std::max(std::min(Y, std::max(H - ContextMenuMarginY, 0.0)), 0.0);
    ContextMenuPosition = FVector2D(X, Y);
    ContextMenuIndex = PresetIndex;
}

void SQivVJBrowser::ActivateScene(int32_t PresetIndex)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor();
        A && PresetIndex >= 0 && PresetIndex < int32_t(A->Presets.size())) {
        A->SelectPreset(PresetIndex);
    }
    RefocusBrowser();
}

void SQivVJBrowser::Paint(const Engine::Ui::FRect& Area)
{
    using namespace Engine::Ui;
    PaintedArea = Area;
    if (BeginLayer("##BrowserMain", Area, BackgroundBrush)) {
        PaintMainWindow(Area);
    }
    EndLayer();

    if (bSettingsOpen) {
        // Covers the window, so nothing under it takes a click while the panel is open.
        if (BeginLayer("##BrowserDim", Area, DimBrush)) {
            PaintSettingsLayer(Area);
        }
        EndLayer();
    }

    if (ContextMenuIndex != -1) {
        // A click anywhere outside the open menu closes it and does nothing else.
        if (BeginLayer("##BrowserClickCatcher", Area, FLinearColor(0, 0, 0, 0))) {
            if (ImGui::InvisibleButton("##catch", ImVec2(std::max(Area.Width, 1.f), std::max(Area.Height, 1.f)))) {
                ContextMenuIndex = -1;
            }
        }
        EndLayer();
        PaintContextMenu(FRect{Area.X + float(ContextMenuPosition.X), Area.Y + float(ContextMenuPosition.Y), ContextMenuSize.x,
                               ContextMenuSize.y});
    }

    PaintClipColorPicker();
    PaintFunctionPopups();
}
