// The material library file and the shipped content's materials.
#include "RenderFixture.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"

using namespace Engine::Render;

namespace {

// Writes the text as Materials.json in a temporary directory and returns its path. A failed write
// is reported with EXPECT, since the ASSERT macros work only in functions that return void.
std::filesystem::path WriteLibrary(const std::string& Text)
{
    const auto Dir = QivTest::MakeTempDir("materials");
    EXPECT_TRUE(Engine::Files::WriteText(Dir / "Materials.json", Text));
    return Dir / "Materials.json";
}

} // namespace

// One bad entry must not cost the good ones: the load as a whole succeeds, valid materials are
// registered, and each faulty one is left out.
TEST(MaterialLibrary, RegistersMaterialsWithParametersAndSkipsBadEntries)
{
    // Glow, Cloud and Matte are valid. Program Broken has no fragment shader, which also takes
    // down the material that uses it. The other faults are an unknown domain, an unknown matte
    // mode, a colour with a single component, and an array element that is no object.
    const auto File = WriteLibrary(R"({
        "Programs": { "Glow": { "Vertex": "a.vert", "Fragment": "a.frag", "Blend": "Translucent" },
                      "Broken": { "Vertex": "a.vert" } },
        "Materials": [
            { "Path": "/Test/Lib/Glow.Glow", "Program": "Glow", "Scalars": { "Power": 2 },
              "Vectors": { "Color": [1, 0.5, 0] }, "Textures": ["Tex"], "Collection": "/Test/Lib/MPC.MPC" },
            { "Path": "/Test/Lib/Cloud.Cloud", "Domain": "Volume", "Scalars": { "Cloud_GlobalDensity": 0.02 } },
            { "Path": "/Test/Lib/BadDomain.BadDomain", "Domain": "Sideways", "Program": "Glow" },
            { "Path": "/Test/Lib/Matte.Matte", "Domain": "PostProcess", "AlphaMatte": "ExtractInverted" },
            { "Path": "/Test/Lib/NoProgram.NoProgram", "Program": "Broken" },
            { "Path": "/Test/Lib/BadMatte.BadMatte", "Domain": "PostProcess", "AlphaMatte": "Sideways" },
            { "Path": "/Test/Lib/BadColor.BadColor", "Program": "Glow", "Vectors": { "Color": [1] } },
            7
        ] })");
    Engine::FLogCapture Log;
    std::string Error;
    ASSERT_TRUE(LoadMaterialLibrary(File, Error)) << Error;

    auto Glow = Engine::Assets::LoadObject<UShaderMaterial>("/Test/Lib/Glow.Glow");
    ASSERT_TRUE(Glow);
    EXPECT_EQ(Glow->GetDesc().Program, "Glow");
    // Looked up as "power" though the file says "Power": parameter names ignore case.
    EXPECT_FLOAT_EQ(Glow->GetDesc().Scalars.at("power"), 2.f);
    EXPECT_EQ(Glow->GetDesc().Vectors.at("Color"), FLinearColor(1, 0.5f, 0, 1));   // alpha 1 when left out
    EXPECT_TRUE(Glow->HasParameter("Power"));
    EXPECT_TRUE(Glow->HasParameter("color"));
    // A texture is listed by name only, with no value, yet it counts as a parameter like the
    // scalars and vectors.
    EXPECT_TRUE(Glow->HasParameter("Tex"));
    EXPECT_FALSE(Glow->HasParameter("Opacity"));
    EXPECT_EQ(Glow->GetDesc().Collection, "/Test/Lib/MPC.MPC");

    // A volume material needs no program; its scalars are its parameters.
    auto Cloud = Engine::Assets::LoadObject<UShaderMaterial>("/Test/Lib/Cloud.Cloud");
    ASSERT_TRUE(Cloud);
    EXPECT_EQ(Cloud->GetDesc().Domain, EMaterialDomain::Volume);
    EXPECT_TRUE(Cloud->HasParameter("Cloud_GlobalDensity"));

    auto Matte = Engine::Assets::LoadObject<UShaderMaterial>("/Test/Lib/Matte.Matte");
    // Matte names no program either, so a post-process material can be registered without one.
    ASSERT_TRUE(Matte);
    EXPECT_EQ(Matte->GetDesc().Domain, EMaterialDomain::PostProcess);
    EXPECT_EQ(Matte->GetDesc().AlphaMatte, ECaptureAlphaMatte::ExtractInverted);

    for (const char* Skipped : {"/Test/Lib/NoProgram.NoProgram", "/Test/Lib/BadMatte.BadMatte", "/Test/Lib/BadColor.BadColor",
                                "/Test/Lib/BadDomain.BadDomain"}) {
        // A skipped material must be absent from the registry, not present with default values.
        EXPECT_EQ(Engine::Assets::Find(Skipped), nullptr) << Skipped;
    }
    EXPECT_TRUE(Log.Contains("program Broken skipped"));
    EXPECT_TRUE(Log.Contains("/Test/Lib/BadMatte.BadMatte skipped"));
}

