// Scene file reader, motion-operation encoding and writer helpers (see the header).
#include "Scene/QivSceneFile.h"

#include "Rendering/QivField.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Strings.h"
#include "Engine/Core/Text.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

namespace fs = std::filesystem;

// --- Number conversions ---

// A JSON number for a 32-bit float field; beyond the float range it saturates to an infinity
// instead of relying on an out-of-range conversion.
float ToFloat(double Value)
{
    // The comparison runs in double, so 1e39 is caught before the cast. A NaN fails both tests and
    // stays NaN through the cast.
    constexpr double Max = std::numeric_limits<float>::max();
    if (Value > Max)
        return std::numeric_limits<float>::infinity();
    if (Value < -Max)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(Value);
}

// A JSON number for an int32 field: truncated toward zero, saturated, NaN gives 0.
int32_t ToInt32(double Value) { return FMath::TruncToInt(Value); }

// The upper limit is applied last, and a NaN passes through unchanged because both comparisons
// with it are false.
float ClampF(float Value, float Lo, float Hi) { return std::min(std::max(Value, Lo), Hi); }

// --- Typed reads: absent or of another type leaves the field as it is ---

void ReadFloat(const FJsonObject& Object, std::string_view Key, float& Field)
{
    double Number;
    if (Object.TryGetNumber(Key, Number))
        Field = ToFloat(Number);
}

void ReadClampedFloat(const FJsonObject& Object, std::string_view Key, float Lo, float Hi, float& Field)
{
    double Number;
    if (Object.TryGetNumber(Key, Number))
        Field = ClampF(ToFloat(Number), Lo, Hi);
}

void ReadBool(const FJsonObject& Object, std::string_view Key, bool& Field) { Object.TryGetBool(Key, Field); }

void ReadString(const FJsonObject& Object, std::string_view Key, std::string& Field) { Object.TryGetString(Key, Field); }

// The vector rule of the file; false (Out untouched) when the key gives no vector.
bool TryReadSceneVector(const FJsonObject& Object, std::string_view Key, FVector& Out)
{
    const FJsonArray* Items = Object.TryGetArray(Key);
    // Extra items are ignored: [1, 2, 3, 4] reads as (1, 2, 3), while [1, 2] counts as no vector
    // and leaves the caller's value alone.
    if (!Items || Items->size() < 3)
        return false;
    Out = FVector((*Items)[0].AsNumber(), (*Items)[1].AsNumber(), (*Items)[2].AsNumber());
    return true;
}

FRotator ReadSceneRotator(const FJsonObject& Object, std::string_view Key, const FRotator& Default)
{
    // The file lists rotations as pitch, yaw, roll. The default travels through the vector reader
    // in that same order, which ExportVector's caller also uses when writing.
    const FVector V = ReadSceneVector(Object, Key, FVector(Default.Pitch, Default.Yaw, Default.Roll));
    return FRotator(V.X, V.Y, V.Z);
}

// A JSON value taken as text: strings as they are, numbers in their shortest form, booleans as
// "true"/"false"; anything else is empty.
std::string ValueAsText(const FJsonValue& Value)
{
    std::string Text;
    if (Value.TryGetString(Text))
        return Text;
    double Number;
    if (Value.TryGetNumber(Number)) {
        // The shortest form of a double takes at most 24 characters, so the buffer cannot run out
        // and Result needs no error check. The number 2.0 becomes "2", which lets a numeric option
        // be found by the text "2".
        char Buffer[32];
        const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Number);
        return std::string(Buffer, Result.ptr);
    }
    bool bFlag;
    if (Value.TryGetBool(bFlag))
        return bFlag ? "true" : "false";
    return {};
}

// Index of the first word equal to Text (letter case ignored), or Fallback.
template <size_t N>
int32_t WordIndex(const char* const (&Words)[N], std::string_view Text, int32_t Fallback = 0)
{
    // The position in the table is the number that gets stored, so inserting or reordering words
    // changes what existing scene files mean. Unknown text gives Fallback, not an error.
    for (size_t Index = 0; Index < N; ++Index)
        if (Engine::EqualsIgnoreCase(Words[Index], Text))
            return static_cast<int32_t>(Index);
    return Fallback;
}

int32_t FindControlIndex(const std::vector<FSceneControl>& Controls, std::string_view Id)
{
    // With two controls of the same id the first one wins, and the second cannot be reached by
    // name.
    for (size_t Index = 0; Index < Controls.size(); ++Index)
        if (Engine::EqualsIgnoreCase(Controls[Index].Id, Id))
            return static_cast<int32_t>(Index);
    return -1;
}

int32_t FindOptionIndex(const std::vector<std::string>& Options, std::string_view Name)
{
    for (size_t Index = 0; Index < Options.size(); ++Index)
        if (Engine::EqualsIgnoreCase(Options[Index], Name))
            return static_cast<int32_t>(Index);
    return -1;
}

// --- Colour text ---

int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

} // namespace

// Accepts 3, 4, 6 or 8 hex digits with or without a leading '#'. Any other length or a character
// that is no hex digit gives transparent black, so a caller cannot tell bad text from "#0000".
FLinearColor ParseHexColor(std::string_view Text)
{
    if (!Text.empty() && Text.front() == '#')
        Text.remove_prefix(1);
    if (Text.size() != 3 && Text.size() != 4 && Text.size() != 6 && Text.size() != 8)
        return FLinearColor(0.f, 0.f, 0.f, 0.f);
    // Checked up front so that the -1 of HexDigit never enters the arithmetic below.
    for (const char C : Text)
        if (HexDigit(C) < 0)
            return FLinearColor(0.f, 0.f, 0.f, 0.f);
    // Alpha starts opaque, because the three and six digit forms do not write the fourth entry.
    int Bytes[4] = {0, 0, 0, 255};
    if (Text.size() <= 4) {   // one digit per channel: "rgb" or "rgba"
        // Times 17 repeats the digit, as d * 16 + d: 'f' gives 255 and '8' gives 136, so "#f80"
        // means the same as "#ff8800".
        for (size_t Index = 0; Index < Text.size(); ++Index)
            Bytes[Index] = HexDigit(Text[Index]) * 17;
    } else {
        for (size_t Index = 0; Index * 2 < Text.size(); ++Index)
            Bytes[Index] = HexDigit(Text[Index * 2]) * 16 + HexDigit(Text[Index * 2 + 1]);
    }
    // Red, green and blue are decoded from sRGB to linear; alpha is a plain fraction and is not
    // converted.
    return FLinearColor(FLinearColor::SRGBToLinear(Bytes[0] / 255.f), FLinearColor::SRGBToLinear(Bytes[1] / 255.f),
                        FLinearColor::SRGBToLinear(Bytes[2] / 255.f), Bytes[3] / 255.f);
}

