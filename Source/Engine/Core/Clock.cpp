/*
 * Serves time from the clock GClock points at, or from one built-in real clock while that pointer
 * is null. The free functions look the pointer up on each call, and FScopedClock swaps it for its
 * own lifetime, so nested scopes must end in the reverse order of their start.
 */
#include "Engine/Core/Clock.h"

#include <atomic>

namespace Engine {
namespace {

class FRealClock final : public FClock {
public:
    double Seconds() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    }
    std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }

private:
    std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
};

const FRealClock& RealClock()
{
    static const FRealClock Real;
    return Real;
}

// Started while static objects are built, so Seconds() counts from the program's start.
[[maybe_unused]] const FRealClock& GRealAtLoad = RealClock();

std::atomic<const FClock*> GClock{nullptr};

const FClock& Current()
{
    const FClock* C = GClock.load(std::memory_order_acquire);
    return C ? *C : RealClock();
}

} // namespace

namespace Clock {

double Seconds()
{
    return Current().Seconds();
}

std::chrono::system_clock::time_point Now()
{
    return Current().Now();
}

void Replace(const FClock* Clock)
{
    // Pairs with the acquire load in Current(): a thread that sees the new pointer also sees the
    // clock object as built before this store.
    GClock.store(Clock, std::memory_order_release);
}

} // namespace Clock

FScopedClock::FScopedClock(const FClock& Clock) : Previous(GClock.load(std::memory_order_acquire))
{
    Clock::Replace(&Clock);
}

FScopedClock::~FScopedClock()
{
    Clock::Replace(Previous);
}

} // namespace Engine
