// The scene actor: the one object that holds the whole program's state (look parameters,
// presets, scene definitions, settings, bindings, per-scene maps, components and materials)
// and whose methods are the program's operations. Its methods are split across the
// RezIvirActor*.cpp files by role. Game thread only, except where a member says otherwise.
#pragma once

#include "Control/QivExpression.h"
#include "Control/QivOsc.h"
#include "Control/RezIvirActorAudio.h"
#include "Scene/QivSceneTypes.h"

#include "Engine/Audio/AudioCapture.h"
#include "Engine/Core/Strings.h"
#include "Engine/Http/Http.h"
#include "Engine/Math/Color.h"
#include "Engine/Math/MathUtility.h"
#include "Engine/Math/Rotation.h"
#include "Engine/Math/Vector.h"
#include "Engine/Midi/Midi.h"
#include "Engine/Net/Udp.h"
#include "Engine/Scene/Actor.h"
#include "Engine/Scene/Components.h"
#include "Engine/Scene/Objects.h"
#include "Engine/Shell/Process.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ARezIvirActor;
class IInputProcessor;
class SQivVJBrowser;
struct FSceneExportElement;
struct FVyoPropData;
class FJsonObject;
struct FSpoutSender;
struct FSpoutReceiver;
struct FClipReport;

// One row of the float or the bool parameter table: the id every caller addresses the
// parameter by, its Spanish label, its group, and the actor member it reads and writes.
struct FParamInfo {
    const char* Id;
    const char* Label;
    const char* Group;   // "Escena", "Transform", "Movimiento", "Rain", "Audio", "Objeto", "AudioRoute"
    float ARezIvirActor::* FloatField = nullptr;   // rows of the float table
    bool ARezIvirActor::* BoolField = nullptr;     // rows of the bool table
};

// What the start-up map gives the placed actor: its render targets, the materials the map
// assigns and the logo. ApplyStartupMap puts them into an actor before BeginPlay.
struct FStartupMapValues {
    int32_t OutputSizeX = 1920;
    int32_t OutputSizeY = 1080;
    int32_t SpoutInSizeX = 1920;
    int32_t SpoutInSizeY = 1080;
    std::string ScreenMaterialPath = "/Game/QivMeshes/M_QivScreen.M_QivScreen";
    std::string NeonMaterialPath = "/Game/QivMeshes/M_QivNeon.M_QivNeon";
    std::string AlphaExtractMaterialPath = "/Game/QivMeshes/M_QivAlphaExtract.M_QivAlphaExtract";
    std::string AlphaExtractInvertedMaterialPath = "/Game/QivMeshes/M_QivAlphaExtractInv.M_QivAlphaExtractInv";
    std::string AlphaFixMaterialPath = "/Game/QivMeshes/M_QivAlphaFix.M_QivAlphaFix";
    std::string LogoTexturePath = "/Game/QivMeshes/T_VyoLogo.T_VyoLogo";
};
void ApplyStartupMap(ARezIvirActor& Actor, const FStartupMapValues& Values = {});

// One compiled formula of the active scene. Key is "p:", "t:" or "c:" and the target's name.
struct FSceneFunction {
    std::string Key;
    ExpressionProgram Program;
    double LastResult = 0.0;   // of the last successful evaluation
    bool bError = false;       // the last evaluation failed
};

// What one formula changed this frame; exactly one target is set. The value written is kept
// so that the undo restores the earlier value exactly while the target still holds it.
struct FFunctionUndo {
    float* FloatTarget = nullptr;
    bool* BoolTarget = nullptr;
    bool OldBool = false;
    FSceneControl* Control = nullptr;
    float Delta = 0.f;
    float OldValue = 0.f;        // float target or control Value before the formula
    float WrittenValue = 0.f;    // what the formula wrote there
    float OldSmoothed = 0.f;     // a range control's SmoothedValue before
    float WrittenSmoothed = 0.f;
};

// Takes a temporary offset back: the earlier value exactly when the field still holds what was
// written, else the change is subtracted so that a change made meanwhile is kept.
inline void RevertTemporaryOffset(float& Field, float OldValue, float WrittenValue, float Delta)
{
    Field = Field == WrittenValue ? OldValue : Field - Delta;
}

// One row of the 3D object's per-scene state: an actor float member and its default.
struct FObjectStateParam {
    const char* Name;
    float ARezIvirActor::* Field;
    float Default;
};

// One row of the audio target table: the key a route names, its Spanish label, the parameter
// it moves (none for "Ninguno" and "Flash"), the share of the route's value it adds, and
// whether the sum wraps into 0..1 (hues) instead of being clamped.
struct FAudioTargetInfo {
    const char* Key;
    const char* Label;
    float ARezIvirActor::* Param = nullptr;
    float Scale = 0.f;
    bool bWrap = false;
};

// What one audio route changed this frame: the same record as a formula's, for a parameter or
// a range control.
using FAudioRouteUndo = FFunctionUndo;

// The per-scene state the settings file stores and a render dump changes for its pictures.
struct FStoredSceneState {
    Engine::TCaseMap<Engine::TCaseMap<std::string>> SceneFunctions;
    Engine::TCaseMap<std::string> SceneObjects;
    Engine::TCaseMap<Engine::TCaseMap<float>> SceneObjectState;
    Engine::FCaseSet ObjectScenes;
};

// A setting that a start-up switch changed for this run only: saves write Stored while the
// member still holds Run.
template <class T>
struct FRunOverride {
    T Stored;
    T Run;
};

// What a launch of Unreal Editor on the Vezoz Ovoveza needs, kept by the delayed launch.
struct FSceneCreatorLaunch {
    std::string Editor;    // the editor executable
    std::string Project;   // the project file it opens
};

// The steps of a frame, in the order the frame loop runs them; a test can record which ran.
enum class ETickStep : uint8_t {
    EngineTick,
    EditorOscRestart,
    SmoothFps,
    RebuildBrowser,
    OscQueue,
    ResolumePoll,
    ThumbnailDump,
    RenderDump,
    ResolumeAutoImport,
    UpdateAudio,
    SpoutReceive,
    ThumbnailCapture,
    ApplyAudioRoutes,
    ApplySceneFunctions,
    SceneUpdate,
    RevertSceneFunctions,
    RevertAudioRoutes,
    OutputCapture,
    SpoutSend,
    AlphaCheck,
};

class ARezIvirActor : public AActor {
public:
    ARezIvirActor();
    ~ARezIvirActor() override;

    // ---- Engine hooks
    void BeginPlay() override;
    void EndPlay(EEndPlayReason Reason) override;
    void BeginDestroy() override;
    void Tick(float DeltaSeconds) override;
    void OnConstruction(const FTransform& Transform) override;
    bool ShouldTickIfViewportsOnly() const override { return bRunInEditor; }
    // The scene update inside this frame's audio-route and formula offsets, taken back right
    // after it, newest first (the frame loop's and the render dump's picture).
    void UpdateSceneWithLiveOffsets(float DeltaSeconds);

    // ---- Blueprint-callable
    void ActivatePreset(int32_t Index);   // SelectPreset
    void RegenerateThumbnails();

    // ---- Start-up and teardown
    // The browser widget in the viewport (none without the UI layer) and the key and gamepad
    // pre-processor (registered whenever there is input, with or without a widget).
    // bStartupSwitches: the widget follows QivTab= and QivOpenSettings (the run's first one only).
    void CreateBrowserUi(bool bStartupSwitches = true);
    void DestroyBrowserUi();
    void SetCaptureShowOnly();

