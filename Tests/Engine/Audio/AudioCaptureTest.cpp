// Capture through SDL's disk driver: it reads the raw samples of a file the test writes, paced in
// real time, and gives silence once the file ends. Waits are bounded; nothing asserts timing.
#include "Engine/Audio/AudioCapture.h"
#include "Engine/Core/Log.h"
#include "Sandbox.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace Engine::Audio;

// Everything the capture callback saw, guarded for the capture thread.
struct FCollector {
    // Held by the callback on the capture thread and by Calls and WaitForCalls on the test thread.
    // A test that reads the fields directly has to lock it as well.
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<float> Samples;
    std::vector<int32_t> FramesPerCall;
    int32_t Channels = 0;
    int32_t SampleRate = 0;

    // The returned function keeps a pointer to this collector, so the collector must outlive the
    // stream. The tests declare it before the stream, which makes it the later of the two to be
    // destroyed.
    FOnAudioCaptured Callback()
    {
        return [this](const float* Data, int32_t Frames, int32_t InChannels, int32_t Rate) {
            std::lock_guard Lock(Mutex);
            // Data holds interleaved samples, Frames times InChannels of them: 1024 stereo frames
            // append 2048 floats.
            Samples.insert(Samples.end(), Data, Data + size_t(Frames) * size_t(InChannels));
            // One entry per call, so the size of this list is also the call count that Calls and
            // WaitForCalls use.
            FramesPerCall.push_back(Frames);
            Channels = InChannels;
            SampleRate = Rate;
            Changed.notify_all();
        };
    }

    size_t Calls()
    {
        std::lock_guard Lock(Mutex);
        return FramesPerCall.size();
    }

    // The condition is tested before the first wait, so calls that came earlier count too. Gives
    // false if the count is not reached in 20 seconds.
    bool WaitForCalls(size_t Count)
    {
        std::unique_lock Lock(Mutex);
        return Changed.wait_for(Lock, 20s, [&] { return FramesPerCall.size() >= Count; });
    }
};

class FDiskCaptureTest : public testing::Test {
protected:
    // Only the path of the input file is set here. The file itself exists once a test calls
    // WriteInput, and the missing-file cases rely on that.
    void SetUp() override
    {
        // SDL looks at these variables when its audio starts or a device opens, so they must be in
        // place before a test lists or opens anything.
        SetEnv("SDL_AUDIODRIVER", "disk");
        InputFile = QivTest::MakeTempDir("audio") / "in.raw";
        SetEnv("SDL_DISKAUDIOFILEIN", InputFile.c_str());
    }

    void TearDown() override
    {
        // An empty optional means the variable did not exist before the test, so it is removed
        // again and not left as an empty string.
        for (const auto& [Name, Old] : SavedEnv) {
            if (Old) {
                setenv(Name.c_str(), Old->c_str(), 1);
            } else {
                unsetenv(Name.c_str());
            }
        }
        // Every open and listing must give back its hold on SDL's audio subsystem.
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }

    void SetEnv(const std::string& Name, const char* Value)
    {
        // Only the first call for a name saves the old value. The failure tests set
        // SDL_AUDIODRIVER a second time, and saving again would record the "disk" of SetUp as the
        // original.
        if (!SavedEnv.contains(Name)) {
            const char* Old = std::getenv(Name.c_str());
            // Copied into a string at once, because the setenv below may invalidate the pointer
            // from getenv.
            SavedEnv[Name] = Old ? std::optional<std::string>(Old) : std::nullopt;
        }
        setenv(Name.c_str(), Value, 1);
    }

    // Writes bare floats in the machine's byte order, without a header. A failed assertion here
    // ends only this helper; the calling test runs on.
    void WriteInput(const std::vector<float>& Samples)
    {
        std::ofstream Out(InputFile, std::ios::binary);
        Out.write(reinterpret_cast<const char*>(Samples.data()), std::streamsize(Samples.size() * sizeof(float)));
        ASSERT_TRUE(Out.good());
    }

    std::filesystem::path InputFile;
    std::map<std::string, std::optional<std::string>> SavedEnv;
};

