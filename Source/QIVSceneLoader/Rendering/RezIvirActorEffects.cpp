// The atmospheric effects drawn over every scene (smoke, particles, rain, lightning) and the
// picture the screens show. Every item draws its numbers from a stream seeded by its index, so it
// keeps its place from frame to frame and only time moves it.
#include "Scene/RezIvirActor.h"

#include "Scene/QivLog.h"

#include "Engine/Core/Files.h"
#include "Engine/Image/Image.h"
#include "Engine/Math/MathUtility.h"
#include "Engine/Math/RandomStream.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

constexpr float DefaultEffectRadius = 350.f;
constexpr int32_t MaxSmokePuffs = 64;
constexpr int32_t MaxParticles = 420;
constexpr int32_t BoltSegments = 14;
// Screen images above this size are refused before they are read.
constexpr size_t MaxScreenImageBytes = size_t(256) << 20;

// The six-draw, four-draw ... sequences of one item: f[0] is the first draw of its stream.
template <size_t N>
std::array<double, N> Draws(int32_t Seed)
{
    // The same seed repeats the same numbers, so nothing has to be stored per item between frames.
    FRandomStream Stream(Seed);
    std::array<double, N> F{};
    for (double& Value : F)
        Value = Stream.GetFraction();
    return F;
}

float Clamp01(float Value)
{
    return FMath::Clamp(Value, 0.f, 1.f);
}

FLinearColor VectorParameterOr(const std::shared_ptr<UMaterialInstanceDynamic>& Material, const char* Name,
                               const FLinearColor& Fallback)
{
    FLinearColor Value = Fallback;
    // Returns Fallback itself, so whatever a failed lookup left in Value is not used.
    if (!Material || !Material->GetVectorParameterValue(Name, Value))
        return Fallback;
    return Value;
}

// The rain and bolt constants of a normal scene and of a field scene.
struct FRainConstants {
    double FallHeight, SpeedBase, SpeedOffset, DropWidth, LengthFactor, LengthBase, Span, Top;
    int32_t MaxDrops;
    double BoltUnit;    // the field's bolt is the normal one, 28 times larger
    double BoltPower;
};
constexpr FRainConstants NormalRain{1200, 1700, 300, 0.006, 1.8, 0.25, 1800, 600, 600, 1, 60};
constexpr FRainConstants FieldRain{2600, 2720, 480, 0.009, 2.16, 0.3, 4400, 1400, 2400, 28, 120};

// A bolt segment from A to B: at the midpoint, X along the segment, 100 units per scale unit.
FTransform SegmentTransform(const FVector& A, const FVector& B, double Thickness)
{
    // A segment 250 units long gets an X scale of 2.5; Thickness is already a scale.
    const FVector Delta = B - A;
    return FTransform(FQuat::MakeFromX(Delta), (A + B) * 0.5, FVector(Delta.Size() / 100.0, Thickness, Thickness));
}

} // namespace

