/*
 * Turns a converted prop's cache folder into an FVyoPropData and computes the key and the Blender
 * command line that go with such a folder. LoadPropData reads the JSON manifest first, then the
 * materials with their PNG textures, then the binary mesh, and hands one shared object through all
 * of these steps. A failed manifest or mesh step puts its message in that object's Error, while a
 * texture that cannot be used just leaves its slot at -1. While the triangles are read, samples of
 * the surface relief are gathered, and from them DetectFront picks the side that is probably the
 * front.
 */
#include "Rendering/VyoProp.h"

#include "Scene/QivLog.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Hash.h"
#include "Engine/Core/Strings.h"
#include "Engine/Image/Image.h"
#include "Engine/Json/Json.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

static_assert(std::endian::native == std::endian::little, "the mesh reader copies little-endian fields as they are");

// Largest manifest and texture file we read whole.
constexpr size_t MaxManifestBytes = size_t(16) << 20;
constexpr size_t MaxTextureFileBytes = size_t(256) << 20;

// Copies the bytes because a field may sit at any offset, where reading through a cast pointer
// would be undefined behaviour. The caller must have checked that sizeof(T) bytes are left.
template <class T>
T ReadField(const uint8_t* At)
{
    T Value;
    std::memcpy(&Value, At, sizeof(T));
    return Value;
}

FVector ReadVector3(const uint8_t* At)
{
    float V[3];
    std::memcpy(V, At, sizeof(V));
    return FVector(V[0], V[1], V[2]);
}

// Area-weighted sums of the triangle centroids facing one way along one axis.
struct FReliefSide {
    int32_t Count = 0;
    // Running sums, so no triangle has to be kept: total area, area times coordinate, and area
    // times coordinate squared.
    double Weight = 0;
    double Sum = 0;
    double SumSquares = 0;

    void Add(double Area, double Coordinate)
    {
        ++Count;
        Weight += Area;
        Sum += Area * Coordinate;
        SumSquares += Area * Coordinate * Coordinate;
    }
    // Weighted standard deviation of the coordinate (never negative; 0 without weight).
    double Deviation() const
    {
        if (Weight <= 0) {
            return 0;
        }
        const double Mean = Sum / Weight;
        // Mean of the squares minus square of the mean. Areas of 1 at coordinates 0 and 2 give
        // Weight 2, Sum 2 and SumSquares 4, so 4/2 - 1 = 1. For a flat side rounding can push the
        // difference just below zero, and without the max the root would be NaN.
        return std::sqrt(std::max(SumSquares / Weight - Mean * Mean, 0.0));
    }
};

// Samples of both horizontal axes, gathered while the triangles are read; coordinates are taken
// from a fixed origin, which leaves the deviations as measured from the bounds centre.
struct FFrontSamples {
    FVector Origin{0, 0, 0};
    FReliefSide Sides[2][2];   // [axis X, Y][facing +, -]

    // A triangle faces one way along an axis when its unit normal's component there is at least
    // 0.7 (compared squared, without the square root). Normal is the sum of its vertex normals.
    void Add(const FVector& A, const FVector& B, const FVector& C, const FVector& Normal)
    {
        const double LengthSquared = Normal.SizeSquared();
        if (!(LengthSquared >= 1e-8)) {   // also a normal that is not a number
            return;
        }
        // 0.49 is 0.7 squared. A normal of (1, 1, 0) has squared length 2 and limit 0.98, so it
        // passes on both axes and the triangle is counted once on each.
        const double Limit = 0.49 * LengthSquared;
        const double Facing[2] = {Normal.X, Normal.Y};
        // Negative means not computed yet: the cross product is worked out for the first axis that
        // passes and reused for the second.
        double Area = -1;
        for (int Axis = 0; Axis < 2; ++Axis) {
            if (!(Facing[Axis] * Facing[Axis] >= Limit)) {
                continue;
            }
            if (Area < 0) {
                Area = 0.5 * FVector::CrossProduct(B - A, C - A).Size();
            }
            const double Coordinate = (Axis == 0 ? A.X + B.X + C.X : A.Y + B.Y + C.Y) / 3.0 - (Axis == 0 ? Origin.X : Origin.Y);
            Sides[Axis][Facing[Axis] > 0 ? 0 : 1].Add(Area, Coordinate);
        }
    }
};

