// Engine/Core/Files: reading, writing, copying and finding files.
//
// Every function reports failure as false and, when OutError is given, a message naming the
// path and the reason (RenameNoReplace gives the errno, for callers that act on it); none throws. Writes are whole: the data goes to a temporary file in the
// same folder, is flushed to disk and then renamed over the target, so a failed write leaves
// the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Files {

inline constexpr size_t DefaultMaxFileBytes = size_t(512) << 20;

// Whole text of a file as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16 LE/BE text (by its
// mark) is converted; text without a mark is returned byte for byte. Missing, unreadable or
// larger than MaxBytes is a failure.
bool ReadText(const std::filesystem::path& File, std::string& OutText, std::string* OutError = nullptr,
              size_t MaxBytes = DefaultMaxFileBytes);

// Whole content of a file; larger than MaxBytes is a failure.
bool ReadBytes(const std::filesystem::path& File, std::vector<uint8_t>& OutBytes, std::string* OutError = nullptr,
               size_t MaxBytes = DefaultMaxFileBytes);

// Writes the file whole (UTF-8 text is written as given, without a byte-order mark). Missing
// parent folders are created; an existing file keeps its permissions; a symbolic link keeps
// pointing at the file it names, which gets the new content.
bool WriteText(const std::filesystem::path& File, std::string_view Text, std::string* OutError = nullptr);
bool WriteBytes(const std::filesystem::path& File, std::span<const uint8_t> Bytes, std::string* OutError = nullptr);

// Appends the text to the end of the file in one write (the file and its folders are created
// when missing), so lines that several writers append never interleave. Meant for logs: the
// file is not rewritten whole.
bool AppendText(const std::filesystem::path& File, std::string_view Text, std::string* OutError = nullptr);

// Copies one file whole (through a temporary file beside the target). Without bOverwrite an
// existing target is a failure and is left untouched.
bool CopyFile(const std::filesystem::path& From, const std::filesystem::path& To, bool bOverwrite,
              std::string* OutError = nullptr);

// Copies a folder with everything in it. Symbolic links are skipped, never followed; without
// bOverwrite existing files are kept. Copying a folder into itself is refused. Every file that
// can be copied is copied; false when any could not be.
bool CopyTree(const std::filesystem::path& From, const std::filesystem::path& To, bool bOverwrite,
              std::string* OutError = nullptr);

// Moves a file or folder (rename; across file systems a copy, then the source is removed).
// Missing parent folders of To are created. Without bReplace an existing target is a failure. A failed attempt is retried after a short
// pause, up to Attempts times in all.
bool Move(const std::filesystem::path& From, const std::filesystem::path& To, bool bReplace,
          std::string* OutError = nullptr, int Attempts = 3);

// Renames From to To without replacing anything at To (atomically where the file system allows
// it): 0, or the errno (EEXIST or ENOTEMPTY when To is taken, EXDEV across file systems).
int RenameNoReplace(const std::filesystem::path& From, const std::filesystem::path& To);

// Regular files under Dir and all its subfolders whose name ends in Extension ("vyoscene" or
// ".vyoscene"; letter case ignored), sorted. Folder links are not entered. A missing folder
// gives an empty list.
std::vector<std::filesystem::path> FindFilesRecursive(const std::filesystem::path& Dir, std::string_view Extension);

// Creates the folder and its missing parents; true when it exists as a folder afterwards.
bool MakeDirectories(const std::filesystem::path& Dir, std::string* OutError = nullptr);

// The same file or folder on disk (device and inode, after links); false when either is missing.
bool IsSameFile(const std::filesystem::path& A, const std::filesystem::path& B);
// Both are existing folders and they are the same folder on disk.
bool IsSameFolder(const std::filesystem::path& A, const std::filesystem::path& B);

} // namespace Engine::Files
