// Scene actor: clip synchronisation with the video mixer. The frame loop polls the scene layer;
// the task pool finds its connected scene clip; back on the game thread the clip selects the
// scene and its effect parameters move the live values.
#include "Scene/RezIvirActor.h"

#include "Links/QivResolume.h"
#include "Scene/QivLog.h"
#include "Scene/QivSceneFile.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Strings.h"
#include "Engine/Core/Text.h"
#include "Engine/Core/Threads.h"
#include "Engine/Json/Json.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// At most four polls a second, fewer when answers are slow, since the timer stands still while one
// is under way.
constexpr float PollSeconds = 0.25f;
constexpr float PollPauseSeconds = 2.f;   // after a failed poll
constexpr std::string_view LayerByIdPath = "/composition/layers/by-id/";
constexpr std::string_view SceneEffectPrefix = "VYO";
constexpr std::string_view ConnectedPrefix = "Connected";
constexpr std::string_view SceneIdParam = "SceneID";
constexpr std::string_view OpacityParam = "Opacity";
// Keeps global values apart from scene controls in the shared cache, where a control is stored
// under its bare id.
constexpr std::string_view GlobalKeyPrefix = "g:";

// "1.0", "0.25": six decimals without the trailing zeros, at least one kept.
std::string NumberValueText(double Value)
{
    // Fixed decimals give the same number the same text each time, which the comparison in
    // NoteClipValue relies on. 0.25 goes from "0.250000" to "0.25".
    std::string Text = Engine::FormatFixed(Value, 6);
    const size_t Point = Text.find('.');
    if (Point != std::string::npos) {
        // Point + 2 is the length with one decimal, so "1.000000" stops at "1.0" and never becomes
        // "1.".
        while (Text.size() > Point + 2 && Text.back() == '0')
            Text.pop_back();
    }
    return Text;
}

// A parameter's value as text; none for values that are no boolean, number or string.
std::optional<std::string> ValueText(const FJsonValue& Value)
{
    switch (Value.Type()) {
    case EJsonType::Boolean: return std::string(Value.AsBool() ? "1" : "0");
    case EJsonType::Number: return NumberValueText(Value.AsNumber());
    case EJsonType::String: return Value.AsString();
    default: return std::nullopt;
    }
}

// The leading decimal number of a value text (0 when it has none); none beyond the float range,
// so no infinity reaches a live field. "nan", "inf" and hexadecimal read no further than their
// leading decimal digits.
std::optional<double> TextNumber(std::string_view Text)
{
    const double Value = Engine::AtoF(Text);
    // A NaN fails this comparison as well and gives none.
    return std::abs(Value) <= double(std::numeric_limits<float>::max()) ? std::optional<double>(Value) : std::nullopt;
}

bool IsTrueText(std::string_view Text)
{
    return Text == "1" || Engine::EqualsIgnoreCase(Text, "true");
}

// Position of Text among Labels (ignoring case), else its number rounded halves up; 0..4.
std::optional<int32_t> LabelOrNumber(std::string_view Text, std::span<const char* const> Labels)
{
    // Labels come first, so a label that looks like a number is taken as a label.
    for (size_t I = 0; I < Labels.size(); ++I) {
        if (Engine::EqualsIgnoreCase(Text, Labels[I]))
            return int32_t(I);
    }
    const std::optional<double> Number = TextNumber(Text);
    if (!Number)
        return std::nullopt;
    // "2.5" gives 3 and "7" gives 4; text without a number gives 0.
    return FMath::Clamp(FMath::RoundToInt(*Number), 0, 4);
}

// Stores Text as the last value seen under Key; true when it differs from the one before.
bool NoteClipValue(Engine::TCaseMap<std::string>& Cache, const std::string& Key, const std::string& Text)
{
    // Differences in letter case alone do not count as a change, so "True" after "true" is not
    // applied again.
    const auto Found = Cache.find(Key);
    if (Found != Cache.end() && Engine::EqualsIgnoreCase(Found->second, Text))
        return false;
    Cache.insert_or_assign(Key, Text);
    return true;
}

} // namespace

// Runs with the frame time and sends at most one request at a time. It stays idle during an
// import, whose requests change the very layer it would read.
void ARezIvirActor::PollSceneLayer(float DeltaSeconds)
{
    // The id becomes part of the request path, so only a decimal one is used. The timer below does
    // not run down while any of these conditions holds.
    if (!bSyncResolume || bResolumeImportRunning || bResolumePollInFlight || !QivResolume::IsDecimalId(ResolumeLayerId))
        return;
    ResolumePollTimer -= DeltaSeconds;
    if (ResolumePollTimer > 0.f)
        return;
    // Set to the full period, not increased by it, so a long frame does not lead to a burst of
    // polls.
    ResolumePollTimer = PollSeconds;
    bResolumePollInFlight = true;
    SendResolumeRequest("GET", std::string(LayerByIdPath) + ResolumeLayerId, {}, {},
                        [this](int32_t Code, std::string Body) { OnLayerPollResponse(Code, std::move(Body)); });
}

