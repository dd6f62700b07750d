/*
 * Reads, writes, copies, moves and finds files on Linux, reporting failure as false plus an
 * optional message. Whole-file writes and copies fill a temporary file beside the target, sync it
 * and rename it into place, so a reader meets the old contents or the new, not a mixture;
 * AppendText alone writes in place. Reads and copies share one opening check and one chunk loop.
 * Move tries a rename first and falls back on the copy functions when source and target lie on
 * different file systems.
 */
#include "Engine/Core/Files.h"

#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Core/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Engine::Files {
namespace fs = std::filesystem;
namespace {

// Returns false in every case, so callers can report and leave in one statement. A null OutError
// drops the message.
bool Fail(std::string* OutError, std::string Message)
{
    if (OutError) {
        *OutError = std::move(Message);
    }
    return false;
}

// Errno is passed by value, so calls made while the message is built cannot change it.
bool FailErrno(std::string* OutError, const char* What, const fs::path& Path, int Errno)
{
    return Fail(OutError, Format("%s %s: %s", What, Path.c_str(), std::strerror(Errno)));
}

// Closes a descriptor when it goes out of scope.
struct FFd {
    int Fd = -1;
    explicit FFd(int InFd) : Fd(InFd) {}
    // A negative Fd means there is nothing to close, which is the state Close() leaves behind.
    ~FFd()
    {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
    FFd(const FFd&) = delete;
    FFd& operator=(const FFd&) = delete;
    // Closes now, reporting the close error (a late write error on some file systems).
    int Close()
    {
        const int R = ::close(Fd);
        // Forgotten even when close fails: Linux has released the number by then, and a second
        // close could hit a descriptor opened since by another thread.
        Fd = -1;
        return R;
    }
};

bool WriteAll(int Fd, const uint8_t* Data, size_t Size)
{
    // write may take fewer bytes than asked: if 60 of 100 go out, the next round offers the
    // remaining 40.
    while (Size > 0) {
        const ssize_t N = ::write(Fd, Data, Size);
        if (N < 0) {
            // A signal arrived before anything was written, so the same bytes are offered again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        Data += N;
        Size -= size_t(N);
    }
    return true;
}

// Mode bits new files get: 0666 without the process umask (read without changing it).
mode_t NewFileMode()
{
    // Worked out on the first call and kept, so a later change of the umask is not noticed. 022
    // stands in when the status file has no such line.
    static const mode_t Mode = [] {
        mode_t Mask = 022;
        std::ifstream Status("/proc/self/status");
        std::string Line;
        while (std::getline(Status, Line)) {
            if (Line.starts_with("Umask:")) {
                // Skips the six characters of "Umask:"; strtoul passes over the blank that follows
                // and reads octal. A mask of 0022 gives 0666 & ~022 = 0644.
                Mask = mode_t(std::strtoul(Line.c_str() + 6, nullptr, 8));
                break;
            }
        }
        return mode_t(0666 & ~Mask);
    }();
    return Mode;
}

// Syncing the folder makes a rename in it last through a crash. Errors are ignored, since the file
// itself is already in place. An empty Dir, the parent of a bare file name, means the current
// folder.
void SyncFolder(const fs::path& Dir)
{
    const int Fd = ::open(Dir.empty() ? "." : Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd >= 0) {
        ::fsync(Fd);
        ::close(Fd);
    }
}

// Where a write to Path lands: the file a symbolic link names, else Path itself.
fs::path WriteTarget(const fs::path& Path)
{
    std::error_code Ec;
    // Renaming onto the link would replace the link itself and leave the file it names untouched.
    if (fs::is_symlink(Path, Ec)) {
        const fs::path Resolved = fs::weakly_canonical(Path, Ec);
        if (!Ec) {
            return Resolved;
        }
    }
    return Path;
}

// Renames Temp to Target; without bReplace an existing Target is refused.
int RenameInto(const fs::path& Temp, const fs::path& Target, bool bReplace)
{
    // Both branches return 0 or an errno value, which Move uses to decide whether to retry, copy
    // or give up.
    if (!bReplace) {
        return RenameNoReplace(Temp, Target);
    }
    return ::rename(Temp.c_str(), Target.c_str()) == 0 ? 0 : errno;
}

// A temporary file beside a target, renamed over it by Commit and removed otherwise.
class FTempFile {
public:
    explicit FTempFile(const fs::path& InTarget) : Target(InTarget) {}
    // After a successful Commit both the descriptor and Temp are cleared, so nothing happens here.
    // After any failed step this removes the partial file.
    ~FTempFile()
    {
        if (File.Fd >= 0) {
            File.Close();
        }
        if (!Temp.empty()) {
            ::unlink(Temp.c_str());
        }
    }

    // Must succeed before Write or Commit. The temporary file goes into the target's own folder
    // because rename cannot cross file systems.
    bool Open(std::string* OutError)
    {
        const fs::path Dir = Target.parent_path();
        if (!Dir.empty() && !MakeDirectories(Dir, OutError)) {
            return false;
        }
        // A shortened name keeps the temporary name within the file system's name limit.
        const std::string Name = TruncateUtf8(Target.filename().string(), 200);
        // "a.json" becomes ".a.json.tmp-XXXXXX"; mkostemp overwrites the six X in Pattern with the
        // characters it chose.
        std::string Pattern = (Dir / ("." + Name + ".tmp-XXXXXX")).string();
        const int Fd = ::mkostemp(Pattern.data(), O_CLOEXEC);
        if (Fd < 0) {
            return FailErrno(OutError, "cannot write", Target, errno);
        }
        File.Fd = Fd;
        // Set only once the file exists, so the destructor cannot unlink a name this object did
        // not create.
        Temp = Pattern;
        return true;
    }

    bool Write(const uint8_t* Data, size_t Size, std::string* OutError)
    {
        return WriteAll(File.Fd, Data, Size) || FailErrno(OutError, "cannot write", Target, errno);
    }

    bool Commit(mode_t Mode, bool bReplace, std::string* OutError)
    {
        // Best effort: FAT-like file systems refuse mode changes, and the write still counts.
        (void)::fchmod(File.Fd, Mode);
        // The data must reach the disk before the rename, or a crash could leave the target's name
        // on an incomplete file. If the sync fails, the destructor closes the descriptor.
        if (::fsync(File.Fd) != 0 || File.Close() != 0) {
            return FailErrno(OutError, "cannot write", Target, errno);
        }
        if (const int Err = RenameInto(Temp, Target, bReplace); Err != 0) {
            return FailErrno(OutError, "cannot replace", Target, Err);
        }
        // The temporary name is gone after the rename; clearing it stops the destructor from
        // unlinking it.
        Temp.clear();
        SyncFolder(Target.parent_path());
        return true;
    }

private:
    fs::path Target;
    fs::path Temp;
    FFd File{-1};
};

bool WriteWhole(const fs::path& File, const uint8_t* Data, size_t Size, std::string* OutError)
{
    const fs::path Target = WriteTarget(File);
    struct stat St;
    // An existing file keeps its permissions; 07777 drops the file type bits from st_mode. The
    // mode has to be set explicitly because mkostemp creates files readable and writable by the
    // owner only.
    const mode_t Mode = ::stat(Target.c_str(), &St) == 0 ? mode_t(St.st_mode & 07777) : NewFileMode();
    FTempFile Temp(Target);
    // The first step that fails has filled OutError and stops the chain; Temp then cleans up on
    // return.
    return Temp.Open(OutError) && Temp.Write(Data, Size, OutError) && Temp.Commit(Mode, true, OutError);
}

// UTF-16 code units of Bytes (from Offset) in the given byte order; an odd last byte becomes U+FFFD.
std::string DecodeUtf16(const std::vector<uint8_t>& Bytes, size_t Offset, bool bBigEndian)
{
    std::u16string Units;
    // Offset must not exceed the size, or the unsigned subtraction wraps. ReadText passes 2 after
    // seeing at least two bytes.
    Units.reserve((Bytes.size() - Offset) / 2);
    size_t I = Offset;
    for (; I + 1 < Bytes.size(); I += 2) {
        const uint8_t A = Bytes[I];
        const uint8_t B = Bytes[I + 1];
        // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
        Units += char16_t(bBigEndian ? (A << 8) | B : (B << 8) | A);
    }
    // With 5 bytes and Offset 2 the loop takes bytes 2 and 3 and stops at I = 4, leaving one byte
    // over.
    if (I < Bytes.size()) {
        Units += char16_t(0xFFFD);
    }
    return Utf16ToUtf8(Units);
}

// Inner is Outer or lies below it, after links are resolved.
bool IsInside(const fs::path& Inner, const fs::path& Outer)
{
    std::error_code InnerEc, OuterEc;
    // The weak form accepts paths whose last parts do not exist yet, such as the destination of a
    // copy.
    const fs::path A = fs::weakly_canonical(Inner, InnerEc);
    const fs::path B = fs::weakly_canonical(Outer, OuterEc);
    if (InnerEc || OuterEc) {
        return false;
    }
    const fs::path Rel = A.lexically_relative(B);
    // Works on whole path components: against /a, /a/b gives "b" and /a gives ".", both inside,
    // while /ab gives "../ab" and is outside.
    return !Rel.empty() && *Rel.begin() != "..";
}

// Opens a regular file for reading and fills St. Folders, pipes and devices are refused (the
// open does not block on a pipe without a writer).
bool OpenForReading(const fs::path& File, FFd& In, struct stat& St, std::string* OutError)
{
    In.Fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (In.Fd < 0) {
        return FailErrno(OutError, "cannot open", File, errno);
    }
    // Asks the open descriptor, not the path, so the checks and the later reads concern the same
    // file even if the name is replaced meanwhile.
    if (::fstat(In.Fd, &St) != 0) {
        return FailErrno(OutError, "cannot read", File, errno);
    }
    if (!S_ISREG(St.st_mode)) {
        return FailErrno(OutError, "cannot read", File, S_ISDIR(St.st_mode) ? EISDIR : EINVAL);
    }
    ::fcntl(In.Fd, F_SETFL, ::fcntl(In.Fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

// Hands the rest of the file to Sink chunk by chunk; false on a read error or when Sink fails.
template <class FSink>
bool ReadChunks(FFd& In, const fs::path& File, std::string* OutError, FSink&& Sink)
{
    uint8_t Buffer[65536];
    for (;;) {
        const ssize_t N = ::read(In.Fd, Buffer, sizeof(Buffer));
        if (N < 0 && errno == EINTR) {
            continue;
        }
        if (N < 0) {
            return FailErrno(OutError, "cannot read", File, errno);
        }
        if (N == 0) {
            return true;
        }
        // The sink has reported its own reason, so no message is added here.
        if (!Sink(Buffer, size_t(N))) {
            return false;
        }
    }
}

} // namespace

bool ReadBytes(const fs::path& File, std::vector<uint8_t>& OutBytes, std::string* OutError, size_t MaxBytes)
{
    OutBytes.clear();
    FFd In(-1);
    struct stat St;
    if (!OpenForReading(File, In, St, OutError)) {
        return false;
    }
    const auto TooLarge = [&] {
        return Fail(OutError, Format("cannot read %s: larger than %zu bytes", File.c_str(), MaxBytes));
    };
    // Refuses by the reported size before any memory is reserved. A file of exactly MaxBytes is
    // accepted.
    if (uint64_t(St.st_size) > MaxBytes) {
        return TooLarge();
    }
    OutBytes.reserve(size_t(St.st_size));
    const bool bRead = ReadChunks(In, File, OutError, [&](const uint8_t* Data, size_t Size) {
        // Checked again while reading, because the file can grow after fstat, and files such as
        // those in /proc report a size of 0.
        if (OutBytes.size() + Size > MaxBytes) {
            return TooLarge();
        }
        OutBytes.insert(OutBytes.end(), Data, Data + Size);
        return true;
    });
    if (!bRead) {
        // A failed read hands out no partial contents.
        OutBytes.clear();
    }
    return bRead;
}

bool ReadText(const fs::path& File, std::string& OutText, std::string* OutError, size_t MaxBytes)
{
    OutText.clear();
    std::vector<uint8_t> Bytes;
    if (!ReadBytes(File, Bytes, OutError, MaxBytes)) {
        return false;
    }
    // The byte order mark selects the decoding and is dropped: FF FE is little-endian UTF-16, FE
    // FF big-endian. A file with only the mark gives empty text.
    if (Bytes.size() >= 2 && Bytes[0] == 0xFF && Bytes[1] == 0xFE) {
        OutText = DecodeUtf16(Bytes, 2, false);
    } else if (Bytes.size() >= 2 && Bytes[0] == 0xFE && Bytes[1] == 0xFF) {
        OutText = DecodeUtf16(Bytes, 2, true);
    } else {
        // Without a UTF-16 mark the bytes are passed on as they are, minus a UTF-8 mark; they are
        // not validated.
        const size_t Skip = Bytes.size() >= 3 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF ? 3 : 0;
        OutText.assign(reinterpret_cast<const char*>(Bytes.data()) + Skip, Bytes.size() - Skip);
    }
    return true;
}

bool WriteText(const fs::path& File, std::string_view Text, std::string* OutError)
{
    return WriteWhole(File, reinterpret_cast<const uint8_t*>(Text.data()), Text.size(), OutError);
}

bool WriteBytes(const fs::path& File, std::span<const uint8_t> Bytes, std::string* OutError)
{
    return WriteWhole(File, Bytes.data(), Bytes.size(), OutError);
}

bool AppendText(const fs::path& File, std::string_view Text, std::string* OutError)
{
    if (File.has_parent_path() && !MakeDirectories(File.parent_path(), OutError)) {
        return false;
    }
    // O_APPEND puts each write at the current end of the file, even when another process is
    // appending too.
    FFd Out(::open(File.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (Out.Fd < 0) {
        return FailErrno(OutError, "cannot open", File, errno);
    }
    if (!WriteAll(Out.Fd, reinterpret_cast<const uint8_t*>(Text.data()), Text.size())) {
        return FailErrno(OutError, "cannot append to", File, errno);
    }
    // Closed by hand because the destructor would discard an error reported only at this point.
    if (Out.Close() != 0) {
        return FailErrno(OutError, "cannot append to", File, errno);
    }
    return true;
}

bool CopyFile(const fs::path& From, const fs::path& To, bool bOverwrite, std::string* OutError)
{
    FFd In(-1);
    struct stat St;
    if (!OpenForReading(From, In, St, OutError)) {
        return false;
    }
    // Also catches two names for one file through hard or symbolic links.
    if (IsSameFile(From, To)) {
        return Fail(OutError, Format("cannot copy %s onto itself", From.c_str()));
    }
    if (!bOverwrite) {
        std::error_code Ec;
        // Looks at the name itself, so a symbolic link whose target is missing still counts as
        // taken.
        if (fs::exists(fs::symlink_status(To, Ec))) {
            return FailErrno(OutError, "cannot copy to", To, EEXIST);
        }
    }
    FTempFile Temp(WriteTarget(To));
    // Without bOverwrite, Commit refuses an existing target again, so a file that appears during
    // the copy is kept; the check above only saves the work.
    return Temp.Open(OutError) &&
           ReadChunks(In, From, OutError,
                      [&](const uint8_t* Data, size_t Size) { return Temp.Write(Data, Size, OutError); }) &&
           Temp.Commit(mode_t(St.st_mode & 07777), bOverwrite, OutError);
}

bool CopyTree(const fs::path& From, const fs::path& To, bool bOverwrite, std::string* OutError)
{
    std::error_code Ec;
    // The link itself is examined, so a symbolic link to a folder is refused as a source.
    if (!fs::is_directory(fs::symlink_status(From, Ec))) {
        return Fail(OutError, Format("cannot copy %s: not a folder", From.c_str()));
    }
    // Otherwise the walk could come across the folders it is creating and descend into them.
    if (IsInside(To, From)) {
        return Fail(OutError, Format("cannot copy %s into itself (%s)", From.c_str(), To.c_str()));
    }
    if (!MakeDirectories(To, OutError)) {
        return false;
    }
    bool bAllCopied = true;
    std::string FirstError;
    // Keeps the first message only; the copy carries on with the remaining entries and reports
    // failure at the end.
    const auto Note = [&](const std::string& Message) {
        if (bAllCopied) {
            FirstError = Message;
        }
        bAllCopied = false;
    };
    fs::recursive_directory_iterator It(From, fs::directory_options::skip_permission_denied, Ec);
    if (Ec) {
        return Fail(OutError, Format("cannot list %s: %s", From.c_str(), Ec.message().c_str()));
    }
    // On an error increment sets Ec and makes It the end iterator, so the loop stops and the check
    // after it records the failure.
    for (const fs::recursive_directory_iterator End; It != End; It.increment(Ec)) {
        const fs::directory_entry& Entry = *It;
        // With From /a and To /b, the entry /a/x/y.txt goes to /b/x/y.txt. The walk visits a
        // folder before its contents, so /b/x is made first.
        const fs::path Target = To / Entry.path().lexically_relative(From);
        std::error_code StatEc;
        const fs::file_status Status = Entry.symlink_status(StatEc);
        std::string Message;
        if (fs::is_directory(Status)) {
            if (!MakeDirectories(Target, &Message)) {
                Note(Message);
            }
        } else if (fs::is_regular_file(Status)) {
            // An existing file is left alone and does not count as a failure.
            if (!bOverwrite && fs::exists(fs::symlink_status(Target, StatEc))) {
                continue;
            }
            if (!CopyFile(Entry.path(), Target, true, &Message)) {
                Note(Message);
            }
        }
        // Symbolic links and special files are skipped.
    }
    if (Ec) {
        Note(Format("cannot list %s: %s", From.c_str(), Ec.message().c_str()));
    }
    return bAllCopied || Fail(OutError, FirstError);
}

bool Move(const fs::path& From, const fs::path& To, bool bReplace, std::string* OutError, int Attempts)
{
    std::string Message;
    // Runs at least once, even for zero or negative Attempts.
    for (int Attempt = 0; Attempt < std::max(Attempts, 1); ++Attempt) {
        if (Attempt > 0) {
            // The wait grows by 50 ms a round: four attempts pause 50, 100 and 150 ms, 300 ms in
            // all.
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * Attempt));
        }
        struct stat St;
        // Examines a symbolic link itself, so a link with a missing target can still be renamed.
        if (::lstat(From.c_str(), &St) != 0) {
            return FailErrno(OutError, "cannot move", From, errno);   // nothing to retry
        }
        // Moving a path onto itself succeeds without touching anything.
        if (Paths::MakeAbsolute(From) == Paths::MakeAbsolute(To)) {
            return true;
        }
        if (!To.parent_path().empty() && !MakeDirectories(To.parent_path(), OutError)) {
            return false;
        }
        const int Err = RenameInto(From, To, bReplace);
        if (Err == 0) {
            SyncFolder(To.parent_path());
            return true;
        }
        // The target is occupied, and waiting is not expected to change that, so there is no
        // retry.
        if (Err == EEXIST || Err == ENOTEMPTY) {
            return FailErrno(OutError, "cannot move to", To, Err);
        }
        if (Err == EXDEV) {
            // Another file system: copy, then remove the source only once the copy is whole.
            const bool bCopied = S_ISDIR(St.st_mode) ? CopyTree(From, To, true, &Message)
                                                     : CopyFile(From, To, bReplace, &Message);
            if (bCopied) {
                std::error_code Ec;
                fs::remove_all(From, Ec);
                if (Ec) {
                    // Reports failure although To is complete by now; the source may be partly
                    // removed.
                    return Fail(OutError, Format("moved %s by copying, but cannot remove it: %s", From.c_str(),
                                                 Ec.message().c_str()));
                }
                return true;
            }
            // Message holds the reason from the copy and is returned if this was the last attempt.
            continue;
        }
        Message = Format("cannot move %s to %s: %s", From.c_str(), To.c_str(), std::strerror(Err));
    }
    return Fail(OutError, Message);
}

std::vector<fs::path> FindFilesRecursive(const fs::path& Dir, std::string_view Extension)
{
    std::string Suffix(Extension);
    // "json" and ".json" ask for the same files. The dot keeps a name like "myjson" from matching.
    if (!Suffix.starts_with(".")) {
        Suffix.insert(Suffix.begin(), '.');
    }
    std::vector<fs::path> Found;
    std::error_code Ec;
    fs::recursive_directory_iterator It(Dir, fs::directory_options::skip_permission_denied, Ec);
    // A folder that cannot be opened gives an empty list; an error on the way ends the walk and
    // keeps what was found so far.
    for (const fs::recursive_directory_iterator End; !Ec && It != End; It.increment(Ec)) {
        std::error_code StatEc;
        if (It->is_regular_file(StatEc) && EndsWithIgnoreCase(It->path().filename().string(), Suffix)) {
            Found.push_back(It->path());
        }
    }
    // Directory order is unspecified, so sorting makes the result repeatable.
    std::sort(Found.begin(), Found.end());
    return Found;
}

int RenameNoReplace(const fs::path& From, const fs::path& To)
{
    // The kernel checks and renames in one step, so no other process can take the name in between.
    if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // These two codes can mean that the flag or the call is not supported; any other error is
    // final and goes to the caller.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without no-replace renames: the name is checked free just before.
    struct stat St;
    if (::lstat(To.c_str(), &St) == 0) {
        return EEXIST;
    }
    return ::rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

bool MakeDirectories(const fs::path& Dir, std::string* OutError)
{
    std::error_code Ec;
    fs::create_directories(Dir, Ec);
    std::error_code StatEc;
    // The outcome decides, not Ec: a folder that already existed, or that another process made
    // meanwhile, is a success.
    if (fs::is_directory(Dir, StatEc)) {
        return true;
    }
    return Fail(OutError, Format("cannot create folder %s: %s", Dir.c_str(),
                                 Ec ? Ec.message().c_str() : "a file of that name exists"));
}

// Compares the files behind the paths, not their spelling. If either cannot be examined, for
// instance because it is missing, the answer is false.
bool IsSameFile(const fs::path& A, const fs::path& B)
{
    std::error_code Ec;
    const bool bSame = fs::equivalent(A, B, Ec);
    return !Ec && bSame;
}

bool IsSameFolder(const fs::path& A, const fs::path& B)
{
    std::error_code Ec;
    return fs::is_directory(A, Ec) && fs::is_directory(B, Ec) && IsSameFile(A, B);
}

} // namespace Engine::Files
