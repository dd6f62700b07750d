/*
 * Publishes a texture's pixels to other processes through a shared-memory object whose name is
 * derived from a random 32-bit handle. The creator writes a header in front of the pixels; an
 * opener checks a private copy of that header and from then on works from the layout cached in the
 * handle, not from the shared fields. Copies go row by row between the two pitches and test the
 * mapping before and after. The fence in the header is read and written in place, so a writer
 * finishes its pixels, then calls Signal, and a reader calls Wait before it copies.
 */
#include "Engine/Ipc/SharedTexture.h"

#include "Engine/Ipc/IpcInternal.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <utility>

namespace Engine::Ipc {

namespace {

// Family is the typeless format of a group whose members have the same pixel size, so two formats
// of one family can be copied byte for byte.
struct FFormatInfo {
    uint32_t Format;
    uint32_t Family;
    uint32_t Bytes;
};

constexpr FFormatInfo Formats[] = {
    {DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_TYPELESS, 16},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_TYPELESS, 16},
    {DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_TYPELESS, 8},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_TYPELESS, 8},
    {DXGI_FORMAT_R10G10B10A2_TYPELESS, DXGI_FORMAT_R10G10B10A2_TYPELESS, 4},
    {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_TYPELESS, 4},
    {DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_TYPELESS, 4},
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_TYPELESS, 4},
    {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_TYPELESS, 4},
    {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_TYPELESS, 4},
    {DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_TYPELESS, 4},
    {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_TYPELESS, 4},
};

const FFormatInfo* FindFormat(uint32_t Format)
{
    for (const FFormatInfo& Info : Formats) {
        if (Info.Format == Format) {
            return &Info;
        }
    }
    return nullptr;
}

// Create and Open both build the object name here, so one handle always maps to one name: 0x1a2b
// gives "00001a2b".
std::string HandleName(uint32_t Handle)
{
    char Text[16];
    std::snprintf(Text, sizeof(Text), "%08x", Handle);
    return Text;
}

} // namespace

uint32_t BytesPerPixel(uint32_t Format)
{
    const FFormatInfo* Info = FindFormat(Format);
    return Info ? Info->Bytes : 0;
}

// Unknown formats yield 0 and would therefore compare equal to each other; Create and Open refuse
// such formats before a texture exists.
uint32_t FormatFamily(uint32_t Format)
{
    const FFormatInfo* Info = FindFormat(Format);
    return Info ? Info->Family : 0;
}

bool ValidateTextureHeader(const FSharedTextureHeader& Header, size_t ObjectSize, FIpcError* Error)
{
    // Must come first: Open passes a zeroed header when the object is too short to copy one from.
    if (ObjectSize < sizeof(FSharedTextureHeader)) {
        return Detail::Fail(Error, EINVAL, "texture object shorter than its header");
    }
    if (Header.Magic != SharedTextureMagic || Header.Version != SharedTextureVersion) {
        return Detail::Fail(Error, EINVAL, "not a shared texture");
    }
    if (Header.Width == 0 || Header.Height == 0 || Header.Width > MaxTextureSide || Header.Height > MaxTextureSide) {
        return Detail::Fail(Error, EINVAL, "texture size out of range");
    }
    const uint32_t Bytes = BytesPerPixel(Header.Format);
    if (Bytes == 0) {
        return Detail::Fail(Error, EINVAL, "unknown texture format");
    }
    // A pitch may exceed the packed row but not fall below it: 100 pixels of 4 bytes need at least
    // 400. The pixels must also start behind the header, or writing them would overwrite the
    // fence.
    if (uint64_t(Header.RowPitch) < uint64_t(Header.Width) * Bytes || Header.PixelOffset < sizeof(FSharedTextureHeader)) {
        return Detail::Fail(Error, EINVAL, "texture rows overlap");
    }
    // Widened to 64 bits because 1024 rows of pitch 4194304 make 4294967296 bytes, which would
    // wrap to 0 in 32 bits and pass.
    if (uint64_t(Header.PixelOffset) + uint64_t(Header.Height) * Header.RowPitch > ObjectSize) {
        return Detail::Fail(Error, EINVAL, "texture object shorter than its pixels");
    }
    return true;
}

