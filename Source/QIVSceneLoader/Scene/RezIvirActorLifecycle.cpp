// Start-up, the start-up command-line switches, the frame loop and teardown of the scene actor.
#include "Scene/RezIvirActor.h"

#include "Engine/Input/Input.h"
#include "Control/QivInputProcessor.h"
#include "Browser/VJBrowserWidget.h"

#include "Links/VyoSpout.h"
#include "Scene/QivLog.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Files.h"
#include "Engine/Core/Strings.h"
#include "Engine/Core/Text.h"
#include "Engine/Launch/Launch.h"
#include "Engine/Render/Render.h"
#include "Engine/Ui/Ui.h"
#include "Engine/Math/MathUtility.h"

#include <cmath>
#include <filesystem>

namespace {

// Share of the gap to the current rate that is closed each frame: at a smoothed 60, one frame at
// 30 gives 60 + (30 - 60) * 0.05 = 58.5.
constexpr float FpsSmoothing = 0.05f;
constexpr float AlphaLogInterval = 3.f;     // seconds between two alpha lines of bDebugAlpha
constexpr float AlphaCornerSample = 0.02f;  // texture coordinates of the corner sample (both axes)

// Switch names, as typed on the command line.
namespace Switch {
// Names ending in "=" carry a value and are read through Value; the others are plain flags tested
// with HasParam.
constexpr const char* AutoImportResolume = "QivAutoImportResolume";
constexpr const char* DumpThumbs = "QivDumpThumbs=";
constexpr const char* ExportScene = "VyoExportScene=";
constexpr const char* SelfTestFolders = "VyoSelfTestFolders=";
constexpr const char* GrabDir = "QivGrabDir=";
constexpr const char* DumpRenders = "QivDumpRenders=";
constexpr const char* DumpFilter = "QivDumpFilter=";
constexpr const char* CapSource = "QivCapSource=";
constexpr const char* AlphaMat = "QivAlphaMat=";
constexpr const char* Exposure = "QivExposure=";
constexpr const char* NoBloom = "QivNoBloom";
constexpr const char* NoPost = "QivNoPost";
constexpr const char* OscPort = "QivOscPort=";
constexpr const char* SpoutIn = "QivSpoutIn=";
constexpr const char* ScreenImage = "QivScreenImage=";
constexpr const char* NoResolume = "QivNoResolume";
} // namespace Switch

// Turned off together by the NoPost switch; Bloom also has a switch of its own.
constexpr const char* PostFlags[] = {"Bloom", "EyeAdaptation", "Vignette", "AmbientOcclusion",
                                     "ScreenSpaceReflections", "LensFlares"};

// Reads a valued switch into Target; an absent switch leaves Target as it was.
void ReadSwitch(const char* Key, std::string& Target, bool bStopAtCommaOrParen)
{
    if (auto Value = Engine::CommandLine::Value(Key, bStopAtCommaOrParen))
        Target = std::move(*Value);
}

void ReadSwitch(const char* Key, int32_t& Target)
{
    // Presence decides, not the number, so an explicit 0 replaces the target as well.
    if (const auto Value = Engine::CommandLine::Value(Key))
        Target = Engine::AtoI(*Value);
}

} // namespace

// Start-up goes in stages. Materials and the capture are prepared in any world; settings, scenes
// and OSC only in a game world; the browser, thumbnails, Spout output and command-line switches
// only when the browser is wanted and there are presets to show.
void ARezIvirActor::BeginPlay()
{
    AActor::BeginPlay();
    PrepareSettingsPath();
    // The B materials take over before EnsureMaterialInstances, so that the instances are built
    // from them.
    if (NeonBMaterial)
        NeonMaterial = NeonBMaterial;
    if (ScreenBMaterial)
        ScreenMaterial = ScreenBMaterial;
    EnsureMaterialInstances();
    SetCaptureShowOnly();

    UWorld* World = GetWorld();
    // Leaving here skips LoadSettings and the flag set after it, which in turn keeps EndPlay from
    // saving over the stored file.
    if (!World || !World->IsGameWorld())
        return;

    LoadSettings();
    // A file that could not be read was set aside by LoadSettings, or SettingsPath was cleared.
    bSettingsReadAtStart = true;
    // Comes after LoadSettings because the scene folders and hidden names are among the things the
    // library commands save. The presets are reset first and the scene scan follows.
    ResetPresets();
    ScanScenes();

    ApplyFrameRateCap();
    StartOscReceiver();

    if (!bShowBrowserUI || Presets.empty()) {
        SelectPreset(0);
        return;
    }

    SetSpoutOutputEnabled(true);
    CreateThumbnailTargets();
    CreateBrowserUi();
    // There must be one thumbnail for each preset, so the targets are made again if the counts no
    // longer agree once the browser exists.
    if (Thumbnails.size() != Presets.size())
        CreateThumbnailTargets();
    // The start-up thumbnail pass captures every thumbnail, then selects PendingPreset.
    PendingPreset = ActivePreset >= 1 ? ActivePreset : 0;
    // Start state of the pass that StepThumbnailCapture advances from Tick. While bPresetsReady is
    // false, Tick holds back the dumps and the automatic import.
    ThumbnailIndex = -1;
    bPresetsReady = false;
    RunStartupSwitches();
    // Has to follow the switches, since one of them can set ScreenImageOverride.
    LoadScreenImage();
}

