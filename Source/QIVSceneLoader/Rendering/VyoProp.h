// The user's 3D object off the game thread: the converted-object cache (key, manifest, mesh
// file, textures) read into one plain record, and the Blender command line that fills the cache.
// Nothing here touches an engine object, so every function may run on a worker.
#pragma once

#include "Engine/Math/Color.h"
#include "Engine/Math/Vector.h"
#include "Engine/Scene/Objects.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// File names inside a cache folder.
inline constexpr const char* PropManifestName = "manifest.json";
inline constexpr const char* PropMeshName = "mesh.qivmesh";

// Largest texture a cache may hand us (each side).
inline constexpr int32_t MaxPropTextureSize = 8192;

// One material of the manifest.
struct FVyoPropMaterial {
    enum ETextureSlot { BaseSlot, RoughSlot, MetalSlot, NormalSlot };
    FLinearColor BaseColor{0.8f, 0.8f, 0.8f, 1.f};   // linear
    float Roughness = 0.5f;
    float Metallic = 0.f;
    std::array<int32_t, 4> Textures{-1, -1, -1, -1};  // index into FVyoPropData::Textures, -1 none
};

// A decoded texture with its whole mip chain (8-bit RGBA, rows top first, level 0 first).
struct FVyoPropTexture {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Kind = 0;                                 // 1 colour (sRGB), 0 data (linear)
    std::vector<std::vector<uint8_t>> Mips;
};

// Everything one load reads from a cache folder; Error is empty on success.
struct FVyoPropData {
    FMeshData MeshDescription;                       // one section per part, slot = part index
    std::vector<int32_t> PartMaterials;              // material index of each part
    std::vector<FVyoPropMaterial> Materials;
    std::vector<FVyoPropTexture> Textures;
    FVector BoundsMin{0, 0, 0};
    FVector BoundsMax{0, 0, 0};
    int32_t TriangleCount = 0;
    float FrontYaw = 0.f;                            // turns the detected front towards +Y
    std::string FrontText = "frente +Y";
    std::string Error;
};

// Reads manifest, textures and mesh of a cache folder. Always returns a record.
std::shared_ptr<FVyoPropData> LoadPropData(const std::string& CacheFolder);

// Reads the bytes of a mesh file into Data (parts, bounds, triangles, front); false with
// Data.Error "malla inválida" or "malla cortada" when the file is not whole.
bool ReadPropMesh(std::span<const uint8_t> Bytes, FVyoPropData& Data);

// Decodes a PNG into Out (level 0 and its mip chain); false when it cannot.
bool DecodePropTexture(const std::string& File, int32_t Kind, FVyoPropTexture& Out);
// Appends the smaller levels to a texture holding only level 0.
void BuildPropMips(FVyoPropTexture& Texture);

// The cache key of a file from its absolute path, size and modification time (seconds since
// 1970, UTC): 16 hex digits of the MD5 of "path|size|%Y.%m.%d-%H.%M.%S".
std::string MakePropCacheKey(std::string_view AbsolutePath, uint64_t Size, int64_t ModifiedUnixSeconds);
// The cache key of an existing file; false when it cannot be read.
bool GetPropCacheKey(const std::string& AbsolutePath, std::string& OutKey);

// Whether a manifest's text marks a finished conversion ("ok": true, letter case ignored).
bool ManifestSaysOk(std::string_view ManifestText);

// The argument vector that runs the converter script on Input into CacheFolder.
std::vector<std::string> BuildBlenderArgs(const std::string& BlenderExe, const std::string& Script,
                                          const std::string& Input, const std::string& CacheFolder);
