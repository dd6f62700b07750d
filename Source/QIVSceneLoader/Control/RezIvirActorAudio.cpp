// Band energies on the capture thread, and the actor's audio input built on them.
#include "Control/RezIvirActorAudio.h"

#include "Scene/QivLog.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Clock.h"
#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Text.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr auto Relaxed = std::memory_order_relaxed;

// Four frames at a time in SIMD registers (GCC and clang vector extensions; plain code elsewhere).
using FFloat4 = float __attribute__((vector_size(16)));
using FFloat2 = float __attribute__((vector_size(8)));
using FDouble2 = double __attribute__((vector_size(16)));

// A one-pole low-pass y[k] = y[k-1] + (x[k] - y[k-1]) * Coef, run on four frames per step. The
// recurrence chains every frame to the one before; a step resolves four frames of it with a
// prefix scan, so the chain from one step to the next is a shuffle, a multiply and an add.
struct FOnePole {
    float Coef = 0.0f;
    float Pole = 1.0f;   // 1 - Coef
    FFloat4 Powers{};    // Pole^1..Pole^4: how the state before a step reaches each of its frames

    explicit FOnePole(float InCoef) : Coef(InCoef), Pole(1.0f - InCoef)
    {
        const double B = Pole;
        Powers = FFloat4{float(B), float(B * B), float(B * B * B), float(B * B * B * B)};
    }

    float Step(float X, float State) const { return Pole * State + Coef * X; }

    // State holds the last output in every lane.
    FFloat4 Step4(FFloat4 X, FFloat4& State) const
    {
        const FFloat4 Zero{};
        FFloat4 U = X * Coef;
        U += Pole * __builtin_shufflevector(U, Zero, 4, 0, 1, 2);            // + Pole * u[k-1]
        U += (Pole * Pole) * __builtin_shufflevector(U, Zero, 4, 4, 0, 1);   // + Pole^2 * (...)[k-2]
        const FFloat4 Y = U + Powers * State;
        State = __builtin_shufflevector(Y, Y, 3, 3, 3, 3);
        return Y;
    }
};

FDouble2 LowHalf(FFloat4 V) { return __builtin_convertvector(__builtin_shufflevector(V, V, 0, 1), FDouble2); }
FDouble2 HighHalf(FFloat4 V) { return __builtin_convertvector(__builtin_shufflevector(V, V, 2, 3), FDouble2); }

// Squares of the three bands. Float partial sums over a few steps keep the loop short; the
// buffer's totals are kept in double so a long buffer loses no precision.
struct FBandSquares {
    FFloat4 Bass{}, Mid{}, High{};

    void Add(FFloat4 X, FFloat4 B, FFloat4 M)
    {
        const FFloat4 MidBand = M - B;
        const FFloat4 HighBand = X - M;
        Bass += B * B;
        Mid += MidBand * MidBand;
        High += HighBand * HighBand;
    }
};

struct FBandTotals {
    double Bass = 0.0, Mid = 0.0, High = 0.0;

    void Add(double X, double B, double M)
    {
        Bass += B * B;
        Mid += (M - B) * (M - B);
        High += (X - M) * (X - M);
    }

    void Take(FBandSquares& Part)
    {
        const auto Total = [](FFloat4 V) {
            const FDouble2 Pair = LowHalf(V) + HighHalf(V);
            return Pair[0] + Pair[1];
        };
        Bass += Total(Part.Bass);
        Mid += Total(Part.Mid);
        High += Total(Part.High);
        Part = {};
    }
};

FFloat4 Load4(const float* At)
{
    FFloat4 V;
    std::memcpy(&V, At, sizeof(V));
    return V;
}

// The mean of the channels of each of four frames.
FFloat4 MixFour(const float* Frames, size_t Channels, float InvChannels)
{
    if (Channels == 1) {
        return Load4(Frames);
    }
    if (Channels == 2) {
        const FFloat4 A = Load4(Frames);
        const FFloat4 B = Load4(Frames + 4);
        return (__builtin_shufflevector(A, B, 0, 2, 4, 6) + __builtin_shufflevector(A, B, 1, 3, 5, 7)) * 0.5f;
    }
    FFloat4 Sum{};
    for (size_t F = 0; F < 4; ++F) {
        for (size_t C = 0; C < Channels; ++C) {
            Sum[F] += Frames[F * Channels + C];
        }
    }
    return Sum * InvChannels;
}