namespace {

// --- Vectors ---

// Unit length when the length is usable; (0, 0, 0) when it is tiny or not finite.
FVector NormalizeSceneDirection(const FVector& V)
{
    // Components that are infinite, NaN or so large that their squares overflow make this sum
    // non-finite, and the result is then the zero vector.
    const double LengthSquared = FVector::DotProduct(V, V);
    if (!std::isfinite(LengthSquared))
        return FVector(0, 0, 0);
    // A vector already of unit length is returned untouched, so axis directions keep their exact
    // components.
    if (LengthSquared == 1.0)
        return V;
    // 1e-8 is the square of 0.0001, the threshold that callers pass to HasComponentAbove. A finite
    // vector that passes that test is therefore long enough to be normalized here.
    if (LengthSquared >= 1e-8)
        return V / std::sqrt(LengthSquared);
    return FVector(0, 0, 0);
}

// Tests each component on its own, not the length, so (0.0001, 0.0001, 0.0001) still counts as
// zero at a threshold of 0.0001. A NaN component never counts as above.
bool HasComponentAbove(const FVector& V, double Threshold)
{
    return std::fabs(V.X) > Threshold || std::fabs(V.Y) > Threshold || std::fabs(V.Z) > Threshold;
}

// --- Blocks of the file, in reading order ---

void ReadCamera(const FJsonObject& Root, FSceneDefinition& Def, CubeScenePreset& Preset)
{
    const FJsonObject* Camera = Root.TryGetObject("camera");
    if (!Camera)
        return;
    // The distance goes into the preset, unlike the other camera values, and is not clamped. A
    // "CamDistance" in the params block is read later and replaces it with a value held to 0..1.
    ReadFloat(*Camera, "distance", Preset.CamDistance);
    ReadFloat(*Camera, "pitch", Def.Pitch);
    ReadClampedFloat(*Camera, "fov", 10.f, 140.f, Def.Fov);
    ReadFloat(*Camera, "near", Def.Near);
    ReadFloat(*Camera, "far", Def.Far);
    ReadFloat(*Camera, "yaw", Def.Yaw);
    double Height;
    // Needs its own read because the lower limit applies to a given value alone; an absent height
    // leaves the default of the definition.
    if (Camera->TryGetNumber("height", Height))
        Def.Height = std::max(ToFloat(Height), 0.f);
    Def.Target = ReadSceneVector(*Camera, "target", Def.Target);
}

void ReadLights(const FJsonObject& Root, FSceneDefinition& Def)
{
    const FJsonArray* Lights = Root.TryGetArray("lights");
    if (!Lights)
        return;
    for (const FJsonValue& Item : *Lights) {
        // Counts the lights kept so far, so items that are no objects do not use up a place.
        if (static_cast<int32_t>(Def.Lights.size()) >= MaxSceneLights)
            break;
        const FJsonObject* Object = Item.TryGetObject();
        if (!Object)
            continue;
        FSceneLight Light;
        Light.Type = Engine::EqualsIgnoreCase(Object->GetString("type"), "spot") ? 1 : 0;
        Light.Position = ReadSceneVector(*Object, "pos", FVector(0, 0, 0));
        Light.Rotation = ReadSceneRotator(*Object, "rot", FRotator(-90, 0, 0));
        // Light colours are three plain numbers taken as they stand. They get no sRGB decoding as
        // in ParseHexColor and no upper limit, so components above 1 are kept.
        const FVector Color = ReadSceneVector(*Object, "color", FVector(1, 1, 1));
        Light.Color = FLinearColor(ToFloat(Color.X), ToFloat(Color.Y), ToFloat(Color.Z), 1.f);
        ReadFloat(*Object, "intensity", Light.Intensity);
        ReadFloat(*Object, "radius", Light.Radius);
        ReadFloat(*Object, "cone", Light.Cone);
        ReadBool(*Object, "shadows", Light.bCastShadows);
        // The stored number is the position in this table: "neon" gives 1, "screen" gives 2, and
        // unknown text falls back to 0.
        static constexpr const char* FollowWords[] = {"", "neon", "screen"};
        Light.Follow = WordIndex(FollowWords, Object->GetString("follow"));
        Def.Lights.push_back(Light);
    }
}

void ReadFx(const FJsonObject& Root, FSceneDefinition& Def)
{
    const FJsonObject* Fx = Root.TryGetObject("fx");
    if (!Fx)
        return;
    Def.FxCenter = ReadSceneVector(*Fx, "center", Def.FxCenter);
    double Radius;
    // A given radius is raised to at least 10, so zero or negative values from the file never get
    // through.
    if (Fx->TryGetNumber("radius", Radius))
        Def.FxRadius = std::max(ToFloat(Radius), 10.f);
    std::string Tint;
    // Any text other than "neon" switches the tint off, whereas a missing key leaves the default.
    if (Fx->TryGetString("tint", Tint))
        Def.bTintNeon = Engine::EqualsIgnoreCase(Tint, "neon");
}

void ReadParams(const FJsonObject& Root, CubeScenePreset& Preset)
{
    const FJsonObject* Params = Root.TryGetObject("params");
    if (!Params)
        return;
    // Pairs each JSON key with a pointer to the preset member it fills, so a new parameter needs
    // one more row and no code. BuildBuiltInSceneJson keeps its own list for writing, which has to
    // be extended as well.
    const std::pair<const char*, float CubeScenePreset::*> Floats[] = {
        {"RotSpeed", &CubeScenePreset::RotSpeed},       {"Tilt", &CubeScenePreset::Tilt},
        {"Explode", &CubeScenePreset::Explode},         {"CubeScale", &CubeScenePreset::CubeScale},
        {"ScreenPower", &CubeScenePreset::ScreenPower}, {"ScreenHue", &CubeScenePreset::ScreenHue},
        {"ScreenSat", &CubeScenePreset::ScreenSat},     {"NeonHue", &CubeScenePreset::NeonHue},
        {"NeonSat", &CubeScenePreset::NeonSat},         {"NeonPower", &CubeScenePreset::NeonPower},
        {"HueSpeed", &CubeScenePreset::HueSpeed},       {"FlickerAmount", &CubeScenePreset::FlickerAmount},
        {"DriveSpeed", &CubeScenePreset::DriveSpeed},   {"SpinX", &CubeScenePreset::SpinX},
        {"SpinY", &CubeScenePreset::SpinY},             {"SpinZ", &CubeScenePreset::SpinZ},
        {"CamDistance", &CubeScenePreset::CamDistance},
    };
    // These values are all held to 0..1 here, so a parameter with a wider range cannot simply join
    // the table.
    for (const auto& [Key, Field] : Floats)
        ReadClampedFloat(*Params, Key, 0.f, 1.f, Preset.*Field);
    const std::pair<const char*, bool CubeScenePreset::*> Bools[] = {
        {"EnableTexture", &CubeScenePreset::bEnableTexture}, {"Orbit", &CubeScenePreset::bOrbit},
        {"Flicker", &CubeScenePreset::bFlicker},             {"Rain", &CubeScenePreset::bRain},
        {"Drive", &CubeScenePreset::bDrive},
    };
    for (const auto& [Key, Field] : Bools)
        ReadBool(*Params, Key, Preset.*Field);
}

void ReadAudio(const FJsonObject& Root, FSceneDefinition& Def)
{
    const FJsonArray* Audio = Root.TryGetArray("audio");
    if (!Audio)
        return;
    for (const FJsonValue& Item : *Audio) {
        const FJsonObject* Object = Item.TryGetObject();
        if (!Object)
            continue;
        FAudioRoute Route;
        const std::string Src = Engine::ToLowerAscii(Object->GetString("src"));
        // Prefixes are compared on the lower-cased text, so "Mid", "mids" and "MIDRANGE" all give
        // 1. Anything that matches no prefix, including empty text, gives 0.
        Route.Src = Src.starts_with("mid") ? 1 : Src.starts_with("high") ? 2 : Src.starts_with("beat") ? 3 : 0;
        ReadString(*Object, "dst", Route.Dst);
        ReadFloat(*Object, "amount", Route.Amount);
        Def.AudioRoutes.push_back(std::move(Route));
    }
}

void ReadProps(const FJsonObject& Root, FSceneDefinition& Def)
{
    const FJsonObject* Props = Root.TryGetObject("props");
    if (!Props)
        return;
    // The mere presence of the block counts, even when it is empty.
    Def.bHasProps = true;
    // Automatic anchoring is turned off just when a whole vector was read; a malformed anchor
    // keeps it on.
    if (TryReadSceneVector(*Props, "anchor", Def.PropAnchor))
        Def.bAutoAnchor = false;
}

void ReadControlDefault(const FJsonObject& Object, FSceneControl& Control)
{
    // Type and Options must be filled before this runs, because they decide how "default" is read.
    // A default of the wrong JSON type is ignored.
    switch (static_cast<EControlType>(Control.Type)) {
    case EControlType::Bool: {
        bool bDefault;
        if (Object.TryGetBool("default", bDefault))
            Control.Default = bDefault ? 1.f : 0.f;
        break;
    }
    case EControlType::Choice: {
        std::string Default;
        // An unknown name gives -1, which is raised to the first option. With options "A", "B",
        // "C" the default "c" is stored as 2 and "x" as 0.
        if (Object.TryGetString("default", Default))
            Control.Default = static_cast<float>(std::max(FindOptionIndex(Control.Options, Default), 0));
        break;
    }
    case EControlType::Color: {
        std::string Default;
        if (Object.TryGetString("default", Default))
            Control.DefaultColor = ParseHexColor(Default);
        break;
    }
    case EControlType::Range:
        ReadFloat(Object, "default", Control.Default);
        break;
    }
    // All value fields start equal to the default, so nothing differs between them right after
    // loading and no change has to be played out. This has to follow the switch, which sets the
    // default.
    Control.Value = Control.SmoothedValue = Control.FromValue = Control.LastValue = Control.Default;
    Control.Color = Control.DefaultColor;
    Control.TransitionProgress = 1.f;
}

void ReadControls(const FJsonObject& Root, FSceneDefinition& Def)
{
    const FJsonArray* Controls = Root.TryGetArray("controls");
    if (!Controls)
        return;
    for (const FJsonValue& Item : *Controls) {
        const FJsonObject* Object = Item.TryGetObject();
        if (!Object)
            continue;
        FSceneControl Control;
        // A control is found by its id, so one without an id would be unreachable. Skipped items
        // take no index: positions in Def.Controls can be lower than those in the file.
        if (!Object->TryGetString("id", Control.Id) || Control.Id.empty())
            continue;
        // The position is later cast to EControlType, so the order has to agree with that enum.
        // Unknown or empty text takes the first type.
        static constexpr const char* TypeWords[] = {"", "bool", "choice", "color"};
        Control.Type = static_cast<uint8_t>(WordIndex(TypeWords, Object->GetString("type")));
        ReadFloat(*Object, "min", Control.Min);
        ReadFloat(*Object, "max", Control.Max);
        // Options are read before the default, which looks itself up among them. An item that is
        // no text, number or boolean still adds an empty string, which keeps the indices of the
        // later options in step with the file.
        if (const FJsonArray* Options = Object->TryGetArray("options"))
            for (const FJsonValue& Option : *Options)
                Control.Options.push_back(ValueAsText(Option));
        ReadControlDefault(*Object, Control);
        if (const FJsonObject* Map = Object->TryGetObject("map")) {
            ReadString(*Map, "to", Control.MapTo);
            ReadFloat(*Map, "scale", Control.MapScale);
            ReadFloat(*Map, "offset", Control.MapOffset);
            ReadBool(*Map, "invert", Control.bMapInvert);
        }
        Def.Controls.push_back(std::move(Control));
    }
}

void ReadReflect(const FJsonObject& Root, FSceneDefinition& Def)
{
    const FJsonObject* Reflect = Root.TryGetObject("reflect");
    if (!Reflect)
        return;
    ReadFloat(*Reflect, "z", Def.ReflectZ);
    ReadClampedFloat(*Reflect, "strength", 0.f, 1.f, Def.ReflectStrength);
    double Ceiling;
    // The flag is needed because 0 is a valid ceiling height and could not stand for "no ceiling".
    if (Reflect->TryGetNumber("ceiling", Ceiling)) {
        Def.Ceiling = ToFloat(Ceiling);
        Def.bCeiling = true;
    }
}

void AppendOpsOfKind(const FSceneDefinition& Def, const FJsonObject& Object, std::string_view Key, EMotionKind Kind,
                     std::vector<FMotionOp>& Ops)
{
    // Remembers where the new operations begin, so those already in the list keep their kind.
    const size_t First = Ops.size();
    // The entries are first parsed by the rules of their own "k", and the kind is replaced
    // afterwards. An entry in "rotc" without "k" thus has its "d" and "v" read, and then becomes a
    // rotation.
    ReadMotionOps(Def, Object, Key, Ops);
    for (size_t Index = First; Index < Ops.size(); ++Index)
        Ops[Index].Kind = static_cast<uint8_t>(Kind);
}

void ReadGroups(const FJsonObject& Root, FSceneDefinition& Def)
{
    const FJsonArray* Groups = Root.TryGetArray("groups");
    if (!Groups)
        return;
    for (const FJsonValue& Item : *Groups) {
        const FJsonObject* Object = Item.TryGetObject();
        if (!Object)
            continue;
        FSceneGroup Group;
        // A group without an id becomes group 0, which is also the group of elements that name
        // none. When an id repeats, the assignment at the end of the loop replaces the earlier
        // group entirely.
        const int32_t Id = ToInt32(Object->GetNumber("id", 0.0));
        Group.Pivot = ReadSceneVector(*Object, "pivot", Group.Pivot);
        Group.Spin = ReadSceneVector(*Object, "spin", Group.Spin);
        Group.Rot = ReadSceneVector(*Object, "rot", Group.Rot);
        Group.Travel = ReadSceneVector(*Object, "travel", Group.Travel);
        double Wrap;
        // A negative wrap becomes 0, which ComputeGroupTravel takes as a group that does not
        // travel.
        if (Object->TryGetNumber("wrap", Wrap))
            Group.Wrap = std::max(ToFloat(Wrap), 0.f);
        ReadBool(*Object, "driveLocal", Group.bDriveLocal);
        // All three lists share one vector in the order spin, rotation, movement. Entries of
        // "spinc" keep the kind they state themselves; the other two lists force theirs.
        ReadMotionOps(Def, *Object, "spinc", Group.Ops);
        AppendOpsOfKind(Def, *Object, "rotc", EMotionKind::Rot, Group.Ops);
        AppendOpsOfKind(Def, *Object, "movec", EMotionKind::Move, Group.Ops);
        Def.Groups[Id] = std::move(Group);
    }
}

// Index of the palette entry within 0.002 of the colour in all four components, appending one
// when none is that close.
int32_t TintPaletteIndex(std::vector<FLinearColor>& Tints, const FLinearColor& Color)
{
    // Colours are compared with the stored entry, not with the colour last matched to it, so small
    // steps cannot drift. With 0.500 in the palette, 0.501 reuses that entry and 0.503 gets one of
    // its own.
    const auto Close = [&Color](const FLinearColor& Entry) {
        return std::fabs(Entry.R - Color.R) < 0.002f && std::fabs(Entry.G - Color.G) < 0.002f &&
               std::fabs(Entry.B - Color.B) < 0.002f && std::fabs(Entry.A - Color.A) < 0.002f;
    };
    const auto Found = std::find_if(Tints.begin(), Tints.end(), Close);
    if (Found != Tints.end())
        return static_cast<int32_t>(Found - Tints.begin());
    Tints.push_back(Color);
    return static_cast<int32_t>(Tints.size() - 1);
}

void ReadElement(const FSceneDefinition& Def, const FJsonObject& Object, FSceneElement& Element,
                 std::vector<FLinearColor>& Tints)
{
    // An unknown shape or role name falls back to index 0, so the element is kept.
    Element.Shape = WordIndex(SceneShapeNames, Object.GetString("shape"));
    Element.Role = WordIndex(SceneRoleNames, Object.GetString("role"));
    Element.Position = ReadSceneVector(Object, "position", Element.Position);
    Element.Rotation = ReadSceneRotator(Object, "rotation", Element.Rotation);
    Element.Scale = ReadSceneVector(Object, "scale", Element.Scale);
    // Refers to a group by its id in the file, not by its position in a list. Nothing here checks
    // that such a group exists.
    Element.Group = ToInt32(Object.GetNumber("group", 0.0));
    Element.ExplodeDir = ReadSceneVector(Object, "explodeDir", Element.ExplodeDir);
    // Derived from the stored vector, so a direction that is present but practically zero counts
    // as none.
    Element.bHasExplodeDir = HasComponentAbove(Element.ExplodeDir, 0.0001);
    ReadMotionOps(Def, Object, "mods", Element.Mods);
    FVector C;
    // Without a tint no palette entry is made and the index keeps its default.
    if (TryReadSceneVector(Object, "tint", C)) {
        Element.TintIndex = TintPaletteIndex(Tints, FLinearColor(ToFloat(C.X), ToFloat(C.Y), ToFloat(C.Z), 1.f));
    }
}

// The display name of the effect patch beside the scene file, when it has one.
void ReadWireSidecar(const std::string& FilePath, FSceneDefinition& Def)
{
    // The patch shares folder and stem with the scene, "a/b.json" going with "a/b.wire";
    // replace_extension supplies the dot.
    const fs::path WirePath = fs::path(FilePath).replace_extension("wire");
    std::error_code Error;
    // The overload with an error code reports trouble as "no file" where the other one would
    // throw.
    if (!fs::is_regular_file(WirePath, Error))
        return;
    std::string Text;
    FJsonObject Patch;
    std::string ParseError;
    // A patch that cannot be read or parsed is passed over silently, and the scene still loads
    // without it.
    if (!Engine::Files::ReadText(WirePath, Text) || !Engine::Json::ParseObject(Text, Patch, ParseError))
        return;
    const FJsonObject* PatchBlock = Patch.TryGetObject("patch");
    const FJsonObject* Meta = PatchBlock ? PatchBlock->TryGetObject("meta") : nullptr;
    std::string Name;
    if (!Meta || !Meta->TryGetString("displayName", Name) || Name.empty())
        return;
    // Name and path are set together after the last test, so a definition holds both or neither.
    Def.WireDisplayName = Name;
    Def.WirePath = WirePath.string();
}

void ComputeDrive(const FJsonObject& Root, FSceneDefinition& Def)
{
    Def.DriveDir = NormalizeSceneDirection(ReadSceneVector(Root, "drive", FVector(1, 0, 0)));
    ReadBool(Root, "driveGeneric", Def.bDriveGeneric);
    // Normalizing returns zero for a tiny or non-finite direction. The X axis stands in, so
    // DriveDir has a usable length from here on.
    if (!HasComponentAbove(Def.DriveDir, 0.0001))
        Def.DriveDir = FVector(1, 0, 0);

    // The extent along the drive direction, in 32-bit floats.
    float Min = std::numeric_limits<float>::max();
    // Starts at the most negative float; numeric_limits::min is the smallest positive one and
    // would win against elements lying on the negative side.
    float Max = -std::numeric_limits<float>::max();
    for (const FSceneElement& Element : Def.Elements) {
        const float Along = ToFloat(FVector::DotProduct(Def.DriveDir, Element.Position));
        // Uses the largest scale on any axis, whatever the element's rotation, so the extent holds
        // the same on both sides. An element at 100 along the drive with scale (2, 1, 1) gets an
        // extent of 50 and covers 50 to 150.
        const float Extent = 25.f * ToFloat(std::max({std::fabs(Element.Scale.X), std::fabs(Element.Scale.Y),
                                                      std::fabs(Element.Scale.Z)}));
        Max = std::max(Max, Along + Extent);
        Min = std::min(Min, Along - Extent);
    }
    Def.DriveMin = Min;
    Def.DriveMax = Max;
    double Span;
    // An explicit span above 1 replaces the measured end but keeps the measured start. With a
    // start of -200 and a span of 500, the end becomes -200 + 500 - 60 = 240.
    if (Root.TryGetNumber("driveSpan", Span) && Span > 1.0)
        Def.DriveMax = Def.DriveMin + ToFloat(Span) - 60.f;
}

void ComputeGroupTravel(FSceneDefinition& Def)
{
    // Needs groups and elements both read already. It finds, for each travelling group, how far
    // back along the travel direction its elements begin.
    for (auto& [Id, Group] : Def.Groups) {
        // Written as a negated comparison so that a NaN wrap is skipped along with zero.
        if (!(Group.Wrap > 0.f) || !HasComponentAbove(Group.Travel, 0.0001))
            continue;
        Def.bHasTravel = true;
        const FVector Direction = NormalizeSceneDirection(Group.Travel);
        bool bAny = false;
        double Smallest = 0.0;
        for (const FSceneElement& Element : Def.Elements) {
            // Matches by the key of the group map, the id given in the file.
            if (Element.Group != Id)
                continue;
            // Measured from the pivot. With a pivot at Y 100, travel along +Y and elements at Y 40
            // and 160, the distances are -60 and 60, so TravelMin becomes -60.
            const double Along = FVector::DotProduct(Element.Position - Group.Pivot, Direction);
            Smallest = bAny ? std::min(Smallest, Along) : Along;
            bAny = true;
        }
        // A group without elements starts at 0, since Smallest then holds no measurement.
        Group.TravelMin = bAny ? ToFloat(Smallest) : 0.f;
    }
}

// --- Motion operations ---

// Per-option values of move, rot and spin: members of "opts" named like an option with an array
// of at least MinItems numbers set (a0, a1, a2 or 0, 0).
void ReadOptionVectors(const FJsonObject& Opts, const FSceneControl& Control, size_t MinItems,
                       std::vector<FMotionValue>& Values)
{
    // The caller sizes Values beforehand, and options that "opts" does not mention keep the entry
    // the caller put there.
    for (const FJsonField& Member : Opts.Fields()) {
        const int32_t Option = FindOptionIndex(Control.Options, Member.Key);
        const FJsonArray* Items = Member.Value.TryGetArray();
        // The range check guards the array when Values and the options differ in length. Spin and
        // osc make one entry even for a control without options; no name can match then, and that
        // entry keeps its default.
        if (Option < 0 || static_cast<size_t>(Option) >= Values.size() || !Items || Items->size() < MinItems)
            continue;
        FMotionValue& Entry = Values[static_cast<size_t>(Option)];
        // Reset first, so components that are not read hold their defaults and nothing from an
        // earlier member of the same name.
        Entry = FMotionValue{};
        Entry.X = ToFloat((*Items)[0].AsNumber());
        Entry.Y = ToFloat((*Items)[1].AsNumber());
        // With MinItems 2 a third number is ignored even if the file has one.
        if (MinItems >= 3)
            Entry.Z = ToFloat((*Items)[2].AsNumber());
    }
}

// The condition value "v" of kinds none, move, rot, scale and tex.
void ReadConditionValue(const FJsonObject& Object, const FSceneControl& Control, FMotionOp& Op)
{
    const FJsonValue* V = Object.Find("v");
    if (!V)
        return;
    // A list selects several options as a bit mask. With options "Off", "Red", "Blue" the list
    // ["red", "blue"] sets bits 1 and 2, giving 6; names that match no option are dropped.
    if (const FJsonArray* Items = V->TryGetArray()) {
        for (const FJsonValue& Item : *Items) {
            const int32_t Option = FindOptionIndex(Control.Options, ValueAsText(Item));
            // The mask has 64 bits, and shifting by 64 or more would be undefined, so later
            // options cannot be selected by a list.
            if (Option >= 0 && Option <= 63)
                Op.OptionBits |= uint64_t(1) << Option;
        }
        return;
    }
    std::string Text;
    bool bFlag;
    double Number;
    // Text is turned into an option index. An unknown name stores -1, which equals no index.
    if (V->TryGetString(Text))
        Op.Value = static_cast<float>(FindOptionIndex(Control.Options, Text));
    else if (V->TryGetBool(bFlag))
        Op.Value = bFlag ? 1.f : 0.f;
    else if (V->TryGetNumber(Number))
        Op.Value = ToFloat(Number);
}

// Index of the control named by the string at Key; -1 when absent, empty or naming none.
int32_t ReadControlRef(const FSceneDefinition& Def, const FJsonObject& Object, std::string_view Key)
{
    std::string Name;
    // The index is resolved at once against the controls read so far, so the controls have to be
    // complete before any operation is read.
    if (!Object.TryGetString(Key, Name) || Name.empty())
        return -1;
    return FindControlIndex(Def.Controls, Name);
}

float ReadNumberOr(const FJsonObject& Object, std::string_view Key, double Default)
{
    return ToFloat(Object.GetNumber(Key, Default));
}

void ReadChase(const FSceneDefinition& Def, const FJsonObject& Object, const FSceneControl& Control, FMotionOp& Op)
{
    Op.Value = ReadNumberOr(Object, "i", 0.0);
    // Dir is no direction for a chase: it carries "n", "w" and the index of the control named by
    // "s", or -1 for none. This replaces the vector read from "d".
    Op.Dir = FVector(ReadNumberOr(Object, "n", 1.0), ReadNumberOr(Object, "w", 0.35),
                     ReadControlRef(Def, Object, "s"));
    Op.ThirdControl = ReadControlRef(Def, Object, "g");
    // A control without options gets mode 1 in slot 0; otherwise the modes are guessed from the
    // option names, four bits each.
    Op.OptionBits = Control.Options.empty() ? 1 : ChaseOptionModes(Control.Options);

    const FJsonObject* Opts = Object.TryGetObject("opts");
    if (!Opts)
        return;
    // The numbers are read back from Dir so that options without an entry of their own repeat the
    // values of the whole operation.
    const float N = static_cast<float>(Op.Dir.X);
    const float W = static_cast<float>(Op.Dir.Y);
    // The last component is the mode. It starts at 3, the fallback of ChaseOptionModes, and keeps
    // it for options beyond the sixteenth, which have no slot in the bits.
    Op.Values.assign(Control.Options.size(), FMotionValue{Op.Value, N, W, 3.f});
    // Unpacks one four-bit slot per option: bits 0x21 give mode 1 to option 0 and mode 2 to option
    // 1.
    for (size_t Option = 0; Option < Op.Values.size() && Option < 16; ++Option)
        Op.Values[Option].W = static_cast<float>((Op.OptionBits >> (4 * Option)) & 0xF);
    for (const FJsonField& Member : Opts->Fields()) {
        const int32_t Option = FindOptionIndex(Control.Options, Member.Key);
        const FJsonArray* Items = Member.Value.TryGetArray();
        // No upper bound is needed here, because Values was sized from the same option list. All
        // four items are required, or the option keeps what it has.
        if (Option < 0 || !Items || Items->size() < 4)
            continue;
        // The positions equal the modes of ChaseOptionModes, but the whole word must match here.
        // The empty word only holds place 3, which unknown words also get.
        static constexpr const char* ModeWords[] = {"off", "chase", "random", "", "sine"};
        const int32_t Mode = WordIndex(ModeWords, ValueAsText((*Items)[3]), 3);
        Op.Values[static_cast<size_t>(Option)] =
            FMotionValue{ToFloat((*Items)[0].AsNumber()), ToFloat((*Items)[1].AsNumber()),
                         ToFloat((*Items)[2].AsNumber()), static_cast<float>(Mode)};
    }
}

void ReadAim(const FSceneDefinition& Def, const FJsonObject& Object, const FSceneControl& Control, FMotionOp& Op)
{
    Op.Aux = ReadSceneVector(Object, "p", FVector(0, 0, 0));
    const FVector Amp = ReadSceneVector(Object, "amp", FVector(40, 30, 0));
    // Packs the first two amplitudes with the phase, so the third number of "amp" is dropped and
    // the vector from "d" is replaced.
    Op.Dir = FVector(Amp.X, Amp.Y, Object.GetNumber("phase", 0.0));
    Op.SecondControl = ReadControlRef(Def, Object, "s");
    Op.ThirdControl = ReadControlRef(Def, Object, "a");
    Op.OptionBits = AimOptionModes(Control.Options);
    // A boolean control has no option names to classify. 0x40 puts mode 0 in slot 0 and mode 4 in
    // slot 1, matching the 0 and 1 that such a control holds as its value.
    if (static_cast<EControlType>(Control.Type) == EControlType::Bool)
        Op.OptionBits = 0x40;
}

void ReadOsc(const FSceneDefinition& Def, const FJsonObject& Object, const FSceneControl& Control, FMotionOp& Op)
{
    Op.Value = ReadNumberOr(Object, "phase", 0.0);
    Op.SecondControl = ReadControlRef(Def, Object, "s");
    Op.OptionBits = OscOptionModes(Control.Options);
    // As for aim, but slot 1 gets mode 1, the fallback of OscOptionModes.
    if (static_cast<EControlType>(Control.Type) == EControlType::Bool)
        Op.OptionBits = 0x10;
    if (const FJsonObject* Opts = Object.TryGetObject("opts")) {
        // At least one entry is made, so Values is not empty whenever "opts" is present, even for
        // a control without options.
        Op.Values.assign(std::max<size_t>(Control.Options.size(), 1), FMotionValue{});
        ReadOptionVectors(*Opts, Control, 2, Op.Values);
    }
}

FMotionOp ReadMotionOp(const FSceneDefinition& Def, const FJsonObject& Object, const FSceneControl& Control)
{
    // The position is cast to EMotionKind, so the order of the words has to follow that enum;
    // unknown text becomes kind 0.
    static constexpr const char* KindWords[] = {"",     "move", "rot", "scale", "spin", "chase",
                                                "aim",  "osc",  "tex", "ring",  "door", "line"};
    static constexpr const char* CompareWords[] = {"", "ne", "gte", "lte", "in"};
    FMotionOp Op;
    Op.Kind = static_cast<uint8_t>(WordIndex(KindWords, Object.GetString("k")));
    Op.Compare = static_cast<uint8_t>(WordIndex(CompareWords, Object.GetString("op")));
    // Read for all kinds first. Move, rot, scale and the like keep it, while chase, aim, ring and
    // door put other numbers into Dir afterwards.
    Op.Dir = ReadSceneVector(Object, "d", FVector(0, 0, 0));
    const FJsonObject* Opts = Object.TryGetObject("opts");

    switch (static_cast<EMotionKind>(Op.Kind)) {
    case EMotionKind::Move:
    case EMotionKind::Rot:
        // Without named options there is nothing to look values up by, so Values stays empty and
        // Dir is what remains. The condition "v" is read in either case.
        if (Opts && !Control.Options.empty()) {
            Op.Values.assign(Control.Options.size(), FMotionValue{});
            ReadOptionVectors(*Opts, Control, 3, Op.Values);
        }
        ReadConditionValue(Object, Control, Op);
        break;
    case EMotionKind::Spin:
        // Spin takes no condition value, so "v" is ignored for it.
        if (Opts) {
            Op.Values.assign(std::max<size_t>(Control.Options.size(), 1), FMotionValue{});
            ReadOptionVectors(*Opts, Control, 3, Op.Values);
        }
        break;
    case EMotionKind::Chase:
        ReadChase(Def, Object, Control, Op);
        break;
    case EMotionKind::Aim:
        ReadAim(Def, Object, Control, Op);
        break;
    case EMotionKind::Osc:
        ReadOsc(Def, Object, Control, Op);
        break;
    case EMotionKind::Ring:
        Op.Aux = ReadSceneVector(Object, "p", FVector(0, 0, 0));
        Op.Value = ReadNumberOr(Object, "i", 0.0);
        Op.Dir = FVector(0, 0, Object.GetNumber("a0", 0.0));
        break;
    case EMotionKind::Door: {
        Op.Aux = ReadSceneVector(Object, "p", FVector(0, 0, 0));
        // Reads "d" a second time for its different default: a door without "d" gets the angle 90
        // where the general read above would give 0.
        const double Angle = ReadSceneVector(Object, "d", FVector(0, 0, 90)).Z;
        Op.Dir = FVector(Object.GetNumber("a0", 700.0), Object.GetNumber("a1", 160.0), Angle);
        break;
    }
    case EMotionKind::Line:
        Op.Value = ReadNumberOr(Object, "i", 0.0);
        break;
    case EMotionKind::None:
    case EMotionKind::Scale:
    case EMotionKind::Tex:
        ReadConditionValue(Object, Control, Op);
        break;
    }
    return Op;
}

// Mode of each of the first 16 option names: the first row with a word inside the lower-cased
// name, else the fallback.
struct FModeRow {
    // Must be lower case, since they are searched in the lower-cased option name. The lists live
    // only as long as the call that passes them, so a row must not be stored.
    std::initializer_list<const char*> Words;
    // Has to fit in four bits, or it would spill into the slot of the next option.
    uint64_t Mode;
};

uint64_t ClassifyOptions(const std::vector<std::string>& Options, std::initializer_list<FModeRow> Rows,
                         uint64_t Fallback)
{
    uint64_t Bits = 0;
    // Sixteen slots of four bits fill the 64 bit result; options after that are not classified.
    for (size_t Option = 0; Option < Options.size() && Option < 16; ++Option) {
        const std::string Name = Engine::ToLowerAscii(Options[Option]);
        uint64_t Mode = Fallback;
        for (const FModeRow& Row : Rows) {
            // Words match anywhere in the name and the first matching row ends the search, so the
            // order of the rows decides for names that fit several.
            if (std::any_of(Row.Words.begin(), Row.Words.end(),
                            [&Name](const char* Word) { return Name.find(Word) != std::string::npos; })) {
                Mode = Row.Mode;
                break;
            }
        }
        // Option 0 takes the lowest four bits. For a chase with options "Off", "Wave L" and
        // "Strobe" the modes 0, 1 and 2 combine to 0x210.
        Bits |= Mode << (4 * Option);
    }
    return Bits;
}

} // namespace

