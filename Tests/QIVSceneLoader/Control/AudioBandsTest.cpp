// The band analysis of captured buffers: steady sines against the filters' frequency response,
// the four-frames-at-a-time loop against a plain frame-by-frame loop, and bad buffers.
#include "Control/RezIvirActorAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using FEnergies = std::array<float, 3>;   // bass, mid, high

// Interleaved frames of A * sin(2 pi Hz t), each channel scaled by its gain.
std::vector<float> Sine(double Hz, int32_t Rate, int32_t Frames, const std::vector<float>& Gains, double Amplitude)
{
    std::vector<float> Samples;
    for (int32_t F = 0; F < Frames; ++F) {
        const double Value = Amplitude * std::sin(2.0 * std::numbers::pi * Hz * F / Rate);
        for (float Gain : Gains) {
            Samples.push_back(float(Value * Gain));
        }
    }
    return Samples;
}

FEnergies Analyze(FAudioBandAnalyzer& Analyzer, const std::vector<float>& Samples, int32_t Channels, int32_t Rate)
{
    Analyzer.AnalyzeAudioBands(Samples.data(), int32_t(Samples.size()) / Channels, Channels, Rate);
    return Analyzer.LoadEnergies();
}

struct FSineCase {
    double Hz;
    int32_t Rate;
    std::vector<float> Gains;   // one per channel
    int32_t Dominant;           // 0 bass, 2 high
};

class AudioBandsSineTest : public testing::TestWithParam<FSineCase> {};

