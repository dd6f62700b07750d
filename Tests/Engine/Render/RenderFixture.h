// A GL context, the renderer and a small scene to capture, for the renderer tests.
#pragma once

#include "Support/Sandbox.h"

#include "Engine/Image/Image.h"
#include "Engine/Render/Render.h"
#include "Engine/Scene/Actor.h"
#include "Engine/Scene/Assets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace RenderTest {

// One context and renderer for the whole test program (made on first use).
struct FGpu {
    std::unique_ptr<FRenderContext> Context;
    std::unique_ptr<FRenderer> Renderer;
    std::string Error;
};
FGpu& Gpu();

inline std::shared_ptr<UStaticMesh> Shape(const char* Name)
{
    return Engine::Assets::LoadObject<UStaticMesh>(std::string("/Engine/BasicShapes/") + Name + "." + Name);
}

// A surface material of one of the shipped programs, with default values.
std::shared_ptr<UShaderMaterial> MakeMaterial(const std::string& Program, Engine::TCaseMap<float> Scalars = {},
                                              Engine::TCaseMap<FLinearColor> Vectors = {});
std::shared_ptr<UShaderMaterial> MakeMatte(EAlphaMatte Matte);
std::shared_ptr<UMaterialInstanceDynamic> Neon(const FLinearColor& Color, float Power);

// An actor with a capture at (-500, 0, 0) looking along +X (FOV 90, final colour with tone
// curve) into a 160 x 90 target.
struct FScene {
    explicit FScene(int32_t Width = 160, int32_t Height = 90,
                    ETextureRenderTargetFormat Format = ETextureRenderTargetFormat::RTF_RGBA16f);

    UInstancedStaticMeshComponent* AddInstanced(const std::shared_ptr<UStaticMesh>& Mesh,
                                                std::shared_ptr<UMaterialInterface> Material, const std::string& Name = "Ism");
    UStaticMeshComponent* AddMesh(const std::shared_ptr<UStaticMesh>& Mesh, std::shared_ptr<UMaterialInterface> Material,
                                  const FVector& Location, const FVector& Scale = FVector(1, 1, 1));

    // Captures and reads back the whole picture.
    bool Render();
    FLinearColor At(int32_t X, int32_t Y) const { return Pixels[size_t(Y) * size_t(Target->GetSizeX()) + size_t(X)]; }
    FLinearColor AtUV(double U, double V) const;
    double Coverage(float AlphaAbove = 0.5f) const;   // share of pixels with alpha above it
    // Writes the picture (sRGB, alpha kept) into the sandbox and returns the file.
    std::filesystem::path SavePng(const std::string& Name) const;

    std::unique_ptr<AActor> Actor;
    USceneComponent* Root = nullptr;
    USceneCaptureComponent2D* Capture = nullptr;
    std::shared_ptr<UTextureRenderTarget2D> Target;
    std::vector<FLinearColor> Pixels;
};

} // namespace RenderTest

// The tests need a context: Mesa's EGL (llvmpipe) is part of the build machine's packages.
#define REQUIRE_GPU() ASSERT_TRUE(RenderTest::Gpu().Renderer) << RenderTest::Gpu().Error
