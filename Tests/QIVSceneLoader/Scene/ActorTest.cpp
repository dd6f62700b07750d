/*
 * Tests the state of a freshly built scene actor and the few calls that change it directly. Most
 * tests use the fixture's Actor and compare its component tree, transforms, capture settings,
 * instance pools and defaults with tables of expected values. The asset tests build their own
 * actor, because content is looked up during construction and the asset registry must be arranged
 * beforehand. That registry and the language switch are shared by all tests in the process, so
 * tests that change them put them back before they end.
 */
#include "ActorFixture.h"

#include "Rendering/QivContent.h"
#include "Rendering/QivSceneMath.h"

#include "Engine/Core/Log.h"
#include "Engine/Scene/Assets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using QivTest::ActorTest;

// Compares two vectors with a tolerance of 1e-6, since rotated axes and world positions carry
// rounding error. A failure prints both vectors and the label in What, which tells the cases of a
// loop apart.
void ExpectVector(const FVector& Actual, const FVector& Expected, const std::string& What)
{
    EXPECT_TRUE(Actual.Equals(Expected, 1e-6)) << What << ": (" << Actual.X << ", " << Actual.Y << ", " << Actual.Z
                                               << ") expected (" << Expected.X << ", " << Expected.Y << ", "
                                               << Expected.Z << ")";
}

TEST_F(ActorTest, ComponentTreeHasTheNamedParents)
{
    struct FCase {
        const char* Name;
        const char* Parent;   // nullptr: the root
    };
    // Children are found by name and the parent link is checked by name, so renaming a component
    // breaks its row here as surely as moving it does.
    const FCase Cases[] = {
        {"Root", nullptr},          {"SceneXform", "Root"},        {"Pivot", "SceneXform"},
        {"LayoutPivot", "SceneXform"}, {"Beam_00", "Pivot"},       {"Beam_11", "Pivot"},
        {"Screen_0", "Pivot"},      {"Screen_5", "Pivot"},         {"CamBoom", "Root"},
        {"ViewCamera", "CamBoom"},  {"AlphaCapture", "ViewCamera"}, {"NeonISM", "LayoutPivot"},
        {"ScreenISM", "LayoutPivot"}, {"RainISM", "Root"},         {"SmokeISM", "LayoutPivot"},
        {"ParticleISM", "LayoutPivot"},
    };
    for (const FCase& C : Cases) {
        USceneComponent* Component = Actor->FindComponentByName(C.Name);
        // The pointer is used on the next line, so a missing component must end the test here
        // instead of being dereferenced.
        ASSERT_NE(Component, nullptr) << C.Name;
        USceneComponent* Parent = Component->GetAttachParent();
        if (C.Parent) {
            ASSERT_NE(Parent, nullptr) << C.Name;
            EXPECT_EQ(Parent->GetName(), C.Parent) << C.Name;
        } else {
            // The row without a parent name has to be the actor's root component, and not merely a
            // component that was left detached.
            EXPECT_EQ(Parent, nullptr);
            EXPECT_EQ(Actor->GetRootComponent(), Component);
        }
    }
    EXPECT_EQ(Actor->Beams.size(), 12u);
    EXPECT_EQ(Actor->Screens.size(), 6u);
    EXPECT_EQ(Actor->Capture, Actor->FindComponentByName("AlphaCapture"));
    // Beam names are numbered from 00 to 11, so the first number past the end must find nothing.
    EXPECT_EQ(Actor->FindComponentByName("Beam_12"), nullptr);
}