// The RMS of a steady sine in each band is its amplitude times the band's response at that
// frequency: low-pass(150 Hz), low-pass(2500 Hz) minus low-pass(150 Hz), and one minus
// low-pass(2500 Hz). The buffer holds whole periods, so the RMS has no window error.
TEST_P(AudioBandsSineTest, BandsFollowTheFilterResponse)
{
    const FSineCase& Case = GetParam();
    const int32_t Channels = int32_t(Case.Gains.size());
    const int32_t Frames = Case.Rate / 10;   // ten periods of 100 Hz, five hundred of 5 kHz
    const double Amplitude = 0.5;
    const std::vector<float> Buffer = Sine(Case.Hz, Case.Rate, Frames, Case.Gains, Amplitude);
    FAudioBandAnalyzer Analyzer;
    Analyze(Analyzer, Buffer, Channels, Case.Rate);   // lets the filters settle
    const FEnergies Got = Analyze(Analyzer, Buffer, Channels, Case.Rate);

    double MeanGain = 0.0;
    for (float Gain : Case.Gains) {
        MeanGain += Gain / double(Channels);
    }
    const std::complex<double> Delay = std::polar(1.0, -2.0 * std::numbers::pi * Case.Hz / Case.Rate);
    const auto LowPass = [&](double CutoffHz) {
        const double Coef = 1.0 - std::exp(-2.0 * std::numbers::pi * CutoffHz / Case.Rate);
        return Coef / (1.0 - (1.0 - Coef) * Delay);
    };
    const std::complex<double> Bass = LowPass(150.0);
    const std::complex<double> Below2500 = LowPass(2500.0);
    const double Rms = Amplitude * MeanGain / std::sqrt(2.0);
    const double Expected[3] = {Rms * std::abs(Bass), Rms * std::abs(Below2500 - Bass), Rms * std::abs(1.0 - Below2500)};
    for (int Band = 0; Band < 3; ++Band) {
        EXPECT_NEAR(Got[Band], Expected[Band], Expected[Band] * 0.005 + 1e-6) << "band " << Band;
    }
    // "Mostly" bass or high: the far band is under a tenth of the dominant one.
    const int32_t Far = 2 - Case.Dominant;
    EXPECT_GT(Got[Case.Dominant], Got[1]);
    EXPECT_LT(Got[Far], Got[Case.Dominant] * 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Tones, AudioBandsSineTest, testing::Values(
    FSineCase{100.0, 48000, {1.0f, 1.0f}, 0},
    FSineCase{5000.0, 48000, {1.0f, 1.0f}, 2},
    FSineCase{100.0, 44100, {1.0f}, 0},               // 4410 frames: not a multiple of four
    FSineCase{5000.0, 44100, {1.0f, 0.0f}, 2},        // the mean of the channels, not the first one
    FSineCase{100.0, 48000, {1.0f, 0.5f, 0.0f}, 0},   // three channels
    FSineCase{5000.0, 96000, {0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f}, 2}),
    [](const testing::TestParamInfo<FSineCase>& Info) {
        return "Hz" + std::to_string(int(Info.param.Hz)) + "_Rate" + std::to_string(Info.param.Rate) + "_Channels" +
               std::to_string(Info.param.Gains.size()) + "_" + std::to_string(Info.index);
    });

// The frame-by-frame definition, in the plainest form.
struct FPlainBands {
    float Bass = 0.0f;
    float Mid = 0.0f;

    FEnergies Analyze(const std::vector<float>& Samples, int32_t Channels, int32_t Rate)
    {
        const float BassCoef = 1.0f - std::exp(-942.4778f / float(Rate));
        const float MidCoef = 1.0f - std::exp(-15707.964f / float(Rate));
        const size_t Frames = Samples.size() / size_t(Channels);
        double Sums[3] = {};
        for (size_t F = 0; F < Frames; ++F) {
            float X = 0.0f;
            for (int32_t C = 0; C < Channels; ++C) {
                X += Samples[F * size_t(Channels) + size_t(C)];
            }
            X /= float(Channels);
            Bass += (X - Bass) * BassCoef;
            Mid += (X - Mid) * MidCoef;
            Sums[0] += double(Bass) * Bass;
            Sums[1] += (double(Mid) - Bass) * (double(Mid) - Bass);
            Sums[2] += (double(X) - Mid) * (double(X) - Mid);
        }
        return {float(std::sqrt(Sums[0] / Frames)), float(std::sqrt(Sums[1] / Frames)), float(std::sqrt(Sums[2] / Frames))};
    }
};

// Noise with a strong low part, in a run of buffers of many sizes (the filters carry over from
// one buffer to the next), for several channel counts.
TEST(AudioBandsTest, AgreesWithThePlainFrameLoop)
{
    std::mt19937 Rng(11);
    std::uniform_real_distribution<float> Noise(-1.0f, 1.0f);
    const int32_t FrameCounts[] = {1, 3, 4, 5, 7, 1024, 1021, 64, 2};
    for (int32_t Channels : {1, 2, 3, 6}) {
        FAudioBandAnalyzer Analyzer;
        FPlainBands Plain;
        float Low = 0.0f;
        for (int32_t Frames : FrameCounts) {
            std::vector<float> Buffer;
            for (int32_t I = 0; I < Frames * Channels; ++I) {
                Low += (Noise(Rng) - Low) * 0.01f;
                Buffer.push_back(Low * 4.0f + Noise(Rng) * 0.2f);
            }
            const FEnergies Want = Plain.Analyze(Buffer, Channels, 48000);
            const FEnergies Got = Analyze(Analyzer, Buffer, Channels, 48000);
            for (int Band = 0; Band < 3; ++Band) {
                EXPECT_NEAR(Got[Band], Want[Band], Want[Band] * 1e-4f + 1e-7f)
                    << Channels << " channels, " << Frames << " frames, band " << Band;
            }
        }
    }
}

struct FBadCall {
    const char* Name;
    bool bNullSamples;
    int32_t Frames;
    int32_t Channels;
    int32_t Rate;
};

class AudioBandsBadCallTest : public testing::TestWithParam<FBadCall> {};

// Nothing changes: neither the published energies nor the filters.
TEST_P(AudioBandsBadCallTest, DoesNothing)
{
    const FBadCall& Case = GetParam();
    const std::vector<float> First = Sine(100.0, 48000, 1024, {1.0f, 1.0f}, 0.5);
    const std::vector<float> Second = Sine(5000.0, 48000, 1024, {1.0f, 1.0f}, 0.5);
    FAudioBandAnalyzer Analyzer;
    FAudioBandAnalyzer Untouched;
    const FEnergies Before = Analyze(Analyzer, First, 2, 48000);
    Analyze(Untouched, First, 2, 48000);

    Analyzer.AnalyzeAudioBands(Case.bNullSamples ? nullptr : First.data(), Case.Frames, Case.Channels, Case.Rate);
    EXPECT_EQ(Analyzer.LoadEnergies(), Before);
    EXPECT_EQ(Analyzer.TakeCaptured().size(), 1u);   // only the good buffer
    EXPECT_EQ(Analyze(Analyzer, Second, 2, 48000), Analyze(Untouched, Second, 2, 48000));
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioBandsBadCallTest, testing::Values(
    FBadCall{"NoSamples", true, 1024, 2, 48000},
    FBadCall{"NoFrames", false, 0, 2, 48000},
    FBadCall{"NegativeFrames", false, -1024, 2, 48000},
    FBadCall{"NoChannels", false, 1024, 0, 48000},
    FBadCall{"NegativeChannels", false, 1024, -2, 48000},
    FBadCall{"NoRate", false, 1024, 2, 0},
    FBadCall{"NegativeRate", false, 1024, 2, -48000}),
    [](const testing::TestParamInfo<FBadCall>& Info) { return std::string(Info.param.Name); });

struct FBadSample {
    const char* Name;
    float Value;
};

class AudioBandsBadSampleTest : public testing::TestWithParam<FBadSample> {};

// A buffer that would leave NaN or infinity in the filters publishes zeros, and the stream then
// goes on as if it had just opened instead of reporting NaN for ever.
TEST_P(AudioBandsBadSampleTest, PublishesZerosAndRecovers)
{
    std::vector<float> Broken = Sine(100.0, 48000, 1024, {1.0f, 1.0f}, 0.5);
    Broken[300] = GetParam().Value;
    Broken[301] = GetParam().Value;
    const std::vector<float> Clean = Sine(5000.0, 48000, 1024, {1.0f, 1.0f}, 0.5);
    FAudioBandAnalyzer Analyzer;
    Analyze(Analyzer, Clean, 2, 48000);
    EXPECT_EQ(Analyze(Analyzer, Broken, 2, 48000), (FEnergies{0.0f, 0.0f, 0.0f}));
    FAudioBandAnalyzer Fresh;
    EXPECT_EQ(Analyze(Analyzer, Clean, 2, 48000), Analyze(Fresh, Clean, 2, 48000));
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioBandsBadSampleTest, testing::Values(
    FBadSample{"NaN", std::numeric_limits<float>::quiet_NaN()},
    FBadSample{"PlusInfinity", std::numeric_limits<float>::infinity()},
    FBadSample{"MinusInfinity", -std::numeric_limits<float>::infinity()},
    FBadSample{"ChannelsSumPastTheLargestFloat", FLT_MAX}),
    [](const testing::TestParamInfo<FBadSample>& Info) { return std::string(Info.param.Name); });

// A new stream starts from silence; a closed one reads as silence.
TEST(AudioBandsTest, ResetAndClear)
{
    const std::vector<float> Loud = Sine(100.0, 48000, 1024, {1.0f, 1.0f}, 0.9);
    const std::vector<float> Next = Sine(5000.0, 48000, 1000, {1.0f, 1.0f}, 0.2);
    FAudioBandAnalyzer Analyzer;
    FAudioBandAnalyzer Fresh;
    Analyze(Analyzer, Loud, 2, 48000);
    Analyzer.ResetFilters();
    EXPECT_EQ(Analyze(Analyzer, Next, 2, 48000), Analyze(Fresh, Next, 2, 48000));
    Analyzer.ClearEnergies();
    EXPECT_EQ(Analyzer.LoadEnergies(), (FEnergies{0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Analyzer.TakeCaptured().empty());
    EXPECT_EQ(Analyzer.LastTaken(), (FEnergies{0.0f, 0.0f, 0.0f}));
}

// Every buffer analysed since the game thread last looked comes out once, in order, with its
// energies and its length.
TEST(AudioBandsTest, BuffersAreTakenInOrderWithTheirLength)
{
    const struct {
        double Hz;
        int32_t Rate;
        int32_t Frames;
    } Buffers[] = {{100.0, 48000, 1024}, {5000.0, 44100, 1000}, {1000.0, 48000, 480}};
    FAudioBandAnalyzer Analyzer;
    std::vector<FEnergies> Published;
    for (const auto& B : Buffers)
        Published.push_back(Analyze(Analyzer, Sine(B.Hz, B.Rate, B.Frames, {1.0f}, 0.5), 1, B.Rate));
    const std::span<const FCapturedBands> Taken = Analyzer.TakeCaptured();
    ASSERT_EQ(Taken.size(), std::size(Buffers));
    for (size_t I = 0; I < Taken.size(); ++I) {
        EXPECT_EQ(Taken[I].Energies, Published[I]) << I;
        EXPECT_FLOAT_EQ(Taken[I].Seconds, float(Buffers[I].Frames) / float(Buffers[I].Rate)) << I;
    }
    EXPECT_EQ(Analyzer.LastTaken(), Published.back());
    EXPECT_TRUE(Analyzer.TakeCaptured().empty());
    EXPECT_EQ(Analyzer.LastTaken(), Published.back());
}

// A game thread that falls a whole history behind loses neither the loudest buffer nor any time:
// the buffers that found no room come out as one, with their peak and their summed length.
TEST(AudioBandsTest, FallingBehindKeepsThePeakAndTheTime)
{
    const std::vector<float> Quiet = Sine(1000.0, 48000, 1024, {1.0f}, 0.01);
    const std::vector<float> Loud = Sine(100.0, 48000, 1024, {1.0f}, 0.9);
    const float BufferSeconds = 1024.0f / 48000.0f;
    FAudioBandAnalyzer Analyzer;
    const size_t Extra = 10;
    FEnergies Peak{};
    for (size_t I = 0; I < FAudioBandAnalyzer::HistorySize + Extra; ++I) {
        const FEnergies Got = Analyze(Analyzer, I == FAudioBandAnalyzer::HistorySize + 3 ? Loud : Quiet, 1, 48000);
        if (I >= FAudioBandAnalyzer::HistorySize)
            for (size_t Band = 0; Band < 3; ++Band)
                Peak[Band] = std::max(Peak[Band], Got[Band]);
    }
    EXPECT_EQ(Analyzer.TakeCaptured().size(), FAudioBandAnalyzer::HistorySize);

    const FEnergies Next = Analyze(Analyzer, Quiet, 1, 48000);
    const std::span<const FCapturedBands> Taken = Analyzer.TakeCaptured();
    ASSERT_EQ(Taken.size(), 2u);
    EXPECT_EQ(Taken[0].Energies, Peak);
    EXPECT_NEAR(Taken[0].Seconds, BufferSeconds * float(Extra), 1e-6f);
    EXPECT_EQ(Taken[1].Energies, Next);
    EXPECT_FLOAT_EQ(Taken[1].Seconds, BufferSeconds);
}

// The capture thread writing while the game thread takes: every buffer's time arrives once.
TEST(AudioBandsTest, TakingWhileCapturingLosesNoBuffer)
{
    const std::vector<float> Samples = Sine(100.0, 48000, 64, {1.0f}, 0.5);
    constexpr int32_t Rate = 1024;   // lengths and their sums are exact in float
    constexpr int32_t Buffers = 20000;
    int64_t ExpectedFrames = 1;      // the last, single-frame buffer included
    for (int32_t I = 0; I < Buffers; ++I)
        ExpectedFrames += 1 + I % 7;
    FAudioBandAnalyzer Analyzer;
    std::atomic<bool> bDone = false;
    std::thread Capture([&] {
        for (int32_t I = 0; I < Buffers; ++I)
            Analyzer.AnalyzeAudioBands(Samples.data(), 1 + I % 7, 1, Rate);
        bDone = true;
    });
    double TakenSeconds = 0.0;
    size_t Records = 0;
    const auto Take = [&] {
        for (const FCapturedBands& Buffer : Analyzer.TakeCaptured()) {
            TakenSeconds += Buffer.Seconds;
            ++Records;
        }
    };
    while (!bDone)
        Take();
    Capture.join();
    Take();
    Analyzer.AnalyzeAudioBands(Samples.data(), 1, 1, Rate);   // lets a held record out
    Take();
    EXPECT_EQ(TakenSeconds, double(ExpectedFrames) / Rate);
    EXPECT_LE(Records, size_t(Buffers) + 1);
}

} // namespace
