// OSC input: the decoder that turns one UDP datagram into messages, and the bounded queue that
// carries them from the receiver thread to the game thread.
//
// Accepted: OSC 1.0 messages whose first argument is f, d, i, T or F (further arguments are
// ignored; any other first tag yields nothing), and bundles nested up to eight deep (time tags
// ignored, every element delivered at once). Numbers are big-endian. Damage ends decoding: the
// messages decoded before it are kept. A value that is not a finite float yields nothing.
#pragma once

#include "Engine/Core/Threads.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct FOscMessage {
    std::string Address;   // as received, UTF-8 ("?" for invalid bytes); "#i" appended for an int32 value
    float Value = 0.0f;    // the first argument
};

// A queued message as the game thread reads it; the address lives in the queue.
struct FOscMessageView {
    std::string_view Address;
    float Value = 0.0f;
};

// The messages of one datagram: their addresses back to back in one text, one record each, so a
// bundle costs two allocations however many messages it holds.
class FOscBatch {
public:
    size_t Count() const { return Records.size(); }
    FOscMessageView operator[](size_t I) const
    {
        const size_t Begin = I == 0 ? 0 : Records[I - 1].End;
        return {std::string_view(Text.data() + Begin, Records[I].End - Begin), Records[I].Value};
    }
    void Add(std::string_view Address, float Value);
    void Clear();
    void Truncate(size_t N);   // keeps the first N messages

    // What the first N messages cost in the queue: their addresses, their records and the batch.
    size_t PrefixBytes(size_t N) const;
    size_t Bytes() const { return PrefixBytes(Count()); }

    // The decoder writes an address straight onto the text, then ends the message with its value.
    std::string& AddressText() { return Text; }
    void EndMessage(float Value);

private:
    struct FRecord {
        uint32_t End;   // the address is Text[previous End, End)
        float Value;
    };
    std::vector<FRecord> Records;
    std::string Text;
};

// Appended to the address of a message whose value came from an int32 argument.
inline constexpr const char* OscIntSuffix = "#i";
// Bundles deeper than this below the datagram are dropped.
inline constexpr int32_t OscMaxBundleDepth = 8;

// Decodes one packet (Depth 0 for a whole datagram, +1 per bundle level), appending its messages.
void DecodeOscPacket(const uint8_t* Data, size_t Length, std::vector<FOscMessage>& Out, int32_t Depth = 0);
void DecodeOscPacket(const uint8_t* Data, size_t Length, FOscBatch& Out, int32_t Depth = 0);

// Reads the zero-terminated string at Offset and moves Offset to the next multiple of 4 after the
// zero (which may lie past Length when the padding is missing). Without a zero before Length:
// false, Out unchanged and Offset at Length.
bool ReadOscString(const uint8_t* Data, size_t& Offset, size_t Length, std::string& Out);

// The receiver socket and thread.
inline constexpr const char* OscSocketDescription = "QivOscSocket";
inline constexpr const char* OscReceiverThreadName = "QivOscReceiver";
inline constexpr std::chrono::milliseconds OscReceiverWaitTime{2};
inline constexpr size_t OscReceiveBufferBytes = 2 * 1024 * 1024;

// Sixteen frames of the game thread's per-frame budget; beyond it a flood is dropped.
inline constexpr size_t OscQueueCapacity = 65536;
// What the queued messages may hold in memory: far above any real burst (65536 messages of 200-byte
// addresses fit), so only a flood of long addresses meets it.
inline constexpr size_t OscQueueCapacityBytes = 16 * 1024 * 1024;

// Decoded messages from the receiver threads to the game thread, in arrival order per producer.
// Bounded by messages and by bytes so a flood nobody drains cannot grow memory; refused messages
// are counted.
class FOscQueue {
public:
    explicit FOscQueue(size_t InCapacity = OscQueueCapacity, size_t InCapacityBytes = OscQueueCapacityBytes)
        : Cap(InCapacity), CapBytes(InCapacityBytes) {}

    // Any thread. Queues the batch's messages in order, as many as both bounds leave room for; the
    // rest are refused and counted. Returns how many were queued.
    size_t Enqueue(FOscBatch&& Batch);
    bool Enqueue(FOscMessage&& Message);   // false (counted) when full

    // Game thread only. The next message. Its address lives in the queue until a Next, Dequeue or
    // Clear moves on to the next batch; NextKeepsViews says whether the next call will.
    bool Next(FOscMessageView& Out)
    {
        if (CurrentAt == Current.Count() && !NextBatch()) {
            return false;
        }
        Out = Current[CurrentAt++];
        Taken.store(Taken.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    bool Dequeue(FOscMessage& Out);        // the same, copied out
    // Whether the next Next reads on in the batch of the addresses taken so far.
    bool NextKeepsViews() const { return CurrentAt < Current.Count(); }
    void Clear();                          // game thread, no producer running

    size_t Capacity() const { return Cap; }
    size_t CapacityBytes() const { return CapBytes; }
    // Messages queued and not taken yet; a message counts once it can be taken.
    size_t ApproxSize() const;
    size_t ApproxBytes() const { return Bytes.load(std::memory_order_relaxed); }   // held, the batch being read included
    uint64_t DroppedCount() const { return Dropped.load(std::memory_order_relaxed); }
    // True at most once a second, for a producer that was just refused and logs the drops.
    bool ShouldReportDrops();

private:
    size_t Reserve(const FOscBatch& Batch);   // how many of its messages fit, their room taken
    bool NextBatch();   // the batch read to its end goes, the next comes; false when none

    Engine::TMpscQueue<FOscBatch> Batches;   // unbounded: the bounds are kept here
    const size_t Cap;
    const size_t CapBytes;
    std::atomic<size_t> Reserved{0};   // messages admitted and not yet read to the end of their batch
    std::atomic<size_t> Bytes{0};      // what those hold
    std::atomic<uint64_t> Pushed{0};   // messages ever queued, counted once they can be taken
    std::atomic<uint64_t> Taken{0};    // messages ever taken; written by the consumer only
    std::atomic<uint64_t> Dropped{0};
    std::atomic<int64_t> LastReportMs{INT64_MIN};

    // The consumer's batch being read.
    FOscBatch Current;
    size_t CurrentAt = 0;
    size_t CurrentBytes = 0;
};

// Receiver thread: decodes the datagram and queues its messages in order. Messages the full queue
// refuses are dropped, with at most one warning a second giving the total dropped so far.
void EnqueueOscDatagram(std::span<const uint8_t> Datagram, FOscQueue& Queue);
