// The actor's audio input: gain, attack and release, the beat detector and the scene change it
// drives, the fake-level switch, and the capture stream opened lazily through SDL's disk driver.
#include "ActorFixture.h"
#include "Sandbox.h"

#include "../Fakes/KickDrum.h"
#include "../Fakes/ManualClock.h"
#include "../Fakes/ScopedEnv.h"
#include "../Fakes/WaitUntil.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Log.h"
#include "Engine/Scene/Actor.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using QivTest::ActorTest;

constexpr float Frame = 1.f / 60.f;

// Levels the levels start from; bass, mid, high, beat.
using FLevels = std::array<float, 4>;

TEST_F(ActorTest, LevelsRiseFastAndFallWithTheFrameTime)
{
    const struct {
        const char* Name;
        float Gain;
        FLevels Start;
        std::array<float, 3> Energies;
        float Delta;
        std::array<float, 3> Expected;
    } Cases[] = {
        // Gain 0.5 multiplies by 8; mid is weighted 1.6 and high 2.5 on top.
        {"attack from silence", 0.5f, {0, 0, 0, 0}, {0.05f, 0.05f, 0.05f}, Frame, {0.24f, 0.384f, 0.6f}},
        {"second attack step", 0.5f, {0.24f, 0.384f, 0.6f, 0}, {0.05f, 0.05f, 0.05f}, Frame,
         {0.336f, 0.5376f, 0.84f}},
        {"targets clamp at 1", 0.5f, {0, 0, 0, 0}, {1.f, 1.f, 1.f}, Frame, {0.6f, 0.6f, 0.6f}},
        {"gain 0 is 0.8", 0.f, {0, 0, 0, 0}, {0.5f, 0.f, 0.f}, Frame, {0.24f, 0, 0}},
        {"gain 1 is 80", 1.f, {0, 0, 0, 0}, {0.005f, 0.f, 0.f}, Frame, {0.24f, 0, 0}},
        {"release of a tenth per 60th", 0.5f, {0.8f, 0.5f, 0.2f, 0}, {0, 0, 0}, Frame, {0.72f, 0.45f, 0.18f}},
        {"release never overshoots", 0.5f, {0.8f, 0.5f, 0.2f, 0}, {0, 0, 0}, 0.5f, {0, 0, 0}},
        {"no time, no release", 0.5f, {0.8f, 0.5f, 0.2f, 0}, {0, 0, 0}, 0.f, {0.8f, 0.5f, 0.2f}},
        {"attack does not depend on the frame time", 0.5f, {0, 0, 0, 0}, {0.05f, 0, 0}, 0.f, {0.24f, 0, 0}},
    };
    for (const auto& C : Cases) {
        Actor->AudioGain = C.Gain;
        Actor->AudioLevels = C.Start;
        Actor->AudioBeatAverage = 1.f;   // keeps the detector quiet
        Actor->UpdateAudioLevels(C.Energies, C.Delta);
        for (size_t Band = 0; Band < 3; ++Band)
            EXPECT_NEAR(Actor->AudioLevels[Band], C.Expected[Band], 1e-5f) << C.Name << " band " << Band;
    }
}

// Runs the update once per 60th of a second; returns the times (seconds) at which beats fired.
template <class FEnergiesAt>
std::vector<double> BeatTimes(ARezIvirActor& Actor, double Seconds, FEnergiesAt EnergiesAt)
{
    std::vector<double> Times;
    const int32_t Frames = int32_t(Seconds * 60.0);
    for (int32_t F = 0; F < Frames; ++F) {
        const float Before = Actor.AudioLevels[3];
        Actor.UpdateAudioLevels(EnergiesAt(F), Frame);
        if (Actor.AudioLevels[3] > Before)
            Times.push_back(F * double(Frame));
    }
    return Times;
}