FVector ReadSceneVector(const FJsonObject& Object, std::string_view Key, const FVector& Default)
{
    FVector Out = Default;
    TryReadSceneVector(Object, Key, Out);
    return Out;
}

// Appends to OutOps and leaves what is already there. Entries that are no objects, have no "c" or
// name an unknown control are dropped without notice, so an operation in the list always has a
// valid control index.
void ReadMotionOps(const FSceneDefinition& Definition, const FJsonObject& Object, std::string_view ListKey,
                   std::vector<FMotionOp>& OutOps)
{
    const FJsonArray* List = Object.TryGetArray(ListKey);
    if (!List)
        return;
    for (const FJsonValue& Item : *List) {
        const FJsonObject* Entry = Item.TryGetObject();
        std::string ControlId;
        if (!Entry || !Entry->TryGetString("c", ControlId))
            continue;
        const int32_t ControlIndex = FindControlIndex(Definition.Controls, ControlId);
        if (ControlIndex < 0)
            continue;
        FMotionOp Op = ReadMotionOp(Definition, *Entry, Definition.Controls[static_cast<size_t>(ControlIndex)]);
        // Set here because ReadMotionOp returns a fresh operation and is given the control itself,
        // not its index.
        Op.ControlIndex = ControlIndex;
        OutOps.push_back(std::move(Op));
    }
}

