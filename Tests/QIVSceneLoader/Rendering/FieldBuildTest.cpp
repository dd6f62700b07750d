// The field landscape: instance files, layer classes and thinning, and the components a build
// makes from a layout.
#include "FieldFixture.h"

#include "Scene/QivSceneFile.h"

#include "Engine/Core/Log.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace QivTest;

TEST(FieldInstances, HeaderAndLengthAreChecked)
{
    const std::vector<FPlant> Two(2);
    // Writes a header that claims N records of S floats while the body still holds the two real
    // plants, so the claim and the length can disagree.
    auto WithCount = [&](int32_t N, int32_t S = 9) { return InstanceBytes(Two, "VYOS", S, N); };
    std::vector<uint8_t> Trailing = InstanceBytes(Two);
    Trailing.resize(Trailing.size() + 7, 0xee);
    std::vector<uint8_t> ShortByOne = InstanceBytes(Two);
    ShortByOne.pop_back();
    // Extra bytes are accepted, missing ones are not: three claimed records of nine floats need
    // 108 bytes where the body has 72. Fewer than nine floats per record is Skipped and not
    // Invalid, which keeps it apart from a damaged file. With both fields huge, count x floats x 4
    // goes beyond a signed 64-bit integer, so the check must not rely on a product that can wrap
    // to a small length.
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        EFieldFileCheck Expected;
        int32_t Count;
    } Cases[] = {
        {"current magic", InstanceBytes(Two), EFieldFileCheck::Valid, 2},
        {"older magic", InstanceBytes(Two, "QIVS"), EFieldFileCheck::Valid, 2},
        {"bytes after the records", Trailing, EFieldFileCheck::Valid, 2},
        {"wider records", InstanceBytes(Two, "VYOS", 12), EFieldFileCheck::Valid, 2},
        {"no records", InstanceBytes({}), EFieldFileCheck::Valid, 0},
        {"shorter than a header", std::vector<uint8_t>(15, 0), EFieldFileCheck::Invalid, 0},
        {"wrong magic", InstanceBytes(Two, "VYOZ"), EFieldFileCheck::Invalid, 0},
        {"eight floats", InstanceBytes(Two, "VYOS", 8), EFieldFileCheck::Skipped, 0},
        {"negative count", WithCount(-1), EFieldFileCheck::Invalid, 0},
        {"one record more than the file holds", WithCount(3), EFieldFileCheck::Invalid, 0},
        {"last byte missing", ShortByOne, EFieldFileCheck::Invalid, 0},
        {"huge count", WithCount(std::numeric_limits<int32_t>::max()), EFieldFileCheck::Invalid, 0},
        {"huge record size", WithCount(2, std::numeric_limits<int32_t>::max()), EFieldFileCheck::Invalid, 0},
        {"both huge", WithCount(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()),
         EFieldFileCheck::Invalid, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FFieldInstances Out;
        EXPECT_EQ(CheckFieldInstances(Case.Bytes, Out), Case.Expected);
        EXPECT_EQ(Out.Count, Case.Count);
        // Holds for the refused files too: whatever the header claims, the records handed out may
        // not be larger than the input.
        EXPECT_LE(Out.Records.size(), Case.Bytes.size());
    }
}

TEST(FieldInstances, RecordsReadAsLittleEndianFloats)
{
    FPlant P;
    P.Location = {1.5, -2, 300};
    P.Rotation = {10, 20, 30};
    P.Scale = 1.25f;
    P.Variant = 2;
    P.Weight = 0.75f;
    // The plant of interest is the second record and each record has ten floats, so it starts 40
    // bytes in. A reader that assumed nine floats would be one value off for each field.
    const std::vector<uint8_t> Bytes = InstanceBytes({FPlant{}, P}, "VYOS", 10);
    FFieldInstances Out;
    ASSERT_EQ(CheckFieldInstances(Bytes, Out), EFieldFileCheck::Valid);
    // This is the field order the other tests index by: location 0 to 2, rotation 3 to 5, scale 6,
    // variant 7, weight 8. The tenth value is filler and reads as 0.
    const float Expected[] = {1.5f, -2, 300, 10, 20, 30, 1.25f, 2, 0.75f, 0};
    for (int32_t K = 0; K < 10; ++K)
        EXPECT_EQ(Out.Value(1, K), Expected[K]) << K;
}

