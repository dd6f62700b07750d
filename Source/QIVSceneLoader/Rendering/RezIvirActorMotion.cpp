// Scene actor: what the motion operations of groups and elements do each frame, paced by the
// control clocks.
#include "Scene/RezIvirActor.h"

#include "Rendering/QivSceneMath.h"

#include "Engine/Math/MathUtility.h"
#include "Engine/Math/RandomStream.h"

#include <cmath>

namespace {

// A control's value brought into 0..1 by its type.
double NormalizedValue(const FSceneControl& Control, double X)
{
    double N = X;
    switch (EControlType(Control.Type)) {
    case EControlType::Range:
        // An empty or reversed range yields 0 instead of a division by zero.
        N = Control.Min < Control.Max ? (X - Control.Min) / (double(Control.Max) - Control.Min) : 0.0;
        break;
    case EControlType::Choice:
        // The value is an option index, so index 2 of five options gives 0.5. With fewer than two
        // options there is nothing to divide by.
        N = Control.Options.size() >= 2 ? X / double(Control.Options.size() - 1) : 0.0;
        break;
    default:
        break;
    }
    return FMath::Clamp(N, 0.0, 1.0);
}

// How far the control has moved from its default: zero while it sits there.
double Deviation(const FSceneControl& Control)
{
    // Lies between -1 and 1. For a range of 0 to 10 with default 5, a smoothed value of 7.5 gives
    // 0.25. Using the smoothed value makes the motion glide after the control.
    return NormalizedValue(Control, Control.SmoothedValue) - NormalizedValue(Control, Control.Default);
}

bool ConditionHolds(const FMotionOp& Op, const FSceneControl& Control, double M)
{
    if (EControlType(Control.Type) == EControlType::Choice) {
        // Choices are compared as whole options, so 1.6 counts as option 2.
        M = std::floor(M + 0.5);
    }
    switch (EMotionCompare(Op.Compare)) {
    case EMotionCompare::Equal: return std::fabs(M - Op.Value) <= 0.01;
    case EMotionCompare::NotEqual: return std::fabs(M - Op.Value) > 0.01;
    case EMotionCompare::GreaterEqual: return M >= Op.Value - 0.001;
    case EMotionCompare::LessEqual: return M <= Op.Value + 0.001;
    // Each bit stands for one option: with bits 1 and 3 set, the values 1 and 3 hold. The clamp
    // keeps the shift below 64.
    case EMotionCompare::In: return (Op.OptionBits >> FMath::Clamp(FMath::RoundToInt(M), 0, 63)) & 1u;
    }
    return false;
}

// The 4-bit option mode K (taken modulo 16) of an operation.
int32_t OptionMode(const FMotionOp& Op, int32_t K)
{
    // Option 2 of 0x310 reads the third hex digit, mode 3, and option 17 reads the same digit as
    // option 1.
    return int32_t((Op.OptionBits >> (4 * (K & 15))) & 0xfu);
}

// Turns position and rotation of an element about Origin by Q.
void TurnAbout(const FQuat& Q, const FVector& Origin, FVector& Position, FRotator& Rotation)
{
    Position = Origin + Q.RotateVector(Position - Origin);
    // Q goes on the left so that it turns the element after its own rotation, in the same frame as
    // the position.
    Rotation = (Q * Rotation.Quaternion()).Rotator();
}

// An index out of range, such as -1, gives null. The evaluating loops skip an operation whose main
// control is null, while gate and amount controls may be absent.
const FSceneControl* ControlAt(const FSceneDefinition& Scene, int32_t Index)
{
    return Index >= 0 && Index < int32_t(Scene.Controls.size()) ? &Scene.Controls[size_t(Index)] : nullptr;
}

// Brightness factor of a chase: a running light, a random blink or a sine wave.
double ChaseFactor(const FMotionOp& Op, const FSceneControl& Control, int32_t Role, double Clock, double SceneTime)
{
    const int32_t K = FMath::Clamp(FMath::RoundToInt(Control.Value), 0, 31);
    double Offset = Op.Value, Cycle = Op.Dir.X, Width = Op.Dir.Y;
    int32_t Mode = OptionMode(Op, K);
    // An entry for the chosen option replaces offset, cycle, width and mode together; options past
    // the end of the list keep the operation's shared values.
    if (K < int32_t(Op.Values.size())) {
        const FMotionValue& E = Op.Values[size_t(K)];
        Offset = E.X;
        Cycle = E.Y;
        Width = E.Z;
        Mode = FMath::Clamp(FMath::RoundToInt(E.W), 0, 4);
    }
    // A cycle of at least one step keeps the divisions and remainders by N valid.
    const double N = std::max(1.0, Cycle);
    // The scene time term keeps the pattern creeping forward while the control's clock stands
    // still.
    const double X = Clock * 9.8 + SceneTime * 0.588;
    const bool bScreen = Role == int32_t(EElementRole::Screen);
    const double Floor = Role == int32_t(EElementRole::Neon) ? 0.15 : bScreen ? 0.03 : 0.0;
    const double Lead = bScreen ? 0.9 : 1.0;
    const double LeadFactor = 1.0 / Lead;

    double Level = 0.0;
    switch (Mode) {
    case 0:
        return Floor;
    case 1: {
        // Y counts the steps since the light reached this element, within 0 to N. The added 4N
        // keeps the remainder positive for offsets up to that size. With N 8, X 10 and Offset 3, Y
        // is 7; at X 11 it wraps to 0 and the element is lit.
        const double Y = FMath::Fmod(FMath::Fmod(X, N) - std::floor(Offset) + 4.0 * N, N);
        if (Role == int32_t(EElementRole::Beam)) {
            Width = std::max(Width, 0.4);
        }
        const double Lit = std::max(1.0, Width * N);
        // The tail ends before the lead-in starts, and its minimum of 0.05 keeps the division
        // below valid. With N 8, Lit 2 and Lead 1 there are 5 steps free, so the full 1.55 is
        // used.
        const double Tail = std::min(bScreen ? 1.95 : 1.55, std::max(N - Lit - Lead, 0.05));
        if (Y < Lit) {
            Level = 1.0;
        } else if (Y < Lit + Tail) {
            Level = FMath::Square(1.0 - FMath::Clamp((Y - Lit) / Tail, 0.0, 1.0));
        }
        // The last Lead steps of the cycle fade the element in before its turn; the larger of tail
        // and lead-in wins where they overlap.
        if (Y > N - Lead) {
            Level = std::max(Level, FMath::SmoothStep(FMath::Clamp((Y - (N - Lead)) * LeadFactor, 0.0, 1.0)));
        }
        break;
    }
    case 2: {
        const double Scaled = 0.75 * X;
        const int32_t Step = FMath::FloorToInt(Scaled);
        const double F = Scaled - std::floor(Scaled);
        const uint32_t Seed = uint32_t(FMath::RoundToInt(Offset)) * 0xfcdca71fu;
        // The draw depends only on step and offset, so the previous step can be drawn again rather
        // than stored, and elements with the same rounded offset blink together.
        const auto On = [Seed](uint32_t S) {
            return FRandomStream::FractionFromBits(0x880200deu + S * 0xa81b8e45u + Seed) < 0.42f;
        };
        const bool bCur = On(uint32_t(Step));
        const bool bPrev = On(uint32_t(Step) - 1u);
        // Two lit steps in a row hold full brightness; otherwise a change fades within the current
        // step.
        if (bCur && bPrev) {
            Level = 1.0;
        } else if (bCur) {
            Level = FMath::SmoothStep(FMath::Clamp(F / (bScreen ? 0.6 : 0.68), 0.0, 1.0));
        } else if (bPrev) {
            Level = FMath::Square(1.0 - FMath::Clamp(F / (bScreen ? 0.95 : 0.9), 0.0, 1.0));
        }
        break;
    }
    case 4:
        // Swings between 0.3 and 1 and skips the role's floor. Elements half a cycle apart in
        // Offset are in opposite phase.
        return 0.65 + 0.35 * std::cos((Offset - 0.6 * X) * 2.0 * FMath::Pi / N);
    default:
        return 1.0;
    }
    // Maps the level onto the range from Floor to 1: a neon at level 0.5 gets 0.575.
    return Floor + Level * (1.0 - Floor);
}

// The pan and tilt swing of a moving head; false when nothing turns.
bool AimAngles(const FMotionOp& Op, const FSceneControl& Control, const FSceneControl* Amount, double Clock,
               double SceneTime, double& Pan, double& Tilt)
{
    // These defaults equal what an amount control gives at half, so leaving it out is the same as
    // setting it to 0.5.
    double AmpFactor = 1.0, WaveTilt = 0.5, FanTilt = 0.3, TiltBias = 0.4;
    if (Amount) {
        const double K = NormalizedValue(*Amount, Amount->SmoothedValue);
        AmpFactor = 1.5 * K + 0.25;
        WaveTilt = 0.75 * K + 0.125;
        FanTilt = 0.45 * K + 0.075;
        TiltBias = 0.6 * K + 0.1;
    }
    Pan = Tilt = 0.0;
    if (EControlType(Control.Type) == EControlType::Range) {
        const double D = Deviation(Control);
        // A range control aims directly, without a clock. The factor 2 lets a default in the
        // middle, with deviations up to 0.5, reach the full angles in Dir.
        Pan = Op.Dir.X * 2.0 * D;
        Tilt = Op.Dir.Y * 2.0 * D;
        return Pan != 0.0 || Tilt != 0.0;
    }
    const int32_t Mode = OptionMode(Op, FMath::Clamp(FMath::RoundToInt(Control.Value), 0, 15));
    const double T = Clock * 3.0 + SceneTime * 0.35;
    // Dir.Z is the phase position among heads: it delays the waves, and in mode 7 it scales the
    // pan around 2, where a head does not pan at all.
    const double F = Op.Dir.Z;
    const double A = Op.Dir.X * AmpFactor, B = Op.Dir.Y * AmpFactor;
    switch (Mode) {
    case 1: Pan = A * std::sin(T + 0.3 * F); break;
    case 2: Tilt = B * std::sin(T + 0.3 * F); break;
    case 3: Tilt = B * std::sin(T + F); Pan = A * std::cos(T + F); break;
    case 4: Pan = A * std::sin(T + 1.1 * F); Tilt = WaveTilt * Op.Dir.Y * std::sin(2.0 * T + 1.1 * F); break;
    // Only the positive half of the wave lifts the head, which rests at the negative bias in
    // between. With the default factors the tilt runs from -0.4 to 1.2 times Dir.Y.
    case 5: Tilt = 1.6 * B * std::max(0.0, std::sin(1.5 * T - 1.2 * F)) - TiltBias * Op.Dir.Y; break;
    case 6:
        // Different rates and offsets keep the pan and tilt noise from moving in step.
        Pan = A * FMath::PerlinNoise1D(0.7 * T + 7.1 * F);
        Tilt = B * FMath::PerlinNoise1D(0.6 * T + 3.3 * F + 50.0);
        break;
    case 7: Pan = A * std::sin(T) * (F - 2.0) / 2.0; Tilt = FanTilt * Op.Dir.Y * std::sin(T / 2.0); break;
    case 8: Pan = A * std::sin(T); Tilt = WaveTilt * Op.Dir.Y * std::sin(2.0 * T); break;
    default: return false;
    }
    return true;
}

} // namespace

