// Smoke, particles, rain, lightning and the screen image on the scene objects.
#include "SceneFixture.h"
#include "Support/Sandbox.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Hash.h"
#include "Engine/Core/Log.h"
#include "Engine/Image/Image.h"
#include "Engine/Math/RandomStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

using QivTest::Near;

// Fixture for the effect tests: each test sets public fields on Actor, calls one update method by
// hand with a chosen time step, and reads the results back from instance lists and material
// parameters.
class EffectsTest : public QivTest::SceneActorTest {
protected:
    // Tests read and write ParticleMID, NeonMID and ScreenMID directly, so the material instances
    // have to exist before a test body starts.
    EffectsTest() { Actor->EnsureMaterialInstances(); }

    int32_t Puffs() const { return Actor->SmokeISM->GetInstanceCount(); }
    int32_t Motes() const { return Actor->ParticleISM->GetInstanceCount(); }
    int32_t Drops() const { return Actor->RainISM->GetInstanceCount(); }
    // A null BoltISM counts as zero segments, so a test can ask for the number whether or not a
    // bolt component exists yet.
    int32_t BoltSegments() const { return Actor->BoltISM ? Actor->BoltISM->GetInstanceCount() : 0; }

    // The C library's generator replaced by a fixed list of values (repeating the last one).
    void ScriptRand(std::deque<int32_t> Values)
    {
        // The queue sits behind a shared pointer because a lambda's captures are const inside its
        // call operator, and because copies of the stored callable then keep drawing from one
        // list. Values must hold at least one entry, since front() on an empty deque is undefined.
        Actor->CRand = [Queue = std::make_shared<std::deque<int32_t>>(std::move(Values))]() {
            const int32_t Value = Queue->front();
            // The last value is left in place: {1234, 0} yields 1234 once and then 0 on each later
            // call.
            if (Queue->size() > 1)
                Queue->pop_front();
            return Value;
        };
    }

    // Half rain with lightning switched on. The strike tests set LightningTimer themselves
    // afterwards to choose the frame of the strike.
    void StartRain()
    {
        Actor->bRain = true;
        Actor->bRainLightning = true;
        Actor->RainAmount = 0.5f;
    }
};

TEST_F(EffectsTest, SmokeAndParticleCountsFollowTheirAmounts)
{
    // The expected counts fit 18 + 46 x amount for puffs and 420 x amount for motes, with the
    // amount held to 0..1. An amount of 0.5 gives 41 and 210; with the pulse on, 0.45 x 420 = 189
    // is the floor, while 0.8 lies above it and gives 336.
    const struct {
        float SmokeAmount;
        int32_t Puffs;
        float Particles;
        bool bBpm;
        int32_t Motes;
    } Cases[] = {
        {0.f, 18, 0.f, false, 0},
        {1.f, 64, 1.f, false, 420},
        {0.5f, 41, 0.5f, false, 210},
        {1.5f, 64, 1.5f, false, 420},   // a formula's one-frame push stays within the bounds
        {0.f, 18, 0.f, true, 189},      // the beat pulse keeps at least 0.45 of the particles
        {0.f, 18, 0.8f, true, 336},
    };
    Actor->bSmoke = true;
    Actor->bCapturingThumbnails = true;   // the fade switches at once
    // One actor runs through all rows, so the instance lists have to shrink as well as grow, for
    // instance from 64 puffs to 41.
    for (const auto& Case : Cases) {
        Actor->SmokeAmount = Case.SmokeAmount;
        Actor->Particles = Case.Particles;
        Actor->bParticlesBPM = Case.bBpm;
        Actor->UpdateSmokeAndParticles(0.016f, nullptr);
        EXPECT_EQ(Puffs(), Case.Puffs) << Case.SmokeAmount;
        EXPECT_EQ(Motes(), Case.Motes) << Case.Particles << " bpm " << Case.bBpm;
    }
}

