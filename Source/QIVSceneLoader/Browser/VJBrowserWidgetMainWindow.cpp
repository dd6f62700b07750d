// The main window: header, learn banner, the work area with the scene grid and the right panel
// (output preview, active scene, Drive row, tab bar and pages), footer; its getters and handlers.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"

#include <algorithm>

using namespace Engine::Ui;

namespace {

// The maker's credit line, under the title and at the right of the footer.
constexpr const char* CreditLine = "visuales en vivo · V-YÖ";
// Serves both for measuring the title slot and for drawing, so the text and its slot stay in step.
constexpr const char* Title = "V-YÖ Rudodidu";
// Entry 0 of the pack list and the caption shown for an empty PackFilter. It is a caption, not a
// stored filter value.
constexpr const char* AllPacks = "Todos los packs";

// The tab bar, in its order: label and page index.
constexpr std::pair<const char*, int32_t> TabBar[] = {{"Escena", 0},     {"Clip", 7},  {"Objeto 3D", 8},
                                                      {"Transform", 1},  {"Movimiento", 2}, {"Rain", 3},
                                                      {"Audio", 4},      {"Mapeo", 5}, {"Escenas", 6}};
// The groups of the parameter pages, by page index.
constexpr const char* PageGroups[] = {"Escena", "Transform", "Movimiento", "Rain", "Audio"};

// One font for each size and weight the main window paints with. The member initialisers call
// MakeFont when the one instance is constructed.
struct FFonts {
    FFont Regular8 = SQivVJBrowser::MakeFont(8, false);
    FFont Regular9 = SQivVJBrowser::MakeFont(9, false);
    FFont Bold8 = SQivVJBrowser::MakeFont(8, true);
    FFont Bold9 = SQivVJBrowser::MakeFont(9, true);
    FFont Bold10 = SQivVJBrowser::MakeFont(10, true);
    FFont Bold11 = SQivVJBrowser::MakeFont(11, true);
    FFont Bold14 = SQivVJBrowser::MakeFont(14, true);
    FFont Bold15 = SQivVJBrowser::MakeFont(15, true);
};

// The instance is a function static, so the fonts are made at the first call and the same
// references are handed out afterwards.
const FFonts& Fonts()
{
    static const FFonts F;
    return F;
}

// Takes a margin off each side. Width and height stop at zero, while the origin still moves: a
// rect 10 wide with margins of 8 and 8 becomes 0 wide, with X 8 further right.
FRect Shrink(const FRect& R, float Left, float Top, float Right, float Bottom)
{
    return FRect{R.X + Left, R.Y + Top, std::max(R.Width - Left - Right, 0.f), std::max(R.Height - Top - Bottom, 0.f)};
}

} // namespace

// ---- Building ---------------------------------------------------------------------------------

