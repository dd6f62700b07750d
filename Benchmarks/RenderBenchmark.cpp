// Frame time of a 1920 x 1080 capture of a 4000-element scene (twelve instanced pools, 24 lights
// and a fill light, bloom and tone curve), beside the same elements drawn as one component each
// and beside an empty frame (clear and post only), all measured in this run.
#include "Engine/Render/Render.h"
#include "Engine/Scene/Actor.h"
#include "Engine/Scene/Assets.h"

#include "BenchmarkRatio.h"
#include "BenchmarkRenderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Times a full capture of four variants: still instanced pools, pools whose transforms change
// every frame, one component per element, and pools with no instances. MakeScene builds the actor
// with its capture, materials, meshes and lights, and Frame captures it and waits for the GPU, so
// a timing covers both recording and drawing. Each benchmark builds its scene before its loop,
// which needs the renderer that main creates first. At the end main prints the times as ratios to
// one another.
constexpr int Elements = 4000;
constexpr int Pools = 12;

// Capture and Pools are plain pointers to components created on Actor, so they must not be used
// after Actor is gone.
struct FBenchScene {
    std::unique_ptr<AActor> Actor;
    USceneCaptureComponent2D* Capture = nullptr;
    std::vector<UInstancedStaticMeshComponent*> Pools;
};

// All programs get the same parameter names, and only the color and Power differ between
// materials.
std::shared_ptr<UMaterialInstanceDynamic> Material(const std::string& Program, const FLinearColor& Color, float Power)
{
    UShaderMaterial::FDesc Desc;
    Desc.Program = Program;
    Desc.Scalars = {{"Power", Power}, {"Opacity", 0.4f}, {"Brightness", 1.f}};
    Desc.Vectors = {{"Color", Color}};
    auto Mid = UMaterialInstanceDynamic::Create(std::make_shared<UShaderMaterial>("/Bench/" + Program, std::move(Desc)));
    return Mid;
}

// Lays elements out in 40 columns along X and 25 rows along Z, and the sine spreads them over Y.
// Element 1045 lands in column 5 (X = 500) and row 26 % 25 = 1 (Z = -515). With 4000 elements,
// four share each X/Z cell. Phase shifts only Y and the second angle.
FTransform ElementTransform(int I, double Phase)
{
    const double A = I * 0.137 + Phase;
    return FTransform(FRotator(I * 3.0, I * 7.0 + Phase * 40, 0),
                      FVector(200 + (I % 40) * 60.0, std::sin(A) * 900, ((I / 40) % 25) * 45.0 - 560), FVector(0.3, 0.3, 0.3));
}

// bInstanced: twelve pools; otherwise one mesh component per element.
std::unique_ptr<FBenchScene> MakeScene(bool bInstanced, int Count)
{
    auto Scene = std::make_unique<FBenchScene>();
    Scene->Actor = std::make_unique<AActor>("Bench");
    auto* Root = Scene->Actor->CreateComponent<USceneComponent>("Root");
    Scene->Actor->SetRootComponent(Root);
    Scene->Capture = Scene->Actor->CreateComponent<USceneCaptureComponent2D>("Capture");
    Scene->Capture->SetupAttachment(Root);
    Scene->Capture->SetRelativeLocation(FVector(-700, 0, 100));
    Scene->Capture->FOVAngle = 50;
    Scene->Capture->CaptureSource = ESceneCaptureSource::SCS_FinalToneCurveHDR;
    Scene->Capture->PostProcessSettings.Set("BloomIntensity", 1.0);
    // Only actors named through ShowOnlyActor are drawn, which limits the capture to this scene.
    Scene->Capture->PrimitiveRenderMode = ESceneCapturePrimitiveRenderMode::UseShowOnlyList;
    Scene->Capture->ShowOnlyActor(Scene->Actor.get());
    Scene->Capture->TextureTarget = UTextureRenderTarget2D::Create(1920, 1080);
    const char* Shapes[] = {"/Engine/BasicShapes/Cube.Cube", "/Engine/BasicShapes/Plane.Plane",
                            "/Engine/BasicShapes/Sphere.Sphere", "/Engine/BasicShapes/Cylinder.Cylinder"};
    const std::shared_ptr<UMaterialInterface> Materials[] = {
        Material("Neon", FLinearColor(0.2f, 0.6f, 1.f), 20), Material("Screen", FLinearColor(1, 0.3f, 0.6f), 3),
        Material("Lit", FLinearColor(0.3f, 0.3f, 0.32f), 1), Material("Translucent", FLinearColor(1, 1, 0.8f), 4)};
    // The pool number picks the shape by P % 4 and the material by P / 3, which gives twelve
    // different pairs: pool 4 is a cube with Screen, pool 8 a cube with Lit. Without bInstanced
    // the loop does not run and Pools stays empty.
    for (int P = 0; P < Pools && bInstanced; ++P) {
        auto* Ism = Scene->Actor->CreateComponent<UInstancedStaticMeshComponent>("Pool");
        Ism->SetupAttachment(Root);
        Ism->SetStaticMesh(Engine::Assets::LoadObject<UStaticMesh>(Shapes[P % 4]));
        Ism->SetMaterial(0, Materials[P / 3 % 4]);
        // Reserves the one float per instance that SetCustomDataValue fills below as slot 0.
        Ism->SetNumCustomDataFloats(1);
        Scene->Pools.push_back(Ism);
    }
    for (int I = 0; I < Count; ++I) {
        if (bInstanced) {
            // Elements are dealt out in turn, so element 25 becomes instance 2 of pool 1. As 4000
            // = 12 x 333 + 4, the first four pools hold 334 instances and the rest 333.
            // InstancedFrameMoving relies on this order.
            auto* Ism = Scene->Pools[size_t(I % Pools)];
            const int32_t Index = Ism->AddInstance(ElementTransform(I, 0));
            Ism->SetCustomDataValue(Index, 0, 0.5f + 0.5f * float(I % 2));
        } else {
            auto* Mesh = Scene->Actor->CreateComponent<UStaticMeshComponent>("Element");
            Mesh->SetupAttachment(Root);
            Mesh->SetStaticMesh(Engine::Assets::LoadObject<UStaticMesh>(Shapes[(I % Pools) % 4]));
            Mesh->SetMaterial(0, Materials[(I % Pools) / 3 % 4]);
            Mesh->SetRelativeTransform(ElementTransform(I, 0));
        }
    }
    // Spreads the lights from X = 200 to 2360 over five Y and three Z positions. Light 7 stands at
    // (830, 0, 0).
    for (int L = 0; L < 25; ++L) {
        auto* Light = Scene->Actor->CreateComponent<UPointLightComponent>("Light");
        Light->SetupAttachment(Root);
        Light->SetRelativeLocation(FVector(200 + L * 90.0, (L % 5 - 2) * 300.0, (L % 3 - 1) * 200.0));
        Light->SetIntensity(300);
        Light->SetAttenuationRadius(1500);
        Light->SetLightColor(FLinearColor(1, 0.5f + 0.02f * float(L), 0.8f));
    }
    return Scene;
}