    // ---- Parameter tables and set-by-name
    static std::span<const FParamInfo> GetFloatParamTable();   // 68 rows
    static std::span<const FParamInfo> GetBoolParamTable();    // 18 rows
    // The member of the row whose id equals Id (A-Z case folded), or none.
    float* FindFloatParam(std::string_view Id);
    bool* FindBoolParam(std::string_view Id);
    static float ARezIvirActor::*FindFloatParamField(std::string_view Id);   // the same, as a member
    // Sets a float parameter as SetControlByName does: the value clamped to 0..1.
    void SetFloatParam(float ARezIvirActor::*Field, float V) { this->*Field = FMath::Clamp(V, 0.f, 1.f); }
    // Sets a parameter, a control of the active scene or a special name ("layout", "forma",
    // "objmaterial", "scene", "sceneid", "dbgsource", "dbgalphamat") from a value that is
    // normalised (bRaw false) or in the target's own units; false when nothing was applied.
    bool SetControlByName(std::string_view Name, float V, bool bRaw);

    // ---- Presets and scene selection
    void ResetPresets();
    void SelectPreset(int32_t Index);
    void ApplyPresetState(int32_t Index);
    void ApplyParamBindings(int32_t DefinitionIndex);
    void ApplySceneControl(const FSceneControl& Control);
    int32_t GetCurrentDefinitionIndex() const;
    std::vector<FSceneControl>* GetCurrentSceneControls();
    bool IsScenePreset(int32_t Index) const;
    bool IsReadOnlyPreset(int32_t Index) const;
    std::string GetActivePresetName() const;
    static FSceneControl* FindSceneControl(std::vector<FSceneControl>& Controls, std::string_view Id);
    static const FSceneControl* FindSceneControl(const std::vector<FSceneControl>& Controls, std::string_view Id);
    void ResetScene(int32_t Index);
    void SelectSceneForClip(const std::string& ClipId, const std::string& ClipName, int32_t SceneNumber,
                            const Engine::TCaseMap<std::string>& Params, int32_t Position);

    // ---- Scene control values (controls of the active scene definition)
    void SetSceneControlValue(int32_t ControlIndex, float Value);
    void SetSceneControlColor(int32_t ControlIndex, const FLinearColor& Color);
    void ResetSceneControls();
    static float GetSceneControlNormalized(const FSceneControl& Control);

    // ---- Audio capture and levels
    // Closes any stream and opens one on AudioDeviceIndex; the device index, or -2 on failure.
    int32_t StartAudioCapture();
    // Closes the stream when one is open; the band energies become 0.
    void StopAudioCapture();
    // Once per frame: opens or closes the stream as audio reaction asks, then the levels and beats.
    void UpdateAudio(float DeltaSeconds);
    // One step of the levels, the beat detector and the beat-driven scene change: these energies
    // over DeltaSeconds.
    void UpdateAudioLevels(const std::array<float, 3>& Energies, float DeltaSeconds);
    // The frame's steps: one per buffer captured since the last frame, together lasting DeltaSeconds.
    void UpdateCapturedAudioLevels(float DeltaSeconds);
    std::vector<std::string> EnumerateAudioInputs();
    std::string GetAudioInputName();
    // Chooses the capture device (the next frame opens it) and saves the settings.
    void SelectAudioDevice(int32_t DeviceIndex);

    // ---- Audio routes (five per preset: band, target key, amount)
    // This frame's route offsets on parameters, scene controls and AudioFlash; RevertAudioRoutes
    // takes them back newest first.
    void ApplyAudioRoutes();
    void RevertAudioRoutes();
    void LoadSceneAudioRoutes(int32_t PresetIndex);
    // Keeps the live routes as the SceneAudio override of AudioRouteScene, or drops the override
    // when they equal the scene's own routes. Does not save.
    void StoreSceneAudioRoutes();
    void SetAudioRoute(int32_t RouteIndex, int32_t Band, const std::string& Target);
    void ListAudioTargets(std::vector<std::string>& OutKeys, std::vector<std::string>& OutLabels);
    static std::string GetAudioTargetLabel(std::string_view Key);
    static const FAudioTargetInfo* FindAudioTarget(std::string_view Key);
    static std::span<const FAudioTargetInfo> GetAudioTargetTable();   // 14 rows
    static FAudioRoute GetDefaultAudioRoute(int32_t Index);           // index clamped to 0..4
    float& AudioRouteAmount(int32_t RouteIndex);                      // the route's amount parameter
    // ---- Field environment
    // Rebuilds the landscape of SceneDefinitions[DefinitionIndex] at FieldDetail (old one
    // destroyed first); true when the layout file was read, even if no component came of it.
    bool BuildFieldLayers(int32_t DefinitionIndex);
    // Once per frame from the scene update (index -1 outside scene mode): landscape build and
    // visibility, sky, sun and moon, fog, clouds, exposure, field camera, moon object and FieldMPC.
    void UpdateField(int32_t DefinitionIndex, float DeltaSeconds);
    // The seven sky components, made on the first environment scene.
    void EnsureEnvironmentComponents();
    // The moon object, its material instance and its light, made on the first moon rise.
    void EnsureMoonComponents();

    // ---- Settings file
    void LoadSettings();
    // Writes the settings file whole; false when it was not written (no file this run, or the
    // write failed), so a caller never reports as saved what was not.
    bool SaveSettings();
    // The status text for a save that did not happen.
    std::string GetSettingsNotSavedText() const;
    void RestoreDefaultSettings();
    void SwitchLanguage(bool bInEnglish);
    void SetMaxFps(int32_t Fps);
    // SettingsPath in the project's saved folder; a file of the older name is moved there once.
    void PrepareSettingsPath();
    void ReadSceneFunctionSettings(const FJsonObject& Root);
    void WriteSceneFunctionSettings(FJsonObject& Root) const;

    // ---- Scene library: folders and scan
    std::string GetDataRoot();
    std::string GetDataDir();
    std::string GetScenesFolder();
    std::string GetDefaultScenesFolder();   // the data root's "Scenes"
    std::string GetScenePath(int32_t Index) const;
    void SeedScenes();
    void ScanScenes();
    void RefreshSceneList();

    // ---- Scene files
    bool ExportSceneJson(int32_t Index, std::string& OutJson);
    // The elements of a generated layout (1..4) as the preset shows it at rest, for the export.
    std::vector<FSceneExportElement> LayoutExportElements(const CubeScenePreset& Preset);
    std::string WriteNewSceneFile(const std::string& SceneJson, const std::string& SourcePath, const std::string& Name);
    bool ExportSceneToFile(int32_t Index, const std::string& TargetPath);
    void* GetDialogOwnerWindow() const;

    // ---- Scene library commands
    void ImportScenes();
    int32_t DuplicateScene(int32_t Index);
    bool EditScene(int32_t Index);
    bool DeleteOrHideScene(int32_t Index);
    void RestoreBuiltInScenes();
    bool ChooseScenesFolder();
    void ResetScenesFolder();
    void AddSceneFolder();
    void RemoveSceneFolder(const std::string& Folder);
    void OpenScenesFolder();
    // Shows a folder, or a file selected in its folder, in the file manager, asked off the game
    // thread; a failure reaches the status line on a later frame. False for a path that is gone.
    bool ShowInFileExplorer(const std::string& Path);
    bool BrowseForFolder(const std::string& Title, std::string& OutFolder);
    bool DeleteToRecycleBin(const std::string& Path);