void SQivVJBrowser::BuildMainLayout()
{
    // The result is dropped on purpose: the call makes the fonts here, ahead of the painters that
    // use them.
    Fonts();
    // These strings are translated once and stored, whereas the getters below translate again at
    // each call.
    Texts.SearchHint = TranslateTextLiteral("Buscar escena...");
    Texts.Forma = TranslateTextLiteral("Forma");
    Texts.ImportResolumeTooltip = TranslateTextLiteral(
        "Crea (o actualiza) la capa \"V-YÖ Scenes\" en Resolume Arena: un clip por escena con la fuente Spout y el efecto "
        "Wire VYOScene (SceneID). Al conectar un clip en Arena, el Loader cambia de escena.");
    Texts.DriveTooltip = TranslateTextLiteral("Drive: la escena avanza en loop infinito (como el Drive de Vantrope)");

    // PaintHeader reads these by position: 0 imports scenes, 1 regenerates thumbnails, 2 opens the
    // settings. Keep the order when adding one. The Resolume button is not here because its text
    // and enabled state change while an import runs. The lambdas hold this and ask for the actor
    // at the click, so a click without an actor does nothing.
    HeaderButtons = {
        MakeButton(TranslateTextLiteral("Importar escenas"),
                   [this] {
                       if (const auto A = Actor()) {
                           A->ImportScenes();
                       }
                   },
                   {}, false),
        MakeButton(TranslateTextLiteral("Regenerar miniaturas"),
                   [this] {
                       if (const auto A = Actor()) {
                           A->StartThumbnailRegeneration();
                       }
                   },
                   {}, false),
        MakeButton(TranslateTextLiteral("Ajustes"), [this] { OpenSettings(); }, {}, false),
    };
    // The combo keeps the address of PackOptions, not a copy, so RefreshPackOptions can refill the
    // list in place from the opening callback and the combo sees the new entries.
    PackCombo = MakeComboRow(
        PackOptions, [this] { return GetPackFilterText(); },
        [this](int32_t Index, const std::string& Option) { OnPackFilterChanged(Index, Option); },
        [this] { RefreshPackOptions(); });
    // No opening callback: this list is not refilled when the combo opens. The picked position
    // itself becomes the actor's Layout.
    LayoutCombo = MakeComboRow(
        LayoutOptions, [this] { return GetLayoutText(); }, [this](int32_t Index, const std::string&) { OnLayoutPicked(Index); },
        {});
    CancelLearnButton = MakeButton(TranslateTextLiteral("Cancelar"),
                                   [this] {
                                       if (const auto A = Actor()) {
                                           A->CancelLearn();
                                       }
                                   },
                                   {}, false);
    // The same target form that MakeToggleRow builds for a switch, here for the Drive button that
    // is painted without a toggle row.
    DriveMap = MakeMapButton("action:toggle:Drive");
    DriveSpeedRow = MakeSliderRow("DriveSpeed", "Velocidad", &ARezIvirActor::DriveSpeed);

    // Cleared first so that building again does not double the tab buttons.
    TabButtons.clear();
    for (const auto& [Label, Page] : TabBar) {
        TabButtons.push_back({TranslateTextLiteral(Label), Page});
    }
    // ParameterPages sets the length of the loop and PageGroups is read with the same index, so a
    // longer ParameterPages needs a matching group name. The index is also the page number that
    // PaintTabPage switches on.
    for (size_t Page = 0; Page < ParameterPages.size(); ++Page) {
        ParameterPages[Page] = BuildParameterList(PageGroups[Page]);
    }
    CenterTransformButton = MakeButton(TranslateTextLiteral("Centrar posición y rotación"), [this] { CenterTransform(); }, {}, false);
    StopSpinsButton = MakeButton(TranslateTextLiteral("Detener giros y cámara"), [this] { StopSpinsAndCamera(); }, {}, false);
    BuildScenesTab();
}

void SQivVJBrowser::RefreshPackOptions()
{
    // The "all packs" entry goes in before the actor is looked up, so index 0 means "no filter"
    // even when there is no actor.
    PackOptions.clear();
    PackOptions.emplace_back(AllPacks);
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    Engine::FCaseSet Seen;
    for (const CubeScenePreset& Preset : A->Presets) {
        // insert reports true in second just for a new name, so each pack is listed once, in the
        // order in which the presets first mention it.
        if (Seen.insert(Preset.Pack).second) {
            PackOptions.push_back(Preset.Pack);
        }
    }
}

// ---- Getters ----------------------------------------------------------------------------------

std::string SQivVJBrowser::GetStatusLineText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return {};
    }
    // GetOutputSize fills both by reference. The whole line is formatted first and then
    // translated, so the translation receives text that already holds the numbers. " (cerrado)"
    // follows the port when there is no OSC receiver.
    int32_t W = 0, H = 0;
    A->GetOutputSize(W, H);
    return TranslateText(Engine::Format("OSC :%d%s   ·   Spout OUT: %s  %dx%d   ·   %.0f fps", A->OscPort,
                                        A->OscUdpReceiver ? "" : " (cerrado)", A->GetSpoutOutputName().c_str(), W, H,
                                        double(A->SmoothedFps)));
}

