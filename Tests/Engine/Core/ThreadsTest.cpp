/*
 * Exercises the ways work moves between threads: a bounded queue with many producers and one
 * consumer, a pool of workers, and a task queue that the game thread drains by pumping. Work
 * posted to a pool runs on a worker, which posts its result to the game-thread queue, where it
 * waits until the next pump. The tests check that items are neither lost nor reordered per
 * producer, that stopping a pool finishes its accepted tasks, and that a throwing task is logged
 * without ending the worker or the pump.
 */
#include "Engine/Core/Log.h"
#include "Engine/Core/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {
using namespace Engine;

TEST(MpscQueue, ManyProducersOneConsumerLoseNothing)
{
    constexpr int Producers = 4;
    constexpr int PerProducer = 20000;
    TMpscQueue<std::pair<int, int>> Queue;
    std::vector<std::thread> Threads;
    for (int P = 0; P < Producers; ++P) {
        Threads.emplace_back([&Queue, P] {
            for (int I = 0; I < PerProducer; ++I) {
                // Push returns false when it refuses an item, so the producer retries until it is
                // accepted. The pair is built anew for each attempt.
                while (!Queue.Push({P, I})) {
                }
            }
        });
    }
    // The number expected next from each producer. Items of different producers may interleave
    // freely, but a gap, repeat or swap within one producer breaks the match.
    std::vector<int> Next(Producers, 0);
    int Received = 0;
    while (Received < Producers * PerProducer) {
        std::pair<int, int> Item;
        if (!Queue.Pop(Item)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(Item.second, Next[size_t(Item.first)]) << "one producer's items stay in order";
        ++Next[size_t(Item.first)];
        ++Received;
    }
    for (std::thread& T : Threads) {
        T.join();
    }
    std::pair<int, int> Extra;
    // The loop took exactly 80000 items, so anything still here would be a duplicate.
    EXPECT_FALSE(Queue.Pop(Extra));
    EXPECT_EQ(Queue.ApproxSize(), 0u);
}

// An item that calls back whenever it is moved, so a test can look at the queue while Push is
// still moving it in.
struct FWatchedItem {
    std::function<void()> OnMove;
    explicit FWatchedItem(std::function<void()> InOnMove) : OnMove(std::move(InOnMove)) {}
    // The callback travels with the item, so it fires for each move on the way into the queue.
    // Declaring the moves also makes the type move-only.
    FWatchedItem(FWatchedItem&& Other) noexcept : OnMove(std::move(Other.OnMove)) { Moved(); }
    FWatchedItem& operator=(FWatchedItem&& Other) noexcept
    {
        OnMove = std::move(Other.OnMove);
        Moved();
        return *this;
    }
    void Moved()
    {
        // An item built from nullptr has no callback, and a moved-from one may have none. Calling
        // an empty std::function throws, which would end the program inside the noexcept moves.
        if (OnMove) {
            OnMove();
        }
    }
};

// A consumer that waits for the size and then pops must find the item: the size may not count
// an item while Push is still putting it in.
TEST(MpscQueue, TheSizeCountsOnlyItemsThatCanBeTaken)
{
    TMpscQueue<FWatchedItem> Queue(4);
    size_t MovesSeen = 0;
    size_t CountedTooEarly = 0;
    ASSERT_TRUE(Queue.Push(FWatchedItem([&] {
        ++MovesSeen;
        if (Queue.ApproxSize() != 0) {
            ++CountedTooEarly;
        }
    })));
    // Without at least one observed move, the zero below would prove nothing.
    EXPECT_GT(MovesSeen, 0u);
    // Read before Pop, because moving the item into Out runs the callback again, when the size may
    // rightly be nonzero.
    EXPECT_EQ(CountedTooEarly, 0u) << "counted before it could be popped";
    EXPECT_EQ(Queue.ApproxSize(), 1u);
    FWatchedItem Out(nullptr);
    EXPECT_TRUE(Queue.Pop(Out));
    EXPECT_EQ(Queue.ApproxSize(), 0u);
}

TEST(MpscQueue, BoundDropsAndRecovers)
{
    TMpscQueue<std::unique_ptr<int>> Queue(3);
    for (int I = 0; I < 3; ++I) {
        EXPECT_TRUE(Queue.Push(std::make_unique<int>(I)));
    }
    // The refused 99 must not turn up later: the final contents are 1, 2 and 3.
    EXPECT_FALSE(Queue.Push(std::make_unique<int>(99))) << "full";
    EXPECT_EQ(Queue.ApproxSize(), 3u);
    std::unique_ptr<int> Out;
    ASSERT_TRUE(Queue.Pop(Out));
    EXPECT_EQ(*Out, 0);
    EXPECT_TRUE(Queue.Push(std::make_unique<int>(3)));
    std::vector<int> Rest;
    while (Queue.Pop(Out)) {
        Rest.push_back(*Out);
    }
    EXPECT_EQ(Rest, (std::vector<int>{1, 2, 3}));
}

TEST(TaskPool, RunsEveryPostedTaskOnWorkersBeforeStopping)
{
    // Atomic because three workers update it at once.
    std::atomic<int> Ran{0};
    std::atomic<int> OnCaller{0};
    const std::thread::id Caller = std::this_thread::get_id();
    FTaskPool Pool(3);
    EXPECT_EQ(Pool.ThreadCount(), 3);
    for (int I = 0; I < 500; ++I) {
        ASSERT_TRUE(Pool.Post([&] {
            OnCaller += std::this_thread::get_id() == Caller;
            ++Ran;
        }));
    }
    // Stop has to return only after every accepted task has run, since the counts are read right
    // after it.
    Pool.Stop();
    EXPECT_EQ(Ran.load(), 500);
    EXPECT_EQ(OnCaller.load(), 0);
    EXPECT_FALSE(Pool.Post([&] { ++Ran; })) << "refused after Stop";
    // A second Stop must be harmless, and the task refused above must not have run.
    Pool.Stop();
    EXPECT_EQ(Ran.load(), 500);
    // A request for no threads still gives one worker.
    EXPECT_EQ(FTaskPool(0).ThreadCount(), 1);
}

TEST(TaskPool, AThrowingTaskIsLoggedAndTheWorkerGoesOn)
{
    FLogCapture Capture;
    std::atomic<int> Ran{0};
    // With a single worker, the second task can run only if that worker survived the first one's
    // exception.
    FTaskPool Pool(1);
    Pool.Post([] { throw std::runtime_error("bad answer"); });
    Pool.Post([&] { ++Ran; });
    Pool.Stop();
    EXPECT_EQ(Ran.load(), 1);
    EXPECT_TRUE(Capture.Contains("LogTemp: Error: pool task failed: bad answer"));
}

TEST(GameThreadTasks, ResultsComeBackOnlyWhenPumped)
{
    FGameThreadTasks Game;
    const std::thread::id GameThread = std::this_thread::get_id();
    std::vector<int> Results;
    bool bAllOnGameThread = true;
    {
        // The pool lives in its own block: its destructor must finish all ten tasks before the
        // queue is inspected and pumped.
        FTaskPool Pool(2);
        for (int I = 0; I < 10; ++I) {
            Pool.Post([&, I] {
                const int Parsed = I * I;   // the work, off the game thread
                // Parsed is copied because the worker's task has returned by the time the pump
                // runs this one. Results needs no lock, as only pumped tasks touch it.
                Game.Post([&, Parsed] {
                    bAllOnGameThread &= std::this_thread::get_id() == GameThread;
                    Results.push_back(Parsed);
                });
            });
        }
    }
    EXPECT_TRUE(Results.empty()) << "nothing runs before the pump";
    EXPECT_EQ(Game.PumpGameThread(), 10u);
    // Two workers may hand back their squares in any order.
    std::sort(Results.begin(), Results.end());
    EXPECT_EQ(Results, (std::vector<int>{0, 1, 4, 9, 16, 25, 36, 49, 64, 81}));
    EXPECT_TRUE(bAllOnGameThread);
}

TEST(GameThreadTasks, TasksPostedWhilePumpingWaitAndFailuresAreContained)
{
    FLogCapture Capture;
    FGameThreadTasks Game;
    std::string Trace;
    Game.Post([&] {
        Trace += "a;";
        Game.Post([&] { Trace += "later;"; });
    });
    Game.Post([] { throw std::runtime_error("oops"); });
    Game.Post([&] { Trace += "b;"; });
    // The count includes the task that threw. "later" was posted during this pump and is left for
    // the next, so a task that reposts itself cannot keep one pump running forever.
    EXPECT_EQ(Game.PumpGameThread(), 3u);
    EXPECT_EQ(Trace, "a;b;");
    EXPECT_TRUE(Capture.Contains("game-thread task failed: oops"));
    EXPECT_EQ(Game.PumpGameThread(), 1u);
    EXPECT_EQ(Trace, "a;b;later;");
    EXPECT_EQ(Game.PumpGameThread(), 0u);
}

TEST(GameThreadTasks, ProgramPoolHandsBackThroughProgramQueue)
{
    std::atomic<bool> bDone{false};
    int Value = 0;
    ThreadPool().Post([&] {
        GameThreadTasks().Post([&] { Value = 42; });
        // Set after the result is posted, so once the waiting loop sees it, a single pump is
        // enough. The wait also keeps the captured locals alive while the worker uses them.
        bDone = true;
    });
    while (!bDone) {
        std::this_thread::yield();
    }
    EXPECT_EQ(Value, 0);
    GameThreadTasks().PumpGameThread();
    EXPECT_EQ(Value, 42);
}

} // namespace
