/*
 * Implements the scene objects' mesh bounds, pixel storage, material overrides and shared
 * parameter collections. Where input is checked, that happens before anything is stored, and
 * MarkChanged comes last, so a new revision stands for finished state and a refused call leaves
 * the old one. Reading a material parameter climbs from an instance through its parents to the
 * nearest stored value, whereas asking whether a name exists goes to the base material's lists.
 * Nothing here locks an object, so callers must keep a write from overlapping other use of the
 * same object.
 */
#include "Engine/Scene/Objects.h"

#include "Engine/Core/Log.h"

#include <algorithm>

// Must be called again after Positions change, since nothing else here updates the bounds. The
// mesh data carries no revision, so this marks no object as changed.
void FMeshData::ComputeBounds()
{
    if (Positions.empty()) {
        BoundsMin = BoundsMax = FVector::ZeroVector;
        return;
    }
    // Starting from a real point, not from zero, keeps the origin out of the box: x values 5 and 9
    // give 5 to 9, not 0 to 9.
    BoundsMin = BoundsMax = Positions.front();
    for (const FVector& P : Positions) {
        BoundsMin = BoundsMin.ComponentMin(P);
        BoundsMax = BoundsMax.ComponentMax(P);
    }
}

std::shared_ptr<UTexture2D> UTexture2D::CreateTransient(int32_t InSizeX, int32_t InSizeY, std::string Name)
{
    auto Texture = std::make_shared<UTexture2D>(std::move(Name));
    Texture->SizeX = std::max(InSizeX, 1);
    Texture->SizeY = std::max(InSizeY, 1);
    // Widening each side to size_t before multiplying keeps the byte count out of 32-bit int
    // arithmetic. A request for 0 x 3 has become 1 x 3 by now and gets 12 bytes.
    Texture->Pixels.assign(size_t(Texture->SizeX) * size_t(Texture->SizeY) * 4, 0);
    return Texture;
}

bool UTexture2D::SetPixels(std::vector<uint8_t> Rgba)
{
    if (Rgba.size() != size_t(SizeX) * size_t(SizeY) * 4) {
        return false;
    }
    Pixels = std::move(Rgba);
    MarkChanged();
    return true;
}

// Checks each level against a size halved from the one before, and stores the list only after all
// have passed. An 8 x 2 texture takes levels of 4 x 1, 2 x 1 and 1 x 1, that is 16, 8 and 4 bytes.
// The chain may stop early, and an empty list removes the levels.
bool UTexture2D::SetMips(std::vector<std::vector<uint8_t>> Levels)
{
    int32_t W = SizeX;
    int32_t H = SizeY;
    for (const std::vector<uint8_t>& Level : Levels) {
        // Tested before halving, because the clamp to 1 would otherwise let 1 x 1 levels repeat
        // without end.
        if (W == 1 && H == 1) {
            return false;
        }
        W = std::max(W / 2, 1);
        H = std::max(H / 2, 1);
        if (Level.size() != size_t(W) * size_t(H) * 4) {
            return false;
        }
    }
    Mips = std::move(Levels);
    MarkChanged();
    return true;
}

std::shared_ptr<UTextureRenderTarget2D> UTextureRenderTarget2D::Create(int32_t InSizeX, int32_t InSizeY,
    ETextureRenderTargetFormat InFormat, std::string Name)
{
    auto Target = std::make_shared<UTextureRenderTarget2D>(std::move(Name));
    Target->InitCustomFormat(InSizeX, InSizeY, InFormat);
    return Target;
}

void UTextureRenderTarget2D::InitCustomFormat(int32_t InSizeX, int32_t InSizeY, ETextureRenderTargetFormat InFormat)
{
    Format = InFormat;
    ResizeTarget(InSizeX, InSizeY);
    // ResizeTarget marks a change only when the size differs, so a new format at the same size
    // needs this call to be noticed.
    MarkChanged();
}

void UTextureRenderTarget2D::ResizeTarget(int32_t InSizeX, int32_t InSizeY)
{
    InSizeX = std::max(InSizeX, 1);
    InSizeY = std::max(InSizeY, 1);
    // The comparison uses the clamped sizes, so asking a 1 x 1 target for 0 x 0 changes nothing
    // and costs no rebuild.
    if (InSizeX != SizeX || InSizeY != SizeY) {
        SizeX = InSizeX;
        SizeY = InSizeY;
        MarkChanged();
    }
}

namespace {

bool ContainsName(const std::vector<std::string>& Names, std::string_view Name)
{
    return std::any_of(Names.begin(), Names.end(),
                       [&](const std::string& N) { return Engine::EqualsIgnoreCase(N, Name); });
}

// The value under Name in this instance's map, else in its parent instances' maps.
template <class V, class FMapOf>
bool FindInChain(const UMaterialInstanceDynamic* Instance, std::string_view Name, V& Out, FMapOf MapOf)
{
    for (const UMaterialInterface* M = Instance; M;) {
        // A parent that is not a dynamic instance holds no override maps, so the search ends
        // there. A false result therefore means no override was set, not that the material lacks
        // the parameter.
        const auto* Dynamic = dynamic_cast<const UMaterialInstanceDynamic*>(M);
        if (!Dynamic) {
            return false;
        }
        const auto& Map = MapOf(*Dynamic);
        if (auto It = Map.find(Name); It != Map.end()) {
            Out = It->second;
            return true;
        }
        M = Dynamic->GetParent().get();
    }
    return false;
}

} // namespace