TEST(FieldLayers, NamesChooseTheRule)
{
    // Case is ignored. Far decides the rule before the plant does, though SunflowersFar still
    // counts as sunflowers. Sunflowers must begin the name, so MySunflowers gets no rule, while
    // grass may stand anywhere, as in "tall grass".
    const struct {
        const char* Name;
        EFieldThinning Rule;
        bool bSunflowers, bGround, bLeaves;
    } Cases[] = {
        {"SunflowersFar", EFieldThinning::Far, true, false, false},
        {"GrassFar", EFieldThinning::Far, false, true, false},
        {"Sunflowers_Near", EFieldThinning::Sunflowers, true, false, false},
        {"sunflowers", EFieldThinning::Sunflowers, true, false, false},
        {"MySunflowers", EFieldThinning::None, false, false, false},
        {"tall grass", EFieldThinning::GroundCover, false, true, false},
        {"WEEDS", EFieldThinning::GroundCover, false, true, false},
        {"Wildflowers", EFieldThinning::GroundCover, false, true, false},
        {"Leaves", EFieldThinning::None, false, false, true},
        {"Tree", EFieldThinning::None, false, false, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const FFieldLayerClass C = ClassifyFieldLayer(Case.Name);
        EXPECT_EQ(C.Rule, Case.Rule);
        EXPECT_EQ(C.bSunflowers, Case.bSunflowers);
        EXPECT_EQ(C.bGroundCover, Case.bGround);
        EXPECT_EQ(C.bLeaves, Case.bLeaves);
    }
}

TEST(FieldLayers, VariantIndexRoundsHalfUpAndClamps)
{
    // 0.5 has to become 1, where rounding half to even would give 0. Results are held to 0..2 for
    // three variants, so 9 gives 2 and -3 gives 0. The values of 1e30 do not fit an int32_t, and
    // converting them before clamping would be undefined.
    const struct {
        float Value;
        int32_t Expected;
    } Cases[] = {{1.5f, 2}, {0.49f, 0}, {0.5f, 1}, {-3, 0}, {2.4f, 2}, {9, 2}, {1e30f, 2}, {-1e30f, 0}};
    for (const auto& Case : Cases)
        EXPECT_EQ(FieldVariantIndex(Case.Value, 3), Case.Expected) << Case.Value;
    // With a single variant the range is just 0, whatever the record says.
    EXPECT_EQ(FieldVariantIndex(5, 1), 0);
}

TEST(FieldLayers, NamesFromFilesStayInTheirFolders)
{
    // Dots are refused only where ".." is a whole path component: "a..b.bin" and "..." are
    // ordinary names. Subfolders are allowed.
    for (const char* Name : {"sun.bin", "layers/sun.bin", "a..b.bin", "...", DefaultFieldLayoutName})
        EXPECT_TRUE(IsFieldRelativeName(Name)) << Name;
    // Backslashes count as separators on every platform here, and absolute paths, drive letters
    // and network paths are refused along with the empty name.
    for (const char* Name : {"", "../sun.bin", "layers/../../sun.bin", "..\\sun.bin", "..", "/etc/passwd", "C:/x.bin",
                             "\\\\server\\x.bin"})
        EXPECT_FALSE(IsFieldRelativeName(Name)) << Name;
    for (const char* Name : {"Sunflower_A", "Grass 2", "Árbol"})
        EXPECT_TRUE(IsFieldMeshName(Name)) << Name;
    // Mesh names are stricter than file names: no separator, dot, colon or control character. The
    // name goes into an asset path twice, on both sides of a dot, so a dot inside it would change
    // which object the path names.
    for (const char* Name : {"", "../SM_Beam", "A/B", "A\\B", "SM_A.SM_A", "C:X", "A\nB"})
        EXPECT_FALSE(IsFieldMeshName(Name)) << Name;
    EXPECT_EQ(FieldMeshPath("Grass_A"), "/Game/QivMeshes/Sunflowers/SM_Grass_A.SM_Grass_A");
}

// Four layers of known plants and two objects, as a field folder holds them.
class FieldBuildTest : public FieldTest {
protected:
    // Writes 6 + 2 + 4 + 1 = 13 plants in four layers. Tests call it again after damaging files,
    // since it rewrites the layout and all four instance files.
    void WriteStandardField()
    {
        std::vector<FPlant> Sun(6);
        // With two variants, 0.49 rounds to 0, 1.5 rounds to 2 and is clamped to 1, and -3 is
        // clamped to 0. Records 0, 3 and 5 therefore go to variant 0, and 1, 2 and 4 to variant 1.
        const float Variants[] = {0, 1, 1, 0.49f, 1.5f, -3};   // variant 0 three times, 1 three times
        for (size_t I = 0; I < Sun.size(); ++I) {
            Sun[I].Variant = Variants[I];
            // Position, yaw and scale all grow with the index, so an instance shows which record
            // it came from.
            Sun[I].Location = {double(I) * 100, 0, 0};
            Sun[I].Rotation = {0, double(I) * 10, 0};
            Sun[I].Scale = 1 + float(I) * 0.1f;
        }
        WriteFile("sun.bin", InstanceBytes(Sun));
        WriteFile("far.bin", InstanceBytes(std::vector<FPlant>(2)));
        // The grass file carries the older magic, so a full build covers both accepted headers.
        WriteFile("grass.bin", InstanceBytes(std::vector<FPlant>(4), "QIVS"));
        WriteFile("leaves.bin", InstanceBytes(std::vector<FPlant>(1)));
        // The bare 7 and the plain string are entries of the wrong type that a build has to step
        // over without losing the ones after them. The cull distance has a fraction so that its
        // conversion to whole centimetres can be checked.
        WriteLayout(R"({
            "layers": [
                {"name": "Sunflowers", "file": "sun.bin", "variants": ["Sunflower_A", "Sunflower_B"]},
                {"name": "SunflowersFar", "file": "far.bin", "variants": ["Sunflower_Far"]},
                7,
                {"name": "Grass", "file": "grass.bin", "cull_distance_cm": 1000.9, "variants": ["Grass_A", "Grass_B"]},
                {"name": "Leaves", "file": "leaves.bin", "variants": ["Leaves_A"]}
            ],
            "objects": [
                {"name": "Tree_Oak", "location_cm": [100, 0, 0], "rotation_deg_pyr": [0, 90, 0], "scale": [2, 2, 2]},
                "not an object",
                {"name": "Mountains_Ring"}
            ]})");
    }
};