// Most switches only store a value here. The dumps and the automatic import are carried out later
// by Tick, once the presets are ready.
void ARezIvirActor::RunStartupSwitches()
{
    using namespace Engine::CommandLine;
    bAutoImportPending = HasParam(Switch::AutoImportResolume);
    ReadSwitch(Switch::DumpThumbs, ThumbDumpFolder, true);
    RunExportSceneSwitch();
    RunSelfTestCreator();
    RunSelfTestFolders();
    RunSelfTestOpen();

    ReadSwitch(Switch::GrabDir, GrabFolder, true);
    ReadSwitch(Switch::DumpRenders, RenderDumpFolder, true);
    ReadSwitch(Switch::DumpFilter, RenderDumpFilter, true);
    ReadSwitch(Switch::CapSource, CaptureSourceMode);
    ReadSwitch(Switch::AlphaMat, AlphaMaterialMode);

    if (Capture) {
        if (const auto Value = Engine::CommandLine::Value(Switch::Exposure)) {
            const double Bias = Engine::AtoF(*Value);
            // A value that parses to infinity or NaN is dropped, and the capture keeps its
            // exposure bias.
            if (std::isfinite(Bias))
                Capture->PostProcessSettings.Set("AutoExposureBias", Bias);
        }
        if (HasParam(Switch::NoBloom))
            Capture->SetShowFlag("Bloom", false);
        if (HasParam(Switch::NoPost)) {
            for (const char* Flag : PostFlags)
                Capture->SetShowFlag(Flag, false);
        }
    }

    // Values given for this run hold for the run only: saves keep writing the stored ones.
    const bool bWasLoading = bLoadingSettings;
    // Held true while the overrides are put in place; the earlier value is restored at the end
    // rather than assumed to be false.
    bLoadingSettings = true;
    // Zero, negative or missing port numbers leave the listener as it is.
    if (const auto Port = Value(Switch::OscPort); Port && Engine::AtoI(*Port) > 0) {
        // Taken before the restart, which may change OscPort. The override then pairs this stored
        // port with the one OscPort holds after the restart, not with the text of the switch.
        const int32_t Stored = OscPort;
        RestartOscListener(Engine::AtoI(*Port));
        OscPortOverride = FRunOverride<int32_t>{Stored, OscPort};
    }
    if (const auto SpoutIn = Value(Switch::SpoutIn, true)) {
        // A name of blanks only counts as no name. The override copies Name first, because the
        // line after it moves the string away.
        if (std::string Name = Engine::Trim(*SpoutIn); !Name.empty()) {
            SpoutInOverride = FRunOverride<std::string>{SpoutInName, Name};
            SpoutInName = std::move(Name);
            SaveSettings();
        }
    }
    if (const auto Image = Value(Switch::ScreenImage, true); Image && !Image->empty())
        ScreenImageOverride = *Image;
    if (HasParam(Switch::NoResolume)) {
        // The stored choice is recorded before the member is set to false; the other order would
        // lose it.
        SyncResolumeOverride = FRunOverride<bool>{bSyncResolume, false};
        bSyncResolume = false;
    }
    bLoadingSettings = bWasLoading;
}

