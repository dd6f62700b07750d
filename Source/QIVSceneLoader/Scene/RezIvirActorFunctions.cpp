// Per-scene formulas, applied as temporary offsets around the scene update, and the 3D
// object's per-scene state.
#include "Scene/RezIvirActor.h"

#include "Scene/QivLog.h"

#include "Engine/Core/Strings.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <cmath>

namespace {

using A = ARezIvirActor;

// Slots follow the order of FindObjectTransformParam. The six position and rotation slots rest at
// 0, while the last one, ObjSize, rests at 1.
constexpr std::array<double, 7> NeutralObjectOffsets{0, 0, 0, 0, 0, 0, 1};
// StoreObjectState treats a value this close to its default as unchanged.
constexpr float ObjectStateTolerance = 0.0001f;
// Upper bound for a float parameter with its formula added. Parameters that wrap do not use it.
constexpr float MaxFunctionValue = 1.5f;

// Also rejects negative indices, such as the -1 that ActivePreset holds when there are no presets.
bool InRange(int32_t Index, size_t Count)
{
    return Index >= 0 && size_t(Index) < Count;
}

enum class EFunctionTarget { None, Param, Switch, Control };

// The kind of a function key and its target name (the key without its prefix).
EFunctionTarget ParseFunctionKey(std::string_view Key, std::string_view& OutName)
{
    // The prefix takes two characters, so a shorter key has no target name. OutName is left
    // untouched in that case.
    if (Key.size() < 3)
        return EFunctionTarget::None;
    // The name is a view into Key, so the key's text must outlive it.
    OutName = Key.substr(2);
    if (Engine::StartsWithIgnoreCase(Key, "p:"))
        return EFunctionTarget::Param;
    if (Engine::StartsWithIgnoreCase(Key, "t:"))
        return EFunctionTarget::Switch;
    if (Engine::StartsWithIgnoreCase(Key, "c:"))
        return EFunctionTarget::Control;
    return EFunctionTarget::None;
}

// The look values a preset stores, by parameter id.
struct FPresetFloat {
    const char* Id;
    float CubeScenePreset::* Field;
};
// RemoveSceneFunction looks up rows here to put back the preset's own value. It dereferences what
// FindFloatParam returns for the id, so each id must also be a known float parameter.
constexpr FPresetFloat PresetFloats[] = {
    {"RotSpeed", &CubeScenePreset::RotSpeed},       {"Tilt", &CubeScenePreset::Tilt},
    {"Explode", &CubeScenePreset::Explode},         {"CubeScale", &CubeScenePreset::CubeScale},
    {"ScreenPower", &CubeScenePreset::ScreenPower}, {"ScreenHue", &CubeScenePreset::ScreenHue},
    {"ScreenSat", &CubeScenePreset::ScreenSat},     {"NeonHue", &CubeScenePreset::NeonHue},
    {"NeonSat", &CubeScenePreset::NeonSat},         {"NeonPower", &CubeScenePreset::NeonPower},
    {"CamDistance", &CubeScenePreset::CamDistance}, {"HueSpeed", &CubeScenePreset::HueSpeed},
    {"FlickerAmount", &CubeScenePreset::FlickerAmount}, {"SpinX", &CubeScenePreset::SpinX},
    {"SpinY", &CubeScenePreset::SpinY},             {"SpinZ", &CubeScenePreset::SpinZ},
    {"DriveSpeed", &CubeScenePreset::DriveSpeed},
};

struct FPresetSwitch {
    const char* Id;
    bool CubeScenePreset::* Field;
};
// Counterpart of PresetFloats for switches, with the same rule: each id must be known to
// FindBoolParam.
constexpr FPresetSwitch PresetSwitches[] = {
    {"EnableTexture", &CubeScenePreset::bEnableTexture}, {"Orbit", &CubeScenePreset::bOrbit},
    {"Flicker", &CubeScenePreset::bFlicker},             {"Rain", &CubeScenePreset::bRain},
    {"Drive", &CubeScenePreset::bDrive},
};

// The values a freshly constructed actor gives the parameter tables' members.
struct FClassDefaults {
    std::vector<float> Floats;   // in float-table order
    std::vector<bool> Bools;     // in bool-table order
};
// Constructs a whole actor on the first call, reads every table member from it and keeps only the
// values. Later calls return the same lists. Each value sits at the index of its table row, so a
// row's position in the table finds its default.
const FClassDefaults& ClassDefaults()
{
    static const FClassDefaults Defaults = [] {
        FClassDefaults D;
        const auto Fresh = std::make_unique<ARezIvirActor>();
        for (const FParamInfo& Row : A::GetFloatParamTable())
            D.Floats.push_back((*Fresh).*(Row.FloatField));
        for (const FParamInfo& Row : A::GetBoolParamTable())
            D.Bools.push_back((*Fresh).*(Row.BoolField));
        return D;
    }();
    return Defaults;
}

// These overloads give FindRow one way to read the name of any row type, since object state rows
// call it Name and the others Id.
const char* RowName(const FParamInfo& Row) { return Row.Id; }
const char* RowName(const FPresetFloat& Row) { return Row.Id; }
const char* RowName(const FPresetSwitch& Row) { return Row.Id; }
const char* RowName(const FObjectStateParam& Row) { return Row.Name; }

// Linear search without regard to case. It returns a pointer into the given rows, not to a copy,
// because callers subtract the table start from it to get the row's index. It returns null when no
// row matches.
template <class TRow>
const TRow* FindRow(std::span<const TRow> Rows, std::string_view Id)
{
    for (const TRow& Row : Rows) {
        if (Engine::EqualsIgnoreCase(RowName(Row), Id))
            return &Row;
    }
    return nullptr;
}

int32_t OptionCount(const FSceneControl& Control)
{
    return int32_t(std::min<size_t>(Control.Options.size(), INT32_MAX));
}

} // namespace

