// The float and bool parameter tables, their lookups and setting any value by name.
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <array>

namespace {

using A = ARezIvirActor;

// Builds a float row. The bool column stays null, so each row fills one of the two field pointers
// and FindFloatParamField can return FloatField straight from the row.
FParamInfo F(const char* Id, const char* Label, const char* Group, float A::* Field)
{
    return {Id, Label, Group, Field, nullptr};
}

// The counterpart of F for switches: the float column is null here. A row made by B must therefore
// stay out of the float table, whose lookup reads only FloatField.
FParamInfo B(const char* Id, const char* Label, const char* Group, bool A::* Field)
{
    return {Id, Label, Group, nullptr, Field};
}

// The row of each id in a table, looked up ignoring case; built once per table. Every OSC message
// and binding goes through here, so it is one probe of a flat index rather than a scan.
class FRowIndex {
public:
    // Table and Ids hold views, not copies, so the rows and the id texts must outlive the index.
    // The tables passed in are function-local statics filled from literals, which last until the
    // program ends.
    explicit FRowIndex(std::span<const FParamInfo> InTable) : Table(InTable)
    {
        for (const FParamInfo& Row : Table) {
            Ids.emplace_back(Row.Id);
        }
        Index = Engine::FCaseNameIndex(Ids);   // the first row of an id wins, as a scan would
    }

