// Scene actor: the instance builder that turns the active scene definition into the instances of
// the shape-and-role pools and of the tint and texture components, once per frame.
#include "Scene/RezIvirActor.h"

#include "Rendering/QivSceneMath.h"

#include "Engine/Core/Strings.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// A pool's index is Shape * role count + Role. List ids from PoolCount on mean keyed lists
// instead.
constexpr int32_t PoolCount = int32_t(EElementShape::Count) * int32_t(EElementRole::Count);

// A group's placement for one frame: the point is turned by Rotation about Pivot, then shifted by
// Move. Group points into the scene definition and stays null for elements without a group.
struct FGroupPose {
    FQuat Rotation = FQuat::Identity;
    FVector Move{0, 0, 0};
    FVector Pivot{0, 0, 0};
    const FSceneGroup* Group = nullptr;
};

// The instances of one tint or texture component. Transforms and Brightness run in parallel, so
// both must grow together; Key also finds the component in TintISMs.
struct FKeyedList {
    std::string Key;
    int32_t Shape = 0;
    int32_t Role = 0;
    bool bTexture = false;
    std::vector<FTransform> Transforms;
    std::vector<float> Brightness;
};

FVector SafeDirection(const FVector& V)
{
    // Vectors shorter than 1e-4 give zero instead of a division by almost nothing.
    return V.SizeSquared() < 1e-8 ? FVector::ZeroVector : V / V.Size();
}

// The tint colour printed in a key "r,g,b|shape|role"; white when the key holds none.
FLinearColor KeyColor(std::string_view Key)
{
    const std::string_view Head = Key.substr(0, Key.find('|'));
    if (Engine::EqualsIgnoreCase(Head, "TEX")) {
        return FLinearColor::White;
    }
    float Channels[3] = {1.f, 1.f, 1.f};
    const char* Cursor = Head.data();
    const char* End = Head.data() + Head.size();
    for (int I = 0; I < 3; ++I) {
        const auto [Next, Error] = std::from_chars(Cursor, End, Channels[I]);
        // The first two numbers must be followed by a comma, and Next is compared with End before
        // it is read. Any failure gives white rather than a half-parsed colour.
        if (Error != std::errc() || (I < 2 && (Next == End || *Next != ','))) {
            return FLinearColor::White;
        }
        Cursor = Next + (I < 2 ? 1 : 0);
    }
    return FLinearColor(Channels[0], Channels[1], Channels[2], 1.f);
}

// The 90-unit cell around a stored position and its two time offsets (fixed per position).
struct FFlickerCell {
    // NaN equals nothing, so a fresh cell fails the comparison in CellOf and is filled on first
    // use.
    FVector Stored{NAN, NAN, NAN};
    uint32_t H = 0;
    double StepOffset = 0.0, BlinkOffset = 0.0;
    // The flicker step last seen, [StepLo, StepLo + 1), and its draw: a step lasts over a second,
    // so most frames reuse it.
    double StepLo = NAN, StepDraw = 0.0;

    FFlickerCell() = default;
    explicit FFlickerCell(const FVector& InStored) : Stored(InStored)
    {
        // Positions that round to the same cell get the same hash and so flicker together: X = 130
        // gives 1.44 and cell 1, X = 140 gives 1.56 and cell 2. The products wrap in unsigned
        // arithmetic.
        H = (uint32_t(FMath::RoundToInt(Stored.X / 90.0)) * 73856093u)
            ^ (uint32_t(FMath::RoundToInt(Stored.Y / 90.0)) * 19349663u)
            ^ (uint32_t(FMath::RoundToInt(Stored.Z / 90.0)) * 83492791u);
        // The offsets shift cells by up to 9 steps and 13 blinks, so that they do not change in
        // unison.
        StepOffset = 9.0 * HashUnit(H + 11u);
        BlinkOffset = 13.0 * HashUnit(5u * H + 3u);
    }
};

