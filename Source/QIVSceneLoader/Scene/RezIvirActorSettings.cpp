// Scene actor: the settings file, its reader and writer, and the setters that belong to it.
#include "Scene/RezIvirActor.h"

#include "Links/QivResolume.h"
#include "Scene/QivLog.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Json/Json.h"
#include "Engine/Launch/Launch.h"
#include "Engine/Math/MathUtility.h"

#include <chrono>
#include <ctime>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr const char* SettingsFileName = "VYOLauncher_Settings.json";
// Read only by PrepareSettingsPath, which renames such a file to the current name when no current
// one exists.
constexpr const char* OlderSettingsFileName = "QIVSceneLoader_Settings.json";
constexpr const char* DefaultSpoutOutName = "V-YO Rudodidu";
// Written to the file when there is no capture target to take the output size from.
constexpr int32_t DefaultOutputW = 1920;
constexpr int32_t DefaultOutputH = 1080;
constexpr int32_t MaxFpsLimit = 240;
constexpr std::chrono::seconds StaleTemporaryAge{60};

// Keys of the settings file, in the order they are written.
namespace Key {
// These texts are the file format: a changed one makes the values stored under the old key
// unreadable, and the next save drops them.
constexpr const char* OscPort = "OscPort";
constexpr const char* OscListen = "OscListen";
constexpr const char* OscFilter = "OscFilter";
constexpr const char* ResolumeHost = "ResolumeHost";
constexpr const char* ResolumePort = "ResolumePort";
constexpr const char* ResolumeSync = "ResolumeSync";
constexpr const char* ResolumeLayerId = "ResolumeLayerId";
constexpr const char* CreatorExe = "CreatorExe";
constexpr const char* CreatorProject = "CreatorProject";
constexpr const char* MaxFps = "MaxFps";
constexpr const char* English = "English";
constexpr const char* HiddenScenes = "HiddenScenes";
constexpr const char* ScenesFolder = "ScenesFolder";
constexpr const char* ExtraSceneFolders = "ExtraSceneFolders";
constexpr const char* OutputW = "OutputW";
constexpr const char* OutputH = "OutputH";
constexpr const char* SpoutIn = "SpoutIn";
constexpr const char* SpoutOut = "SpoutOut";
constexpr const char* ScreenImage = "ScreenImage";
constexpr const char* AudioDevice = "AudioDevice";
constexpr const char* MidiDevice = "MidiDevice";
constexpr const char* Bindings = "Bindings";
constexpr const char* SceneAudio = "SceneAudio";
constexpr const char* SceneObjects = "SceneObjects";
constexpr const char* SceneFunctions = "SceneFunctions";
constexpr const char* SceneObjectState = "SceneObjectState";
constexpr const char* ObjectScenes = "ObjectScenes";
constexpr const char* BlenderExe = "BlenderExe";
} // namespace Key

// Anything below 1 becomes 0 and anything above the limit becomes the limit: -5 gives 0, 60 stays
// 60, 300 gives 240. The wide argument lets the check happen before the number is narrowed.
int32_t ClampMaxFps(int64_t Fps)
{
    return Fps < 1 ? 0 : Fps > MaxFpsLimit ? MaxFpsLimit : int32_t(Fps);
}

// A port when the number, fraction dropped, is 1..65535.
bool ReadPort(const FJsonObject& Root, const char* Name, int32_t& OutPort)
{
    double Value = 0;
    if (!Root.TryGetNumber(Name, Value))
        return false;
    const int32_t Port = FMath::TruncToInt(Value);
    // On any failure OutPort is left alone, so the caller's present port stays in force. 8080.9 is
    // read as 8080, and 70000 is refused.
    if (Port < 1 || Port > 65535)
        return false;
    OutPort = Port;
    return true;
}

// A scalar value as text: strings as they are, numbers and switches as they are written.
bool ValueAsText(const FJsonValue& Value, std::string& Out)
{
    // Numbers and switches are accepted too, so a hand-written true or 5 is kept as the text
    // "true" or "5". Lists, objects and null are refused, and the caller skips them.
    switch (Value.Type()) {
    case EJsonType::String:
        Out = Value.AsString();
        return true;
    case EJsonType::Number:
    case EJsonType::Boolean:
        Out = Engine::Json::Write(Value, EJsonLayout::Condensed);
        return true;
    default:
        return false;
    }
}