TEST_F(EffectsTest, SmokeFadesOutOverAboutFourSecondsAndAtOnceWhileCapturing)
{
    // The fade is set to full by hand, so the decay starts from exactly 1 without any frames of
    // fading in.
    Actor->bSmoke = true;
    Actor->SmokeFade = 1.f;
    Actor->bSmoke = false;
    int32_t Frames = 0;
    // The update has to run before Puffs() is asked, because the list is filled by the update; a
    // plain while loop could end before the first frame. The limit of 1000 frames ends the loop if
    // the smoke fails to fade.
    do {
        Actor->UpdateSmokeAndParticles(1.f / 60.f, nullptr);
        ++Frames;
        if (Frames == 1) {
            // One frame takes off 1.2 / 60 = 0.02 of the fade, leaving 0.98. Repeating that factor
            // gives the power in the frame count below.
            EXPECT_NEAR(Actor->SmokeFade, 1.f - 1.2f / 60.f, 1e-6);
        }
    } while (Puffs() > 0 && Frames < 1000);
    // 0.98^n <= 0.01 first at n = 228: 3.8 seconds at 60 frames per second.
    EXPECT_EQ(Frames, 228);

    Actor->bSmoke = true;
    Actor->bCapturingThumbnails = true;
    // A single frame brings the fade from near zero back to exactly 1. The count is 18 + 46 x 0.6
    // = 45.6, rounded to 46.
    Actor->UpdateSmokeAndParticles(1.f / 60.f, nullptr);
    EXPECT_FLOAT_EQ(Actor->SmokeFade, 1.f);
    EXPECT_EQ(Puffs(), 46);   // SmokeAmount 0.6
}

TEST_F(EffectsTest, CapturingFreezesSmokeAndParticlesWhateverTheFrameTime)
{
    Actor->bSmoke = true;
    Actor->Particles = 0.5f;
    Actor->bParticlesBPM = true;
    Actor->bCapturingThumbnails = true;
    Actor->UpdateSmokeAndParticles(0.016f, nullptr);
    // Plain auto copies the list here. A reference would follow the component, and the comparisons
    // after the second update would then check the list against itself.
    const auto PuffList = Actor->SmokeISM->GetInstanceTransforms();
    const auto MoteList = Actor->ParticleISM->GetInstanceTransforms();
    // This step is about thirty times longer than the first, so any dependence on frame time would
    // move the instances. The transforms are compared with a tolerance of zero.
    Actor->UpdateSmokeAndParticles(0.5f, nullptr);
    EXPECT_EQ(Actor->SmokeTime, 0.f);
    ASSERT_EQ(Actor->SmokeISM->GetInstanceTransforms().size(), PuffList.size());
    for (size_t I = 0; I < PuffList.size(); ++I)
        EXPECT_TRUE(Actor->SmokeISM->GetInstanceTransforms()[I].Equals(PuffList[I], 0.0));
    ASSERT_EQ(Actor->ParticleISM->GetInstanceTransforms().size(), MoteList.size());
    for (size_t I = 0; I < MoteList.size(); ++I)
        EXPECT_TRUE(Actor->ParticleISM->GetInstanceTransforms()[I].Equals(MoteList[I], 0.0));
}

