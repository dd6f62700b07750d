// A bounded wait for tests that watch another thread or process.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace QivTest {

// Polls Done every Poll until it holds or Limit has passed; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = std::chrono::seconds(10),
                      std::chrono::milliseconds Poll = std::chrono::milliseconds(1))
{
    const auto End = std::chrono::steady_clock::now() + Limit;
    while (!Done()) {
        if (std::chrono::steady_clock::now() >= End) {
            return false;
        }
        std::this_thread::sleep_for(Poll);
    }
    return true;
}

} // namespace QivTest