void ReadStringMap(const FJsonObject& Root, const char* Name, Engine::TCaseMap<std::string>& Out)
{
    // Emptied before the lookup, so a missing key leaves an empty map and not the entries of an
    // earlier load.
    Out.clear();
    if (const FJsonObject* Object = Root.TryGetObject(Name)) {
        for (const FJsonField& Field : Object->Fields()) {
            std::string Text;
            if (ValueAsText(Field.Value, Text))
                Out.emplace(Field.Key, std::move(Text));
        }
    }
}

template <class TContainer>
void ReadStrings(const FJsonArray& Array, TContainer& Out)
{
    // Adds to what is there, so callers clear the container first. Inserting at the end works for
    // sequences and sets alike; items that are not strings are passed over.
    for (const FJsonValue& Item : Array) {
        std::string Text;
        if (Item.TryGetString(Text))
            Out.insert(Out.end(), std::move(Text));
    }
}

// An object of objects: one inner map per member whose value is an object, one entry per
// inner member that Take accepts.
template <class V, class FTake>
void ReadNestedMap(const FJsonObject& Root, const char* Name, Engine::TCaseMap<Engine::TCaseMap<V>>& Out, FTake Take)
{
    Out.clear();
    const FJsonObject* Outer = Root.TryGetObject(Name);
    if (!Outer)
        return;
    for (const FJsonField& Scene : Outer->Fields()) {
        const FJsonObject* Inner = Scene.Value.TryGetObject();
        if (!Inner)
            continue;
        // The entry is created before its members are read, so a scene with an empty object, or
        // with no acceptable member, still has an entry after loading.
        Engine::TCaseMap<V>& Map = Out[Scene.Key];
        for (const FJsonField& Field : Inner->Fields()) {
            // Take converts and judges in one step: a false result drops that single member and
            // keeps the rest of the scene.
            if (V Value{}; Take(Field.Value, Value))
                Map.emplace(Field.Key, std::move(Value));
        }
    }
}

FJsonArray StringArray(const auto& Texts)
{
    FJsonArray Array;
    for (const std::string& Text : Texts)
        Array.emplace_back(Text);
    return Array;
}

FJsonObject StringMapObject(const Engine::TCaseMap<std::string>& Map)
{
    FJsonObject Object;
    for (const auto& [Name, Text] : Map)
        Object.Set(Name, Text);
    return Object;
}

// "YYYYMMDD-HHMMSS" of the local time, for names of kept files.
std::string TimestampText()
{
    const std::time_t Now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm Local{};
    // localtime_r fills the caller's own structure rather than a shared one. Its years count from
    // 1900 and its months from 0, hence the additions: 124 and 2 stand for March 2024.
    localtime_r(&Now, &Local);
    return Engine::Format("%04d%02d%02d-%02d%02d%02d", Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday,
                          Local.tm_hour, Local.tm_min, Local.tm_sec);
}

// What a save writes for a setting a start-up switch changed: the stored value while the
// member still holds the run's value; once something else was set, the member from then on.
template <class T>
T SavedValue(std::optional<FRunOverride<T>>& Override, const T& Live)
{
    // Suppose the file holds port 7000 and a switch set 9000 for this run. While the member is
    // still 9000, 7000 is written. Once it is 7100 the override is dropped for good and 7100 is
    // written, as is 9000 if that is chosen later. Saving can therefore change the override passed
    // in.
    if (Override && Live != Override->Run)
        Override.reset();
    return Override ? Override->Stored : Live;
}

// The output name the file asks for: its "SpoutOut" unless empty or one of the older "QIV" names.
std::string SpoutOutNameFrom(const FJsonObject* Root)
{
    std::string Name;
    // A null Root stands for no readable file and gives the default, as do a missing, empty or
    // older name. The prefix is compared ignoring case.
    if (Root && Root->TryGetString(Key::SpoutOut, Name) && !Name.empty() &&
        !Engine::StartsWithIgnoreCase(Name, "QIV"))
        return Name;
    return DefaultSpoutOutName;
}

} // namespace

