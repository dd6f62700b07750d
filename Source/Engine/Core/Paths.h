// Engine/Core/Paths: the program's well-known folders and the rules for path text.
//
// Folders follow the XDG base-directory rules: an environment variable that is unset, empty or
// not an absolute path counts as absent. Every function is thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Engine::Paths {

void SetProjectName(std::string_view Name);   // names the saved folder (default "QIVSceneLoader")
std::string ProjectName();

std::filesystem::path HomeDir();              // $HOME, else the password database's entry
std::filesystem::path ConfigHome();           // $XDG_CONFIG_HOME, else ~/.config
std::filesystem::path ProjectSavedDir();      // ConfigHome()/<Project>/Saved (not created)

// $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR line of ConfigHome()/user-dirs.dirs, else ~/Documents.
std::filesystem::path DocumentsDir();

// The content folder: the override when set (empty clears it), else $QIV_CONTENT_DIR, else
// "Content" beside the executable or one or two folders up, else the source tree's Content.
void SetContentDirOverride(const std::filesystem::path& Dir);
std::filesystem::path ContentDir();

std::filesystem::path LaunchDir();            // the working folder when the program started
std::filesystem::path ExecutableDir();        // folder of /proc/self/exe

// Path text (no disk access).
// Scene files call a path absolute when it starts with "/", with two backslashes or with a
// drive letter and a colon ("C:"); everything else is relative to the file's folder.
bool IsAbsolutePathText(std::string_view Text);

// Backslashes become "/", "." and ".." are resolved by name, repeated and trailing separators
// go (the root "/" stays). An empty text stays empty.
std::string NormalizePathText(std::string_view Text);

// Absolute against the current folder, then normalised by name (symbolic links are not resolved).
std::filesystem::path MakeAbsolute(const std::filesystem::path& Path);

// Path relative to Base, both made absolute first; "." when they are the same; empty when no
// relative form exists.
std::filesystem::path MakeRelative(const std::filesystem::path& Path, const std::filesystem::path& Base);

} // namespace Engine::Paths
