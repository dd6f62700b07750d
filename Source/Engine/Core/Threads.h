// Engine/Core/Threads: handing work between threads.
//
// TMpscQueue: many threads push, one thread pops; lock-free, bounded; its size counts only
// items that can be popped.
// FTaskPool: worker threads that run posted tasks.
// FGameThreadTasks: tasks posted from any thread and run on the game thread when it pumps.
// ThreadPool() and GameThreadTasks() are the program's own pool and game-thread queue; the frame
// loop pumps GameThreadTasks() once per frame.
#pragma once

#include <concurrentqueue/concurrentqueue.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

template <class T>
class TMpscQueue {
public:
    explicit TMpscQueue(size_t InCapacity = std::numeric_limits<size_t>::max()) : Cap(InCapacity) {}

    // Any thread. False, and the item dropped, when the queue holds Capacity() items already.
    // Items of one producer come out in the order that producer pushed them.
    bool Push(T Item)
    {
        if (Reserved.fetch_add(1, std::memory_order_acq_rel) >= Cap) {
            Reserved.fetch_sub(1, std::memory_order_acq_rel);
            return false;
        }
        if (!Queue.enqueue(std::move(Item))) {
            Reserved.fetch_sub(1, std::memory_order_acq_rel);
            return false;
        }
        // Counted only now that Pop can take it, so a wait on the size never returns early.
        Ready.fetch_add(1, std::memory_order_release);
        return true;
    }

    // The consumer thread only. False when the queue is empty.
    bool Pop(T& Out)
    {
        if (!Queue.try_dequeue(Out)) {
            return false;
        }
        Ready.fetch_sub(1, std::memory_order_acq_rel);
        Reserved.fetch_sub(1, std::memory_order_acq_rel);
        return true;
    }

    // Items that Pop can take now (more may be on their way in).
    size_t ApproxSize() const { return size_t(std::max<ptrdiff_t>(Ready.load(std::memory_order_acquire), 0)); }
    size_t Capacity() const { return Cap; }

private:
    moodycamel::ConcurrentQueue<T> Queue;
    std::atomic<size_t> Reserved{0};   // items in the queue or being pushed, for the bound
    std::atomic<ptrdiff_t> Ready{0};    // pushed whole, less popped; below 0 while Pop overtakes a Push's count
    size_t Cap;
};

class FTaskPool {
public:
    explicit FTaskPool(int Threads);   // at least one worker
    ~FTaskPool();                      // Stop()
    FTaskPool(const FTaskPool&) = delete;
    FTaskPool& operator=(const FTaskPool&) = delete;

    // Any thread. False (the task is not run) once Stop() has begun.
    bool Post(std::function<void()> Task);

    // Runs the tasks already posted, then joins the workers. Idempotent; not from a worker.
    void Stop();

    int ThreadCount() const { return int(Workers.size()); }

private:
    void WorkerLoop();

    std::mutex Mutex;
    std::mutex JoinMutex;
    std::condition_variable Wake;
    std::deque<std::function<void()>> Tasks;
    std::vector<std::thread> Workers;
    bool bStopping = false;
};

class FGameThreadTasks {
public:
    void Post(std::function<void()> Task);   // any thread

    // The game thread: runs the tasks posted before this call, oldest first (tasks they post
    // wait for the next pump). Returns how many ran.
    size_t PumpGameThread();

private:
    std::mutex Mutex;
    std::vector<std::function<void()>> Pending;
};

FTaskPool& ThreadPool();                 // the program's pool (created on first use)
FGameThreadTasks& GameThreadTasks();     // the program's game-thread queue

} // namespace Engine
