// Engine/Scene/Objects: the assets and run-time objects that components refer to: meshes,
// textures, render targets, materials, dynamic material instances and parameter collections.
//
// These are CPU-side records with no GPU state; the renderer reads them and uploads what it
// needs, using each object's Revision to notice changes. Objects are shared: components and
// actors hold std::shared_ptr to them, the asset registry keeps the loaded assets alive.
#pragma once

#include "Engine/Core/Strings.h"
#include "Engine/Math/Color.h"
#include "Engine/Math/Vector.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {
// A process-wide increasing number: every object starts with a fresh one and takes a fresh one
// at each change, so a cache keyed by address never mistakes a new object for a freed one.
inline uint64_t NextRevision()
{
    static std::atomic<uint64_t> Counter{0};
    return ++Counter;
}
} // namespace Engine

// Base of every object: a name (for assets the content path) and a change counter.
class UObject {
public:
    explicit UObject(std::string InName = {}) : Name(std::move(InName)) {}
    virtual ~UObject() = default;
    UObject(const UObject&) = delete;
    UObject& operator=(const UObject&) = delete;

    const std::string& GetName() const { return Name; }
    uint64_t GetRevision() const { return Revision; }
    void MarkChanged() { Revision = Engine::NextRevision(); }   // the renderer rebuilds what it cached

private:
    std::string Name;
    uint64_t Revision = Engine::NextRevision();
};

// A triangle mesh in the engine's units (centimetres), in one or more material sections.
struct FMeshData {
    // A run of Indices drawn with the material of one slot.
    struct FSection {
        uint32_t FirstIndex = 0;
        uint32_t IndexCount = 0;
        int32_t MaterialSlot = 0;
    };

    std::vector<FVector> Positions;
    std::vector<FVector> Normals;    // one per position
    std::vector<float> UVs;          // two per position
    std::vector<float> Tangents;     // none, or four per position: x, y, z and the binormal sign
    std::vector<uint32_t> Indices;   // three per triangle; (B - A) x (C - A) points outward
    std::vector<FSection> Sections;  // none: every index, with slot 0
    FVector BoundsMin{0, 0, 0};
    FVector BoundsMax{0, 0, 0};

    void ComputeBounds();
};

class UMaterialInterface;

class UStaticMesh : public UObject {
public:
    using UObject::UObject;
    FMeshData Mesh;

    // The mesh's own material slots (a component's material on a slot takes precedence).
    struct FStaticMaterial {
        std::string SlotName;
        std::shared_ptr<UMaterialInterface> Material;
    };
    std::vector<FStaticMaterial> StaticMaterials;
};

class UTexture : public UObject {
public:
    using UObject::UObject;
    virtual int32_t GetSizeX() const = 0;
    virtual int32_t GetSizeY() const = 0;
};

// A texture with optional CPU pixels (8-bit RGBA rows, top row first, sRGB unless linear).
class UTexture2D : public UTexture {
public:
    using UTexture::UTexture;
    // A texture of that size (at least 1 x 1) with its pixels cleared to transparent black.
    static std::shared_ptr<UTexture2D> CreateTransient(int32_t SizeX, int32_t SizeY, std::string Name = {});

    int32_t GetSizeX() const override { return SizeX; }
    int32_t GetSizeY() const override { return SizeY; }
    // Replaces the pixels; false (nothing changed) when the byte count is not SizeX x SizeY x 4.
    bool SetPixels(std::vector<uint8_t> Rgba);
    const std::vector<uint8_t>& GetPixels() const { return Pixels; }

    // The smaller levels that follow the pixels, each max(w / 2, 1) x max(h / 2, 1) of the one
    // before, down to 1 x 1 at most; false (nothing changed) when a level has the wrong byte
    // count or there are more levels than that.
    bool SetMips(std::vector<std::vector<uint8_t>> Levels);
    const std::vector<std::vector<uint8_t>>& GetMips() const { return Mips; }

    bool bSRGB = true;

private:
    int32_t SizeX = 0;
    int32_t SizeY = 0;
    std::vector<uint8_t> Pixels;
    std::vector<std::vector<uint8_t>> Mips;
};

enum class ETextureRenderTargetFormat : uint8_t { RTF_RGBA8, RTF_RGBA16f };

// A render target: its size, pixel format and clear colour. The renderer owns the GPU side.
class UTextureRenderTarget2D : public UTexture {
public:
    using UTexture::UTexture;
    // The largest side the renderer gives storage (less where the GL limit is lower).
    static constexpr int32_t MaxSide = 8192;
    // Sizes below 1 become 1.
    static std::shared_ptr<UTextureRenderTarget2D> Create(int32_t SizeX, int32_t SizeY,
        ETextureRenderTargetFormat Format = ETextureRenderTargetFormat::RTF_RGBA16f, std::string Name = {});

