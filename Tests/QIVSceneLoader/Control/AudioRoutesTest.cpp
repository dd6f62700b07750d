// Audio routes: the offsets they add for one frame and take back exactly, the per-preset
// routes with their user overrides, the target list and the debug line.
#include "ActorFixture.h"

#include "../Fakes/ManualClock.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Log.h"

namespace {

using QivTest::ActorTest;
using QivTest::RangeControl;
using QivTest::TypedControl;

class AudioRoutesTest : public ActorTest {
protected:
    void SetUp() override
    {
        Actor->bAudioReactive = true;
        Actor->AudioRouteTargets.fill("Ninguno");
    }

    // Route 1 (index 0) on this band and target with this amount.
    void Route(int32_t Band, const std::string& Target, float Amount, int32_t Index = 0)
    {
        Actor->AudioRouteSources[size_t(Index)] = Band;
        Actor->AudioRouteTargets[size_t(Index)] = Target;
        Actor->AudioRouteAmount(Index) = Amount;
    }
};

TEST_F(AudioRoutesTest, ParameterOffsetsLastOneFrameAndRevertExactly)
{
    const struct {
        const char* Name;
        int32_t Band;
        std::string Target;
        float Amount;
        std::array<float, 4> Levels;
        float ARezIvirActor::* Field;
        float Start;
        float During;
    } Cases[] = {
        {"bass on Explode", 0, "Explode", 0.5f, {0.8f, 0, 0, 0}, &ARezIvirActor::Explode, 0.2f, 0.6f},
        {"hue wraps", 0, "Hue", 0.5f, {0.8f, 0, 0, 0}, &ARezIvirActor::NeonHue, 0.9f, 0.1f},
        {"clamped at 1.5", 2, "luces", 1.f, {0, 0, 1.f, 0}, &ARezIvirActor::NeonPower, 1.4f, 1.5f},
        {"half scale", 1, "Escala", 1.f, {0, 0.4f, 0, 0}, &ARezIvirActor::CubeScale, 0.5f, 0.7f},
        {"level counts up to 1.5", 3, "Particulas", 1.f, {0, 0, 0, 3.f}, &ARezIvirActor::Particles, 0.f, 1.5f},
        {"band clamped to beat", 9, "Flicker", 1.f, {0, 0, 0, 0.25f}, &ARezIvirActor::FlickerAmount, 0.5f, 0.75f},
        {"negative band is bass", -4, "Temblor", 1.f, {0.25f, 0, 0, 0}, &ARezIvirActor::CamShake, 0.f, 0.25f},
        {"absorbed offset restores the tiny value", 0, "Explode", 1.f, {1.f, 0, 0, 0}, &ARezIvirActor::Explode,
         1e-8f, 1.f},
        {"negative amount moves nothing", 0, "Explode", -1.f, {1.f, 0, 0, 0}, &ARezIvirActor::Explode, 0.3f, 0.3f},
        {"below the threshold", 0, "Explode", 0.0001f, {1.f, 0, 0, 0}, &ARezIvirActor::Explode, 0.3f, 0.3f},
        {"unknown key", 0, "Bogus", 1.f, {1.f, 0, 0, 0}, &ARezIvirActor::Explode, 0.3f, 0.3f},
        {"none", 0, "Ninguno", 1.f, {1.f, 0, 0, 0}, &ARezIvirActor::Explode, 0.3f, 0.3f},
    };
    for (const auto& C : Cases) {
        Route(C.Band, C.Target, C.Amount);
        Actor->AudioLevels = C.Levels;
        float& Field = Actor.get()->*C.Field;
        Field = C.Start;
        Actor->ApplyAudioRoutes();
        EXPECT_NEAR(Field, C.During, 1e-6f) << C.Name;
        EXPECT_EQ(Actor->AudioFlash, 0.f) << C.Name;
        Actor->RevertAudioRoutes();
        EXPECT_EQ(Field, C.Start) << C.Name;   // exactly
        EXPECT_TRUE(Actor->AudioRouteUndo.empty()) << C.Name;
    }
}

TEST_F(AudioRoutesTest, TwoRoutesOnOneTargetBothApplyAndRevert)
{
    Route(0, "Explode", 0.5f, 0);
    Route(1, "explode", 0.5f, 1);
    Actor->AudioLevels = {0.8f, 0.8f, 0, 0};
    Actor->Explode = 0.7f;
    Actor->ApplyAudioRoutes();
    EXPECT_FLOAT_EQ(Actor->Explode, 1.5f);   // 0.7 + 0.4 = 1.1, then + 0.4 clamped
    ASSERT_EQ(Actor->AudioRouteUndo.size(), 2u);
    EXPECT_NEAR(Actor->AudioRouteUndo[1].Delta, 0.4f, 1e-6f);
    Actor->RevertAudioRoutes();
    EXPECT_EQ(Actor->Explode, 0.7f);

    // A change made during the frame survives: only the routes' own share is taken back.
    Actor->ApplyAudioRoutes();
    Actor->Explode = 0.f;
    Actor->RevertAudioRoutes();
    EXPECT_NEAR(Actor->Explode, -0.8f, 1e-6f);
}

TEST_F(AudioRoutesTest, FlashSumsAndNothingMovesWhileOffOrCapturingThumbnails)
{
    Route(3, "Flash", 0.3f, 4);
    Route(0, "FLASH", 0.5f, 1);
    Route(0, "Explode", 0.5f, 0);
    Actor->AudioLevels = {0.8f, 0, 0, 1.f};
    Actor->Explode = 0.2f;
    Actor->ApplyAudioRoutes();
    EXPECT_FLOAT_EQ(Actor->AudioFlash, 0.7f);
    EXPECT_EQ(Actor->AudioRouteUndo.size(), 1u);
    Actor->RevertAudioRoutes();

    for (const auto& [bReactive, bThumbs] : {std::pair{false, false}, std::pair{true, true}}) {
        Actor->bAudioReactive = bReactive;
        Actor->bCapturingThumbnails = bThumbs;
        Actor->AudioFlash = 0.5f;
        Actor->ApplyAudioRoutes();
        EXPECT_EQ(Actor->AudioFlash, 0.f);
        EXPECT_EQ(Actor->Explode, 0.2f);
        EXPECT_TRUE(Actor->AudioRouteUndo.empty());
    }
}

TEST_F(AudioRoutesTest, ControlRoutesMoveRangeControlsOfTheActiveScene)
{
    const int32_t Scene = AddScenePreset(
        "Demo", {RangeControl("Speed", 0, 10, 2, "RotSpeed"), RangeControl("Rev", 10, 0, 5),
                 TypedControl("Mode", EControlType::Choice, 1, "", {"a", "b", "c"})});
    Actor->SelectPreset(Scene);
    Actor->AudioRouteTargets.fill("Ninguno");
    Actor->AudioLevels = {0.8f, 0, 0, 0};
    std::vector<FSceneControl>& Controls = ControlsOf(Scene);
    const struct {
        std::string Target;
        size_t Control;
        float During;
    } Cases[] = {
        {"ctl:speed", 0, 6.f},    // 2 + 10 x 0.4
        {"CTL:Rev", 1, 1.f},      // 5 + (0 - 10) x 0.4
        {"ctl:Mode", 2, 1.f},     // not a range: unchanged
        {"ctl:Nope", 0, 2.f},
    };
    for (const auto& C : Cases) {
        Route(0, C.Target, 0.5f);
        Actor->RotSpeed = 0.2f;
        const float Before = Controls[C.Control].Value;
        Actor->ApplyAudioRoutes();
        EXPECT_FLOAT_EQ(Controls[C.Control].Value, C.During) << C.Target;
        EXPECT_FLOAT_EQ(Controls[C.Control].LiveOffset, C.During - Before) << C.Target;
        if (C.Control == 0) {
            EXPECT_FLOAT_EQ(Actor->RotSpeed, C.During / 10.f) << C.Target;   // pushed to its parameter
        }
        Actor->RevertAudioRoutes();
        EXPECT_EQ(Controls[C.Control].Value, Before) << C.Target;
        EXPECT_EQ(Controls[C.Control].LiveOffset, 0.f) << C.Target;
        EXPECT_FLOAT_EQ(Actor->RotSpeed, 0.2f) << C.Target;
    }

    // Clamped to the control's range; off a scene file no control moves.
    Route(0, "ctl:Speed", 1.f);
    Actor->AudioLevels = {1.5f, 0, 0, 0};
    Actor->ApplyAudioRoutes();
    EXPECT_EQ(Controls[0].Value, 10.f);
    Actor->RevertAudioRoutes();
    Actor->SelectPreset(0);
    Actor->AudioRouteTargets.fill("Ninguno");
    Route(0, "ctl:Speed", 1.f);
    Actor->ApplyAudioRoutes();
    EXPECT_TRUE(Actor->AudioRouteUndo.empty());
    EXPECT_EQ(Controls[0].Value, 2.f);
}

TEST_F(ActorTest, PresetRoutesComeFromTheOverrideTheSceneOrTheDefaults)
{
    const int32_t Own = AddScenePreset("Own");
    Actor->SceneDefinitions.back().AudioRoutes = {{7, "Hue", 2.f}, {2, "Temblor", 0.25f}};
    const int32_t Plain = AddScenePreset("Plain");
    Actor->SceneAudio["plain"] = {{1, "Velocidad", 0.9f}};
    const int32_t Empty = AddScenePreset("Empty");
    Actor->SceneAudio["Empty"] = {};

    const std::vector<FAudioRoute> Defaults = {
        {0, "Explode", 0.5f}, {0, "Escala", 0.3f}, {1, "Pantallas", 0.5f}, {2, "Luces", 0.5f}, {3, "Flash", 0.3f}};
    const auto With = [&](std::vector<FAudioRoute> Head) {
        for (size_t K = Head.size(); K < 5; ++K)
            Head.push_back(Defaults[K]);
        return Head;
    };
    const struct {
        int32_t Preset;
        std::vector<FAudioRoute> Expected;
    } Cases[] = {
        {0, Defaults},
        {Own, With({{3, "Hue", 1.f}, {2, "Temblor", 0.25f}})},   // band and amount clamped
        {Plain, With({{1, "Velocidad", 0.9f}})},
        {Empty, Defaults},
    };
    for (const auto& C : Cases) {
        Actor->LoadSceneAudioRoutes(C.Preset);
        EXPECT_EQ(Actor->AudioRouteScene, Actor->Presets[size_t(C.Preset)].Name);
        for (int32_t K = 0; K < 5; ++K) {
            const FAudioRoute Live{Actor->AudioRouteSources[size_t(K)], Actor->AudioRouteTargets[size_t(K)],
                                   Actor->AudioRouteAmount(K)};
            EXPECT_EQ(Live, C.Expected[size_t(K)]) << Actor->AudioRouteScene << " route " << K;
        }
    }
    Actor->LoadSceneAudioRoutes(99);
    EXPECT_EQ(Actor->AudioRouteScene, "Empty");
    EXPECT_EQ(ARezIvirActor::GetDefaultAudioRoute(-3), Defaults[0]);
    EXPECT_EQ(ARezIvirActor::GetDefaultAudioRoute(12), Defaults[4]);
}

TEST_F(ActorTest, OverridesHoldOnlyRealChanges)
{
    const int32_t Own = AddScenePreset("Own");
    Actor->SceneDefinitions.back().AudioRoutes = {{7, "Hue", 0.4f}};   // band 7 loads as 3
    const int32_t Other = AddScenePreset("Other");

    // Moving through presets whose routes were never changed stores nothing.
    for (int32_t P : {0, Own, Other, Own, 0})
        Actor->SelectPreset(P);
    EXPECT_TRUE(Actor->SceneAudio.empty());

    Actor->SelectPreset(Own);
    Actor->SetAudioRoute(2, 0, "GiroY");
    ASSERT_TRUE(Actor->SceneAudio.contains("own"));
    const std::vector<FAudioRoute>& Stored = Actor->SceneAudio.at("Own");
    ASSERT_EQ(Stored.size(), 5u);
    EXPECT_EQ(Stored[0], (FAudioRoute{3, "Hue", 0.4f}));
    EXPECT_EQ(Stored[2], (FAudioRoute{0, "GiroY", 0.5f}));

    // Kept across a visit elsewhere, and loaded again on return.
    Actor->SelectPreset(Other);
    EXPECT_EQ(Actor->AudioRouteTargets[2], "Pantallas");
    Actor->SelectPreset(Own);
    EXPECT_EQ(Actor->AudioRouteTargets[2], "GiroY");
    EXPECT_EQ(Actor->AudioRouteSources[2], 0);

    // Changing it back, in another letter case, removes the override.
    Actor->SetAudioRoute(2, 1, "pantallas");
    EXPECT_FALSE(Actor->SceneAudio.contains("Own"));

    const struct {
        float Amount;
        bool bStored;
    } Amounts[] = {{0.4009f, false}, {0.3991f, false}, {0.4012f, true}};
    for (const auto& A : Amounts) {
        Actor->AudioRouteAmount(0) = A.Amount;
        Actor->StoreSceneAudioRoutes();
        EXPECT_EQ(Actor->SceneAudio.contains("Own"), A.bStored) << A.Amount;
    }

    // Teardown stores the live routes too.
    Actor->AudioRouteAmount(4) = 0.9f;
    Actor->EndPlay(EEndPlayReason::Quit);
    ASSERT_TRUE(Actor->SceneAudio.contains("Own"));
    EXPECT_EQ(Actor->SceneAudio.at("Own")[4], (FAudioRoute{3, "Flash", 0.9f}));

    // Nothing is stored before any preset's routes were loaded; other indices are ignored.
    Actor = std::make_unique<ARezIvirActor>();
    Actor->AudioRouteAmount(0) = 0.9f;
    Actor->StoreSceneAudioRoutes();
    EXPECT_TRUE(Actor->SceneAudio.empty());
    Actor->SetAudioRoute(5, 1, "Hue");
    Actor->SetAudioRoute(-1, 1, "Hue");
    EXPECT_EQ(Actor->AudioRouteTargets, (std::array<std::string, 5>{"Explode", "Escala", "Pantallas", "Luces", "Flash"}));
}

TEST_F(ActorTest, TargetListAndLabels)
{
    const int32_t Scene = AddScenePreset(
        "Demo", {RangeControl("Speed", 0, 1, 0), TypedControl("Mode", EControlType::Choice, 0, "", {"a", "b"})});
    std::vector<std::string> Keys, Labels;
    Actor->ListAudioTargets(Keys, Labels);
    ASSERT_EQ(Keys.size(), 14u);
    EXPECT_EQ(Keys.front(), "Ninguno");
    EXPECT_EQ(Labels[9], "Hue de las luces");
    EXPECT_EQ(Keys.back(), "Particulas");

    Actor->SelectPreset(Scene);
    Actor->ListAudioTargets(Keys, Labels);
    ASSERT_EQ(Keys.size(), 15u);
    EXPECT_EQ(Keys.back(), "ctl:Speed");
    EXPECT_EQ(Labels.back(), "Escena: Speed");

    const struct {
        const char* Key;
        const char* Label;
    } Cases[] = {{"camdist", "Cámara distancia"}, {"Flash", "Flash (destello general)"},
                 {"Ctl:Glow", "Escena: Glow"}, {"Bogus", "Bogus"}, {"", ""}};
    for (const auto& C : Cases)
        EXPECT_EQ(ARezIvirActor::GetAudioTargetLabel(C.Key), C.Label) << C.Key;
    EXPECT_EQ(ARezIvirActor::FindAudioTarget("GIROY")->Param, &ARezIvirActor::SpinY);
    EXPECT_EQ(ARezIvirActor::FindAudioTarget("Flash")->Param, nullptr);
    EXPECT_EQ(ARezIvirActor::FindAudioTarget("ctl:Speed"), nullptr);
}

TEST_F(ActorTest, DebugLineEveryTwoSecondsEvenWhileOff)
{
    const std::string Saved = Engine::CommandLine::Get();
    QivTest::FManualClock Clock;
    Clock.Advance(1e6);   // well past any earlier line of this process
    const Engine::FScopedClock UseClock(Clock);
    Engine::CommandLine::Set(Saved + " -QivAudioDebug");
    Actor->LoadSceneAudioRoutes(0);
    Actor->AudioLevels = {0.8f, 0.25f, 0.125f, 1.f};
    Engine::FLogCapture Log;
    const char* Line = "LogTemp: Warning: AUDIO on=0 thumb=0 escena=Formas Basicas bandas=0.80/0.25/0.12/1.00 "
                       "r0=0>Explode x0.50";
    for (const double Step : {0.0, 1.0, 1.0, 0.5, 0.1}) {
        Clock.Advance(Step);
        Actor->ApplyAudioRoutes();
    }
    EXPECT_EQ(Log.Count(Line), 2u) << testing::PrintToString(Log.Lines());   // at 0 and at 2.5
    Engine::CommandLine::Set(Saved);
    Clock.Advance(10.0);
    Actor->ApplyAudioRoutes();
    EXPECT_EQ(Log.Count("AUDIO on="), 2u);
}

} // namespace

