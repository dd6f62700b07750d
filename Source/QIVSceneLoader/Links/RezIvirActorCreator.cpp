// Scene actor: the link to the Vezoz Ovoveza, the companion Unreal Editor project. Finds the
// editor for the project, keeps the data folder's copy of the shipped project up to date, and
// hands scenes over through a request file that the editor side picks up.
#include "Scene/RezIvirActor.h"

#include "Links/VyoEngineInstalls.h"
#include "Scene/QivLog.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Clock.h"
#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Json/Json.h"
#include "Engine/Launch/Launch.h"
#include "Engine/Shell/Desktop.h"
#include "Engine/Shell/Dialogs.h"
#include "Engine/Shell/Process.h"

#include <ctime>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr const char* DialogCaption = "V-YÖ Vezoz Ovoveza";
constexpr const char* ShippedFolderName = "SceneCreator";
constexpr const char* CopyFolderName = "Vezoz Ovoveza";
constexpr const char* ProjectFileName = "VYOSceneCreator.uproject";
constexpr const char* ProjectBaseSuffix = ".base";
constexpr const char* VersionFileName = "VERSION";
constexpr const char* ReadmeFileName = "README.md";
constexpr const char* RequestFileName = "VyoRequest.json";
constexpr const char* AttemptLogName = "VyoAbrir.log";
constexpr const char* NewSceneName = "Escena nueva";
constexpr const char* EditorProcessName = "UnrealEditor";
// There is no launcher on Linux to hand the performer to; the engine's download page is its stand-in.
constexpr const char* EngineDownloadPage = "https://www.unrealengine.com/linux";
constexpr float HandOverSeconds = 8.f;

// The shipped project's folders that the copy takes, in the order they are copied.
constexpr const char* CopiedFolders[] = {"Config", "Content/Python", "SourceArt", "Escena base"};

namespace Switch {
constexpr const char* SelfTestCreator = "VyoSelfTestCreator";
constexpr const char* SelfTestOpen = "VyoSelfTestOpen";
} // namespace Switch

bool IsRegularFile(const fs::path& Path)
{
    std::error_code Error;
    return !Path.empty() && fs::is_regular_file(Path, Error);
}

fs::path BaseScenePath(const fs::path& ProjectFile)
{
    return ProjectFile.parent_path() / "Escena base" / "Escena base.vyoscene";
}

fs::path RequestPathOf(const fs::path& ProjectFile)
{
    return ProjectFile.parent_path() / "Saved" / RequestFileName;
}

// Blanks off both ends, then a double quote off the start and one off the end where present
// (a path copied from a file manager often comes quoted).
std::string CleanPathSetting(std::string_view Text)
{
    std::string_view Path = Engine::TrimView(Text);
    if (Path.starts_with('"'))
        Path.remove_prefix(1);
    if (Path.ends_with('"'))
        Path.remove_suffix(1);
    return std::string(Path);
}

// Control characters become blanks, so no field can start a line of its own in the log.
std::string LogField(std::string_view Text)
{
    std::string Field(Text);
    for (char& C : Field) {
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7f)
            C = ' ';
    }
    return Field;
}

std::string ReadVersionText(const fs::path& File)
{
    std::string Text;
    Engine::Files::ReadText(File, Text);
    return Engine::Trim(Text);
}

// Writes the file whole unless it already holds exactly this text.
bool WriteIfChanged(const fs::path& File, const std::string& Text, std::string& OutError)
{
    std::string Current;
    if (Engine::Files::ReadText(File, Current) && Current == Text)
        return true;
    return Engine::Files::WriteText(File, Text, &OutError);
}

std::string ReplaceAllIgnoreCase(const std::string& Text, std::string_view From, std::string_view To)
{
    std::string Out;
    size_t Start = 0;
    for (size_t Found; !From.empty() && (Found = Engine::FindIgnoreCase(Text, From, Start)) != std::string::npos;
         Start = Found + From.size()) {
        Out.append(Text, Start, Found - Start);
        Out += To;
    }
    Out.append(Text, Start);
    return Out;
}