    int32_t GetSizeX() const override { return SizeX; }
    int32_t GetSizeY() const override { return SizeY; }
    ETextureRenderTargetFormat GetFormat() const { return Format; }
    void InitCustomFormat(int32_t InSizeX, int32_t InSizeY, ETextureRenderTargetFormat InFormat);
    void ResizeTarget(int32_t InSizeX, int32_t InSizeY);   // sizes below 1 become 1

    FLinearColor ClearColor{0, 0, 0, 0};

private:
    int32_t SizeX = 1;
    int32_t SizeY = 1;
    ETextureRenderTargetFormat Format = ETextureRenderTargetFormat::RTF_RGBA16f;
};

// Names of the parameters a material offers, by kind (names compare without regard to case).
struct FMaterialParameterNames {
    std::vector<std::string> Scalars;
    std::vector<std::string> Vectors;
    std::vector<std::string> Textures;
};

class UMaterialInterface : public UObject {
public:
    using UObject::UObject;
    // The material asset at the root of this one (itself for a material).
    virtual const class UMaterial* GetBaseMaterial() const = 0;
    // Whether the base material has a parameter of that name (any kind).
    bool HasParameter(std::string_view ParamName) const;
};

// A material asset: the content path is its name, the shader is chosen from it by the renderer.
class UMaterial : public UMaterialInterface {
public:
    UMaterial(std::string Path, FMaterialParameterNames InParameters)
        : UMaterialInterface(std::move(Path)), Parameters(std::move(InParameters)) {}
    const UMaterial* GetBaseMaterial() const override { return this; }
    const FMaterialParameterNames& GetParameterNames() const { return Parameters; }

private:
    FMaterialParameterNames Parameters;
};

// Per-object overrides of a parent material's parameters.
class UMaterialInstanceDynamic : public UMaterialInterface {
public:
    // None when Parent is none.
    static std::shared_ptr<UMaterialInstanceDynamic> Create(std::shared_ptr<UMaterialInterface> Parent,
                                                            std::string Name = {});

    const UMaterial* GetBaseMaterial() const override;
    const std::shared_ptr<UMaterialInterface>& GetParent() const { return Parent; }

    // Setting a name the material does not have is stored anyway (the renderer ignores it),
    // as the engine does.
    void SetScalarParameterValue(std::string_view ParamName, float Value);
    void SetVectorParameterValue(std::string_view ParamName, const FLinearColor& Value);
    void SetTextureParameterValue(std::string_view ParamName, std::shared_ptr<UTexture> Value);
    // The value set on this instance, or on a parent instance; false when none was set.
    bool GetScalarParameterValue(std::string_view ParamName, float& Out) const;
    bool GetVectorParameterValue(std::string_view ParamName, FLinearColor& Out) const;
    bool GetTextureParameterValue(std::string_view ParamName, std::shared_ptr<UTexture>& Out) const;

    const Engine::TCaseMap<float>& GetScalars() const { return Scalars; }
    const Engine::TCaseMap<FLinearColor>& GetVectors() const { return Vectors; }
    const Engine::TCaseMap<std::shared_ptr<UTexture>>& GetTextures() const { return Textures; }

private:
    UMaterialInstanceDynamic(std::shared_ptr<UMaterialInterface> InParent, std::string Name)
        : UMaterialInterface(std::move(Name)), Parent(std::move(InParent)) {}

    std::shared_ptr<UMaterialInterface> Parent;
    Engine::TCaseMap<float> Scalars;
    Engine::TCaseMap<FLinearColor> Vectors;
    Engine::TCaseMap<std::shared_ptr<UTexture>> Textures;
};

// Named scalar and vector values shared by many materials. Only declared names can be set.
class UMaterialParameterCollection : public UObject {
public:
    UMaterialParameterCollection(std::string Path, Engine::TCaseMap<float> InScalars,
                                 Engine::TCaseMap<FLinearColor> InVectors)
        : UObject(std::move(Path)), Scalars(std::move(InScalars)), Vectors(std::move(InVectors)) {}

    // False, with a warning, for a name the collection does not declare.
    bool SetScalarParameterValue(std::string_view ParamName, float Value);
    bool SetVectorParameterValue(std::string_view ParamName, const FLinearColor& Value);
    bool GetScalarParameterValue(std::string_view ParamName, float& Out) const;
    bool GetVectorParameterValue(std::string_view ParamName, FLinearColor& Out) const;

private:
    Engine::TCaseMap<float> Scalars;
    Engine::TCaseMap<FLinearColor> Vectors;
};
