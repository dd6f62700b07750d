// Scene actor: the instance pools of every shape and role, their reflection pools, the tint and
// texture variants of the role materials, and the dynamic instances of the base materials.
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"
#include "Engine/Math/MathUtility.h"

namespace {

// PoolIndex runs from 0 to PoolCount - 1, so an array of this size has one slot for each pair of
// shape and role.
constexpr int32_t PoolCount = int32_t(EElementShape::Count) * int32_t(EElementRole::Count);
// Shares the TintMIDs map with the keys GetTintMID builds. Those have three comma-separated
// numbers after the bar, so a tint can't produce this key.
constexpr const char* TextureVariantKey = "1|TEX";

// False for an empty Instance too, so one test in EnsureMaterialInstances covers both "not made
// yet" and "made from another base".
bool MadeFrom(const std::shared_ptr<UMaterialInstanceDynamic>& Instance, const std::shared_ptr<UMaterialInterface>& Base)
{
    return Instance && Instance->GetParent() == Base;
}

// Puts Material on slot 0 of every component of the list that exists.
template <class TComponent>
void SetSlotZero(const std::vector<TComponent*>& Components, const std::shared_ptr<UMaterialInstanceDynamic>& Material)
{
    for (TComponent* Component : Components) {
        if (Component) {
            Component->SetMaterial(0, Material);
        }
    }
}

// Sets slot 0 only when the component holds another material.
void SetIfOther(UPrimitiveComponent* Component, const std::shared_ptr<UMaterialInstanceDynamic>& Material)
{
    // An empty Material leaves the slot as it is instead of clearing it.
    if (Component && Material && Component->GetMaterial(0) != Material) {
        Component->SetMaterial(0, Material);
    }
}

} // namespace

// Lays the pools out shape by shape, with the roles of one shape side by side. Both values are
// clamped, so the result is a valid index for arrays of PoolCount entries: shape -3 lands on the
// pools of shape 0.
int32_t ARezIvirActor::PoolIndex(int32_t Shape, int32_t Role)
{
    return FMath::Clamp(Shape, 0, int32_t(EElementShape::Count) - 1) * int32_t(EElementRole::Count)
        + FMath::Clamp(Role, 0, int32_t(EElementRole::Count) - 1);
}

namespace {

// A transient pool component under LayoutPivot: mesh of the unclamped shape, no collision.
UInstancedStaticMeshComponent* MakePoolComponent(ARezIvirActor& Actor, int32_t Shape, bool bCastShadow,
                                                 const std::shared_ptr<UMaterialInstanceDynamic>& Material)
{
    auto* Component = Actor.CreateComponent<UInstancedStaticMeshComponent>(std::string());
    // Shape arrives here unclamped, so it is tested against the mesh list; a value outside the
    // list gives a component without a mesh.
    if (Shape >= 0 && Shape < int32_t(Actor.ShapeMeshes.size())) {
        Component->SetStaticMesh(Actor.ShapeMeshes[size_t(Shape)]);
    }
    Component->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    Component->SetCastShadow(bCastShadow);
    Component->SetupAttachment(Actor.LayoutPivot);
    // With no Material the slot isn't touched, which is how model pools keep the materials of
    // their mesh.
    if (Material) {
        Component->SetMaterial(0, Material);
    }
    return Component;
}

// The entry of (Shape, Role) in a pool array grown to all 66 pools.
UInstancedStaticMeshComponent*& PoolEntry(std::vector<UInstancedStaticMeshComponent*>& Pools, int32_t Shape, int32_t Role)
{
    // The array grows once, to its full size. Later calls don't reallocate it, so the reference
    // returned below stays valid while the caller fills the entry.
    if (int32_t(Pools.size()) < PoolCount) {
        Pools.resize(PoolCount, nullptr);
    }
    return Pools[size_t(ARezIvirActor::PoolIndex(Shape, Role))];
}

} // namespace