namespace {

// In the frame the scene update sees the routed values (and a formula on top); afterwards every
// parameter holds its own value again.
TEST_F(ActorTest, FrameShowsRoutesToTheSceneUpdateOnly)
{
    Actor->LoadSceneAudioRoutes(0);   // the default routes
    Actor->FakeAudioLevel = 0.8f;
    Actor->bAudioReactive = true;
    Actor->ScreenPower = 0.3f;
    Actor->NeonPower = 0.45f;
    std::string Error;
    Actor->ActivePreset = 0;
    ASSERT_TRUE(Actor->SetSceneFunction("p:NeonPower", "0.25", Error, false)) << Error;
    Actor->Tick(1.f / 60.f);
    EXPECT_FLOAT_EQ(Actor->FrameScreenPower, 0.7f);   // mid 0.8 x 0.5
    EXPECT_FLOAT_EQ(Actor->FrameNeonPower, 1.1f);     // high 0.8 x 0.5, then the formula's 0.25
    EXPECT_FLOAT_EQ(Actor->AudioFlash, 0.24f);        // beat 0.8 x 0.3
    EXPECT_EQ(Actor->ScreenPower, 0.3f);
    EXPECT_EQ(Actor->NeonPower, 0.45f);
    EXPECT_TRUE(Actor->AudioRouteUndo.empty());
}

} // namespace
