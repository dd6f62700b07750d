// The records of a loaded scene file and of the preset list, with their enumerations.
//
// All records are plain values: copying one copies everything in it; cross references are
// indexes into arrays of the same definition. A freshly constructed record holds the values a
// scene file gets for every key it leaves out.
#pragma once

#include "Engine/Math/Color.h"
#include "Engine/Math/Rotation.h"
#include "Engine/Math/Vector.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Built-in arrangement of the preset "Formas Basicas" (a preset's Layout 5 means a scene file).
enum class ESceneLayout : int32_t { Jaula = 0, Tunel = 1, Grilla = 2, Anillo = 3, Orbita = 4 };

// Look of the user's 3D object.
enum class EObjMaterial : int32_t { Original = 0, Cromo = 1, Oro = 2, Neon = 3, Spout = 4 };

// Image source of the output capture.
enum class ECaptureSource : int32_t { FinalToneCurveHDR = 0, FinalColorLDR = 1, SceneColorHDR = 2, FinalColorHDR = 3 };

// Post-process matte that makes the output alpha.
enum class EAlphaMatte : int32_t { None = 0, Extract = 1, ExtractInverted = 2, Fix = 3 };

// Mesh shape of an element; the order of the shape meshes of the instance pools.
enum class EElementShape : int32_t {
    Cube = 0, Plane, Cylinder, Sphere, MhBody, MhHead, Beam, Truss, CrtCase, CrtScreen, Tri, Count
};

// Material role of an element.
enum class EElementRole : int32_t { Neon = 0, Screen, Solid, Model, Beam, WetFloor, Count };

// What a scene light follows.
enum class ELightFollow : int32_t { None = 0, Neon = 1, Screen = 2 };

// Kind of a scene's own control.
enum class EControlType : uint8_t { Range = 0, Bool = 1, Choice = 2, Color = 3 };

// Audio band that drives a route.
enum class EAudioBand : int32_t { Bass = 0, Mid = 1, High = 2, Beat = 3 };

// What a motion operation does.
enum class EMotionKind : uint8_t {
    None = 0, Move = 1, Rot = 2, Scale = 3, Spin = 4, Chase = 5, Aim = 6, Osc = 7, Tex = 8, Ring = 9, Door = 10, Line = 11
};

// Comparison of a motion operation's condition.
enum class EMotionCompare : uint8_t { Equal = 0, NotEqual = 1, GreaterEqual = 2, LessEqual = 3, In = 4 };

// Four 32-bit floats of a per-option value of a motion operation.
struct FMotionValue {
    float X = 0.f, Y = 0.f, Z = 0.f, W = 0.f;
    bool operator==(const FMotionValue&) const = default;
};

struct FSceneLight {
    int32_t Type = 0;                     // 0 point, 1 spot
    FVector Position{0, 0, 0};
    FRotator Rotation{0, 0, 0};           // the reader gives (-90, 0, 0) when the file has none
    FLinearColor Color{1.f, 1.f, 1.f, 1.f};
    float Intensity = 50.f;
    float Radius = 2000.f;
    float Cone = 40.f;
    int32_t Follow = 0;                   // ELightFollow
    bool bCastShadows = true;
    bool operator==(const FSceneLight&) const = default;
};

struct FMotionOp {
    int32_t ControlIndex = -1;            // into the definition's Controls
    uint8_t Kind = 0;                     // EMotionKind
    uint8_t Compare = 0;                  // EMotionCompare
    float Value = 0.f;
    uint64_t OptionBits = 0;              // option set, or sixteen 4-bit option modes
    FVector Dir{0, 0, 0};
    std::vector<FMotionValue> Values;     // one per option of the control
    FVector Aux{0, 0, 0};
    int32_t SecondControl = -1;
    int32_t ThirdControl = -1;
    bool operator==(const FMotionOp&) const = default;
};

struct FSceneElement {
    int32_t Shape = 0;                    // EElementShape
    int32_t Role = 0;                     // EElementRole
    FVector Position{0, 0, 0};
    FRotator Rotation{0, 0, 0};
    FVector Scale{1, 1, 1};
    int32_t Group = 0;                    // a key of Groups; an id without entry means no group
    FVector ExplodeDir{0, 0, 0};
    bool bHasExplodeDir = false;
    std::vector<FMotionOp> Mods;
    int32_t TintIndex = -1;               // into the definition's Tints, -1 none
    bool operator==(const FSceneElement&) const = default;
};

