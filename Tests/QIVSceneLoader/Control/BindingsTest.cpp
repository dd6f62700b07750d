// The binding table: learn mode, the value rules of each kind of source, the actions, the
// defaults and the switches that turn input off.
#include "ActorFixture.h"

#include "Sandbox.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Files.h"
#include "Engine/Json/Json.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct FInput {
    const char* Source;
    float Value;
    bool bAnalog;
    bool bPressed;
};

// Command-line switches for one test, the sandbox's line put back afterwards.
class FScopedCommandLine {
public:
    explicit FScopedCommandLine(const std::string& Extra) : Saved(Engine::CommandLine::Get())
    {
        Engine::CommandLine::Set(Saved + " " + Extra);
    }
    ~FScopedCommandLine() { Engine::CommandLine::Set(Saved); }

private:
    std::string Saved;
};

class BindingsTest : public QivTest::ActorTest {
protected:
    // Four presets: the built-in one and three scene files.
    void AddScenes()
    {
        for (const char* Name : {"Uno", "Dos", "Tres"}) {
            AddScenePreset(Name);
        }
    }

    bool Input(const FInput& In) { return Actor->HandleInput(In.Source, In.Value, In.bAnalog, In.bPressed); }
};

TEST_F(BindingsTest, ParameterTargetsFollowTheKindOfSource)
{
    struct FCase {
        const char* Source;
        const char* Target;
        std::vector<FInput> Inputs;
        float ARezIvirActor::* Field;
        std::vector<float> After;   // the field after each input
    };
    constexpr auto SpinY = &ARezIvirActor::SpinY;
    constexpr auto Explode = &ARezIvirActor::Explode;
    const FCase Cases[] = {
        {"axis:Gamepad_LeftX", "param:SpinY",
         {{"axis:Gamepad_LeftX", -1, true, true}, {"axis:Gamepad_LeftX", 0, true, true}, {"axis:Gamepad_LeftX", 0.5f, true, true}},
         SpinY, {0.f, 0.5f, 0.75f}},
        {"axis:Gamepad_LeftTriggerAxis", "param:Explode",
         {{"axis:Gamepad_LeftTriggerAxis", 0.3f, true, true}, {"axis:Gamepad_LeftTriggerAxis", 1.4f, true, true}},
         Explode, {0.3f, 1.f}},
        {"key:F", "param:Explode",
         {{"key:F", 1, false, true}, {"key:F", 0, false, false}, {"key:F", 1, false, true}, {"key:F", 1, false, true}},
         Explode, {1.f, 1.f, 0.f, 1.f}},
        {"midi:note:1:60", "param:Explode",
         {{"midi:note:1:60", 100.f / 127.f, false, true}, {"midi:note:1:60", 0, false, false}},
         Explode, {100.f / 127.f, 100.f / 127.f}},
        {"midi:cc:1:7", "param:Explode",
         {{"midi:cc:1:7", 0.25f, true, true}, {"midi:cc:1:7", 1.5f, true, true}, {"midi:cc:1:7", -2.f, true, true}},
         Explode, {0.25f, 1.f, 0.f}},
        {"osc:/zozuvade/x", "param:explode",   // target ids ignore case
         {{"osc:/zozuvade/x", 0.6f, true, true}, {"OSC:/ZOZUVADE/X", 0.2f, true, true}},
         Explode, {0.6f, 0.2f}},
    };
    for (const FCase& C : Cases) {
        Actor = std::make_unique<ARezIvirActor>();
        Actor->Bindings[C.Source] = C.Target;
        for (size_t I = 0; I < C.Inputs.size(); ++I) {
            EXPECT_TRUE(Input(C.Inputs[I])) << C.Source << " #" << I;
            EXPECT_FLOAT_EQ((*Actor).*C.Field, C.After[I]) << C.Source << " #" << I;
        }
    }
}

