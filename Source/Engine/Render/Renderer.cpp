// The scene capture: gathering what to draw, the opaque and translucent passes, bloom, tone
// curve and the alpha matte.
#include "Engine/Render/RendererPrivate.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Paths.h"
#include "Engine/Scene/Actor.h"
#include "Engine/Scene/Assets.h"
#include "Engine/Scene/RenderTargetAccess.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_set>

using namespace Engine::Render;

namespace {

// Caps the light arrays in FLightBlock and the slot counter in GatherLights. Changing it here
// alone would shift the members of the uniform block against what the shaders read.
constexpr int MaxLights = 32;     // matches Common.glsl
// In world units, where 100 make a metre. MakeView puts it into the projection and the fog pass
// hands the same value to its shader as u_NearPlane, so both have to use this one constant for
// depth to turn back into the right distance.
constexpr double NearPlane = 10.0;
constexpr float BloomThreshold = 1.0f;
// Multiplies the capture's BloomIntensity: the fallback setting of 0.675 reaches the composite as
// 0.675 * 0.6 = 0.405.
constexpr float BloomScale = 0.6f;

// Copied to the uniform buffer at binding 0 as raw bytes, so the order and size of the members are
// a contract with the shaders. Each element is four 4-byte values, which gives the arrays a stride
// of 16 bytes without padding; the whole block is 5 * 32 * 16 + 32 = 2592 bytes.
struct FLightBlock {
    // View-space position in the first three values, attenuation radius in the fourth. Directional
    // lights leave all four at zero.
    float PosRadius[MaxLights][4];
    // Colour already multiplied by intensity, then the kind of light: 2 directional, 1 spot, 0 any
    // other local light.
    float ColorType[MaxLights][4];
    // View-space direction in which the light shines, then the cosine of the outer cone angle,
    // which is set for spot lights only.
    float DirCone[MaxLights][4];
    float Inner[MaxLights][4];
    int32_t Channels[MaxLights][4];   // x: the lighting channels as bits
    int32_t Count[4];
    float Ambient[4];
};

// The camera of one capture, built by MakeView. Meshes go through the two matrices while lights go
// through ToView and DirectionToView, so both routes have to describe the same axes or the
// lighting would slide against the geometry.
struct FView {
    FVector Origin{0, 0, 0};
    FVector Forward{1, 0, 0}, Right{0, 1, 0}, Up{0, 0, 1};
    FMatrix44 ViewFromWorld;
    FMatrix44 ClipFromView;
    double TanHalfX = 1, TanHalfY = 1;

