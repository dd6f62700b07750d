/*
 * Lists capture devices and runs an SDL input stream that hands float buffers to a callback. Open
 * takes a reference to the audio subsystem, turns the sorted index into a device name, settles the
 * format and stores it before unpausing the device. From then on SDL's capture thread enters
 * Trampoline, which turns byte lengths into frame counts and calls OnCaptured. An early return
 * from Open destroys the partly built stream, so Stop releases whatever had been acquired, closing
 * the device before it gives up the subsystem.
 */
#include "Engine/Audio/AudioCapture.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <exception>

namespace Engine::Audio {

namespace {

// Keeps SDL's own index, since sorting moves a device away from the position SDL knows it by.
struct FDevice {
    std::string Name;
    int SdlIndex = 0;
};

// The SDL audio subsystem is reference-counted; every Init here is paired with one Quit.
bool InitAudio(std::string& OutError)
{
    // A failed init holds no reference, so callers return without a matching quit.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        OutError = Format("Audio capture is not available: %s", SDL_GetError());
        return false;
    }
    return true;
}

// Needs the subsystem initialised.
std::vector<FDevice> ListDevices()
{
    std::vector<FDevice> Devices;
    const int Count = SDL_GetNumAudioDevices(1);   // negative when the backend cannot list them
    for (int I = 0; I < Count; ++I) {
        // Devices without a name are skipped, so list positions can differ from SDL's even before
        // sorting.
        if (const char* Name = SDL_GetAudioDeviceName(I, 1)) {
            Devices.push_back({Name, I});
        }
    }
    std::sort(Devices.begin(), Devices.end(), [](const FDevice& A, const FDevice& B) {
        const int Folded = CompareIgnoreCase(A.Name, B.Name);
        // Names that differ only in case fall back to an exact comparison, so "Mic" comes before
        // "mic" on every run, whatever order SDL lists them in.
        return Folded != 0 ? Folded < 0 : A.Name < B.Name;
    });
    return Devices;
}

// The device's own rate and channel count where the backend reports them.
void TakeOwnFormat(const SDL_AudioSpec& Own, SDL_AudioSpec& Want)
{
    // A zero rate or channel count means unknown and leaves the fallback in Want.
    if (Own.freq > 0) {
        Want.freq = Own.freq;
    }
    if (Own.channels > 0) {
        Want.channels = Own.channels;
    }
}

} // namespace

bool GetCaptureDeviceNames(std::vector<std::string>& OutNames, std::string& OutError)
{
    // Cleared before the init, so a failure leaves an empty list and not old names.
    OutNames.clear();
    if (!InitAudio(OutError)) {
        return false;
    }
    for (FDevice& Device : ListDevices()) {
        OutNames.push_back(std::move(Device.Name));
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

std::unique_ptr<FAudioCaptureStream> FAudioCaptureStream::Open(int32_t DeviceIndex, FOnAudioCaptured OnCaptured,
                                                               std::string& OutError)
{
    if (!InitAudio(OutError)) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<FAudioCaptureStream> Stream(new FAudioCaptureStream);
    Stream->bHoldsAudio = true;   // from here on, Stop() (run by the destructor) releases it
    Stream->OnCaptured = std::move(OnCaptured);

    SDL_AudioSpec Want{};
    Want.freq = FallbackSampleRate;
    Want.channels = uint8_t(FallbackChannels);
    SDL_AudioSpec Own{};
    std::string Name;
    std::string Label = "(default)";
    if (DeviceIndex >= 0) {
        const std::vector<FDevice> Devices = ListDevices();
        if (size_t(DeviceIndex) >= Devices.size()) {
            OutError = Format("No audio capture device %d (%zu found)", int(DeviceIndex), Devices.size());
            return nullptr;
        }
        Name = Devices[size_t(DeviceIndex)].Name;
        Label = Format("%d \"%s\"", int(DeviceIndex), Name.c_str());
        // If this query fails, the fallback format stays and opening is still attempted.
        if (SDL_GetAudioDeviceSpec(Devices[size_t(DeviceIndex)].SdlIndex, 1, &Own) == 0) {
            TakeOwnFormat(Own, Want);
        }
    } else {
        char* DefaultName = nullptr;
        // Only the format is used; the name is received just to be freed, as the default device is
        // opened with a null name.
        if (SDL_GetDefaultAudioInfo(&DefaultName, &Own, 1) == 0) {
            TakeOwnFormat(Own, Want);
        }
        SDL_free(DefaultName);
    }
    // Only rate and channel count may change in the open call below, so SDL converts samples to
    // float itself.
    Want.format = AUDIO_F32SYS;
    Want.samples = uint16_t(FramesPerBuffer);
    Want.callback = &FAudioCaptureStream::Trampoline;
    // The raw pointer stays valid when the unique_ptr is moved, and the destructor closes the
    // device before the object goes away.
    Want.userdata = Stream.get();

    SDL_AudioSpec Have{};
    Stream->DeviceId = SDL_OpenAudioDevice(Name.empty() ? nullptr : Name.c_str(), 1, &Want, &Have,
                                           SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (Stream->DeviceId == 0) {
        OutError = Format("Could not open audio capture device %s: %s", Label.c_str(), SDL_GetError());
        return nullptr;
    }
    // Trampoline divides by the channel count, so zero must be turned away before the device runs.
    if (Have.format != AUDIO_F32SYS || Have.freq <= 0 || Have.channels == 0) {
        OutError = Format("Audio capture device %s gave an unusable format", Label.c_str());
        return nullptr;
    }
    // Set before the device runs; SDL's device lock orders these writes before the first callback.
    Stream->Rate = Have.freq;
    Stream->ChannelCount = Have.channels;
    // SDL opens devices paused; callbacks can start from this call on.
    SDL_PauseAudioDevice(Stream->DeviceId, 0);
    return Stream;
}

FAudioCaptureStream::~FAudioCaptureStream()
{
    Stop();
}

void FAudioCaptureStream::Stop()
{
    // Zeroing the id and the flag makes a second Stop, such as the destructor's, do nothing.
    if (DeviceId != 0) {
        SDL_CloseAudioDevice(DeviceId);   // joins the capture thread
        DeviceId = 0;
    }
    if (bHoldsAudio) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        bHoldsAudio = false;
    }
}

void FAudioCaptureStream::Trampoline(void* UserData, uint8_t* Bytes, int Length)
{
    auto* Stream = static_cast<FAudioCaptureStream*>(UserData);
    // Length is in bytes: 8192 bytes of stereo floats are 8192 / (4 * 2) = 1024 frames.
    const int32_t Frames = Length / int32_t(sizeof(float) * size_t(Stream->ChannelCount));
    if (!Stream->OnCaptured || Frames <= 0) {
        return;
    }
    // An exception must not unwind into SDL's thread; it is logged once per stream.
    const auto Report = [Stream](const char* What) {
        if (!Stream->bReportedThrow) {
            Stream->bReportedThrow = true;
            ENGINE_LOG(LogTemp, Error, "Audio capture callback failed: %s", What);
        }
    };
    try {
        // A throw loses only this buffer; the device keeps running and the next buffer calls
        // OnCaptured again.
        Stream->OnCaptured(reinterpret_cast<const float*>(Bytes), Frames, Stream->ChannelCount, Stream->Rate);
    } catch (const std::exception& Error) {
        Report(Error.what());
    } catch (...) {
        Report("unknown exception");
    }
}

} // namespace Engine::Audio
