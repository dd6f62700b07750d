#include "Engine/Launch/Launch.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Threads.h"
#include "Engine/Input/Input.h"
#include "Engine/Midi/Midi.h"
#include "Engine/Render/Render.h"
#include "Engine/Scene/Actor.h"
#include "Engine/Ui/Ui.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

namespace Engine::Launch {
namespace {

constexpr float HeadlessFpsCap = 60.f;
// A frame longer than this (a debugger stop, a modal dialog) is counted as this long.
constexpr float MaxDeltaSeconds = 0.4f;

// Atomic because a signal handler and other threads may set it while the loop reads it.
std::atomic<bool> GExitRequested{false};
std::atomic<float> GMaxFps{0.f};
std::atomic<uint64_t> GFrameNumber{0};
std::atomic<UWorld*> GWorld{nullptr};
FInputRouter* GInputRouter = nullptr;
// Weak, so showing a picture does not keep it alive; DrawWindow gets an empty pointer once its
// owner lets it go.
std::weak_ptr<UTexture> GWindowPicture;

// Handles start at 1, which leaves 0 free to mean "no step" in FGraphics. The map is sorted by
// handle and handles only grow, so the steps of a stage run in the order they were added.
struct FSteps {
    std::mutex Mutex;
    int NextHandle = 1;
    std::map<int, std::pair<EFrameStage, FFrameStep>> Steps;
};

// A function-local static is built on first use, so a step can be added even from another file's
// static initialiser.
FSteps& Steps()
{
    static FSteps S;
    return S;
}

// Copies the matching steps under the lock and calls them after releasing it, because a step that
// adds or removes steps would otherwise lock the same mutex twice. The stage therefore works on a
// snapshot: a step added meanwhile waits for the stage's next run, and one removed meanwhile still
// gets this call.
void RunStage(EFrameStage Stage, float DeltaSeconds)
{
    std::vector<FFrameStep> ToRun;
    {
        FSteps& S = Steps();
        std::lock_guard Lock(S.Mutex);
        for (auto& [Handle, Entry] : S.Steps) {
            if (Entry.first == Stage) {
                ToRun.push_back(Entry.second);
            }
        }
    }
    for (FFrameStep& Step : ToRun) {
        Step(DeltaSeconds);
    }
}

extern "C" void OnTerminateSignal(int)
{
    // Only an atomic store: the frame loop notices it and ends the run normally.
    GExitRequested.store(true);
}

void InstallSignalHandlers()
{
    struct sigaction Action {};
    Action.sa_handler = OnTerminateSignal;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGINT, &Action, nullptr);
    sigaction(SIGTERM, &Action, nullptr);
    // A closed pipe to a child must not kill the program.
    signal(SIGPIPE, SIG_IGN);
}

// Needs the project name settled first, since both the folder and the file name come from Paths.
// The error_code overloads keep a failed check or rename from throwing, so the run goes on without
// a backup. An earlier backup is replaced, so just one is kept.
void OpenLogFile()
{
    const std::filesystem::path Dir = Paths::ProjectSavedDir() / "Logs";
    const std::filesystem::path File = Dir / (Paths::ProjectName() + ".log");
    std::error_code Ec;
    if (std::filesystem::exists(File, Ec)) {
        // Keep the previous run's log beside the new one.
        std::filesystem::rename(File, Dir / (Paths::ProjectName() + "-backup.log"), Ec);
    }
    SetLogFile(File);
}

// The GL context and the renderer of the run: captures draw through it, the window (if any)
// shows the window picture and is presented once a frame. Without a context the run goes on
// without pictures.
struct FGraphics {
    std::unique_ptr<FRenderContext> Context;
    std::unique_ptr<FRenderer> Renderer;
    int DrawStep = 0;
    int PresentStep = 0;

