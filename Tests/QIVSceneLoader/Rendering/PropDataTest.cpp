// The converted-object cache read off the game thread: mesh file, manifest, textures, front
// detection, cache keys and the Blender command line.
#include "PropFixture.h"

#include "Engine/Image/Image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using namespace QivTest;

namespace {

// Unnormalised face normal from the winding order. Its sign against a stored normal tells which
// way a triangle faces; its length is twice the area, so a degenerate triangle gives zero.
// Triangle must be below Indices.size() / 3.
FVector Cross(const FMeshData& Mesh, size_t Triangle)
{
    const FVector& A = Mesh.Positions[Mesh.Indices[Triangle * 3]];
    const FVector& B = Mesh.Positions[Mesh.Indices[Triangle * 3 + 1]];
    const FVector& C = Mesh.Positions[Mesh.Indices[Triangle * 3 + 2]];
    return FVector::CrossProduct(B - A, C - A);
}

// Bytes with one field overwritten.
std::vector<uint8_t> Patched(std::vector<uint8_t> Bytes, size_t Offset, uint32_t Value)
{
    // Bytes came in by value, so the caller's good file stays intact for the next case. Value goes
    // in with the host's byte order, as AppendRaw writes it, and Offset + 4 must not pass the end.
    std::memcpy(Bytes.data() + Offset, &Value, 4);
    return Bytes;
}

} // namespace

// ---- Mesh file

TEST(PropMeshTest, PartsBecomeSectionsWithTheirMaterialsBoundsAndAttributes)
{
    // Each box has 6 quads, so 24 vertices, 36 indices and 12 triangles; the counts below are
    // twice that.
    const FPropPart A = BoxPart({-10, -20, 0}, {10, 20, 50}, 3);
    const FPropPart B = BoxPart({40, 0, 0}, {60, 5, 80}, -1);
    FVyoPropData Data;
    ASSERT_TRUE(ReadPropMesh(MakePropMeshBytes({A, B}), Data));

    // The materials keep the file's values, -1 included, in part order.
    EXPECT_EQ(Data.PartMaterials, (std::vector<int32_t>{3, -1}));
    EXPECT_EQ(Data.TriangleCount, 24);
    const FMeshData& Mesh = Data.MeshDescription;
    ASSERT_EQ(Mesh.Sections.size(), 2u);
    EXPECT_EQ(Mesh.Sections[0].FirstIndex, 0u);
    EXPECT_EQ(Mesh.Sections[0].IndexCount, 36u);
    EXPECT_EQ(Mesh.Sections[1].FirstIndex, 36u);
    EXPECT_EQ(Mesh.Sections[1].IndexCount, 36u);
    // The slot is the section's position among the parts, not the part's own material: this part
    // has material -1 and still gets slot 1.
    EXPECT_EQ(Mesh.Sections[1].MaterialSlot, 1);
    // The second part's indices point at its own vertices, after the first part's.
    EXPECT_EQ(Mesh.Indices[36], 24u);
    EXPECT_EQ(Mesh.Positions.size(), 48u);
    // Tangents and texture coordinates are flat float arrays, four and two per vertex, while
    // Positions holds one vector per vertex.
    EXPECT_EQ(Mesh.Tangents.size(), 48u * 4);
    EXPECT_EQ(Mesh.UVs.size(), 48u * 2);
    // The bounds join both boxes: the minimum comes wholly from the first, while the maximum takes
    // X 60 and Z 80 from the second and Y 20 from the first.
    EXPECT_TRUE(Data.BoundsMin.Equals({-10, -20, 0}));
    EXPECT_TRUE(Data.BoundsMax.Equals({60, 20, 80}));
    EXPECT_TRUE(Mesh.BoundsMax.Equals(Data.BoundsMax));
}

