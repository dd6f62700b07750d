// Content of the field environment made in code: stand-in meshes for the plants and scenery
// objects of the shipped field and the field parameter collection, under the content paths the
// field refers to. The moon and cloud materials are in the content's material table.
#include "Rendering/QivContent.h"
#include "Rendering/QivField.h"

#include "Engine/Core/Strings.h"
#include "Engine/Math/Transform.h"
#include "Engine/Scene/Assets.h"

#include <cmath>
#include <memory>

namespace {

using namespace Engine::Meshes;

// The mesh with every vertex moved by T (normals turned and renormalised for the scale).
FMeshData Placed(FMeshData Mesh, const FTransform& T)
{
    for (FVector& P : Mesh.Positions) {
        P = T.TransformPosition(P);
    }
    const FVector Scale = T.GetScale3D();
    for (FVector& N : Mesh.Normals) {
        N = T.TransformVectorNoScale(FVector(N.X / Scale.X, N.Y / Scale.Y, N.Z / Scale.Z)).GetSafeNormal();
    }
    Mesh.ComputeBounds();
    return Mesh;
}

FTransform At(const FVector& Location, const FVector& Scale = FVector(1, 1, 1), const FRotator& Rotation = FRotator(0, 0, 0))
{
    return FTransform(Rotation, Location, Scale);
}

// A sunflower about 1.8 m tall: a stem, two leaves and a head facing +X.
FMeshData MakeSunflower(double Height, double HeadRadius)
{
    FMeshData M = MakeBox({-2, -2, 0}, {2, 2, Height});
    M = Merge(M, MakeBox({-1, -22, Height * 0.45}, {1, 22, Height * 0.45 + 6}));
    const double HeadScale = HeadRadius / 50.0;
    M = Merge(M, Placed(MakeCylinder(20), At({4, 0, Height}, {HeadScale, HeadScale, 0.07}, FRotator(90, 0, 0))));
    return M;
}

// Three crossed blades. A blade is one upright quad: plants are drawn from both sides, and the
// edges of a blade a centimetre thick are thinner than a pixel from anywhere in the field
// (a quad is a sixth of a box's vertices, and ground cover is most of the field).
FMeshData MakeTuft(double Height, double Width)
{
    const FMeshData Blade = Placed(MakePlane(), At({0, 0, Height / 2}, {Height / 100, Width / 100, 1}, FRotator(90, 0, 0)));
    FMeshData M;
    for (double Yaw : {0.0, 60.0, 120.0}) {
        M = Merge(M, Placed(Blade, At({0, 0, 0}, {1, 1, 1}, FRotator(0, Yaw, 0))));
    }
    return M;
}

FMeshData MakeWildflower()
{
    return Merge(MakeBox({-0.8, -0.8, 0}, {0.8, 0.8, 45}), Placed(MakeSphere(10, 8), At({0, 0, 47}, FVector(0.1))));
}

// A tree of about 8 m: a trunk and a round crown.
FMeshData MakeTree()
{
    FMeshData M = Placed(MakeCylinder(16), At({0, 0, 250}, {0.9, 0.9, 5}));
    return Merge(M, Placed(MakeSphere(20, 14), At({0, 0, 650}, {7, 7, 5})));
}

// Low hills around the field on a ring of 800 m.
FMeshData MakeMountainRing()
{
    FMeshData M;
    constexpr int32_t Hills = 16;
    for (int32_t I = 0; I < Hills; ++I) {
        const double Angle = 2.0 * 3.14159265358979323846 * I / Hills;
        const double Height = 40 + 25 * std::sin(I * 2.3);
        M = Merge(M, Placed(MakeSphere(16, 10), At({80000 * std::cos(Angle), 80000 * std::sin(Angle), 0}, {240, 240, Height})));
    }
    return M;
}

// Registers the mesh with the field material of that name as its own material, when the
// renderer's material library has it.
void RegisterFieldMesh(const char* Name, FMeshData Mesh, const char* Material)
{
    const std::string Path = FieldMeshPath(Name);
    RegisterMesh(Path, std::move(Mesh));
    const std::string MaterialPath = Engine::Format("%sM_QivField%s.M_QivField%s", FieldMeshFolder, Material, Material);
    auto Found = std::dynamic_pointer_cast<UMaterialInterface>(Engine::Assets::Find(MaterialPath));
    auto Asset = std::dynamic_pointer_cast<UStaticMesh>(Engine::Assets::Find(Path));
    if (Found && Asset) {
        Asset->StaticMaterials.push_back({"Plant", std::move(Found)});
    }
}

} // namespace

void RegisterQivFieldContent()
{
    RegisterFieldMesh("Sunflower_A", MakeSunflower(180, 16), "SunflowerA");
    RegisterFieldMesh("Sunflower_B", MakeSunflower(150, 13), "SunflowerB");
    RegisterFieldMesh("Sunflower_Far", MakeSunflower(170, 18), "SunflowerFar");
    RegisterFieldMesh("Grass_A", MakeTuft(35, 3), "Grass");
    RegisterFieldMesh("Grass_B", MakeTuft(55, 2), "Grass");
    RegisterFieldMesh("Weeds_A", MakeTuft(25, 6), "Weeds");
    RegisterFieldMesh("Wildflower_A", MakeWildflower(), "Wildflower");
    RegisterFieldMesh("Leaves_A", MakeBox({-12, -6, 0}, {12, 6, 0.5}), "Leaves");
    RegisterFieldMesh("Tree_Oak", MakeTree(), "Tree");
    RegisterFieldMesh("Mountains_Ring", MakeMountainRing(), "Mountains");

    Engine::TCaseMap<float> Scalars;
    for (const char* Name : {"Time", "Wind", "Gust", "Follow", "Mode", "Phase", "Window", "Ring", "Glow", "Bloom", "Nod",
                             "ColorAmt", "HueShift", "Sat", "Variation", "GlowPower", "Wire", "WireMode", "WireWidth",
                             "WireGlow", "WireFill", "WireLift", "WireBand", "WireNoise", "WireBandGlow", "PixScale"}) {
        Scalars[Name] = 0.f;
    }
    Engine::TCaseMap<FLinearColor> Vectors;
    for (const char* Name : {"SunDir", "WindDir", "TreeCenter", "ColorB", "WireColor", "WireBandColor", "SweepDir"}) {
        Vectors[Name] = FLinearColor(0, 0, 0, 0);
    }
    Engine::Assets::Register(FieldParameterCollectionPath,
                             std::make_shared<UMaterialParameterCollection>(FieldParameterCollectionPath, std::move(Scalars), std::move(Vectors)));
}
