// Mesh files and cache folders of converted 3D objects built by the tests, and an actor with a
// scene that shows the object.
#pragma once

#include "ActorFixture.h"
#include "Sandbox.h"
#include "Rendering/VyoProp.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Scene/Assets.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace QivTest {

// One part of a mesh file as the converter writes it.
struct FPropPart {
    int32_t Material = 0;
    std::vector<float> Positions;   // three per vertex
    std::vector<float> Normals;     // three per vertex
    std::vector<uint32_t> Indices;

    uint32_t VertexCount() const { return uint32_t(Positions.size() / 3); }

    void AddVertex(const FVector& P, const FVector& N)
    {
        Positions.insert(Positions.end(), {float(P.X), float(P.Y), float(P.Z)});
        Normals.insert(Normals.end(), {float(N.X), float(N.Y), float(N.Z)});
    }
    // A quad A B C D as the triangles (A, B, C) and (A, C, D), all four corners with normal N.
    void AddQuad(const FVector& A, const FVector& B, const FVector& C, const FVector& D, const FVector& N)
    {
        const uint32_t First = VertexCount();
        for (const FVector* P : {&A, &B, &C, &D}) {
            AddVertex(*P, N);
        }
        Indices.insert(Indices.end(), {First, First + 1, First + 2, First, First + 2, First + 3});
    }
    // The six faces of a box, each facing outward.
    void AddBox(const FVector& Min, const FVector& Max)
    {
        const double X0 = Min.X, Y0 = Min.Y, Z0 = Min.Z, X1 = Max.X, Y1 = Max.Y, Z1 = Max.Z;
        AddQuad({X1, Y0, Z0}, {X1, Y1, Z0}, {X1, Y1, Z1}, {X1, Y0, Z1}, {1, 0, 0});
        AddQuad({X0, Y0, Z0}, {X0, Y0, Z1}, {X0, Y1, Z1}, {X0, Y1, Z0}, {-1, 0, 0});
        AddQuad({X0, Y1, Z0}, {X0, Y1, Z1}, {X1, Y1, Z1}, {X1, Y1, Z0}, {0, 1, 0});
        AddQuad({X0, Y0, Z0}, {X1, Y0, Z0}, {X1, Y0, Z1}, {X0, Y0, Z1}, {0, -1, 0});
        AddQuad({X0, Y0, Z1}, {X1, Y0, Z1}, {X1, Y1, Z1}, {X0, Y1, Z1}, {0, 0, 1});
        AddQuad({X0, Y0, Z0}, {X0, Y1, Z0}, {X1, Y1, Z0}, {X1, Y0, Z0}, {0, 0, -1});
    }
    // Every position and normal with X and Y swapped (and Y mirrored when asked).
    void Transform(bool bSwapXY, bool bMirrorY)
    {
        for (std::vector<float>* V : {&Positions, &Normals}) {
            for (size_t I = 0; I < V->size(); I += 3) {
                if (bMirrorY) {
                    (*V)[I + 1] = -(*V)[I + 1];
                }
                if (bSwapXY) {
                    std::swap((*V)[I], (*V)[I + 1]);
                }
            }
        }
    }
};

template <class T>
void AppendRaw(std::vector<uint8_t>& Out, const T& Value)
{
    const auto* Bytes = reinterpret_cast<const uint8_t*>(&Value);
    Out.insert(Out.end(), Bytes, Bytes + sizeof(T));
}

// The bytes of a mesh file. Tangents are (1, 0, 0, 1), texture coordinates (0, 0).
inline std::vector<uint8_t> MakePropMeshBytes(const std::vector<FPropPart>& Parts, uint32_t Version = 2)
{
    std::vector<uint8_t> Out = {'Q', 'I', 'V', 'M'};
    AppendRaw(Out, Version);
    AppendRaw(Out, uint32_t(Parts.size()));
    for (const FPropPart& Part : Parts) {
        const uint32_t V = Part.VertexCount();
        AppendRaw(Out, Part.Material);
        AppendRaw(Out, V);
        AppendRaw(Out, uint32_t(Part.Indices.size()));
        for (float F : Part.Positions) {
            AppendRaw(Out, F);
        }
        for (float F : Part.Normals) {
            AppendRaw(Out, F);
        }
        for (uint32_t K = 0; K < V; ++K) {
            for (float F : {1.f, 0.f, 0.f, 1.f}) {
                AppendRaw(Out, F);
            }
        }
        for (uint32_t K = 0; K < V * 2; ++K) {
            AppendRaw(Out, 0.f);
        }
        for (uint32_t I : Part.Indices) {
            AppendRaw(Out, I);
        }
    }
    return Out;
}

inline FPropPart BoxPart(const FVector& Min, const FVector& Max, int32_t Material = 0)
{
    FPropPart Part;
    Part.Material = Material;
    Part.AddBox(Min, Max);
    return Part;
}

// A cache folder holding this manifest text and mesh bytes.
inline std::filesystem::path MakeCacheFolder(const std::string& Manifest, const std::vector<uint8_t>& Mesh)
{
    const std::filesystem::path Folder = MakeTempDir("cache");
    Engine::Files::WriteText(Folder / PropManifestName, Manifest);
    Engine::Files::WriteBytes(Folder / PropMeshName, Mesh);
    return Folder;
}

inline const char* PropMaterialAssetPath() { return "/Game/QivMeshes/Props/MS_VyoProp.MS_VyoProp"; }

// The actor with the object's parent material registered and a scene that shows the object.
class PropActorTest : public ActorTest {
protected:
    void SetUp() override
    {
        Engine::Assets::Register(PropMaterialAssetPath(),
                                 std::make_shared<UMaterial>(PropMaterialAssetPath(), FMaterialParameterNames{}));
        ASSERT_FALSE(Actor->Presets.empty());
        Actor->ActivePreset = 0;   // the built-in scene, which shows the object by default
    }

    // Hands the actor a loaded box as if its conversion and load had finished for File.
    void ShowLoadedBox(const FVector& Min, const FVector& Max, const std::string& File = "/objects/box.obj")
    {
        auto Data = std::make_shared<FVyoPropData>();
        ASSERT_TRUE(ReadPropMesh(MakePropMeshBytes({BoxPart(Min, Max)}), *Data));
        Actor->SceneObjects[Actor->GetActivePresetName()] = File;
        Actor->PropSourcePath = File;
        Actor->PropLoadingKey = Actor->PropSourceKey = "0123456789abcdef";
        Actor->FinishPropLoad(Data);
        Actor->bObjVisible = true;
    }

    // Where the object's bounds centre is drawn, in Root's space.
    FVector DrawnCentre() const
    {
        const UStaticMeshComponent& C = *Actor->PropComp;
        const FVector Centre = (Actor->PropBoundsMin + Actor->PropBoundsMax) * 0.5;
        return C.GetRelativeLocation() + C.GetRelativeRotationQuat().RotateVector(Centre * C.GetRelativeScale3D().X);
    }
};

} // namespace QivTest
