// Cost of the outdoor environment in a 1920 x 1080 capture: the sky, the sky with fog and
// clouds, and 6000 swaying plants under it, each beside a frame without it in the same run;
// and the plant program beside the plain lit one on the same instances.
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

// Each case below gets its own scene from MakeScene, draws it once untimed, then times whole
// frames until the GPU has finished them. The cases differ only in which parts MakeScene adds, so
// dividing two frame times shows what the added part costs.
constexpr int Plants = 6000;
// The plant material refers to its parameter collection by this path, and main registers the
// collection under the same one.
constexpr const char* CollectionPath = "/Bench/MPC_Field";

// Actor owns the components; Capture points at one of them and is valid only while Actor lives.
struct FFieldScene {
    std::unique_ptr<AActor> Actor;
    USceneCaptureComponent2D* Capture = nullptr;
};

enum class EParts { Nothing, Sky, SkyFogClouds };

// The capture, sun and sky light are made for every case, so even the empty frame pays for them
// and they do not count towards the difference between cases.
std::unique_ptr<FFieldScene> MakeScene(EParts Parts, bool bPlants, const char* Program = "Plant")
{
    auto Scene = std::make_unique<FFieldScene>();
    Scene->Actor = std::make_unique<AActor>("Field");
    auto* Root = Scene->Actor->CreateComponent<USceneComponent>("Root");
    Scene->Actor->SetRootComponent(Root);
    // Returns the component it was given, so a setter can be chained onto the call.
    auto Attach = [&](auto* Component) {
        Component->SetupAttachment(Root);
        return Component;
    };
    auto* Capture = Attach(Scene->Actor->CreateComponent<USceneCaptureComponent2D>("Capture"));
    Capture->SetRelativeLocation(FVector(-1600, -600, 500));
    Capture->SetRelativeRotation(FRotator(-8, 20, 0));
    Capture->CaptureSource = ESceneCaptureSource::SCS_FinalToneCurveHDR;
    // With the show-only list, the capture draws just the primitives of the actor added on the
    // next line.
    Capture->PrimitiveRenderMode = ESceneCapturePrimitiveRenderMode::UseShowOnlyList;
    Capture->ShowOnlyActor(Scene->Actor.get());
    Capture->TextureTarget = UTextureRenderTarget2D::Create(1920, 1080);
    Scene->Capture = Capture;

    auto* Sun = Attach(Scene->Actor->CreateComponent<UDirectionalLightComponent>("Sun"));
    Sun->SetAtmosphereSunLight(true);
    Sun->SetIntensity(6);
    Sun->SetRelativeRotation(FRotator(-35, 120, 0));
    Attach(Scene->Actor->CreateComponent<USkyLightComponent>("SkyLight"))->SetIntensity(1);
    // The fog and cloud case passes this test too, so it has the sky as well.
    if (Parts != EParts::Nothing) {
        Attach(Scene->Actor->CreateComponent<USkyAtmosphereComponent>("Sky"));
    }
    if (Parts == EParts::SkyFogClouds) {
        Attach(Scene->Actor->CreateComponent<UExponentialHeightFogComponent>("Fog"))->SetFogDensity(0.02f);
        UShaderMaterial::FDesc Cloud;
        Cloud.Domain = EMaterialDomain::Volume;
        Cloud.Scalars = {{"Cloud_GlobalCoverage", 0.35f}, {"Cloud_GlobalDensity", 0.017f}};
        Attach(Scene->Actor->CreateComponent<UVolumetricCloudComponent>("Clouds"))
            ->SetMaterial(std::make_shared<UShaderMaterial>("/Bench/Cloud", std::move(Cloud)));
    }
    if (bPlants) {
        UShaderMaterial::FDesc Desc;
        // Only the program name changes between PlantsFrame and LitPlantsFrame; parameters, mesh
        // and instances stay the same, so their ratio compares the programs alone.
        Desc.Program = Program;
        Desc.Collection = CollectionPath;
        Desc.Scalars = {{"HeadHeight", 30.f}, {"Flower", 1.f}, {"Sway", 8.f}};
        Desc.Vectors = {{"Color", FLinearColor(0.07f, 0.2f, 0.04f, 1)}, {"HeadColor", FLinearColor(0.95f, 0.65f, 0.04f, 1)}};
        auto* Ism = Attach(Scene->Actor->CreateComponent<UInstancedStaticMeshComponent>("Plants"));
        Ism->SetStaticMesh(Engine::Assets::LoadObject<UStaticMesh>("/Engine/BasicShapes/Cylinder.Cylinder"));
        Ism->SetMaterial(0, std::make_shared<UShaderMaterial>("/Bench/Plant", std::move(Desc)));
        // The capture stands about 1,709 units from the centre horizontally and the outermost
        // plant about 4,647, so no plant is farther than roughly 6,400 from it. All of them stay
        // inside this distance and keep swaying; spreading them wider could switch some off and
        // make the frame cheaper.
        Ism->SetWorldPositionOffsetDisableDistance(8000);
        for (int I = 0; I < Plants; ++I) {
            // A spiral: each plant turns about 137.5 degrees from the last, and the square root
            // keeps the density even, since the area covered grows in step with I. Plant 100
            // stands at radius 600, plant 5999 at about 4,647.
            const double A = I * 2.399963, R = 60.0 * std::sqrt(double(I));
            Ism->AddInstance(FTransform(FRotator(0, I * 37.0, 0), FVector(R * std::cos(A), R * std::sin(A), 0), FVector(0.15, 0.15, 1.8)));
        }
    }
    return Scene;
}