void ARezIvirActor::OnLayerPollResponse(int32_t Code, std::string Body)
{
    // Lowered before the body is parsed, so the next poll may go out while this one is still on
    // the task pool. That is why each answer gets a sequence number.
    bResolumePollInFlight = false;
    // The mixer answered but does not know the id, so the layer is searched for by name instead of
    // simply waiting.
    if (Code == 404) {
        RequestLayerRelocation();
        return;
    }
    if (Code != 200) {
        ResolumePollTimer = PollPauseSeconds;
        return;
    }
    // Numbered here on arrival, before the work is handed over, because the pool may finish the
    // parses in another order.
    const uint64_t Sequence = ++LayerPollSequence;
    // The task holds a weak reference and a moved body, never the actor itself, so it does not
    // keep the actor alive. FindConnectedClip is called without an object and must stay free of
    // actor state.
    Engine::ThreadPool().Post([Weak = GetWeakSelf(), Body = std::move(Body), Sequence] {
        FClipReport Report = FindConnectedClip(Body);
        Report.Sequence = Sequence;
        // Actor state is changed only on the game thread; if the actor is gone by then, the report
        // is dropped.
        Engine::GameThreadTasks().Post([Weak, Report = std::move(Report)] {
            if (const auto Self = Weak.lock())
                Self->OnConnectedClipFound(Report);
        });
    });
}

void ARezIvirActor::RequestLayerRelocation()
{
    // Raised again for this second request, so that no layer poll with the lost id starts in the
    // meantime.
    bResolumePollInFlight = true;
    SendResolumeRequest("GET", "/composition", {}, {},
                        [this](int32_t Code, std::string Body) { RelocateSceneLayer(Code, Body); });
}

void ARezIvirActor::RelocateSceneLayer(int32_t Code, const std::string& Body)
{
    bResolumePollInFlight = false;
    // The pause applies whatever the outcome, so a layer that keeps vanishing is not searched for
    // at the fast polling rate.
    ResolumePollTimer = PollPauseSeconds;
    if (Code != 200)
        return;
    FJsonObject Root;
    std::string Error;
    const FJsonArray* Layers = Engine::Json::ParseObject(Body, Root, Error) ? Root.TryGetArray("layers") : nullptr;
    if (Layers) {
        for (size_t I = 0; I < Layers->size(); ++I) {
            const FJsonObject* Layer = (*Layers)[I].TryGetObject();
            const FJsonObject* Name = Layer ? Layer->TryGetObject("name") : nullptr;
            if (!Name || !Engine::EqualsIgnoreCase(Name->GetString("value"), ResolumeLayerName))
                continue;
            // The first layer with the right name is taken over: its new id serves the polling,
            // and its position, counted from 1, is stored alongside.
            ResolumeLayerId = QivResolume::IdText(Layer->Find("id"));
            ResolumeLayerIndex = int32_t(I + 1);
            LastClipId.clear();
            SaveSettings();
            SetStatus(Engine::Format(Translate("Capa \"%s\" encontrada de nuevo en Resolume (capa %d)").c_str(),
                                     ResolumeLayerName.c_str(), ResolumeLayerIndex));
            return;
        }
    }
    // With the id cleared, a later import can find the layer only by its name or has to add a new
    // one.
    ResolumeLayerId.clear();
    SaveSettings();
    SetStatus(Translate("La capa de V-YÖ Scenes ya no existe en Resolume: volvé a importar"));
}