struct FSceneGroup {
    FVector Pivot{0, 0, 0};
    FVector Spin{0, 0, 0};
    FVector Rot{0, 0, 0};                 // degrees, used as a rotator
    FVector Travel{0, 0, 0};
    float Wrap = 0.f;                     // never below 0
    bool bDriveLocal = false;
    float TravelMin = 0.f;                // computed at load
    std::vector<FMotionOp> Ops;
    bool operator==(const FSceneGroup&) const = default;
};

struct FSceneControl {
    std::string Id;                       // never empty in a loaded definition
    uint8_t Type = 0;                     // EControlType
    float Min = 0.f;
    float Max = 1.f;
    float Default = 0.f;
    float Value = 0.f;
    std::vector<std::string> Options;
    FLinearColor Color{1.f, 1.f, 1.f, 1.f};
    FLinearColor DefaultColor{1.f, 1.f, 1.f, 1.f};
    std::string MapTo;
    float MapScale = 1.f;
    float MapOffset = 0.f;
    bool bMapInvert = false;
    float SmoothedValue = 0.f;
    float FromValue = 0.f;
    float LastValue = 0.f;
    float TransitionProgress = 1.f;       // 1: no transition runs
    float LiveOffset = 0.f;               // this frame's temporary offsets of formulas and audio
    bool operator==(const FSceneControl&) const = default;
};

struct FAudioRoute {
    int32_t Src = 0;                      // EAudioBand
    std::string Dst;
    float Amount = 0.f;
    bool operator==(const FAudioRoute&) const = default;
};

struct FFieldCamera {
    float Yaw = 0.f;
    float Pitch = 0.f;
    float Dist = 1000.f;
    float Fov = 90.f;
    bool operator==(const FFieldCamera&) const = default;
};

struct FSceneDefinition {
    std::vector<FSceneLight> Lights;      // at most 24
    float Fill = 0.5f;                    // 0..4
    std::string Name;
    std::string FilePath;
    std::vector<FSceneElement> Elements;  // at most 4000
    std::map<int32_t, FSceneGroup> Groups;
    float Pitch = -12.f;
    float Fov = 50.f;                     // 10..140
    float Near = 380.f;
    float Far = 1100.f;
    FVector Target{0, 0, 0};
    float Yaw = 0.f;
    float Height = 0.f;                   // never below 0
    FVector FxCenter{0, 0, 0};
    float FxRadius = 350.f;               // never below 10
    bool bTintNeon = false;
    FVector DriveDir{1, 0, 0};            // unit length
    float DriveMin = 0.f;
    float DriveMax = 0.f;
    bool bHasTravel = false;
    bool bDriveGeneric = true;
    std::vector<FSceneControl> Controls;
    float ReflectZ = 0.f;
    float ReflectStrength = 0.f;          // 0..1
    bool bCeiling = false;
    float Ceiling = 0.f;
    std::string WirePath;                 // set only when the sidecar names a display name
    std::string WireDisplayName;
    std::vector<FLinearColor> Tints;
    bool bHasField = false;
    std::string FieldDir;
    std::string FieldLayout;
    bool bHasEnv = false;
    float SunAz = -48.f;
    float SunLux = 6.f;
    float SkyLight = 1.f;
    float Exposure = 0.f;
    FVector TreeCenter{0, 0, 0};
    std::vector<FFieldCamera> FieldCameras;
    std::vector<FVector> FieldCameraTargets;   // same length as FieldCameras
    std::vector<FAudioRoute> AudioRoutes;
    bool bHasProps = false;
    bool bAutoAnchor = true;
    FVector PropAnchor{0, 0, 0};
    bool operator==(const FSceneDefinition&) const = default;
};

// One entry of the preset list: a built-in layout or a scene file, with its stored look.
struct CubeScenePreset {
    std::string Name;
    int32_t Layout = 0;                   // 0..4 ESceneLayout, 5 a scene file
    int32_t CustomScene = -1;             // index into SceneDefinitions, -1 none
    std::string Pack = "Veltra Pack 1";
    float RotSpeed = 0.15f;
    float Tilt = 0.5f;
    float Explode = 0.f;
    float CubeScale = 0.5f;
    float ScreenPower = 0.5f;
    float ScreenHue = 0.f;
    float ScreenSat = 0.f;
    float NeonHue = 0.55f;
    float NeonSat = 1.f;
    float NeonPower = 0.5f;
    float CamDistance = 0.5f;
    float HueSpeed = 0.f;
    float FlickerAmount = 0.6f;
    float SpinX = 0.5f;
    float SpinY = 0.5f;
    float SpinZ = 0.5f;
    bool bEnableTexture = false;
    bool bOrbit = false;
    bool bFlicker = false;
    bool bRain = false;
    bool bDrive = false;
    float DriveSpeed = 0.3f;
    bool operator==(const CubeScenePreset&) const = default;
};
