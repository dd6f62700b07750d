// Construction of the scene actor: defaults, content, the component tree and the capture.
#include "Scene/RezIvirActor.h"

#include "Rendering/QivContent.h"
#include "Rendering/QivPictures.h"
#include "Rendering/QivSceneMath.h"

#include "Engine/Core/Strings.h"
#include "Engine/Render/Render.h"
#include "Engine/Scene/Assets.h"

namespace {

// Gives an empty pointer when nothing is loaded from Path. Most callers here store the result
// unchecked, so code that uses these members has to cope with none.
template <class T>
std::shared_ptr<T> Load(const char* Path)
{
    return Engine::Assets::LoadObject<T>(Path);
}

// Replaces Current by the asset at Path when that exists.
void PreferIfFound(std::shared_ptr<UMaterialInterface>& Current, const char* Path)
{
    // The result is tested before the assignment, so a missing asset leaves the earlier choice in
    // place instead of clearing it.
    if (auto Found = Load<UMaterialInterface>(Path)) {
        Current = std::move(Found);
    }
}

// Shared recipe for the beams, the screens and the instance pools: attached, given its mesh,
// without collision or shadow. T must offer SetStaticMesh. Transforms are left to the caller, and
// an empty Mesh is passed on as it is.
template <class T>
T* MakeMeshComponent(ARezIvirActor& Actor, std::string Name, USceneComponent* Parent, std::shared_ptr<UStaticMesh> Mesh)
{
    T* Component = Actor.CreateComponent<T>(std::move(Name));
    Component->SetupAttachment(Parent);
    Component->SetStaticMesh(std::move(Mesh));
    Component->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    Component->SetCastShadow(false);
    return Component;
}

} // namespace

ARezIvirActor::ARezIvirActor() : AActor("RezIvirActor")
{
    PrimaryActorTick.bCanEverTick = true;
    PrimaryActorTick.bStartWithTickEnabled = true;
    // Has to come before BuildComponents, which indexes ShapeMeshes; until this call that list has
    // no entries.
    ResolveAssets();
    BuildComponents();
    ResetPresets();
}

// Members are destroyed in reverse order of declaration, so the OSC receiver goes before its
// socket and queue, and the audio stream before AudioBands. Reordering those members in the header
// changes the shutdown.
ARezIvirActor::~ARezIvirActor() = default;

void ARezIvirActor::ResolveAssets()
{
    // Runs ahead of every load below, so that whatever it registers is already there when they
    // look for it.
    RegisterQivContent();

    auto Cube = Load<UStaticMesh>("/Engine/BasicShapes/Cube.Cube");
    auto Plane = Load<UStaticMesh>("/Engine/BasicShapes/Plane.Plane");
    auto Cylinder = Load<UStaticMesh>("/Engine/BasicShapes/Cylinder.Cylinder");
    auto Sphere = Load<UStaticMesh>("/Engine/BasicShapes/Sphere.Sphere");
    // Both stay empty after construction; ApplyStartupMap fills them from the paths of the
    // start-up map.
    AlphaExtractMaterial.reset();
    AlphaExtractInvertedMaterial.reset();
    auto MhBody = Load<UStaticMesh>("/Game/QivMeshes/SM_MH_Body.SM_MH_Body");
    auto MhHead = Load<UStaticMesh>("/Game/QivMeshes/SM_MH_Head.SM_MH_Head");
    auto BeamMesh = Load<UStaticMesh>("/Game/QivMeshes/SM_Beam.SM_Beam");
    auto Truss = Load<UStaticMesh>("/Game/QivMeshes/SM_Truss.SM_Truss");
    auto BeamA = Load<UMaterialInterface>("/Game/QivMeshes/M_QivBeam.M_QivBeam");
    auto Metal = Load<UMaterialInterface>("/Game/QivMeshes/M_QivMetalB.M_QivMetalB");
    auto WetConcrete = Load<UMaterialInterface>("/Game/QivMeshes/M_QivWetConcreteB.M_QivWetConcreteB");
    auto Smoke = Load<UMaterialInterface>("/Game/QivMeshes/M_QivSmokeB.M_QivSmokeB");
    SolidMaterial = Metal;
    WetFloorMaterial = WetConcrete;
    SmokeMaterial = Smoke;
    ModelLitMaterial = Load<UMaterialInterface>("/Game/QivMeshes/M_QivModelLit.M_QivModelLit");
    ScreenGlassMaterial = Load<UMaterialInterface>("/Game/QivMeshes/M_QivScreenGlass.M_QivScreenGlass");
    auto CrtCase = Load<UStaticMesh>("/Game/QivMeshes/SM_CRT_Case.SM_CRT_Case");
    auto CrtScreen = Load<UStaticMesh>("/Game/QivMeshes/SM_CRT_Screen.SM_CRT_Screen");
    auto Tri = Load<UStaticMesh>("/Game/QivMeshes/SM_Tri.SM_Tri");
    // The position is the EElementShape value, so the order here must follow that enum. A mesh
    // that failed to load keeps its slot as an empty entry, so later shapes do not shift. With 11
    // shapes and 6 roles, the last pool index is 10 x 6 + 5 = 65.
    ShapeMeshes = {Cube, Plane, Cylinder, Sphere, MhBody, MhHead, BeamMesh, Truss, CrtCase, CrtScreen, Tri};
    BeamMaterial = BeamA;
    NeonBMaterial = Load<UMaterialInterface>("/Game/QivMeshes/M_QivNeonB.M_QivNeonB");
    ScreenBMaterial = Load<UMaterialInterface>("/Game/QivMeshes/M_QivScreenB.M_QivScreenB");
    // Order decides: the later asset wins when both exist, and M_QivBeam stays when neither does.
    PreferIfFound(BeamMaterial, "/Game/QivMeshes/M_QivBeamB.M_QivBeamB");
    PreferIfFound(BeamMaterial, "/Game/QivMeshes/M_QivBeamC.M_QivBeamC");
    PreferIfFound(ScreenGlassMaterial, "/Game/QivMeshes/M_QivScreenGlassB.M_QivScreenGlassB");
    FieldMPC = Load<UMaterialParameterCollection>("/Game/QivMeshes/Sunflowers/MPC_QivField.MPC_QivField");
    CloudMaterial = Load<UMaterialInterface>(
        "/Engine/EngineSky/VolumetricClouds/m_SimpleVolumetricCloud_Inst.m_SimpleVolumetricCloud_Inst");
    AlphaOpaqueMaterial = Load<UMaterialInterface>("/Game/QivMeshes/Sunflowers/MS_AlphaOpaque.MS_AlphaOpaque");
}

