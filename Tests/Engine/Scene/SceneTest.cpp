/*
 * Tests the scene layer through its public calls: component trees and their transforms, instance
 * lists, material parameters, asset lookup, render target sizes, scene capture and the life of
 * actors in a world. Most tests build a bare actor, create components on it and compare state
 * before and after a call, including calls that must be refused without side effects. Asset
 * registration and the capture handler are shared by the whole process, so the tests that change
 * them put them back before they end. Log captures count warnings where a failure should be
 * reported once, or once per call.
 */
#include "Engine/Core/Log.h"
#include "Engine/Scene/Actor.h"
#include "Engine/Scene/Assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compares within 1e-6, since rotations go through sines and cosines and rarely give exact zeros.
// What names the check in the failure text.
void ExpectNear(const FVector& A, const FVector& B, const char* What)
{
    EXPECT_TRUE(A.Equals(B, 1e-6)) << What << ": (" << A.X << ", " << A.Y << ", " << A.Z << ") vs (" << B.X << ", "
                                   << B.Y << ", " << B.Z << ")";
}

// A small tree: Root -> Arm (rotated, scaled) -> Hand.
struct FTree {
    // Actor must stay the first member: the initialisers below call it, and members are
    // initialised in the order they are declared. It owns the components; the pointers only refer
    // to them.
    AActor Actor{"Tree"};
    USceneComponent* Root = Actor.CreateComponent<USceneComponent>("Root");
    USceneComponent* Arm = Actor.CreateComponent<USceneComponent>("Arm");
    USceneComponent* Hand = Actor.CreateComponent<USceneComponent>("Hand");
    FTree()
    {
        Arm->SetupAttachment(Root);
        Hand->SetupAttachment(Arm);
    }
};

TEST(SceneComponent, WorldTransformAppliesChildThenParents)
{
    FTree T;
    T.Root->SetRelativeLocation({1000, 0, 0});
    T.Arm->SetRelativeRotation(FRotator(0, 90, 0));   // yaw 90: X goes to Y
    T.Arm->SetRelativeScale3D({2, 1, 1});
    T.Hand->SetRelativeLocation({10, 0, 0});

    // The hand's offset is scaled by the arm (x2 along the arm's X), turned to +Y, then moved.
    ExpectNear(T.Hand->GetComponentLocation(), {1000, 20, 0}, "hand");
    // The whole chain runs on the point: (10 + 1) x 2 = 22 along the arm's X, which points to +Y,
    // then 1000 from the root.
    ExpectNear(T.Hand->GetComponentTransform().TransformPosition({1, 0, 0}), {1000, 22, 0}, "point in hand space");
    EXPECT_EQ(T.Actor.GetRootComponent(), T.Root);
    ExpectNear(T.Actor.GetActorLocation(), {1000, 0, 0}, "actor");

    // Moving a parent moves the children with it; the relative transform stays.
    T.Root->SetRelativeLocation({0, 0, 50});
    // The root's new location replaces the old one, so X falls back to 0 while the arm's 20 along
    // Y remains.
    ExpectNear(T.Hand->GetComponentLocation(), {0, 20, 50}, "hand after root moved");
    ExpectNear(T.Hand->GetRelativeLocation(), {10, 0, 0}, "hand relative");
}

TEST(SceneComponent, SetWorldTransformKeepsTheWorldPlace)
{
    FTree T;
    T.Arm->SetRelativeLocation({0, 100, 0});
    T.Arm->SetRelativeRotation(FRotator(0, 90, 0));
    // The relative transform is worked out backwards from the world one. The target lies 130 - 100
    // = 30 beyond the arm along world Y, and the arm's X axis points that way, so the hand ends up
    // at (30, 0, 0) relative to it.
    T.Hand->SetWorldTransform(FTransform(FVector(0, 130, 0)));
    ExpectNear(T.Hand->GetComponentLocation(), {0, 130, 0}, "world");
    ExpectNear(T.Hand->GetRelativeLocation(), {30, 0, 0}, "relative under the turned arm");
}