// The "off" row stands last, so "Off wave" still counts as a chase, mode 1. The fragment "ward"
// covers both "Forward" and "Backward".
uint64_t ChaseOptionModes(const std::vector<std::string>& Options)
{
    return ClassifyOptions(Options,
                           {{{"chase", "wave", "run", "single", "ward", "wall", "seq"}, 1},
                            {{"random", "rand", "noise", "strobe"}, 2},
                            {{"sine", "seno", "breath", "pulse"}, 4},
                            {{"off", "none"}, 0}},
                           3);
}

// The more specific patterns stand before the plain axes: "Circle sweep" gives 3 rather than 1,
// and "Pan + tilt" gives 2. Names matching nothing share mode 4 with the sine row.
uint64_t AimOptionModes(const std::vector<std::string>& Options)
{
    return ClassifyOptions(Options,
                           {{{"circ"}, 3},
                            {{"sin", "wave", "ola"}, 4},
                            {{"chase"}, 5},
                            {{"rand", "noise"}, 6},
                            {{"fan", "abanico"}, 7},
                            {{"together", "sync", "junt"}, 8},
                            {{"tilt"}, 2},
                            {{"pan", "move", "sweep"}, 1},
                            {{"off", "static", "quieto", "fixed"}, 0}},
                           4);
}