TEST_F(FieldBuildTest, OneComponentPerLayerAndVariantWithInstances)
{
    WriteStandardField();
    const int32_t Index = AddFieldScene();
    // Detail 2 drops no plants, so the counts below are those of the files.
    Actor->FieldDetail = 2;
    Engine::FLogCapture Log;
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    // Grass_B got no plant and so no component.
    EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Field_Sunflowers_0:3", "Field_Sunflowers_1:3", "Field_SunflowersFar_0:2",
                                                     "Field_Grass_0:4", "Field_Leaves_0:1", "FieldObj_Tree_Oak",
                                                     "FieldObj_Mountains_Ring"}));
    EXPECT_EQ(Actor->FieldBuiltFor, Index);
    EXPECT_EQ(Actor->FieldVisibilityState, -1);
    // The totals are 6 + 2 + 4 + 1 plants, and five components because Grass_B stays empty.
    EXPECT_TRUE(Log.Contains("LogQivField: Campo 'Campo 0': 13 instancias en 5 ISM + 2 objetos ("));

    // Records keep their order within a variant and become (rotation, location, uniform scale).
    const std::vector<FTransform>& Second = FieldIsm("Field_Sunflowers_1")->GetInstanceTransforms();
    EXPECT_TRUE(Near(Second[0].GetLocation(), {100, 0, 0}));
    EXPECT_TRUE(Near(Second[2].GetLocation(), {400, 0, 0}));
    EXPECT_TRUE(Near(Second[2].GetScale3D(), FVector(1.4), 1e-6));
    EXPECT_NEAR(Second[2].Rotator().Yaw, 40, 1e-4);
    EXPECT_EQ(FieldIsm("Field_Sunflowers_0")->GetStaticMesh()->GetName(), "/Game/QivMeshes/Sunflowers/SM_Sunflower_A.SM_Sunflower_A");

    // A build also has to enter its components in the capture's show-only list; this checks each
    // instanced one.
    for (UPrimitiveComponent* C : Actor->FieldISMs)
        EXPECT_NE(std::find(Actor->Capture->ShowOnlyComponents.begin(), Actor->Capture->ShowOnlyComponents.end(), C),
                  Actor->Capture->ShowOnlyComponents.end());
}

TEST_F(FieldBuildTest, ARebuildGivesExactlyTheInstancesOfTheFirstBuild)
{
    WriteStandardField();
    const int32_t Index = AddFieldScene();
    // Copies the transforms out, because the next build replaces the components that own them.
    const auto Instances = [&] {
        std::vector<std::vector<FTransform>> All;
        for (UInstancedStaticMeshComponent* C : Actor->FieldISMs)
            All.push_back(C->GetInstanceTransforms());
        return All;
    };
    // Compares raw bytes, so even a difference in the last bit of a float fails. The sizes are
    // compared first, which keeps memcmp from reading past the shorter list.
    const auto Same = [](const std::vector<std::vector<FTransform>>& A, const std::vector<std::vector<FTransform>>& B) {
        if (A.size() != B.size())
            return false;
        for (size_t I = 0; I < A.size(); ++I)
            if (A[I].size() != B[I].size() || std::memcmp(A[I].data(), B[I].data(), A[I].size() * sizeof(FTransform)) != 0)
                return false;
        return true;
    };
    Actor->FieldDetail = 2;
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    const auto First = Instances();
    // A thinner build in between leaves shorter lists behind; the full one after it has all again.
    Actor->FieldDetail = 0;
    WriteFile("sun.bin", InstanceBytes(std::vector<FPlant>(1)));
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    // Confirms that the build in between really differed. Otherwise the equality after the third
    // build would prove nothing about rebuilding.
    EXPECT_FALSE(Same(Instances(), First));
    WriteStandardField();
    Actor->FieldDetail = 2;
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    EXPECT_TRUE(Same(Instances(), First));
    // An index of -1 is refused, and the build after it must still give the full field.
    EXPECT_FALSE(Actor->BuildFieldLayers(-1));
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    EXPECT_TRUE(Same(Instances(), First));
}