std::string SQivVJBrowser::GetLearnBannerText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return {};
    }
    return TranslateText(Engine::Format("MAPEANDO  %s   —   tocá una nota o CC MIDI, un botón o eje del joystick, una tecla o "
                                        "mové un parámetro OSC (Resolume)   (Esc cancela)",
                                        DescribeBindingTarget(A->LearnTarget).c_str()));
}

bool SQivVJBrowser::IsLearnBannerVisible() const
{
    // PaintMainWindow asks this on every paint. While a learn target is set, the banner takes its
    // height from the work area.
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A && !A->LearnTarget.empty();
}

std::string SQivVJBrowser::GetOutputHeaderText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return {};
    }
    return TranslateText(Engine::Format("SALIDA  ·  Spout \"%s\" con alpha", A->GetSpoutOutputName().c_str()));
}

float SQivVJBrowser::GetPreviewHeight() const
{
    // Height of the preview for a width of 480. 1920x1080 gives 0.5625 and so 270; without an
    // actor the same size is assumed. The ratio is held between 0.25 and 2, which keeps the height
    // between 120 and 960: an output of 100x1000 would give 10, is cut to 2 and comes out at 960.
    int32_t W = 1920, H = 1080;
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->GetOutputSize(W, H);
    }
    // A width of 0 counts as 1, which avoids a division by zero.
    float Ratio = float(H) / float(std::max(W, 1));
    Ratio = std::max(std::min(Ratio, 2.f), 0.25f);
    return 480.f * Ratio;
}

std::string SQivVJBrowser::GetActivePresetLabel() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // ActivePreset counts from 0 and the label from 1, so preset 0 is shown as 1. A negative or
    // too large index, or no actor, falls through to "Personalizada".
    if (A && A->ActivePreset >= 0 && A->ActivePreset < int32_t(A->Presets.size())) {
        return TranslateText(Engine::Format("%d  %s", A->ActivePreset + 1, A->Presets[size_t(A->ActivePreset)].Name.c_str()));
    }
    return TranslateTextLiteral("Personalizada");
}

std::string SQivVJBrowser::GetFooterText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return {};
    }
    // Until the presets are ready the actor's own status is still shown, behind the thumbnail
    // notice.
    return TranslateText(A->bPresetsReady ? A->StatusText : "Generando miniaturas...   " + A->StatusText);
}

std::string SQivVJBrowser::GetPackFilterText() const
{
    return PackFilter.empty() ? std::string(AllPacks) : PackFilter;
}

bool SQivVJBrowser::IsLayoutRowVisible() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // The shape combo is shown just when the active preset is not a scene preset; without an actor
    // it is hidden.
    return A && !A->IsScenePreset(A->ActivePreset);
}

std::string SQivVJBrowser::GetLayoutText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // Layout is checked against the list before it is used as an index; outside it the fixed
    // caption below is shown.
    if (A && A->Layout >= 0 && A->Layout < int32_t(LayoutOptions.size())) {
        return LayoutOptions[size_t(A->Layout)];
    }
    return "Jaula";
}

std::string SQivVJBrowser::GetDriveButtonText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return TranslateTextLiteral(A && A->bDrive ? "DRIVE  ON" : "DRIVE");
}

FLinearColor SQivVJBrowser::GetDriveButtonColor() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A && A->bDrive ? QivPalette::Accent : QivPalette::Idle;
}

std::string SQivVJBrowser::GetImportButtonText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // The two captions differ in width, so PaintHeader measures the current one on every paint.
    return TranslateTextLiteral(A && A->bResolumeImportRunning ? "Importando..." : "Importar a Resolume");
}

bool SQivVJBrowser::IsImportButtonEnabled() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // Disabled without an actor and while an import runs, which keeps a second import from being
    // started by this button.
    return A && !A->bResolumeImportRunning;
}

// ---- Handlers ---------------------------------------------------------------------------------

void SQivVJBrowser::OnSearchChanged(const std::string& Text)
{
    // The text is stored before the grid is rebuilt, so that the rebuild can work from the new
    // search.
    SearchText = Text;
    RebuildSceneGrid();
}

