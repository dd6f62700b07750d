// Engine/Shell/Desktop: handing folders and addresses to the desktop, and the registry that is
// not there.
//
// Both openers start xdg-open detached (see Process.h) and report only whether it could be
// started; what the desktop then does with the request is its own business.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Shell {

// Opens a folder in the file manager; for anything that is not a folder, the folder holding it.
// False with a message when that folder does not exist or xdg-open cannot be started.
bool ShowInFileManager(const std::filesystem::path& Path, std::string* OutError = nullptr);

// Shows a file selected in its folder through the desktop's file manager service
// (org.freedesktop.FileManager1 on the session bus, asked with dbus-send, waiting a few seconds
// at most); when that service does not answer, or for a folder, does what ShowInFileManager does.
bool ShowFileInFileManager(const std::filesystem::path& Path, std::string* OutError = nullptr);

// Opens an address ("file:///...", "http://...", or any other "scheme:...") with the desktop's
// handler. An address without a valid scheme, or holding blanks or control characters, is
// refused, so it can never reach xdg-open as an option or a local path.
bool OpenUri(std::string_view Uri, std::string* OutError = nullptr);

// The "file://" address of an absolute path, with every byte outside A-Z a-z 0-9 - . _ ~ /
// percent-encoded.
std::string FileUri(const std::filesystem::path& AbsolutePath);

// Path text percent-encoded as above (no scheme).
std::string PercentEncodePath(std::string_view Path);

enum class ERegistryRoot { LocalMachine, CurrentUser };

// Windows registry reads: there is no registry here, so every value is absent (said once in the log).
std::optional<std::string> ReadRegistryString(ERegistryRoot Root, std::string_view Key, std::string_view ValueName);

} // namespace Engine::Shell
