#include "Control/QivOsc.h"

#include "Scene/QivLog.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

uint32_t ReadBE32(const uint8_t* P)
{
    return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | uint32_t(P[3]);
}

uint64_t ReadBE64(const uint8_t* P)
{
    return (uint64_t(ReadBE32(P)) << 32) | ReadBE32(P + 4);
}

// Finds the string at Offset: its bytes are [Offset, Offset + OutSize). Moves Offset as
// ReadOscString documents.
bool FindOscString(const uint8_t* Data, size_t& Offset, size_t Length, size_t& OutStart, size_t& OutSize)
{
    if (Offset >= Length) {
        Offset = Length;
        return false;
    }
    const void* Zero = std::memchr(Data + Offset, 0, Length - Offset);
    if (!Zero) {
        Offset = Length;
        return false;
    }
    const size_t ZeroAt = size_t(static_cast<const uint8_t*>(Zero) - Data);
    OutStart = Offset;
    OutSize = ZeroAt - Offset;
    Offset = (ZeroAt + 4) & ~size_t(3);
    return true;
}

// Appends the bytes as UTF-8, each maximal ill-formed subsequence replaced by one '?'.
void AppendUtf8(const uint8_t* P, size_t N, std::string& Out)
{
    size_t I = 0;
    while (I < N) {
        if (P[I] < 0x80) {
            size_t End = I + 1;
            while (End < N && P[End] < 0x80) {
                ++End;
            }
            Out.append(reinterpret_cast<const char*>(P + I), End - I);
            I = End;
            continue;
        }
        const uint8_t C = P[I];
        size_t Len = 0;
        uint8_t Lo = 0x80, Hi = 0xBF;   // range of the second byte (excludes overlongs and surrogates)
        if (C >= 0xC2 && C <= 0xDF) {
            Len = 2;
        } else if (C == 0xE0) {
            Len = 3, Lo = 0xA0;
        } else if (C == 0xED) {
            Len = 3, Hi = 0x9F;
        } else if (C >= 0xE1 && C <= 0xEF) {
            Len = 3;
        } else if (C == 0xF0) {
            Len = 4, Lo = 0x90;
        } else if (C >= 0xF1 && C <= 0xF3) {
            Len = 4;
        } else if (C == 0xF4) {
            Len = 4, Hi = 0x8F;
        } else {
            Out.push_back('?');
            ++I;
            continue;
        }
        size_t K = 1;
        while (K < Len && I + K < N) {
            const uint8_t B = P[I + K];
            if (B < (K == 1 ? Lo : 0x80) || B > (K == 1 ? Hi : 0xBF)) {
                break;
            }
            ++K;
        }
        if (K == Len) {
            Out.append(reinterpret_cast<const char*>(P + I), Len);
        } else {
            Out.push_back('?');
        }
        I += K;
    }
}

void DecodeOscBundle(const uint8_t* Data, size_t Length, std::vector<FOscMessage>& Out, int32_t Depth)
{
    if (Length < 20) {
        return;
    }
    // "#bundle", 8-byte time tag (unused), then size-prefixed elements. Length - Pos >= 4 holds
    // at the top of every round.
    size_t Pos = 16;
    for (;;) {
        const int32_t Size = int32_t(ReadBE32(Data + Pos));
        if (Size <= 0 || size_t(Size) > Length - Pos - 4) {
            return;
        }
        DecodeOscPacket(Data + Pos + 4, size_t(Size), Out, Depth + 1);
        Pos += 4 + size_t(Size);
        if (Length - Pos < 4) {
            return;
        }
    }
}