// Beam order follows a pattern that callers can compute. The index modulo 3 gives the axis the
// beam runs along (0 X, 1 Y, 2 Z), and the index divided by 3 gives the signs of the other two
// coordinates in the order --, -+, +-, ++. Beam 10 has remainder 1 and quotient 3, so it runs
// along Y at X = 100, Z = 100.
TEST_F(ActorTest, BeamsAreTheCubeEdges)
{
    struct FCase {
        int Index;
        FVector Location;
        FVector Scale;
    };
    // The edges lie 100 from the centre, so neighbouring corners are 200 apart. The long scale is
    // 2.00 plus the 0.06 thickness, which lets beams meeting at a corner overlap instead of
    // leaving a notch, given a mesh 100 wide.
    const FVector AlongX{2.06, 0.06, 0.06}, AlongY{0.06, 2.06, 0.06}, AlongZ{0.06, 0.06, 2.06};
    const FCase Cases[] = {
        {0, {0, -100, -100}, AlongX}, {1, {-100, 0, -100}, AlongY}, {2, {-100, -100, 0}, AlongZ},
        {3, {0, -100, 100}, AlongX},  {6, {0, 100, -100}, AlongX},  {10, {100, 0, 100}, AlongY},
        {11, {100, 100, 0}, AlongZ},
    };
    for (const FCase& C : Cases) {
        const UStaticMeshComponent* Beam = Actor->Beams[size_t(C.Index)];
        EXPECT_EQ(Beam->GetName(), Engine::Format("Beam_%02d", C.Index));
        ExpectVector(Beam->GetRelativeLocation(), C.Location, Beam->GetName());
        ExpectVector(Beam->GetRelativeScale3D(), C.Scale, Beam->GetName() + " scale");
        EXPECT_EQ(Beam->GetStaticMesh(), Actor->ShapeMeshes[0]);
        EXPECT_FALSE(Beam->GetCastShadow());
        EXPECT_EQ(Beam->GetCollisionEnabled(), ECollisionEnabled::NoCollision);
    }
    // Twelve distinct edges.
    std::set<std::tuple<double, double, double>> Places;
    // The table above samples seven beams. Collecting the centres in a set drops repeats, so
    // twelve entries prove that no two beams share an edge, including the five that were not
    // sampled.
    for (const UStaticMeshComponent* Beam : Actor->Beams) {
        const FVector L = Beam->GetRelativeLocation();
        Places.insert({L.X, L.Y, L.Z});
    }
    EXPECT_EQ(Places.size(), 12u);
}

TEST_F(ActorTest, ScreensFaceOutwardFromTheCube)
{
    // This is also the index order of the screens: +X, -X, +Y, -Y, +Z, -Z.
    const FVector Directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int I = 0; I < 6; ++I) {
        const UStaticMeshComponent* Screen = Actor->Screens[size_t(I)];
        EXPECT_EQ(Screen->GetName(), Engine::Format("Screen_%d", I));
        // The screens sit 72 from the centre, inside the beam frame at 100.
        ExpectVector(Screen->GetRelativeLocation(), Directions[I] * 72.0, Screen->GetName());
        ExpectVector(Screen->GetRelativeScale3D(), FVector(1.35), Screen->GetName() + " scale");
        // The plane's normal (+Z) points along the face direction.
        ExpectVector(Screen->GetRelativeRotationQuat().GetAxisZ(), Directions[I], Screen->GetName() + " normal");
        // The stored base offset is the bare unit direction, without the distance of 72 that the
        // relative location includes.
        ExpectVector(Actor->ScreenBaseOffsets[size_t(I)], Directions[I], "offset");
        EXPECT_EQ(Screen->GetStaticMesh(), Actor->ShapeMeshes[1]);
    }
    // The side screens keep their -Y axis up; the top one takes +X as up.
    ExpectVector(Actor->Screens[0]->GetRelativeRotationQuat().GetAxisY(), {0, 0, -1}, "Screen_0 Y");
    // The Y axis points opposite to up, so a Y of (-1, 0, 0) means that +X is up on the top
    // screen.
    ExpectVector(Actor->Screens[4]->GetRelativeRotationQuat().GetAxisY(), {-1, 0, 0}, "Screen_4 Y");
    // The world position equals the relative one, which shows that the parent chain adds no offset
    // when the actor is built.
    ExpectVector(Actor->Screens[4]->GetComponentLocation(), {0, 0, 72}, "Screen_4 world");
}

