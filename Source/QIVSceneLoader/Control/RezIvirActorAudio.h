// Band energies of captured audio. Two one-pole low-pass filters (about 150 Hz and 2500 Hz)
// split each buffer's mono mix into bass (below the first), mid (between) and high (above the
// second); the RMS of each band is published for the game thread. The actor owns one analyzer
// and hands AnalyzeAudioBands to the capture stream as its callback.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class FAudioBandAnalyzer {
public:
    // Capture thread, once per buffer of Frames * Channels interleaved samples. Does nothing when
    // the buffer is missing or a count or the rate is not positive. A buffer that drives a filter
    // to a non-finite value (NaN or infinite samples) publishes zeros and restarts the filters.
    void AnalyzeAudioBands(const float* Samples, int32_t Frames, int32_t Channels, int32_t SampleRate);

    // Before a stream opens: the filters start again from silence.
    void ResetFilters();
    // When the stream closes: the published energies become 0.
    void ClearEnergies();

    // The last published energies: bass, mid, high. Any thread.
    std::array<float, 3> LoadEnergies() const;

private:
    void Publish(float Bass, float Mid, float High);

    // The filters are the capture thread's while a stream runs; atomics so a reset is never a race.
    std::atomic<float> BassFilterState{0.0f};
    std::atomic<float> MidFilterState{0.0f};
    std::array<std::atomic<float>, 3> AudioBandEnergy{};
};
