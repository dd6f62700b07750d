#include "Engine/Ipc/NamedMutex.h"

#include "Fakes/ForkedProcess.h"
#include "Fakes/IpcTestNamespace.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Engine::Ipc::EMutexLock;
using Engine::Ipc::EOpenMode;
using Engine::Ipc::FNamedMutex;
using QivTest::FChannel;
using QivTest::FForkedProcess;

using NamedMutexTest = QivTest::FIpcNamespaceTest;

// A child that opens and locks the mutex, reports 'l', then on 'u' unlocks and reports 'u',
// and on 'q' ends (without unlocking when it still holds the lock).
int LockingChild(const FChannel& Ch)
{
    FNamedMutex M;
    // Ending before 'l' is sent makes the parent's WaitFor fail, instead of letting it test
    // against a lock nobody holds.
    if (!M.Open("mx", EOpenMode::CreateOrOpen) || M.Lock(5000) != EMutexLock::Locked) {
        return 1;
    }
    Ch.Send('l');
    for (;;) {
        if (Ch.WaitFor('u', 30000)) {
            M.Unlock();
            Ch.Send('u');
        } else {
            // _exit runs no destructors, so a lock still held here is left for the system to
            // notice.
            _exit(0);   // 'q' or the test went away: end without cleaning up
        }
    }
}

TEST_F(NamedMutexTest, TimedLockWaitsThenGivesUp)
{
    FNamedMutex M;
    ASSERT_TRUE(M.Open("mx", EOpenMode::CreateOrOpen));
    FForkedProcess Holder(LockingChild);
    ASSERT_TRUE(Holder.WaitFor('l'));

    // A timeout of 0 tries once and returns without waiting.
    EXPECT_EQ(M.Lock(0), EMutexLock::TimedOut);
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(M.Lock(60), EMutexLock::TimedOut);
    // Asks for 50 of the 60 ms to leave room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(50)) << "it waited";

    Holder.Send('u');
    ASSERT_TRUE(Holder.WaitFor('u'));
    EXPECT_EQ(M.Lock(1000), EMutexLock::Locked);
    EXPECT_TRUE(M.Unlock());
}

TEST_F(NamedMutexTest, DeadHolderCountsAsAbandonedOnceThenTheMutexWorks)
{
    for (const bool bKill : {true, false}) {
        SCOPED_TRACE(bKill ? "killed" : "exited holding it");
        FNamedMutex M;
        // This handle is opened before the child starts, so the mutex outlives its holder and can
        // report the abandoned state.
        ASSERT_TRUE(M.Open("mx", EOpenMode::CreateOrOpen));
        {
            FForkedProcess Holder(LockingChild);
            ASSERT_TRUE(Holder.WaitFor('l'));
            if (bKill) {
                Holder.Kill();
            } else {
                Holder.Send('q');
                Holder.Wait();
            }
        }
        // Abandoned still hands over the lock, which is why Unlock succeeds next. The state is
        // reported once, and the following Lock is an ordinary one.
        EXPECT_EQ(M.Lock(2000), EMutexLock::Abandoned);
        EXPECT_TRUE(M.Unlock());
        EXPECT_EQ(M.Lock(2000), EMutexLock::Locked);
        EXPECT_TRUE(M.Unlock());

        FForkedProcess Next([](const FChannel&) {
            FNamedMutex Other;
            if (!Other.Open("mx", EOpenMode::OpenExisting)) {
                return 1;
            }
            // Exit code 2 would also catch a second Abandoned, seen from another process.
            return Other.Lock(2000) == EMutexLock::Locked && Other.Unlock() ? 0 : 2;
        });
        EXPECT_EQ(Next.Wait(), 0) << "another process locks it normally";
    }
}

TEST_F(NamedMutexTest, OpenLockAndCloseRules)
{
    FNamedMutex M;
    EXPECT_FALSE(M.Open("mx", EOpenMode::OpenExisting)) << "OpenMutex of a missing mutex fails";
    EXPECT_EQ(M.Lock(0), EMutexLock::Failed);
    EXPECT_FALSE(M.Unlock());
    ASSERT_TRUE(M.Open("mx", EOpenMode::CreateOrOpen));
    EXPECT_FALSE(M.Unlock()) << "not owned";

    // Recursive for its owner thread, like a Windows mutex.
    EXPECT_EQ(M.Lock(0), EMutexLock::Locked);
    // Two locks and one unlock leave one level held.
    EXPECT_EQ(M.Lock(0), EMutexLock::Locked);
    EXPECT_TRUE(M.Unlock());
    // Tries the lock from another process, since this thread would simply succeed again. Yields 0
    // for locked, 3 for timed out, 2 for other results and 1 if opening failed.
    const auto OtherLocks = [](int TimeoutMs) {
        FForkedProcess Other([TimeoutMs](const FChannel&) {
            FNamedMutex O;
            if (!O.Open("mx", EOpenMode::OpenExisting)) {
                return 1;
            }
            const EMutexLock R = O.Lock(TimeoutMs);
            return R == EMutexLock::Locked ? 0 : R == EMutexLock::TimedOut ? 3 : 2;
        });
        return Other.Wait();
    };
    EXPECT_EQ(OtherLocks(0), 3) << "one level still owned";

    // Closing an owned handle releases it (it is not left abandoned) and is harmless twice.
    FNamedMutex Keep;
    // A second handle keeps the mutex in existence after M closes; otherwise the child's
    // OpenExisting would fail with 1.
    ASSERT_TRUE(Keep.Open("mx", EOpenMode::OpenExisting));
    M.Close();
    M.Close();
    EXPECT_EQ(OtherLocks(1000), 0);
}

// A mutex object that another process cuts down: every lock fails without a fault, also for a
// thread that held the mutex when it went; closing and taking other robust mutexes afterwards
// is safe, and the name opened again gives a working mutex.
TEST_F(NamedMutexTest, MutexShrunkByAnotherProcessFailsUntilOpenedAgain)
{
    for (const bool bHeld : {false, true}) {
        SCOPED_TRACE(bHeld ? "held while cut" : "free while cut");
        FNamedMutex M;
        ASSERT_TRUE(M.Open("cut", EOpenMode::CreateOrOpen));
        if (bHeld) {
            ASSERT_EQ(M.Lock(100), EMutexLock::Locked);
        }
        ASSERT_TRUE(Ns.ShrinkFromAnotherProcess('x', "cut", 0));
        EXPECT_FALSE(M.IsIntact());
        EXPECT_EQ(M.Lock(10), EMutexLock::Failed);
        M.Close();

        FNamedMutex Other;
        ASSERT_TRUE(Other.Open("other", EOpenMode::CreateOrOpen));
        for (int I = 0; I < 3; ++I) {
            ASSERT_EQ(Other.Lock(100), EMutexLock::Locked);
            ASSERT_TRUE(Other.Unlock());
        }
        ASSERT_TRUE(M.Open("cut", EOpenMode::CreateOrOpen));
        EXPECT_EQ(M.Lock(100), EMutexLock::Locked);
        EXPECT_TRUE(M.Unlock());
    }
}

} // namespace