// Looks for a front on props that are thin along one horizontal axis. The side whose surface
// varies more in depth wins; if the depths are too close, the side with clearly more triangles
// wins. When neither test decides, or the prop is not thin, FrontYaw and FrontText keep the values
// they had.
void DetectFront(const FFrontSamples& Samples, FVyoPropData& Data)
{
    const FVector Size = Data.BoundsMax - Data.BoundsMin;
    const double ZLimit = 0.8 * Size.Z;
    int Axis;
    // A prop of 100 x 20 x 60 is thin along Y, since 20 is below 0.6 * 100 = 60 and below 0.8 * 60
    // = 48. The comparisons are strict, so a mesh without vertices, whose size is zero, ends in
    // the return below.
    if (Size.Y < 0.6 * Size.X && Size.Y < ZLimit) {
        Axis = 1;
    } else if (Size.X < 0.6 * Size.Y && Size.X < ZLimit) {
        Axis = 0;
    } else {
        return;
    }
    const FReliefSide& Plus = Samples.Sides[Axis][0];
    const FReliefSide& Minus = Samples.Sides[Axis][1];
    const double ReliefPlus = Plus.Deviation();
    const double ReliefMinus = Minus.Deviation();
    int Sign;   // +1, -1, 0 undecided
    // Needs a clear lead: with 0.5 on the minus side, plus must exceed 1.5 * 0.5 + 0.01 = 0.76.
    // The 0.01 keeps rounding noise between two flat sides from deciding.
    if (ReliefPlus > 1.5 * ReliefMinus + 0.01) {
        Sign = 1;
    } else if (ReliefMinus > 1.5 * ReliefPlus + 0.01) {
        Sign = -1;
    } else if (Plus.Count > 1.3 * Minus.Count) {
        Sign = 1;
    } else if (Minus.Count > 1.3 * Plus.Count) {
        Sign = -1;
    } else {
        return;
    }
    const FReliefSide& Front = Sign > 0 ? Plus : Minus;
    const FReliefSide& Back = Sign > 0 ? Minus : Plus;
    // Yaw by facing: +Y is 0, -Y is 180, +X is 90 and -X is -90.
    Data.FrontYaw = Axis == 1 ? (Sign > 0 ? 0.f : 180.f) : (Sign > 0 ? 90.f : -90.f);
    Data.FrontText = Engine::Format("frente detectado %s%s (relieve %.2f / %.2f cm, %d / %d triángulos)",
                                    Sign > 0 ? "+" : "-", Axis == 1 ? "Y" : "X", Front.Deviation(),
                                    Back.Deviation(), Front.Count, Back.Count);
}

// A file name from the manifest as a path inside the cache folder; refused (false) when it is
// absolute, climbs out with "..", or resolves (through links) to somewhere outside.
bool ResolveCacheFile(const fs::path& Folder, const std::string& Name, fs::path& Out)
{
    const fs::path Relative(Name);
    if (Name.empty() || Relative.has_root_path()) {
        return false;
    }
    // Refuses any ".." part, even in a name such as "a/../b.png" that would end up inside the
    // folder again.
    for (const fs::path& Part : Relative) {
        if (Part == "..") {
            return false;
        }
    }
    std::error_code Error;
    // Both paths are resolved the same way, so links in the folder's own path do not make the
    // comparison below fail. The weak form accepts a file that does not exist; that shows up
    // later, when it is read.
    const fs::path Root = fs::weakly_canonical(Folder, Error);
    if (Error) {
        return false;
    }
    const fs::path Full = fs::weakly_canonical(Folder / Relative, Error);
    if (Error) {
        return false;
    }
    // Compares whole path components, not characters: with root /a/cache, the path /a/cache2/x.png
    // differs at the second component and is refused, although its text begins the same.
    const auto [RootEnd, FullAt] = std::mismatch(Root.begin(), Root.end(), Full.begin(), Full.end());
    if (RootEnd != Root.end()) {
        return false;
    }
    Out = Full;
    return true;
}

// Reads the texture a material key names; its index in Data.Textures, or -1.
int32_t LoadManifestTexture(const FJsonObject& Material, const char* Key, int32_t Kind, const fs::path& Folder,
                            FVyoPropData& Data)
{
    std::string Name;
    if (!Material.TryGetString(Key, Name) || Name.empty()) {
        return -1;
    }
    fs::path File;
    if (!ResolveCacheFile(Folder, Name, File)) {
        ENGINE_LOG(LogVyoProp, Warning, "Textura fuera de la carpeta del objeto, ignorada: %s", Name.c_str());
        return -1;
    }
    FVyoPropTexture Texture;
    if (!DecodePropTexture(File.string(), Kind, Texture)) {
        return -1;
    }
    // Each successful call appends an entry, so a file named by two materials is decoded twice and
    // stored twice.
    Data.Textures.push_back(std::move(Texture));
    return int32_t(Data.Textures.size()) - 1;
}

