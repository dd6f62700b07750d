// Engine/Audio/AudioCapture: audio input devices and float capture streams, backed by SDL2.
//
// - GetCaptureDeviceNames: the names of the capture devices, sorted by name so that an index
//   stored in the settings keeps naming the same device from one run to the next.
// - FAudioCaptureStream: one open device delivering interleaved 32-bit float buffers of about
//   1024 frames, at the device's own sample rate and channel count, to a callback on the capture
//   thread. Stop() (also run by the destructor) returns only once no callback runs any more.
//
// Call everything here from one thread (the game thread), never from inside the callback.
// The backend is chosen by SDL (SDL_AUDIODRIVER picks one; its "disk" driver reads samples from
// the raw file SDL_DISKAUDIOFILEIN, paced in real time, and gives silence after the file's end).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Engine::Audio {

// Asked for when the device reports no format of its own.
inline constexpr int32_t FallbackSampleRate = 48000;
inline constexpr int32_t FallbackChannels = 2;
inline constexpr int32_t FramesPerBuffer = 1024;

// Fills OutNames (sorted, ignoring letter case); false with a message when audio is unavailable.
bool GetCaptureDeviceNames(std::vector<std::string>& OutNames, std::string& OutError);

// Called on the capture thread with Frames * Channels interleaved samples, valid during the call.
using FOnAudioCaptured = std::function<void(const float* Samples, int32_t Frames, int32_t Channels, int32_t SampleRate)>;

class FAudioCaptureStream {
public:
    // Opens the device at DeviceIndex of GetCaptureDeviceNames (a negative index is the default
    // input) and starts capturing; null with a message when there is no such device or it fails.
    // The callback may run before Open returns.
    static std::unique_ptr<FAudioCaptureStream> Open(int32_t DeviceIndex, FOnAudioCaptured OnCaptured,
                                                     std::string& OutError);
    ~FAudioCaptureStream();   // stops
    FAudioCaptureStream(const FAudioCaptureStream&) = delete;
    FAudioCaptureStream& operator=(const FAudioCaptureStream&) = delete;

    // Ends capturing; no callback runs after it returns. Harmless when already stopped.
    void Stop();
    bool IsCapturing() const { return DeviceId != 0; }

    // The format the device delivers.
    int32_t SampleRate() const { return Rate; }
    int32_t Channels() const { return ChannelCount; }

private:
    FAudioCaptureStream() = default;
    static void Trampoline(void* UserData, uint8_t* Bytes, int Length);

    uint32_t DeviceId = 0;
    bool bHoldsAudio = false;      // holds a reference to SDL's audio subsystem
    int32_t Rate = 0;
    int32_t ChannelCount = 0;
    bool bReportedThrow = false;   // capture thread only
    FOnAudioCaptured OnCaptured;
};

} // namespace Engine::Audio