TEST(PropMeshTest, VersionOneAndTwoGiveOppositeFacings)
{
    // The three files differ only in their version number. BoxPart winds its quads so that the
    // cross product points outward; version 2 keeps that, while 0 and 1 must come out reversed.
    const FPropPart Box = BoxPart({-1, -1, -1}, {1, 1, 1});
    FVyoPropData V1, V2;
    ASSERT_TRUE(ReadPropMesh(MakePropMeshBytes({Box}, 1), V1));
    ASSERT_TRUE(ReadPropMesh(MakePropMeshBytes({Box}, 2), V2));
    FVyoPropData V0;
    ASSERT_TRUE(ReadPropMesh(MakePropMeshBytes({Box}, 0), V0));
    for (size_t T = 0; T < 12; ++T) {
        // The normal of version 2 serves as the reference for all three meshes, which works
        // because triangle T is the same face in each.
        const FVector Outward = V2.MeshDescription.Normals[V2.MeshDescription.Indices[T * 3]];
        EXPECT_GT(FVector::DotProduct(Cross(V2.MeshDescription, T), Outward), 0) << "triangle " << T;
        EXPECT_LT(FVector::DotProduct(Cross(V1.MeshDescription, T), Outward), 0) << "triangle " << T;
        EXPECT_LT(FVector::DotProduct(Cross(V0.MeshDescription, T), Outward), 0) << "triangle " << T;
    }
}

TEST(PropMeshTest, OutOfRangeIndicesAndALeftoverPairAreSkipped)
{
    FPropPart Part = BoxPart({0, 0, 0}, {1, 1, 1});
    // The box has vertices 0 to 23, so 24 is the first index out of range. With 41 indices there
    // are 13 triples and 2 left over; dropping the bad triple leaves the 12 good triangles.
    Part.Indices.insert(Part.Indices.end(), {0, 1, 24, 5, 6});   // one bad triple, two leftovers
    FVyoPropData Data;
    ASSERT_TRUE(ReadPropMesh(MakePropMeshBytes({Part}), Data));
    EXPECT_EQ(Data.TriangleCount, 12);
    EXPECT_EQ(Data.MeshDescription.Indices.size(), 36u);
}

TEST(PropMeshTest, BinormalSignIsTheSignOfW)
{
    std::vector<uint8_t> Bytes = MakePropMeshBytes({BoxPart({0, 0, 0}, {1, 1, 1})});
    // That is 24 vertices at 12 bytes of position plus 12 of normal, all positions first, then all
    // normals, then the tangents. The sum is 612 and moves if the header, the box or the order of
    // the arrays changes.
    const size_t FirstTangentW = 12 + 12 + 24 * 24 + 12;   // header, part header, positions and normals, x y z
    // A value other than -1 shows that only the sign is taken: -0.25 must be read as -1.
    const float Negative = -0.25f;
    std::memcpy(Bytes.data() + FirstTangentW, &Negative, 4);
    FVyoPropData Data;
    ASSERT_TRUE(ReadPropMesh(Bytes, Data));
    EXPECT_EQ(Data.MeshDescription.Tangents[3], -1.f);
    // Element 7 is W of the second vertex, which still has the fixture's 1, so the change stays
    // with its own vertex.
    EXPECT_EQ(Data.MeshDescription.Tangents[7], 1.f);
}

TEST(PropMeshTest, DamagedAndHostileFilesAreRefusedWithTheirText)
{
    const std::vector<uint8_t> Good = MakePropMeshBytes({BoxPart({0, 0, 0}, {1, 1, 1})});
    // The part header holds the material at +0, the vertex count at +4 and the index count at +8;
    // the number of parts is at byte 8 of the file.
    const size_t PartStart = 12;
    std::vector<uint8_t> NoMagic = Good;
    NoMagic[0] = 'X';
    // Good has 36 indices, so a count of 37 asks for just 4 bytes too many. A count of 4294967295
    // vertices claims about 206 GB at 48 bytes each, so sizes must be checked against the file
    // before arrays are made from them. With two parts declared, the first reads well and the
    // second has no header left.
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Error;
    } Cases[] = {
        {"empty", {}, "malla inválida"},
        {"shorter than the header", {'Q', 'I', 'V', 'M', 2, 0, 0, 0}, "malla inválida"},
        {"wrong magic", NoMagic, "malla inválida"},
        {"index count past the end", Patched(Good, PartStart + 8, 37), "malla cortada"},
        {"file cut inside the indices", std::vector<uint8_t>(Good.begin(), Good.end() - 4), "malla cortada"},
        {"part header cut short", std::vector<uint8_t>(Good.begin(), Good.begin() + PartStart + 6), "malla cortada"},
        {"a second part that is not there", Patched(Good, 8, 2), "malla cortada"},
        {"four billion parts", Patched(Good, 8, 0xFFFFFFFFu), "malla cortada"},
        {"four billion vertices", Patched(Good, PartStart + 4, 0xFFFFFFFFu), "malla cortada"},
        {"four billion indices", Patched(Good, PartStart + 8, 0xFFFFFFFFu), "malla cortada"},
        {"both counts at their largest",
         Patched(Patched(Good, PartStart + 4, 0xFFFFFFFFu), PartStart + 8, 0xFFFFFFFFu), "malla cortada"},
    };
    for (const auto& Case : Cases) {
        // A fresh object for each case, so an error text cannot carry over from the one before.
        FVyoPropData Data;
        EXPECT_FALSE(ReadPropMesh(Case.Bytes, Data)) << Case.Name;
        EXPECT_EQ(Data.Error, Case.Error) << Case.Name;
    }
}

