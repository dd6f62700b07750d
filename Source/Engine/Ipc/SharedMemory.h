// Engine/Ipc/SharedMemory: named shared memory that lives like a Windows named file mapping.
//
// - A mapping exists while any handle on it is open, in any process; when the last holder
//   closes it, or dies, it is gone, and the next open of that name finds nothing (or creates a
//   fresh, zero-filled one).
// - Backed by POSIX shared memory (shm_open, mode 0600) under an escaped name: the user id and
//   the namespace (SetNamespace) come first, unsafe bytes are written %XX, and names too long
//   for the file system end in a hash. Objects of another user are never opened.
// - Holders are counted with open-file-description locks on a companion lock object per name:
//   every handle keeps a shared lock on one byte of it for its whole life, and opening and
//   closing run under an exclusive lock on another byte. A mapping whose lock object no live
//   process holds is stale: it is removed and treated as absent. The kernel drops the locks of
//   a process that dies, so nothing stays behind for good. A forked child shares its parent's
//   holds until it exits.
// - An existing mapping keeps its own size: opening it never resizes it. One that another
//   process emptied (size 0) is no mapping: opening it with CreateOrOpen makes it again.
// - Nothing another process does to the object can crash this one: when it shrinks the object
//   under a mapping, accesses past the new end read zeros and write nowhere, and IsIntact says
//   false from then on (checked with fstat as well), so the owner refuses or reopens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Engine::Ipc {

// Named objects of this process live in this namespace; processes see each other's objects
// only within one namespace. The default is the environment variable QIV_IPC_NAMESPACE, or
// none. Tests give each run its own.
void SetNamespace(std::string_view Namespace);
std::string GetNamespace();

// Why an operation failed: the system's error number (errno) and a readable text.
struct FIpcError {
    int Code = 0;
    std::string Message;
};

enum class EOpenMode {
    OpenExisting,           // read-write; fails when the object does not exist
    OpenExistingReadOnly,   // read-only view; fails when the object does not exist
    CreateOrOpen,           // read-write; creates it (zero-filled, of the given size) when absent
};

// Runs once on a newly created mapping, before any other process can open it.
using FOnCreate = std::function<void(uint8_t* Data, size_t Size)>;

class FSharedMemory {
public:
    FSharedMemory() = default;
    ~FSharedMemory();
    FSharedMemory(FSharedMemory&& Other) noexcept;
    FSharedMemory& operator=(FSharedMemory&& Other) noexcept;
    FSharedMemory(const FSharedMemory&) = delete;
    FSharedMemory& operator=(const FSharedMemory&) = delete;

    // Closes what the handle held, then opens (or creates) the mapping and maps all of it.
    // Size is used only when creating. False (with Error filled in) on failure.
    bool Open(std::string_view Name, size_t Size, EOpenMode Mode, FIpcError* Error = nullptr,
              const FOnCreate& OnCreate = {});

    // Unmaps and gives up this handle's hold; harmless when nothing is open.
    void Close();

    bool IsOpen() const { return Data_ != nullptr; }
    uint8_t* Data() const { return Data_; }
    size_t Size() const { return Size_; }                // bytes of the mapping itself
    size_t RegionSize() const { return RegionSize_; }    // mapped bytes: Size rounded up to pages
    bool WasCreated() const { return bCreated_; }        // the last Open created the mapping
    bool IsReadOnly() const { return bReadOnly_; }
    // The object still holds every byte of Size and no access has met a hole: check before an
    // access, and after one when its result matters.
    bool IsIntact() const;

private:
    friend class FNamedMutex;
    friend class FSharedTexture;
    // Gives up the handle but leaves the pages mapped: a damaged mutex page may still be on
    // this thread's list of robust mutexes, which must never point at unmapped memory.
    void CloseKeepingPages();
    // Kind keeps mappings, mutexes and textures of one name apart.
    bool OpenKind(char Kind, std::string_view Name, size_t Size, EOpenMode Mode, FIpcError* Error,
                  const FOnCreate& OnCreate);

    uint8_t* Data_ = nullptr;
    size_t Size_ = 0;
    size_t RegionSize_ = 0;
    int HolderFd_ = -1;
    int SegmentFd_ = -1;   // kept for the size checks
    int Guard_ = -1;
    bool bCreated_ = false;
    bool bReadOnly_ = false;
    std::string SegmentName_;   // POSIX names, kept for the last close
    std::string HolderName_;
};

// True when named shared memory works on this machine (a probe object can be created);
// otherwise false with the reason in Error.
bool IsAvailable(FIpcError* Error = nullptr);

} // namespace Engine::Ipc