void ARezIvirActor::AdvanceControlClocks(int32_t DefinitionIndex, const FSceneDefinition& Scene, float Dt)
{
    // Clocks belong to one scene's control list, so another scene or another number of controls
    // starts them all at zero.
    if (DefinitionIndex != ControlClocksScene || ControlClocks.size() != Scene.Controls.size()) {
        ControlClocks.assign(Scene.Controls.size(), 0.0);
        ControlClocksScene = DefinitionIndex;
    }
    for (size_t I = 0; I < ControlClocks.size(); ++I) {
        // The control's value acts as speed. Adding it up step by step means a change alters the
        // pace without a jump, and a value of 0 holds the clock.
        ControlClocks[I] += double(Dt) * NormalizedValue(Scene.Controls[I], Scene.Controls[I].Value);
    }
}

namespace {

// The clock of control Index, or a slow run of scene time when there is none.
double ClockOf(const std::vector<double>& Clocks, const FSceneDefinition& Scene, int32_t Index, double SceneTime)
{
    if (Index >= 0 && Index < int32_t(Scene.Controls.size()) && Index < int32_t(Clocks.size())) {
        return Clocks[size_t(Index)];
    }
    return 0.35 * SceneTime;
}

// The offset a move or rot operation gives: the blended option values or the deviation along Dir.
FVector OffsetOf(const FMotionOp& Op, const FSceneControl& Control)
{
    // Without option values the offset is zero at the control's default; with them it is the
    // blended value itself, whatever the default.
    return Op.Values.empty() ? Op.Dir * Deviation(Control) : ARezIvirActor::BlendOptionValues(Op, Control);
}

} // namespace