TEST(PropMeshTest, EmptyPartsGiveNoTrianglesAndZeroBounds)
{
    // The second: one part of material 10 with no vertices and no indices, in a file of an
    // unknown version; nothing may be copied from or into arrays that have no storage.
    const std::vector<uint8_t> Files[] = {
        MakePropMeshBytes({FPropPart{}}),
        {'Q', 'I', 'V', 'M', 0, 10, 0, 10, 1, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const std::vector<uint8_t>& Bytes : Files) {
        FVyoPropData Data;
        ASSERT_TRUE(ReadPropMesh(Bytes, Data)) << Data.Error;
        EXPECT_EQ(Data.TriangleCount, 0);
        // The empty part still counts, which keeps part numbers in step with the file.
        EXPECT_EQ(Data.PartMaterials.size(), 1u);
        EXPECT_TRUE(Data.MeshDescription.Tangents.empty());
        // With no vertex to measure, the bounds must be zero rather than the extreme starting
        // values of a minimum and maximum search.
        EXPECT_TRUE(Data.BoundsMin.IsZero());
        EXPECT_TRUE(Data.BoundsMax.IsZero());
    }
}

// ---- Front detection

namespace {

// A slab 100 wide (X), 10 deep (Y) and 100 high whose +Y side carries three steps of relief and
// whose -Y side is flat.
FPropPart ReliefSlab()
{
    FPropPart Part;
    // The flat back at Y = -5, wound to face -Y. The slab has no edge faces, so the only triangles
    // are those of the two sides being compared.
    Part.AddQuad({-50, -5, 0}, {50, -5, 0}, {50, -5, 100}, {-50, -5, 100}, {0, -1, 0});
    // The outermost step at 5 makes the slab 10 deep. The mean is 2 and the deviations are 3, 0
    // and -3, an easy figure to check by hand.
    const double Depths[3] = {5, 2, -1};
    for (int I = 0; I < 3; ++I) {
        const double Z0 = I * 100.0 / 3, Z1 = (I + 1) * 100.0 / 3;
        // The corners run the other way round from the back's, so that the winding agrees with the
        // +Y normal.
        Part.AddQuad({-50, Depths[I], Z0}, {-50, Depths[I], Z1}, {50, Depths[I], Z1}, {50, Depths[I], Z0}, {0, 1, 0});
    }
    return Part;
}

// The slab's sides flat, with one side cut into more triangles than the other.
FPropPart FlatSlab(int PlusQuads, int MinusQuads)
{
    // Both sides cover the same area at a constant depth, so relief is zero on each and only the
    // triangle count can decide. Each quad gives two triangles: FlatSlab(4, 2) has 8 on +Y and 4
    // on -Y.
    FPropPart Part;
    for (int I = 0; I < PlusQuads; ++I) {
        const double X0 = -50 + 100.0 * I / PlusQuads, X1 = -50 + 100.0 * (I + 1) / PlusQuads;
        Part.AddQuad({X0, 5, 0}, {X0, 5, 100}, {X1, 5, 100}, {X1, 5, 0}, {0, 1, 0});
    }
    for (int I = 0; I < MinusQuads; ++I) {
        const double X0 = -50 + 100.0 * I / MinusQuads, X1 = -50 + 100.0 * (I + 1) / MinusQuads;
        Part.AddQuad({X0, -5, 0}, {X1, -5, 0}, {X1, -5, 100}, {X0, -5, 100}, {0, -1, 0});
    }
    return Part;
}

// The mirror is applied before the swap, so with both set the relief goes from +Y to -Y and then
// to -X. The indices stay as they are, so a mirror or a swap alone leaves the winding against the
// normals; the expected fronts follow positions and normals all the same.
FPropPart Transformed(FPropPart Part, bool bSwapXY, bool bMirrorY)
{
    Part.Transform(bSwapXY, bMirrorY);
    return Part;
}

} // namespace

TEST(PropFrontTest, DetectsTheSideWithReliefOrMoreTriangles)
{
    // The text gives the detected side's figures first: FlatSlab(2, 4) has 8 triangles on -Y and
    // reads "8 / 4". The last two cases fall back to +Y with yaw 0, and their text lacks
    // "detectado": 8 triangles against 8 decide nothing, and a cube has no thin axis to look
    // along.
    const struct {
        const char* Name;
        FPropPart Part;
        float Yaw;
        const char* TextStart;
    } Cases[] = {
        {"relief on +Y", ReliefSlab(), 0.f, "frente detectado +Y (relieve "},
        {"mirrored: relief on -Y", Transformed(ReliefSlab(), false, true), 180.f, "frente detectado -Y (relieve "},
        {"thin along X, relief on +X", Transformed(ReliefSlab(), true, false), 90.f, "frente detectado +X (relieve "},
        {"thin along X, relief on -X", Transformed(ReliefSlab(), true, true), -90.f, "frente detectado -X (relieve "},
        {"flat, more triangles on +Y", FlatSlab(4, 2), 0.f, "frente detectado +Y (relieve 0.00 / 0.00 cm, 8 / 4 triángulos)"},
        {"flat, more triangles on -Y", FlatSlab(2, 4), 180.f, "frente detectado -Y (relieve 0.00 / 0.00 cm, 8 / 4 triángulos)"},
        {"flat, nearly as many on each side", FlatSlab(4, 4), 0.f, "frente +Y"},
        {"cube: no thin axis", BoxPart({-50, -50, -50}, {50, 50, 50}), 0.f, "frente +Y"},
    };
    for (const auto& Case : Cases) {
        FVyoPropData Data;
        ASSERT_TRUE(ReadPropMesh(MakePropMeshBytes({Case.Part}), Data)) << Case.Name;
        EXPECT_EQ(Data.FrontYaw, Case.Yaw) << Case.Name;
        // A result of 0 from rfind with position 0 means that the text starts with TextStart, so
        // the relief cases can leave their figures out.
        EXPECT_EQ(Data.FrontText.rfind(Case.TextStart, 0), 0u) << Case.Name << ": " << Data.FrontText;
    }
}

TEST(PropFrontTest, ReliefFiguresAreAreaWeightedDeviationsOfEachSide)
{
    FVyoPropData Data;
    // The three steps have equal areas, so the area weights cancel and the plain deviation can be
    // expected.
    ASSERT_TRUE(ReadPropMesh(MakePropMeshBytes({ReliefSlab()}), Data));
    // Three equal steps at 5, 2 and -1: deviation sqrt(6) = 2.45; the flat side 0; 6 and 2 triangles.
    EXPECT_EQ(Data.FrontText, "frente detectado +Y (relieve 2.45 / 0.00 cm, 6 / 2 triángulos)");
}

// ---- Textures

TEST(PropTextureTest, MipChainHalvesWithRoundedAveragesAndDropsTheLastOddColumn)
{
    FVyoPropTexture Texture;
    Texture.Width = 5;
    Texture.Height = 3;
    std::vector<uint8_t> Level0;
    for (int Y = 0; Y < 3; ++Y) {
        for (int X = 0; X < 5; ++X) {
            // The largest value is 10 * 4 + 50 * 2 = 140, so neither V nor V + 1 overflows a byte,
            // and each pixel of a row or column differs from its neighbour.
            const uint8_t V = uint8_t(10 * X + 50 * Y);
            Level0.insert(Level0.end(), {V, uint8_t(V + 1), uint8_t(255 - V), 255});
        }
    }
    // The full-size level has to be in place first; BuildPropMips adds the smaller ones after it.
    Texture.Mips.push_back(Level0);
    BuildPropMips(Texture);
    // The sizes go 5x3, 2x1, 1x1. Halving rounds down, so column 4 and row 2 have no part in the
    // averages.
    ASSERT_EQ(Texture.Mips.size(), 3u);
    ASSERT_EQ(Texture.Mips[1].size(), 2u * 1 * 4);
    ASSERT_EQ(Texture.Mips[2].size(), 1u * 1 * 4);
    // (0 + 10 + 50 + 60 + 2) / 4 = 30 and (20 + 30 + 70 + 80 + 2) / 4 = 50; then (30 + 50 + 30 + 50 + 2) / 4.
    EXPECT_EQ(Texture.Mips[1][0], 30);
    EXPECT_EQ(Texture.Mips[1][1], 31);   // (1 + 11 + 51 + 61 + 2) / 4 = 31.5, integer division
    EXPECT_EQ(Texture.Mips[1][4], 50);
    // The level above is only one row high, so that row is counted twice: 162 / 4 = 40.5, cut to
    // 40.
    EXPECT_EQ(Texture.Mips[2][0], 40);
    // Opaque stays opaque: (4 * 255 + 2) / 4 = 255.5, cut to 255. The sum of 1022 needs more than
    // a byte.
    EXPECT_EQ(Texture.Mips[2][3], 255);
}

TEST(PropTextureTest, MipChainOfTallAndSquareTextures)
{
    // Levels lists what follows the full-size level, so 1x1 expects none. A side that has reached
    // 1 stays there while the other goes on halving, as in 1x4, 1x2, 1x1.
    const struct {
        int32_t W, H;
        std::vector<std::pair<int32_t, int32_t>> Levels;
    } Cases[] = {
        {1, 1, {}},
        {1, 4, {{1, 2}, {1, 1}}},
        {4, 4, {{2, 2}, {1, 1}}},
        {7, 2, {{3, 1}, {1, 1}}},
    };
    for (const auto& Case : Cases) {
        FVyoPropTexture Texture;
        Texture.Width = Case.W;
        Texture.Height = Case.H;
        Texture.Mips.push_back(std::vector<uint8_t>(size_t(Case.W * Case.H * 4), 7));
        BuildPropMips(Texture);
        // This one stops the test on a mismatch because the loop below indexes Mips by the
        // expected count.
        ASSERT_EQ(Texture.Mips.size(), Case.Levels.size() + 1) << Case.W << "x" << Case.H;
        for (size_t L = 0; L < Case.Levels.size(); ++L) {
            EXPECT_EQ(Texture.Mips[L + 1].size(), size_t(Case.Levels[L].first * Case.Levels[L].second * 4));
        }
        // An engine texture takes the whole chain.
        auto Engine = UTexture2D::CreateTransient(Case.W, Case.H);
        EXPECT_TRUE(Engine->SetMips({Texture.Mips.begin() + 1, Texture.Mips.end()}));
    }
}

// ---- Manifest

namespace {

// A failed ASSERT here returns from this helper only; the test that called it is marked as failed
// but runs on.
void SavePicture(const fs::path& File, int32_t W, int32_t H)
{
    std::string Error;
    ASSERT_TRUE(Engine::Image::SavePng(File, std::vector<uint8_t>(size_t(W * H * 4), 200), W, H, EImageChannels::RGBA, Error))
        << Error;
}

// Built on the first call and shared by the tests as a constant; Patched works on its own copy.
const std::vector<uint8_t>& UnitBox()
{
    static const std::vector<uint8_t> Bytes = MakePropMeshBytes({BoxPart({0, 0, 0}, {1, 1, 1})});
    return Bytes;
}

} // namespace

TEST(PropManifestTest, FailuresGiveTheirTexts)
{
    // The cases with a bad manifest come with a good mesh and those with a bad mesh with a good
    // manifest, so each text has one possible cause. The text "true" is not the boolean and counts
    // as a failure.
    const struct {
        const char* Name;
        const char* Manifest;   // none: no manifest file
        std::vector<uint8_t> Mesh;
        const char* Error;
    } Cases[] = {
        {"no manifest", nullptr, UnitBox(), "no hay manifiesto"},
        {"not JSON", "{\"ok\": tru", UnitBox(), "no hay manifiesto"},
        {"an array", "[true]", UnitBox(), "no hay manifiesto"},
        {"the converter's error", "{\"ok\": false, \"error\": \"formato no admitido: .xyz\"}", UnitBox(),
         "formato no admitido: .xyz"},
        {"failed without a reason", "{\"ok\": false}", UnitBox(), "la conversión falló"},
        {"ok as text", "{\"ok\": \"true\"}", UnitBox(), "la conversión falló"},
        {"no mesh file", "{\"ok\": true}", {}, "malla inválida"},
        {"cut mesh", "{\"ok\": true}", Patched(UnitBox(), 20, 1000), "malla cortada"},
    };
    for (const auto& Case : Cases) {
        // A new folder each time; otherwise a manifest or mesh from an earlier case would stand in
        // for the one left out on purpose.
        const fs::path Folder = MakeTempDir("cache");
        if (Case.Manifest) {
            Engine::Files::WriteText(Folder / PropManifestName, Case.Manifest);
        }
        // Empty bytes mean that no file is written. A missing mesh gives the same text as one with
        // a wrong header.
        if (!Case.Mesh.empty()) {
            Engine::Files::WriteBytes(Folder / PropMeshName, Case.Mesh);
        }
        EXPECT_EQ(LoadPropData(Folder.string())->Error, Case.Error) << Case.Name;
    }
}

TEST(PropManifestTest, MaterialsTakeTheirValuesOrDefaults)
{
    const fs::path Folder = MakeCacheFolder(R"({"ok": true, "materials": [
        {"color": [0.1, 0.2, 0.3, 0.5], "roughness": 0.9, "metallic": 1},
        {"color": [0.1, 0.2]},
        {"color": [0.1, "x", 0.3], "roughness": "rough"},
        7
    ]})", UnitBox());
    const auto Data = LoadPropData(Folder.string());
    ASSERT_EQ(Data->Error, "");
    // The bare 7 still takes up a place, so the numbers of later materials would not shift.
    ASSERT_EQ(Data->Materials.size(), 4u);
    const FVyoPropMaterial& First = Data->Materials[0];
    EXPECT_FLOAT_EQ(First.BaseColor.G, 0.2f);
    // The fourth colour number, 0.5, is ignored and alpha stays 1.
    EXPECT_FLOAT_EQ(First.BaseColor.A, 1.f);
    EXPECT_FLOAT_EQ(First.Roughness, 0.9f);
    EXPECT_FLOAT_EQ(First.Metallic, 1.f);
    for (size_t I = 1; I < 4; ++I) {
        // A colour is taken whole or not at all: the third entry starts with a valid 0.1, but the
        // text in second place sends all of it back to the default.
        EXPECT_FLOAT_EQ(Data->Materials[I].BaseColor.R, 0.8f) << I;
        EXPECT_FLOAT_EQ(Data->Materials[I].Roughness, 0.5f) << I;
        EXPECT_FLOAT_EQ(Data->Materials[I].Metallic, 0.f) << I;
        EXPECT_EQ(Data->Materials[I].Textures, (std::array<int32_t, 4>{-1, -1, -1, -1})) << I;
    }
    EXPECT_EQ(Data->TriangleCount, 12);
}

