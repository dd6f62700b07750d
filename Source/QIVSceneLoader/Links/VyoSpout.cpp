/*
 * Publishes and discovers Spout senders through named shared memory, and carries their pixels
 * between CPU-side bridge textures and the engine's render targets. A sender enters its name in
 * the shared directory, queues its texture description with SetSenderInfo and stores it with
 * WriteSenderInfo; a receiver lists names, reads a description and picks a bridge format from it.
 * Outgoing pixels are read back asynchronously and collected by WaitBridgeFence, while incoming
 * ones go from the bridge straight to the render target. A bridge must be created before either
 * copy. Shared blocks can disappear while in use, so the code tests them again after touching them
 * and reports failure, leaving the caller to try again.
 */
#include "Links/VyoSpout.h"

#include "Scene/QivLog.h"

#include "Engine/Core/Strings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Engine::Ipc::EMutexLock;
using Engine::Ipc::EOpenMode;

// UTF-8 to UTF-16; every byte that does not start a well-formed sequence becomes U+FFFD.
std::u16string ToUtf16(std::string_view Text)
{
    std::u16string Out;
    size_t I = 0;
    while (I < Text.size()) {
        const auto B = static_cast<unsigned char>(Text[I]);
        // The high bits of the lead byte give the sequence length: 110xxxxx is 2, 1110xxxx is 3,
        // 11110xxx is 4. A stray continuation byte gets 0 and is rejected below.
        const size_t Length = B < 0x80 ? 1 : (B >> 5) == 6 ? 2 : (B >> 4) == 14 ? 3 : (B >> 3) == 30 ? 4 : 0;
        char32_t Cp = Length == 1 ? B : Length == 2 ? (B & 0x1F) : Length == 3 ? (B & 0x0F) : (B & 0x07);
        // The length is checked against the remaining text first, so the loop below cannot read
        // past the end of a truncated sequence.
        bool bOk = Length != 0 && I + Length <= Text.size();
        for (size_t K = 1; bOk && K < Length; ++K) {
            const auto C = static_cast<unsigned char>(Text[I + K]);
            bOk = (C & 0xC0) == 0x80;
            Cp = (Cp << 6) | (C & 0x3F);
        }
        // Rejects overlong forms: C0 80 decodes to 0, below the 0x80 minimum for two bytes. Index
        // 0 is there for the rejected length 0. Encoded surrogates and values above 0x10FFFF are
        // refused too.
        static constexpr char32_t MinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
        bOk = bOk && Cp >= MinForLength[Length] && Cp <= 0x10FFFF && !(Cp >= 0xD800 && Cp <= 0xDFFF);
        if (!bOk) {
            Out += u'\uFFFD';
            // Only one byte is skipped, so a valid character right after a broken lead byte is
            // still decoded.
            ++I;
            continue;
        }
        // Beyond 16 bits a character takes two units: U+1F600 leaves 0xF600 after the subtraction,
        // giving D83D and DE00.
        if (Cp >= 0x10000) {
            Out += char16_t(0xD800 + ((Cp - 0x10000) >> 10));
            Out += char16_t(0xDC00 + ((Cp - 0x10000) & 0x3FF));
        } else {
            Out += char16_t(Cp);
        }
        I += Length;
    }
    return Out;
}

// The text of an 8-bit slot of Size bytes: up to its first NUL, all of it when there is none.
std::string SlotText(const uint8_t* Slot, size_t Size)
{
    const auto* Begin = reinterpret_cast<const char*>(Slot);
    return std::string(Begin, strnlen(Begin, Size));
}

// Zeroes a 256-byte slot and writes Name into it, at most 255 bytes and always NUL-terminated.
void WriteSlot(uint8_t* Slot, size_t SlotSize, const std::string& Name)
{
    std::memset(Slot, 0, SlotSize);
    std::memcpy(Slot, Name.data(), std::min({Name.size(), SlotSize - 1, std::strlen(Name.c_str())}));
}

bool ContainsIgnoreCase(const std::vector<std::string>& Names, std::string_view Name)
{
    return std::any_of(Names.begin(), Names.end(), [&](const std::string& N) { return Engine::EqualsIgnoreCase(N, Name); });
}

// An abandoned mutex counts as owned: its last holder ended without releasing it, yet this caller
// now has it and must unlock it.
bool Owned(EMutexLock Result)
{
    return Result == EMutexLock::Locked || Result == EMutexLock::Abandoned;
}

} // namespace

