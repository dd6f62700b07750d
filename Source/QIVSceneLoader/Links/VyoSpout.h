// Spout texture sharing: the cross-process directory that every Spout program of the machine
// shares (sender list, active sender, one record per sender, their mutexes), and the bridge
// textures through which the sender and the receiver copy pictures.
//
// Every layout, name and size here is read and written by other processes too and is kept
// byte for byte. Object names go to the operating system in their 8-bit form (ToSpoutName).
// Nothing here logs but the bridge and the receiver's refusal of a size the renderer cannot
// take; failures leave the shared objects as they were, and callers try again on a later frame.
// Whatever another process does to a shared object cannot crash this one (Engine/Ipc): an
// object that shrank is refused, and the handles kept across frames open it again.
#pragma once

#include "Engine/Ipc/NamedMutex.h"
#include "Engine/Ipc/SharedMemory.h"
#include "Engine/Ipc/SharedTexture.h"
#include "Engine/Scene/Objects.h"
#include "Engine/Scene/RenderTargetAccess.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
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
    // Mapped, and neither the mapping nor its mutex shrank under it.
    bool IsIntact() const { return Mapping.IsIntact() && (!Mutex.IsOpen() || Mutex.IsIntact()); }
};

// Closes what Memory held, opens (bCreate: or creates, of Size bytes) the mapping of that name
// and opens or creates its mutex, the name followed by "_mutex". False when no view is mapped.
bool OpenSharedMemory(FSpoutSharedMemory& Memory, std::string_view Name, size_t Size, bool bCreate);
// For a handle kept across calls: opens it again when nothing is mapped or it is not intact.
bool KeepSharedMemory(FSpoutSharedMemory& Memory, std::string_view Name, size_t Size, bool bCreate);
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
// there is no such sender, the record is shorter than 280 bytes or shrank while it was read, or
// it claims a side above 16384 pixels.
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
// Writes a pending record under its lock. True when nothing is left pending; a record that
// shrank during the write stays pending.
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
// processes here, so a bridge texture is memory of this process between the renderer and the
// shared texture. The sender's holds the renderer's reads of its frames (the GPU converts each
// to 8-bit sRGB and fences it, so the frame does not wait) and the picture of the last one
// done; the receiver's holds the picture copied out of the sender's texture, which the renderer
// uploads and converts on the GPU. Only the copy between the bridge and the shared texture holds
// the sender's access mutex.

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
    struct FRead {
        std::unique_ptr<Engine::RenderTargets::FPixelRead> Pixels;
        uint64_t FenceValue = 0;
    };
    std::deque<FRead> Reads;               // sender: reads on the GPU, oldest first
    std::vector<uint8_t> Pixels;           // the picture, rows packed, in DxgiFormat
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t DxgiFormat = 0;
    ESpoutPixelFormat PixelFormat = ESpoutPixelFormat::BGRA8;
    bool bSRGB = false;
    uint64_t FenceValue = 0;               // of the last read queued
};
// (Re)creates the bridge for a picture of that size and format, fence at 0; logs and gives
// false when it cannot hold one.
bool CreateBridgeTexture(FSpoutBridgeTexture& Bridge, uint32_t Width, uint32_t Height, uint32_t DxgiFormat,
                         ESpoutPixelFormat PixelFormat, bool bSRGB);
// Harmless when nothing is held.
void ReleaseBridgeTexture(FSpoutBridgeTexture& Bridge);

// Sender: queues the GPU's read of the whole Source into the bridge under the next fence value.
// Refused (false) when their sizes differ, the bridge is not 8-bit or there is no render resource.
bool AddSpoutCopyPass(const std::shared_ptr<UTextureRenderTarget2D>& Source, FSpoutBridgeTexture& Destination);
// Sender: waits at most WaitMs for the oldest read, then takes its picture into the bridge's
// pixels and gives its fence value. False when there is none, it is not done yet (it stays
// queued) or it failed (it is dropped).
bool WaitBridgeFence(FSpoutBridgeTexture& Bridge, uint32_t WaitMs, uint64_t& Value);
// Receiver: uploads the bridge's picture into Destination, which the renderer converts to its
// linear colour. Refused (false, nothing copied) when the two differ in size.
bool AddSpoutCopyPass(const FSpoutBridgeTexture& Source, const std::shared_ptr<UTextureRenderTarget2D>& Destination);

// ----- Sender -----
//
// The game thread queues one frame at a time (SendSpoutFrame); the texture work runs as render
// commands on the state, which lives as long as the sender or a command queued for it. A frame
// goes out once the GPU has read it: at once with a renderer that reads at once, else in the
// time the frame loop would sleep, at the latest with the next frame.

struct FSpoutSenderState {
    FSpoutSenderState() = default;
    FSpoutSenderState(const FSpoutSenderState&) = delete;
    FSpoutSenderState& operator=(const FSpoutSenderState&) = delete;
    ~FSpoutSenderState();