float MixOne(const float* Frame, size_t Channels, float InvChannels)
{
    float Sum = 0.0f;
    for (size_t C = 0; C < Channels; ++C) {
        Sum += Frame[C];
    }
    return Sum * InvChannels;
}

} // namespace

void FAudioBandAnalyzer::AnalyzeAudioBands(const float* Samples, int32_t Frames, int32_t Channels, int32_t SampleRate)
{
    if (!Samples || Frames <= 0 || Channels <= 0 || SampleRate <= 0) {
        return;
    }
    // Coefficients 1 - e^(-2*pi*fc/fs) for fc = 150 Hz and 2500 Hz.
    const float Rate = float(SampleRate);
    const FOnePole BassPole(1.0f - std::exp(-942.4778f / Rate));
    const FOnePole MidPole(1.0f - std::exp(-15707.964f / Rate));
    const size_t Stride = size_t(Channels);
    const float InvChannels = 1.0f / float(Channels);

    FFloat4 Bass4 = FFloat4{} + BassFilterState.load(Relaxed);
    FFloat4 Mid4 = FFloat4{} + MidFilterState.load(Relaxed);
    FBandSquares Part;
    FBandTotals Totals;
    const size_t Count = size_t(Frames);
    size_t F = 0;
    for (int Steps = 1; F + 4 <= Count; F += 4, ++Steps) {
        const FFloat4 X = MixFour(Samples + F * Stride, Stride, InvChannels);
        Part.Add(X, BassPole.Step4(X, Bass4), MidPole.Step4(X, Mid4));
        if (Steps % 8 == 0) {
            Totals.Take(Part);
        }
    }
    Totals.Take(Part);
    float Bass = Bass4[0];
    float Mid = Mid4[0];
    for (; F < Count; ++F) {
        const float X = MixOne(Samples + F * Stride, Stride, InvChannels);
        Bass = BassPole.Step(X, Bass);
        Mid = MidPole.Step(X, Mid);
        Totals.Add(X, Bass, Mid);
    }
    const float Seconds = float(double(Count) / double(SampleRate));
    // NaN or infinity would stay in the filters for the rest of the stream.
    if (!std::isfinite(Bass) || !std::isfinite(Mid)) {
        ResetFilters();
        Publish(0.0f, 0.0f, 0.0f, Seconds);
        return;
    }
    BassFilterState.store(Bass, Relaxed);
    MidFilterState.store(Mid, Relaxed);
    const auto Rms = [Count](double Sum) { return float(std::sqrt(Sum / double(Count))); };
    Publish(Rms(Totals.Bass), Rms(Totals.Mid), Rms(Totals.High), Seconds);
}

void FAudioBandAnalyzer::ResetFilters()
{
    BassFilterState.store(0.0f, Relaxed);
    MidFilterState.store(0.0f, Relaxed);
}

void FAudioBandAnalyzer::ClearEnergies()
{
    for (std::atomic<float>& Energy : AudioBandEnergy) {
        Energy.exchange(0.0f, Relaxed);
    }
    Written.store(0, Relaxed);
    Read.store(0, Relaxed);
    bHolding = false;
    LastTakenEnergies = {};
}

std::array<float, 3> FAudioBandAnalyzer::LoadEnergies() const
{
    return {AudioBandEnergy[0].load(Relaxed), AudioBandEnergy[1].load(Relaxed), AudioBandEnergy[2].load(Relaxed)};
}

