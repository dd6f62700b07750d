// The user's 3D object through the real program and the real Blender: small OBJ, STL and glTF
// files made here convert, load and show in a render dump given "ObjFile" in QivSet=; a broken
// file puts the converter's error in the log; a converted file comes from the cache without
// starting Blender again.
#include "ProgramRunner.h"

#include "Fakes/PngFile.h"
#include "Fakes/ScopedEnv.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The built-in scene: it allows the object, and its neon cube is cyan, never white.
constexpr const char* Scene = "Formas Basicas";

using QivTest::SettingsFile;

// A box from (0, 0, 0) to (1, 2, 3), outward faces.
const float Corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
// Zero-based indices into Corners, two triangles per face, wound counter-clockwise as seen from
// outside. For example {0, 3, 2} runs (0,0,0), (0,2,0), (1,2,0), which gives a normal along -Z for
// the bottom face. The 16-bit type matters too: BoxGltf copies these bytes raw and declares them
// as component type 5123, unsigned short.
const uint16_t Triangles[12][3] = {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                   {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

std::string BoxObj()
{
    std::string Text;
    for (const auto& C : Corners) {
        Text += Engine::Format("v %g %g %g\n", C[0], C[1], C[2]);
    }
    for (const auto& T : Triangles) {
        // OBJ counts vertices from 1, so {0, 3, 2} is written as "f 1 4 3".
        Text += Engine::Format("f %d %d %d\n", T[0] + 1, T[1] + 1, T[2] + 1);
    }
    return Text;
}

// STL has no shared vertices, so each triangle writes its own three corners, 36 vertex lines in
// all. The zero normals carry no direction, which leaves the facing to the vertex order.
std::string BoxStl()
{
    std::string Text = "solid box\n";
    for (const auto& T : Triangles) {
        Text += "facet normal 0 0 0\nouter loop\n";
        for (const uint16_t K : T) {
            Text += Engine::Format("vertex %g %g %g\n", Corners[K][0], Corners[K][1], Corners[K][2]);
        }
        Text += "endloop\nendfacet\n";
    }
    return Text + "endsolid box\n";
}

// Packs up to three bytes into a 24-bit number and cuts it into four 6-bit digits. Missing bytes
// at the end count as zero and their digits become '='. The single byte 0x4D gives N = 0x4D0000,
// digits 19 and 16, hence "TQ==". Empty input gives an empty string.
std::string Base64(const std::vector<uint8_t>& Bytes)
{
    static const char* Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Out;
    for (size_t I = 0; I < Bytes.size(); I += 3) {
        const uint32_t N = uint32_t(Bytes[I]) << 16 | (I + 1 < Bytes.size() ? uint32_t(Bytes[I + 1]) << 8 : 0u) |
                           (I + 2 < Bytes.size() ? uint32_t(Bytes[I + 2]) : 0u);
        Out += Digits[N >> 18 & 63];
        Out += Digits[N >> 12 & 63];
        Out += I + 1 < Bytes.size() ? Digits[N >> 6 & 63] : '=';
        Out += I + 2 < Bytes.size() ? Digits[N & 63] : '=';
    }
    return Out;
}

// The same box as glTF with its buffer embedded as a data URI.
std::string BoxGltf()
{
    std::vector<uint8_t> Buffer;
    const auto Append = [&Buffer](const void* Data, size_t Size) {
        const auto* Bytes = static_cast<const uint8_t*>(Data);
        Buffer.insert(Buffer.end(), Bytes, Bytes + Size);
    };
    // The order is fixed by the bufferViews below: positions first, 8 x 3 floats = 96 bytes, then
    // indices, 36 x 2 bytes = 72 from offset 96. Changing either table means changing those
    // lengths, the accessor counts and the min/max bounds as well.
    Append(Corners, sizeof(Corners));
    Append(Triangles, sizeof(Triangles));
    return Engine::Format(R"({
        "asset": {"version": "2.0"},
        "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "buffers": [{"uri": "data:application/octet-stream;base64,%s", "byteLength": %zu}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 96}, {"buffer": 0, "byteOffset": 96, "byteLength": 72}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 8, "type": "VEC3", "min": [0, 0, 0], "max": [1, 2, 3]},
            {"bufferView": 1, "componentType": 5123, "count": 36, "type": "SCALAR"}]
    })", Base64(Buffer).c_str(), Buffer.size());
}

