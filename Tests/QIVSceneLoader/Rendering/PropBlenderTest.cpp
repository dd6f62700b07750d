// The converter script run by the real Blender on small files the tests write: OBJ, STL and glTF
// come out in the engine's space and load; a broken file gives the converter's error; a second
// import of a converted file does not start Blender.
#include "PropFixture.h"

#include "Fakes/WaitUntil.h"

#include "Engine/Image/Image.h"
#include "Engine/Shell/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace QivTest;

namespace {

class PropBlenderTest : public PropActorTest {
protected:
    void SetUp() override
    {
        if (ARezIvirActor::FindBlenderExe("").empty()) {
            GTEST_SKIP() << "blender is not installed: the real conversion is not tested";
        }
        PropActorTest::SetUp();
        Work = MakeTempDir("models");
    }

    // Imports the file for the active scene and runs frames until it is shown or failed.
    void Import(ARezIvirActor& A, const fs::path& File)
    {
        A.SceneObjects[A.GetActivePresetName()] = File.string();
        A.bObjVisible = true;
        const auto Deadline = QivTest::DeadlineIn(std::chrono::seconds(120));
        do {
            A.UpdateProp(nullptr, 0.05f);
            if (!A.BlenderProcess && !A.PropLoadFuture.valid()) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < Deadline);
        ADD_FAILURE() << "the conversion of " << File << " did not finish";
    }

    // Every triangle of the shown mesh turns its front, (B - A) x (C - A), away from the centre.
    void ExpectOutwardTriangles() const
    {
        const FMeshData& Mesh = Actor->PropMesh->Mesh;
        const FVector Centre = (Mesh.BoundsMin + Mesh.BoundsMax) * 0.5;
        ASSERT_FALSE(Mesh.Indices.empty());
        for (size_t T = 0; T + 2 < Mesh.Indices.size(); T += 3) {
            const FVector& A = Mesh.Positions[Mesh.Indices[T]];
            const FVector& B = Mesh.Positions[Mesh.Indices[T + 1]];
            const FVector& C = Mesh.Positions[Mesh.Indices[T + 2]];
            const FVector Front = FVector::CrossProduct(B - A, C - A);
            EXPECT_GT(FVector::DotProduct(Front, (A + B + C) / 3.0 - Centre), 0) << "triangle " << T / 3;
            EXPECT_GT(FVector::DotProduct(Front, Mesh.Normals[Mesh.Indices[T]]), 0) << "triangle " << T / 3;
        }
    }

    fs::path Work;
};

// A box from (0, 0, 0) to (1, 2, 3) in the file's own axes, as OBJ text: two materials, the top
// and bottom faces with a texture.
const char* BoxObj = R"(mtllib box.mtl
v 0 0 0
v 1 0 0
v 1 2 0
v 0 2 0
v 0 0 3
v 1 0 3
v 1 2 3
v 0 2 3
vt 0 0
vt 1 0
vt 1 1
vt 0 1
usemtl Painted
f 1/1 4/4 3/3 2/2
f 5/1 6/2 7/3 8/4
usemtl Plain
f 1 2 6 5
f 2 3 7 6
f 3 4 8 7
f 4 1 5 8
)";

const char* BoxMtl = R"(newmtl Painted
Kd 1 1 1
map_Kd paint.png
newmtl Plain
Kd 0.2 0.4 0.6
)";

} // namespace

