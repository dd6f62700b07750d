// Engine/Core/Clock: the program's time, replaceable in tests.
#pragma once

#include <chrono>

namespace Engine {

// A source of time. The real one is monotonic for Seconds() and the system clock for Now().
class FClock {
public:
    virtual ~FClock() = default;
    virtual double Seconds() const = 0;                                  // since the program started
    virtual std::chrono::system_clock::time_point Now() const = 0;       // wall clock, for timestamps
};

namespace Clock {

double Seconds();                                   // the current clock's Seconds()
std::chrono::system_clock::time_point Now();        // the current clock's Now()

// Makes Clock the program's clock (nullptr: the real one again). The caller keeps it alive
// until it is replaced.
void Replace(const FClock* Clock);

} // namespace Clock

// Replaces the clock for one scope and puts the previous one back.
class FScopedClock {
public:
    explicit FScopedClock(const FClock& Clock);
    ~FScopedClock();
    FScopedClock(const FScopedClock&) = delete;
    FScopedClock& operator=(const FScopedClock&) = delete;

private:
    const FClock* Previous;
};

} // namespace Engine