// An entry that is not an object still yields a default material, so the materials keep the
// positions they have in the manifest.
FVyoPropMaterial ReadMaterial(const FJsonValue& Entry, const fs::path& Folder, FVyoPropData& Data)
{
    FVyoPropMaterial Material;
    const FJsonObject* Object = Entry.TryGetObject();
    if (!Object) {
        return Material;
    }
    if (const FJsonArray* Color = Object->TryGetArray("color"); Color && Color->size() >= 3) {
        double Rgb[3];
        bool bNumbers = true;
        for (size_t C = 0; C < 3; ++C) {
            // Once one component is not a number the rest are not read, so Rgb may be partly unset
            // and must not be used unless bNumbers held to the end. The default colour then stays.
            bNumbers = bNumbers && (*Color)[C].TryGetNumber(Rgb[C]);
        }
        if (bNumbers) {
            Material.BaseColor = FLinearColor(float(Rgb[0]), float(Rgb[1]), float(Rgb[2]), 1.f);
        }
    }
    Material.Roughness = float(Object->GetNumber("roughness", 0.5));
    Material.Metallic = float(Object->GetNumber("metallic", 0.0));
    static constexpr struct {
        const char* Key;
        int32_t Kind;
    } Slots[4] = {{"basecolor", 1}, {"roughnessTex", 0}, {"metallicTex", 0}, {"normal", 0}};
    // The order of Slots fixes which index of Material.Textures holds which map; reordering the
    // table changes that meaning for every reader of the array.
    for (size_t Slot = 0; Slot < 4; ++Slot) {
        Material.Textures[Slot] = LoadManifestTexture(*Object, Slots[Slot].Key, Slots[Slot].Kind, Folder, Data);
    }
    return Material;
}

// The time is written in UTC, so the text, and the cache key built from it, does not change with
// the machine's time zone. Zero gives "1970.01.01-00.00.00".
std::string FormatModifiedTime(int64_t UnixSeconds)
{
    const std::time_t Time = static_cast<std::time_t>(UnixSeconds);
    std::tm Parts{};
    if (!gmtime_r(&Time, &Parts)) {
        return "0000.00.00-00.00.00";
    }
    return Engine::Format("%04d.%02d.%02d-%02d.%02d.%02d", Parts.tm_year + 1900, Parts.tm_mon + 1, Parts.tm_mday,
                          Parts.tm_hour, Parts.tm_min, Parts.tm_sec);
}

} // namespace

