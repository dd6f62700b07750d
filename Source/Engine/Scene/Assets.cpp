/*
 * Maps paths to shared content objects in one registry for the whole process, created with the
 * basic shapes on first use. Register, Unregister and Find each hold its mutex for their map
 * access. LoadObjectUntyped builds on Find, adds a type check and remembers which paths it has
 * already warned about.
 */
#include "Engine/Scene/Assets.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"

#include <mutex>

namespace Engine::Assets {
namespace {

struct FRegistry {
    std::mutex Mutex;
    TCaseHashMap<std::shared_ptr<UObject>> Objects;
    FCaseHashSet Warned;
};

std::shared_ptr<UObject> MakeEngineMesh(std::string_view Path, FMeshData Mesh)
{
    auto Result = std::make_shared<UStaticMesh>(std::string(Path));
    Result->Mesh = std::move(Mesh);
    // The bounds come from the mesh data, so this has to follow the move.
    Result->Mesh.ComputeBounds();
    return Result;
}

// The static's initializer runs once, even with several threads calling. The registry is never
// deleted, so it can still be used while other static objects are destroyed at exit.
FRegistry& Registry()
{
    static FRegistry* R = [] {
        auto* Made = new FRegistry;
        Made->Objects.emplace("/Engine/BasicShapes/Cube.Cube", MakeEngineMesh("/Engine/BasicShapes/Cube.Cube", Meshes::MakeCube()));
        Made->Objects.emplace("/Engine/BasicShapes/Plane.Plane", MakeEngineMesh("/Engine/BasicShapes/Plane.Plane", Meshes::MakePlane()));
        Made->Objects.emplace("/Engine/BasicShapes/Sphere.Sphere", MakeEngineMesh("/Engine/BasicShapes/Sphere.Sphere", Meshes::MakeSphere()));
        Made->Objects.emplace("/Engine/BasicShapes/Cylinder.Cylinder",
                              MakeEngineMesh("/Engine/BasicShapes/Cylinder.Cylinder", Meshes::MakeCylinder()));
        return Made;
    }();
    return *R;
}

} // namespace

void Register(std::string_view Path, std::shared_ptr<UObject> Object)
{
    FRegistry& R = Registry();
    std::lock_guard Lock(R.Mutex);
    R.Objects[std::string(Path)] = std::move(Object);
    // Forgets the earlier warning, so a later failure on this path is logged again.
    R.Warned.erase(std::string(Path));
}

void Unregister(std::string_view Path)
{
    FRegistry& R = Registry();
    std::lock_guard Lock(R.Mutex);
    R.Objects.erase(std::string(Path));
}

std::shared_ptr<UObject> Find(std::string_view Path)
{
    FRegistry& R = Registry();
    std::lock_guard Lock(R.Mutex);
    auto It = R.Objects.find(std::string(Path));
    return It == R.Objects.end() ? nullptr : It->second;
}

std::shared_ptr<UObject> LoadObjectUntyped(std::string_view Path, bool (*IsType)(const UObject&))
{
    std::shared_ptr<UObject> Found = Find(Path);
    if (Found && IsType(*Found)) {
        return Found;
    }
    FRegistry& R = Registry();
    bool bFirst = false;
    {
        // Find has already released the mutex, which cannot be locked twice by one thread. The
        // logging below happens outside the lock.
        std::lock_guard Lock(R.Mutex);
        bFirst = R.Warned.insert(std::string(Path)).second;
    }
    if (bFirst) {
        ENGINE_LOG(LogTemp, Warning, "Failed to find object '%.*s'%s", int(Path.size()), Path.data(),
                   Found ? " (it has another type)" : "");
    }
    return nullptr;
}

} // namespace Engine::Assets