// The value has the form name|file: "Show|D:/out/show.vyoscene" exports the preset "Show" to that
// file. The first bar splits it, so any further bar belongs to the file path.
void ARezIvirActor::RunExportSceneSwitch()
{
    const auto Value = Engine::CommandLine::Value(Switch::ExportScene);
    // Without the bar there is no scene and no file: nothing to export, no exit.
    const size_t Bar = Value ? Value->find('|') : std::string::npos;
    if (Bar == std::string::npos)
        return;
    const std::string SceneName = Value->substr(0, Bar);
    const std::string FilePath = Value->substr(Bar + 1);

    int32_t Index = -1;
    // Letter case does not matter, and the first preset with the name wins.
    for (size_t I = 0; I < Presets.size(); ++I) {
        if (Engine::EqualsIgnoreCase(Presets[I].Name, SceneName)) {
            Index = int32_t(I);
            break;
        }
    }
    std::string Json;
    bool bWritten = false;
    // An unknown name, an empty path or a failed export all leave bWritten false and end in the
    // ERROR line below.
    if (Index >= 0 && !FilePath.empty() && ExportSceneJson(Index, Json)) {
        std::string Error;
        bWritten = Engine::Files::WriteText(FilePath, Json, &Error);
        if (!bWritten)
            ENGINE_LOG(LogRezIvir, Warning, "%s", Error.c_str());
    }
    ENGINE_LOG(LogRezIvir, Display, "VyoExportScene %s -> %s: %s", SceneName.c_str(), FilePath.c_str(),
               bWritten ? "OK" : "ERROR");
    // Asked for after a failure too, so that an unattended run does not stay open.
    Engine::Launch::RequestExit("VyoExportScene");
}

// Puts the given folders in place, rescans, logs every scene that comes from a file and asks for
// exit. "A|B" makes A the main folder and B the only extra one; without a bar the main folder is
// empty, meaning the default.
void ARezIvirActor::RunSelfTestFolders()
{
    const auto Value = Engine::CommandLine::Value(Switch::SelfTestFolders);
    if (!Value)
        return;
    // Quotes around the whole value go before the split; otherwise one would stick to the start of
    // the first folder and one to the end of the second.
    const std::string Folders = Engine::WithoutSurroundingQuotes(*Value);
    const size_t Bar = Folders.find('|');
    ScenesFolder = Bar == std::string::npos ? std::string() : Folders.substr(0, Bar);
    ExtraSceneFolders = {Bar == std::string::npos ? std::string() : Folders.substr(Bar + 1)};
    RefreshSceneList();

    const std::string DataRoot = GetDataRoot();
    const std::string DefaultFolder = DataRoot + "/Scenes";
    ENGINE_LOG(LogRezIvir, Display, "VyoSelfTest carpeta principal: %s (default %s)", GetScenesFolder().c_str(),
               DefaultFolder.c_str());
    for (int32_t I = 0; I < int32_t(Presets.size()); ++I) {
        if (IsScenePreset(I)) {
            const CubeScenePreset& Preset = Presets[size_t(I)];
            ENGINE_LOG(LogRezIvir, Display, "VyoSelfTest escena '%s' pack='%s' archivo=%s", Preset.Name.c_str(),
                       Preset.Pack.c_str(), GetScenePath(I).c_str());
        }
    }
    std::error_code Error;
    // The overload with an error code makes a missing or unreachable folder log 0 instead of
    // throwing.
    ENGINE_LOG(LogRezIvir, Display, "VyoSelfTest default sembrada: %d  objetos en: %s",
               std::filesystem::is_directory(DefaultFolder, Error) ? 1 : 0, DataRoot.c_str());
    Engine::Launch::RequestExit("VyoSelfTestFolders");
}

// The widget and the input processor are made independently, and each is skipped if it already
// exists or if its host, the UI or the input router, is not there. Repeated calls therefore add
// nothing twice.
void ARezIvirActor::CreateBrowserUi(bool bStartupSwitches)
{
    if (!BrowserWidget && Engine::Ui::IsStarted()) {
        BrowserWidget = std::make_shared<SQivVJBrowser>();
        // The actor owns the widget, so the widget gets only a weak pointer back; two shared
        // pointers would keep each other alive.
        BrowserWidget->Construct({GetWeakSelf(), bStartupSwitches});
        // A run that only dumps pictures shows the browser but takes no clicks.
        BrowserWidget->bHitTestable = !Engine::CommandLine::HasParam("QivExitAfterDump");
        Engine::Ui::AddToViewport(BrowserWidget, 100);
        Engine::Ui::SetKeyboardFocus(BrowserWidget);
    }
    FInputRouter* Router = Engine::Launch::GetInputRouter();
    if (!Router || InputPreProcessor) {
        return;
    }
    InputPreProcessor = std::make_shared<FBindingInputProcessor>(GetWeakSelf());
    Router->RegisterInputPreProcessor(InputPreProcessor);
}

// Both pointers end up empty, which is what allows CreateBrowserUi to build a new pair after a
// language switch.
void ARezIvirActor::DestroyBrowserUi()
{
    if (BrowserWidget) {
        Engine::Ui::RemoveFromViewport(BrowserWidget);
        BrowserWidget.reset();
    }
    if (InputPreProcessor) {
        // Without a router there is nothing to unregister from, but the processor is still
        // released.
        if (FInputRouter* Router = Engine::Launch::GetInputRouter()) {
            Router->UnregisterInputPreProcessor(InputPreProcessor);
        }
        InputPreProcessor.reset();
    }
}