// Adds to the three vectors without resetting them, so the caller sets their starting values.
// Kinds other than Rot and Move count as spin.
void ARezIvirActor::EvaluateGroupOps(const FSceneGroup& Group, const FSceneDefinition& Scene, FVector& Move,
                                     FVector& Rot, FVector& SpinRate) const
{
    for (const FMotionOp& Op : Group.Ops) {
        const FSceneControl* Control = ControlAt(Scene, Op.ControlIndex);
        if (!Control) {
            continue;
        }
        if (Op.Kind == uint8_t(EMotionKind::Rot)) {
            Rot += OffsetOf(Op, *Control);
        } else if (Op.Kind == uint8_t(EMotionKind::Move)) {
            Move += OffsetOf(Op, *Control);
        } else if (!Op.Values.empty()) {
            // Spin switches to the chosen option's rate at once, whereas moves and rotations blend
            // between options.
            const int32_t K = FMath::Clamp(FMath::RoundToInt(Control->Value), 0, int32_t(Op.Values.size()) - 1);
            const FMotionValue& E = Op.Values[size_t(K)];
            SpinRate += FVector(E.X, E.Y, E.Z);
        } else {
            SpinRate += Op.Dir * NormalizedValue(*Control, Control->Value);
        }
    }
}

// Changes State in the order of the operations, so a turn also carries the moves before it. Ring,
// line and door operations are only collected, as pointers into Element.Mods, for ApplyLayoutOps
// and ApplyDoorOps; that list must stay unchanged until they have run.
void ARezIvirActor::EvaluateElementOps(const FSceneElement& Element, const FSceneDefinition& Scene,
                                       FElementState& State) const
{
    for (const FMotionOp& Op : Element.Mods) {
        if (!State.bVisible) {
            break;
        }
        const FSceneControl* Control = ControlAt(Scene, Op.ControlIndex);
        if (!Control) {
            continue;
        }
        const double V = Control->Value;
        switch (EMotionKind(Op.Kind)) {
        case EMotionKind::None: {   // gate
            const bool bCur = ConditionHolds(Op, *Control, V);
            if (Control->TransitionProgress >= 1.f) {
                State.bVisible = State.bVisible && bCur;
                break;
            }
            const bool bPrev = ConditionHolds(Op, *Control, Control->FromValue);
            const double E = EaseInOutQuad(Control->TransitionProgress);
            // During a transition an element fades in if only the new value passes and out if only
            // the old one does. When both pass it keeps its alpha, and when neither does it is
            // hidden. Multiplying lets the fades of several gates combine.
            if (bCur && !bPrev) {
                State.Alpha *= float(E);
            } else if (bPrev && !bCur) {
                State.Alpha *= float(1.0 - E);
            } else if (!bCur) {
                State.bVisible = false;
            }
            break;
        }
        case EMotionKind::Move:
            State.Position += OffsetOf(Op, *Control);
            break;
        case EMotionKind::Rot: {
            const FVector R = OffsetOf(Op, *Control);
            // X, Y and Z are pitch, yaw and roll, added angle by angle rather than composed as a
            // turn.
            State.Rotation += FRotator(R.X, R.Y, R.Z);
            break;
        }
        case EMotionKind::Scale: {
            const double D = Deviation(*Control);
            // The lower limit keeps the scale from reaching zero or mirroring the element: a
            // deviation of -1 with Dir 1 gives 0.001.
            State.Scale *= FVector(std::max(0.001, 1.0 + D * Op.Dir.X), std::max(0.001, 1.0 + D * Op.Dir.Y),
                                   std::max(0.001, 1.0 + D * Op.Dir.Z));
            break;
        }
        case EMotionKind::Chase: {
            const FSceneControl* Gate = ControlAt(Scene, Op.ThirdControl);
            // A gate below 0.5 leaves the brightness unchanged rather than dark; without a gate
            // control the chase runs.
            if (Gate && Gate->Value < 0.5f) {
                break;
            }
            // Dir.Z carries the index of the clock's control here, as ChaseFactor takes X and Y
            // for cycle and width.
            const double Clock = ClockOf(ControlClocks, Scene, FMath::RoundToInt(Op.Dir.Z), SceneTime);
            State.Brightness *= float(ChaseFactor(Op, *Control, Element.Role, Clock, SceneTime));
            break;
        }
        case EMotionKind::Aim: {
            double Pan = 0, Tilt = 0;
            const double Clock = ClockOf(ControlClocks, Scene, Op.SecondControl, SceneTime);
            if (AimAngles(Op, *Control, ControlAt(Scene, Op.ThirdControl), Clock, SceneTime, Pan, Tilt)) {
                TurnAbout(FRotator(Tilt, Pan, 0).Quaternion(), Op.Aux, State.Position, State.Rotation);
            }
            break;
        }
        case EMotionKind::Osc: {
            const int32_t K = FMath::Clamp(FMath::RoundToInt(V), 0, 15);
            int32_t Mode = OptionMode(Op, K);
            double Delay = Op.Value;
            if (K < int32_t(Op.Values.size())) {
                Mode = FMath::RoundToInt(Op.Values[size_t(K)].Y);
                Delay = Op.Values[size_t(K)].X;
            }
            if (Mode != 0) {
                // Only mode 2 delays elements against each other; other nonzero modes move them in
                // unison.
                const double Lag = Mode == 2 ? 0.7 * Delay : 0.0;
                const double Clock = ClockOf(ControlClocks, Scene, Op.SecondControl, SceneTime);
                // The wave runs from 0 to 1, so the element travels out to Dir and back without
                // crossing its starting point.
                State.Position += Op.Dir * (0.5 - 0.5 * std::cos(2.5 * Clock + 0.4 * SceneTime - Lag));
            }
            break;
        }
        case EMotionKind::Tex:
            // One passing operation is enough, as later ones do not clear the flag.
            if (ConditionHolds(Op, *Control, V)) {
                State.bTextured = true;
            }
            break;
        case EMotionKind::Ring:
        case EMotionKind::Line:
            State.LayoutOps.push_back(&Op);
            break;
        case EMotionKind::Door:
            State.DoorOps.push_back(&Op);
            break;
        default:   // spin does nothing on elements; unknown kinds nothing at all
            break;
        }
    }
}

