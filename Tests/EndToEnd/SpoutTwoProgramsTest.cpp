// Two real programs share a picture: one sends its output under a name from its settings file,
// a second receives it (QivSpoutIn=) and grabs it on "/qiv/grab". The reference is the sender's
// own published picture, read from its shared texture while the sender is stopped (SIGSTOP), so
// both sides hold the same frame. A killed sender leaves the receiver with its last picture; a
// restarted one is picked up again.
#include "ProgramRunner.h"

#include "Fakes/LoopbackUdp.h"
#include "Fakes/OscPacketBuilder.h"
#include "Fakes/PngFile.h"
#include "Fakes/ScopedEnv.h"
#include "Links/VyoSpout.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using QivTest::FOscMessageBuilder;

constexpr const char* SenderName = "V-YO Rudodidu";

// A program with a home, configuration and data folders of its own, so the two programs keep
// separate settings; both share the test's IPC namespace.
std::unique_ptr<QivTest::FProgram> StartIn(const fs::path& Home, const std::string& SettingsJson,
                                           std::vector<std::string> Args)
{
    const fs::path Config = Home / ".config";
    if (!Engine::Files::WriteText(Config / "QIVSceneLoader" / "Saved" / "VYOLauncher_Settings.json", SettingsJson)) {
        return nullptr;
    }
    std::vector<std::unique_ptr<FScopedEnv>> Env;
    for (const auto& [Name, Folder] : {std::pair{"HOME", Home}, {"XDG_CONFIG_HOME", Config},
                                       {"XDG_DATA_HOME", Home / ".local/share"}, {"XDG_CACHE_HOME", Home / ".cache"},
                                       {"XDG_STATE_HOME", Home / ".local/state"}, {"XDG_DOCUMENTS_DIR", Home / "Documents"}}) {
        fs::create_directories(Folder);
        Env.push_back(std::make_unique<FScopedEnv>(Name, Folder.string()));
    }
    Args.push_back("VyoDataRoot=\"" + (Home / "data").string() + "\"");
    return std::make_unique<QivTest::FProgram>(Args);
}

// OSC on loopback only, on a port of its own (the default is every interface).
std::string LoopbackOsc(uint16_t Port, const std::string& More = {})
{
    return Engine::Format("{\n\t\"OscPort\": %d,\n\t\"OscListen\": \"127.0.0.1\"%s\n}\n", Port, More.c_str());
}

size_t Count(const std::string& Text, const std::string& Fragment)
{
    size_t N = 0;
    for (size_t At = Text.find(Fragment); At != std::string::npos; At = Text.find(Fragment, At + 1)) {
        ++N;
    }
    return N;
}

// The sender's published picture as RGBA bytes (its shared texture is BGRA), or none.
std::optional<FImage> PublishedPicture()
{
    uint32_t Handle = 0, Width = 0, Height = 0, Format = 0;
    Engine::Ipc::FSharedTexture Texture;
    if (!ReadSenderInfo(ToSpoutName(SenderName), Handle, Width, Height, Format) || !Texture.Open(Handle) ||
        Texture.Format() != Engine::Ipc::DXGI_FORMAT_B8G8R8A8_UNORM) {
        return std::nullopt;
    }
    FImage Image;
    Image.Width = int32_t(Texture.Width());
    Image.Height = int32_t(Texture.Height());
    Image.Pixels.resize(size_t(Image.Width) * size_t(Image.Height) * 4);
    for (uint32_t Y = 0; Y < Texture.Height(); ++Y) {
        const uint8_t* Row = Texture.Pixels() + size_t(Y) * Texture.RowPitch();
        uint8_t* To = Image.Pixels.data() + size_t(Y) * size_t(Image.Width) * 4;
        for (uint32_t X = 0; X < Texture.Width(); ++X, Row += 4, To += 4) {
            To[0] = Row[2];
            To[1] = Row[1];
            To[2] = Row[0];
            To[3] = Row[3];
        }
    }
    return Image;
}

// Largest difference of the colour channels (a grab is opaque, so alpha is not compared); -1
// when the sizes differ.
int ColourDifference(const FImage& A, const FImage& B)
{
    if (A.Width != B.Width || A.Height != B.Height || A.Pixels.size() != B.Pixels.size()) {
        return -1;
    }
    int Most = 0;
    for (size_t I = 0; I < A.Pixels.size(); ++I) {
        if (I % 4 != 3) {
            Most = std::max(Most, std::abs(int(A.Pixels[I]) - int(B.Pixels[I])));
        }
    }
    return Most;
}

// Distinct colours among a sample of pixels: a picture that shows something has several.
size_t SampledColours(const FImage& Image)
{
    std::vector<uint32_t> Seen;
    for (size_t I = 0; I + 3 < Image.Pixels.size(); I += 4 * 997) {
        const uint32_t C = uint32_t(Image.Pixels[I]) | uint32_t(Image.Pixels[I + 1]) << 8 | uint32_t(Image.Pixels[I + 2]) << 16;
        if (std::find(Seen.begin(), Seen.end(), C) == Seen.end()) {
            Seen.push_back(C);
        }
    }
    return Seen.size();
}

class SpoutTwoPrograms : public testing::Test {
protected:
    void SetUp() override
    {
        Root = QivTest::MakeTempDir("two programs");
        GrabDir = Root / "grabs";
        ReceiverPort = QivTest::FreeLoopbackPort();
        ASSERT_NE(ReceiverPort, 0);
    }

    void StartSender()
    {
        const uint16_t OscPort = QivTest::FreeLoopbackPort();
        Sender = StartIn(Root / "sender", LoopbackOsc(OscPort, Engine::Format(",\n\t\"SpoutOut\": \"%s\"", SenderName)), {});
        ASSERT_TRUE(Sender && Sender->Started());
        ASSERT_TRUE(Sender->WaitForOutput(Engine::Format("Spout: emisor \"%s\"", SenderName), 300s)) << Sender->Output();
    }

