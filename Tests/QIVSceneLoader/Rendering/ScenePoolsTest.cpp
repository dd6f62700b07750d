// Instance pools, reflection pools, tint and texture variants, and the base material instances.
#include "SceneFixture.h"

#include "Engine/Scene/Assets.h"

namespace {

using QivTest::SceneActorTest;

// Pools are made on demand into an array that is already full size, so the size says nothing about
// how many exist. Only the non-null slots count.
int32_t CountExisting(const std::vector<UInstancedStaticMeshComponent*>& Pools)
{
    int32_t N = 0;
    for (auto* P : Pools)
        N += P != nullptr;
    return N;
}

TEST_F(SceneActorTest, PoolGettersGrowToSixtySixAndMakeOnlyTheAskedPool)
{
    Actor->EnsureMaterialInstances();
    // A pool's slot is shape x 6 + role, so shape 3 with role 1 lands in 3 x 6 + 1 = 19. The 66
    // slots are 11 shapes by 6 roles.
    UInstancedStaticMeshComponent* Pool = Actor->GetInstanceComponent(3, 1);
    ASSERT_NE(Pool, nullptr);
    ASSERT_EQ(Actor->CustomISMs.size(), 66u);
    EXPECT_EQ(CountExisting(Actor->CustomISMs), 1);
    EXPECT_EQ(Actor->CustomISMs[19], Pool);
    // Asking again must return the same component. A second pool for the slot would split its
    // instances over two components.
    EXPECT_EQ(Actor->GetInstanceComponent(3, 1), Pool);   // made once
    EXPECT_EQ(Pool->GetAttachParent(), Actor->LayoutPivot);
    EXPECT_EQ(Pool->GetCollisionEnabled(), ECollisionEnabled::NoCollision);
    EXPECT_EQ(Pool->GetStaticMesh(), Actor->ShapeMeshes[3]);

    UInstancedStaticMeshComponent* Mirror = Actor->GetReflectionInstanceComponent(0, 0);
    ASSERT_EQ(Actor->ReflISMs.size(), 66u);
    EXPECT_EQ(CountExisting(Actor->ReflISMs), 1);
    EXPECT_EQ(Actor->ReflISMs[0], Mirror);
    EXPECT_EQ(CountExisting(Actor->CustomISMs), 1);   // the two arrays are separate
}

TEST_F(SceneActorTest, PoolMeshMaterialAndShadowFollowShapeAndRole)
{
    Actor->EnsureMaterialInstances();
    // One row asks for a shape and role and gives the slot, mesh, material and shadow expected of
    // that pool.
    struct FCase {
        int32_t Shape, Role, Index;
        bool bMesh;
        // A pointer to member is looked up on the actor at the moment of the check, so the table
        // names a material without holding a copy of it.
        std::shared_ptr<UMaterialInstanceDynamic> ARezIvirActor::* Material;   // none: slot stays empty
        bool bShadow;
    };
    // The last two rows go out of range. The slot is clamped, shape 12 to 10 (10 x 6 + 2 = 62) and
    // role 9 to 5 (0 x 6 + 5 = 5), but mesh and material still follow the numbers asked for. Role
    // 9 therefore shares a slot with role 5 and yet gets no material.
    const FCase Cases[] = {
        {0, 0, 0, true, &ARezIvirActor::NeonMID, false},
        {1, 1, 7, true, &ARezIvirActor::ScreenMID, false},
        {2, 2, 14, true, &ARezIvirActor::SolidMID, true},
        {4, 3, 27, true, nullptr, true},                      // a model keeps its own materials
        {6, 4, 40, true, &ARezIvirActor::BeamMID, false},
        {12, 2, 62, false, &ARezIvirActor::SolidMID, true},   // shape outside the meshes: no mesh
        {0, 9, 5, true, nullptr, false},                      // role outside the table: no material
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << "shape " << C.Shape << " role " << C.Role);
        UInstancedStaticMeshComponent* Pool = Actor->GetInstanceComponent(C.Shape, C.Role);
        ASSERT_NE(Pool, nullptr);
        EXPECT_EQ(Actor->CustomISMs[size_t(C.Index)], Pool);
        EXPECT_EQ(Pool->GetStaticMesh() != nullptr, C.bMesh);
        if (C.Material) {
            EXPECT_EQ(Pool->GetMaterial(0), (Actor->*C.Material));
            // Without this check the comparison above would also pass if the pool and the actor
            // both had no material.
            EXPECT_NE(Pool->GetMaterial(0), nullptr);
        } else {
            EXPECT_EQ(Pool->GetMaterial(0), nullptr);
        }
        EXPECT_EQ(Pool->GetCastShadow(), C.bShadow);
    }

    // The table never asks for slot 5 x 6 + 3 = 33, so this pool is made with the switch already
    // off. Role 3 does cast a shadow in the table, where bShadows had not been cleared.
    Actor->bShadows = false;
    EXPECT_FALSE(Actor->GetInstanceComponent(5, 3)->GetCastShadow());
}