TEST_F(EffectsTest, PuffsFaceTheCameraAndParticlesRiseThroughTheirBand)
{
    FSceneDefinition Scene;
    Scene.FxCenter = FVector(100, -50, 30);
    Scene.FxRadius = 200.f;
    // The pivot is shifted and doubled in size so that world space and pivot space differ. With an
    // identity pivot, a camera position taken in the wrong space would still pass.
    Actor->LayoutPivot->SetRelativeLocation({0, 0, 40});
    Actor->LayoutPivot->SetRelativeScale3D(FVector(2.0));
    Actor->bSmoke = true;
    Actor->SmokeFade = 1.f;
    Actor->SmokeAmount = 0.f;
    Actor->Particles = 1.f;
    // The one update carries the effect time from 0 to 2.5 s, which is the U used in the drift
    // terms below.
    Actor->UpdateSmokeAndParticles(2.5f, &Scene);

    // Instance transforms are relative to the pivot, so the camera is brought into that space
    // before directions are compared.
    const FVector Camera =
        Actor->LayoutPivot->GetComponentTransform().InverseTransformPosition(Actor->ViewCamera->GetComponentLocation());
    // The base size is 200 x 0.023 = 4.6, so the X scale of a puff must lie between 2.53 and 5.06.
    const double Size = 200.0 * 0.023;
    ASSERT_EQ(Puffs(), 18);
    for (const FTransform& Puff : Actor->SmokeISM->GetInstanceTransforms()) {
        EXPECT_TRUE(Near(Puff.GetRotation().GetAxisX(), (Camera - Puff.GetLocation()).GetSafeNormal(), 1e-9));
        EXPECT_GE(Puff.GetScale3D().X, 0.55 * Size - 1e-9);
        EXPECT_LE(Puff.GetScale3D().X, 1.1 * Size + 1e-9);
        EXPECT_EQ(Puff.GetScale3D().Z, 1.0);
    }
    // Puff 0 from its own stream: x from the third draw, y the second, z the first.
    FRandomStream Stream(91);
    // Declarators in one declaration are evaluated from left to right, so F0 is surely the first
    // draw. Calls placed directly among the FVector arguments would have no fixed order.
    const double F0 = Stream.GetFraction(), F1 = Stream.GetFraction(), F2 = Stream.GetFraction();
    const double U = 2.5;
    // Each coordinate is centre + random offset + slow drift. For x, 1.8 * F2 - 0.9 spans -0.9 to
    // 0.9, which is 180 units either side of 100, and the sine adds at most 0.15 x 200 = 30.
    EXPECT_TRUE(Near(Actor->SmokeISM->GetInstanceTransforms()[0].GetLocation(),
                     FVector(100 + (1.8 * F2 - 0.9) * 200 + 0.15 * 200 * std::sin(0.11 * U),
                             -50 + (2 * F1 - 1) * 200 + 0.2 * 200 * std::cos(0.09 * U),
                             30 + (1.15 * F0 - 0.45) * 200 + 0.08 * 200 * std::sin(0.07 * U)),
                     1e-9));

    ASSERT_EQ(Motes(), 420);
    // With centre 30 and radius 200 the band runs from -150 up to, but not including, 290. Motes
    // keep the identity rotation, unlike the puffs that turn to the camera.
    for (const FTransform& Mote : Actor->ParticleISM->GetInstanceTransforms()) {
        EXPECT_GE(Mote.GetLocation().Z, 30 - 0.9 * 200 - 1e-9);
        EXPECT_LT(Mote.GetLocation().Z, 30 + 1.3 * 200);
        EXPECT_TRUE(Mote.GetRotation().Equals(FQuat::Identity, 0.0));
    }
}