TEST_F(BindingsTest, WhatIsNotBoundOrNotKnownIsLeftToTheRest)
{
    EXPECT_FALSE(Actor->HandleInput("key:Q", 1, false, true)) << "unbound";
    Actor->Bindings["key:Q"] = "param:NoSuchParam";
    EXPECT_TRUE(Actor->HandleInput("key:Q", 1, false, true)) << "bound to nothing: consumed, no effect";
    Actor->Bindings["key:W"] = "param:Flicker";   // a bool id is bound through action:toggle:
    const bool bFlicker = Actor->bFlicker;
    EXPECT_TRUE(Actor->HandleInput("key:W", 1, false, true));
    EXPECT_EQ(Actor->bFlicker, bFlicker);
    Actor->Bindings["key:E"] = "ctrl:Missing";
    EXPECT_TRUE(Actor->HandleInput("key:E", 1, false, true)) << "no active scene";
    Actor->Bindings["key:Y"] = "other:thing";
    EXPECT_FALSE(Actor->HandleInput("key:Y", 1, false, true));
}

TEST_F(BindingsTest, SceneControlsStepOrFollowTheirSource)
{
    using QivTest::RangeControl;
    using QivTest::TypedControl;
    const int32_t Scene = AddScenePreset("Controles", {
        RangeControl("Speed", 2.f, 10.f, 2.f),
        TypedControl("Mode", EControlType::Choice, 0.f, {}, {"a", "b", "c"}),
        TypedControl("On", EControlType::Bool, 0.f),
        TypedControl("Tint", EControlType::Color, 0.f),
    });
    Actor->SelectPreset(Scene);
    std::vector<FSceneControl>& Controls = ControlsOf(Scene);
    Actor->Bindings = {{"key:M", "ctrl:mode"}, {"key:S", "ctrl:Speed"}, {"midi:cc:1:1", "ctrl:Speed"},
                       {"axis:Gamepad_LeftX", "ctrl:Speed"}, {"key:B", "ctrl:On"}, {"midi:cc:1:2", "ctrl:Mode"},
                       {"key:T", "ctrl:Tint"}, {"midi:cc:1:3", "ctrl:On"}};

    std::vector<float> Modes;
    for (int I = 0; I < 4; ++I) {
        Actor->HandleInput("key:M", 1, false, true);
        Actor->HandleInput("key:M", 0, false, false);
        Modes.push_back(Controls[1].Value);
    }
    EXPECT_EQ(Modes, (std::vector<float>{1, 2, 0, 1})) << "a key cycles the options";
    Actor->HandleInput("midi:cc:1:2", 1.f, true, true);
    EXPECT_FLOAT_EQ(Controls[1].Value, 2.f);

    Actor->HandleInput("key:S", 1, false, true);
    EXPECT_FLOAT_EQ(Controls[0].Value, 10.f) << "a press jumps to the other end";
    Actor->HandleInput("key:S", 1, false, true);
    EXPECT_FLOAT_EQ(Controls[0].Value, 2.f);
    Actor->HandleInput("midi:cc:1:1", 0.5f, true, true);
    EXPECT_FLOAT_EQ(Controls[0].Value, 6.f);
    Actor->HandleInput("axis:Gamepad_LeftX", -1.f, true, true);
    EXPECT_FLOAT_EQ(Controls[0].Value, 2.f) << "a stick is brought to 0..1 first";

    Actor->HandleInput("key:B", 1, false, true);
    EXPECT_FLOAT_EQ(Controls[2].Value, 1.f);
    Actor->HandleInput("key:B", 0, false, false);
    EXPECT_FLOAT_EQ(Controls[2].Value, 1.f) << "a release changes nothing";
    Actor->HandleInput("midi:cc:1:3", 0.f, true, true);
    EXPECT_FLOAT_EQ(Controls[2].Value, 1.f) << "a continuous source does not move a switch";
    Actor->HandleInput("key:B", 1, false, true);
    EXPECT_FLOAT_EQ(Controls[2].Value, 0.f);

    const int32_t Changes = Actor->PresetChangeCount;
    EXPECT_TRUE(Actor->HandleInput("key:T", 1, false, true));
    EXPECT_FLOAT_EQ(Controls[3].Value, 0.f);
    EXPECT_EQ(Actor->PresetChangeCount, Changes + 1);
}

