// The settings panel: opening it (the text boxes filled from the actor as they stand), the device
// option lists, the commits of its boxes, buttons and combos, its per-frame texts, and how it is
// painted over the dim layer.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Core/Text.h"
#include "Engine/Shell/Dialogs.h"

#include <algorithm>
#include <filesystem>
#include <string>

using namespace Engine::Ui;

namespace {

// Upper limits, not fixed sizes: PaintSettingsLayer shrinks the panel to a smaller area. At full
// width 820 - 2 x 18 - 150 leaves at most 634 for a row's content beside its label.
constexpr float PanelWidth = 820.f;
constexpr float PanelMaxHeight = 760.f;
constexpr float PanelPadding = 18.f;
constexpr float LabelColumn = 150.f;

constexpr const char* DialogTitle = "V-YÖ Rudodidu";
// Marks the bindings that come from OSC. GetOscMappingsText cuts it off by its length of 4, so the
// two have to change together.
constexpr const char* OscSourcePrefix = "osc:";
// Both limits are allowed values. ApplyCustomOutputSize tests against them, and its error message
// repeats the numbers as text, so a change here needs a change there.
constexpr int32_t MinOutputSide = 64;
constexpr int32_t MaxOutputSide = 8192;

// The panel's fixed texts, in the widget's language once it is built (a switch rebuilds it).
enum class EText : uint8_t {
    // The value is used as an index into SettingsRows.Texts, which is filled from TextSources in
    // order. An entry added here needs its text at the same position there.
    OscHeader,
    Port,
    PortHint,
    PortNote,
    Listen,
    ListenHint,
    Filter,
    FilterHint,
    FilterNote,
    OscMapping,
    OscHelp,
    OscState,
    SpoutName,
    SpoutNameHint,
    OutputSize,
    CustomSize,
    WidthHint,
    HeightHint,
    SpoutInput,
    AudioHeader,
    AudioInput,
    MidiDevice,
    HostPort,
    Sync,
    SyncLabel,
    Layer,
    ExeHint,
    Project,
    ProjectHint,
    PerformanceHeader,
    MaxFps,
    GeneralHeader,
    // Has to stay last, because the static_assert below takes it as the number of texts.
    Count
};
// One entry per EText value, in the same order. Literals with no comma between them join into one
// entry, as in the long OSC help, so a missing comma would merge two texts.
const char* const TextSources[] = {
    "OSC  (entrada de control)",
    "Puerto",
    "7001",
    "VantropeLive usa 7001: si lo tenés abierto, usá otro puerto",
    "IP de escucha",
    "0.0.0.0",
    "Filtro de dirección",
    "vacío = todas",
    "solo se aplican direcciones que contengan este texto, p. ej. /zozuvade/explode",
    "Mapeo OSC",
    "Por defecto cada dirección mueve el parámetro con su último nombre (/.../explode → Explode; los "
    "controles del efecto Wire de la escena, por su nombre). Para mapear otra dirección: pestaña "
    "Mapeo → MAP al lado del control → mové el parámetro en Resolume (o tu app OSC).",
    "Estado",
    "Nombre del sender",
    "ZedidiZero",
    "Resolución de salida",
    "o a medida:",
    "ancho",
    "alto",
    "Entrada (texturas)",
    "AUDIO Y MIDI",
    "Entrada de audio",
    "Dispositivo MIDI",
    "Host y puerto",
    "Sincronizar",
    "Cambiar de escena cuando conectás un clip de la capa \"V-YÖ Scenes\" en Arena",
    "Capa",
    "vacío = automático (detecta la versión instalada)",
    "Proyecto .uproject",
    "Documentos\\V-YÖ Rudodidu\\Vezoz Ovoveza\\VYOSceneCreator.uproject",
    "RENDIMIENTO",
    "FPS máximos",
    "GENERAL",
};
// Catches a missing or extra text, but not two that are swapped: those would compile and show
// under each other's labels.
static_assert(std::size(TextSources) == size_t(EText::Count));

const FLinearColor OscOpen{0.35f, 0.85f, 0.4f, 1.f};

FFont Regular8() { return SQivVJBrowser::MakeFont(8, false); }
FFont Regular9() { return SQivVJBrowser::MakeFont(9, false); }

// Names a field or button "settings:" and its id without the "##", building the name only when
// names are recorded.
void NameSettingsItem(const char* Id)
{
    // Id must start with "##", because the + 2 skips those two characters: "##osc_port" is
    // recorded as "settings:osc_port".
    if (const FContext* Context = GetCurrentContext(); Context && Context->IsNamingItems()) {
        NameItem(std::string("settings:") + (Id + 2));
    }
}

void Gap(float Height)
{
    ImGui::Dummy(ImVec2(0, Height));
}

// A row of the panel: the label in its 150 column, the content beside it (Content paints it in
// the width it gets), the given space above and below.
template <class FContent>
void PanelRow(const std::string& Label, float Above, float Below, const FContent& Content)
{
    Gap(Above);
    const ImVec2 At = ImGui::GetCursorScreenPos();
    // Kept at 1 or more, so the content does not get a zero or negative width when the panel is
    // narrower than the label column.
    const float Width = std::max(ImGui::GetContentRegionAvail().x - LabelColumn, 1.f);
    if (!Label.empty()) {
        // Centres the label on the height of a framed field, so text and box line up. With a frame
        // of 24 and a line of 13 the offset is 5, rounded down to keep it a whole number.
        ImGui::SetCursorScreenPos(ImVec2(At.x, At.y + std::floor((ImGui::GetFrameHeight() - LineHeight(Regular9())) * 0.5f)));
        ClippedText(Label, Regular9(), QivPalette::DimText, LabelColumn);
    }
    // The label has moved the cursor, so the content is placed from the saved corner. A row with
    // an empty label is indented just the same.
    ImGui::SetCursorScreenPos(ImVec2(At.x + LabelColumn, At.y));
    // The group keeps further lines of the content at the column's left edge, and the next row
    // starts below the whole of it.
    ImGui::BeginGroup();
    Content(Width);
    ImGui::EndGroup();
    Gap(Below);
}

} // namespace

