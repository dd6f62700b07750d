#include "Control/QivOsc.h"

#include "Scene/QivLog.h"

#include <algorithm>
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

// Strings are read eight bytes at a time: a datagram's addresses are most of its bytes.
constexpr uint64_t LowBytes = 0x0101010101010101ull;
constexpr uint64_t HighBits = 0x8080808080808080ull;

uint64_t LoadWord(const uint8_t* P)
{
    uint64_t W;
    std::memcpy(&W, P, 8);
    return W;
}

// The index of the first zero byte in [From, Length), or Length when there is none.
size_t FindZero(const uint8_t* Data, size_t From, size_t Length)
{
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest of a word");
    size_t I = From;
    for (; I + 8 <= Length; I += 8) {
        const uint64_t W = LoadWord(Data + I);
        // The lowest bit set marks the first zero byte (bits above it may be wrong).
        const uint64_t Zeros = (W - LowBytes) & ~W & HighBits;
        if (Zeros != 0) {
            return I + size_t(std::countr_zero(Zeros) / 8);
        }
    }
    while (I < Length && Data[I] != 0) {
        ++I;
    }
    return I;
}

// Finds the string at Offset: its bytes are [Offset, Offset + OutSize). Moves Offset as
// ReadOscString documents.
[[gnu::always_inline]] inline bool FindOscString(const uint8_t* Data, size_t& Offset, size_t Length, size_t& OutStart,
                                                 size_t& OutSize)
{
    if (Offset >= Length) {
        Offset = Length;
        return false;
    }
    const size_t ZeroAt = FindZero(Data, Offset, Length);
    if (ZeroAt == Length) {
        Offset = Length;
        return false;
    }
    OutStart = Offset;
    OutSize = ZeroAt - Offset;
    Offset = (ZeroAt + 4) & ~size_t(3);
    return true;
}

// Appends the bytes as UTF-8, each maximal ill-formed subsequence replaced by one '?'.
void AppendUtf8(const uint8_t* P, size_t N, std::string& Out)
{
    // Addresses are nearly always ASCII: checked a word at a time and appended whole.
    uint64_t High = 0;
    size_t I = 0;
    for (; I + 8 <= N; I += 8) {
        High |= LoadWord(P + I);
    }
    for (; I < N; ++I) {
        High |= P[I];
    }
    if ((High & HighBits) == 0) {
        Out.append(reinterpret_cast<const char*>(P), N);
        return;
    }
    I = 0;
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

// The address text as the message carries it: UTF-8, and the marker of an int32 value.
void AppendAddress(std::string& Out, const uint8_t* Address, size_t Size, bool bFromInt)
{
    AppendUtf8(Address, Size, Out);
    if (bFromInt) {
        Out += OscIntSuffix;
    }
}

// Where decoded messages go: a list of messages, or a batch with one text for every address.
void AddMessage(std::vector<FOscMessage>& Out, const uint8_t* Address, size_t Size, bool bFromInt, float Value)
{
    FOscMessage& Message = Out.emplace_back();
    Message.Address.reserve(Size + 2);
    AppendAddress(Message.Address, Address, Size, bFromInt);
    Message.Value = Value;
}

void AddMessage(FOscBatch& Out, const uint8_t* Address, size_t Size, bool bFromInt, float Value)
{
    AppendAddress(Out.AddressText(), Address, Size, bFromInt);
    Out.EndMessage(Value);
}

template <class TOut>
void Decode(const uint8_t* Data, size_t Length, TOut& Out, int32_t Depth);

template <class TOut>
void DecodeBundle(const uint8_t* Data, size_t Length, TOut& Out, int32_t Depth)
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
        Decode(Data + Pos + 4, size_t(Size), Out, Depth + 1);
        Pos += 4 + size_t(Size);
        if (Length - Pos < 4) {
            return;
        }
    }
}

template <class TOut>
void Decode(const uint8_t* Data, size_t Length, TOut& Out, int32_t Depth)
{
    if (!Data || Length < 4 || Depth > OscMaxBundleDepth) {
        return;
    }
    if (Length >= 16 && std::memcmp(Data, "#bundle", 7) == 0) {
        DecodeBundle(Data, Length, Out, Depth);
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
    AddMessage(Out, Data + AddressStart, AddressSize, Tag == 'i', Value);
}

// A batch and its parts as the allocator hands them out, beyond the bytes the batch reports.
constexpr size_t BatchOverheadBytes = sizeof(FOscBatch) + 32;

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
    Decode(Data, Length, Out, Depth);
}

void DecodeOscPacket(const uint8_t* Data, size_t Length, FOscBatch& Out, int32_t Depth)
{
    Decode(Data, Length, Out, Depth);
}

void FOscBatch::Add(std::string_view Address, float Value)
{
    Text += Address;
    EndMessage(Value);
}

void FOscBatch::EndMessage(float Value)
{
    Records.push_back({uint32_t(Text.size()), Value});
}