TEST_F(BindingsTest, ActionsFireOnPressesAndOnRisingEdges)
{
    AddScenes();
    Actor->SelectPreset(0);
    Actor->Bindings = {{"midi:cc:1:7", "action:next"}, {"key:N", "action:NEXT"}};
    const std::vector<float> Levels = {60.f / 127, 70.f / 127, 80.f / 127, 63.f / 127, 64.f / 127, 0.4f, 0.5f};
    std::vector<int32_t> Active;
    for (float Level : Levels) {
        EXPECT_TRUE(Actor->HandleInput("midi:cc:1:7", Level, true, true));
        Active.push_back(Actor->ActivePreset);
    }
    EXPECT_EQ(Active, (std::vector<int32_t>{0, 1, 1, 1, 2, 2, 3}));

    Actor->HandleInput("key:N", 1, false, true);
    EXPECT_EQ(Actor->ActivePreset, 0) << "next wraps";
    Actor->HandleInput("key:N", 0, false, false);
    EXPECT_EQ(Actor->ActivePreset, 0) << "releases run nothing";
}

TEST_F(BindingsTest, LearnModeTakesTheFirstQualifyingInput)
{
    Actor->SettingsPath = (QivTest::MakeTempDir("learn") / "VYOLauncher_Settings.json").string();
    Actor->Bindings["key:Z"] = "param:Explode";
    const int32_t Revision = Actor->BindingsRevision;
    Actor->StartLearn("param:Explode");

    // Not qualifying: swallowed, still learning.
    for (const FInput& In : std::vector<FInput>{{"axis:Gamepad_LeftX", 0.5f, true, true},
                                                {"axis:Gamepad_LeftX", -0.6f, true, true},
                                                {"key:A", 0, false, false}}) {
        EXPECT_TRUE(Input(In)) << In.Source << " " << In.Value;
        EXPECT_EQ(Actor->LearnTarget, "param:Explode") << In.Source << " " << In.Value;
    }
    EXPECT_EQ(Actor->BindingsRevision, Revision);
    EXPECT_EQ(Actor->LastInputSource, "axis:Gamepad_LeftX") << "a stick beyond 0.2 counts as the last input";

    EXPECT_TRUE(Actor->HandleInput("key:A", 1, false, true));
    EXPECT_TRUE(Actor->LearnTarget.empty());
    EXPECT_EQ(Actor->Bindings.at("key:A"), "param:Explode");
    EXPECT_EQ(Actor->Bindings.at("key:Z"), "param:Explode") << "other sources of the target stay";
    EXPECT_EQ(Actor->StatusText, "Mapeado: key:A -> param:Explode");
    EXPECT_EQ(Actor->BindingsRevision, Revision + 1);
    EXPECT_FLOAT_EQ(Actor->Explode, 0.f) << "learning does not apply the input";
    EXPECT_TRUE(Actor->HandleInput("key:A", 0, false, false));
    EXPECT_FLOAT_EQ(Actor->Explode, 0.f) << "the release afterwards does nothing";

    // The change is in the settings file at once.
    std::string Text, Error;
    FJsonObject Root;
    ASSERT_TRUE(Engine::Files::ReadText(Actor->SettingsPath, Text) && Engine::Json::ParseObject(Text, Root, Error));
    ASSERT_TRUE(Root.TryGetObject("Bindings"));
    EXPECT_EQ(Root.TryGetObject("Bindings")->GetString("key:A"), "param:Explode");

    // Thresholds: a stick past 0.6 is learned, a continuous source at any value; a source's
    // earlier binding is replaced.
    const std::vector<std::pair<FInput, bool>> More = {
        {{"axis:Gamepad_RightY", 0.7f, true, true}, true},
        {{"midi:cc:2:9", 0.01f, true, true}, true},
        {{"key:A", 1, false, true}, true},
    };
    for (const auto& [In, bLearned] : More) {
        Actor->StartLearn("param:RotSpeed");
        EXPECT_TRUE(Input(In));
        EXPECT_EQ(Actor->LearnTarget.empty(), bLearned) << In.Source;
        EXPECT_EQ(Actor->Bindings[In.Source], "param:RotSpeed") << In.Source;
    }
    Actor->StartLearn("param:RotSpeed");
    Actor->CancelLearn();
    EXPECT_TRUE(Actor->LearnTarget.empty());
}