// ---- Building and opening ---------------------------------------------------------------------

void SQivVJBrowser::BuildSettingsPanel()
{
    Texts.SettingsTitle = TranslateTextLiteral("AJUSTES");
    // Only clears the flag. Text typed but not applied is dropped in effect, because OpenSettings
    // fills the boxes again from the actor.
    CloseSettingsButton = MakeButton(TranslateTextLiteral("Cerrar"), [this] { bSettingsOpen = false; }, {}, true);

    // Turns a member function without arguments into a button callback. The handlers passed here
    // look the actor up themselves, so the wrapper doesn't.
    const auto Act = [this](void (SQivVJBrowser::*Handler)()) { return [this, Handler] { (this->*Handler)(); }; };
    FSettingsRows& R = SettingsRows;
    // Emptied first, so that building again does not append a second set behind the old one and
    // leave the old texts at the indices in use.
    R.Texts.clear();
    for (const char* Source : TextSources) {
        R.Texts.push_back(TranslateTextLiteral(Source));
    }
    R.ApplyPort = MakeButton(TranslateTextLiteral("Aplicar puerto"), Act(&SQivVJBrowser::ApplyOscPort), {}, true);
    R.ApplyListen = MakeButton(TranslateTextLiteral("Aplicar"), Act(&SQivVJBrowser::ApplyOscListenAddress), {}, false);
    R.ApplyFilter = MakeButton(TranslateTextLiteral("Aplicar"), Act(&SQivVJBrowser::ApplyOscAddressFilter), {}, false);
    R.ClearOscMappings = MakeButton(TranslateTextLiteral("Borrar mapeos OSC"), Act(&SQivVJBrowser::ClearOscMappings), {}, false);
    R.ApplySpoutName = MakeButton(TranslateTextLiteral("Aplicar"), Act(&SQivVJBrowser::ApplySpoutOutputName), {}, false);
    R.ApplyCustomSize = MakeButton(TranslateTextLiteral("Aplicar"), Act(&SQivVJBrowser::ApplyCustomOutputSize), {}, false);
    R.ApplyResolume =
        MakeButton(TranslateTextLiteral("Aplicar y probar conexión"), Act(&SQivVJBrowser::ApplyResolumeAddress), {}, false);
    R.ImportResolume = MakeButton(
        TranslateTextLiteral("Importar todas las escenas a Resolume"),
        [this] {
            if (const auto A = Actor()) {
                A->InstallWireEffects();
            }
        },
        [this] { return IsResolumeImportEnabled(); }, true);
    R.SaveCreatorPaths = MakeButton(TranslateTextLiteral("Guardar rutas"), Act(&SQivVJBrowser::SaveCreatorPathsFromPanel), {}, false);
    // The accent shows the language at the time the panel is built (a switch rebuilds the widget).
    const bool bEnglishNow = IsEnglish();
    const auto Switch = [this](bool bToEnglish) {
        return [this, bToEnglish] {
            if (const auto A = Actor()) {
                A->SwitchLanguage(bToEnglish);
            }
        };
    };
    // The two language names are not translated, so each can be recognised whatever the current
    // language is. Exactly one of them gets the accent.
    R.Spanish = MakeButton("Español", Switch(false), {}, !bEnglishNow);
    R.English = MakeButton("English", Switch(true), {}, bEnglishNow);
    R.RestoreDefaults =
        MakeButton(TranslateTextLiteral("Restaurar ajustes por defecto"), Act(&SQivVJBrowser::ConfirmRestoreDefaultSettings), {}, false);

    // Given to the three device combos, whose entries depend on what is connected or running. The
    // size and FPS combos pass no refresh.
    const auto Refresh = [this] { RefreshDeviceOptions(); };
    R.OutputSize = MakeComboRow(
        OutputSizeOptions, [this] { return GetOutputSizeText(); },
        [this](int32_t Index, const std::string& Picked) { ApplyOutputSizeChoice(Index, Picked); }, {});
    // Picked by name, so unlike the two device lists below there is no extra first entry and no
    // index to shift.
    R.SpoutInput = MakeComboRow(
        SpoutInputOptions, [this] { return GetSpoutInputText(); },
        [this](int32_t, const std::string& Picked) {
            if (const auto A = Actor()) {
                A->SetSpoutInputName(Picked);
            }
        },
        Refresh);
    R.AudioInput = MakeComboRow(
        AudioInputOptions, [this] { return GetAudioInputText(); },
        [this](int32_t Index, const std::string&) {
            if (const auto A = Actor()) {
                // Entry 0 is the Windows default that RefreshDeviceOptions puts first. Picking it
                // gives -1, and the first real device, entry 1, gives 0.
                A->SelectAudioDevice(Index - 1);
            }
        },
        Refresh);
    R.MidiDevice = MakeComboRow(
        MidiDeviceOptions, [this] { return GetMidiInputText(); },
        [this](int32_t Index, const std::string&) {
            if (const auto A = Actor()) {
                // The same shift as for audio: "(ninguno)" is entry 0 and gives -1, so the list
                // must keep exactly one entry before the devices.
                A->SelectMidiDevice(Index - 1);
            }
        },
        Refresh);
    R.Fps = MakeComboRow(
        FpsOptions, [this] { return GetFpsText(); }, [this](int32_t, const std::string& Picked) { OnFpsPicked(Picked); }, {});
}

