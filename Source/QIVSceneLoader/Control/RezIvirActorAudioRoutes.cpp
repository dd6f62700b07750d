// The five audio routes: per-preset storage, and the per-frame offsets they add to parameters,
// scene controls and the general flash.
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Clock.h"
#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using A = ARezIvirActor;

// The number of route slots. The default table, the amount table and the loops over the source,
// target and amount of a slot all run to this count, so they have to change together.
constexpr int32_t RouteCount = 5;
// Captured levels stay within 0 to 1, so this cap matters for a larger level given with
// QivFakeAudio.
constexpr float MaxRouteLevel = 1.5f;     // a band level counts up to this much
constexpr float MaxRoutedValue = 1.5f;    // a routed parameter may exceed 1 during the frame
constexpr float MinRouteValue = 0.0001f;
constexpr float SameAmount = 0.001f;      // amounts this close count as unchanged
constexpr double DebugLineSeconds = 2.0;
constexpr std::string_view ControlPrefix = "ctl:";
constexpr const char* ControlLabel = "Escena: ";

// Bands 0 to 2 are bass, mid and high, and 3 is the beat pulse. Clamping here keeps a stored
// source from indexing past the four levels.
int32_t ClampBand(int32_t Band)
{
    return std::clamp(Band, 0, 3);
}

// Matches the prefix in any case, so "CTL:Fog" yields "Fog". OutId is a view into Key and lives
// only as long as Key does; it is left untouched when the result is false.
bool IsControlKey(std::string_view Key, std::string_view& OutId)
{
    if (!Engine::StartsWithIgnoreCase(Key, ControlPrefix))
        return false;
    OutId = Key.substr(ControlPrefix.size());
    return true;
}

// Process-wide, like the debug switch itself: one line every two seconds at most.
void LogAudioDebugLine(const ARezIvirActor& Actor)
{
    // Minus infinity makes the first difference infinite, so the first call with the switch on
    // logs at once.
    static double LastLineSeconds = -std::numeric_limits<double>::infinity();
    if (!Engine::CommandLine::HasParam("QivAudioDebug"))
        return;
    const double Now = Engine::Clock::Seconds();
    if (!(Now - LastLineSeconds > DebugLineSeconds))
        return;
    LastLineSeconds = Now;
    const std::array<float, 4>& L = Actor.AudioLevels;
    ENGINE_LOG(LogTemp, Warning, "AUDIO on=%d thumb=%d escena=%s bandas=%.2f/%.2f/%.2f/%.2f r0=%d>%s x%.2f",
               Actor.bAudioReactive ? 1 : 0, Actor.bCapturingThumbnails ? 1 : 0, Actor.AudioRouteScene.c_str(), L[0],
               L[1], L[2], L[3], Actor.AudioRouteSources[0], Actor.AudioRouteTargets[0].c_str(),
               Actor.AudioBassExplode);
}

} // namespace

// Columns are the stored key, the shown label, the actor field to offset, the offset a route value
// of 1 gives, and whether the result wraps. Routes refer to rows by key, so changing a key orphans
// the routes that hold it. A null field means there is nothing to offset: "Ninguno" does nothing
// and "Flash" is handled separately in ApplyAudioRoutes.
std::span<const FAudioTargetInfo> ARezIvirActor::GetAudioTargetTable()
{
    static const FAudioTargetInfo Table[] = {
        {"Ninguno", "(nada)", nullptr, 0.f, false},
        {"Luces", "Luces / Neon (Light Power)", &A::NeonPower, 1.f, false},
        {"Pantallas", "Pantallas (brillo)", &A::ScreenPower, 1.f, false},
        {"Flash", "Flash (destello general)", nullptr, 1.f, false},
        {"Escala", "Escala", &A::CubeScale, 0.5f, false},
        {"Explode", "Explode", &A::Explode, 1.f, false},
        {"LucesEscena", "Luces de la escena", &A::SceneLights, 1.f, false},
        {"Velocidad", "Velocidad", &A::RotSpeed, 1.f, false},
        {"GiroY", "Giro Y", &A::SpinY, 0.5f, false},
        {"Hue", "Hue de las luces", &A::NeonHue, 0.5f, true},
        {"Flicker", "Flicker", &A::FlickerAmount, 1.f, false},
        {"Temblor", "Cámara temblor", &A::CamShake, 1.f, false},
        {"CamDist", "Cámara distancia", &A::CamDistance, 0.5f, false},
        {"Particulas", "Partículas", &A::Particles, 1.f, false},
    };
    return Table;
}

