// Every shipped scene and every built-in layout drawn by the real renderer at the output size,
// with the content's own materials: the size, a transparent background, geometry on screen, and
// the four alpha mattes doing what each promises. The pictures stay in the test's sandbox
// (QIV_KEEP_TEST_DIR=1 keeps it) for a look.
#include "GpuFixture.h"
#include "Rendering/QivPictures.h"
#include "SceneFixture.h"
#include "Support/Sandbox.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Strings.h"
#include "Engine/Json/Json.h"
#include "Engine/Render/Render.h"
#include "Engine/Scene/Assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The content's shader materials registered for one test, and what was there before put back
// after it (the other tests of this program run on placeholder materials).
class FShippedMaterials {
public:
    FShippedMaterials()
    {
        const fs::path File = QivTest::SourceDir() / "Content/Shaders/Materials.json";
        std::string Text, Error;
        FJsonObject Root;
        if (!Engine::Files::ReadText(File, Text) || !Engine::Json::ParseObject(Text, Root, Error))
            return;
        if (const FJsonArray* Materials = Root.TryGetArray("Materials")) {
            for (const FJsonValue& Item : *Materials) {
                if (const FJsonObject* Object = Item.TryGetObject()) {
                    const std::string Path = Object->GetString("Path");
                    Saved.emplace_back(Path, Engine::Assets::Find(Path));
                }
            }
        }
        bLoaded = Engine::Render::LoadMaterialLibrary(File, Error);
        LoadError = Error;
    }
    ~FShippedMaterials()
    {
        for (const auto& [Path, Object] : Saved) {
            if (Object)
                Engine::Assets::Register(Path, Object);
            else
                Engine::Assets::Unregister(Path);
        }
    }
    bool bLoaded = false;
    std::string LoadError;

private:
    std::vector<std::pair<std::string, std::shared_ptr<UObject>>> Saved;
};

struct FPicture {
    int32_t Width = 0, Height = 0;
    std::vector<FLinearColor> Pixels;

    const FLinearColor& At(double U, double V) const
    {
        const int32_t X = std::clamp(int32_t(U * Width), 0, Width - 1);
        const int32_t Y = std::clamp(int32_t(V * Height), 0, Height - 1);
        return Pixels[size_t(Y) * size_t(Width) + size_t(X)];
    }
    double Share(const std::function<bool(const FLinearColor&)>& Test) const
    {
        const auto Count = std::count_if(Pixels.begin(), Pixels.end(), Test);
        return Pixels.empty() ? 0.0 : double(Count) / double(Pixels.size());
    }
};

float Brightness(const FLinearColor& C)
{
    return std::clamp(std::max({C.R, C.G, C.B}), 0.f, 1.f);
}

class RenderAllScenesTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string Error;
        ASSERT_TRUE(QivTest::InstallGpu(Error)) << Error;
        ASSERT_TRUE(Materials.bLoaded) << Materials.LoadError;
        RegisterQivContent();
        auto Made = std::make_unique<ARezIvirActor>();
        Actor = Made.get();
        World.AddActor(std::move(Made));
        ApplyStartupMap(*Actor);
        Actor->ResetPresets();
        Actor->ScanScenes();   // installs the shipped scenes into the sandboxed data root first
        Actor->bPresetsReady = true;
        Folder = QivTest::MakeTempDir("renders");
    }

    // Selects the preset (and a built-in layout over it), lets the scene settle, draws it.
    FPicture Draw(int32_t Preset, int32_t Layout = -1)
    {
        Actor->SelectPreset(Preset);
        if (Layout >= 0)
            Actor->Layout = Layout;
        for (int32_t Frame = 0; Frame < 60; ++Frame)
            Actor->UpdateScene(1.f / 60.f);
        return Capture();
    }

    FPicture Capture()
    {
        FPicture Out;
        Actor->CaptureOutputFrame();
        Engine::Render::FlushRenderingCommands();
        Out.Width = Actor->CaptureTarget->GetSizeX();
        Out.Height = Actor->CaptureTarget->GetSizeY();
        EXPECT_TRUE(Engine::Render::ReadLinearPixels(Actor->CaptureTarget, Out.Pixels));
        return Out;
    }

    void Save(const std::string& Name)
    {
        std::string Error;
        EXPECT_TRUE(WriteRenderTargetPng(Actor->CaptureTarget, (Folder / (Name + ".png")).string(), false, Error)) << Error;
    }

    int32_t FindPreset(const std::string& Name) const
    {
        for (size_t I = 0; I < Actor->Presets.size(); ++I)
            if (Actor->Presets[I].Name == Name)
                return int32_t(I);
        return -1;
    }

    FShippedMaterials Materials;
    UWorld World;
    ARezIvirActor* Actor = nullptr;
    fs::path Folder;
};