void ARezIvirActor::ApplyLayoutOps(const FSceneDefinition& Scene, FElementState& State) const
{
    for (const FMotionOp* Op : State.LayoutOps) {
        const FSceneControl* Control = ControlAt(Scene, Op->ControlIndex);
        if (!Control) {
            continue;
        }
        // A count that changes glides, and settles on a whole number.
        const double V = Control->Value;
        const double Count = std::fabs(double(Control->SmoothedValue) - V) <= 0.02 ? std::floor(V + 0.001)
                                                                                   : double(Control->SmoothedValue);
        // At least one copy is assumed, so the division for the ring angle holds at a count of
        // zero.
        const double N = std::max(1.0, Count);
        if (Op->Kind == uint8_t(EMotionKind::Line)) {
            // Value is the copy's index. With four copies, 0 to 3 land at -1.5 to 1.5 times Dir,
            // centred on the original position.
            State.Position += Op->Dir * (Op->Value - (N - 1.0) / 2.0);
        } else {
            // Index 1 of 4 turns by 90 degrees plus the fixed start angle in Dir.Z.
            const double Yaw = Op->Value * 360.0 / N + Op->Dir.Z;
            TurnAbout(FRotator(0, Yaw, 0).Quaternion(), Op->Aux, State.Position, State.Rotation);
        }
    }
}

void ARezIvirActor::ApplyDoorOps(const FVector& GroupPivot, const FVector& TravelOffset,
                                 double CameraDistance, FVector& Relative, FElementState& State) const
{
    for (const FMotionOp* Op : State.DoorOps) {
        const double Far = Op->Dir.X, Near = Op->Dir.Y, Angle = Op->Dir.Z;
        if (CameraDistance >= Far) {
            continue;   // still closed
        }
        double H = 0.0;
        if (CameraDistance >= Near) {
            // This line is reached only between Near and Far, so the divisor is above zero. With
            // Near 200 and Far 1000, a distance of 600 gives H 0.5 and half the opening angle;
            // nearer than Near, H stays 0 and the door opens fully.
            const double X = (CameraDistance - Near) / (Far - Near);
            H = X * X * (3.0 - 2.0 * X);
            if (H >= 0.999) {
                continue;
            }
        }
        // Relative is measured from the group's pivot and includes the travel offset, so the hinge
        // is brought into that same space before the turn.
        const FVector Hinge = (Op->Aux - GroupPivot) + TravelOffset;
        TurnAbout(FRotator(0, (1.0 - H) * Angle, 0).Quaternion(), Hinge, Relative, State.Rotation);
    }
}