void ARezIvirActor::SetCaptureShowOnly()
{
    if (!Capture)
        return;
    Capture->PrimitiveRenderMode = ESceneCapturePrimitiveRenderMode::UseShowOnlyList;
    // This method runs from both OnConstruction and BeginPlay, so the old lists are emptied first
    // and entries do not pile up.
    Capture->ClearShowOnlyComponents();
    Capture->ShowOnlyActors.clear();
    Capture->ShowOnlyActor(this);
    Capture->SetShowFlag("LensFlares", false);
    Capture->PostProcessSettings.Set("LensFlareIntensity", 0.0);
    Capture->TextureTarget = CaptureTarget;
    // The capture has just been set up afresh, so the modes noted as applied are reset to -1.
    AppliedCaptureSourceMode = -1;
    AppliedAlphaMaterialMode = -1;
}

void ARezIvirActor::OnConstruction(const FTransform& Transform)
{
    AActor::OnConstruction(Transform);
    // Taken only while the count is still 0, so a later construction does not raise it after
    // Presets has grown.
    if (BuiltInPresetCount == 0)
        BuiltInPresetCount = int32_t(Presets.size());
    EnsureMaterialInstances();
    SetCaptureShowOnly();
    // A step of zero seconds updates the scene without letting time pass.
    UpdateScene(0.f);
}

// The order makes each frame complete: incoming control and audio first, then the scene update,
// then the capture, then the Spout send, so that the picture sent shows this frame's values.
// NoteTickStep is called after a step has finished.
void ARezIvirActor::Tick(float DeltaSeconds)
{
    AActor::Tick(DeltaSeconds);
    NoteTickStep(ETickStep::EngineTick);
    // BeginPlay starts OSC only in a game world, so an actor set to run in the editor gets its
    // receiver here, and gets a new one whenever it is missing.
    if (bRunInEditor && GetWorld() && GetWorld()->GetWorldType() == EWorldType::Editor && !OscUdpReceiver) {
        StartOscReceiver();
        NoteTickStep(ETickStep::EditorOscRestart);
    }

    // The frame rate is 1 divided by the step, so a zero step must be left out.
    if (DeltaSeconds > 0.f) {
        SmoothedFps += (1.f / DeltaSeconds - SmoothedFps) * FpsSmoothing;
        NoteTickStep(ETickStep::SmoothFps);
    }
    // After a language switch the whole interface is built again in the new language.
    if (bUiRebuildPending) {
        // Cleared before the work, so one request gives one rebuild.
        bUiRebuildPending = false;
        DestroyBrowserUi();
        CreateBrowserUi(false);   // rebuilt closed: the start-up switches were the first widget's
        NoteTickStep(ETickStep::RebuildBrowser);
    }
    ProcessOscQueue();
    NoteTickStep(ETickStep::OscQueue);
    if (GetWorld() && GetWorld()->IsGameWorld()) {
        PollSceneLayer(DeltaSeconds);
        NoteTickStep(ETickStep::ResolumePoll);
    }
    if (!ThumbDumpFolder.empty() && bPresetsReady) {
        RunThumbnailDump();
        NoteTickStep(ETickStep::ThumbnailDump);
    }
    if (!RenderDumpFolder.empty() && bPresetsReady) {
        RunRenderDump();
        NoteTickStep(ETickStep::RenderDump);
    }
    if (bAutoImportPending && bPresetsReady) {
        // Cleared before the call, so the import is tried once whatever its outcome.
        bAutoImportPending = false;
        InstallWireEffects();
        NoteTickStep(ETickStep::ResolumeAutoImport);
    }
    UpdateAudio(DeltaSeconds);
    NoteTickStep(ETickStep::UpdateAudio);
    // The cast gives null for an empty pointer or a texture that is not a render target, and
    // reception is skipped in both cases.
    if (const auto Input = std::dynamic_pointer_cast<UTextureRenderTarget2D>(SpoutInTexture);
        Input && !SpoutInName.empty()) {
        // Created on the first frame that needs it, so a run without Spout input never has a
        // receiver and EndPlay must test for one.
        if (!SpoutReceiver)
            SpoutReceiver = std::make_shared<FSpoutReceiver>();
        ReceiveSpoutFrame(*SpoutReceiver, SpoutInName, Input);
        NoteTickStep(ETickStep::SpoutReceive);
    }
    StepThumbnailCapture();
    NoteTickStep(ETickStep::ThumbnailCapture);

    UpdateSceneWithLiveOffsets(DeltaSeconds);

    if (Capture && CaptureTarget) {
        CaptureOutputFrame();
        NoteTickStep(ETickStep::OutputCapture);
    }
    if (bSpoutOutputEnabled && CaptureTarget && !SpoutOutName.empty()) {
        if (!SpoutSender)
            SpoutSender = std::make_shared<FSpoutSender>();
        SendSpoutFrame(*SpoutSender, CaptureTarget, SpoutOutName);
        NoteTickStep(ETickStep::SpoutSend);
    }
    if (bDebugAlpha && CaptureTarget) {
        // Counts down by frame time and is then reset to 3 seconds: at 60 frames per second that
        // is one line about every 180 frames.
        AlphaDebugTimer -= DeltaSeconds;
        if (AlphaDebugTimer <= 0.f) {
            AlphaDebugTimer = AlphaLogInterval;
            LogOutputAlpha();
            NoteTickStep(ETickStep::AlphaCheck);
        }
    }
}