void SetSpoutDescription(FSpoutTextureInfo& Info, std::string_view Text)
{
    std::memset(Info.Description, 0, sizeof(Info.Description));
    const std::u16string Units = ToUtf16(Text);
    // One unit is kept back for the terminator, which the memset above has already written.
    const size_t Max = std::size(Info.Description) - 1;
    size_t Count = std::min(Units.size(), Max);
    // Applies only when the text was cut: a high surrogate in the last kept place has lost its
    // partner, so it is dropped. A text that fits is copied whole.
    if (Count > 0 && Count < Units.size() && Units[Count - 1] >= 0xD800 && Units[Count - 1] <= 0xDBFF) {
        --Count;   // never half a surrogate pair
    }
    std::copy_n(Units.begin(), Count, Info.Description);
}

std::string ToSpoutName(std::string_view Name)
{
    std::string Out;
    for (const char16_t Unit : ToUtf16(Name.substr(0, Name.find('\0')))) {
        if (Out.size() == SpoutMaxNameLength) {
            break;
        }
        Out += Unit < 128 ? char(Unit) : '?';
    }
    return Out;
}

// Whatever Memory held is closed first, so the same object can be reopened at will. On failure it
// stays closed.
bool OpenSharedMemory(FSpoutSharedMemory& Memory, std::string_view Name, size_t Size, bool bCreate)
{
    CloseSharedMemory(Memory);
    const std::string OsName = ToSpoutName(Name);
    if (!Memory.Mapping.Open(OsName, Size, bCreate ? EOpenMode::CreateOrOpen : EOpenMode::OpenExisting)) {
        return false;
    }
    // Without its mutex the mapping is still used, unlocked.
    Memory.Mutex.Open(OsName + SpoutMutexSuffix, EOpenMode::CreateOrOpen);
    return true;
}

// Reuses an open mapping as long as it is intact; Name, Size and bCreate matter only when it has
// to be opened again. This is how a caller recovers after a block has vanished.
bool KeepSharedMemory(FSpoutSharedMemory& Memory, std::string_view Name, size_t Size, bool bCreate)
{
    return (Memory.View() && Memory.IsIntact()) || OpenSharedMemory(Memory, Name, Size, bCreate);
}

// Succeeds at once when there is no mutex, in line with OpenSharedMemory accepting a mapping
// without one. Otherwise the wait is bounded, and false means the memory must not be touched or
// unlocked.
bool LockSharedMemory(FSpoutSharedMemory& Memory)
{
    return !Memory.Mutex.IsOpen() || Owned(Memory.Mutex.Lock(SpoutSharedMemoryLockMs));
}

void UnlockSharedMemory(FSpoutSharedMemory& Memory)
{
    Memory.Mutex.Unlock();
}

void CloseSharedMemory(FSpoutSharedMemory& Memory)
{
    Memory.Mutex.Close();
    Memory.Mapping.Close();
}

// Takes no lock, so the caller should hold the list's. The names end at the first slot whose first
// byte is zero, and a partial slot at the end of the view is ignored.
std::vector<std::string> ReadSenderNames(const FSpoutSharedMemory& Memory)
{
    std::vector<std::string> Names;
    if (!Memory.View()) {
        return Names;
    }
    const size_t Slots = Memory.ViewSize() / SpoutNameSlotSize;
    for (size_t I = 0; I < Slots; ++I) {
        const uint8_t* Slot = Memory.View() + I * SpoutNameSlotSize;
        if (Slot[0] == 0) {
            break;
        }
        Names.push_back(SlotText(Slot, SpoutNameSlotSize));
    }
    return Names;
}

// Returns the names that went into the list, which may be fewer than were passed in: after
// sorting, those beyond the last slot are dropped. The caller must hold the lock.
std::vector<std::string> WriteSenderNames(FSpoutSharedMemory& Memory, std::vector<std::string> Names)
{
    if (!Memory.View() || Memory.Mapping.IsReadOnly()) {
        return {};
    }
    std::erase(Names, std::string());        // an empty slot would end the list there
    std::sort(Names.begin(), Names.end());   // byte values, letter case kept
    const size_t Slots = std::min(Memory.ViewSize() / SpoutNameSlotSize, SpoutMaxSenders);
    // Clearing the slots first ends a shorter list properly; otherwise names from the previous,
    // longer one would still be read after it.
    std::memset(Memory.View(), 0, Slots * SpoutNameSlotSize);
    Names.resize(std::min(Names.size(), Slots));
    for (size_t I = 0; I < Names.size(); ++I) {
        WriteSlot(Memory.View() + I * SpoutNameSlotSize, SpoutNameSlotSize, Names[I]);
    }
    return Names;
}

