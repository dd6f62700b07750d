// Scene actor: the four built-in layouts generated in code (tunnel, grid, ring, orbit) and the
// label tables of the built-in look.
#include "Scene/RezIvirActor.h"

#include "Rendering/QivSceneMath.h"

#include "Engine/Math/MathUtility.h"

#include <cmath>

namespace {

constexpr const char* LayoutLabels[] = {"Jaula", "Túnel", "Grilla", "Anillo", "Órbita"};
constexpr const char* ObjMaterialLabels[] = {"Original", "Cromo", "Oro", "Neón", "Spout"};

// A fraction of the cube's 100 units, so a bar is 6 units thick.
constexpr double BarThickness = 0.06;

// A cube stretched into a bar Length + 100 x Thickness units long along Axis (0 X, 1 Y, 2 Z).
void AddBarTransform(std::vector<FTransform>& List, const FVector& Position, const FQuat& Rotation, double Length,
                     int32_t Axis, double Thickness = BarThickness)
{
    FVector Scale(Thickness, Thickness, Thickness);
    // The added thickness carries a bar half its thickness past each end, which closes the corners
    // where bars meet. With Length 340 the scale is 3.46, so the bar reaches 173 from its centre,
    // flush with the outer face of a crossing bar centred at 170.
    const double Along = Length * 0.01 + Thickness;
    (Axis == 0 ? Scale.X : Axis == 1 ? Scale.Y : Scale.Z) = Along;
    List.emplace_back(Rotation, Position, Scale);
}

FQuat Rot(double Pitch, double Yaw, double Roll)
{
    return FRotator(Pitch, Yaw, Roll).Quaternion();
}

double Rad(double Degrees)
{
    return FMath::DegreesToRadians(Degrees);
}

// Fourteen square frames stand 230 apart on X, a loop of 3220 units that Phase scrolls towards the
// low end. The frame count, the spacing and the 3220 in both fmod calls must change together, or a
// gap or overlap travels through the tunnel.
void BuildTunnel(double Phase, double Tilt, double Sp, double Explode, std::vector<FTransform>& Neon,
                 std::vector<FTransform>& Screens)
{
    const double V = 170.0 * Sp + 140.0 * Explode;
    const double Scroll = std::fmod(260.0 * Phase, 3220.0);
    // Tilt 0.5 cancels both the turning over time and the twist from one frame to the next; values
    // on either side twist in opposite directions.
    const double Twist0 = Phase * (30.0 * Tilt - 15.0);
    const double TwistStep = 24.0 * Tilt - 12.0;
    for (int32_t I = 0; I < 14; ++I) {
        // Adding ten loop lengths keeps the fmod argument positive, so centres stay from -150 up
        // to 3070. At Phase 1 the scroll is 260: frame 0 wraps round to 2810, while frame 2 sits
        // at 50.
        const FVector Centre(std::fmod(230.0 * I - Scroll + 32200.0, 3220.0) - 150.0, 0, 0);
        const FQuat Q(FVector::ForwardVector, Rad(Twist0 + I * TwistStep));
        AddBarTransform(Neon, Centre + Q.RotateVector({0, 0, V}), Q, 2.0 * V, 1);
        AddBarTransform(Neon, Centre + Q.RotateVector({0, 0, -V}), Q, 2.0 * V, 1);
        AddBarTransform(Neon, Centre + Q.RotateVector({0, V, 0}), Q, 2.0 * V, 2);
        AddBarTransform(Neon, Centre + Q.RotateVector({0, -V, 0}), Q, 2.0 * V, 2);
        if (I % 2 == 0) {
            for (double J : {-1.0, 1.0}) {
                // Both side panels get the direction back to the tunnel axis, and at 0.97 of V
                // they sit just inside the bars.
                const FQuat Facing = MakeFacingRotation(Q.RotateVector({0, -J, 0}), Q.RotateVector({0, 0, 1}));
                Screens.emplace_back(Facing, Centre + Q.RotateVector({0, 0.97 * V * J, 0}), FVector(1.84, 0.015 * V, 1));
            }
        }
    }
}

void BuildGrid(double Phase, double Tilt, double Sp, double Explode, std::vector<FTransform>& Neon,
               std::vector<FTransform>& Screens)
{
    // Tilt 0.5 gives no yaw; 0 and 1 give 35 degrees to either side.
    const FQuat Qg = Rot(0, 70.0 * Tilt - 35.0, 0);
    const FQuat Facing = MakeFacingRotation(Qg.RotateVector({-1, 0, 0}), {0, 0, 1});
    const double Pitch = 76.0 * Sp;
    const double Amplitude = 25.0 + 220.0 * Explode;
    const double P = 2.2 * Phase;
    // Edge is the distance from a cell's centre to its bars. At Sp 1 a frame reaches 34.5 + 1.5 =
    // 36 across its bars and 37 along them, under the half pitch of 38, so neighbouring frames
    // stay apart.
    const double Edge = 34.5 * Sp, Length = 0.74 * Sp;
    for (int32_t I = 0; I < 7; ++I) {
        for (int32_t J = 0; J < 5; ++J) {
            // Subtracting 3 and 2 centres the 7 by 5 cells on the origin. The wave moves cells
            // only along the grid's own X, with a phase lag per column and row, so Explode deepens
            // the wave without spreading the grid.
            const FVector Centre = Qg.RotateVector(
                {std::sin(P + 0.7 * I + 0.45 * J) * Amplitude, (I - 3) * Pitch, (J - 2) * Pitch});
            Screens.emplace_back(Facing, Centre, FVector(0.62 * Sp, 0.62 * Sp, 1));
            // The bars are 3 units thick, so an offset of 2 towards the side the screen faces puts
            // them wholly in front of the screen's plane.
            Neon.emplace_back(Qg, Centre + Qg.RotateVector({-2, 0, Edge}), FVector(0.03, Length, 0.03));
            Neon.emplace_back(Qg, Centre + Qg.RotateVector({-2, 0, -Edge}), FVector(0.03, Length, 0.03));
            Neon.emplace_back(Qg, Centre + Qg.RotateVector({-2, Edge, 0}), FVector(0.03, 0.03, Length));
            Neon.emplace_back(Qg, Centre + Qg.RotateVector({-2, -Edge, 0}), FVector(0.03, 0.03, Length));
        }
    }
}

void BuildRing(double Phase, double Tilt, double Sp, double Explode, std::vector<FTransform>& Neon,
               std::vector<FTransform>& Screens)
{
    const FQuat Qr = Rot(0, 0, 60.0 * Tilt - 30.0);
    // W is the radius to the corners of a 14-sided ring, D the distance to the middle of a side
    // and E the side's length. With Sp 1 and Explode 0 they are 240, about 234 and about 107.
    // Screens and horizontal bars use D, upright bars use W; mixing them opens the corners.
    const double W = 240.0 * Sp + 180.0 * Explode;
    const double D = W * std::cos(FMath::Pi / 14.0);
    const double E = 2.0 * W * std::sin(FMath::Pi / 14.0);
    const double H = 230.0 * Sp;
    const double Base = 40.0 * Phase;
    const FVector Up = Qr.RotateVector({0, 0, 1});
    for (int32_t I = 0; I < 14; ++I) {
        const double A = Base + I * (360.0 / 14.0);
        const FVector Radial(std::cos(Rad(A)), std::sin(Rad(A)), 0);
        Screens.emplace_back(MakeFacingRotation(Qr.RotateVector(Radial), Up), Qr.RotateVector(Radial * D),
                             FVector(0.82 * E / 100.0, 2.3 * Sp, 1));
        // Corners lie half a step, about 12.86 degrees, past the middle of each side.
        const double Vertex = A + 180.0 / 14.0;
        AddBarTransform(Neon, Qr.RotateVector(FVector(std::cos(Rad(Vertex)), std::sin(Rad(Vertex)), 0) * W),
                        Qr * Rot(0, Vertex, 0), H, 2);
        // The yaw applies first and the ring's roll second, which leaves the bar's local Y along
        // the side it has to span.
        const FQuat EdgeRotation = Qr * Rot(0, A, 0);
        const FVector EdgeScale(BarThickness, E / 100.0 + BarThickness, BarThickness);
        Neon.emplace_back(EdgeRotation, Qr.RotateVector(Radial * D + FVector(0, 0, -H / 2.0)), EdgeScale);
        Neon.emplace_back(EdgeRotation, Qr.RotateVector(Radial * D + FVector(0, 0, H / 2.0)), EdgeScale);
    }
}

void BuildOrbit(double Phase, double Tilt, double Sp, double Explode, std::vector<FTransform>& Neon,
                std::vector<FTransform>& Screens)
{
    const FQuat Planes[3] = {Rot(0, 0, 20), Rot(0, 0, -50), Rot(60, 0, 0)};
    const double Radius = 130.0 * Sp * (1.0 + 2.0 * Explode);
    for (int32_t I = 0; I < 12; ++I) {
        const int32_t Plane = I % 3;
        // Screens sharing a plane are three indices apart, so 90 degrees per index still spaces
        // them evenly: 0, 3, 6 and 9 start at 0, 270, 180 and 90 degrees. The planes turn at 35,
        // 47 and 59 degrees per unit of Phase.
        const double Angle = (35.0 + 12.0 * Plane) * Phase + 90.0 * I;
        const FVector Position = Planes[Plane].RotateVector(Rot(0, Angle, 0).RotateVector({Radius, 0, 0}));
        // A radius close to zero has no outward direction, and dividing by its length would give
        // invalid numbers.
        const FVector Direction = Position.SizeSquared() < 1e-8 ? FVector::ZeroVector : Position / Position.Size();
        Screens.emplace_back(MakeFacingRotation(Direction, {0, 0, 1}), Position, FVector(0.9 * Sp, 0.9 * Sp, 1));
    }
    const FQuat Qc = Rot(Phase * (40.0 * Tilt - 20.0) + 15.0, 30.0 * Phase, 0);
    const double Half = 55.0 * Sp;
    const double Length = 110.0 * Sp;
    // The four sign pairs, times one bar per axis, give the twelve edges of the central cube. Half
    // must stay half of Length for the edges to meet.
    for (double S1 : {-Half, Half}) {
        for (double S2 : {-Half, Half}) {
            AddBarTransform(Neon, Qc.RotateVector({0, S1, S2}), Qc, Length, 0);
            AddBarTransform(Neon, Qc.RotateVector({S1, 0, S2}), Qc, Length, 1);
            AddBarTransform(Neon, Qc.RotateVector({S1, S2, 0}), Qc, Length, 2);
        }
    }
}

} // namespace