void ARezIvirActor::PrepareSettingsPath()
{
    const fs::path Saved = Engine::Paths::ProjectSavedDir();
    const fs::path Current = Saved / SettingsFileName;
    const fs::path Older = Saved / OlderSettingsFileName;
    // Set even when no file exists yet, as this is also where the first save will write.
    SettingsPath = Current.string();
    std::error_code Error;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as a
    // present settings file and is not replaced by the older one.
    if (!fs::exists(fs::symlink_status(Current, Error)) && fs::is_regular_file(Older, Error))
        Engine::Files::Move(Older, Current, true);
    // A run killed while saving leaves its temporary file; one still being written by another
    // running copy of the program is younger than this and stays.
    if (const size_t Removed = Engine::Files::RemoveStaleTemporaries(Current, StaleTemporaryAge))
        ENGINE_LOG(LogRezIvir, Log, "Removed %zu unfinished settings file(s) beside %s", Removed, Current.c_str());
}

bool ARezIvirActor::KeepUnreadableSettingsFile()
{
    const fs::path Path = SettingsPath;
    const fs::path Kept = Path.parent_path() / Engine::Format("VYOLauncher_Settings.unreadable-%s.json",
                                                                TimestampText().c_str());
    std::string Error;
    // After a successful move SettingsPath stays set, so later saves start a new file in the old
    // place while the kept copy stays beside it.
    if (Engine::Files::Move(Path, Kept, false, &Error)) {
        ENGINE_LOG(LogRezIvir, Warning, "Settings file %s could not be read; kept as %s", Path.c_str(), Kept.c_str());
        SetStatus(Engine::Format(Translate("No se pudieron leer los ajustes; el archivo quedó guardado como %s").c_str(),
                                 Kept.filename().c_str()));
        return true;
    }
    // Without a kept copy, writing defaults over the file would lose it: no save this run.
    ENGINE_LOG(LogRezIvir, Warning, "Settings file %s could not be read nor kept (%s); settings will not be saved",
               Path.c_str(), Error.c_str());
    // SaveSettings gives up on an empty path, so this one line blocks every later save of the run.
    // GetSettingsNotSavedText reads the same sign to choose its message.
    SettingsPath.clear();
    SetStatus(Translate("No se pudieron leer los ajustes; no se guardarán cambios en esta sesión"));
    return false;
}

