// Clip synchronisation: reading a layer answer, the clip's parameters moving the live values,
// and the layer poll through real HTTP to the fake mixer (selection, relocation, failed answers).
#include "MixerFixture.h"

#include "Links/QivResolume.h"

#include "Engine/Core/Strings.h"
#include "Engine/Json/Json.h"

namespace {

using QivTest::FFakeMixer;
using QivTest::FMixerLink;
using QivTest::RangeControl;
using QivTest::TypedControl;

// A clip object as the mixer writes it, with one effect and its "params" and "mixer".
std::string ClipJson(const std::string& Connected, const std::string& Effect, const std::string& Params = "{}",
                     const std::string& Mixer = "{}", const std::string& Id = "11")
{
    // Id goes in without quotes of its own, so a case can pass a bare number or a quoted text as
    // the id. Params and Mixer are pasted as raw JSON in the same way, so they must be valid
    // objects for the clip to parse.
    return Engine::Format(R"({"id":%s,"name":{"value":"Clip"},"connected":{"value":"%s"},)"
                          R"("video":{"effects":[{"name":"%s","params":%s,"mixer":%s}]}})",
                          Id.c_str(), Connected.c_str(), Effect.c_str(), Params.c_str(), Mixer.c_str());
}

// Joins the clips in the order given, with a comma before every clip but the first. The order
// matters to the tests, because a clip's number is its position in this array counted from 1.
std::string LayerJson(const std::vector<std::string>& Clips)
{
    std::string Text = R"({"id":5,"name":{"value":"V-YÖ Scenes"},"clips":[)";
    for (size_t I = 0; I < Clips.size(); ++I)
        Text += (I ? "," : "") + Clips[I];
    return Text + "]}";
}

// FindConnectedClip is called on plain text here, with no actor and no HTTP. The table fixes which
// clips count: the connected state must be "Connected", with or without further words and in
// either letter case, and an effect name must contain "VYO" in either case. "Previewing" alone
// does not count.
TEST(MixerSync, FindsTheFirstConnectedClipThatCarriesASceneEffect)
{
    const std::string SceneId = R"({"SceneID":{"id":7,"value":3}})";
    const struct {
        const char* Name;
        std::string Body;
        // Empty both when no clip matches and when the matching clip's id is not a plain run of
        // digits. In the second case the clip is still reported by number and scene: the ids
        // "4/../5" and -4 give number 1 and scene 3 with no id.
        std::string ClipId;
        int32_t Number;
        // -1 when no clip matches or when the matching effect has no SceneID parameter, as in the
        // lower case row, whose params are empty.
        int32_t SceneId;
    } Cases[] = {
        {"two connected: the first wins",
         LayerJson({ClipJson("Disconnected", "VYOScene", SceneId, "{}", "1"), ClipJson("Connected", "VYOScene", SceneId, "{}", "2"),
                    ClipJson("Connected", "VYOScene", SceneId, "{}", "3")}),
         "2", 2, 3},
        {"no scene effect: passed over",
         LayerJson({ClipJson("Connected", "Blur", SceneId, "{}", "1"), ClipJson("Connected & previewing", "VYO Luz", SceneId, "{}", "2")}),
         "2", 2, 3},
        {"lower case and a later VYO",
         LayerJson({ClipJson("Connected", "Blur VYO", SceneId, "{}", "1"), ClipJson("connected", "vyoscene", "{}", "{}", "2")}),
         "2", 2, -1},
        {"previewing or disconnected only",
         LayerJson({ClipJson("Previewing", "VYOScene", SceneId), ClipJson("Disconnected", "VYOScene", SceneId)}), "", 0, -1},
        {"id beyond a double keeps every digit",
         LayerJson({ClipJson("Connected", "VYOScene", SceneId, "{}", "9007199254740993")}), "9007199254740993", 1, 3},
        {"id that is no number", LayerJson({ClipJson("Connected", "VYOScene", SceneId, "{}", "\"4/../5\"")}), "", 1, 3},
        {"negative id", LayerJson({ClipJson("Connected", "VYOScene", SceneId, "{}", "-4")}), "", 1, 3},
        {"no clips", R"({"id":5})", "", 0, -1},
    };
    for (const auto& C : Cases) {
        const FClipReport R = ARezIvirActor::FindConnectedClip(C.Body);
        EXPECT_TRUE(R.bReadable) << C.Name;
        EXPECT_EQ(R.ClipId, C.ClipId) << C.Name;
        EXPECT_EQ(R.SceneId, C.SceneId) << C.Name;
        // Rows that expect no clip at all have an empty id and number 0, and for them the reported
        // number is left open. The bad id rows keep number 1, so their position is still compared.
        if (!C.ClipId.empty() || C.Number) {
            EXPECT_EQ(R.ClipNumber, C.Number) << C.Name;
        }
    }
    // None of these is a JSON object that can be read, not even the valid array. That differs from
    // the "no clips" row above, which is readable and means that nothing is connected; the poll
    // treats the two outcomes differently.
    for (const char* Unreadable : {"<html>", "", "[1,2]", "{\"clips\":[} "}) {
        EXPECT_FALSE(ARezIvirActor::FindConnectedClip(Unreadable).bReadable) << Unreadable;
    }
}

TEST(MixerSync, EffectParametersBecomeValueTextsAndTheMixersSceneIdWins)
{
    FJsonObject Clip;
    std::string Error;
    ASSERT_TRUE(Engine::Json::ParseObject(
        ClipJson("Connected", "VYOScene",
                 R"({"SceneID":{"id":70,"value":1},"Opacity":{"id":"71","value":1},"Flag":{"value":true},)"
                 R"("Off":{"value":false},"Half":{"value":0.25},"One":{"value":1},"Big":{"value":123456.0000004},)"
                 R"("Neg":{"value":-0.5},"Forma":{"value":"Grilla"},"Nothing":{"value":null},"Obj":{"value":{}},"Bare":3})",
                 R"({"SceneID":{"id":80,"value":2.5}})"),
        Clip, Error)) << Error;
    std::string SceneIdParam, OpacityParam;
    int32_t SceneId = -1;
    Engine::TCaseMap<std::string> Params;
    ASSERT_TRUE(ARezIvirActor::ParseClipEffectParams(Clip, SceneIdParam, OpacityParam, SceneId, &Params));
    // 80 is the id under "mixer"; 70, the id under "params", loses.
    EXPECT_EQ(SceneIdParam, "80");
    EXPECT_EQ(SceneId, 3);   // 2.5 rounds half up
    // Opacity's id is written as a quoted text in the JSON and is accepted like a numeric one.
    EXPECT_EQ(OpacityParam, "71");
    // Numbers keep at least one decimal, so 1 becomes "1.0", and 123456.0000004 loses its tiny
    // remainder. Booleans become "1" and "0", which keeps a true flag apart from the number 1. The
    // null, the object value and the bare 3 that has no "value" around it leave no entry.
    const Engine::TCaseMap<std::string> Expected = {
        {"SceneID", "1.0"}, {"Opacity", "1.0"}, {"Flag", "1"}, {"Off", "0"}, {"Half", "0.25"}, {"One", "1.0"},
        {"Big", "123456.0"}, {"Neg", "-0.5"}, {"Forma", "Grilla"}};
    EXPECT_EQ(Params, Expected);

    // A clip whose video has no effects list gives false. The last argument may be null when the
    // caller does not want the parameter texts.
    FJsonObject NoEffects;
    ASSERT_TRUE(Engine::Json::ParseObject(R"({"video":{"sourceparams":{}}})", NoEffects, Error));
    EXPECT_FALSE(ARezIvirActor::ParseClipEffectParams(NoEffects, SceneIdParam, OpacityParam, SceneId, nullptr));
}

// Feeds parameter maps straight into ApplyClipParams on a selected scene, so the rules for values
// are tested without a mixer or a poll.
class ClipParamsTest : public QivTest::ActorTest {
protected:
    void SetUp() override
    {
        // The controls cover each way a value is read: range, color, choice and bool. Two names
        // are chosen on purpose: "MoonPosition X" is to be reached by a parameter called just
        // "MoonPosition", and "Tilt" is also the name of a global value on the actor.
        Scene = AddScenePreset("Luces",
                               {RangeControl("Glow", 0, 10, 1), TypedControl("Tinte", EControlType::Color, 0),
                                TypedControl("Modo", EControlType::Choice, 0, {}, {"Lento", "Rápido", "Loco"}),
                                TypedControl("Flash", EControlType::Bool, 0), RangeControl("MoonPosition X", -1, 1, 0),
                                RangeControl("Tilt", 0, 1, 0.2f)});
        Actor->SelectPreset(Scene);
    }
    // The lookup result is dereferenced directly, so Id must name a control created in SetUp.
    FSceneControl& Control(const char* Id) { return *ARezIvirActor::FindSceneControl(ControlsOf(Scene), Id); }
    void Apply(const Engine::TCaseMap<std::string>& Params) { Actor->ApplyClipParams(Params); }