void SQivVJBrowser::OpenSettings()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // Without an actor there is nothing to fill the boxes with, so the panel stays closed.
    if (!A) {
        return;
    }
    ContextMenuIndex = -1;
    RefreshDeviceOptions();
    // Worked out once as the panel opens (it probes the disk), shown from the cache every frame.
    A->RefreshSceneCreatorStatusText();
    // The boxes show the values as they are: a value that happens to be a dictionary key (a
    // filter "Escena") must not come back in English and be committed so.
    int32_t Width = 0, Height = 0;
    // Read from the actor once here. The boxes then belong to the user until an Apply button
    // commits them or the panel is opened again.
    A->GetOutputSize(Width, Height);
    OscPortBox = std::to_string(A->OscPort);
    OscListenBox = A->OscListenAddress;
    OscFilterBox = A->AddressFilter;
    SpoutNameBox = A->GetSpoutOutputName();
    OutputWidthBox = std::to_string(Width);
    OutputHeightBox = std::to_string(Height);
    ResolumeHostBox = A->ResolumeHost;
    ResolumePortBox = std::to_string(A->ResolumePort);
    // Shown as stored, even when empty: the box then shows its hint about automatic detection. The
    // project box below is filled with the default path instead.
    CreatorExeBox = A->CreatorEditorExe;
    // Because the default path is put into the box as real text, saving the paths hands over that
    // path and not an empty string, even if the user typed nothing.
    CreatorProjectBox = A->CreatorProject.empty() ? A->GetDefaultCreatorProjectPath() : A->CreatorProject;
    // Set last, once the option lists, the cached status text and the boxes are ready for the
    // first paint.
    bSettingsOpen = true;
}

// Called when the panel opens and as the refresh of the device combos. Without an actor the
// previous lists are left as they are.
void SQivVJBrowser::RefreshDeviceOptions()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    // The assignment replaces the old list and leaves one leading entry. The MIDI combo subtracts
    // 1 from the picked index because of it.
    MidiDeviceOptions = {"(ninguno)"};
    for (std::string& Name : A->EnumerateMidiInputs()) {
        MidiDeviceOptions.push_back(std::move(Name));
    }
    // Takes the place of "(ninguno)" for audio, and the audio combo subtracts 1 for it in the same
    // way.
    AudioInputOptions = {"Entrada por defecto de Windows"};
    for (std::string& Name : A->EnumerateAudioInputs()) {
        AudioInputOptions.push_back(std::move(Name));
    }
    // The senders alone, with no entry added, since the pick is passed on as a name.
    SpoutInputOptions = A->ListSpoutSenders();
}

// ---- Commits ----------------------------------------------------------------------------------

