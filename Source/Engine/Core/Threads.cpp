/*
 * Moves work between threads through two mutex-guarded queues. Pool workers sleep on a condition
 * variable, take tasks from the front and run them unlocked, while game-thread tasks gather in a
 * vector that the pump swaps out whole. Both run their tasks through RunGuarded, so an exception
 * ends as a log line.
 */
#include "Engine/Core/Threads.h"

#include "Engine/Core/Log.h"

#include <algorithm>
#include <exception>

namespace Engine {
namespace {

// Tasks run under a catch-all so one failing task cannot end a worker or the frame loop.
void RunGuarded(const std::function<void()>& Task, const char* Where)
{
    try {
        Task();
    } catch (const std::exception& E) {
        ENGINE_LOG(LogTemp, Error, "%s task failed: %s", Where, E.what());
    } catch (...) {
        ENGINE_LOG(LogTemp, Error, "%s task failed", Where);
    }
}

} // namespace

FTaskPool::FTaskPool(int Threads)
{
    const int N = std::max(Threads, 1);
    Workers.reserve(size_t(N));
    for (int I = 0; I < N; ++I) {
        // Threads start in the constructor body, after all members, bStopping included, are
        // initialised.
        Workers.emplace_back([this] { WorkerLoop(); });
    }
}

FTaskPool::~FTaskPool()
{
    Stop();
}

bool FTaskPool::Post(std::function<void()> Task)
{
    {
        std::lock_guard Lock(Mutex);
        // Tested under the same lock that sets bStopping, so an accepted task is queued before the
        // workers can drain and exit.
        if (bStopping || !Task) {
            return false;
        }
        Tasks.push_back(std::move(Task));
    }
    Wake.notify_one();
    return true;
}

void FTaskPool::Stop()
{
    {
        std::lock_guard Lock(Mutex);
        bStopping = true;
    }
    Wake.notify_all();
    // JoinMutex lets Stop() calls overlap: the later one waits, then finds nothing joinable.
    std::lock_guard JoinLock(JoinMutex);
    for (std::thread& Worker : Workers) {
        if (Worker.joinable()) {
            Worker.join();
        }
    }
}

void FTaskPool::WorkerLoop()
{
    for (;;) {
        std::function<void()> Task;
        {
            std::unique_lock Lock(Mutex);
            Wake.wait(Lock, [this] { return bStopping || !Tasks.empty(); });
            if (Tasks.empty()) {
                return;   // stopping and nothing left
            }
            Task = std::move(Tasks.front());
            Tasks.pop_front();
        }
        // Mutex is released by now, so a task may itself Post.
        RunGuarded(Task, "pool");
    }
}

void FGameThreadTasks::Post(std::function<void()> Task)
{
    if (!Task) {
        return;
    }
    std::lock_guard Lock(Mutex);
    Pending.push_back(std::move(Task));
}

size_t FGameThreadTasks::PumpGameThread()
{
    std::vector<std::function<void()>> Batch;
    {
        std::lock_guard Lock(Mutex);
        // After the swap the lock is dropped, so tasks can Post while the batch runs.
        Batch.swap(Pending);
    }
    for (const std::function<void()>& Task : Batch) {
        RunGuarded(Task, "game-thread");
    }
    return Batch.size();
}

FGameThreadTasks& GameThreadTasks()
{
    static FGameThreadTasks Tasks;
    return Tasks;
}

FTaskPool& ThreadPool()
{
    // The queue is built first so it outlives the pool whose tasks post to it.
    GameThreadTasks();
    // With 16 hardware threads the clamp gives 8 and the pool 7 workers; an unknown count,
    // reported as 0, gives 1.
    static FTaskPool Pool(int(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)) - 1);
    return Pool;
}

} // namespace Engine