TEST(SceneComponent, AttachmentRefusesCyclesAndReparents)
{
    FTree T;
    // Accepting this would close a loop, and walking up the parents for a world transform would
    // never end.
    EXPECT_FALSE(T.Root->SetupAttachment(T.Hand));   // its own descendant
    EXPECT_FALSE(T.Root->SetupAttachment(T.Root));
    EXPECT_EQ(T.Root->GetAttachParent(), nullptr);

    // Attaching a component that already has a parent moves it: it leaves the arm's child list and
    // joins the end of the root's.
    ASSERT_TRUE(T.Hand->SetupAttachment(T.Root));
    EXPECT_EQ(T.Hand->GetAttachParent(), T.Root);
    EXPECT_TRUE(T.Arm->GetAttachChildren().empty());
    EXPECT_EQ(T.Root->GetAttachChildren(), (std::vector<USceneComponent*>{T.Arm, T.Hand}));

    // Destroying a component detaches its children but leaves them alive. The actor does not
    // promote another component to root.
    T.Actor.DestroyComponent(T.Root);
    EXPECT_EQ(T.Arm->GetAttachParent(), nullptr);
    EXPECT_EQ(T.Actor.GetRootComponent(), nullptr);
    EXPECT_EQ(T.Actor.FindComponentByName("Root"), nullptr);
    EXPECT_EQ(T.Actor.FindComponentByName("Hand"), T.Hand);
}

// IsVisible reads the component's own flag. IsVisibleInTree also needs visible parents and an
// actor that is not hidden.
TEST(SceneComponent, VisibilityPropagatesOnlyWhenAsked)
{
    FTree T;
    T.Root->SetVisibility(false);
    EXPECT_TRUE(T.Hand->IsVisible());
    EXPECT_FALSE(T.Hand->IsVisibleInTree());   // a hidden parent hides the subtree when drawn

    T.Root->SetVisibility(true);
    // With propagation the hand's own flag is overwritten too, so showing the arm alone later does
    // not bring the hand back.
    T.Arm->SetVisibility(false, true);
    EXPECT_FALSE(T.Hand->IsVisible());
    T.Arm->SetVisibility(true);
    EXPECT_FALSE(T.Hand->IsVisibleInTree());   // without propagation the hand stays hidden
    T.Arm->SetVisibility(true, true);
    EXPECT_TRUE(T.Hand->IsVisibleInTree());

    // Hiding the actor leaves the component flags alone; the root is still visible by its own flag
    // but no longer in the tree.
    T.Actor.SetActorHiddenInGame(true);
    EXPECT_FALSE(T.Root->IsVisibleInTree());
}

TEST(InstancedStaticMesh, InstancesAndCustomDataStayAligned)
{
    AActor Actor;
    auto* Ism = Actor.CreateComponent<UInstancedStaticMeshComponent>("Pool");
    Ism->SetNumCustomDataFloats(1);
    for (int I = 0; I < 4; ++I) {
        EXPECT_EQ(Ism->AddInstance(FTransform(FVector(I, 0, 0))), I);
        EXPECT_TRUE(Ism->SetCustomDataValue(I, 0, float(I) / 10.f));
    }
    // Valid instances are 0 to 3 and the only float is 0, so both calls are one past the end and
    // are refused.
    EXPECT_FALSE(Ism->SetCustomDataValue(4, 0, 1.f));
    EXPECT_FALSE(Ism->SetCustomDataValue(0, 1, 1.f));

    // The later instances move down one slot and keep their order: X is now 0, 2, 3. Filling the
    // gap with the last instance would put 3 in slot 1 and break the checks below.
    ASSERT_TRUE(Ism->RemoveInstance(1));
    ASSERT_EQ(Ism->GetInstanceCount(), 3);
    EXPECT_FLOAT_EQ(Ism->GetCustomDataValue(1, 0), 0.2f);   // the data moved with its instance
    FTransform Second;
    ASSERT_TRUE(Ism->GetInstanceTransform(1, Second));
    EXPECT_EQ(Second.GetLocation().X, 2);

    // Growing the custom data keeps each instance's first float.
    Ism->SetNumCustomDataFloats(2);
    // Slot 2 holds what was added as instance 3, hence 0.3. The float added to each instance
    // starts at 0.
    EXPECT_FLOAT_EQ(Ism->GetCustomDataValue(2, 0), 0.3f);
    EXPECT_FLOAT_EQ(Ism->GetCustomDataValue(2, 1), 0.f);
    EXPECT_FALSE(Ism->SetAllCustomData({1, 2, 3}));   // 3 instances x 2 floats expected
    EXPECT_TRUE(Ism->SetAllCustomData({1, 2, 3, 4, 5, 6}));
    // The data is laid out instance by instance: instance 1, float 1 is element 1 x 2 + 1 = 3,
    // which is 4.
    EXPECT_FLOAT_EQ(Ism->GetCustomDataValue(1, 1), 4.f);

    Ism->ClearInstances();
    EXPECT_EQ(Ism->GetInstanceCount(), 0);
    EXPECT_TRUE(Ism->GetCustomData().empty());
}