// Without the flush a timing could end while the GPU is still drawing.
void Frame(FBenchScene& Scene)
{
    Scene.Capture->CaptureScene();
    Engine::Render::FlushRenderingCommands();   // waits for the GPU
}

void InstancedFrame(benchmark::State& State)
{
    auto Scene = MakeScene(true, Elements);
    // An untimed first frame keeps first-use work out of the measurement.
    Frame(*Scene);
    for (auto _ : State) {
        Frame(*Scene);
    }
}

// Every pool gets new transforms every frame (the scene is moving), so all instances upload.
void InstancedFrameMoving(benchmark::State& State)
{
    auto Scene = MakeScene(true, Elements);
    std::vector<FTransform> Transforms;
    double Phase = 0;
    for (auto _ : State) {
        // A step of 0.01 turns every element by 0.4 degrees and shifts its sine, so no frame
        // repeats the last one's transforms.
        Phase += 0.01;
        for (int P = 0; P < Pools; ++P) {
            // Clearing keeps the vector's capacity, so later pools and frames reuse the memory.
            Transforms.clear();
            // Steps through the elements in the order MakeScene added them to this pool, so list
            // position equals instance index and the update can start at 0.
            for (int I = P; I < Elements; I += Pools) {
                Transforms.push_back(ElementTransform(I, Phase));
            }
            Scene->Pools[size_t(P)]->BatchUpdateInstancesTransforms(0, Transforms);
        }
        Frame(*Scene);
    }
}

void OneComponentPerElementFrame(benchmark::State& State)
{
    auto Scene = MakeScene(false, Elements);
    Frame(*Scene);
    for (auto _ : State) {
        Frame(*Scene);
    }
}

void EmptyFrame(benchmark::State& State)
{
    // The pools, lights and capture are still created, but a count of 0 leaves nothing to draw.
    auto Scene = MakeScene(true, 0);
    Frame(*Scene);
    for (auto _ : State) {
        Frame(*Scene);
    }
}

// At least three seconds of measuring per benchmark averages out the variation between frames.
BENCHMARK(InstancedFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(InstancedFrameMoving)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(OneComponentPerElementFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int Argc, char** Argv)
{
    benchmark::Initialize(&Argc, Argv);
    FBenchRenderer Gpu;
    // The scenes create render targets and materials, so without a renderer the program stops
    // before any benchmark runs.
    if (!Gpu.Create(QIV_SHADER_DIR)) {
        return 1;
    }
    std::printf("%s, 1920 x 1080, %d elements in %d pools\n", Gpu.Context->GetRendererName().c_str(), Elements, Pools);
    FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatio("InstancedFrame", "OneComponentPerElementFrame");
    Reporter.PrintRatio("InstancedFrame", "EmptyFrame");
    Reporter.PrintRatio("InstancedFrameMoving", "InstancedFrame");
    benchmark::Shutdown();
    return 0;
}