// Without the wait, the time would cover handing the frame over but not drawing it.
void Frame(FFieldScene& Scene)
{
    Scene.Capture->CaptureScene();
    Engine::Render::FlushRenderingCommands();   // waits for the GPU
}

void Run(benchmark::State& State, EParts Parts, bool bPlants, const char* Program)
{
    auto Scene = MakeScene(Parts, bPlants, Program);
    // An untimed first frame takes the work done only on first use, so it does not weigh on the
    // measured ones.
    Frame(*Scene);
    for (auto _ : State) {
        Frame(*Scene);
    }
}

// Program matters only when bPlants is set; the cases without plants carry it unused.
struct FCase {
    const char* Name;
    EParts Parts;
    bool bPlants;
    const char* Program;
};
constexpr FCase Cases[] = {{"EmptyFrame", EParts::Nothing, false, "Plant"},     {"SkyFrame", EParts::Sky, false, "Plant"},
                           {"SkyFogCloudsFrame", EParts::SkyFogClouds, false, "Plant"}, {"PlantsFrame", EParts::Nothing, true, "Plant"},
                           {"FieldFrame", EParts::SkyFogClouds, true, "Plant"},  {"LitPlantsFrame", EParts::Nothing, true, "Lit"}};

} // namespace

int main(int Argc, char** Argv)
{
    benchmark::Initialize(&Argc, Argv);
    // The plants' wind and glow, as the field update leaves them.
    Engine::Assets::Register(CollectionPath, std::make_shared<UMaterialParameterCollection>(
                                                 CollectionPath, Engine::TCaseMap<float>{{"Time", 3.f}, {"Wind", 0.42f}, {"Glow", 1.f}},
                                                 Engine::TCaseMap<FLinearColor>{{"WindDir", FLinearColor(0.8f, -0.6f, 0, 0)}}));
    // Declared in main so that it outlives the benchmarks; each scene is destroyed when its Run
    // returns, before the renderer goes.
    FBenchRenderer Gpu;
    if (!Gpu.Create(QIV_SHADER_DIR)) {
        return 1;
    }
    for (const FCase& C : Cases) {
        // C is captured by value, so the lambda does not depend on the loop variable when it runs
        // later.
        benchmark::RegisterBenchmark(C.Name, [C](benchmark::State& State) { Run(State, C.Parts, C.bPlants, C.Program); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
    std::printf("%s, 1920 x 1080, %d plants\n", Gpu.Context->GetRendererName().c_str(), Plants);
    // This reporter stores times under the plain function name. MinTime adds a suffix to the full
    // benchmark name, so a lookup by full name would not find "SkyFrame".
    FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatio("SkyFrame", "EmptyFrame");
    Reporter.PrintRatio("SkyFogCloudsFrame", "EmptyFrame");
    // Both frames contain the plants, so this is the cost of sky, fog and clouds with plants in
    // view.
    Reporter.PrintRatio("FieldFrame", "PlantsFrame");
    Reporter.PrintRatio("PlantsFrame", "LitPlantsFrame");
    benchmark::Shutdown();
    return 0;
}