TEST_F(EffectsTest, ParticlePulseAndSmokeColour)
{
    // Without the beat pulse the glow is a constant 12.
    Actor->bParticlesBPM = false;
    Actor->UpdateSmokeAndParticles(0.1f, nullptr);
    float Power = 0.f;
    ASSERT_TRUE(Actor->ParticleMID->GetScalarParameterValue("Power", Power));
    EXPECT_FLOAT_EQ(Power, 12.f);

    // With audio on, the pulse is taken from AudioLevels[3]: 19.2 x 0.5 + 4.2 = 13.8.
    Actor->bParticlesBPM = true;
    Actor->bAudioReactive = true;
    Actor->AudioLevels[3] = 0.5f;
    Actor->UpdateSmokeAndParticles(0.1f, nullptr);
    Actor->ParticleMID->GetScalarParameterValue("Power", Power);
    EXPECT_FLOAT_EQ(Power, 19.2f * 0.5f + 4.2f);

    // Without audio: two pulses per second of effect time.
    Actor->bAudioReactive = false;
    // The earlier updates advanced SmokeTime, so it is set back to make the phase known. After 0.3
    // s at two pulses per second the phase is 0.6, and 19.2 x exp(-3.6) + 4.2 is about 4.72.
    Actor->SmokeTime = 0.f;
    Actor->UpdateSmokeAndParticles(0.3f, nullptr);
    Actor->ParticleMID->GetScalarParameterValue("Power", Power);
    EXPECT_NEAR(Power, 19.2 * std::exp(-6.0 * 0.6) + 4.2, 1e-4);

    Actor->NeonMID->SetVectorParameterValue("Color", FLinearColor(0.2f, 0.4f, 0.6f, 1.f));
    Actor->ScreenMID->SetVectorParameterValue("Color", FLinearColor(1.f, 0.f, 0.f, 1.f));
    Actor->FrameNeonPower = 0.5f;
    Actor->FrameScreenPower = 1.f;
    FSceneDefinition Tinted;
    // With bTintNeon set, the smoke takes its colour from the neon alone and the red screen has no
    // say: R is (0.17 + 0.08) x 0.8 = 0.2.
    Tinted.bTintNeon = true;
    Actor->UpdateSmokeAndParticles(0.1f, &Tinted);
    FLinearColor Color;
    ASSERT_TRUE(Actor->SmokeMID->GetVectorParameterValue("Color", Color));
    EXPECT_NEAR(Color.R, (0.85 * 0.2 + 0.08) * 0.8, 1e-6);
    EXPECT_NEAR(Color.B, (0.85 * 0.6 + 0.08) * 0.8, 1e-6);
    EXPECT_NEAR(Color.A, (0.85 + 1.0) * 0.8, 1e-6);

    // Mixed: w 0.5, q 0.6, m 1.1, k 0.9.
    Actor->UpdateSmokeAndParticles(0.1f, nullptr);
    // The neon has weight 0.5 and the screen 0.6, and their sum of 1.1 normalises the mix. The
    // screen is pure red, so green and blue come from the neon and the constant base only; R works
    // out at about 0.349.
    Actor->SmokeMID->GetVectorParameterValue("Color", Color);
    EXPECT_NEAR(Color.R, ((0.5 * 0.2 + 0.6 * 1.0) / 1.1 * 0.5 + 0.07) * 0.9, 1e-6);
    EXPECT_NEAR(Color.G, ((0.5 * 0.4) / 1.1 * 0.5 + 0.07) * 0.9, 1e-6);
    EXPECT_NEAR(Color.B, ((0.5 * 0.6) / 1.1 * 0.5 + 0.075) * 0.9, 1e-6);
}

TEST_F(EffectsTest, RainDropCountsAndPlaces)
{
    // Full rain is 600 drops, or 2400 in a field scene, scaled by the amount held to 1: 0.5 gives
    // 300 and 1200, and 1.5 in a field stays at 2400. Switching bRain off gives none even at
    // amount 1.
    const struct {
        bool bRain;
        float Amount;
        bool bField;
        int32_t Drops;
    } Cases[] = {
        {true, 0.5f, false, 300}, {true, 0.5f, true, 1200}, {true, 1.f, false, 600}, {true, 1.5f, true, 2400},
        {true, 0.f, false, 0},    {false, 1.f, false, 0},
    };
    for (const auto& Case : Cases) {
        Actor->bRain = Case.bRain;
        Actor->RainAmount = Case.Amount;
        Actor->bFieldActive = Case.bField;
        Actor->UpdateRainAndLightning(0.02f);
        EXPECT_EQ(Drops(), Case.Drops) << Case.Amount << " field " << Case.bField;
    }

    Actor->bFieldActive = false;
    Actor->bRain = true;
    Actor->RainAmount = 1.f;
    Actor->RainWind = 1.f;
    Actor->UpdateRainAndLightning(1.7f);
    // Drops fall through a box 1200 high. Its top at 600 is included and its bottom at -600 is
    // not, the reverse of the X and Y ranges. Full wind leans each drop by 35 degrees of roll.
    for (const FTransform& Drop : Actor->RainISM->GetInstanceTransforms()) {
        const FVector P = Drop.GetLocation();
        EXPECT_GE(P.X, -250.0);
        EXPECT_LT(P.X, 700.0);
        EXPECT_GE(P.Y, -900.0);
        EXPECT_LT(P.Y, 900.0);
        EXPECT_GT(P.Z, 600.0 - 1200.0);
        EXPECT_LE(P.Z, 600.0);
        EXPECT_NEAR(Drop.Rotator().Roll, 35.0, 1e-6);
    }

    // In a field scene the drops fall around the camera, turned with its yaw.
    Actor->bFieldActive = true;
    Actor->CamBoom->SetRelativeRotation(FRotator(-20, 60, 0));
    Actor->UpdateRainAndLightning(0.5f);
    // Drops are stored in Root's space, so the camera is expressed there too.
    const FTransform Camera = Actor->ViewCamera->GetComponentTransform().GetRelativeTransform(Actor->Root->GetComponentTransform());
    // Only the yaw goes into the frame. The boom is also pitched by -20, and using the full
    // rotation would tilt the box away from the bounds checked below.
    const FTransform Frame(FRotator(0, Camera.Rotator().Yaw, 0), Camera.GetLocation());
    ASSERT_EQ(Drops(), 2400);
    for (const FTransform& Drop : Actor->RainISM->GetInstanceTransforms()) {
        const FVector Local = Frame.InverseTransformPosition(Drop.GetLocation());
        // The box lies 500 to 3500 units ahead of the camera and 2200 to either side. The small
        // margins absorb rounding from transforming there and back.
        EXPECT_GE(Local.X, 500.0 - 1e-6);
        EXPECT_LT(Local.X, 3500.0 + 1e-6);
        EXPECT_GE(Local.Y, -2200.0 - 1e-6);
        EXPECT_LT(Local.Y, 2200.0 + 1e-6);
    }
}

