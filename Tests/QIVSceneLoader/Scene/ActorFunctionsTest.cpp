// Per-scene formulas applied around one frame, and the 3D object's per-scene state.
#include "ActorFixture.h"

#include "Engine/Core/Log.h"
#include "Engine/Scene/Actor.h"

#include <cmath>
#include <cstring>

namespace {

using QivTest::RangeControl;
using QivTest::TypedControl;

// Formulas work on the actor in place: ApplySceneFunctions changes the fields and controls for one
// frame and RevertSceneFunctions takes the change back. The tests set a formula and a stored
// value, then look between the two calls and after them.
class SceneFunctionsTest : public QivTest::ActorTest {
protected:
    void SetUp() override
    {
        // One control of each kind the formulas treat differently. Only "amp" drives an actor
        // field, Explode.
        Scene = AddScenePreset("Escena A", {
            RangeControl("amp", 0, 10, 4, "Explode"),
            TypedControl("modo", EControlType::Choice, 1, {}, {"a", "b", "c"}),
            TypedControl("luz", EControlType::Bool, 0),
            TypedControl("tinte", EControlType::Color, 0, "Neon"),
        });
        // Formulas are stored for the active scene, so this has to come before any SetFunction
        // call.
        Actor->ActivePreset = Scene;
    }

    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
    void SetFunction(const std::string& Key, const std::string& Text)
    {
        std::string Error;
        ASSERT_TRUE(Actor->SetSceneFunction(Key, Text, Error, false)) << Key << ": " << Error;
    }

    // The Id must exist, since the lookup's result is dereferenced unchecked. The reference is to
    // the live control, so writing to it changes the scene.
    FSceneControl& Control(const char* Id) { return *ARezIvirActor::FindSceneControl(ControlsOf(Scene), Id); }