TEST(MaterialLibrary, UnreadableFilesFailWithAMessage)
{
    // Three ways to fail before any entry is read: no file, text cut off in the middle, and valid
    // JSON whose top level is an array.
    struct FCase {
        const char* Name;
        std::string Text;   // empty: no file at all
    } const Cases[] = {{"missing", ""}, {"not JSON", "{ \"Programs\": "}, {"not an object", "[1, 2]"}};
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The missing case makes a directory but writes nothing into it, so the path has a real
        // parent and no file.
        const auto File = C.Text.empty() ? QivTest::MakeTempDir("none") / "Materials.json" : WriteLibrary(C.Text);
        std::string Error;
        EXPECT_FALSE(LoadMaterialLibrary(File, Error));
        // Error is fresh for each case, so a message here comes from this load.
        EXPECT_FALSE(Error.empty());
    }
}

TEST(MaterialLibrary, ShippedContentCompilesAndEveryMaterialHasItsProgram)
{
    REQUIRE_GPU();   // the fixture's renderer compiled every program of the shipped library
    const auto File = QivTest::SourceDir() / "Content" / "Shaders" / "Materials.json";
    Engine::FLogCapture Log;
    std::string Error;
    ASSERT_TRUE(LoadMaterialLibrary(File, Error)) << Error;
    // Log lines for rejected programs and materials both contain this word, so a single search
    // covers the two kinds. The load result alone would not do, as it stays true when entries are
    // skipped.
    EXPECT_FALSE(Log.Contains("skipped"));
    auto Default = Engine::Assets::LoadObject<UShaderMaterial>("/Engine/EngineMaterials/DefaultMaterial.DefaultMaterial");
    ASSERT_TRUE(Default);
    // Surface materials offer the parameter names the scene sets on them.
    auto Screen = Engine::Assets::LoadObject<UShaderMaterial>("/Game/QivMeshes/M_QivScreenB.M_QivScreenB");
    ASSERT_TRUE(Screen);
    // Each name is checked on its own and traced, so a failure tells which parameter the library
    // file no longer declares.
    for (const char* Name : {"Color", "Power", "UseTex", "Tex", "TexHue", "InheritColor", "Spread", "SpreadCenter"}) {
        EXPECT_TRUE(Screen->HasParameter(Name)) << Name;
    }
    auto Wet = Engine::Assets::LoadObject<UShaderMaterial>("/Game/QivMeshes/M_QivWetConcreteB.M_QivWetConcreteB");
    ASSERT_TRUE(Wet);
    EXPECT_TRUE(Wet->HasParameter("Wetness"));
    EXPECT_TRUE(Wet->HasParameter("Brightness"));
    auto Opaque = Engine::Assets::LoadObject<UShaderMaterial>("/Game/QivMeshes/Sunflowers/MS_AlphaOpaque.MS_AlphaOpaque");
    ASSERT_TRUE(Opaque);
    // The matte mode is part of the material's description, so it can be checked without rendering
    // anything.
    EXPECT_EQ(Opaque->GetDesc().AlphaMatte, ECaptureAlphaMatte::Opaque);

    // The field's moon and clouds offer the parameters the field update sets; its plants read
    // the field's parameter collection.
    auto Moon = Engine::Assets::LoadObject<UShaderMaterial>("/Game/QivMeshes/Sunflowers/MS_QivMoon.MS_QivMoon");
    ASSERT_TRUE(Moon);
    for (const char* Name : {"Mode", "Power", "Color", "SpoutTex"}) {
        EXPECT_TRUE(Moon->HasParameter(Name)) << Name;
    }
    auto Cloud = Engine::Assets::LoadObject<UShaderMaterial>(
        "/Engine/EngineSky/VolumetricClouds/m_SimpleVolumetricCloud_Inst.m_SimpleVolumetricCloud_Inst");
    ASSERT_TRUE(Cloud);
    // The domain matters as much as the parameters: as a volume material it is valid without a
    // program.
    EXPECT_EQ(Cloud->GetDesc().Domain, EMaterialDomain::Volume);
    EXPECT_TRUE(Cloud->HasParameter("Cloud_GlobalCoverage"));
    EXPECT_TRUE(Cloud->HasParameter("Cloud_GlobalDensity"));
    for (const char* Plant : {"SunflowerA", "SunflowerB", "SunflowerFar", "Grass", "Weeds", "Wildflower", "Leaves", "Tree", "Mountains"}) {
        // The name goes in twice, because an object path repeats the asset name after the dot:
        // "Grass" gives /Game/QivMeshes/Sunflowers/M_QivFieldGrass.M_QivFieldGrass.
        auto Material = Engine::Assets::LoadObject<UShaderMaterial>(
            Engine::Format("/Game/QivMeshes/Sunflowers/M_QivField%s.M_QivField%s", Plant, Plant));
        ASSERT_TRUE(Material) << Plant;
        // All nine plants share one program and one collection, so a single collection update can
        // drive the whole field.
        EXPECT_EQ(Material->GetDesc().Program, "Plant");
        EXPECT_EQ(Material->GetDesc().Collection, "/Game/QivMeshes/Sunflowers/MPC_QivField.MPC_QivField");
    }
}
