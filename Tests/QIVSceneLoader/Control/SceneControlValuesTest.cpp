// Values of the active scene's own controls, one table per control type: what a written value
// becomes, its 0..1 form and what reaches the mapped parameter.
#include "ActorFixture.h"

#include <limits>

namespace {

using QivTest::ActorTest;
using QivTest::RangeControl;
using QivTest::TypedControl;

// Writes values and colours to the controls of a scene and checks what is stored, its 0..1 form
// and what reaches the mapped parameter. The writers act on the active scene, so a test adds a
// preset, selects it and then writes by control index. The table tests do this through Activate
// and Check, which runs its rows on one control, so each row starts from the value the row before
// left. In the tables a NaN is expected to end up as 0.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// One write and its expected results. In a range of 0 to 10, writing 12 stores 10, which
// normalises to 1 and sets the parameter to 1.
struct FValueCase {
    float In;
    float Value;        // stored
    float Normalized;
    float Mapped;       // the mapped parameter afterwards
};

class SceneControlValuesTest : public ActorTest {
protected:
    // A scene with this one control, mapped to Explode, made active.
    FSceneControl& Activate(FSceneControl Control)
    {
        Control.MapTo = "Explode";
        const int32_t Scene = AddScenePreset("Scene", {std::move(Control)});
        Actor->SelectPreset(Scene);
        // Refers to the control held by the actor, not to the argument, so Check sees what the
        // writes change.
        return ControlsOf(Scene)[0];
    }