    // Engine space (X forward, Y right, Z up) to GL view space (X right, Y up, looking down -Z).
    FVector ToView(const FVector& World) const
    {
        // With the camera at the origin and unrotated, the world point (100, 20, 5) becomes (20,
        // 5, -100): 20 to the right, 5 up and 100 in front, which is negative Z in GL.
        const FVector D = World - Origin;
        return FVector(FVector::DotProduct(D, Right), FVector::DotProduct(D, Up), -FVector::DotProduct(D, Forward));
    }
    FVector DirectionToView(const FVector& Direction) const
    {
        // Leaves out the origin because a direction has no position. The length is kept, so a unit
        // vector stays one.
        return FVector(FVector::DotProduct(Direction, Right), FVector::DotProduct(Direction, Up), -FVector::DotProduct(Direction, Forward));
    }
};

// Builds the camera from the component's world transform. Location and rotation are used and scale
// is ignored, so a scaled capture component does not distort the picture.
FView MakeView(const USceneCaptureComponent2D& Capture, int32_t SizeX, int32_t SizeY)
{
    FView View;
    const FTransform World = Capture.GetComponentTransform();
    View.Origin = World.GetLocation();
    const FQuat& Q = World.GetRotation();
    View.Forward = Q.RotateVector(FVector(1, 0, 0));
    View.Right = Q.RotateVector(FVector(0, 1, 0));
    View.Up = Q.RotateVector(FVector(0, 0, 1));
    FMatrix44& V = View.ViewFromWorld;
    V = FMatrix44::Identity();
    // The rows of the rotation are the camera axes, and the fourth column is minus the origin's
    // projection on each of them. Multiplying a point by this matrix therefore gives the same
    // result as ToView.
    const FVector Rows[3] = {View.Right, View.Up, View.Forward * -1.0};
    for (int Row = 0; Row < 3; ++Row) {
        V.At(Row, 0) = Rows[Row].X;
        V.At(Row, 1) = Rows[Row].Y;
        V.At(Row, 2) = Rows[Row].Z;
        V.At(Row, 3) = -FVector::DotProduct(Rows[Row], View.Origin);
    }
    // Horizontal field of view; the picture is stored top row first, so Y is flipped; depth is
    // reversed with an infinite far plane (1 at the near plane, 0 at infinity).
    const double Fov = std::clamp(std::isfinite(Capture.FOVAngle) ? double(Capture.FOVAngle) : 90.0, 1.0, 170.0);
    // The angle is horizontal and the vertical extent follows from the picture's shape: 90 degrees
    // at 1920 x 1080 gives TanHalfX = 1 and TanHalfY = 0.5625.
    View.TanHalfX = std::tan(Fov * 0.5 * 3.14159265358979323846 / 180.0);
    View.TanHalfY = View.TanHalfX * double(SizeY) / double(SizeX);
    FMatrix44& P = View.ClipFromView;
    P = FMatrix44();
    P.At(0, 0) = 1.0 / View.TanHalfX;
    P.At(1, 1) = -1.0 / View.TanHalfY;
    // Clip Z is the constant near distance and clip W (the next line) is the distance in front of
    // the camera, so depth is 10 / distance: 1 at 10 units, 0.01 at 1000 units and towards 0 far
    // away. The depth clear, the depth test and the clip control in RenderCapture all depend on
    // this.
    P.At(2, 3) = NearPlane;
    P.At(3, 2) = -1.0;
    return View;
}

// Lighting channels as bits (channel 0 is bit 0), as the shaders compare them.
int32_t ChannelBits(const FLightingChannels& Channels)
{
    // Channels 0 and 2 together give 1 | 4 = 5. A light and a mesh share a channel when the AND of
    // their two values is not zero.
    return (Channels.bChannel0 ? 1 : 0) | (Channels.bChannel1 ? 2 : 0) | (Channels.bChannel2 ? 4 : 0);
}

double ScaleDeterminant(const FVector& S)
{
    // Only the sign matters to the callers. One negative axis mirrors the mesh and gives a
    // negative result, while two cancel out: (-1, -1, 1) gives 1. Rotation and translation cannot
    // change the sign, so they are left out.
    return S.X * S.Y * S.Z;
}

// Front faces of a mesh whose transform to the view has this determinant sign: the change to
// GL's right-handed view and the flipped rows together keep counter-clockwise for positive.
GLenum FrontFaceFor(double Determinant)
{
    return Determinant >= 0 ? GL_CCW : GL_CW;
}

// One section of one mesh component, ready to draw. The pointers own nothing and are meant to last
// for a single RenderCapture; the components, meshes and the renderer keep the objects alive.
// Sections of the same component differ in their material, program and index range.
struct FDrawItem {
    const UStaticMeshComponent* Component = nullptr;
    const FMeshGpu* Mesh = nullptr;
    const FProgram* Program = nullptr;
    const UMaterialInterface* Material = nullptr;
    const UShaderMaterial* Base = nullptr;
    FInstancesGpu* Instances = nullptr;    // none for a plain mesh component
    GLsizei FirstIndex = 0, IndexCount = 0;   // the section drawn
    int32_t LightingChannels = 1;
    FMatrix44 WorldFromComponent;
    FMatrix44 ViewFromComponent;
    double ComponentDeterminant = 1;
    // Sort key for the translucent list. An instanced component has one distance for all its
    // instances; their order among themselves is settled later, in the draw.
    double Distance = 0;                   // from the camera to the component's mesh centre
};

// The actors whose lights count, and the primitives the capture draws.
void GatherScene(const USceneCaptureComponent2D& Capture, std::vector<const AActor*>& LightActors,
                 std::vector<const UPrimitiveComponent*>& Primitives)
{
    // With a world, the lights of all its actors count. Without one only the owner's own lights
    // do, and a capture without an owner starts with none.
    const AActor* Owner = Capture.GetOwner();
    if (Owner && Owner->GetWorld()) {
        for (const auto& Actor : Owner->GetWorld()->GetActors()) {
            LightActors.push_back(Actor.get());
        }
    } else if (Owner) {
        LightActors.push_back(Owner);
    }
    // Keeps a primitive from being drawn twice, for example when it is listed in
    // ShowOnlyComponents and its actor is in ShowOnlyActors as well. The order of first appearance
    // is kept.
    std::unordered_set<const UPrimitiveComponent*> Seen;
    auto AddActor = [&](const AActor* Actor) {
        for (const auto& Component : Actor->GetComponents()) {
            if (const auto* Primitive = dynamic_cast<const UPrimitiveComponent*>(Component.get());
                Primitive && Seen.insert(Primitive).second) {
                Primitives.push_back(Primitive);
            }
        }
    };
    // The show-only list narrows what is drawn but not what lights it: the world's lights still
    // shine on the listed objects.
    if (Capture.PrimitiveRenderMode == ESceneCapturePrimitiveRenderMode::UseShowOnlyList) {
        for (const AActor* Actor : Capture.ShowOnlyActors) {
            if (Actor) {
                AddActor(Actor);
                // A listed actor from outside the world brings its lights along. The search keeps
                // an actor that is already in the list from lighting the scene twice.
                if (std::find(LightActors.begin(), LightActors.end(), Actor) == LightActors.end()) {
                    LightActors.push_back(Actor);
                }
            }
        }
        // Components listed singly add only themselves; the lights of their owning actor are not
        // pulled in here.
        for (const UPrimitiveComponent* Primitive : Capture.ShowOnlyComponents) {
            if (Primitive && Seen.insert(Primitive).second) {
                Primitives.push_back(Primitive);
            }
        }
    } else {
        for (const AActor* Actor : LightActors) {
            AddActor(Actor);
        }
    }
}

struct FGatheredLights {
    FLightBlock Block{};
};

// Sky, fog and clouds of the scene, each only while visible and while the capture shows it.
struct FEnvironment {
    bool bSky = false;
    FLinearColor SkyFactor{1, 1, 1, 1};
    FVector SunDir{0, 0, 1};          // toward the sun (atmosphere sun light 0)
    float SunLight = 0;               // 1 at the daylight the field's sun gives
    FLinearColor SunColor{1, 1, 1, 1};
    FVector MoonDir{0, 0, 1};         // toward the second body (atmosphere sun light 1 and up)
    float MoonLight = 0;
    // Null when no visible fog was found or the Fog flag is off. SetFogUniforms dereferences it,
    // so callers test it first.
    const UExponentialHeightFogComponent* Fog = nullptr;
    bool bVolumetricFog = false;
    const UVolumetricCloudComponent* Cloud = nullptr;
    float CloudCoverage = 0, CloudDensity = 0;
};

// Lux of full daylight for the sky's brightness.
constexpr float DaylightLux = 6.f;
// The cloud material's parameters when it sets none.
constexpr float DefaultCloudCoverage = 0.35f;
constexpr float DefaultCloudDensity = 0.017f;

// A scalar of a material: its instance's value, else its base material's default.
float MaterialScalar(const UMaterialInterface& Material, std::string_view Name, float Default)
{
    // Tries the dynamic instance's own value, then the default declared by the base shader
    // material, then the caller's Default. Parameter collections are not consulted here, unlike in
    // the draw of a mesh.
    float V = Default;
    if (const auto* Dynamic = dynamic_cast<const UMaterialInstanceDynamic*>(&Material);
        Dynamic && Dynamic->GetScalarParameterValue(Name, V)) {
        return V;
    }
    if (const auto* Base = dynamic_cast<const UShaderMaterial*>(Material.GetBaseMaterial())) {
        if (auto It = Base->GetDesc().Scalars.find(Name); It != Base->GetDesc().Scalars.end()) {
            return It->second;
        }
    }
    return Default;
}

float Finite(float V, float Low, float High)
{
    // A value that is not a number or is infinite becomes Low, not the nearest bound. With a range
    // of 0 to 100, 250 gives 100 but infinity gives 0, so a damaged setting switches an effect
    // down instead of to full.
    return std::isfinite(V) ? std::clamp(V, Low, High) : Low;
}

// Collects sky, fog, cloud, sun and moon in one pass over the actors. When there are several, the
// last sky met sets the factor, the brightest light wins for sun and for moon, and the first fog
// and the first cloud with a material are kept.
FEnvironment GatherEnvironment(const std::vector<const AActor*>& Actors, const USceneCaptureComponent2D& Capture)
{
    FEnvironment Env;
    const bool bAtmosphere = Capture.GetShowFlag("Atmosphere");
    const bool bFog = Capture.GetShowFlag("Fog");
    const bool bCloud = Capture.GetShowFlag("Cloud");
    // Starts below zero so that even a light of intensity 0 is taken and still sets a direction.
    // Since the comparison below is strict, the first of several equally bright lights stays.
    float Sun = -1, Moon = -1;
    for (const AActor* Actor : Actors) {
        for (const auto& Component : Actor->GetComponents()) {
            if (!Component->IsVisibleInTree()) {
                continue;
            }
            if (const auto* Sky = dynamic_cast<const USkyAtmosphereComponent*>(Component.get()); Sky && bAtmosphere) {
                Env.bSky = true;
                Env.SkyFactor = Sky->SkyLuminanceFactor;
            } else if (const auto* Light = dynamic_cast<const UDirectionalLightComponent*>(Component.get());
                       Light && Light->bAtmosphereSunLight) {
                const float Intensity = Finite(Light->Intensity, 0.f, 1e6f);
                // A light shines along its local X axis; the sky and fog want the direction
                // towards the body, so the vector is reversed.
                const FVector Toward = Light->GetComponentQuat().RotateVector(FVector(1, 0, 0)) * -1.0;
                if (Light->AtmosphereSunLightIndex <= 0 && Intensity > Sun) {
                    Sun = Intensity;
                    Env.SunDir = Toward;
                    // Relative to DaylightLux: 3 lux gives 0.5, 6 gives 1, and anything from 12 up
                    // stays at 2.
                    Env.SunLight = std::min(Intensity / DaylightLux, 2.f);
                    Env.SunColor = Light->LightColor;
                } else if (Light->AtmosphereSunLightIndex > 0 && Intensity > Moon) {
                    Moon = Intensity;
                    Env.MoonDir = Toward;
                    // The moon has its own, much lower full level: an intensity of 0.06 gives 0.5
                    // and 0.12 or more gives 1.
                    Env.MoonLight = std::min(Intensity / 0.12f, 1.f);
                }
            } else if (const auto* Fog = dynamic_cast<const UExponentialHeightFogComponent*>(Component.get());
                       Fog && bFog && !Env.Fog) {
                Env.Fog = Fog;
                // The near fog needs both the component's switch and the capture's VolumetricFog
                // flag. As this sits inside the Fog branch, it also stays off whenever the Fog
                // flag is off.
                Env.bVolumetricFog = Fog->bEnableVolumetricFog && Capture.GetShowFlag("VolumetricFog");
            } else if (const auto* Cloud = dynamic_cast<const UVolumetricCloudComponent*>(Component.get());
                       Cloud && bCloud && Cloud->Material && !Env.Cloud) {
                Env.Cloud = Cloud;
                Env.CloudCoverage = Finite(MaterialScalar(*Cloud->Material, "Cloud_GlobalCoverage", DefaultCloudCoverage), 0.f, 1.f);
                Env.CloudDensity = Finite(MaterialScalar(*Cloud->Material, "Cloud_GlobalDensity", DefaultCloudDensity), 0.f, 1.f);
            }
        }
    }
    return Env;
}

// The fog's uniforms (Fog.glsl) of a program.
void SetFogUniforms(GLuint Program, const FEnvironment& Env, const FView& View)
{
    // Env.Fog must be set. The sky program and the fog program both take their values from here,
    // which keeps the haze on the sky and on the geometry in step.
    const UExponentialHeightFogComponent& Fog = *Env.Fog;
    // Densities are per 10 m, falloffs per 10 m of height.
    const float Density = Finite(Fog.FogDensity, 0.f, 10.f) / 1000.f;
    // 10 m are 1000 world units, hence the division: a setting of 0.02 per 10 m becomes 0.00002
    // per unit.
    const float Falloff = Finite(Fog.FogHeightFalloff, 0.f, 10.f) / 1000.f;
    const float Exponent = Finite(Fog.DirectionalInscatteringExponent, 1.f, 64.f);
    // glProgramUniform writes to the named program whether or not it is bound, and GL ignores
    // location -1, so a program that lacks one of these uniforms needs no special case.
    glProgramUniform4f(Program, glGetUniformLocation(Program, "u_FogParams"), Density, Falloff,
                       float(Fog.GetComponentLocation().Z), Exponent);
    const FLinearColor& A = Fog.FogInscatteringLuminance;
    const FLinearColor& S = Fog.DirectionalInscatteringLuminance;
    glProgramUniform3f(Program, glGetUniformLocation(Program, "u_FogColor"), Finite(A.R, 0, 100), Finite(A.G, 0, 100), Finite(A.B, 0, 100));
    glProgramUniform3f(Program, glGetUniformLocation(Program, "u_FogSunColor"), Finite(S.R, 0, 100), Finite(S.G, 0, 100),
                       Finite(S.B, 0, 100));
    glProgramUniform3f(Program, glGetUniformLocation(Program, "u_FogSunDir"), float(Env.SunDir.X), float(Env.SunDir.Y),
                       float(Env.SunDir.Z));
    // Volumetric fog: thicker air near the camera, by its extinction scale.
    const float Near = Env.bVolumetricFog ? Density * Finite(Fog.VolumetricFogExtinctionScale, 0.f, 100.f) * 0.25f : 0.f;
    // The second value is the distance setting of the near fog. With volumetric fog off the first
    // value is 0; with it on, a density of 0.00002 and an extinction scale of 1 give 0.000005 per
    // unit.
    glProgramUniform2f(Program, glGetUniformLocation(Program, "u_FogNear"), Near, Finite(Fog.VolumetricFogDistance, 0.f, 1e6f));
    glProgramUniform3f(Program, glGetUniformLocation(Program, "u_CameraPos"), float(View.Origin.X), float(View.Origin.Y),
                       float(View.Origin.Z));
}

void SetViewBasis(GLuint Program, const FView& View)
{
    // Passed column by column, so the shader's matrix takes a vector ordered forward, right, up.
    // That is not the GL view space of FView::ToView, where forward is negative Z; the two must
    // not be mixed.
    const float Basis[9] = {float(View.Forward.X), float(View.Forward.Y), float(View.Forward.Z),
                            float(View.Right.X),   float(View.Right.Y),   float(View.Right.Z),
                            float(View.Up.X),      float(View.Up.Y),      float(View.Up.Z)};
    glProgramUniformMatrix3fv(Program, glGetUniformLocation(Program, "u_WorldFromView"), 1, GL_FALSE, Basis);
    glProgramUniform2f(Program, glGetUniformLocation(Program, "u_TanHalfFov"), float(View.TanHalfX), float(View.TanHalfY));
}

// Fills the light block in two rounds: first it sorts the visible lights by kind and sums the sky
// lights, then it assigns slots, directional lights before local ones. Slots that get no light
// stay zero, since the block is value-initialised.
FGatheredLights GatherLights(const std::vector<const AActor*>& Actors, const FView& View)
{
    struct FLocal {
        const ULocalLightComponent* Light;
        double Weight;
    };
    std::vector<FLocal> Locals;
    std::vector<const UDirectionalLightComponent*> Directionals;
    FGatheredLights Out;
    float Ambient[3] = {0, 0, 0};
    for (const AActor* Actor : Actors) {
        for (const auto& Component : Actor->GetComponents()) {
            const auto* Light = dynamic_cast<const ULightComponent*>(Component.get());
            if (!Light) {
                continue;
            }
            // Written as a negated comparison so that an intensity that is not a number is dropped
            // together with zero and negative ones.
            if (!Light->IsVisibleInTree() || !(Light->Intensity > 0)) {
                continue;
            }
            if (dynamic_cast<const USkyLightComponent*>(Light)) {
                for (int I = 0; I < 3; ++I) {
                    // Sky lights use no slot; they add up to one ambient colour. A white one of
                    // intensity 1 adds 0.25 to each channel. The indexing relies on R, G and B
                    // lying next to each other in FLinearColor.
                    Ambient[I] += (&Light->LightColor.R)[I] * Light->Intensity * 0.25f;
                }
            } else if (const auto* Directional = dynamic_cast<const UDirectionalLightComponent*>(Light)) {
                Directionals.push_back(Directional);
            } else if (const auto* Local = dynamic_cast<const ULocalLightComponent*>(Light)) {
                const double Metres = (Local->GetComponentLocation() - View.Origin).Size() / 100.0;
                // Estimates the light's strength at the camera; the added 1 avoids a division by
                // zero when the light sits there. Intensity 100 at 3 m weighs 100 / 10 = 10 and
                // ranks ahead of intensity 1000 at 10 m, which weighs 1000 / 101, about 9.9.
                Locals.push_back({Local, double(Local->Intensity) / (Metres * Metres + 1.0)});
            }
        }
    }
    // The strongest at the camera win when there are more than the shaders take.
    std::stable_sort(Locals.begin(), Locals.end(), [](const FLocal& A, const FLocal& B) { return A.Weight > B.Weight; });
    FLightBlock& B = Out.Block;
    int Count = 0;
    // Writes to the slot at Count without moving on. Count goes up only once the slot's other
    // values are filled in as well.
    auto SetColor = [&](const ULightComponent& Light, float Type) {
        const FLinearColor& C = Light.LightColor;
        // Negative colour channels are cut to 0 so that a light cannot take brightness away.
        B.ColorType[Count][0] = std::max(C.R, 0.f) * Light.Intensity;
        B.ColorType[Count][1] = std::max(C.G, 0.f) * Light.Intensity;
        B.ColorType[Count][2] = std::max(C.B, 0.f) * Light.Intensity;
        B.ColorType[Count][3] = Type;
    };
    // Directional lights come first and are not ranked: 30 of them leave two slots for local
    // lights, and 32 leave none.
    for (const UDirectionalLightComponent* Light : Directionals) {
        if (Count == MaxLights) {
            break;
        }
        const FVector Dir = View.DirectionToView(Light->GetComponentQuat().RotateVector(FVector(1, 0, 0)));
        SetColor(*Light, 2);
        B.Channels[Count][0] = ChannelBits(Light->LightingChannels);
        B.DirCone[Count][0] = float(Dir.X);
        B.DirCone[Count][1] = float(Dir.Y);
        B.DirCone[Count][2] = float(Dir.Z);
        ++Count;
    }
    for (const FLocal& Local : Locals) {
        if (Count == MaxLights) {
            break;
        }
        const ULocalLightComponent& Light = *Local.Light;
        const FTransform World = Light.GetComponentTransform();
        const FVector P = View.ToView(World.GetLocation());
        const FVector Dir = View.DirectionToView(World.GetRotation().RotateVector(FVector(1, 0, 0)));
        B.PosRadius[Count][0] = float(P.X);
        B.PosRadius[Count][1] = float(P.Y);
        B.PosRadius[Count][2] = float(P.Z);
        B.PosRadius[Count][3] = Light.AttenuationRadius;
        B.Channels[Count][0] = ChannelBits(Light.LightingChannels);
        B.DirCone[Count][0] = float(Dir.X);
        B.DirCone[Count][1] = float(Dir.Y);
        B.DirCone[Count][2] = float(Dir.Z);
        if (const auto* Spot = dynamic_cast<const USpotLightComponent*>(&Light)) {
            const double Outer = std::clamp(double(Spot->OuterConeAngle), 0.5, 89.0);
            // The inner angle never exceeds the outer one: outer 40 with inner 60 becomes 40 and
            // 40. Cosines fall as angles grow, so the inner cosine is at least as large as the
            // outer one.
            const double Inner = std::clamp(double(Spot->InnerConeAngle), 0.0, Outer);
            SetColor(Light, 1);
            B.DirCone[Count][3] = float(std::cos(Outer * 3.14159265358979323846 / 180.0));
            B.Inner[Count][0] = float(std::cos(Inner * 3.14159265358979323846 / 180.0));
        } else {
            SetColor(Light, 0);
        }
        ++Count;
    }
    B.Count[0] = Count;
    for (int I = 0; I < 3; ++I) {
        B.Ambient[I] = Ambient[I];
    }
    return Out;
}

void SetMatrix(GLuint Program, GLint Location, const FMatrix44& M)
{
    // A location of -1 means that the program does not use this matrix; leaving early saves the
    // conversion. GL_FALSE tells GL to read the array column by column.
    if (Location >= 0) {
        const auto F = M.ToFloat();
        glProgramUniformMatrix4fv(Program, Location, 1, GL_FALSE, F.data());
    }
}


// Instanced draws from this many instances on leave out those that make no pixel.
constexpr int32_t MinCulledInstances = 64;

// The largest factor by which the 3x3 part of M stretches a length.
double StretchOf(const FMatrix44& M)
{
    // Takes the longest of the three columns. That is exact while the columns are at right angles,
    // as in a rotation times a scale: a scale of (2, 1, 1) gives 2 whatever the rotation.
    double Largest = 0;
    for (int Col = 0; Col < 3; ++Col) {
        Largest = std::max(Largest, std::sqrt(M.At(0, Col) * M.At(0, Col) + M.At(1, Col) * M.At(1, Col) + M.At(2, Col) * M.At(2, Col)));
    }
    return Largest;
}

// How far a vertex program may move a vertex of a mesh of the given reach away from where its
// instance puts it, in world units: 0 for plain meshes, the wind's and the nod's largest sway
// for plants (Plant.vert: the offset grows with the square of the height in metres); none known
// (no culling) for any other program.
std::optional<double> OffsetBound(const FProgram& P, double Reach, const Engine::TCaseMap<float>& Values)
{
    if (Engine::EqualsIgnoreCase(P.Vertex, "Mesh.vert")) {
        return 0.0;
    }
    if (!Engine::EqualsIgnoreCase(P.Vertex, "Plant.vert")) {
        return std::nullopt;
    }
    // A parameter that the program does not have counts as 0. The sign is dropped because the
    // bound must hold for movement in either direction.
    const auto Value = [&](const char* Name) {
        const auto It = Values.find(Name);
        return It == Values.end() ? 0.0 : std::fabs(double(It->second));
    };
    const double Height = Reach / 100.0;
    // Has to stay at least as large as what Plant.vert can do, or plants would vanish at the
    // picture's edge while still partly in view. For a reach of 200 units (2 m) with Sway 5, Wind
    // 1, Gust 0.5, WindDirXY 1 and Nod 1 it is 5 * 4 * (1.5 + 0.3) = 36 units.
    const double Bound = Value("Sway") * Height * Height * ((Value("Wind") + Value("Gust")) * Value("WindDirXY") + 0.3 * Value("Nod"));
    // An infinite or undefined bound counts as unknown, which turns culling off for the draw.
    return std::isfinite(Bound) ? std::optional<double>(Bound) : std::nullopt;
}

// Fills Gpu.Visible with the records, in their order, that can show a pixel: a bounding sphere
// (the mesh's reach times the instance's scale, plus the offset bound) not wholly outside one
// of the view's four side planes, and an origin not past the end of the cull distance (the
// vertex program shrinks such an instance to a point). Visible[..*FirstMirrored] are the
// records before MirroredStart.
void CullInstances(FInstancesGpu& Gpu, const FMatrix44& ViewFromComponent, const FMatrix44& WorldFromComponent,
                   const FMatrix44& ClipFromView, const FVector& Camera, double Reach, double Offset, float CullEnd,
                   int32_t& FirstMirrored)
{
    // The side planes come straight from the projection: a point is inside when clip W + X, W - X,
    // W + Y and W - Y are all at least 0. Near and far are not tested, so an instance can only be
    // kept too often by that, not dropped.
    double Planes[4][4];
    for (int I = 0; I < 4; ++I) {
        const int Row = I / 2;
        const double Sign = I % 2 ? -1.0 : 1.0;
        double Length = 0;
        for (int Col = 0; Col < 4; ++Col) {
            Planes[I][Col] = ClipFromView.At(3, Col) + Sign * ClipFromView.At(Row, Col);
            // Only the first three values form the plane's normal. Dividing by their length turns
            // the plane equation into a distance in view units, which can be compared with a
            // radius.
            Length += Col < 3 ? Planes[I][Col] * Planes[I][Col] : 0.0;
        }
        Length = std::sqrt(Length);
        for (int Col = 0; Col < 4; ++Col) {
            // A plane without a normal becomes (0, 0, 0, 1), whose distance is 1 everywhere, so it
            // rejects nothing.
            Planes[I][Col] = Length > 0 ? Planes[I][Col] / Length : (Col == 3 ? 1.0 : 0.0);
        }
    }
    const double Stretch = StretchOf(ViewFromComponent);
    // A little more than the bound: the vertex program works in single precision.
    const double Margin = Offset * 1.01 + 1.0;
    // Slightly beyond the real cull distance for the same rounding reason: an end of 10000 culls
    // from 10011. Zero means that there is no distance limit.
    const double CullBeyond = CullEnd > 0 ? double(CullEnd) * 1.001 + 1.0 : 0.0;
    const auto Transform = [](const FMatrix44& M, const FVector& P) {
        return FVector(M.At(0, 0) * P.X + M.At(0, 1) * P.Y + M.At(0, 2) * P.Z + M.At(0, 3),
                       M.At(1, 0) * P.X + M.At(1, 1) * P.Y + M.At(1, 2) * P.Z + M.At(1, 3),
                       M.At(2, 0) * P.X + M.At(2, 1) * P.Y + M.At(2, 2) * P.Z + M.At(2, 3));
    };
    Gpu.Visible.clear();
    // Marks that the first mirrored record has not been reached yet.
    FirstMirrored = -1;
    for (int32_t K = 0; K < Gpu.Count; ++K) {
        // Noted before the record is tested, so it holds even if that very record is culled. With
        // six records, MirroredStart 4 and records 1, 3 and 4 culled, Visible is {0, 2, 5} and
        // FirstMirrored is 2: two normal ones, then one mirrored.
        if (K == Gpu.MirroredStart) {
            FirstMirrored = int32_t(Gpu.Visible.size());
        }
        const FVector& Origin = Gpu.Centers[size_t(K)];
        if (CullBeyond > 0 && (Transform(WorldFromComponent, Origin) - Camera).SizeSquared() > CullBeyond * CullBeyond) {
            continue;
        }
        const FVector C = Transform(ViewFromComponent, Origin);
        // A mesh with a reach of 50, an instance scale of 2, no stretch and no offset gives 50 * 2
        // + 1 = 101 units.
        const double Radius = Reach * Gpu.Scales[size_t(K)] * Stretch + Margin;
        bool bOutside = false;   // a radius that is no number keeps the instance
        for (int I = 0; I < 4 && !bOutside; ++I) {
            bOutside = Planes[I][0] * C.X + Planes[I][1] * C.Y + Planes[I][2] * C.Z + Planes[I][3] < -Radius;
        }
        if (!bOutside) {
            Gpu.Visible.push_back(uint32_t(K));
        }
    }
    // The loop did not meet MirroredStart, which is the case when there are no mirrored records;
    // all the visible ones then belong to the first group.
    if (FirstMirrored < 0) {
        FirstMirrored = int32_t(Gpu.Visible.size());
    }
}

} // namespace