// The analyzer on a synthetic kick track, one 800-frame buffer per 60th of a second at 48 kHz.
TEST_F(ActorTest, KickTrackGivesOneBeatPerKick)
{
    const struct {
        const char* Name;
        double Interval;
        int32_t Kicks;
    } Cases[] = {{"120 bpm", 0.5, 8}, {"fast 200 bpm", 0.3, 12}, {"slow", 1.2, 4}};
    for (const auto& C : Cases) {
        Actor = std::make_unique<ARezIvirActor>();
        QivTest::FKickPattern Pattern;
        Pattern.Interval = C.Interval;
        Pattern.Kicks = C.Kicks;
        const std::vector<float> Track = QivTest::MakeKickTrack(Pattern);
        const int32_t PerFrame = Pattern.SampleRate / 60;
        const size_t Buffers = Track.size() / size_t(PerFrame * Pattern.Channels);
        FAudioBandAnalyzer Analyzer;
        const auto Energies = [&](int32_t F) {
            if (size_t(F) < Buffers)
                Analyzer.AnalyzeAudioBands(Track.data() + size_t(F) * size_t(PerFrame * Pattern.Channels), PerFrame,
                                           Pattern.Channels, Pattern.SampleRate);
            return Analyzer.LoadEnergies();
        };
        const std::vector<double> Beats = BeatTimes(*Actor, Pattern.Seconds(), Energies);
        ASSERT_EQ(Beats.size(), size_t(C.Kicks)) << C.Name << testing::PrintToString(Beats);
        for (size_t K = 0; K < Beats.size(); ++K)
            EXPECT_NEAR(Beats[K], Pattern.FirstKick + double(K) * C.Interval, 0.05) << C.Name << " kick " << K;
    }
}

// The capture thread's 1024-frame buffers reach the detector however slowly frames come: a frame
// that spans several kicks still counts each of them (the field scene runs at about 1.4 fps on
// software GL, slower under load). The count starts after two seconds, once the beat average has
// settled: before that, how the first kick's tail compares with it depends on the step length.
TEST_F(ActorTest, EveryKickIsOneBeatAtAnyFrameRate)
{
    const struct {
        const char* Name;
        double Fps;
        double Interval;
    } Cases[] = {
        {"60 fps", 60.0, 0.3},   {"12 fps", 12.0, 0.3},          {"1.4 fps", 1.4, 0.3},
        {"0.3 fps", 0.3, 0.3},   {"1.4 fps, slow kicks", 1.4, 1.0}, {"a frame per buffer", 48000.0 / 1024.0, 0.5},
    };
    constexpr int32_t BufferFrames = 1024;
    constexpr double SettledSeconds = 2.0;
    for (const auto& C : Cases) {
        Actor = std::make_unique<ARezIvirActor>();
        Actor->AudioBeatsPerScene = 1000;   // counts the beats, changes no scene
        QivTest::FKickPattern Pattern;
        Pattern.Interval = C.Interval;
        Pattern.Kicks = 24;
        const std::vector<float> Track = QivTest::MakeKickTrack(Pattern);
        const size_t Step = size_t(BufferFrames * Pattern.Channels);
        const double BufferSeconds = double(BufferFrames) / Pattern.SampleRate;
        size_t At = 0;
        double CapturedSeconds = 0.0;
        double CountedFrom = 0.0;
        for (int64_t Frame = 1; At + Step <= Track.size(); ++Frame) {
            for (; At + Step <= Track.size() && CapturedSeconds < double(Frame) / C.Fps; At += Step) {
                Actor->AudioBands.AnalyzeAudioBands(Track.data() + At, BufferFrames, Pattern.Channels,
                                                    Pattern.SampleRate);
                CapturedSeconds += BufferSeconds;
            }
            Actor->UpdateCapturedAudioLevels(float(1.0 / C.Fps));
            if (!Actor->bAudioBeatScene && CapturedSeconds >= SettledSeconds) {
                Actor->bAudioBeatScene = true;
                CountedFrom = CapturedSeconds;
            }
        }
        int32_t Kicks = 0;
        for (int32_t K = 0; K < Pattern.Kicks; ++K)
            Kicks += Pattern.FirstKick + K * C.Interval >= CountedFrom ? 1 : 0;
        ASSERT_GT(Kicks, 3) << C.Name;
        EXPECT_EQ(Actor->AudioBeatCount, Kicks) << C.Name;
    }
}

