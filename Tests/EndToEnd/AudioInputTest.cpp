// The running program listening to a kick-drum track through SDL's disk audio driver, with audio
// reaction switched on over OSC: its audio debug line reports the bass and the beats.
#include "ProgramRunner.h"

#include "../Fakes/KickDrum.h"
#include "../Fakes/OscPacketBuilder.h"
#include "../Fakes/ScopedEnv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A UDP port on loopback that was free a moment ago.
uint16_t FreeLoopbackPort()
{
    const int Socket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Size = sizeof(Address);
    bind(Socket, reinterpret_cast<sockaddr*>(&Address), Size);
    getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Size);
    close(Socket);
    return ntohs(Address.sin_port);
}

void SendOsc(uint16_t Port, const QivTest::FOscBytes& Bytes)
{
    const int Socket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    To.sin_port = htons(Port);
    sendto(Socket, Bytes.data(), Bytes.size(), 0, reinterpret_cast<sockaddr*>(&To), sizeof(To));
    close(Socket);
}

struct FDebugLine {
    bool bOn = false;
    float Bands[4] = {};
};

// Every "AUDIO on=..." line of the output, in order.
std::vector<FDebugLine> DebugLines(const std::string& Output)
{
    std::vector<FDebugLine> Lines;
    for (size_t At = Output.find("AUDIO on="); At != std::string::npos; At = Output.find("AUDIO on=", At + 1)) {
        const size_t Bands = Output.find("bandas=", At);
        if (Bands == std::string::npos || Output.find('\n', At) < Bands)
            continue;
        FDebugLine Line;
        Line.bOn = Output.compare(At + 9, 1, "1") == 0;
        if (std::sscanf(Output.c_str() + Bands + 7, "%f/%f/%f/%f", &Line.Bands[0], &Line.Bands[1], &Line.Bands[2],
                        &Line.Bands[3]) == 4)
            Lines.push_back(Line);
    }
    return Lines;
}

TEST(EndToEnd, KickTrackOnTheAudioInputGivesBassAndBeats)
{
    const fs::path Dir = QivTest::MakeTempDir("audio-e2e");
    const fs::path Track = Dir / "kicks.raw";
    QivTest::FKickPattern Pattern;   // 48000 Hz stereo, as the disk driver delivers
    Pattern.Interval = 0.3;
    Pattern.Kicks = 80;
    const std::vector<float> Samples = QivTest::MakeKickTrack(Pattern);
    std::ofstream(Track, std::ios::binary)
        .write(reinterpret_cast<const char*>(Samples.data()), std::streamsize(Samples.size() * sizeof(float)));

    // The listener stays on loopback.
    const fs::path Saved = fs::path(std::getenv("XDG_CONFIG_HOME")) / "QIVSceneLoader" / "Saved";
    fs::create_directories(Saved);
    std::ofstream(Saved / "VYOLauncher_Settings.json") << R"({"OscListen": "127.0.0.1"})";

    const FScopedEnv Driver("SDL_AUDIODRIVER", "disk");
    const FScopedEnv Input("SDL_DISKAUDIOFILEIN", Track.string());
    const uint16_t Port = FreeLoopbackPort();
    QivTest::FProgram Program({"-QivAudioDebug", "-QivOscPort=" + std::to_string(Port)});
    ASSERT_TRUE(Program.Started());
    ASSERT_TRUE(Program.WaitForOutput("OSC UDP 127.0.0.1:" + std::to_string(Port), 30s)) << Program.Output();
    ASSERT_TRUE(Program.WaitForOutput("AUDIO on=0", 30s)) << Program.Output();   // logged while off too

    SendOsc(Port, QivTest::FOscMessageBuilder("/zozuvade/AudioReactive").Float(1).Bytes());
    // Beats fade within a quarter second and the line comes every two: wait for one that caught a beat.
    const auto Deadline = std::chrono::steady_clock::now() + 30s;
    bool bBass = false;
    bool bBeat = false;
    while (!(bBass && bBeat) && std::chrono::steady_clock::now() < Deadline) {
        std::this_thread::sleep_for(200ms);
        for (const FDebugLine& Line : DebugLines(Program.Output())) {
            bBass = bBass || (Line.bOn && Line.Bands[0] > 0.f);
            bBeat = bBeat || (Line.bOn && Line.Bands[3] > 0.f);
        }
    }
    EXPECT_TRUE(bBass) << Program.Output();
    EXPECT_TRUE(bBeat) << Program.Output();
    EXPECT_EQ(Program.Output().find("No se pudo abrir la entrada de audio"), std::string::npos) << Program.Output();

    Program.Signal(SIGTERM);
    ASSERT_TRUE(Program.WaitForExit(30s)) << Program.Output();
    EXPECT_EQ(Program.ExitCode, 0) << Program.Output();
}

} // namespace
