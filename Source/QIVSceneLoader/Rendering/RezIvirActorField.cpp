// Field environment, data side: the scene file's field blocks, the instance files, the layer
// classes and thinning, and the build of the landscape's components.
#include "Rendering/QivField.h"
#include "Scene/QivLog.h"
#include "Scene/QivSceneFile.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Clock.h"
#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Core/Threads.h"
#include "Engine/Math/MathUtility.h"
#include "Engine/Scene/Assets.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

// --- Scene file blocks ---

void LoadFieldLayout(const FJsonObject& Root, const std::string& SceneFilePath, FSceneDefinition& Def)
{
    if (const FJsonObject* Field = Root.TryGetObject("field")) {
        const std::string Dir = Field->GetString("dir");
        if (!Dir.empty()) {
            Def.FieldDir = Engine::Paths::IsAbsolutePathText(Dir) ? Dir : (fs::path(SceneFilePath).parent_path() / Dir).string();
            Def.FieldLayout = Field->GetString("layout", DefaultFieldLayoutName);
            const fs::path Layout = fs::path(Def.FieldDir) / Def.FieldLayout;
            std::error_code Error;
            Def.bHasField = IsFieldRelativeName(Def.FieldLayout) && fs::is_regular_file(Layout, Error);
            if (!Def.bHasField) {
                ENGINE_LOG(LogQivField, Warning, "Campo sin layout: %s", Layout.string().c_str());
            }
        }
    }

    const FJsonObject* Env = Root.TryGetObject("env");
    if (!Env) {
        return;
    }
    Def.bHasEnv = true;
    ReadSceneFloat(*Env, "sunAz", Def.SunAz);
    ReadSceneFloat(*Env, "sunLux", Def.SunLux);
    ReadSceneFloat(*Env, "skyLight", Def.SkyLight);
    ReadSceneFloat(*Env, "exposure", Def.Exposure);
    Def.TreeCenter = ReadSceneVector(*Env, "treeCenter", Def.TreeCenter);
    if (const FJsonArray* Cameras = Env->TryGetArray("cameras")) {
        for (const FJsonValue& Item : *Cameras) {
            const FJsonObject* Object = Item.TryGetObject();
            if (!Object) {
                continue;
            }
            FFieldCamera Camera;
            ReadSceneFloat(*Object, "yaw", Camera.Yaw);
            ReadSceneFloat(*Object, "pitch", Camera.Pitch);
            ReadSceneFloat(*Object, "dist", Camera.Dist);
            ReadSceneFloat(*Object, "fov", Camera.Fov);
            Def.FieldCameras.push_back(Camera);
            Def.FieldCameraTargets.push_back(ReadSceneVector(*Object, "target", Def.Target));
        }
    }
}