    // ---- The Vezoz Ovoveza, the scene editor project (Links/RezIvirActorCreator.cpp)
    // The editor to open ProjectFile with: CreatorEditorExe, else the project's engine, else the
    // newest install at least as new (the automatic copy's association then follows it); empty
    // with a message for the performer when there is none.
    std::string FindEditorForProject(const std::string& ProjectFile, std::string& OutMessage);
    // The project file to open: CreatorProject, else the data folder's copy, refreshed from the
    // shipped "SceneCreator" when their VERSION differs or the copy's project file is missing;
    // empty with a message for the performer when there is none.
    std::string PrepareSceneCreatorProject(std::string& OutMessage);
    std::string GetDefaultCreatorProjectPath();   // the copy's project file, absolute
    // Stores both paths (blanks and surrounding quotes off; the copy's own path means automatic),
    // saves the settings and refreshes the cached status text.
    bool SetCreatorPaths(const std::string& EditorPath, const std::string& ProjectPath);   // true when saved
    // "El Vezoz Ovoveza usa Unreal Engine ..." computed afresh: probes the disk and may copy the
    // whole project, so never per frame; the settings panel shows the cached text.
    std::string GetSceneCreatorStatusText();
    void RefreshSceneCreatorStatusText();
    const std::string& GetCachedSceneCreatorStatusText() const { return SceneCreatorStatusText; }
    // Writes the request that asks the editor side to open the scene, logs the attempt, and
    // starts Unreal Editor, or, while one runs, gives it 8 s to take the request first. True when
    // the request was written.
    bool OpenInSceneCreator(const std::string& ScenePath);
    void LaunchSceneCreator(const FSceneCreatorLaunch& Launch);
    // The delayed launch: only when the request is still there.
    void LaunchSceneCreatorIfReady(const std::string& RequestPath, const FSceneCreatorLaunch& Launch);
    // A new scene file from the project's base scene, added to the library and opened.
    bool CreateNewScene();

    // ---- Scene functions and object state
    void ApplySceneFunctions();
    void RevertSceneFunctions();
    bool SetSceneFunction(const std::string& Key, const std::string& Expression, std::string& OutError, bool bSave);
    void RemoveSceneFunction(const std::string& Key);
    void ClearSceneFunctions(bool bSave);
    std::string GetSceneFunction(const std::string& Key) const;
    bool GetSceneFunctionValue(const std::string& Key, double& OutValue) const;
    bool HasSceneFunctionError(const std::string& Key) const;
    int32_t GetSceneFunctionCount() const;
    static int32_t FindObjectTransformParam(std::string_view Name);
    static std::span<const FObjectStateParam> GetObjectStateParams();   // 15 rows
    bool IsObjectShownInScene(int32_t Index) const;
    bool IsObjectShownInActiveScene() const;
    void SetObjectShownInScene(int32_t Index, bool bShown);
    void ResetObjectParams();
    void StoreObjectState();
    void LoadObjectState(int32_t Index);

    // ---- Status line
    void SetStatus(const std::string& Message);

    // ---- OSC listener (RezIvirActorOsc.cpp)
    // Opens the socket on OscListenAddress:OscPort and starts the receiver thread, unless one runs.
    void StartOscReceiver();
    // Stops the thread, closes the socket and drops every queued message; harmless when closed.
    void StopOscReceiver();
    // OscPort = Port limited to 1..65535, reopens, saves, reports on the status line; true when open.
    bool RestartOscListener(int32_t Port);
    // A dotted IPv4 address (blank = all interfaces); anything else is refused with a status text.
    void SetOscListenAddress(const std::string& Text);
    void SetOscAddressFilter(const std::string& Text);   // stored trimmed, saved
    std::string GetOscStatusText() const;
    // Receiver thread: decodes one datagram into OscQueue.
    void OnOscDatagram(std::span<const uint8_t> Datagram, const FIPv4Endpoint& Sender);
    // Game thread, once a frame: applies up to OscMessagesPerFrame queued messages in order.
    void ProcessOscQueue();
    static constexpr int32_t OscMessagesPerFrame = 4096;

    // ---- Bindings, learn mode and actions (RezIvirActorInput.cpp)
    // One input event from any device; learns it or applies its binding. True when consumed.
    bool HandleInput(std::string_view Source, float Value, bool bAnalog, bool bPressed);
    // Runs an action text (without "action:"): next, prev, random, scene:N, layout:N, toggle:Id,
    // regen_thumbs, reload_scenes; anything else does nothing.
    void ExecuteAction(std::string_view Action);
    void StartLearn(const std::string& Target);
    void CancelLearn();
    // The bindable actions as (action id, Spanish label), in the mapping tab's order.
    std::vector<std::pair<std::string, std::string>> ListActions() const;
    // The sources bound to Target, sorted ignoring case.
    std::vector<std::string> FindBindingSources(std::string_view Target) const;
    void RemoveBinding(const std::string& Source);          // saves in every case
    void RemoveTargetBindings(const std::string& Target);   // saves in every case
    void ResetDefaultBindings();                            // the 39 defaults; saves

    // ---- MIDI input (RezIvirActorInput.cpp)
    // Lists the input devices into MidiDeviceIds/MidiDeviceNames; returns the names.
    std::vector<std::string> EnumerateMidiInputs();
    std::string GetMidiInputName() const;   // the open device, or "(ninguno)"
    // Closes the open device, opens the one at Index (-1 or out of range: none), saves.
    void SelectMidiDevice(int32_t Index);
    void CloseMidiDevice();                 // MidiDeviceIndex stays
    // Settings reader: opens the first device named StoredMidiDeviceName (ignoring case), if any.
    void OpenStoredMidiDevice();
    void OnMidiRawEvent(FMidiInputController& Controller, double Timestamp, int32_t Type, int32_t Channel,
                        int32_t Data1, int32_t Data2);

    // A handle that expires with the actor, for objects that must not outlive it unnoticed.
    std::weak_ptr<ARezIvirActor> GetWeakSelf() const { return SelfRef; }

    // ---- Instance pools and material variants
    // Pool index of a shape and role (both clamped): shape x 6 + role, 0..65.
    static int32_t PoolIndex(int32_t Shape, int32_t Role);
    // The pool component of (Shape, Role), made on first use under LayoutPivot; none outside a world.
    UInstancedStaticMeshComponent* GetInstanceComponent(int32_t Shape, int32_t Role);
    // The mirror-image pool of (Shape, Role), made on first use; none outside a world.
    UInstancedStaticMeshComponent* GetReflectionInstanceComponent(int32_t Shape, int32_t Role);
    // The tint variant of a role's material for a colour (shared by colours that print alike).
    std::shared_ptr<UMaterialInstanceDynamic> GetTintMID(int32_t Role, const FLinearColor& Color);
    // The one textured screen variant.
    std::shared_ptr<UMaterialInstanceDynamic> GetTextureMID();
    void AddTintMID(const std::string& Key, std::shared_ptr<UMaterialInstanceDynamic> Material);
    std::shared_ptr<UMaterialInstanceDynamic> FindTintMID(std::string_view Key) const;
    // Makes the missing dynamic instances of the base materials and puts them on their components.
    void EnsureMaterialInstances();
    // The picture every screen shows: the screen image, else the received input, else none.
    std::shared_ptr<UTexture> GetScreenTexture() const;

