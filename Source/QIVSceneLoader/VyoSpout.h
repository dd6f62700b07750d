// Spout texture sharing: the cross-process directory that every Spout program of the machine
// shares (sender list, active sender, one record per sender, their mutexes), and the bridge
// textures through which the sender and the receiver copy pictures.
//
// Every layout, name and size here is read and written by other processes too and is kept
// byte for byte. Object names go to the operating system in their 8-bit form (ToSpoutName).
// Nothing here logs but the bridge; failures leave the shared objects as they were, and callers
// try again on a later frame.
#pragma once

#include "Engine/Ipc/NamedMutex.h"
#include "Engine/Ipc/SharedMemory.h"
#include "Engine/Ipc/SharedTexture.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Shared object names and sizes.
inline constexpr const char* SpoutSenderNamesName = "SpoutSenderNames";
inline constexpr const char* SpoutActiveSenderName = "ActiveSenderName";
inline constexpr const char* SpoutMutexSuffix = "_mutex";
inline constexpr const char* SpoutAccessMutexSuffix = "_SpoutAccessMutex";
inline constexpr size_t SpoutNameSlotSize = 256;
inline constexpr size_t SpoutMaxSenders = 64;
inline constexpr size_t SpoutSenderNamesSize = SpoutNameSlotSize * SpoutMaxSenders;   // 16384
inline constexpr size_t SpoutActiveNameSize = 256;
inline constexpr size_t SpoutMaxNameLength = 255;
inline constexpr uint32_t SpoutSharedMemoryLockMs = 67;   // wait for a directory or record mutex
inline constexpr uint32_t SpoutAccessLockMs = 4;          // wait for a sender's access mutex
inline constexpr uint32_t SpoutMaxTextureSide = Engine::Ipc::MaxTextureSide;

// One sender's record, the shared mapping named after the sender (280 bytes, little-endian).
struct FSpoutTextureInfo {
    uint32_t ShareHandle;
    uint32_t Width;
    uint32_t Height;
    uint32_t Format;            // DXGI format number
    uint32_t Usage;
    char16_t Description[128];  // UTF-16, NUL-terminated
    uint32_t PartnerId;
};
static_assert(std::endian::native == std::endian::little, "the record is little-endian");
static_assert(sizeof(FSpoutTextureInfo) == 280);
static_assert(offsetof(FSpoutTextureInfo, ShareHandle) == 0);
static_assert(offsetof(FSpoutTextureInfo, Width) == 4);
static_assert(offsetof(FSpoutTextureInfo, Height) == 8);
static_assert(offsetof(FSpoutTextureInfo, Format) == 12);
static_assert(offsetof(FSpoutTextureInfo, Usage) == 16);
static_assert(offsetof(FSpoutTextureInfo, Description) == 20);
static_assert(offsetof(FSpoutTextureInfo, PartnerId) == 276);

// Writes Text (UTF-8) as the record's description: at most 127 UTF-16 units, the rest zeros.
void SetSpoutDescription(FSpoutTextureInfo& Info, std::string_view Text);

// The 8-bit form a name has in the directory and as an object name: each UTF-16 unit above 127
// becomes "?" (so one "?" per letter, two for a character beyond the basic plane), cut at a NUL
// and to 255 characters.
std::string ToSpoutName(std::string_view Name);

// The in-process handle on one named mapping and its lock mutex; empty when default-made.
struct FSpoutSharedMemory {
    Engine::Ipc::FSharedMemory Mapping;
    Engine::Ipc::FNamedMutex Mutex;

    uint8_t* View() const { return Mapping.Data(); }
    size_t ViewSize() const { return Mapping.RegionSize(); }   // whole pages, as mapped
};

// Closes what Memory held, opens (bCreate: or creates, of Size bytes) the mapping of that name
// and opens or creates its mutex, the name followed by "_mutex". False when no view is mapped.
bool OpenSharedMemory(FSpoutSharedMemory& Memory, std::string_view Name, size_t Size, bool bCreate);
// Waits at most 67 ms for the mutex. True when owned (also when its last owner died), and when
// there is no mutex. The caller unlocks after its access.
bool LockSharedMemory(FSpoutSharedMemory& Memory);
void UnlockSharedMemory(FSpoutSharedMemory& Memory);
// Unmaps and closes; harmless twice.
void CloseSharedMemory(FSpoutSharedMemory& Memory);