void SQivVJBrowser::ApplyOscPort()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    // Text without a number reads as 0, as "Sin límite" does for the FPS, so the range test below
    // refuses it as well.
    const int32_t Port = Engine::AtoI(OscPortBox);
    // 65535 is the highest port number, and 0 would not name a definite port. For 0 or 70000 the
    // user gets the message and the listener is not restarted.
    if (Port >= 1 && Port <= 65535) {
        A->RestartOscListener(Port);
    } else {
        A->SetStatus(Translate("Puerto OSC inválido (1-65535)"));
    }
}

void SQivVJBrowser::ApplyOscListenAddress()
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        // Passed on as it stands in the box, empty text included.
        A->SetOscListenAddress(OscListenBox);
    }
}

void SQivVJBrowser::ApplyOscAddressFilter()
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        // An empty box is passed on too. The field's hint presents it as the setting that lets
        // every address through.
        A->SetOscAddressFilter(OscFilterBox);
    }
}

void SQivVJBrowser::ApplySpoutOutputName()
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->SetSpoutOutputName(SpoutNameBox);
    }
}

// Works from the text of the entry, not its index, so the entries have to keep the form "width x
// height".
void SQivVJBrowser::ApplyOutputSizeChoice(int32_t, const std::string& Picked)
{
    // For "1920 x 1080" Split is 4: the first four characters give 1920, and the text from 4 + 3 =
    // 7 on gives 1080. An entry without " x " changes nothing.
    const size_t Split = Engine::FindIgnoreCase(Picked, " x ");
    if (Split == std::string::npos) {
        return;
    }
    const int32_t Width = Engine::AtoI(std::string_view(Picked).substr(0, Split));
    const int32_t Height = Engine::AtoI(std::string_view(Picked).substr(Split + 3));
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->SetOutputSize(Width, Height);
    }
    // Brings the two custom boxes into line with the pick, so a later press on their Apply button
    // starts from the size just chosen.
    OutputWidthBox = std::to_string(Width);
    OutputHeightBox = std::to_string(Height);
}

void SQivVJBrowser::ApplyCustomOutputSize()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    const int32_t Width = Engine::AtoI(OutputWidthBox);
    const int32_t Height = Engine::AtoI(OutputHeightBox);
    // Nothing is clamped. 64 and 8192 pass, 63 and 8193 don't, and one bad side is enough to leave
    // the output size as it was.
    const auto InRange = [](int32_t Side) { return Side >= MinOutputSide && Side <= MaxOutputSide; };
    if (InRange(Width) && InRange(Height)) {
        A->SetOutputSize(Width, Height);
    } else {
        A->SetStatus(Translate("Resolución inválida (64 a 8192)"));
    }
}

void SQivVJBrowser::ApplyResolumeAddress()
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        // Host and port share one button and go to the actor in a single call, so a change to both
        // is applied as one address.
        A->SetResolumeAddress(ResolumeHostBox, Engine::AtoI(ResolumePortBox));
    }
}

void SQivVJBrowser::SaveCreatorPathsFromPanel()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    // The message says what happened: a file that could not be written is no saved path.
    if (A->SetCreatorPaths(CreatorExeBox, CreatorProjectBox)) {
        A->SetStatus(Translate("Rutas del Vezoz Ovoveza guardadas"));
    } else {
        A->SetStatus(A->GetSettingsNotSavedText());
    }
}

void SQivVJBrowser::ClearOscMappings()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    // The sources are collected first and removed in a second loop. Removing a binding while
    // walking Bindings could invalidate the loop's position in it.
    std::vector<std::string> Sources;
    for (const auto& [Source, Target] : A->Bindings) {
        // The same test as in GetOscMappingsText, so the button clears exactly the kind of
        // bindings that the panel lists.
        if (Engine::StartsWithIgnoreCase(Source, OscSourcePrefix)) {
            Sources.push_back(Source);
        }
    }
    for (const std::string& Source : Sources) {
        A->RemoveBinding(Source);
    }
    // The format is translated before the number goes in, so a translation has to keep its one %d.
    // The count is reported even when it is 0.
    A->SetStatus(Engine::Format(Translate("Mapeos OSC borrados: %d").c_str(), int(Sources.size())));
}

void SQivVJBrowser::ConfirmRestoreDefaultSettings()
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    // The answer is needed before the next step, and anything but yes leaves the settings and the
    // open boxes untouched.
    if (!Engine::Shell::AskYesNo(DialogTitle, Translate("¿Restaurar OSC, Resolume, rutas del Creator y FPS a los valores por "
                                                        "defecto?\n(No toca los mapeos ni las escenas.)"))) {
        return;
    }
    A->RestoreDefaultSettings();
    // Fills the boxes again from the restored settings. Otherwise they would still show the old
    // values, and an Apply would put those back.
    OpenSettings();
}

void SQivVJBrowser::OnFpsPicked(const std::string& Picked)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->SetMaxFps(Engine::AtoI(Picked));   // "Sin límite" reads 0: no cap
    }
}

