// The running program listening to a kick-drum track through SDL's disk audio driver, with audio
// reaction switched on over OSC: its audio debug line reports the bass and the beats, and with
// beat scene changes on, the kicks walk through the scenes.
#include "ProgramRunner.h"

#include "Fakes/KickDrum.h"
#include "Fakes/LoopbackUdp.h"
#include "Fakes/OscPacketBuilder.h"
#include "Fakes/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using QivTest::FOscMessageBuilder;

struct FDebugLine {
    bool bOn = false;
    bool bThumb = false;
    std::string Scene;
    float Bands[4] = {};
};

// Every complete "AUDIO on=... thumb=... escena=... bandas=..." line of the output, in order.
std::vector<FDebugLine> DebugLines(const std::string& Output)
{
    std::vector<FDebugLine> Lines;
    for (size_t At = Output.find("AUDIO on="); At != std::string::npos; At = Output.find("AUDIO on=", At + 1)) {
        const size_t End = Output.find('\n', At);
        const size_t Thumb = Output.find(" thumb=", At);
        const size_t Scene = Output.find(" escena=", At);
        const size_t Bands = Output.find(" bandas=", At);
        if (End == std::string::npos || Thumb > End || Scene > End || Bands > End || Thumb > Scene || Scene > Bands)
            continue;
        FDebugLine Line;
        Line.bOn = Output.compare(At + 9, 1, "1") == 0;
        Line.bThumb = Output.compare(Thumb + 7, 1, "1") == 0;
        Line.Scene = Output.substr(Scene + 8, Bands - (Scene + 8));
        if (std::sscanf(Output.c_str() + Bands + 8, "%f/%f/%f/%f", &Line.Bands[0], &Line.Bands[1], &Line.Bands[2],
                        &Line.Bands[3]) == 4)
            Lines.push_back(Line);
    }
    return Lines;
}

// The debug lines taken while audio reaction was on and no thumbnail pass was capturing.
std::vector<FDebugLine> ListeningLines(const std::string& Output)
{
    std::vector<FDebugLine> Lines = DebugLines(Output);
    std::erase_if(Lines, [](const FDebugLine& Line) { return !Line.bOn || Line.bThumb; });
    return Lines;
}

// The scene files the program imported, in the order it listed them.
std::vector<std::string> ImportedScenes(const std::string& Output)
{
    static const std::string Prefix = "Escena importada: ";
    std::vector<std::string> Names;
    for (size_t At = Output.find(Prefix); At != std::string::npos; At = Output.find(Prefix, At + 1)) {
        const size_t End = Output.find('\n', At);
        const size_t Count = Output.rfind(" (", End);
        if (End != std::string::npos && Count != std::string::npos && Count > At)
            Names.push_back(Output.substr(At + Prefix.size(), Count - (At + Prefix.size())));
    }
    return Names;
}

// The program on the disk audio driver reading a kick track, its OSC listener on a loopback
// port, with the audio debug line on. Ready once it listens and logs its first (idle) audio line.
struct FKickRun {
    explicit FKickRun(const QivTest::FKickPattern& Pattern)
    {
        const fs::path Track = QivTest::MakeTempDir("audio-e2e") / "kicks.raw";
        const std::vector<float> Samples = QivTest::MakeKickTrack(Pattern);
        std::ofstream(Track, std::ios::binary)
            .write(reinterpret_cast<const char*>(Samples.data()), std::streamsize(Samples.size() * sizeof(float)));

        // The listener stays on loopback.
        const fs::path Saved = fs::path(std::getenv("XDG_CONFIG_HOME")) / "QIVSceneLoader" / "Saved";
        fs::create_directories(Saved);
        std::ofstream(Saved / "VYOLauncher_Settings.json") << R"({"OscListen": "127.0.0.1"})";

        const FScopedEnv Driver("SDL_AUDIODRIVER", "disk");
        const FScopedEnv Input("SDL_DISKAUDIOFILEIN", Track.string());
        Port = QivTest::FreeLoopbackPort();
        Program = std::make_unique<QivTest::FProgram>(
            std::vector<std::string>{"-QivAudioDebug", "-QivOscPort=" + std::to_string(Port)});
    }

    bool Ready()
    {
        return Program->Started() && Port != 0 &&
               Program->WaitForOutput("OSC UDP 127.0.0.1:" + std::to_string(Port), 30s) &&
               Program->WaitForOutput("AUDIO on=0", 30s);   // logged while off too
    }

    // Turns a switch parameter on over OSC.
    void SwitchOn(const char* Address) { Sender.Send(FOscMessageBuilder(Address).Float(1.f).Bytes(), Port); }