TEST_F(ActorTest, BeatDetectorCooldownAndSteadyLevel)
{
    // Silence, then a loud bass that stays: one beat at the jump, none in the next 0.22 s.
    const std::vector<double> Jump =
        BeatTimes(*Actor, 1.0, [](int32_t F) { return std::array<float, 3>{F >= 30 ? 0.1f : 0.f, 0, 0}; });
    ASSERT_FALSE(Jump.empty());
    EXPECT_NEAR(Jump[0], 0.5, 1e-6);
    for (size_t B = 1; B < Jump.size(); ++B) {
        EXPECT_GT(Jump[B] - Jump[B - 1], 0.22 - 1e-6) << B;
    }

    // A level held long enough for the average to catch up gives no more beats.
    BeatTimes(*Actor, 5.0, [](int32_t) { return std::array<float, 3>{0.1f, 0, 0}; });
    EXPECT_TRUE(BeatTimes(*Actor, 5.0, [](int32_t) { return std::array<float, 3>{0.1f, 0, 0}; }).empty());

    // The beat level starts at 1 minus four frame times and is gone in a quarter second.
    Actor = std::make_unique<ARezIvirActor>();
    Actor->UpdateAudioLevels({0.1f, 0, 0}, 0.05f);
    EXPECT_FLOAT_EQ(Actor->AudioLevels[3], 0.8f);
    for (int I = 0; I < 4; ++I)
        Actor->UpdateAudioLevels({0.1f, 0, 0}, 0.05f);
    EXPECT_NEAR(Actor->AudioLevels[3], 0.f, 1e-6f);
}

TEST_F(ActorTest, BeatsChangeTheSceneEverySoManyBeats)
{
    AddScenePreset("B");
    AddScenePreset("C");
    Actor->SelectPreset(0);
    // One short loud pulse every half second: one beat each.
    const auto Pulses = [](int32_t F) { return std::array<float, 3>{F % 30 < 3 ? 0.1f : 0.f, 0, 0}; };
    const struct {
        int32_t PerScene;
        bool bOn;
        int32_t Beats;
        int32_t Expected;   // active preset afterwards
    } Cases[] = {
        {0, true, 2, 2},    // every beat, at least one
        {1, true, 4, 1},    // wraps around the three presets
        {3, true, 7, 2},
        {16, true, 15, 0},
        {1, false, 5, 0},
    };
    for (const auto& C : Cases) {
        Actor->SelectPreset(0);
        Actor->AudioBeatCount = 0;
        Actor->AudioLevels = {};
        Actor->AudioBeatAverage = 0.f;
        Actor->AudioBeatCooldown = 0.f;
        Actor->AudioBeatsPerScene = C.PerScene;
        Actor->bAudioBeatScene = C.bOn;
        const std::vector<double> Beats = BeatTimes(*Actor, C.Beats * 0.5, Pulses);
        ASSERT_EQ(Beats.size(), size_t(C.Beats)) << C.PerScene;
        EXPECT_EQ(Actor->ActivePreset, C.Expected) << C.PerScene << " " << C.bOn;
    }
}