// The "off" row comes first here, unlike in ChaseOptionModes, so "Off wave" gives 0 instead of 2.
uint64_t OscOptionModes(const std::vector<std::string>& Options)
{
    return ClassifyOptions(Options, {{{"off", "none", "fixed"}, 0}, {{"delay", "desf", "wave"}, 2}}, 1);
}

namespace {

// Object items of the array under Key (the entries a reader takes), 0 when there is none.
size_t CountObjects(const FJsonObject& Root, std::string_view Key)
{
    // Counts by the same test with which the readers skip items, so a difference from the kept
    // number comes from the limit and not from malformed entries.
    const FJsonArray* Array = Root.TryGetArray(Key);
    return Array ? size_t(std::count_if(Array->begin(), Array->end(),
                                        [](const FJsonValue& Item) { return Item.TryGetObject() != nullptr; }))
                 : 0;
}

// "24 of 30 lights, 4000 of 1000000 elements" for the lists cut at their limits; empty for none.
std::string LeftOutText(const FJsonObject& Root, const FSceneDefinition& Def)
{
    std::string Text;
    const auto Note = [&](size_t Kept, size_t Given, const char* What) {
        // Nothing is written when the whole list was kept, so empty text means nothing was left
        // out. The separator depends on whether an earlier note exists.
        if (Given > Kept)
            Text += Engine::Format("%s%zu of %zu %s", Text.empty() ? "" : ", ", Kept, Given, What);
    };
    Note(Def.Lights.size(), CountObjects(Root, "lights"), "lights");
    Note(Def.Elements.size(), CountObjects(Root, "elements"), "elements");
    return Text;
}

} // namespace

