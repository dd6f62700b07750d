// Scene actor: the start of the import into the video mixer. The Wire patches (the shared scene
// effect and each scene's own) are copied into the mixer's patch folder, then the mixer's effect
// list is asked for once a second until it lists them.
#include "Scene/RezIvirActor.h"

#include "Scene/QivLog.h"
#include "Scene/QivSceneFile.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Json/Json.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// One name serves as patch folder, file name and the entry looked for in the mixer's effect list,
// so changing it also means renaming the folder and file under the content directory.
constexpr const char* SharedEffectName = "VYOScene";
constexpr std::string_view SharedEffectId = "0e1a5c3e-6f2b-4d7a-9b1e-0a5ce7e0a001";
// Attempts count from 0, so the effect list is requested at most 26 times.
constexpr int32_t LastEffectAttempt = 25;

std::string ReadOrEmpty(const fs::path& File)
{
    std::string Text;
    return Engine::Files::ReadText(File, Text) ? Text : std::string();
}

// Copies a patch file whole into its folder under the patch folder unless the one there has the
// same text (letter case aside); true when the target holds it afterwards.
bool InstallPatch(const fs::path& From, const std::string& FromText, const fs::path& Target)
{
    // A target that cannot be read counts as empty text, so a patch not yet installed differs from
    // a non-empty source and gets copied.
    if (Engine::EqualsIgnoreCase(FromText, ReadOrEmpty(Target)))
        return true;
    std::string Error;
    // The folder has to exist before the copy; when it cannot be made, the copy is not tried.
    const bool bCopied = Engine::Files::MakeDirectories(Target.parent_path(), &Error) &&
                         Engine::Files::CopyFile(From, Target, true, &Error);
    if (!bCopied)
        ENGINE_LOG(LogRezIvir, Warning, "Resolume: %s", Error.c_str());
    return bCopied;
}

} // namespace

std::string ARezIvirActor::GetWirePatchFolder()
{
    return (Engine::Paths::DocumentsDir() / "Resolume Wire" / "Patches").string();
}

void ARezIvirActor::InstallWireEffects()
{
    if (bResolumeImportRunning)
        return;
    // Tested before the flag is raised, so a plain SetStatus is enough here and nothing has to be
    // undone.
    if (Presets.empty()) {
        SetStatus(Translate("No hay escenas para importar"));
        return;
    }
    // From here on a failure has to leave through SetResolumeStatus, which lowers the flag. A
    // plain return would make the test above refuse every later import and keep PollSceneLayer
    // from polling.
    bResolumeImportRunning = true;

    const fs::path Shared = Engine::Paths::ContentDir() / "NonAssets" / "Wire" / SharedEffectName /
                            (std::string(SharedEffectName) + ".wire");
    std::string SharedText;
    if (!Engine::Files::ReadText(Shared, SharedText)) {
        SetResolumeStatus(Engine::Format(Translate("falta el patch %s").c_str(), Shared.string().c_str()));
        return;
    }
    const fs::path Folder = GetWirePatchFolder();
    const fs::path Target = Folder / SharedEffectName / (std::string(SharedEffectName) + ".wire");
    // The shared patch is required because scenes without a listed effect of their own use it. A
    // scene patch that fails to copy further down does not stop the import.
    if (!InstallPatch(Shared, SharedText, Target)) {
        SetResolumeStatus(Engine::Format(Translate("no pude copiar el efecto a %s").c_str(), Target.string().c_str()));
        return;
    }

    // Assigning a fresh set drops the names of an earlier import, which would otherwise be waited
    // for again.
    ExpectedEffectNames = {SharedEffectName};
    for (const FSceneDefinition& Definition : SceneDefinitions) {
        if (Definition.WirePath.empty() || Definition.WireDisplayName.empty())
            continue;
        // A name of nothing but unusable characters would name the patch folder itself or its parent.
        const std::string Name = RemoveInvalidFileNameChars(Definition.WireDisplayName);
        if (Name.empty() || Name == "." || Name == "..") {
            ENGINE_LOG(LogRezIvir, Warning, "Resolume: patch \"%s\" skipped, its name makes no folder",
                       Definition.WireDisplayName.c_str());
            continue;
        }
        InstallPatch(Definition.WirePath, ReadOrEmpty(Definition.WirePath), Folder / Name / (Name + ".wire"));
        // The display name is expected, not the cleaned folder name, because GetSceneEffectName
        // looks for the display name in the mixer's list.
        ExpectedEffectNames.insert(Definition.WireDisplayName);
    }
    SetStatus(Engine::Format(Translate("Resolume: %d efectos instalados, esperando a Arena...").c_str(),
                             int32_t(ExpectedEffectNames.size())));
    SceneEffectName.clear();
    RequestEffectList(0);
}