TEST_F(SceneActorTest, WetFloorPoolFallsBackToTheSolidMaterial)
{
    // The base has to go before the instances are made, because WetFloorMID is built from it.
    Actor->WetFloorMaterial.reset();
    Actor->EnsureMaterialInstances();
    ASSERT_EQ(Actor->WetFloorMID, nullptr);
    // Two null pointers would compare equal below, so the fallback only means something once
    // SolidMID is known to exist.
    ASSERT_NE(Actor->SolidMID, nullptr);
    EXPECT_EQ(Actor->GetInstanceComponent(1, 5)->GetMaterial(0), Actor->SolidMID);
}

TEST_F(SceneActorTest, ReflectionPoolsUseTheDimmedNeonOrScreenMaterial)
{
    // There is no EnsureMaterialInstances call here: asking for a reflection pool has to bring its
    // own two materials into being. Role 0 gets the neon one and role 2 the screen one, although
    // role 2 is solid in the ordinary pools.
    UInstancedStaticMeshComponent* Neon = Actor->GetReflectionInstanceComponent(0, 0);
    UInstancedStaticMeshComponent* Solid = Actor->GetReflectionInstanceComponent(0, 2);
    ASSERT_NE(Actor->ReflNeonMID, nullptr);
    ASSERT_NE(Actor->ReflScreenMID, nullptr);
    EXPECT_EQ(Neon->GetMaterial(0), Actor->ReflNeonMID);
    EXPECT_EQ(Solid->GetMaterial(0), Actor->ReflScreenMID);
    EXPECT_FALSE(Neon->GetCastShadow());
    EXPECT_EQ(Actor->ReflNeonMID->GetParent(), Actor->NeonMaterial);
    std::shared_ptr<UTexture> Tex;
    ASSERT_TRUE(Actor->ReflScreenMID->GetTextureParameterValue("Tex", Tex));
    EXPECT_EQ(Tex, Actor->SpoutInTexture);   // no screen image: the received input
}

TEST(ScenePools, NothingIsMadeOutsideAWorld)
{
    // An actor built directly on the stack was never spawned, so it has no world to put components
    // in. The getter still grows the array to its 66 slots, but leaves them empty and returns
    // null.
    ARezIvirActor Loose;
    EXPECT_EQ(Loose.GetInstanceComponent(0, 0), nullptr);
    EXPECT_EQ(Loose.GetReflectionInstanceComponent(0, 0), nullptr);
    EXPECT_EQ(Loose.CustomISMs.size(), 66u);
    EXPECT_EQ(CountExisting(Loose.CustomISMs), 0);
}

TEST_F(SceneActorTest, TintsThatPrintAlikeShareOneVariantWithTheFirstColour)
{
    // The cache key prints each channel with three decimals, so 0.1234 and 0.1231 both become
    // 0.123. Alpha is not part of the key.
    const auto First = Actor->GetTintMID(2, FLinearColor(0.1234f, 0.5f, 0.5f, 1.f));
    const auto Second = Actor->GetTintMID(2, FLinearColor(0.1231f, 0.5f, 0.5f, 1.f));
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(First, Second);
    ASSERT_EQ(Actor->TintMIDs.size(), 1u);
    EXPECT_EQ(Actor->TintMIDs.begin()->first, "2|0.123,0.500,0.500");
    FLinearColor Color;
    ASSERT_TRUE(First->GetVectorParameterValue("Color", Color));
    // The variant carries the unrounded colour of the first request, not the rounded one from the
    // key. Whoever asks first decides the exact shade for later requests with the same key.
    EXPECT_FLOAT_EQ(Color.R, 0.1234f);
    float Rim = 0, Metallic = 0;
    EXPECT_TRUE(First->GetScalarParameterValue("Rim", Rim));
    EXPECT_TRUE(First->GetScalarParameterValue("Metallic", Metallic));
    EXPECT_FLOAT_EQ(Rim, 0.08f);
    EXPECT_FLOAT_EQ(Metallic, 0.3f);
    EXPECT_EQ(First->GetParent(), Actor->SolidMaterial);

    // The same colour on another role is another variant, on its own base.
    const auto Beam = Actor->GetTintMID(4, FLinearColor(0.1234f, 0.5f, 0.5f, 1.f));
    EXPECT_NE(Beam, First);
    EXPECT_EQ(Beam->GetParent(), Actor->BeamMaterial);
    EXPECT_EQ(Actor->TintMIDs.size(), 2u);
}