    // Grabs into frame Number and reads the file; none when no file came within the wait.
    std::optional<FImage> Grab(int Number)
    {
        const fs::path File = GrabDir / Engine::Format("grab_%05d.png", Number);
        std::error_code Ec;
        fs::remove(File, Ec);
        // A datagram is sent again now and then (loopback may drop one); the same number only
        // writes the same file again.
        const auto End = QivTest::DeadlineIn(120s);
        bool bWritten = false;
        while (!bWritten && std::chrono::steady_clock::now() < End) {
            Udp.Send(FOscMessageBuilder("/qiv/grab").Float(float(Number)).Bytes(), ReceiverPort);
            bWritten = QivTest::WaitUntil(
                [&] { return Receiver->Output().find("GRAB " + File.string()) != std::string::npos; }, 10s, 50ms);
        }
        FImage Image;
        std::string Error;
        if (!bWritten || !QivTest::ReadPngFile(File, Image, Error)) {
            ADD_FAILURE() << "grab " << Number << " not written: " << Error << "\n" << Receiver->Output();
            return std::nullopt;
        }
        return Image;
    }

    // Stops the sender on some frame and grabs until the receiver shows the very picture the
    // sender published. The sender may have been stopped while it held its texture, so a round
    // that never matches lets it run a little and stops it again. Bounded.
    std::optional<FImage> MatchStoppedSender()
    {
        int LastDifference = -1;
        for (int Round = 0; Round < 6; ++Round) {
            // A sender just started publishes black frames until its first scene shows.
            if (!QivTest::WaitUntil([&] {
                    const std::optional<FImage> Shown = PublishedPicture();
                    return Shown && SampledColours(*Shown) > 3;
                }, 300s, 200ms)) {
                ADD_FAILURE() << "the sender's picture stays blank";
                return std::nullopt;
            }
            Sender->Signal(SIGSTOP);
            std::optional<FImage> Reference;
            if (!QivTest::WaitUntil([&] { return (Reference = PublishedPicture()).has_value(); }, 30s, 100ms)) {
                ADD_FAILURE() << "the sender's picture cannot be read";
                return std::nullopt;
            }
            for (int Try = 0; Try < 8; ++Try) {
                const std::optional<FImage> Grabbed = Grab(++LastGrab);
                if (!Grabbed) {
                    return std::nullopt;
                }
                EXPECT_EQ(Grabbed->Width, Reference->Width);
                EXPECT_EQ(Grabbed->Height, Reference->Height);
                // sRGB bytes to linear half floats and back: within one step.
                LastDifference = ColourDifference(*Grabbed, *Reference);
                if (LastDifference >= 0 && LastDifference <= 1) {
                    return Grabbed;
                }
                std::this_thread::sleep_for(1s);
            }
            Sender->Signal(SIGCONT);
            std::this_thread::sleep_for(2s);
        }
        ADD_FAILURE() << "the received picture never matched the sender's (last difference " << LastDifference
                      << ")\n" << Receiver->Output();
        return std::nullopt;
    }

    void KillSender()
    {
        Sender->Signal(SIGKILL);
        ASSERT_TRUE(Sender->WaitForExit(60s));
        Sender.reset();
    }

    fs::path Root, GrabDir;
    uint16_t ReceiverPort = 0;
    std::unique_ptr<QivTest::FProgram> Sender, Receiver;
    QivTest::FLoopbackSender Udp;
    int LastGrab = 0;
};

TEST_F(SpoutTwoPrograms, ReceiverGrabsTheSendersPictureKeepsItWhenTheSenderDiesAndFindsItAgain)
{
    StartSender();
    Receiver = StartIn(Root / "receiver", LoopbackOsc(QivTest::FreeLoopbackPort()),
                       {Engine::Format("QivSpoutIn=\"%s\"", SenderName), "QivGrabDir=\"" + GrabDir.string() + "\"",
                        Engine::Format("QivOscPort=%d", ReceiverPort), "-QivNoSpoutOut"});
    ASSERT_TRUE(Receiver && Receiver->Started());
    const std::string Receiving = Engine::Format("Spout: recibiendo \"%s\"", SenderName);
    ASSERT_TRUE(Receiver->WaitForOutput(Engine::Format("OSC escuchando en 127.0.0.1:%d", ReceiverPort), 300s))
        << Receiver->Output();
    ASSERT_TRUE(Receiver->WaitForOutput(Receiving, 300s)) << Receiver->Output();

    const std::optional<FImage> First = MatchStoppedSender();
    ASSERT_TRUE(First);
    EXPECT_GT(SampledColours(*First), 3u) << "the shared picture shows nothing";

    // A sender that dies without a word: the receiver runs on with its last picture.
    const size_t Opened = Count(Receiver->Output(), Receiving);
    KillSender();
    std::this_thread::sleep_for(2s);   // frames of the receiver with its sender gone
    const std::optional<FImage> AfterKill = Grab(++LastGrab);
    ASSERT_TRUE(AfterKill);
    EXPECT_EQ(ColourDifference(*AfterKill, *First), 0);

    // The same name again: the receiver opens the new sender's texture.
    StartSender();
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Count(Receiver->Output(), Receiving) > Opened; }, 300s, 100ms))
        << Receiver->Output();
    const std::optional<FImage> Again = MatchStoppedSender();
    ASSERT_TRUE(Again);
    EXPECT_GT(SampledColours(*Again), 3u);
    Sender->Signal(SIGCONT);
}

} // namespace