// The object's adjustable values with their defaults. Resetting, storing and loading the object
// state all walk this table, so a new row takes part in all three. The names are also the keys of
// the stored state: a renamed row no longer finds the value stored under its old name and loads
// its default.
std::span<const FObjectStateParam> ARezIvirActor::GetObjectStateParams()
{
    static constexpr FObjectStateParam Rows[] = {
        {"ObjSize", &A::ObjSize, 0.35f}, {"ObjPosX", &A::ObjPosX, 0.5f}, {"ObjPosY", &A::ObjPosY, 0.5f},
        {"ObjPosZ", &A::ObjPosZ, 0.5f},  {"ObjRotX", &A::ObjRotX, 0.5f}, {"ObjRotY", &A::ObjRotY, 0.5f},
        {"ObjRotZ", &A::ObjRotZ, 0.5f},  {"ObjSpin", &A::ObjSpin, 0.f},  {"ObjPan", &A::ObjPan, 0.f},
        {"ObjTilt", &A::ObjTilt, 0.f},   {"ObjFloat", &A::ObjFloat, 0.f}, {"ObjHue", &A::ObjHue, 0.f},
        {"ObjSat", &A::ObjSat, 0.f},     {"ObjGlow", &A::ObjGlow, 0.f},  {"ObjLight", &A::ObjLight, 0.5f},
    };
    return Rows;
}

// The returned index is the slot in ObjFunctionOffsets, from 0 for ObjPosX to 6 for ObjSize, so
// the order here must match NeutralObjectOffsets. It returns -1 for any other name.
int32_t ARezIvirActor::FindObjectTransformParam(std::string_view Name)
{
    static constexpr const char* Names[] = {"ObjPosX", "ObjPosY", "ObjPosZ", "ObjRotX", "ObjRotY", "ObjRotZ", "ObjSize"};
    for (int32_t I = 0; I < int32_t(std::size(Names)); ++I) {
        if (Engine::EqualsIgnoreCase(Names[I], Name))
            return I;
    }
    return -1;
}