// Reads the blocks in a fixed order into local records, derives the drive and travel ranges, and
// hands both records over at the end. On false none of the outputs has been written.
bool LoadSceneFile(const std::string& FilePath, FSceneDefinition& OutDefinition, CubeScenePreset& OutPreset,
                   std::string* OutLeftOut)
{
    std::string Text;
    if (!Engine::Files::ReadText(FilePath, Text))
        return false;
    FJsonObject Root;
    std::string ParseError;
    if (!Engine::Json::ParseObject(Text, Root, ParseError))
        return false;
    std::string Format;
    if (!Root.TryGetString("format", Format) ||
        !(Engine::EqualsIgnoreCase(Format, "vyoscene") || Engine::EqualsIgnoreCase(Format, "qivscene")))
        return false;

    // Filled aside and handed over only when the file is a scene, so a refused file changes nothing.
    FSceneDefinition Def;
    Def.FilePath = FilePath;
    ReadString(Root, "name", Def.Name);
    // Also covers a name that is present but empty, so a loaded scene falls back to its file name
    // without the extension.
    if (Def.Name.empty())
        Def.Name = fs::path(FilePath).stem().string();
    CubeScenePreset Preset;
    Preset.Name = Def.Name;
    Preset.Layout = 5;

    ReadCamera(Root, Def, Preset);
    ReadClampedFloat(Root, "fill", 0.f, 4.f, Def.Fill);
    ReadLights(Root, Def);
    ReadFx(Root, Def);
    // Has to follow ReadCamera, because both can set the preset's distance and the params are
    // meant to have the last word in this order.
    ReadParams(Root, Preset);
    ReadAudio(Root, Def);
    ReadProps(Root, Def);
    // Has to precede groups and elements: their motion operations store control indices, and one
    // that names a control not yet read would be dropped.
    ReadControls(Root, Def);
    ReadReflect(Root, Def);
    ReadGroups(Root, Def);

    const FJsonArray* Elements = Root.TryGetArray("elements");
    // A missing array refuses the file, while an empty one goes on to the test for a field below.
    if (!Elements)
        return false;
    for (const FJsonValue& Item : *Elements) {
        if (static_cast<int32_t>(Def.Elements.size()) >= MaxSceneElements)
            break;
        const FJsonObject* Object = Item.TryGetObject();
        if (!Object)
            continue;
        FSceneElement Element;
        // The palette is passed separately because the reader gets the definition as read-only,
        // yet may append a tint.
        ReadElement(Def, *Object, Element, Def.Tints);
        Def.Elements.push_back(std::move(Element));
    }

    ReadWireSidecar(FilePath, Def);
    // Both computations walk over Def.Elements, and the travel also needs the groups, so they come
    // after the loop.
    ComputeDrive(Root, Def);
    ComputeGroupTravel(Def);
    // Runs before the test below, which accepts a scene without elements if it has a field.
    LoadFieldLayout(Root, FilePath, Def);

    if (Def.Elements.empty() && !Def.bHasField)
        return false;
    // Has to happen before the move, which leaves Def's lists in an unspecified state. The
    // caller's text is overwritten even when nothing was cut.
    if (OutLeftOut)
        *OutLeftOut = LeftOutText(Root, Def);
    OutDefinition = std::move(Def);
    OutPreset = std::move(Preset);
    return true;
}