// MakeFacingRotation takes the direction for the +Z axis first and a hint for up second. It turns
// the Y axis to the opposite of up, so a hint of (0, 1, 0) yields Y = (0, -1, 0).
TEST(FacingRotation, UpHintRules)
{
    ExpectVector(MakeFacingRotation({0, 0, 1}, {0, 1, 0}).GetAxisY(), {0, -1, 0}, "Y axis");
    // An up hint along the direction falls back to the X axis.
    const FQuat Parallel = MakeFacingRotation({0, 0, 2}, {0, 0, 5});
    // A direction of length 2 must still give a unit axis.
    ExpectVector(Parallel.GetAxisZ(), {0, 0, 1}, "normalised direction");
    ExpectVector(Parallel.GetAxisY(), {-1, 0, 0}, "fallback up");
    // A hint that is not perpendicular is made so.
    const FQuat Slanted = MakeFacingRotation({1, 0, 0}, {1, 0, 1});
    // The part of the hint along the direction is removed: (1, 0, 1) loses its X share to become
    // (0, 0, 1), and Y is the opposite of that.
    ExpectVector(Slanted.GetAxisY(), {0, 0, -1}, "slanted up");
}

TEST_F(ActorTest, CameraAndCaptureSettings)
{
    // The rotator's first value is pitch, so the boom looks down by 15 degrees.
    EXPECT_TRUE(Actor->CamBoom->GetRelativeRotation().Equals(FRotator(-15, 0, 0)));
    ExpectVector(Actor->ViewCamera->GetRelativeLocation(), {-650, 0, 0}, "camera");
    EXPECT_EQ(Actor->ViewCamera->FieldOfView, 50.f);
    // The boom pitched down lifts the camera behind the scene.
    const double Rad = 15.0 * M_PI / 180.0;
    // With a boom of 650 and a pitch of -15 degrees this is about (-627.85, 0, 168.23): behind the
    // scene and above it.
    ExpectVector(Actor->ViewCamera->GetComponentLocation(), {-650 * std::cos(Rad), 0, 650 * std::sin(Rad)}, "camera world");

    const USceneCaptureComponent2D& C = *Actor->Capture;
    // In this mode the capture draws just the components put on its show-only list, so a component
    // that is not listed stays out of the captured image.
    EXPECT_EQ(C.PrimitiveRenderMode, ESceneCapturePrimitiveRenderMode::UseShowOnlyList);
    EXPECT_EQ(C.CaptureSource, ESceneCaptureSource::SCS_FinalToneCurveHDR);
    // With both automatic triggers off, neither a new frame nor a moved camera renders the
    // capture; code has to request it.
    EXPECT_FALSE(C.bCaptureEveryFrame);
    EXPECT_FALSE(C.bCaptureOnMovement);
    // Rendering state is kept between captures, which effects that build on earlier frames need
    // when captures are requested by hand.
    EXPECT_TRUE(C.bAlwaysPersistRenderingState);
    // The same angle as the view camera it is attached to, so both frame the scene alike. Changing
    // one without the other would make the output differ from the view.
    EXPECT_EQ(C.FOVAngle, 50.f);
    // Construction leaves the target empty; applying the startup map creates it, as a later test
    // shows.
    EXPECT_EQ(C.TextureTarget, nullptr);
    for (const char* Off : {"LensFlares", "Fog", "Atmosphere", "VolumetricFog"}) {
        EXPECT_FALSE(C.GetShowFlag(Off)) << Off;
    }
    EXPECT_TRUE(C.GetShowFlag("Bloom"));
    // At weight 1 the overrides listed below apply in full instead of being blended with other
    // settings.
    EXPECT_EQ(C.PostProcessBlendWeight, 1.f);
    const struct {
        const char* Name;
        double Value;
    } Post[] = {{"BloomIntensity", 1.0}, {"AutoExposureMethod", PostProcessValues::AutoExposureManual},
                {"AutoExposureBias", 0.0}, {"AutoExposureApplyPhysicalCameraExposure", 0.0},
                {"LensFlareIntensity", 0.0}, {"DynamicGlobalIlluminationMethod", PostProcessValues::MethodLumen},
                {"LumenFinalGatherQuality", 1.5}, {"ReflectionMethod", PostProcessValues::MethodLumen},
                {"LumenReflectionQuality", 2.0}};
    for (const auto& P : Post) {
        // Exact comparison works here because the fractional value 1.5 and the whole numbers have
        // exact floating-point forms.
        EXPECT_EQ(C.PostProcessSettings.Get(P.Name), P.Value) << P.Name;
    }
}