// Layout: "QIVM", version and part count (12 bytes), then the parts. Each part has a material
// index, vertex count V and index count I, followed by 12V bytes of positions, 12V of normals, 16V
// of tangents, 8V of texture coordinates and 4I of indices. Data should be new, because the arrays
// are appended to. On failure Error is set and the mesh arrays are untouched, as all checks come
// before the filling.
bool ReadPropMesh(std::span<const uint8_t> Bytes, FVyoPropData& Data)
{
    const uint64_t Size = Bytes.size();
    if (Size < 12 || std::memcmp(Bytes.data(), "QIVM", 4) != 0) {
        Data.Error = "malla inválida";
        return false;
    }
    const uint8_t* File = Bytes.data();
    const uint32_t Version = ReadField<uint32_t>(File + 4);
    const uint32_t PartCount = ReadField<uint32_t>(File + 8);
    const bool bSwapWinding = Version < 2;

    // First the part headers alone: every size is checked against what is left before anything
    // is read or reserved, and the totals let every array be sized once.
    uint64_t TotalVertices = 0;
    uint64_t TotalIndices = 0;
    for (uint64_t Part = 0, At = 12; Part < PartCount; ++Part) {
        // At never passes Size, because each step forward was checked against the bytes left, so
        // this unsigned subtraction cannot wrap.
        if (Size - At < 12) {
            Data.Error = "malla cortada";
            return false;
        }
        const uint64_t V = ReadField<uint32_t>(File + At + 4);
        const uint64_t I = ReadField<uint32_t>(File + At + 8);
        const uint64_t PartBytes = 12 + 48 * V + 4 * I;
        if (PartBytes > Size - At) {
            Data.Error = "malla cortada";
            return false;
        }
        TotalVertices += V;
        // Rounds down to whole triangles: 7 indices count as 6.
        TotalIndices += I / 3 * 3;
        At += PartBytes;
    }
    // Sections and indices are 32-bit, so larger totals would be cut by the casts further down.
    if (TotalVertices > UINT32_MAX || TotalIndices > UINT32_MAX) {
        Data.Error = "malla inválida";
        return false;
    }

    FMeshData& Mesh = Data.MeshDescription;
    Mesh.Positions.reserve(TotalVertices);
    Mesh.Normals.reserve(TotalVertices);
    Mesh.Tangents.reserve(TotalVertices * 4);
    Mesh.UVs.reserve(TotalVertices * 2);
    Mesh.Indices.reserve(TotalIndices);
    // PartCount can be reserved by now: the first pass found at least 12 bytes in the file for
    // every part.
    Mesh.Sections.reserve(PartCount);
    Data.PartMaterials.reserve(PartCount);
    // Bounds as the file's floats; the first position also serves as the samples' origin.
    FFrontSamples Samples;
    float Low[3] = {0, 0, 0};
    float High[3] = {0, 0, 0};
    bool bHaveBounds = false;
    uint64_t At = 12;
    // Second pass over the same headers. It reads without bounds checks because the first pass
    // proved that every part fits.
    for (uint32_t Part = 0; Part < PartCount; ++Part) {
        const int32_t MaterialIndex = ReadField<int32_t>(File + At);
        const uint64_t V = ReadField<uint32_t>(File + At + 4);
        const uint64_t I = ReadField<uint32_t>(File + At + 8);
        const uint64_t PartBytes = 12 + 48 * V + 4 * I;
        const uint64_t Base = Mesh.Positions.size();
        const uint8_t* Positions = File + At + 12;
        const uint8_t* Normals = Positions + 12 * V;
        const uint8_t* Tangents = Positions + 24 * V;
        const uint8_t* UVs = Positions + 40 * V;
        const uint8_t* Indices = Positions + 48 * V;

        Data.PartMaterials.push_back(MaterialIndex);
        for (uint64_t K = 0; K < V; ++K) {
            float P[3];
            std::memcpy(P, Positions + 12 * K, sizeof(P));
            Mesh.Positions.emplace_back(P[0], P[1], P[2]);
            Mesh.Normals.push_back(ReadVector3(Normals + 12 * K));
            if (!bHaveBounds) {
                std::copy(P, P + 3, Low);
                std::copy(P, P + 3, High);
                Samples.Origin = Mesh.Positions.back();
                bHaveBounds = true;
            }
            for (int C = 0; C < 3; ++C) {
                Low[C] = P[C] < Low[C] ? P[C] : Low[C];
                High[C] = P[C] > High[C] ? P[C] : High[C];
            }
        }
        // Tangents and texture coordinates are float arrays already; only w becomes a sign. A part
        // without vertices copies nothing (the arrays may still have no storage at all).
        if (V > 0) {
            Mesh.Tangents.resize((Base + V) * 4);
            float* Tangent = Mesh.Tangents.data() + Base * 4;
            std::memcpy(Tangent, Tangents, size_t(16 * V));
            for (uint64_t K = 0; K < V; ++K) {
                // Zero counts as positive, so w is always exactly 1 or -1.
                Tangent[4 * K + 3] = Tangent[4 * K + 3] < 0 ? -1.f : 1.f;
            }
            Mesh.UVs.resize((Base + V) * 2);
            std::memcpy(Mesh.UVs.data() + Base * 2, UVs, size_t(8 * V));
        }

        FMeshData::FSection Section;
        Section.FirstIndex = uint32_t(Mesh.Indices.size());
        // The slot is the part's number, which is also its position in PartMaterials; the file's
        // own material index is stored there.
        Section.MaterialSlot = int32_t(Part);
        // Makes room for every triangle, then writes through Out. Nothing else may grow Indices
        // until the loop ends, or Out would dangle.
        Mesh.Indices.resize(Mesh.Indices.size() + I / 3 * 3);
        uint32_t* Out = Mesh.Indices.data() + Section.FirstIndex;
        for (uint64_t K = 0; K + 3 <= I; K += 3) {
            uint32_t Triangle[3];
            std::memcpy(Triangle, Indices + 4 * K, sizeof(Triangle));
            // Indices are relative to the part. A triangle pointing past its V vertices is dropped
            // whole, so the others stay aligned in threes.
            if (Triangle[0] >= V || Triangle[1] >= V || Triangle[2] >= V) {
                continue;
            }
            const uint32_t GA = uint32_t(Base + Triangle[0]), GB = uint32_t(Base + Triangle[1]),
                           GC = uint32_t(Base + Triangle[2]);
            *Out++ = GA;
            *Out++ = bSwapWinding ? GC : GB;
            *Out++ = bSwapWinding ? GB : GC;
            ++Data.TriangleCount;

            // Takes the corners in file order even when the winding is swapped: area and centroid
            // do not depend on it, and the facing comes from the vertex normals.
            Samples.Add(Mesh.Positions[GA], Mesh.Positions[GB], Mesh.Positions[GC],
                        Mesh.Normals[GA] + Mesh.Normals[GB] + Mesh.Normals[GC]);
        }
        // Cuts off the room left by dropped triangles. A section that ends up empty is still
        // added, which keeps sections and parts matched one to one.
        Mesh.Indices.resize(size_t(Out - Mesh.Indices.data()));
        Section.IndexCount = uint32_t(Mesh.Indices.size()) - Section.FirstIndex;
        Mesh.Sections.push_back(Section);
        At += PartBytes;
    }
    Data.BoundsMin = Mesh.BoundsMin = FVector(Low[0], Low[1], Low[2]);
    Data.BoundsMax = Mesh.BoundsMax = FVector(High[0], High[1], High[2]);
    DetectFront(Samples, Data);
    return true;
}