void SQivVJBrowser::OnSyncToggled(bool bChecked)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->SetResolumeSync(bChecked);
    }
}

// ---- Texts and states -------------------------------------------------------------------------

const std::string& SQivVJBrowser::GetOscMappingsText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        // The function returns a reference, so even the empty answer needs a string that outlives
        // the call.
        static const std::string None;
        return None;
    }
    // Describing an action target lists every action (one per scene): worked out once for each
    // bindings revision, not every frame.
    if (OscMappingsTextCache.first == A->BindingsRevision) {
        return OscMappingsTextCache.second;
    }
    // Rebuilt only when the revision has changed. The method is const and called while painting,
    // and the cache is the one member it writes.
    std::vector<std::string> Lines;
    for (const auto& [Source, Target] : A->Bindings) {
        if (Engine::StartsWithIgnoreCase(Source, OscSourcePrefix)) {
            // The 4 is the length of "osc:", so "osc:/zozuvade/explode" is listed as
            // "/zozuvade/explode", followed by the arrow and the target.
            Lines.push_back(Source.substr(4) + "  →  " + DescribeBindingTarget(Target));
        }
    }
    // Gives the user an alphabetical list, with upper and lower case mixed, that doesn't depend on
    // the order in which Bindings is walked.
    std::sort(Lines.begin(), Lines.end(), Engine::FCaseInsensitiveLess());
    std::string Joined;
    for (const std::string& Line : Lines) {
        // The line break goes before each line but the first, so the text does not end with an
        // empty line.
        Joined += Joined.empty() ? Line : "\n" + Line;
    }
    // The revision is stored together with its text, and the "no mappings" text is cached too.
    // What is kept is already translated, so it has the language in use when it was built.
    OscMappingsTextCache = {A->BindingsRevision,
                            Lines.empty() ? TranslateTextLiteral("(sin mapeos OSC propios)") : TranslateText(Joined)};
    return OscMappingsTextCache.second;
}

std::string SQivVJBrowser::GetOscStatusText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A ? TranslateText(A->GetOscStatusText()) : std::string();
}

FLinearColor SQivVJBrowser::GetOscStatusColor() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // Green only while the actor holds a receiver. A missing receiver and a missing actor both
    // give red.
    return A && A->OscUdpReceiver ? OscOpen : QivPalette::ErrorRed;
}

std::string SQivVJBrowser::GetOutputSizeText() const
{
    // Start at 0 so that the text is "0 x 0" without an actor. The format is the one
    // ApplyOutputSizeChoice splits at " x ".
    int32_t Width = 0, Height = 0;
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        A->GetOutputSize(Width, Height);
    }
    return Engine::Format("%d x %d", Width, Height);
}

std::string SQivVJBrowser::GetSpoutInputText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // An empty name means that no input is chosen, and the combo shows "(ninguna)". A missing
    // actor gives the same text.
    if (A && !A->GetSpoutInputName().empty()) {
        return A->GetSpoutInputName();
    }
    return "(ninguna)";
}

std::string SQivVJBrowser::GetAudioInputText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A ? A->GetAudioInputName() : std::string();
}

std::string SQivVJBrowser::GetMidiInputText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A ? A->GetMidiInputName() : std::string();
}

std::string SQivVJBrowser::GetResolumeLayerText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return {};
    }
    // The id decides whether a layer is linked. The name is only used for the text.
    if (A->ResolumeLayerId.empty()) {
        return TranslateTextLiteral("Todavía no importaste las escenas");
    }
    return TranslateText(Engine::Format("Vinculada a \"%s\"", A->ResolumeLayerName.c_str()));
}

bool SQivVJBrowser::IsResolumeSyncChecked() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A && A->bSyncResolume;
}

bool SQivVJBrowser::IsResolumeImportEnabled() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // Used as the condition of the import button. Without an actor the button is disabled as well.
    return A && !A->bResolumeImportRunning;
}

std::string SQivVJBrowser::GetSceneCreatorText() const
{
    // The cached text: working it out looks for the engine's installs, far too slow per frame.
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A ? TranslateText(A->GetCachedSceneCreatorStatusText()) : std::string();
}

std::string SQivVJBrowser::GetFpsText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    // The counterpart of OnFpsPicked: a limit of 0 is shown as "Sin límite", and picking that
    // entry stores 0 again.
    return A && A->MaxFps > 0 ? std::to_string(A->MaxFps) : std::string("Sin límite");
}

std::string SQivVJBrowser::GetSettingsFileText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return {};
    }
    const std::filesystem::path Path = A->SettingsPath;
    // Only a relative path is completed, so the user can see where the file really is. An empty
    // path is left empty and an absolute one unchanged.
    return TranslateText("Archivo de ajustes: " + (Path.empty() || Path.is_absolute() ? Path : Engine::Paths::MakeAbsolute(Path)).string());
}