TEST(PropManifestTest, TexturesLoadInKeyOrderWithTheirKinds)
{
    const fs::path Folder = MakeCacheFolder(R"({"ok": true, "materials": [
        {"basecolor": "base.png", "roughnessTex": "sub/rough.png", "metallicTex": "", "normal": "broken.png"}
    ]})", UnitBox());
    // A 5x3 picture, so the three levels expected below also show that loading builds the mip
    // chain.
    SavePicture(Folder / "base.png", 5, 3);
    SavePicture(Folder / "sub" / "rough.png", 2, 2);
    Engine::Files::WriteText(Folder / "broken.png", "not a picture");
    const auto Data = LoadPropData(Folder.string());
    ASSERT_EQ(Data->Error, "");
    ASSERT_EQ(Data->Textures.size(), 2u);
    // The four places stand for basecolor, roughnessTex, metallicTex and normal, and hold
    // positions in Data->Textures. An empty name and an unreadable picture both give -1, and
    // neither fails the load.
    EXPECT_EQ(Data->Materials[0].Textures, (std::array<int32_t, 4>{0, 1, -1, -1}));
    EXPECT_EQ(Data->Textures[0].Kind, 1);
    EXPECT_EQ(Data->Textures[0].Width, 5);
    EXPECT_EQ(Data->Textures[0].Mips.size(), 3u);
    EXPECT_EQ(Data->Textures[1].Kind, 0);
}

