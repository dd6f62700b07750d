// A synthetic kick-drum track: each kick is a sine whose pitch falls from 120 Hz to 50 Hz
// under a fast exponential decay, with silence between kicks.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace QivTest {

struct FKickPattern {
    int32_t SampleRate = 48000;
    int32_t Channels = 2;
    double FirstKick = 0.25;   // seconds
    double Interval = 0.5;     // seconds from one kick to the next
    int32_t Kicks = 8;
    double Tail = 0.5;         // silence after the last kick, seconds
    double Amplitude = 0.8;

    double Seconds() const { return FirstKick + Interval * (Kicks - 1) + Tail; }
};

// Interleaved float samples of the whole track, every channel the same.
inline std::vector<float> MakeKickTrack(const FKickPattern& P)
{
    const int64_t Frames = int64_t(P.Seconds() * P.SampleRate);
    std::vector<float> Samples(size_t(Frames) * size_t(P.Channels), 0.f);
    constexpr double KickSeconds = 0.12;
    for (int32_t K = 0; K < P.Kicks; ++K) {
        const int64_t Start = int64_t((P.FirstKick + K * P.Interval) * P.SampleRate);
        double Phase = 0.0;
        for (int64_t F = 0; F < int64_t(KickSeconds * P.SampleRate) && Start + F < Frames; ++F) {
            const double T = double(F) / P.SampleRate;
            const double Hz = 50.0 + 70.0 * std::exp(-T * 30.0);
            Phase += 2.0 * std::numbers::pi * Hz / P.SampleRate;
            const float Value = float(P.Amplitude * std::exp(-T * 30.0) * std::sin(Phase));
            for (int32_t C = 0; C < P.Channels; ++C)
                Samples[size_t(Start + F) * size_t(P.Channels) + size_t(C)] = Value;
        }
    }
    return Samples;
}

} // namespace QivTest