    // Returns the row inside the table itself, or null for an unknown id. A negative position from
    // the index is its answer for no match and must be tested before the cast to size_t.
    const FParamInfo* Find(std::string_view Id) const
    {
        const int32_t Row = Index.Find(Id);
        return Row < 0 ? nullptr : &Table[size_t(Row)];
    }

private:
    std::span<const FParamInfo> Table;
    std::vector<std::string_view> Ids;
    Engine::FCaseNameIndex Index;
};

// Column says which field pointer of the row to read, and that pointer is then applied to the
// actor. With the bool table, the id "Rain" finds the row holding &A::bRain, and the result is the
// address of Actor.bRain. The column is not tested for null, so the index must come from a table
// whose rows fill it.
template <class TField>
TField* FindIn(const FRowIndex& Index, TField A::* FParamInfo::* Column, ARezIvirActor& Actor, std::string_view Id)
{
    const FParamInfo* Row = Index.Find(Id);
    return Row ? &(Actor.*(Row->*Column)) : nullptr;
}

float Clamp01(float V)
{
    return FMath::Clamp(V, 0.f, 1.f);
}

// Drops the space character only; tabs and other white space stay. "Line Width" becomes
// "LineWidth".
std::string WithoutSpaces(std::string_view Text)
{
    std::string Out;
    Out.reserve(Text.size());
    for (char C : Text) {
        if (C != ' ') {
            Out += C;
        }
    }
    return Out;
}

// A built-in layout or object material index from a value: a normalised value spreads over
// 0..4, a raw one is a number limited to 0..4.
int32_t LayoutIndex(float V, bool bRaw)
{
    // Raw values are rounded first and then limited, so 7 gives 4 and -1 gives 0. Normalised
    // values are limited first and then spread: 0.3 becomes 1.2 and so 1, while 0.5 gives 2.
    return bRaw ? FMath::Clamp(FMath::RoundToInt(V), 0, 4) : FMath::RoundToInt(double(Clamp01(V)) * 4.0);
}

// SetControlByName for every name but a float parameter: a switch, a control of the active scene,
// then the special names.
[[gnu::noinline]] bool SetOtherControlByName(ARezIvirActor& Actor, std::string_view Name, float V, bool bRaw)
{
    // The limited copy serves the normalised cases below. V itself is kept because switches and
    // plain numbers are read from it unclamped.
    const float C = Clamp01(V);
    // Switches ignore bRaw: anything above 0.5 is on, and exactly 0.5 is off.
    if (bool* Field = Actor.FindBoolParam(Name)) {
        *Field = V > 0.5f;
        return true;
    }
    // The list is null unless the active preset is a custom scene. Because its controls are tried
    // before the special names, a control whose id is "scene" or "layout" takes that name over
    // while its scene is active.
    if (std::vector<FSceneControl>* Controls = Actor.GetCurrentSceneControls()) {
        for (size_t I = 0; I < Controls->size(); ++I) {
            const FSceneControl& Control = (*Controls)[I];
            // Only the control's id loses its spaces, so the caller's name has to come without
            // them: "glowsize" reaches a control with the id "Glow Size". The first control that
            // matches ends the search.
            if (!Engine::EqualsIgnoreCase(WithoutSpaces(Control.Id), Name)) {
                continue;
            }
            // Raw values and other control types pass through unchanged. A normalised value is
            // spread over the control: 0.25 on a range of 2 to 10 gives 2 + 8 * 0.25 = 4, and 0.5
            // on a choice of five options gives 4 * 0.5 = 2.
            float Value = V;
            if (!bRaw && Control.Type == uint8_t(EControlType::Range)) {
                Value = Control.Min + (Control.Max - Control.Min) * C;
            } else if (!bRaw && Control.Type == uint8_t(EControlType::Choice)) {
                Value = float(double(Control.Options.size()) - 1.0) * C;
            }
            Actor.SetSceneControlValue(int32_t(I), Value);
            ++Actor.PresetChangeCount;
            return true;
        }
    }
    if (Engine::EqualsIgnoreCase(Name, "layout")) {
        // This name judges by the value and not by bRaw: above 1 it is a layout number, otherwise
        // a fraction of 0..4. So 3.2 gives layout 3, 0.5 gives 2, and exactly 1 counts as the full
        // fraction and gives 4.
        Actor.Layout = V > 1.f ? FMath::Clamp(FMath::RoundToInt(V), 0, 4) : FMath::RoundToInt(double(C) * 4.0);
        // With -1 no preset is active any more, so GetCurrentDefinitionIndex also gives -1 and the
        // controls of the former scene can no longer be reached by name.
        Actor.ActivePreset = -1;
        return true;
    }
    if (Engine::EqualsIgnoreCase(Name, "forma")) {
        Actor.Layout = LayoutIndex(V, bRaw);
        return true;
    }
    if (Engine::EqualsIgnoreCase(Name, "objmaterial")) {
        Actor.ObjMaterial = LayoutIndex(V, bRaw);
        return true;
    }
    if (Engine::EqualsIgnoreCase(Name, "scene")) {
        // Spreads 0..1 over the preset indices: with five presets, 0.5 gives index 2. The lower
        // limit of 0 covers an empty list, where SelectPreset then turns index 0 down as out of
        // range.
        const double Last = std::max(double(Actor.Presets.size()) - 1.0, 0.0);
        Actor.SelectPreset(FMath::RoundToInt(Last * C));
        return true;
    }
    if (Engine::EqualsIgnoreCase(Name, "sceneid")) {
        // Scene ids count from 1. A raw value or anything from 1 up is the number itself; a
        // smaller one is a fraction of 999, so 0.005 becomes 4.995 and selects scene 5.
        const int32_t Number = (bRaw || V >= 1.f) ? FMath::RoundToInt(V) : FMath::RoundToInt(double(C) * 999.0);
        // An id without a preset is reported as not handled. Testing for less than 1 first keeps a
        // negative number from reaching the unsigned cast.
        if (Number < 1 || size_t(Number) > Actor.Presets.size()) {
            return false;
        }
        // Selecting the active preset again would put all its parameters back to their preset
        // values, so a repeated message for the same scene is accepted without doing anything.
        if (Number - 1 != Actor.ActivePreset) {
            Actor.SelectPreset(Number - 1);
        }
        return true;
    }
    if (Engine::EqualsIgnoreCase(Name, "dbgsource")) {
        Actor.CaptureSourceMode = FMath::RoundToInt(V);
        return true;
    }
    if (Engine::EqualsIgnoreCase(Name, "dbgalphamat")) {
        Actor.AlphaMaterialMode = FMath::RoundToInt(V);
        return true;
    }
    // False tells the caller that no parameter, control or special name took the value.
    return false;
}

} // namespace