// Size, background and coverage of one picture in the default matte; sky scenes are opaque.
void ExpectPlausible(const FPicture& P, const std::string& Name, bool bOpaqueSky)
{
    EXPECT_EQ(P.Width, 1920) << Name;
    EXPECT_EQ(P.Height, 1080) << Name;
    ASSERT_EQ(P.Pixels.size(), size_t(1920) * 1080) << Name;
    const double Covered = P.Share([](const FLinearColor& C) { return C.A > 0.5f; });
    const double Lit = P.Share([](const FLinearColor& C) { return Brightness(C) > 0.02f; });
    const double Clear = P.Share([](const FLinearColor& C) { return C.A == 0.f; });
    const double ClearButLit = P.Share([](const FLinearColor& C) { return C.A == 0.f && Brightness(C) > 0.f; });
    testing::Test::RecordProperty(Name, Engine::Format("covered %.3f lit %.3f clear %.3f", Covered, Lit, Clear));
    if (bOpaqueSky) {
        EXPECT_EQ(Covered, 1.0) << Name;
    } else {
        EXPECT_GT(Covered, 0.01) << Name << ": hardly anything drawn";
        // The empty background is fully transparent and black.
        EXPECT_GT(Clear, 0.05) << Name << ": no transparent background";
        EXPECT_EQ(ClearButLit, 0.0) << Name << ": transparent pixels with colour";
    }
    EXPECT_GT(Lit, 0.01) << Name << ": a dark picture";
}

TEST_F(RenderAllScenesTest, EveryShippedSceneAndLayoutDraws)
{
    ASSERT_GE(Actor->Presets.size(), 2u);
    ASSERT_EQ(Actor->Presets[0].Layout, 0);
    for (int32_t Layout = 0; Layout <= 4; ++Layout) {
        const FPicture P = Draw(0, Layout);
        const std::string Name = Engine::Format("layout %d", Layout);
        Save(Engine::Format("layout_%d", Layout));
        ExpectPlausible(P, Name, false);
    }
    size_t Scenes = 0;
    for (int32_t Preset = 0; Preset < int32_t(Actor->Presets.size()); ++Preset) {
        if (Actor->Presets[size_t(Preset)].CustomScene < 0)
            continue;
        const std::string Name = Actor->Presets[size_t(Preset)].Name;
        const FPicture P = Draw(Preset);
        Save(Name);
        ExpectPlausible(P, Name, Actor->bSkyAlphaOpaque);
        ++Scenes;
    }
    // Every file of the shipped folder became a scene.
    EXPECT_EQ(Scenes, Engine::Files::FindFilesRecursive((QivTest::SourceDir() / "Content/NonAssets/SeedScenes").string(), "vyoscene").size());
}

// The same frame under each matte: none keeps the coverage, extract takes the brightness,
// inverted is one minus that, fix is the larger of coverage and brightness.
TEST_F(RenderAllScenesTest, AlphaMattesDifferAsEachPromises)
{
    const int32_t Preset = FindPreset("Orvane Pantallas");
    ASSERT_GE(Preset, 0);
    Draw(Preset);
    ASSERT_FALSE(Actor->bSkyAlphaOpaque);
    FPicture Mode[4];
    for (int32_t M = 0; M < 4; ++M) {
        Actor->AlphaMaterialMode = M;
        Mode[M] = Capture();
        Save(Engine::Format("matte_%d", M));
        ASSERT_EQ(Mode[M].Pixels.size(), size_t(1920) * 1080);
    }
    constexpr float Tolerance = 0.01f;
    size_t NoneBelowFix = 0, ExtractBelowFix = 0, Mismatch = 0;
    for (size_t I = 0; I < Mode[0].Pixels.size(); ++I) {
        const FLinearColor& C = Mode[0].Pixels[I];
        const float Coverage = Mode[0].Pixels[I].A;
        const float Bright = Brightness(C);
        const float A1 = Mode[1].Pixels[I].A, A2 = Mode[2].Pixels[I].A, A3 = Mode[3].Pixels[I].A;
        if (std::abs(A1 - Bright) > Tolerance || std::abs(A2 - (1.f - Bright)) > Tolerance ||
            std::abs(A3 - std::max(Coverage, Bright)) > Tolerance)
            ++Mismatch;
        NoneBelowFix += Coverage + Tolerance < A3 ? 1 : 0;       // glow around the geometry
        ExtractBelowFix += Bright + Tolerance < A3 ? 1 : 0;      // dark but covered
    }
    EXPECT_EQ(Mismatch, 0u);
    EXPECT_GT(NoneBelowFix, 0u) << "fix adds nothing to the coverage";
    EXPECT_GT(ExtractBelowFix, 0u) << "fix adds nothing to the brightness";
    // The background: transparent but under the inverted matte.
    EXPECT_EQ(Mode[0].At(0.01, 0.01).A, 0.f);
    EXPECT_EQ(Mode[1].At(0.01, 0.01).A, 0.f);
    EXPECT_EQ(Mode[2].At(0.01, 0.01).A, 1.f);
    EXPECT_EQ(Mode[3].At(0.01, 0.01).A, 0.f);
}

} // namespace