// The flicker of a cell: true while it is dark.
bool CellIsDark(FFlickerCell& Cell, double SceneTime, double Chance, double Rate)
{
    // Two draws decide. The first, made once per step of 1 / 0.8 = 1.25 seconds, says whether the
    // cell flickers at all in this step; the second darkens about 55% of its blinks. A Chance of
    // 0.4 thus leaves a cell dark about 0.4 * 0.55 = 22% of the time.
    const double StepTime = 0.8 * SceneTime + Cell.StepOffset;
    // Negated so that the initial NaN in StepLo also leads to a draw. The draw depends on the hash
    // and the step alone, so reusing it changes no result, even when time jumps.
    if (!(StepTime >= Cell.StepLo && StepTime < Cell.StepLo + 1.0)) {
        Cell.StepLo = std::floor(StepTime);
        Cell.StepDraw = HashUnit(Cell.H + 7919u * uint32_t(FMath::SaturateToInt(Cell.StepLo)));
    }
    if (!(Cell.StepDraw < Chance)) {
        return false;
    }
    const uint32_t Blink = uint32_t(FMath::FloorToInt(Rate * SceneTime + Cell.BlinkOffset));
    return HashUnit(7u * Cell.H + 31u * Blink + 17u) < 0.55;
}

// Brightness factor of a light at Position: 1 at the camera, 0 from Length on, smooth between.
inline double DistanceFade(const FVector& Camera, const FVector& Position, double Length)
{
    // At half of Length X is 0.5 and the factor 0.25 * 2 = 0.5. Length must be above zero;
    // FadeLength is at least 300.
    const double X = FMath::Clamp(1.0 - FVector::Distance(Camera, Position) / Length, 0.0, 1.0);
    return X * X * (3.0 - 2.0 * X);
}

// A light whose distance fade is applied once every element is placed.
struct FPendingFade {
    FVector Position;
    double Brightness = 1.0;   // before the fade
    int32_t List = 0;          // as ListId in the element loop
    // An index, not a pointer, because the list can still grow and move after the light is
    // recorded.
    uint32_t Index = 0;
};

// Fade of an element travelling through the drive window (X: its share of the window).
double TravelFade(double X, bool bAlongX)
{
    if (X < 0.0) {
        return 0.0;
    }
    if (bAlongX) {
        // This is a smooth step over the first fifth written out: X = 0.1 gives 0.01 * 50 = 0.5
        // and X = 0.2 gives 0.04 * 25 = 1. There is no fade at the far end in this direction.
        return X < 0.2 ? X * X * (75.0 - 250.0 * X) : 1.0;
    }
    if (X < 0.14) {
        return FMath::SmoothStep(X / 0.14);
    }
    if (X <= 0.86) {
        return 1.0;
    }
    // Mirrors the fade-in over the last 14% of the window, so an element is gone before it wraps
    // round to the start.
    return X < 1.0 ? 1.0 - FMath::SmoothStep((X - 0.86) / 0.14) : 0.0;
}

} // namespace

// Working memory of the builder, kept by the actor between frames. The lists are refilled per
// frame, while RotationMemo and CellMemo carry results over.
struct ARezIvirActor::FInstanceWork {
    std::vector<std::vector<FTransform>> PoolTransforms = std::vector<std::vector<FTransform>>(PoolCount);
    std::vector<std::vector<float>> PoolBrightness = std::vector<std::vector<float>>(PoolCount);
    std::vector<FKeyedList> Keyed;
    std::unordered_map<int64_t, size_t> KeyById;
    std::unordered_map<std::string, size_t> KeyByText;
    std::vector<std::pair<int32_t, FGroupPose>> Poses;   // by group id, ascending

    // The pose of a group id; none for an id without group. Ids are mostly 0, 1, 2...: the id is
    // tried as an index first.
    const FGroupPose* PoseOf(int32_t Id) const
    {
        // With ids 0, 1 and 5, id 1 is found here at once; id 5 lies beyond the size and goes to
        // the binary search, which needs the ascending order.
        if (Id >= 0 && size_t(Id) < Poses.size() && Poses[size_t(Id)].first == Id) {
            return &Poses[size_t(Id)].second;
        }
        const auto It = std::lower_bound(Poses.begin(), Poses.end(), Id,
                                         [](const auto& Entry, int32_t Wanted) { return Entry.first < Wanted; });
        return It != Poses.end() && It->first == Id ? &It->second : nullptr;
    }
    // Filled by DriveTiling and read right after by ScaleCustomDataPerInstance, one list at a
    // time.
    std::vector<float> Factors;
    // The quaternion of each element's last rotation, kept while the rotation stays the same.
    std::vector<std::pair<FRotator, FQuat>> RotationMemo;