// Distinct non-zero values per frame and channel, so a shifted, dropped or swapped sample shows.
std::vector<float> Ramp(int32_t Frames, int32_t Channels)
{
    // With two channels, frame 0 gives 1/4096 and -1/4096, and frame 2499 gives 2500/4096 and its
    // negative. Dividing by a power of two is exact in a float, so the samples can be compared for
    // equality.
    std::vector<float> Samples;
    for (int32_t F = 0; F < Frames; ++F) {
        for (int32_t C = 0; C < Channels; ++C) {
            Samples.push_back(float(F + 1) / 4096.0f * (C % 2 == 0 ? 1.0f : -1.0f));
        }
    }
    return Samples;
}

TEST_F(FDiskCaptureTest, ListsTheDriversOneDevice)
{
    std::vector<std::string> Names;
    std::string Error;
    ASSERT_TRUE(GetCaptureDeviceNames(Names, Error)) << Error;
    ASSERT_EQ(Names.size(), 1u);
    EXPECT_FALSE(Names[0].empty());
}

class FDiskCaptureByIndex : public FDiskCaptureTest, public testing::WithParamInterface<int32_t> {};

// The file's samples arrive whole and in order in 1024-frame buffers, then silence after its end.
TEST_P(FDiskCaptureByIndex, DeliversTheFileThenSilence)
{
    // 2500 frames fill two buffers (2048 frames) and 452 frames of a third. The third call thus
    // mixes file and silence and the fourth is silence alone, which is why the test waits for
    // four.
    const int32_t FileFrames = 2500;
    const std::vector<float> File = Ramp(FileFrames, FallbackChannels);
    WriteInput(File);
    FCollector Got;
    std::string Error;
    auto Stream = FAudioCaptureStream::Open(GetParam(), Got.Callback(), Error);
    ASSERT_TRUE(Stream) << Error;
    EXPECT_TRUE(Stream->IsCapturing());
    ASSERT_TRUE(Got.WaitForCalls(4));
    Stream->Stop();

    // The disk driver has no format of its own, so the fallback is what it gives.
    EXPECT_EQ(Stream->SampleRate(), FallbackSampleRate);
    EXPECT_EQ(Stream->Channels(), FallbackChannels);
    std::lock_guard Lock(Got.Mutex);
    EXPECT_EQ(Got.SampleRate, Stream->SampleRate());
    EXPECT_EQ(Got.Channels, Stream->Channels());
    for (int32_t Frames : Got.FramesPerCall) {
        EXPECT_EQ(Frames, FramesPerBuffer);
    }
    // At least four buffers, not exactly: more calls may come between the wake-up and Stop.
    ASSERT_GE(Got.Samples.size(), 4u * FramesPerBuffer * FallbackChannels);
    for (size_t I = 0; I < Got.Samples.size(); ++I) {
        const float Expected = I < File.size() ? File[I] : 0.0f;
        ASSERT_EQ(Got.Samples[I], Expected) << "sample " << I;
    }
}

// Index -1 asks for the default device and 0 for the first in the list; both must deliver the same
// samples.
INSTANTIATE_TEST_SUITE_P(DefaultAndFirst, FDiskCaptureByIndex, testing::Values(-1, 0));

// The two ways to end a capture: an explicit Stop, or destroying a stream that is still running.
enum class EEnd { Stop, Destroy };

class FDiskCaptureEnd : public FDiskCaptureTest, public testing::WithParamInterface<EEnd> {};

TEST_P(FDiskCaptureEnd, NoCallbackAfterItReturns)
{
    // About nineteen buffers of input, so the file is far from its end when the capture is ended
    // after two calls.
    WriteInput(Ramp(20000, FallbackChannels));
    FCollector Got;
    std::string Error;
    auto Stream = FAudioCaptureStream::Open(-1, Got.Callback(), Error);
    ASSERT_TRUE(Stream) << Error;
    ASSERT_TRUE(Got.WaitForCalls(2));
    if (GetParam() == EEnd::Stop) {
        Stream->Stop();
        EXPECT_FALSE(Stream->IsCapturing());
        // A second Stop on a stopped stream must do no harm.
        Stream->Stop();
    } else {
        Stream.reset();
    }
    // Counted after the stream has ended, so a callback that was still finishing during Stop or
    // destruction is allowed; one that comes later is not.
    const size_t CallsAtEnd = Got.Calls();
    std::this_thread::sleep_for(100ms);   // several buffer periods of the driver
    EXPECT_EQ(Got.Calls(), CallsAtEnd);
}