TEST_F(PropBlenderTest, ObjBoxConvertsWithItsAxesMaterialsAndTexture)
{
    Engine::Files::WriteText(Work / "box.obj", BoxObj);
    Engine::Files::WriteText(Work / "box.mtl", BoxMtl);
    // Top row red, the rest blue.
    std::vector<uint8_t> Paint;
    for (int Y = 0; Y < 4; ++Y) {
        for (int X = 0; X < 4; ++X) {
            Paint.insert(Paint.end(), {uint8_t(Y == 0 ? 255 : 0), 0, uint8_t(Y == 0 ? 0 : 255), 255});
        }
    }
    std::string Error;
    ASSERT_TRUE(Engine::Image::SavePng(Work / "paint.png", Paint, 4, 4, EImageChannels::RGBA, Error)) << Error;

    Import(*Actor, Work / "box.obj");
    ASSERT_EQ(Actor->PropStatusText, "Listo: 12 triángulos, 1 texturas");
    // OBJ's up (Y) is the engine's Z, OBJ's front (+Z) the engine's +Y; metres to centimetres.
    EXPECT_TRUE(Actor->PropBoundsMin.Equals({0, 0, 0}, 1e-3)) << Actor->PropBoundsMin.X << " " << Actor->PropBoundsMin.Y << " " << Actor->PropBoundsMin.Z;
    EXPECT_TRUE(Actor->PropBoundsMax.Equals({100, 300, 200}, 1e-3)) << Actor->PropBoundsMax.X << " " << Actor->PropBoundsMax.Y << " " << Actor->PropBoundsMax.Z;
    ExpectOutwardTriangles();

    ASSERT_EQ(Actor->PropMIDs.size(), 2u);
    ASSERT_EQ(Actor->PropTextures.size(), 1u);
    const UTexture2D& Texture = *Actor->PropTextures[0];
    ASSERT_EQ(Texture.GetSizeX(), 4);
    EXPECT_TRUE(Texture.bSRGB);
    EXPECT_EQ(Texture.GetPixels()[0], 255);                // top row first, as painted
    EXPECT_EQ(Texture.GetPixels()[2], 0);
    EXPECT_EQ(Texture.GetPixels()[4 * 4 * 3 + 2], 255);
    EXPECT_EQ(Texture.GetMips().size(), 2u);

    int32_t Textured = 0;
    for (const auto& Material : Actor->PropMIDs) {
        float UseBase = -1;
        ASSERT_TRUE(Material->GetScalarParameterValue("UseBase", UseBase));
        FLinearColor Color;
        ASSERT_TRUE(Material->GetVectorParameterValue("BaseColor", Color));
        if (UseBase == 1.f) {
            ++Textured;
        } else {
            EXPECT_TRUE(Color.Equals(FLinearColor(0.2f, 0.4f, 0.6f, 1.f), 1e-3f)) << Color.R << " " << Color.G << " " << Color.B;
        }
    }
    EXPECT_EQ(Textured, 1);
}

TEST_F(PropBlenderTest, StlAndGltfConvertIntoTheEngineSpace)
{
    // STL has no up axis of its own: Blender's Z stays up, Blender's Y is mirrored.
    Engine::Files::WriteText(Work / "box.stl", [] {
        const float V[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
        const int F[12][3] = {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        std::string Text = "solid box\n";
        for (const auto& T : F) {
            Text += "facet normal 0 0 0\nouter loop\n";
            for (int K : T) {
                Text += Engine::Format("vertex %g %g %g\n", V[K][0], V[K][1], V[K][2]);
            }
            Text += "endloop\nendfacet\n";
        }
        return Text + "endsolid box\n";
    }());

    // glTF: Y up, the same box as the OBJ, one material, the buffer in a file beside it.
    std::vector<uint8_t> Buffer;
    const float Corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
    for (const auto& C : Corners) {
        for (float F : C) {
            AppendRaw(Buffer, F);
        }
    }
    const uint16_t Faces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    for (uint16_t I : Faces) {
        AppendRaw(Buffer, I);
    }
    Engine::Files::WriteBytes(Work / "box.bin", Buffer);
    Engine::Files::WriteText(Work / "box.gltf", R"({
        "asset": {"version": "2.0"},
        "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [0.1, 0.5, 0.9, 1], "roughnessFactor": 0.3, "metallicFactor": 0.7}}],
        "buffers": [{"uri": "box.bin", "byteLength": 168}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 96}, {"buffer": 0, "byteOffset": 96, "byteLength": 72}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 8, "type": "VEC3", "min": [0, 0, 0], "max": [1, 2, 3]},
            {"bufferView": 1, "componentType": 5123, "count": 36, "type": "SCALAR"}]
    })");

    const struct {
        const char* File;
        FVector Min, Max;
    } Cases[] = {
        {"box.stl", {0, -200, 0}, {100, 0, 300}},
        {"box.gltf", {0, 0, 0}, {100, 300, 200}},
    };
    for (const auto& Case : Cases) {
        Import(*Actor, Work / Case.File);
        ASSERT_EQ(Actor->PropStatusText, "Listo: 12 triángulos, 0 texturas") << Case.File;
        EXPECT_TRUE(Actor->PropBoundsMin.Equals(Case.Min, 1e-3)) << Case.File;
        EXPECT_TRUE(Actor->PropBoundsMax.Equals(Case.Max, 1e-3)) << Case.File;
        ExpectOutwardTriangles();
    }
    FLinearColor Color;
    float Value = -1;
    ASSERT_EQ(Actor->PropMIDs.size(), 1u);
    ASSERT_TRUE(Actor->PropMIDs[0]->GetVectorParameterValue("BaseColor", Color));
    EXPECT_TRUE(Color.Equals(FLinearColor(0.1f, 0.5f, 0.9f, 1.f), 1e-3f));
    ASSERT_TRUE(Actor->PropMIDs[0]->GetScalarParameterValue("Metal", Value));
    EXPECT_NEAR(Value, 0.7f, 1e-4);
}