bool IsFieldRelativeName(std::string_view Name)
{
    if (Name.empty() || Engine::Paths::IsAbsolutePathText(Name) || Name.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t Start = 0;
    while (Start <= Name.size()) {
        const size_t End = std::min(Name.find_first_of("/\\", Start), Name.size());
        if (Name.substr(Start, End - Start) == "..") {
            return false;
        }
        Start = End + 1;
    }
    return true;
}

std::string FieldMeshPath(std::string_view Name)
{
    const std::string N(Name);
    return Engine::Format("%sSM_%s.SM_%s", FieldMeshFolder, N.c_str(), N.c_str());
}

bool IsFieldMeshName(std::string_view Name)
{
    if (Name.empty()) {
        return false;
    }
    for (const char C : Name) {
        if (C == '/' || C == '\\' || C == '.' || C == ':' || static_cast<unsigned char>(C) < 0x20 || C == 0x7f) {
            return false;
        }
    }
    return true;
}

// --- Instance files ---

namespace {

constexpr size_t FieldHeaderBytes = 16;
constexpr int32_t FieldMinStride = 9;

uint32_t ReadU32LE(const uint8_t* P)
{
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

} // namespace

float FFieldInstances::Value(int32_t Record, int32_t Index) const
{
    const size_t Offset = (size_t(Record) * size_t(Stride) + size_t(Index)) * 4;
    return std::bit_cast<float>(ReadU32LE(Records.data() + Offset));
}

EFieldFileCheck CheckFieldInstances(std::span<const uint8_t> Bytes, FFieldInstances& Out)
{
    if (Bytes.size() < FieldHeaderBytes
        || (std::memcmp(Bytes.data(), "VYOS", 4) != 0 && std::memcmp(Bytes.data(), "QIVS", 4) != 0)) {
        return EFieldFileCheck::Invalid;
    }
    const int32_t Count = std::bit_cast<int32_t>(ReadU32LE(Bytes.data() + 8));
    const int32_t Stride = std::bit_cast<int32_t>(ReadU32LE(Bytes.data() + 12));
    if (Count < 0) {
        return EFieldFileCheck::Invalid;
    }
    if (Stride < FieldMinStride) {
        return EFieldFileCheck::Skipped;
    }
    // Both are below 2^31, so the product of the two and 4 stays below 2^64.
    const uint64_t RecordBytes = uint64_t(Count) * uint64_t(Stride) * 4u;
    if (RecordBytes > Bytes.size() - FieldHeaderBytes) {
        return EFieldFileCheck::Invalid;
    }
    Out.Count = Count;
    Out.Stride = Stride;
    Out.Records = Bytes.subspan(FieldHeaderBytes, size_t(RecordBytes));
    return EFieldFileCheck::Valid;
}

// --- Layer classes and thinning ---

FFieldLayerClass ClassifyFieldLayer(std::string_view LayerName)
{
    auto Has = [LayerName](std::string_view Word) { return Engine::FindIgnoreCase(LayerName, Word) != std::string_view::npos; };
    FFieldLayerClass Class;
    Class.bFar = Has("Far");
    Class.bSunflowers = Engine::StartsWithIgnoreCase(LayerName, "Sunflowers");
    Class.bGroundCover = Has("Grass") || Has("Weeds") || Has("Wildflower");
    Class.bLeaves = Has("Leaves");
    Class.Rule = Class.bFar ? EFieldThinning::Far
        : Class.bSunflowers ? EFieldThinning::Sunflowers
        : Class.bGroundCover ? EFieldThinning::GroundCover
                             : EFieldThinning::None;
    return Class;
}

bool KeepFieldPlant(EFieldThinning Rule, int32_t Detail, double DistanceMetres, float Weight)
{
    if (Detail >= 2) {
        return true;
    }
    const bool bLow = Detail <= 0;
    switch (Rule) {
    case EFieldThinning::Far:
        return bLow ? (DistanceMetres <= 300 && Weight < 0.35f) : (DistanceMetres <= 400 && Weight < 0.5f);
    case EFieldThinning::Sunflowers:
        return bLow ? (DistanceMetres < 100 || Weight < 0.35f) : (DistanceMetres < 130 || Weight < 0.6f);
    case EFieldThinning::GroundCover:
        return bLow ? Weight < 0.5f : Weight < 0.75f;
    case EFieldThinning::None:
        break;
    }
    return true;
}

int32_t FieldVariantIndex(float Value, int32_t Variants)
{
    // Clamped before the conversion, which then needs no saturation: a call less per record.
    return int32_t(FMath::Clamp(std::floor(double(Value) + 0.5), 0.0, double(std::max(Variants - 1, 0))));
}

// --- The landscape build ---

namespace {

// The mesh of a field layer variant or object; none, with "Falta la malla", when it is missing
// or its name would address content outside the field's folder.
std::shared_ptr<UStaticMesh> LoadFieldMesh(std::string_view Name)
{
    const std::string Path = FieldMeshPath(Name);
    std::shared_ptr<UStaticMesh> Mesh;
    if (IsFieldMeshName(Name)) {
        Mesh = Engine::Assets::LoadObject<UStaticMesh>(Path);
    }
    if (!Mesh) {
        ENGINE_LOG(LogQivField, Warning, "Falta la malla %s", Path.c_str());
    }
    return Mesh;
}

// The switch's integer: its leading digits (with a sign), 0 when there are none.
int32_t ParseSwitchInt(const std::string& Text)
{
    int32_t Value = 0;
    const std::string_view T = Engine::TrimView(Text);
    std::from_chars(T.data(), T.data() + T.size(), Value);
    return Value;
}

constexpr int32_t ChunkRecords = 1024;

// Passes over chunks, one after another: the program's worker threads take chunks beside this
// thread, which waits only for chunks already taken. A worker once woken serves every pass after.
class FChunkPasses {
public:
    static constexpr int32_t MaxPasses = 3;

    FChunkPasses() = default;
    ~FChunkPasses() { End(); }
    FChunkPasses(const FChunkPasses&) = delete;
    FChunkPasses& operator=(const FChunkPasses&) = delete;

    // No pass comes after: the woken workers go back to the pool instead of waiting for one, and
    // workers that come late find every chunk taken and leave.
    void End() { Job->bEnded.store(true); }
    // Runs Work(Chunk) for every chunk 0 .. Chunks - 1 (at most MaxPasses passes); returns once
    // all have run. Workers are woken as a pass has chunks for them, and stay for the passes after.
    template <class FWork>
    void Run(int32_t Chunks, const FWork& Work)
    {
        const int32_t P = Job->Published.load();
        FPass& Pass = Job->Passes[P];
        Pass.Chunks = Chunks;
        Pass.Work = &Work;
        Pass.Call = [](const void* W, int32_t Chunk) { (*static_cast<const FWork*>(W))(Chunk); };
        Job->Published.store(P + 1);
        Engine::FTaskPool& Pool = Engine::ThreadPool();
        for (; Helpers < std::min(Chunks - 1, Pool.ThreadCount()); ++Helpers) {
            Pool.Post([Job = Job] { Help(*Job); });
        }
        Take(Pass);
        while (Pass.Done.load() < Chunks) {
            std::this_thread::yield();
        }
    }

private:
    struct FPass {
        std::atomic<int32_t> Next{0}, Done{0};
        int32_t Chunks = 0;   // these three are set before the pass is published
        const void* Work = nullptr;
        void (*Call)(const void*, int32_t) = nullptr;
    };
    struct FJob {
        FPass Passes[MaxPasses];
        std::atomic<int32_t> Published{0};
        std::atomic<bool> bEnded{false};
    };

    static void Take(FPass& Pass)
    {
        for (int32_t Chunk; (Chunk = Pass.Next.fetch_add(1)) < Pass.Chunks;) {
            Pass.Call(Pass.Work, Chunk);
            Pass.Done.fetch_add(1);
        }
    }

    static void Help(FJob& Job)
    {
        for (int32_t P = 0; P < MaxPasses; ++P) {
            while (Job.Published.load() <= P) {
                if (Job.bEnded.load()) {
                    return;
                }
                std::this_thread::yield();
            }
            Take(Job.Passes[P]);
        }
    }

    std::shared_ptr<FJob> Job = std::make_shared<FJob>();
    int32_t Helpers = 0;   // workers woken so far
};

// The floats a record's instance is made of (the first nine), in one copy where the machine's
// byte order is the file's.
void RecordFloats(const FFieldInstances& Instances, int32_t Record, float F[9])
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(F, Instances.Records.data() + size_t(Record) * size_t(Instances.Stride) * 4, 9 * sizeof(float));
    } else {
        for (int32_t K = 0; K < 9; ++K) {
            F[K] = Instances.Value(Record, K);
        }
    }
}

// Where a layer's record goes: the index of its variant's list, or Thinned or Refused.
struct FRecordRule {
    static constexpr int32_t Thinned = -1;   // left out at this detail level
    static constexpr int32_t Refused = -2;   // a location, rotation, scale or variant that is no number

    EFieldThinning Rule = EFieldThinning::None;
    int32_t Detail = 2;
    double TreeX = 0, TreeY = 0;
    int32_t Variants = 1;

    int32_t operator()(const float F[9]) const
    {
        // No infinity or NaN among the first eight: an exponent of all ones in none of them.
        uint32_t Bits[8];
        std::memcpy(Bits, F, sizeof(Bits));
        uint32_t NonFinite = 0;
        for (const uint32_t B : Bits) {
            NonFinite |= uint32_t((B & 0x7f800000u) == 0x7f800000u);
        }
        if (NonFinite) {
            return Refused;
        }
        if (Detail < 2) {
            const double Dx = (double(F[0]) - TreeX) * 0.01;
            const double Dy = (double(F[1]) - TreeY) * 0.01;
            if (!KeepFieldPlant(Rule, Detail, std::sqrt(Dx * Dx + Dy * Dy), F[8])) {
                return Thinned;
            }
        }
        return Variants == 1 ? 0 : FieldVariantIndex(F[7], Variants);
    }
};

struct FLayerBuild {
    std::string Name;
    FFieldLayerClass Class;
    double CullDistance = 0;
    std::string File;
    std::vector<std::string> Variants;
    EFieldFileCheck Check = EFieldFileCheck::Invalid;
    FFieldInstances Instances;
    FRecordRule Records;
    std::vector<std::vector<FTransform>> Lists;   // one per variant
    std::vector<FTransform*> ListData;            // their first instances
    bool bRefused = false;
};

// A run of one layer's records, counted and converted by one thread. Slot is where its counts
// per variant start in the build's slots: first how many of its records go to each list, then
// where in each list its first one goes.
struct FRecordChunk {
    int32_t Layer = 0;
    int32_t Begin = 0, End = 0;
    size_t Slot = 0;
    bool bRefused = false;
};

} // namespace

