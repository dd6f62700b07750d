// Scene files (".vyoscene", older ".qivscene"): the reader, the motion-operation encoding and the
// helpers of the writer.
//
// A scene file is one JSON object. Keys and the words of string values compare without regard
// to letter case; a key that is absent or holds another JSON type leaves its field at the value
// of a freshly constructed record. The reader raises nothing and shows nothing: it answers
// whether the file is a usable scene.
#pragma once

#include "Scene/QivSceneTypes.h"

#include "Engine/Json/Json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Most lights and elements a scene holds; further entries of the file are ignored.
inline constexpr int32_t MaxSceneLights = 24;
inline constexpr int32_t MaxSceneElements = 4000;

// Words of the file for the shapes and roles, in enumeration order.
inline constexpr const char* SceneShapeNames[] = {"cube",  "plane", "cylinder", "sphere",     "mh_body", "mh_head",
                                                 "beam",  "truss", "crt_case", "crt_screen", "tri"};
inline constexpr const char* SceneRoleNames[] = {"neon", "screen", "solid", "model", "beam", "wetfloor"};

// Reads one scene file. True when it has the right "format", an "elements" array and at least one
// element or an existing field layout; then the definition is filled (FilePath = the path) and the
// preset holds the file's look with Name = the definition's Name and Layout 5 (CustomScene is the
// caller's). On false both outputs are left as they were. OutLeftOut, when given, says what of
// a usable file was left out (lights or elements beyond the limits above), empty for nothing.
bool LoadSceneFile(const std::string& FilePath, FSceneDefinition& OutDefinition, CubeScenePreset& OutPreset,
                   std::string* OutLeftOut = nullptr);

// The array under Key as (x, y, z) when it holds at least three items (non-numbers count as 0);
// else Default.
FVector ReadSceneVector(const FJsonObject& Object, std::string_view Key, const FVector& Default);

// A number under Key into a 32-bit float field (saturating to an infinity beyond the float
// range); absent or of another type leaves Field as it is.
void ReadSceneFloat(const FJsonObject& Object, std::string_view Key, float& Field);

// Appends one FMotionOp per object of the array under ListKey whose "c" names a control of the
// definition (its Controls must be complete). Never fails.
void ReadMotionOps(const FSceneDefinition& Definition, const FJsonObject& Object, std::string_view ListKey,
                   std::vector<FMotionOp>& OutOps);

// Option modes of a control's first 16 options, four bits per option (option 0 lowest).
uint64_t ChaseOptionModes(const std::vector<std::string>& Options);
uint64_t AimOptionModes(const std::vector<std::string>& Options);
uint64_t OscOptionModes(const std::vector<std::string>& Options);

// "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" (the "#" optional): colour channels through the sRGB decoding
// curve, alpha linear; any other text is (0, 0, 0, 0).
FLinearColor ParseHexColor(std::string_view Text);

// --- Writer helpers ---

// The name with the fourteen characters file names may not hold removed: / ? : & \ * " < > | % # @ ^
std::string RemoveInvalidFileNameChars(std::string_view Name);

// Sets the string value at "patch"."meta".<Key> of an effect patch text (JSON-escaped), leaving
// every other byte as it was. False, text unchanged, when the text is no JSON object or that
// string value does not exist.
bool SetWirePatchMetaString(std::string& PatchText, std::string_view Key, std::string_view Value);

// One element of the export of a built-in layout.
struct FSceneExportElement {
    int32_t Shape = 0;                    // EElementShape
    int32_t Role = 0;                     // EElementRole
    FQuat Rotation = FQuat::Identity;
    FVector Position{0, 0, 0};
    FVector Scale{1, 1, 1};
    FVector ExplodeDir{0, 0, 0};
};

// The scene document of a built-in preset: camera pitch by Layout, one group 0 with the given
// spin and at most MaxSceneElements elements. Vectors are rounded to 0.001 and written with 17
// digits, look floats with "%g".
std::string BuildBuiltInSceneJson(const CubeScenePreset& Preset, const std::vector<FSceneExportElement>& Elements,
                                  const FVector& GroupSpin);