void SQivVJBrowser::OnPackFilterChanged(int32_t Index, const std::string& Option)
{
    // The index decides, not the caption: entry 0 becomes an empty filter, and GetPackFilterText
    // turns that back into the caption. Any later entry is stored by its pack name.
    PackFilter = Index > 0 ? Option : std::string();
    RebuildSceneGrid();
}

void SQivVJBrowser::OnLayoutPicked(int32_t Index)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        // Whatever index arrives, the stored layout stays within 0 to 4.
        A->Layout = std::clamp(Index, 0, 4);
    }
}

void SQivVJBrowser::OnDriveClicked()
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->bDrive = !A->bDrive;
    }
    // This button is painted directly and does not pass through ClickButton, so the handler has to
    // give the focus back itself. It does so even when there is no actor.
    RefocusBrowser();
}

void SQivVJBrowser::OnImportResolumeClicked()
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        // Starts the work behind the Resolume button; GetImportButtonText and
        // IsImportButtonEnabled follow its progress through bResolumeImportRunning.
        A->InstallWireEffects();
    }
    RefocusBrowser();
}

void SQivVJBrowser::CenterTransform()
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        // 0.5 is the middle of the 0 to 1 sliders. No refocus is needed here, since the button
        // reaches this through ClickButton, which does that after the call.
        A->PosX = A->PosY = A->PosZ = 0.5f;
        A->RotX = A->RotY = A->RotZ = 0.5f;
    }
}

void SQivVJBrowser::StopSpinsAndCamera()
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        // Two kinds of rest value are used: spins, camera height, yaw and tilt go to the middle,
        // 0.5, while bob, shake, drift and CamMult go to 0. The rows read the actor afresh at each
        // paint, so their sliders follow without being told.
        A->SpinX = A->SpinY = A->SpinZ = 0.5f;
        A->CamBob = A->CamShake = 0.f;
        A->bOrbit = A->bAutoCam = false;
        A->CamHeight = 0.5f;
        A->Drift = 0.f;
        A->CamYaw = 0.5f;
        A->CamMult = 0.f;
        A->CamTilt = 0.5f;
    }
}

// ---- Painting ---------------------------------------------------------------------------------

void SQivVJBrowser::PaintMainWindow(const FRect& Area)
{
    const FFonts& F = Fonts();
    // Title line, credit line, a gap of 2, and 6 above and below. PaintHeader takes the same 12
    // off again and stacks the two lines with the same gap, so change both together.
    const float HeaderHeight = LineHeight(F.Bold15) + LineHeight(F.Regular8) + 2 + 12;
    const FRect Header{Area.X, Area.Y, Area.Width, HeaderHeight};
    FillRect(Header, PanelBrush);
    NameRect("header", Header);
    PaintHeader(Header);
    // Y is the bottom of what has been laid out from the top so far; the banner may push it down
    // before the work area is placed.
    float Y = Header.Y + Header.Height;

    if (IsLearnBannerVisible()) {
        const FButtonStyle Style = ButtonStyle(QivPalette::Idle);
        // The taller of text and button, plus 6 above and below. The row below is given Height -
        // 12 to match.
        const float Height = std::max(LineHeight(F.Bold11), ButtonSize(CancelLearnButton.Label, Style).y) + 12;
        const FRect Banner{Area.X, Y, Area.Width, Height};
        FillRect(Banner, BannerBrush);
        NameRect("banner", Banner);
        ImGui::SetCursorScreenPos(ImVec2(Banner.X + 12, Banner.Y + 6));
        const float ButtonWidth = ButtonSize(CancelLearnButton.Label, Style).x;
        FRow Row({FSlot::Fill(1), FSlot::Auto(ButtonWidth)}, Height - 12, Banner.Width - 24);
        ClippedText(GetLearnBannerText(), F.Bold11, QivPalette::White, Row.Place(0, LineHeight(F.Bold11)), false);
        Row.Place(1, ButtonSize(CancelLearnButton.Label, Style).y);
        PaintButton("##cancel_learn", CancelLearnButton);
        Y += Height;
    }

    const float FooterHeight = LineHeight(F.Regular9) + 8;
    // The footer is anchored to the bottom edge and the work area gets what lies between it and Y,
    // down to zero in a very low window.
    const FRect Footer{Area.X, Area.Y + Area.Height - FooterHeight, Area.Width, FooterHeight};
    const float WorkHeight = std::max(Footer.Y - Y, 0.f);
    // With a width of 1600 the grid band is 992 and, less its margins, 976. The panel band is 608,
    // the panel 600 after its right margin, and its inner area 580.
    const float GridWidth = Area.Width * 0.62f;

    const FRect Grid = Shrink(FRect{Area.X, Y, GridWidth, WorkHeight}, 8, 8, 8, 8);
    PaintSceneGrid(Grid);
    NameRect("grid", Grid);

    // No left margin: the grid's right margin of 8 already makes the gap.
    const FRect Panel = Shrink(FRect{Area.X + GridWidth, Y, Area.Width - GridWidth, WorkHeight}, 0, 8, 8, 8);
    FillRect(Panel, PanelBrush);
    PaintRightPanel(Shrink(Panel, 10, 10, 10, 10));

    FillRect(Footer, PanelBrush);
    NameRect("footer", Footer);
    ImGui::SetCursorScreenPos(ImVec2(Footer.X + 10, Footer.Y + 4));
    // The credit is measured first, so the status text fills the rest of the row and is clipped
    // before it reaches the credit.
    const float CreditWidth = TextWidth(F.Bold9, CreditLine);
    FRow Row({FSlot::Fill(1), FSlot::Auto(CreditWidth)}, FooterHeight - 8, Footer.Width - 20);
    ClippedText(GetFooterText(), F.Regular9, QivPalette::LightText, Row.Place(0, LineHeight(F.Regular9)), false);
    Row.Place(1, LineHeight(F.Bold9));
    Text(CreditLine, F.Bold9, QivPalette::Accent);
}

