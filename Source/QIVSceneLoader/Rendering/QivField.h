// The field environment's data: the scene file's "field" and "env" blocks, the binary instance
// files of the landscape's layers, the layer classes with their thinning rules, and the small
// helpers the per-frame update shares. The actor's BuildFieldLayers and UpdateField use them.
//
// Instance file, little-endian: "VYOS" (or the older "QIVS"), 4 bytes not read, int32 N records,
// int32 S floats per record (at least 9), then N x S float32: location x, y, z (cm), pitch, yaw,
// roll (degrees), uniform scale, variant index, thinning weight 0..1, further floats not read.
#pragma once

#include "Scene/QivSceneTypes.h"

#include "Engine/Json/Json.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class USceneComponent;

inline constexpr const char* DefaultFieldLayoutName = "sunflower_field_layout.json";
inline constexpr const char* FieldMeshFolder = "/Game/QivMeshes/Sunflowers/";
inline constexpr const char* FieldParameterCollectionPath = "/Game/QivMeshes/Sunflowers/MPC_QivField.MPC_QivField";
inline constexpr const char* FieldMoonMaterialPath = "/Game/QivMeshes/Sunflowers/MS_QivMoon.MS_QivMoon";
inline constexpr const char* FieldCloudMaterialPath =
    "/Engine/EngineSky/VolumetricClouds/m_SimpleVolumetricCloud_Inst.m_SimpleVolumetricCloud_Inst";

// Registers the field's content made in code: the plant and scenery meshes of the shipped
// field and the parameter collection.
void RegisterQivFieldContent();

// Reads the root keys "field" and "env" of a scene file into Def: the field folder and layout
// (bHasField when the layout file exists, else the warning "Campo sin layout: %s"), the sky
// values and the field cameras with their targets. Called by the scene file reader last.
void LoadFieldLayout(const FJsonObject& Root, const std::string& SceneFilePath, FSceneDefinition& Def);

// A file name from a scene or layout file that must stay inside its folder: not empty, not
// absolute, no ".." part. Opening it under that folder can then reach nothing else.
bool IsFieldRelativeName(std::string_view Name);

// The content path of a field mesh: "/Game/QivMeshes/Sunflowers/SM_<Name>.SM_<Name>".
std::string FieldMeshPath(std::string_view Name);
// A mesh name that stays inside that folder: not empty, no '/', '\\', '.', ':' or control byte.
bool IsFieldMeshName(std::string_view Name);

// What a layer's instance file holds once its header has been checked.
enum class EFieldFileCheck : uint8_t {
    Valid,     // N records of S floats follow the header
    Invalid,   // too short, wrong magic, negative count, truncated: warn and skip the layer
    Skipped,   // fewer than 9 floats per record: skip the layer without a message
};

// The records of an instance file in memory; Bytes must outlive it.
struct FFieldInstances {
    int32_t Count = 0;    // N
    int32_t Stride = 0;   // S
    std::span<const uint8_t> Records;

    // Float Index of record Record (both in range).
    float Value(int32_t Record, int32_t Index) const;
};

// Checks the header and the length of an instance file. Valid fills Out; nothing is read
// beyond the bytes given.
EFieldFileCheck CheckFieldInstances(std::span<const uint8_t> Bytes, FFieldInstances& Out);

// A layer's class by its name (letter case ignored): the thinning rule and the component settings.
enum class EFieldThinning : uint8_t { None, Far, Sunflowers, GroundCover };
struct FFieldLayerClass {
    bool bFar = false;           // name contains "Far"
    bool bSunflowers = false;    // name begins with "Sunflowers"
    bool bGroundCover = false;   // name contains "Grass", "Weeds" or "Wildflower"
    bool bLeaves = false;        // name contains "Leaves"
    EFieldThinning Rule = EFieldThinning::None;   // Far, then Sunflowers, then ground cover
};
FFieldLayerClass ClassifyFieldLayer(std::string_view LayerName);

// Whether a plant stays at a detail level (0 low, 1 medium, 2 high keeps all), given its
// horizontal distance from the tree in metres and its weight.
bool KeepFieldPlant(EFieldThinning Rule, int32_t Detail, double DistanceMetres, float Weight);

// Variant of a record: nearest integer (halves up) clamped to 0 .. Variants - 1.
int32_t FieldVariantIndex(float Value, int32_t Variants);

// --- Helpers of the per-frame update ---

// The first control of Def (may be none) whose id equals Id (A-Z case folded), or none.
const FSceneControl* FindFieldControl(const FSceneDefinition* Def, std::string_view Id);
FSceneControl* FindFieldControl(FSceneDefinition* Def, std::string_view Id);

// The chosen option of a choice control with options (index = Value rounded, clamped); else "".
std::string GetChoiceText(const FSceneDefinition* Def, std::string_view Id);

// True when the component's name contains "Tree" (letter case ignored).
bool IsTreeComponent(const USceneComponent& Component);

// Current moved toward Target by at most Rate x Step; Target itself once within 1e-4.
float MoveTowards(float Current, float Target, float Rate, float Step);

// The light pattern code of a "Flower Mode" text: 0 off, 1 all on, 2 chase outward, 3 inward,
// 4 spiral, 5 side, 6 sine wave, 7 random, 8 single.
float ParseLightPattern(std::string_view Text);