TEST_F(EffectsTest, NextStrikeComesAfterTheRateTimesTheDraw)
{
    // Draw 0 gives the shortest wait and 32767 three times as much: 4.5 and 13.5 s at rate 0, 0.75
    // and 2.25 s at rate 1. The low 15 bits of 0x18000 are zero, so the last row equals draw 0 at
    // rate 1.
    const struct {
        float Rate;
        int32_t Draw;
        float Timer;
    } Cases[] = {{1.f, 0, 0.75f}, {0.f, 0, 4.5f}, {0.f, 32767, 13.5f}, {1.f, 32767, 2.25f}, {2.f, 0x18000, 0.75f}};   // 15 bits of the draw, rate clamped
    StartRain();
    for (const auto& Case : Cases) {
        Actor->LightningRate = Case.Rate;
        // A timer of 0.01 runs out within the step of 0.02, so each row strikes in its one update.
        Actor->LightningTimer = 0.01f;
        Actor->LightningFade = 0.f;
        // The order matters: a strike draws the bolt's seed first and the wait until the next
        // strike second.
        ScriptRand({1234, Case.Draw});
        Actor->UpdateRainAndLightning(0.02f);
        EXPECT_NEAR(Actor->LightningTimer, Case.Timer, 1e-5) << Case.Rate << " " << Case.Draw;
        EXPECT_EQ(Actor->BoltSeed, 1234);
        // The fade already decays in the frame of the strike, so it reads 1 - 0.044 = 0.956 and
        // not 1.
        EXPECT_NEAR(Actor->LightningFade, 1.f - 2.2f * 0.02f, 1e-6);
    }
}