void ReadSceneFloat(const FJsonObject& Object, std::string_view Key, float& Field) { ReadFloat(Object, Key, Field); }

// Characters are removed, not replaced, so "a/b?" and "ab" give the same result, and a name made
// up of such characters alone comes out empty. The listed ones are ASCII, so multi-byte UTF-8
// letters stay whole.
std::string RemoveInvalidFileNameChars(std::string_view Name)
{
    static constexpr std::string_view Invalid = "/?:&\\*\"<>|%#@^";
    std::string Out;
    Out.reserve(Name.size());
    for (const char C : Name)
        if (Invalid.find(C) == std::string_view::npos)
            Out += C;
    return Out;
}

namespace {

// Byte offsets in a text that is known to be valid JSON.
class FJsonSpanScanner {
public:
    // Keeps a view and no copy, so the text must outlive the scanner and stay unchanged while it
    // is used.
    explicit FJsonSpanScanner(std::string_view InText) : Text(InText) {}

    // Span of the value at a path of object keys (first case-insensitive match at each level, as
    // lookups do); false when a key is missing or an inner value is no object.
    bool FindValue(std::initializer_list<std::string_view> Path, size_t& OutBegin, size_t& OutEnd)
    {
        // Starts over on each call, so one scanner can look up several paths.
        Pos = 0;
        SkipBlanks();
        for (const std::string_view Key : Path) {
            if (Peek() != '{')
                return false;
            if (!FindMember(Key))
                return false;
        }
        // The span runs from the first character of the value to just past its last one, quotes
        // included and surrounding blanks excluded.
        OutBegin = Pos;
        SkipValue();
        OutEnd = Pos;
        return true;
    }

private:
    // The null character at the end of the text equals none of the characters tested for, so loops
    // that depend on it stop there.
    char Peek() const { return Pos < Text.size() ? Text[Pos] : '\0'; }

    void SkipBlanks()
    {
        while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t' || Text[Pos] == '\r' || Text[Pos] == '\n'))
            ++Pos;
    }

    // At the opening quote; ends after the closing quote.
    void SkipString()
    {
        // A backslash also skips the character after it, so the escaped quote in "a\"b" does not
        // end the string.
        for (++Pos; Pos < Text.size() && Text[Pos] != '"'; ++Pos)
            if (Text[Pos] == '\\')
                ++Pos;
        ++Pos;
    }

    // Ends right after the value.
    void SkipValue()
    {
        const char First = Peek();
        if (First == '"') {
            SkipString();
        } else if (First == '{' || First == '[') {
            // One counter serves braces and brackets together, which is enough because valid JSON
            // closes them in matching order.
            int Depth = 0;
            do {
                const char C = Peek();
                if (C == '"') {
                    // Strings are skipped whole so that brackets inside them are not counted. The
                    // continue goes to the loop condition, where Depth is already at least 1.
                    SkipString();
                    continue;
                }
                if (C == '{' || C == '[')
                    ++Depth;
                else if (C == '}' || C == ']')
                    --Depth;
                ++Pos;
            } while (Depth > 0 && Pos < Text.size());
        } else {
            // Numbers, true, false and null have no closing mark and end at the next separator,
            // bracket or blank.
            while (Pos < Text.size() && std::string_view(",}] \t\r\n").find(Text[Pos]) == std::string_view::npos)
                ++Pos;
        }
    }