bool UMaterialInterface::HasParameter(std::string_view ParamName) const
{
    const UMaterial* Base = GetBaseMaterial();
    if (!Base) {
        return false;
    }
    const FMaterialParameterNames& Names = Base->GetParameterNames();
    return ContainsName(Names.Scalars, ParamName) || ContainsName(Names.Vectors, ParamName)
        || ContainsName(Names.Textures, ParamName);
}

std::shared_ptr<UMaterialInstanceDynamic> UMaterialInstanceDynamic::Create(std::shared_ptr<UMaterialInterface> Parent,
                                                                           std::string Name)
{
    // Later code can rely on a created instance having a parent; the null check also protects the
    // name lookup below.
    if (!Parent) {
        return nullptr;
    }
    if (Name.empty()) {
        // Read here because the parent pointer is moved away in the return statement. A parent
        // named "Wood" gives "MID_Wood".
        Name = "MID_" + Parent->GetName();
    }
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    return std::shared_ptr<UMaterialInstanceDynamic>(new UMaterialInstanceDynamic(std::move(Parent), std::move(Name)));
}

// Each instance passes the question to its parent until a UMaterial answers with itself, so
// instances may be stacked to any depth.
const UMaterial* UMaterialInstanceDynamic::GetBaseMaterial() const
{
    return Parent ? Parent->GetBaseMaterial() : nullptr;
}

void UMaterialInstanceDynamic::SetScalarParameterValue(std::string_view ParamName, float Value)
{
    Scalars[std::string(ParamName)] = Value;
    MarkChanged();
}

void UMaterialInstanceDynamic::SetVectorParameterValue(std::string_view ParamName, const FLinearColor& Value)
{
    Vectors[std::string(ParamName)] = Value;
    MarkChanged();
}

// A null texture is stored like any other value: reading it back succeeds with a null pointer and
// hides a parent's texture of that name.
void UMaterialInstanceDynamic::SetTextureParameterValue(std::string_view ParamName, std::shared_ptr<UTexture> Value)
{
    Textures[std::string(ParamName)] = std::move(Value);
    MarkChanged();
}

bool UMaterialInstanceDynamic::GetScalarParameterValue(std::string_view ParamName, float& Out) const
{
    return FindInChain(this, ParamName, Out, [](const UMaterialInstanceDynamic& M) -> auto& { return M.Scalars; });
}

bool UMaterialInstanceDynamic::GetVectorParameterValue(std::string_view ParamName, FLinearColor& Out) const
{
    return FindInChain(this, ParamName, Out, [](const UMaterialInstanceDynamic& M) -> auto& { return M.Vectors; });
}

bool UMaterialInstanceDynamic::GetTextureParameterValue(std::string_view ParamName, std::shared_ptr<UTexture>& Out) const
{
    return FindInChain(this, ParamName, Out, [](const UMaterialInstanceDynamic& M) -> auto& { return M.Textures; });
}

namespace {

template <class V>
bool SetDeclared(Engine::TCaseMap<V>& Map, std::string_view Collection, std::string_view Name, const V& Value)
{
    auto It = Map.find(Name);
    // Looking up with find, not operator[], keeps a misspelt name from being added to the
    // collection.
    if (It == Map.end()) {
        // A string_view need not end in a null character, so the lengths are passed along with
        // "%.*s".
        ENGINE_LOG(LogTemp, Warning, "Unable to find parameter %.*s in material parameter collection %.*s",
                   int(Name.size()), Name.data(), int(Collection.size()), Collection.data());
        return false;
    }
    It->second = Value;
    return true;
}

template <class V>
bool GetDeclared(const Engine::TCaseMap<V>& Map, std::string_view Name, V& Out)
{
    auto It = Map.find(Name);
    if (It == Map.end()) {
        return false;
    }
    Out = It->second;
    return true;
}

} // namespace

// A refused name leaves the revision alone, so it triggers no rebuild; an accepted one takes a new
// revision even if the value is the same.
bool UMaterialParameterCollection::SetScalarParameterValue(std::string_view ParamName, float Value)
{
    const bool bSet = SetDeclared(Scalars, GetName(), ParamName, Value);
    if (bSet) {
        MarkChanged();
    }
    return bSet;
}

bool UMaterialParameterCollection::SetVectorParameterValue(std::string_view ParamName, const FLinearColor& Value)
{
    const bool bSet = SetDeclared(Vectors, GetName(), ParamName, Value);
    if (bSet) {
        MarkChanged();
    }
    return bSet;
}

bool UMaterialParameterCollection::GetScalarParameterValue(std::string_view ParamName, float& Out) const
{
    return GetDeclared(Scalars, ParamName, Out);
}

bool UMaterialParameterCollection::GetVectorParameterValue(std::string_view ParamName, FLinearColor& Out) const
{
    return GetDeclared(Vectors, ParamName, Out);
}
