// Engine/Ipc/SharedTexture: a picture in shared memory that other processes open by a 32-bit
// handle, standing in for a Direct3D 11 texture shared by a legacy DXGI share handle.
//
// - The object is a header (FSharedTextureHeader) followed by Height rows of RowPitch bytes.
//   It lives like FSharedMemory: while any process has it open.
// - Formats are DXGI format numbers, so records that name a format mean the same everywhere.
// - Opening trusts nothing in the header: magic, version, format, size (1 to 16384 a side),
//   pitch and the object's length are all checked.
// - The fence is a counter in the header: the writer signals a value after its copy, the reader
//   waits for that value before reading.
// - Another process may shrink the object at any time: copies say false when it did, before or
//   during the copy, and IsIntact says false from then on; reopen or re-create it.
#pragma once

#include "Engine/Ipc/SharedMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Engine::Ipc {

// The DXGI formats a shared texture can have.
enum EDxgiFormat : uint32_t {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_TYPELESS = 1,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R16G16B16A16_TYPELESS = 9,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R10G10B10A2_TYPELESS = 23,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_B8G8R8A8_TYPELESS = 90,
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
};

uint32_t BytesPerPixel(uint32_t Format);   // 0 for a format not listed above
uint32_t FormatFamily(uint32_t Format);    // the typeless format of its group; 0 when unknown

inline constexpr uint32_t MaxTextureSide = 16384;

// Layout of the object's first bytes; pixels start at PixelOffset.
struct FSharedTextureHeader {
    uint32_t Magic;
    uint32_t Version;
    uint32_t Width;
    uint32_t Height;
    uint32_t Format;
    uint32_t RowPitch;      // bytes from one row to the next
    uint32_t PixelOffset;   // bytes from the object's start to the first row
    uint32_t Reserved;
    std::atomic<uint64_t> Fence;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the fence is shared between processes");

inline constexpr uint32_t SharedTextureMagic = 0x54564951;   // "QIVT"
inline constexpr uint32_t SharedTextureVersion = 1;
inline constexpr uint32_t SharedTexturePixelOffset = 64;

// Whether a header found in an object of ObjectSize bytes describes a usable texture.
bool ValidateTextureHeader(const FSharedTextureHeader& Header, size_t ObjectSize, FIpcError* Error = nullptr);

class FSharedTexture {
public:
    FSharedTexture() = default;
    FSharedTexture(FSharedTexture&& Other) noexcept;
    FSharedTexture& operator=(FSharedTexture&& Other) noexcept;

    // Closes what the handle held, then creates a zero-filled texture under a new handle.
    bool Create(uint32_t Width, uint32_t Height, uint32_t Format, FIpcError* Error = nullptr);
    // Closes what the handle held, then opens another process's (or this one's) texture.
    bool Open(uint32_t Handle, FIpcError* Error = nullptr);
    // Harmless when nothing is open.
    void Close();

    bool IsOpen() const { return Memory.IsOpen(); }
    uint32_t Handle() const { return Handle_; }   // never 0 while open; 0 when closed
    uint32_t Width() const { return Layout.Width; }
    uint32_t Height() const { return Layout.Height; }
    uint32_t Format() const { return Layout.Format; }
    uint32_t RowPitch() const { return Layout.RowPitch; }
    uint8_t* Pixels() const { return IsOpen() ? Memory.Data() + Layout.PixelOffset : nullptr; }
    size_t RowBytes() const { return size_t(Layout.Width) * BytesPerPixel(Layout.Format); }
    bool IsIntact() const { return Memory.IsIntact(); }

    // The whole picture out of or into tightly packed rows (Height x RowBytes bytes). False,
    // with nothing to be used, when the sizes differ or the object shrank.
    bool CopyOut(std::span<uint8_t> To) const;
    bool CopyIn(std::span<const uint8_t> From);

    // Fence: Signal stores the value (after the pixels it orders); Wait gives true once the
    // fence has reached Value, false when TimeoutMs passes first or nothing is open.
    void Signal(uint64_t Value);
    uint64_t FenceValue() const;
    bool Wait(uint64_t Value, uint32_t TimeoutMs) const;

private:
    FSharedTextureHeader* Header() const;

    // The geometry checked at open, kept here so a header changed later cannot widen access.
    struct FLayout {
        uint32_t Width = 0;
        uint32_t Height = 0;
        uint32_t Format = 0;
        uint32_t RowPitch = 0;
        uint32_t PixelOffset = 0;
    };

    FSharedMemory Memory;
    uint32_t Handle_ = 0;
    FLayout Layout;
};

// Copies every row of Source into Destination. Refused (false) when either is closed or shrank,
// or their sizes differ, or their formats are of different groups.
bool CopyTexture(const FSharedTexture& Source, FSharedTexture& Destination);

} // namespace Engine::Ipc