// Places the smoke puffs and particles around the scene's effect centre and sets their materials.
// Both share the clock U; a thumbnail uses a fixed 3 seconds and leaves SmokeTime untouched, so it
// does not disturb the running effect.
void ARezIvirActor::UpdateSmokeAndParticles(float DeltaSeconds, const FSceneDefinition* Definition)
{
    double U = 3.0;
    if (!bCapturingThumbnails) {
        SmokeTime += DeltaSeconds;
        U = SmokeTime;
    }

    const FVector C = Definition ? Definition->FxCenter : FVector::ZeroVector;
    const double R = Definition ? Definition->FxRadius : DefaultEffectRadius;
    // The viewer's place for turning the puffs; without a camera it is assumed 800 units back
    // along X.
    FVector K(-800, 0, 0);
    if (ViewCamera && LayoutPivot)
        K = LayoutPivot->GetComponentTransform().InverseTransformPosition(ViewCamera->GetComponentLocation());

    const float FadeTarget = bSmoke ? 1.f : 0.f;
    const float FadeDelta = FadeTarget - SmokeFade;
    // The share of the remaining way grows with the frame time, about 0.02 per frame at 60 frames
    // per second. The factor 1000 lets a thumbnail reach its target at once.
    if (double(FadeDelta) * FadeDelta >= 1e-8)
        SmokeFade += FadeDelta * FMath::Clamp(1.2f * (bCapturingThumbnails ? 1000.f : DeltaSeconds), 0.f, 1.f);

    std::vector<FTransform> Puffs;
    if (SmokeFade > 0.01f) {
        // Gives 18 to 64 puffs. Puffs keep their seeds when the amount changes, so more smoke adds
        // puffs and moves none.
        const int32_t Count = FMath::RoundToInt(46.0 * Clamp01(SmokeAmount)) + 18;
        Puffs.reserve(size_t(Count));
        const double Size = R * 0.023 * (0.6 + 0.4 * SmokeFade);
        for (int32_t I = 0; I < Count; ++I) {
            const auto F = Draws<6>(4127 * I + 91);
            // A fixed place within the radius plus a slow sway; the index in the sine arguments
            // keeps neighbours out of step.
            const FVector P(C.X + (1.8 * F[2] - 0.9) * R + 0.15 * R * std::sin(I + 0.11 * U),
                            C.Y + (2.0 * F[1] - 1.0) * R + 0.2 * R * std::cos(1.3 * I + 0.09 * U),
                            C.Z + (1.15 * F[0] - 0.45) * R + 0.08 * R * std::sin(0.7 * I + 0.07 * U));
            FVector Facing = K - P;
            Facing = Facing.SizeSquared() < 1e-8 ? FVector::ZeroVector : Facing.GetSafeNormal();
            // A puff right at the viewer has no direction to face, and the rotation below needs an
            // axis.
            if (Facing.IsNearlyZero(1e-4))
                Facing = FVector(-1, 0, 0);
            // Puffs also roll about the line of sight, starting at a drawn angle and turning at up
            // to 0.08 radians per second either way.
            const double Turn = 2.0 * (3.14 * F[3] + (0.08 * F[4] - 0.04) * U);
            const FQuat Rotation = FQuat(Facing, Turn) * FQuat::MakeFromX(Facing);
            const double Scale = (0.55 + 0.55 * F[5]) * Size;
            Puffs.emplace_back(Rotation, P, FVector(Scale, Scale, 1.0));
        }
    }
    // Also called with an empty list, which removes the puffs once the smoke has faded out.
    SetInstanceTransforms(SmokeISM, Puffs);

    if (SmokeMID) {
        SmokeMID->SetScalarParameterValue("Opacity", (0.12f + 0.12f * Clamp01(SmokeAmount)) * SmokeFade);
        SmokeMID->SetScalarParameterValue("Power", 0.9f);
        // The colours the neon and screen materials had in the previous frame.
        const FLinearColor N = VectorParameterOr(NeonMID, "Color", FLinearColor::White);
        const FLinearColor S = VectorParameterOr(ScreenMID, "Color", FLinearColor::White);
        FLinearColor Color;
        if (Definition && Definition->bTintNeon) {
            const float W = FMath::Clamp(1.6f * FrameNeonPower, 0.15f, 1.6f);
            Color = FLinearColor((0.85f * N.R + 0.08f) * W, (0.85f * N.G + 0.08f) * W, (0.85f * N.B + 0.08f) * W,
                                 (0.85f * N.A + 1.f) * W);
        } else {
            const float P = FMath::Clamp(FrameScreenPower, 0.f, 1.5f);
            const float Q = 0.6f * P;
            const float W = FMath::Clamp(FrameNeonPower, 0.05f, 1.5f);
            const float M = std::max(W + Q, 0.01f);
            const float Kf = FMath::Clamp(0.5f * W + 0.3f * P + 0.35f, 0.35f, 1.1f);
            // The average of neon and screen colour weighted by their power, halved, lifted by an
            // offset and scaled. With both powers at 1, W is 1, Q 0.6 and Kf 1.1, so red neon 1
            // beside screen 0 gives (1 / 1.6 * 0.5 + 0.07) * 1.1 = 0.42.
            const auto Mix = [&](float NC, float SC, float Offset) { return ((W * NC + Q * SC) / M * 0.5f + Offset) * Kf; };
            Color = FLinearColor(Mix(N.R, S.R, 0.07f), Mix(N.G, S.G, 0.07f), Mix(N.B, S.B, 0.075f), Mix(N.A, S.A, 1.f));
        }
        SmokeMID->SetVectorParameterValue("Color", Color);
    }

    // Particle pulse: steady, on the beat, or two pulses per second of effect time.
    float Power = 12.f;
    float Grow = 1.f;
    if (bParticlesBPM) {
        // Without audio the pulse starts at 1 and decays to about 0.0025 within half a second.
        // Power then falls from 23.4 towards 4.2.
        const float Pulse = bAudioReactive ? AudioLevels[3] : float(std::exp(-6.0 * FMath::Frac(2.0 * U)));
        Power = 19.2f * Pulse + 4.2f;
        Grow = 0.8f * Pulse + 0.775f;
    }
    if (ParticleMID)
        ParticleMID->SetScalarParameterValue("Power", Power);

    // Pulsing needs something to show, so at least 0.45 of the particles, 189 of 420, are drawn in
    // that mode.
    const float Level = Clamp01(bParticlesBPM ? std::max(Particles, 0.45f) : Particles);
    const int32_t Count = std::min(FMath::RoundToInt(double(MaxParticles) * Level), MaxParticles);
    std::vector<FTransform> Motes;
    Motes.reserve(size_t(Count));
    for (int32_t I = 0; I < Count; ++I) {
        const auto F = Draws<5>(7331 * I + 17);
        const double Band = 2.2 * R;
        // Particles sway sideways and rise 8 to 30 units per second; the remainder brings them
        // back to the bottom of a band 2.2 radii high.
        const FVector P(C.X + 12.0 * std::sin(I + 0.5 * U) + (2.8 * F[3] - 1.4) * R,
                        C.Y + 12.0 * std::cos(I + 0.4 * U) + (2.8 * F[2] - 1.4) * R,
                        C.Z - 0.9 * R + FMath::Fmod((22.0 * F[0] + 8.0) * U + Band * F[1], Band));
        Motes.emplace_back(FQuat::Identity, P, FVector((0.023 * F[4] + 0.012) * Grow));
    }
    SetInstanceTransforms(ParticleISM, Motes);
}