// A layer of many plants is converted in chunks (on several threads): every record still becomes
// its own instance, in order, turned exactly as its rotation says, runs of one rotation too.
TEST_F(FieldBuildTest, ALargeLayerKeepsEveryRecordInOrder)
{
    std::vector<FPlant> Plants(20000);
    for (size_t I = 0; I < Plants.size(); ++I) {
        // X is unique for each record, so a swapped or repeated one is noticed. The remainder is
        // converted to double before the minus sign, because negating the unsigned value would
        // wrap to a huge number.
        Plants[I].Location = {double(I), -double(I % 97), 0};
        // Runs of one rotation, some across the chunks, and turns about every axis.
        const double Step = double(I / 300);
        Plants[I].Rotation = {I % 5 == 0 ? Step : 0.0, Step * 7.3, I % 7 == 0 ? -Step : 0.0};
        // Variants alternate, so each of the two components receives 10000 plants.
        Plants[I].Variant = float(I % 2);
    }
    const std::vector<uint8_t> Bytes = InstanceBytes(Plants);
    FFieldInstances Records;
    ASSERT_EQ(CheckFieldInstances(Bytes, Records), EFieldFileCheck::Valid);
    WriteFile("sun.bin", Bytes);
    WriteLayout(R"({"layers": [{"name": "Sunflowers", "file": "sun.bin", "variants": ["Sunflower_A", "Sunflower_B"]}]})");
    const int32_t Index = AddFieldScene();
    Actor->FieldDetail = 2;
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    for (int32_t V = 0; V < 2; ++V) {
        SCOPED_TRACE(V);
        UInstancedStaticMeshComponent* C = FieldIsm(V == 0 ? "Field_Sunflowers_0" : "Field_Sunflowers_1");
        ASSERT_TRUE(C);
        const std::vector<FTransform>& Got = C->GetInstanceTransforms();
        ASSERT_EQ(Got.size(), Plants.size() / 2);
        // Mismatches are counted and reported once, since an expectation per record could print
        // thousands of failures.
        size_t Wrong = 0;
        for (size_t K = 0; K < Got.size(); ++K) {
            // As the file holds them, in single precision.
            const int32_t I = int32_t(K * 2 + size_t(V));
            const auto F = [&](int32_t Field) { return double(Records.Value(I, Field)); };
            // The expected transform is built from the values read back and not from Plants. A yaw
            // such as 7.3 changes when stored as a float, and the byte comparison would see that
            // difference.
            const FTransform Expected(FRotator(F(3), F(4), F(5)), FVector(F(0), F(1), F(2)), FVector(F(6)));
            Wrong += std::memcmp(&Got[K], &Expected, sizeof(FTransform)) != 0;
        }
        EXPECT_EQ(Wrong, 0u);
    }
}

// Thinned and refused records spread over many chunks of two layers: every list holds exactly
// the records that stay, in file order, with nothing left over from the chunks around them.
TEST_F(FieldBuildTest, ThinnedLargeLayersKeepExactlyTheirRecordsInOrder)
{
    const auto Field = [](size_t Count, int32_t Salt) {
        std::vector<FPlant> Plants(Count);
        for (size_t I = 0; I < Count; ++I) {
            // 7919 shares no factor with 1000, so any 1000 records in a row cover each distance
            // from 0 to 999 m once, in mixed order. With Salt 1, record 1 lies at 7920 % 1000 =
            // 920 m and has weight 0.32.
            const double R = double((I * 7919 + size_t(Salt)) % 1000);   // metres from the tree
            Plants[I].Location = {R * 100, double(I % 13), 0};
            Plants[I].Rotation = {0, double(I % 360), 0};
            Plants[I].Weight = float((I * 31 + size_t(Salt)) % 100) / 100.f;
            Plants[I].Variant = float(I % 3);
            // One record in 97 gets an infinite coordinate and must be refused. The even spread
            // puts such gaps throughout the file, next to records that are merely thinned out.
            if (I % 97 == 5) {
                Plants[I].Location.Y = std::numeric_limits<double>::infinity();
            }
        }
        return Plants;
    };
    const std::vector<uint8_t> SunBytes = InstanceBytes(Field(7000, 1));
    const std::vector<uint8_t> GrassBytes = InstanceBytes(Field(5000, 2));
    WriteFile("sun.bin", SunBytes);
    WriteFile("grass.bin", GrassBytes);
    WriteLayout(R"({"layers": [
        {"name": "Sunflowers", "file": "sun.bin", "variants": ["Sunflower_A", "Sunflower_B", "Sunflower_Far"]},
        {"name": "Grass", "file": "grass.bin", "variants": ["Grass_A"]}]})");
    const int32_t Index = AddFieldScene();
    // With the tree at the origin, a plant's distance comes straight from its own X and Y.
    Scene(Index).TreeCenter = FVector(0, 0, 0);
    Actor->FieldDetail = 0;
    Engine::FLogCapture Log;
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    // The warning comes once per layer, although 73 sunflower records and 52 grass records are
    // refused.
    EXPECT_EQ(Log.Count("Capa Sunflowers: archivo invalido (sun.bin)"), 1u);
    EXPECT_EQ(Log.Count("Capa Grass: archivo invalido (grass.bin)"), 1u);

    const struct {
        const char* Component;
        const std::vector<uint8_t>* Bytes;
        EFieldThinning Rule;
        int32_t Variant, Variants;
    } Lists[] = {{"Field_Sunflowers_0", &SunBytes, EFieldThinning::Sunflowers, 0, 3},
                 {"Field_Sunflowers_1", &SunBytes, EFieldThinning::Sunflowers, 1, 3},
                 {"Field_Sunflowers_2", &SunBytes, EFieldThinning::Sunflowers, 2, 3},
                 {"Field_Grass_0", &GrassBytes, EFieldThinning::GroundCover, 0, 1}};
    // Rebuilds each list with a plain loop over the records in file order, using the same variant
    // and thinning functions as a reference. Chunk borders play no part in it, so a lost, doubled
    // or misplaced record shows up.
    for (const auto& List : Lists) {
        SCOPED_TRACE(List.Component);
        FFieldInstances Records;
        ASSERT_EQ(CheckFieldInstances(*List.Bytes, Records), EFieldFileCheck::Valid);
        std::vector<FTransform> Expected;
        for (int32_t I = 0; I < Records.Count; ++I) {
            const auto F = [&](int32_t Field) { return double(Records.Value(I, Field)); };
            // Only Y can be infinite in this data, so one finite test is enough. Locations are in
            // centimetres and the thinning rule takes metres, hence the factor 0.01. Grass has one
            // variant, so all of its records clamp to index 0.
            if (!std::isfinite(F(1)) || FieldVariantIndex(Records.Value(I, 7), List.Variants) != List.Variant
                || !KeepFieldPlant(List.Rule, 0, std::sqrt(F(0) * 0.01 * (F(0) * 0.01) + F(1) * 0.01 * (F(1) * 0.01)), Records.Value(I, 8))) {
                continue;
            }
            Expected.emplace_back(FRotator(F(3), F(4), F(5)), FVector(F(0), F(1), F(2)), FVector(F(6)));
        }
        UInstancedStaticMeshComponent* C = FieldIsm(List.Component);
        ASSERT_TRUE(C);
        const std::vector<FTransform>& Got = C->GetInstanceTransforms();
        // Must come before the byte comparison, which reads Got.size() transforms from both lists.
        ASSERT_EQ(Got.size(), Expected.size());
        EXPECT_EQ(std::memcmp(Got.data(), Expected.data(), Got.size() * sizeof(FTransform)), 0);
    }
}

