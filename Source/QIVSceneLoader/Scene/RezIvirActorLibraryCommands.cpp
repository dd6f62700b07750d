// Scene actor: the commands with which the performer manages the scene library (import,
// duplicate, edit, delete or hide, folder choices) and the dialogs they use.
#include "Scene/RezIvirActor.h"

#include "Scene/QivLibraryScan.h"
#include "Scene/QivLog.h"
#include "Scene/QivSceneFile.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Core/Threads.h"
#include "Engine/Shell/Desktop.h"
#include "Engine/Shell/Dialogs.h"
#include "Engine/Shell/Trash.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Works on a copy, so the caller's path stays as it was. Only the last extension is swapped:
// "Show.v2.vyoscene" with "png" gives "Show.v2.png".
fs::path WithExtension(const fs::path& Path, const char* Extension)
{
    return fs::path(Path).replace_extension(Extension);
}

// Removes every entry whose text equals Folder (letter case aside); true when any was removed.
bool EraseFolderText(std::vector<std::string>& Folders, const std::string& Folder)
{
    // erase_if returns how many entries went, so spellings such as "D:/Sets" and "d:/sets" are
    // removed together. The match is on text alone; nothing is looked up on disk.
    return std::erase_if(Folders, [&](const std::string& Entry) { return Engine::EqualsIgnoreCase(Entry, Folder); }) > 0;
}

// An unreadable file yields nullopt rather than some number, so a caller can tell a failed read
// from a real key.
std::optional<uint32_t> ContentKeyOfFile(const fs::path& File)
{
    std::string Text;
    if (!Engine::Files::ReadText(File, Text))
        return std::nullopt;
    return SceneContentKey(Text);
}

} // namespace

// Copies the chosen scenes and leaves the sources in place. Each file ends in exactly one of the
// three counts, and one bad file does not stop the others.
void ARezIvirActor::ImportScenes()
{
    FOpenFileDialog Dialog;
    Dialog.Title = Translate("Importar escenas");
    Dialog.Filters = {{Translate("Escena V-YÖ (*.vyoscene)"), {"*.vyoscene", "*.qivscene"}},
                      {Translate("Todos los archivos (*.*)"), {"*.*"}}};
    Dialog.bMultiple = true;
    const std::optional<std::vector<fs::path>> Chosen = Engine::Shell::ShowOpenDialog(Dialog);
    if (!Chosen)
        return;

    const fs::path Folder = GetScenesFolder();
    Engine::Files::MakeDirectories(Folder);
    int32_t Imported = 0;
    int32_t Present = 0;
    int32_t Invalid = 0;

    for (const fs::path& Source : *Chosen) {
        FSceneDefinition Definition;
        CubeScenePreset Preset;
        std::string Text;
        // The file must load as a scene and also be readable as text. Definition and Preset serve
        // only this check; Text is kept for the comparison with files already in the folder.
        if (!LoadSceneFile(Source.string(), Definition, Preset) || !Engine::Files::ReadText(Source, Text)) {
            ++Invalid;
            continue;
        }
        const std::string BaseName = Source.stem().string();
        fs::path Target = Folder / (BaseName + ".vyoscene");
        // A .vyoscene picked inside the scenes folder is its own target, so there is nothing to
        // copy. A .qivscene picked there has a different target name and goes on to the loop
        // below.
        if (Engine::Files::IsSameFile(Source, Target)) {
            ++Present;
            continue;
        }
        bool bAlreadyThere = false;
        std::error_code Error;
        // Looks for a free name, or for a file that already holds this scene. If "Show.vyoscene"
        // is taken by another scene, "Show (2).vyoscene" is tried, then "Show (3).vyoscene".
        // symlink_status does not follow links, so a link whose target is gone still counts as a
        // taken name.
        for (int32_t Counter = 2; fs::exists(fs::symlink_status(Target, Error)); ++Counter) {
            std::string Existing;
            if (Engine::Files::ReadText(Target, Existing) && Engine::EqualsIgnoreCase(Existing, Text)) {
                bAlreadyThere = true;
                break;
            }
            Target = Folder / Engine::Format("%s (%d).vyoscene", BaseName.c_str(), Counter);
        }
        if (bAlreadyThere) {
            ++Present;
            continue;
        }
        if (!Engine::Files::CopyFile(Source, Target, false)) {
            ++Invalid;
            continue;
        }
        // Sidecars take the name the scene finally got, so "Show (2).vyoscene" is joined by "Show
        // (2).png". They are optional: a missing or failed one does not change the counts.
        for (const char* Extension : {"png", "wire"}) {
            const fs::path Sidecar = WithExtension(Source, Extension);
            if (fs::is_regular_file(Sidecar, Error))
                Engine::Files::CopyFile(Sidecar, WithExtension(Target, Extension), true);
        }
        // The field folder keeps the base name, so a relative "dir" in the scene still finds it.
        const fs::path Field = WithExtension(Source, "field");
        // Copied only while nothing of that name exists in the scenes folder; an existing entry is
        // left alone.
        const fs::path FieldTarget = Folder / (BaseName + ".field");
        if (fs::is_directory(Field, Error) && !fs::exists(fs::symlink_status(FieldTarget, Error)))
            Engine::Files::CopyTree(Field, FieldTarget, false);
        ++Imported;
    }

    RefreshSceneList();
    SetStatus(Engine::Format(Translate("Escenas importadas: %d  ·  ya estaban: %d  ·  inválidas: %d").c_str(),
                             int(Imported), int(Present), int(Invalid)));
}

