// Scene actor: the data folders of the scene library and the scan that turns its scene files
// into presets.
#include "Scene/RezIvirActor.h"

#include "Browser/VJBrowserWidget.h"

#include "Scene/QivLibraryScan.h"
#include "Scene/QivLog.h"
#include "Scene/QivSceneFile.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

namespace {

namespace fs = std::filesystem;

constexpr const char* DefaultPackName = "Mis escenas";

std::string SeedScenesFolder()
{
    return (Engine::Paths::ContentDir() / "NonAssets" / "SeedScenes").string();
}

// The pack of a file: its first folder level below the scan folder; for a file directly in the
// scan folder, the folder's own name when it is an extra folder, else the default pack.
std::string PackNameOf(const fs::path& File, const std::string& ScanFolder, bool bExtraFolder)
{
    // Made from the file's folder, not the file, so a file directly in the scan folder gives an
    // empty path or "." and not its own name.
    const std::string Relative =
        Engine::Paths::NormalizePathText(Engine::Paths::MakeRelative(File.parent_path(), ScanFolder).string());
    // Only the first level counts: Neon/Rain/a.vyoscene below the scan folder belongs to the pack
    // "Neon". A path starting with ".." lies outside the scan folder and names no pack.
    if (!Relative.empty() && Relative != "." && !Relative.starts_with(".."))
        return Relative.substr(0, Relative.find('/'));
    // The last part of the path, so "D:/Shows/Club" gives "Club". Without any separator npos + 1
    // wraps to 0 and the whole text is used.
    if (bExtraFolder)
        return ScanFolder.substr(ScanFolder.find_last_of("/\\") + 1);
    return DefaultPackName;
}

// Ends in a slash, so callers can append a folder name directly.
std::string DocumentsFolderText()
{
    std::string Text = Engine::Paths::NormalizePathText(Engine::Paths::DocumentsDir().string());
    if (Text.empty() || Text.back() != '/')
        Text += '/';
    return Text;
}

} // namespace

// A folder given on the command line wins and is returned as it is, without the copy of an older
// data folder below.
std::string ARezIvirActor::GetDataRoot()
{
    if (const auto Given = Engine::CommandLine::Value("VyoDataRoot="); Given && !Given->empty())
        return *Given;

    const std::string Documents = DocumentsFolderText();
    const std::string Root = Documents + "V-YÖ Rudodidu";
    // An older data folder is copied once per run into a data root that does not exist yet.
    static bool bOlderRootChecked = false;
    // Set before the copy is tried, so later calls in the same run skip the check even if the copy
    // failed.
    if (!bOlderRootChecked) {
        bOlderRootChecked = true;
        const fs::path Older = Documents + "QIV Rudodidu";
        std::error_code Error;
        if (!fs::is_directory(Root, Error) && fs::is_directory(Older, Error))
            Engine::Files::CopyTree(Older, Root, false);
    }
    return Root;
}

std::string ARezIvirActor::GetDataDir() { return GetDataRoot(); }

std::string ARezIvirActor::GetDefaultScenesFolder() { return GetDataRoot() + "/Scenes"; }

// The folder the user set, or the default one below the data root when none is set.
std::string ARezIvirActor::GetScenesFolder()
{
    return ScenesFolder.empty() ? GetDefaultScenesFolder() : ScenesFolder;
}

// Empty for a preset that does not come from a scene file.
std::string ARezIvirActor::GetScenePath(int32_t Index) const
{
    if (!IsScenePreset(Index))
        return {};
    return SceneDefinitions[static_cast<size_t>(Presets[static_cast<size_t>(Index)].CustomScene)].FilePath;
}

// Copies the starter scenes into the default folder, and only when it holds no scene file at any
// depth. A folder chosen by the user is never filled.
void ARezIvirActor::SeedScenes()
{
    if (!ScenesFolder.empty())
        return;
    const std::string Folder = GetScenesFolder();
    // Scenes of the older extension are the user's scenes too.
    if (!Engine::Files::FindFilesRecursive(Folder, "vyoscene").empty() ||
        !Engine::Files::FindFilesRecursive(Folder, "qivscene").empty())
        return;
    const std::string Seeds = SeedScenesFolder();
    std::error_code Error;
    if (!fs::is_directory(Seeds, Error))
        return;
    Engine::Files::MakeDirectories(Folder);
    // Never over a file the user already has there.
    Engine::Files::CopyTree(Seeds, Folder, false);
    ENGINE_LOG(LogRezIvir, Log, "Escenas iniciales (Orvane Pack) instaladas en %s", Folder.c_str());
}

