// The settings panel: opening it (the text boxes filled from the actor as they stand), the device
// option lists, and its frame over the dim layer.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include <algorithm>
#include <string>

using namespace Engine::Ui;

namespace {

constexpr float PanelWidth = 820.f;
constexpr float PanelMaxHeight = 760.f;
constexpr float PanelPadding = 18.f;

} // namespace

void SQivVJBrowser::BuildSettingsPanel()
{
    Texts.SettingsTitle = TranslateTextLiteral("AJUSTES");
    CloseSettingsButton = MakeButton(TranslateTextLiteral("Cerrar"), [this] { bSettingsOpen = false; }, {}, true);
}

void SQivVJBrowser::OpenSettings()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    ContextMenuIndex = -1;
    RefreshDeviceOptions();
    // The boxes show the values as they are: a value that happens to be a dictionary key (a
    // filter "Escena") must not come back in English and be committed so.
    int32_t Width = 0, Height = 0;
    A->GetOutputSize(Width, Height);
    OscPortBox = std::to_string(A->OscPort);
    OscListenBox = A->OscListenAddress;
    OscFilterBox = A->AddressFilter;
    SpoutNameBox = A->GetSpoutOutputName();
    OutputWidthBox = std::to_string(Width);
    OutputHeightBox = std::to_string(Height);
    ResolumeHostBox = A->ResolumeHost;
    ResolumePortBox = std::to_string(A->ResolumePort);
    CreatorExeBox = A->CreatorEditorExe;
    CreatorProjectBox = A->CreatorProject.empty() ? A->GetDefaultCreatorProjectPath() : A->CreatorProject;
    bSettingsOpen = true;
}

void SQivVJBrowser::RefreshDeviceOptions()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    MidiDeviceOptions = {"(ninguno)"};
    for (std::string& Name : A->EnumerateMidiInputs()) {
        MidiDeviceOptions.push_back(std::move(Name));
    }
    AudioInputOptions = {"Entrada por defecto de Windows"};
    for (std::string& Name : A->EnumerateAudioInputs()) {
        AudioInputOptions.push_back(std::move(Name));
    }
    SpoutInputOptions = A->ListSpoutSenders();
}

void SQivVJBrowser::PaintSettingsLayer(const FRect& Area)
{
    const FFont Title = MakeFont(18, true);
    const FButtonStyle Close = ButtonStyle(QivPalette::Accent);
    const ImVec2 CloseSize = ButtonSize(CloseSettingsButton.Label, Close);
    const float HeaderHeight = std::max(LineHeight(Title), CloseSize.y);
    const float Width = std::min(PanelWidth, Area.Width);
    const float Height = std::min({PanelPadding * 2 + HeaderHeight + 8, PanelMaxHeight, Area.Height});
    const FRect Panel{Area.X + std::floor((Area.Width - Width) * 0.5f), Area.Y + std::floor((Area.Height - Height) * 0.5f), Width,
                      Height};
    FillRect(Panel, MenuBrush);
    NameRect("settings_panel", Panel);
    ImGui::SetCursorScreenPos(ImVec2(Panel.X + PanelPadding, Panel.Y + PanelPadding));
    FRow Row({FSlot::Fill(1), FSlot::Auto(CloseSize.x)}, HeaderHeight, Panel.Width - PanelPadding * 2);
    Row.Place(0, LineHeight(Title));
    Text(Texts.SettingsTitle, Title, QivPalette::Accent);
    Row.Place(1, CloseSize.y);
    PaintButton("##close_settings", CloseSettingsButton);
    NameItem("close_settings");
}