    void Start(const std::string& Title)
    {
        std::string Error;
        if (!Engine::Render::LoadDefaultMaterialLibrary(Error)) {
            ENGINE_LOG(LogTemp, Warning, "Scenes draw with the default material: %s", Error.c_str());
        }
        FRenderContextOptions Options;
        Options.bOffscreen = CommandLine::HasParam("RenderOffscreen");
        Options.WindowTitle = Title;
        Context = FRenderContext::Create(Options, Error);
        if (!Context) {
            ENGINE_LOG(LogTemp, Error, "Nothing will be drawn: %s", Error.c_str());
            return;
        }
        Renderer = FRenderer::Create(Error);
        if (!Renderer) {
            ENGINE_LOG(LogTemp, Error, "Nothing will be drawn: %s", Error.c_str());
            return;
        }
        // Reached only with both a context and a renderer. The steps below capture this object's
        // address, so it must stay in place until Stop removes them.
        Renderer->Install();
        if (!Context->IsOffscreen()) {
            // Added before any module's step, so it is the first UI step of every frame.
            DrawStep = AddFrameStep(EFrameStage::Ui, [this](float) { DrawWindow(); });
            PresentStep = AddFrameStep(EFrameStage::Present, [this](float) { Context->Present(); });
        }
    }

    // Every frame redraws the whole window, so it never shows a stale picture: the interface
    // when it drew this frame, else the window picture.
    void DrawWindow()
    {
        int32_t Width = 0, Height = 0;
        Context->GetDrawableSize(Width, Height);
        const std::shared_ptr<UTexture> Interface = Engine::Ui::GetWindowPicture();
        Engine::Render::DrawPictureInWindow(Interface ? Interface : GWindowPicture.lock(), Width, Height);
    }

    SDL_Window* GetDrawnWindow() const { return Context && !Context->IsOffscreen() ? Context->GetWindow() : nullptr; }

    // A run without any context counts as headless too, so the loop still gets a frame cap instead
    // of spinning freely.
    bool IsHeadless() const { return !Context || Context->IsOffscreen(); }

    void Stop()
    {
        // The steps go first because their callbacks use the context released below. Zeroing each
        // handle makes a repeated Stop skip the removal.
        for (int* Step : {&DrawStep, &PresentStep}) {
            if (*Step != 0) {
                RemoveFrameStep(*Step);
                *Step = 0;
            }
        }
        Renderer.reset();   // uninstalls it; needs the context still current
        Context.reset();
    }
};

} // namespace

void RequestExit(const char* Reason)
{
    // The exchange returns the old value, so only the first request logs its reason; later ones,
    // or one after a signal, stay quiet.
    if (!GExitRequested.exchange(true)) {
        ENGINE_LOG(LogTemp, Log, "Exit requested: %s", Reason ? Reason : "");
    }
}

bool IsExitRequested()
{
    return GExitRequested.load();
}

void SetMaxFps(float Fps)
{
    // Negative and NaN values both fail the comparison and are stored as 0, meaning no cap.
    GMaxFps.store(Fps > 0.f ? Fps : 0.f);
}

float GetMaxFps()
{
    return GMaxFps.load();
}

uint64_t GetFrameNumber()
{
    return GFrameNumber.load();
}

UWorld* GetGameWorld()
{
    return GWorld.load();
}

FInputRouter* GetInputRouter()
{
    return GInputRouter;
}

void SetWindowPicture(const std::shared_ptr<UTexture>& Picture)
{
    GWindowPicture = Picture;
}

int AddFrameStep(EFrameStage Stage, FFrameStep Step)
{
    FSteps& S = Steps();
    std::lock_guard Lock(S.Mutex);
    const int Handle = S.NextHandle++;
    S.Steps.emplace(Handle, std::make_pair(Stage, std::move(Step)));
    return Handle;
}

void RemoveFrameStep(int Handle)
{
    FSteps& S = Steps();
    std::lock_guard Lock(S.Mutex);
    S.Steps.erase(Handle);
}