    // Entries go by element index but are checked against the rotation itself, so a change of
    // scene needs no reset. The returned reference holds until the memo grows.
    const FQuat& QuatOf(size_t Element, const FRotator& Rotation)
    {
        if (RotationMemo.size() <= Element) {
            // The NaN rotator matches no real rotation, which forces the first conversion.
            RotationMemo.resize(Element + 1, {FRotator(NAN, NAN, NAN), FQuat::Identity});
        }
        auto& [Rotator, Quat] = RotationMemo[Element];
        if (!(Rotator == Rotation)) {
            Rotator = Rotation;
            Quat = Rotation.Quaternion();
        }
        return Quat;
    }

    // The flicker cell of each element, kept while its stored position stays the same.
    std::vector<FFlickerCell> CellMemo;

    // Works like QuatOf. The cell is returned writable because CellIsDark stores its latest step
    // in it.
    FFlickerCell& CellOf(size_t Element, const FVector& Stored)
    {
        if (CellMemo.size() <= Element) {
            CellMemo.resize(Element + 1);
        }
        FFlickerCell& Cell = CellMemo[Element];
        if (!(Cell.Stored == Stored)) {
            Cell = FFlickerCell(Stored);
        }
        return Cell;
    }

    std::vector<FPendingFade> PendingFades;

    // The lists of an id: a pool below PoolCount, a keyed list from there on.
    std::vector<FTransform>& TransformsOf(int32_t List)
    {
        return List < PoolCount ? PoolTransforms[size_t(List)] : Keyed[size_t(List - PoolCount)].Transforms;
    }
    std::vector<float>& BrightnessOf(int32_t List)
    {
        return List < PoolCount ? PoolBrightness[size_t(List)] : Keyed[size_t(List - PoolCount)].Brightness;
    }

    // Both key maps hold indices into Keyed, so the three must be emptied together. The memos are
    // left alone on purpose: they check their own inputs.
    void Clear()
    {
        PendingFades.clear();
        for (auto& List : PoolTransforms)
            List.clear();
        for (auto& List : PoolBrightness)
            List.clear();
        Keyed.clear();
        KeyById.clear();
        KeyByText.clear();
        Poses.clear();
    }

    // The index in Keyed of the list of a tint (TintIndex >= 0) or of the texture variant
    // (TintIndex < 0). Tints that print alike share one list; the id map only saves formatting a
    // key twice.
    int32_t KeyedIndexFor(int32_t Shape, int32_t Role, int32_t TintIndex, const FLinearColor& Tint)
    {
        // Tint ids are zero or more and texture ids negative, so they cannot meet. Role + Shape *
        // 6 fills the range below PoolCount as long as there are six roles, and TintIndex picks a
        // block of that size; 64 bits keep the product from overflowing.
        const int64_t Id = TintIndex >= 0 ? int64_t(Role) + int64_t(TintIndex) * PoolCount + int64_t(Shape) * 6 : -1 - Shape;
        if (auto It = KeyById.find(Id); It != KeyById.end()) {
            return int32_t(It->second);
        }
        const bool bTexture = TintIndex < 0;
        std::string Key = bTexture ? Engine::Format("TEX|%d|1", Shape)
                                   : Engine::Format("%.3f,%.3f,%.3f|%d|%d", Tint.R, Tint.G, Tint.B, Shape, Role);
        // Keyed.size() is the index a new list is about to get. Three decimals decide what is
        // shared: reds of 0.5001 and 0.5004 both print as 0.500.
        auto [Found, bNew] = KeyByText.try_emplace(Key, Keyed.size());
        if (bNew) {
            FKeyedList& List = Keyed.emplace_back();
            // The map made its own copy of Key above, so the string can be moved out here.
            List.Key = std::move(Key);
            List.Shape = Shape;
            List.Role = Role;
            List.bTexture = bTexture;
        }
        KeyById.emplace(Id, Found->second);
        return int32_t(Found->second);
    }
};