// Compiles the stored formulas of FunctionScene, which ApplySceneFunctions sets just before the
// call.
void ARezIvirActor::RebuildSceneFunctions()
{
    CompiledFunctions.clear();
    // Cleared before the lookup, so a scene without formulas is not rebuilt on every frame.
    bFunctionsDirty = false;
    const auto Scene = SceneFunctions.find(FunctionScene);
    if (Scene == SceneFunctions.end())
        return;
    // The map's order carries over to CompiledFunctions. FindCompiledFunction relies on it for its
    // binary search.
    for (const auto& [Key, Text] : Scene->second) {
        FSceneFunction& Function = CompiledFunctions.emplace_back();
        Function.Key = Key;
        std::string Error;
        // A stored formula that no longer compiles stays listed without a program: it fails
        // every frame, so the browser marks it as failed and the editor shows why when opened.
        if (!CompileExpression(Function.Program, Text, Error) || Function.Program.IsEmpty()) {
            Function.bError = true;
            ENGINE_LOG(LogRezIvir, Warning, "Stored formula %s of \"%s\" does not compile: %s", Key.c_str(),
                       FunctionScene.c_str(), Error.empty() ? "empty formula" : Error.c_str());
        }
    }
}

// Evaluates each formula of the active scene and adds its result to the target, recording what was
// changed. RevertSceneFunctions must run before the next call: the undo list is emptied here, so
// offsets not yet taken back would become part of the base values and add up frame by frame.
void ARezIvirActor::ApplySceneFunctions()
{
    FunctionUndo.clear();
    // Done before the early exits, so thumbnails and scenes without formulas see a neutral
    // transform. It also drops the result of a formula that was removed or has begun to fail.
    ObjFunctionOffsets = NeutralObjectOffsets;
    if (bCapturingThumbnails)
        return;

    const std::string Scene = GetActivePresetName();
    // Formulas are compiled again only after an edit or a change of scene, not on each frame.
    if (bFunctionsDirty || !Engine::EqualsIgnoreCase(Scene, FunctionScene)) {
        FunctionScene = Scene;
        RebuildSceneFunctions();
    }
    if (CompiledFunctions.empty())
        return;

    const double Seconds = GetWorld() ? GetWorld()->GetTimeSeconds() : 0.0;
    const ExpressionContext Context =
        MakeExpressionContext(Seconds, AudioLevels[0], AudioLevels[1], AudioLevels[2], AudioLevels[3]);

    for (FSceneFunction& Function : CompiledFunctions) {
        double R = 0.0;
        // A failing formula adds no offset this frame, but the others still run. It is tried again
        // on the next frame, and a success clears the error mark.
        if (!EvaluateExpression(Function.Program, Context, R)) {
            Function.bError = true;
            continue;
        }
        Function.bError = false;
        Function.LastResult = R;

        std::string_view Name;
        switch (ParseFunctionKey(Function.Key, Name)) {
        case EFunctionTarget::Param: {
            // Transform values are not written to their fields. The result replaces the slot
            // unclamped and needs no undo record, because the slots are reset at the start of the
            // next call.
            if (const int32_t Slot = FindObjectTransformParam(Name); Slot >= 0) {
                ObjFunctionOffsets[size_t(Slot)] = R;
                break;
            }
            float* Field = FindFloatParam(Name);
            if (!Field)
                break;
            const float Old = *Field;
            const float Sum = Old + float(R);
            if (!std::isfinite(Sum))
                break;   // a sum beyond float range has no place in 0..1
            // Hues go around the colour circle, so 0.9 plus 0.3 becomes 0.2. Other values stop at
            // the limits: 0.9 plus 0.9 becomes 1.5. HueSpeed has "Hue" in its name but is a speed,
            // so it is clamped.
            const bool bWraps = Engine::FindIgnoreCase(Name, "Hue") != std::string_view::npos
                && !Engine::EqualsIgnoreCase(Name, "HueSpeed");
            const float New = bWraps ? float(FMath::Frac(double(Sum))) : FMath::Clamp(Sum, 0.f, MaxFunctionValue);
            *Field = New;
            FFunctionUndo& Undo = FunctionUndo.emplace_back();
            Undo.FloatTarget = Field;
            // The change that really took place, not the formula's result: 1.4 plus 0.3 is clamped
            // to 1.5, so the delta is 0.1. Taking back 0.3 would leave the value too low.
            Undo.Delta = New - Old;
            Undo.OldValue = Old;
            Undo.WrittenValue = New;
            break;
        }
        case EFunctionTarget::Switch: {
            bool* Field = FindBoolParam(Name);
            if (!Field)
                break;
            // The switch counts as 1 or 0 and the sum is compared with 0.5. A result of 0.5 turns
            // an off switch on, and -0.6 turns an on switch off, as 0.4 is below the threshold.
            const bool Old = *Field;
            *Field = (Old ? 1.0 : 0.0) + R >= 0.5;
            FFunctionUndo& Undo = FunctionUndo.emplace_back();
            Undo.BoolTarget = Field;
            Undo.OldBool = Old;
            break;
        }
        case EFunctionTarget::Control: {
            std::vector<FSceneControl>* Controls = GetCurrentSceneControls();
            FSceneControl* Control = Controls ? FindSceneControl(*Controls, Name) : nullptr;
            // A colour has no single value to offset, so formulas on colour controls have no
            // effect.
            if (!Control || Control->Type == uint8_t(EControlType::Color))
                break;
            const float V = Control->Value;
            // Summed in double, so a large result is still finite when it is clamped and narrowed
            // to float.
            const double Sum = double(V) + R;
            float New = V;
            switch (EControlType(Control->Type)) {
            // Taking the smaller and larger of the two limits keeps the clamp valid for a control
            // whose Min is above its Max.
            case EControlType::Range:
                New = float(FMath::Clamp(Sum, double(std::min(Control->Min, Control->Max)),
                                         double(std::max(Control->Min, Control->Max))));
                break;
            case EControlType::Bool:
                New = Sum >= 0.5 ? 1.f : 0.f;
                break;
            // Rounds to the nearest option and stays within the list. With three options, value 1
            // and result 1.6, the sum 2.6 rounds to 3 and is clamped to 2. A control without
            // options gets 0.
            case EControlType::Choice:
                New = float(FMath::Clamp(FMath::RoundToInt(Sum), 0, std::max(OptionCount(*Control) - 1, 0)));
                break;
            default:
                break;
            }
            FFunctionUndo& Undo = FunctionUndo.emplace_back();
            // Points into the scene's control list, so that list must not be rebuilt or resized
            // until the revert.
            Undo.Control = Control;
            Undo.Delta = New - V;
            Undo.OldValue = V;
            Undo.WrittenValue = New;
            Control->Value = New;
            // The smoothed value moves by the same amount, so the offset takes effect at once and
            // the distance still to be smoothed stays the same. With value 0.4, smoothed 0.3 and
            // delta 0.2, they become 0.6 and 0.5.
            if (Control->Type == uint8_t(EControlType::Range)) {
                Undo.OldSmoothed = Control->SmoothedValue;
                Control->SmoothedValue += Undo.Delta;
                Undo.WrittenSmoothed = Control->SmoothedValue;
            }
            // Keeps the part of Value that comes from formulas, so the base value can be told from
            // it until the revert subtracts it again.
            Control->LiveOffset += Undo.Delta;
            // Comes last, so that the control is applied with its value, smoothed value and offset
            // all updated.
            ApplySceneControl(*Control);
            break;
        }
        case EFunctionTarget::None:
            break;
        }
    }
}