void ARezIvirActor::RequestEffectList(int32_t Attempt)
{
    SendResolumeRequest("GET", "/effects", {}, {},
                        [this, Attempt](int32_t Code, std::string Body) { WaitForWireEffects(Attempt, Code, Body); });
}

void ARezIvirActor::WaitForWireEffects(int32_t Attempt, int32_t Code, const std::string& Body)
{
    // An answer other than 200 ends the import at once; only a received list that is still
    // incomplete is asked for again.
    if (Code != 200) {
        SetResolumeStatus(Engine::Format(Translate("Arena no responde en %s. Activá Preferences > Webserver > Enable "
                                                   "Webserver & REST API (o cambiá el puerto en Ajustes).")
                                             .c_str(),
                                         GetResolumeBaseUrl().c_str()));
        return;
    }
    FJsonObject Root;
    std::string Error;
    // A body that does not parse or has no "video" array is treated as an empty list, so it leads
    // to another attempt and not to an error of its own.
    const FJsonArray* Video = Engine::Json::ParseObject(Body, Root, Error) ? Root.TryGetArray("video") : nullptr;
    ArenaEffectNames.clear();
    std::string SharedByIdentifier;
    for (const FJsonValue& Item : Video ? *Video : FJsonArray{}) {
        const FJsonObject* Effect = Item.TryGetObject();
        if (!Effect)
            continue;
        const std::string Name = Effect->GetString("name");
        ArenaEffectNames.insert(Name);
        // The first entry with the shared identifier wins, whatever name the mixer shows for it.
        if (SharedByIdentifier.empty() && Engine::EqualsIgnoreCase(Effect->GetString("idstring"), SharedEffectId))
            SharedByIdentifier = Name;
    }
    // The exact name is preferred to the identifier match. The result stays empty when neither is
    // listed, which blocks the import below.
    SceneEffectName = ArenaEffectNames.contains(SharedEffectName) ? std::string(SharedEffectName) : SharedByIdentifier;

    // The shared effect found under another name by its identifier is no longer missing.
    int32_t Missing = 0;
    // With VYOScene, A and B expected, and the mixer listing A plus the shared effect under
    // another name, only B counts and Missing is 1.
    for (const std::string& Name : ExpectedEffectNames)
        Missing += ArenaEffectNames.contains(Name) || (Name == SharedEffectName && !SceneEffectName.empty()) ? 0 : 1;
    // The shared effect is indispensable, scene patches are not. At attempt 25 an empty
    // SceneEffectName ends the import, while a missing scene patch no longer holds it back.
    if (SceneEffectName.empty() || (Missing > 0 && Attempt < LastEffectAttempt)) {
        if (Attempt >= LastEffectAttempt) {
            SetResolumeStatus(
                Translate("Arena no cargó el efecto VYOScene. Reiniciá Arena y volvé a tocar Importar a Resolume."));
            return;
        }
        SetStatus(Engine::Format(Translate("Resolume: esperando que Arena cargue los efectos (faltan %d)...").c_str(),
                                 Missing));
        SetResolumeTimer(ResolumeRetryTimer, [this, Attempt] { RequestEffectList(Attempt + 1); });
        return;
    }
    // Scene patches still not listed fall back to the shared effect.
    RequestSourceList(0);
}

// Ends the import as well as showing the text, so progress messages must use SetStatus instead.
void ARezIvirActor::SetResolumeStatus(const std::string& Text)
{
    bResolumeImportRunning = false;
    SetStatus(Engine::Format(Translate("Resolume: %s").c_str(), Text.c_str()));
}

std::string ARezIvirActor::GetSceneEffectName(int32_t PresetIndex) const
{
    if (IsScenePreset(PresetIndex)) {
        // CustomScene is used as an index without a range test here, so IsScenePreset has to be
        // asked first.
        const std::string& Name = SceneDefinitions[size_t(Presets[size_t(PresetIndex)].CustomScene)].WireDisplayName;
        if (!Name.empty() && ArenaEffectNames.contains(Name))
            return Name;
    }
    // Before any effect list has been read, the shared name itself is the answer, so callers never
    // get an empty name.
    return SceneEffectName.empty() ? std::string(SharedEffectName) : SceneEffectName;
}
