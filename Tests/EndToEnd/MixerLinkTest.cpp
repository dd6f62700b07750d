// The program and the video mixer: started headless with the mixer's address in its settings
// file and QivAutoImportResolume, it builds the scene layer in the fake mixer once its
// thumbnails are made; a clip connected in the mixer then switches the running program's scene.
#include "ProgramRunner.h"

#include "Fakes/FakeMixer.h"
#include "Fakes/LoopbackUdp.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using QivTest::FFakeMixer;

using QivTest::SettingsFile;

// The fake mixer plays the server and the real program its client: the test reads the result of
// the import from the mixer's composition, then drives the program back through the mixer and
// checks its output and its settings file.
TEST(EndToEnd, AutoImportBuildsTheSceneLayerAndAConnectedClipSwitchesTheScene)
{
    FFakeMixer Mixer;
    Mixer.PatchFolder = Engine::Paths::DocumentsDir() / "Resolume Wire" / "Patches";
    Mixer.Sources = {{"V-YO Rudodidu", "SPOUT_V-YO Rudodidu"}};
    // This layer occupies the first place beforehand, so the scene layer has to be added after it:
    // index 1 in the composition, "capa 2" in the program's message.
    Mixer.AddLayer("Cámara", 2);
    // Written before the program starts, since the mixer's port is known only once the fake mixer
    // exists.
    ASSERT_TRUE(Engine::Files::WriteText(
        SettingsFile(), Engine::Format("{\n\t\"OscPort\": %d,\n\t\"OscListen\": \"127.0.0.1\",\n\t\"ResolumeHost\": "
                                       "\"127.0.0.1\",\n\t\"ResolumePort\": %d\n}\n",
                                       QivTest::FreeLoopbackPort(), Mixer.Port())));

    QivTest::FProgram Program({"-QivAutoImportResolume"});
    ASSERT_TRUE(Program.Started());
    ASSERT_TRUE(Program.WaitForOutput("Listo: ", 240s)) << Program.Output();

    std::vector<std::string> Clips;
    std::string LayerId;
    // A failed ASSERT in here leaves only the lambda, not the test; the size check after it stops
    // a run that collected too few names.
    Mixer.With([&](FFakeMixer::FComposition& C) {
        ASSERT_EQ(C.Layers.size(), 2u);
        const FFakeMixer::FLayer& Layer = C.Layers[1];
        EXPECT_EQ(Layer.Name, "V-YÖ Scenes");
        EXPECT_EQ(Layer.BlendMode, "Alpha");
        LayerId = std::to_string(Layer.Id);
        for (size_t I = 0; I < Layer.Clips.size(); ++I) {
            const FFakeMixer::FClip& Clip = Layer.Clips[I];
            Clips.push_back(Clip.Name);
            EXPECT_EQ(Clip.Source, "V-YO Rudodidu") << I;
            ASSERT_EQ(Clip.Effects.size(), 1u) << I;
            // The first parameter numbers the clips from one: the clip at index 0 carries 1, the
            // one at index 2 carries 3.
            EXPECT_EQ(Clip.Effects[0].Params[0].Value, int(I + 1)) << I;
            EXPECT_EQ(Clip.Thumbnail.rfind("file:///", 0), 0u) << I;
        }
    });
    // Clip 3 is connected below and read as Clips[2], so three names are the least needed.
    ASSERT_GE(Clips.size(), 3u);
    EXPECT_EQ(Clips[0], "Formas Basicas");
    EXPECT_TRUE(Program.Output().find(Engine::Format("Listo: %zu escenas en la capa \"V-YÖ Scenes\" (capa 2)",
                                                     Clips.size())) != std::string::npos)
        << Program.Output();

    // Clip numbers count from one here, so 3 expects the scene named in Clips[2] and then 2 the
    // one in Clips[1].
    for (const size_t Clip : {3u, 2u}) {
        Mixer.ConnectClip(2, Clip);
        EXPECT_TRUE(Program.WaitForOutput(
            Engine::Format("Resolume: clip %zu conectado, escena %s", Clip, Clips[Clip - 1].c_str()), 60s))
            << Program.Output();
    }

    Program.Signal(SIGTERM);
    ASSERT_TRUE(Program.WaitForExit(60s)) << Program.Output();
    EXPECT_EQ(Program.ExitCode, 0);
    std::string Settings;
    ASSERT_TRUE(Engine::Files::ReadText(SettingsFile(), Settings));
    // The stored id is the mixer's own id of the layer, written as a quoted string, not its
    // position.
    EXPECT_NE(Settings.find("\"ResolumeLayerId\": \"" + LayerId + "\""), std::string::npos) << Settings;
}

} // namespace