    int32_t Scene = -1;
};

// Global parameters: the first value after a selection is only a baseline, a change is applied.
TEST_F(ClipParamsTest, GlobalParametersApplyTheirChangesOnly)
{
    // Choices accept a name in any letter case or a number, which is rounded and held to the valid
    // indexes: "2.5" gives 3, "7" gives 4 and "-2" gives 0. Float values are held to their range,
    // so "1.5" becomes 1 for RotSpeed, and text after a leading number is ignored. "0x1p1" gives
    // 0, not the 2 it means as a hexadecimal float.
    const struct {
        const char* Name;
        const char* Text;
        std::function<bool(const ARezIvirActor&)> Holds;
    } Cases[] = {
        {"Forma", "grilla", [](auto& A) { return A.Layout == 2; }},
        {"Forma", "Túnel", [](auto& A) { return A.Layout == 1; }},
        {"Forma", "7", [](auto& A) { return A.Layout == 4; }},
        {"Forma", "-2", [](auto& A) { return A.Layout == 0; }},
        {"Forma", "2.5", [](auto& A) { return A.Layout == 3; }},
        {"ObjMaterial", "neón", [](auto& A) { return A.ObjMaterial == 3; }},
        {"ObjMaterial", "1.4", [](auto& A) { return A.ObjMaterial == 1; }},
        {"RotSpeed", "1.5", [](auto& A) { return A.RotSpeed == 1.f; }},
        {"rotspeed", " 0.25xyz", [](auto& A) { return A.RotSpeed == 0.25f; }},
        {"NeonHue", "-3", [](auto& A) { return A.NeonHue == 0.f; }},
        {"NeonHue", "nan", [](auto& A) { return A.NeonHue == 0.f; }},
        {"NeonHue", "0x1p1", [](auto& A) { return A.NeonHue == 0.f; }},
        {"NeonHue", "1e999", [](auto& A) { return A.NeonHue == 0.42f; }},     // kept: no number
        {"NeonHue", "1e39", [](auto& A) { return A.NeonHue == 0.42f; }},      // beyond a float
        {"Rain", "1.0", [](auto& A) { return !A.bRain; }},                    // only "1" and "true" are true
        {"Rain", "TRUE", [](auto& A) { return A.bRain; }},
        {"Rain", "1", [](auto& A) { return A.bRain; }},
    };
    for (const auto& C : Cases) {
        // Selecting the scene again starts a new baseline, so every row begins with a first value
        // and no row depends on the one before.
        Actor->SelectPreset(Scene);
        // 9 is no index that a row expects, and 0.42 is no result of a conversion in the table. A
        // value that was never written therefore stands out, and in the rows that must keep the
        // old value 0.42 shows exactly that.
        Actor->Layout = 9;
        Actor->ObjMaterial = 9;
        Actor->RotSpeed = 0.42f;
        Actor->NeonHue = 0.42f;
        // Flipped away from what the selection left, and remembered, so the check after the
        // baseline compares with a value that the scene did not set.
        Actor->bRain = !Actor->bRain;
        const bool bRainBefore = Actor->bRain;
        const int32_t Changes = Actor->PresetChangeCount;
        // The first text need not be a number or a known name. It is only remembered, and the
        // row's own text then differs from it and counts as a change.
        Apply({{C.Name, "baseline"}});
        EXPECT_EQ(Actor->Layout, 9) << C.Name << " " << C.Text;
        EXPECT_EQ(Actor->RotSpeed, 0.42f);
        EXPECT_EQ(Actor->bRain, bRainBefore);
        EXPECT_EQ(Actor->PresetChangeCount, Changes) << "a baseline applies nothing";
        Apply({{C.Name, C.Text}});
        EXPECT_TRUE(C.Holds(*Actor)) << C.Name << " = " << C.Text;
    }

    // The same text again, in other letter case, is no change; a parameter with no target or
    // the scene number never applies.
    Actor->SelectPreset(Scene);
    // Sets the baselines for all three names. The next call changes each of them, but only Forma
    // has an effect: the layout becomes 4, while SceneID going from 1 to 3 leaves the active
    // preset alone.
    Apply({{"Forma", "Anillo"}, {"SceneID", "1"}, {"NoSuchParam", "1"}});
    Apply({{"Forma", "Órbita"}, {"SceneID", "3"}, {"NoSuchParam", "2"}});
    EXPECT_EQ(Actor->Layout, 4);
    EXPECT_EQ(Actor->ActivePreset, Scene);
    const int32_t Changes = Actor->PresetChangeCount;
    // The comparison with the last text must fold accented letters too, since "Órbita" and
    // "ÓRBITA" differ in case in their first letter as well.
    Apply({{"Forma", "ÓRBITA"}});
    EXPECT_EQ(Actor->PresetChangeCount, Changes);
}

// The scene's own controls take the first value at once, by control type.
TEST_F(ClipParamsTest, SceneControlsApplyAtOnceByType)
{
    const int32_t Changes = Actor->PresetChangeCount;
    // "#f008" is the short form with alpha: each digit is doubled, giving ff, 00, 00 and 88. All
    // six parameters arrive in one call, and the change counter checked below must rise by one,
    // not by six.
    Apply({{"Glow", "12.5"}, {"Tinte", "#f008"}, {"Modo", "rápido"}, {"Flash", "true"}, {"MoonPosition", "0.5"},
           {"Tilt", "0.9"}});
    EXPECT_EQ(Control("Glow").Value, 12.5f);   // unclamped
    EXPECT_NEAR(Control("Tinte").Color.R, 1.f, 1e-6);
    EXPECT_EQ(Control("Tinte").Color.G, 0.f);
    EXPECT_NEAR(Control("Tinte").Color.A, 0x88 / 255.f, 1e-6);
    EXPECT_EQ(Control("Modo").Value, 1.f);
    EXPECT_EQ(Control("Flash").Value, 1.f);
    EXPECT_EQ(Control("MoonPosition X").Value, 0.5f);
    EXPECT_EQ(Control("Tilt").Value, 0.9f);
    EXPECT_NE(Actor->Tilt, 0.9f) << "a name the scene has as a control is not the global parameter";
    EXPECT_EQ(Actor->PresetChangeCount, Changes + 1);

    // The rows run in order on the same scene with no new selection between them, so a row can
    // rely on the value left by the previous one, as "1e40" does. "#abc" means aabbcc with full
    // alpha; color channels are converted from sRGB to linear, but alpha is only divided by 255. A
    // text with a wrong digit count or a non-hex letter gives transparent black.
    const struct {
        const char* Id;
        const char* Text;
        std::function<bool(const FSceneControl&)> Holds;
    } Cases[] = {
        {"Tinte", "#abc", [](auto& C) { return std::abs(C.Color.B - FLinearColor::SRGBToLinear(0xcc / 255.f)) < 1e-6 && C.Color.A == 1.f; }},
        {"Tinte", "11223344", [](auto& C) { return std::abs(C.Color.A - 0x44 / 255.f) < 1e-6; }},
        {"Tinte", "#12345", [](auto& C) { return C.Color == FLinearColor(0, 0, 0, 0); }},
        {"Tinte", "#ggg", [](auto& C) { return C.Color == FLinearColor(0, 0, 0, 0); }},
        {"Modo", "2", [](auto& C) { return C.Value == 2.f; }},
        {"Flash", "1.0", [](auto& C) { return C.Value == 0.f; }},
        {"Glow", "-3.5", [](auto& C) { return C.Value == -3.5f; }},
        {"Glow", "inf", [](auto& C) { return C.Value == 0.f; }},
        {"Glow", "1e40", [](auto& C) { return C.Value == 0.f; }},   // kept from "inf"
    };
    for (const auto& C : Cases) {
        Apply({{C.Id, C.Text}});
        EXPECT_TRUE(C.Holds(Control(C.Id))) << C.Id << " = " << C.Text;
        // Holds for every row, also for "inf" and "1e40": no infinite or undefined number may get
        // into a control.
        EXPECT_TRUE(std::isfinite(Control(C.Id).Value));
    }
}

// An answer that comes back after a later poll's answer is dropped.
TEST_F(ClipParamsTest, ReportsOlderThanTheLastAppliedAreDropped)
{
    // A second scene, so that each report would select a different one by its clip name. The
    // reports carry 1 and 2 both as clip number and as poll order.
    const int32_t Dos = AddScenePreset("Dos");
    FClipReport First{"100", "Luces", -1, {}, 1, true, 1};
    FClipReport Second{"200", "Dos", -1, {}, 2, true, 2};
    // The newer report is delivered first, as happens when the earlier poll's answer is slow. The
    // older one must then change nothing: neither the preset nor the clip id nor the position.
    Actor->OnConnectedClipFound(Second);
    EXPECT_EQ(Actor->ActivePreset, Dos);
    Actor->OnConnectedClipFound(First);
    EXPECT_EQ(Actor->ActivePreset, Dos);
    EXPECT_EQ(Actor->LastClipId, "200");
    EXPECT_EQ(Actor->ConnectedClipPosition, 2);
}

// A layer of three scene clips in the fake mixer, the actor polling it.
class LayerPollTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The scenes become presets 0, 1 and 2, so scene number N in the mixer stands for preset N
        // - 1.
        for (const char* Name : {"Uno", "Dos", "Tres"})
            QivTest::AddScenePreset(*L.Actor, Name, {RangeControl("Glow", 0, 10, 1)});
        // Another layer comes first, so the scene layer is number 2 and a mix-up of layer
        // positions would show.
        L.Mixer.AddLayer("Otra", 3);
        Layer = L.Mixer.AddLayer("V-YÖ Scenes", 3) + 1;
        for (int I = 1; I <= 3; ++I)
            L.Mixer.PutSceneEffect(Layer, I, "VYOScene", I);
        // The three names set up the ways to match: "Uno" exactly, "dos" only when case is
        // ignored, and "Otro nombre" not at all, which leaves scene number 3 to find the scene.
        // Clip 3 also gets a global parameter and one that the scene has as its own control,
        // because the two follow different rules for their first value.
        L.Mixer.With([&](FFakeMixer::FComposition& C) {
            auto& Clips = C.Layers[Layer - 1].Clips;
            Clips[0].Name = "Uno";
            Clips[1].Name = "dos";
            Clips[2].Name = "Otro nombre";
            Clips[2].Effects[0].Params.push_back({"RotSpeed", 901, 0.3});
            Clips[2].Effects[0].Params.push_back({"Glow", 902, 7.5});
            LayerId = std::to_string(C.Layers[Layer - 1].Id);
        });
        L.Actor->ResolumeLayerId = LayerId;
        L.bPolling = true;
    }

    // Clip and Layer count from 1 while the composition's arrays count from 0. A name that the
    // effect does not have changes nothing.
    void SetClipParam(int Clip, const char* Name, FFakeMixer::FJson Value)
    {
        L.Mixer.With([&](FFakeMixer::FComposition& C) {
            for (FFakeMixer::FParam& P : C.Layers[Layer - 1].Clips[size_t(Clip - 1)].Effects[0].Params)
                if (P.Name == Name)
                    P.Value = Value;
        });
    }

    // Reads the id from the mixer's own data as an integer, so the text compared with LastClipId
    // never passes through a double.
    std::string ClipId(int Clip)
    {
        return L.Mixer.With([&](FFakeMixer::FComposition& C) { return std::to_string(C.Layers[Layer - 1].Clips[size_t(Clip - 1)].Id); });
    }

    FMixerLink L;
    size_t Layer = 0;
    std::string LayerId;
};