// Freshly allocated memory costs a page fault per page on first touch: a rebuild writes into the
// memory of the build before it.
struct ARezIvirActor::FFieldBuildBuffers {
    std::vector<std::vector<uint8_t>> Files;   // by layer entry
    std::vector<FRecordChunk> Chunks;
    std::vector<int32_t> Slots;
    std::vector<std::vector<FTransform>> Spare;

    // A list of Size instances from the spare list that fits best: the shortest one at least that
    // long is only cut short; a shorter one is filled anew.
    std::vector<FTransform> TakeList(size_t Size)
    {
        std::vector<FTransform> List;
        if (Size == 0) {
            return List;
        }
        const auto Better = [Size](const std::vector<FTransform>& A, const std::vector<FTransform>& B) {
            const bool bFitsA = A.size() >= Size, bFitsB = B.size() >= Size;
            if (bFitsA != bFitsB) {
                return bFitsA;
            }
            return bFitsA ? A.size() < B.size() : A.capacity() > B.capacity();
        };
        if (!Spare.empty()) {
            auto Best = std::min_element(Spare.begin(), Spare.end(), Better);
            List = std::move(*Best);
            *Best = std::move(Spare.back());
            Spare.pop_back();
            if (List.capacity() < Size) {
                List.clear();   // growing copies nothing old
            }
        }
        List.resize(Size);
        return List;
    }
};

