// The preset list, scene selection, scene controls mapped onto parameters, and the clip
// connected in Resolume Arena choosing the scene.
#include "Scene/RezIvirActor.h"

#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Strings.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>

namespace {

// An empty list has no valid index, and -1, the value for no active preset, is outside every list.
bool InRange(int32_t Index, size_t Count)
{
    return Index >= 0 && size_t(Index) < Count;
}

// One template serves both the const and the changeable list, and the pointer it returns follows
// the constness of the list. The first control with the id wins, ignoring case.
template <class TControls>
auto* FindControlIn(TControls& Controls, std::string_view Id)
{
    for (auto& Control : Controls) {
        if (Engine::EqualsIgnoreCase(Control.Id, Id)) {
            return &Control;
        }
    }
    // Every return has to deduce the same type, hence the cast of null. Controls[0] stands inside
    // decltype and is never evaluated, so an empty list is no problem.
    return static_cast<decltype(&Controls[0])>(nullptr);
}

} // namespace

void ARezIvirActor::ResetPresets()
{
    Presets.clear();
    CubeScenePreset BuiltIn;
    BuiltIn.Name = "Formas Basicas";
    BuiltIn.Layout = 0;
    BuiltIn.RotSpeed = 0.2f;
    BuiltIn.NeonHue = 0.55f;
    BuiltIn.bEnableTexture = true;
    Presets.push_back(std::move(BuiltIn));
    if (!HiddenScenes.empty()) {
        // Hidden scenes are matched by name, so the built-in preset can be hidden as well and the
        // list may end up empty.
        std::erase_if(Presets, [&](const CubeScenePreset& P) { return HiddenScenes.contains(P.Name); });
    }
    // Counted after the hidden ones are gone, so the count agrees with what is really in the list.
    BuiltInPresetCount = int32_t(Presets.size());
}

void ARezIvirActor::SelectPreset(int32_t Index)
{
    if (!InRange(Index, Presets.size())) {
        return;
    }
    // Until the presets are ready only the wish is noted, and nothing else changes. A later
    // request replaces an earlier one.
    if (!bPresetsReady) {
        PendingPreset = Index;
        return;
    }
    // Both stores have to run while ActivePreset still names the scene being left and its values
    // are live. After ApplyPresetState or the new index, the old scene's state would be lost or
    // filed under the new one.
    StoreSceneAudioRoutes();
    StoreObjectState();
    ApplyPresetState(Index);
    ActivePreset = Index;
    LoadSceneAudioRoutes(Index);
    LoadObjectState(Index);
    bSnapCamera = true;
    // Bindings come last so that the scene's controls win over the preset's plain values. They
    // also need ActivePreset to be set already, because ApplySceneControl looks up the current
    // scene's controls through it.
    if (IsScenePreset(Index)) {
        ApplyParamBindings(Presets[size_t(Index)].CustomScene);
    }
    ClipParamCache.clear();
    ++PresetChangeCount;
}

// Puts the live parameters into the preset's state without touching ActivePreset; SelectPreset
// does the bookkeeping around it. An index outside the list changes nothing.
void ARezIvirActor::ApplyPresetState(int32_t Index)
{
    if (!InRange(Index, Presets.size())) {
        return;
    }
    const CubeScenePreset& P = Presets[size_t(Index)];
    Layout = P.Layout;
    RotSpeed = P.RotSpeed;
    Tilt = P.Tilt;
    Explode = P.Explode;
    CubeScale = P.CubeScale;
    ScreenPower = P.ScreenPower;
    ScreenHue = P.ScreenHue;
    ScreenSat = P.ScreenSat;
    NeonHue = P.NeonHue;
    NeonSat = P.NeonSat;
    NeonPower = P.NeonPower;
    CamDistance = P.CamDistance;
    HueSpeed = P.HueSpeed;
    FlickerAmount = P.FlickerAmount;
    SpinX = P.SpinX;
    SpinY = P.SpinY;
    SpinZ = P.SpinZ;
    bEnableTexture = P.bEnableTexture;
    bOrbit = P.bOrbit;
    bFlicker = P.bFlicker;
    bRain = P.bRain;
    bDrive = P.bDrive;
    DriveSpeed = P.DriveSpeed;

    // From here on the values are fixed ones, not read from the preset. Without them, fog, camera
    // offsets and similar settings of the previous scene would carry over into this one.
    bAutoCam = bSmoke = bLensFlares = bParticlesBPM = bFade = bSpreadTexture = false;
    bScreensOn = true;
    Particles = 0.f;
    ScreenOpacity = 1.f;
    FadeDistance = 0.5f;
    CamHeight = 0.5f;
    CamYaw = 0.5f;
    CamMult = 0.f;
    CamTilt = 0.5f;

    SpinAngles = FRotator::ZeroRotator;
    // -2 equals no preset index and also differs from the -1 that means no preset.
    SpreadSceneIndex = -2;
}