// Never returns null; callers have to look at Error to learn whether the load worked.
std::shared_ptr<FVyoPropData> LoadPropData(const std::string& CacheFolder)
{
    auto Data = std::make_shared<FVyoPropData>();
    const fs::path Folder(CacheFolder);

    std::string Text;
    std::string ParseError;
    FJsonObject Manifest;
    if (!Engine::Files::ReadText(Folder / PropManifestName, Text, nullptr, MaxManifestBytes) ||
        !Engine::Json::ParseObject(Text, Manifest, ParseError)) {
        Data->Error = "no hay manifiesto";
        return Data;
    }
    if (!Manifest.GetBool("ok")) {
        // The converter's own message is preferred, with a general one when it left none.
        Data->Error = Manifest.GetString("error");
        if (Data->Error.empty()) {
            Data->Error = "la conversión falló";
        }
        return Data;
    }
    if (const FJsonArray* Materials = Manifest.TryGetArray("materials")) {
        for (const FJsonValue& Entry : *Materials) {
            Data->Materials.push_back(ReadMaterial(Entry, Folder, *Data));
        }
    }

    std::vector<uint8_t> Bytes;
    if (!Engine::Files::ReadBytes(Folder / PropMeshName, Bytes)) {
        Data->Error = "malla inválida";
        return Data;
    }
    // The result can be ignored here, since a failure has already written Error into the same
    // object.
    ReadPropMesh(Bytes, *Data);
    return Data;
}

bool DecodePropTexture(const std::string& File, int32_t Kind, FVyoPropTexture& Out)
{
    std::vector<uint8_t> Bytes;
    std::string Error;
    FImage Image;
    // The byte limit on the file bounds the compressed data, these limits the decoded picture; a
    // small PNG can unpack to a very large one.
    const FImageLimits Limits{MaxPropTextureSize, MaxPropTextureSize, uint64_t(MaxPropTextureSize) * MaxPropTextureSize};
    if (!Engine::Files::ReadBytes(File, Bytes, &Error, MaxTextureFileBytes) ||
        !Engine::Image::DecodePng(Bytes, Image, Error, Limits)) {
        ENGINE_LOG(LogVyoProp, Warning, "Textura ignorada (%s): %s", File.c_str(), Error.c_str());
        return false;
    }
    // Out is not touched until decoding has succeeded. Size and level 0 must be in place before
    // BuildPropMips, which derives the rest from them.
    Out.Width = Image.Width;
    Out.Height = Image.Height;
    Out.Kind = Kind;
    Out.Mips.clear();
    Out.Mips.push_back(std::move(Image.Pixels));
    BuildPropMips(Out);
    return true;
}