// Returns the first connected clip that carries a scene effect. A report without a clip means that
// none is connected, while bReadable false means that the body could not be parsed; the caller
// treats the two differently.
FClipReport ARezIvirActor::FindConnectedClip(std::string_view Body)
{
    FClipReport Report;
    FJsonObject Layer;
    std::string Error;
    if (!Engine::Json::ParseObject(Body, Layer, Error)) {
        Report.bReadable = false;
        return Report;
    }
    const FJsonArray* Clips = Layer.TryGetArray("clips");
    if (!Clips)
        return Report;
    for (size_t I = 0; I < Clips->size(); ++I) {
        const FJsonObject* Clip = (*Clips)[I].TryGetObject();
        const FJsonObject* Connected = Clip ? Clip->TryGetObject("connected") : nullptr;
        const FJsonValue* State = Connected ? Connected->Find("value") : nullptr;
        // A prefix test, so longer states that begin with "Connected" count too, while
        // "Disconnected" does not.
        if (!State || !Engine::StartsWithIgnoreCase(State->AsString(), ConnectedPrefix))
            continue;
        std::string SceneIdParamId, OpacityParamId;
        int32_t SceneId = -1;
        Engine::TCaseMap<std::string> Params;
        // A connected clip without a scene effect does not end the search; a later one may still
        // match.
        if (!ParseClipEffectParams(*Clip, SceneIdParamId, OpacityParamId, SceneId, &Params))
            continue;
        Report.ClipId = QivResolume::IdText(Clip->Find("id"));
        if (const FJsonObject* Name = Clip->TryGetObject("name"))
            Report.ClipName = Name->GetString("value");
        Report.SceneId = SceneId;
        Report.Params = std::move(Params);
        Report.ClipNumber = int32_t(I + 1);
        return Report;
    }
    return Report;
}

void ARezIvirActor::OnConnectedClipFound(const FClipReport& Report)
{
    // Parses overlap: an answer that comes back after a later poll's answer is stale.
    if (Report.Sequence != 0) {
        // If report 8 is applied first, report 7 arriving later fails this test and cannot switch
        // back to the older clip. Sequence 0 skips the check.
        if (Report.Sequence <= AppliedClipReport)
            return;
        AppliedClipReport = Report.Sequence;
    }
    if (!Report.bReadable) {
        // Like no answer: the next poll waits, and the last clip is kept.
        ResolumePollTimer = PollPauseSeconds;
        return;
    }
    // Remembered only to log real scene changes; a report comes with nearly every poll, mostly for
    // the clip already active.
    const int32_t Before = ActivePreset;
    SelectSceneForClip(Report.ClipId, Report.ClipName, Report.SceneId, Report.Params, Report.ClipNumber);
    if (ActivePreset != Before && ActivePreset >= 0)
        ENGINE_LOG(LogRezIvir, Log, "Resolume: clip %d conectado, escena %s", Report.ClipNumber,
                   Presets[size_t(ActivePreset)].Name.c_str());
}

// Fills the outputs from the clip's first scene effect and leaves those it finds nothing for
// untouched, so callers set their defaults beforehand. True means the effect is there, even if it
// has no parameters. The import passes null for OutParams, as it needs only the ids.
bool ARezIvirActor::ParseClipEffectParams(const FJsonObject& Clip, std::string& OutSceneIdParamId,
                                          std::string& OutOpacityParamId, int32_t& OutSceneId,
                                          Engine::TCaseMap<std::string>* OutParams)
{
    const FJsonObject* Video = Clip.TryGetObject("video");
    const FJsonArray* Effects = Video ? Video->TryGetArray("effects") : nullptr;
    if (!Effects)
        return false;
    const FJsonObject* Effect = nullptr;
    for (const FJsonValue& Item : *Effects) {
        const FJsonObject* Candidate = Item.TryGetObject();
        // The prefix is enough, so effects of several scenes are recognised without knowing their
        // full names; only the first in the clip's order is read.
        if (Candidate && Engine::StartsWithIgnoreCase(Candidate->GetString("name"), SceneEffectPrefix)) {
            Effect = Candidate;
            break;
        }
    }
    if (!Effect)
        return false;

    const FJsonObject* Params = Effect->TryGetObject("params");
    if (OutParams && Params) {
        for (const FJsonField& Field : Params->Fields()) {
            const FJsonObject* Param = Field.Value.TryGetObject();
            const FJsonValue* Value = Param ? Param->Find("value") : nullptr;
            // A parameter without a value, or with an object or array as value, is left out, so
            // ApplyClipParams never sees it.
            if (std::optional<std::string> Text = Value ? ValueText(*Value) : std::nullopt)
                OutParams->emplace(Field.Key, std::move(*Text));
        }
    }
    // The mixer's own parameters come second and win.
    for (const FJsonObject* Group : {Params, Effect->TryGetObject("mixer")}) {
        if (!Group)
            continue;
        if (const FJsonObject* SceneId = Group->TryGetObject(SceneIdParam)) {
            OutSceneIdParamId = QivResolume::IdText(SceneId->Find("id"));
            // The number may arrive as a fraction, so it is rounded; without a number the caller's
            // value, -1 in this code, remains.
            if (double Number = 0; SceneId->TryGetNumber("value", Number))
                OutSceneId = FMath::RoundToInt(Number);
        }
        if (const FJsonObject* Opacity = Group->TryGetObject(OpacityParam))
            OutOpacityParamId = QivResolume::IdText(Opacity->Find("id"));
    }
    return true;
}

