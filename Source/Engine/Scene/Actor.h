// Engine/Scene/Actor: actors and the world that owns them.
//
// An actor owns its components (CreateComponent) and has one root component whose transform is
// the actor's. Its lifecycle calls come from whoever runs it: the world spawns and destroys,
// the frame loop ticks. Order: constructor, OnConstruction (editor or spawn only), BeginPlay,
// Tick once per frame, EndPlay, BeginDestroy, destructor.
#pragma once

#include "Engine/Scene/Components.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class UWorld;

enum class EEndPlayReason : uint8_t { Destroyed, LevelTransition, EndPlayInEditor, RemovedFromWorld, Quit };

struct FActorTickFunction {
    bool bCanEverTick = false;
    bool bStartWithTickEnabled = true;
};

class AActor {
public:
    explicit AActor(std::string InName = "Actor") : Name(std::move(InName)) {}
    virtual ~AActor();
    AActor(const AActor&) = delete;
    AActor& operator=(const AActor&) = delete;

    virtual void BeginDestroy() {}
    virtual void BeginPlay() { bHasBegunPlay = true; }
    virtual void EndPlay(EEndPlayReason Reason) { bHasBegunPlay = false; }
    virtual void Tick(float DeltaSeconds) {}
    virtual bool ShouldTickIfViewportsOnly() const { return false; }
    virtual void OnConstruction(const FTransform& Transform) {}

    const std::string& GetName() const { return Name; }
    UWorld* GetWorld() const { return World; }
    bool HasActorBegunPlay() const { return bHasBegunPlay; }

    // Creates a component owned by this actor (the first scene component becomes the root
    // unless SetRootComponent says otherwise).
    template <class T>
    T* CreateComponent(std::string ComponentName)
    {
        static_assert(std::is_base_of_v<USceneComponent, T>);
        auto Made = std::make_unique<T>(this, std::move(ComponentName));
        T* Raw = Made.get();
        AdoptComponent(std::move(Made));
        return Raw;
    }
    // Detaches and frees the component with its ownership; its children move to no parent.
    void DestroyComponent(USceneComponent* Component);
    const std::vector<std::unique_ptr<USceneComponent>>& GetComponents() const { return Components; }
    // The first owned component with that name (exact match), or none.
    USceneComponent* FindComponentByName(std::string_view ComponentName) const;

    void SetRootComponent(USceneComponent* Component) { RootComponent = Component; }
    USceneComponent* GetRootComponent() const { return RootComponent; }
    FTransform GetActorTransform() const;
    FVector GetActorLocation() const { return GetActorTransform().GetLocation(); }
    void SetActorLocation(const FVector& Location);
    void SetActorRotation(const FRotator& Rotation);

    void SetActorHiddenInGame(bool bNewHidden) { bHidden = bNewHidden; }
    bool IsHidden() const { return bHidden; }
    void SetActorEnableCollision(bool bEnable) { bCollisionEnabled = bEnable; }
    bool GetActorEnableCollision() const { return bCollisionEnabled; }

    FActorTickFunction PrimaryActorTick;

private:
    friend class UWorld;
    void AdoptComponent(std::unique_ptr<USceneComponent> Component);

    std::string Name;
    UWorld* World = nullptr;
    std::vector<std::unique_ptr<USceneComponent>> Components;
    USceneComponent* RootComponent = nullptr;
    bool bHidden = false;
    bool bCollisionEnabled = true;
    bool bHasBegunPlay = false;
};

// A camera actor: a camera component as its root.
class ACameraActor : public AActor {
public:
    explicit ACameraActor(std::string InName = "CameraActor");
    UCameraComponent* GetCameraComponent() const { return CameraComponent; }

private:
    UCameraComponent* CameraComponent = nullptr;
};

enum class EWorldType : uint8_t { None, Game, Editor, PIE, EditorPreview, GamePreview, GameRPC };

// Owns the actors of a run and knows the kind of world and its clock.
class UWorld {
public:
    explicit UWorld(EWorldType InType = EWorldType::Game) : WorldType(InType) {}
    ~UWorld();
    UWorld(const UWorld&) = delete;
    UWorld& operator=(const UWorld&) = delete;

    EWorldType GetWorldType() const { return WorldType; }
    // Game, play-in-editor, game preview or game RPC.
    bool IsGameWorld() const;

    // Constructs an actor in this world (arguments go to its constructor), placed at Transform;
    // its OnConstruction runs, BeginPlay does not (the caller starts play).
    template <class T, class... Args>
    T* SpawnActor(const FTransform& Transform, Args&&... ConstructorArgs)
    {
        static_assert(std::is_base_of_v<AActor, T>);
        auto Made = std::make_unique<T>(std::forward<Args>(ConstructorArgs)...);
        T* Raw = Made.get();
        AdoptActor(std::move(Made), Transform, true);
        return Raw;
    }
    // Adds an actor constructed elsewhere (as a map's placed actor: no OnConstruction).
    AActor* AddActor(std::unique_ptr<AActor> Actor);
    // EndPlay (when it had begun), BeginDestroy, then frees it.
    void DestroyActor(AActor* Actor, EEndPlayReason Reason = EEndPlayReason::Destroyed);
    const std::vector<std::unique_ptr<AActor>>& GetActors() const { return Actors; }

    double GetTimeSeconds() const { return TimeSeconds; }
    void AdvanceTime(double DeltaSeconds) { TimeSeconds += DeltaSeconds; }

private:
    void AdoptActor(std::unique_ptr<AActor> Actor, const FTransform& Transform, bool bRunConstruction);

    EWorldType WorldType;
    std::vector<std::unique_ptr<AActor>> Actors;
    double TimeSeconds = 0;
};