    int32_t Scene = -1;
};

// Each float formula shows its value during the frame and the stored value exactly after it.
TEST_F(SceneFunctionsTest, FloatFormulasOffsetTheFrameAndRestoreExactly)
{
    const struct {
        const char* Key;
        const char* Formula;
        float ARezIvirActor::* Field;
        float Base;
        // Base plus formula, then wrapped or limited: NeonHue 0.6 + 0.7 = 1.3 gives 0.3, ScreenHue
        // 0.1 - 0.25 = -0.15 gives 0.85, and RotSpeed 0.2 + 2 = 2.2 stops at 1.5.
        float During;
    } Cases[] = {
        {"p:NeonHue", "0.7", &ARezIvirActor::NeonHue, 0.6f, 0.3f},       // wraps to the fraction
        {"p:ScreenHue", "-0.25", &ARezIvirActor::ScreenHue, 0.1f, 0.85f},
        {"p:RotSpeed", "2", &ARezIvirActor::RotSpeed, 0.2f, 1.5f},       // limited to 0..1.5
        {"p:HueSpeed", "2", &ARezIvirActor::HueSpeed, 0.2f, 1.5f},       // not a hue: limited
        {"P:tilt", "-3", &ARezIvirActor::Tilt, 0.5f, 0.f},               // keys fold case
        {"p:Explode", "0.25", &ARezIvirActor::Explode, 0.5f, 0.75f},
    };
    for (const auto& C : Cases) {
        // Drops the previous case's formula so that only this one acts.
        Actor->SceneFunctions.clear();
        SetFunction(C.Key, C.Formula);
        (*Actor).*C.Field = C.Base;
        Actor->ApplySceneFunctions();
        EXPECT_NEAR((*Actor).*C.Field, C.During, 1e-6) << C.Key;
        Actor->RevertSceneFunctions();
        // Exact on purpose: subtracting the formula from a wrapped or limited value would not lead
        // back to the base.
        EXPECT_EQ((*Actor).*C.Field, C.Base) << C.Key;
    }
}

// A long set: wrapping values never drift, bit for bit, however many frames run.
TEST_F(SceneFunctionsTest, ManyFramesLeaveStoredValuesBitExact)
{
    // The hue wraps again and again as time grows: at time 1 the sum 0.003 + 0.9 + 0.37 = 1.273
    // shows as 0.273.
    SetFunction("p:NeonHue", "0.9 + time * 0.37");
    SetFunction("p:ScreenPower", "math.sin(time) * 0.3");
    Actor->NeonHue = 0.003f;
    Actor->ScreenPower = 0.01f;
    UWorld World;
    // The formulas take their time from the world, so the actor must be in one. The fixture's
    // Actor is moved from here, and the rest of the test must use InWorld.
    auto* InWorld = static_cast<ARezIvirActor*>(World.AddActor(std::move(Actor)));
    // About 333 seconds at 60 frames per second, enough for a rounding error in each frame to add
    // up.
    for (int Frame = 0; Frame < 20000; ++Frame) {
        World.AdvanceTime(1.f / 60.f);
        InWorld->ApplySceneFunctions();
        InWorld->RevertSceneFunctions();
    }
    const float Hue = 0.003f;
    const float Power = 0.01f;
    EXPECT_EQ(std::memcmp(&InWorld->NeonHue, &Hue, sizeof Hue), 0) << InWorld->NeonHue;
    EXPECT_EQ(std::memcmp(&InWorld->ScreenPower, &Power, sizeof Power), 0) << InWorld->ScreenPower;
}

// A change made during the scene update is kept: only the formula's own change is taken back.
TEST_F(SceneFunctionsTest, ChangeDuringTheFrameIsKeptByTheRevert)
{
    SetFunction("p:Explode", "0.25");
    Actor->Explode = 0.5f;
    Actor->ApplySceneFunctions();
    Actor->Explode = 1.0f;   // the scene update moved it
    // The formula had added 0.25 to 0.5. The field no longer holds that 0.75, so the revert
    // subtracts the 0.25 from the new 1.0 instead of putting 0.5 back.
    Actor->RevertSceneFunctions();
    EXPECT_FLOAT_EQ(Actor->Explode, 0.75f);
}

TEST_F(SceneFunctionsTest, SwitchFormulasHoldForTheFrameOnly)
{
    SetFunction("t:Rain", "0.6");
    Actor->bRain = false;
    Actor->ApplySceneFunctions();
    EXPECT_TRUE(Actor->bRain);
    Actor->RevertSceneFunctions();
    EXPECT_FALSE(Actor->bRain);

    // The same key replaces the formula above. The switch is now tested the other way, from on to
    // off.
    SetFunction("t:Rain", "-1");
    Actor->bRain = true;
    Actor->ApplySceneFunctions();
    EXPECT_FALSE(Actor->bRain);
    Actor->RevertSceneFunctions();
    EXPECT_TRUE(Actor->bRain);
}

TEST_F(SceneFunctionsTest, ControlFormulasFollowTheControlType)
{
    SetFunction("c:modo", "1.6");    // choice of three at 1: 2.6 rounds to 3, limited to 2
    SetFunction("c:AMP", "100");     // range 0..10 at 4: limited to 10, mapped to Explode
    SetFunction("c:luz", "0.5");     // bool at 0: 0.5 switches it on
    SetFunction("c:tinte", "1");     // colour: untouched
    Control("amp").SmoothedValue = 4.f;
    // What amp at 4 of 0..10 maps to, so control and target agree before the frame.
    Actor->Explode = 0.4f;
    const FSceneControl Before = Control("tinte");

    Actor->ApplySceneFunctions();
    EXPECT_EQ(Control("modo").Value, 2.f);
    EXPECT_EQ(Control("amp").Value, 10.f);
    // The smoothed value jumps along with the value; otherwise Explode would still be on its way
    // to 1 in this frame.
    EXPECT_EQ(Control("amp").SmoothedValue, 10.f);
    EXPECT_FLOAT_EQ(Actor->Explode, 1.f);   // pushed to its target
    EXPECT_EQ(Control("luz").Value, 1.f);
    EXPECT_EQ(Control("tinte"), Before);
    // One each for modo, amp and luz. Explode moves through amp and adds no entry of its own, yet
    // it is back at 0.4 after the revert.
    EXPECT_EQ(Actor->FunctionUndo.size(), 3u);   // no entry for the colour

    Actor->RevertSceneFunctions();
    EXPECT_EQ(Control("modo").Value, 1.f);
    EXPECT_EQ(Control("amp").Value, 4.f);
    EXPECT_EQ(Control("amp").SmoothedValue, 4.f);
    EXPECT_EQ(Control("amp").LiveOffset, 0.f);
    EXPECT_FLOAT_EQ(Actor->Explode, 0.4f);
    EXPECT_EQ(Control("luz").Value, 0.f);
    EXPECT_TRUE(Actor->FunctionUndo.empty());
}

TEST_F(SceneFunctionsTest, ObjectTransformKeysFeedTheOffsetsNotTheParameters)
{
    SetFunction("p:ObjPosX", "3");
    SetFunction("p:objsize", "2");
    Actor->ObjPosX = 0.5f;
    Actor->ApplySceneFunctions();
    // Slot 0 takes the X position and slot 6 the size, each holding the formula's result as it is.
    EXPECT_EQ(Actor->ObjFunctionOffsets[0], 3.0);
    EXPECT_EQ(Actor->ObjFunctionOffsets[6], 2.0);
    EXPECT_EQ(Actor->ObjPosX, 0.5f);
    // The stored parameters were not changed, so there is nothing to take back.
    EXPECT_TRUE(Actor->FunctionUndo.empty());
    // Every frame starts from neutral offsets.
    Actor->ClearSceneFunctions(false);
    Actor->ApplySceneFunctions();
    // Neutral is 0 for the first six and 1 for the size. Without the reset the 3 and the 2 of the
    // earlier frame would remain.
    EXPECT_EQ(Actor->ObjFunctionOffsets, (std::array<double, 7>{0, 0, 0, 0, 0, 0, 1}));
}

// A result that is not finite flags the formula, keeps its last result and touches nothing.
TEST_F(SceneFunctionsTest, NonFiniteResultLeavesTheTargetAlone)
{
    SetFunction("p:Explode", "bass / mid");
    Actor->Explode = 0.2f;
    // Bass comes first and mid second, so the formula gives 1 / 4 = 0.25.
    Actor->AudioLevels = {1.f, 4.f, 0.f, 0.f};
    Actor->ApplySceneFunctions();
    Actor->RevertSceneFunctions();
    double Value = 0;
    ASSERT_TRUE(Actor->GetSceneFunctionValue("p:explode", Value));
    EXPECT_EQ(Value, 0.25);

    // Mid is 0 now, and the division gives infinity.
    Actor->AudioLevels = {1.f, 0.f, 0.f, 0.f};
    Actor->ApplySceneFunctions();
    EXPECT_EQ(Actor->Explode, 0.2f);
    EXPECT_TRUE(Actor->HasSceneFunctionError("p:Explode"));
    EXPECT_FALSE(Actor->GetSceneFunctionValue("p:Explode", Value));
    // The earlier result is still kept inside, although GetSceneFunctionValue no longer hands it
    // out while the error stands.
    EXPECT_EQ(Actor->CompiledFunctions[0].LastResult, 0.25);
    Actor->RevertSceneFunctions();
    EXPECT_EQ(Actor->Explode, 0.2f);
}

TEST_F(SceneFunctionsTest, FormulasReadTimeAndAudioLevels)
{
    SetFunction("p:Explode", "seconds * 0.1 + beat");
    Actor->Explode = 0.f;
    // Beat is the fourth level. After two seconds the formula gives 2 * 0.1 + 0.5 = 0.7.
    Actor->AudioLevels = {0.f, 0.f, 0.f, 0.5f};
    UWorld World;
    auto* InWorld = static_cast<ARezIvirActor*>(World.AddActor(std::move(Actor)));
    World.AdvanceTime(2.f);
    InWorld->ApplySceneFunctions();
    EXPECT_FLOAT_EQ(InWorld->Explode, 0.7f);
    InWorld->RevertSceneFunctions();
}

TEST_F(SceneFunctionsTest, FormulasBelongToTheActiveSceneAndPauseForThumbnails)
{
    const int32_t Other = AddScenePreset("Escena B");
    SetFunction("p:Explode", "0.5");
    Actor->Explode = 0.f;

    // The formula stays with "Escena A"; under the other scene nothing is applied and the count is
    // 0.
    Actor->ActivePreset = Other;
    Actor->ApplySceneFunctions();
    EXPECT_EQ(Actor->Explode, 0.f);
    EXPECT_EQ(Actor->GetSceneFunctionCount(), 0);
    Actor->RevertSceneFunctions();

    Actor->ActivePreset = Scene;
    // During the pass a formula would end up in the pictures, so Apply leaves the fields alone.
    // The revert that follows must cope with a frame in which nothing was applied.
    Actor->bCapturingThumbnails = true;
    Actor->ApplySceneFunctions();
    EXPECT_EQ(Actor->Explode, 0.f);
    Actor->RevertSceneFunctions();

    Actor->bCapturingThumbnails = false;
    Actor->ApplySceneFunctions();
    EXPECT_EQ(Actor->Explode, 0.5f);
    Actor->RevertSceneFunctions();
}

TEST_F(SceneFunctionsTest, EditingFormulas)
{
    std::string Error;
    // Blanks, tabs and line ends around the formula are not stored.
    SetFunction("p:Explode", "\t0.5\r\n");
    EXPECT_EQ(Actor->GetSceneFunction("P:EXPLODE"), "0.5");

    // A formula that does not compile is refused with a placed message; the old one stays.
    EXPECT_FALSE(Actor->SetSceneFunction("p:Explode", "0.5 0.5", Error, false));
    EXPECT_NE(Error.find("Sobra algo"), std::string::npos) << Error;
    // Positions count from 1: the second number starts at the fifth character.
    EXPECT_NE(Error.find("posición 5"), std::string::npos) << Error;
    EXPECT_EQ(Actor->GetSceneFunction("p:Explode"), "0.5");
    // A long run of digits is still a number, so its length is the reason for the refusal.
    EXPECT_FALSE(Actor->SetSceneFunction("p:Explode", std::string(4001, '1'), Error, false));
    EXPECT_EQ(Error, "La función es demasiado larga");

    // Blank text removes the formula, and the scene's entry with its last formula.
    EXPECT_TRUE(Actor->SetSceneFunction("p:Explode", " \t \n ", Error, false));
    EXPECT_EQ(Actor->GetSceneFunctionCount(), 0);
    // Looked up by the preset's name, so an emptied scene must not leave an empty entry behind.
    EXPECT_FALSE(Actor->SceneFunctions.contains("Escena A"));

    // No active scene, or a key too short to name a target.
    EXPECT_FALSE(Actor->SetSceneFunction("p:", "1", Error, false));
    // A bare prefix gets the same message as a missing scene, even though a scene is active here.
    EXPECT_EQ(Error, "No hay escena activa");
    Actor->ActivePreset = -1;
    EXPECT_FALSE(Actor->SetSceneFunction("p:Explode", "1", Error, false));
    EXPECT_EQ(Error, "No hay escena activa");
}

// A stored formula that does not compile (edited by hand in the settings) is skipped.
// A stored formula that no longer compiles (or is empty) changes nothing but counts as failed,
// so the browser can mark it; the others still run.
TEST_F(SceneFunctionsTest, BrokenStoredFormulaFailsEveryFrameAndTheRestRuns)
{
    // Written straight into the map, because SetSceneFunction would refuse such text. The
    // lower-case scene name still finds "Escena A".
    Actor->SceneFunctions["escena a"]["p:Explode"] = "(((";
    Actor->SceneFunctions["escena a"]["p:NeonHue"] = "";
    Actor->SceneFunctions["escena a"]["p:Tilt"] = "0.25";
    // A direct write does not go through SetSceneFunction, so the flag is raised by hand to have
    // the formulas built again.
    Actor->bFunctionsDirty = true;
    Actor->Explode = 0.5f;
    Actor->Tilt = 0.5f;
    Engine::FLogCapture Log;
    // The second frame shows that the error marks last and that the log message is not repeated.
    for (int Frame = 0; Frame < 2; ++Frame) {
        Actor->ApplySceneFunctions();
        EXPECT_EQ(Actor->Explode, 0.5f);
        EXPECT_EQ(Actor->Tilt, 0.75f);
        for (const char* Broken : {"p:Explode", "P:NEONHUE"}) {
            EXPECT_TRUE(Actor->HasSceneFunctionError(Broken)) << Broken;
            double Value = 0;
            EXPECT_FALSE(Actor->GetSceneFunctionValue(Broken, Value)) << Broken;
        }
        EXPECT_FALSE(Actor->HasSceneFunctionError("p:Tilt"));
        Actor->RevertSceneFunctions();
    }
    EXPECT_EQ(Actor->Tilt, 0.5f);
    // Said once, when the formulas were built.
    EXPECT_EQ(Log.Count("p:Explode of \"Escena A\" does not compile"), 1u);
    EXPECT_EQ(Log.Count("p:NeonHue of \"Escena A\" does not compile"), 1u);
}

TEST_F(SceneFunctionsTest, RemovingAFormulaPutsItsTargetBack)
{
    CubeScenePreset& Preset = Actor->Presets[size_t(Scene)];
    // Differs from the value the case below puts in the field, so the test can see that the
    // preset's value came back.
    Preset.RotSpeed = 0.9f;
    Preset.bRain = true;
    const struct {
        const char* Key;
        // Spoil leaves a wrong value in the target. IsBack then looks for the value it should
        // return to: the preset's for RotSpeed and Rain, the object's default for ObjSize and
        // ObjVisible, the control's 4 for amp.
        std::function<void()> Spoil;
        std::function<bool()> IsBack;
    } Cases[] = {
        {"p:RotSpeed", [&] { Actor->RotSpeed = 0.1f; }, [&] { return Actor->RotSpeed == 0.9f; }},
        {"p:ObjSize", [&] { Actor->ObjSize = 1.f; }, [&] { return Actor->ObjSize == 0.35f; }},
        {"p:TexHue", [&] { Actor->TexHue = 0.7f; }, [&] { return Actor->TexHue == 0.f; }},
        {"t:Rain", [&] { Actor->bRain = false; }, [&] { return Actor->bRain; }},
        {"t:ObjVisible", [&] { Actor->bObjVisible = true; }, [&] { return !Actor->bObjVisible; }},
        {"t:Shadows", [&] { Actor->bShadows = false; }, [&] { return Actor->bShadows; }},
        {"c:amp", [&] { Control("amp").Value = 9.f; }, [&] { return Control("amp").Value == 4.f; }},
    };
    for (const auto& C : Cases) {
        // A formula of 0 is enough, as no frame runs here; the removal alone must put the target
        // back.
        SetFunction(C.Key, "0");
        C.Spoil();
        Actor->RemoveSceneFunction(C.Key);
        EXPECT_TRUE(C.IsBack()) << C.Key;
        EXPECT_EQ(Actor->GetSceneFunction(C.Key), "") << C.Key;
    }
}

class ObjectStateTest : public QivTest::ActorTest {};

TEST_F(ObjectStateTest, DefaultRuleAndItsSeedingWhenEdited)
{
    const int32_t Ring = AddScenePreset("Anillo de Luz 2");
    const int32_t Pyramid = AddScenePreset("piramide de teles");
    const int32_t WithProps = AddScenePreset("Anillo de Luz Props");
    // A preset refers to its scene definition by index. The props flag outweighs the name, which
    // alone would hide the object as it does for "Anillo de Luz 2".
    Actor->SceneDefinitions[size_t(Actor->Presets[size_t(WithProps)].CustomScene)].bHasProps = true;
    EXPECT_TRUE(Actor->IsObjectShownInScene(0));
    EXPECT_FALSE(Actor->IsObjectShownInScene(Ring));
    EXPECT_FALSE(Actor->IsObjectShownInScene(Pyramid));
    EXPECT_TRUE(Actor->IsObjectShownInScene(WithProps));
    EXPECT_FALSE(Actor->IsObjectShownInScene(-1));
    EXPECT_FALSE(Actor->IsObjectShownInScene(99));

    // The first edit ends the default rule: the scenes it showed are written into the set, and
    // then the edited one is taken out. That leaves only the scene with props.
    Actor->SetObjectShownInScene(0, false);
    EXPECT_FALSE(Actor->bObjectScenesDefault);
    EXPECT_EQ(Actor->ObjectScenes, (Engine::FCaseSet{"Anillo de Luz Props"}));
    EXPECT_FALSE(Actor->IsObjectShownInScene(0));
    Actor->SetObjectShownInScene(Ring, true);
    EXPECT_TRUE(Actor->IsObjectShownInScene(Ring));
}

TEST_F(ObjectStateTest, StateFollowsTheSceneAndDefaultsLeaveNoEntry)
{
    const int32_t A = AddScenePreset("A");
    const int32_t B = AddScenePreset("B");
    // Loading also notes which scene the object's values belong to, and StoreObjectState writes to
    // that scene.
    Actor->LoadObjectState(A);
    Actor->ObjSize = 0.8f;
    Actor->bObjVisible = true;
    Actor->ObjMaterial = 3;
    Actor->StoreObjectState();
    ASSERT_TRUE(Actor->SceneObjectState.contains("a"));
    // An entry holds all 17 values, not just the three that differ from their defaults.
    EXPECT_EQ(Actor->SceneObjectState["A"].size(), 17u);

    // B has no entry, so the defaults must replace what A left in the fields.
    Actor->LoadObjectState(B);
    EXPECT_EQ(Actor->ObjSize, 0.35f);
    EXPECT_FALSE(Actor->bObjVisible);
    // Only 0.00005 away from 0.5, so every value still counts as default and no entry is made.
    Actor->ObjLight = 0.50005f;   // within the tolerance of its default
    Actor->StoreObjectState();
    EXPECT_FALSE(Actor->SceneObjectState.contains("B"));

    Actor->LoadObjectState(A);
    EXPECT_EQ(Actor->ObjSize, 0.8f);
    EXPECT_TRUE(Actor->bObjVisible);
    EXPECT_EQ(Actor->ObjMaterial, 3);

    // Entries from the settings file are limited on the way in.
    Actor->SceneObjectState["B"] = {{"ObjMaterial", 7.6f}, {"ObjHue", 2.f}, {"ObjVisible", 0.4f}};
    Actor->LoadObjectState(B);
    // 7.6 is limited to 4, the hue 2 stops at 1 instead of wrapping to 0, and 0.4 is too low to
    // switch the object on. Keys the entry lacks, such as ObjPosX, take their defaults.
    EXPECT_EQ(Actor->ObjMaterial, 4);
    EXPECT_EQ(Actor->ObjHue, 1.f);
    EXPECT_FALSE(Actor->bObjVisible);
    EXPECT_EQ(Actor->ObjPosX, 0.5f);

    Actor->LoadObjectState(-1);
    EXPECT_TRUE(Actor->ObjectStateScene.empty());
    Actor->StoreObjectState();   // no scene: nothing stored
    // A from the first store and B from the hand-written entry.
    EXPECT_EQ(Actor->SceneObjectState.size(), 2u);
}

} // namespace
