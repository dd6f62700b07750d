// What motion operations do to groups and elements at run time.
#include "ActorFixture.h"
#include "SceneFixture.h"

#include "Engine/Math/MathUtility.h"

#include <cmath>

namespace {

using QivTest::Near;
using QivTest::RangeControl;

// All the stored values are equal, so the control starts at rest on its default. A test then
// changes just the field it is about. Options sets how many choices there are; their names do not
// matter.
FSceneControl Control(EControlType Type, float Value, int32_t Options = 0)
{
    FSceneControl C;
    C.Id = "c";
    C.Type = uint8_t(Type);
    C.Value = C.SmoothedValue = C.Default = C.LastValue = Value;
    C.Options.assign(size_t(Options), "o");
    return C;
}

// Binds the operation to control 0, so a test must put at least one control into Scene before
// running it. Kind None makes a plain gate, which only compares.
FMotionOp Op(EMotionKind Kind, float Value = 0, EMotionCompare Compare = EMotionCompare::Equal)
{
    FMotionOp O;
    O.ControlIndex = 0;
    O.Kind = uint8_t(Kind);
    O.Compare = uint8_t(Compare);
    O.Value = Value;
    return O;
}

// Uses a bare actor, without the world and start-up map of SceneActorTest, since the operations
// need just the scene's controls and the actor's clocks. Tests fill Scene.Controls, set the time
// or clocks and then call Run, which builds a new state each time.
class SceneMotionTest : public testing::Test {
protected:
    // Runs the element's operations (layout ones included) with the scene's controls.
    ARezIvirActor::FElementState Run(const FSceneElement& Element)
    {
        ARezIvirActor::FElementState State;
        // Operations work on top of the element's own transform, so it has to be copied in before
        // they run.
        State.Position = Element.Position;
        State.Rotation = Element.Rotation;
        State.Scale = Element.Scale;
        Actor.EvaluateElementOps(Element, Scene, State);
        // Must come second: this call is not given the element and works on the state that the
        // first one leaves behind.
        Actor.ApplyLayoutOps(Scene, State);
        return State;
    }

    // The element sits on +X, 100 from the origin, so a turn about the origin can be read straight
    // from the angle of its position.
    FSceneElement WithOps(std::vector<FMotionOp> Ops, EElementRole Role = EElementRole::Neon)
    {
        FSceneElement E;
        E.Role = int32_t(Role);
        E.Position = {100, 0, 0};
        E.Mods = std::move(Ops);
        return E;
    }

