// The Objeto 3D tab: its rows, the path box, the material combo, the reset and the functions
// count, for a scene that allows the object and one that does not.
#include "BrowserFixture.h"
#include "Sandbox.h"

#include "Engine/Core/Files.h"

#include <filesystem>

namespace {

class ObjectTabTest : public QivTest::BrowserTest {
protected:
    void SetUp() override
    {
        Settings = QivTest::MakeTempDir("object") / "VYOLauncher_Settings.json";
        Actor->SettingsPath = Settings.string();
        Allowed = AddScenePreset("Con objeto");
        NotAllowed = AddScenePreset("Piramide de Teles");
        Actor->ActivePreset = Allowed;
    }

    std::string SettingsText()
    {
        std::string Text;
        return Engine::Files::ReadText(Settings, Text) ? Text : std::string();
    }

    std::filesystem::path Settings;
    int32_t Allowed = -1, NotAllowed = -1;
};

TEST_F(ObjectTabTest, RowsUseThePagesOwnLabels)
{
    const auto Widget = MakeWidget();
    EXPECT_EQ(Widget->ObjectVisibleRow.Function.Key, "t:ObjVisible");
    EXPECT_EQ(Widget->ObjectVisibleRow.Label, "Mostrar objeto");
    const std::vector<std::vector<std::pair<const char*, const char*>>> Groups = {
        {{"ObjPosX", "Posición X"}, {"ObjPosY", "Posición Y"}, {"ObjPosZ", "Lejos / cerca"}, {"ObjSize", "Tamaño"}},
        {{"ObjRotX", "Giro X"}, {"ObjRotY", "Giro Y"}, {"ObjRotZ", "Giro Z"}},
        {{"ObjSpin", "Giro 360"}, {"ObjPan", "Paneo"}, {"ObjTilt", "Tilt"}, {"ObjFloat", "Flotar"}},
        {{"ObjHue", "Color (hue)"}, {"ObjSat", "Saturación"}, {"ObjGlow", "Brillo"}, {"ObjLight", "Luz del objeto"}},
    };
    for (size_t G = 0; G < Groups.size(); ++G) {
        ASSERT_EQ(Widget->ObjectSliderGroups[G].size(), Groups[G].size()) << G;
        for (size_t I = 0; I < Groups[G].size(); ++I) {
            const FParameterRowModel& Row = Widget->ObjectSliderGroups[G][I];
            EXPECT_EQ(Row.ParamId, Groups[G][I].first);
            EXPECT_EQ(Row.Label, Groups[G][I].second);
            EXPECT_EQ(Row.Function.Key, std::string("p:") + Groups[G][I].first);
        }
    }
    // The rows edit the actor's members; a rotation reads in degrees from the front.
    const FParameterRowModel& RotY = Widget->ObjectSliderGroups[1][1];
    Widget->SetSliderValue(RotY, 0.75f);
    EXPECT_FLOAT_EQ(Actor->ObjRotY, 0.75f);
    EXPECT_EQ(Widget->GetSliderValueText(RotY), "90°");
    SetEnglish(true);
    EXPECT_EQ(TranslateText(Widget->ObjectSliderGroups[0][2].Label), "Far / near");
}

// The path box commits what was typed; names that differ only in letter case are two files, and
// an unchanged text reloads nothing.
TEST_F(ObjectTabTest, PathCommitsCompareExactly)
{
    const auto Widget = MakeWidget();
    const struct {
        const char* Typed;
        const char* Stored;
        bool bTurnsVisible;
    } Cases[] = {
        {"  \"/tmp/objs/Logo.fbx\" ", "/tmp/objs/Logo.fbx", true},
        {"/tmp/objs/Logo.fbx", "/tmp/objs/Logo.fbx", false},   // unchanged: nothing happens
        {"/tmp/objs/logo.fbx", "/tmp/objs/logo.fbx", true},    // another file
        {"", "", false},                                       // cleared: the entry goes
    };
    for (const auto& C : Cases) {
        Actor->bObjVisible = false;
        Widget->CommitObjectPath(C.Typed);
        EXPECT_EQ(Widget->GetObjectPathText(), C.Stored) << C.Typed;
        EXPECT_EQ(Actor->bObjVisible, C.bTurnsVisible) << C.Typed;
    }
    EXPECT_FALSE(Actor->SceneObjects.contains("Con objeto"));

    // A scene that does not allow the object stores nothing.
    Actor->ActivePreset = NotAllowed;
    EXPECT_FALSE(Widget->IsObjectTabAllowed());
    Widget->CommitObjectPath("/tmp/x.obj");
    EXPECT_TRUE(Actor->SceneObjects.empty());
}

// Typed into the box through frames: Enter commits, and the box shows the stored path again.
TEST_F(ObjectTabTest, PathBoxCommitsOnEnter)
{
    const auto Widget = MakeWidget("QivTab=8");
    Ui.GetIO().KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    Paint(*Widget);
    ClickItem(*Widget, "object:path");
    Ui.GetIO().AddInputCharactersUTF8("/tmp/Barco.glb");
    Paint(*Widget);
    EXPECT_EQ(Widget->GetObjectPathText(), "") << "nothing is stored while typing";
    Ui.GetIO().KeysDown[SDL_SCANCODE_RETURN] = true;
    Paint(*Widget);
    Ui.GetIO().KeysDown[SDL_SCANCODE_RETURN] = false;
    Paint(*Widget);
    EXPECT_EQ(Widget->GetObjectPathText(), "/tmp/Barco.glb");
    EXPECT_TRUE(Actor->bObjVisible);
    EXPECT_NE(SettingsText().find("/tmp/Barco.glb"), std::string::npos);
}

TEST_F(ObjectTabTest, MaterialCombo)
{
    const auto Widget = MakeWidget();
    EXPECT_EQ(Widget->ObjMaterialOptions, (FQivOptionList{"Original", "Cromo", "Oro", "Neón", "Spout (textura de entrada)"}));
    Widget->PickComboEntry(Widget->ObjMaterialCombo, 3);
    EXPECT_EQ(Actor->ObjMaterial, 3);
    EXPECT_EQ(Widget->GetObjMaterialText(), "Neón");
    Widget->SetObjMaterial(9);
    EXPECT_EQ(Actor->ObjMaterial, 4);
    Actor->ObjMaterial = 7;
    EXPECT_EQ(Widget->GetObjMaterialText(), "");
}

// The reset keeps the object shown, puts the material and sliders back and removes their
// functions, leaving the switch's function and other rows' functions alone; saved once.
TEST_F(ObjectTabTest, ResetKeepsTheObjectShownAndItsSwitchFunction)
{
    const auto Widget = MakeWidget();
    std::string Error;
    for (const char* Key : {"p:ObjRotY", "p:ObjSize", "p:ObjLight", "t:ObjVisible", "p:RotSpeed"}) {
        ASSERT_TRUE(Actor->SetSceneFunction(Key, "0.1", Error, false)) << Error;
    }
    Actor->bObjVisible = true;
    Actor->ObjMaterial = 2;
    Actor->ObjRotY = 0.9f;
    Actor->ObjSize = 1.f;
    Actor->ObjLight = 0.f;
    Widget->ResetObjectTab();
    EXPECT_TRUE(Actor->bObjVisible);
    EXPECT_EQ(Actor->ObjMaterial, 0);
    EXPECT_FLOAT_EQ(Actor->ObjRotY, 0.5f);
    EXPECT_FLOAT_EQ(Actor->ObjSize, 0.35f);
    EXPECT_FLOAT_EQ(Actor->ObjLight, 0.5f);
    EXPECT_EQ(Actor->GetSceneFunction("p:ObjRotY"), "");
    EXPECT_EQ(Actor->GetSceneFunction("p:ObjSize"), "");
    EXPECT_EQ(Actor->GetSceneFunction("t:ObjVisible"), "0.1");
    EXPECT_EQ(Actor->GetSceneFunction("p:RotSpeed"), "0.1");
    EXPECT_NE(SettingsText().find("t:ObjVisible"), std::string::npos);
    EXPECT_EQ(SettingsText().find("p:ObjRotY"), std::string::npos);

    // Hidden, it stays hidden.
    Actor->bObjVisible = false;
    Widget->ResetObjectTab();
    EXPECT_FALSE(Actor->bObjVisible);
}

TEST_F(ObjectTabTest, FunctionsCountAndRemoveAll)
{
    const auto Widget = MakeWidget();
    EXPECT_EQ(Widget->GetObjectFunctionsText(), "Esta escena no tiene funciones.");
    EXPECT_FALSE(Widget->IsButtonEnabled(Widget->ClearFunctionsButton));
    std::string Error;
    ASSERT_TRUE(Actor->SetSceneFunction("p:ObjSpin", "1", Error, false));
    ASSERT_TRUE(Actor->SetSceneFunction("c:otra", "1", Error, false));   // a control of another page
    EXPECT_EQ(Widget->GetObjectFunctionsText(), "Funciones activas en esta escena: 2");
    EXPECT_TRUE(Widget->IsButtonEnabled(Widget->ClearFunctionsButton));
    Widget->ClickButton(Widget->ClearFunctionsButton);
    EXPECT_EQ(Actor->GetSceneFunctionCount(), 0);
    EXPECT_EQ(Widget->GetObjectFunctionsText(), "Esta escena no tiene funciones.");
    EXPECT_NE(SettingsText().find("\"SceneFunctions\""), std::string::npos) << "saved";
}

// Painted: a scene that allows the object shows the file row and the controls; one that does
// not shows the notice and the functions row only.
TEST_F(ObjectTabTest, PageShowsControlsOrTheNotice)
{
    const auto Widget = MakeWidget("QivTab=8");
    Paint(*Widget);
    for (const char* Name : {"object:path", "object:browse", "object:status", "toggle:ObjVisible", "slider:ObjPosX", "object:functions"}) {
        EXPECT_TRUE(Ui.GetItemRects().count(Name)) << Name;
    }
    EXPECT_FALSE(Ui.GetItemRects().count("object:notice"));

    Actor->ActivePreset = NotAllowed;
    Paint(*Widget);
    EXPECT_TRUE(Ui.GetItemRects().count("object:notice"));
    EXPECT_TRUE(Ui.GetItemRects().count("object:functions"));
    EXPECT_TRUE(Ui.GetItemRects().count("object:clear"));
    EXPECT_FALSE(Ui.GetItemRects().count("object:path"));
    EXPECT_FALSE(Ui.GetItemRects().count("slider:ObjPosX"));
}

} // namespace
