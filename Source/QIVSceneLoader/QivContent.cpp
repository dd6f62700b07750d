/*
 * Builds simple box, sphere and prism meshes in memory and registers them under fixed content
 * paths, after the field's own content.
 */
#include "QivContent.h"

#include "QivField.h"

#include "Engine/Scene/Assets.h"

#include <mutex>

namespace {

void RegisterMesh(const char* Path, FMeshData Mesh)
{
    auto Asset = std::make_shared<UStaticMesh>(Path);
    Asset->Mesh = std::move(Mesh);
    Asset->Mesh.ComputeBounds();
    Engine::Assets::Register(Path, std::move(Asset));
}

} // namespace

void RegisterQivContent()
{
    static std::once_flag Once;
    // Concurrent callers wait here until the registration has finished; if it throws, the next
    // call runs it again.
    std::call_once(Once, [] {
        using namespace Engine::Meshes;
        RegisterQivFieldContent();
        // Simple shapes of about the size of the real props, standing on Z = 0 like them.
        RegisterMesh("/Game/QivMeshes/SM_MH_Body.SM_MH_Body",
                     Merge(MakeBox({-20, -12, 0}, {20, 12, 150}), MakeBox({-8, -8, 150}, {8, 8, 160})));
        FMeshData Head = MakeSphere(16, 12);
        // Vertices are reshaped before RegisterMesh computes the bounds; Z = -50 lands on 0 (-50 *
        // 0.28 + 14) and Z = 50 on 28.
        for (FVector& P : Head.Positions) {
            P = FVector(P.X * 0.2, P.Y * 0.24, P.Z * 0.28 + 14);
        }
        RegisterMesh("/Game/QivMeshes/SM_MH_Head.SM_MH_Head", std::move(Head));
        RegisterMesh("/Game/QivMeshes/SM_Beam.SM_Beam", MakeBox({-5, -5, 0}, {5, 5, 100}));
        RegisterMesh("/Game/QivMeshes/SM_Truss.SM_Truss", MakeBox({-15, -15, -50}, {15, 15, 50}));
        RegisterMesh("/Game/QivMeshes/SM_CRT_Case.SM_CRT_Case", MakeBox({-40, -30, -30}, {40, 30, 30}));
        // Starts at Y = 30, the case's face, and leaves a border of 4 around it.
        RegisterMesh("/Game/QivMeshes/SM_CRT_Screen.SM_CRT_Screen", MakeBox({-36, 30, -26}, {36, 31, 26}));
        RegisterMesh("/Game/QivMeshes/SM_Tri.SM_Tri", MakeTriPrism(100, 10));
    });
}