    FSpoutSharedMemory SenderList;            // open while registered
    FSpoutSharedMemory Record;                // this sender's FSpoutTextureInfo
    FSpoutRecordWrite RecordWrite;            // the record, until a write gets its lock
    Engine::Ipc::FNamedMutex AccessMutex;     // name + "_SpoutAccessMutex"
    std::string Name;                         // registered name; empty when idle
    bool bListed = false;                     // Name made it into the sender list
    int32_t Width = 0;
    int32_t Height = 0;
    Engine::Ipc::FSharedTexture SharedTexture;
    uint32_t ShareHandle = 0;
    FSpoutBridgeTexture Bridge;
    bool bFailed = false;                     // setting up failed; no send until the next stop
    bool bPublicationQueued = false;          // a frame on the GPU waits to go out as GPU work
};

struct FSpoutSender {
    FSpoutSender() = default;
    FSpoutSender(const FSpoutSender&) = delete;
    FSpoutSender& operator=(const FSpoutSender&) = delete;
    ~FSpoutSender();   // stops as StopSpoutSender does

    std::shared_ptr<FSpoutSenderState> State = std::make_shared<FSpoutSenderState>();
    bool bActive = false;   // from the first queued send until the next stop
};

// Game thread. Queues the copy of Target into the shared texture published under Name; nothing
// without a target, a name or a render resource.
void SendSpoutFrame(FSpoutSender& Sender, const std::shared_ptr<UTextureRenderTarget2D>& Target, const std::string& Name);
// Game thread. When active: queues the stop that unregisters the name and releases the textures.
void StopSpoutSender(FSpoutSender& Sender);

// Render thread.
void SendOnRenderThread(FSpoutSenderState& State, const std::shared_ptr<UTextureRenderTarget2D>& Source, int32_t Width,
                        int32_t Height, const std::string& Name);
// Makes the shared texture, bridge, record and access mutex for this size and name (names
// compare ignoring case), and makes again what another process shrank; false when setting up
// failed (bFailed is then set).
bool EnsureSenderTexture(FSpoutSenderState& State, int32_t Width, int32_t Height, const std::string& Name);
// Unregisters and releases everything; harmless when idle.
void CloseSender(FSpoutSenderState& State);

// ----- Receiver -----

struct FSpoutReceiverState {
    FSpoutReceiverState() = default;
    FSpoutReceiverState(const FSpoutReceiverState&) = delete;
    FSpoutReceiverState& operator=(const FSpoutReceiverState&) = delete;
    ~FSpoutReceiverState();

    std::string Name;                         // sender whose texture is open; empty when none
    uint32_t ShareHandle = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    Engine::Ipc::FSharedTexture SenderTexture;
    Engine::Ipc::FNamedMutex AccessMutex;     // empty when the sender made none
    FSpoutBridgeTexture Bridge;
    // What the target holds: the sender's frame (its texture's fence) copied into which target
    // at which size, so an unchanged frame is not copied again.
    uint64_t CopiedFence = 0;
    const UTextureRenderTarget2D* CopiedTarget = nullptr;
    int32_t CopiedWidth = 0;
    int32_t CopiedHeight = 0;
};

struct FSpoutReceiver {
    FSpoutReceiver() = default;
    FSpoutReceiver(const FSpoutReceiver&) = delete;
    FSpoutReceiver& operator=(const FSpoutReceiver&) = delete;
    ~FSpoutReceiver();   // queues the stop as StopSpoutReceiver does

    std::shared_ptr<FSpoutReceiverState> State = std::make_shared<FSpoutReceiverState>();
    bool bActive = false;         // while frames are being queued
    bool bRefusedSize = false;    // the record claims a size the renderer cannot take (warned)
};

// Game thread. True when a copy of the sender Name into Target was queued. A target of another
// size than the sender's is resized and nothing is queued this frame; a sender larger than the
// renderer takes is refused with one warning, and Target keeps its last picture.
bool ReceiveSpoutFrame(FSpoutReceiver& Receiver, const std::string& Name,
                       const std::shared_ptr<UTextureRenderTarget2D>& Target);
// Game thread. Queues the release of the sender's texture, whether or not the receiver was active.
void StopSpoutReceiver(FSpoutReceiver& Receiver);

// Render thread.
void ReceiveOnRenderThread(FSpoutReceiverState& State, const std::shared_ptr<UTextureRenderTarget2D>& Target,
                           const std::string& Name, uint32_t ShareHandle, int32_t Width, int32_t Height,
                           uint32_t Format);
// Opens the sender's texture unless it is open already (same name ignoring case, handle and
// size) and intact. The texture must match the record's size, and its format the record's
// (0: any).
bool OpenSenderTexture(FSpoutReceiverState& State, const std::string& Name, uint32_t ShareHandle, int32_t Width,
                       int32_t Height, uint32_t Format);
// Releases the sender's texture, the bridge and the access mutex; harmless twice.
void CloseReceiver(FSpoutReceiverState& State);