TEST(InstancedStaticMesh, BatchUpdateChangesOnlyWhatFits)
{
    AActor Actor;
    auto* Ism = Actor.CreateComponent<UInstancedStaticMeshComponent>("Pool");
    const std::vector<FTransform> Three = {FTransform(FVector(1, 0, 0)), FTransform(FVector(2, 0, 0)),
                                           FTransform(FVector(3, 0, 0))};
    Ism->AddInstances(Three);
    const uint64_t Before = Ism->GetRevision();
    const std::vector<FTransform> Two = {FTransform(FVector(20, 0, 0)), FTransform(FVector(30, 0, 0))};

    // Start 2 plus two transforms would need four instances, and there are three. The update is
    // refused whole; the one transform that would fit is not written either.
    EXPECT_FALSE(Ism->BatchUpdateInstancesTransforms(2, Two));   // would run past the end
    EXPECT_FALSE(Ism->BatchUpdateInstancesTransforms(-1, Two));
    // A refused call must not move the revision, or the renderer would update for nothing.
    EXPECT_EQ(Ism->GetRevision(), Before);
    EXPECT_EQ(Ism->GetInstanceTransforms()[2].GetLocation().X, 3);

    // Starts at index 1, so the first instance keeps its X of 1 and the other two are replaced.
    EXPECT_TRUE(Ism->BatchUpdateInstancesTransforms(1, Two));
    EXPECT_GT(Ism->GetRevision(), Before);
    std::vector<double> Xs;
    for (const FTransform& T : Ism->GetInstanceTransforms()) {
        Xs.push_back(T.GetLocation().X);
    }
    EXPECT_EQ(Xs, (std::vector<double>{1, 20, 30}));
}

TEST(InstancedStaticMesh, AListHandedOverIsTakenWholeOrAppended)
{
    AActor Actor;
    auto* Ism = Actor.CreateComponent<UInstancedStaticMeshComponent>("Layer");
    Ism->SetNumCustomDataFloats(1);
    const uint64_t Before = Ism->GetRevision();
    // The list is a temporary, so the component may take over its storage while it has no
    // instances of its own. The revision has to move in that case as well.
    Ism->AddInstances(std::vector<FTransform>{FTransform(FVector(1, 0, 0)), FTransform(FVector(2, 0, 0))});
    EXPECT_GT(Ism->GetRevision(), Before);
    Ism->SetCustomDataValue(1, 0, 0.5f);
    // A second list joins the first, custom data kept and grown.
    Ism->AddInstances(std::vector<FTransform>{FTransform(FVector(3, 0, 0))});
    std::vector<double> Xs;
    for (const FTransform& T : Ism->GetInstanceTransforms()) {
        Xs.push_back(T.GetLocation().X);
    }
    EXPECT_EQ(Xs, (std::vector<double>{1, 2, 3}));
    // One float per instance: the 0.5 survives the second list, and instances whose float was
    // never set read 0.
    EXPECT_EQ(Ism->GetCustomData(), (std::vector<float>{0, 0.5f, 0}));
}