// Returns the index of the copy in the refreshed list, or -1. A -1 can also mean that the copy was
// written but is not listed; LastSceneCopyPath tells the two cases apart, and EditScene relies on
// that.
int32_t ARezIvirActor::DuplicateScene(int32_t Index)
{
    std::string Json;
    if (!ExportSceneJson(Index, Json))
        return -1;
    // This reference points into Presets, so it is used only before RefreshSceneList, which may
    // rebuild that list.
    const CubeScenePreset& Source = Presets[size_t(Index)];
    const std::string NewPath = WriteNewSceneFile(Json, GetScenePath(Index), Source.Name + " (copia)");
    if (NewPath.empty()) {
        SetStatus(Translate("No se pudo crear la copia"));
        return -1;
    }
    LastSceneCopyPath = NewPath;
    RefreshSceneList();
    // The copy's position is not known after the refresh, so it is found by its file.
    // IsScenePreset comes first, which keeps presets without a scene file out of the comparison.
    for (int32_t Candidate = 0; Candidate < int32_t(Presets.size()); ++Candidate) {
        if (IsScenePreset(Candidate) && Engine::Files::IsSameFile(GetScenePath(Candidate), NewPath)) {
            SetStatus(Engine::Format(Translate("Copia editable: %s").c_str(), Presets[size_t(Candidate)].Name.c_str()));
            return Candidate;
        }
    }
    SetStatus(Engine::Format(Translate("Copia escrita: %s").c_str(), fs::path(NewPath).filename().c_str()));
    return -1;
}

// Scenes that can be written open directly. A read-only one is first duplicated, after a question,
// and the copy is opened in its place.
bool ARezIvirActor::EditScene(int32_t Index)
{
    if (Index < 0 || Index >= int32_t(Presets.size()))
        return false;
    if (!IsReadOnlyPreset(Index))
        return OpenInSceneCreator(GetScenePath(Index));
    const std::string Text = Engine::Format(
        Translate("\"%s\" viene con el sistema como escena incorporada y no se puede modificar.\n\n"
                  "¿Crear una copia editable en \"Mis escenas\" y abrirla en Unreal Editor?")
            .c_str(),
        Presets[size_t(Index)].Name.c_str());
    if (!Engine::Shell::AskYesNo("V-YÖ Vezoz Ovoveza", Text))
        return false;
    // Cleared first so that a path left by an earlier duplicate cannot be opened when this one
    // fails. The index DuplicateScene returns is ignored, since a copy that is on disk but not
    // listed can still be edited.
    LastSceneCopyPath.clear();
    DuplicateScene(Index);
    return !LastSceneCopyPath.empty() && OpenInSceneCreator(LastSceneCopyPath);
}

