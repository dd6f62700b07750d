// Saving the settings keeps the active scene's live 3D-object state, so a placement made in the
// scene that is still shown is not lost at the end of the run.
#include "ActorFixture.h"
#include "Support/Sandbox.h"

#include "Engine/Core/Files.h"
#include "Engine/Json/Json.h"

#include <gtest/gtest.h>

namespace {

class SettingsObjectStateTest : public QivTest::ActorTest {
protected:
    void SetUp() override
    {
        Actor->SettingsPath = (QivTest::MakeTempDir("settings") / "VYOLauncher_Settings.json").string();
        AddScenePreset("Luz");
        Actor->SelectPreset(1);
        ASSERT_EQ(Actor->ActivePreset, 1);
    }

    // The stored state of a scene in the file, or none.
    std::optional<FJsonObject> StoredState(const std::string& Scene)
    {
        std::string Text, Error;
        FJsonObject Root;
        if (!Engine::Files::ReadText(Actor->SettingsPath, Text) || !Engine::Json::ParseObject(Text, Root, Error))
            return std::nullopt;
        const FJsonObject* States = Root.TryGetObject("SceneObjectState");
        const FJsonObject* State = States ? States->TryGetObject(Scene) : nullptr;
        return State ? std::optional<FJsonObject>(*State) : std::nullopt;
    }
};

TEST_F(SettingsObjectStateTest, SaveStoresTheActiveScenesLiveState)
{
    Actor->ObjPosX = 0.8f;
    Actor->bObjVisible = true;
    Actor->SaveSettings();
    const auto State = StoredState("Luz");
    ASSERT_TRUE(State);
    EXPECT_NEAR(State->GetNumber("ObjPosX"), 0.8, 1e-6);
    EXPECT_EQ(State->GetNumber("ObjVisible"), 1.0);

    // Back at the defaults, the scene's entry goes away with the next save.
    Actor->ObjPosX = 0.5f;
    Actor->bObjVisible = false;
    Actor->SaveSettings();
    EXPECT_FALSE(StoredState("Luz"));
}

} // namespace