// ---- creation ----------------------------------------------------------------------------------

FRenderer::FRenderer() : Impl(std::make_unique<FImpl>()) {}

FRenderer::~FRenderer()
{
    // Uninstalls only while this renderer is still the active one, so destroying an older renderer
    // does not unhook one installed after it. The capture handler holds a pointer to this object
    // and must be gone before the object is.
    if (ActiveRenderer() == Impl.get()) {
        SetActiveRenderer(nullptr);
        USceneCaptureComponent2D::SetCaptureHandler(nullptr);
        Engine::RenderTargets::SetBackend({});
    }
}

std::unique_ptr<FRenderer> FRenderer::Create(std::string& Error, const std::filesystem::path& ShaderDir)
{
    // OpenGL ES is refused too. The direct state access calls below, such as glCreateTextures and
    // glNamedBufferData, are core from 4.5 on.
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 45) {
        Error = "the renderer needs a current OpenGL 4.5 context";
        return nullptr;
    }
    const std::filesystem::path Folder = ShaderDir.empty() ? Engine::Paths::ContentDir() / "Shaders" : ShaderDir;
    auto Renderer = std::unique_ptr<FRenderer>(new FRenderer());
    FImpl& R = *Renderer->Impl;
    // The library is read first because Compile and the search for the default material work from
    // it. Both put their reason into Error, which then gets a common prefix.
    if (!ReadMaterialLibrary(Folder / "Materials.json", R.Library, Error) || !R.Compile(Folder, Error)) {
        Error = "Shaders not ready: " + Error;
        return nullptr;
    }
    // The default material counts only if its program was found. RenderCapture falls back on it
    // without a further check and dereferences its program, so creation fails when there is none.
    for (const FMaterialEntry& Entry : R.Library.Materials) {
        if (Engine::EqualsIgnoreCase(Entry.Path, R.Library.DefaultMaterial) && R.FindProgram(Entry.Desc.Program)) {
            R.DefaultMaterial = std::make_shared<UShaderMaterial>(Entry.Path, Entry.Desc);
        }
    }
    if (!R.DefaultMaterial) {
        Error = "the material library names no usable \"DefaultMaterial\"";
        return nullptr;
    }
    // The largest picture the Parts use is 4096 x 2048; the GL limit or 8192 caps a side, so a
    // damaged setting cannot ask for gigabytes.
    GLint MaxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &MaxSize);
    R.MaxTextureSize = std::min<int32_t>(MaxSize, UTextureRenderTarget2D::MaxSide);
    R.Transfer = std::make_shared<FPixelTransfer>();
    // The core profile refuses to draw without a vertex array, even for the full-screen triangles
    // that have no vertex data. This empty one is bound for those passes.
    glCreateVertexArrays(1, &R.EmptyVao);
    // Bound for texture parameters that have no usable texture, so a shader reads 1 in all four
    // channels instead of whatever was on that unit before.
    glCreateTextures(GL_TEXTURE_2D, 1, &R.WhiteTexture);
    glTextureStorage2D(R.WhiteTexture, 1, GL_RGBA8, 1, 1);
    const uint8_t White[4] = {255, 255, 255, 255};
    glTextureSubImage2D(R.WhiteTexture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, White);
    glCreateBuffers(1, &R.LightBuffer);
    // Reserves the full size once; each capture then replaces only the contents with
    // glNamedBufferSubData.
    glNamedBufferData(R.LightBuffer, sizeof(FLightBlock), nullptr, GL_DYNAMIC_DRAW);
    // One instance record (see Mesh.vert): identity position and normal rows, brightness 1.
    const float Identity[28] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
    // Serves as the record of plain mesh components, so they run through the same instanced vertex
    // programs. It is also bound where the order list goes while no order is in use.
    glCreateBuffers(1, &R.IdentityInstance);
    glNamedBufferData(R.IdentityInstance, sizeof(Identity), Identity, GL_STATIC_DRAW);
    // For render targets and screen passes: sampling at the border must not bring in pixels from
    // the opposite edge. LinearRepeat below is for ordinary textures that tile and have mip
    // levels.
    glCreateSamplers(1, &R.LinearClamp);
    glSamplerParameteri(R.LinearClamp, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(R.LinearClamp, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(R.LinearClamp, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(R.LinearClamp, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glCreateSamplers(1, &R.LinearRepeat);
    glSamplerParameteri(R.LinearRepeat, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(R.LinearRepeat, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(R.LinearRepeat, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(R.LinearRepeat, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // GL keeps an error until it is asked for, so one check here covers all the calls above. It
    // also reports an error left over from before Create.
    if (const GLenum Err = glGetError(); Err != GL_NO_ERROR) {
        Error = Engine::Format("GL error 0x%x while setting up the renderer", unsigned(Err));
        return nullptr;
    }
    return Renderer;
}

void FRenderer::Install()
{
    // Everything installed here points into this object: the active Impl and the handler's
    // captured pointer. The destructor undoes all three registrations together.
    SetActiveRenderer(Impl.get());
    USceneCaptureComponent2D::SetCaptureHandler(
        [this](USceneCaptureComponent2D& Capture) { return RenderCapture(Capture); });
    Engine::RenderTargets::SetBackend({
        .EnsureResource = [](const std::shared_ptr<UTextureRenderTarget2D>& Target) {
            // Passes false so that making sure of the storage does not clear a picture already in
            // the target.
            return Engine::Render::UpdateResourceImmediate(Target, false);
        },
        .StartSrgb8Read = &Engine::Render::StartSrgb8Read,
        .WritePixels = &Engine::Render::WritePixels,
        .MaxSide = Impl->MaxTextureSize,
    });
}

bool FRenderer::RenderCapture(USceneCaptureComponent2D& Capture)
{
    return Impl->RenderCapture(Capture, Settings);
}

const FRenderStats& FRenderer::GetLastStats() const
{
    return Impl->Stats;
}

// ---- the capture -------------------------------------------------------------------------------

bool FRenderer::FImpl::RenderCapture(USceneCaptureComponent2D& Capture, const FRenderSettings& Settings)
{
    // Runs first because queued commands may change targets or textures that this capture is about
    // to use.
    RunRenderCommands();
    FTextureGpu* Target = EnsureTarget(Capture.TextureTarget);
    if (!Target) {
        return false;
    }
    // Reset only once there is a target, so a refused capture leaves the counters of the one
    // before it.
    Stats = {};
    ++CaptureSerial;
    // One capture in 256 pays for the sweep. It comes before the draw items take pointers from
    // EnsureMesh and EnsureInstances.
    if (CaptureSerial % 256 == 0) {
        CollectGarbage();
    }
    // Width and height come from the GPU storage, and the scratch targets, the projection and the
    // viewports all follow them.
    const int32_t W = Target->SizeX, H = Target->SizeY;
    const FScratch& Scratch = EnsureScratch(W, H);
    const FView View = MakeView(Capture, W, H);

    std::vector<const AActor*> LightActors;
    std::vector<const UPrimitiveComponent*> Primitives;
    GatherScene(Capture, LightActors, Primitives);
    const FGatheredLights Lights = GatherLights(LightActors, View);
    const FEnvironment Env = GatherEnvironment(LightActors, Capture);
    Stats.LightsUsed = Lights.Block.Count[0];
    glNamedBufferSubData(LightBuffer, 0, sizeof(FLightBlock), &Lights.Block);

    // What to draw.
    std::vector<FDrawItem> Opaque, Translucent;
    for (const UPrimitiveComponent* Primitive : Primitives) {
        const auto* MeshComponent = dynamic_cast<const UStaticMeshComponent*>(Primitive);
        if (!MeshComponent || !MeshComponent->IsVisibleInTree()) {
            continue;
        }
        const auto* Instanced = dynamic_cast<const UInstancedStaticMeshComponent*>(MeshComponent);
        // An instanced component without instances has nothing to show, so it is skipped before
        // its mesh or instance data is uploaded.
        if (Instanced && Instanced->GetInstanceCount() == 0) {
            continue;
        }
        FDrawItem Item;
        Item.Component = MeshComponent;
        const std::shared_ptr<UStaticMesh> Mesh = MeshComponent->GetStaticMesh();
        Item.Mesh = EnsureMesh(Mesh);
        if (!Item.Mesh) {
            continue;
        }
        if (Instanced) {
            Item.Instances = EnsureInstances(*Instanced);
        }
        const FTransform World = MeshComponent->GetComponentTransform();
        Item.WorldFromComponent = MatrixOf(World);
        // Computed in double precision and only later turned into floats, so in a large world the
        // big camera and object positions cancel out before precision is lost.
        Item.ViewFromComponent = View.ViewFromWorld * Item.WorldFromComponent;
        Item.ComponentDeterminant = ScaleDeterminant(World.GetScale3D());
        Item.Distance = (World.TransformPosition(Item.Mesh->BoundsCenter) - View.Origin).Size();
        Item.LightingChannels = ChannelBits(MeshComponent->LightingChannels);
        // One draw per section, with the component's material on its slot, else the mesh's own.
        for (const FMeshGpu::FSection& Section : Item.Mesh->Sections) {
            std::shared_ptr<UMaterialInterface> Material = MeshComponent->GetMaterial(Section.MaterialSlot);
            if (!Material && size_t(Section.MaterialSlot) < Mesh->StaticMaterials.size()) {
                Material = Mesh->StaticMaterials[size_t(Section.MaterialSlot)].Material;
            }
            const UShaderMaterial* Base = Material ? dynamic_cast<const UShaderMaterial*>(Material->GetBaseMaterial()) : nullptr;
            // A missing material, one not backed by a shader, one of another domain or one whose
            // program is unknown all end up with the default material, so the section still shows.
            if (!Base || Base->GetDesc().Domain != EMaterialDomain::Surface || !FindProgram(Base->GetDesc().Program)) {
                Material = DefaultMaterial;
                Base = static_cast<const UShaderMaterial*>(DefaultMaterial.get());
            }
            // Copies what the whole component has in common; only material, program and index
            // range differ between its sections.
            FDrawItem Part = Item;
            Part.Material = Material.get();
            Part.Base = Base;
            Part.Program = FindProgram(Base->GetDesc().Program);
            Part.FirstIndex = Section.FirstIndex;
            Part.IndexCount = Section.IndexCount;
            (Part.Program->Blend == EBlendMode::Translucent ? Translucent : Opaque).push_back(Part);
        }
    }
    // Groups draws that share a program, so the draw below sets camera values once per group. The
    // order of the addresses has no meaning; the depth test makes the order of opaque draws
    // irrelevant to what ends up in front.
    std::stable_sort(Opaque.begin(), Opaque.end(), [](const FDrawItem& A, const FDrawItem& B) { return A.Program < B.Program; });
    std::stable_sort(Translucent.begin(), Translucent.end(),
                     [](const FDrawItem& A, const FDrawItem& B) { return A.Distance > B.Distance; });

    GLint OldViewport[4];
    glGetIntegerv(GL_VIEWPORT, OldViewport);
    // Takes clip depth from 0 to 1 as it is. With GL's usual -1 to 1 range, the reversed depth
    // would be squeezed into the upper half, and the precision it gains far away would be lost.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glBindFramebuffer(GL_FRAMEBUFFER, Scratch.SceneFbo);
    glViewport(0, 0, W, H);
    // Scissor and write masks also limit clears, so leftovers from an earlier pass have to be
    // undone before the clear below.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The background is transparent black.
    const float Clear[4] = {0, 0, 0, 0};
    glClearNamedFramebufferfv(Scratch.SceneFbo, GL_COLOR, 0, Clear);
    // Depth is reversed, so the clear value 0 stands for infinitely far away and GL_GREATER lets
    // nearer surfaces through.
    glClearNamedFramebufferfi(Scratch.SceneFbo, GL_DEPTH_STENCIL, 0, 0.0f, 0);
    glBindVertexArray(EmptyVao);
    if (Env.bSky) {
        // With the depth test off GL writes no depth either: the sky fills the picture but its
        // depth stays 0, so geometry drawn afterwards covers it.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        const GLuint S = SkyProgram;
        glUseProgram(S);
        SetViewBasis(S, View);
        auto Vec3 = [S](const char* Name, const FVector& V) {
            glProgramUniform3f(S, glGetUniformLocation(S, Name), float(V.X), float(V.Y), float(V.Z));
        };
        Vec3("u_SunDir", Env.SunDir);
        Vec3("u_MoonDir", Env.MoonDir);
        glProgramUniform1f(S, glGetUniformLocation(S, "u_SunLight"), Env.SunLight);
        glProgramUniform1f(S, glGetUniformLocation(S, "u_MoonLight"), Env.MoonLight);
        const FLinearColor& Sun = Env.SunColor;
        glProgramUniform3f(S, glGetUniformLocation(S, "u_SunColor"), Finite(Sun.R, 0, 100), Finite(Sun.G, 0, 100), Finite(Sun.B, 0, 100));
        const FLinearColor& F = Env.SkyFactor;
        glProgramUniform3f(S, glGetUniformLocation(S, "u_SkyFactor"), Finite(F.R, 0, 100), Finite(F.G, 0, 100), Finite(F.B, 0, 100));
        glProgramUniform3f(S, glGetUniformLocation(S, "u_Cloud"), Env.CloudCoverage, Env.Cloud ? Env.CloudDensity : 0.f,
                           Env.Cloud ? Finite(Env.Cloud->LayerBottomAltitude, 0.f, 100.f) : 0.f);
        glProgramUniform1i(S, glGetUniformLocation(S, "u_Fog"), Env.Fog ? 1 : 0);
        if (Env.Fog) {
            SetFogUniforms(S, Env, View);
        }
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, LightBuffer);

    // The program whose camera uniforms were set last. Anything that binds another program in
    // between has to reset it to null, as the fog pass does.
    const FProgram* Bound = nullptr;
    auto Draw = [&](FDrawItem& Item, bool bSorted) {
        const FProgram& P = *Item.Program;
        if (Bound != &P) {
            glUseProgram(P.Id);
            SetMatrix(P.Id, P.ClipFromView, View.ClipFromView);
            SetMatrix(P.Id, P.ViewFromWorld, View.ViewFromWorld);
            glProgramUniform3f(P.Id, P.CameraPos, float(View.Origin.X), float(View.Origin.Y), float(View.Origin.Z));
            Bound = &P;
        }
        // Uniforms belong to the program and outlast a draw, so whatever differs between items is
        // set again for each one, including values that go back to 0.
        SetMatrix(P.Id, P.ViewFromComponent, Item.ViewFromComponent);
        SetMatrix(P.Id, P.WorldFromComponent, Item.WorldFromComponent);
        if (P.LightingChannels >= 0) {
            glProgramUniform1i(P.Id, P.LightingChannels, Item.LightingChannels);
        }
        if (P.ViewNormalFromComponent >= 0) {
            const FMatrix44 N = NormalMatrixOf(Item.ViewFromComponent);
            // Written column by column, as glProgramUniformMatrix3fv expects with GL_FALSE.
            const float N3[9] = {float(N.At(0, 0)), float(N.At(1, 0)), float(N.At(2, 0)), float(N.At(0, 1)), float(N.At(1, 1)),
                                 float(N.At(2, 1)), float(N.At(0, 2)), float(N.At(1, 2)), float(N.At(2, 2))};
            glProgramUniformMatrix3fv(P.Id, P.ViewNormalFromComponent, 1, GL_FALSE, N3);
        }
        // Instanced layers fade out by their cull distances; offsets stop at their WPO distance.
        float CullStart = 0, CullEnd = 0;
        if (const auto* Instanced = dynamic_cast<const UInstancedStaticMeshComponent*>(Item.Component);
            Instanced && Instanced->InstanceEndCullDistance > 0) {
            CullEnd = float(Instanced->InstanceEndCullDistance);
            // The start never lies beyond the end: a start of 8000 with an end of 5000 becomes
            // 5000. Without an end distance both stay 0.
            CullStart = std::clamp(float(Instanced->InstanceStartCullDistance), 0.f, CullEnd);
        }
        glProgramUniform2f(P.Id, P.CullDistance, CullStart, CullEnd);
        glProgramUniform1f(P.Id, P.WpoDisableDistance, float(std::max(Item.Component->WorldPositionOffsetDisableDistance, 0)));
        // Material parameters: the instance's value, else the material's default, else the
        // value of the material's parameter collection.
        // Only a large opaque instanced draw may be culled; only it gathers the values the vertex
        // program moves vertices by.
        const int32_t Count = Item.Instances ? Item.Instances->Count : 1;
        // Sorted draws are left out because sorting and culling both put their index list at
        // storage binding 1. Below MinCulledInstances the whole set is drawn without testing.
        const bool bMayCull = !bSorted && Item.Instances && Count >= MinCulledInstances;
        Engine::TCaseMap<float> Offsets;
        const auto* Dynamic = dynamic_cast<const UMaterialInstanceDynamic*>(Item.Material);
        const UShaderMaterial::FDesc& Desc = Item.Base->GetDesc();
        std::shared_ptr<UMaterialParameterCollection> Collection;
        if (!Desc.Collection.empty()) {
            Collection = std::dynamic_pointer_cast<UMaterialParameterCollection>(Engine::Assets::Find(Desc.Collection));
        }
        for (const FUniformParam& Param : P.Params) {
            if (Param.Kind == FUniformParam::EKind::Scalar) {
                float V = 0;
                if (!Dynamic || !Dynamic->GetScalarParameterValue(Param.Name, V)) {
                    auto It = Desc.Scalars.find(Param.Name);
                    if (It != Desc.Scalars.end()) {
                        V = It->second;
                    } else if (!Collection || !Collection->GetScalarParameterValue(Param.Name, V)) {
                        V = 0.f;
                    }
                }
                // Set even when no source had a value, since the program would otherwise keep the
                // number of the material drawn before.
                glProgramUniform1f(P.Id, Param.Location, V);
                if (bMayCull) {
                    Offsets[Param.Name] = V;
                }
            } else if (Param.Kind == FUniformParam::EKind::Vector) {
                FLinearColor V(0, 0, 0, 0);
                if (!Dynamic || !Dynamic->GetVectorParameterValue(Param.Name, V)) {
                    auto It = Desc.Vectors.find(Param.Name);
                    if (It != Desc.Vectors.end()) {
                        V = It->second;
                    } else if (!Collection || !Collection->GetVectorParameterValue(Param.Name, V)) {
                        V = FLinearColor(0, 0, 0, 0);
                    }
                }
                if (bMayCull) {
                    // Stores the length of the first two components under the name plus "XY", the
                    // key under which OffsetBound looks up the wind direction: WindDir = (3, 4, 0)
                    // becomes WindDirXY = 5.
                    Offsets[Param.Name + "XY"] = std::sqrt(V.R * V.R + V.G * V.G);
                }
                if (Param.bVec3) {
                    glProgramUniform3f(P.Id, Param.Location, V.R, V.G, V.B);
                } else {
                    glProgramUniform4f(P.Id, Param.Location, V.R, V.G, V.B, V.A);
                }
            } else {
                std::shared_ptr<UTexture> Texture;
                const FTextureGpu* Gpu = nullptr;
                // A material that refers to the very target being captured gets the white texture
                // instead of its own picture.
                if (Dynamic && Dynamic->GetTextureParameterValue(Param.Name, Texture) && Texture.get() != Capture.TextureTarget.get()) {
                    Gpu = EnsureTexture(Texture);
                }
                glBindTextureUnit(GLuint(Param.Unit), Gpu ? Gpu->Texture : WhiteTexture);
                glBindSampler(GLuint(Param.Unit), Gpu && Gpu->Framebuffer ? LinearClamp : LinearRepeat);
            }
        }
        glBindVertexArray(Item.Mesh->Vao);
        // GL wants a byte offset into the bound index buffer: FirstIndex 300 is byte 1200.
        const void* Indices = reinterpret_cast<const void*>(uintptr_t(Item.FirstIndex) * sizeof(uint32_t));
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, Item.Instances ? Item.Instances->Buffer : IdentityInstance);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, IdentityInstance);
        // Back to plain order for this draw, because an earlier draw with the same program may
        // have left an order list or an offset switched on.
        glProgramUniform1i(P.Id, P.UseOrder, 0);
        glProgramUniform1i(P.Id, P.InstanceOffset, 0);
        // Counts the instances submitted for this section before culling, so a component with two
        // sections adds its count twice, and culled instances are included.
        Stats.InstancesDrawn += Count;
        if (bSorted && Item.Instances && Count > 1) {
            // Back to front within the component.
            FInstancesGpu& Gpu = *Item.Instances;
            std::vector<float> Depth(static_cast<size_t>(Count));
            const FMatrix44& M = Item.ViewFromComponent;
            for (int32_t I = 0; I < Count; ++I) {
                const FVector& C = Gpu.Centers[size_t(I)];
                Depth[size_t(I)] = float(M.At(2, 0) * C.X + M.At(2, 1) * C.Y + M.At(2, 2) * C.Z + M.At(2, 3));
            }
            Gpu.Order.resize(size_t(Count));
            std::iota(Gpu.Order.begin(), Gpu.Order.end(), 0u);
            // View Z is negative in front of the camera, so ascending order is farthest first:
            // -500 comes before -100. Equal depths keep their stored order, which avoids flicker
            // between captures.
            std::stable_sort(Gpu.Order.begin(), Gpu.Order.end(), [&](uint32_t A, uint32_t B) { return Depth[A] < Depth[B]; });
            UploadOrder(Gpu);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, Gpu.OrderBuffer);
            glProgramUniform1i(P.Id, P.UseOrder, 1);
        }
        int32_t Mirrored = Item.Instances ? Item.Instances->MirroredStart : 1;
        int32_t Drawn = Count;
        // Sprites face the camera whatever their instance: only the others are culled.
        const auto Facing = Offsets.find("FaceCamera");
        const std::optional<double> Offset = bMayCull ? OffsetBound(P, Item.Mesh->Reach, Offsets) : std::nullopt;
        // Culling goes ahead only with a known offset bound; a program that OffsetBound does not
        // recognise draws all its instances.
        if (bMayCull && Offset && (Facing == Offsets.end() || !(Facing->second > 0.5f))) {
            FInstancesGpu& Gpu = *Item.Instances;
            CullInstances(Gpu, Item.ViewFromComponent, Item.WorldFromComponent, View.ClipFromView, View.Origin, Item.Mesh->Reach,
                          *Offset, CullEnd, Mirrored);
            Drawn = int32_t(Gpu.Visible.size());
            if (Drawn == 0) {
                // Leaving here is fine for the next item, which sets its own vertex array, buffers
                // and per-draw uniforms.
                return;
            }
            UploadVisible(Gpu);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, Gpu.VisibleBuffer);
            glProgramUniform1i(P.Id, P.UseOrder, 1);
        }
        if (P.bTwoSided) {
            glDisable(GL_CULL_FACE);
            // With face culling off the winding does not decide what is visible, so one call
            // covers normal and mirrored instances.
            glDrawElementsInstanced(GL_TRIANGLES, Item.IndexCount, GL_UNSIGNED_INT, Indices, Drawn);
            ++Stats.DrawCalls;
            return;
        }
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Mirrored instances are stored last and drawn with the other winding.
        if (Mirrored > 0) {
            glFrontFace(FrontFaceFor(Item.ComponentDeterminant));
            glDrawElementsInstanced(GL_TRIANGLES, Item.IndexCount, GL_UNSIGNED_INT, Indices, Mirrored);
            ++Stats.DrawCalls;
        }
        if (Drawn > Mirrored) {
            glFrontFace(FrontFaceFor(-Item.ComponentDeterminant));
            // The instance number starts at 0 again in each draw call, so the shader has to add
            // where the second group begins. With 100 drawn and Mirrored at 80, the first call
            // draws 80 instances and this one 20, from position 80 on.
            glProgramUniform1i(P.Id, P.InstanceOffset, Mirrored);
            glDrawElementsInstanced(GL_TRIANGLES, Item.IndexCount, GL_UNSIGNED_INT, Indices, Drawn - Mirrored);
            ++Stats.DrawCalls;
        }
    };

    for (FDrawItem& Item : Opaque) {
        Draw(Item, false);
    }
    if (Env.Fog && !Opaque.empty()) {
        // Over the opaque geometry; the sky fogged itself and translucency stays clear.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        // The pass reads the scene's depth as a texture, which must not be attached to the
        // framebuffer being drawn to at the same time; this framebuffer has the colour alone.
        glBindFramebuffer(GL_FRAMEBUFFER, Scratch.ColorOnlyFbo);
        glBindVertexArray(EmptyVao);
        glUseProgram(FogProgram);
        // The fog program is now bound, so the next draw must bind its own again even if it is the
        // same as before the fog.
        Bound = nullptr;
        SetViewBasis(FogProgram, View);
        SetFogUniforms(FogProgram, Env, View);
        glProgramUniform1f(FogProgram, glGetUniformLocation(FogProgram, "u_NearPlane"), float(NearPlane));
        glProgramUniform1i(FogProgram, glGetUniformLocation(FogProgram, "u_Depth"), 0);
        glBindTextureUnit(0, Scratch.SceneDepth);
        glBindSampler(0, LinearClamp);
        glEnable(GL_BLEND);
        // Colour is mixed by the fog's opacity, while the factors zero and one leave the stored
        // alpha alone: geometry keeps its coverage of 1 and an empty background stays at 0.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisable(GL_BLEND);
        glBindSampler(0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, Scratch.SceneFbo);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    }
    if (!Translucent.empty()) {
        glEnable(GL_BLEND);
        // Alpha builds up as coverage: one layer of 0.5 over the empty background gives 0.5, a
        // second gives 0.5 + 0.5 * 0.5 = 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Translucent surfaces are still hidden by opaque ones in front of them but do not write
        // depth, so they cannot cut out other translucent surfaces.
        glDepthMask(GL_FALSE);
        for (FDrawItem& Item : Translucent) {
            Draw(Item, true);
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LESS);
    glBindVertexArray(EmptyVao);

    // Post: what the capture source and the switches ask for.
    int32_t Source = 0;
    // The numbers are the codes that the composite shader gets as u_Source, so the two have to
    // change together.
    switch (Capture.CaptureSource) {
    case ESceneCaptureSource::SCS_FinalToneCurveHDR: Source = 0; break;
    case ESceneCaptureSource::SCS_FinalColorLDR: Source = 1; break;
    case ESceneCaptureSource::SCS_SceneColorHDR: Source = 2; break;
    case ESceneCaptureSource::SCS_FinalColorHDR: Source = 3; break;
    }
    const FPostProcessSettings& Post = Capture.PostProcessSettings;
    const bool bPost = Settings.bPostProcessing && Capture.GetShowFlag("PostProcessing");
    if (!bPost) {
        // Without post-processing the capture source no longer matters: plain scene colour is
        // output, and the test for Source 2 below turns bloom off as well.
        Source = 2;
    }
    const double Bias = Post.Get("AutoExposureBias").value_or(0.0);
    // The bias counts in stops: 1 doubles the brightness, -2 gives a quarter, and the clamp keeps
    // the factor between 2^-15 and 2^15.
    const float Exposure = float(std::exp2(std::clamp(std::isfinite(Bias) ? Bias : 0.0, -15.0, 15.0)));
    const double BloomSetting = Post.Get("BloomIntensity").value_or(0.675);
    float BloomIntensity = float(std::isfinite(BloomSetting) ? std::clamp(BloomSetting, 0.0, 8.0) : 0.0) * BloomScale;
    if (Source == 2 || !Settings.bBloom || !Capture.GetShowFlag("Bloom")) {
        BloomIntensity = 0;
    }
    if (BloomIntensity > 0) {
        glBindSampler(0, LinearClamp);
        // Bloom works at its own size. The composite sets the viewport back to the full picture.
        glViewport(0, 0, Scratch.BloomX, Scratch.BloomY);
        glUseProgram(PrefilterProgram);
        glBindTextureUnit(0, Scratch.SceneColor);
        glUniform1i(glGetUniformLocation(PrefilterProgram, "u_Scene"), 0);
        glUniform1f(glGetUniformLocation(PrefilterProgram, "u_Exposure"), Exposure);
        glUniform1f(glGetUniformLocation(PrefilterProgram, "u_Threshold"), BloomThreshold);
        glBindFramebuffer(GL_FRAMEBUFFER, Scratch.BloomFbo[0]);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glUseProgram(BlurProgram);
        glUniform1i(glGetUniformLocation(BlurProgram, "u_Source"), 0);
        const GLint Direction = glGetUniformLocation(BlurProgram, "u_Direction");
        // Each round blurs sideways from texture 0 into 1, then vertically from 1 back into 0, so
        // a texture is never read while it is written, and the result lands in Bloom[0], where the
        // composite expects it. The second round doubles the step.
        for (float Radius : {1.f, 2.f}) {
            glBindTextureUnit(0, Scratch.Bloom[0]);
            glBindFramebuffer(GL_FRAMEBUFFER, Scratch.BloomFbo[1]);
            glUniform2f(Direction, Radius, 0);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glBindTextureUnit(0, Scratch.Bloom[1]);
            glBindFramebuffer(GL_FRAMEBUFFER, Scratch.BloomFbo[0]);
            glUniform2f(Direction, 0, Radius);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    }

    // The alpha mattes of the post-process blendables, in order.
    int32_t Mattes[4] = {0, 0, 0, 0};
    float Weights[4] = {0, 0, 0, 0};
    int32_t MatteCount = 0;
    for (const FWeightedBlendable& Blendable : Post.WeightedBlendables) {
        const UShaderMaterial* Base =
            Blendable.Object ? dynamic_cast<const UShaderMaterial*>(Blendable.Object->GetBaseMaterial()) : nullptr;
        // Skipped blendables take no slot. Four mattes fit the shader's arrays; further ones are
        // ignored. The negated comparison also drops a weight that is not a number.
        if (!Base || Base->GetDesc().Domain != EMaterialDomain::PostProcess || Base->GetDesc().AlphaMatte == ECaptureAlphaMatte::None
            || MatteCount == 4 || !(Blendable.Weight > 0)) {
            continue;
        }
        // The enum's numeric value goes to the shader, so reordering ECaptureAlphaMatte would
        // change which matte is applied.
        Mattes[MatteCount] = int32_t(Base->GetDesc().AlphaMatte);
        // The blendable's weight is scaled by the capture's blend weight: 0.5 with 0.8 gives 0.4.
        // The result is kept within 0 to 1.
        Weights[MatteCount] = std::clamp(Blendable.Weight * Capture.PostProcessBlendWeight, 0.f, 1.f);
        ++MatteCount;
    }

    glBindFramebuffer(GL_FRAMEBUFFER, Target->Framebuffer);
    glViewport(0, 0, W, H);
    glUseProgram(CompositeProgram);
    glBindTextureUnit(0, Scratch.SceneColor);
    glBindSampler(0, LinearClamp);
    glBindTextureUnit(1, Scratch.Bloom[0]);
    glBindSampler(1, LinearClamp);
    glUniform1i(glGetUniformLocation(CompositeProgram, "u_Scene"), 0);
    glUniform1i(glGetUniformLocation(CompositeProgram, "u_Bloom"), 1);
    glUniform1f(glGetUniformLocation(CompositeProgram, "u_Exposure"), Exposure);
    glUniform1f(glGetUniformLocation(CompositeProgram, "u_BloomIntensity"), BloomIntensity);
    glUniform1i(glGetUniformLocation(CompositeProgram, "u_Source"), Source);
    glUniform1i(glGetUniformLocation(CompositeProgram, "u_MatteCount"), MatteCount);
    glUniform1iv(glGetUniformLocation(CompositeProgram, "u_Matte"), 4, Mattes);
    glUniform1fv(glGetUniformLocation(CompositeProgram, "u_MatteWeight"), 4, Weights);
    // Has to come before the draw, so that the same pass can produce the bytes for a later read
    // along with the picture. The matching detach follows the draw and is told whether the attach
    // took place.
    const bool bBytes = AttachCaptureBytes(*this, *Capture.TextureTarget, *Target);
    Stats.bSharedBytes = bBytes;
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++Stats.DrawCalls;
    // Raised for each new picture, and before the detach, which receives the target with its new
    // number.
    ++Target->Contents;
    DetachCaptureBytes(*this, *Capture.TextureTarget, *Target, bBytes);

    // Leave the state as a UI pass expects it.
    glBindSampler(0, 0);
    glBindSampler(1, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    // Back to GL's default depth range, matching the default GL_LESS set after the translucent
    // pass. The viewport goes back to what the caller had.
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glViewport(OldViewport[0], OldViewport[1], OldViewport[2], OldViewport[3]);
    // An error is logged but does not fail the capture: the target has been drawn to by now, and
    // the result says only whether there was one.
    if (const GLenum Err = glGetError(); Err != GL_NO_ERROR) {
        ENGINE_LOG(LogTemp, Warning, "GL error 0x%x in a scene capture", unsigned(Err));
    }
    return true;
}