// Works in two passes: first the global settings, then the controls of the current scene. Both go
// through ClipParamCache, so only values that changed in the mixer are applied and a value changed
// by hand is not overwritten at each poll.
void ARezIvirActor::ApplyClipParams(const Engine::TCaseMap<std::string>& Params)
{
    const int32_t Definition = GetCurrentDefinitionIndex();
    std::vector<FSceneControl>* Controls = GetCurrentSceneControls();
    bool bApplied = false;

    for (const auto& [Name, Text] : Params) {
        // A name that belongs to a control of the current scene is left to the second pass, so it
        // never moves a global setting as well.
        if (Engine::EqualsIgnoreCase(Name, SceneIdParam) || (Controls && FindSceneControl(*Controls, Name)))
            continue;
        // The three kinds are tried in order and at most one pointer is set; the branches below
        // rely on that.
        int32_t* Choice = Engine::EqualsIgnoreCase(Name, "ObjMaterial") ? &ObjMaterial
                        : Engine::EqualsIgnoreCase(Name, "Forma")       ? &Layout
                                                                        : nullptr;
        float* Float = Choice ? nullptr : FindFloatParam(Name);
        bool* Bool = Choice || Float ? nullptr : FindBoolParam(Name);
        if (!Choice && !Float && !Bool)
            continue;
        // The first value seen after a scene selection is only the baseline.
        const std::string Key = std::string(GlobalKeyPrefix) + Name;
        // Has to be read before NoteClipValue, which stores the key. With "0.5", "0.7", "0.7" the
        // first only fills the cache, the second is applied and the third is no change.
        const bool bSeen = ClipParamCache.contains(Key);
        if (!NoteClipValue(ClipParamCache, Key, Text) || !bSeen)
            continue;
        if (Bool) {
            *Bool = IsTrueText(Text);
        } else if (Float) {
            // Global numbers are kept within 0 to 1, so "1.5" sets 1; a number beyond the float
            // range leaves the setting alone.
            const std::optional<double> Number = TextNumber(Text);
            if (!Number)
                continue;
            *Float = float(FMath::Clamp(*Number, 0.0, 1.0));
        } else {
            const std::optional<int32_t> Index =
                LabelOrNumber(Text, Choice == &Layout ? GetLayoutLabels() : GetObjMaterialLabels());
            if (!Index)
                continue;
            *Choice = *Index;
        }
        bApplied = true;
    }

    if (Definition >= 0 && Controls) {
        for (FSceneControl& Control : *Controls) {
            // A control named "MoonPosition X" also accepts a parameter called just
            // "MoonPosition", but only if its own name is absent.
            auto Found = Params.find(Control.Id);
            if (Found == Params.end() && Engine::EqualsIgnoreCase(Control.Id, "MoonPosition X"))
                Found = Params.find("MoonPosition");
            if (Found == Params.end())
                continue;
            const std::string& Text = Found->second;
            // Scene controls take the first value at once.
            if (!NoteClipValue(ClipParamCache, Control.Id, Text))
                continue;
            switch (EControlType(Control.Type)) {
            case EControlType::Color:
                Control.Color = ParseHexColor(Text);
                break;
            case EControlType::Choice: {
                // An option's text is turned into its position, as the control stores a number.
                // Text that matches no option is read as that number directly.
                const auto Option = std::find_if(Control.Options.begin(), Control.Options.end(),
                                                 [&](const std::string& O) { return Engine::EqualsIgnoreCase(O, Text); });
                if (Option != Control.Options.end()) {
                    Control.Value = float(Option - Control.Options.begin());
                } else if (const std::optional<double> Number = TextNumber(Text)) {
                    Control.Value = float(*Number);
                } else {
                    // Continues the loop over the controls, not the switch, so ApplySceneControl
                    // is skipped. The cache already holds this text, so it is not tried again
                    // until it changes.
                    continue;
                }
                break;
            }
            case EControlType::Bool:
                Control.Value = IsTrueText(Text) ? 1.f : 0.f;
                break;
            default: {
                const std::optional<double> Number = TextNumber(Text);
                if (!Number)
                    continue;
                Control.Value = float(*Number);
                break;
            }
            }
            // Reached only when the control has taken a new value, because the other paths above
            // continue with the next control.
            ApplySceneControl(Control);
            bApplied = true;
        }
    }
    // Raised once per call however many values moved, so one poll counts as a single change.
    if (bApplied)
        ++PresetChangeCount;
}