TEST(Materials, DynamicInstanceParametersAndHasParameter)
{
    // The three lists name the scalar, vector and texture parameters the material declares.
    auto Base = std::make_shared<UMaterial>("/Game/M_Test.M_Test",
                                            FMaterialParameterNames{{"Power"}, {"Color"}, {"Tex"}});
    EXPECT_EQ(UMaterialInstanceDynamic::Create(nullptr), nullptr);
    auto Mid = UMaterialInstanceDynamic::Create(Base);
    ASSERT_TRUE(Mid);
    EXPECT_EQ(Mid->GetBaseMaterial(), Base.get());
    EXPECT_TRUE(Mid->HasParameter("power"));   // names fold case
    EXPECT_TRUE(Mid->HasParameter("Tex"));
    EXPECT_FALSE(Mid->HasParameter("Opacity"));

    float Scalar = -1;
    // Declared is not the same as set: HasParameter knows the name from the base material, but the
    // getter fails until some instance in the chain has a value.
    EXPECT_FALSE(Mid->GetScalarParameterValue("Power", Scalar));
    Mid->SetScalarParameterValue("Power", 2.5f);
    Mid->SetVectorParameterValue("COLOR", FLinearColor(1, 0, 0, 1));
    EXPECT_TRUE(Mid->GetScalarParameterValue("POWER", Scalar));
    EXPECT_EQ(Scalar, 2.5f);

    // An instance of an instance sees its parent's values until it sets its own.
    auto Child = UMaterialInstanceDynamic::Create(Mid);
    FLinearColor Color;
    EXPECT_TRUE(Child->GetVectorParameterValue("Color", Color));
    EXPECT_EQ(Color, FLinearColor(1, 0, 0, 1));
    Child->SetVectorParameterValue("Color", FLinearColor(0, 1, 0, 1));
    EXPECT_TRUE(Child->GetVectorParameterValue("Color", Color));
    EXPECT_EQ(Color, FLinearColor(0, 1, 0, 1));
    // The child's value is its own; setting it must not write through to the parent.
    EXPECT_TRUE(Mid->GetVectorParameterValue("Color", Color));
    EXPECT_EQ(Color, FLinearColor(1, 0, 0, 1));
    EXPECT_TRUE(Child->HasParameter("Color"));
}

TEST(Materials, ParameterCollectionOnlySetsDeclaredNames)
{
    UMaterialParameterCollection Mpc("/Game/MPC_Test.MPC_Test", {{"Wind", 0.f}}, {{"SunDir", FLinearColor()}});
    Engine::FLogCapture Log;
    // Names fold case here too: the value set as "wind" is read back as "Wind" below.
    EXPECT_TRUE(Mpc.SetScalarParameterValue("wind", 3.f));
    EXPECT_FALSE(Mpc.SetScalarParameterValue("Rain", 1.f));
    EXPECT_FALSE(Mpc.SetVectorParameterValue("Wind", FLinearColor()));   // a scalar, not a vector
    // One warning for each of the two refused writes; the accepted one logs nothing.
    EXPECT_EQ(Log.Count("LogTemp: Warning:"), 2u);
    float Wind = 0;
    EXPECT_TRUE(Mpc.GetScalarParameterValue("Wind", Wind));
    EXPECT_EQ(Wind, 3.f);
}

TEST(Assets, BasicShapesHaveTheEngineSizes)
{
    struct FCase {
        const char* Path;
        FVector Min, Max;
    };
    const FCase Cases[] = {
        {"/Engine/BasicShapes/Cube.Cube", {-50, -50, -50}, {50, 50, 50}},
        {"/Engine/BasicShapes/Plane.Plane", {-50, -50, 0}, {50, 50, 0}},
        {"/Engine/BasicShapes/Sphere.Sphere", {-50, -50, -50}, {50, 50, 50}},
        {"/Engine/BasicShapes/Cylinder.Cylinder", {-50, -50, -50}, {50, 50, 50}},
    };
    for (const FCase& C : Cases) {
        auto Mesh = Engine::Assets::LoadObject<UStaticMesh>(C.Path);
        ASSERT_TRUE(Mesh) << C.Path;
        ExpectNear(Mesh->Mesh.BoundsMin, C.Min, C.Path);
        ExpectNear(Mesh->Mesh.BoundsMax, C.Max, C.Path);
        // Three indices make a triangle, so a remainder would mean a cut-off one.
        EXPECT_EQ(Mesh->Mesh.Indices.size() % 3, 0u);
        EXPECT_EQ(Mesh->Mesh.Normals.size(), Mesh->Mesh.Positions.size());
    }
    // Every triangle of the cube winds so that its normal points out of the centre.
    const FMeshData Cube = Engine::Meshes::MakeCube();
    // The cube is convex and centred on the origin, so the vector to corner A points outwards. A
    // positive dot product with the cross product of the two edges from A means the face winds
    // outwards; swapping two indices would flip the sign.
    for (size_t I = 0; I < Cube.Indices.size(); I += 3) {
        const FVector& A = Cube.Positions[Cube.Indices[I]];
        const FVector N = FVector::CrossProduct(Cube.Positions[Cube.Indices[I + 1]] - A, Cube.Positions[Cube.Indices[I + 2]] - A);
        EXPECT_GT(FVector::DotProduct(N, A), 0) << "triangle " << I / 3;
    }
    auto Plane = Engine::Assets::LoadObject<UStaticMesh>("/engine/basicshapes/plane.plane");   // any case
    ASSERT_TRUE(Plane);
    EXPECT_EQ(Plane->Mesh.Normals[0], FVector(0, 0, 1));
}