void ARezIvirActor::LoadSettings()
{
    FJsonObject Root;
    bool bHaveRoot = false;
    std::error_code Exists;
    // A file that does not exist is the normal first start and goes on to the defaults. A link to
    // nowhere counts as existing, fails to read and is handled like an unreadable file.
    if (!SettingsPath.empty() && fs::exists(fs::symlink_status(SettingsPath, Exists))) {
        std::string Text;
        std::string Error;
        bHaveRoot = Engine::Files::ReadText(SettingsPath, Text, &Error) && Engine::Json::ParseObject(Text, Root, Error);
        if (!bHaveRoot)
            KeepUnreadableSettingsFile();
    }

    // The output name is set at every start, from the file or from its default.
    if (std::string Name = Engine::Trim(SpoutOutNameFrom(bHaveRoot ? &Root : nullptr)); !Name.empty())
        SpoutOutName = std::move(Name);

    // Leaves before the save at the end, so this path does not itself write a settings file. Only
    // the output name and the bindings have been set; the other members keep their current values.
    if (!bHaveRoot) {
        FillDefaultBindings();
        return;
    }

    const bool bWasLoading = bLoadingSettings;
    // Blocks SaveSettings while the members are only partly read. A save set off by one of the
    // calls below would otherwise write a mix of loaded and default values over the file. The
    // former value is put back at the end.
    bLoadingSettings = true;

    // From here a missing key, or one of the wrong type, leaves its member as it was; the lists
    // and maps further down are cleared first instead.
    ReadPort(Root, Key::OscPort, OscPort);
    Root.TryGetString(Key::OscListen, OscListenAddress);
    Root.TryGetString(Key::OscFilter, AddressFilter);
    // The host and the layer id go into the mixer's URLs: only a host and only digits.
    if (std::string Host; Root.TryGetString(Key::ResolumeHost, Host)) {
        if (Host = Engine::Trim(Host); QivResolume::IsValidHost(Host))
            ResolumeHost = std::move(Host);
        else
            ENGINE_LOG(LogRezIvir, Warning, "Settings: ResolumeHost \"%s\" is no host; %s is kept", Host.c_str(),
                       ResolumeHost.c_str());
    }
    ReadPort(Root, Key::ResolumePort, ResolumePort);
    Root.TryGetBool(Key::ResolumeSync, bSyncResolume);
    if (std::string LayerId; Root.TryGetString(Key::ResolumeLayerId, LayerId)) {
        // An empty id is valid and is taken over; only text that is neither empty nor decimal is
        // refused.
        if (LayerId.empty() || QivResolume::IsDecimalId(LayerId))
            ResolumeLayerId = std::move(LayerId);
        else
            ENGINE_LOG(LogRezIvir, Warning, "Settings: ResolumeLayerId \"%s\" is no id; ignored", LayerId.c_str());
    }
    // Paths that name the developer's own engine or project are not a user's choice.
    if (std::string Exe; Root.TryGetString(Key::CreatorExe, Exe) && !Exe.empty() &&
                         Engine::FindIgnoreCase(Exe, "/Epic Games/UE_5.8/") == std::string::npos)
        CreatorEditorExe = std::move(Exe);
    if (std::string Project; Root.TryGetString(Key::CreatorProject, Project) && !Project.empty() &&
                             Engine::FindIgnoreCase(Project, "QIVSceneCreator") == std::string::npos)
        CreatorProject = std::move(Project);
    if (double Fps = 0; Root.TryGetNumber(Key::MaxFps, Fps))
        MaxFps = ClampMaxFps(FMath::TruncToInt(Fps));
    // Tells the translator directly and not through SwitchLanguage, which returns early when the
    // member already has the value and would otherwise save.
    if (Root.TryGetBool(Key::English, bEnglish))
        SetEnglish(bEnglish);

    // Cleared because ReadStrings only adds; a second load would otherwise mix the old entries
    // with the new ones.
    HiddenScenes.clear();
    if (const FJsonArray* Hidden = Root.TryGetArray(Key::HiddenScenes))
        ReadStrings(*Hidden, HiddenScenes);
    ScenesFolder.clear();
    Root.TryGetString(Key::ScenesFolder, ScenesFolder);
    ExtraSceneFolders.clear();
    if (const FJsonArray* Extra = Root.TryGetArray(Key::ExtraSceneFolders))
        ReadStrings(*Extra, ExtraSceneFolders);

    double Width = 0;
    double Height = 0;
    // The size is applied only as a pair: both numbers must be present, the pair must be allowed,
    // and there must be a target to resize.
    if (CaptureTarget && Root.TryGetNumber(Key::OutputW, Width) && Root.TryGetNumber(Key::OutputH, Height)) {
        const int32_t W = FMath::TruncToInt(Width);
        const int32_t H = FMath::TruncToInt(Height);
        if (IsOutputSizeAllowed(W, H))
            CaptureTarget->ResizeTarget(W, H);
    }
    // An empty name is the input switched off, and stays so.
    Root.TryGetString(Key::SpoutIn, SpoutInName);
    Root.TryGetString(Key::ScreenImage, ScreenImagePath);
    if (double Device = 0; Root.TryGetNumber(Key::AudioDevice, Device))
        AudioDeviceIndex = FMath::TruncToInt(Device);
    StoredMidiDeviceName.clear();
    // The name from the file is kept in a member of its own, and that member is what SaveSettings
    // writes back. It has to be read before the device is opened by it.
    Root.TryGetString(Key::MidiDevice, StoredMidiDeviceName);
    OpenStoredMidiDevice();

    SceneAudio.clear();
    if (const FJsonObject* Audio = Root.TryGetObject(Key::SceneAudio)) {
        for (const FJsonField& Scene : Audio->Fields()) {
            const FJsonArray* Routes = Scene.Value.TryGetArray();
            if (!Routes)
                continue;
            std::vector<FAudioRoute>& Out = SceneAudio[Scene.Key];
            // Should a scene's key come up twice, the later list replaces the earlier one instead
            // of being added to it.
            Out.clear();
            for (const FJsonValue& Item : *Routes) {
                const FJsonObject* Route = Item.TryGetObject();
                if (!Route)
                    continue;
                FAudioRoute& R = Out.emplace_back();
                // A route with missing members is kept with 0 or an empty text in their place;
                // only items that are not objects are dropped.
                R.Src = FMath::TruncToInt(Route->GetNumber("src", 0));
                R.Dst = Route->GetString("dst");
                R.Amount = float(Route->GetNumber("amount", 0));
            }
        }
    }
    ReadStringMap(Root, Key::SceneObjects, SceneObjects);
    Root.TryGetString(Key::BlenderExe, BlenderExe);
    ReadSceneFunctionSettings(Root);
    ReadStringMap(Root, Key::Bindings, Bindings);
    // Raised after the map has been replaced, so a holder of an older revision number can tell
    // that its view of the bindings is out of date.
    ++BindingsRevision;

    // Lowered outright rather than restored, because SaveSettings refuses to write while it is
    // set. The value from before the load returns right after the save.
    bLoadingSettings = false;
    if (Bindings.empty())
        FillDefaultBindings();
    // Writes back what was just read, so keys absent from an older file appear with their present
    // values and refused values are replaced by the ones in use.
    SaveSettings();
    bLoadingSettings = bWasLoading;
}

