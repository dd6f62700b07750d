// Engine/Ipc/NamedMutex: a named mutex shared between processes, like a Windows named mutex.
//
// A process-shared, robust, recursive pthread mutex in a small named shared-memory object of
// its own (same lifetime rules as FSharedMemory). When a holder dies while it owns the mutex,
// the next Lock reports EMutexLock::Abandoned once, owning the mutex, and from then on it works
// as before. Ownership belongs to the locking thread; lock and unlock on one thread. A mutex
// whose object another process shrank fails every Lock (IsIntact says why); open it again.
#pragma once

#include "Engine/Ipc/SharedMemory.h"

#include <cstdint>
#include <string_view>

namespace Engine::Ipc {

enum class EMutexLock {
    Locked,      // owned
    Abandoned,   // owned; the previous owner died holding it
    TimedOut,    // not owned within the wait
    Failed,      // not open, or the mutex is unusable
};

class FNamedMutex {
public:
    FNamedMutex() = default;
    ~FNamedMutex();
    FNamedMutex(FNamedMutex&& Other) noexcept;
    FNamedMutex& operator=(FNamedMutex&& Other) noexcept;
    FNamedMutex(const FNamedMutex&) = delete;
    FNamedMutex& operator=(const FNamedMutex&) = delete;

    // Closes what the handle held, then opens the mutex of that name. CreateOrOpen creates it
    // (not owned) when absent, as CreateMutex does; OpenExisting fails then, as OpenMutex does.
    bool Open(std::string_view Name, EOpenMode Mode, FIpcError* Error = nullptr);

    // Waits at most TimeoutMs milliseconds (0: only tries).
    EMutexLock Lock(uint32_t TimeoutMs);
    // Releases one level of ownership held by the calling thread; false when it owns none.
    bool Unlock();
    // Releases what this handle still owns (on this thread), then gives up the handle.
    // Harmless when nothing is open.
    void Close();

    bool IsOpen() const { return Memory.IsOpen(); }
    bool IsIntact() const { return Memory.IsIntact(); }

private:
    FSharedMemory Memory;
    uint32_t Depth = 0;   // lock levels taken through this handle
};

} // namespace Engine::Ipc
