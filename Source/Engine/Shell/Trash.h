// Engine/Shell/Trash: the desktop's recycle bin (the freedesktop.org home trash).
//
// The trash is $XDG_DATA_HOME/Trash (an unset, empty or relative value counts as absent: then
// ~/.local/share/Trash). A trashed item goes to files/<name>, and info/<name>.trashinfo records
// where it came from and when, so file managers can restore it:
//
//     [Trash Info]
//     Path=/home/me/My%20scenes/A.vyoscene
//     DeletionDate=2026-05-01T21:14:03
//
// <name> is the item's own name, or "stem.2.ext", "stem.3.ext", ... when that is taken.
#pragma once

#include <filesystem>
#include <string>

namespace Engine::Shell {

// The home trash folder (not created).
std::filesystem::path TrashDir();

// Moves a file, a folder with everything in it, or a symbolic link (the link itself) to the
// trash. Across file systems the item is copied, links as links, and removed once the copy is
// whole. False with a message when the item does not exist or cannot be moved; the item is then
// left where it was. OutTrashed, when given, receives where it went.
bool MoveToTrash(const std::filesystem::path& Path, std::string* OutError = nullptr,
                 std::filesystem::path* OutTrashed = nullptr);

} // namespace Engine::Shell