// Appends to Presets and SceneDefinitions without clearing them, so a full reload goes through
// RefreshSceneList. The order of the folders matters: of several files with the same content the
// first one found is kept, so a starter scene copied to the user's folder wins over its original.
void ARezIvirActor::ScanScenes()
{
    SeedScenes();

    std::vector<std::string> Folders = {GetScenesFolder(), (Engine::Paths::LaunchDir() / "Scenes").string(),
                                        SeedScenesFolder()};
    for (const std::string& Extra : ExtraSceneFolders) {
        std::error_code Error;
        // An extra folder that repeats an earlier one is not scanned twice.
        const bool bListed = std::any_of(Folders.begin(), Folders.end(),
                                         [&](const std::string& F) { return Engine::EqualsIgnoreCase(F, Extra); });
        if (!bListed && fs::is_directory(Extra, Error))
            Folders.push_back(Extra);
    }

    // Starts with the names already in the list, so an imported scene cannot take the name of an
    // existing preset.
    Engine::FCaseSet Names;
    for (const CubeScenePreset& Preset : Presets)
        Names.insert(Preset.Name);
    std::unordered_set<uint32_t> ContentKeys;

    for (const std::string& Folder : Folders) {
        const bool bExtraFolder = std::any_of(ExtraSceneFolders.begin(), ExtraSceneFolders.end(),
                                              [&](const std::string& E) { return Engine::EqualsIgnoreCase(E, Folder); });
        // Entries named like scene files that are none (folders, pipes, link loops) are reported.
        std::vector<Engine::Files::FSkippedEntry> NotFiles;
        std::vector<fs::path> Files = Engine::Files::FindFilesRecursive(Folder, "vyoscene", &NotFiles);
        // Files with the older extension are renamed in place. If the move fails, the old path is
        // loaded instead, so the scene still appears.
        for (const fs::path& Old : Engine::Files::FindFilesRecursive(Folder, "qivscene", &NotFiles)) {
            const fs::path Current = fs::path(Old).replace_extension("vyoscene");
            std::error_code Error;
            // Looks at the entry itself without following links, so even a broken link with that
            // name counts as taken and is not replaced.
            if (fs::exists(fs::symlink_status(Current, Error)))
                continue;   // the current file is already listed
            Files.push_back(Engine::Files::Move(Old, Current, true) ? Current : Old);
        }
        // Comes after the renames, so moved files take their sorted place. The order decides which
        // duplicate is kept and which scene gets a number added to its name.
        SortSceneFiles(Files);
        for (const Engine::Files::FSkippedEntry& Entry : NotFiles)
            ENGINE_LOG(LogRezIvir, Warning, "Scene file skipped: %s is %s", Entry.Path.c_str(), Entry.Reason.c_str());

        for (const fs::path& File : Files) {
            std::string Text;
            if (std::string Error; !Engine::Files::ReadText(File, Text, &Error)) {
                ENGINE_LOG(LogRezIvir, Warning, "Scene file skipped: %s", Error.c_str());
                continue;
            }
            // Computed from the text before parsing, so a repeated scene is dropped without being
            // loaded.
            const uint32_t Key = SceneContentKey(Text);
            if (ContentKeys.contains(Key))
                continue;   // the same scene was loaded earlier in this scan

            FSceneDefinition Definition;
            CubeScenePreset Preset;
            std::string LeftOut;
            if (!LoadSceneFile(File.string(), Definition, Preset, &LeftOut)) {
                ENGINE_LOG(LogRezIvir, Warning, "Escena inválida: %s", File.c_str());
                continue;
            }
            if (!LeftOut.empty())
                ENGINE_LOG(LogRezIvir, Warning, "Scene file %s is cut to the limits: %s", File.c_str(), LeftOut.c_str());
            // Only scenes that loaded are remembered, so an invalid file does not claim its key.
            ContentKeys.insert(Key);

            std::string Name = Preset.Name;
            // Counts up until the name is free: a second "Neon" becomes "Neon (2)" and a third
            // "Neon (3)". Names must be unique because formulas, object states and object
            // visibility are stored by scene name.
            for (int32_t Counter = 2; Names.contains(Name); ++Counter)
                Name = Engine::Format("%s (%d)", Preset.Name.c_str(), Counter);
            Names.insert(Name);
            Preset.Name = Name;
            Definition.Name = Name;
            Preset.Pack = PackNameOf(File, Folder, bExtraFolder);

            // Read before the move below, which may leave Definition without its elements.
            const size_t ElementCount = Definition.Elements.size();
            SceneDefinitions.push_back(std::move(Definition));
            // Index of the definition just added. It links the preset to its scene, so definitions
            // must not be removed or reordered while presets refer to them.
            Preset.CustomScene = int32_t(SceneDefinitions.size()) - 1;
            Presets.push_back(std::move(Preset));
            ENGINE_LOG(LogRezIvir, Log, "Escena importada: %s (%d elementos)", Name.c_str(), int(ElementCount));
        }
    }
}

// Rebuilds the whole list and starts a new thumbnail pass. Presets and definitions are cleared
// together, as each imported preset holds an index into the definitions.
void ARezIvirActor::RefreshSceneList()
{
    ResetPresets();
    SceneDefinitions.clear();
    ScanScenes();
    // A shorter list may no longer reach the active index. The selection then falls back to the
    // first preset, or to -1 when there are none.
    if (ActivePreset >= int32_t(Presets.size()))
        ActivePreset = Presets.empty() ? -1 : 0;
    CreateThumbnailTargets();
    // Tries once more when the thumbnails do not match the presets in number.
    if (Thumbnails.size() != Presets.size())
        CreateThumbnailTargets();
    // The pass captures every thumbnail again, then selects PendingPreset.
    ThumbnailIndex = -1;
    // An active index of 0 or -1 both lead to the first preset.
    PendingPreset = ActivePreset >= 1 ? ActivePreset : 0;
    bPresetsReady = false;
    if (BrowserWidget)
        BrowserWidget->MarkScenesDirty();
}
