#include "Links/VyoSpout.h"

#include "Scene/QivLog.h"

#include "Engine/Core/Strings.h"
#include "Engine/Image/Image.h"
#include "Engine/Scene/RenderTargetAccess.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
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
        const size_t Length = B < 0x80 ? 1 : (B >> 5) == 6 ? 2 : (B >> 4) == 14 ? 3 : (B >> 3) == 30 ? 4 : 0;
        char32_t Cp = Length == 1 ? B : Length == 2 ? (B & 0x1F) : Length == 3 ? (B & 0x0F) : (B & 0x07);
        bool bOk = Length != 0 && I + Length <= Text.size();
        for (size_t K = 1; bOk && K < Length; ++K) {
            const auto C = static_cast<unsigned char>(Text[I + K]);
            bOk = (C & 0xC0) == 0x80;
            Cp = (Cp << 6) | (C & 0x3F);
        }
        static constexpr char32_t MinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
        bOk = bOk && Cp >= MinForLength[Length] && Cp <= 0x10FFFF && !(Cp >= 0xD800 && Cp <= 0xDFFF);
        if (!bOk) {
            Out += u'\uFFFD';
            ++I;
            continue;
        }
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

bool Owned(EMutexLock Result)
{
    return Result == EMutexLock::Locked || Result == EMutexLock::Abandoned;
}

} // namespace

