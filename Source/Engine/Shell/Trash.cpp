/*
 * Moves files, folders and links into the home trash together with a record of their origin.
 * MoveToTrash checks the item, makes the trash folders and tries the names from CandidateName one
 * after another: it creates the info file, then renames the item to that name. Where a rename
 * cannot cross file systems, CopyAsIs copies the item and the original is removed afterwards. When
 * an attempt fails before the item has reached the trash, its info file is deleted again, so no
 * record stays behind for it. No state is kept in memory between calls; the info files on disk
 * keep concurrent callers apart.
 */
#include "Engine/Shell/Trash.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Core/Text.h"
#include "Engine/Shell/Desktop.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Engine::Shell {
namespace {

constexpr std::string_view InfoSuffix = ".trashinfo";
constexpr size_t MaxNameBytes = 255;
// Bounds the search for a free name, so that MoveToTrash ends with an error instead of trying
// forever.
constexpr int MaxCandidates = 100000;

bool Fail(std::string* OutError, std::string Message)
{
    if (OutError) {
        *OutError = std::move(Message);
    }
    return false;
}

std::string ErrnoText(int Err) { return std::strerror(Err); }

// "A.vyoscene", "A.2.vyoscene", "A.3.vyoscene", ...; short enough that the info file's name fits.
std::string CandidateName(const fs::path& Original, int Number)
{
    // Only the last extension is split off, so "A.tar.gz" becomes "A.tar.2.gz", and ".bashrc",
    // which has no extension, becomes ".bashrc.2".
    const std::string Stem = Original.stem().string();
    const std::string Extension = Original.extension().string();
    const std::string Counter = Number > 1 ? "." + std::to_string(Number) : std::string();
    // 255 - 10 leaves 245 bytes for the name. A stem of 250 bytes with ".txt" and counter ".2" is
    // cut to 245 - 4 - 2 = 239 bytes, so name and suffix together come to 255.
    const size_t Room = MaxNameBytes - InfoSuffix.size();
    // The extension alone would use up the room, and the subtraction below would wrap around. The
    // whole name is cut instead, and the counter goes last.
    if (Extension.size() + Counter.size() >= Room) {
        return TruncateUtf8(Original.string(), Room - Counter.size()) + Counter;
    }
    return TruncateUtf8(Stem, Room - Extension.size() - Counter.size()) + Counter + Extension;
}

// Local time without a zone. The text takes 19 characters and a closing NUL, which fits the
// buffer.
std::string DeletionDate()
{
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    char Text[32];
    std::strftime(Text, sizeof(Text), "%Y-%m-%dT%H:%M:%S", &Local);
    return Text;
}

// write may take only part of the text, so the loop drops what was written and goes on with the
// rest. On false, errno still holds the reason, which MoveToTrash reports.
bool WriteAll(int Fd, std::string_view Text)
{
    while (!Text.empty()) {
        const ssize_t Written = ::write(Fd, Text.data(), Text.size());
        if (Written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        Text.remove_prefix(size_t(Written));
    }
    return true;
}

// Sets the times of a link itself and not of its target. The result is ignored: a copy whose times
// could not be kept still counts as whole.
void KeepTimes(const fs::path& Path, const struct stat& From)
{
    const struct timespec Times[2] = {From.st_atim, From.st_mtim};
    ::utimensat(AT_FDCWD, Path.c_str(), Times, AT_SYMLINK_NOFOLLOW);
}

// Copies an item without following links: links are copied as links, folders entry by entry.
bool CopyAsIs(const fs::path& From, const fs::path& To, std::string& OutError)
{
    // lstat describes the link itself, so the link branch is reached and a link to a folder is not
    // walked into.
    struct stat St;
    if (::lstat(From.c_str(), &St) != 0) {
        OutError = Format("cannot read %s: %s", From.c_str(), ErrnoText(errno).c_str());
        return false;
    }
    if (S_ISLNK(St.st_mode)) {
        std::error_code Ec;
        // The target is copied as text, so a broken link can be copied as well.
        const fs::path Target = fs::read_symlink(From, Ec);
        if (!Ec) {
            fs::create_symlink(Target, To, Ec);
        }
        if (Ec) {
            OutError = Format("cannot copy the link %s: %s", From.c_str(), Ec.message().c_str());
            return false;
        }
        KeepTimes(To, St);
        return true;
    }
    if (S_ISREG(St.st_mode)) {
        if (!Files::CopyFile(From, To, false, &OutError)) {
            return false;
        }
        KeepTimes(To, St);
        return true;
    }
    if (!S_ISDIR(St.st_mode)) {
        OutError = Format("cannot copy %s: not a file, folder or link", From.c_str());
        return false;
    }
    // The folder starts with full access for its owner, since the source's mode may forbid writing
    // and the entries could then not be added. The real mode is set after the loop.
    if (::mkdir(To.c_str(), 0700) != 0) {
        OutError = Format("cannot create %s: %s", To.c_str(), ErrnoText(errno).c_str());
        return false;
    }
    std::error_code Ec;
    for (fs::directory_iterator It(From, Ec), End; It != End; It.increment(Ec)) {
        if (!CopyAsIs(It->path(), To / It->path().filename(), OutError)) {
            return false;
        }
    }
    // A failed open or increment turns the iterator into the end iterator, so the loop just stops;
    // without this check a partial listing would pass for a whole copy.
    if (Ec) {
        OutError = Format("cannot list %s: %s", From.c_str(), Ec.message().c_str());
        return false;
    }
    ::chmod(To.c_str(), St.st_mode & 07777);
    // Comes last because adding entries changes the folder's modification time.
    KeepTimes(To, St);
    return true;
}

// Compares the paths as text, without resolving links. "/a/b" relative to "/a" is "b" and "/a"
// relative to itself is ".", so both count; "/c" gives "../c" and does not.
bool IsInsideOrSame(const fs::path& Inner, const fs::path& Outer)
{
    const fs::path Relative = Inner.lexically_relative(Outer);
    return !Relative.empty() && *Relative.begin() != "..";
}

} // namespace

fs::path TrashDir()
{
    const char* DataHome = std::getenv("XDG_DATA_HOME");
    // The test for "/" also rules out an empty value, whose first character is the closing NUL.
    if (DataHome && DataHome[0] == '/') {
        return fs::path(DataHome) / "Trash";
    }
    return Paths::HomeDir() / ".local" / "share" / "Trash";
}

bool MoveToTrash(const fs::path& Path, std::string* OutError, fs::path* OutTrashed)
{
    const fs::path Item = Paths::MakeAbsolute(Path);
    struct stat St;
    // lstat lets a broken link be trashed, since its target need not exist.
    if (Path.empty() || ::lstat(Item.c_str(), &St) != 0) {
        return Fail(OutError, Format("cannot move %s to the trash: %s", Path.c_str(),
                                     Path.empty() ? "no path given" : ErrnoText(errno).c_str()));
    }
    const fs::path Trash = Paths::MakeAbsolute(TrashDir());
    // Moving a folder that holds the trash would mean moving it into itself, and an item already
    // in the trash must not be trashed again.
    if (Item == Item.root_path() || IsInsideOrSame(Trash, Item) || IsInsideOrSame(Item, Trash)) {
        return Fail(OutError, Format("cannot move %s to the trash: it holds or is inside the trash", Item.c_str()));
    }
    const fs::path FilesDir = Trash / "files";
    const fs::path InfoDir = Trash / "info";
    // mkdir makes one level at a time, so Trash has to come before its two subfolders. Folders
    // that already exist are accepted.
    for (const fs::path& Dir : {Trash, FilesDir, InfoDir}) {
        if (::mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST) {
            return Fail(OutError, Format("cannot move %s to the trash: cannot create %s: %s", Item.c_str(),
                                         Dir.c_str(), ErrnoText(errno).c_str()));
        }
    }
    // The record does not depend on the name chosen in the trash, so one text serves every
    // attempt.
    const std::string Info = "[Trash Info]\nPath=" + PercentEncodePath(Item.string()) +
                             "\nDeletionDate=" + DeletionDate() + "\n";

    for (int Number = 1; Number <= MaxCandidates; ++Number) {
        const std::string Name = CandidateName(Item.filename(), Number);
        const fs::path InfoFile = InfoDir / (Name + std::string(InfoSuffix));
        const fs::path Target = FilesDir / Name;
        // The info file is created first and exclusively: it reserves the name.
        const int Fd = ::open(InfoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return Fail(OutError, Format("cannot move %s to the trash: cannot create %s: %s", Item.c_str(),
                                         InfoFile.c_str(), ErrnoText(errno).c_str()));
        }
        // The record is flushed to disk before the item moves, so the item does not enter the
        // trash ahead of its origin.
        const bool bWritten = WriteAll(Fd, Info) && ::fsync(Fd) == 0;
        // Saved at once because close and unlink may overwrite errno.
        const int WriteErr = errno;
        ::close(Fd);
        if (!bWritten) {
            ::unlink(InfoFile.c_str());
            return Fail(OutError, Format("cannot move %s to the trash: cannot write %s: %s", Item.c_str(),
                                         InfoFile.c_str(), ErrnoText(WriteErr).c_str()));
        }
        const int Err = Files::RenameNoReplace(Item, Target);
        if (Err == EEXIST || Err == ENOTEMPTY) {
            ::unlink(InfoFile.c_str());   // a leftover without its info file holds this name
            continue;
        }
        // The item and the trash lie on different file systems. The original is removed only after
        // CopyAsIs has succeeded, so a failed copy leaves it in place.
        if (Err == EXDEV) {
            std::string Message;
            if (!CopyAsIs(Item, Target, Message)) {
                std::error_code Ec;
                fs::remove_all(Target, Ec);
                ::unlink(InfoFile.c_str());
                return Fail(OutError, Format("cannot move %s to the trash: %s", Item.c_str(), Message.c_str()));
            }
            std::error_code Ec;
            fs::remove_all(Item, Ec);
            if (Ec) {
                // The trash holds a whole copy, so nothing is lost; the original is partly left.
                return Fail(OutError, Format("copied %s to the trash as %s but cannot remove it: %s", Item.c_str(),
                                             Target.c_str(), Ec.message().c_str()));
            }
        } else if (Err != 0) {
            ::unlink(InfoFile.c_str());
            return Fail(OutError, Format("cannot move %s to the trash: %s", Item.c_str(), ErrnoText(Err).c_str()));
        }
        if (OutTrashed) {
            *OutTrashed = Target;
        }
        return true;
    }
    return Fail(OutError, Format("cannot move %s to the trash: no free name", Item.c_str()));
}

} // namespace Engine::Shell