// A scene with a file goes to the trash; a built-in one has no file to remove, so its name is
// added to HiddenScenes. False means a bad index, a refused question or a failed deletion, and in
// those cases nothing was hidden or deleted.
bool ARezIvirActor::DeleteOrHideScene(int32_t Index)
{
    if (Index < 0 || Index >= int32_t(Presets.size()))
        return false;
    // Name, kind and path are copied now because Index may stand for another scene once the list
    // is refreshed.
    const std::string Name = Presets[size_t(Index)].Name;
    const bool bSceneFile = IsScenePreset(Index);
    const std::string Path = GetScenePath(Index);

    const std::string Question =
        bSceneFile ? Engine::Format(Translate("¿Eliminar la escena \"%s\"?\n\nEl archivo va a la Papelera de reciclaje:\n%s").c_str(),
                                    Name.c_str(), Path.c_str())
                   : Engine::Format(Translate("¿Ocultar la escena incorporada \"%s\"?\n\nLa podés recuperar con \"Restaurar "
                                              "incorporadas\" en la pestaña Escenas.")
                                        .c_str(),
                                    Name.c_str());
    if (!Engine::Shell::AskYesNo("V-YÖ Rudodidu", Question))
        return false;

    std::optional<uint32_t> DeletedKey;
    if (bSceneFile) {
        // The key has to be taken while the file still exists; it is compared with the remaining
        // scenes after the refresh.
        DeletedKey = ContentKeyOfFile(Path);
        // The scene file goes first. If that fails, the method leaves before touching the
        // sidecars, so the scene keeps its picture and field data.
        if (!DeleteToRecycleBin(Path)) {
            SetStatus(Engine::Format(Translate("No se pudo eliminar %s").c_str(), Path.c_str()));
            return false;
        }
        // Results are ignored because a scene need not have these companions; DeleteToRecycleBin
        // just returns false for a path that does not exist.
        for (const char* Extension : {"png", "wire", "field"})
            DeleteToRecycleBin(WithExtension(Path, Extension).string());
    } else {
        HiddenScenes.insert(Name);
        SaveSettings();
    }
    RefreshSceneList();

    // The same scene may live on in another scan folder (a shipped seed scene, say): say so
    // rather than report it gone.
    if (DeletedKey) {
        for (const FSceneDefinition& Definition : SceneDefinitions) {
            // A file that cannot be read gives nullopt, which never equals DeletedKey here because
            // the enclosing test ensures it holds a value. The first match is enough for the
            // message.
            if (ContentKeyOfFile(Definition.FilePath) == DeletedKey) {
                SetStatus(Engine::Format(Translate("Escena \"%s\" enviada a la papelera; sigue en la lista desde %s").c_str(),
                                         Name.c_str(), Definition.FilePath.c_str()));
                return true;
            }
        }
    }
    SetStatus(Engine::Format(Translate("Escena \"%s\" %s").c_str(), Name.c_str(),
                             Translate(bSceneFile ? "enviada a la papelera" : "oculta").c_str()));
    return true;
}

void ARezIvirActor::RestoreBuiltInScenes()
{
    // Brings back all hidden scenes at once, and saving makes that last beyond this run.
    HiddenScenes.clear();
    SaveSettings();
    RefreshSceneList();
    SetStatus(Translate("Escenas incorporadas restauradas"));
}

bool ARezIvirActor::ChooseScenesFolder()
{
    std::string Folder;
    if (!BrowseForFolder("Carpeta de escenas (ahí se guardan las escenas nuevas, copias e importadas)", Folder))
        return false;
    // The default folder is stored as an empty string, the same state ResetScenesFolder leaves, so
    // one setting value means "default" however it was chosen.
    ScenesFolder = Engine::Files::IsSameFolder(Folder, GetDefaultScenesFolder()) ? std::string() : Folder;
    // The main folder should not also be listed as an extra one.
    EraseFolderText(ExtraSceneFolders, Folder);
    SaveSettings();
    RefreshSceneList();
    SetStatus(Engine::Format(Translate("Carpeta de escenas: %s").c_str(), GetScenesFolder().c_str()));
    return true;
}

// Changes only the setting: extra folders stay listed, and files in the folder used until now are
// not moved.
void ARezIvirActor::ResetScenesFolder()
{
    ScenesFolder.clear();
    SaveSettings();
    RefreshSceneList();
    SetStatus(Engine::Format(Translate("Carpeta de escenas por defecto: %s").c_str(), GetScenesFolder().c_str()));
}