void SQivVJBrowser::PaintHeader(const FRect& Band)
{
    const FFonts& F = Fonts();
    const FButtonStyle Plain = ButtonStyle(QivPalette::Idle);
    FButtonStyle Import;
    Import.Color = QivPalette::Accent;
    Import.Font = F.Bold10;
    // Read once, so that the measured slot, the button's height and the painted caption all use
    // the same string.
    const std::string ImportText = GetImportButtonText();
    const float FrameHeight = ImGui::GetFrameHeight();
    const bool bLogo = LogoBrush.Texture != nullptr;

    // Slots are addressed by position in the Place and Width calls below: logo, title, search,
    // pack, two plain buttons, Resolume, settings, status. Inserting one means renumbering the
    // calls after it.
    std::vector<FSlot> Slots;
    // Without a logo the slot stays, with no width, so the numbers of the later slots hold.
    Slots.push_back(FSlot::Auto(bLogo ? 36.f : 0.f, 0, bLogo ? 8.f : 0.f));
    Slots.push_back(FSlot::Auto(std::max(TextWidth(F.Bold15, Title), TextWidth(F.Regular8, CreditLine)), 0, 16));
    Slots.push_back(FSlot::Fixed(210));
    Slots.push_back(FSlot::Fixed(170, 8));
    Slots.push_back(FSlot::Auto(ButtonSize(HeaderButtons[0].Label, Plain).x, 8));
    Slots.push_back(FSlot::Auto(ButtonSize(HeaderButtons[1].Label, Plain).x, 4));
    Slots.push_back(FSlot::Auto(ButtonSize(ImportText, Import).x, 4));
    Slots.push_back(FSlot::Auto(ButtonSize(HeaderButtons[2].Label, Plain).x, 4));
    Slots.push_back(FSlot::Fill(1, 12));

    ImGui::SetCursorScreenPos(ImVec2(Band.X + 10, Band.Y + 6));
    FRow Row(Slots, Band.Height - 12, Band.Width - 20);
    if (bLogo) {
        Row.Place(0, 36);
        Image(LogoBrush.Texture, LogoBrush.ImageSize);
    }
    const float TitleHeight = LineHeight(F.Bold15) + LineHeight(F.Regular8) + 2;
    Row.Place(1, TitleHeight);
    const ImVec2 TitleAt = ImGui::GetCursorScreenPos();
    Text(Title, F.Bold15, QivPalette::Accent);
    ImGui::SetCursorScreenPos(ImVec2(TitleAt.x, TitleAt.y + LineHeight(F.Bold15) + 2));
    Text(CreditLine, F.Regular8, QivPalette::DimText);

    Row.Place(2, FrameHeight);
    // The field edits a copy. Just a reported change goes to OnSearchChanged, which stores it and
    // rebuilds the grid, so an idle frame costs no rebuild.
    std::string Search = SearchText;
    if (TextField("##search", Search, Texts.SearchHint, Row.Width(2))) {
        OnSearchChanged(Search);
    }
    NameItem("search");
    Row.Place(3, FrameHeight);
    PaintCombo("##pack", PackCombo, Row.Width(3));
    NameItem("pack");
    Row.Place(4, ButtonSize(HeaderButtons[0].Label, Plain).y);
    PaintButton("##import_scenes", HeaderButtons[0]);
    Row.Place(5, ButtonSize(HeaderButtons[1].Label, Plain).y);
    PaintButton("##regenerate", HeaderButtons[1]);
    Row.Place(6, ButtonSize(ImportText, Import).y);
    // Painted with Button rather than PaintButton, because caption, style and enabled state come
    // from getters instead of a button model.
    if (Button("##import_resolume", ImportText, Import, {0, 0}, IsImportButtonEnabled())) {
        OnImportResolumeClicked();
    }
    ItemTooltip([this] { return Texts.ImportResolumeTooltip; });
    Row.Place(7, ButtonSize(HeaderButtons[2].Label, Plain).y);
    PaintButton("##settings", HeaderButtons[2]);
    NameItem("settings");
    // Place returns the width left for the last slot, and the status line is clipped to it.
    const float StatusWidth = Row.Place(8, LineHeight(F.Regular9));
    ClippedText(GetStatusLineText(), F.Regular9, QivPalette::DimText, StatusWidth, true);
}