// Rebuilds the instances from nothing: group poses first, then the elements sorted into lists,
// then the waiting fades and the tiling, and last the hand-over to the components. An index
// outside SceneDefinitions skips the building, so the output part empties the components that
// exist.
void ARezIvirActor::UpdateSceneInstances(int32_t DefinitionIndex, float Phase)
{
    if (!InstanceWork) {
        InstanceWork = std::make_shared<FInstanceWork>();
    }
    FInstanceWork& Work = *InstanceWork;
    Work.Clear();

    if (DefinitionIndex >= 0 && DefinitionIndex < int32_t(SceneDefinitions.size())) {
        const FSceneDefinition& Scene = SceneDefinitions[size_t(DefinitionIndex)];

        // Frame constants.
        const double S = bFieldActive ? 1.0 : 0.6 + 0.8 * std::min(ClampedCubeScale, 1.f);
        const bool bFlickerOn = bFlicker && !bCapturingThumbnails && FlickerAmount > 0.f;
        double RateFactor = 1.0, ChanceFactor = 0.8;
        if (bAudioReactive) {
            const double A = FMath::Clamp(double(AudioLevels[2]) + AudioLevels[3], 0.0, 1.0);
            // Silence gives a rate factor of 0.5 and a chance factor of 0.35, full level 2.0 and
            // 1.25. FlickerChance may therefore pass 1, and then each step of a cell flickers.
            RateFactor = 1.5 * A + 0.5;
            ChanceFactor = 0.9 * A + 0.35;
        }
        const double FlickerChance = FMath::Clamp(double(FlickerAmount), 0.0, 1.0) * ChanceFactor;
        // Between 4 and 28 blinks per second, before the audio factor.
        const double BlinkRate = RateFactor * (24.0 * FMath::Clamp(double(FlickerSpeed), 0.0, 1.0) + 4.0);
        const double FadeLength = 5700.0 * FMath::Clamp(double(FadeDistance), 0.0, 1.0) + 300.0;
        const bool bHaveCamera = ViewCamera && LayoutPivot && !bCapturingThumbnails;
        const bool bFadeOn = bFade && bHaveCamera;
        const bool bDriveOn = bDrive && bHaveCamera;
        FVector Camera = FVector::ZeroVector;
        if (bFadeOn || bDriveOn) {
            // Instances are placed in LayoutPivot space, so the camera has to be brought there
            // before distances are measured.
            Camera = LayoutPivot->GetComponentTransform().InverseTransformPosition(ViewCamera->GetComponentLocation());
        }
        // Group travel is worked out before the scale S is applied, so the camera is divided by S
        // for it. The lower bound avoids a division by zero.
        const FVector CameraScene = Camera / std::max(S, 0.01);

        // Bookkeeping of spin and clocks.
        if (DefinitionIndex != SpinSceneIndex) {
            // Angles are stored by group id and would otherwise carry over to unrelated groups of
            // the new scene. Setting LastPhase makes the first phase step zero.
            GroupSpinAngles.clear();
            SpinSceneIndex = DefinitionIndex;
            LastPhase = Phase;
        }
        // A long frame counts as 0.1 seconds at most, so clocks and easing do not leap after a
        // stall.
        const float Dt = bCapturingThumbnails ? 0.f : std::min(FrameDeltaSeconds, 0.1f);
        AdvanceControlClocks(DefinitionIndex, Scene, Dt);
        // A phase that runs backwards counts as no step.
        const double PhaseStep = bCapturingThumbnails ? 0.0 : FMath::Clamp(double(Phase) - LastPhase, 0.0, 1.0);
        LastPhase = Phase;

        // Group poses.
        for (const auto& [Id, Group] : Scene.Groups) {
            FVector Move = FVector::ZeroVector, Rot = Group.Rot, Rate = Group.Spin;
            EvaluateGroupOps(Group, Scene, Move, Rot, Rate);
            FVector& Angles = GroupSpinAngles[Id];
            if (bCapturingThumbnails) {
                // A thumbnail takes its angle straight from Phase, so the picture does not depend
                // on how long the scene has run.
                Angles = Rate * double(Phase);
            } else {
                double* Axis[3] = {&Angles.X, &Angles.Y, &Angles.Z};
                const double AxisRate[3] = {Rate.X, Rate.Y, Rate.Z};
                for (int I = 0; I < 3; ++I) {
                    double& A = *Axis[I];
                    if (std::fabs(AxisRate[I]) > 0.0001) {
                        // Adding up steps means that a changed rate alters the speed from here on
                        // without making the angle jump.
                        A = FMath::Fmod(A + AxisRate[I] * PhaseStep, 360.0);
                    } else {
                        // A stopped axis eases back to the nearest whole turn, which looks like
                        // angle zero: 200 degrees goes on to 360, while 170 goes back to 0.
                        const double Turn = 360.0 * std::floor(A / 360.0 + 0.5);
                        if ((Turn - A) * (Turn - A) >= 1e-8) {
                            A += (Turn - A) * std::min(2.5 * Dt, 1.0);
                        }
                    }
                }
            }
            FGroupPose& Pose = Work.Poses.emplace_back(Id, FGroupPose()).second;   // the groups come in id order
            // The group's own rotation comes first and the spin turns the result.
            Pose.Rotation = FRotator(Angles.X, Angles.Y, Angles.Z).Quaternion() * FRotator(Rot.X, Rot.Y, Rot.Z).Quaternion();
            Pose.Move = Move;
            Pose.Pivot = Group.Pivot;
            Pose.Group = &Group;
        }

        // Elements.
        const FGroupPose NoPose;
        // Declared outside the loop so that its op lists keep their memory. That is why the fields
        // are reset by hand below; a value left over would leak into the next element.
        FElementState State;
        for (size_t ElementIndex = 0; ElementIndex < Scene.Elements.size(); ++ElementIndex) {
            const FSceneElement& Element = Scene.Elements[ElementIndex];
            State.Position = Element.Position;
            State.Rotation = Element.Rotation;
            State.Scale = Element.Scale;
            State.Brightness = 1.f;
            State.Alpha = 1.f;
            State.bVisible = true;
            State.bTextured = false;
            State.LayoutOps.clear();
            State.DoorOps.clear();
            if (!Element.Mods.empty()) {
                EvaluateElementOps(Element, Scene, State);
                ApplyLayoutOps(Scene, State);
            }

            const int32_t Role = Element.Role;
            // Beams are tested here before the costly work and once more after flicker and fade
            // have dimmed them.
            if (!State.bVisible || State.Alpha <= 0.001f || (Role == int32_t(EElementRole::Beam) && State.Brightness < 0.02f)
                || (Role == int32_t(EElementRole::Screen) && !bScreensOn)) {
                continue;
            }
            // Alpha acts as size, not as transparency: 0.5 halves the instance on each axis.
            FVector Scale = State.Scale * double(State.Alpha);
            double Brightness = State.Brightness;

            const FGroupPose* Found = Work.PoseOf(Element.Group);
            const FGroupPose& Pose = Found ? *Found : NoPose;
            const FVector FromPivot = State.Position - Pose.Pivot;
            FVector Relative = FromPivot;
            if (SmoothedExplode != 0.f) {
                // Without a direction of its own an element moves away from the group's pivot; one
                // exactly on the pivot stays put. A SmoothedExplode of 1 means 200 units.
                const FVector Explode = SafeDirection(Element.bHasExplodeDir ? Element.ExplodeDir : FromPivot);
                Relative += Explode * (double(SmoothedExplode) * 200.0);
            }

            // Travel through the drive window.
            FVector Travel = FVector::ZeroVector;
            double Fade = 1.0;
            const FSceneGroup* Group = Pose.Group;
            if (bDrive && Group && Group->Wrap > 0.f && !Group->Travel.IsNearlyZero(0.0001)) {
                const FVector U = SafeDirection(Group->Travel);
                const double Along = FVector::DotProduct(U, FromPivot);
                const bool bAlongX = std::fabs(U.X) > 0.7;
                const double Wrap = Group->Wrap;
                // Reduced to one window length, since whole windows of travel make no difference.
                const double Moved = FMath::Fmod(Group->Travel.Size() * DriveDistance * 0.01, Wrap);
                const double CameraAlong = FVector::DotProduct(U, CameraScene - Pose.Pivot);
                // Along X the window ends 140 units past the camera; in other directions it is
                // centred on the camera. Without a camera it starts at the group's TravelMin.
                const double Start = bDriveOn ? (bAlongX ? CameraAlong + 140.0 - Wrap : CameraAlong - Wrap / 2.0)
                                              : double(Group->TravelMin);
                // Brings the element into the window. With Start -500, Wrap 1000, Moved 300 and
                // Along 400, the sum 1200 leaves 200 and G is -300. A negative remainder lands
                // before Start and is lifted by one window below: Along -600 with no movement
                // gives -600, then 400.
                double G = Start + FMath::Fmod(Moved + Along - Start, Wrap);
                if (G < Start) {
                    G += Wrap;
                }
                Travel = U * (G - Along);
                Relative += Travel;
                if (bDriveOn) {
                    Fade = TravelFade((G - Start) / Wrap, bAlongX);
                    if (bAlongX && Role == int32_t(EElementRole::Beam)) {
                        // Beams vanish within 80 units of the camera and reach full strength 420
                        // units before it.
                        Fade *= FMath::SmoothStep(80.0, 420.0, CameraAlong - G);
                    }
                    if (bAlongX) {
                        // Has to follow the wrap, because the distance CameraAlong - G exists only
                        // from there on.
                        ApplyDoorOps(Pose.Pivot, Travel, CameraAlong - G, Relative, State);
                    }
                }
            }
            if (Fade < 0.999) {
                // Nearly invisible elements are dropped. The rest dim and shrink together: a Fade
                // of 0.25 gives a quarter of the brightness at half the size.
                if (Fade <= 0.002) {
                    continue;
                }
                Brightness *= Fade;
                Scale *= std::sqrt(Fade);
            }

            // Placement in LayoutPivot space.
            const FVector Turned = Group && Group->bDriveLocal ? Pose.Rotation.RotateVector(Relative)
                                                               : Pose.Rotation.RotateVector(Relative - Travel) + Travel;
            // With bDriveLocal the travel turns with the group; otherwise it is taken out before
            // the rotation and added back after it, so the path stays straight while the group
            // spins. S scales last, about the layout origin.
            const FVector Position = (Turned + Pose.Pivot + Pose.Move) * S;

            // The distance fade of lights that are never culled waits for a pass of its own, where
            // its square root and division overlap from element to element.
            const bool bLight = Role == int32_t(EElementRole::Neon) || Role == int32_t(EElementRole::Screen);
            const bool bFadeLater = bFadeOn && bLight;
            if (bLight || Role == int32_t(EElementRole::Beam)) {
                // The cell uses the stored position, not State.Position, so an element moved by
                // its ops keeps its flicker pattern and its memo entry. A dark light keeps 3% of
                // its brightness.
                if (bFlickerOn && CellIsDark(Work.CellOf(ElementIndex, Element.Position), SceneTime, FlickerChance, BlinkRate)) {
                    Brightness *= 0.03;
                }
                // Beams cannot wait for the later pass, because the test below needs their faded
                // brightness.
                if (bFadeOn && !bFadeLater) {
                    Brightness *= DistanceFade(Camera, Position, FadeLength);
                }
                if (Role == int32_t(EElementRole::Beam) && Brightness < 0.02) {
                    continue;
                }
            }

            const FQuat Rotation = Pose.Rotation * Work.QuatOf(ElementIndex, State.Rotation);
            const int32_t Shape = FMath::Clamp(Element.Shape, 0, int32_t(EElementShape::Count) - 1);
            const int32_t PoolRole = FMath::Clamp(Role, 0, int32_t(EElementRole::Count) - 1);
            int32_t ListId = 0;
            // On a screen the texture wins over a tint; a tint index outside the scene's list
            // falls through to the plain pool.
            if (State.bTextured && Role == int32_t(EElementRole::Screen)) {
                ListId = PoolCount + Work.KeyedIndexFor(Shape, PoolRole, -1, FLinearColor::White);
            } else if (Element.TintIndex >= 0 && Element.TintIndex < int32_t(Scene.Tints.size())) {
                ListId = PoolCount + Work.KeyedIndexFor(Shape, PoolRole, Element.TintIndex, Scene.Tints[size_t(Element.TintIndex)]);
            } else {
                ListId = Shape * int32_t(EElementRole::Count) + PoolRole;
            }
            // Fetched after KeyedIndexFor, which may add a list to Keyed and move the others.
            std::vector<FTransform>& Transforms = Work.TransformsOf(ListId);
            std::vector<float>& Brightnesses = Work.BrightnessOf(ListId);
            if (bFadeLater) {
                // The size before the push is the slot this light is about to fill.
                Work.PendingFades.push_back({Position, Brightness, ListId, uint32_t(Brightnesses.size())});
            }
            Transforms.emplace_back(Rotation, Position, Scale * S);
            Brightnesses.push_back(float(Brightness));
        }
        // Must come before the tiling, which works on the same lists, because the lights are found
        // by the index they had when pushed.
        for (const FPendingFade& Pending : Work.PendingFades) {
            Work.BrightnessOf(Pending.List)[Pending.Index] =
                float(Pending.Brightness * DistanceFade(Camera, Pending.Position, FadeLength));
        }

        // Repeat a scene without travel along its drive direction.
        if (bDrive && !Scene.bHasTravel && Scene.bDriveGeneric && Scene.DriveMin < Scene.DriveMax) {
            // Keeps the total near 12000 instances: 3000 elements allow 4 copies, 100 are held to
            // 10, and 20000 still get 2.
            const int32_t MaxCopies = std::max(2, std::min(10, 12000 / std::max(1, int32_t(Scene.Elements.size()))));
            const auto Tile = [&](std::vector<FTransform>& Transforms, std::vector<float>& Brightness) {
                if (Transforms.empty()) {
                    return;
                }
                // Taken before the tiling, since the brightness list still has this length
                // afterwards and has to be matched to the new transforms.
                const int32_t Count = int32_t(Transforms.size());
                DriveTiling(Transforms, Scene.DriveMin, Scene.DriveMax, float(S), MaxCopies, Scene.DriveDir, Camera, Work.Factors);
                ScaleCustomDataPerInstance(Brightness, Count, Work.Factors);
            };
            for (int32_t I = 0; I < PoolCount; ++I) {
                Tile(Work.PoolTransforms[size_t(I)], Work.PoolBrightness[size_t(I)]);
            }
            for (FKeyedList& List : Work.Keyed) {
                Tile(List.Transforms, List.Brightness);
            }
        }
    }

    // Output: tint and texture components, then the pools.
    for (auto& [Key, Component] : TintISMs) {
        // A component whose key did not occur this frame is emptied but kept, ready for the key's
        // return.
        if (!Work.KeyByText.contains(Key)) {
            SetInstanceTransforms(Component, {});
        }
    }
    for (FKeyedList& List : Work.Keyed) {
        // The component is made the first time its key appears. Its colour is read back from the
        // key, so tints that share a list also share one material colour.
        UInstancedStaticMeshComponent*& Component = TintISMs[List.Key];
        if (!Component && GetWorld()) {
            Component = CreateComponent<UInstancedStaticMeshComponent>(std::string());
            if (List.Shape < int32_t(ShapeMeshes.size())) {
                Component->SetStaticMesh(ShapeMeshes[size_t(List.Shape)]);
            }
            Component->SetCollisionEnabled(ECollisionEnabled::NoCollision);
            Component->SetCastShadow(bShadows && !List.bTexture
                                     && (List.Role == int32_t(EElementRole::Solid) || List.Role == int32_t(EElementRole::Model)));
            Component->SetupAttachment(LayoutPivot);
            const auto Material = List.bTexture ? GetTextureMID() : GetTintMID(List.Role, KeyColor(List.Key));
            if (Material) {
                Component->SetMaterial(0, Material);
            }
        }
        if (!Component) {
            TintISMs.erase(List.Key);   // no world: dropped for this frame
            continue;
        }
        List.Transforms = SetInstanceTransformsAndData(Component, std::move(List.Transforms), List.Brightness);
    }
    // What each pool holds now: its component's list, or the built one where there is no component.
    std::array<const std::vector<FTransform>*, PoolCount> Placed;
    for (int32_t I = 0; I < PoolCount; ++I) {
        Placed[size_t(I)] = &Work.PoolTransforms[size_t(I)];
    }
    for (int32_t I = 0; I < PoolCount; ++I) {
        const bool bExists = I < int32_t(CustomISMs.size()) && CustomISMs[size_t(I)];
        // An empty pool without a component needs none. One with a component must go on, or last
        // frame's instances would stay visible.
        if (Work.PoolTransforms[size_t(I)].empty() && !bExists) {
            continue;
        }
        std::vector<FTransform>& List = Work.PoolTransforms[size_t(I)];
        // Splits the index into shape and role; the 6 has to equal the role count used to build
        // it.
        UInstancedStaticMeshComponent* Component = GetInstanceComponent(I / 6, I % 6);
        List = SetInstanceTransformsAndData(Component, std::move(List), Work.PoolBrightness[size_t(I)]);
        if (Component) {
            Placed[size_t(I)] = &Component->GetInstanceTransforms();
        }
    }

    // Runs last because Placed must point at the final lists of this frame.
    UpdateFakeReflections(DefinitionIndex, Placed);
}