    ARezIvirActor Actor;
    FSceneDefinition Scene;
};

TEST_F(SceneMotionTest, GateConditionsCompareWithTheirTolerances)
{
    struct FCase {
        EControlType Type;
        float Value;
        EMotionCompare Compare;
        float OpValue;
        uint64_t Bits;
        bool bVisible;
    };
    // Equal on a range allows about 0.01: 2.009 passes and 2.011 does not. The ordered comparisons
    // allow about 0.001: 1.9995 still counts as at least 2, 1.998 does not.
    const FCase Cases[] = {
        {EControlType::Choice, 1.6f, EMotionCompare::Equal, 2, 0, true},    // rounds to 2
        {EControlType::Range, 2.009f, EMotionCompare::Equal, 2, 0, true},
        {EControlType::Range, 2.011f, EMotionCompare::Equal, 2, 0, false},
        {EControlType::Range, 2.011f, EMotionCompare::NotEqual, 2, 0, true},
        {EControlType::Range, 1.9995f, EMotionCompare::GreaterEqual, 2, 0, true},
        {EControlType::Range, 1.998f, EMotionCompare::GreaterEqual, 2, 0, false},
        {EControlType::Range, 2.0005f, EMotionCompare::LessEqual, 2, 0, true},
        {EControlType::Choice, 70.f, EMotionCompare::In, 0, uint64_t(1) << 63, true},   // bit index clamped to 63
        {EControlType::Choice, 62.f, EMotionCompare::In, 0, uint64_t(1) << 63, false},
        {EControlType::Range, -3.f, EMotionCompare::In, 0, 1, true},                    // negative: bit 0
    };
    for (const FCase& C : Cases) {
        // 80 options and a range from -10 to 100 contain every value of the table, so the outcome
        // depends on the comparison and the bit index alone.
        Scene.Controls = {Control(C.Type, C.Value, 80)};
        Scene.Controls[0].Min = -10;
        Scene.Controls[0].Max = 100;
        FMotionOp Gate = Op(EMotionKind::None, C.OpValue, C.Compare);
        Gate.OptionBits = C.Bits;
        EXPECT_EQ(Run(WithOps({Gate})).bVisible, C.bVisible) << "case " << (&C - Cases);
    }
}

TEST_F(SceneMotionTest, GateFadesOverItsTransitionThenHides)
{
    Scene.Controls = {Control(EControlType::Bool, 0.f)};
    Scene.Controls[0].FromValue = 1.f;   // was on, switching off
    const FSceneElement E = WithOps({Op(EMotionKind::None, 1)});
    struct FCase {
        float Progress, From, Value;
        float Alpha;
        bool bVisible;
    };
    // The fade is eased: at a quarter of the way the share is 2 x 0.25 x 0.25 = 0.125, so a gate
    // switching off is still at 0.875. At progress 1 it is hidden. If the gate gives the same
    // answer for both ends, nothing fades, even halfway through a transition.
    for (const FCase& C : {FCase{0.25f, 1, 0, 0.875f, true}, FCase{0.75f, 1, 0, 0.125f, true},
                           FCase{1.f, 1, 0, 1.f, false}, FCase{0.25f, 0, 1, 0.125f, true},
                           FCase{0.5f, 0, 0, 1.f, false}, FCase{0.5f, 1, 1, 1.f, true}}) {
        Scene.Controls[0].TransitionProgress = C.Progress;
        Scene.Controls[0].FromValue = C.From;
        Scene.Controls[0].Value = C.Value;
        const auto State = Run(E);
        EXPECT_EQ(State.bVisible, C.bVisible) << C.Progress << " " << C.From << "->" << C.Value;
        // Alpha matters only while the element is shown; hidden rows carry a 1 that is not
        // compared.
        if (State.bVisible) {
            EXPECT_FLOAT_EQ(State.Alpha, C.Alpha) << C.Progress << " " << C.From << "->" << C.Value;
        }
    }
}

TEST_F(SceneMotionTest, AtTheirDefaultsMoveRotScaleAndRangeAimChangeNothing)
{
    Scene.Controls = {RangeControl("r", 0, 10, 4)};
    // These operations use the distance from the default as a share of the range, here (4 - 4) /
    // 10 = 0, so their Dir has no effect.
    Scene.Controls[0].SmoothedValue = 4;
    FMotionOp Move = Op(EMotionKind::Move), Rot = Op(EMotionKind::Rot), Scale = Op(EMotionKind::Scale), Aim = Op(EMotionKind::Aim);
    for (FMotionOp* O : {&Move, &Rot, &Scale, &Aim})
        O->Dir = {30, 40, 50};
    Aim.Aux = {0, 0, 50};
    FSceneElement E = WithOps({Move, Rot, Scale, Aim});
    // A rotation other than zero shows that Rot and Aim keep what the element had instead of
    // resetting it.
    E.Rotation = FRotator(10, 20, 30);
    auto State = Run(E);
    EXPECT_TRUE(Near(State.Position, {100, 0, 0}));
    EXPECT_TRUE(State.Rotation.Equals(FRotator(10, 20, 30), 1e-9));
    EXPECT_TRUE(Near(State.Scale, {1, 1, 1}));

    // Moved halfway up its range: deviation 0.1 along each Dir.
    Scene.Controls[0].SmoothedValue = 5;
    // The share is now (5 - 4) / 10 = 0.1. Move adds 3, 4 and 5 to the position, and Scale adds
    // the same to 1, which gives 4, 5 and 6.
    State = Run(WithOps({Move, Scale}));
    EXPECT_TRUE(Near(State.Position, {103, 4, 5}));
    EXPECT_TRUE(Near(State.Scale, {4, 5, 6}));
}

TEST_F(SceneMotionTest, ChaseFloorsAndItsOnOffControl)
{
    Scene.Controls = {Control(EControlType::Choice, 0.f, 4), Control(EControlType::Bool, 0.f)};
    FMotionOp Chase = Op(EMotionKind::Chase);
    // The control stands on option 0, whose mode is in the lowest bits: 0 is off, 1 the running
    // light and 2 the random one. What remains when off depends on the role: 0.15 for bars, 0.03
    // for screens and nothing for solids.
    Chase.OptionBits = 0;   // option 0: mode off
    Chase.Dir = {0.5, 0.3, -1};
    EXPECT_FLOAT_EQ(Run(WithOps({Chase}, EElementRole::Neon)).Brightness, 0.15f);
    EXPECT_FLOAT_EQ(Run(WithOps({Chase}, EElementRole::Screen)).Brightness, 0.03f);
    EXPECT_FLOAT_EQ(Run(WithOps({Chase}, EElementRole::Solid)).Brightness, 0.f);

    Chase.ThirdControl = 1;   // switched off: full brightness, not the floor
    EXPECT_FLOAT_EQ(Run(WithOps({Chase})).Brightness, 1.f);

    // A running light with a cycle below one behaves as a cycle of one: always lit.
    Chase.ThirdControl = -1;
    Chase.OptionBits = 1;   // option 0: mode chase
    for (double T : {0.0, 0.37, 1.9}) {
        Actor.SceneTime = float(T);
        EXPECT_FLOAT_EQ(Run(WithOps({Chase})).Brightness, 1.f) << T;
    }
}

TEST_F(SceneMotionTest, RandomChaseIsAStablePatternOfTheOffset)
{
    Scene.Controls = {Control(EControlType::Choice, 0.f, 2)};
    FMotionOp Chase = Op(EMotionKind::Chase, 3);
    Chase.OptionBits = 2;   // mode random
    Chase.Dir = {4, 0.3, -1};
    int32_t Lit = 0, Dark = 0;
    for (int32_t I = 0; I < 400; ++I) {
        Actor.SceneTime = float(I) * 0.25f;
        // Solid is the role with a floor of 0, so a dark moment gives exactly 0 and can be counted
        // below.
        const float B = Run(WithOps({Chase}, EElementRole::Solid)).Brightness;
        // The same time must give exactly the same brightness, so the pattern has to be computed
        // from the time and the operation, not drawn anew on each call.
        EXPECT_EQ(B, Run(WithOps({Chase}, EElementRole::Solid)).Brightness);
        EXPECT_GE(B, 0.f);
        EXPECT_LE(B, 1.f);
        Lit += B == 1.f;
        Dark += B == 0.f;
    }
    EXPECT_GT(Lit, 10);
    EXPECT_GT(Dark, 10);
}

TEST_F(SceneMotionTest, OscillationSwingsAlongItsDirectionWithItsClock)
{
    Scene.Controls = {Control(EControlType::Choice, 0.f, 2)};
    FMotionOp Osc = Op(EMotionKind::Osc);
    Osc.OptionBits = 1;   // option 0: mode 1
    Osc.Dir = {0, 0, 40};
    // The swing reads the clock of this control, so ControlClocks needs an entry at the same
    // index.
    Osc.SecondControl = 0;
    Actor.ControlClocks = {0.0};
    EXPECT_TRUE(Near(Run(WithOps({Osc})).Position, {100, 0, 0}));
    // At clock 0 there is no offset, and at pi / 2.5 it is the full 40. A sine of 1.25 x clock has
    // its peak there, as 1.25 x pi / 2.5 = pi / 2.
    Actor.ControlClocks = {FMath::Pi / 2.5};
    EXPECT_TRUE(Near(Run(WithOps({Osc})).Position, {100, 0, 40}));
}

TEST_F(SceneMotionTest, RingCountGlidesAndSettlesOnWholeNumbers)
{
    Scene.Controls = {RangeControl("n", 1, 12, 5)};
    FMotionOp Ring = Op(EMotionKind::Ring, 1);   // the second element of the ring
    // Runs the ring with a given smoothed count and returns the element's angle in degrees.
    // Element 1 is one step from the start, so the angle is 360 / count.
    const auto YawOf = [&](float Smoothed) {
        Scene.Controls[0].SmoothedValue = Smoothed;
        const FVector P = Run(WithOps({Ring})).Position;
        return FMath::RadiansToDegrees(std::atan2(P.Y, P.X));
    };
    EXPECT_NEAR(YawOf(4.f), 90.0, 1e-9);
    // Between whole numbers the ring closes up gradually: 360 / 4.5 = 80. At 4.99 the plain
    // division would give about 72.14, but the count is already taken as 5.
    EXPECT_NEAR(YawOf(4.5f), 80.0, 1e-9);
    EXPECT_NEAR(YawOf(4.99f), 72.0, 1e-9);   // close enough: the whole count
    EXPECT_NEAR(YawOf(5.f), 72.0, 1e-9);

    FMotionOp Line = Op(EMotionKind::Line, 0);
    Line.Dir = {0, 50, 0};
    Scene.Controls[0].SmoothedValue = 5;
    EXPECT_TRUE(Near(Run(WithOps({Line})).Position, {100, -100, 0}));   // centred: -2 spacings
}

TEST_F(SceneMotionTest, SpinCountsOnGroupsForEveryOtherKindButNotOnElements)
{
    Scene.Controls = {RangeControl("s", 0, 1, 0.5f)};
    FSceneGroup Group;
    FMotionOp Spin = Op(EMotionKind::Spin), Gate = Op(EMotionKind::None), Rot = Op(EMotionKind::Rot);
    Spin.Dir = {0, 10, 0};
    Gate.Dir = {0, 0, 4};
    Rot.Values = {{1, 2, 3, 0}};
    FMotionOp BadControl = Spin;
    // The scene has one control, so index 5 does not exist and the operation is ignored. If it
    // counted, the rate about Y would be more than 5.
    BadControl.ControlIndex = 5;
    Group.Ops = {Spin, Gate, Rot, BadControl};
    FVector Move, RotOut, Rate;
    Actor.EvaluateGroupOps(Group, Scene, Move, RotOut, Rate);
    // At a control value of 0.5 the spin gives 10 x 0.5 = 5, and the gate's Dir counts as a spin
    // too, with 4 x 0.5 = 2. Rot adds nothing to the rate; its values go to the rotation instead.
    EXPECT_TRUE(Near(Rate, {0, 5, 2}));
    EXPECT_TRUE(Near(RotOut, {1, 2, 3}));
    EXPECT_TRUE(Near(Move, {0, 0, 0}));

    const auto State = Run(WithOps({Spin}));
    EXPECT_TRUE(Near(State.Position, {100, 0, 0}));
}

TEST_F(SceneMotionTest, DoorsSwingOpenAsTheCameraComesNear)
{
    Scene.Controls = {Control(EControlType::Bool, 1.f)};
    FMotionOp Door = Op(EMotionKind::Door);
    // Dir holds the distance where the door starts to open, the one where it is fully open, and
    // the angle. At 430 it is halfway, (700 - 430) / (700 - 160) = 0.5, so 45 degrees; beyond
    // either end the angle stays at 0 or 90.
    Door.Dir = {700, 160, 90};
    Door.Aux = {0, 0, 0};
    const FSceneElement E = WithOps({Door});
    struct FCase {
        double Distance;
        double Yaw;
    };
    for (const FCase& C : {FCase{800, 0}, FCase{700, 0}, FCase{100, 90}, FCase{430, 45}}) {
        // Built anew for each distance because ApplyDoorOps turns the state it is given; reusing
        // it would add the angles up.
        auto State = Run(E);
        // Running the operations only collects the door. It is turned later, in ApplyDoorOps, once
        // the camera's distance is known.
        ASSERT_EQ(State.DoorOps.size(), 1u);
        FVector Relative = E.Position;
        Actor.ApplyDoorOps(FVector::ZeroVector, FVector::ZeroVector, C.Distance, Relative, State);
        // The hinge is at the origin, so the element's position swings around it by the same angle
        // as its own rotation.
        EXPECT_NEAR(FMath::RadiansToDegrees(std::atan2(Relative.Y, Relative.X)), C.Yaw, 1e-9) << C.Distance;
        EXPECT_NEAR(State.Rotation.Yaw, C.Yaw, 1e-9) << C.Distance;
    }
}

TEST_F(SceneMotionTest, ControlClocksRestartForAnotherSceneOrControlCount)
{
    Scene.Controls = {RangeControl("a", 0, 10, 5), RangeControl("b", 0, 10, 10)};
    Actor.AdvanceControlClocks(0, Scene, 0.1f);
    Actor.AdvanceControlClocks(0, Scene, 0.1f);
    ASSERT_EQ(Actor.ControlClocks.size(), 2u);
    // A clock advances by the time step times the control's place in its range: 5 of 0 to 10 gives
    // 0.5 x 0.2 = 0.1, and 10 gives the full 0.2.
    EXPECT_NEAR(Actor.ControlClocks[0], 0.1, 1e-7);
    EXPECT_NEAR(Actor.ControlClocks[1], 0.2, 1e-7);
    // A time step of 0 adds nothing, so the zeros can only come from the restart for another scene
    // index.
    Actor.AdvanceControlClocks(1, Scene, 0.f);
    EXPECT_EQ(Actor.ControlClocks, (std::vector<double>{0, 0}));
    Actor.AdvanceControlClocks(1, Scene, 0.1f);
    Scene.Controls.pop_back();
    // The scene index is the same as before; the changed number of controls alone restarts the
    // clocks and leaves one entry.
    Actor.AdvanceControlClocks(1, Scene, 0.f);
    EXPECT_EQ(Actor.ControlClocks, (std::vector<double>{0}));
}

} // namespace