bool ReadSenderInfo(std::string_view Name, uint32_t& ShareHandle, uint32_t& Width, uint32_t& Height, uint32_t& Format)
{
    Engine::Ipc::FSharedMemory Record;
    if (!Record.Open(ToSpoutName(Name), 0, EOpenMode::OpenExistingReadOnly) || Record.Size() < sizeof(FSpoutTextureInfo)) {
        return false;
    }
    FSpoutTextureInfo Info;
    // The record is copied out before the intact test, so the values checked and returned come
    // from one local copy rather than from memory another process may change. The output arguments
    // are written only on success.
    std::memcpy(&Info, Record.Data(), sizeof(Info));
    const bool bIntact = Record.IsIntact();
    Record.Close();
    if (!bIntact || Info.Width > SpoutMaxTextureSide || Info.Height > SpoutMaxTextureSide) {
        return false;
    }
    ShareHandle = Info.ShareHandle;
    Width = Info.Width;
    Height = Info.Height;
    Format = Info.Format;
    return true;
}

// Adds or removes a name, then keeps the active sender name valid. The list is unlocked before the
// active name is opened, so the two locks are never held together. The result speaks for the list
// alone: trouble with the active name still returns true.
bool UpdateSenderDirectory(FSpoutSharedMemory& SenderList, std::string_view Name, bool bAdd)
{
    // Names are compared in the form the list stores them.
    const std::string Entry = ToSpoutName(Name);
    if (Entry.empty()) {
        return false;
    }
    if (!KeepSharedMemory(SenderList, SpoutSenderNamesName, SpoutSenderNamesSize, true) || !LockSharedMemory(SenderList)) {
        return false;
    }
    std::vector<std::string> Listed = ReadSenderNames(SenderList);
    const bool bFound = ContainsIgnoreCase(Listed, Entry);
    // A list that shrank while it was read is not written from what was read.
    bool bIntact = SenderList.IsIntact();
    // Nothing is written when the name is already listed on adding, or not listed on removing, so
    // repeated calls leave the list as it is.
    if (bIntact && bAdd && !bFound) {
        Listed.push_back(Entry);
        Listed = WriteSenderNames(SenderList, std::move(Listed));
    } else if (bIntact && !bAdd && bFound) {
        std::erase_if(Listed, [&](const std::string& N) { return Engine::EqualsIgnoreCase(N, Entry); });
        Listed = WriteSenderNames(SenderList, std::move(Listed));
    }
    bIntact = bIntact && SenderList.IsIntact();
    UnlockSharedMemory(SenderList);
    if (!bIntact) {
        return false;   // the next call opens it again
    }

    FSpoutSharedMemory Active;
    if (OpenSharedMemory(Active, SpoutActiveSenderName, SpoutActiveNameSize, true)) {
        if (LockSharedMemory(Active)) {
            const size_t Size = std::min(Active.ViewSize(), SpoutActiveNameSize);
            const std::string Current = SlotText(Active.View(), Size);
            if (!Active.IsIntact()) {
                // Gone under us: nothing to keep valid.
            } else if (bAdd) {
                // A new sender becomes active only if no listed sender is. With "A" listed and
                // active, adding "B" leaves "A" in place.
                if (Current.empty() || !ContainsIgnoreCase(Listed, Current)) {
                    WriteSlot(Active.View(), Size, Entry);
                }
            } else if (Engine::EqualsIgnoreCase(Current, Entry)) {
                // Removing the active sender passes the role to the first name left: taking "B"
                // from "A", "B" and "C" makes "A" active. An empty list clears the slot.
                WriteSlot(Active.View(), Size, Listed.empty() ? std::string() : Listed.front());
            }
            UnlockSharedMemory(Active);
        }
        CloseSharedMemory(Active);
    }
    return true;
}

// Opens the list without creating it, so looking for senders leaves no empty list behind when
// there is none.
std::vector<std::string> EnumerateSpoutSenders()
{
    FSpoutSharedMemory List;
    if (!OpenSharedMemory(List, SpoutSenderNamesName, SpoutSenderNamesSize, false) || !LockSharedMemory(List)) {
        return {};
    }
    std::vector<std::string> Names = ReadSenderNames(List);
    if (!List.IsIntact()) {
        Names.clear();
    }
    UnlockSharedMemory(List);
    CloseSharedMemory(List);
    // Drops names whose description cannot be read, such as those left by a sender that ended
    // without removing its entry. The list is already unlocked, so opening the records does not
    // hold up other programs.
    std::erase_if(Names, [](const std::string& N) {
        uint32_t Handle, Width, Height, Format;
        return !ReadSenderInfo(N, Handle, Width, Height, Format);
    });
    return Names;
}

