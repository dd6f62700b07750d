#include "Engine/Ipc/SharedMemory.h"

#include "Engine/Ipc/IpcInternal.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine::Ipc {

namespace Detail {
bool Fail(FIpcError* Error, int Code, std::string_view What)
{
    if (Error) {
        Error->Code = Code;
        Error->Message = std::string(What) + ": " + std::generic_category().message(Code);
    }
    return false;
}
} // namespace Detail

using Detail::Fail;

namespace {

std::mutex GNamespaceMutex;
std::optional<std::string> GNamespace;

// Longest escaped part kept whole; longer ones are cut and end in a hash of the full text.
constexpr size_t MaxNamePart = 150;
constexpr size_t MaxNamespacePart = 40;

uint64_t Fnv1a64(std::string_view Text)
{
    uint64_t Hash = 0xcbf29ce484222325ull;
    for (const char C : Text) {
        Hash ^= static_cast<unsigned char>(C);
        Hash *= 0x100000001b3ull;
    }
    return Hash;
}

// Letters, digits, '-' and '_' stay; every other byte becomes %XX, so the result is one file
// name without separators or dots, and distinct texts stay distinct.
std::string EscapeBounded(std::string_view Text, size_t Max)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string Out;
    Out.reserve(Text.size());
    for (const char C : Text) {
        const auto U = static_cast<unsigned char>(C);
        if ((U >= 'a' && U <= 'z') || (U >= 'A' && U <= 'Z') || (U >= '0' && U <= '9') || U == '-' || U == '_') {
            Out += C;
        } else {
            Out += '%';
            Out += Hex[U >> 4];
            Out += Hex[U & 15];
        }
    }
    if (Out.size() <= Max) {
        return Out;
    }
    // '~' never comes out of the escaping, so a hashed name cannot equal an unhashed one.
    const uint64_t Hash = Fnv1a64(Text);
    std::string Tail = "~";
    for (int Shift = 60; Shift >= 0; Shift -= 4) {
        Tail += Hex[(Hash >> Shift) & 15];
    }
    return Out.substr(0, Max - Tail.size()) + Tail;
}

std::string Prefix()
{
    std::string Result = "/qiv" + std::to_string(static_cast<unsigned long>(geteuid()));
    const std::string Ns = GetNamespace();
    if (!Ns.empty()) {
        Result += "." + EscapeBounded(Ns, MaxNamespacePart);
    }
    return Result;
}

std::string PosixName(std::string_view Tag, std::string_view Name)
{
    return Prefix() + "." + std::string(Tag) + "." + EscapeBounded(Name, MaxNamePart);
}

// shm_open that refuses objects of another user and keeps ours at mode 0600.
int OpenOwned(const std::string& Name, int Flags)
{
    const int Fd = shm_open(Name.c_str(), Flags | O_CLOEXEC, 0600);
    if (Fd < 0) {
        return -1;
    }
    struct stat St {};
    if (fstat(Fd, &St) != 0) {
        const int Err = errno;
        close(Fd);
        errno = Err;
        return -1;
    }
    if (St.st_uid != geteuid()) {
        close(Fd);
        errno = EACCES;
        return -1;
    }
    if ((St.st_mode & 0777) != 0600) {
        fchmod(Fd, 0600);   // the umask may have taken bits away
    }
    return Fd;
}

// One byte of a lock object, locked for the open file description (so per handle, across
// threads and processes alike).
bool SetLock(int Fd, short Type, off_t Byte, bool bWait)
{
    struct flock Range {};
    Range.l_type = Type;
    Range.l_whence = SEEK_SET;
    Range.l_start = Byte;
    Range.l_len = 1;
    int Rc;
    do {
        Rc = fcntl(Fd, bWait ? F_OFD_SETLKW : F_OFD_SETLK, &Range);
    } while (Rc != 0 && errno == EINTR);
    return Rc == 0;
}

// Each name has a lock object. Byte 0 is the guard, held exclusively around every open and
// every close, so "no live holder" cannot change under the one who holds it. Byte 1 is held
// shared by every open handle for its whole life.
constexpr off_t GuardByte = 0;
constexpr off_t HoldByte = 1;

