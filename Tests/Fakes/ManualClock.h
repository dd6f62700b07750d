// A clock that moves only when the test says so.
#pragma once

#include "Engine/Core/Clock.h"

namespace QivTest {

class FManualClock final : public Engine::FClock {
public:
    double Seconds() const override { return Time; }
    std::chrono::system_clock::time_point Now() const override
    {
        const std::chrono::duration<double> Since(Time - WallSetAt);
        return Wall + std::chrono::duration_cast<std::chrono::system_clock::duration>(Since);
    }
    void Advance(double DeltaSeconds) { Time += DeltaSeconds; }
    // The wall clock reads At now and moves on with Advance.
    void SetWall(std::chrono::system_clock::time_point At)
    {
        Wall = At;
        WallSetAt = Time;
    }

private:
    double Time = 0.0;
    std::chrono::system_clock::time_point Wall{};
    double WallSetAt = 0.0;
};

} // namespace QivTest
