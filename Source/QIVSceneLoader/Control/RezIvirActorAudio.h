// Band energies of captured audio. Two one-pole low-pass filters (about 150 Hz and 2500 Hz)
// split each buffer's mono mix into bass (below the first), mid (between) and high (above the
// second); the RMS of each band is published for the game thread. The actor owns one analyzer
// and hands AnalyzeAudioBands to the capture stream as its callback.
//
// Every analysed buffer is also kept, in order, until the game thread takes it: a frame that
// lasts many buffers still sees each kick, not only the buffer that happened to be the last.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

// One analysed buffer: its band energies and how long it lasted.
struct FCapturedBands {
    std::array<float, 3> Energies{};   // bass, mid, high
    float Seconds = 0.0f;
};

class FAudioBandAnalyzer {
public:
    // Buffers kept for the game thread: about 21 s of 1024-frame buffers at 48 kHz.
    static constexpr size_t HistorySize = 1024;

    // Capture thread, once per buffer of Frames * Channels interleaved samples. Does nothing when
    // the buffer is missing or a count or the rate is not positive. A buffer that drives a filter
    // to a non-finite value (NaN or infinite samples) publishes zeros and restarts the filters.
    void AnalyzeAudioBands(const float* Samples, int32_t Frames, int32_t Channels, int32_t SampleRate);

    // Before a stream opens: the filters start again from silence.
    void ResetFilters();
    // When the stream has closed (no callback running): the published energies become 0 and the
    // buffers not taken yet are dropped.
    void ClearEnergies();

    // The last published energies: bass, mid, high. Any thread.
    std::array<float, 3> LoadEnergies() const;

    // Game thread: the buffers analysed since the last call, oldest first; valid until the next
    // call. When the game thread falls HistorySize buffers behind, the buffers after that are
    // held as one, with per band the peak of their energies and their summed length.
    std::span<const FCapturedBands> TakeCaptured();
    // Game thread: the energies of the newest buffer taken so far (0 after ClearEnergies).
    const std::array<float, 3>& LastTaken() const { return LastTakenEnergies; }

private:
    void Publish(float Bass, float Mid, float High, float Seconds);

    // The filters are the capture thread's while a stream runs; atomics so a reset is never a race.
    std::atomic<float> BassFilterState{0.0f};
    std::atomic<float> MidFilterState{0.0f};
    std::array<std::atomic<float>, 3> AudioBandEnergy{};

    // A single-producer ring: the capture thread writes slots and then advances Written; the game
    // thread copies slots out and then advances Read. Both counters only grow (modulo 2^32).
    std::array<FCapturedBands, HistorySize> History{};
    std::atomic<uint32_t> Written{0};
    std::atomic<uint32_t> Read{0};
    FCapturedBands Held;   // capture thread: buffers that found the ring full
    bool bHolding = false;

    std::array<FCapturedBands, HistorySize> Taken{};   // game thread
    std::array<float, 3> LastTakenEnergies{};
};