TEST_F(BindingsTest, InputIsOffWithTheSwitchOrDuringARenderDump)
{
    Actor->Bindings["key:F"] = "param:Explode";
    {
        FScopedCommandLine Switch("-QivNoInput");
        Actor->StartLearn("param:RotSpeed");
        EXPECT_FALSE(Actor->HandleInput("key:F", 1, false, true));
        EXPECT_FALSE(Actor->HandleInput("midi:cc:1:1", 1, true, true));
        EXPECT_EQ(Actor->LearnTarget, "param:RotSpeed");
        EXPECT_FLOAT_EQ(Actor->Explode, 0.f);
        EXPECT_TRUE(Actor->LastInputSource.empty());
        Actor->CancelLearn();
    }
    Actor->RenderDumpFolder = QivTest::MakeTempDir("dump").string();
    EXPECT_FALSE(Actor->HandleInput("key:F", 1, false, true));
    Actor->RenderDumpFolder.clear();
    EXPECT_TRUE(Actor->HandleInput("key:F", 1, false, true));
    EXPECT_FLOAT_EQ(Actor->Explode, 1.f);
}

TEST_F(BindingsTest, ActionEdges)
{
    AddScenes();   // four presets
    struct FCase {
        int32_t Active;
        const char* Action;
        int32_t ActiveAfter;
    };
    const FCase Cases[] = {
        {-1, "next", 1}, {0, "next", 1}, {3, "next", 0}, {-1, "prev", 3}, {0, "prev", 3}, {2, "prev", 1},
        {0, "scene:2", 1}, {0, "scene:4", 3}, {1, "scene:0", 1}, {1, "scene:5", 1}, {1, "scene:-1", 1},
        {1, "scene:3abc", 2},
        // 4294967298 would wrap to 2 in 32 bits; it saturates and selects nothing.
        {1, "scene:4294967298", 1},
        {1, "nonsense", 1}, {1, "", 1},
    };
    for (const FCase& C : Cases) {
        Actor->ActivePreset = C.Active;
        Actor->ExecuteAction(C.Action);
        EXPECT_EQ(Actor->ActivePreset, C.ActiveAfter) << C.Active << " " << C.Action;
    }

    struct FLayoutCase {
        const char* Action;
        int32_t Layout;
    };
    for (const FLayoutCase& C : {FLayoutCase{"layout:2", 2}, {"layout:7", 4}, {"LAYOUT:-3", 0}, {"layout:x", 0},
                                 {"layout:4294967296", 4}}) {   // would wrap to 0
        Actor->ActivePreset = 2;
        Actor->Layout = 1;
        Actor->ExecuteAction(C.Action);
        EXPECT_EQ(Actor->Layout, C.Layout) << C.Action;
        EXPECT_EQ(Actor->ActivePreset, -1) << C.Action;
    }

    const bool bFlicker = Actor->bFlicker;
    Actor->ExecuteAction("toggle:flicker");
    EXPECT_NE(Actor->bFlicker, bFlicker);
    Actor->ExecuteAction("toggle:NoSuchSwitch");

    Actor->ActivePreset = 2;
    Actor->ExecuteAction("regen_thumbs");
    EXPECT_EQ(Actor->ThumbnailIndex, -1);
    EXPECT_FALSE(Actor->bPresetsReady);
    EXPECT_EQ(Actor->PendingPreset, 2);
}

TEST_F(BindingsTest, NextAndRandomNeedEnoughScenes)
{
    ASSERT_EQ(Actor->Presets.size(), 1u);
    Actor->ActivePreset = 0;
    for (const char* Action : {"next", "prev", "random"}) {
        Actor->ExecuteAction(Action);
        EXPECT_EQ(Actor->ActivePreset, 0) << Action;
    }
    Actor->Presets.clear();
    Actor->ActivePreset = -1;
    for (const char* Action : {"next", "prev", "random"}) {
        Actor->ExecuteAction(Action);
        EXPECT_EQ(Actor->ActivePreset, -1) << Action;
    }
}

TEST_F(BindingsTest, RandomNeverRepeatsTheActiveSceneAndReachesEveryOther)
{
    AddScenes();
    for (int32_t Start : {0, 3}) {
        std::set<int32_t> Seen;
        Actor->SelectPreset(Start);
        for (int I = 0; I < 200; ++I) {
            const int32_t Before = Actor->ActivePreset;
            Actor->ExecuteAction("random");
            ASSERT_NE(Actor->ActivePreset, Before);
            ASSERT_GE(Actor->ActivePreset, 0);
            ASSERT_LT(Actor->ActivePreset, 4);
            Seen.insert(Actor->ActivePreset);
        }
        EXPECT_EQ(Seen.size(), 4u);
    }
}

