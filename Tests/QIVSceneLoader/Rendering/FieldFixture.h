// A scene actor in a world with a field folder of its own: instance files and layouts written
// from the tests' records, and field definitions that use them.
#pragma once

#include "ActorFixture.h"
#include "Rendering/QivField.h"
#include "SceneFixture.h"
#include "Support/Sandbox.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace QivTest {

// One plant: location, rotation (pitch, yaw, roll), scale, variant, weight.
struct FPlant {
    FVector Location{0, 0, 0};
    FRotator Rotation{0, 0, 0};
    float Scale = 1.f;
    float Variant = 0.f;
    float Weight = 0.f;
};

// The bytes of an instance file: header (magic, 4 unread bytes, N, S) and S floats per plant.
// Count and Stride are what the header says; records are Stride floats long (at most 64, so a
// huge Stride makes a short file).
inline std::vector<uint8_t> InstanceBytes(const std::vector<FPlant>& Plants, const char* Magic = "VYOS", int32_t Stride = 9,
                                          std::optional<int32_t> Count = std::nullopt)
{
    std::vector<uint8_t> Bytes(16);
    std::memcpy(Bytes.data(), Magic, 4);
    std::memcpy(Bytes.data() + 4, "\x7f\x7f\x7f\x7f", 4);   // never read
    const int32_t N = Count.value_or(int32_t(Plants.size()));
    std::memcpy(Bytes.data() + 8, &N, 4);   // the test machines are little-endian, like the files
    std::memcpy(Bytes.data() + 12, &Stride, 4);
    for (const FPlant& P : Plants) {
        std::vector<float> Record = {float(P.Location.X), float(P.Location.Y), float(P.Location.Z), float(P.Rotation.Pitch),
                                     float(P.Rotation.Yaw), float(P.Rotation.Roll), P.Scale, P.Variant, P.Weight};
        Record.resize(size_t(std::clamp(Stride, 0, 64)), 0.f);
        const size_t At = Bytes.size();
        Bytes.resize(At + Record.size() * 4);
        std::memcpy(Bytes.data() + At, Record.data(), Record.size() * 4);
    }
    return Bytes;
}

// Sets the process command line for the life of the object.
class FScopedCommandLine {
public:
    explicit FScopedCommandLine(const std::string& Line) : Saved(Engine::CommandLine::Get()) { Engine::CommandLine::Set(Line); }
    ~FScopedCommandLine() { Engine::CommandLine::Set(Saved); }
    FScopedCommandLine(const FScopedCommandLine&) = delete;
    FScopedCommandLine& operator=(const FScopedCommandLine&) = delete;

private:
    std::string Saved;
};

class FieldTest : public SceneActorTest {
protected:
    std::filesystem::path Dir = MakeTempDir("field");

    void WriteFile(const std::string& Name, const std::vector<uint8_t>& Bytes)
    {
        ASSERT_TRUE(Engine::Files::WriteBytes(Dir / Name, Bytes));
    }
    void WriteLayout(const std::string& Json, const std::string& Name = DefaultFieldLayoutName)
    {
        ASSERT_TRUE(Engine::Files::WriteText(Dir / Name, Json));
    }

    // A definition whose field is the test's folder (and an environment when bEnv); its index.
    int32_t AddFieldScene(bool bEnv = false, std::vector<FSceneControl> Controls = {})
    {
        FSceneDefinition Def;
        Def.Name = "Campo " + std::to_string(Actor->SceneDefinitions.size());
        Def.bHasField = true;
        Def.FieldDir = Dir.string();
        Def.FieldLayout = DefaultFieldLayoutName;
        Def.bHasEnv = bEnv;
        Def.Controls = std::move(Controls);
        return UseScene(std::move(Def));
    }

    FSceneDefinition& Scene(int32_t Index) { return Actor->SceneDefinitions[size_t(Index)]; }

    UInstancedStaticMeshComponent* FieldIsm(const std::string& Name) const
    {
        for (UInstancedStaticMeshComponent* C : Actor->FieldISMs)
            if (C->GetName() == Name)
                return C;
        return nullptr;
    }

    std::vector<std::string> FieldNames() const
    {
        std::vector<std::string> Names;
        for (UInstancedStaticMeshComponent* C : Actor->FieldISMs)
            Names.push_back(C->GetName() + ":" + std::to_string(C->GetInstanceCount()));
        for (UStaticMeshComponent* C : Actor->FieldMeshes)
            Names.push_back(C->GetName());
        return Names;
    }
};

} // namespace QivTest