void ARezIvirActor::ReadSceneFunctionSettings(const FJsonObject& Root)
{
    ReadNestedMap(Root, Key::SceneFunctions, SceneFunctions, ValueAsText);
    // The formulas were replaced as a whole, so anything derived from the earlier ones has to be
    // marked as stale.
    bFunctionsDirty = true;
    ReadNestedMap(Root, Key::SceneObjectState, SceneObjectState, [](const FJsonValue& Value, float& Out) {
        double Number = 0;
        if (!Value.TryGetNumber(Number))
            return false;
        Out = float(Number);
        return true;
    });

    ObjectScenes.clear();
    const FJsonArray* Shown = Root.TryGetArray(Key::ObjectScenes);
    // A missing list and an empty one mean different things: without the key the default applies,
    // while an empty list is a stored choice of no scenes.
    bObjectScenesDefault = Shown == nullptr;
    if (Shown)
        ReadStrings(*Shown, ObjectScenes);
}

void ARezIvirActor::WriteSceneFunctionSettings(FJsonObject& Root) const
{
    FJsonObject Functions;
    for (const auto& [Scene, Map] : SceneFunctions)
        Functions.Set(Scene, StringMapObject(Map));
    Root.Set(Key::SceneFunctions, std::move(Functions));

    FJsonObject States;
    for (const auto& [Scene, Map] : SceneObjectState) {
        FJsonObject Params;
        for (const auto& [Name, Value] : Map)
            Params.Set(Name, Value);
        States.Set(Scene, std::move(Params));
    }
    Root.Set(Key::SceneObjectState, std::move(States));

    // Leaving the key out keeps the default state across a save and load. An empty list written
    // here would come back as a choice of no scenes.
    if (!bObjectScenesDefault)
        Root.Set(Key::ObjectScenes, StringArray(ObjectScenes));
}

bool ARezIvirActor::SaveSettings()
{
    // Both cases return false without a message: the path is empty after an unreadable file could
    // not be kept, and the flag is set while LoadSettings is still filling the members.
    if (SettingsPath.empty() || bLoadingSettings)
        return false;

    FJsonObject Root;
    // The three settings a start-up switch can change go through SavedValue, so a value meant for
    // one run does not become permanent. The other members are written as they are.
    Root.Set(Key::OscPort, SavedValue(OscPortOverride, OscPort));
    Root.Set(Key::OscListen, OscListenAddress);
    Root.Set(Key::OscFilter, AddressFilter);
    Root.Set(Key::ResolumeHost, ResolumeHost);
    Root.Set(Key::ResolumePort, ResolumePort);
    Root.Set(Key::ResolumeSync, SavedValue(SyncResolumeOverride, bSyncResolume));
    Root.Set(Key::ResolumeLayerId, ResolumeLayerId);
    Root.Set(Key::CreatorExe, CreatorEditorExe);
    Root.Set(Key::CreatorProject, CreatorProject);
    Root.Set(Key::MaxFps, MaxFps);
    Root.Set(Key::English, bEnglish);
    Root.Set(Key::HiddenScenes, StringArray(HiddenScenes));
    Root.Set(Key::ScenesFolder, ScenesFolder);
    Root.Set(Key::ExtraSceneFolders, StringArray(ExtraSceneFolders));
    Root.Set(Key::OutputW, CaptureTarget ? CaptureTarget->GetSizeX() : DefaultOutputW);
    Root.Set(Key::OutputH, CaptureTarget ? CaptureTarget->GetSizeY() : DefaultOutputH);
    Root.Set(Key::SpoutIn, SavedValue(SpoutInOverride, SpoutInName));
    Root.Set(Key::SpoutOut, SpoutOutName);
    Root.Set(Key::ScreenImage, ScreenImagePath);
    Root.Set(Key::AudioDevice, AudioDeviceIndex);
    Root.Set(Key::MidiDevice, StoredMidiDeviceName);
    Root.Set(Key::Bindings, StringMapObject(Bindings));

    FJsonObject Audio;
    for (const auto& [Scene, Routes] : SceneAudio) {
        FJsonArray List;
        for (const FAudioRoute& Route : Routes) {
            FJsonObject Item;
            Item.Set("src", Route.Src);
            Item.Set("dst", Route.Dst);
            Item.Set("amount", Route.Amount);
            List.emplace_back(std::move(Item));
        }
        Audio.Set(Scene, std::move(List));
    }
    Root.Set(Key::SceneAudio, std::move(Audio));
    // The active scene's live 3D-object state is saved too, not only that of scenes left.
    if (!RenderDumpStoredState)
        StoreObjectState();
    // A running render dump's temporary formulas and object state never reach the file.
    SwapRenderDumpStoredState();
    Root.Set(Key::SceneObjects, StringMapObject(SceneObjects));
    WriteSceneFunctionSettings(Root);
    // The second swap undoes the first and gives the running dump its temporary state back. The
    // two must stay paired, with no return between them, or the dump would go on with the stored
    // state.
    SwapRenderDumpStoredState();
    Root.Set(Key::BlenderExe, BlenderExe);

    std::string Error;
    // A failed write is logged and reported by the result; the members keep their values, so a
    // later save can try again.
    if (!Engine::Files::WriteText(SettingsPath, Engine::Json::Write(Root, EJsonLayout::Pretty), &Error)) {
        ENGINE_LOG(LogRezIvir, Warning, "Settings not saved: %s", Error.c_str());
        return false;
    }
    return true;
}