// Nothing reaches shared memory yet. A second call before WriteSenderInfo replaces the first, so
// only the latest description is stored.
void SetSenderInfo(FSpoutRecordWrite& Write, const FSpoutTextureInfo& Info)
{
    Write.Info = Info;
    Write.bPending = true;
}

// Returns true when nothing is left to write. After a failure bPending stays set, so calling again
// retries the same description.
bool WriteSenderInfo(FSpoutSharedMemory& Record, FSpoutRecordWrite& Write)
{
    if (!Write.bPending) {
        return true;
    }
    // The lock is tried last, so a record refused by the earlier tests never leaves a lock held.
    if (!Record.IsIntact() || Record.Mapping.IsReadOnly() || Record.Mapping.Size() < sizeof(FSpoutTextureInfo) ||
        !LockSharedMemory(Record)) {
        return false;
    }
    std::memcpy(Record.View(), &Write.Info, sizeof(FSpoutTextureInfo));
    // If the record vanished during the copy, the write does not count and stays pending.
    Write.bPending = !Record.IsIntact();
    UnlockSharedMemory(Record);
    return !Write.bPending;
}

bool OpenSpoutAccessMutex(Engine::Ipc::FNamedMutex& Mutex, std::string_view SenderName, bool bCreate)
{
    return Mutex.Open(ToSpoutName(SenderName) + SpoutAccessMutexSuffix,
                      bCreate ? EOpenMode::CreateOrOpen : EOpenMode::OpenExisting);
}

// As with the shared memory lock, a mutex that is not open counts as success, so access then goes
// ahead unsynchronised.
bool LockSpoutAccess(Engine::Ipc::FNamedMutex& Mutex)
{
    return !Mutex.IsOpen() || Owned(Mutex.Lock(SpoutAccessLockMs));
}

void UnlockSpoutAccess(Engine::Ipc::FNamedMutex& Mutex)
{
    Mutex.Unlock();
}

// Maps a sender's format to the typeless member of its family, the engine's matching pixel format
// and the sRGB flag, which is set for the 8-bit formats only. Any format not listed is treated as
// 8-bit BGRA.
FSpoutBridgeFormat PickBridgeFormat(uint32_t SenderFormat)
{
    using namespace Engine::Ipc;
    switch (SenderFormat) {
    case DXGI_FORMAT_R32G32B32A32_TYPELESS:
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        return {DXGI_FORMAT_R32G32B32A32_TYPELESS, ESpoutPixelFormat::RGBA32F, false};
    case DXGI_FORMAT_R16G16B16A16_TYPELESS:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return {DXGI_FORMAT_R16G16B16A16_TYPELESS, ESpoutPixelFormat::RGBA16F, false};
    case DXGI_FORMAT_R10G10B10A2_TYPELESS:
    case DXGI_FORMAT_R10G10B10A2_UNORM:
        return {DXGI_FORMAT_R10G10B10A2_TYPELESS, ESpoutPixelFormat::RGB10A2, false};
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        return {DXGI_FORMAT_R8G8B8A8_TYPELESS, ESpoutPixelFormat::RGBA8, true};
    default:
        return {DXGI_FORMAT_B8G8R8A8_TYPELESS, ESpoutPixelFormat::BGRA8, true};
    }
}

FSpoutDevice& GetSpoutDevice()
{
    static FSpoutDevice Device;
    return Device;
}

// Availability is tested once per device object: bTried makes later calls fail quietly after a
// failure, so the error is logged once even when this is called every frame.
bool EnsureSpoutDevice(FSpoutDevice& Device)
{
    if (Device.bReady) {
        return true;
    }
    if (Device.bTried) {
        return false;
    }
    Device.bTried = true;
    Engine::Ipc::FIpcError Error;
    if (!Engine::Ipc::IsAvailable(&Error)) {
        ENGINE_LOG(LogVyoSpout, Error, "Spout: no se pudo crear el dispositivo D3D11 (0x%08x)", unsigned(Error.Code));
        return false;
    }
    Device.bReady = true;
    ENGINE_LOG(LogVyoSpout, Log, "Spout: dispositivo D3D11 listo (misma placa que Unreal)");
    return true;
}

