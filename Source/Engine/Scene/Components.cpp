/*
 * Keeps the component tree consistent and turns each change into a new revision through
 * MarkChanged, which the renderer can compare. Parent and child links are plain pointers updated
 * in pairs by SetupAttachment and the destructor, and world transforms are computed by walking up
 * those links on every call. A change marks only the component it is made on, so moving a parent
 * moves its descendants in the world while their revisions stay. Instanced meshes hold transforms
 * and custom floats in two parallel arrays that must be resized together. Scene captures go
 * through one handler shared by the process.
 */
#include "Engine/Scene/Components.h"

#include "Engine/Scene/Actor.h"

#include <algorithm>

USceneComponent::~USceneComponent()
{
    SetupAttachment(nullptr);
    // Clears the links directly, since SetupAttachment(nullptr) on a child would erase from
    // Children during this loop. The children keep their relative transforms, which now act as
    // world transforms.
    for (USceneComponent* Child : Children) {
        Child->Parent = nullptr;
    }
}

bool USceneComponent::SetupAttachment(USceneComponent* NewParent)
{
    // Starts at NewParent itself, so self-attachment is caught too. With A above B above C,
    // attaching A to C visits C, B, A and is refused before anything changes. A cycle would make
    // every walk up the parents endless.
    for (const USceneComponent* P = NewParent; P; P = P->Parent) {
        if (P == this) {
            return false;
        }
    }
    if (Parent) {
        auto& Siblings = Parent->Children;
        Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), this), Siblings.end());
    }
    Parent = NewParent;
    if (Parent) {
        Parent->Children.push_back(this);
    }
    MarkChanged();
    return true;
}

void USceneComponent::SetRelativeLocation(const FVector& Location)
{
    RelativeLocation = Location;
    MarkChanged();
}

// Keeps the rotator exactly as given for reading back; transforms use the quaternion.
void USceneComponent::SetRelativeRotation(const FRotator& Rotation)
{
    RelativeRotation = Rotation;
    RelativeQuat = Rotation.Quaternion();
    MarkChanged();
}

// Here the rotator is derived, so angles read back may differ from those the rotation was first
// made from.
void USceneComponent::SetRelativeRotation(const FQuat& Rotation)
{
    RelativeQuat = Rotation.GetNormalized();
    RelativeRotation = RelativeQuat.Rotator();
    MarkChanged();
}

void USceneComponent::SetRelativeScale3D(const FVector& Scale)
{
    RelativeScale = Scale;
    MarkChanged();
}

// Passes through three setters and so marks the change three times; compare revisions for
// difference, not by how far they moved.
void USceneComponent::SetRelativeTransform(const FTransform& Transform)
{
    SetRelativeLocationAndRotation(Transform.GetLocation(), Transform.GetRotation());
    SetRelativeScale3D(Transform.GetScale3D());
}

void USceneComponent::SetRelativeLocationAndRotation(const FVector& Location, const FQuat& Rotation)
{
    SetRelativeLocation(Location);
    SetRelativeRotation(Rotation);
}

FTransform USceneComponent::GetRelativeTransform() const
{
    return FTransform(RelativeQuat, RelativeLocation, RelativeScale);
}

FTransform USceneComponent::GetComponentTransform() const
{
    FTransform World = GetRelativeTransform();
    for (const USceneComponent* P = Parent; P; P = P->Parent) {
        // The left operand applies first. A child at X 10 under a parent at X 100 with scale 2
        // ends at 10 x 2 + 100 = 120.
        World = World * P->GetRelativeTransform();
    }
    return World;
}

void USceneComponent::SetWorldTransform(const FTransform& World)
{
    // The inverse of GetComponentTransform: world X 120 under that same parent is stored as
    // relative X 10. The parent's later moves still carry the component along.
    SetRelativeTransform(Parent ? World.GetRelativeTransform(Parent->GetComponentTransform()) : World);
}

void USceneComponent::SetVisibility(bool bNewVisible, bool bPropagateToChildren)
{
    bVisible = bNewVisible;
    MarkChanged();
    if (bPropagateToChildren) {
        for (USceneComponent* Child : Children) {
            // Overwrites each descendant's own flag; earlier values are not remembered, so showing
            // a subtree also shows parts that had been hidden singly.
            Child->SetVisibility(bNewVisible, true);
        }
    }
}

void USceneComponent::SetHiddenInGame(bool bNewHidden, bool bPropagateToChildren)
{
    bHiddenInGame = bNewHidden;
    MarkChanged();
    if (bPropagateToChildren) {
        for (USceneComponent* Child : Children) {
            Child->SetHiddenInGame(bNewHidden, true);
        }
    }
}