// Moves the rain, then runs the lightning: timer, flash level and bolt shape. The level ends up in
// LightningLevel, the bolt's material and the flash light.
void ARezIvirActor::UpdateRainAndLightning(float DeltaSeconds)
{
    const bool bField = bFieldActive;
    const FRainConstants& K = bField ? FieldRain : NormalRain;

    // In a field scene rain falls around the viewer: the camera's place and yaw.
    FTransform Frame = FTransform::Identity;
    if (bField && ViewCamera) {
        const FTransform RootTransform = Root ? Root->GetComponentTransform() : FTransform::Identity;
        const FTransform Camera = ViewCamera->GetComponentTransform().GetRelativeTransform(RootTransform);
        // Yaw alone is taken over, so looking up or down does not tip the rain.
        Frame = FTransform(FRotator(0, Camera.Rotator().Yaw, 0), Camera.GetLocation());
    }

    std::vector<FTransform> Drops;
    if (bRain && RainAmount > 0.f) {
        double Time = 2.0;
        if (!bCapturingThumbnails) {
            // The clock stands still while it does not rain, so the drops resume where they
            // stopped.
            RainTime += DeltaSeconds;
            Time = RainTime;
        }
        const int32_t Count = std::min(FMath::RoundToInt(double(K.MaxDrops) * RainAmount), K.MaxDrops);
        const double Half = K.Span * 0.5;
        // RainWind 0.5 is calm, with no drift and no tilt; 0 and 1 give a drift of 0.6 and a tilt
        // of 35 degrees to either side.
        const double Drift = 1.2 * RainWind - 0.6;
        const FQuat Tilt = FRotator(0, 0, 70.0 * RainWind - 35.0).Quaternion();
        const FVector Scale(K.DropWidth, K.DropWidth, K.LengthFactor * RainLength + K.LengthBase);
        Drops.reserve(size_t(std::max(Count, 0)));
        for (int32_t I = 0; I < Count; ++I) {
            const auto F = Draws<4>(7919 * I + 13);
            // The distance fallen, wrapped at FallHeight so a drop starts again at the top. In a
            // normal scene with RainSpeed 0.5, the slowest drop falls 0.8 * (850 + 300) = 920
            // units per second.
            const double Fallen = FMath::Fmod((0.45 * F[3] + 0.8) * (K.SpeedBase * RainSpeed + K.SpeedOffset) * Time +
                                                  F[2] * K.FallHeight,
                                              K.FallHeight);
            // In a field the same draw sets distance and spread, so the rain widens from 0.35 near
            // the viewer to full width far away.
            const double Spread = bField ? 0.65 * F[0] + 0.35 : 1.0;
            // Squaring the draw puts more drops close to the viewer. The sideways place is wrapped
            // into the span: in a normal scene 1000 becomes 1000 + 2700 = 3700, leaves 100 and
            // ends at -800. The added 3 * Half keeps the dividend positive for wind within 0..1.
            FVector P(bField ? 500.0 + 3000.0 * F[0] * F[0] : -250.0 + 950.0 * F[0],
                      FMath::Fmod((K.Span * F[1] - Half) * Spread + Fallen * Drift + 3.0 * Half, K.Span) - Half,
                      K.Top - Fallen);
            if (bField)
                P = Frame.TransformPosition(P);
            Drops.emplace_back(Tilt, P, Scale);
        }
    }
    SetInstanceTransforms(RainISM, Drops);

    // Made on the first call that finds both the rain component and the neon material, since the
    // bolt borrows the mesh of one and the look of the other.
    if (!BoltISM && RainISM && NeonMaterial) {
        BoltISM = CreateComponent<UInstancedStaticMeshComponent>("BoltISM");
        BoltISM->SetupAttachment(Root);
        BoltISM->SetStaticMesh(RainISM->GetStaticMesh());
        BoltISM->SetCollisionEnabled(ECollisionEnabled::NoCollision);
        BoltISM->SetCastShadow(false);
        BoltMID = UMaterialInstanceDynamic::Create(NeonMaterial);
        BoltMID->SetVectorParameterValue("Color", FLinearColor(0.75f, 0.85f, 1.f, 1.f));
        BoltISM->SetMaterial(0, BoltMID);
        FlashLightComp = CreateComponent<UPointLightComponent>("LightningFlash");
        FlashLightComp->SetupAttachment(Root);
        FlashLightComp->SetRelativeLocation({500, -300, 1400});
        FlashLightComp->SetAttenuationRadius(8000.f);
        FlashLightComp->SetCastShadows(false);
        FlashLightComp->SetLightColor(FLinearColor(0.8f, 0.88f, 1.f, 1.f));
        FlashLightComp->SetIntensity(0.f);
    }

    float Level = 0.f;
    std::vector<FTransform> Segments;
    if (bRain && bRainLightning && !bCapturingThumbnails) {
        LightningTimer -= DeltaSeconds;
        if (!(LightningTimer > 0.f)) {
            LightningFade = 1.f;
            BoltSeed = CRand();
            const double Draw = double(CRand() & FMath::RandMax) / double(FMath::RandMax);
            const double Rate = Clamp01(LightningRate);
            // The pause is 4.5 to 13.5 seconds at rate 0 and 0.75 to 2.25 seconds at rate 1.
            LightningTimer = float((4.5 - 3.75 * Rate) * (1.0 + 2.0 * Draw));
        }
        LightningFade = std::max(LightningFade - 2.2f * DeltaSeconds, 0.f);
        // The fade runs from 1 to 0 in about 0.45 seconds, so the seconds since the strike can be
        // read back from it without another clock.
        const float Since = (1.f - LightningFade) / 2.2f;
        const float Tail = 0.25f * LightningFade;
        const bool bFirst = Since < 0.12f;
        const bool bFlicker = Since > 0.2f && Since < 0.32f;
        // Full for 0.12 seconds, then the tail, a second flash of 0.7 between 0.2 and 0.32
        // seconds, and the tail again.
        Level = bFirst ? 1.f : bFlicker ? 0.7f : Tail;

        if (bFirst || bFlicker || Tail > 0.05f) {
            // Starting from the stored seed rebuilds the same bolt in each frame of the flash.
            // Adding or reordering draws below changes the shape of the bolt.
            FRandomStream Stream(BoltSeed);
            const double A = Stream.GetFraction();
            const double B = Stream.GetFraction();
            FVector Start(300.0 + 1100.0 * B, 1800.0 * A - 900.0, 1300.0);
            if (bField) {
                const double G = 40000.0 + 50000.0 * A;
                // A field strike lies 40000 to 90000 units ahead of the viewer and up to 0.55 of
                // that to the side. Its height is then set outright, whatever the camera's height.
                Start = Frame.TransformPosition(FVector(G, (1.1 * B - 0.55) * G, 0.0));
                Start.Z = 40000.0;
            }
            const double Unit = K.BoltUnit;
            for (int32_t Index = 0; Index < BoltSegments; ++Index) {
                // Drawn into named values one by one, because the order in which call arguments
                // are evaluated is not fixed in C++.
                const double FZ = Stream.GetFraction();
                const double FY = Stream.GetFraction();
                const double FX = Stream.GetFraction();
                const FVector End = Start + FVector(80.0 * FX - 40.0, 240.0 * FY - 120.0, -80.0 - 70.0 * FZ) * Unit;
                Segments.push_back(SegmentTransform(Start, End, 0.042 * Unit));
                // About three in ten segments get a thinner side branch. Start still moves on to
                // End, so the main bolt does not follow it.
                if (Stream.GetFraction() < 0.3f) {
                    const double BZ = Stream.GetFraction();
                    const double BY = Stream.GetFraction();
                    const double BX = Stream.GetFraction();
                    const FVector Branch(120.0 * BX - 60.0, 300.0 * BY - 150.0, -60.0 - 60.0 * BZ);
                    Segments.push_back(SegmentTransform(End, End + Branch * Unit, 0.028 * Unit));
                }
                Start = End;
            }
        }
    } else {
        // Cuts a running flash short when rain or lightning is switched off; the timer keeps its
        // value.
        LightningFade = 0.f;
    }

    LightningLevel = Level;
    if (BoltMID)
        BoltMID->SetScalarParameterValue("Power", Level * float(K.BoltPower));
    // An empty list takes the bolt away after the flash.
    SetInstanceTransforms(BoltISM, Segments);
    // In a field scene the field's own lights show the flash (they read LightningLevel).
    if (FlashLightComp)
        FlashLightComp->SetIntensity(bField ? 0.f : 9000.f * Level);
}