TEST_F(LayerPollTest, ConnectedClipSelectsItsSceneByNameOrNumberAndItsParametersFollow)
{
    L.Mixer.ConnectClip(Layer, 2);
    ASSERT_TRUE(L.Run([&] { return L.Actor->ActivePreset == 1; }));   // by name, ignoring case
    EXPECT_EQ(L.Actor->ConnectedClipPosition, 2);
    EXPECT_EQ(L.Actor->LastClipId, ClipId(2));   // an id above 2^53, every digit kept
    // The layer's own address is the only thing asked for: the number of those requests equals the
    // number of all requests received.
    EXPECT_EQ(L.Mixer.Count("GET", "/composition/layers/by-id/" + LayerId), L.Mixer.Requests().size());

    // The mixer's OSC output for the other clips no longer reaches the scene.
    L.Actor->AddressFilter.clear();
    // The address filter is emptied just before this, so only the position of the connected clip
    // decides which messages get through. Clip 2 is connected: the value for clip 3 must leave
    // Explode alone, and the one for clip 2 must set Tilt.
    const float Explode = L.Actor->Explode;
    L.Actor->OscQueue.Enqueue({"/composition/layers/2/clips/3/video/effects/vyoscene/params/explode", 0.7f});
    L.Actor->OscQueue.Enqueue({"/composition/layers/2/clips/2/video/effects/vyoscene/params/tilt", 0.3f});
    L.Actor->ProcessOscQueue();
    EXPECT_EQ(L.Actor->Explode, Explode);
    EXPECT_EQ(L.Actor->Tilt, 0.3f);

    L.Actor->RotSpeed = 0.5f;
    L.Mixer.ConnectClip(Layer, 3);   // its name matches no scene: by its scene number
    ASSERT_TRUE(L.Run([&] { return L.Actor->ActivePreset == 2; }));
    // Glow is a control of the scene, so its first value, 7.5, applies at once. RotSpeed arrives
    // in the same parameters as a global one, and its 0.3 is only remembered.
    ASSERT_TRUE(L.Run([&] { return L.Actor->SceneDefinitions[2].Controls[0].Value == 7.5f; }));
    const float Preset = L.Actor->RotSpeed;
    EXPECT_NE(Preset, 0.3f) << "the first value of a global parameter is a baseline";

    SetClipParam(3, "RotSpeed", 0.8);
    // 0.8 differs from the remembered 0.3 and is applied; the first poll that brings the change is
    // enough.
    ASSERT_TRUE(L.Run([&] { return L.Actor->RotSpeed == 0.8f; }));
    SetClipParam(3, "Glow", 2.0);
    ASSERT_TRUE(L.Run([&] { return L.Actor->SceneDefinitions[2].Controls[0].Value == 2.f; }));

    // The performer's own change stays while the clip's values stay.
    L.Actor->RotSpeed = 0.1f;
    // Notes the latest poll number and waits until a report at least three later has been applied.
    // Reports carrying the clip's unchanged 0.8 have then surely been handled after the manual
    // 0.1, and have not overwritten it.
    const uint64_t Seen = L.Actor->LayerPollSequence;
    ASSERT_TRUE(L.Run([&] { return L.Actor->AppliedClipReport >= Seen + 3; }));
    EXPECT_EQ(L.Actor->RotSpeed, 0.1f);
    EXPECT_EQ(L.Actor->ActivePreset, 2);

    // Nothing connected any more.
    L.Mixer.With([&](FFakeMixer::FComposition& C) { C.Layers[Layer - 1].Clips[2].Connected = "Disconnected"; });
    // A readable answer without a connected clip clears both the position and the clip id, unlike
    // an unreadable one, which leaves them as they were.
    ASSERT_TRUE(L.Run([&] { return L.Actor->ConnectedClipPosition == 0; }));
    EXPECT_EQ(L.Actor->LastClipId, "");
}

