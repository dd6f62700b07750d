/*
 * Drives a timer manager with hand-picked frame lengths and swaps the program clock for a manual
 * one, so no test has to sleep. Timer callbacks append their names to a shared trace, which shows
 * both whether and in what order they ran. Each Tick moves time on and fires what has come due,
 * and handles are then queried to see what is still armed.
 */
#include "Engine/Core/Clock.h"
#include "Engine/Core/Timers.h"

#include "Fakes/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
using namespace Engine;

// A timer manager and a trace of which callbacks ran.
class TimersTest : public testing::Test {
protected:
    std::function<void()> Note(const std::string& Name)
    {
        // Name is copied into the callback, since the argument is gone by the time a Tick runs it.
        return [this, Name] { Trace += Name + ";"; };
    }
    FTimerManager Timers;
    std::string Trace;
};

TEST_F(TimersTest, OneShotFiresOnceWhenDue)
{
    FTimerHandle Handle;
    Timers.SetTimer(Handle, Note("a"), 1.0f, false);
    EXPECT_TRUE(Timers.IsTimerActive(Handle));
    Timers.Tick(0.5f);
    EXPECT_EQ(Trace, "");
    EXPECT_FLOAT_EQ(Timers.GetTimerRemaining(Handle), 0.5f);
    Timers.Tick(0.5f);
    EXPECT_EQ(Trace, "a;");
    EXPECT_FALSE(Timers.IsTimerActive(Handle));
    // -1 is the answer for a handle that no longer has a running timer.
    EXPECT_EQ(Timers.GetTimerRemaining(Handle), -1.0f);
    Timers.Tick(5.0f);
    EXPECT_EQ(Trace, "a;");
}

TEST_F(TimersTest, LoopKeepsItsRhythmWithoutCatchingUp)
{
    FTimerHandle Handle;
    Timers.SetTimer(Handle, Note("l"), 1.0f, true);
    // Due times 1, 2 and 3 all pass in this frame, yet one call is made. The next due time stays
    // on the beat at 4, which leaves 4 - 3.25 = 0.75.
    Timers.Tick(3.25f);
    EXPECT_EQ(Trace, "l;") << "a long frame fires once";
    EXPECT_FLOAT_EQ(Timers.GetTimerRemaining(Handle), 0.75f);
    Timers.Tick(0.75f);
    EXPECT_EQ(Trace, "l;l;");
    EXPECT_TRUE(Timers.IsTimerActive(Handle));
}

TEST_F(TimersTest, SettingAgainReplacesAndBadRatesClear)
{
    FTimerHandle Handle;
    Timers.SetTimer(Handle, Note("old"), 1.0f, false);
    // Replacing also restarts the delay: the old timer would have fired at 1, the new one fires at
    // 2.
    Timers.SetTimer(Handle, Note("new"), 2.0f, false);
    Timers.Tick(1.0f);
    EXPECT_EQ(Trace, "");
    Timers.Tick(1.0f);
    EXPECT_EQ(Trace, "new;");

    for (const float Rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // A valid loop is armed first, so the bad rate has something to clear. If it survived, the
        // Tick(10) below would add "x;" to the trace.
        Timers.SetTimer(Handle, Note("x"), 1.0f, true);
        Timers.SetTimer(Handle, Note("bad"), Rate, true);
        EXPECT_FALSE(Timers.IsTimerActive(Handle)) << Rate;
        EXPECT_FALSE(Handle.IsValid()) << Rate;
    }
    Timers.Tick(10.0f);
    EXPECT_EQ(Trace, "new;");
}

TEST_F(TimersTest, CallbacksMayChangeTimersWhileTicking)
{
    FTimerHandle Early, Late, Loop, Retry;
    int Attempts = 0;
    // Late is set before Early but is due after it, so the trace shows that firing follows due
    // time and not the order of setting.
    Timers.SetTimer(Late, Note("late"), 0.9f, false);
    Timers.SetTimer(Early, [&] {
        Trace += "early;";
        Timers.ClearTimer(Late);   // due in this same tick, must not run
    }, 0.5f, false);
    Timers.SetTimer(Loop, [&] {
        Trace += "loop;";
        Timers.ClearTimer(Loop);   // a loop that stops itself
    }, 0.7f, true);
    // A named std::function, so the callback can pass itself to SetTimer again. It is captured by
    // reference and must outlive the ticks below.
    std::function<void()> TryAgain = [&] {
        Trace += "retry;";
        if (++Attempts < 3) {
            Timers.SetTimer(Retry, TryAgain, 1.0f, false);   // re-arms its own handle
        }
    };
    Timers.SetTimer(Retry, TryAgain, 1.0f, false);

    Timers.Tick(1.0f);
    EXPECT_EQ(Trace, "early;loop;retry;") << "earliest first; the cleared one skipped";
    EXPECT_FALSE(Timers.IsTimerActive(Loop));
    EXPECT_TRUE(Timers.IsTimerActive(Retry));
    // These ticks bring attempts two and three. The last one finds nothing armed, because the
    // third attempt does not set the timer again.
    Timers.Tick(1.0f);
    Timers.Tick(1.0f);
    Timers.Tick(1.0f);
    EXPECT_EQ(Attempts, 3);
    EXPECT_FALSE(Timers.IsTimerActive(Retry));
}

TEST_F(TimersTest, ClearingInvalidatesAndBadDeltasDoNothing)
{
    FTimerHandle A, B;
    Timers.SetTimer(A, Note("a"), 1.0f, false);
    Timers.SetTimer(B, Note("b"), 1.0f, false);
    Timers.ClearTimer(A);
    EXPECT_FALSE(A.IsValid());
    // Neither a negative nor a NaN delta may move time, so B still has its full second left.
    Timers.Tick(-5.0f);
    Timers.Tick(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(Timers.GetTimerRemaining(B), 1.0f);
    Timers.ClearAllTimers();
    EXPECT_FALSE(Timers.IsTimerActive(B));
    Timers.Tick(2.0f);
    EXPECT_EQ(Trace, "");
}

TEST(Clock, TestsCanReplaceTheClock)
{
    const double RealBefore = Clock::Seconds();
    EXPECT_GE(RealBefore, 0.0);
    QivTest::FManualClock Manual;
    Manual.SetWall(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    {
        FScopedClock Scope(Manual);
        EXPECT_EQ(Clock::Seconds(), 0.0);
        // Advance moves both clocks: the seconds go from 0 to 2.5 and the wall time from
        // 1700000000 s to 1700000002500 ms.
        Manual.Advance(2.5);
        EXPECT_EQ(Clock::Seconds(), 2.5);
        EXPECT_EQ(Clock::Now(), std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000002500)));
    }
    EXPECT_GE(Clock::Seconds(), RealBefore) << "the real, monotonic clock is back";
    EXPECT_GT(Clock::Now().time_since_epoch().count(), 0);
}

} // namespace