// Result of one run. WhiteShare stays -1 when the picture could not be read; Dump reports a test
// failure in that case, since -1 would otherwise pass a "less than" check.
struct FDump {
    std::string Output;
    int ExitCode = -1;
    double WhiteShare = -1;   // share of the picture's pixels that are near white
};

class PropDumpTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so no test sees an empty
        // Work folder.
        if (ARezIvirActor::FindBlenderExe("").empty()) {
            GTEST_SKIP() << "blender is not installed: the object in the render dump is not tested";
        }
        Work = QivTest::MakeTempDir("objects");
    }

    // Dumps the one scene with these overrides; the object glows so that it shows white.
    static FDump Dump(const std::string& Overrides)
    {
        FDump Result;
        const fs::path Out = QivTest::MakeTempDir("dump");
        // Overrides is appended straight to the QivSet= list, so it must be empty or begin with
        // ';', as in ";ObjFile=/some/box.obj".
        QivTest::FProgram Program({"QivDumpRenders=" + Out.string(), "-QivExitAfterDump", std::string("QivDumpFilter=") + "Formas",
                                   "QivSet=ObjVisible=1;ObjGlow=2" + Overrides});
        EXPECT_TRUE(Program.Started());
        EXPECT_TRUE(Program.WaitForExit(180s)) << Program.Output();
        Result.Output = Program.Output();
        // Valid only after the wait above: FProgram fills in ExitCode when it reaps the process,
        // and it is -1 until then.
        Result.ExitCode = Program.ExitCode;
        FImage Picture;
        std::string Error;
        // The file name combines the scene's number with its name. A fatal ASSERT cannot be used
        // in a function that returns a value, hence ADD_FAILURE and an early return.
        if (!QivTest::ReadPngFile(Out / (std::string("001 ") + Scene + ".png"), Picture, Error)) {
            ADD_FAILURE() << Error << "\n" << Result.Output;
            return Result;
        }
        size_t White = 0;
        for (size_t I = 0; I + 3 < Picture.Pixels.size(); I += 4) {
            // All three channels must be bright, so a cyan pixel, low in red, is not counted.
            // Alpha is ignored.
            if (Picture.Pixels[I] > 200 && Picture.Pixels[I + 1] > 200 && Picture.Pixels[I + 2] > 200) {
                ++White;
            }
        }
        Result.WhiteShare = double(White) / double(size_t(Picture.Width) * size_t(Picture.Height));
        return Result;
    }

    static bool Has(const FDump& Run, const std::string& Fragment) { return Run.Output.find(Fragment) != std::string::npos; }

    fs::path Work;
};

TEST_F(PropDumpTest, ObjStlAndGltfConvertAndShowInTheDumpWithoutReachingTheSettings)
{
    // The baseline: the object is switched on and glowing but has no file. Practically nothing is
    // white here, so white in the later dumps must come from the loaded file.
    const FDump Without = Dump("");
    ASSERT_EQ(Without.ExitCode, 0) << Without.Output;
    EXPECT_LT(Without.WhiteShare, 0.001);

    const struct {
        const char* File;
        std::string Content;
    } Cases[] = {{"box.obj", BoxObj()}, {"box.stl", BoxStl()}, {"box.gltf", BoxGltf()}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.File);
        const fs::path File = Work / Case.File;
        ASSERT_TRUE(Engine::Files::WriteText(File, Case.Content));
        const FDump With = Dump(";ObjFile=" + File.string());
        EXPECT_EQ(With.ExitCode, 0) << With.Output;
        EXPECT_TRUE(Has(With, "Convirtiendo " + File.string())) << With.Output;
        // A box has six faces of two triangles, so each of the three formats must arrive with the
        // same 12.
        EXPECT_TRUE(Has(With, "Objeto 3D cargado: 12 triángulos")) << With.Output;
        EXPECT_GT(With.WhiteShare, 0.01) << With.Output;
        // The dump's choice of object is live only.
        EXPECT_EQ(QivTest::ReadFile(SettingsFile()).find(File.string()), std::string::npos);
    }
}