TEST_F(EffectsTest, StrikeTimelineOfLevelsBoltAndFlash)
{
    StartRain();
    // The largest draw gives the longest wait, at least 2.25 s, so no second strike can fall into
    // the 0.8 s watched here.
    ScriptRand({777, 32767});
    Actor->LightningTimer = 0.001f;
    const float Dt = 0.004f;
    bool bSawTail = false;
    for (int32_t Frame = 1; Frame <= 200; ++Frame) {
        Actor->UpdateRainAndLightning(Dt);
        const double Since = Frame * Dt;   // the strike came in the first frame
        // The envelope reaches zero after 1 / 2.2, about 0.45 s. Outside the two bright windows
        // the level is a quarter of it: at 0.16 s that is 0.25 x 0.648 = 0.162.
        const double Envelope = std::max(1.0 - 2.2 * Since, 0.0);
        double Expected = 0.25 * Envelope;
        if (Since < 0.12 - 1e-4)
            Expected = 1.0;
        else if (Since > 0.2 + 1e-4 && Since < 0.32 - 1e-4)
            Expected = 0.7;
        else if (std::fabs(Since - 0.12) < 1e-4 || std::fabs(Since - 0.2) < 1e-4 || std::fabs(Since - 0.32) < 1e-4)
            continue;   // window edges are left to float rounding
        EXPECT_NEAR(Actor->LightningLevel, Expected, 1e-4) << "at " << Since;
        // The bolt is drawn while the level is above 0.05. In the tail this means an envelope
        // above 0.2, so it disappears after about 0.364 s.
        const bool bDrawn = Expected == 1.0 || Expected == 0.7 || 0.25 * Envelope > 0.05 + 1e-4;
        if (std::fabs(0.25 * Envelope - 0.05) > 1e-4) {
            EXPECT_EQ(BoltSegments() > 0, bDrawn) << "at " << Since;
        }
        EXPECT_NEAR(Actor->FlashLightComp->Intensity, 9000.0 * Actor->LightningLevel, 1e-2);
        // Records that the bolt was still there after the second bright window closed at 0.32 s,
        // drawn by the fading tail alone.
        bSawTail = bSawTail || (Since > 0.33 && Since < 0.36 && BoltSegments() > 0);
    }
    EXPECT_TRUE(bSawTail);
    EXPECT_EQ(Actor->LightningLevel, 0.f);   // the envelope ended (0.8 s later)
    EXPECT_EQ(BoltSegments(), 0);
    EXPECT_EQ(Actor->FlashLightComp->Intensity, 0.f);
}

TEST_F(EffectsTest, BoltIsAChainOfFourteenSegmentsFromItsSeed)
{
    StartRain();
    ScriptRand({4242, 0});
    Actor->LightningTimer = 0.f;
    Actor->UpdateRainAndLightning(0.001f);
    ASSERT_NE(Actor->BoltISM, nullptr);
    EXPECT_EQ(Actor->BoltISM->GetAttachParent(), Actor->Root);
    EXPECT_EQ(Actor->FlashLightComp->GetName(), "LightningFlash");

    // The width scale tells the parts apart: 0.042 for the main chain and 0.028 for branches. The
    // sum check below makes sure that no segment has a third width.
    std::vector<FTransform> Main;
    size_t Branches = 0;
    for (const FTransform& Segment : Actor->BoltISM->GetInstanceTransforms()) {
        if (std::fabs(Segment.GetScale3D().Y - 0.042) < 1e-9)
            Main.push_back(Segment);
        else if (std::fabs(Segment.GetScale3D().Y - 0.028) < 1e-9)
            ++Branches;
    }
    ASSERT_EQ(Main.size(), 14u);
    EXPECT_EQ(Main.size() + Branches, Actor->BoltISM->GetInstanceTransforms().size());
    // A segment is 100 units long along its X axis at scale 1 and is placed by its middle, so each
    // end lies 50 x scale from the location. Sign -1 gives the start and 1 the end.
    const auto Ends = [](const FTransform& T, double Sign) {
        return T.GetLocation() + T.GetRotation().GetAxisX() * (Sign * 50.0 * T.GetScale3D().X);
    };
    FRandomStream Stream(4242);
    // The first draw sets Y within -900..900 and the second sets X within 300..1400, while the
    // start height is fixed at 1300.
    const double A = Stream.GetFraction(), B = Stream.GetFraction();
    EXPECT_TRUE(Near(Ends(Main[0], -1), FVector(300 + 1100 * B, 1800 * A - 900, 1300), 1e-6));
    for (size_t I = 0; I + 1 < Main.size(); ++I) {
        // Each segment must begin where the one before it ended, and every step goes down by 80 to
        // 150 units while wandering less far sideways than 120 in Y and 40 in X.
        EXPECT_TRUE(Near(Ends(Main[I], 1), Ends(Main[I + 1], -1), 1e-6)) << I;
        const FVector Step = Ends(Main[I], 1) - Ends(Main[I], -1);
        EXPECT_LE(Step.Z, -80.0 + 1e-9);
        EXPECT_GE(Step.Z, -150.0 - 1e-9);
        EXPECT_LE(std::fabs(Step.Y), 120.0 + 1e-9);
        EXPECT_LE(std::fabs(Step.X), 40.0 + 1e-9);
    }
    float Power = 0.f;
    Actor->BoltMID->GetScalarParameterValue("Power", Power);
    EXPECT_FLOAT_EQ(Power, 60.f);
}