void SQivVJBrowser::PaintRightPanel(const FRect& Inner)
{
    const FFonts& F = Fonts();
    ImGui::SetCursorScreenPos(ImVec2(Inner.X, Inner.Y));
    BeginArea("##RightPanel", ImVec2(std::max(Inner.Width, 1.f), std::max(Inner.Height, 1.f)), {0, 0}, false);
    const float Width = Inner.Width;
    // At is the top left of the next block. Each item drawn moves ImGui's cursor, so the cursor is
    // set back to At before each new block.
    ImVec2 At = ImGui::GetCursorScreenPos();

    Text(GetOutputHeaderText(), F.Bold8, QivPalette::DimText);
    At.y += LineHeight(F.Bold8) + 4;

    // The preview keeps the output's proportions and is scaled down to the panel's width.
    const float Scale = std::min(1.f, Width / 480.f);
    const ImVec2 Preview(480.f * Scale, GetPreviewHeight() * Scale);
    const ImVec2 PreviewAt(At.x + std::floor((Width - Preview.x) * 0.5f), At.y);
    ImGui::SetCursorScreenPos(PreviewAt);
    // The checker goes down first and the output is drawn over it at the same place, so the
    // checker shows through where the output is transparent. The cursor must be reset between the
    // two.
    TiledImage(CheckerBrush.Texture, Preview, CheckerBrush.ImageSize);
    ImGui::SetCursorScreenPos(PreviewAt);
    Image(OutputBrush.Texture, Preview);
    NameRect("preview", FRect{PreviewAt.x, PreviewAt.y, Preview.x, Preview.y});
    At.y += Preview.y + 4 + 4;

    ImGui::SetCursorScreenPos(At);
    Text(GetActivePresetLabel(), F.Bold14, QivPalette::Accent);
    NameItem("active");
    At.y += LineHeight(F.Bold14) + 6;

    ImGui::SetCursorScreenPos(At);
    float RowBottom = At.y;
    {
        FRow Row({FSlot::Fixed(110), FSlot::Fixed(42, 4, 6), FSlot::Fill(1)}, 30, Width);
        Row.Place(0, 30);
        FButtonStyle Drive;
        Drive.Color = GetDriveButtonColor();
        Drive.Font = F.Bold11;
        if (Button("##drive", GetDriveButtonText(), Drive, ImVec2(110, 30))) {
            OnDriveClicked();
        }
        NameItem("drive");
        ItemTooltip([this] { return Texts.DriveTooltip; });
        Row.Place(1, 22);
        PaintMapButton(DriveMap);
        Row.Place(2, 22);
        PaintParameterRow(DriveSpeedRow);
        // Read once the slider row is painted, so it includes whatever that row added below
        // itself. With At.y at 400, a bottom of 415 leaves the 30 high button in charge and the
        // next block starts at 436; a bottom of 440 moves it to 446.
        RowBottom = ImGui::GetCursorScreenPos().y;
    }
    // The slider's fx line, when it has a function, lengthens the row.
    At.y = std::max(At.y + 30, RowBottom) + 6;

    ImGui::SetCursorScreenPos(At);
    {
        FWrapFlow Flow(ImVec2(3, 3));
        const FButtonStyle Plain = ButtonStyle(QivPalette::Idle);
        for (const FTabButtonModel& Tab : TabButtons) {
            // Measured with the idle style. PaintTabButton changes just the colour, not the font,
            // so the size is right for the selected tab too.
            Flow.Place(ButtonSize(Tab.Label, Plain));
            PaintTabButton(Tab);
        }
    }
    At.y = ImGui::GetCursorScreenPos().y + 6;

    ImGui::SetCursorScreenPos(At);
    // The pages take what is left below the tabs, so tabs that wrap onto more lines shorten them.
    // At least 1 is kept.
    const float PagesHeight = std::max(Inner.Y + Inner.Height - At.y, 1.f);
    BeginArea("##TabPages", ImVec2(Width, PagesHeight));
    PaintTabPage(TabSwitcher);
    EndArea();
    NameRect("pages", FRect{At.x, At.y, Width, PagesHeight});
    EndArea();
}