// The shipped project: the first of the installation's and the launch folder's "SceneCreator"
// folders that holds the project file or its ".base" form (the installation root is also the
// project's own folder here). Empty when none does.
fs::path FindShippedProject(fs::path& OutProjectFile)
{
    for (const fs::path& Folder : {GetInstallationRoot() / ShippedFolderName, Engine::Paths::LaunchDir() / ShippedFolderName}) {
        for (const std::string& Name : {std::string(ProjectFileName), std::string(ProjectFileName) + ProjectBaseSuffix}) {
            if (IsRegularFile(Folder / Name)) {
                OutProjectFile = Folder / Name;
                return Folder;
            }
        }
    }
    return {};
}

// Copies the listed items of the shipped project into the copy folder, stopping at the first
// failure. "VERSION" goes last, so a copy that broke off is never taken as up to date.
bool CopyShippedProject(const fs::path& Source, const fs::path& SourceProject, const fs::path& Copy, std::string& OutError)
{
    for (const char* Item : CopiedFolders) {
        std::error_code Error;
        if (!Engine::Files::MakeDirectories(Copy / Item, &OutError))
            return false;
        if (fs::exists(Source / Item, Error) && !Engine::Files::CopyTree(Source / Item, Copy / Item, true, &OutError))
            return false;
    }
    if (!Engine::Files::CopyFile(SourceProject, Copy / ProjectFileName, true, &OutError))
        return false;
    for (const char* File : {ReadmeFileName, VersionFileName}) {
        if (IsRegularFile(Source / File) && !Engine::Files::CopyFile(Source / File, Copy / File, true, &OutError))
            return false;
    }
    return true;
}

// Points the automatic copy at the engine it will be opened with, so the editor does not ask
// to convert it. A file written without the blank after the colon is left as it is.
void MoveProjectToEngine(const std::string& ProjectFile, const std::string& Wanted, const std::string& Chosen)
{
    std::string Text;
    if (!Engine::Files::ReadText(ProjectFile, Text))
        return;
    const std::string Moved = ReplaceAllIgnoreCase(Text, Engine::Format("\"EngineAssociation\": \"%s\"", Wanted.c_str()),
                                                   Engine::Format("\"EngineAssociation\": \"%s\"", Chosen.c_str()));
    std::string Error;
    if (Moved != Text && !Engine::Files::WriteText(ProjectFile, Moved, &Error))
        ENGINE_LOG(LogRezIvir, Warning, "Vezoz Ovoveza: cannot move the project to UE %s: %s", Chosen.c_str(), Error.c_str());
}

std::string LocalTimeText()
{
    const std::time_t Now = std::chrono::system_clock::to_time_t(Engine::Clock::Now());
    std::tm Local{};
    localtime_r(&Now, &Local);
    char Text[32];
    return std::string(Text, std::strftime(Text, sizeof(Text), "%Y.%m.%d-%H.%M.%S", &Local));
}

} // namespace

std::string ARezIvirActor::FindEditorForProject(const std::string& ProjectFile, std::string& OutMessage)
{
    if (!CreatorEditorExe.empty()) {
        if (IsRegularFile(CreatorEditorExe))
            return CreatorEditorExe;
        OutMessage = Engine::Format(Translate("No existe %s\n(Ajustes > Vezoz Ovoveza: dejalo vacío para detectarlo solo).").c_str(),
                                    CreatorEditorExe.c_str());
        return {};
    }

    const std::string Wanted = GetEngineAssociation(ProjectFile);
    const std::vector<FEngineInstall> Installs = FindEngineInstalls();
    if (const FEngineInstall* Exact = FindEngineInstall(Installs, Wanted))
        return GetEditorExecutable(Exact->Root).string();

    // The newest install at least as new as the project's engine.
    const FEngineInstall* Chosen = nullptr;
    for (const FEngineInstall& Install : Installs) {
        if (!CompareVersions(Install.Version, Wanted))
            Chosen = &Install;
    }
    if (!Chosen) {
        const std::string Installed =
            Installs.empty() ? Translate("No encontré ningún Unreal Engine instalado.")
                             : Engine::Format(Translate("Versiones instaladas en esta PC: %s").c_str(),
                                              JoinEngineVersions(Installs, ", ").c_str());
        OutMessage = Engine::Format(
            Translate("Para crear y editar escenas necesitás Unreal Engine %s (o más nuevo), gratis desde el Epic Games "
                      "Rudodidu.\n\n%s\n\nInstalalo: Epic Games Rudodidu > Unreal Engine > Biblioteca > + (elegí la versión "
                      "%s). Después volvé a intentar.")
                .c_str(),
            Wanted.c_str(), Installed.c_str(), Wanted.c_str());
        return {};
    }
    if (CreatorProject.empty())
        MoveProjectToEngine(ProjectFile, Wanted, Chosen->Version);
    ENGINE_LOG(LogRezIvir, Warning, "Vezoz Ovoveza: pide UE %s, abro con UE %s", Wanted.c_str(), Chosen->Version.c_str());
    return GetEditorExecutable(Chosen->Root).string();
}