// Beams and screens hang under Pivot and most instance pools under LayoutPivot, both below
// SceneXform. The camera chain hangs directly under Root, so moving SceneXform moves the scene but
// not the view.
void ARezIvirActor::BuildComponents()
{
    const std::shared_ptr<UStaticMesh>& Cube = ShapeMeshes[size_t(EElementShape::Cube)];
    const std::shared_ptr<UStaticMesh>& Plane = ShapeMeshes[size_t(EElementShape::Plane)];
    const std::shared_ptr<UStaticMesh>& Sphere = ShapeMeshes[size_t(EElementShape::Sphere)];

    Root = CreateComponent<USceneComponent>("Root");
    SetRootComponent(Root);
    SceneXform = CreateComponent<USceneComponent>("SceneXform");
    SceneXform->SetupAttachment(Root);
    Pivot = CreateComponent<USceneComponent>("Pivot");
    Pivot->SetupAttachment(SceneXform);
    LayoutPivot = CreateComponent<USceneComponent>("LayoutPivot");
    LayoutPivot->SetupAttachment(SceneXform);

    // The cube's twelve edges: for each pair (a, b) one beam along X, one along Y, one along Z.
    const double Half = 100.0;
    int32_t BeamIndex = 0;
    for (double A : {-Half, Half}) {
        for (double B : {-Half, Half}) {
            const FVector Locations[3] = {{0, A, B}, {A, 0, B}, {A, B, 0}};
            // The basic cube is 100 units wide, so a beam is 206 long and 6 thick. Centred on an
            // edge at 100, it reaches 103, exactly the outer side of the beams it meets, which
            // closes the corners.
            const FVector Scales[3] = {{2.06, 0.06, 0.06}, {0.06, 2.06, 0.06}, {0.06, 0.06, 2.06}};
            for (int32_t Axis = 0; Axis < 3; ++Axis) {
                auto* Beam = MakeMeshComponent<UStaticMeshComponent>(*this, Engine::Format("Beam_%02d", BeamIndex++), Pivot, Cube);
                Beam->SetRelativeLocation(Locations[Axis]);
                Beam->SetRelativeScale3D(Scales[Axis]);
                Beams.push_back(Beam);
            }
        }
    }

    // The six faces, facing outward.
    const struct {
        FVector Direction;
        // The top and bottom faces take X as their up vector, because Z would be parallel to their
        // direction and leave the roll undefined.
        FVector Up;
    } Faces[6] = {{{1, 0, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}},
                  {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}},  {{0, 0, -1}, {1, 0, 0}}};
    for (int32_t I = 0; I < 6; ++I) {
        auto* Screen = MakeMeshComponent<UStaticMeshComponent>(*this, Engine::Format("Screen_%d", I), Pivot, Plane);
        // At scale 1.35 a screen reaches 67.5 to each side while standing 72 from the centre, so
        // neighbouring screens do not touch and all stay inside the beams.
        Screen->SetRelativeLocationAndRotation(Faces[I].Direction * 72.0, MakeFacingRotation(Faces[I].Direction, Faces[I].Up));
        Screen->SetRelativeScale3D(FVector(1.35));
        ScreenBaseOffsets.push_back(Faces[I].Direction);
        Screens.push_back(Screen);
    }

    CamBoom = CreateComponent<USceneComponent>("CamBoom");
    CamBoom->SetupAttachment(Root);
    CamBoom->SetRelativeRotation(FRotator(-15, 0, 0));
    ViewCamera = CreateComponent<UCameraComponent>("ViewCamera");
    ViewCamera->SetupAttachment(CamBoom);
    // With the boom pitched by -15 degrees, 650 units back puts the camera about 628 behind and
    // 168 above the root, looking down at it.
    ViewCamera->SetRelativeLocation({-650, 0, 0});
    ViewCamera->SetFieldOfView(50.f);

    Capture = CreateComponent<USceneCaptureComponent2D>("AlphaCapture");
    Capture->SetupAttachment(ViewCamera);
    // Draws only components on the show-only list, so a component missing from that list is absent
    // from the output picture.
    Capture->PrimitiveRenderMode = ESceneCapturePrimitiveRenderMode::UseShowOnlyList;
    Capture->CaptureSource = ESceneCaptureSource::SCS_FinalToneCurveHDR;
    // Both automatic triggers are off because the frame loop captures explicitly, after the scene
    // update.
    Capture->bCaptureEveryFrame = false;
    Capture->bCaptureOnMovement = false;
    // Without this, a capture that does not run every frame by itself would lose its history
    // between renders, which temporal effects need.
    Capture->bAlwaysPersistRenderingState = true;
    // Must equal the ViewCamera field of view set above, or the captured picture would be framed
    // differently from the view.
    Capture->FOVAngle = 50.f;
    for (const char* Flag : {"LensFlares", "Fog", "Atmosphere", "VolumetricFog"}) {
        Capture->SetShowFlag(Flag, false);
    }
    Capture->PostProcessBlendWeight = 1.f;
    FPostProcessSettings& Post = Capture->PostProcessSettings;
    Post.Set("BloomIntensity", 1.0);
    // Manual exposure keeps brightness fixed, so dark or bright scenes are not evened out over
    // time.
    Post.Set("AutoExposureMethod", PostProcessValues::AutoExposureManual);
    Post.Set("AutoExposureBias", 0.0);
    Post.Set("AutoExposureApplyPhysicalCameraExposure", 0.0);
    Post.Set("LensFlareIntensity", 0.0);
    Post.Set("DynamicGlobalIlluminationMethod", PostProcessValues::MethodLumen);
    Post.Set("LumenFinalGatherQuality", 1.5);
    Post.Set("ReflectionMethod", PostProcessValues::MethodLumen);
    Post.Set("LumenReflectionQuality", 2.0);

    NeonISM = MakeMeshComponent<UInstancedStaticMeshComponent>(*this, "NeonISM", LayoutPivot, Cube);
    ScreenISM = MakeMeshComponent<UInstancedStaticMeshComponent>(*this, "ScreenISM", LayoutPivot, Plane);
    // Attached to Root, unlike the other pools, so rain does not follow the transforms of
    // SceneXform or LayoutPivot.
    RainISM = MakeMeshComponent<UInstancedStaticMeshComponent>(*this, "RainISM", Root, Cube);
    SmokeISM = MakeMeshComponent<UInstancedStaticMeshComponent>(*this, "SmokeISM", LayoutPivot, Plane);
    ParticleISM = MakeMeshComponent<UInstancedStaticMeshComponent>(*this, "ParticleISM", LayoutPivot, Sphere);
}