TEST_F(BindingsTest, TheDefaultTable)
{
    Actor->Bindings = {{"key:Q", "action:next"}};
    const int32_t Revision = Actor->BindingsRevision;
    Actor->ResetDefaultBindings();
    EXPECT_EQ(Actor->BindingsRevision, Revision + 1);
    ASSERT_EQ(Actor->Bindings.size(), 39u);
    EXPECT_FALSE(Actor->Bindings.contains("key:Q"));
    const std::pair<const char*, const char*> Spots[] = {
        {"key:One", "action:scene:1"}, {"key:Zero", "action:scene:10"}, {"key:Shift+One", "action:scene:11"},
        {"key:Shift+Zero", "action:scene:20"}, {"key:Right", "action:next"}, {"key:R", "action:random"},
        {"key:A", "action:toggle:AudioReactive"}, {"pad:Gamepad_FaceButton_Top", "action:toggle:Flicker"},
        {"axis:Gamepad_LeftY", "param:SpinX"}, {"axis:Gamepad_RightTriggerAxis", "param:FlickerAmount"},
    };
    for (const auto& [Source, Target] : Spots) {
        EXPECT_EQ(Actor->Bindings[Source], Target) << Source;
    }
    // Every default names something that exists.
    for (const auto& [Source, Target] : Actor->Bindings) {
        if (Target.starts_with("param:")) {
            EXPECT_TRUE(Actor->FindFloatParam(Target.substr(6))) << Target;
        } else if (Target.starts_with("action:toggle:")) {
            EXPECT_TRUE(Actor->FindBoolParam(Target.substr(14))) << Target;
        } else {
            EXPECT_TRUE(Target.starts_with("action:")) << Target;
        }
    }
}

TEST_F(BindingsTest, ListingFindingAndRemovingBindings)
{
    AddScenes();
    const auto Actions = Actor->ListActions();
    ASSERT_EQ(Actions.size(), 3 + ARezIvirActor::GetBoolParamTable().size() + 5 + 4);
    EXPECT_EQ(Actions[0], (std::pair<std::string, std::string>{"next", "Escena siguiente"}));
    EXPECT_EQ(Actions[3].first, std::string("toggle:") + ARezIvirActor::GetBoolParamTable()[0].Id);
    EXPECT_EQ(Actions[3].second, std::string("Toggle ") + ARezIvirActor::GetBoolParamTable()[0].Label);
    const size_t Layouts = 3 + ARezIvirActor::GetBoolParamTable().size();
    EXPECT_EQ(Actions[Layouts], (std::pair<std::string, std::string>{"layout:0", "Layout Cage"}));
    EXPECT_EQ(Actions[Layouts + 4], (std::pair<std::string, std::string>{"layout:4", "Layout Orbit"}));
    EXPECT_EQ(Actions.back(), (std::pair<std::string, std::string>{"scene:4", "Escena 4: Tres"}));

    Actor->Bindings = {{"key:b", "param:Explode"}, {"Key:A", "PARAM:explode"}, {"midi:cc:1:1", "param:Explode"},
                       {"key:C", "param:RotSpeed"}};
    EXPECT_EQ(Actor->FindBindingSources("param:Explode"), (std::vector<std::string>{"Key:A", "key:b", "midi:cc:1:1"}));
    const int32_t Revision = Actor->BindingsRevision;
    Actor->RemoveBinding("KEY:B");
    EXPECT_EQ(Actor->FindBindingSources("param:Explode"), (std::vector<std::string>{"Key:A", "midi:cc:1:1"}));
    Actor->RemoveBinding("key:not-there");
    EXPECT_EQ(Actor->BindingsRevision, Revision + 2) << "counted even when nothing was removed";
    Actor->RemoveTargetBindings("param:explode");
    EXPECT_EQ(Actor->BindingsRevision, Revision + 3);
    EXPECT_EQ(Actor->Bindings, (Engine::TCaseMap<std::string>{{"key:C", "param:RotSpeed"}}));
}

} // namespace