TEST(Assets, MissesWarnOnceAndWrongTypesAreMisses)
{
    Engine::FLogCapture Log;
    EXPECT_EQ(Engine::Assets::LoadObject<UStaticMesh>("/Game/Nothing/Here.Here"), nullptr);
    EXPECT_EQ(Engine::Assets::LoadObject<UStaticMesh>("/Game/Nothing/Here.Here"), nullptr);
    // Two failed loads, one warning: the path is remembered as already reported.
    EXPECT_EQ(Log.Count("Failed to find object '/Game/Nothing/Here.Here'"), 1u);

    // A mesh asked for as a material is not found.
    EXPECT_EQ(Engine::Assets::LoadObject<UMaterialInterface>("/Engine/BasicShapes/Cube.Cube"), nullptr);
    EXPECT_TRUE(Log.Contains("/Engine/BasicShapes/Cube.Cube' (it has another type)"));

    auto Material = std::make_shared<UMaterial>("/Game/Nothing/Here.Here", FMaterialParameterNames{});
    // The path that failed before must now be found, so an earlier miss may not be cached as
    // final.
    Engine::Assets::Register("/Game/Nothing/Here.Here", Material);
    EXPECT_EQ(Engine::Assets::LoadObject<UMaterialInterface>("/Game/Nothing/Here.Here"), Material);
    // The registry outlives this test, so the entry has to go. Afterwards the path is a miss
    // again.
    Engine::Assets::Unregister("/Game/Nothing/Here.Here");
    // Drops the earlier warnings, so the count below covers only the load that follows.
    Log.Clear();
    EXPECT_EQ(Engine::Assets::LoadObject<UMaterial>("/Game/Nothing/Here.Here"), nullptr);
    EXPECT_EQ(Log.Count("Failed to find"), 1u);   // registering again re-arms the warning
}

TEST(RenderTargets, SizesStayPositive)
{
    // Sizes of zero or less are raised to 1, so a target has at least one pixel.
    auto Target = UTextureRenderTarget2D::Create(0, -5, ETextureRenderTargetFormat::RTF_RGBA8);
    EXPECT_EQ(Target->GetSizeX(), 1);
    EXPECT_EQ(Target->GetSizeY(), 1);
    Target->ResizeTarget(320, 180);
    EXPECT_EQ(Target->GetSizeX(), 320);
    EXPECT_EQ(Target->GetSizeY(), 180);
    EXPECT_EQ(Target->GetFormat(), ETextureRenderTargetFormat::RTF_RGBA8);

    auto Texture = UTexture2D::CreateTransient(2, 2);
    // 2 x 2 pixels of four bytes take exactly 16; 15 are refused.
    EXPECT_FALSE(Texture->SetPixels(std::vector<uint8_t>(15)));
    EXPECT_TRUE(Texture->SetPixels(std::vector<uint8_t>(16, 255)));
}