INSTANTIATE_TEST_SUITE_P(StopAndDestroy, FDiskCaptureEnd, testing::Values(EEnd::Stop, EEnd::Destroy));

// One way for Open to fail. Message is a fragment looked for in the error, so text that follows
// it, such as SDL's own reason, is left open.
struct FOpenFailure {
    const char* Name;
    const char* Driver;
    bool bWriteFile;
    int32_t DeviceIndex;
    const char* Message;
};

class FDiskCaptureFailure : public FDiskCaptureTest, public testing::WithParamInterface<FOpenFailure> {};

TEST_P(FDiskCaptureFailure, IsAMessageNotAStream)
{
    const FOpenFailure& Case = GetParam();
    // Replaces the driver chosen in SetUp; TearDown still restores the value from before the test.
    SetEnv("SDL_AUDIODRIVER", Case.Driver);
    if (Case.bWriteFile) {
        WriteInput(Ramp(100, FallbackChannels));
    }
    bool bCalled = false;
    std::string Error;
    auto Stream = FAudioCaptureStream::Open(Case.DeviceIndex, [&](const float*, int32_t, int32_t, int32_t) { bCalled = true; }, Error);
    EXPECT_FALSE(Stream);
    EXPECT_NE(Error.find(Case.Message), std::string::npos) << Error;
    EXPECT_FALSE(bCalled);
}

// The first row writes a valid file, so only the index can be at fault: the disk driver lists one
// device, and index 1 is past it. Without a file, -1 is reported as "(default)" and 0 with its
// number and a quoted name.
INSTANTIATE_TEST_SUITE_P(Cases, FDiskCaptureFailure, testing::Values(
    FOpenFailure{"IndexBeyondTheList", "disk", true, 1, "No audio capture device 1 (1 found)"},
    FOpenFailure{"MissingInputFile", "disk", false, -1, "Could not open audio capture device (default): "},
    FOpenFailure{"NamedDeviceFails", "disk", false, 0, "Could not open audio capture device 0 \""},
    FOpenFailure{"NoSuchDriver", "nosuchdriver", true, -1, "Audio capture is not available: "}),
    [](const testing::TestParamInfo<FOpenFailure>& Info) { return std::string(Info.param.Name); });

TEST_F(FDiskCaptureTest, ListingWithoutAudioIsAMessage)
{
    SetEnv("SDL_AUDIODRIVER", "nosuchdriver");
    // Starts with an entry to show that a failed listing empties the output.
    std::vector<std::string> Names{"stale"};
    std::string Error;
    EXPECT_FALSE(GetCaptureDeviceNames(Names, Error));
    EXPECT_TRUE(Names.empty());
    EXPECT_NE(Error.find("Audio capture is not available"), std::string::npos) << Error;
}

// A throwing callback is logged once and capture goes on.
TEST_F(FDiskCaptureTest, ThrowingCallbackKeepsCapturing)
{
    // The file ends within the first buffer; the silence after it keeps the callbacks coming.
    WriteInput(Ramp(100, FallbackChannels));
    Engine::FLogCapture Log;
    FCollector Got;
    FOnAudioCaptured Record = Got.Callback();
    std::string Error;
    auto Stream = FAudioCaptureStream::Open(-1, [&](const float* Data, int32_t Frames, int32_t Channels, int32_t Rate) {
        // Recorded before the throw, so each failing call is still counted. Reaching three calls
        // shows that the first exception did not end the capture.
        Record(Data, Frames, Channels, Rate);
        throw std::runtime_error("analysis broke");
    }, Error);
    ASSERT_TRUE(Stream) << Error;
    ASSERT_TRUE(Got.WaitForCalls(3));
    Stream->Stop();
    EXPECT_EQ(Log.Count("Audio capture callback failed: analysis broke"), 1u);
}

} // namespace
