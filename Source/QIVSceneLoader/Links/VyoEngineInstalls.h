// Unreal Engine installs on this machine, and the engine version a project asks for.
//
// Only files are read: the installer hint beside the program, each engine's build file, the
// engine's per-user install list and the project file. Anything missing or unreadable counts as
// absent and never stops the search. Nothing is cached: every call looks at the disk afresh.
//
// Where installs are looked for, in this order (the first find of a version wins):
// 1. the engine root named by "UnrealEngine.txt" in the installation's root folder;
// 2. for every version 5.0 to 6.15 not found yet, the first root holding an editor among: the
//    per-user list $XDG_CONFIG_HOME/Epic/UnrealEngine/Install.ini ([Installations], key = the
//    version text), "/opt/Epic Games/UE_x.y" and "$HOME/Epic Games/UE_x.y".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One engine install: its version text ("%d.%d") and its root (the folder holding "Engine").
struct FEngineInstall {
    std::string Version;
    std::string Root;
};

// The installation's root folder: the folder that holds the program's Content folder, so it is
// found beside an installed program as well as in the source tree.
std::filesystem::path GetInstallationRoot();

// Root/Engine/Binaries/Linux/UnrealEditor.
std::filesystem::path GetEditorExecutable(const std::filesystem::path& Root);
// A regular file (after links) that this user may run; a folder or a plain file is not.
bool IsRunnableFile(const std::filesystem::path& Path);

// The engine root the installer hint names (a trailing "Engine" folder dropped); empty when the
// hint is missing or empty.
std::string GetInstallerEngineRoot();
// "Major.Minor" of the root's build file; empty without a runnable editor or a readable file.
std::string GetEngineVersion(const std::string& Root);
// The project file's "EngineAssociation"; empty when the file or the field is missing.
std::string GetEngineAssociation(const std::string& ProjectFile);
// True when version A is older than B ("5.9" < "5.10"; a text that is no version is 0.0).
bool CompareVersions(std::string_view A, std::string_view B);

// Every install found, oldest version first.
std::vector<FEngineInstall> FindEngineInstalls();
// Orders the installs by ascending version (equal versions keep their order).
void SortEngineInstalls(std::vector<FEngineInstall>& Installs);
// The install of that version (letter case ignored), or none.
const FEngineInstall* FindEngineInstall(const std::vector<FEngineInstall>& Installs, std::string_view Version);
// The versions in list order, joined by Separator.
std::string JoinEngineVersions(const std::vector<FEngineInstall>& Installs, std::string_view Separator);