    void Check(FSceneControl& Control, std::span<const FValueCase> Cases)
    {
        for (const FValueCase& C : Cases) {
            Actor->SetSceneControlValue(0, C.In);
            // The stored value is compared exactly; the two derived ones get float tolerance.
            EXPECT_EQ(Control.Value, C.Value) << Control.Id << " " << C.In;
            EXPECT_FLOAT_EQ(ARezIvirActor::GetSceneControlNormalized(Control), C.Normalized) << Control.Id << " " << C.In;
            EXPECT_FLOAT_EQ(Actor->Explode, C.Mapped) << Control.Id << " " << C.In;
        }
    }
};

TEST_F(SceneControlValuesTest, RangeIsClampedBetweenItsBounds)
{
    const FValueCase Forward[] = {
        {5, 5, 0.5f, 0.5f}, {12, 10, 1, 1}, {-3, 0, 0, 0}, {2.5f, 2.5f, 0.25f, 0.25f}, {NaN, 0, 0, 0},
        {std::numeric_limits<float>::infinity(), 10, 1, 1},
    };
    Check(Activate(RangeControl("Range", 0, 10, 0)), Forward);
}

TEST_F(SceneControlValuesTest, RangeWithBoundsSwappedAcceptsTheSpanAndNormalisesToZero)
{
    // With 10 as lower and 0 as upper bound, values are still clamped to 0..10, but the normalised
    // form stays 0, so the mapped parameter gets 0 as well.
    const FValueCase Reversed[] = {{5, 5, 0, 0}, {12, 10, 0, 0}, {-3, 0, 0, 0}, {7, 7, 0, 0}};
    Check(Activate(RangeControl("Reversed", 10, 0, 0)), Reversed);
    // Equal bounds leave a span of zero to divide by; the expected form is 0.
    const FValueCase Point[] = {{5, 3, 0, 0}, {3, 3, 0, 0}};
    Check(Activate(RangeControl("Point", 3, 3, 3)), Point);
}

TEST_F(SceneControlValuesTest, BoolIsOnAboveOneHalf)
{
    // The threshold itself counts as off. The control starts at 1, so the first row's 0 has to
    // come from the write.
    const FValueCase Cases[] = {{0.5f, 0, 0, 0}, {0.51f, 1, 1, 1}, {7, 1, 1, 1}, {-2, 0, 0, 0}, {NaN, 0, 0, 0}};
    Check(Activate(TypedControl("Switch", EControlType::Bool, 1)), Cases);
}

TEST_F(SceneControlValuesTest, ChoiceRoundsHalvesUpWithinItsOptions)
{
    // The normalised form is the index divided by the last index: option 1 of four gives 1/3. 1e30
    // is far beyond any int, yet must land on the last option.
    const FValueCase Four[] = {
        {2.5f, 3, 1, 1}, {-1, 0, 0, 0}, {9, 3, 1, 1}, {1.49f, 1, 1.f / 3, 1.f / 3}, {0.5f, 1, 1.f / 3, 1.f / 3},
        {-0.5f, 0, 0, 0}, {NaN, 0, 0, 0}, {1e30f, 3, 1, 1},
    };
    Check(Activate(TypedControl("Pick", EControlType::Choice, 0, "", {"a", "b", "c", "d"})), Four);
    const FValueCase None[] = {{2.5f, 0, 0, 0}, {-1, 0, 0, 0}};
    Check(Activate(TypedControl("Empty", EControlType::Choice, 0)), None);
    // A single option has last index 0, so the normalised form must be 0 rather than 0/0.
    const FValueCase One[] = {{1, 0, 0, 0}};
    Check(Activate(TypedControl("Single", EControlType::Choice, 0, "", {"only"})), One);
}

TEST_F(SceneControlValuesTest, ColourKeepsItsValueAndPushesTheColour)
{
    FSceneControl Colour = TypedControl("Tint", EControlType::Color, 0.4f);
    const int32_t Scene = AddScenePreset("Scene", {Colour});
    Actor->SelectPreset(Scene);
    FSceneControl& C = ControlsOf(Scene)[0];
    // Set after the preset was selected, so the selection pushed nothing through it. "Screen"
    // stands for a pair of parameters, ScreenHue and ScreenSat.
    C.MapTo = "Screen";
    Actor->SetSceneControlValue(0, 0.9f);
    // Writing a number to a colour control changes nothing: 0.9 leaves the stored 0.4.
    EXPECT_EQ(C.Value, 0.4f);
    EXPECT_FLOAT_EQ(ARezIvirActor::GetSceneControlNormalized(C), 0.4f);

    // Pure green has hue 1/3 and full saturation. For (1, 0.5, 0.5) the hue is 0 and the
    // saturation (1 - 0.5) / 1 = 0.5.
    const struct {
        FLinearColor In;
        float Hue;
        float Sat;
    } Cases[] = {{FLinearColor(0, 1, 0, 1), 1.f / 3, 1}, {FLinearColor(1, 0.5f, 0.5f, 1), 0, 0.5f}};
    for (const auto& T : Cases) {
        Actor->SetSceneControlColor(0, T.In);
        EXPECT_EQ(C.Color, T.In);
        EXPECT_NEAR(Actor->ScreenHue, T.Hue, 1e-5f);
        EXPECT_NEAR(Actor->ScreenSat, T.Sat, 1e-5f);
    }
    // The scene has one control, so 1 and -1 are both out of range.
    Actor->SetSceneControlColor(1, FLinearColor(0, 0, 1, 1));   // ignored
    Actor->SetSceneControlColor(-1, FLinearColor(0, 0, 1, 1));
    EXPECT_EQ(C.Color, Cases[1].In);
}

TEST_F(ActorTest, ResetPutsEveryDefaultBackAndCountsTheChange)
{
    FSceneControl Tint = TypedControl("Tint", EControlType::Color, 0, "Neon");
    Tint.DefaultColor = FLinearColor(0, 0, 1, 1);
    FSceneControl Glow = RangeControl("Glow", 0, 10, 2, "NeonPower");
    FSceneControl Pick = TypedControl("Pick", EControlType::Choice, 1, "", {"a", "b", "c"});
    const int32_t Scene = AddScenePreset("Scene", {Glow, Tint, Pick});
    Actor->SelectPreset(Scene);
    std::vector<FSceneControl>& C = ControlsOf(Scene);
    // Changed directly rather than through the writers, so these edits push nothing and are not
    // counted.
    C[0].Value = 9;
    C[1].Color = FLinearColor(1, 0, 0, 1);
    C[2].Value = 2;
    Actor->NeonPower = 0.9f;
    const int32_t Changes = Actor->PresetChangeCount;
    Actor->ResetSceneControls();
    EXPECT_EQ(C[0].Value, 2.f);
    EXPECT_EQ(C[1].Color, FLinearColor(0, 0, 1, 1));
    EXPECT_EQ(C[2].Value, 1.f);
    // The default 2 in a range of 0 to 10 is pushed as 0.2; the blue default colour gives hue 2/3.
    EXPECT_FLOAT_EQ(Actor->NeonPower, 0.2f);
    EXPECT_NEAR(Actor->NeonHue, 2.f / 3, 1e-5f);
    // Three controls are put back, but the reset counts as one change.
    EXPECT_EQ(Actor->PresetChangeCount, Changes + 1);
}

// With a built-in layout active none of the writers touches anything, and nothing is counted.
TEST_F(ActorTest, ControlWritersDoNothingOffASceneFile)
{
    const int32_t Scene = AddScenePreset("Scene", {RangeControl("Glow", 0, 10, 2, "NeonPower")});
    Actor->SelectPreset(0);
    // Differs from what a write would leave: 8 would push 0.8, and a reset to the default 2 would
    // push 0.2.
    Actor->NeonPower = 0.7f;
    // A copy, so the comparison below covers the whole control as it was before the calls.
    const FSceneControl Before = ControlsOf(Scene)[0];
    const int32_t Changes = Actor->PresetChangeCount;
    Actor->SetSceneControlValue(0, 8);
    Actor->SetSceneControlColor(0, FLinearColor(0, 1, 0, 1));
    Actor->ResetSceneControls();
    EXPECT_EQ(ControlsOf(Scene)[0], Before);
    EXPECT_EQ(Actor->NeonPower, 0.7f);
    EXPECT_EQ(Actor->PresetChangeCount, Changes);
}

} // namespace