    // ---- Drive tiling and per-instance data
    // Repeats Transforms along Direction around CameraPoint (2..MaxCopies copies); one fade
    // factor per copy in Factors.
    void DriveTiling(std::vector<FTransform>& Transforms, float Lo, float Hi, float Scale, int32_t MaxCopies,
                     const FVector& Direction, const FVector& CameraPoint, std::vector<float>& Factors) const;
    // Stretches Data (Count values) to every copy, scaled by the copy's factor.
    static void ScaleCustomDataPerInstance(std::vector<float>& Data, int32_t Count, const std::vector<float>& Factors);
    // Writes the instances of a component, touching nothing when the list did not change.
    void SetInstanceTransforms(UInstancedStaticMeshComponent* Component, const std::vector<FTransform>& Transforms);
    // The same plus one brightness float per instance (Data repeats; empty Data means 1). The list
    // is handed to the component when it changed; what comes back is a spare buffer to fill next.
    std::vector<FTransform> SetInstanceTransformsAndData(UInstancedStaticMeshComponent* Component,
                                                         std::vector<FTransform> Transforms, const std::vector<float>& Data);
    // The vector a move or rot operation takes while its control changes option.
    static FVector BlendOptionValues(const FMotionOp& Op, const FSceneControl& Control);

    // ---- Scene instance builder and motion operations
    // Turns the scene definition at DefinitionIndex (-1 none) into pool, tint and reflection instances.
    void UpdateSceneInstances(int32_t DefinitionIndex, float Phase);
    // One element's state while its operations run.
    struct FElementState {
        FVector Position{0, 0, 0};
        FRotator Rotation{0, 0, 0};
        FVector Scale{1, 1, 1};
        float Brightness = 1.f;
        float Alpha = 1.f;
        bool bVisible = true;
        bool bTextured = false;
        std::vector<const FMotionOp*> LayoutOps;   // ring and line, after the others
        std::vector<const FMotionOp*> DoorOps;     // swung while driving along X
    };
    void EvaluateGroupOps(const FSceneGroup& Group, const FSceneDefinition& Scene, FVector& Move, FVector& Rot,
                          FVector& SpinRate) const;
    void EvaluateElementOps(const FSceneElement& Element, const FSceneDefinition& Scene, FElementState& State) const;
    void ApplyLayoutOps(const FSceneDefinition& Scene, FElementState& State) const;
    // Relative is the element's position relative to its group pivot (changed in place).
    void ApplyDoorOps(const FVector& GroupPivot, const FVector& TravelOffset,
                      double CameraDistance, FVector& Relative, FElementState& State) const;
    // Control clocks of the scene at DefinitionIndex, advanced by Dt.
    void AdvanceControlClocks(int32_t DefinitionIndex, const FSceneDefinition& Scene, float Dt);

    // ---- Per-frame scene update
    void UpdateScene(float DeltaSeconds);
    void SyncTintMaterials();

    // ---- Built-in layouts
    static std::span<const char* const> GetLayoutLabels();        // ESceneLayout order
    static std::span<const char* const> GetObjMaterialLabels();   // EObjMaterial order
    // Appends the neon bars and screens of layout Type (1..4) at Phase; other types append nothing.
    void BuildLayoutElements(int32_t Type, float Phase, std::vector<FTransform>& Neon,
                             std::vector<FTransform>& ScreensOut) const;

    // ---- Scene lights, reflections
    void UpdateSceneLights(const FSceneDefinition* Definition, int32_t DefinitionIndex);
    void UpdateFakeReflections(int32_t DefinitionIndex, std::span<const std::vector<FTransform>* const> PoolTransforms);

    // ---- Output capture
    void ApplyCaptureMode();
    // The frame loop's capture: re-target when the output target changed, apply the modes, render.
    void CaptureOutputFrame();
    void GetOutputSize(int32_t& OutWidth, int32_t& OutHeight) const;
    // Saves the received input picture, opaque, as GrabFolder/grab_%05d.png; nothing without a
    // grab folder or an input render target with GPU storage.
    void GrabFrame(int32_t FrameNumber);
    // A non-blank (trimmed) name becomes SpoutOutName; nothing is saved.
    void AssignSpoutOutputName(const std::string& Name);
    std::string GetSpoutInputName() const { return SpoutInName; }
    std::string GetSpoutOutputName() const { return SpoutOutName; }

    // ---- Spout output and input
    // The output is never on with QivNoSpoutOut; switching it off stops the sender.
    void SetSpoutOutputEnabled(bool bOn);
    // AssignSpoutOutputName, then saved; the next sent frame moves the sender to the new name.
    void SetSpoutOutputName(const std::string& Name);
    // Resizes the output target when IsOutputSizeAllowed; saved in every case.
    void SetOutputSize(int32_t Width, int32_t Height);
    // Both sides 64 to the renderer's largest side (8192).
    static bool IsOutputSizeAllowed(int32_t Width, int32_t Height);
    // Trimmed and saved; an empty name switches receiving off and lets go of the sender's texture.
    void SetSpoutInputName(const std::string& Name);
    // The live senders without the system's own output (names compared ignoring case).
    std::vector<std::string> ListSpoutSenders() const;

    // ---- Video mixer link: the request client (Links/RezIvirActorResolumeClient.cpp)
    // What a request to the mixer completes with: the HTTP status (0 for no answer) and the body.
    using FResolumeCompletion = std::function<void(int32_t Code, std::string Body)>;
    // Verb Path (appended to the base URL as given) with Body and ContentType when not empty;
    // OnComplete (may be empty) runs on the game thread while the actor lives. A host that cannot
    // stand in a URL sends nothing: the completion gets code 0.
    void SendResolumeRequest(const std::string& Verb, const std::string& Path, const std::string& Body,
                             const std::string& ContentType, FResolumeCompletion OnComplete);
    // The request SendResolumeRequest sends: 4 s to wait when it adds an effect, else 8 s.
    Engine::Http::FRequest MakeResolumeRequest(const std::string& Verb, const std::string& Path,
                                               const std::string& Body, const std::string& ContentType) const;
    std::string GetResolumeBaseUrl() const;   // "http://<host>:<port>/api/v1"
    // Host trimmed (blank keeps the old one; one that cannot stand in a URL is refused with a
    // status text and no probe), port kept unless 1..65535, last clip forgotten, saved, probed.
    void SetResolumeAddress(const std::string& Host, int32_t Port);
    void SetResolumeSync(bool bEnabled);      // stored, last clip forgotten, saved
    void OnResolumeProductResponse(int32_t Code, const std::string& Body);
    // A one-shot 1-second timer of the link on Handle (replacing its earlier one); nothing runs
    // once the actor is gone.
    void SetResolumeTimer(Engine::FTimerHandle& Handle, std::function<void()> Callback);
    void ClearResolumeTimers();               // every timer of the link