// Opens the lock object and takes its guard. A last closer may have removed the object while
// we waited; then start again on the new one.
int OpenGuarded(const std::string& HolderName)
{
    for (;;) {
        const int Fd = OpenOwned(HolderName, O_RDWR | O_CREAT);
        if (Fd < 0) {
            return -1;
        }
        if (!SetLock(Fd, F_WRLCK, GuardByte, true)) {
            const int Err = errno;
            close(Fd);
            errno = Err;
            return -1;
        }
        struct stat St {};
        if (fstat(Fd, &St) == 0 && St.st_nlink > 0) {
            return Fd;
        }
        close(Fd);
    }
}

// Gives up one hold (the guard is held); closing drops both locks. The last holder removes the
// mapping and its lock object.
void DropHold(int HolderFd, const std::string& SegmentName, const std::string& HolderName)
{
    if (SetLock(HolderFd, F_WRLCK, HoldByte, false)) {
        shm_unlink(SegmentName.c_str());
        shm_unlink(HolderName.c_str());
    }
    // A forked child may share this open file description, and with it any lock still on it
    // after the close: the guard would then stay taken for as long as the child lives.
    SetLock(HolderFd, F_UNLCK, GuardByte, false);
    close(HolderFd);
}

size_t PageSize()
{
    static const size_t Page = [] {
        const long P = sysconf(_SC_PAGESIZE);
        return P > 0 ? static_cast<size_t>(P) : size_t(4096);
    }();
    return Page;
}

} // namespace

void SetNamespace(std::string_view Namespace)
{
    std::lock_guard Lock(GNamespaceMutex);
    GNamespace = std::string(Namespace);
}

std::string GetNamespace()
{
    std::lock_guard Lock(GNamespaceMutex);
    if (!GNamespace) {
        const char* Env = std::getenv("QIV_IPC_NAMESPACE");
        GNamespace = Env ? Env : "";
    }
    return *GNamespace;
}

FSharedMemory::~FSharedMemory()
{
    Close();
}

FSharedMemory::FSharedMemory(FSharedMemory&& Other) noexcept
{
    *this = std::move(Other);
}

FSharedMemory& FSharedMemory::operator=(FSharedMemory&& Other) noexcept
{
    if (this != &Other) {
        Close();
        Data_ = std::exchange(Other.Data_, nullptr);
        Size_ = std::exchange(Other.Size_, 0);
        RegionSize_ = std::exchange(Other.RegionSize_, 0);
        HolderFd_ = std::exchange(Other.HolderFd_, -1);
        SegmentFd_ = std::exchange(Other.SegmentFd_, -1);
        Guard_ = std::exchange(Other.Guard_, -1);
        bCreated_ = std::exchange(Other.bCreated_, false);
        bReadOnly_ = std::exchange(Other.bReadOnly_, false);
        SegmentName_ = std::move(Other.SegmentName_);
        HolderName_ = std::move(Other.HolderName_);
    }
    return *this;
}

bool FSharedMemory::Open(std::string_view Name, size_t Size, EOpenMode Mode, FIpcError* Error,
                         const FOnCreate& OnCreate)
{
    return OpenKind('m', Name, Size, Mode, Error, OnCreate);
}