void SetSpoutDescription(FSpoutTextureInfo& Info, std::string_view Text)
{
    std::memset(Info.Description, 0, sizeof(Info.Description));
    const std::u16string Units = ToUtf16(Text);
    const size_t Max = std::size(Info.Description) - 1;
    size_t Count = std::min(Units.size(), Max);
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

std::vector<std::string> WriteSenderNames(FSpoutSharedMemory& Memory, std::vector<std::string> Names)
{
    if (!Memory.View() || Memory.Mapping.IsReadOnly()) {
        return {};
    }
    std::erase(Names, std::string());        // an empty slot would end the list there
    std::sort(Names.begin(), Names.end());   // byte values, letter case kept
    const size_t Slots = std::min(Memory.ViewSize() / SpoutNameSlotSize, SpoutMaxSenders);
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
    std::memcpy(&Info, Record.Data(), sizeof(Info));
    Record.Close();
    if (Info.Width > SpoutMaxTextureSide || Info.Height > SpoutMaxTextureSide) {
        return false;
    }
    ShareHandle = Info.ShareHandle;
    Width = Info.Width;
    Height = Info.Height;
    Format = Info.Format;
    return true;
}

bool UpdateSenderDirectory(FSpoutSharedMemory& SenderList, std::string_view Name, bool bAdd)
{
    // Names are compared in the form the list stores them.
    const std::string Entry = ToSpoutName(Name);
    if (Entry.empty()) {
        return false;
    }
    if (!SenderList.View() && !OpenSharedMemory(SenderList, SpoutSenderNamesName, SpoutSenderNamesSize, true)) {
        return false;
    }
    if (!LockSharedMemory(SenderList)) {
        return false;
    }
    std::vector<std::string> Listed = ReadSenderNames(SenderList);
    const bool bFound = ContainsIgnoreCase(Listed, Entry);
    if (bAdd && !bFound) {
        Listed.push_back(Entry);
        Listed = WriteSenderNames(SenderList, std::move(Listed));
    } else if (!bAdd && bFound) {
        std::erase_if(Listed, [&](const std::string& N) { return Engine::EqualsIgnoreCase(N, Entry); });
        Listed = WriteSenderNames(SenderList, std::move(Listed));
    }
    UnlockSharedMemory(SenderList);

    FSpoutSharedMemory Active;
    if (OpenSharedMemory(Active, SpoutActiveSenderName, SpoutActiveNameSize, true)) {
        if (LockSharedMemory(Active)) {
            const size_t Size = std::min(Active.ViewSize(), SpoutActiveNameSize);
            const std::string Current = SlotText(Active.View(), Size);
            if (bAdd) {
                if (Current.empty() || !ContainsIgnoreCase(Listed, Current)) {
                    WriteSlot(Active.View(), Size, Entry);
                }
            } else if (Engine::EqualsIgnoreCase(Current, Entry)) {
                WriteSlot(Active.View(), Size, Listed.empty() ? std::string() : Listed.front());
            }
            UnlockSharedMemory(Active);
        }
        CloseSharedMemory(Active);
    }
    return true;
}

std::vector<std::string> EnumerateSpoutSenders()
{
    FSpoutSharedMemory List;
    if (!OpenSharedMemory(List, SpoutSenderNamesName, SpoutSenderNamesSize, false) || !LockSharedMemory(List)) {
        return {};
    }
    std::vector<std::string> Names = ReadSenderNames(List);
    UnlockSharedMemory(List);
    CloseSharedMemory(List);
    std::erase_if(Names, [](const std::string& N) {
        uint32_t Handle, Width, Height, Format;
        return !ReadSenderInfo(N, Handle, Width, Height, Format);
    });
    return Names;
}

void SetSenderInfo(FSpoutRecordWrite& Write, const FSpoutTextureInfo& Info)
{
    Write.Info = Info;
    Write.bPending = true;
}

bool WriteSenderInfo(FSpoutSharedMemory& Record, FSpoutRecordWrite& Write)
{
    if (!Write.bPending) {
        return true;
    }
    if (!Record.View() || Record.Mapping.IsReadOnly() || Record.Mapping.Size() < sizeof(FSpoutTextureInfo) ||
        !LockSharedMemory(Record)) {
        return false;
    }
    std::memcpy(Record.View(), &Write.Info, sizeof(FSpoutTextureInfo));
    UnlockSharedMemory(Record);
    Write.bPending = false;
    return true;
}

bool OpenSpoutAccessMutex(Engine::Ipc::FNamedMutex& Mutex, std::string_view SenderName, bool bCreate)
{
    return Mutex.Open(ToSpoutName(SenderName) + SpoutAccessMutexSuffix,
                      bCreate ? EOpenMode::CreateOrOpen : EOpenMode::OpenExisting);
}

bool LockSpoutAccess(Engine::Ipc::FNamedMutex& Mutex)
{
    return !Mutex.IsOpen() || Owned(Mutex.Lock(SpoutAccessLockMs));
}

void UnlockSpoutAccess(Engine::Ipc::FNamedMutex& Mutex)
{
    Mutex.Unlock();
}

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

bool CreateBridgeTexture(FSpoutBridgeTexture& Bridge, uint32_t Width, uint32_t Height, uint32_t DxgiFormat,
                         ESpoutPixelFormat PixelFormat, bool bSRGB)
{
    ReleaseBridgeTexture(Bridge);
    Engine::Ipc::FIpcError Error;
    if (!Bridge.Texture.Create(Width, Height, DxgiFormat, &Error)) {
        ENGINE_LOG(LogVyoSpout, Error, "Spout: CreateCommittedResource 0x%08x", unsigned(Error.Code));
        return false;
    }
    Bridge.PixelFormat = PixelFormat;
    Bridge.bSRGB = bSRGB;
    Bridge.FenceValue = 0;
    return true;
}

void ReleaseBridgeTexture(FSpoutBridgeTexture& Bridge)
{
    Bridge.Texture.Close();
    Bridge.FenceValue = 0;
}

void SignalBridgeFence(FSpoutBridgeTexture& Bridge, uint64_t Value)
{
    Bridge.Texture.Signal(Value);
}

bool WaitBridgeFence(const FSpoutBridgeTexture& Bridge, uint64_t Value)
{
    return Bridge.Texture.Wait(Value, 0);
}

namespace {

// Whole-picture form of Engine::Image::LinearToSrgb8, giving the same byte for every float: the
// floats where its result steps up are found once by bisection, and a table indexed by the
// float's exponent and top mantissa bits gives a start at most two steps below the answer.
class FSrgbEncoder {
public:
    FSrgbEncoder()
    {
        Threshold[0] = -INFINITY;
        for (int Code = 1; Code < 256; ++Code) {
            uint32_t Lo = 0;                               // bits of 0.0f: below Code
            uint32_t Hi = std::bit_cast<uint32_t>(1.f);    // reaches 255
            while (Hi - Lo > 1) {
                const uint32_t Mid = Lo + (Hi - Lo) / 2;
                (Engine::Image::LinearToSrgb8(std::bit_cast<float>(Mid)) >= Code ? Hi : Lo) = Mid;
            }
            Threshold[Code] = std::bit_cast<float>(Hi);
        }
        for (size_t B = 0; B < Start.size(); ++B) {
            Start[B] = Engine::Image::LinearToSrgb8(std::bit_cast<float>(LowBits + uint32_t(B << BucketShift)));
        }
    }

    uint8_t Encode(float V) const
    {
        if (!(V >= Threshold[1])) {   // NaN too
            return 0;
        }
        if (V >= Threshold[255]) {
            return 255;
        }
        int Code = Start[(std::bit_cast<uint32_t>(V) - LowBits) >> BucketShift];
        while (V >= Threshold[Code + 1]) {
            ++Code;
        }
        return uint8_t(Code);
    }

private:
    static constexpr uint32_t LowBits = 0x39800000;   // 2^-12, below the first step
    static constexpr int BucketShift = 16;
    static constexpr size_t Buckets = (0x3F800000 - LowBits) >> BucketShift;   // up to 1.0
    std::array<float, 256> Threshold{};
    std::array<uint8_t, Buckets> Start{};
};

const FSrgbEncoder& SrgbEncoder()
{
    static const FSrgbEncoder Encoder;
    return Encoder;
}

const std::array<float, 256>& SrgbDecodeTable()
{
    static const std::array<float, 256> Table = [] {
        std::array<float, 256> T{};
        for (int I = 0; I < 256; ++I) {
            T[I] = FLinearColor::SRGBToLinear(float(I) / 255.f);
        }
        return T;
    }();
    return Table;
}

uint8_t UnormByte(float V)
{
    return uint8_t((V >= 0.f ? (V <= 1.f ? V : 1.f) : 0.f) * 255.999f);   // NaN fails V >= 0
}

float HalfToFloat(uint16_t H)
{
    const uint32_t Sign = uint32_t(H & 0x8000) << 16;
    const uint32_t Exponent = (H >> 10) & 0x1F;
    const uint32_t Mantissa = H & 0x3FF;
    if (Exponent == 0) {   // zero or subnormal
        const float Magnitude = std::ldexp(float(Mantissa), -24);
        return Sign ? -Magnitude : Magnitude;
    }
    const uint32_t Bits = Exponent == 31 ? (Sign | 0x7F800000 | (Mantissa << 13))
                                         : (Sign | ((Exponent + 112) << 23) | (Mantissa << 13));
    return std::bit_cast<float>(Bits);
}

bool IsEightBit(ESpoutPixelFormat Format)
{
    return Format == ESpoutPixelFormat::BGRA8 || Format == ESpoutPixelFormat::RGBA8;
}

} // namespace

bool AddSpoutCopyPass(const std::shared_ptr<UTextureRenderTarget2D>& Source, FSpoutBridgeTexture& Destination,
                      std::vector<FLinearColor>& Scratch)
{
    const Engine::Ipc::FSharedTexture& To = Destination.Texture;
    // The sender's bridge is 8-bit; nothing else is written into one.
    if (!Source || !To.IsOpen() || !IsEightBit(Destination.PixelFormat) || uint32_t(Source->GetSizeX()) != To.Width() ||
        uint32_t(Source->GetSizeY()) != To.Height() || !Engine::RenderTargets::ReadLinearPixels(Source, Scratch)) {
        return false;
    }
    const FSrgbEncoder& Srgb = SrgbEncoder();
    const bool bBgra = Destination.PixelFormat == ESpoutPixelFormat::BGRA8;
    const bool bSRGB = Destination.bSRGB;
    const uint32_t Width = To.Width();
    for (uint32_t Y = 0; Y < To.Height(); ++Y) {
        const FLinearColor* From = Scratch.data() + size_t(Y) * Width;
        uint8_t* Row = To.Pixels() + size_t(Y) * To.RowPitch();
        for (uint32_t X = 0; X < Width; ++X, Row += 4) {
            const FLinearColor& C = From[X];
            const uint8_t R = bSRGB ? Srgb.Encode(C.R) : UnormByte(C.R);
            const uint8_t G = bSRGB ? Srgb.Encode(C.G) : UnormByte(C.G);
            const uint8_t B = bSRGB ? Srgb.Encode(C.B) : UnormByte(C.B);
            Row[0] = bBgra ? B : R;
            Row[1] = G;
            Row[2] = bBgra ? R : B;
            Row[3] = UnormByte(C.A);
        }
    }
    return true;
}

bool AddSpoutCopyPass(const FSpoutBridgeTexture& Source, const std::shared_ptr<UTextureRenderTarget2D>& Destination,
                      std::vector<FLinearColor>& Scratch)
{
    const Engine::Ipc::FSharedTexture& From = Source.Texture;
    if (!Destination || !From.IsOpen() || uint32_t(Destination->GetSizeX()) != From.Width() ||
        uint32_t(Destination->GetSizeY()) != From.Height() ||
        Engine::Ipc::BytesPerPixel(From.Format()) != (Source.PixelFormat == ESpoutPixelFormat::RGBA32F   ? 16u
                                                      : Source.PixelFormat == ESpoutPixelFormat::RGBA16F ? 8u
                                                                                                         : 4u)) {
        return false;
    }
    const std::array<float, 256>& Srgb = SrgbDecodeTable();
    const auto Unorm8 = [&](uint8_t V) { return Source.bSRGB ? Srgb[V] : float(V) / 255.f; };
    const uint32_t Width = From.Width();
    Scratch.resize(size_t(Width) * From.Height());
    for (uint32_t Y = 0; Y < From.Height(); ++Y) {
        const uint8_t* Row = From.Pixels() + size_t(Y) * From.RowPitch();
        FLinearColor* To = Scratch.data() + size_t(Y) * Width;
        for (uint32_t X = 0; X < Width; ++X) {
            FLinearColor& C = To[X];
            switch (Source.PixelFormat) {
            case ESpoutPixelFormat::BGRA8: {
                const uint8_t* P = Row + size_t(X) * 4;
                C = FLinearColor(Unorm8(P[2]), Unorm8(P[1]), Unorm8(P[0]), float(P[3]) / 255.f);
                break;
            }
            case ESpoutPixelFormat::RGBA8: {
                const uint8_t* P = Row + size_t(X) * 4;
                C = FLinearColor(Unorm8(P[0]), Unorm8(P[1]), Unorm8(P[2]), float(P[3]) / 255.f);
                break;
            }
            case ESpoutPixelFormat::RGB10A2: {
                uint32_t P;
                std::memcpy(&P, Row + size_t(X) * 4, 4);
                C = FLinearColor(float(P & 0x3FF) / 1023.f, float((P >> 10) & 0x3FF) / 1023.f,
                                 float((P >> 20) & 0x3FF) / 1023.f, float(P >> 30) / 3.f);
                break;
            }
            case ESpoutPixelFormat::RGBA16F: {
                uint16_t P[4];
                std::memcpy(P, Row + size_t(X) * 8, 8);
                C = FLinearColor(HalfToFloat(P[0]), HalfToFloat(P[1]), HalfToFloat(P[2]), HalfToFloat(P[3]));
                break;
            }
            case ESpoutPixelFormat::RGBA32F:
                std::memcpy(&C, Row + size_t(X) * 16, 16);
                break;
            }
        }
    }
    return Engine::RenderTargets::WriteLinearPixels(Destination, Scratch);
}