    // ---- Video mixer link: clip synchronisation (Links/RezIvirActorResolumeSync.cpp)
    // The frame loop's layer poll: every 0.25 s while sync is on, a layer is known, no poll is
    // out and no import runs.
    void PollSceneLayer(float DeltaSeconds);
    void OnLayerPollResponse(int32_t Code, std::string Body);
    void RequestLayerRelocation();
    void RelocateSceneLayer(int32_t Code, const std::string& Body);
    // Any thread: the first connected clip of a layer answer that carries a scene effect.
    static FClipReport FindConnectedClip(std::string_view Body);
    // A report back on the game thread: applied unless a later poll's report came first.
    void OnConnectedClipFound(const FClipReport& Report);
    // Any thread: whether the clip carries a scene effect; its "SceneID" and "Opacity" ids and
    // scene number when found, and its parameters as value texts when OutParams is given.
    static bool ParseClipEffectParams(const FJsonObject& Clip, std::string& OutSceneIdParamId,
                                      std::string& OutOpacityParamId, int32_t& OutSceneId,
                                      Engine::TCaseMap<std::string>* OutParams);
    // Writes the clip's changed parameter values into the live fields and scene controls.
    void ApplyClipParams(const Engine::TCaseMap<std::string>& Params);

    // ---- Video mixer link: effect installation (Links/RezIvirActorResolumeEffects.cpp)
    // Starts the import: copies the Wire patches into the mixer's folder, waits for its effect list.
    void InstallWireEffects();
    void RequestEffectList(int32_t Attempt);
    void WaitForWireEffects(int32_t Attempt, int32_t Code, const std::string& Body);
    void SetResolumeStatus(const std::string& Text);   // ends the import with "Resolume: " + Text
    std::string GetSceneEffectName(int32_t PresetIndex) const;
    static std::string GetWirePatchFolder();           // Documents/"Resolume Wire"/"Patches"

    // ---- Video mixer link: scene layer import (Links/RezIvirActorResolumeImport.cpp)
    void RequestSourceList(int32_t Attempt);
    void FindSpoutSource(int32_t Attempt, int32_t Code, const std::string& Body);
    void RequestCompositionForImport(bool bJustAdded);
    void CreateSceneLayer(bool bJustAdded, int32_t Code, const std::string& Body);
    void AddResolumeColumns(int32_t Missing);
    // The clip of preset Index (0-based): clear, open the output, add the effect, configure.
    void ConfigureNextSceneClip(int32_t Index);
    void PostClipOpen(int32_t Index);
    void AddSceneEffectToClip(int32_t Index, int32_t Code);
    void WaitForSceneEffect(int32_t Index, int32_t Code);
    void PollClipEffect(int32_t Index, int32_t Attempt);
    void OnClipEffectPoll(int32_t Index, int32_t Attempt, int32_t Code, const std::string& Body);
    void ConfigureClipForScene(int32_t Index, const FJsonObject& Clip);
    void ClearSurplusClips(int32_t K);
    void FinishResolumeImport();
    static std::string PathToFileUri(const std::string& Path);

    // ---- Smoke, particles, rain, lightning and screen image (RezIvirActorEffects.cpp)
    // Smoke puffs and floating particles around the scene's effect centre (Definition may be none).
    void UpdateSmokeAndParticles(float DeltaSeconds, const FSceneDefinition* Definition);
    // Rain drops, lightning strikes (bolt, flash light, LightningLevel).
    void UpdateRainAndLightning(float DeltaSeconds);
    // ScreenImageTex from ScreenImageOverride or ScreenImagePath, then "Tex" on every screen material.
    void LoadScreenImage();

    // ---- Thumbnails (RezIvirActorThumbnails.cpp)
    // One 320 x 180 target per preset, in preset order.
    void CreateThumbnailTargets();
    // Arms a new pass (recreating the targets when the preset count changed).
    void StartThumbnailRegeneration();
    // One frame of the pass: apply a preset, wait three frames, capture it; selects PendingPreset at the end.
    void StepThumbnailCapture();
    // Writes preset Index's thumbnail as an opaque PNG file; true when the file was written.
    bool SaveThumbnailPng(int32_t Index, const std::string& FilePath);
    // The one-time dump of every thumbnail into ThumbDumpFolder (after the first pass).
    void RunThumbnailDump();

    // ---- Render dump (RezIvirActorRenderDump.cpp)
    // One frame of the dump into RenderDumpFolder; the frame loop calls it while the folder is set.
    void RunRenderDump();
    // Applies ";"-separated "key=value" overrides in order (later entries win).
    void ApplyRenderDumpOverrides(std::string_view Text);
    void EmplaceSavedFov(int32_t DefinitionIndex, float Fov) { SavedSceneFovs.insert_or_assign(DefinitionIndex, Fov); }
    // Whether Option, without spaces and hyphens, equals Normalized ignoring case.
    static bool IsSameLooseName(std::string_view Option, std::string_view Normalized);
    // ---- The user's 3D object: choice, conversion through Blender, loading, display
    void ChooseObjectFile();
    void SetSceneObjectFile(const std::string& Path);
    std::string GetSceneObjectFile() const;
    std::string GetPropStatusText() const { return PropStatusText; }
    std::string GetObjectsFolder();
    static std::string FindBlenderExe(const std::string& UserPath);
    void ImportProp(const std::string& Path);
    void PollPropConversion();
    void StartPropLoad(const std::string& CacheFolder, const std::string& Key);
    void FinishPropLoad(const std::shared_ptr<FVyoPropData>& Data);
    void UpdateProp(const FSceneDefinition* Definition, float DeltaSeconds);
    // Whether the active scene's object is still being converted or loaded (or not yet started).
    bool IsPropPending() const;

    // ==== Reflected properties (defaults as constructed)
    int32_t OscPort = 7001;
    std::string OscListenAddress = "0.0.0.0";
    std::string AddressFilter = "zozuvade";
    bool bRunInEditor = true;
    bool bLogOsc = false;
    std::string LastOscMessage;
    int32_t OscMessageCount = 0;
    std::shared_ptr<UMaterialInterface> ScreenMaterial;
    std::shared_ptr<UMaterialInterface> NeonMaterial;
    std::shared_ptr<UTexture> SpoutInTexture;                  // received only when a render target
    std::shared_ptr<UTextureRenderTarget2D> CaptureTarget;     // the output picture
    std::shared_ptr<UTexture2D> LogoTexture;
    int32_t Layout = 0;                                        // ESceneLayout of the built-in scene