// ---- Painting ---------------------------------------------------------------------------------

const std::string& SQivVJBrowser::Literal(const char* Text) const
{
    // The source text is the key, and it is translated on first use only. Later calls return the
    // stored string, and the reference points into the map, not to a temporary.
    const auto Found = LiteralTexts.find(Text);
    return Found != LiteralTexts.end() ? Found->second : LiteralTexts.emplace(Text, TranslateTextLiteral(Text)).first->second;
}

void SQivVJBrowser::PaintSettingsLayer(const FRect& Area)
{
    const FFont Title = MakeFont(18, true);
    const FButtonStyle Close = ButtonStyle(QivPalette::Accent);
    const ImVec2 CloseSize = ButtonSize(CloseSettingsButton.Label, Close);
    // The taller of title and button, so neither is cut and the body below starts clear of both.
    const float HeaderHeight = std::max(LineHeight(Title), CloseSize.y);
    // In an area of 1200 x 700 the panel is 820 x 700: the width is at its limit, the height is
    // limited by the area.
    const float Width = std::min(PanelWidth, Area.Width);
    const float Height = std::min(PanelMaxHeight, Area.Height);
    // Centred in the area, with the offset rounded down to whole units. In a width of 1200 the
    // left edge is (1200 - 820) / 2 = 190 from the area's.
    const FRect Panel{Area.X + std::floor((Area.Width - Width) * 0.5f), Area.Y + std::floor((Area.Height - Height) * 0.5f), Width,
                      Height};
    FillRect(Panel, MenuBrush);
    NameRect("settings_panel", Panel);
    ImGui::SetCursorScreenPos(ImVec2(Panel.X + PanelPadding, Panel.Y + PanelPadding));
    {
        FRow Row({FSlot::Fill(1), FSlot::Auto(CloseSize.x)}, HeaderHeight, Panel.Width - PanelPadding * 2);
        Row.Place(0, LineHeight(Title));
        Text(Texts.SettingsTitle, Title, QivPalette::Accent);
        Row.Place(1, CloseSize.y);
        PaintButton("##close_settings", CloseSettingsButton);
        NameItem("close_settings");
    }
    const float BodyTop = Panel.Y + PanelPadding + HeaderHeight + 8;
    ImGui::SetCursorScreenPos(ImVec2(Panel.X + PanelPadding, BodyTop));
    // The body gets what the padding and header leave. With a height of 760 and a header of 30
    // that is 760 - 18 - 30 - 8 - 18 = 686. In a tiny area the minimum of 1 keeps both sides
    // positive.
    const ImVec2 Body(std::max(Panel.Width - PanelPadding * 2, 1.f), std::max(Panel.Y + Panel.Height - PanelPadding - BodyTop, 1.f));
    NameRect("settings_body", FRect{Panel.X + PanelPadding, BodyTop, Body.x, Body.y});
    BeginArea("##SettingsBody", Body);
    PaintSettingsBody();
    EndArea();
}

