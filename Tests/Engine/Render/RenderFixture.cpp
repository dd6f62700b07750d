/*
 * Sets up what the renderer tests draw with: one offscreen context and renderer, small materials,
 * and a scene whose actor holds both the capture and the meshes. A test adds components, calls
 * Render, which captures into the target and copies it to Pixels, and then samples that copy. The
 * sampling and saving methods read Pixels without capturing, so a change to the scene shows after
 * the next Render.
 */
#include "RenderFixture.h"

#include <cstdlib>

namespace RenderTest {

using namespace Engine::Render;

FGpu& Gpu()
{
    // The static pointer runs the lambda once and is not deleted, so no destructor tears the
    // context down at program exit. After a failure Renderer stays null and Error holds the text
    // that REQUIRE_GPU prints.
    static FGpu* Made = [] {
        auto* G = new FGpu();
        FRenderContextOptions Options;
        Options.bOffscreen = true;
        G->Context = FRenderContext::Create(Options, G->Error);
        if (G->Context) {
            G->Renderer = FRenderer::Create(G->Error, QivTest::SourceDir() / "Content" / "Shaders");
            if (G->Renderer) {
                G->Renderer->Install();
            }
        }
        return G;
    }();
    return *Made;
}

std::shared_ptr<UShaderMaterial> MakeMaterial(const std::string& Program, Engine::TCaseMap<float> Scalars,
                                              Engine::TCaseMap<FLinearColor> Vectors)
{
    UShaderMaterial::FDesc Desc;
    Desc.Program = Program;
    Desc.Scalars = std::move(Scalars);
    Desc.Vectors = std::move(Vectors);
    // Declared for every program, so that a test can set "Tex" on an instance by name.
    Desc.Textures = {"Tex"};
    return std::make_shared<UShaderMaterial>("/Test/" + Program, std::move(Desc));
}

std::shared_ptr<UShaderMaterial> MakeMatte(EAlphaMatte Matte)
{
    UShaderMaterial::FDesc Desc;
    Desc.Domain = EMaterialDomain::PostProcess;
    Desc.AlphaMatte = Matte;
    return std::make_shared<UShaderMaterial>("/Test/Matte", std::move(Desc));
}

std::shared_ptr<UMaterialInstanceDynamic> Neon(const FLinearColor& Color, float Power)
{
    // The base is shared by all calls; colour and power go on a fresh instance, so one caller's
    // values don't reach another's.
    static auto Base = MakeMaterial("Neon", {{"Power", 1.f}}, {{"Color", FLinearColor::White}});
    auto Mid = UMaterialInstanceDynamic::Create(Base);
    Mid->SetVectorParameterValue("Color", Color);
    Mid->SetScalarParameterValue("Power", Power);
    return Mid;
}

FScene::FScene(int32_t Width, int32_t Height, ETextureRenderTargetFormat Format)
{
    Actor = std::make_unique<AActor>("Scene");
    Root = Actor->CreateComponent<USceneComponent>("Root");
    Actor->SetRootComponent(Root);
    Capture = Actor->CreateComponent<USceneCaptureComponent2D>("Capture");
    Capture->SetupAttachment(Root);
    Capture->SetRelativeLocation(FVector(-500, 0, 0));
    Capture->FOVAngle = 90.f;
    Capture->CaptureSource = ESceneCaptureSource::SCS_FinalToneCurveHDR;
    Capture->PrimitiveRenderMode = ESceneCapturePrimitiveRenderMode::UseShowOnlyList;
    // Listed before any mesh exists: components added to the actor later are drawn as well.
    Capture->ShowOnlyActor(Actor.get());
    Target = UTextureRenderTarget2D::Create(Width, Height, Format, "Target");
    Capture->TextureTarget = Target;
}

UInstancedStaticMeshComponent* FScene::AddInstanced(const std::shared_ptr<UStaticMesh>& Mesh,
                                                    std::shared_ptr<UMaterialInterface> Material, const std::string& Name)
{
    auto* Ism = Actor->CreateComponent<UInstancedStaticMeshComponent>(Name);
    Ism->SetupAttachment(Root);
    Ism->SetStaticMesh(Mesh);
    Ism->SetMaterial(0, std::move(Material));
    return Ism;
}

UStaticMeshComponent* FScene::AddMesh(const std::shared_ptr<UStaticMesh>& Mesh, std::shared_ptr<UMaterialInterface> Material,
                                      const FVector& Location, const FVector& Scale)
{
    auto* Component = Actor->CreateComponent<UStaticMeshComponent>("Mesh");
    Component->SetupAttachment(Root);
    Component->SetStaticMesh(Mesh);
    // Callers may pass null here to leave slot 0 to the mesh's own material.
    Component->SetMaterial(0, std::move(Material));
    Component->SetRelativeLocation(Location);
    Component->SetRelativeScale3D(Scale);
    return Component;
}

bool FScene::Render()
{
    // If the capture fails the read is skipped and Pixels keeps the previous picture.
    return Capture->CaptureScene() && ReadLinearPixels(Target, Pixels);
}

FLinearColor FScene::AtUV(double U, double V) const
{
    // Truncates to a pixel, then clamps: in 160 columns U 0.5 gives 80, and U 1 gives 160, which
    // becomes 159.
    const int32_t X = std::clamp(int32_t(U * Target->GetSizeX()), 0, Target->GetSizeX() - 1);
    const int32_t Y = std::clamp(int32_t(V * Target->GetSizeY()), 0, Target->GetSizeY() - 1);
    return At(X, Y);
}

double FScene::Coverage(float AlphaAbove) const
{
    // Before the first Render there is nothing to divide by.
    if (Pixels.empty()) {
        return 0;
    }
    size_t Covered = 0;
    for (const FLinearColor& P : Pixels) {
        Covered += P.A > AlphaAbove ? 1 : 0;
    }
    return double(Covered) / double(Pixels.size());
}

std::filesystem::path FScene::SavePng(const std::string& Name) const
{
    // The colour as an opaque picture, and the alpha as grey beside it.
    std::vector<uint8_t> Colour, Alpha;
    // Reads the pixels as one run of floats, four to a pixel from R on, so Pixels must not be
    // empty.
    Engine::Image::LinearToSrgb8(std::span<const float>(&Pixels.front().R, Pixels.size() * 4), Colour, true);
    Alpha.reserve(Pixels.size() * 4);
    for (const FLinearColor& P : Pixels) {
        // Clamped before scaling so the byte can't wrap; adding 0.5 rounds, so alpha 0.5 becomes
        // 128.
        const uint8_t A = uint8_t(std::clamp(P.A, 0.f, 1.f) * 255.f + 0.5f);
        Alpha.insert(Alpha.end(), {A, A, A, 255});
    }
    const auto Folder = QivTest::SandboxRoot() / "pictures";
    std::string Error;
    EXPECT_TRUE(Engine::Image::SavePng(Folder / (Name + ".png"), Colour, Target->GetSizeX(), Target->GetSizeY(),
                                       EImageChannels::RGBA, Error)) << Error;
    EXPECT_TRUE(Engine::Image::SavePng(Folder / (Name + "_alpha.png"), Alpha, Target->GetSizeX(), Target->GetSizeY(),
                                       EImageChannels::RGBA, Error)) << Error;
    return Folder / (Name + ".png");
}

} // namespace RenderTest