    // Live look parameters: the rows of the float table.
    float RotSpeed = 0.15f;
    float Tilt = 0.5f;
    float Explode = 0.f;
    float CubeScale = 0.5f;
    float CamDistance = 0.5f;
    float NeonHue = 0.55f;
    float NeonSat = 1.f;
    float NeonPower = 0.5f;
    float ScreenHue = 0.f;
    float ScreenSat = 0.f;
    float ScreenPower = 0.5f;
    float TexHue = 0.f;
    float HueSpeed = 0.f;
    float FlickerAmount = 0.6f;
    float FlickerSpeed = 0.5f;
    float FadeDistance = 0.5f;
    float ScreenOpacity = 1.f;
    float Reflection = 0.5f;
    float SmokeAmount = 0.6f;
    float Particles = 0.f;
    float FillLight = 0.5f;
    float SceneLights = 0.5f;
    float PosX = 0.5f;
    float PosY = 0.5f;
    float PosZ = 0.5f;
    float RotX = 0.5f;
    float RotY = 0.5f;
    float RotZ = 0.5f;
    float SpinX = 0.5f;
    float SpinY = 0.5f;
    float SpinZ = 0.5f;
    float CamBob = 0.f;
    float CamShake = 0.f;
    float CamHeight = 0.5f;
    float CamYaw = 0.5f;
    float CamMult = 0.f;
    float CamTilt = 0.5f;
    float Drift = 0.f;
    float DriveSpeed = 0.3f;
    float RainAmount = 0.5f;
    float RainSpeed = 0.5f;
    float RainLength = 0.5f;
    float RainHue = 0.55f;
    float RainSat = 0.3f;
    float RainPower = 0.5f;
    float RainWind = 0.5f;
    float LightningRate = 0.4f;
    float AudioGain = 0.5f;
    float ObjPosX = 0.5f;
    float ObjPosY = 0.5f;
    float ObjPosZ = 0.5f;
    float ObjSize = 0.35f;
    float ObjRotX = 0.5f;
    float ObjRotY = 0.5f;
    float ObjRotZ = 0.5f;
    float ObjSpin = 0.f;
    float ObjPan = 0.f;
    float ObjTilt = 0.f;
    float ObjFloat = 0.f;
    float ObjHue = 0.f;
    float ObjSat = 0.f;
    float ObjGlow = 0.f;
    float ObjLight = 0.5f;
    float AudioBassExplode = 0.5f;
    float AudioBassScale = 0.3f;
    float AudioMidScreen = 0.5f;
    float AudioHighNeon = 0.5f;
    float AudioBeatFlash = 0.3f;

    // Live switches: the rows of the bool table.
    bool bEnableTexture = true;
    bool bScreensOn = true;
    bool bSpreadTexture = false;
    bool bObjVisible = false;
    bool bInheritColor = false;
    bool bFlicker = false;
    bool bFade = false;
    bool bOrbit = false;
    bool bAutoCam = false;
    bool bSmoke = false;
    bool bLensFlares = false;
    bool bShadows = true;
    bool bParticlesBPM = false;
    bool bRainLightning = true;
    bool bDrive = false;
    bool bRain = false;
    bool bAudioReactive = false;
    bool bAudioBeatScene = false;

    std::shared_ptr<UMaterialInterface> ScreenGlassMaterial;
    std::shared_ptr<UMaterialInstanceDynamic> ScreenGlassMID;
    std::string ScreenImagePath;
    int32_t AudioBeatsPerScene = 16;
    int32_t ObjMaterial = 0;                                   // EObjMaterial of the 3D object
    int32_t AudioDeviceIndex = -1;
    int32_t CaptureSourceMode = 0;                             // ECaptureSource
    int32_t AlphaMaterialMode = 3;                             // EAlphaMatte
    std::shared_ptr<UMaterialInterface> AlphaExtractMaterial;
    std::shared_ptr<UMaterialInterface> AlphaExtractInvertedMaterial;
    std::shared_ptr<UMaterialInterface> AlphaFixMaterial;
    bool bDebugAlpha = false;
    std::vector<CubeScenePreset> Presets;
    int32_t ActivePreset = -1;
    std::vector<std::shared_ptr<UTextureRenderTarget2D>> Thumbnails;
    bool bShowBrowserUI = true;
    std::string CreatorEditorExe;
    std::string CreatorProject;
    bool bSyncResolume = true;
    std::string ResolumeHost = "127.0.0.1";
    int32_t ResolumePort = 8080;
    std::string ResolumeLayerName = "V-YÖ Scenes";
    int32_t MaxFps = 60;
    bool bEnglish = false;

    USceneComponent* Root = nullptr;
    USceneComponent* SceneXform = nullptr;
    USceneComponent* Pivot = nullptr;
    USceneComponent* LayoutPivot = nullptr;
    std::vector<UStaticMeshComponent*> Beams;
    std::vector<UStaticMeshComponent*> Screens;
    USceneComponent* CamBoom = nullptr;
    USceneCaptureComponent2D* Capture = nullptr;
    UCameraComponent* ViewCamera = nullptr;
    UInstancedStaticMeshComponent* NeonISM = nullptr;
    UInstancedStaticMeshComponent* ScreenISM = nullptr;
    UInstancedStaticMeshComponent* RainISM = nullptr;
    UInstancedStaticMeshComponent* SmokeISM = nullptr;
    UInstancedStaticMeshComponent* ParticleISM = nullptr;
    std::shared_ptr<UMaterialInterface> SmokeMaterial;
    std::shared_ptr<UMaterialInterface> ModelLitMaterial;
    std::shared_ptr<UMaterialInterface> NeonBMaterial;
    std::shared_ptr<UMaterialInterface> ScreenBMaterial;
    UPointLightComponent* FillLightComp = nullptr;
    std::vector<ULocalLightComponent*> SceneLightComps;
    std::shared_ptr<UMaterialInstanceDynamic> SmokeMID;
    std::shared_ptr<UMaterialInstanceDynamic> ParticleMID;
    std::shared_ptr<UTexture2D> ScreenImageTex;
    UInstancedStaticMeshComponent* BoltISM = nullptr;
    std::shared_ptr<UMaterialInstanceDynamic> BoltMID;
    UPointLightComponent* FlashLightComp = nullptr;
    std::vector<UInstancedStaticMeshComponent*> CustomISMs;
    std::vector<std::shared_ptr<UStaticMesh>> ShapeMeshes;     // one per EElementShape, entries may be none
    std::shared_ptr<UMaterialInterface> BeamMaterial;
    std::shared_ptr<UMaterialInterface> SolidMaterial;
    std::shared_ptr<UMaterialInterface> WetFloorMaterial;
    std::shared_ptr<UMaterialInstanceDynamic> ScreenMID;
    std::shared_ptr<UMaterialInstanceDynamic> NeonMID;
    std::shared_ptr<UMaterialInstanceDynamic> SolidMID;
    std::shared_ptr<UMaterialInstanceDynamic> RainMID;
    std::shared_ptr<UMaterialInstanceDynamic> BeamMID;
    std::shared_ptr<UMaterialInstanceDynamic> WetFloorMID;
    Engine::TCaseMap<std::shared_ptr<UMaterialInstanceDynamic>> TintMIDs;
    Engine::TCaseMap<UInstancedStaticMeshComponent*> TintISMs;
    std::vector<UInstancedStaticMeshComponent*> ReflISMs;
    std::shared_ptr<UMaterialInstanceDynamic> ReflNeonMID;
    std::shared_ptr<UMaterialInstanceDynamic> ReflScreenMID;
    std::vector<UInstancedStaticMeshComponent*> FieldISMs;
    std::vector<UStaticMeshComponent*> FieldMeshes;
    UDirectionalLightComponent* EnvSun = nullptr;
    UDirectionalLightComponent* EnvMoon = nullptr;
    UDirectionalLightComponent* EnvFill = nullptr;
    USkyAtmosphereComponent* EnvAtmo = nullptr;
    USkyLightComponent* EnvSkyLight = nullptr;
    UExponentialHeightFogComponent* EnvFog = nullptr;
    UVolumetricCloudComponent* EnvClouds = nullptr;
    std::shared_ptr<UMaterialInstanceDynamic> CloudMID;
    UStaticMeshComponent* FieldMoon = nullptr;
    UPointLightComponent* FieldMoonLight = nullptr;
    std::shared_ptr<UMaterialInstanceDynamic> FieldMoonMID;
    std::shared_ptr<UMaterialInterface> CloudMaterial;
    std::shared_ptr<UMaterialParameterCollection> FieldMPC;
    std::shared_ptr<UMaterialInterface> AlphaOpaqueMaterial;
    UStaticMeshComponent* PropComp = nullptr;
    UDirectionalLightComponent* PropKeyLight = nullptr;
    std::shared_ptr<UStaticMesh> PropMesh;
    std::vector<std::shared_ptr<UMaterialInstanceDynamic>> PropMIDs;
    std::vector<std::shared_ptr<UTexture2D>> PropTextures;
    ACameraActor* IdleViewCamera = nullptr;