FSharedTexture::FSharedTexture(FSharedTexture&& Other) noexcept
{
    *this = std::move(Other);
}

FSharedTexture& FSharedTexture::operator=(FSharedTexture&& Other) noexcept
{
    if (this != &Other) {
        Close();
        Memory = std::move(Other.Memory);
        Handle_ = std::exchange(Other.Handle_, 0);
        Layout = std::exchange(Other.Layout, {});
    }
    return *this;
}

// Null when nothing is open or the object has shrunk, so callers test the result each time.
FSharedTextureHeader* FSharedTexture::Header() const
{
    return Memory.IsIntact() ? reinterpret_cast<FSharedTextureHeader*>(Memory.Data()) : nullptr;
}

bool FSharedTexture::Create(uint32_t Width, uint32_t Height, uint32_t Format, FIpcError* Error)
{
    Close();
    const uint32_t Bytes = BytesPerPixel(Format);
    if (Bytes == 0) {
        return Detail::Fail(Error, EINVAL, "unknown texture format");
    }
    if (Width == 0 || Height == 0 || Width > MaxTextureSide || Height > MaxTextureSide) {
        return Detail::Fail(Error, EINVAL, "texture size out of range");
    }
    const uint32_t Pitch = Width * Bytes;
    // Rows are packed without padding: 1920 x 1080 at 4 bytes gives a pitch of 7680 and 8294400
    // pixel bytes after the offset.
    const size_t Size = SharedTexturePixelOffset + size_t(Height) * Pitch;
    // Runs inside OpenKind while the name's guard is held, so another opener finds the header
    // complete.
    const FOnCreate Init = [&](uint8_t* Data, size_t) {
        auto* H = new (Data) FSharedTextureHeader{};
        H->Magic = SharedTextureMagic;
        H->Version = SharedTextureVersion;
        H->Width = Width;
        H->Height = Height;
        H->Format = Format;
        H->RowPitch = Pitch;
        H->PixelOffset = SharedTexturePixelOffset;
        H->Fence.store(0, std::memory_order_release);
    };
    // One generator per thread, so concurrent Create calls need no lock.
    thread_local std::mt19937 Random{std::random_device{}()};
    for (int Attempt = 0; Attempt < 32; ++Attempt) {
        const uint32_t Candidate = static_cast<uint32_t>(Random());
        // 0 stands for "no texture" and is refused by Open; drawing it still uses up one attempt.
        if (Candidate == 0) {
            continue;
        }
        if (!Memory.OpenKind('t', HandleName(Candidate), Size, EOpenMode::CreateOrOpen, Error, Init)) {
            return false;
        }
        // CreateOrOpen also succeeds on an existing object, so only WasCreated tells that the
        // handle is ours.
        if (Memory.WasCreated()) {
            Handle_ = Candidate;
            Layout = {Width, Height, Format, Pitch, SharedTexturePixelOffset};
            return true;
        }
        Memory.Close();   // that handle is taken by a live texture; draw another
    }
    return Detail::Fail(Error, EEXIST, "no free texture handle");
}

bool FSharedTexture::Open(uint32_t Handle, FIpcError* Error)
{
    Close();
    if (Handle == 0) {
        return Detail::Fail(Error, EINVAL, "texture handle 0");
    }
    if (!Memory.OpenKind('t', HandleName(Handle), 0, EOpenMode::OpenExisting, Error, {})) {
        return false;
    }
    // One copy of the header is checked and used, whatever the object says afterwards.
    FSharedTextureHeader Copy{};
    if (Memory.Size() >= sizeof(FSharedTextureHeader)) {
        // Stops short of the fence, which other processes may be changing and which is only
        // accessed atomically.
        std::memcpy(static_cast<void*>(&Copy), Memory.Data(), offsetof(FSharedTextureHeader, Fence));
    }
    if (!ValidateTextureHeader(Copy, Memory.Size(), Error)) {
        Memory.Close();
        return false;
    }
    Handle_ = Handle;
    Layout = {Copy.Width, Copy.Height, Copy.Format, Copy.RowPitch, Copy.PixelOffset};
    return true;
}

