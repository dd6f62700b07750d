/*
 * Keeps actors and their components through unique pointers, while the raw pointers handed out
 * only refer to them. The world takes an actor in through AdoptActor, which sets its world and
 * places its root, and lets it go through DestroyActor, which runs the closing hooks before
 * freeing it. An actor's position is that of its root component, or identity when it has none.
 */
#include "Engine/Scene/Actor.h"

#include <algorithm>

AActor::~AActor()
{
    // Children before parents does not matter: each component detaches itself and its children.
    RootComponent = nullptr;
    Components.clear();
}

// Takes ownership only; attaching the component to the root is a separate SetupAttachment call.
void AActor::AdoptComponent(std::unique_ptr<USceneComponent> Component)
{
    if (!RootComponent) {
        RootComponent = Component.get();
    }
    Components.push_back(std::move(Component));
}

void AActor::DestroyComponent(USceneComponent* Component)
{
    auto It = std::find_if(Components.begin(), Components.end(),
                           [&](const std::unique_ptr<USceneComponent>& C) { return C.get() == Component; });
    if (It == Components.end()) {
        return;
    }
    // No remaining component is promoted to root. The next one created takes the place, unless
    // SetRootComponent is called earlier.
    if (RootComponent == Component) {
        RootComponent = nullptr;
    }
    Components.erase(It);
}

USceneComponent* AActor::FindComponentByName(std::string_view ComponentName) const
{
    for (const auto& C : Components) {
        if (C->GetName() == ComponentName) {
            return C.get();
        }
    }
    return nullptr;
}

FTransform AActor::GetActorTransform() const
{
    return RootComponent ? RootComponent->GetComponentTransform() : FTransform::Identity;
}

void AActor::SetActorLocation(const FVector& Location)
{
    if (RootComponent) {
        RootComponent->SetRelativeLocation(Location);
    }
}

void AActor::SetActorRotation(const FRotator& Rotation)
{
    if (RootComponent) {
        RootComponent->SetRelativeRotation(Rotation);
    }
}

ACameraActor::ACameraActor(std::string InName) : AActor(std::move(InName))
{
    CameraComponent = CreateComponent<UCameraComponent>("CameraComponent");
}

UWorld::~UWorld()
{
    // DestroyActor removes the actor from the list, so the loop advances. Each EndPlay still finds
    // the world and the actors not yet destroyed.
    while (!Actors.empty()) {
        DestroyActor(Actors.back().get(), EEndPlayReason::Quit);
    }
}

bool UWorld::IsGameWorld() const
{
    return WorldType == EWorldType::Game || WorldType == EWorldType::PIE || WorldType == EWorldType::GamePreview
        || WorldType == EWorldType::GameRPC;
}

void UWorld::AdoptActor(std::unique_ptr<AActor> Actor, const FTransform& Transform, bool bRunConstruction)
{
    AActor* Raw = Actor.get();
    // World and list entry are set before OnConstruction, so that hook can already use them.
    Raw->World = this;
    Actors.push_back(std::move(Actor));
    if (USceneComponent* Root = Raw->GetRootComponent()) {
        Root->SetRelativeTransform(Transform);
    }
    if (bRunConstruction) {
        Raw->OnConstruction(Transform);
    }
}

AActor* UWorld::AddActor(std::unique_ptr<AActor> Actor)
{
    if (!Actor) {
        return nullptr;
    }
    AActor* Raw = Actor.get();
    const FTransform Placed = Raw->GetActorTransform();
    AdoptActor(std::move(Actor), Placed, false);
    return Raw;
}

void UWorld::DestroyActor(AActor* Actor, EEndPlayReason Reason)
{
    auto It = std::find_if(Actors.begin(), Actors.end(), [&](const std::unique_ptr<AActor>& A) { return A.get() == Actor; });
    if (It == Actors.end()) {
        return;
    }
    // Taken off the list before the hooks run: a hook that destroys the same actor again finds
    // nothing, and one that adds or removes others cannot disturb this iterator. The actor is
    // freed on return.
    std::unique_ptr<AActor> Owned = std::move(*It);
    Actors.erase(It);
    if (Owned->HasActorBegunPlay()) {
        Owned->EndPlay(Reason);
    }
    Owned->BeginDestroy();
}