TEST_F(EffectsTest, FieldLightningNeverLightsTheFlashAndCaptureStopsStrikes)
{
    StartRain();
    Actor->bFieldActive = true;
    ScriptRand({5, 100});
    Actor->LightningTimer = 0.f;
    Actor->UpdateRainAndLightning(0.01f);
    // The level still reaches full strength in a field, so the dark flash light is the field's own
    // rule and not a missing strike. The bolt glows at 120 instead of the usual 60.
    EXPECT_FLOAT_EQ(Actor->LightningLevel, 1.f);
    EXPECT_EQ(Actor->FlashLightComp->Intensity, 0.f);
    float Power = 0.f;
    Actor->BoltMID->GetScalarParameterValue("Power", Power);
    EXPECT_FLOAT_EQ(Power, 120.f);
    // The field's bolt starts 40000 units up and is 28 times the normal size.
    const FTransform& First = Actor->BoltISM->GetInstanceTransforms().front();
    EXPECT_NEAR((First.GetLocation() - First.GetRotation().GetAxisX() * (50.0 * First.GetScale3D().X)).Z, 40000.0, 1e-6);
    // 0.042 x 28 = 1.176, the width of a main segment at field size.
    EXPECT_NEAR(First.GetScale3D().Y, 1.176, 1e-9);

    const float Timer = Actor->LightningTimer;
    Actor->bCapturingThumbnails = true;
    // Half a second would normally run the timer down. While capturing, the timer must keep its
    // value, and the strike in progress must vanish within this one update.
    Actor->UpdateRainAndLightning(0.5f);
    EXPECT_EQ(Actor->LightningFade, 0.f);
    EXPECT_EQ(Actor->LightningLevel, 0.f);
    EXPECT_EQ(Actor->LightningTimer, Timer);
    EXPECT_EQ(BoltSegments(), 0);
}

class ScreenImageTest : public EffectsTest {
protected:
    // Returns null both for a missing material and for one without a texture, so callers compare
    // against the texture they expect.
    std::shared_ptr<UTexture> TexOf(const std::shared_ptr<UMaterialInstanceDynamic>& Material) const
    {
        std::shared_ptr<UTexture> Texture;
        if (Material)
            Material->GetTextureParameterValue("Tex", Texture);
        return Texture;
    }

    std::string WritePng(int32_t Width, int32_t Height)
    {
        const std::string File = (QivTest::MakeTempDir("screen") / "image.png").string();
        std::vector<uint8_t> Pixels(size_t(Width) * size_t(Height) * 4, 200);
        std::string Error;
        // EXPECT is used because GoogleTest's ASSERT macros return without a value, which does not
        // compile in a function returning a string.
        EXPECT_TRUE(Engine::Image::SavePng(File, Pixels, Width, Height, EImageChannels::RGBA, Error)) << Error;
        return File;
    }
};

