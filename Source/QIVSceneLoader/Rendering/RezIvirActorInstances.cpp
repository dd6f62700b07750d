// Scene actor: drive tiling, the only writers of instances and per-instance brightness, and the
// option blend of motion operations.
#include "Scene/RezIvirActor.h"

#include "Rendering/QivSceneMath.h"

#include "Engine/Math/MathUtility.h"

#include <cmath>
#include <cstring>
#include <type_traits>

static_assert(sizeof(FTransform) == 10 * sizeof(double) && std::is_trivially_copyable_v<FTransform>,
              "instance lists are compared as plain memory");

void ARezIvirActor::DriveTiling(std::vector<FTransform>& Transforms, float Lo, float Hi, float Scale,
                                int32_t MaxCopies, const FVector& Direction, const FVector& CameraPoint,
                                std::vector<float>& Factors) const
{
    Factors.clear();
    if (Transforms.empty()) {
        return;
    }
    const bool bAlongX = std::fabs(Direction.X) > 0.7;
    // A zero scale would make the window empty; keep it a sliver wide.
    const double L = std::max((std::max(double(Hi) - double(Lo), 80.0) + 60.0) * double(Scale), 1e-3);
    const double K = bAlongX ? 10400.0 : 7200.0;
    const double Wanted = std::min(1.0 + std::ceil(K / (2.0 * L)), double(MaxCopies));
    const int32_t Copies = std::max(FMath::SaturateToInt(Wanted), 2);

    const double V = Copies * L;
    const double WindowOffset = bAlongX ? L / 2.0 + 150.0 : V / 2.0;
    const double A = FVector::DotProduct(Direction, CameraPoint) - WindowOffset;
    const double FadeShare = FMath::Clamp(0.8 * L / V, 0.05, 0.45);
    const double E = (double(Lo) + double(Hi)) / 2.0 * double(Scale);

    std::vector<FVector> Shifts(static_cast<size_t>(Copies));
    std::vector<double> ScaleFactors(static_cast<size_t>(Copies));
    Factors.reserve(size_t(Copies));
    for (int32_t I = 0; I < Copies; ++I) {
        const double X = I * L + E - DriveDistance - A;
        const double M = X - V * std::floor(X / V);
        const double O = FMath::Clamp((1.0 - M / V) / FadeShare, 0.0, 1.0);
        double P = O * O * (3.0 - 2.0 * O);
        if (!bAlongX) {
            const double Q = FMath::Clamp(M / (V * FadeShare), 0.0, 1.0);
            P *= Q * Q * (3.0 - 2.0 * Q);
        }
        Factors.push_back(float(P));
        Shifts[size_t(I)] = Direction * (A + M - E);
        ScaleFactors[size_t(I)] = std::max(std::sqrt(std::max(P, 0.0)), 0.001);
    }
    // Copies 1.. are appended from the sources (the first block), then copy 0 replaces them in
    // place: the list keeps its memory from frame to frame.
    const size_t N = Transforms.size();
    // Room to spare: the count moves a little from frame to frame, and growing copies the list.
    if (Transforms.capacity() < N * size_t(Copies)) {
        Transforms.reserve(N * size_t(Copies) + N * size_t(Copies) / 8);
    }
    // Each copy is built whole from its source: patching a fresh copy in memory stalls on reading
    // back what was just stored.
    const auto Placed = [](const FTransform& T, const FVector& Shift, double ScaleFactor) {
        return FTransform(T.GetRotation(), T.GetTranslation() + Shift, T.GetScale3D() * ScaleFactor);
    };
    for (size_t I = 1; I < size_t(Copies); ++I) {
        for (size_t J = 0; J < N; ++J) {
            Transforms.push_back(Placed(Transforms[J], Shifts[I], ScaleFactors[I]));
        }
    }
    for (size_t J = 0; J < N; ++J) {
        Transforms[J] = Placed(Transforms[J], Shifts[0], ScaleFactors[0]);
    }
}

void ARezIvirActor::ScaleCustomDataPerInstance(std::vector<float>& Data, int32_t Count, const std::vector<float>& Factors)
{
    const size_t N = size_t(std::max(Count, 0));
    // Missing values are 1; then each copy is written in place, the last first (see DriveTiling).
    Data.resize(N, 1.f);
    Data.resize(N * Factors.size());
    for (size_t J = Factors.size(); J-- > 0;) {
        for (size_t I = 0; I < N; ++I) {
            Data[J * N + I] = Data[I] * Factors[J];
        }
    }
}