// Returns a pointer into the static table, so it stays valid; null for an unknown key, which
// includes every "ctl:" key.
const FAudioTargetInfo* ARezIvirActor::FindAudioTarget(std::string_view Key)
{
    for (const FAudioTargetInfo& Row : GetAudioTargetTable()) {
        if (Engine::EqualsIgnoreCase(Row.Key, Key))
            return &Row;
    }
    return nullptr;
}

FAudioRoute ARezIvirActor::GetDefaultAudioRoute(int32_t Index)
{
    static const FAudioRoute Defaults[RouteCount] = {
        {0, "Explode", 0.5f}, {0, "Escala", 0.3f}, {1, "Pantallas", 0.5f}, {2, "Luces", 0.5f}, {3, "Flash", 0.3f},
    };
    return Defaults[std::clamp(Index, 0, RouteCount - 1)];
}

// The amount belongs to the slot, not to the target: slot 0 uses AudioBassExplode even after it is
// pointed at "Luces". An index outside 0 to 4 lands on the nearest end slot, so callers that write
// must check it first.
float& ARezIvirActor::AudioRouteAmount(int32_t RouteIndex)
{
    float A::* const Amounts[RouteCount] = {&A::AudioBassExplode, &A::AudioBassScale, &A::AudioMidScreen,
                                            &A::AudioHighNeon, &A::AudioBeatFlash};
    return this->*Amounts[std::clamp(RouteIndex, 0, RouteCount - 1)];
}

std::string ARezIvirActor::GetAudioTargetLabel(std::string_view Key)
{
    if (const FAudioTargetInfo* Row = FindAudioTarget(Key))
        return Row->Label;
    // Reached for keys outside the table. A control key shows its id, and anything else is shown
    // as it is stored.
    if (std::string_view Id; IsControlKey(Key, Id))
        return ControlLabel + std::string(Id);
    return std::string(Key);
}

void ARezIvirActor::ListAudioTargets(std::vector<std::string>& OutKeys, std::vector<std::string>& OutLabels)
{
    OutKeys.clear();
    OutLabels.clear();
    for (const FAudioTargetInfo& Row : GetAudioTargetTable()) {
        OutKeys.emplace_back(Row.Key);
        OutLabels.emplace_back(Row.Label);
    }
    if (const std::vector<FSceneControl>* Controls = GetCurrentSceneControls()) {
        for (const FSceneControl& Control : *Controls) {
            // Only Range controls are offered, because a route moves a control by a share of its
            // Max - Min; ApplyAudioRoutes skips the other types as well.
            if (Control.Type == uint8_t(EControlType::Range)) {
                OutKeys.push_back(std::string(ControlPrefix) + Control.Id);
                OutLabels.push_back(ControlLabel + Control.Id);
            }
        }
    }
}