// The first argument as a finite float, or false.
bool ReadFirstArgument(const uint8_t* Data, size_t Offset, size_t Length, char Tag, float& OutValue)
{
    switch (Tag) {
    case 'f':
        if (Offset > Length || Length - Offset < 4) {
            return false;
        }
        OutValue = std::bit_cast<float>(ReadBE32(Data + Offset));
        return std::isfinite(OutValue);
    case 'd': {
        if (Offset > Length || Length - Offset < 8) {
            return false;
        }
        const double Value = std::bit_cast<double>(ReadBE64(Data + Offset));
        if (!(std::fabs(Value) <= double(FLT_MAX))) {
            return false;   // NaN, infinite or beyond a float
        }
        OutValue = float(Value);
        return true;
    }
    case 'i':
        if (Offset > Length || Length - Offset < 4) {
            return false;
        }
        OutValue = float(int32_t(ReadBE32(Data + Offset)));
        return true;
    case 'T':
        OutValue = 1.0f;
        return true;
    case 'F':
        OutValue = 0.0f;
        return true;
    default:
        return false;
    }
}

} // namespace

bool ReadOscString(const uint8_t* Data, size_t& Offset, size_t Length, std::string& Out)
{
    size_t Start = 0, Size = 0;
    if (!FindOscString(Data, Offset, Length, Start, Size)) {
        return false;
    }
    Out.clear();
    AppendUtf8(Data + Start, Size, Out);
    return true;
}

void DecodeOscPacket(const uint8_t* Data, size_t Length, std::vector<FOscMessage>& Out, int32_t Depth)
{
    if (!Data || Length < 4 || Depth > OscMaxBundleDepth) {
        return;
    }
    if (Length >= 16 && std::memcmp(Data, "#bundle", 7) == 0) {
        DecodeOscBundle(Data, Length, Out, Depth);
        return;
    }
    if (Data[0] != '/') {
        return;
    }
    size_t Offset = 0;
    size_t AddressStart = 0, AddressSize = 0, TagsStart = 0, TagsSize = 0;
    if (!FindOscString(Data, Offset, Length, AddressStart, AddressSize) ||
        !FindOscString(Data, Offset, Length, TagsStart, TagsSize)) {
        return;
    }
    if (TagsSize < 2 || Data[TagsStart] != ',') {
        return;
    }
    const char Tag = char(Data[TagsStart + 1]);
    float Value = 0.0f;
    if (!ReadFirstArgument(Data, Offset, Length, Tag, Value)) {
        return;
    }
    FOscMessage& Message = Out.emplace_back();
    Message.Address.reserve(AddressSize + 2);
    AppendUtf8(Data + AddressStart, AddressSize, Message.Address);
    if (Tag == 'i') {
        Message.Address += OscIntSuffix;
    }
    Message.Value = Value;
}

bool FOscQueue::Enqueue(FOscMessage&& Message)
{
    if (Items.Push(std::move(Message))) {
        return true;
    }
    Dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void FOscQueue::Clear()
{
    FOscMessage Message;
    while (Items.Pop(Message)) {
    }
}

bool FOscQueue::ShouldReportDrops()
{
    const int64_t Now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    int64_t Last = LastReportMs.load(std::memory_order_relaxed);
    return (Last == INT64_MIN || Now - Last >= 1000) &&
           LastReportMs.compare_exchange_strong(Last, Now, std::memory_order_relaxed);
}

void EnqueueOscDatagram(std::span<const uint8_t> Datagram, FOscQueue& Queue)
{
    thread_local std::vector<FOscMessage> Decoded;   // keeps its capacity between datagrams
    Decoded.clear();
    DecodeOscPacket(Datagram.data(), Datagram.size(), Decoded, 0);
    bool bDropped = false;
    for (FOscMessage& Message : Decoded) {
        bDropped |= !Queue.Enqueue(std::move(Message));
    }
    Decoded.clear();
    if (bDropped && Queue.ShouldReportDrops()) {
        ENGINE_LOG(LogRezIvir, Warning, "Cola OSC llena (%zu mensajes): %llu mensajes descartados en total",
                   Queue.Capacity(), static_cast<unsigned long long>(Queue.DroppedCount()));
    }
}