std::span<const char* const> ARezIvirActor::GetLayoutLabels()
{
    return LayoutLabels;
}

std::span<const char* const> ARezIvirActor::GetObjMaterialLabels()
{
    return ObjMaterialLabels;
}

// Appends to both lists without clearing them, so the caller decides what they hold beforehand. A
// type without a case here adds nothing.
void ARezIvirActor::BuildLayoutElements(int32_t Type, float Phase, std::vector<FTransform>& Neon,
                                        std::vector<FTransform>& ScreensOut) const
{
    // Spacing stops growing at cube scale 1: a scale of 0.5 gives Sp 1.0, and 1 or more gives 1.4.
    const double C = std::min(ClampedCubeScale, 1.f);
    const double Sp = 0.6 + 0.8 * C;
    const double A = SmoothedExplode;
    const double T = Tilt;
    switch (ESceneLayout(Type)) {
    case ESceneLayout::Tunel: BuildTunnel(Phase, T, Sp, A, Neon, ScreensOut); break;
    case ESceneLayout::Grilla: BuildGrid(Phase, T, Sp, A, Neon, ScreensOut); break;
    case ESceneLayout::Anillo: BuildRing(Phase, T, Sp, A, Neon, ScreensOut); break;
    case ESceneLayout::Orbita: BuildOrbit(Phase, T, Sp, A, Neon, ScreensOut); break;
    default: break;
    }
}