// Makes the pool on first request and returns the same component afterwards. Mesh, shadow flag and
// material are chosen only at that first request, from the instances EnsureMaterialInstances
// prepares, so that method has to run earlier for the pool to get its material. Returns null while
// there is no world and the pool doesn't exist.
UInstancedStaticMeshComponent* ARezIvirActor::GetInstanceComponent(int32_t Shape, int32_t Role)
{
    UInstancedStaticMeshComponent*& Entry = PoolEntry(CustomISMs, Shape, Role);
    if (!Entry && GetWorld()) {
        std::shared_ptr<UMaterialInstanceDynamic> Material;
        switch (EElementRole(Role)) {
        case EElementRole::Neon: Material = NeonMID; break;
        case EElementRole::Screen: Material = ScreenMID; break;
        case EElementRole::Solid: Material = SolidMID; break;
        case EElementRole::Beam: Material = BeamMID; break;
        // WetFloorMID stays empty when no WetFloorMaterial is set; the floor then looks like a
        // solid.
        case EElementRole::WetFloor: Material = WetFloorMID ? WetFloorMID : SolidMID; break;
        default: break;   // models keep the mesh's own materials
        }
        const bool bShadow = bShadows && (Role == int32_t(EElementRole::Solid) || Role == int32_t(EElementRole::Model));
        Entry = MakePoolComponent(*this, Shape, bShadow, Material);
    }
    return Entry;
}

// Works like GetInstanceComponent but on ReflISMs, with two material instances of its own, so
// parameters set on reflections don't reach NeonMID or ScreenMID. Every role other than Neon uses
// the screen instance, and these pools cast no shadow.
UInstancedStaticMeshComponent* ARezIvirActor::GetReflectionInstanceComponent(int32_t Shape, int32_t Role)
{
    UInstancedStaticMeshComponent*& Entry = PoolEntry(ReflISMs, Shape, Role);
    if (!Entry && GetWorld()) {
        if (!ReflNeonMID && NeonMaterial) {
            ReflNeonMID = UMaterialInstanceDynamic::Create(NeonMaterial);
        }
        if (!ReflScreenMID && ScreenMaterial) {
            ReflScreenMID = UMaterialInstanceDynamic::Create(ScreenMaterial);
        }
        // Runs whenever a reflection pool is made, so the shared instance picks up the texture
        // current at that moment.
        if (ReflScreenMID) {
            if (std::shared_ptr<UTexture> Texture = GetScreenTexture()) {
                ReflScreenMID->SetTextureParameterValue("Tex", Texture);
            }
        }
        Entry = MakePoolComponent(*this, Shape, false, Role == int32_t(EElementRole::Neon) ? ReflNeonMID : ReflScreenMID);
    }
    return Entry;
}

// Returns one shared instance per role and colour, made on demand. Callers with the same key get
// the same object, so a parameter changed on it shows up for all of them.
std::shared_ptr<UMaterialInstanceDynamic> ARezIvirActor::GetTintMID(int32_t Role, const FLinearColor& Color)
{
    // Colours are equal when they agree to three decimals: R 0.5 and 0.5004 both print as 0.500
    // and share the instance made for whichever came first. Alpha is not part of the key.
    const std::string Key = Engine::Format("%d|%.3f,%.3f,%.3f", Role, Color.R, Color.G, Color.B);
    if (auto Found = FindTintMID(Key)) {
        return Found;
    }
    std::shared_ptr<UMaterialInterface> Base;
    switch (EElementRole(Role)) {
    case EElementRole::Screen: Base = ScreenMaterial; break;
    case EElementRole::Beam: Base = BeamMaterial; break;
    case EElementRole::Solid: Base = SolidMaterial ? SolidMaterial : NeonMaterial; break;
    default: Base = NeonMaterial; break;
    }
    auto Material = UMaterialInstanceDynamic::Create(Base);
    // Nothing is stored on failure, so a later call tries again, for instance once a base material
    // has been set.
    if (!Material) {
        return nullptr;
    }
    Material->SetVectorParameterValue("Color", Color);
    // The same Rim, Power and Metallic as SolidMID gets in EnsureMaterialInstances; keep both
    // places equal, or tinted solids will differ from plain ones in more than colour.
    if (Role == int32_t(EElementRole::Solid)) {
        Material->SetScalarParameterValue("Rim", 0.08f);
        Material->SetScalarParameterValue("Power", 1.f);
        Material->SetScalarParameterValue("Metallic", 0.3f);
    } else if (Role == int32_t(EElementRole::Screen)) {
        if (std::shared_ptr<UTexture> Texture = GetScreenTexture()) {
            Material->SetTextureParameterValue("Tex", Texture);
        }
    }
    AddTintMID(Key, Material);
    return Material;
}