bool FSharedMemory::OpenKind(char Kind, std::string_view Name, size_t Size, EOpenMode Mode,
                             FIpcError* Error, const FOnCreate& OnCreate)
{
    Close();
    if (Name.empty()) {
        return Fail(Error, EINVAL, "empty object name");
    }
    const bool bCreate = Mode == EOpenMode::CreateOrOpen;
    if (bCreate && Size == 0) {
        return Fail(Error, EINVAL, "mapping of size 0");
    }
    const bool bReadOnly = Mode == EOpenMode::OpenExistingReadOnly;
    const std::string Segment = PosixName(std::string(1, Kind), Name);
    const std::string Holder = PosixName(std::string("h") + Kind, Name);

    const int HolderFd = OpenGuarded(Holder);
    if (HolderFd < 0) {
        return Fail(Error, errno, "shared memory lock object");
    }
    if (SetLock(HolderFd, F_WRLCK, HoldByte, false)) {
        // No live process holds this name: whatever is left of it belongs to the dead.
        shm_unlink(Segment.c_str());
        if (!bCreate) {
            shm_unlink(Holder.c_str());
            close(HolderFd);
            return Fail(Error, ENOENT, "no shared memory of that name");
        }
        SetLock(HolderFd, F_RDLCK, HoldByte, false);   // turns into a shared hold at once
    } else if (!SetLock(HolderFd, F_RDLCK, HoldByte, true)) {
        const int Err = errno;
        DropHold(HolderFd, Segment, Holder);
        return Fail(Error, Err, "shared memory hold");
    }

    bool bNew = false;
    int SegFd = -1;
    if (bCreate) {
        SegFd = OpenOwned(Segment, O_RDWR | O_CREAT | O_EXCL);
        if (SegFd >= 0) {
            bNew = true;
            if (ftruncate(SegFd, static_cast<off_t>(Size)) != 0) {
                const int Err = errno;
                close(SegFd);
                shm_unlink(Segment.c_str());
                DropHold(HolderFd, Segment, Holder);
                return Fail(Error, Err, "shared memory size");
            }
        } else if (errno == EEXIST) {
            SegFd = OpenOwned(Segment, O_RDWR);
        }
    } else {
        SegFd = OpenOwned(Segment, bReadOnly ? O_RDONLY : O_RDWR);
    }
    if (SegFd < 0) {
        const int Err = errno;
        DropHold(HolderFd, Segment, Holder);
        return Fail(Error, Err, "shm_open");
    }

    struct stat St {};
    const bool bStat = fstat(SegFd, &St) == 0;
    const int StatErr = bStat ? EINVAL : errno;
    if (bStat && St.st_size == 0 && bCreate && ftruncate(SegFd, static_cast<off_t>(Size)) == 0) {
        // Emptied by another process: a mapping of no bytes is none, so it is made again.
        bNew = true;
        St.st_size = static_cast<off_t>(Size);
    }
    if (!bStat || St.st_size <= 0) {
        const int Err = StatErr;
        close(SegFd);
        DropHold(HolderFd, Segment, Holder);
        return Fail(Error, Err, "shared memory without contents");
    }
    const size_t MapSize = static_cast<size_t>(St.st_size);
    // The last page is mapped whole, as Windows does; bytes past the end read as zero.
    const size_t Region = (MapSize + PageSize() - 1) / PageSize() * PageSize();
    void* Addr = mmap(nullptr, Region, bReadOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, SegFd, 0);
    const int MapErr = errno;
    if (Addr == MAP_FAILED) {
        close(SegFd);
        DropHold(HolderFd, Segment, Holder);
        return Fail(Error, MapErr, "mmap");
    }

    Data_ = static_cast<uint8_t*>(Addr);
    SegmentFd_ = SegFd;
    Guard_ = Detail::GuardMapping(Addr, Region);
    Size_ = MapSize;
    RegionSize_ = Region;
    HolderFd_ = HolderFd;
    bCreated_ = bNew;
    bReadOnly_ = bReadOnly;
    SegmentName_ = Segment;
    HolderName_ = Holder;
    if (bNew && OnCreate) {
        OnCreate(Data_, Size_);   // still under the guard: nobody sees the object half made
    }
    SetLock(HolderFd, F_UNLCK, GuardByte, false);
    return true;
}

bool FSharedMemory::IsIntact() const
{
    if (!Data_ || Detail::WasDamaged(Guard_)) {
        return false;
    }
    struct stat St {};
    return fstat(SegmentFd_, &St) == 0 && St.st_size >= 0 && static_cast<size_t>(St.st_size) >= Size_;
}

void FSharedMemory::CloseKeepingPages()
{
    Detail::ReleaseGuard(Guard_);
    Guard_ = -1;
    Data_ = nullptr;
    Close();
}

void FSharedMemory::Close()
{
    Detail::ReleaseGuard(Guard_);
    if (Data_) {
        munmap(Data_, RegionSize_);
    }
    if (SegmentFd_ >= 0) {
        close(SegmentFd_);
    }
    if (HolderFd_ >= 0) {
        if (SetLock(HolderFd_, F_WRLCK, GuardByte, true)) {
            DropHold(HolderFd_, SegmentName_, HolderName_);
        } else {
            close(HolderFd_);   // left behind; the next opener finds it stale and removes it
        }
    }
    Data_ = nullptr;
    Size_ = RegionSize_ = 0;
    HolderFd_ = SegmentFd_ = Guard_ = -1;
    bCreated_ = bReadOnly_ = false;
    SegmentName_.clear();
    HolderName_.clear();
}

bool IsAvailable(FIpcError* Error)
{
    FSharedMemory Probe;
    const bool bOk = Probe.Open("probe." + std::to_string(getpid()), 1, EOpenMode::CreateOrOpen, Error);
    Probe.Close();
    return bOk;
}

} // namespace Engine::Ipc