void FSharedTexture::Close()
{
    Memory.Close();
    Handle_ = 0;
    Layout = {};
}

// The release store pairs with the acquire load in Wait and FenceValue: whoever sees Value also
// sees the pixels written before it. The value is stored as given, so a smaller one moves the
// fence back.
void FSharedTexture::Signal(uint64_t Value)
{
    if (FSharedTextureHeader* H = Header()) {
        H->Fence.store(Value, std::memory_order_release);
    }
}

uint64_t FSharedTexture::FenceValue() const
{
    const FSharedTextureHeader* H = Header();
    return H ? H->Fence.load(std::memory_order_acquire) : 0;
}

bool FSharedTexture::Wait(uint64_t Value, uint32_t TimeoutMs) const
{
    const FSharedTextureHeader* H = Header();
    if (!H) {
        return false;
    }
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (int Spin = 0;; ++Spin) {
        // Tested before the deadline, so a timeout of 0 still checks the fence once.
        if (H->Fence.load(std::memory_order_acquire) >= Value) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= Deadline) {
            return false;
        }
        // Yields for the first 64 rounds to catch a quick signal, then sleeps 100 microseconds a
        // round to spare the processor.
        if (Spin < 64) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
}

namespace {

// Rows of RowBytes from one row pitch to another.
template <typename FFrom, typename FTo>
void CopyRows(FFrom* From, size_t FromPitch, FTo* To, size_t ToPitch, size_t RowBytes, uint32_t Rows)
{
    // With both sides packed, the rows are contiguous and one copy does them all.
    if (FromPitch == RowBytes && ToPitch == RowBytes) {
        std::memcpy(To, From, RowBytes * Rows);
        return;
    }
    // Padding is neither read nor written. With 400-byte rows, a source pitch of 512 and a packed
    // target, row 2 goes from offset 1024 to offset 800.
    for (uint32_t Row = 0; Row < Rows; ++Row) {
        std::memcpy(To + size_t(Row) * ToPitch, From + size_t(Row) * FromPitch, RowBytes);
    }
}

} // namespace

bool FSharedTexture::CopyOut(std::span<uint8_t> To) const
{
    if (!Memory.IsIntact() || To.size() != RowBytes() * Layout.Height) {
        return false;
    }
    CopyRows(Pixels(), Layout.RowPitch, To.data(), RowBytes(), RowBytes(), Layout.Height);
    // A shrink during the copy makes the lost part read as zeros; false then means To has been
    // overwritten but its contents don't count.
    return Memory.IsIntact();
}

bool FSharedTexture::CopyIn(std::span<const uint8_t> From)
{
    if (!Memory.IsIntact() || Memory.IsReadOnly() || From.size() != RowBytes() * Layout.Height) {
        return false;
    }
    CopyRows(From.data(), RowBytes(), Pixels(), Layout.RowPitch, RowBytes(), Layout.Height);
    return Memory.IsIntact();
}

bool CopyTexture(const FSharedTexture& Source, FSharedTexture& Destination)
{
    // Equal width and family imply equal row bytes, so the source's row size fits the destination
    // too. UNORM to UNORM_SRGB of one family passes as a raw copy, while R8G8B8A8 to B8G8R8A8 is
    // refused although both take 4 bytes.
    if (!Source.IsIntact() || !Destination.IsIntact() || Source.Width() != Destination.Width() ||
        Source.Height() != Destination.Height() || FormatFamily(Source.Format()) != FormatFamily(Destination.Format())) {
        return false;
    }
    const uint8_t* From = Source.Pixels();
    uint8_t* To = Destination.Pixels();
    // The same texture on both sides is already equal to itself, and memcpy must not be given
    // overlapping ranges.
    if (From == To) {
        return true;
    }
    CopyRows(From, Source.RowPitch(), To, Destination.RowPitch(), Source.RowBytes(), Source.Height());
    return Source.IsIntact() && Destination.IsIntact();
}

} // namespace Engine::Ipc