TEST_F(ScreenImageTest, ImageFileGoesToEveryScreenMaterial)
{
    const auto ScreenTint = Actor->GetTintMID(int32_t(EElementRole::Screen), FLinearColor(1, 0, 0, 1));
    const auto NeonTint = Actor->GetTintMID(int32_t(EElementRole::Neon), FLinearColor(0, 1, 0, 1));
    const auto Textured = Actor->GetTextureMID();
    // The neon material serves as the control: its slot is emptied first, so a null afterwards
    // shows that the image went to screen materials only.
    NeonTint->SetTextureParameterValue("Tex", nullptr);
    Actor->ScreenImagePath = "/no/such/setting.png";
    Actor->ScreenImageOverride = WritePng(8, 4);   // the switch wins over the setting
    Engine::FLogCapture Log;
    Actor->LoadScreenImage();

    ASSERT_NE(Actor->ScreenImageTex, nullptr);
    EXPECT_EQ(Actor->ScreenImageTex->GetSizeX(), 8);
    EXPECT_EQ(Actor->ScreenImageTex->GetSizeY(), 4);
    EXPECT_EQ(Actor->GetScreenTexture(), Actor->ScreenImageTex);
    for (const auto& Material : {Actor->ScreenMID, ScreenTint, Textured})
        EXPECT_EQ(TexOf(Material), Actor->ScreenImageTex);
    EXPECT_EQ(TexOf(NeonTint), nullptr);
    EXPECT_TRUE(Log.Contains("existe=1"));
    EXPECT_TRUE(Log.Contains("(ok)"));
}

TEST_F(ScreenImageTest, MissingOrBrokenImageFallsBackToTheInput)
{
    const std::filesystem::path Dir = QivTest::MakeTempDir("broken");
    // A PNG file that claims a picture of 65536 x 65536, far beyond the decoder's limits.
    std::vector<uint8_t> Huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Appends one PNG chunk: big-endian data length, four-letter type, data, then the CRC. The
    // checksum covers type and data but not the length, which is why Start is taken after the
    // length bytes.
    const auto AddChunk = [&Huge](const char* Type, std::vector<uint8_t> Data) {
        for (int32_t Shift = 24; Shift >= 0; Shift -= 8)
            Huge.push_back(uint8_t(Data.size() >> Shift));
        const size_t Start = Huge.size();
        Huge.insert(Huge.end(), Type, Type + 4);
        Huge.insert(Huge.end(), Data.begin(), Data.end());
        const uint32_t Crc = Engine::Hash::Crc32(std::span(Huge).subspan(Start));
        for (int32_t Shift = 24; Shift >= 0; Shift -= 8)
            Huge.push_back(uint8_t(Crc >> Shift));
    };
    // Width and height are the big-endian bytes 0, 1, 0, 0. With correct checksums, the claimed
    // size is what sets this file apart from a well-formed one.
    AddChunk("IHDR", {0, 1, 0, 0, 0, 1, 0, 0, 8, 6, 0, 0, 0});
    AddChunk("IDAT", {});
    AddChunk("IEND", {});
    ASSERT_TRUE(Engine::Files::WriteBytes(Dir / "huge.png", Huge));
    ASSERT_TRUE(Engine::Files::WriteText(Dir / "text.png", "not a picture"));
    const struct {
        std::string Path;
        const char* Logged;
    } Cases[] = {
        {(Dir / "missing.png").string(), "existe=0"},
        {(Dir / "huge.png").string(), "16384"},
        {(Dir / "text.png").string(), "no se pudo leer"},
    };
    for (const auto& Case : Cases) {
        Actor->ScreenImageOverride = Case.Path;
        // A fresh capture for each row keeps a message logged by an earlier row from satisfying
        // this one.
        Engine::FLogCapture Log;
        Actor->LoadScreenImage();
        EXPECT_EQ(Actor->ScreenImageTex, nullptr) << Case.Path;
        EXPECT_TRUE(Log.Contains(Case.Logged)) << Case.Path;
        EXPECT_EQ(TexOf(Actor->ScreenMID), Actor->SpoutInTexture) << Case.Path;
    }

    // With neither a picture nor an input, the screens keep what they had.
    const auto Old = UTexture2D::CreateTransient(2, 2);
    Actor->ScreenMID->SetTextureParameterValue("Tex", Old);
    // ScreenImageOverride still names the unreadable text file from the last row, so with the
    // input gone there is nothing to assign. The old texture must stay and not be replaced by
    // null.
    Actor->SpoutInTexture.reset();
    Actor->LoadScreenImage();
    EXPECT_EQ(TexOf(Actor->ScreenMID), Old);
}

} // namespace