namespace {

// The engine's side of a bridge format, as it crosses to the renderer.
Engine::RenderTargets::EPixelLayout LayoutOf(ESpoutPixelFormat Format)
{
    using Engine::RenderTargets::EPixelLayout;
    switch (Format) {
    case ESpoutPixelFormat::BGRA8: return EPixelLayout::Bgra8Srgb;
    case ESpoutPixelFormat::RGBA8: return EPixelLayout::Rgba8Srgb;
    case ESpoutPixelFormat::RGB10A2: return EPixelLayout::Rgb10A2;
    case ESpoutPixelFormat::RGBA16F: return EPixelLayout::Rgba16F;
    // The float layout is returned after the switch, so a value outside the enumerators also gets
    // a defined result.
    case ESpoutPixelFormat::RGBA32F: break;
    }
    return EPixelLayout::Rgba32F;
}

} // namespace

// The old bridge is released before the arguments are checked, so a false result leaves it empty.
// Reads still queued on it are dropped.
bool CreateBridgeTexture(FSpoutBridgeTexture& Bridge, uint32_t Width, uint32_t Height, uint32_t DxgiFormat,
                         ESpoutPixelFormat PixelFormat, bool bSRGB)
{
    ReleaseBridgeTexture(Bridge);
    const size_t Bytes = Engine::Ipc::BytesPerPixel(DxgiFormat);
    // The DXGI format and the engine layout must agree on bytes per pixel, because the same buffer
    // is handed over under both descriptions.
    if (Bytes == 0 || Bytes != Engine::RenderTargets::BytesPerPixel(LayoutOf(PixelFormat)) || Width == 0 ||
        Height == 0 || Width > SpoutMaxTextureSide || Height > SpoutMaxTextureSide) {
        ENGINE_LOG(LogVyoSpout, Error, "Spout: CreateCommittedResource 0x%08x", unsigned(EINVAL));
        return false;
    }
    // Rows are packed without padding: 1920 x 1080 at 4 bytes is 8,294,400 bytes. Widening Width
    // first keeps the product out of 32-bit arithmetic.
    Bridge.Pixels.assign(size_t(Width) * Height * Bytes, 0);
    Bridge.Width = Width;
    Bridge.Height = Height;
    Bridge.DxgiFormat = DxgiFormat;
    Bridge.PixelFormat = PixelFormat;
    Bridge.bSRGB = bSRGB;
    return true;
}

// Assigning a fresh object also clears the queued reads and restarts the fence count.
void ReleaseBridgeTexture(FSpoutBridgeTexture& Bridge)
{
    Bridge = FSpoutBridgeTexture{};
}

bool AddSpoutCopyPass(const std::shared_ptr<UTextureRenderTarget2D>& Source, FSpoutBridgeTexture& Destination)
{
    // The sender's bridge is 8-bit BGRA; nothing else is written into one.
    if (!Source || Destination.PixelFormat != ESpoutPixelFormat::BGRA8 || Destination.Pixels.empty() ||
        uint32_t(Source->GetSizeX()) != Destination.Width || uint32_t(Source->GetSizeY()) != Destination.Height) {
        return false;
    }
    auto Read = Engine::RenderTargets::StartSrgb8Read(Source);
    if (!Read) {
        return false;
    }
    // The fence value rises only once a read has started, so refused copies leave no gap in the
    // numbering. The pixels arrive later, through WaitBridgeFence.
    Destination.Reads.push_back({std::move(Read), ++Destination.FenceValue});
    return true;
}

// Completes at most one read per call, oldest first, so Pixels moves forward in the order the
// copies were queued. False means either that the read is not done, with Value untouched, or that
// its pixels could not be copied; in the second case the read is already removed and Value is set.
bool WaitBridgeFence(FSpoutBridgeTexture& Bridge, uint32_t WaitMs, uint64_t& Value)
{
    if (Bridge.Reads.empty() || !Bridge.Reads.front().Pixels->IsDone(WaitMs)) {
        return false;
    }
    FSpoutBridgeTexture::FRead Done = std::move(Bridge.Reads.front());
    Bridge.Reads.pop_front();
    Value = Done.FenceValue;
    return Done.Pixels->CopyTo(Bridge.Pixels);
}

// The receiving direction works at once and queues nothing. Sizes must match exactly, as no
// scaling is done; the bridge's own format tells the renderer how to read the bytes.
bool AddSpoutCopyPass(const FSpoutBridgeTexture& Source, const std::shared_ptr<UTextureRenderTarget2D>& Destination)
{
    if (!Destination || Source.Pixels.empty() || uint32_t(Destination->GetSizeX()) != Source.Width ||
        uint32_t(Destination->GetSizeY()) != Source.Height) {
        return false;
    }
    return Engine::RenderTargets::WritePixels(Destination, Source.Pixels, LayoutOf(Source.PixelFormat));
}