// An answer that cannot be read is like no answer: the last clip is kept, so the next good
// answer neither selects the scene again nor overwrites the performer's live values.
TEST_F(LayerPollTest, UnreadableAnswerKeepsTheLastClip)
{
    L.Mixer.ConnectClip(Layer, 1);
    ASSERT_TRUE(L.Run([&] { return L.Actor->ActivePreset == 0; }));
    const int32_t Changes = L.Actor->PresetChangeCount;
    L.Actor->RotSpeed = 0.9f;
    // Only one answer is spoiled. Reaching three numbers beyond this point means that readable
    // answers were applied after it, which is when a forgotten clip would be selected anew and the
    // counter or RotSpeed would move.
    const uint64_t Before = L.Actor->LayerPollSequence;
    L.Mixer.SetAnswer("by-id", FFakeMixer::EAnswer::NotJson, 1);
    ASSERT_TRUE(L.Run([&] { return L.Actor->AppliedClipReport >= Before + 3; }));
    EXPECT_EQ(L.Actor->LastClipId, ClipId(1));
    EXPECT_EQ(L.Actor->PresetChangeCount, Changes);
    EXPECT_EQ(L.Actor->RotSpeed, 0.9f);
}

// After an error, no answer or an answer that cannot be read, the next poll waits 2 seconds
// instead of 0.25. Checked right after the frame that handled the answer.
TEST_F(LayerPollTest, FailedPollsPauseTheNextOne)
{
    ARezIvirActor& A = *L.Actor;
    L.Mixer.ConnectClip(Layer, 1);
    // The exact comparison works because the timer is set to 2 when the failure is handled and no
    // later frame has counted it down yet.
    const auto Paused = [&] { return !A.bResolumePollInFlight && A.ResolumePollTimer == 2.f; };
    for (const FFakeMixer::EAnswer Answer :
         {FFakeMixer::EAnswer::Error500, FFakeMixer::EAnswer::Drop, FFakeMixer::EAnswer::NotJson}) {
        // Waits until the pause of the previous round has begun to run down; otherwise its timer,
        // still at 2, could satisfy Paused before the new failure happened.
        ASSERT_TRUE(L.Run([&] { return A.ResolumePollTimer < 2.f; }));
        // Taken before the failure is set up, so the failing poll has this number or the next one.
        // A report numbered above Answered + 1 therefore comes from a poll after the failure.
        const uint64_t Answered = A.LayerPollSequence;
        L.Mixer.SetAnswer("by-id", Answer, 1);
        ASSERT_TRUE(L.Run(Paused)) << int(Answer);
        // Then answers are read again, at the usual pace.
        ASSERT_TRUE(L.Run([&] { return A.AppliedClipReport > Answered + 1 && A.ResolumePollTimer <= 0.25f; }))
            << int(Answer);
    }
}