// The ids are what names in messages, bindings and the MapTo of scene controls are compared with,
// so renaming one cuts off whatever still uses the old text.
std::span<const FParamInfo> ARezIvirActor::GetFloatParamTable()
{
    // The row count is part of the type and has to change with the list: too many rows do not
    // compile, while too few leave default rows at the end that FRowIndex would take in as well.
    static const std::array<FParamInfo, 68> Table = {
        F("RotSpeed", "Velocidad", "Escena", &A::RotSpeed),
        F("Tilt", "Tilt / Twist", "Escena", &A::Tilt),
        F("Explode", "Explode", "Escena", &A::Explode),
        F("CubeScale", "Escala", "Escena", &A::CubeScale),
        F("CamDistance", "Camara distancia", "Escena", &A::CamDistance),
        F("NeonHue", "Neon Hue", "Escena", &A::NeonHue),
        F("NeonSat", "Neon Sat", "Escena", &A::NeonSat),
        F("NeonPower", "Neon Power", "Escena", &A::NeonPower),
        F("ScreenHue", "Pantalla Hue", "Escena", &A::ScreenHue),
        F("ScreenSat", "Pantalla Sat", "Escena", &A::ScreenSat),
        F("ScreenPower", "Pantalla Power", "Escena", &A::ScreenPower),
        F("TexHue", "Spout Hue", "Escena", &A::TexHue),
        F("HueSpeed", "Hue Cycle", "Escena", &A::HueSpeed),
        F("FlickerAmount", "Flicker", "Escena", &A::FlickerAmount),
        F("FlickerSpeed", "Flicker velocidad", "Escena", &A::FlickerSpeed),
        F("FadeDistance", "Fade distancia", "Escena", &A::FadeDistance),
        F("ScreenOpacity", "Pantalla opacidad", "Escena", &A::ScreenOpacity),
        F("Reflection", "Reflejo del piso", "Escena", &A::Reflection),
        F("SmokeAmount", "Humo cantidad", "Escena", &A::SmokeAmount),
        F("Particles", "Particulas", "Escena", &A::Particles),
        F("FillLight", "Luz de relleno", "Escena", &A::FillLight),
        F("SceneLights", "Luces de la escena", "Escena", &A::SceneLights),
        F("PosX", "Posicion X", "Transform", &A::PosX),
        F("PosY", "Posicion Y", "Transform", &A::PosY),
        F("PosZ", "Posicion Z", "Transform", &A::PosZ),
        F("RotX", "Rotacion X", "Transform", &A::RotX),
        F("RotY", "Rotacion Y", "Transform", &A::RotY),
        F("RotZ", "Rotacion Z", "Transform", &A::RotZ),
        F("SpinX", "Giro X", "Movimiento", &A::SpinX),
        F("SpinY", "Giro Y", "Movimiento", &A::SpinY),
        F("SpinZ", "Giro Z", "Movimiento", &A::SpinZ),
        F("CamBob", "Camara vaiven", "Movimiento", &A::CamBob),
        F("CamShake", "Camara temblor", "Movimiento", &A::CamShake),
        F("CamHeight", "Camara altura", "Movimiento", &A::CamHeight),
        F("CamYaw", "Camara giro", "Movimiento", &A::CamYaw),
        F("CamMult", "Camara multiplicador", "Movimiento", &A::CamMult),
        F("CamTilt", "Camara orbita vertical", "Movimiento", &A::CamTilt),
        F("Drift", "Deriva", "Movimiento", &A::Drift),
        F("DriveSpeed", "Drive velocidad", "Movimiento", &A::DriveSpeed),
        F("RainAmount", "Cantidad", "Rain", &A::RainAmount),
        F("RainSpeed", "Velocidad", "Rain", &A::RainSpeed),
        F("RainLength", "Largo", "Rain", &A::RainLength),
        F("RainHue", "Hue", "Rain", &A::RainHue),
        F("RainSat", "Sat", "Rain", &A::RainSat),
        F("RainPower", "Brillo", "Rain", &A::RainPower),
        F("RainWind", "Viento", "Rain", &A::RainWind),
        F("LightningRate", "Rayos frecuencia", "Rain", &A::LightningRate),
        F("AudioGain", "Ganancia", "Audio", &A::AudioGain),
        F("ObjPosX", "Posición X", "Objeto", &A::ObjPosX),
        F("ObjPosY", "Posición Y", "Objeto", &A::ObjPosY),
        F("ObjPosZ", "Posición Z", "Objeto", &A::ObjPosZ),
        F("ObjSize", "Tamaño", "Objeto", &A::ObjSize),
        F("ObjRotX", "Giro X", "Objeto", &A::ObjRotX),
        F("ObjRotY", "Giro Y", "Objeto", &A::ObjRotY),
        F("ObjRotZ", "Giro Z", "Objeto", &A::ObjRotZ),
        F("ObjSpin", "Giro 360", "Objeto", &A::ObjSpin),
        F("ObjPan", "Paneo", "Objeto", &A::ObjPan),
        F("ObjTilt", "Tilt", "Objeto", &A::ObjTilt),
        F("ObjFloat", "Flotar", "Objeto", &A::ObjFloat),
        F("ObjHue", "Color (hue)", "Objeto", &A::ObjHue),
        F("ObjSat", "Color (saturación)", "Objeto", &A::ObjSat),
        F("ObjGlow", "Brillo", "Objeto", &A::ObjGlow),
        F("ObjLight", "Luz del objeto", "Objeto", &A::ObjLight),
        F("AudioBassExplode", "Audio ruta 1", "AudioRoute", &A::AudioBassExplode),
        F("AudioBassScale", "Audio ruta 2", "AudioRoute", &A::AudioBassScale),
        F("AudioMidScreen", "Audio ruta 3", "AudioRoute", &A::AudioMidScreen),
        F("AudioHighNeon", "Audio ruta 4", "AudioRoute", &A::AudioHighNeon),
        F("AudioBeatFlash", "Audio ruta 5", "AudioRoute", &A::AudioBeatFlash),
    };
    return Table;
}