bool USceneComponent::IsVisibleInTree() const
{
    // Only this component's owner is asked. For parents the loop below checks component flags, not
    // the actors owning them.
    if (Owner && Owner->IsHidden()) {
        return false;
    }
    for (const USceneComponent* C = this; C; C = C->Parent) {
        if (!C->bVisible || C->bHiddenInGame) {
            return false;
        }
    }
    return true;
}

void UPrimitiveComponent::SetMaterial(int32_t Slot, std::shared_ptr<UMaterialInterface> Material)
{
    if (Slot < 0) {
        return;
    }
    if (size_t(Slot) >= Materials.size()) {
        // Skipped slots are filled with null: setting slot 3 on an empty list makes
        // GetNumMaterials 4, with slots 0 to 2 unset.
        Materials.resize(size_t(Slot) + 1);
    }
    Materials[size_t(Slot)] = std::move(Material);
    MarkChanged();
}

std::shared_ptr<UMaterialInterface> UPrimitiveComponent::GetMaterial(int32_t Slot) const
{
    return (Slot >= 0 && size_t(Slot) < Materials.size()) ? Materials[size_t(Slot)] : nullptr;
}

int32_t UInstancedStaticMeshComponent::AddInstance(const FTransform& Transform)
{
    Transforms.push_back(Transform);
    // Keeps the rule the other methods index by: CustomData holds exactly Transforms.size() x
    // NumCustomDataFloats values.
    CustomData.resize(CustomData.size() + size_t(NumCustomDataFloats), 0.f);
    MarkChanged();
    return int32_t(Transforms.size()) - 1;
}

// The span must not view this component's own transforms, because insert may move them while
// reading.
void UInstancedStaticMeshComponent::AddInstances(std::span<const FTransform> NewTransforms)
{
    Transforms.insert(Transforms.end(), NewTransforms.begin(), NewTransforms.end());
    CustomData.resize(Transforms.size() * size_t(NumCustomDataFloats), 0.f);
    MarkChanged();
}

void UInstancedStaticMeshComponent::AddInstances(std::vector<FTransform>&& NewTransforms)
{
    // The list can be taken over only when there is nothing to keep; otherwise the transforms are
    // copied to the end.
    if (!Transforms.empty()) {
        AddInstances(std::span<const FTransform>(NewTransforms));
        return;
    }
    Transforms = std::move(NewTransforms);
    CustomData.resize(Transforms.size() * size_t(NumCustomDataFloats), 0.f);
    MarkChanged();
}

void UInstancedStaticMeshComponent::ClearInstances()
{
    Transforms.clear();
    CustomData.clear();
    MarkChanged();
}

// Custom data is dropped, not returned, so read it first if it is needed.
std::vector<FTransform> UInstancedStaticMeshComponent::TakeInstances()
{
    std::vector<FTransform> Taken = std::move(Transforms);
    ClearInstances();
    return Taken;
}

bool UInstancedStaticMeshComponent::RemoveInstance(int32_t Index)
{
    if (Index < 0 || Index >= GetInstanceCount()) {
        return false;
    }
    // Later instances move down by one index, so indices held elsewhere shift.
    Transforms.erase(Transforms.begin() + Index);
    // With 3 floats per instance, removing index 2 erases floats 6 to 8.
    const auto First = CustomData.begin() + ptrdiff_t(Index) * NumCustomDataFloats;
    CustomData.erase(First, First + NumCustomDataFloats);
    MarkChanged();
    return true;
}

bool UInstancedStaticMeshComponent::GetInstanceTransform(int32_t Index, FTransform& Out) const
{
    if (Index < 0 || Index >= GetInstanceCount()) {
        return false;
    }
    Out = Transforms[size_t(Index)];
    return true;
}

bool UInstancedStaticMeshComponent::UpdateInstanceTransform(int32_t Index, const FTransform& Transform)
{
    return BatchUpdateInstancesTransforms(Index, std::span<const FTransform>(&Transform, 1));
}

bool UInstancedStaticMeshComponent::BatchUpdateInstancesTransforms(int32_t StartIndex,
                                                                   std::span<const FTransform> NewTransforms)
{
    // The negative test must come first, as the cast would wrap. Starting at 3 with 2 transforms
    // in a list of 4 gives 5 > 4 and is refused whole. Custom data is left alone.
    if (StartIndex < 0 || size_t(StartIndex) + NewTransforms.size() > Transforms.size()) {
        return false;
    }
    std::copy(NewTransforms.begin(), NewTransforms.end(), Transforms.begin() + StartIndex);
    MarkChanged();
    return true;
}