TEST(SceneCapture, CapturesOnlyThroughAnInstalledRenderer)
{
    AActor Actor;
    auto* Capture = Actor.CreateComponent<USceneCaptureComponent2D>("Capture");
    Capture->TextureTarget = UTextureRenderTarget2D::Create(8, 8);
    // Relies on no capture handler being installed when this test starts, as the handler is static
    // and shared by every capture component.
    EXPECT_FALSE(Capture->CaptureScene());

    int Calls = 0;
    // The comma expression counts the call and then returns whether the handler was given this
    // very component, so a true result below proves both.
    USceneCaptureComponent2D::SetCaptureHandler([&](USceneCaptureComponent2D& C) { return ++Calls, &C == Capture; });
    EXPECT_TRUE(Capture->CaptureScene());
    Capture->TextureTarget.reset();
    EXPECT_FALSE(Capture->CaptureScene());   // nothing to draw into
    // The handler refers to locals of this test and is static, so it must be removed before they
    // go out of scope.
    USceneCaptureComponent2D::SetCaptureHandler(nullptr);
    // The capture without a target was turned down before it reached the handler.
    EXPECT_EQ(Calls, 1);

    EXPECT_TRUE(Capture->GetShowFlag("Bloom"));   // never set: on
    Capture->SetShowFlag("bloom", false);
    EXPECT_FALSE(Capture->GetShowFlag("Bloom"));
    Capture->ShowOnlyActor(&Actor);
    // Adding the same actor twice leaves one entry in the list.
    Capture->ShowOnlyActor(&Actor);
    EXPECT_EQ(Capture->ShowOnlyActors.size(), 1u);
}

// Records the lifecycle calls the world makes.
class FRecordingActor : public AActor {
public:
    // The root component gives the spawn transform something to act on. The call list belongs to
    // the test and has to outlive the actor, which still writes to it while being destroyed.
    explicit FRecordingActor(std::vector<std::string>* InCalls) : AActor("Recorder"), Calls(InCalls)
    {
        CreateComponent<USceneComponent>("Root");
    }
    void OnConstruction(const FTransform&) override { Calls->push_back("OnConstruction"); }
    // The base class runs first here and in EndPlay: it keeps the play state that decides whether
    // EndPlay is due on destruction.
    void BeginPlay() override { AActor::BeginPlay(); Calls->push_back("BeginPlay"); }
    void EndPlay(EEndPlayReason Reason) override { AActor::EndPlay(Reason); Calls->push_back("EndPlay"); }
    void BeginDestroy() override { Calls->push_back("BeginDestroy"); }
    std::vector<std::string>* Calls;
};

TEST(World, SpawnPlacesAndDestroyEndsPlayFirst)
{
    // Declared before the world, so it is destroyed after it and any actor the world still holds
    // can record its last calls.
    std::vector<std::string> Calls;
    UWorld World(EWorldType::Game);
    EXPECT_TRUE(World.IsGameWorld());
    EXPECT_FALSE(UWorld(EWorldType::Editor).IsGameWorld());

    // The transform comes first; the arguments after it go to the actor's constructor.
    auto* Spawned = World.SpawnActor<FRecordingActor>(FTransform(FVector(0, 0, -2000000)), &Calls);
    EXPECT_EQ(Spawned->GetWorld(), &World);
    ExpectNear(Spawned->GetActorLocation(), {0, 0, -2000000}, "spawned");
    // Called by hand, since spawning into this world does not begin play. Without it the list
    // below would have no EndPlay.
    Spawned->BeginPlay();
    World.DestroyActor(Spawned);
    EXPECT_EQ(Calls, (std::vector<std::string>{"OnConstruction", "BeginPlay", "EndPlay", "BeginDestroy"}));
    EXPECT_TRUE(World.GetActors().empty());

    // A placed actor gets no construction call; one that never began play gets no EndPlay.
    Calls.clear();
    World.AddActor(std::make_unique<FRecordingActor>(&Calls));
    // The world owns its actors through unique pointers, so the raw pointer is only used to name
    // the one to destroy.
    World.DestroyActor(World.GetActors().front().get());
    EXPECT_EQ(Calls, (std::vector<std::string>{"BeginDestroy"}));

    // The world's clock drives its timers.
    int Fired = 0;
    Engine::FTimerHandle Handle;
    // The last argument turns looping off: the timer fires once, when the clock passes 1 second.
    // That happens in the second step, at 0.6 + 0.6 = 1.2.
    World.GetTimerManager().SetTimer(Handle, [&] { ++Fired; }, 1.f, false);
    World.AdvanceTime(0.6f);
    EXPECT_EQ(Fired, 0);
    World.AdvanceTime(0.6f);
    EXPECT_EQ(Fired, 1);
    EXPECT_NEAR(World.GetTimeSeconds(), 1.2, 1e-6);
}

} // namespace