    // ==== Unreflected members shared by several parts of the program
    std::vector<FSceneDefinition> SceneDefinitions;
    int32_t BuiltInPresetCount = 0;
    bool bPresetsReady = true;
    int32_t PendingPreset = 0;
    int32_t PresetChangeCount = 0;
    bool bSnapCamera = true;
    bool bCapturingThumbnails = false;
    int32_t ThumbnailIndex = -1;
    int32_t ThumbnailWaitFrames = 0;
    std::vector<FVector> ScreenBaseOffsets;
    Engine::TCaseMap<std::string> Bindings;                    // input source id -> binding target
    int32_t BindingsRevision = 0;
    std::string LearnTarget;
    std::string LastInputSource;
    Engine::TCaseHashMap<float> ActionLevels;                  // last level of continuous sources bound to actions
    int32_t MidiDeviceIndex = -1;
    // "MidiDevice" as the settings file holds it: the open device, or the one last chosen (kept
    // while that device is missing, so a later start finds it again), empty for none.
    std::string StoredMidiDeviceName;
    std::string LastMidiText;
    std::unique_ptr<FMidiInputController> MidiController;      // the open MIDI input, or none
    std::vector<int32_t> MidiDeviceIds;                        // of the last enumeration
    std::vector<std::string> MidiDeviceNames;
    FAudioBandAnalyzer AudioBands;                             // filled by the audio capture thread
    // Declared after AudioBands, whose analyzer its callback uses, so it stops first.
    std::unique_ptr<Engine::Audio::FAudioCaptureStream> AudioCaptureStream;
    int32_t ActiveAudioDevice = -2;                            // device of the open stream; -2 none
    double NextAudioOpenSeconds = 0.0;                         // a failed open is retried from then on
    std::optional<float> FakeAudioLevel;                       // QivFakeAudio=, read by the first update
    std::vector<std::string> AudioDeviceNames;                 // of the last enumeration
    std::array<float, 4> AudioLevels{};                        // bass, mid, high, beat
    float AudioBeatAverage = 0.f;
    float AudioBeatCooldown = 0.f;                             // seconds until a beat may follow
    int32_t AudioBeatCount = 0;                                // beats towards the next scene change
    std::vector<FAudioRouteUndo> AudioRouteUndo;               // this frame's route changes, oldest first
    std::array<int32_t, 5> AudioRouteSources{0, 0, 1, 2, 3};
    std::array<std::string, 5> AudioRouteTargets{"Explode", "Escala", "Pantallas", "Luces", "Flash"};
    std::string AudioRouteScene;
    std::string StatusText;
    std::string SettingsPath;
    bool bLoadingSettings = false;
    bool bUiRebuildPending = false;                            // the next frame recreates the browser (language)
    std::shared_ptr<SQivVJBrowser> BrowserWidget;              // set by CreateBrowserUi, cleared by DestroyBrowserUi
    float SmoothedFps = 60.f;
    Engine::FCaseSet HiddenScenes;
    std::string ScenesFolder;
    std::string LastSceneCopyPath;                             // the file DuplicateScene wrote last
    std::vector<std::string> ExtraSceneFolders;
    std::string ResolumeLayerId;
    Engine::TCaseMap<std::vector<FAudioRoute>> SceneAudio;
    Engine::TCaseMap<std::string> SceneObjects;
    Engine::TCaseMap<Engine::TCaseMap<float>> SceneObjectState;
    Engine::FCaseSet ObjectScenes;
    Engine::TCaseMap<Engine::TCaseMap<std::string>> SceneFunctions;
    std::string BlenderExe;
    std::string SpoutOutName = "V-YO Rudodidu";
    std::string SpoutInName = "LiveCamera";
    bool bSpoutOutputEnabled = false;
    std::shared_ptr<FSpoutSender> SpoutSender;                 // made by the first frame that sends
    std::shared_ptr<FSpoutReceiver> SpoutReceiver;             // made by the first frame that receives
    std::string GrabFolder;
    std::string ThumbDumpFolder;
    std::string RenderDumpFolder;
    std::string RenderDumpFilter;
    std::string ScreenImageOverride;
    bool bAutoImportPending = false;
    bool bResolumeImportRunning = false;
    bool bResolumePollInFlight = false;
    float ResolumePollTimer = 0.f;
    Engine::FTimerHandle ResolumeRetryTimer;
    Engine::FTimerHandle SceneCreatorTimer;
    std::string SceneCreatorStatusText;                        // shown by the settings panel
    // Whether an Unreal Editor runs; empty asks the process list. Tests replace it, so that no
    // test depends on editors other programs start.
    std::function<bool()> IsSceneCreatorRunning;
    float AlphaDebugTimer = 0.f;

    // Clip synchronisation with Resolume Arena.
    std::string LastClipId;
    int32_t LastClipSceneId = -1;
    int32_t ConnectedClipPosition = 0;
    Engine::TCaseMap<std::string> ClipParamCache;              // last applied clip parameter texts
    uint64_t LayerPollSequence = 0;                            // layer answers handed to the pool, numbered
    uint64_t AppliedClipReport = 0;                            // the latest of them applied

    // Effect installation and the scene layer import.
    int32_t ResolumeLayerIndex = -1;                           // 1-based position of the scene layer
    int32_t ResolumeColumnCount = 0;
    std::vector<int32_t> SurplusClipIndices;                   // clips after the scenes' that carry a scene effect
    Engine::FCaseSet ExpectedEffectNames;
    Engine::FCaseSet ArenaEffectNames;
    std::string SceneEffectName;                               // the shared effect as the mixer lists it
    std::shared_ptr<std::function<void(int32_t)>> PendingEffectPoll;   // its retries hold it weakly
    Engine::FTimerHandle EffectPollTimer;
    int32_t UnansweredEffectPolls = 0;                         // in a row, for the clip being set up

    // Scene functions and per-scene object state.
    std::vector<FSceneFunction> CompiledFunctions;             // of FunctionScene, in map order
    std::string FunctionScene;
    bool bFunctionsDirty = false;
    std::vector<FFunctionUndo> FunctionUndo;                   // this frame's changes, oldest first
    std::string ObjectStateScene;

    // Start-up and frame loop.
    bool bSettingsReadAtStart = false;                         // start-up read the settings or found none
    // What QivOscPort=, QivSpoutIn= and QivNoResolume changed for this run (none when not given).
    std::optional<FRunOverride<int32_t>> OscPortOverride;
    std::optional<FRunOverride<std::string>> SpoutInOverride;
    std::optional<FRunOverride<bool>> SyncResolumeOverride;
    std::vector<ETickStep>* TickJournal = nullptr;             // when set, each frame step run is appended

