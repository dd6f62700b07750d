// Engine/Launch: the program's main loop.
//
// Run() reads the command line, loads the content's materials, makes the GL context (a window,
// or offscreen with -RenderOffscreen or without a display) and installs the renderer, builds the
// game world and the start-up map's actors, starts play, then runs frames until the window
// closes, an exit is requested, or SIGINT/SIGTERM arrives; each of these ends the run normally:
// EndPlay, then BeginDestroy, then the actors are freed, then the renderer and the context.
// A frame: game-thread tasks, MIDI events, input steps, world timers, actor ticks, the UI layer's
// frame (Engine/Ui: widgets ticked, and painted when there is a window), UI steps, render steps,
// queued render commands, present steps (the window's swap), then a sleep to honour the frame
// cap. With a window, the first UI step draws the interface when it painted this frame, else the
// window picture (see SetWindowPicture), so later UI steps draw over it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class UTexture;
class UWorld;
class FInputRouter;

namespace Engine::Launch {

struct FStartup {
    std::string ProjectName;                 // names the saved folder and the log file
    std::function<void(UWorld&)> LoadMap;    // adds the start-up map's placed actors
};

// The whole run; returns the process exit code.
int Run(int Argc, char** Argv, const FStartup& Startup);

// Ends the run after the current frame. Any thread.
void RequestExit(const char* Reason);
bool IsExitRequested();

// Frame-rate cap in frames per second; 0 lifts it (a headless run still caps at 60).
void SetMaxFps(float Fps);
float GetMaxFps();

// Frames completed since the run started.
uint64_t GetFrameNumber();

// The world of the running program, or none outside Run().
UWorld* GetGameWorld();

// The input router the frame loop pumps, or none outside Run() or when input is unavailable.
FInputRouter* GetInputRouter();

// The picture the window shows each frame, scaled to fit with its aspect kept and black around
// it; none (or one since freed, only a weak reference is kept) leaves the window black. Nothing
// is shown offscreen. Game thread.
void SetWindowPicture(const std::shared_ptr<UTexture>& Picture);

// Steps that modules add to every frame, at their stage.
enum class EFrameStage { Input, Ui, Render, Present };
using FFrameStep = std::function<void(float DeltaSeconds)>;
int AddFrameStep(EFrameStage Stage, FFrameStep Step);   // returns a handle
void RemoveFrameStep(int Handle);

// Runs one frame of an already started world (tests drive the loop with it).
void RunFrame(UWorld& World, float DeltaSeconds);

} // namespace Engine::Launch