void SQivVJBrowser::PaintSettingsBody()
{
    FSettingsRows& R = SettingsRows;
    // Returns a reference into R.Texts, so BuildSettingsPanel must have filled it before the first
    // paint. FieldButtonNote also takes pointers to these strings for its notes.
    const auto T = [&R](EText Which) -> const std::string& { return R.Texts[size_t(Which)]; };
    const float Frame = ImGui::GetFrameHeight();
    const FButtonStyle Plain = ButtonStyle(QivPalette::Idle);
    const auto ButtonWidth = [&](const FButtonModel& B) { return ButtonSize(B.Label, Plain).x; };
    const float ButtonHeight = ButtonSize("", Plain).y;   // a one-line label's, whatever the label
    // A field, then a button, then an optional grey note, on one line.
    const auto FieldButtonNote = [&](const char* Id, std::string& Box, EText Hint, float FieldWidth, const char* ButtonId,
                                     const FButtonModel& Apply, const std::string* Note, float Width) {
        const ImVec2 ApplySize = ButtonSize(Apply.Label, Plain);
        // The note's slot exists even without a note, but then without the space before it. Being
        // the fill slot, it takes what the field and button leave over.
        FRow Row({FSlot::Fixed(FieldWidth), FSlot::Auto(ApplySize.x, 6), FSlot::Fill(1, Note ? 10.f : 0.f)}, Frame, Width);
        Row.Place(0, Frame);
        TextField(Id, Box, T(Hint), FieldWidth);
        NameSettingsItem(Id);
        Row.Place(1, ApplySize.y);
        PaintButton(ButtonId, Apply);
        NameSettingsItem(ButtonId);
        if (Note) {
            // Place returns the width that is left, and the note is clipped to it, so a long note
            // doesn't run out of the panel.
            ClippedText(*Note, Regular8(), QivPalette::DimText, Row.Place(2, LineHeight(Regular8())));
        }
    };

    // OSC
    PaintSectionHeader(T(EText::OscHeader));
    // Typing changes only OscPortBox. The listener is touched when the button beside it runs
    // ApplyOscPort, and the other fields with a button work in the same way.
    PanelRow(T(EText::Port), 2, 2, [&](float W) {
        FieldButtonNote("##osc_port", OscPortBox, EText::PortHint, 90, "##apply_port", R.ApplyPort, &T(EText::PortNote), W);
    });
    PanelRow(T(EText::Listen), 2, 2, [&](float W) {
        FieldButtonNote("##osc_listen", OscListenBox, EText::ListenHint, 160, "##apply_listen", R.ApplyListen, nullptr, W);
    });
    PanelRow(T(EText::Filter), 2, 2, [&](float W) {
        FieldButtonNote("##osc_filter", OscFilterBox, EText::FilterHint, 160, "##apply_filter", R.ApplyFilter,
                        &T(EText::FilterNote), W);
    });
    PanelRow(T(EText::OscMapping), 2, 2, [&](float W) {
        R.OscHelp.Paint(T(EText::OscHelp), Regular8(), QivPalette::DimText, W);
        Gap(4);
        // Cheap enough for each frame, since GetOscMappingsText builds its text only after a
        // change to the bindings.
        R.OscMappings.Paint(GetOscMappingsText(), Regular8(), QivPalette::LightText, W);
        NameItem("settings:osc_mappings");
        Gap(4);
        PaintButton("##clear_osc", R.ClearOscMappings);
        NameItem("settings:clear_osc");
    });
    PanelRow(T(EText::OscState), 2, 4, [&](float W) {
        // Text and colour are asked for on each paint, so the row follows the receiver without a
        // refresh of the panel.
        ClippedText(GetOscStatusText(), Regular9(), GetOscStatusColor(), W);
        NameItem("settings:osc_status");
    });

    // Texture sharing
    Gap(8);
    PaintSectionHeader("SPOUT");
    PanelRow(T(EText::SpoutName), 2, 2, [&](float W) {
        FieldButtonNote("##spout_name", SpoutNameBox, EText::SpoutNameHint, 200, "##apply_spout_name", R.ApplySpoutName, nullptr, W);
    });
    PanelRow(T(EText::OutputSize), 2, 2, [&](float W) {
        const std::string& Custom = T(EText::CustomSize);
        // Six slots, filled in order by the Place calls below: combo, caption, width, "x", height,
        // button. A slot added in between shifts the numbers of the ones after it.
        FRow Row({FSlot::Fixed(200), FSlot::Auto(TextWidth(Regular9(), Custom), 12, 4), FSlot::Fixed(70),
                  FSlot::Auto(ImGui::CalcTextSize("x").x, 4, 4), FSlot::Fixed(70), FSlot::Auto(ButtonWidth(R.ApplyCustomSize), 6)},
                 Frame, W);
        Row.Place(0, Frame);
        // A pick here is applied at once through ApplyOutputSizeChoice, while the two boxes to the
        // right wait for their button.
        PaintCombo("##output_size", R.OutputSize, 200);
        NameItem("settings:output_size");
        Row.Place(1, LineHeight(Regular9()));
        Text(Custom, Regular9(), QivPalette::DimText);
        Row.Place(2, Frame);
        TextField("##output_width", OutputWidthBox, T(EText::WidthHint), 70);
        NameItem("settings:output_width");
        // The "x" is drawn with ImGui's current font, not Regular9, so its width and line height
        // are taken from ImGui as well. The ":" between host and port is handled alike.
        Row.Place(3, ImGui::GetTextLineHeight());
        ImGui::TextUnformatted("x");
        Row.Place(4, Frame);
        TextField("##output_height", OutputHeightBox, T(EText::HeightHint), 70);
        NameItem("settings:output_height");
        Row.Place(5, ButtonHeight);
        PaintButton("##apply_size", R.ApplyCustomSize);
        NameItem("settings:apply_size");
    });
    // The combos here have a fixed width, so the width that PanelRow offers is left unnamed.
    PanelRow(T(EText::SpoutInput), 2, 4, [&](float) {
        PaintCombo("##spout_input", R.SpoutInput, 320);
        NameItem("settings:spout_input");
    });

    // Audio and MIDI
    Gap(8);
    PaintSectionHeader(T(EText::AudioHeader));
    PanelRow(T(EText::AudioInput), 2, 2, [&](float) {
        PaintCombo("##audio_input", R.AudioInput, 320);
        NameItem("settings:audio_input");
    });
    PanelRow(T(EText::MidiDevice), 2, 4, [&](float) {
        PaintCombo("##midi_device", R.MidiDevice, 320);
        NameItem("settings:midi_device");
    });

    // The video mixer
    Gap(8);
    PaintSectionHeader("RESOLUME ARENA  (Webserver / REST API)");
    PanelRow(T(EText::HostPort), 2, 2, [&](float W) {
        FRow Row({FSlot::Fixed(160), FSlot::Auto(ImGui::CalcTextSize(":").x, 4, 4), FSlot::Fixed(70),
                  FSlot::Auto(ButtonWidth(R.ApplyResolume), 6)},
                 Frame, W);
        Row.Place(0, Frame);
        // This hint and the port's are written here and not in TextSources, because there is
        // nothing in them to translate.
        TextField("##resolume_host", ResolumeHostBox, "127.0.0.1", 160);
        NameItem("settings:resolume_host");
        Row.Place(1, ImGui::GetTextLineHeight());
        ImGui::TextUnformatted(":");
        Row.Place(2, Frame);
        TextField("##resolume_port", ResolumePortBox, "8080", 70);
        NameItem("settings:resolume_port");
        Row.Place(3, ButtonHeight);
        PaintButton("##apply_resolume", R.ApplyResolume);
        NameItem("settings:apply_resolume");
    });
    PanelRow(T(EText::Sync), 2, 2, [&](float) {
        // A fresh copy of the actor's state on each frame. The check box changes only the copy,
        // and the actor is told when it was clicked, so the next frame shows what the actor really
        // holds.
        bool bChecked = IsResolumeSyncChecked();
        if (CheckBox("##sync", T(EText::SyncLabel),
                     bChecked, Regular9(), QivPalette::LightText)) {
            OnSyncToggled(bChecked);
        }
        NameItem("settings:sync");
    });
    PanelRow(T(EText::Layer), 2, 4, [&](float W) {
        // Kept in a local, so that the slot is measured from the very string that is painted, and
        // the button sits right after it.
        const std::string Layer = GetResolumeLayerText();
        FRow Row({FSlot::Auto(TextWidth(Regular9(), Layer)), FSlot::Auto(ButtonWidth(R.ImportResolume), 10)}, Frame, W);
        Row.Place(0, LineHeight(Regular9()));
        Text(Layer, Regular9(), QivPalette::LightText);
        Row.Place(1, ButtonHeight);
        PaintButton("##import_all", R.ImportResolume);
        NameItem("settings:import_all");
    });

    // The editor
    Gap(8);
    PaintSectionHeader("SCENE CREATOR  (crear y editar escenas en Unreal Engine)");
    // No label, so the status text stands alone in the content column. It comes from the cache
    // that OpenSettings refreshes.
    PanelRow({}, 0, 4, [&](float W) { R.CreatorStatus.Paint(GetSceneCreatorText(), Regular8(), QivPalette::DimText, W); });
    PanelRow("UnrealEditor.exe", 2, 2, [&](float) {
        TextField("##creator_exe", CreatorExeBox, T(EText::ExeHint), 560);
        NameItem("settings:creator_exe");
    });
    PanelRow(T(EText::Project), 2, 2, [&](float) {
        TextField("##creator_project", CreatorProjectBox,
                  T(EText::ProjectHint), 560);
        NameItem("settings:creator_project");
    });
    PanelRow({}, 2, 4, [&](float) {
        // One button for the two boxes above: SaveCreatorPathsFromPanel commits them together.
        PaintButton("##save_paths", R.SaveCreatorPaths);
        NameItem("settings:save_paths");
    });

    // Frame rate
    Gap(8);
    PaintSectionHeader(T(EText::PerformanceHeader));
    PanelRow(T(EText::MaxFps), 2, 4, [&](float) {
        PaintCombo("##fps", R.Fps, 140);
        NameItem("settings:fps");
    });

    // General
    Gap(8);
    PaintSectionHeader(T(EText::GeneralHeader));
    // The label is written in both languages, so the row can be found by someone who can't read
    // the current one.
    PanelRow("Idioma / Language", 2, 4, [&](float W) {
        FRow Row({FSlot::Auto(ButtonWidth(R.Spanish), 0, 4), FSlot::Auto(ButtonWidth(R.English))}, Frame, W);
        Row.Place(0, ButtonHeight);
        PaintButton("##spanish", R.Spanish);
        NameItem("settings:spanish");
        Row.Place(1, ButtonHeight);
        PaintButton("##english", R.English);
        NameItem("settings:english");
    });
    PanelRow({}, 0, 0, [&](float W) { R.SettingsFile.Paint(GetSettingsFileText(), Regular8(), QivPalette::DimText, W); });
    PanelRow({}, 4, 8, [&](float) {
        // Asks for confirmation first, then comes back through OpenSettings, which keeps the panel
        // open with the restored values in its boxes.
        PaintButton("##restore_defaults", R.RestoreDefaults);
        NameItem("settings:restore_defaults");
    });
}