TEST_F(FieldBuildTest, LayerSettingsFollowTheirClass)
{
    WriteStandardField();
    // The actor is moved and turned so that components without a parent have to take over its
    // transform; at the origin a forgotten transform would go unnoticed.
    Actor->SetActorLocation({100, 200, 0});
    Actor->SetActorRotation({0, 90, 0});
    const int32_t Index = AddFieldScene();
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));   // detail 1 as constructed

    // The grass cull distance of 1000.9 loses its fraction and becomes the end, and fading starts
    // at 800, four fifths of it. Layers without that setting keep 0 for both. Only the far layer
    // casts no shadow, and the leaves have no offset distance.
    const struct {
        const char* Name;
        bool bShadow, bDistanceField, bIndirect;
        int32_t Wpo, CullStart, CullEnd;
    } Cases[] = {
        {"Field_Sunflowers_0", true, false, false, 8000, 0, 0},
        {"Field_SunflowersFar_0", false, false, false, 15000, 0, 0},
        {"Field_Grass_0", true, false, false, 8000, 800, 1000},
        {"Field_Leaves_0", true, false, false, 0, 0, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        UInstancedStaticMeshComponent* C = FieldIsm(Case.Name);
        ASSERT_TRUE(C);
        EXPECT_EQ(C->GetMobility(), EComponentMobility::Static);
        // A static component is not attached to Root, so its world transform has to equal Root's
        // by value.
        EXPECT_EQ(C->GetAttachParent(), nullptr);
        EXPECT_TRUE(C->GetComponentTransform().Equals(Actor->Root->GetComponentTransform()));
        EXPECT_EQ(C->GetCollisionEnabled(), ECollisionEnabled::NoCollision);
        EXPECT_FALSE(C->bCanEverAffectNavigation);
        EXPECT_EQ(C->GetCastShadow(), Case.bShadow);
        EXPECT_EQ(C->bAffectDistanceFieldLighting, Case.bDistanceField);
        EXPECT_EQ(C->bAffectDynamicIndirectLighting, Case.bIndirect);
        EXPECT_FALSE(C->bWorldPositionOffsetWritesVelocity);
        EXPECT_EQ(C->ShadowCacheInvalidationBehavior, EShadowCacheInvalidationBehavior::Rigid);
        EXPECT_EQ(C->WorldPositionOffsetDisableDistance, Case.Wpo);
        EXPECT_EQ(C->InstanceStartCullDistance, Case.CullStart);
        EXPECT_EQ(C->InstanceEndCullDistance, Case.CullEnd);
    }

    // Objects: the entry's transform first, then the actor's; mountains cast no shadow.
    ASSERT_EQ(Actor->FieldMeshes.size(), 2u);
    UStaticMeshComponent* Tree = Actor->FieldMeshes[0];
    const FTransform Entry(FRotator(0, 90, 0), FVector(100, 0, 0), FVector(2));
    EXPECT_TRUE(Tree->GetComponentTransform().Equals(Entry * Actor->Root->GetComponentTransform()));
    // The entry's (100, 0, 0) is turned by the actor's yaw of 90 into (0, 100, 0), and the actor's
    // (100, 200, 0) is then added.
    EXPECT_TRUE(Near(Tree->GetComponentLocation(), {100, 300, 0}, 1e-6));
    EXPECT_TRUE(Tree->GetCastShadow());
    EXPECT_FALSE(Actor->FieldMeshes[1]->GetCastShadow());
    EXPECT_EQ(Tree->GetMobility(), EComponentMobility::Static);
    EXPECT_FALSE(Tree->bCanEverAffectNavigation);
}