void ARezIvirActor::ApplyParamBindings(int32_t DefinitionIndex)
{
    if (!InRange(DefinitionIndex, SceneDefinitions.size())) {
        return;
    }
    // Copied: a control may change the definition's list only through its own value.
    const std::vector<FSceneControl> Controls = SceneDefinitions[size_t(DefinitionIndex)].Controls;
    // Controls are applied in list order, so when two of them map to the same float parameter the
    // later one stays.
    for (const FSceneControl& Control : Controls) {
        ApplySceneControl(Control);
    }
}

// Takes a control's value through up to four steps: normalise, invert, scale and offset, then
// write to the parameter named by MapTo. A control without a mapping has no effect here.
void ARezIvirActor::ApplySceneControl(const FSceneControl& Control)
{
    if (Control.MapTo.empty()) {
        return;
    }
    // A colour sets a hue and saturation pair at once. The hue arrives in degrees and is stored as
    // a fraction, so 180 becomes 0.5; the brightness of the colour is not used.
    if (Control.Type == uint8_t(EControlType::Color)) {
        const FLinearColor Hsv = Control.Color.LinearRGBToHSV();
        const float H = Hsv.R / 360.f;
        const float S = Hsv.G;
        if (Engine::EqualsIgnoreCase(Control.MapTo, "Neon")) {
            NeonHue = H;
            NeonSat = S;
        } else if (Engine::EqualsIgnoreCase(Control.MapTo, "Screen")) {
            ScreenHue = H;
            ScreenSat = S;
        } else if (Engine::EqualsIgnoreCase(Control.MapTo, "Rain")) {
            RainHue = H;
            RainSat = S;
        }
        return;
    }

    double N = 0.0;
    // A range that maps to a hue and reaches above 1 is taken as degrees and wraps around the
    // circle: 450 / 360 is 1.25, and its fraction 0.25 is the same hue as 90 degrees.
    if (Control.Type == uint8_t(EControlType::Range) && Engine::EndsWithIgnoreCase(Control.MapTo, "Hue")
        && Control.Max > 1.f) {
        N = FMath::Frac(double(Control.Value) / 360.0);
        // The test is written as a negated range because every comparison with NaN is false;
        // asking for N < 0 or N > 1 would let NaN through.
        if (!(N >= 0.0 && N <= 1.0)) {
            N = 0.0;   // a value that is not finite has no hue
        }
    } else {
        N = GetSceneControlNormalized(Control);
    }
    if (Control.bMapInvert) {
        N = 1.0 - N;
    }
    // Inversion has already happened, so scale and offset act on the inverted value. With N = 0.25
    // inverted to 0.75, scale 0.5 and offset 0.1, T is 0.475.
    const double T = N * Control.MapScale + Control.MapOffset;

    // Handled ahead of the general lookup, which knows this id too, since several controls may
    // share it and the last one applied must not simply switch the texture off.
    if (Engine::EqualsIgnoreCase(Control.MapTo, "EnableTexture")) {
        // Any control of the scene that holds the texture on wins over this one's mapping.
        bool bAnyOn = false;
        if (const std::vector<FSceneControl>* Controls = GetCurrentSceneControls()) {
            bAnyOn = std::any_of(Controls->begin(), Controls->end(), [](const FSceneControl& Other) {
                return Engine::EqualsIgnoreCase(Other.MapTo, "EnableTexture") && Other.Value > 0.5f;
            });
        }
        bEnableTexture = bAnyOn || T > 0.5;
        return;
    }
    // Floats are held to 0..1 whatever scale and offset produce, and switches turn on above 0.5. A
    // MapTo that is in neither table is ignored.
    if (float* Field = FindFloatParam(Control.MapTo)) {
        *Field = float(FMath::Clamp(T, 0.0, 1.0));
    } else if (bool* Field = FindBoolParam(Control.MapTo)) {
        *Field = T > 0.5;
    }
}

int32_t ARezIvirActor::GetCurrentDefinitionIndex() const
{
    return IsScenePreset(ActivePreset) ? Presets[size_t(ActivePreset)].CustomScene : -1;
}