// Adds this frame's offsets to the live values and records each one for RevertAudioRoutes. The
// revert must run before the next call, since clearing the list here forgets how to take older
// offsets back.
void ARezIvirActor::ApplyAudioRoutes()
{
    AudioRouteUndo.clear();
    AudioFlash = 0.f;
    LogAudioDebugLine(*this);
    if (!bAudioReactive || bCapturingThumbnails)
        return;

    for (int32_t Route = 0; Route < RouteCount; ++Route) {
        const float Level = AudioLevels[size_t(ClampBand(AudioRouteSources[size_t(Route)]))];
        // The route's strength: a level of 0.8 with an amount of 0.5 gives 0.4. Negative amounts
        // count as 0.
        const float V = FMath::Clamp(Level, 0.f, MaxRouteLevel) * std::max(AudioRouteAmount(Route), 0.f);
        // Written as a negated comparison so that a NaN is skipped too.
        if (!(V > MinRouteValue))
            continue;
        const std::string& Key = AudioRouteTargets[size_t(Route)];
        if (Engine::EqualsIgnoreCase(Key, "Flash")) {
            // Flash routes add up in their own accumulator, which restarts at 0 on each call and
            // so needs no undo record.
            AudioFlash += V;
            continue;
        }

        FAudioRouteUndo Undo;
        if (std::string_view Id; IsControlKey(Key, Id)) {
            std::vector<FSceneControl>* Controls = GetCurrentSceneControls();
            FSceneControl* Control = Controls ? FindSceneControl(*Controls, Id) : nullptr;
            if (!Control || Control->Type != uint8_t(EControlType::Range))
                continue;
            const float Old = Control->Value;
            // With Min 2, Max 10, an old value of 4 and V 0.5 the control goes to 8. The min and
            // max keep the clamp bounds in order when a control has Min above Max.
            const float New = FMath::Clamp(Old + (Control->Max - Control->Min) * V,
                                           std::min(Control->Min, Control->Max), std::max(Control->Min, Control->Max));
            // The record keeps a raw pointer, so the scene's control list must not be rebuilt or
            // resized between apply and revert.
            Undo.Control = Control;
            Undo.OldValue = Old;
            Undo.WrittenValue = New;
            Undo.Delta = New - Old;
            Control->Value = New;
            // LiveOffset sums the part of Value that comes from routes, so two routes on one
            // control both count.
            Control->LiveOffset += Undo.Delta;
            ApplySceneControl(*Control);
        } else {
            const FAudioTargetInfo* Row = FindAudioTarget(Key);
            if (!Row || !Row->Param)
                continue;
            float& Field = this->*Row->Param;
            const float Old = Field;
            const float Sum = Old + V * Row->Scale;
            // A wrapping hue of 0.9 with V 0.6 and scale 0.5 sums to 1.2 and becomes 0.2. Other
            // fields stop at the limit: 0.9 + 0.8 gives 1.5.
            const float New = Row->bWrap ? float(FMath::Frac(double(Sum))) : FMath::Clamp(Sum, 0.f, MaxRoutedValue);
            Undo.FloatTarget = &Field;
            Undo.OldValue = Old;
            Undo.WrittenValue = New;
            // The change really made after wrapping or clamping, not V: -0.7 and 0.6 in those two
            // cases.
            Undo.Delta = New - Old;
            Field = New;
        }
        AudioRouteUndo.push_back(Undo);
    }
}

void ARezIvirActor::RevertAudioRoutes()
{
    // Newest first, because routes can share a target. If one took a field from 0.2 to 0.5 and the
    // next to 0.9, the second record's old value is 0.5 and the first one's is 0.2.
    for (auto It = AudioRouteUndo.rbegin(); It != AudioRouteUndo.rend(); ++It) {
        const FAudioRouteUndo& Undo = *It;
        if (Undo.FloatTarget) {
            RevertTemporaryOffset(*Undo.FloatTarget, Undo.OldValue, Undo.WrittenValue, Undo.Delta);
        } else if (FSceneControl* Control = Undo.Control) {
            RevertTemporaryOffset(Control->Value, Undo.OldValue, Undo.WrittenValue, Undo.Delta);
            Control->LiveOffset -= Undo.Delta;
            ApplySceneControl(*Control);
        }
    }
    AudioRouteUndo.clear();
}