std::string ARezIvirActor::GetSettingsNotSavedText() const
{
    // The empty path is the mark left by KeepUnreadableSettingsFile; any other failure names the
    // file that could not be written.
    if (SettingsPath.empty())
        return Translate("No se pudieron leer los ajustes; no se guardarán cambios en esta sesión");
    return Engine::Format(Translate("No se pudieron guardar los ajustes en %s").c_str(), SettingsPath.c_str());
}

void ARezIvirActor::RestoreDefaultSettings()
{
    // A newly made actor supplies the defaults, so they are stated in one place only. Settings not
    // copied below, such as bindings, folders and scene data, are left as they are.
    const auto Defaults = std::make_unique<ARezIvirActor>();
    OscListenAddress = Defaults->OscListenAddress;
    AddressFilter = Defaults->AddressFilter;
    ResolumeHost = Defaults->ResolumeHost;
    ResolumePort = Defaults->ResolumePort;
    bSyncResolume = Defaults->bSyncResolume;
    CreatorEditorExe = Defaults->CreatorEditorExe;
    CreatorProject = Defaults->CreatorProject;
    MaxFps = ClampMaxFps(Defaults->MaxFps);
    ApplyFrameRateCap();
    OscPort = Defaults->OscPort;
    // The performer's own choice now: no switch value of this run is kept for the file.
    OscPortOverride.reset();
    // Without these resets, a default equal to the run's value would look untouched to SavedValue,
    // and the old stored value would be written instead of the default.
    SyncResolumeOverride.reset();
    // Saved before the listener restarts, with the result kept for the status text. The restored
    // values apply to this run even when the save fails.
    const bool bSaved = SaveSettings();
    RestartOscListener(Defaults->OscPort);
    SetStatus(bSaved ? Translate("Ajustes restaurados") : GetSettingsNotSavedText());
}

void ARezIvirActor::SwitchLanguage(bool bInEnglish)
{
    // Both the member and the translator must already agree before the call is skipped, as one can
    // be set without the other.
    if (bInEnglish == bEnglish && bInEnglish == IsEnglish())
        return;
    bEnglish = bInEnglish;
    SetEnglish(bInEnglish);
    SaveSettings();
    // Only marks the interface for rebuilding, after the translator has been switched, so the new
    // texts come out in the chosen language.
    bUiRebuildPending = true;
}

void ARezIvirActor::SetMaxFps(int32_t Fps)
{
    // The limited value is what is stored and saved, so a request for 300 is remembered as 240.
    MaxFps = ClampMaxFps(Fps);
    ApplyFrameRateCap();
    SaveSettings();
}

void ARezIvirActor::ApplyFrameRateCap()
{
    // Limits once more because MaxFps may have been set without SetMaxFps; for a value already in
    // range this changes nothing.
    Engine::Launch::SetMaxFps(float(ClampMaxFps(MaxFps)));
}