TEST_F(FieldBuildTest, SwitchesSetMovabilityAndTheWpoDistance)
{
    WriteStandardField();
    const int32_t Index = AddFieldScene();
    // Without the switch, the detail level picks the distance: 5000, 8000 or 0. With it, the given
    // number applies at any level, and a negative one becomes 0.
    const struct {
        const char* Line;
        int32_t Detail;
        int32_t SunflowerWpo;
    } Cases[] = {
        {"", 0, 5000},
        {"", 1, 8000},
        {"", 2, 0},
        {"-QivFieldWpoDist=0", 0, 0},
        {"-QivFieldWpoDist=6000", 2, 6000},
        {"-QivFieldWpoDist=-5", 1, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Line) + " detail " + std::to_string(Case.Detail));
        FScopedCommandLine Line(Case.Line);
        // The switches are kept after the first read, so the flag has to be cleared for each row's
        // command line to count.
        Actor->bFieldSwitchesRead = false;
        Actor->FieldDetail = Case.Detail;
        ASSERT_TRUE(Actor->BuildFieldLayers(Index));
        EXPECT_EQ(FieldIsm("Field_Sunflowers_0")->WorldPositionOffsetDisableDistance, Case.SunflowerWpo);
        EXPECT_EQ(FieldIsm("Field_Grass_0")->WorldPositionOffsetDisableDistance, Case.SunflowerWpo);
        // The far layer keeps its own distance, whatever the switch or the detail level.
        EXPECT_EQ(FieldIsm("Field_SunflowersFar_0")->WorldPositionOffsetDisableDistance, 15000);
    }

    FScopedCommandLine Line("-QivFieldMovable");
    Actor->bFieldSwitchesRead = false;
    Actor->SetActorLocation({0, 0, 50});
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    // Movable components are attached to Root and follow the actor, unlike the static ones that
    // only copy its transform. The tree keeps (100, 0, 0) relative to Root and gains the actor's
    // 50 in height.
    for (UPrimitiveComponent* C : Actor->FieldISMs) {
        EXPECT_EQ(C->GetMobility(), EComponentMobility::Movable);
        EXPECT_EQ(C->GetAttachParent(), Actor->Root);
    }
    UStaticMeshComponent* Tree = Actor->FieldMeshes[0];
    EXPECT_EQ(Tree->GetAttachParent(), Actor->Root);
    EXPECT_TRUE(Near(Tree->GetRelativeLocation(), {100, 0, 0}));
    EXPECT_TRUE(Near(Tree->GetComponentLocation(), {100, 0, 50}));

    // The switches are read once: a later command line changes nothing.
    FScopedCommandLine Later("-QivFieldWpoDist=123");
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    EXPECT_EQ(FieldIsm("Field_Sunflowers_0")->GetMobility(), EComponentMobility::Movable);
    EXPECT_NE(FieldIsm("Field_Sunflowers_0")->WorldPositionOffsetDisableDistance, 123);
}

TEST_F(FieldBuildTest, LowerDetailThinsByDistanceAndWeight)
{
    // Around a tree at (1000, -500); heights never count.
    const FVector Tree(1000, -500, 9999);
    // The tree is 9999 up and the plants are at -300, so a distance that included height would
    // push every plant about 100 m further out and change the counts.
    auto At = [&](double Metres, float Weight) {
        FPlant P;
        P.Location = {Tree.X + Metres * 60, Tree.Y + Metres * 80, -300};   // 3-4-5: Metres x 100 cm away
        P.Weight = Weight;
        return P;
    };
    WriteFile("sun.bin", InstanceBytes({At(120, 0.5f), At(50, 0.9f), At(200, 0.3f), At(200, 0.5f), At(200, 0.7f)}));
    WriteFile("far.bin", InstanceBytes({At(250, 0.3f), At(350, 0.3f), At(350, 0.45f), At(450, 0.1f)}));
    WriteFile("grass.bin", InstanceBytes({At(1, 0.4f), At(1, 0.6f), At(1, 0.8f)}));
    // A leaf with weight 0.99 at 900 m would be the first to go under any thinning. It stays at
    // each level because its layer has no rule.
    WriteFile("other.bin", InstanceBytes({At(900, 0.99f)}));
    WriteLayout(R"({"layers": [
        {"name": "Sunflowers", "file": "sun.bin", "variants": ["Sunflower_A"]},
        {"name": "SunflowersFar", "file": "far.bin", "variants": ["Sunflower_Far"]},
        {"name": "Wildflowers", "file": "grass.bin", "variants": ["Wildflower_A"]},
        {"name": "Leaves", "file": "other.bin", "variants": ["Leaves_A"]}]})");
    const int32_t Index = AddFieldScene();
    Scene(Index).TreeCenter = Tree;

    // Level -1 gives the same counts as 0, and 3 the same as 2, so values outside the range act
    // like the nearest end.
    const struct {
        int32_t Detail;
        int32_t Sun, Far, Ground, Other;
    } Cases[] = {{-1, 2, 1, 1, 1}, {0, 2, 1, 1, 1}, {1, 4, 3, 2, 1}, {2, 5, 4, 3, 1}, {3, 5, 4, 3, 1}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Detail);
        Actor->FieldDetail = Case.Detail;
        ASSERT_TRUE(Actor->BuildFieldLayers(Index));
        // A layer with no plants left gets no component at all, so a missing one counts as zero.
        auto Count = [&](const char* Name) {
            UInstancedStaticMeshComponent* C = FieldIsm(Name);
            return C ? C->GetInstanceCount() : 0;
        };
        EXPECT_EQ(Count("Field_Sunflowers_0"), Case.Sun);
        EXPECT_EQ(Count("Field_SunflowersFar_0"), Case.Far);
        EXPECT_EQ(Count("Field_Wildflowers_0"), Case.Ground);
        EXPECT_EQ(Count("Field_Leaves_0"), Case.Other);
    }
}

