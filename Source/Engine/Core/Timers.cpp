/*
 * Keeps timers in a map keyed by an increasing id that the handle carries, and counts them down in
 * Tick. A new timer gets a fresh id, so a handle whose timer has fired or been cleared finds
 * nothing.
 */
#include "Engine/Core/Timers.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Engine {

void FTimerManager::SetTimer(FTimerHandle& Handle, std::function<void()> Callback, float Rate, bool bLoop)
{
    // Clearing first means that rejected arguments still leave the handle without a timer.
    ClearTimer(Handle);
    if (!(Rate > 0.0f) || !std::isfinite(Rate) || !Callback) {
        return;
    }
    Handle.Id = NextId++;
    Timers[Handle.Id] = FTimer{std::move(Callback), Rate, Rate, bLoop};
}

void FTimerManager::ClearTimer(FTimerHandle& Handle)
{
    Timers.erase(Handle.Id);
    Handle.Invalidate();
}

bool FTimerManager::IsTimerActive(const FTimerHandle& Handle) const
{
    return Handle.IsValid() && Timers.contains(Handle.Id);
}

float FTimerManager::GetTimerRemaining(const FTimerHandle& Handle) const
{
    const auto It = Timers.find(Handle.Id);
    return It == Timers.end() || !Handle.IsValid() ? -1.0f : float(It->second.Remaining);
}

void FTimerManager::ClearAllTimers()
{
    Timers.clear();
}

void FTimerManager::Tick(float DeltaSeconds)
{
    if (!(DeltaSeconds > 0.0f) || !std::isfinite(DeltaSeconds)) {
        return;
    }
    // Due timers are collected first: callbacks may change the map while they run.
    std::vector<std::pair<double, uint64_t>> Due;
    for (auto& [Id, Timer] : Timers) {
        Timer.Remaining -= DeltaSeconds;
        if (Timer.Remaining <= 0.0) {
            Due.emplace_back(Timer.Remaining, Id);
        }
    }
    // The most negative remainder was due first; equal ones run in id order.
    std::sort(Due.begin(), Due.end());
    for (const auto& [Overdue, Id] : Due) {
        const auto It = Timers.find(Id);
        if (It == Timers.end()) {
            continue;   // cleared by an earlier callback
        }
        // Held locally so the function survives when its call clears or replaces its own timer.
        std::function<void()> Callback;
        if (It->second.bLoop) {
            FTimer& Timer = It->second;
            // With Rate 1.0 and Remaining -1.25, fmod gives 0.25 and the next firing is 0.75 away:
            // the missed beat is skipped, the rhythm kept.
            Timer.Remaining = Timer.Rate - std::fmod(-Timer.Remaining, Timer.Rate);
            Callback = Timer.Callback;
        } else {
            Callback = std::move(It->second.Callback);
            Timers.erase(It);
        }
        Callback();
    }
}

} // namespace Engine