void UInstancedStaticMeshComponent::SetNumCustomDataFloats(int32_t Count)
{
    Count = std::max(Count, 0);
    if (Count == NumCustomDataFloats) {
        return;
    }
    // The stride changes, so each row is copied to its new place: two instances going from 2 to 3
    // floats turn {1, 2, 3, 4} into {1, 2, 0, 3, 4, 0}. Shrinking keeps the first floats of each
    // row.
    std::vector<float> Resized(Transforms.size() * size_t(Count), 0.f);
    const size_t Kept = size_t(std::min(Count, NumCustomDataFloats));
    for (size_t I = 0; I < Transforms.size(); ++I) {
        std::copy_n(CustomData.begin() + ptrdiff_t(I * size_t(NumCustomDataFloats)), Kept,
                    Resized.begin() + ptrdiff_t(I * size_t(Count)));
    }
    CustomData = std::move(Resized);
    NumCustomDataFloats = Count;
    MarkChanged();
}

bool UInstancedStaticMeshComponent::SetCustomDataValue(int32_t Index, int32_t DataIndex, float Value)
{
    if (Index < 0 || Index >= GetInstanceCount() || DataIndex < 0 || DataIndex >= NumCustomDataFloats) {
        return false;
    }
    CustomData[size_t(Index) * size_t(NumCustomDataFloats) + size_t(DataIndex)] = Value;
    MarkChanged();
    return true;
}

bool UInstancedStaticMeshComponent::SetAllCustomData(std::vector<float> Data)
{
    if (Data.size() != Transforms.size() * size_t(NumCustomDataFloats)) {
        return false;
    }
    CustomData = std::move(Data);
    MarkChanged();
    return true;
}

// A result of 0 may be a stored value or a bad index; check the ranges first if that matters.
float UInstancedStaticMeshComponent::GetCustomDataValue(int32_t Index, int32_t DataIndex) const
{
    if (Index < 0 || Index >= GetInstanceCount() || DataIndex < 0 || DataIndex >= NumCustomDataFloats) {
        return 0.f;
    }
    return CustomData[size_t(Index) * size_t(NumCustomDataFloats) + size_t(DataIndex)];
}

void FPostProcessSettings::Clear(std::string_view Setting)
{
    if (auto It = Values.find(Setting); It != Values.end()) {
        Values.erase(It);
    }
}

// An empty result means no override, which differs from an override set to 0.
std::optional<double> FPostProcessSettings::Get(std::string_view Setting) const
{
    auto It = Values.find(Setting);
    return It == Values.end() ? std::nullopt : std::optional<double>(It->second);
}

bool USceneCaptureComponent2D::GetShowFlag(std::string_view Flag) const
{
    auto It = ShowFlags.find(Flag);
    return It == ShowFlags.end() || It->second;
}

// Stores a plain pointer once and ignores null. The entry is usable only while the component
// lives.
void USceneCaptureComponent2D::ShowOnlyComponent(UPrimitiveComponent* Component)
{
    if (Component && std::find(ShowOnlyComponents.begin(), ShowOnlyComponents.end(), Component) == ShowOnlyComponents.end()) {
        ShowOnlyComponents.push_back(Component);
    }
}

void USceneCaptureComponent2D::ShowOnlyActor(AActor* Actor)
{
    if (Actor && std::find(ShowOnlyActors.begin(), ShowOnlyActors.end(), Actor) == ShowOnlyActors.end()) {
        ShowOnlyActors.push_back(Actor);
    }
}

namespace {
// A function-local static is built on first use, so a handler can be installed even during static
// initialisation.
USceneCaptureComponent2D::FCaptureHandler& CaptureHandler()
{
    static USceneCaptureComponent2D::FCaptureHandler Handler;
    return Handler;
}
} // namespace

void USceneCaptureComponent2D::SetCaptureHandler(FCaptureHandler Handler)
{
    CaptureHandler() = std::move(Handler);
}

bool USceneCaptureComponent2D::CaptureScene()
{
    if (!TextureTarget || !CaptureHandler()) {
        return false;
    }
    // Counted before the handler runs, so the handler sees the new number and a capture it fails
    // still counts; a call refused above does not.
    ++CaptureCount;
    return CaptureHandler()(*this);
}