TEST(PropManifestTest, TextureNamesCannotLeaveTheCacheFolder)
{
    const fs::path Outside = MakeTempDir("outside");
    // A valid picture, so that only its location can keep it from loading.
    SavePicture(Outside / "secret.png", 2, 2);
    const fs::path Folder = MakeTempDir("cache");
    // The names "link.png" and "linkdir/secret.png" look as if they stay inside the folder; only
    // resolving the links shows where they lead. The other two names leave it openly, by a
    // relative and an absolute path.
    fs::create_symlink(Outside / "secret.png", Folder / "link.png");
    fs::create_directory_symlink(Outside, Folder / "linkdir");
    const std::string Relative = fs::relative(Outside / "secret.png", Folder).string();
    // The paths go into the JSON unescaped, which holds as long as the temporary folders have no
    // quotes or backslashes in their names.
    const std::string Manifest = R"({"ok": true, "materials": [
        {"basecolor": ")" + Relative + R"(", "roughnessTex": ")" + (Outside / "secret.png").string() +
                                 R"(", "metallicTex": "link.png", "normal": "linkdir/secret.png"}]})";
    Engine::Files::WriteText(Folder / PropManifestName, Manifest);
    Engine::Files::WriteBytes(Folder / PropMeshName, UnitBox());
    // Must exist before the load, or the messages counted below would be missed.
    Engine::FLogCapture Log;
    const auto Data = LoadPropData(Folder.string());
    // A refused texture costs only that texture; the object itself still loads.
    ASSERT_EQ(Data->Error, "");
    EXPECT_TRUE(Data->Textures.empty());
    EXPECT_EQ(Data->Materials[0].Textures, (std::array<int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(Log.Count("Textura fuera de la carpeta del objeto"), 4u);
}

TEST(PropManifestTest, OversizedPicturesAreDropped)
{
    const fs::path Folder = MakeCacheFolder(R"({"ok": true, "materials": [{"basecolor": "wide.png", "normal": "fits.png"}]})",
                                            UnitBox());
    // One pixel over the limit against exactly at it: the limit itself is still allowed.
    SavePicture(Folder / "wide.png", MaxPropTextureSize + 1, 1);
    SavePicture(Folder / "fits.png", MaxPropTextureSize, 1);
    const auto Data = LoadPropData(Folder.string());
    // The dropped picture takes up no position, so the normal map is texture 0 although it comes
    // second in the manifest.
    EXPECT_EQ(Data->Materials[0].Textures, (std::array<int32_t, 4>{-1, -1, -1, 0}));
}

// ---- Cache key and command line

TEST(PropCacheKeyTest, KnownDigestsKeepCaseAccentsAndBackslashesApart)
{
    const int64_t March5 = 1709618828;   // 2024-03-05 06:07:08 UTC
    // Literal digests, not just a check that the keys differ: any change in how a key is formed
    // fails here. Against the first row, the next three change only the case of a letter, an
    // accent, and the size by one byte.
    const struct {
        const char* Path;
        uint64_t Size;
        int64_t Modified;
        const char* Key;
    } Cases[] = {
        {"/home/user/Modelos/Logo.obj", 1234, March5, "83577632af07191c"},
        {"/home/user/Modelos/logo.obj", 1234, March5, "c0ec60a530ff1797"},
        {"/home/user/Modelos/Logó.obj", 1234, March5, "3bcc929cc918e4ed"},
        {"/home/user/Modelos/Logo.obj", 1235, March5, "a4e5239de3d0d5d5"},
        {"/home/user/a\\b.obj", 0, 0, "abb6653a72584002"},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(MakePropCacheKey(Case.Path, Case.Size, Case.Modified), Case.Key) << Case.Path;
    }
}

TEST(PropCacheKeyTest, FileKeyFollowsSizeAndModificationTime)
{
    const fs::path File = MakeTempDir("model") / "Logo.obj";
    // These 8 bytes are the size expected in the key below.
    Engine::Files::WriteText(File, "v 0 0 0\n");
    const auto March5 = std::chrono::sys_seconds(std::chrono::seconds(1709618828));
    // The extra 400 ms must not reach the key, which counts whole seconds.
    fs::last_write_time(File, std::chrono::file_clock::from_sys(March5) + std::chrono::milliseconds(400));
    std::string Key;
    ASSERT_TRUE(GetPropCacheKey(File.string(), Key));
    EXPECT_EQ(Key, MakePropCacheKey(File.string(), 8, 1709618828));

    // One second later with the same size and path, so only the time can change the key.
    fs::last_write_time(File, std::chrono::file_clock::from_sys(March5 + std::chrono::seconds(1)));
    std::string Touched;
    ASSERT_TRUE(GetPropCacheKey(File.string(), Touched));
    EXPECT_NE(Touched, Key);
    EXPECT_FALSE(GetPropCacheKey((File.parent_path() / "missing.obj").string(), Key));
}

TEST(PropCacheKeyTest, SuccessMarkNeedsTheExactText)
{
    // The mark is searched for as text, not parsed: upper case passes although TRUE is not valid
    // JSON, while no space or two spaces after the colon do not. Whatever writes the manifest must
    // keep exactly one space there.
    EXPECT_TRUE(ManifestSaysOk("{\"ok\": true}"));
    EXPECT_TRUE(ManifestSaysOk("{\n \"OK\": TRUE,\n \"materials\": []}"));
    EXPECT_FALSE(ManifestSaysOk("{\"ok\":true}"));
    EXPECT_FALSE(ManifestSaysOk("{\"ok\":  true}"));
    EXPECT_FALSE(ManifestSaysOk("{\"ok\": false}"));
}

TEST(PropBlenderArgsTest, BlendFilesOpenWithoutTheirScriptsOthersOnAFactoryStartup)
{
    const std::string Script = "/opt/qiv/Content/Tools/vyo_convert_object.py";
    const std::string Cache = "/data/Objetos/0123456789abcdef";
    using Args = std::vector<std::string>;
    // Blender handles its arguments in order, so --disable-autoexec has to come before the .blend
    // file, and the file before the script that works on it. What follows "--" is left for the
    // script. The extension matches in either case, but .blend1 is not .blend and goes the other
    // way.
    const struct {
        std::string Input;
        Args Expected;
    } Cases[] = {
        {"/m/Logo.blend", {"blender", "-b", "--disable-autoexec", "/m/Logo.blend", "--python", Script, "--", "/m/Logo.blend", Cache}},
        {"/m/LOGO.BLEND", {"blender", "-b", "--disable-autoexec", "/m/LOGO.BLEND", "--python", Script, "--", "/m/LOGO.BLEND", Cache}},
        {"/m/a \"b\" $(rm -rf x).obj",
         {"blender", "-b", "--factory-startup", "--python", Script, "--", "/m/a \"b\" $(rm -rf x).obj", Cache}},
        {"/m/model.blend1", {"blender", "-b", "--factory-startup", "--python", Script, "--", "/m/model.blend1", Cache}},
    };
    for (const auto& Case : Cases) {
        // The arguments stay separate strings, so quotes, spaces and $( ) in a file name must come
        // through unchanged, as one argument without added quoting.
        EXPECT_EQ(BuildBlenderArgs("blender", Script, Case.Input, Cache), Case.Expected) << Case.Input;
    }
}