TEST_F(FieldBuildTest, BadLayersAreSkippedWithTheirWarning)
{
    FPlant Good;
    // The bad values sit in different fields, the variant and the location, and both records must
    // be refused without spoiling the good ones around them.
    FPlant NotANumber;
    NotANumber.Variant = std::numeric_limits<float>::quiet_NaN();
    FPlant FarAway;
    FarAway.Location.X = std::numeric_limits<float>::infinity();
    WriteFile("sun.bin", InstanceBytes({Good}));
    WriteFile("short.bin", std::vector<uint8_t>(10, 0));
    WriteFile("magic.bin", InstanceBytes({Good}, "ABCD"));
    WriteFile("eight.bin", InstanceBytes({Good}, "VYOS", 8));
    // The header claims three records where two are present; the next file claims -1.
    WriteFile("trunc.bin", InstanceBytes({Good, Good}, "VYOS", 9, 3));
    WriteFile("neg.bin", InstanceBytes({Good}, "VYOS", 9, -1));
    WriteFile("nan.bin", InstanceBytes({Good, NotANumber, FarAway, Good}));
    WriteFile("zero.bin", InstanceBytes({}));
    // The file really exists one folder up, so the refusal of "../outside.bin" can only come from
    // its name.
    ASSERT_TRUE(Engine::Files::WriteBytes(Dir.parent_path() / "outside.bin", InstanceBytes({Good})));
    // Vacia points to a good file, so its empty variant list is the only thing wrong with it. The
    // last layer mixes good and bad records, which shows that a build goes on after eleven layers
    // without a result.
    WriteLayout(R"({"layers": [
        {"name": "Vacia", "file": "sun.bin", "variants": []},
        {"name": "Ausente", "file": "none.bin", "variants": ["Sunflower_A"]},
        {"name": "Fuera", "file": "../outside.bin", "variants": ["Sunflower_A"]},
        {"name": "Corta", "file": "short.bin", "variants": ["Sunflower_A"]},
        {"name": "Magia", "file": "magic.bin", "variants": ["Sunflower_A"]},
        {"name": "Ocho", "file": "eight.bin", "variants": ["Sunflower_A"]},
        {"name": "Truncada", "file": "trunc.bin", "variants": ["Sunflower_A"]},
        {"name": "Negativa", "file": "neg.bin", "variants": ["Sunflower_A"]},
        {"name": "Ceros", "file": "zero.bin", "variants": ["Sunflower_A"]},
        {"name": "SinMalla", "file": "sun.bin", "variants": ["NoSuchMesh"]},
        {"name": "Escapa", "file": "sun.bin", "variants": ["../../SM_Beam"]},
        {"name": "Nan", "file": "nan.bin", "variants": ["Sunflower_A"]}],
        "objects": [{"name": "NoSuchObject"}, {"name": "Tree_Oak"}]})");
    const int32_t Index = AddFieldScene();
    Engine::FLogCapture Log;
    // The build succeeds as long as the layout itself can be read; layers that fail only log and
    // drop out.
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Field_Nan_0:2", "FieldObj_Tree_Oak"}));

    // Counts are exact, so a repeated warning fails as well. Files with eight floats or no records
    // are passed over without a message, hence the zeros. The layer Nan warns once for its two bad
    // records and still builds the other two.
    const struct {
        const char* Line;
        size_t Count;
    } Expected[] = {
        {"Capa Vacia: archivo invalido (sun.bin)", 1},   {"Capa Ausente: archivo invalido (none.bin)", 1},
        {"Capa Fuera: archivo invalido (../outside.bin)", 1}, {"Capa Corta: archivo invalido", 1},
        {"Capa Magia: archivo invalido", 1},             {"Capa Ocho:", 0},
        {"Capa Truncada: archivo invalido", 1},          {"Capa Negativa: archivo invalido", 1},
        {"Capa Ceros:", 0},                               {"Capa Nan: archivo invalido (nan.bin)", 1},
        {"Falta la malla /Game/QivMeshes/Sunflowers/SM_NoSuchMesh.SM_NoSuchMesh", 1},
        {"Falta la malla /Game/QivMeshes/Sunflowers/SM_../../SM_Beam", 1},
        {"Falta la malla /Game/QivMeshes/Sunflowers/SM_NoSuchObject.SM_NoSuchObject", 1},
    };
    for (const auto& E : Expected)
        EXPECT_EQ(Log.Count(E.Line), E.Count) << E.Line;
    EXPECT_TRUE(Log.Contains("LogQivField: Warning: Capa Vacia"));
    EXPECT_TRUE(Log.Contains("Campo 'Campo 0': 2 instancias en 1 ISM + 1 objetos"));
}