// The sender list: slots of 256 bytes up to the first empty one, each taken byte for byte up to
// its NUL. Empty when nothing is mapped.
std::vector<std::string> ReadSenderNames(const FSpoutSharedMemory& Memory);
// Sorts the names by byte value and writes them into the first min(slots, 64) slots, zeroing
// the rest of those. Names are written byte for byte (give new ones in their ToSpoutName form),
// so entries of other programs survive a rewrite. Returns the names that were written.
std::vector<std::string> WriteSenderNames(FSpoutSharedMemory& Memory, std::vector<std::string> Names);

// Reads the record of the sender of that name, read-only and without its lock. False when
// there is no such sender, the record is shorter than 280 bytes, or it claims a side above
// 16384 pixels.
bool ReadSenderInfo(std::string_view Name, uint32_t& ShareHandle, uint32_t& Width, uint32_t& Height,
                    uint32_t& Format);

// Registers (bAdd) or unregisters one of this process's senders in the sender list and keeps
// the active sender valid. SenderList is the sender's own handle on the list, opened on the
// first call and kept. False when the list could not be opened or locked (nothing changed then;
// try again later).
bool UpdateSenderDirectory(FSpoutSharedMemory& SenderList, std::string_view Name, bool bAdd);

// Names of the senders that are live now (their record opens), in list order; empty when the
// list cannot be opened or locked.
std::vector<std::string> EnumerateSpoutSenders();

// A sender's record as it should be published. A write that misses the record's lock stays
// pending and is tried again by the next call, so receivers never keep an empty record.
struct FSpoutRecordWrite {
    FSpoutTextureInfo Info{};
    bool bPending = false;
};
// Marks Info to be published.
void SetSenderInfo(FSpoutRecordWrite& Write, const FSpoutTextureInfo& Info);
// Writes a pending record under its lock. True when nothing is left pending.
bool WriteSenderInfo(FSpoutSharedMemory& Record, FSpoutRecordWrite& Write);

// A sender's access mutex, the sender name followed by "_SpoutAccessMutex": the sender creates
// it (bCreate), a receiver only opens it and keeps none when the sender made none.
bool OpenSpoutAccessMutex(Engine::Ipc::FNamedMutex& Mutex, std::string_view SenderName, bool bCreate);
// Waits at most 4 ms. True when owned or abandoned, and when the mutex is not open.
bool LockSpoutAccess(Engine::Ipc::FNamedMutex& Mutex);
void UnlockSpoutAccess(Engine::Ipc::FNamedMutex& Mutex);

// ----- Bridge -----
//
// The "device" of this machine is the shared-memory layer: there is no GPU sharing between
// processes here, so a bridge texture is a shared texture in this process's memory that the
// renderer fills or reads, and the copy to or from another program's texture is a memory copy.
// Its fence is a counter: the writer signals a value after its copy, the reader checks it.

// Pixel formats of the engine's side of a bridge.
enum class ESpoutPixelFormat { BGRA8, RGBA8, RGB10A2, RGBA16F, RGBA32F };

struct FSpoutBridgeFormat {
    uint32_t DxgiFormat;
    ESpoutPixelFormat PixelFormat;
    bool bSRGB;
};
// The bridge format for a sender texture of that DXGI format (any unlisted one as 8-bit BGRA).
FSpoutBridgeFormat PickBridgeFormat(uint32_t SenderFormat);

struct FSpoutDevice {
    bool bTried = false;
    bool bReady = false;
};
// The process-wide device holder (created on first call, thread-safe).
FSpoutDevice& GetSpoutDevice();
// Probes the shared-memory layer at the first call and logs the outcome; later calls only
// report that outcome.
bool EnsureSpoutDevice(FSpoutDevice& Device);

struct FSpoutBridgeTexture {
    Engine::Ipc::FSharedTexture Texture;   // the memory both sides see
    ESpoutPixelFormat PixelFormat = ESpoutPixelFormat::BGRA8;
    bool bSRGB = false;
    uint64_t FenceValue = 0;               // last value signalled or waited for
};
// (Re)creates the bridge texture with its fence at 0; logs and gives false on failure.
bool CreateBridgeTexture(FSpoutBridgeTexture& Bridge, uint32_t Width, uint32_t Height, uint32_t DxgiFormat,
                         ESpoutPixelFormat PixelFormat, bool bSRGB);
// Harmless when nothing is held.
void ReleaseBridgeTexture(FSpoutBridgeTexture& Bridge);
void SignalBridgeFence(FSpoutBridgeTexture& Bridge, uint64_t Value);
// True when the fence has reached Value (never blocks: both sides run in order on one thread).
bool WaitBridgeFence(const FSpoutBridgeTexture& Bridge, uint64_t Value);
