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
#include <vector>

struct FOscMessage {
    std::string Address;   // as received, UTF-8 ("?" for invalid bytes); "#i" appended for an int32 value
    float Value = 0.0f;    // the first argument
};

// Appended to the address of a message whose value came from an int32 argument.
inline constexpr const char* OscIntSuffix = "#i";
// Bundles deeper than this below the datagram are dropped.
inline constexpr int32_t OscMaxBundleDepth = 8;

// Decodes one packet (Depth 0 for a whole datagram, +1 per bundle level), appending its messages.
void DecodeOscPacket(const uint8_t* Data, size_t Length, std::vector<FOscMessage>& Out, int32_t Depth = 0);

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

// Decoded messages from the receiver thread to the game thread, in arrival order (one producer).
// Bounded so a flood nobody drains cannot grow memory; refused messages are counted.
class FOscQueue {
public:
    explicit FOscQueue(size_t InCapacity = OscQueueCapacity) : Items(InCapacity) {}

    bool Enqueue(FOscMessage&& Message);   // any thread; false (counted) when full
    bool Dequeue(FOscMessage& Out) { return Items.Pop(Out); }   // game thread only
    void Clear();                          // game thread, no producer running

    size_t Capacity() const { return Items.Capacity(); }
    size_t ApproxSize() const { return Items.ApproxSize(); }
    uint64_t DroppedCount() const { return Dropped.load(std::memory_order_relaxed); }
    // True at most once a second, for a producer that was just refused and logs the drops.
    bool ShouldReportDrops();

private:
    Engine::TMpscQueue<FOscMessage> Items;
    std::atomic<uint64_t> Dropped{0};
    std::atomic<int64_t> LastReportMs{INT64_MIN};
};

// Receiver thread: decodes the datagram and queues its messages in order. Messages the full queue
// refuses are dropped, with at most one warning a second giving the total dropped so far.
void EnqueueOscDatagram(std::span<const uint8_t> Datagram, FOscQueue& Queue);