void FAudioBandAnalyzer::Publish(float Bass, float Mid, float High, float Seconds)
{
    // Each value is exchanged whole; a reader may mix two buffers' values, which is harmless.
    AudioBandEnergy[0].exchange(Bass, Relaxed);
    AudioBandEnergy[1].exchange(Mid, Relaxed);
    AudioBandEnergy[2].exchange(High, Relaxed);

    const FCapturedBands Buffer{{Bass, Mid, High}, Seconds};
    const uint32_t At = Written.load(Relaxed);
    uint32_t Free = uint32_t(HistorySize) - (At - Read.load(std::memory_order_acquire));
    uint32_t Next = At;
    if (bHolding && Free > 0) {
        History[Next++ % HistorySize] = Held;
        bHolding = false;
        --Free;
    }
    if (!bHolding && Free > 0) {
        History[Next++ % HistorySize] = Buffer;
    } else if (bHolding) {
        for (size_t Band = 0; Band < 3; ++Band) {
            Held.Energies[Band] = std::max(Held.Energies[Band], Buffer.Energies[Band]);
        }
        Held.Seconds += Buffer.Seconds;
    } else {
        Held = Buffer;
        bHolding = true;
    }
    Written.store(Next, std::memory_order_release);
}

std::span<const FCapturedBands> FAudioBandAnalyzer::TakeCaptured()
{
    const uint32_t From = Read.load(Relaxed);
    const uint32_t To = Written.load(std::memory_order_acquire);
    const size_t Count = To - From;
    for (size_t I = 0; I < Count; ++I) {
        Taken[I] = History[uint32_t(From + I) % HistorySize];
    }
    Read.store(To, std::memory_order_release);
    if (Count > 0) {
        LastTakenEnergies = Taken[Count - 1].Energies;
    }
    return {Taken.data(), Count};
}

// ---- The actor's audio input: the stream, the smoothed levels and the beat detector.

namespace {

constexpr int32_t NoStream = -2;
constexpr double OpenRetrySeconds = 1.0;   // a missing device is tried again at most this often
constexpr float Attack = 0.6f;             // share of a rise taken per frame
constexpr float ReleasePerSecond = 6.f;
constexpr float BeatAverageRate = 1.5f;    // per second
constexpr float BeatRatio = 1.3f;
constexpr float BeatMargin = 0.08f;
constexpr float BeatCooldownSeconds = 0.22f;
constexpr float BeatFadePerSecond = 4.f;

} // namespace

int32_t ARezIvirActor::StartAudioCapture()
{
    StopAudioCapture();
    AudioBands.ResetFilters();
    std::string Error;
    FAudioBandAnalyzer& Bands = AudioBands;
    AudioCaptureStream = Engine::Audio::FAudioCaptureStream::Open(
        AudioDeviceIndex,
        [&Bands](const float* Samples, int32_t Frames, int32_t Channels, int32_t Rate) {
            Bands.AnalyzeAudioBands(Samples, Frames, Channels, Rate);
        },
        Error);
    if (!AudioCaptureStream) {
        ENGINE_LOG(LogRezIvir, Warning, "No se pudo abrir la entrada de audio %d", AudioDeviceIndex);
        ENGINE_LOG(LogRezIvir, Log, "%s", Error.c_str());
        ActiveAudioDevice = NoStream;
        return NoStream;
    }
    ActiveAudioDevice = AudioDeviceIndex;
    return ActiveAudioDevice;
}

void ARezIvirActor::StopAudioCapture()
{
    if (AudioCaptureStream) {
        AudioCaptureStream->Stop();   // no callback runs after this
        AudioCaptureStream.reset();
    }
    ActiveAudioDevice = NoStream;
    AudioBands.ClearEnergies();
}

void ARezIvirActor::UpdateAudio(float DeltaSeconds)
{
    if (!FakeAudioLevel) {
        const auto Value = Engine::CommandLine::Value("QivFakeAudio=");
        FakeAudioLevel = Value ? float(Engine::AtoF(*Value)) : -1.f;
    }
    if (*FakeAudioLevel >= 0.f) {
        AudioLevels.fill(bAudioReactive ? *FakeAudioLevel : 0.f);
        return;
    }

    const UWorld* World = GetWorld();
    if (bAudioReactive && World && World->IsGameWorld()
        && (!AudioCaptureStream || AudioDeviceIndex != ActiveAudioDevice)) {
        // A device that will not open is tried again once a second, not every frame: opening
        // can take a while and each failure logs a warning.
        const double Now = Engine::Clock::Seconds();
        if (Now >= NextAudioOpenSeconds) {
            StartAudioCapture();
            NextAudioOpenSeconds = AudioCaptureStream ? 0.0 : Now + OpenRetrySeconds;
        }
    }
    if (!bAudioReactive) {
        if (AudioCaptureStream)
            StopAudioCapture();
        NextAudioOpenSeconds = 0.0;   // switching on again tries at once
    }
    if (!AudioCaptureStream) {
        AudioLevels.fill(0.f);
        return;
    }
    UpdateCapturedAudioLevels(DeltaSeconds);
}