void ARezIvirActor::ActivatePreset(int32_t Index)
{
    SelectPreset(Index);
}

// Replaces these members outright, with no fallback: a path that does not load leaves its member
// empty.
void ApplyStartupMap(ARezIvirActor& Actor, const FStartupMapValues& Values)
{
    Actor.CaptureTarget = UTextureRenderTarget2D::Create(Values.OutputSizeX, Values.OutputSizeY,
                                                         ETextureRenderTargetFormat::RTF_RGBA16f, "RT_QivOutput");
    // The received picture is stored as linear colour: 8 bits would crush its dark tones.
    auto SpoutIn = UTextureRenderTarget2D::Create(Values.SpoutInSizeX, Values.SpoutInSizeY,
                                                  ETextureRenderTargetFormat::RTF_RGBA16f, "RT_QivSpoutIn");
    // Render targets of a loaded map come with their GPU storage, cleared (none without a renderer).
    Engine::Render::UpdateResourceImmediate(Actor.CaptureTarget, true);
    // Done while the local still holds the render target; the move below empties it, and the
    // member only has the base type UTexture.
    Engine::Render::UpdateResourceImmediate(SpoutIn, true);
    Actor.SpoutInTexture = std::move(SpoutIn);
    Actor.ScreenMaterial = Engine::Assets::LoadObject<UMaterialInterface>(Values.ScreenMaterialPath);
    Actor.NeonMaterial = Engine::Assets::LoadObject<UMaterialInterface>(Values.NeonMaterialPath);
    Actor.AlphaExtractMaterial = Engine::Assets::LoadObject<UMaterialInterface>(Values.AlphaExtractMaterialPath);
    Actor.AlphaExtractInvertedMaterial =
        Engine::Assets::LoadObject<UMaterialInterface>(Values.AlphaExtractInvertedMaterialPath);
    Actor.AlphaFixMaterial = Engine::Assets::LoadObject<UMaterialInterface>(Values.AlphaFixMaterialPath);
    Actor.LogoTexture = Engine::Assets::LoadObject<UTexture2D>(Values.LogoTexturePath);
}