TEST_F(LayerPollTest, LayerGoneIsFoundAgainByNameOrForgotten)
{
    L.Actor->ResolumeLayerId = "123";   // no such layer: 404
    // The 404 leads to a search of the whole composition for the layer's name. The id found
    // replaces the stale one, and the layer number, the status text and the saved settings follow
    // it.
    ASSERT_TRUE(L.Run([&] { return L.Actor->ResolumeLayerId == LayerId; }));
    EXPECT_EQ(L.Actor->StatusText, "Capa \"V-YÖ Scenes\" encontrada de nuevo en Resolume (capa 2)");
    EXPECT_EQ(L.Actor->ResolumeLayerIndex, 2);
    EXPECT_NE(L.Settings().find("\"ResolumeLayerId\": \"" + LayerId + "\""), std::string::npos);
    // Read right after the id changed, so the list holds just the failed poll and the one request
    // for the composition.
    const auto Sent = L.Mixer.Requests();   // the poll that found no layer, then the composition
    ASSERT_EQ(Sent.size(), 2u);
    EXPECT_EQ(Sent[0].Path, "/composition/layers/by-id/123");
    EXPECT_EQ(Sent[1].Path, "/composition");

    // Removes the scene layer, which was added last, and leaves only "Otra". The search by name
    // now fails too, so the id is emptied, in memory and in the settings file.
    L.Mixer.With([](FFakeMixer::FComposition& C) { C.Layers.pop_back(); });
    SetEnglish(true);
    ASSERT_TRUE(L.Run([&] { return L.Actor->ResolumeLayerId.empty(); }));
    EXPECT_EQ(L.Actor->StatusText, "The V-YÖ Scenes layer no longer exists in Resolume: import again");
    EXPECT_NE(L.Settings().find("\"ResolumeLayerId\": \"\""), std::string::npos);
    // With no layer there is nothing to poll.
    L.Actor->PollSceneLayer(10.f);
    EXPECT_FALSE(L.Actor->bResolumePollInFlight);
}