    // Inside the object at Pos: moves to the value of the first member named Key.
    bool FindMember(std::string_view Key)
    {
        ++Pos;   // '{'
        SkipBlanks();
        // Each pass starts at a key's opening quote. After the last member a closing brace stands
        // here and ends the search.
        while (Peek() == '"') {
            const size_t KeyBegin = Pos;
            SkipString();
            FJsonValue Name;
            std::string Error;
            const bool bDecoded = Engine::Json::Parse(Text.substr(KeyBegin, Pos - KeyBegin), Name, Error);
            SkipBlanks();
            ++Pos;   // ':'
            SkipBlanks();
            // Returns with Pos on the first character of the value, where FindValue either
            // descends or measures the span.
            if (bDecoded && Engine::EqualsIgnoreCase(Name.AsString(), Key))
                return true;
            SkipValue();
            SkipBlanks();
            if (Peek() == ',') {
                ++Pos;
                SkipBlanks();
            }
        }
        return false;
    }

    std::string_view Text;
    size_t Pos = 0;
};

FJsonValue GeneralNumber(double Value) { return FJsonValue::Number(Value, EJsonNumberFormat::General); }

// Rounded to 0.001 in double, written with 17 digits.
FJsonValue ExportVector(const FVector& V)
{
    // Adding 0.5 before floor rounds to the nearest thousandth, with halves going up: 2.34567
    // becomes 2346 thousandths, thus 2.346.
    const auto Round = [](double C) { return std::floor(C * 1000.0 + 0.5) * 0.001; };
    return FJsonArray{FJsonValue(Round(V.X)), FJsonValue(Round(V.Y)), FJsonValue(Round(V.Z))};
}

} // namespace

// Replaces just the bytes of one string value, so the patch keeps its layout, member order and
// number spelling, which parsing and rewriting might change. On false the text is untouched.
bool SetWirePatchMetaString(std::string& PatchText, std::string_view Key, std::string_view Value)
{
    FJsonObject Patch;
    std::string Error;
    // Parsing comes first because the scanner relies on valid JSON.
    if (!Engine::Json::ParseObject(PatchText, Patch, Error))
        return false;
    const FJsonObject* PatchBlock = Patch.TryGetObject("patch");
    const FJsonObject* Meta = PatchBlock ? PatchBlock->TryGetObject("meta") : nullptr;
    const FJsonValue* Old = Meta ? Meta->Find(Key) : nullptr;
    // An absent key is not added, and a value of another type is not turned into a string.
    if (!Old || Old->Type() != EJsonType::String)
        return false;
    size_t Begin = 0, End = 0;
    // The scanner is a temporary, so its view into PatchText is gone before the text is changed.
    if (!FJsonSpanScanner(PatchText).FindValue({"patch", "meta", Key}, Begin, End))
        return false;
    // The writer supplies the quotes and escapes, which is why the replaced span includes the old
    // quotes.
    PatchText.replace(Begin, End - Begin, Engine::Json::Write(FJsonValue(Value), EJsonLayout::Condensed));
    return true;
}

// Writes a scene that LoadSceneFile reads back: one group with id 0 holding all elements, and no
// controls or lights.
std::string BuildBuiltInSceneJson(const CubeScenePreset& Preset, const std::vector<FSceneExportElement>& Elements,
                                  const FVector& GroupSpin)
{
    // One pitch per layout. The index is clamped to the six entries: layout 3 gives -20, and
    // layout 9 is taken as 5 and gives -12.
    static constexpr double PitchByLayout[] = {-15, 0, -5, -20, -10, -12};
    const int32_t LayoutIndex = std::clamp(Preset.Layout, 0, 5);

    FJsonObject Camera;
    Camera.Set("distance", GeneralNumber(Preset.CamDistance));
    Camera.Set("pitch", GeneralNumber(PitchByLayout[LayoutIndex]));
    Camera.Set("fov", GeneralNumber(50));

    FJsonObject Params;
    // CamDistance is left out on purpose of the format: it stands in the camera block, and a copy
    // in the params would be read later, held to 0..1 and put in its place.
    const std::pair<const char*, float> Floats[] = {
        {"RotSpeed", Preset.RotSpeed},         {"Tilt", Preset.Tilt},           {"Explode", Preset.Explode},
        {"CubeScale", Preset.CubeScale},       {"ScreenPower", Preset.ScreenPower}, {"ScreenHue", Preset.ScreenHue},
        {"ScreenSat", Preset.ScreenSat},       {"NeonHue", Preset.NeonHue},     {"NeonSat", Preset.NeonSat},
        {"NeonPower", Preset.NeonPower},       {"HueSpeed", Preset.HueSpeed},   {"FlickerAmount", Preset.FlickerAmount},
        {"SpinX", Preset.SpinX},               {"SpinY", Preset.SpinY},         {"SpinZ", Preset.SpinZ},
    };
    for (const auto& [Key, Value] : Floats)
        Params.Set(Key, GeneralNumber(Value));
    Params.Set("EnableTexture", Preset.bEnableTexture);
    Params.Set("Orbit", Preset.bOrbit);
    Params.Set("Flicker", Preset.bFlicker);
    Params.Set("Rain", Preset.bRain);
    Params.Set("Drive", Preset.bDrive);
    Params.Set("DriveSpeed", GeneralNumber(Preset.DriveSpeed));

    FJsonObject Group;
    Group.Set("id", 0);
    Group.Set("pivot", ExportVector(FVector(0, 0, 0)));
    Group.Set("spin", ExportVector(GroupSpin));

    FJsonArray ElementList;
    // Stops at the limit that the loader applies, so the written file is not cut when read back.
    for (size_t Index = 0; Index < Elements.size() && Index < static_cast<size_t>(MaxSceneElements); ++Index) {
        const FSceneExportElement& Element = Elements[Index];
        const FRotator Rotation = Element.Rotation.Rotator();
        FJsonObject Entry;
        // Clamped because the number indexes the name table directly. The written name is what
        // WordIndex looks up again on loading.
        Entry.Set("shape", SceneShapeNames[std::clamp(Element.Shape, 0, int32_t(EElementShape::Count) - 1)]);
        Entry.Set("role", SceneRoleNames[std::clamp(Element.Role, 0, int32_t(EElementRole::Count) - 1)]);
        Entry.Set("position", ExportVector(Element.Position));
        Entry.Set("rotation", ExportVector(FVector(Rotation.Pitch, Rotation.Yaw, Rotation.Roll)));
        Entry.Set("scale", ExportVector(Element.Scale));
        Entry.Set("group", 0);
        // Left out when practically zero; the loader applies the same threshold when it sets
        // bHasExplodeDir.
        if (HasComponentAbove(Element.ExplodeDir, 0.0001))
            Entry.Set("explodeDir", ExportVector(Element.ExplodeDir));
        ElementList.push_back(std::move(Entry));
    }

    FJsonObject Root;
    // Must stay one of the format names that LoadSceneFile accepts, or the exported file would be
    // refused.
    Root.Set("format", "vyoscene");
    Root.Set("version", 1);
    Root.Set("name", Preset.Name);
    Root.Set("author", "V-YÖ Rudodidu");
    Root.Set("createdWith", "V-YÖ Rudodidu (export)");
    Root.Set("camera", std::move(Camera));
    Root.Set("params", std::move(Params));
    Root.Set("groups", FJsonArray{FJsonValue(std::move(Group))});
    Root.Set("elements", std::move(ElementList));
    return Engine::Json::Write(Root, EJsonLayout::Pretty);
}