// The switch is read by an actor's first update.
TEST(AudioFakeLevels, SwitchSetsEveryLevelWhileAudioReacts)
{
    const std::string Saved = Engine::CommandLine::Get();
    const FScopedEnv Driver("SDL_AUDIODRIVER", "disk");
    const FScopedEnv NoFile("SDL_DISKAUDIOFILEIN", std::nullopt);
    const struct {
        const char* Switch;
        bool bReactive;
        float Expected;
        bool bFake;
    } Cases[] = {
        {" -QivFakeAudio=0.7", true, 0.7f, true},
        {" -QivFakeAudio=0.7", false, 0.f, true},
        {" -QivFakeAudio=0", true, 0.f, true},
        {" -QivFakeAudio=-1", true, 0.f, false},
        {"", true, 0.f, false},
    };
    for (const auto& C : Cases) {
        Engine::CommandLine::Set(Saved + C.Switch);
        UWorld World(EWorldType::Game);
        auto* Actor = static_cast<ARezIvirActor*>(World.AddActor(std::make_unique<ARezIvirActor>()));
        Actor->bAudioReactive = C.bReactive;
        Actor->AudioDeviceIndex = 5;   // no such device: a real open would fail and warn
        Engine::FLogCapture Log;
        for (int I = 0; I < 3; ++I) {
            Actor->AudioLevels = {0.3f, 0.3f, 0.3f, 0.3f};
            Actor->UpdateAudio(Frame);
            EXPECT_EQ(Actor->AudioLevels, (FLevels{C.Expected, C.Expected, C.Expected, C.Expected})) << C.Switch;
        }
        EXPECT_EQ(Log.Contains("No se pudo abrir la entrada de audio"), !C.bFake && C.bReactive) << C.Switch;
        Engine::CommandLine::Set(Saved + " -QivFakeAudio=0.2");
        Actor->UpdateAudio(Frame);   // read once: a later change is not seen
        EXPECT_EQ(Actor->AudioLevels[0], C.bFake ? C.Expected : 0.f) << C.Switch;
        Actor->StopAudioCapture();
    }
    Engine::CommandLine::Set(Saved);
}

// A capture stream through SDL's disk driver, reading a kick track the test writes.
class AudioStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto Dir = QivTest::MakeTempDir("audio");
        InputFile = Dir / "in.raw";
        QivTest::FKickPattern Pattern;
        Pattern.Kicks = 40;
        const std::vector<float> Track = QivTest::MakeKickTrack(Pattern);
        std::ofstream(InputFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(Track.data()), std::streamsize(Track.size() * sizeof(float)));
        Driver.emplace("SDL_AUDIODRIVER", "disk");
        File.emplace("SDL_DISKAUDIOFILEIN", InputFile.string());
        Actor = static_cast<ARezIvirActor*>(World.AddActor(std::make_unique<ARezIvirActor>()));
        Actor->FakeAudioLevel = -1.f;   // whatever the sandbox's command line says
        Engine::Clock::Replace(&Clock);
        Clock.Advance(1000.0);
    }

    void TearDown() override
    {
        Actor->StopAudioCapture();
        Engine::Clock::Replace(nullptr);
    }

    std::filesystem::path InputFile;
    std::optional<FScopedEnv> Driver;
    std::optional<FScopedEnv> File;
    QivTest::FManualClock Clock;
    UWorld World{EWorldType::Game};
    ARezIvirActor* Actor = nullptr;
};

