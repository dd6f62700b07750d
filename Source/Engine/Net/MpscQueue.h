// Engine/Net/MpscQueue: hands items from receiver threads to one consumer thread.
//
// TBoundedMpscQueue<T> is lock-free and keeps arrival order: a producer swaps the head in one
// atomic exchange and links the previous head to its node; the one consumer follows the links.
// It holds at most Capacity items (give or take one per producer racing at the bound): Enqueue
// refuses and counts beyond it, so a flood nobody drains cannot grow memory without limit.
// T must be default-constructible and movable.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>

template <class T>
class TBoundedMpscQueue {
public:
    explicit TBoundedMpscQueue(size_t InCapacity) : Cap(InCapacity), Head(&Stub), Tail(&Stub) {}
    ~TBoundedMpscQueue()
    {
        Clear();
        if (Tail != &Stub) {
            delete Tail;   // the last dequeued node serves as the stub
        }
    }
    TBoundedMpscQueue(const TBoundedMpscQueue&) = delete;
    TBoundedMpscQueue& operator=(const TBoundedMpscQueue&) = delete;

    // Any thread. False (counted as dropped) when the queue is full.
    bool Enqueue(T&& Item)
    {
        if (Count.fetch_add(1, std::memory_order_relaxed) >= Cap) {
            Count.fetch_sub(1, std::memory_order_relaxed);
            Dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        FNode* Node = new FNode{{nullptr}, std::move(Item)};
        FNode* Prev = Head.exchange(Node, std::memory_order_acq_rel);
        Prev->Next.store(Node, std::memory_order_release);
        return true;
    }

    // Consumer thread only. False when nothing is queued (or a producer is still linking).
    bool Dequeue(T& Out)
    {
        FNode* Next = Tail->Next.load(std::memory_order_acquire);
        if (!Next) {
            return false;
        }
        Out = std::move(Next->Item);
        Next->Item = T();   // Next is the new stub: free what the item held now
        FNode* Old = Tail;
        Tail = Next;
        if (Old != &Stub) {
            delete Old;
        }
        Count.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }

    // Consumer thread only (or with no producer running): drops every queued item.
    void Clear()
    {
        T Item;
        while (Dequeue(Item)) {
        }
    }

    size_t Capacity() const { return Cap; }
    size_t ApproxSize() const { return Count.load(std::memory_order_relaxed); }
    uint64_t DroppedCount() const { return Dropped.load(std::memory_order_relaxed); }

    // Any thread: true at most once per second, for a caller that has just been refused and
    // wants to log the drops without flooding the log.
    bool ShouldReportDrops()
    {
        const int64_t Now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch()).count();
        int64_t Last = LastReportMs.load(std::memory_order_relaxed);
        return (Last == NeverReported || Now - Last >= 1000) &&
               LastReportMs.compare_exchange_strong(Last, Now, std::memory_order_relaxed);
    }

private:
    struct FNode {
        std::atomic<FNode*> Next;
        T Item;
    };
    static constexpr int64_t NeverReported = INT64_MIN;

    const size_t Cap;
    FNode Stub{{nullptr}, T()};
    alignas(64) std::atomic<FNode*> Head;   // producers
    alignas(64) FNode* Tail;                // consumer; its Next is the oldest item
    std::atomic<size_t> Count{0};
    std::atomic<uint64_t> Dropped{0};
    std::atomic<int64_t> LastReportMs{NeverReported};
};