TEST_F(PropDumpTest, ABrokenFilePutsTheConvertersErrorInTheLogAndTheDumpGoesOn)
{
    const fs::path File = Work / "broken.glb";
    // The text starts with the four letters that open a real binary glTF, but what follows is not
    // a valid header.
    ASSERT_TRUE(Engine::Files::WriteText(File, "glTF this is not a binary glTF"));
    const FDump Run = Dump(";ObjFile=" + File.string());
    // A failed conversion must not fail the run: the exit code is still 0 and the picture is still
    // written, just without the object.
    EXPECT_EQ(Run.ExitCode, 0) << Run.Output;
    EXPECT_TRUE(Has(Run, "Conversión fallida")) << Run.Output;
    EXPECT_TRUE(Has(Run, "no se pudo importar")) << Run.Output;
    EXPECT_FALSE(Has(Run, "Objeto 3D cargado")) << Run.Output;
    EXPECT_LT(Run.WhiteShare, 0.001);
}

TEST_F(PropDumpTest, AConvertedFileComesFromTheCacheWithoutStartingBlender)
{
    const fs::path File = Work / "box.obj";
    ASSERT_TRUE(Engine::Files::WriteText(File, BoxObj()));
    // This run uses the real Blender and fills the cache that the second run depends on, so a
    // failure to load stops the test here.
    const FDump First = Dump(";ObjFile=" + File.string());
    ASSERT_TRUE(Has(First, "Objeto 3D cargado")) << First.Output;

    // From now on "Blender" is a stand-in that only writes down that it was started.
    const fs::path Calls = Work / "blender calls.txt";
    // Must be set before the next Dump, because the program receives a copy of this process's
    // environment when it is spawned.
    const FScopedEnv Log("FAKE_BLENDER_LOG", Calls.string());
    const std::string Fake = (QivTest::SourceDir() / "Tests" / "Fakes" / "fake_blender.sh").string();
    ASSERT_TRUE(Engine::Files::WriteText(SettingsFile(), "{\n\t\"BlenderExe\": \"" + Fake + "\"\n}\n"));

    const FDump Again = Dump(";ObjFile=" + File.string());
    EXPECT_EQ(Again.ExitCode, 0) << Again.Output;
    EXPECT_FALSE(Has(Again, "Convirtiendo")) << Again.Output;
    EXPECT_TRUE(Has(Again, "Objeto 3D cargado: 12 triángulos")) << Again.Output;
    EXPECT_GT(Again.WhiteShare, 0.01);
    EXPECT_FALSE(fs::exists(Calls));

    // A file not in the cache does start it: the stand-in is the one the program would run.
    const fs::path Other = Work / "other.obj";
    // Same content as box.obj under another name, so the conversion expected below also shows that
    // equal content alone does not count as a cache hit.
    ASSERT_TRUE(Engine::Files::WriteText(Other, BoxObj()));
    const FDump New = Dump(";ObjFile=" + Other.string());
    EXPECT_TRUE(Has(New, "Convirtiendo " + Other.string())) << New.Output;
    EXPECT_TRUE(Has(New, "Blender no pudo convertir el archivo")) << New.Output;
    EXPECT_NE(QivTest::ReadFile(Calls).find(Other.string()), std::string::npos);
}

} // namespace