void FOscBatch::Clear()
{
    Records.clear();
    Text.clear();
}

void FOscBatch::Truncate(size_t N)
{
    if (N < Records.size()) {
        Text.resize(N == 0 ? 0 : Records[N - 1].End);
        Records.resize(N);
    }
}

size_t FOscBatch::PrefixBytes(size_t N) const
{
    const size_t TextBytes = N == 0 ? 0 : Records[N - 1].End;
    return BatchOverheadBytes + N * sizeof(FRecord) + TextBytes;
}

size_t FOscQueue::Reserve(const FOscBatch& Batch)
{
    // Message slots first, then bytes for as many of those messages as fit; what the bytes
    // refuse gives its slots back.
    size_t Slots = Reserved.load(std::memory_order_relaxed);
    size_t Fit = 0;
    do {
        Fit = std::min(Batch.Count(), Cap > Slots ? Cap - Slots : 0);
        if (Fit == 0) {
            return 0;
        }
    } while (!Reserved.compare_exchange_weak(Slots, Slots + Fit, std::memory_order_relaxed));

    size_t Held = Bytes.load(std::memory_order_relaxed);
    size_t FitBytes = 0;
    do {
        const size_t Room = CapBytes > Held ? CapBytes - Held : 0;
        FitBytes = Fit;
        while (FitBytes > 0 && Batch.PrefixBytes(FitBytes) > Room) {
            --FitBytes;
        }
        if (FitBytes == 0) {
            break;
        }
    } while (!Bytes.compare_exchange_weak(Held, Held + Batch.PrefixBytes(FitBytes), std::memory_order_relaxed));

    if (FitBytes < Fit) {
        Reserved.fetch_sub(Fit - FitBytes, std::memory_order_relaxed);
    }
    return FitBytes;
}

size_t FOscQueue::Enqueue(FOscBatch&& Batch)
{
    const size_t Count = Batch.Count();
    const size_t Fit = Reserve(Batch);
    if (Fit < Count) {
        Batch.Truncate(Fit);
    }
    const size_t Held = Batch.Bytes();
    if (Fit == 0 || !Batches.Push(std::move(Batch))) {   // Push fails only when memory does
        if (Fit > 0) {
            Reserved.fetch_sub(Fit, std::memory_order_relaxed);
            Bytes.fetch_sub(Held, std::memory_order_relaxed);
        }
        Dropped.fetch_add(Count, std::memory_order_relaxed);
        return 0;
    }
    Dropped.fetch_add(Count - Fit, std::memory_order_relaxed);
    Pushed.fetch_add(Fit, std::memory_order_release);
    return Fit;
}

bool FOscQueue::Enqueue(FOscMessage&& Message)
{
    FOscBatch One;
    One.Add(Message.Address, Message.Value);
    return Enqueue(std::move(One)) == 1;
}

bool FOscQueue::NextBatch()
{
    if (Current.Count() > 0) {
        Reserved.fetch_sub(Current.Count(), std::memory_order_relaxed);
        Bytes.fetch_sub(CurrentBytes, std::memory_order_relaxed);
        Current.Clear();
        CurrentAt = 0;
        CurrentBytes = 0;
    }
    // Batches are never empty, so a popped one has a message to read.
    if (!Batches.Pop(Current)) {
        return false;
    }
    CurrentBytes = Current.Bytes();
    return true;
}

bool FOscQueue::Dequeue(FOscMessage& Out)
{
    FOscMessageView View;
    if (!Next(View)) {
        return false;
    }
    Out.Address.assign(View.Address);
    Out.Value = View.Value;
    return true;
}

void FOscQueue::Clear()
{
    FOscMessageView View;
    while (Next(View)) {
    }
}

size_t FOscQueue::ApproxSize() const
{
    // Taken is read last: a message taken meanwhile makes the answer low, never high.
    const uint64_t In = Pushed.load(std::memory_order_acquire);
    const uint64_t Out = Taken.load(std::memory_order_relaxed);
    return In > Out ? size_t(In - Out) : 0;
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
    // Decoded into a batch that keeps its capacity between datagrams; the queue gets a copy of
    // exactly the size it needs, so what it holds is what it counts.
    thread_local FOscBatch Decoded;
    Decoded.Clear();
    DecodeOscPacket(Datagram.data(), Datagram.size(), Decoded, 0);
    const size_t Count = Decoded.Count();
    if (Count == 0) {
        return;
    }
    if (Queue.Enqueue(FOscBatch(Decoded)) < Count && Queue.ShouldReportDrops()) {
        ENGINE_LOG(LogRezIvir, Warning,
                   "Cola OSC llena (%zu mensajes o %zu KiB): %llu mensajes descartados en total", Queue.Capacity(),
                   Queue.CapacityBytes() / 1024, static_cast<unsigned long long>(Queue.DroppedCount()));
    }
}