// Picks the routes by precedence: the override in SceneAudio, then the scene definition's own list
// if it has entries, then the defaults. An invalid index leaves the live routes as they were.
void ARezIvirActor::LoadSceneAudioRoutes(int32_t PresetIndex)
{
    if (PresetIndex < 0 || size_t(PresetIndex) >= Presets.size())
        return;
    const std::string& Name = Presets[size_t(PresetIndex)].Name;
    const std::vector<FAudioRoute>* Source = nullptr;
    if (const auto Override = SceneAudio.find(Name); Override != SceneAudio.end()) {
        Source = &Override->second;
    } else if (IsScenePreset(PresetIndex)) {
        const std::vector<FAudioRoute>& Own = SceneDefinitions[size_t(Presets[size_t(PresetIndex)].CustomScene)].AudioRoutes;
        if (!Own.empty())
            Source = &Own;
    }
    for (int32_t Route = 0; Route < RouteCount; ++Route) {
        // Chosen per slot, so a list of two routes fills slots 0 and 1 and the defaults fill the
        // other three.
        const FAudioRoute R = Source && size_t(Route) < Source->size() ? (*Source)[size_t(Route)] : GetDefaultAudioRoute(Route);
        AudioRouteSources[size_t(Route)] = ClampBand(R.Src);
        AudioRouteTargets[size_t(Route)] = R.Dst;
        AudioRouteAmount(Route) = FMath::Clamp(R.Amount, 0.f, 1.f);
    }
    // Names the preset that StoreSceneAudioRoutes will file later edits under.
    AudioRouteScene = Name;
}

// Keeps the live routes as an override only when they differ from what the preset would load
// without one.
void ARezIvirActor::StoreSceneAudioRoutes()
{
    if (AudioRouteScene.empty())
        return;
    // Stays null when the preset is not found or has no routes of its own; the comparison then
    // uses the defaults.
    const std::vector<FAudioRoute>* Base = nullptr;
    for (size_t I = 0; I < Presets.size(); ++I) {
        if (!Engine::EqualsIgnoreCase(Presets[I].Name, AudioRouteScene))
            continue;
        if (IsScenePreset(int32_t(I))) {
            const std::vector<FAudioRoute>& Own = SceneDefinitions[size_t(Presets[I].CustomScene)].AudioRoutes;
            if (!Own.empty())
                Base = &Own;
        }
        break;
    }

    std::vector<FAudioRoute> Live;
    bool bSame = true;
    for (int32_t Route = 0; Route < RouteCount; ++Route) {
        FAudioRoute& R = Live.emplace_back();
        R.Src = AudioRouteSources[size_t(Route)];
        R.Dst = AudioRouteTargets[size_t(Route)];
        R.Amount = AudioRouteAmount(Route);
        const FAudioRoute B = Base && size_t(Route) < Base->size() ? (*Base)[size_t(Route)] : GetDefaultAudioRoute(Route);
        // Compared as loading would have made them, so an untouched scene never gets an override.
        bSame = bSame && R.Src == ClampBand(B.Src) && Engine::EqualsIgnoreCase(R.Dst, B.Dst)
            && std::fabs(R.Amount - FMath::Clamp(B.Amount, 0.f, 1.f)) <= SameAmount;
    }
    // Dropping the override lets the preset follow its own routes or the defaults again.
    if (bSame)
        SceneAudio.erase(AudioRouteScene);
    else
        SceneAudio[AudioRouteScene] = std::move(Live);
}

// Changes the band and target of a slot and leaves its amount alone. The target is not checked:
// ApplyAudioRoutes skips a key it cannot resolve.
void ARezIvirActor::SetAudioRoute(int32_t RouteIndex, int32_t Band, const std::string& Target)
{
    if (RouteIndex < 0 || RouteIndex >= RouteCount)
        return;
    AudioRouteSources[size_t(RouteIndex)] = ClampBand(Band);
    AudioRouteTargets[size_t(RouteIndex)] = Target;
    // Runs before SaveSettings so that SceneAudio already holds the edit by then.
    StoreSceneAudioRoutes();
    SaveSettings();
}