bool ARezIvirActor::BuildFieldLayers(int32_t DefinitionIndex)
{
    if (!FieldBuffers) {
        FieldBuffers = std::make_shared<FFieldBuildBuffers>();
    }
    FFieldBuildBuffers& Buffers = *FieldBuffers;
    // The capture must not keep pointers to the components that go now.
    for (UInstancedStaticMeshComponent* Component : FieldISMs) {
        if (Capture) {
            std::erase(Capture->ShowOnlyComponents, Component);
        }
        if (Component) {
            Buffers.Spare.push_back(Component->TakeInstances());
        }
        DestroyComponent(Component);
    }
    for (UPrimitiveComponent* Component : FieldMeshes) {
        if (Capture) {
            std::erase(Capture->ShowOnlyComponents, Component);
        }
        DestroyComponent(Component);
    }
    FieldISMs.clear();
    FieldMeshes.clear();

    FieldBuiltFor = DefinitionIndex;
    FieldVisibilityState = -1;
    if (DefinitionIndex < 0 || DefinitionIndex >= int32_t(SceneDefinitions.size())) {
        FieldBuffers.reset();   // no field now: its memory goes too
        return false;
    }
    FSceneDefinition& Def = SceneDefinitions[size_t(DefinitionIndex)];

    const double StartSeconds = Engine::Clock::Seconds();
    if (!bFieldSwitchesRead) {
        bFieldSwitchesRead = true;
        bFieldMovable = Engine::CommandLine::HasParam("QivFieldMovable");
        const auto Wpo = Engine::CommandLine::Value("QivFieldWpoDist=");
        // -1 stands for an absent switch; a given value of 0 or below leaves the distance alone.
        FieldWpoDistance = Wpo ? std::max(ParseSwitchInt(*Wpo), 0) : -1;
    }

    const fs::path Dir(Def.FieldDir);
    std::string LayoutText;
    if (!IsFieldRelativeName(Def.FieldLayout) || !Engine::Files::ReadText(Dir / Def.FieldLayout, LayoutText)) {
        ENGINE_LOG(LogQivField, Error, "No se pudo leer el layout del campo en %s", Def.FieldDir.c_str());
        return false;
    }
    FJsonObject Layout;
    std::string ParseError;
    if (!Engine::Json::ParseObject(LayoutText, Layout, ParseError)) {
        return false;
    }

    // The layers' files are read side by side on the worker threads; then the records of every
    // layer are sorted to their lists and converted there, chunk by chunk.
    std::vector<FLayerBuild> Builds;
    if (const FJsonArray* Layers = Layout.TryGetArray("layers")) {
        for (const FJsonValue& Item : *Layers) {
            const FJsonObject* Entry = Item.TryGetObject();
            if (!Entry) {
                continue;
            }
            FLayerBuild& Layer = Builds.emplace_back();
            Layer.Name = Entry->GetString("name");
            Layer.Class = ClassifyFieldLayer(Layer.Name);
            Layer.CullDistance = Entry->GetNumber("cull_distance_cm", 0.0);
            Layer.File = Entry->GetString("file");
            if (const FJsonArray* Names = Entry->TryGetArray("variants")) {
                for (const FJsonValue& Name : *Names) {
                    Layer.Variants.push_back(Name.AsString());
                }
            }
            Layer.Records = {Layer.Class.Rule, FieldDetail, Def.TreeCenter.X, Def.TreeCenter.Y, int32_t(Layer.Variants.size())};
        }
    }
    if (Buffers.Files.size() < Builds.size()) {
        Buffers.Files.resize(Builds.size());
    }
    FChunkPasses Passes;
    Passes.Run(int32_t(Builds.size()), [&](int32_t L) {
        FLayerBuild& Layer = Builds[size_t(L)];
        std::vector<uint8_t>& Bytes = Buffers.Files[size_t(L)];
        Layer.Check = !Layer.Variants.empty() && IsFieldRelativeName(Layer.File) && Engine::Files::ReadBytes(Dir / Layer.File, Bytes)
            ? CheckFieldInstances(Bytes, Layer.Instances)
            : EFieldFileCheck::Invalid;
    });

    // Each chunk counts where its records go; then each list is taken as long as its layer needs
    // and each chunk learns where its first record of each variant goes; then each chunk converts
    // its records into their places.
    std::vector<FRecordChunk>& Chunks = Buffers.Chunks;
    std::vector<int32_t>& Slots = Buffers.Slots;
    Chunks.clear();
    Slots.clear();
    for (size_t L = 0; L < Builds.size(); ++L) {
        const FLayerBuild& Layer = Builds[L];
        const int32_t Count = Layer.Check == EFieldFileCheck::Valid ? Layer.Instances.Count : 0;
        for (int32_t Begin = 0, End = 0; Begin < Count; Begin = End) {
            End = Begin + std::min(ChunkRecords, Count - Begin);
            Chunks.push_back({int32_t(L), Begin, End, Slots.size()});
            Slots.resize(Slots.size() + Layer.Variants.size(), 0);
        }
    }
    const auto Count = [&](int32_t C) {
        FRecordChunk& Chunk = Chunks[size_t(C)];
        const FLayerBuild& Layer = Builds[size_t(Chunk.Layer)];
        // Counted apart from the slots, which neighbouring chunks share cache lines with.
        std::vector<int32_t> Counts(Layer.Variants.size(), 0);
        bool bRefused = false;
        for (int32_t I = Chunk.Begin; I < Chunk.End; ++I) {
            float F[9];
            RecordFloats(Layer.Instances, I, F);
            const int32_t V = Layer.Records(F);
            if (V >= 0) {
                ++Counts[size_t(V)];
            } else {
                bRefused |= V == FRecordRule::Refused;
            }
        }
        std::copy(Counts.begin(), Counts.end(), Slots.begin() + ptrdiff_t(Chunk.Slot));
        Chunk.bRefused = bRefused;
    };
    const auto Place = [&] {
        for (size_t L = 0, C = 0; L < Builds.size(); ++L) {
            FLayerBuild& Layer = Builds[L];
            std::vector<int32_t> Lengths(Layer.Variants.size(), 0);
            for (; C < Chunks.size() && Chunks[C].Layer == int32_t(L); ++C) {
                Layer.bRefused |= Chunks[C].bRefused;
                for (size_t V = 0; V < Lengths.size(); ++V) {
                    Lengths[V] += std::exchange(Slots[Chunks[C].Slot + V], Lengths[V]);
                }
            }
            for (const int32_t Length : Lengths) {
                Layer.Lists.push_back(Buffers.TakeList(size_t(Length)));
                Layer.ListData.push_back(Layer.Lists.back().data());
            }
        }
    };
    const auto Convert = [&](int32_t C) {
        const FRecordChunk& Chunk = Chunks[size_t(C)];
        const FLayerBuild& Layer = Builds[size_t(Chunk.Layer)];
        std::vector<FTransform*> Next(Layer.ListData);
        for (size_t V = 0; V < Next.size(); ++V) {
            Next[V] += Slots[Chunk.Slot + V];
        }
        // Records in a row with one rotation share its quaternion.
        float Last[3] = {NAN, NAN, NAN};
        FQuat Quat = FQuat::Identity;
        for (int32_t I = Chunk.Begin; I < Chunk.End; ++I) {
            float F[9];
            RecordFloats(Layer.Instances, I, F);
            const int32_t V = Layer.Records(F);
            if (V < 0) {
                continue;
            }
            if (std::memcmp(F + 3, Last, sizeof(Last)) != 0) {
                std::memcpy(Last, F + 3, sizeof(Last));
                Quat = FRotator(F[3], F[4], F[5]).Quaternion();
            }
            *Next[size_t(V)]++ = FTransform(Quat, FVector(F[0], F[1], F[2]), FVector(F[6]));
        }
    };
    Passes.Run(int32_t(Chunks.size()), Count);
    Place();
    Passes.Run(int32_t(Chunks.size()), Convert);
    Passes.End();

    int64_t InstanceCount = 0;
    for (FLayerBuild& Layer : Builds) {
        if (Layer.Check == EFieldFileCheck::Invalid) {
            ENGINE_LOG(LogQivField, Warning, "Capa %s: archivo invalido (%s)", Layer.Name.c_str(), Layer.File.c_str());
        }
        if (Layer.Check != EFieldFileCheck::Valid) {
            continue;
        }
        if (Layer.bRefused) {
            // Records with a location, rotation, scale or variant that is no number stay out.
            ENGINE_LOG(LogQivField, Warning, "Capa %s: archivo invalido (%s)", Layer.Name.c_str(), Layer.File.c_str());
        }
        const int32_t VariantCount = int32_t(Layer.Variants.size());
        std::vector<std::vector<FTransform>>& Lists = Layer.Lists;
        for (int32_t V = 0; V < VariantCount; ++V) {
            std::vector<FTransform>& List = Lists[size_t(V)];
            if (List.empty()) {
                continue;
            }
            std::shared_ptr<UStaticMesh> Mesh = LoadFieldMesh(Layer.Variants[size_t(V)]);
            if (!Mesh) {
                continue;
            }
            auto* Component = CreateComponent<UInstancedStaticMeshComponent>(Engine::Format("Field_%s_%d", Layer.Name.c_str(), V));
            const FFieldLayerClass& C = Layer.Class;
            Component->SetMobility(bFieldMovable ? EComponentMobility::Movable : EComponentMobility::Static);
            if (bFieldMovable) {
                Component->SetupAttachment(Root);
            } else if (Root) {
                Component->SetWorldTransform(Root->GetComponentTransform());
            }
            Component->SetStaticMesh(std::move(Mesh));
            Component->SetCollisionEnabled(ECollisionEnabled::NoCollision);
            Component->SetCanEverAffectNavigation(false);
            Component->SetCastShadow(!C.bFar);
            const bool bPlants = C.bSunflowers || C.bGroundCover || C.bLeaves;
            Component->SetAffectDistanceFieldLighting(!bPlants);
            if (bPlants) {
                Component->SetAffectDynamicIndirectLighting(false);
            }
            Component->SetWorldPositionOffsetWritesVelocity(false);
            Component->SetShadowCacheInvalidationBehavior(EShadowCacheInvalidationBehavior::Rigid);
            if (C.bFar) {
                Component->SetWorldPositionOffsetDisableDistance(15000);
            } else if (C.bSunflowers || C.bGroundCover) {
                if (FieldWpoDistance > 0) {
                    Component->SetWorldPositionOffsetDisableDistance(FieldWpoDistance);
                } else if (FieldWpoDistance < 0 && FieldDetail < 2) {
                    Component->SetWorldPositionOffsetDisableDistance(FieldDetail <= 0 ? 5000 : 8000);
                }
            }
            if (C.bGroundCover && Layer.CullDistance > 0) {
                Component->SetCullDistances(FMath::TruncToInt(Layer.CullDistance * 0.8), FMath::TruncToInt(Layer.CullDistance));
            }
            InstanceCount += int64_t(List.size());
            Component->AddInstances(std::move(List));
            FieldISMs.push_back(Component);
        }
        for (std::vector<FTransform>& List : Lists) {
            if (List.capacity() > 0) {
                Buffers.Spare.push_back(std::move(List));
            }
        }
    }

    if (const FJsonArray* Objects = Layout.TryGetArray("objects")) {
        for (const FJsonValue& Item : *Objects) {
            const FJsonObject* Entry = Item.TryGetObject();
            if (!Entry) {
                continue;
            }
            const std::string Name = Entry->GetString("name");
            std::shared_ptr<UStaticMesh> Mesh = LoadFieldMesh(Name);
            if (!Mesh) {
                continue;
            }
            const FVector Rotation = ReadSceneVector(*Entry, "rotation_deg_pyr", FVector(0, 0, 0));
            const FTransform T(FRotator(Rotation.X, Rotation.Y, Rotation.Z), ReadSceneVector(*Entry, "location_cm", FVector(0, 0, 0)),
                               ReadSceneVector(*Entry, "scale", FVector(1, 1, 1)));
            auto* Component = CreateComponent<UStaticMeshComponent>(Engine::Format("FieldObj_%s", Name.c_str()));
            if (bFieldMovable) {
                Component->SetMobility(EComponentMobility::Movable);
                Component->SetupAttachment(Root);
                Component->SetRelativeTransform(T);
            } else {
                Component->SetMobility(EComponentMobility::Static);
                Component->SetWorldTransform(Root ? T * Root->GetComponentTransform() : T);
            }
            Component->SetStaticMesh(std::move(Mesh));
            Component->SetCollisionEnabled(ECollisionEnabled::NoCollision);
            Component->SetCanEverAffectNavigation(false);
            Component->SetCastShadow(!Engine::StartsWithIgnoreCase(Name, "Mountains"));
            FieldMeshes.push_back(Component);
        }
    }

    // The layout's own tree position counts from the next build on (this one thinned around the old one).
    if (const FJsonObject* Env = Layout.TryGetObject("env")) {
        Def.TreeCenter = ReadSceneVector(*Env, "tree_base_cm", Def.TreeCenter);
    }

    if (Capture) {
        for (UPrimitiveComponent* Component : FieldISMs) {
            Capture->ShowOnlyComponent(Component);
        }
        for (UPrimitiveComponent* Component : FieldMeshes) {
            Capture->ShowOnlyComponent(Component);
        }
    }

    ENGINE_LOG(LogQivField, Log, "Campo '%s': %lld instancias en %d ISM + %d objetos (%.2f s)", Def.Name.c_str(),
               static_cast<long long>(InstanceCount), int32_t(FieldISMs.size()), int32_t(FieldMeshes.size()),
               Engine::Clock::Seconds() - StartSeconds);
    return true;
}