void ARezIvirActor::AddSceneFolder()
{
    std::string Folder;
    if (!BrowseForFolder("Agregar una carpeta con escenas (se leen desde ahí, sin copiarlas)", Folder))
        return;
    // Checked as a folder rather than as text, so another spelling of the main folder can be
    // recognised too.
    if (Engine::Files::IsSameFolder(Folder, GetScenesFolder())) {
        SetStatus(Translate("Esa ya es la carpeta de escenas"));
        return;
    }
    const bool bListed = std::any_of(ExtraSceneFolders.begin(), ExtraSceneFolders.end(),
                                     [&](const std::string& Entry) { return Engine::EqualsIgnoreCase(Entry, Folder); });
    // A folder already listed is not added twice, but the save, the refresh and the message still
    // follow.
    if (!bListed)
        ExtraSceneFolders.push_back(Folder);
    SaveSettings();
    RefreshSceneList();
    SetStatus(Engine::Format(Translate("Carpeta agregada: %s").c_str(), Folder.c_str()));
}

// An unlisted folder changes nothing and gives no message. Folder must not refer to an entry of
// ExtraSceneFolders, because it is read again for the status line after the erase.
void ARezIvirActor::RemoveSceneFolder(const std::string& Folder)
{
    if (!EraseFolderText(ExtraSceneFolders, Folder))
        return;
    SaveSettings();
    RefreshSceneList();
    SetStatus(Engine::Format(Translate("Carpeta quitada (los archivos no se tocan): %s").c_str(), Folder.c_str()));
}

void ARezIvirActor::OpenScenesFolder()
{
    const fs::path Folder = Engine::Paths::MakeAbsolute(GetScenesFolder());
    // Created before it is shown, as ShowInFileExplorer refuses a path that does not exist.
    Engine::Files::MakeDirectories(Folder);
    ShowInFileExplorer(Folder.string());
}

// The result tells whether the request was handed to the thread pool, not whether a window opened;
// a later failure appears only on the status line.
bool ARezIvirActor::ShowInFileExplorer(const std::string& Path)
{
    // A file or folder that is gone is said as such, not shown as the folder above it.
    const fs::path Absolute = Engine::Paths::MakeAbsolute(Path);
    std::error_code Missing;
    if (Path.empty() || !fs::exists(Absolute, Missing)) {
        SetStatus(Engine::Format(Translate("No se encuentra %s").c_str(), Path.c_str()));
        return false;
    }
    // The file manager may take seconds to answer: it is asked off the game thread, so the
    // output never stalls for it. The performer clicked for it: a failure goes on the status line.
    return Engine::ThreadPool().Post([Weak = GetWeakSelf(), Absolute] {
        std::string Error;
        if (Engine::Shell::ShowFileInFileManager(Absolute, &Error)) {
            return;
        }
        // The status belongs to the game thread, so the failure is posted back there. The actor
        // may be gone by then: the weak pointer is locked inside the task, which keeps the actor
        // alive for the call.
        Engine::GameThreadTasks().Post([Weak, Error = std::move(Error)] {
            if (const auto Self = Weak.lock()) {
                Self->SetStatus(Engine::Format(Translate("No se pudo abrir la carpeta: %s").c_str(), Error.c_str()));
            }
        });
    });
}

// Title is passed untranslated and translated here. OutFolder is written only on success, so a
// cancelled dialog leaves the caller's string unchanged.
bool ARezIvirActor::BrowseForFolder(const std::string& Title, std::string& OutFolder)
{
    FFolderDialog Dialog;
    Dialog.Title = Translate(Title);
    const std::optional<fs::path> Chosen = Engine::Shell::ShowFolderDialog(Dialog);
    if (!Chosen)
        return false;
    std::string Folder = Engine::Paths::NormalizePathText(Chosen->string());
    if (Folder.empty())
        return false;
    OutFolder = std::move(Folder);
    return true;
}

// A path that is neither a regular file nor a folder returns false without a log line, which lets
// callers try optional files. Only a refused move to the trash is logged.
bool ARezIvirActor::DeleteToRecycleBin(const std::string& Path)
{
    std::error_code Error;
    if (Path.empty() || !(fs::is_regular_file(Path, Error) || fs::is_directory(Path, Error)))
        return false;
    std::string Message;
    if (!Engine::Shell::MoveToTrash(Engine::Paths::MakeAbsolute(Path), &Message)) {
        ENGINE_LOG(LogRezIvir, Warning, "%s", Message.c_str());
        return false;
    }
    return true;
}