void ARezIvirActor::UpdateCapturedAudioLevels(float DeltaSeconds)
{
    // One step per buffer captured since the last frame, as long as the buffer lasted, so a kick
    // between two slow frames still reaches the beat detector. The last step also takes the
    // frame's time beyond the buffers; a frame shorter than its buffers shortens them alike. A
    // frame with no new buffer goes on from the last one, as a frame between two buffers does.
    const std::span<const FCapturedBands> Captured = AudioBands.TakeCaptured();
    if (Captured.empty()) {
        UpdateAudioLevels(AudioBands.LastTaken(), DeltaSeconds);
        return;
    }
    double CapturedSeconds = 0.0;
    for (const FCapturedBands& Buffer : Captured)
        CapturedSeconds += Buffer.Seconds;
    const double Scale = CapturedSeconds > DeltaSeconds ? DeltaSeconds / CapturedSeconds : 1.0;
    double Left = DeltaSeconds;
    for (size_t I = 0; I + 1 < Captured.size(); ++I) {
        const double Step = Captured[I].Seconds * Scale;
        UpdateAudioLevels(Captured[I].Energies, float(Step));
        Left -= Step;
    }
    UpdateAudioLevels(Captured.back().Energies, float(std::max(Left, 0.0)));
}

void ARezIvirActor::UpdateAudioLevels(const std::array<float, 3>& Energies, float DeltaSeconds)
{
    const double Gain = std::pow(10.0, double(AudioGain) * 2.0 - 1.0) * 8.0;   // 0.8 .. 80
    const double Weights[3] = {1.0, 1.6, 2.5};
    const float Release = FMath::Clamp(DeltaSeconds * ReleasePerSecond, 0.f, 1.f);
    for (size_t Band = 0; Band < 3; ++Band) {
        const float Target = float(FMath::Clamp(double(Energies[Band]) * Gain * Weights[Band], 0.0, 1.0));
        float& Level = AudioLevels[Band];
        Level += (Target - Level) * (Target > Level ? Attack : Release);
    }

    const float Bass = AudioLevels[0];
    AudioBeatAverage += (Bass - AudioBeatAverage) * FMath::Clamp(DeltaSeconds * BeatAverageRate, 0.f, 1.f);
    AudioBeatCooldown -= DeltaSeconds;
    float& Beat = AudioLevels[3];
    if (Bass > AudioBeatAverage * BeatRatio + BeatMargin && AudioBeatCooldown <= 0.f) {
        Beat = 1.f;
        AudioBeatCooldown = BeatCooldownSeconds;
        if (bAudioBeatScene && ++AudioBeatCount >= std::max(AudioBeatsPerScene, 1)) {
            AudioBeatCount = 0;
            ExecuteAction("next");
        }
    }
    Beat = std::max(Beat - DeltaSeconds * BeatFadePerSecond, 0.f);
}

std::vector<std::string> ARezIvirActor::EnumerateAudioInputs()
{
    std::vector<std::string> Names;
    std::string Error;
    if (!Engine::Audio::GetCaptureDeviceNames(Names, Error))
        ENGINE_LOG(LogRezIvir, Warning, "%s", Error.c_str());
    AudioDeviceNames = Names;
    return Names;
}

std::string ARezIvirActor::GetAudioInputName()
{
    if (AudioDeviceIndex < 0)
        return "Entrada por defecto de Windows";
    if (AudioDeviceNames.empty())
        EnumerateAudioInputs();
    return size_t(AudioDeviceIndex) < AudioDeviceNames.size() ? AudioDeviceNames[size_t(AudioDeviceIndex)] : "?";
}

void ARezIvirActor::SelectAudioDevice(int32_t DeviceIndex)
{
    AudioDeviceIndex = DeviceIndex;
    if (AudioCaptureStream)
        StopAudioCapture();
    NextAudioOpenSeconds = 0.0;   // the chosen device is tried on the next frame
    SaveSettings();
}