// Appends halved levels down to 1 x 1, so 5 x 3 is followed by 2 x 1 and 1 x 1. Expects Mips to
// hold just the full image, with four bytes per pixel. Every channel is averaged alike, whatever
// the Kind.
void BuildPropMips(FVyoPropTexture& Texture)
{
    if (Texture.Mips.empty()) {
        return;
    }
    size_t W = size_t(std::max(Texture.Width, 1));
    size_t H = size_t(std::max(Texture.Height, 1));
    while (W > 1 || H > 1) {
        // Refers into Mips, so it must not be used after the push_back below, which may move the
        // elements.
        const std::vector<uint8_t>& Source = Texture.Mips.back();
        const size_t NW = std::max<size_t>(W / 2, 1);
        const size_t NH = std::max<size_t>(H / 2, 1);
        std::vector<uint8_t> Level(NW * NH * 4);
        for (size_t Y = 0; Y < NH; ++Y) {
            const uint8_t* Row0 = Source.data() + std::min(2 * Y, H - 1) * W * 4;
            const uint8_t* Row1 = Source.data() + std::min(2 * Y + 1, H - 1) * W * 4;
            for (size_t X = 0; X < NW; ++X) {
                const size_t C0 = std::min(2 * X, W - 1) * 4;
                // The clamp matters when a side is already 1 pixel: the second sample then repeats
                // the first instead of reading past the row. With an odd width above 1 the last
                // column is not sampled.
                const size_t C1 = std::min(2 * X + 1, W - 1) * 4;
                uint8_t* To = Level.data() + (Y * NW + X) * 4;
                for (size_t Channel = 0; Channel < 4; ++Channel) {
                    const unsigned Sum = Row0[C0 + Channel] + Row0[C1 + Channel] + Row1[C0 + Channel] + Row1[C1 + Channel];
                    // The 2 rounds to nearest: 10, 11, 11, 11 sum to 43, and 45 / 4 gives 11 where
                    // 43 / 4 would give 10.
                    To[Channel] = uint8_t((Sum + 2) / 4);
                }
            }
        }
        Texture.Mips.push_back(std::move(Level));
        W = NW;
        H = NH;
    }
}

// The key depends on path, size and time, so a changed source file gets a new one. Any change to
// this text or to the length kept gives every file a different key, and existing entries are no
// longer found.
std::string MakePropCacheKey(std::string_view AbsolutePath, uint64_t Size, int64_t ModifiedUnixSeconds)
{
    // The path goes in as it is: on Linux two names that differ in case or accents are two files.
    const std::string Text =
        std::string(AbsolutePath) + "|" + std::to_string(Size) + "|" + FormatModifiedTime(ModifiedUnixSeconds);
    return Engine::Hash::Md5Hex(Text).substr(0, 16);
}

bool GetPropCacheKey(const std::string& AbsolutePath, std::string& OutKey)
{
    std::error_code Error;
    const uint64_t Size = fs::file_size(AbsolutePath, Error);
    if (Error) {
        return false;
    }
    const fs::file_time_type Modified = fs::last_write_time(AbsolutePath, Error);
    if (Error) {
        return false;
    }
    // The file clock's epoch is up to the library, so the time is converted to the system clock
    // before seconds are counted. Floor rounds towards the past, also before 1970.
    const auto Seconds = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(Modified));
    OutKey = MakePropCacheKey(AbsolutePath, Size, Seconds.time_since_epoch().count());
    return true;
}

// A plain text search without parsing: letter case is ignored, but the single space after the
// colon has to be there.
bool ManifestSaysOk(std::string_view ManifestText)
{
    return Engine::FindIgnoreCase(ManifestText, "\"ok\": true") != std::string_view::npos;
}

// One element per argument, starting with the program itself, so paths with spaces need no
// quoting. Blender stops reading options at "--"; what follows is left for the script.
std::vector<std::string> BuildBlenderArgs(const std::string& BlenderExe, const std::string& Script,
                                          const std::string& Input, const std::string& CacheFolder)
{
    const std::string Extension = fs::path(Input).extension().string();
    // Blender handles its arguments in order, so --disable-autoexec has to stand before Input, and
    // Input before --python for the script to find the scene loaded. "Chair.BLEND" takes this
    // branch too.
    if (Engine::EqualsIgnoreCase(Extension, ".blend")) {
        // Blender opens the file itself; its embedded scripts and drivers must not run.
        return {BlenderExe, "-b", "--disable-autoexec", Input, "--python", Script, "--", Input, CacheFolder};
    }
    return {BlenderExe, "-b", "--factory-startup", "--python", Script, "--", Input, CacheFolder};
}