std::string ARezIvirActor::PrepareSceneCreatorProject(std::string& OutMessage)
{
    if (!CreatorProject.empty()) {
        if (IsRegularFile(CreatorProject))
            return CreatorProject;
        OutMessage = Engine::Format(Translate("No encuentro el proyecto del Vezoz Ovoveza:\n%s\n\nRevisá la ruta en "
                                              "Ajustes > Vezoz Ovoveza (o dejala vacía: automático).")
                                        .c_str(),
                                    CreatorProject.c_str());
        return {};
    }

    const fs::path CopyProject = GetDefaultCreatorProjectPath();
    const fs::path Copy = CopyProject.parent_path();
    fs::path SourceProject;
    if (const fs::path Source = FindShippedProject(SourceProject); !Source.empty()) {
        const bool bUpToDate = IsRegularFile(CopyProject) &&
            Engine::EqualsIgnoreCase(ReadVersionText(Source / VersionFileName), ReadVersionText(Copy / VersionFileName));
        if (!bUpToDate) {
            std::string Error;
            if (!CopyShippedProject(Source, SourceProject, Copy, Error)) {
                ENGINE_LOG(LogRezIvir, Warning, "Vezoz Ovoveza: %s", Error.c_str());
                OutMessage = Engine::Format(Translate("No pude copiar el Vezoz Ovoveza a\n%s").c_str(), Copy.c_str());
                return {};
            }
            ENGINE_LOG(LogRezIvir, Log, "Vezoz Ovoveza copiado de %s a %s", Source.c_str(), Copy.c_str());
        }
    }
    if (IsRegularFile(CopyProject))
        return CopyProject.string();
    OutMessage = Translate("No encuentro el Vezoz Ovoveza (carpeta SceneCreator de la instalación). Reinstalá V-YÖ Rudodidu.");
    return {};
}

std::string ARezIvirActor::GetDefaultCreatorProjectPath()
{
    return (Engine::Paths::MakeAbsolute(GetDataRoot()) / CopyFolderName / ProjectFileName).string();
}

bool ARezIvirActor::SetCreatorPaths(const std::string& EditorPath, const std::string& ProjectPath)
{
    CreatorEditorExe = CleanPathSetting(EditorPath);
    CreatorProject = CleanPathSetting(ProjectPath);
    // The default project named explicitly is still the automatic copy.
    const std::string Default = GetDefaultCreatorProjectPath();
    if (!CreatorProject.empty() && (Engine::Files::IsSameFile(CreatorProject, Default) ||
                                    Engine::Paths::MakeAbsolute(CreatorProject) == fs::path(Default)))
        CreatorProject.clear();
    const bool bSaved = SaveSettings();
    RefreshSceneCreatorStatusText();
    return bSaved;
}

std::string ARezIvirActor::GetSceneCreatorStatusText()
{
    std::string Message;
    const std::string Project = PrepareSceneCreatorProject(Message);
    const std::string Version = Project.empty() ? std::string("?") : GetEngineAssociation(Project);
    const std::vector<FEngineInstall> Installs = FindEngineInstalls();
    const std::string Installed = Installs.empty() ? std::string("ninguno") : JoinEngineVersions(Installs, ", ");
    return Engine::Format("El Vezoz Ovoveza usa Unreal Engine %s  ·  instalados: %s", Version.c_str(), Installed.c_str());
}

void ARezIvirActor::RefreshSceneCreatorStatusText()
{
    SceneCreatorStatusText = GetSceneCreatorStatusText();
}

