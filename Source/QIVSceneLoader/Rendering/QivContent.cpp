#include "Rendering/QivContent.h"

#include "Rendering/QivField.h"

#include "Engine/Scene/Assets.h"

#include <mutex>

void RegisterMesh(const std::string& Path, FMeshData Mesh)
{
    auto Asset = std::make_shared<UStaticMesh>(Path);
    Asset->Mesh = std::move(Mesh);
    Asset->Mesh.ComputeBounds();
    Engine::Assets::Register(Path, std::move(Asset));
}

namespace {

std::shared_ptr<UMaterial> MakeMaterial(const FQivMaterialAsset& Asset)
{
    return std::make_shared<UMaterial>(Asset.Path, Asset.Parameters);
}

} // namespace

const std::vector<FQivMaterialAsset>& GetQivMaterialTable()
{
    // Emissive neon: the cube's beams, the neon pools, rain, particles and lightning.
    const FMaterialParameterNames Neon{{"Power"}, {"Color"}, {}};
    // Screens: colour or texture, hue shift, inherited neon colour and the spread of one picture
    // over all screens of a scene.
    const FMaterialParameterNames Screen{
        {"Power", "UseTex", "TexHue", "InheritColor", "Spread", "SpreadMinZ", "SpreadInvH"},
        {"Color", "SpreadCenter"},
        {"Tex"}};
    static const std::vector<FQivMaterialAsset> Table = {
        {"/Game/QivMeshes/M_QivNeon.M_QivNeon", Neon},
        {"/Game/QivMeshes/M_QivNeonB.M_QivNeonB", Neon},
        {"/Game/QivMeshes/M_QivScreen.M_QivScreen", Screen},
        {"/Game/QivMeshes/M_QivScreenB.M_QivScreenB", Screen},
        {"/Game/QivMeshes/M_QivScreenGlass.M_QivScreenGlass",
         {{"Power", "UseTex", "InheritColor", "Opacity"}, {"Color"}, {"Tex"}}},
        {"/Game/QivMeshes/M_QivBeam.M_QivBeam", {{"Power", "Opacity"}, {"Color"}, {}}},
        {"/Game/QivMeshes/M_QivMetalB.M_QivMetalB", {{"Rim", "Metallic", "Power"}, {"Color"}, {}}},
        {"/Game/QivMeshes/M_QivWetConcreteB.M_QivWetConcreteB", {{"Brightness", "Wetness"}, {}, {}}},
        {"/Game/QivMeshes/M_QivSmokeB.M_QivSmokeB", {{"Opacity", "Power"}, {"Color"}, {}}},
        // Post-process mattes of the output alpha.
        {"/Game/QivMeshes/M_QivAlphaExtract.M_QivAlphaExtract", {}},
        {"/Game/QivMeshes/M_QivAlphaExtractInv.M_QivAlphaExtractInv", {}},
        {"/Game/QivMeshes/M_QivAlphaFix.M_QivAlphaFix", {}},
        {"/Game/QivMeshes/Sunflowers/MS_AlphaOpaque.MS_AlphaOpaque", {}},
        // The field's moon (mode 0 glow, 1 lit, 2 the screen picture) and its clouds.
        {FieldMoonMaterialPath, {{"Mode", "Power"}, {"Color"}, {"SpoutTex"}}},
        {FieldCloudMaterialPath, {{"Cloud_GlobalCoverage", "Cloud_GlobalDensity"}, {}, {}}},
    };
    return Table;
}

void RegisterMissingQivMaterials()
{
    for (const FQivMaterialAsset& Asset : GetQivMaterialTable()) {
        if (!Engine::Assets::Find(Asset.Path)) {
            Engine::Assets::Register(Asset.Path, MakeMaterial(Asset));
        }
    }
}

void RegisterQivContent()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        using namespace Engine::Meshes;
        RegisterQivFieldContent();
        // Simple shapes of about the size of the real props, standing on Z = 0 like them.
        RegisterMesh("/Game/QivMeshes/SM_MH_Body.SM_MH_Body",
                     Merge(MakeBox({-20, -12, 0}, {20, 12, 150}), MakeBox({-8, -8, 150}, {8, 8, 160})));
        FMeshData Head = MakeSphere(16, 12);
        for (FVector& P : Head.Positions) {
            P = FVector(P.X * 0.2, P.Y * 0.24, P.Z * 0.28 + 14);
        }
        RegisterMesh("/Game/QivMeshes/SM_MH_Head.SM_MH_Head", std::move(Head));
        RegisterMesh("/Game/QivMeshes/SM_Beam.SM_Beam", MakeBox({-5, -5, 0}, {5, 5, 100}));
        RegisterMesh("/Game/QivMeshes/SM_Truss.SM_Truss", MakeBox({-15, -15, -50}, {15, 15, 50}));
        RegisterMesh("/Game/QivMeshes/SM_CRT_Case.SM_CRT_Case", MakeBox({-40, -30, -30}, {40, 30, 30}));
        RegisterMesh("/Game/QivMeshes/SM_CRT_Screen.SM_CRT_Screen", MakeBox({-36, 30, -26}, {36, 31, 26}));
        RegisterMesh("/Game/QivMeshes/SM_Tri.SM_Tri", MakeTriPrism(100, 10));
        // A shader material the renderer's library registered under the same path is kept.
        RegisterMissingQivMaterials();
    });
}
