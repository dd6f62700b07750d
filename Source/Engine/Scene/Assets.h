// Engine/Scene/Assets: content objects by path ("/Engine/BasicShapes/Cube.Cube",
// "/Game/Folder/Name.Name"), compared without regard to case.
//
// The engine's basic shapes are always there, generated at the engine's sizes (cube of edge 100
// centred, plane 100 x 100 facing +Z, sphere of diameter 100, cylinder of radius 50 and height
// 100). Other content is registered by whoever supplies it. A path that resolves to nothing, or
// to an object of another type, gives none and a warning in LogTemp (once per path until it is
// registered).
#pragma once

#include "Engine/Scene/Objects.h"

#include <memory>
#include <string>
#include <string_view>

namespace Engine::Assets {

// Makes Object available under Path (replacing what was there).
void Register(std::string_view Path, std::shared_ptr<UObject> Object);
void Unregister(std::string_view Path);

// The object under Path, or none (no warning).
std::shared_ptr<UObject> Find(std::string_view Path);

// The object under Path when it has type T; otherwise none and a "failed to find" warning.
std::shared_ptr<UObject> LoadObjectUntyped(std::string_view Path, bool (*IsType)(const UObject&));
template <class T>
std::shared_ptr<T> LoadObject(std::string_view Path)
{
    return std::dynamic_pointer_cast<T>(
        LoadObjectUntyped(Path, [](const UObject& O) { return dynamic_cast<const T*>(&O) != nullptr; }));
}

} // namespace Engine::Assets

namespace Engine::Meshes {

// The engine's basic shapes, generated.
FMeshData MakeCube();       // edge 100, centred on the origin
FMeshData MakePlane();      // 100 x 100 in the XY plane, facing +Z
FMeshData MakeSphere(int32_t Segments = 24, int32_t Rings = 16);      // diameter 100
FMeshData MakeCylinder(int32_t Segments = 24);                         // radius 50, height 100, centred
// A box with its bounds; a triangular prism (triangle in XY with a vertex at +Y, height along Z).
FMeshData MakeBox(const FVector& Min, const FVector& Max);
FMeshData MakeTriPrism(double Size, double Height);
// Several meshes as one.
FMeshData Merge(const FMeshData& A, const FMeshData& B);

} // namespace Engine::Meshes
