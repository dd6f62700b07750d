#include "Engine/Ipc/NamedMutex.h"

#include "Engine/Ipc/IpcInternal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include <pthread.h>

namespace Engine::Ipc {

namespace {

constexpr uint32_t MutexMagic = 0x58544d51;   // "QMTX"

// Mapped by each process using the mutex, so they must all agree on this layout.
struct FMutexBlock {
    uint32_t Magic;
    uint32_t Reserved;
    pthread_mutex_t Mutex;
};

void InitBlock(uint8_t* Data, size_t Size)
{
    auto* Block = reinterpret_cast<FMutexBlock*>(Data);
    pthread_mutexattr_t Attr;
    pthread_mutexattr_init(&Attr);
    pthread_mutexattr_setpshared(&Attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&Attr, PTHREAD_MUTEX_ROBUST);
    // Recursive: the owning thread may lock again, and needs one Unlock per Lock.
    pthread_mutexattr_settype(&Attr, PTHREAD_MUTEX_RECURSIVE);
    if (pthread_mutex_init(&Block->Mutex, &Attr) == 0) {
        Block->Magic = MutexMagic;   // an object without the magic is refused by every opener
    }
    pthread_mutexattr_destroy(&Attr);
}

pthread_mutex_t* MutexOf(const FSharedMemory& Memory)
{
    return &reinterpret_cast<FMutexBlock*>(Memory.Data())->Mutex;
}

} // namespace

FNamedMutex::~FNamedMutex()
{
    Close();
}

FNamedMutex::FNamedMutex(FNamedMutex&& Other) noexcept
{
    *this = std::move(Other);
}

FNamedMutex& FNamedMutex::operator=(FNamedMutex&& Other) noexcept
{
    if (this != &Other) {
        Close();
        Memory = std::move(Other.Memory);
        // The levels move with the mapping; the source keeps none, so its Close unlocks nothing.
        Depth = std::exchange(Other.Depth, 0);
    }
    return *this;
}

bool FNamedMutex::Open(std::string_view Name, EOpenMode Mode, FIpcError* Error)
{
    Close();
    if (Mode == EOpenMode::OpenExistingReadOnly) {
        Mode = EOpenMode::OpenExisting;   // locking writes to the object
    }
    if (!Memory.OpenKind('x', Name, sizeof(FMutexBlock), Mode, Error, InitBlock)) {
        return false;
    }
    // The size is tested first, so Magic is not read from an object too small to hold a block.
    if (Memory.Size() < sizeof(FMutexBlock) ||
        reinterpret_cast<const FMutexBlock*>(Memory.Data())->Magic != MutexMagic) {
        Memory.Close();
        return Detail::Fail(Error, EINVAL, "not a mutex object");
    }
    return true;
}

EMutexLock FNamedMutex::Lock(uint32_t TimeoutMs)
{
    if (!IsOpen() || !Memory.IsIntact()) {
        return EMutexLock::Failed;
    }
    pthread_mutex_t* Mutex = MutexOf(Memory);
    // A first try without waiting also finds a holder that died before we came.
    int Rc = pthread_mutex_trylock(Mutex);
    if (Rc == EBUSY && TimeoutMs > 0) {
        // timedlock rather than clocklock, which ThreadSanitizer does not see. Its deadline is on the
        // wall clock, so each try works it out afresh from the steady deadline: a forward step of
        // the wall clock cannot cut the wait short.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        for (;;) {
            const auto Left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::max(Deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()));
            timespec Wall{};
            clock_gettime(CLOCK_REALTIME, &Wall);
            const long long Nanos = Wall.tv_nsec + Left.count() % 1000000000LL;
            Wall.tv_sec += time_t(Left.count() / 1000000000LL + Nanos / 1000000000LL);
            Wall.tv_nsec = long(Nanos % 1000000000LL);
            Rc = pthread_mutex_timedlock(Mutex, &Wall);
            if (Rc != EINTR && (Rc != ETIMEDOUT || std::chrono::steady_clock::now() >= Deadline)) {
                break;
            }
        }
    }
    if ((Rc == 0 || Rc == EOWNERDEAD) && !Memory.IsIntact()) {
        // The object shrank while we waited: what we hold is a private page, no lock at all.
        pthread_mutex_unlock(Mutex);
        return EMutexLock::Failed;
    }
    switch (Rc) {
    case 0:
        ++Depth;
        return EMutexLock::Locked;
    case EOWNERDEAD:
        // We own it now; marking it consistent lets it work normally from here on.
        pthread_mutex_consistent(Mutex);
        ++Depth;
        return EMutexLock::Abandoned;
    case EBUSY:
    case ETIMEDOUT:
        return EMutexLock::TimedOut;
    default:
        return EMutexLock::Failed;
    }
}

bool FNamedMutex::Unlock()
{
    if (!IsOpen() || pthread_mutex_unlock(MutexOf(Memory)) != 0) {
        return false;
    }
    if (Depth > 0) {
        --Depth;
    }
    return true;
}

void FNamedMutex::Close()
{
    // An owned robust mutex must not stay on this thread's robust list once it is unmapped.
    while (Depth > 0 && Unlock()) {
    }
    Depth = 0;
    if (Memory.IsOpen() && !Memory.IsIntact()) {
        Memory.CloseKeepingPages();
    } else {
        Memory.Close();
    }
}

} // namespace Engine::Ipc