bool ARezIvirActor::OpenInSceneCreator(const std::string& ScenePath)
{
    std::string Message;
    const std::string Project = PrepareSceneCreatorProject(Message);
    const std::string Editor = Project.empty() ? std::string() : FindEditorForProject(Project, Message);
    const bool bRunning = IsSceneCreatorRunning ? IsSceneCreatorRunning()
                                                : !Engine::Shell::FindProcessesByName(EditorProcessName).empty();

    // Written before the outcome is known: the state found, for every attempt.
    const std::string Line = Engine::Format(
        "[%s] escena=%s | proyecto=%s | unreal=%s | instalados=%s | instalador=%s | abierto=%d | error=%s\n",
        LocalTimeText().c_str(), LogField(ScenePath).c_str(), LogField(Project).c_str(), LogField(Editor).c_str(),
        LogField(JoinEngineVersions(FindEngineInstalls(), ",")).c_str(), LogField(GetInstallerEngineRoot()).c_str(),
        bRunning ? 1 : 0, LogField(Message).c_str());
    const fs::path AttemptLog = fs::path(GetDataRoot()) / CopyFolderName / AttemptLogName;
    if (std::string Error; !Engine::Files::AppendText(AttemptLog, Line, &Error))
        ENGINE_LOG(LogRezIvir, Warning, "Vezoz Ovoveza: %s", Error.c_str());

    if (Editor.empty()) {
        const std::string Question = Message + "\n\n" + Translate("¿Abrir el Epic Games Rudodidu?");
        if (Engine::Shell::AskYesNo(DialogCaption, Question)) {
            if (std::string Error; !Engine::Shell::OpenUri(EngineDownloadPage, &Error))
                ENGINE_LOG(LogRezIvir, Warning, "Vezoz Ovoveza: %s", Error.c_str());
        }
        SetStatus("No se pudo abrir el Vezoz Ovoveza");
        return false;
    }

    FJsonObject Request;
    Request.Set("action", "edit");
    Request.Set("file", Engine::Paths::MakeAbsolute(ScenePath).string());
    const fs::path RequestFile = RequestPathOf(Project);
    if (std::string Error; !WriteIfChanged(RequestFile, Engine::Json::Write(Request), Error)) {
        ENGINE_LOG(LogRezIvir, Warning, "Vezoz Ovoveza: %s", Error.c_str());
        const std::string Text =
            Engine::Format(Translate("No pude escribir el pedido para Unreal:\n%s").c_str(), RequestFile.c_str());
        Engine::Shell::ShowMessage(DialogCaption, Text, EMessageBoxIcon::Warning);
        SetStatus(Text);
        return false;
    }

    const FSceneCreatorLaunch Launch{Editor, Project};
    if (UWorld* World = GetWorld(); World && bRunning) {
        SetStatus("Unreal ya está abierto: si es el Vezoz Ovoveza, la escena se abre ahí...");
        // A running editor that is the Vezoz Ovoveza takes the request; otherwise ours starts.
        World->GetTimerManager().SetTimer(
            SceneCreatorTimer,
            [Self = GetWeakSelf(), RequestPath = RequestFile.string(), Launch] {
                if (const std::shared_ptr<ARezIvirActor> Actor = Self.lock())
                    Actor->LaunchSceneCreatorIfReady(RequestPath, Launch);
            },
            HandOverSeconds, false);
    } else {
        LaunchSceneCreator(Launch);
    }
    return true;
}

void ARezIvirActor::LaunchSceneCreatorIfReady(const std::string& RequestPath, const FSceneCreatorLaunch& Launch)
{
    std::error_code Error;
    if (fs::exists(fs::symlink_status(RequestPath, Error)))
        LaunchSceneCreator(Launch);
}