void RunFrame(UWorld& World, float DeltaSeconds)
{
    GameThreadTasks().PumpGameThread();
    Midi::PumpEvents();
    if (GInputRouter) {
        GInputRouter->PumpEvents();
        GInputRouter->Tick(DeltaSeconds);
    }
    RunStage(EFrameStage::Input, DeltaSeconds);
    World.AdvanceTime(DeltaSeconds);
    // Index loop: an actor's tick may add actors.
    for (size_t I = 0; I < World.GetActors().size(); ++I) {
        AActor* Actor = World.GetActors()[I].get();
        if (Actor->PrimaryActorTick.bCanEverTick && Actor->PrimaryActorTick.bStartWithTickEnabled &&
            Actor->HasActorBegunPlay()) {
            Actor->Tick(DeltaSeconds);
        }
    }
    Engine::Ui::RunFrame(DeltaSeconds);
    RunStage(EFrameStage::Ui, DeltaSeconds);
    RunStage(EFrameStage::Render, DeltaSeconds);
    Render::RunRenderCommands();
    RunStage(EFrameStage::Present, DeltaSeconds);
    GFrameNumber.fetch_add(1);
}

int Run(int Argc, char** Argv, const FStartup& Startup)
{
    GExitRequested.store(false);
    GFrameNumber.store(0);
    CommandLine::SetFromArgs(Argc, Argv);
    if (!Startup.ProjectName.empty()) {
        Paths::SetProjectName(Startup.ProjectName);
    }
    OpenLogFile();
    InstallSignalHandlers();
    ENGINE_LOG(LogTemp, Log, "Command line: %s", CommandLine::Get().c_str());

    FGraphics Graphics;
    Graphics.Start(Startup.ProjectName.empty() ? Paths::ProjectName() : Startup.ProjectName);

    FInputRouter Router;
    std::string InputError;
    if (Router.Initialize(InputError)) {
        GInputRouter = &Router;
    } else {
        ENGINE_LOG(LogTemp, Warning, "No keyboard or gamepad input: %s", InputError.c_str());
    }
    // Without a window the interface is ticked but not drawn.
    Engine::Ui::Startup(Graphics.GetDrawnWindow(), GInputRouter);
    FInputRouter::FUiEventHandler UiHandler = [](const SDL_Event& Event) {
        if (Event.type == SDL_QUIT) {
            RequestExit("window closed");
        }
        Engine::Ui::ProcessEvent(Event);
    };
    Router.SetUiEventHandler(UiHandler);

    UWorld World(EWorldType::Game);
    GWorld.store(&World);
    if (Startup.LoadMap) {
        Startup.LoadMap(World);
    }
    for (size_t I = 0; I < World.GetActors().size(); ++I) {
        World.GetActors()[I]->BeginPlay();
    }

    using FClock = std::chrono::steady_clock;
    FClock::time_point Last = FClock::now();
    FClock::time_point NextFrame = Last;
    while (!IsExitRequested()) {
        const FClock::time_point Now = FClock::now();
        float Delta = std::chrono::duration<float>(Now - Last).count();
        Delta = std::clamp(Delta, 0.f, MaxDeltaSeconds);
        Last = Now;
        RunFrame(World, Delta);

        float Cap = GetMaxFps();
        if (Graphics.IsHeadless() && (Cap <= 0.f || Cap > HeadlessFpsCap)) {
            Cap = HeadlessFpsCap;
        }
        if (Cap > 0.f) {
            const auto Period = std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(1.0 / Cap));
            NextFrame += Period;
            const FClock::time_point After = FClock::now();
            if (NextFrame < After) {
                // Late: start the rhythm again from now rather than racing to catch up.
                NextFrame = After;
            } else {
                // What waits for the GPU gets done in the time left, as soon as the GPU is.
                Render::FinishGpuWork(NextFrame);
                std::this_thread::sleep_until(NextFrame);
            }
        }
    }

    // End play for every actor, newest first, then free them.
    while (!World.GetActors().empty()) {
        World.DestroyActor(World.GetActors().back().get(), EEndPlayReason::Quit);
    }
    Render::FlushRenderingCommands();
    Engine::Ui::Shutdown();
    Graphics.Stop();
    GWorld.store(nullptr);
    GWindowPicture.reset();
    GInputRouter = nullptr;
    Router.Shutdown();
    ENGINE_LOG(LogTemp, Log, "Exiting after %llu frames", static_cast<unsigned long long>(GetFrameNumber()));
    SetLogFile({});
    return 0;
}

} // namespace Engine::Launch