// Takes back what ApplySceneFunctions wrote, last change first, so that a target written twice
// would end at its oldest value.
void ARezIvirActor::RevertSceneFunctions()
{
    for (auto It = FunctionUndo.rbegin(); It != FunctionUndo.rend(); ++It) {
        const FFunctionUndo& Undo = *It;
        // Each record has exactly one target pointer set, and that pointer tells its kind. For
        // numbers the written value and the delta are passed along with the old value, so a change
        // made since the apply can be told from the offset. A switch simply gets its old state
        // back.
        if (Undo.FloatTarget) {
            RevertTemporaryOffset(*Undo.FloatTarget, Undo.OldValue, Undo.WrittenValue, Undo.Delta);
        } else if (Undo.BoolTarget) {
            *Undo.BoolTarget = Undo.OldBool;
        } else if (FSceneControl* Control = Undo.Control) {
            RevertTemporaryOffset(Control->Value, Undo.OldValue, Undo.WrittenValue, Undo.Delta);
            if (Control->Type == uint8_t(EControlType::Range))
                RevertTemporaryOffset(Control->SmoothedValue, Undo.OldSmoothed, Undo.WrittenSmoothed, Undo.Delta);
            Control->LiveOffset -= Undo.Delta;
            ApplySceneControl(*Control);
        }
    }
    // With the list empty, a second revert does nothing.
    FunctionUndo.clear();
}