TEST_F(LayerPollTest, NoPollWhileBlockedAndTheCountdownResumesWhereItStood)
{
    ARezIvirActor& A = *L.Actor;
    // The test calls PollSceneLayer itself with chosen times. Polling by the fixture would count
    // the timer down in between and spoil the exact values.
    L.bPolling = false;
    // Block(true) sets up one reason not to poll and Block(false) takes it away, so each reason is
    // tested alone. A layer id with anything but digits in it blocks like a missing one, since the
    // id becomes part of the request path.
    const struct {
        const char* Name;
        std::function<void(bool)> Block;
    } Cases[] = {
        {"sync off", [&](bool b) { A.bSyncResolume = !b; }},
        {"import running", [&](bool b) { A.bResolumeImportRunning = b; }},
        {"no layer", [&](bool b) { A.ResolumeLayerId = b ? "" : LayerId; }},
        {"layer id that is no id", [&](bool b) { A.ResolumeLayerId = b ? LayerId + "/../1" : LayerId; }},
        {"poll out", [&](bool b) { A.bResolumePollInFlight = b; }},
    };
    for (const auto& C : Cases) {
        A.ResolumePollTimer = 0.2f;
        C.Block(true);
        // 5 seconds are far more than the 0.2 left, so a countdown that ran while blocked would
        // change the timer at once.
        A.PollSceneLayer(5.f);
        EXPECT_EQ(A.ResolumePollTimer, 0.2f) << C.Name;
        C.Block(false);
        EXPECT_FALSE(A.bResolumePollInFlight) << C.Name;
        // With the block gone, 0.2 less 0.1 leaves 0.1 and nothing is sent. The second step of 0.1
        // uses up the rest, sends the poll and sets the timer to 0.25 at the moment of sending,
        // not when the answer arrives.
        A.PollSceneLayer(0.1f);
        EXPECT_FLOAT_EQ(A.ResolumePollTimer, 0.1f) << C.Name;
        EXPECT_FALSE(A.bResolumePollInFlight) << C.Name;
        A.PollSceneLayer(0.1f);
        EXPECT_TRUE(A.bResolumePollInFlight) << C.Name;
        EXPECT_EQ(A.ResolumePollTimer, 0.25f) << C.Name;
        // The real answer must be in before the next row, because a poll still out is itself one
        // of the reasons that block.
        ASSERT_TRUE(L.Run([&] { return !A.bResolumePollInFlight; })) << C.Name;
    }
}

} // namespace