    // The listening lines printed after the output had Offset bytes.
    std::vector<FDebugLine> ListeningLinesSince(size_t Offset) const
    {
        const std::string Output = Program->Output();
        return ListeningLines(Output.substr(std::min(Offset, Output.size())));
    }

    void StopCleanly()
    {
        Program->Signal(SIGTERM);
        ASSERT_TRUE(Program->WaitForExit(30s)) << Program->Output();
        EXPECT_EQ(Program->ExitCode, 0) << Program->Output();
    }

    uint16_t Port = 0;
    QivTest::FLoopbackSender Sender;
    std::unique_ptr<QivTest::FProgram> Program;
};

TEST(EndToEnd, KickTrackOnTheAudioInputGivesBassAndBeats)
{
    QivTest::FKickPattern Pattern;   // 48000 Hz stereo, as the disk driver delivers
    Pattern.Interval = 0.3;
    Pattern.Kicks = 80;
    FKickRun Run(Pattern);
    ASSERT_TRUE(Run.Ready()) << Run.Program->Output();

    Run.SwitchOn("/zozuvade/AudioReactive");
    // Beats fade within a quarter second and the line comes every two: wait for one that caught a beat.
    bool bBass = false;
    bool bBeat = false;
    QivTest::WaitUntil(
        [&] {
            for (const FDebugLine& Line : Run.ListeningLinesSince(0)) {
                bBass = bBass || Line.Bands[0] > 0.f;
                bBeat = bBeat || Line.Bands[3] > 0.f;
            }
            return bBass && bBeat;
        },
        30s, 200ms);
    EXPECT_TRUE(bBass) << Run.Program->Output();
    EXPECT_TRUE(bBeat) << Run.Program->Output();
    EXPECT_EQ(Run.Program->Output().find("No se pudo abrir la entrada de audio"), std::string::npos)
        << Run.Program->Output();
    Run.StopCleanly();
}

// The scene the debug line names is the one whose audio routes are loaded, which every scene
// selection sets. Beats alone never change it; with beat scene changes on, every 16th beat (the
// default count, which no setting or message changes) selects the next scene. At 120 bpm that is
// one change every eight seconds of audio, while a line comes every two seconds and a frame, so
// the lines show every scene of the walk even when a frame lasts seconds (the field scene under
// a sanitizer on a busy machine); the program counts every kick whatever its frame rate.
TEST(EndToEnd, KickTrackWalksThroughTheScenesWithBeatSceneChangesOn)
{
    QivTest::FKickPattern Pattern;
    Pattern.Interval = 0.5;
    Pattern.Kicks = 120;   // a minute, well past what both phases need
    FKickRun Run(Pattern);
    ASSERT_TRUE(Run.Ready()) << Run.Program->Output();

    // Reaction on, scene changes off: six lines with bass span at least ten seconds, twenty
    // kicks, more than one scene change's worth.
    Run.SwitchOn("/zozuvade/AudioReactive");
    const auto WithBass = [&] {
        return std::ranges::count_if(Run.ListeningLinesSince(0), [](const FDebugLine& L) { return L.Bands[0] > 0.f; });
    };
    ASSERT_TRUE(QivTest::WaitUntil([&] { return WithBass() >= 6; }, 90s, 200ms)) << Run.Program->Output();
    const std::string Earlier = Run.Program->Output();
    Run.SwitchOn("/zozuvade/AudioBeatScene");
    const std::vector<FDebugLine> Before = ListeningLines(Earlier);
    ASSERT_FALSE(Before.front().Scene.empty()) << Earlier;
    for (const FDebugLine& Line : Before)
        EXPECT_EQ(Line.Scene, Before.front().Scene) << "the scene changed with beat scene changes off\n" << Earlier;

    // The scene before, then the scenes the lines name from then on, each change once: two
    // changes show the walk goes on.
    std::vector<std::string> Walk;
    QivTest::WaitUntil(
        [&] {
            Walk = {Before.front().Scene};
            for (const FDebugLine& Line : Run.ListeningLinesSince(Earlier.size()))
                if (Walk.back() != Line.Scene)
                    Walk.push_back(Line.Scene);
            return Walk.size() >= 3;
        },
        60s, 200ms);
    ASSERT_GE(Walk.size(), 3u) << Run.Program->Output();
    // "next", not any other scene: the two later scenes follow each other in the listed order.
    const std::vector<std::string> Listed = ImportedScenes(Run.Program->Output());
    const auto Second = std::find(Listed.begin(), Listed.end(), Walk[1]);
    ASSERT_NE(Second, Listed.end()) << Walk[1] << "\n" << Run.Program->Output();
    ASSERT_NE(Second + 1, Listed.end()) << Run.Program->Output();
    EXPECT_EQ(*(Second + 1), Walk[2]) << Run.Program->Output();
    Run.StopCleanly();
}

} // namespace