// Stores a formula for the active scene, or removes it when the text is blank. The text is
// compiled first, so a formula with an error leaves the stored one in place and OutError says why.
// The running formulas change at the next ApplySceneFunctions, which sees the dirty flag.
bool ARezIvirActor::SetSceneFunction(const std::string& Key, const std::string& Expression, std::string& OutError,
                                     bool bSave)
{
    OutError.clear();
    const std::string Scene = GetActivePresetName();
    if (Scene.empty() || Key.size() < 3) {
        OutError = "No hay escena activa";
        return false;
    }
    std::string Text = Expression;
    // Line breaks and tabs become spaces first, so the trimming below only has to look for spaces.
    // Text made up of nothing else ends up empty and removes the formula.
    std::replace_if(Text.begin(), Text.end(), [](char C) { return C == '\r' || C == '\n' || C == '\t'; }, ' ');
    const size_t First = Text.find_first_not_of(' ');
    Text = First == std::string::npos ? std::string() : Text.substr(First, Text.find_last_not_of(' ') - First + 1);

    // Serves only as a check and is then discarded. RebuildSceneFunctions compiles the stored text
    // again.
    ExpressionProgram Program;
    if (!CompileExpression(Program, Text, OutError))
        return false;

    if (!Text.empty()) {
        SceneFunctions[Scene][Key] = Text;
    } else if (const auto Inner = SceneFunctions.find(Scene); Inner != SceneFunctions.end()) {
        Inner->second.erase(Key);
        // A scene that loses its last formula loses its entry too, so no empty scenes remain in
        // the map.
        if (Inner->second.empty())
            SceneFunctions.erase(Inner);
    }
    bFunctionsDirty = true;
    if (bSave)
        SaveSettings();
    return true;
}

// Puts the target back to its resting value, then deletes the formula and saves. For a parameter
// the first source that knows the name wins: the object state defaults, then the active preset,
// then the class defaults.
void ARezIvirActor::RemoveSceneFunction(const std::string& Key)
{
    std::string_view Name;
    const CubeScenePreset* Preset = InRange(ActivePreset, Presets.size()) ? &Presets[size_t(ActivePreset)] : nullptr;
    switch (ParseFunctionKey(Key, Name)) {
    case EFunctionTarget::Param: {
        const auto Table = GetFloatParamTable();
        if (const FObjectStateParam* Row = FindRow(GetObjectStateParams(), Name)) {
            this->*(Row->Field) = Row->Default;
        } else if (const FPresetFloat* Stored = Preset ? FindRow(std::span<const FPresetFloat>(PresetFloats), Name) : nullptr) {
            *FindFloatParam(Stored->Id) = Preset->*(Stored->Field);
        } else if (const FParamInfo* Param = FindRow(Table, Name)) {
            // The row's distance from the table start is its index, and ClassDefaults keeps its
            // values in that same order.
            this->*(Param->FloatField) = ClassDefaults().Floats[size_t(Param - Table.data())];
        }
        break;
    }
    case EFunctionTarget::Switch: {
        const auto Table = GetBoolParamTable();
        // Visibility is not a row of the object state table, so its default of off is set here, as
        // in ResetObjectParams.
        if (Engine::EqualsIgnoreCase(Name, "ObjVisible")) {
            bObjVisible = false;
        } else if (const FPresetSwitch* Stored = Preset ? FindRow(std::span<const FPresetSwitch>(PresetSwitches), Name) : nullptr) {
            *FindBoolParam(Stored->Id) = Preset->*(Stored->Field);
        } else if (const FParamInfo* Param = FindRow(Table, Name)) {
            this->*(Param->BoolField) = ClassDefaults().Bools[size_t(Param - Table.data())];
        }
        break;
    }
    case EFunctionTarget::Control:
        if (std::vector<FSceneControl>* Controls = GetCurrentSceneControls()) {
            if (const FSceneControl* Control = FindSceneControl(*Controls, Name)) {
                // The setters take an index, which follows from the control's position in the
                // list.
                const int32_t Index = int32_t(Control - Controls->data());
                if (Control->Type == uint8_t(EControlType::Color))
                    SetSceneControlColor(Index, Control->DefaultColor);
                else
                    SetSceneControlValue(Index, Control->Default);
            }
        }
        break;
    case EFunctionTarget::None:
        break;
    }
    std::string Error;
    // An empty expression deletes the stored formula.
    SetSceneFunction(Key, std::string(), Error, true);
}

