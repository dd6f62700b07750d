/*
 * Checks a bounded queue that many threads may fill and one empties: order, refusal when full,
 * release of held items, and throttled drop reports. Single-threaded cases pin the exact counts
 * first. The threaded case then retries refused items against a small bound while the test's own
 * thread drains the queue.
 */
#include "Engine/Net/MpscQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(MpscQueue, KeepsOrderAndRefusesBeyondItsBound)
{
    TBoundedMpscQueue<int> Queue(3);
    for (int I = 1; I <= 5; ++I) {
        EXPECT_EQ(Queue.Enqueue(int(I)), I <= 3) << I;
    }
    // The bound is 3, so 4 and 5 were refused. Refusing 7 later brings the count to 3.
    EXPECT_EQ(Queue.DroppedCount(), 2u);
    int Out = 0;
    ASSERT_TRUE(Queue.Dequeue(Out));
    EXPECT_EQ(Out, 1);
    EXPECT_TRUE(Queue.Enqueue(6));   // room again once one is taken
    EXPECT_FALSE(Queue.Enqueue(7));
    std::vector<int> Rest;
    while (Queue.Dequeue(Out)) {
        Rest.push_back(Out);
    }
    EXPECT_EQ(Rest, (std::vector<int>{2, 3, 6}));
    EXPECT_EQ(Queue.DroppedCount(), 3u);
    EXPECT_EQ(Queue.ApproxSize(), 0u);
}

TEST(MpscQueue, ClearAndDestructionFreeEveryItem)
{
    auto Token = std::make_shared<int>(0);
    {
        TBoundedMpscQueue<std::shared_ptr<int>> Queue(100);
        for (int I = 0; I < 10; ++I) {
            Queue.Enqueue(std::shared_ptr<int>(Token));
        }
        std::shared_ptr<int> Out;
        ASSERT_TRUE(Queue.Dequeue(Out));
        Out.reset();
        // Token plus the nine copies still queued.
        EXPECT_EQ(Token.use_count(), 10);   // the taken item is not kept by the queue
        Queue.Clear();
        EXPECT_EQ(Token.use_count(), 1);
        EXPECT_FALSE(Queue.Dequeue(Out));
        for (int I = 0; I < 5; ++I) {
            Queue.Enqueue(std::shared_ptr<int>(Token));
        }
    }
    EXPECT_EQ(Token.use_count(), 1);
}

TEST(MpscQueue, ManyProducersOneConsumer)
{
    constexpr int Producers = 4;
    constexpr int PerProducer = 20000;
    TBoundedMpscQueue<std::pair<int, int>> Queue(1024);   // small: producers meet the bound
    std::vector<std::thread> Threads;
    for (int P = 0; P < Producers; ++P) {
        Threads.emplace_back([&Queue, P] {
            for (int Seq = 0; Seq < PerProducer; ++Seq) {
                while (!Queue.Enqueue({P, Seq})) {
                    std::this_thread::yield();
                }
            }
        });
    }
    std::vector<int> Next(Producers, 0);
    int Taken = 0;
    int OutOfOrder = 0;
    std::pair<int, int> Item;
    // The cap on polls turns a lost item into a short Taken instead of an endless loop.
    for (long Spins = 0; Taken < Producers * PerProducer && Spins < 200000000; ++Spins) {
        if (Queue.Dequeue(Item)) {
            // Order is promised per producer only, so each has its own expected number. After a
            // gap the count resumes from the item seen: 6 after 4 adds one and expects 7.
            OutOfOrder += Item.second != Next[Item.first];
            Next[Item.first] = Item.second + 1;
            ++Taken;
        }
    }
    for (std::thread& T : Threads) {
        T.join();
    }
    EXPECT_EQ(Taken, Producers * PerProducer);
    EXPECT_EQ(OutOfOrder, 0);
    EXPECT_FALSE(Queue.Dequeue(Item));
}

TEST(MpscQueue, DropReportsAreThrottled)
{
    TBoundedMpscQueue<int> Queue(1);
    // The first call reports even though nothing was dropped; the calls right after it are held
    // back.
    EXPECT_TRUE(Queue.ShouldReportDrops());
    EXPECT_FALSE(Queue.ShouldReportDrops());
    EXPECT_FALSE(Queue.ShouldReportDrops());
}

} // namespace
