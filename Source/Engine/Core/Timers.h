// Engine/Core/Timers: the world's timers, advanced by the frame loop on the game thread.
//
// A timer belongs to the handle it was set with. Setting a timer on a handle that already has
// one replaces it; a one-shot timer is cleared when it fires. A looping timer fires at most once
// per Tick (a long frame does not make it catch up) and keeps its rhythm.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace Engine {

class FTimerHandle {
public:
    bool IsValid() const { return Id != 0; }
    void Invalidate() { Id = 0; }
    bool operator==(const FTimerHandle&) const = default;

private:
    friend class FTimerManager;
    uint64_t Id = 0;
};

class FTimerManager {
public:
    // Calls Callback after Rate seconds (then every Rate seconds when bLoop). A Rate of 0 or
    // less, or a NaN, only clears the handle's timer.
    void SetTimer(FTimerHandle& Handle, std::function<void()> Callback, float Rate, bool bLoop);
    void ClearTimer(FTimerHandle& Handle);           // also invalidates the handle
    bool IsTimerActive(const FTimerHandle& Handle) const;
    float GetTimerRemaining(const FTimerHandle& Handle) const;   // -1 when not active
    void ClearAllTimers();

    // Advances every timer by DeltaSeconds and calls those that are due, earliest first.
    // Callbacks may set and clear timers, their own included.
    void Tick(float DeltaSeconds);

private:
    struct FTimer {
        std::function<void()> Callback;
        double Rate = 0;
        double Remaining = 0;
        bool bLoop = false;
    };
    std::map<uint64_t, FTimer> Timers;
    uint64_t NextId = 1;
};

} // namespace Engine
