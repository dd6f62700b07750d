// A bounded wait for tests that watch another thread or process.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace QivTest {

// How many times longer than usual every deadline of the tests may be: QIV_TEST_TIME_SCALE
// (default 1), which builds that run slower set, such as the sanitizer suite.
inline double TimeScale()
{
    static const double Scale = [] {
        const char* Text = std::getenv("QIV_TEST_TIME_SCALE");
        const double Value = Text ? std::strtod(Text, nullptr) : 1.0;
        return Value >= 1.0 && Value <= 100.0 ? Value : 1.0;
    }();
    return Scale;
}

// The moment Limit (stretched by TimeScale()) from now.
inline std::chrono::steady_clock::time_point DeadlineIn(std::chrono::duration<double> Limit)
{
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(Limit * TimeScale());
}

// Polls Done every Poll until it holds or Limit (stretched by TimeScale()) has passed; returns
// whether it held.
inline bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = std::chrono::seconds(10),
                      std::chrono::milliseconds Poll = std::chrono::milliseconds(1))
{
    const auto End = DeadlineIn(Limit);
    while (!Done()) {
        if (std::chrono::steady_clock::now() >= End) {
            return false;
        }
        std::this_thread::sleep_for(Poll);
    }
    return true;
}

} // namespace QivTest