// Drops all formulas of the active scene but, unlike RemoveSceneFunction, leaves the values of
// their targets as they are.
void ARezIvirActor::ClearSceneFunctions(bool bSave)
{
    SceneFunctions.erase(GetActivePresetName());
    bFunctionsDirty = true;
    if (bSave)
        SaveSettings();
}

// Returns the stored text, which is there as soon as it is set, even before the formula is
// compiled for running. The result is empty when there is none.
std::string ARezIvirActor::GetSceneFunction(const std::string& Key) const
{
    if (!InRange(ActivePreset, Presets.size()))
        return {};
    const auto Scene = SceneFunctions.find(Presets[size_t(ActivePreset)].Name);
    if (Scene == SceneFunctions.end())
        return {};
    const auto Found = Scene->second.find(Key);
    return Found == Scene->second.end() ? std::string() : Found->second;
}

// Returns null while the compiled list still belongs to another scene, as it does between a scene
// change and the next ApplySceneFunctions. The pointer is good only until the list is rebuilt.
const FSceneFunction* ARezIvirActor::FindCompiledFunction(const std::string& Key) const
{
    if (!InRange(ActivePreset, Presets.size()) || !Engine::EqualsIgnoreCase(FunctionScene, Presets[size_t(ActivePreset)].Name))
        return nullptr;
    // Built in the order of the stored map, so sorted by its case-folding order.
    const auto Found = std::lower_bound(CompiledFunctions.begin(), CompiledFunctions.end(), Key,
                                        [](const FSceneFunction& F, const std::string& K) { return Engine::CompareIgnoreCase(F.Key, K) < 0; });
    // The search yields the first key not less than the wanted one, which may be a different key,
    // so equality is checked.
    return Found != CompiledFunctions.end() && Engine::EqualsIgnoreCase(Found->Key, Key) ? &*Found : nullptr;
}

// Gives the formula's own last result, not the target's value with the offset added. OutValue is
// left untouched when it returns false.
bool ARezIvirActor::GetSceneFunctionValue(const std::string& Key, double& OutValue) const
{
    const FSceneFunction* Function = FindCompiledFunction(Key);
    if (!Function || Function->bError)
        return false;
    OutValue = Function->LastResult;
    return true;
}

bool ARezIvirActor::HasSceneFunctionError(const std::string& Key) const
{
    const FSceneFunction* Function = FindCompiledFunction(Key);
    return Function && Function->bError;
}

int32_t ARezIvirActor::GetSceneFunctionCount() const
{
    const auto Scene = SceneFunctions.find(GetActivePresetName());
    return Scene == SceneFunctions.end() ? 0 : int32_t(std::min<size_t>(Scene->second.size(), INT32_MAX));
}