    // Scene renderer state read by several parts.
    float SceneTime = 0.f;
    double DriveDistance = 0.0;
    float SmoothedExplode = 0.f;
    float ClampedCubeScale = 0.5f;
    bool bFieldActive = false;
    float FrameScreenPower = 0.5f;
    float FrameNeonPower = 0.5f;
    FRotator SpinAngles{0, 0, 0};
    float OrbitYaw = 0.f;
    float FlickerFactor = 1.f;
    int32_t SpreadSceneIndex = -2;
    std::vector<double> ControlClocks;
    int32_t ControlClocksScene = -1;
    float LightningLevel = 0.f;
    float AudioFlash = 0.f;                                    // this frame's "Flash" routes, a general flash
    bool bSkyAlphaOpaque = false;
    int32_t AppliedCaptureSourceMode = -1;
    int32_t AppliedAlphaMaterialMode = -1;
    int32_t AppliedSkyAlphaOpaque = -1;
    int32_t RenderDumpIndex = -1;
    int32_t FieldBuiltFor = -1;
    int32_t FieldDetail = 1;
    int32_t FieldVisibilityState = -1;
    float FieldCamYaw = 0.f;
    float FieldCamPitch = 0.f;
    float FieldCamDist = 0.f;
    FVector FieldCamTarget{0, 0, 0};

    // Field environment state of its own.
    float FieldCamFov = 0.f;
    bool bFieldCamReady = false;
    int32_t FieldCamDefinition = -2;
    int32_t EnvVisibilityState = -1;
    int32_t AppliedEnvCaptureMode = -1;                        // 0 no environment, 1 without sky, 2 with sky
    FVector LastSunDirection{0, 0, 0};
    float FlickerLevel = 1.f;
    float FieldFlickerTimer = 0.f;
    float FieldOrbitBlend = 0.f;
    float FieldOrbitAngle = 0.f;                               // radians
    float WireTimer = 0.f;
    float MoonRiseLevel = 0.f;
    double FlowerPhase = 0.0;
    float FlowerGlow = 1.f;
    float FlowerBloom = 0.f;
    float FlowerNod = 0.f;
    float FlowerColorAmount = 0.f;
    float FlowerFollow = 0.f;
    bool bFieldSwitchesRead = false;                           // the two switches below, read on the first build
    bool bFieldMovable = false;                                // QivFieldMovable
    int32_t FieldWpoDistance = -1;                             // QivFieldWpoDist=, -1 when absent
    bool bObjectScenesDefault = true;
    std::array<double, 7> ObjFunctionOffsets{0, 0, 0, 0, 0, 0, 1};
    std::string PropSourcePath;
    std::string PropSourceKey;                                 // cache key of PropSourcePath, empty when none
    std::string PropStatusText;
    std::string PropReadyText;
    std::string LoadedPropKey;
    std::string PropLoadingKey;
    FVector PropBoundsMin{0, 0, 0};
    FVector PropBoundsMax{0, 0, 0};
    float PropFrontYaw = 0.f;
    std::unique_ptr<FChildProcess> BlenderProcess;             // set while a conversion runs
    std::string PropConvertDir;
    std::string PropConvertKey;
    double PropConvertStart = 0.0;
    std::future<std::shared_ptr<FVyoPropData>> PropLoadFuture;
    float PropFade = 0.f;
    float PropSpinAngle = 0.f;

    // OSC listener. Declared in this order so the receiver thread stops before the socket and the
    // queue it uses go away.
    FOscQueue OscQueue;
    std::unique_ptr<FUdpSocket> OscSocket;
    std::unique_ptr<FUdpSocketReceiver> OscUdpReceiver;        // present while listening

    // Scene renderer state of its own.
    float AnimPhase = 0.f;
    float PivotYaw = 0.f;
    FTransform FieldSceneTransform;
    float SmoothedCamYaw = 0.5f;
    float SmoothedCamTilt = 0.5f;
    float SmoothedCamMult = 0.f;
    float SmoothedCamDistance = 0.5f;
    float SmoothedCamHeight = 0.5f;
    float FlickerTimer = 0.f;
    Engine::TCaseMap<bool> ControlBoolSnapshot;
    int32_t ControlSnapshotScene = -2;
    FVector SpreadCenterValue{0, 0, 0};
    float SpreadMinZValue = 0.f;
    float SpreadInvHValue = 1.f;
    int32_t LensFlareState = -1;
    int32_t ShadowState = -1;
    int32_t ScreenMaterialState = -1;
    std::map<int32_t, FVector> GroupSpinAngles;                // pitch, yaw, roll in degrees
    int32_t SpinSceneIndex = -2;
    float LastPhase = 0.f;
    int32_t SceneLightsScene = -2;
    int32_t FakeReflState = -1;                                // the mirror switch: -1 not read yet, 0 off, 1 on
    float FrameDeltaSeconds = 0.f;                             // the frame time UpdateScene was given
    // Working lists of the instance builder, kept between frames for their capacity.
    struct FInstanceWork;
    std::shared_ptr<FInstanceWork> InstanceWork;
    // The field build's file and instance buffers, kept for the next build.
    struct FFieldBuildBuffers;
    std::shared_ptr<FFieldBuildBuffers> FieldBuffers;

    // Effects.
    float SmokeTime = 0.f;
    float SmokeFade = 0.f;
    float RainTime = 0.f;
    float LightningTimer = 2.f;
    float LightningFade = 0.f;
    int32_t BoltSeed = 0;
    std::function<int32_t()> CRand = &FMath::Rand;            // the C library's 15-bit rand(); tests replace it

    // Render dump.
    int32_t RenderDumpFrames = 0;
    int32_t RenderDumpVariant = 0;
    std::map<int32_t, float> SavedSceneFovs;                   // definition index -> field of view before "fovmul"
    bool bRenderDumpOptionsRead = false;                       // variants, wait and alpha are read once
    bool bRenderDumpHasVariants = false;
    std::vector<std::string> RenderDumpVariants;
    int32_t RenderDumpWait = 75;
    bool bRenderDumpAlpha = false;
    std::string RenderDumpFailedPath;                          // the first picture that could not be written
    // The stored per-scene state as it was before the dump; what the settings file gets meanwhile.
    std::unique_ptr<FStoredSceneState> RenderDumpStoredState;

    // Exchanges the live per-scene state with the one kept by a running render dump (none: nothing).
    void SwapRenderDumpStoredState();

private:
    std::shared_ptr<ARezIvirActor> SelfRef{this, [](ARezIvirActor*) {}};   // owns nothing
    std::shared_ptr<IInputProcessor> InputPreProcessor;   // key and gamepad input to the bindings

    void FillDefaultBindings();
    // The engine's frame-rate cap becomes MaxFps limited to 0..240 (0: none).
    void ApplyFrameRateCap();
    // bDebugAlpha: logs the output's alpha at a corner and at the centre.
    void LogOutputAlpha();
    // Moves a settings file that cannot be read aside, so no later save overwrites it.
    bool KeepUnreadableSettingsFile();
    void NoteTickStep(ETickStep Step)
    {
        if (TickJournal)
            TickJournal->push_back(Step);
    }
    void RunStartupSwitches();
    void RunExportSceneSwitch();
    void RunSelfTestFolders();
    void RunSelfTestCreator();
    void RunSelfTestOpen();
    void RebuildSceneFunctions();
    // The active scene's compiled function of a key, or none (the browser asks for every row, every frame).
    const FSceneFunction* FindCompiledFunction(const std::string& Key) const;
    void ResolveAssets();
    void BuildComponents();
};