TEST_F(SceneActorTest, VariantsWithoutTheirBaseAreNotCached)
{
    // This copy keeps the material alive while the actor's own pointer is empty, so that it can be
    // put back below.
    const auto Screen = Actor->ScreenMaterial;
    Actor->ScreenMaterial.reset();
    EXPECT_EQ(Actor->GetTintMID(1, FLinearColor(1, 0, 0, 1)), nullptr);
    EXPECT_EQ(Actor->GetTextureMID(), nullptr);
    // A null stored under the key would be found again on later calls, and the variant would stay
    // missing even after its base came back.
    EXPECT_TRUE(Actor->TintMIDs.empty());

    Actor->ScreenMaterial = Screen;   // asked again, it is made now
    const auto Tinted = Actor->GetTintMID(1, FLinearColor(1, 0, 0, 1));
    ASSERT_NE(Tinted, nullptr);
    std::shared_ptr<UTexture> Tex;
    // A tinted screen variant also has its texture parameter set, not just its colour.
    EXPECT_TRUE(Tinted->GetTextureParameterValue("Tex", Tex));
    const auto Textured = Actor->GetTextureMID();
    ASSERT_NE(Textured, nullptr);
    EXPECT_EQ(Actor->FindTintMID("1|tex"), Textured);   // keys fold case
    float UseTex = 0;
    EXPECT_TRUE(Textured->GetScalarParameterValue("UseTex", UseTex));
    EXPECT_EQ(UseTex, 1.f);
}

TEST_F(SceneActorTest, SwitchedBaseMaterialsAreRemadeAndReassignedOnTheNextCall)
{
    Actor->EnsureMaterialInstances();
    // Holding the old instances keeps them alive, so a remade one cannot reuse the same address
    // and pass for the old one in the pointer comparisons below.
    const auto OldScreen = Actor->ScreenMID;
    const auto OldNeon = Actor->NeonMID;
    const auto Beam = Actor->BeamMID;
    const auto Solid = Actor->SolidMID;
    ASSERT_NE(OldScreen, nullptr);
    ASSERT_NE(Beam, nullptr);
    float Power = 0;
    ASSERT_TRUE(Solid->GetScalarParameterValue("Power", Power));
    EXPECT_EQ(Power, 1.f);

    Actor->EnsureMaterialInstances();
    EXPECT_EQ(Actor->ScreenMID, OldScreen);   // nothing changed, nothing remade

    // Changing the base pointers does nothing by itself. The next EnsureMaterialInstances has to
    // notice the new base, remake the instance and hand it to the components that still hold the
    // old one.
    Actor->NeonMaterial = Actor->NeonBMaterial;
    Actor->ScreenMaterial = Actor->ScreenBMaterial;
    Actor->EnsureMaterialInstances();
    ASSERT_NE(Actor->ScreenMID, OldScreen);
    ASSERT_NE(Actor->NeonMID, OldNeon);
    EXPECT_EQ(Actor->ScreenMID->GetParent(), Actor->ScreenBMaterial);
    ASSERT_EQ(Actor->Screens.size(), 6u);
    ASSERT_EQ(Actor->Beams.size(), 12u);
    for (auto* Screen : Actor->Screens)
        EXPECT_EQ(Screen->GetMaterial(0), Actor->ScreenMID);
    // The cube's beams wear the neon material. BeamMID is a different instance, and it is not
    // remade by this switch.
    for (auto* BeamComponent : Actor->Beams)
        EXPECT_EQ(BeamComponent->GetMaterial(0), Actor->NeonMID);
    EXPECT_EQ(Actor->NeonISM->GetMaterial(0), Actor->NeonMID);
    EXPECT_EQ(Actor->ScreenISM->GetMaterial(0), Actor->ScreenMID);
    EXPECT_EQ(Actor->BeamMID, Beam);    // made once
    EXPECT_EQ(Actor->SolidMID, Solid);
    EXPECT_EQ(Actor->SmokeISM->GetMaterial(0), Actor->SmokeMID);
}

TEST(SceneContent, EveryMaterialOfTheTableIsRegisteredWithItsParameters)
{
    RegisterQivContent();
    RegisterMissingQivMaterials();
    for (const FQivMaterialAsset& Asset : GetQivMaterialTable()) {
        auto Material = Engine::Assets::LoadObject<UMaterial>(Asset.Path);
        // This has to stop the test, since the loop below goes through the pointer.
        ASSERT_NE(Material, nullptr) << Asset.Path;
        for (const std::string& Name : Asset.Parameters.Scalars)
            EXPECT_TRUE(Material->HasParameter(Name)) << Asset.Path << " " << Name;
    }
    auto Screen = Engine::Assets::LoadObject<UMaterial>("/Game/QivMeshes/M_QivScreenB.M_QivScreenB");
    ASSERT_NE(Screen, nullptr);
    EXPECT_TRUE(Screen->HasParameter("Tex"));
    // Parameter names ignore case: the scene update tests read this one as SpreadCenter.
    EXPECT_TRUE(Screen->HasParameter("spreadcenter"));
    EXPECT_FALSE(Screen->HasParameter("Opacity"));   // only the glass has it
}

} // namespace