// The variant of the screen material with UseTex switched on. There is a single one, cached beside
// the tints.
std::shared_ptr<UMaterialInstanceDynamic> ARezIvirActor::GetTextureMID()
{
    if (auto Found = FindTintMID(TextureVariantKey)) {
        return Found;
    }
    auto Material = UMaterialInstanceDynamic::Create(ScreenMaterial);
    if (!Material) {
        return nullptr;
    }
    if (std::shared_ptr<UTexture> Texture = GetScreenTexture()) {
        Material->SetTextureParameterValue("Tex", Texture);
    }
    Material->SetScalarParameterValue("UseTex", 1.f);
    AddTintMID(TextureVariantKey, Material);
    return Material;
}

// An existing key gets the new instance; the old one lives on as long as a component or caller
// still holds it.
void ARezIvirActor::AddTintMID(const std::string& Key, std::shared_ptr<UMaterialInstanceDynamic> Material)
{
    TintMIDs.insert_or_assign(Key, std::move(Material));
}

std::shared_ptr<UMaterialInstanceDynamic> ARezIvirActor::FindTintMID(std::string_view Key) const
{
    auto It = TintMIDs.find(Key);
    return It == TintMIDs.end() ? nullptr : It->second;
}

// A loaded screen image wins over the Spout input. The result is empty when neither exists, so
// callers test it before binding.
std::shared_ptr<UTexture> ARezIvirActor::GetScreenTexture() const
{
    if (ScreenImageTex) {
        return ScreenImageTex;
    }
    return SpoutInTexture;
}

// Can be called repeatedly: it makes only what is missing. Screen and neon instances are also
// rebuilt when their base material changes, while the others stay as first made.
void ARezIvirActor::EnsureMaterialInstances()
{
    // A rebuilt instance is a new object, so the components in Screens must be pointed at it or
    // they would go on drawing with the old one.
    if (ScreenMaterial && !MadeFrom(ScreenMID, ScreenMaterial)) {
        ScreenMID = UMaterialInstanceDynamic::Create(ScreenMaterial);
        SetSlotZero(Screens, ScreenMID);
    }
    if (NeonMaterial && !MadeFrom(NeonMID, NeonMaterial)) {
        NeonMID = UMaterialInstanceDynamic::Create(NeonMaterial);
        SetSlotZero(Beams, NeonMID);
    }
    if (!SolidMID) {
        SolidMID = UMaterialInstanceDynamic::Create(SolidMaterial ? SolidMaterial : NeonMaterial);
        if (SolidMID) {
            SolidMID->SetVectorParameterValue("Color", FLinearColor(0.06f, 0.06f, 0.065f, 1.f));
            SolidMID->SetScalarParameterValue("Rim", 0.08f);
            SolidMID->SetScalarParameterValue("Metallic", 0.3f);
            SolidMID->SetScalarParameterValue("Power", 1.f);
        }
    }
    if (WetFloorMaterial && !WetFloorMID) {
        WetFloorMID = UMaterialInstanceDynamic::Create(WetFloorMaterial);
        WetFloorMID->SetScalarParameterValue("Brightness", 1.f);
    }
    if (BeamMaterial && !BeamMID) {
        BeamMID = UMaterialInstanceDynamic::Create(BeamMaterial);
    }
    if (NeonMaterial && !RainMID) {
        RainMID = UMaterialInstanceDynamic::Create(NeonMaterial);
    }
    // Done on each call, not just at creation, so the screens follow a change of source. With no
    // texture at hand the last one stays bound.
    if (ScreenMID) {
        if (std::shared_ptr<UTexture> Texture = GetScreenTexture()) {
            ScreenMID->SetTextureParameterValue("Tex", Texture);
        }
    }
    // Smoke borrows the beam material when it has none of its own.
    if (!SmokeMID) {
        SmokeMID = UMaterialInstanceDynamic::Create(SmokeMaterial ? SmokeMaterial : BeamMaterial);
        if (SmokeMID && SmokeISM) {
            SmokeISM->SetMaterial(0, SmokeMID);
        }
    }
    if (!ParticleMID && NeonMaterial) {
        ParticleMID = UMaterialInstanceDynamic::Create(NeonMaterial);
        ParticleMID->SetVectorParameterValue("Color", FLinearColor(1.f, 1.f, 1.f, 1.f));
        ParticleMID->SetScalarParameterValue("Power", 12.f);
        if (ParticleISM) {
            ParticleISM->SetMaterial(0, ParticleMID);
        }
    }
    // These three run last because the instances above may have just been made or replaced.
    SetIfOther(NeonISM, NeonMID);
    SetIfOther(ScreenISM, ScreenMID);
    SetIfOther(RainISM, RainMID);
}