// Points into SceneDefinitions, so the result is good only until that list is changed or rebuilt.
// It is null when the active preset has no valid definition.
std::vector<FSceneControl>* ARezIvirActor::GetCurrentSceneControls()
{
    const int32_t Index = GetCurrentDefinitionIndex();
    return InRange(Index, SceneDefinitions.size()) ? &SceneDefinitions[size_t(Index)].Controls : nullptr;
}

// Layout 5 marks a preset drawn from a scene definition. The definition index is checked as well,
// so callers may use CustomScene as an index once this returns true.
bool ARezIvirActor::IsScenePreset(int32_t Index) const
{
    return InRange(Index, Presets.size()) && Presets[size_t(Index)].Layout == 5
        && InRange(Presets[size_t(Index)].CustomScene, SceneDefinitions.size());
}

// An index outside the list is neither a scene nor read-only, so a false result alone does not
// prove that the preset is editable.
bool ARezIvirActor::IsReadOnlyPreset(int32_t Index) const
{
    return InRange(Index, Presets.size()) && !IsScenePreset(Index);
}

std::string ARezIvirActor::GetActivePresetName() const
{
    return InRange(ActivePreset, Presets.size()) ? Presets[size_t(ActivePreset)].Name : std::string();
}

FSceneControl* ARezIvirActor::FindSceneControl(std::vector<FSceneControl>& Controls, std::string_view Id)
{
    return FindControlIn(Controls, Id);
}

const FSceneControl* ARezIvirActor::FindSceneControl(const std::vector<FSceneControl>& Controls, std::string_view Id)
{
    return FindControlIn(Controls, Id);
}

void ARezIvirActor::ResetScene(int32_t Index)
{
    if (!InRange(Index, Presets.size())) {
        return;
    }
    SpinAngles = FRotator::ZeroRotator;
    // 0.5 is the middle these transform values rest at. This must come before SelectPreset, which
    // then puts the preset's own spin over SpinX, SpinY and SpinZ; position and rotation are not
    // part of the preset and stay at 0.5.
    for (float* Field : {&PosX, &PosY, &PosZ, &RotX, &RotY, &RotZ, &SpinX, &SpinY, &SpinZ}) {
        *Field = 0.5f;
    }
    SelectPreset(Index);
    ResetSceneControls();
    SetStatus(Engine::Format(Translate("Escena reseteada: %s").c_str(), Presets[size_t(Index)].Name.c_str()));
}

void ARezIvirActor::SelectSceneForClip(const std::string& ClipId, const std::string& ClipName, int32_t SceneNumber,
                                       const Engine::TCaseMap<std::string>& Params, int32_t Position)
{
    ConnectedClipPosition = ClipId.empty() ? 0 : Position;
    if (ClipId.empty()) {
        // Forgetting the clip makes the same one count as new when it is connected again, so it
        // selects its scene once more.
        LastClipId.clear();
        return;
    }
    // Scene numbers are 1-based; the index is computed in 64 bits so no number overflows.
    const int64_t Target = int64_t(SceneNumber) - 1;
    const auto IsPreset = [&](int64_t I) { return I >= 0 && uint64_t(I) < Presets.size(); };

    // While the same clip stays connected, only a changed scene number selects a scene. A scene
    // chosen by other means is thus not pulled back on every call, but the clip's parameters are
    // still applied each time.
    if (Engine::EqualsIgnoreCase(ClipId, LastClipId)) {
        if (SceneNumber != LastClipSceneId) {
            LastClipSceneId = SceneNumber;
            if (IsPreset(Target) && Target != ActivePreset) {
                SelectPreset(int32_t(Target));
            }
        }
        ApplyClipParams(Params);
        return;
    }
    LastClipId = ClipId;
    LastClipSceneId = SceneNumber;
    // The number is only the fallback: a preset named like the clip wins. With scene number 3 and
    // a matching name at index 7, index 2 is replaced by 7; without any match index 2 stays.
    int64_t Chosen = SceneNumber >= 1 ? Target : -1;
    for (size_t I = 0; I < Presets.size(); ++I) {
        if (Engine::EqualsIgnoreCase(Presets[I].Name, ClipName)) {
            Chosen = int64_t(I);
            break;
        }
    }
    if (IsPreset(Chosen)) {
        SelectPreset(int32_t(Chosen));
    }
    // Has to follow the selection, which overwrites the parameters with the preset's values and
    // empties the clip parameter cache.
    ApplyClipParams(Params);
}