// Once the user has chosen scenes, only the names in ObjectScenes count. Until then the default
// rule applies: scenes with props show the object, and so do all others except those whose name
// contains one of two fixed texts.
bool ARezIvirActor::IsObjectShownInScene(int32_t Index) const
{
    if (!InRange(Index, Presets.size()))
        return false;
    const CubeScenePreset& Preset = Presets[size_t(Index)];
    if (!bObjectScenesDefault)
        return ObjectScenes.contains(Preset.Name);
    // IsScenePreset comes first because CustomScene is used as an index into SceneDefinitions.
    if (IsScenePreset(Index) && SceneDefinitions[size_t(Preset.CustomScene)].bHasProps)
        return true;
    return Engine::FindIgnoreCase(Preset.Name, "Piramide de Teles") == std::string::npos
        && Engine::FindIgnoreCase(Preset.Name, "Anillo de Luz") == std::string::npos;
}

bool ARezIvirActor::IsObjectShownInActiveScene() const
{
    return IsObjectShownInScene(ActivePreset);
}

void ARezIvirActor::SetObjectShownInScene(int32_t Index, bool bShown)
{
    if (!InRange(Index, Presets.size()))
        return;
    // The first choice turns the default rule into an explicit list, so the other scenes keep what
    // they showed. If the rule shows two of three scenes and one of those is hidden, the list ends
    // up with just the other.
    if (bObjectScenesDefault) {
        for (int32_t I = 0; I < int32_t(Presets.size()); ++I) {
            if (IsObjectShownInScene(I))
                ObjectScenes.insert(Presets[size_t(I)].Name);
        }
        // Must follow the loop, since IsObjectShownInScene reads this flag and would otherwise
        // consult the unfinished list.
        bObjectScenesDefault = false;
    }
    const std::string& Name = Presets[size_t(Index)].Name;
    if (bShown)
        ObjectScenes.insert(Name);
    else
        ObjectScenes.erase(Name);
    SaveSettings();
}

void ARezIvirActor::ResetObjectParams()
{
    bObjVisible = false;
    ObjMaterial = 0;
    for (const FObjectStateParam& Row : GetObjectStateParams())
        this->*(Row.Field) = Row.Default;
}

// Files the current values under ObjectStateScene, the scene they were loaded for, which need not
// be the active preset any more.
void ARezIvirActor::StoreObjectState()
{
    if (ObjectStateScene.empty())
        return;
    Engine::TCaseMap<float> State;
    State["ObjVisible"] = bObjVisible ? 1.f : 0.f;
    State["ObjMaterial"] = float(ObjMaterial);
    bool bAllDefault = !bObjVisible && ObjMaterial == 0;
    for (const FObjectStateParam& Row : GetObjectStateParams()) {
        const float Value = this->*(Row.Field);
        State[Row.Name] = Value;
        bAllDefault = bAllDefault && std::abs(Value - Row.Default) <= ObjectStateTolerance;
    }
    // A state that is all defaults is not kept, because LoadObjectState gives the defaults to a
    // scene without an entry. An ObjSize of 0.35005 still counts as default, while 0.36 does not.
    if (bAllDefault)
        SceneObjectState.erase(ObjectStateScene);
    else
        SceneObjectState[ObjectStateScene] = std::move(State);
}

// Overwrites the object's values straight away, so changes to the former scene must have gone
// through StoreObjectState before. Values missing from the stored state keep their defaults.
void ARezIvirActor::LoadObjectState(int32_t Index)
{
    ResetObjectParams();
    ObjectStateScene = InRange(Index, Presets.size()) ? Presets[size_t(Index)].Name : std::string();
    const auto Entry = SceneObjectState.find(ObjectStateScene);
    if (ObjectStateScene.empty() || Entry == SceneObjectState.end())
        return;
    const Engine::TCaseMap<float>& State = Entry->second;
    if (const auto Visible = State.find("ObjVisible"); Visible != State.end())
        bObjVisible = Visible->second > 0.5f;
    // Stored as a float, so it is rounded back to a whole number and held to 0..4.
    if (const auto Material = State.find("ObjMaterial"); Material != State.end())
        ObjMaterial = FMath::Clamp(FMath::RoundToInt(Material->second), 0, 4);
    for (const FObjectStateParam& Row : GetObjectStateParams()) {
        if (const auto Value = State.find(Row.Name); Value != State.end())
            this->*(Row.Field) = FMath::Clamp(Value->second, 0.f, 1.f);
    }
}