std::span<const FParamInfo> ARezIvirActor::GetBoolParamTable()
{
    // An id need not match its member's name: "Screens" drives bScreensOn. The count follows the
    // same rule as in the float table.
    static const std::array<FParamInfo, 18> Table = {
        B("EnableTexture", "Spout en pantallas", "Escena", &A::bEnableTexture),
        B("Screens", "Pantallas", "Escena", &A::bScreensOn),
        B("SpreadTexture", "Spread (textura repartida)", "Escena", &A::bSpreadTexture),
        B("ObjVisible", "Mostrar objeto", "Objeto", &A::bObjVisible),
        B("InheritColor", "Inherit color (tinte)", "Escena", &A::bInheritColor),
        B("Flicker", "Flicker on", "Escena", &A::bFlicker),
        B("Fade", "Fade por distancia", "Escena", &A::bFade),
        B("Orbit", "Orbit cam", "Movimiento", &A::bOrbit),
        B("AutoCam", "AutoCam", "Movimiento", &A::bAutoCam),
        B("Smoke", "Humo", "Escena", &A::bSmoke),
        B("LensFlares", "Lens flares", "Escena", &A::bLensFlares),
        B("Shadows", "Sombras reales", "Escena", &A::bShadows),
        B("ParticlesBPM", "Particulas al ritmo", "Escena", &A::bParticlesBPM),
        B("RainLightning", "Rayos", "Rain", &A::bRainLightning),
        B("Drive", "Drive (loop infinito)", "Movimiento", &A::bDrive),
        B("Rain", "Lluvia on", "Rain", &A::bRain),
        B("AudioReactive", "Audio-reactivo on", "Audio", &A::bAudioReactive),
        B("AudioBeatScene", "Cambiar escena por beats", "Audio", &A::bAudioBeatScene),
    };
    return Table;
}

// Gives a pointer to member rather than an address, so the result is not tied to one actor. The
// index is built on the first call and shared by all actors; null means there is no such float
// parameter.
float ARezIvirActor::*ARezIvirActor::FindFloatParamField(std::string_view Id)
{
    static const FRowIndex Index(GetFloatParamTable());
    const FParamInfo* Row = Index.Find(Id);
    return Row ? Row->FloatField : nullptr;
}

// Applies the member pointer to this actor. Writing through the result sets the field directly,
// without passing through SetFloatParam.
float* ARezIvirActor::FindFloatParam(std::string_view Id)
{
    float A::*Field = FindFloatParamField(Id);
    return Field ? &(this->*Field) : nullptr;
}

// Returns the address of the switch in this actor, or null when the id is not in the bool table;
// callers use that null to go on to their next kind of name.
bool* ARezIvirActor::FindBoolParam(std::string_view Id)
{
    static const FRowIndex Index(GetBoolParamTable());
    return FindIn(Index, &FParamInfo::BoolField, *this, Id);
}

bool ARezIvirActor::SetControlByName(std::string_view Name, float V, bool bRaw)
{
    // Float parameters are what nearly every OSC message names: they go first, and the rest is
    // kept out of line so this path stays short.
    if (float A::*Field = FindFloatParamField(Name)) {
        // The value is handed on exactly as it came, and bRaw has no part in it. Since floats are
        // tried first, a scene control that shares an id with one of them is not reached by name.
        SetFloatParam(Field, V);
        return true;
    }
    return SetOtherControlByName(*this, Name, V, bRaw);
}