TEST_F(FieldBuildTest, AFailedBuildLeavesNothingBuilt)
{
    WriteStandardField();
    const int32_t Index = AddFieldScene();
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    ASSERT_FALSE(Actor->FieldISMs.empty());
    // Both numbers are taken before the failing build, because it empties the two lists they
    // depend on.
    const size_t ShownBefore = Actor->Capture->ShowOnlyComponents.size();
    const size_t FieldCount = Actor->FieldISMs.size() + Actor->FieldMeshes.size();

    Engine::FLogCapture Log;
    std::filesystem::remove(Dir / DefaultFieldLayoutName);
    // The old field is cleared even though the new layout cannot be read, so nothing of the
    // previous build remains on show.
    EXPECT_FALSE(Actor->BuildFieldLayers(Index));
    EXPECT_TRUE(Actor->FieldISMs.empty());
    EXPECT_TRUE(Actor->FieldMeshes.empty());
    // FieldBuiltFor records the attempt and not its success; the same holds below for an index
    // that has no scene.
    EXPECT_EQ(Actor->FieldBuiltFor, Index);
    EXPECT_TRUE(Log.Contains("LogQivField: Error: No se pudo leer el layout del campo en " + Dir.string()));
    // The destroyed components left the capture's list with them.
    EXPECT_EQ(Actor->Capture->ShowOnlyComponents.size(), ShownBefore - FieldCount);

    Log.Clear();
    // This is valid JSON but not an object. It fails too, though without a log line.
    WriteLayout("[1, 2]");
    EXPECT_FALSE(Actor->BuildFieldLayers(Index));
    EXPECT_TRUE(Log.Lines().empty());

    EXPECT_FALSE(Actor->BuildFieldLayers(Index + 1));
    EXPECT_EQ(Actor->FieldBuiltFor, Index + 1);
    EXPECT_FALSE(Actor->BuildFieldLayers(-1));

    // This path leads back into the same folder, and the next line restores its files. The build
    // can therefore only fail because the name contains "..".
    Scene(Index).FieldLayout = "../" + Dir.filename().string() + "/" + DefaultFieldLayoutName;
    WriteStandardField();
    EXPECT_FALSE(Actor->BuildFieldLayers(Index));
}

TEST_F(FieldBuildTest, LayoutTreeBaseCountsFromTheNextBuild)
{
    FPlant Centre;
    Centre.Weight = 0.9f;   // stays at detail 0 only within 100 m of the tree
    WriteFile("sun.bin", InstanceBytes({Centre}));
    WriteLayout(R"({"layers": [{"name": "Sunflowers", "file": "sun.bin", "variants": ["Sunflower_A"]}],
                    "env": {"tree_base_cm": [0, 0, 40]}})");
    const int32_t Index = AddFieldScene();
    // The scene puts the tree 20000 cm, or 200 m, from the plant, so detail 0 drops it in the
    // first build. That build then stores the layout's tree base in the scene, and the second one
    // measures almost no distance and keeps the plant.
    Scene(Index).TreeCenter = {20000, 0, 0};
    Actor->FieldDetail = 0;
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    EXPECT_TRUE(Actor->FieldISMs.empty());
    EXPECT_TRUE(Near(Scene(Index).TreeCenter, {0, 0, 40}));
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Field_Sunflowers_0:1"}));
}

} // namespace

namespace {

TEST_F(FieldBuildTest, ShippedFieldLoadsAndBuildsWithoutWarnings)
{
    const std::filesystem::path Seed = SourceDir() / "Content" / "NonAssets" / "SeedScenes" / "Campo de Girasoles.vyoscene";
    FSceneDefinition Def;
    CubeScenePreset Preset;
    // The capture starts before loading, so the check for warnings covers reading the scene file
    // as well as the first build.
    Engine::FLogCapture Log;
    ASSERT_TRUE(LoadSceneFile(Seed.string(), Def, Preset));
    EXPECT_TRUE(Def.bHasField);
    EXPECT_TRUE(Def.bHasEnv);
    EXPECT_EQ(Def.FieldCameras.size(), 3u);
    EXPECT_EQ(GetChoiceText(&Def, "Field Detail"), "Medium");
    // Def is moved into the scene list here, so the checks on its contents have to come first.
    const int32_t Index = UseScene(std::move(Def));

    // The scene's own choice is Medium, but the total below is counted at level 2, where no plant
    // is thinned out.
    Actor->FieldDetail = 2;
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    EXPECT_EQ(Actor->FieldISMs.size(), 8u);   // six layers, two of them with two variants
    EXPECT_EQ(FieldNames().back(), "FieldObj_Mountains_Ring");
    int64_t Instances = 0;
    for (UInstancedStaticMeshComponent* C : Actor->FieldISMs)
        Instances += C->GetInstanceCount();
    EXPECT_EQ(Instances, 10200);
    EXPECT_FALSE(Log.Contains("Warning")) << testing::PrintToString(Log.Lines());

    // The lower levels keep fewer plants.
    Actor->FieldDetail = 0;
    ASSERT_TRUE(Actor->BuildFieldLayers(Index));
    int64_t Thinned = 0;
    for (UInstancedStaticMeshComponent* C : Actor->FieldISMs)
        Thinned += C->GetInstanceCount();
    // Detail 0 has to drop more than a quarter of the plants, leaving fewer than 7650 of the
    // 10200, but must not empty the field.
    EXPECT_LT(Thinned, Instances * 3 / 4);
    EXPECT_GT(Thinned, 0);
}

} // namespace