void ARezIvirActor::LaunchSceneCreator(const FSceneCreatorLaunch& Launch)
{
    // The project goes as one argument, exactly as it is: quotes would become part of the path.
    std::string Error;
    const bool bStarted = Engine::Shell::StartDetached({Launch.Editor, Launch.Project}, {}, &Error);
    if (!bStarted) {
        ENGINE_LOG(LogRezIvir, Warning, "Vezoz Ovoveza: %s", Error.c_str());
        Engine::Shell::ShowMessage(
            DialogCaption,
            Engine::Format(Translate("No se pudo abrir Unreal Engine:\n%s\n\nRevisá la ruta en Ajustes > Vezoz Ovoveza.").c_str(),
                           Launch.Editor.c_str()),
            EMessageBoxIcon::Warning);
    }
    SetStatus(bStarted ? "Abriendo Unreal con el Vezoz Ovoveza (la primera vez tarda unos minutos)..."
                       : "No se pudo abrir Unreal Engine");
}

bool ARezIvirActor::CreateNewScene()
{
    std::string Message;
    const std::string Project = PrepareSceneCreatorProject(Message);
    const fs::path BaseScene = Project.empty() ? fs::path() : BaseScenePath(Project);
    std::string Text;
    if (!Project.empty() && Engine::Files::ReadText(BaseScene, Text)) {
        const std::string NewScene = WriteNewSceneFile(Text, BaseScene.string(), NewSceneName);
        if (NewScene.empty()) {
            SetStatus("No se pudo crear la escena nueva");
            return false;
        }
        RefreshSceneList();
        return OpenInSceneCreator(NewScene);
    }
    Engine::Shell::ShowMessage(DialogCaption,
                               Message.empty() ? Engine::Format(Translate("Falta la escena base:\n%s").c_str(), BaseScene.c_str())
                                               : Message,
                               EMessageBoxIcon::Warning);
    return false;
}

void ARezIvirActor::RunSelfTestCreator()
{
    if (!Engine::CommandLine::HasParam(Switch::SelfTestCreator))
        return;
    std::string ProjectMessage;
    const std::string Project = PrepareSceneCreatorProject(ProjectMessage);
    ENGINE_LOG(LogRezIvir, Display, "VyoSelfTest proyecto: %s %s", Project.c_str(), ProjectMessage.c_str());
    ENGINE_LOG(LogRezIvir, Display, "VyoSelfTest %s", GetSceneCreatorStatusText().c_str());
    std::string EditorMessage;
    const std::string Editor = FindEditorForProject(Project, EditorMessage);
    ENGINE_LOG(LogRezIvir, Display, "VyoSelfTest editor: %s %s", Editor.c_str(), EditorMessage.c_str());
    for (int32_t Index = 0; Index < int32_t(Presets.size()); ++Index) {
        ENGINE_LOG(LogRezIvir, Display, "VyoSelfTest escena %d '%s' protegida=%d archivo=%s", int(Index),
                   Presets[size_t(Index)].Name.c_str(), IsReadOnlyPreset(Index) ? 1 : 0, GetScenePath(Index).c_str());
    }

    const std::string CopiedName = Presets.empty() ? std::string() : Presets[0].Name;
    const int32_t Copy = DuplicateScene(0);
    const bool bValid = Copy >= 0 && Copy < int32_t(Presets.size());
    ENGINE_LOG(LogRezIvir, Display, "VyoSelfTest copia de '%s' -> %d '%s' protegida=%d", CopiedName.c_str(), int(Copy),
               bValid ? Presets[size_t(Copy)].Name.c_str() : "-", IsReadOnlyPreset(Copy) ? 1 : 0);

    std::string NewScene;
    const fs::path BaseScene = Project.empty() ? fs::path() : BaseScenePath(Project);
    if (std::string Text; !BaseScene.empty() && Engine::Files::ReadText(BaseScene, Text))
        NewScene = WriteNewSceneFile(Text, BaseScene.string(), NewSceneName);
    ENGINE_LOG(LogRezIvir, Display, "VyoSelfTest escena nueva: %s", NewScene.c_str());
    Engine::Launch::RequestExit(Switch::SelfTestCreator);
}

void ARezIvirActor::RunSelfTestOpen()
{
    if (!Engine::CommandLine::HasParam(Switch::SelfTestOpen))
        return;
    const bool bOpened = CreateNewScene();
    ENGINE_LOG(LogRezIvir, Display, "VyoSelfTest abrir: %d  %s", bOpened ? 1 : 0, StatusText.c_str());
    Engine::Launch::RequestExit(Switch::SelfTestOpen);
}