void ARezIvirActor::SetInstanceTransforms(UInstancedStaticMeshComponent* Component, const std::vector<FTransform>& Transforms)
{
    if (!Component) {
        return;
    }
    // Comparing with what the component holds costs less than a checksum and never misses a change.
    const std::vector<FTransform>& Current = Component->GetInstanceTransforms();
    if (Current.size() == Transforms.size()) {
        if (Transforms.empty()
            || std::memcmp(Current.data(), Transforms.data(), Transforms.size() * sizeof(FTransform)) == 0) {
            return;
        }
        Component->BatchUpdateInstancesTransforms(0, Transforms);
        return;
    }
    Component->ClearInstances();
    if (!Transforms.empty()) {
        Component->AddInstances(Transforms);
    }
}

std::vector<FTransform> ARezIvirActor::SetInstanceTransformsAndData(UInstancedStaticMeshComponent* Component,
                                                                    std::vector<FTransform> Transforms,
                                                                    const std::vector<float>& Data)
{
    if (!Component) {
        return Transforms;
    }
    if (Component->GetNumCustomDataFloats() != 1) {
        Component->SetNumCustomDataFloats(1);
    }
    const std::vector<FTransform>& CurrentTransforms = Component->GetInstanceTransforms();
    const bool bSameCount = CurrentTransforms.size() == Transforms.size();
    const bool bSameTransforms = bSameCount
        && (Transforms.empty()
            || std::memcmp(CurrentTransforms.data(), Transforms.data(), Transforms.size() * sizeof(FTransform)) == 0);
    // A list of another length starts from zeros, as the component's own data does after a clear.
    const std::vector<float> Zeros(bSameCount ? 0 : Transforms.size(), 0.f);
    const std::vector<float>& Current = bSameCount ? Component->GetCustomData() : Zeros;
    const size_t Count = std::min(Current.size(), Transforms.size());
    // Data repeats when shorter than the list (no division when it is long enough).
    const auto Wanted = [&Data](size_t I) { return Data.empty() ? 1.f : I < Data.size() ? Data[I] : Data[I % Data.size()]; };
    size_t First = 0;
    while (First < Count && std::fabs(Current[First] - Wanted(First)) <= 0.004f) {
        ++First;
    }
    if (bSameTransforms && First == Count) {
        return Transforms;   // nothing moved by more than the threshold
    }
    // Values that moved are written, the others kept.
    std::vector<float> Next = Current;
    // A select rather than a branch: brightness that flickers defeats the branch predictor.
    const auto Keep = [](float Old, float X) { return std::fabs(Old - X) <= 0.004f ? Old : X; };
    if (Data.size() >= Count) {
        for (size_t I = First; I < Count; ++I) {
            Next[I] = Keep(Next[I], Data[I]);
        }
    } else {
        for (size_t I = First; I < Count; ++I) {
            Next[I] = Keep(Next[I], Wanted(I));
        }
    }
    if (bSameTransforms) {
        Component->SetAllCustomData(std::move(Next));
        return Transforms;
    }
    // The new list goes in whole rather than copied over the old one, which comes back for reuse.
    std::vector<FTransform> Spare = Component->TakeInstances();
    Component->AddInstances(std::move(Transforms));
    Component->SetAllCustomData(std::move(Next));
    return Spare;
}

FVector ARezIvirActor::BlendOptionValues(const FMotionOp& Op, const FSceneControl& Control)
{
    const int32_t N = int32_t(Op.Values.size());
    if (N == 0) {
        return FVector::ZeroVector;   // nothing to blend between
    }
    const FMotionValue& From = Op.Values[size_t(FMath::Clamp(FMath::RoundToInt(Control.FromValue), 0, N - 1))];
    const FMotionValue& To = Op.Values[size_t(FMath::Clamp(FMath::RoundToInt(Control.Value), 0, N - 1))];
    const double T = Control.TransitionProgress;
    const double E = T >= 1.0 ? 1.0 : EaseInOutQuad(T);
    return FVector(From.X + (To.X - From.X) * E, From.Y + (To.Y - From.Y) * E, From.Z + (To.Z - From.Z) * E);
}