TEST_F(ActorTest, InstancePoolsUseTheirShapes)
{
    // Pairs each instance pool with the shape it must draw. The enumerator doubles as the index
    // into ShapeMeshes, so reordering the enum without the mesh list would give pools the wrong
    // mesh.
    const struct {
        UInstancedStaticMeshComponent* Pool;
        EElementShape Shape;
    } Cases[] = {{Actor->NeonISM, EElementShape::Cube},   {Actor->ScreenISM, EElementShape::Plane},
                 {Actor->RainISM, EElementShape::Cube},   {Actor->SmokeISM, EElementShape::Plane},
                 {Actor->ParticleISM, EElementShape::Sphere}};
    for (const auto& C : Cases) {
        ASSERT_NE(C.Pool, nullptr);
        EXPECT_EQ(C.Pool->GetStaticMesh(), Actor->ShapeMeshes[size_t(C.Shape)]) << C.Pool->GetName();
        EXPECT_FALSE(C.Pool->GetCastShadow());
        EXPECT_EQ(C.Pool->GetCollisionEnabled(), ECollisionEnabled::NoCollision);
        // Pools start empty; construction sets up the mesh and flags but adds no instances.
        EXPECT_EQ(C.Pool->GetInstanceCount(), 0);
    }
    // There must be one slot per shape before the loop can prove that the slots are filled, since
    // a list that is too short would otherwise pass.
    ASSERT_EQ(Actor->ShapeMeshes.size(), size_t(EElementShape::Count));
    for (size_t I = 0; I < Actor->ShapeMeshes.size(); ++I) {
        EXPECT_NE(Actor->ShapeMeshes[I], nullptr) << "shape " << I;
    }
}