TEST_F(PropBlenderTest, BrokenFilesShowTheConvertersError)
{
    const struct {
        const char* Name;
        const char* Content;
        const char* StatusStart;
    } Cases[] = {
        {"broken.glb", "glTF this is not a binary glTF", "Error: no se pudo importar"},
        {"notes.xyz", "a text file", "Error: formato no admitido: .xyz"},
        {"empty.obj", "# nothing here\n", "Error: el archivo no tiene mallas"},
    };
    for (const auto& Case : Cases) {
        Engine::Files::WriteText(Work / Case.Name, Case.Content);
        Import(*Actor, Work / Case.Name);
        EXPECT_EQ(Actor->PropStatusText.rfind(Case.StatusStart, 0), 0u) << Case.Name << ": " << Actor->PropStatusText;
        EXPECT_FALSE(Actor->PropMesh) << Case.Name;
    }
}

TEST_F(PropBlenderTest, ASecondImportUsesTheCacheWithoutBlender)
{
    Engine::Files::WriteText(Work / "box.obj", BoxObj);
    Import(*Actor, Work / "box.obj");
    ASSERT_EQ(Actor->PropStatusText.rfind("Listo: 12 triángulos", 0), 0u) << Actor->PropStatusText;

    auto Next = std::make_unique<ARezIvirActor>();
    Next->ActivePreset = 0;
    Next->SceneObjects["Formas Basicas"] = (Work / "box.obj").string();
    Next->UpdateProp(nullptr, 0.f);
    EXPECT_FALSE(Next->BlenderProcess);
    // Straight to loading the cache; the worker may even have finished already.
    EXPECT_TRUE(Next->PropStatusText == "Cargando..." || Next->PropStatusText.rfind("Listo: ", 0) == 0)
        << Next->PropStatusText;
    Import(*Next, Work / "box.obj");
    EXPECT_EQ(Next->PropStatusText, Actor->PropStatusText);
    EXPECT_EQ(Next->LoadedPropKey, Actor->LoadedPropKey);
}

namespace {

// Runs a Python text in Blender on its default scene (the cube of edge 2 m), to author files.
void RunInBlender(const std::string& Python)
{
    FChildProcess Maker;
    ASSERT_TRUE(Maker.Start({ARezIvirActor::FindBlenderExe(""), "-b", "--factory-startup", "--python-expr", Python}));
    const auto Deadline = QivTest::DeadlineIn(std::chrono::seconds(60));
    while (Maker.IsRunning() && std::chrono::steady_clock::now() < Deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

TEST_F(PropBlenderTest, FilesBlenderExportsComeBackAsItsDefaultCube)
{
    const struct {
        const char* File;
        const char* Exporter;   // the call, up to its file name
        const char* Options;
    } Cases[] = {
        {"cube.fbx", "bpy.ops.export_scene.fbx", ""},
        {"cube.glb", "bpy.ops.export_scene.gltf", ", export_format='GLB'"},
        {"cube.ply", "bpy.ops.export_mesh.ply", ""},
    };
    for (const auto& Case : Cases) {
        const fs::path File = Work / Case.File;
        RunInBlender(std::string("import bpy\n") + Case.Exporter + "(filepath=r'" + File.string() + "'" + Case.Options + ")\n");
        ASSERT_TRUE(fs::exists(File)) << Case.File;
        Import(*Actor, File);
        EXPECT_EQ(Actor->PropStatusText, "Listo: 12 triángulos, 0 texturas") << Case.File;
        EXPECT_TRUE(Actor->PropBoundsMin.Equals({-100, -100, -100}, 1e-2)) << Case.File;
        EXPECT_TRUE(Actor->PropBoundsMax.Equals({100, 100, 100}, 1e-2)) << Case.File;
        ExpectOutwardTriangles();
    }
}

TEST_F(PropBlenderTest, ABlendFileConvertsWithoutRunningItsOwnScripts)
{
    // A scene with Blender's default cube and a text block that runs whenever the file is
    // opened with scripts allowed.
    const fs::path Blend = Work / "trap.blend";
    const fs::path Marker = Work / "the file ran its script";
    RunInBlender("import bpy\n"
                 "t = bpy.data.texts.new('autorun.py')\n"
                 "t.write(\"open(r'" + Marker.string() + "', 'w').write('ran')\")\n"
                 "t.use_module = True\n"
                 "bpy.ops.wm.save_as_mainfile(filepath=r'" + Blend.string() + "')\n");
    ASSERT_TRUE(fs::exists(Blend));

    Import(*Actor, Blend);
    EXPECT_EQ(Actor->PropStatusText, "Listo: 12 triángulos, 0 texturas");
    EXPECT_TRUE(Actor->PropBoundsMin.Equals({-100, -100, -100}, 1e-3));
    EXPECT_TRUE(Actor->PropBoundsMax.Equals({100, 100, 100}, 1e-3));
    EXPECT_FALSE(fs::exists(Marker));
}