TEST_F(AudioStreamTest, OpensWhileAudioReactsAndClosesWhenOff)
{
    Actor->UpdateAudio(Frame);
    EXPECT_EQ(Actor->AudioCaptureStream, nullptr);
    EXPECT_EQ(Actor->ActiveAudioDevice, -2);
    EXPECT_EQ(Actor->AudioLevels, FLevels{});

    Actor->bAudioReactive = true;
    Actor->UpdateAudio(Frame);
    ASSERT_NE(Actor->AudioCaptureStream, nullptr);
    EXPECT_EQ(Actor->ActiveAudioDevice, -1);

    // The kicks reach the levels: wait (bounded) for captured bass, then one update.
    const auto Deadline = QivTest::DeadlineIn(20s);
    while (Actor->AudioBands.LoadEnergies()[0] <= 0.f && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(5ms);
    Actor->UpdateAudio(Frame);
    EXPECT_GT(Actor->AudioLevels[0], 0.f);

    Actor->bAudioReactive = false;
    Actor->UpdateAudio(Frame);
    EXPECT_EQ(Actor->AudioCaptureStream, nullptr);
    EXPECT_EQ(Actor->ActiveAudioDevice, -2);
    EXPECT_EQ(Actor->AudioLevels, FLevels{});
    EXPECT_EQ(Actor->AudioBands.LoadEnergies(), (std::array<float, 3>{}));
}

TEST_F(AudioStreamTest, AnotherDeviceClosesTheStreamAndTheNextFrameOpensIt)
{
    Actor->bAudioReactive = true;
    Actor->UpdateAudio(Frame);
    ASSERT_EQ(Actor->ActiveAudioDevice, -1);
    Actor->SelectAudioDevice(0);
    EXPECT_EQ(Actor->AudioCaptureStream, nullptr);
    EXPECT_EQ(Actor->ActiveAudioDevice, -2);
    Actor->UpdateAudio(Frame);
    ASSERT_NE(Actor->AudioCaptureStream, nullptr);
    EXPECT_EQ(Actor->ActiveAudioDevice, 0);

    // Changed behind the setter's back: the next frame reopens on it.
    Actor->AudioDeviceIndex = -1;
    Actor->UpdateAudio(Frame);
    EXPECT_EQ(Actor->ActiveAudioDevice, -1);

    // Teardown stops the stream.
    Actor->EndPlay(EEndPlayReason::Quit);
    EXPECT_EQ(Actor->AudioCaptureStream, nullptr);
    EXPECT_EQ(Actor->ActiveAudioDevice, -2);
}

TEST_F(AudioStreamTest, MissingDeviceIsRetriedOnceASecond)
{
    Actor->bAudioReactive = true;
    Actor->AudioDeviceIndex = 3;   // the disk driver has one device
    Engine::FLogCapture Log;
    const auto Warnings = [&] { return Log.Count("LogRezIvir: Warning: No se pudo abrir la entrada de audio 3"); };
    for (int F = 0; F < 50; ++F) {
        Actor->UpdateAudio(Frame);
        Clock.Advance(0.019);
    }
    EXPECT_EQ(Warnings(), 1u);
    EXPECT_EQ(Actor->ActiveAudioDevice, -2);
    EXPECT_EQ(Actor->AudioLevels, FLevels{});
    Clock.Advance(0.1);
    Actor->UpdateAudio(Frame);
    EXPECT_EQ(Warnings(), 2u);

    // Choosing a device, or switching reaction off and on, tries at once.
    Actor->SelectAudioDevice(0);
    Actor->UpdateAudio(Frame);
    EXPECT_EQ(Actor->ActiveAudioDevice, 0);
    Actor->AudioDeviceIndex = 3;
    Actor->UpdateAudio(Frame);
    EXPECT_EQ(Warnings(), 3u);
    Actor->bAudioReactive = false;
    Actor->UpdateAudio(Frame);
    Actor->bAudioReactive = true;
    Actor->UpdateAudio(Frame);
    EXPECT_EQ(Warnings(), 4u);
}

TEST_F(AudioStreamTest, DeviceNames)
{
    const std::vector<std::string> Names = Actor->EnumerateAudioInputs();
    ASSERT_EQ(Names.size(), 1u);
    EXPECT_EQ(Actor->AudioDeviceNames, Names);
    const struct {
        int32_t Index;
        std::string Expected;
    } Cases[] = {{-1, "Entrada por defecto de Windows"}, {-7, "Entrada por defecto de Windows"}, {0, Names[0]}, {1, "?"}};
    for (const auto& C : Cases) {
        Actor->AudioDeviceIndex = C.Index;
        Actor->AudioDeviceNames.clear();   // the getter lists the devices itself
        EXPECT_EQ(Actor->GetAudioInputName(), C.Expected) << C.Index;
    }
}

} // namespace