// CaptureTarget must be set; Tick checks that before calling.
void ARezIvirActor::LogOutputAlpha()
{
    // A read-back from the GPU: it stalls the frame, hence the interval.
    FLinearColor Corner;
    FLinearColor Centre;
    // Both samples are needed for the line, so either failure ends the check. On a 1920 by 1080
    // picture the corner sample lies near pixel 38, 21, a little inside the edge.
    if (!Engine::Render::ReadLinearPixel(CaptureTarget, AlphaCornerSample, AlphaCornerSample, Corner) ||
        !Engine::Render::ReadLinearPixel(CaptureTarget, 0.5f, 0.5f, Centre)) {
        ENGINE_LOG(LogRezIvir, Log, "AlphaCheck: the output picture cannot be read back");
        return;
    }
    ENGINE_LOG(LogRezIvir, Log, "AlphaCheck esquina A=%.2f centro A=%.2f", Corner.A, Centre.A);
}

void ARezIvirActor::UpdateSceneWithLiveOffsets(float DeltaSeconds)
{
    // Audio routes and formulas are temporary offsets around the scene update: applied just
    // before it and taken back right after, newest first, so the values the performer set
    // never drift.
    ApplyAudioRoutes();
    NoteTickStep(ETickStep::ApplyAudioRoutes);
    // Runs after the audio routes, so formulas work on values that already carry the audio
    // offsets.
    ApplySceneFunctions();
    NoteTickStep(ETickStep::ApplySceneFunctions);
    UpdateScene(DeltaSeconds);
    NoteTickStep(ETickStep::SceneUpdate);
    // Mirrors the order above. If a route moves a value from 0.5 to 0.7 and a formula then takes
    // it to 0.9, undoing the formula gives 0.7 and undoing the route gives 0.5 again.
    RevertSceneFunctions();
    NoteTickStep(ETickStep::RevertSceneFunctions);
    RevertAudioRoutes();
    NoteTickStep(ETickStep::RevertAudioRoutes);
}

// Tears down in order: timers and browser, then the inputs, then the save, then Spout, and last
// the render queue before the base class finishes.
void ARezIvirActor::EndPlay(EEndPlayReason Reason)
{
    // A mixer import or effect wait cut here leaves nothing to resume.
    ClearResolumeTimers();
    if (UWorld* World = GetWorld()) {
        // A delayed editor launch must not call into an actor that is gone.
        World->GetTimerManager().ClearTimer(SceneCreatorTimer);
    }
    SceneCreatorTimer.Invalidate();
    DestroyBrowserUi();
    StopOscReceiver();
    StopAudioCapture();
    CloseMidiDevice();
    // Done before the save, so that the scene's current audio routes are stored by then.
    StoreSceneAudioRoutes();
    // Saving is held back when start-up never read the file: defaults must not replace it.
    if (bSettingsReadAtStart)
        SaveSettings();
    // Sender and receiver exist only if some frame used them.
    if (SpoutSender)
        StopSpoutSender(*SpoutSender);
    if (SpoutReceiver)
        StopSpoutReceiver(*SpoutReceiver);
    // With this off, a further Tick would not create or feed a sender again.
    bSpoutOutputEnabled = false;
    // No Spout copy queued on the render side may outlive the objects it uses.
    Engine::Render::FlushRenderingCommands();
    AActor::EndPlay(Reason);
}

// An actor that never began play can still have an OSC receiver, started by Tick in the editor, so
// the stops are repeated here. After a normal EndPlay they run a second time and must tolerate
// that.
void ARezIvirActor::BeginDestroy()
{
    StopOscReceiver();
    StopAudioCapture();
    AActor::BeginDestroy();
}