void SQivVJBrowser::PaintTabPage(int32_t Page)
{
    const FFonts& F = Fonts();
    // Pages 1 and 2 both paint a "##page_button"; the page number on the ID stack keeps the two
    // apart. Every case leaves by break, never by return, so the matching PopID is reached.
    ImGui::PushID(Page);
    switch (Page) {
    case 0:
        if (IsLayoutRowVisible()) {
            const float LabelWidth = TextWidth(F.Bold9, Texts.Forma);
            {
                FRow Row({FSlot::Auto(LabelWidth, 0, 10), FSlot::Fill(1)}, ImGui::GetFrameHeight());
                Row.Place(0, LineHeight(F.Bold9));
                Text(Texts.Forma, F.Bold9, QivPalette::FormaLabel);
                Row.Place(1, ImGui::GetFrameHeight());
                PaintCombo("##layout", LayoutCombo, Row.Width(1));
                NameItem("layout");
            }
            ImGui::Dummy(ImVec2(0, 6));
        }
        PaintParameterRows(ParameterPages[0]);
        break;
    case 1:
    case 2:
        // Pages 0 to 4 index ParameterPages directly; 6, 7 and 8 have painters of their own, and
        // an unknown number paints nothing.
        PaintParameterRows(ParameterPages[size_t(Page)]);
        ImGui::Dummy(ImVec2(0, 8));
        PaintButton("##page_button", Page == 1 ? CenterTransformButton : StopSpinsButton);
        break;
    case 3:
    case 4:
        PaintParameterRows(ParameterPages[size_t(Page)]);
        break;
    case 7:
        PaintClipTab();
        break;
    case 8:
        PaintObjectTab();
        break;
    case 6:
        PaintScenesTab();
        break;
    default:
        break;
    }
    ImGui::PopID();
}