TEST_F(ActorTest, DefaultsAfterConstruction)
{
    const ARezIvirActor& A = *Actor;
    EXPECT_EQ(A.OscPort, 7001);
    EXPECT_EQ(A.OscListenAddress, "0.0.0.0");
    EXPECT_EQ(A.AddressFilter, "zozuvade");
    EXPECT_TRUE(A.bRunInEditor);
    EXPECT_EQ(A.AudioBeatsPerScene, 16);
    EXPECT_EQ(A.AudioDeviceIndex, -1);
    EXPECT_EQ(A.AlphaMaterialMode, 3);
    EXPECT_EQ(A.ResolumeHost, "127.0.0.1");
    EXPECT_EQ(A.ResolumePort, 8080);
    EXPECT_EQ(A.ResolumeLayerName, "V-YÖ Scenes");
    EXPECT_EQ(A.MaxFps, 60);
    // Spelled with a plain O, while the layer name above has an Ö. The strings are compared byte
    // for byte, so the two spellings must not be made alike.
    EXPECT_EQ(A.SpoutOutName, "V-YO Rudodidu");
    EXPECT_EQ(A.SpoutInName, "LiveCamera");
    EXPECT_EQ(A.SmoothedFps, 60.f);
    EXPECT_EQ(A.MidiDeviceIndex, -1);
    EXPECT_EQ(A.ThumbnailIndex, -1);
    // The other index fields checked here start at -1, but this one starts at -2, so a comparison
    // with -1 does not match its starting value.
    EXPECT_EQ(A.SpreadSceneIndex, -2);
    // Sources and targets both have five entries. Taken index by index, source 0 stands beside
    // both Explode and Escala, and source 3 beside Flash.
    EXPECT_EQ(A.AudioRouteSources, (std::array<int32_t, 5>{0, 0, 1, 2, 3}));
    EXPECT_EQ(A.AudioRouteTargets, (std::array<std::string, 5>{"Explode", "Escala", "Pantallas", "Luces", "Flash"}));
    EXPECT_EQ(A.ObjFunctionOffsets, (std::array<double, 7>{0, 0, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(A.PrimaryActorTick.bCanEverTick);
    EXPECT_TRUE(A.PrimaryActorTick.bStartWithTickEnabled);
    EXPECT_EQ(A.AlphaExtractMaterial, nullptr);
    EXPECT_EQ(A.CaptureTarget, nullptr);

    // The preset list holds exactly the built-in scene, and nothing is active yet.
    ASSERT_EQ(A.Presets.size(), 1u);
    EXPECT_EQ(A.Presets[0].Name, "Formas Basicas");
    EXPECT_EQ(A.Presets[0].RotSpeed, 0.2f);
    EXPECT_TRUE(A.Presets[0].bEnableTexture);
    EXPECT_EQ(A.BuiltInPresetCount, 1);
    // -1 means that no preset is active, even though the list already holds one.
    EXPECT_EQ(A.ActivePreset, -1);
    EXPECT_TRUE(A.bPresetsReady);
}

TEST_F(ActorTest, ActivatePresetBeforePlaySelectsAtOnce)
{
    // A value unlike the preset's 0.2 is set first, so that the later check proves activation
    // wrote the preset's speed into the actor.
    Actor->RotSpeed = 0.9f;
    Actor->ActivatePreset(0);
    EXPECT_EQ(Actor->ActivePreset, 0);
    EXPECT_EQ(Actor->RotSpeed, 0.2f);
    // With one preset, index 1 is just past the end. The call must leave the current selection
    // alone rather than clear it.
    Actor->ActivatePreset(1);   // no such preset
    EXPECT_EQ(Actor->ActivePreset, 0);
}

TEST_F(ActorTest, TicksInEditorViewportsAsTheSwitchSays)
{
    // The engine asks this hook whether an actor ticks in editor viewports while no game is
    // running. It has to follow bRunInEditor as it is now, not as it was at construction.
    EXPECT_TRUE(Actor->ShouldTickIfViewportsOnly());
    Actor->bRunInEditor = false;
    EXPECT_FALSE(Actor->ShouldTickIfViewportsOnly());
}

// The three materials are tried in the order of Paths and a later hit replaces an earlier one.
// With the first and third present the result is the third; with the first two present it is the
// second.
TEST(ActorAssets, BeamMaterialTakesTheLastFoundChoice)
{
    RegisterQivContent();
    const char* Paths[3] = {"/Game/QivMeshes/M_QivBeam.M_QivBeam", "/Game/QivMeshes/M_QivBeamB.M_QivBeamB",
                            "/Game/QivMeshes/M_QivBeamC.M_QivBeamC"};
    std::shared_ptr<UMaterial> Materials[3];
    for (int I = 0; I < 3; ++I) {
        Materials[I] = std::make_shared<UMaterial>(Paths[I], FMaterialParameterNames{});
    }
    struct FCase {
        bool bPresent[3];
        int Expected;   // -1 none
    };
    const FCase Cases[] = {
        {{false, false, false}, -1}, {{true, false, false}, 0}, {{true, true, false}, 1},
        {{true, true, true}, 2},     {{true, false, true}, 2},  {{false, true, false}, 1},
    };
    for (const FCase& C : Cases) {
        for (int I = 0; I < 3; ++I) {
            if (C.bPresent[I]) {
                Engine::Assets::Register(Paths[I], Materials[I]);
            } else {
                // Cases run one after another on the same registry, so materials left by the
                // previous case have to be removed explicitly.
                Engine::Assets::Unregister(Paths[I]);
            }
        }
        // The actor is built inside the loop because its constructor does the lookup; one built
        // earlier would not see this case's registrations.
        ARezIvirActor A;
        EXPECT_EQ(A.BeamMaterial, C.Expected < 0 ? nullptr : Materials[C.Expected]) << "case " << (&C - Cases);
    }
    // Takes this test's materials out of the shared registry so that actors built by later tests
    // do not pick them up.
    for (const char* Path : Paths) {
        Engine::Assets::Unregister(Path);
    }
}

TEST(ActorAssets, MissingContentLeavesReferencesEmptyAndWarns)
{
    RegisterQivContent();
    // Holds on to the mesh so that it can be registered again at the end, once the test has taken
    // it away.
    const std::shared_ptr<UObject> Tri = Engine::Assets::Find("/Game/QivMeshes/SM_Tri.SM_Tri");
    ASSERT_NE(Tri, nullptr);
    // Capturing has to begin before the actor is constructed, as that is when the failed lookup is
    // logged.
    Engine::FLogCapture Log;
    Engine::Assets::Unregister("/Game/QivMeshes/SM_Tri.SM_Tri");
    ARezIvirActor A;
    // A missing mesh leaves an empty slot instead of shortening the list. If the slot were
    // dropped, the shapes after it would shift and draw the wrong mesh.
    EXPECT_EQ(A.ShapeMeshes.size(), 11u);   // a shape index stays valid
    EXPECT_EQ(A.ShapeMeshes[size_t(EElementShape::Tri)], nullptr);
    EXPECT_NE(A.ShapeMeshes[size_t(EElementShape::Cube)], nullptr);
    EXPECT_TRUE(Log.Contains("Failed to find object '/Game/QivMeshes/SM_Tri.SM_Tri'"));
    Engine::Assets::Register("/Game/QivMeshes/SM_Tri.SM_Tri", Tri);
}

TEST(ActorStartupMap, GivesTargetsOfTheOutputSize)
{
    ARezIvirActor A;
    FStartupMapValues Values;
    Values.OutputSizeX = 1280;
    Values.OutputSizeY = 720;
    // Creates the render targets that construction leaves empty, with the width and height taken
    // from Values.
    ApplyStartupMap(A, Values);
    ASSERT_NE(A.CaptureTarget, nullptr);
    EXPECT_EQ(A.CaptureTarget->GetSizeX(), 1280);
    EXPECT_EQ(A.CaptureTarget->GetSizeY(), 720);
    EXPECT_EQ(A.CaptureTarget->GetFormat(), ETextureRenderTargetFormat::RTF_RGBA16f);
    // The input texture is held through a more general pointer type, so the cast checks that the
    // object behind it really is a 2D render target.
    EXPECT_NE(std::dynamic_pointer_cast<UTextureRenderTarget2D>(A.SpoutInTexture), nullptr);
}

TEST_F(ActorTest, StatusLineTranslatesAndLogsTheOriginal)
{
    Engine::FLogCapture Log;
    SetEnglish(true);
    Actor->SetStatus("Ajustes restaurados");
    EXPECT_EQ(Actor->StatusText, "Settings restored");
    EXPECT_TRUE(Log.Contains("LogRezIvir: Ajustes restaurados"));
    // The log keeps the original wording whatever language is shown, so a search through logs does
    // not depend on the user's setting.
    EXPECT_FALSE(Log.Contains("Settings restored"));

    // Returns the shared language switch to Spanish, which the other tests' expected status texts
    // rely on.
    SetEnglish(false);
    Actor->SetStatus("");
    EXPECT_EQ(Actor->StatusText, "");
    // Clearing the status is logged too, as a line with nothing after the category.
    EXPECT_EQ(Log.Lines().back(), "LogRezIvir: ");
}

} // namespace