void ARezIvirActor::LoadScreenImage()
{
    // Dropped first, so a failed load does not leave the previous image in place.
    ScreenImageTex.reset();
    const std::string& Path = ScreenImageOverride.empty() ? ScreenImagePath : ScreenImageOverride;
    std::error_code Ignored;
    // With an error code, a path that cannot be checked counts as missing instead of throwing.
    const bool bExists = !Path.empty() && std::filesystem::exists(Path, Ignored);
    ENGINE_LOG(LogRezIvir, Warning, "LoadScreenImage: '%s' existe=%d", Path.c_str(), bExists ? 1 : 0);

    if (bExists) {
        std::vector<uint8_t> Bytes;
        std::string Error;
        FImage Image;
        // Decoding starts only after a successful read, and both report through Error.
        if (Engine::Files::ReadBytes(Path, Bytes, &Error, MaxScreenImageBytes) &&
            Engine::Image::Decode(Bytes, Image, Error)) {
            auto Texture = UTexture2D::CreateTransient(Image.Width, Image.Height, Path);
            // The texture is kept only if it accepted the pixels.
            if (Texture->SetPixels(std::move(Image.Pixels)))
                ScreenImageTex = std::move(Texture);
        }
        ENGINE_LOG(LogRezIvir, Log, "Imagen de pantallas: %s (%s)", Path.c_str(), ScreenImageTex ? "ok" : "no se pudo leer");
        if (!ScreenImageTex)
            ENGINE_LOG(LogRezIvir, Warning, "Imagen de pantallas: %s: %s", Path.c_str(), Error.c_str());
    }

    const std::shared_ptr<UTexture> Texture = GetScreenTexture();
    if (!Texture)
        return;   // the screens keep the texture they had
    for (const auto* Material : {&ScreenMID, &ReflScreenMID}) {
        if (*Material)
            (*Material)->SetTextureParameterValue("Tex", Texture);
    }
    for (const auto& [Key, Material] : TintMIDs) {
        // Keys start with the role digit: every screen variant, textured or tinted.
        if (Material && !Key.empty() && Key.front() - '0' == int32_t(EElementRole::Screen))
            Material->SetTextureParameterValue("Tex", Texture);
    }
}
