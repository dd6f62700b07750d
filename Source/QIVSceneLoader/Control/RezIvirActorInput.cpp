// Scene actor: the binding table with learn mode, the input rules of every device, the actions
// and the MIDI input device.
#include "Scene/RezIvirActor.h"

#include "Scene/QivLog.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Random.h"
#include "Engine/Core/Strings.h"
#include "Engine/Core/Text.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <cmath>

namespace {

// Source id and target id prefixes.
constexpr std::string_view MidiCcPrefix = "midi:cc:";
constexpr std::string_view MidiNotePrefix = "midi:note:";
constexpr std::string_view OscPrefix = "osc:";
constexpr std::string_view ParamPrefix = "param:";
constexpr std::string_view CtrlPrefix = "ctrl:";
constexpr std::string_view ActionPrefix = "action:";

// How far a non-continuous input must move to be learned or remembered as the last input.
constexpr float LearnAnalogThreshold = 0.6f;
// Lower than the learn threshold: an axis at 0.3 is remembered as the last input but is not enough
// to be learned.
constexpr float LastInputThreshold = 0.2f;

float Clamp01(float V)
{
    return FMath::Clamp(V, 0.f, 1.f);
}

// MIDI controllers and OSC messages carry an absolute level, so HandleInput takes their value
// without stick scaling and without a movement threshold.
bool IsContinuousSource(std::string_view Source)
{
    return Engine::StartsWithIgnoreCase(Source, MidiCcPrefix) || Engine::StartsWithIgnoreCase(Source, OscPrefix);
}

// Sticks give -1..1 and are brought to 0..1; triggers already give 0..1.
float StickToUnit(std::string_view Source, float Value)
{
    // A stick at rest (0) lands on 0.5, and its ends -1 and 1 on 0 and 1. The source's name alone
    // decides which kind it is.
    return Engine::FindIgnoreCase(Source, "Trigger") != std::string_view::npos ? Value : Value * 0.5f + 0.5f;
}

// Strips a prefix compared ignoring case; false when Text does not start with it.
bool AfterPrefix(std::string_view Text, std::string_view Prefix, std::string_view& Rest)
{
    // Rest is left untouched on a mismatch. On a match it points into Text, so it lives only as
    // long as that text does.
    if (!Engine::StartsWithIgnoreCase(Text, Prefix)) {
        return false;
    }
    Rest = Text.substr(Prefix.size());
    return true;
}

} // namespace

// Returns true when the input was consumed. Learn mode comes before the binding table, so an input
// already bound can be bound anew without firing its old target. False lets the caller carry on:
// ProcessOscQueue then tries the address as a parameter name.
bool ARezIvirActor::HandleInput(std::string_view Source, float Value, bool bAnalog, bool bPressed)
{
    if (!RenderDumpFolder.empty() || Engine::CommandLine::HasParam("QivNoInput")) {
        return false;
    }
    const bool bContinuous = IsContinuousSource(Source);
    // Releases never count, and an axis must pass the threshold, so slight stick drift does not
    // replace the last real input.
    if (bPressed && (!bAnalog || std::fabs(Value) > LastInputThreshold || bContinuous)) {
        LastInputSource.assign(Source);
    }

    if (!LearnTarget.empty()) {
        const bool bLearn = bContinuous || (bAnalog ? std::fabs(Value) > LearnAnalogThreshold : bPressed);
        if (!bLearn) {
            return true;   // a release or a small movement is swallowed while learning
        }
        // Learn mode ends with the first accepted input. The explicit clear is needed because a
        // moved-from string is not guaranteed to be empty, and a non-empty LearnTarget means
        // learning is still on.
        const std::string Target = std::move(LearnTarget);
        LearnTarget.clear();
        // The table is keyed by source: one source has one target, and learning it again replaces
        // the old one. Several sources may share a target.
        Bindings.insert_or_assign(std::string(Source), Target);
        ENGINE_LOG(LogRezIvir, Log, "Mapeo: %.*s -> %s", int(Source.size()), Source.data(), Target.c_str());
        SetStatus(Engine::Format(Translate("Mapeado: %s -> %s").c_str(), std::string(Source).c_str(), Target.c_str()));
        ++BindingsRevision;
        SaveSettings();
        return true;
    }

    const auto Found = Bindings.find(Source);
    if (Found == Bindings.end()) {
        return false;
    }
    // Target and the ids cut from it are views into the table's entry, so that entry must not be
    // erased or reassigned while a branch below still uses them.
    const std::string_view Target = Found->second;
    std::string_view Id;

    if (AfterPrefix(Target, ParamPrefix, Id)) {
        // A binding that names no known parameter still consumes the input.
        float* Field = FindFloatParam(Id);
        if (!Field) {
            return true;
        }
        // The order matters: controllers and OSC also arrive with bAnalog set, and in the stick
        // branch a level of 0.5 would become 0.75. A press of a MIDI note writes its velocity, and
        // since the release writes nothing the parameter keeps it; other presses flip between 0
        // and 1.
        if (bContinuous) {
            *Field = Clamp01(Value);
        } else if (bAnalog) {
            *Field = Clamp01(StickToUnit(Source, Value));
        } else if (bPressed) {
            *Field = Engine::StartsWithIgnoreCase(Source, MidiNotePrefix) ? Clamp01(Value) : (*Field <= 0.5f ? 1.f : 0.f);
        }
        return true;
    }

    if (AfterPrefix(Target, CtrlPrefix, Id)) {
        std::vector<FSceneControl>* Controls = GetCurrentSceneControls();
        const FSceneControl* Control = Controls ? FindSceneControl(*Controls, Id) : nullptr;
        if (!Control) {
            return true;
        }
        // The setter takes an index, so the element's place is recovered from its address; the
        // pointer must point into this same vector.
        const int32_t Index = int32_t(Control - Controls->data());
        const bool bDirect = bContinuous || bAnalog;
        const float V = (bAnalog && !bContinuous) ? StickToUnit(Source, Value) : Value;
        const bool bPress = !bDirect && bPressed;
        switch (EControlType(Control->Type)) {
        case EControlType::Range:
            if (bDirect) {
                // Min 2, Max 10 and a level of 0.25 give 4.
                SetSceneControlValue(Index, Control->Min + (Control->Max - Control->Min) * Clamp01(V));
            } else if (bPress) {
                // A press jumps to the far end: with 0..10, a value of 5 goes to 10 and a value of
                // 6 goes to 0.
                SetSceneControlValue(Index, Control->Value <= (Control->Min + Control->Max) * 0.5f ? Control->Max
                                                                                                 : Control->Min);
            }
            break;
        case EControlType::Choice: {
            const int64_t Options = int64_t(Control->Options.size());
            if (bDirect) {
                // Spreads the level over the option indices and leaves rounding to
                // SetSceneControlValue: five options at 0.7 give 2.8, stored as 3.
                SetSceneControlValue(Index, float(double(std::max<int64_t>(Options - 1, 0)) * Clamp01(V)));
            } else if (bPress) {
                // Each press moves one option on and wraps, so with three options 2 is followed by
                // 0. The lower bound of 1 avoids a modulo by zero on an empty list.
                const int64_t Next = (int64_t(FMath::RoundToInt(Control->Value)) + 1) % std::max<int64_t>(Options, 1);
                SetSceneControlValue(Index, float(Next));
            }
            break;
        }
        case EControlType::Bool:
            // Only a press flips a switch; sliders and sticks leave it as it is.
            if (bPress) {
                SetSceneControlValue(Index, Control->Value <= 0.5f ? 1.f : 0.f);
            }
            break;
        default:   // colours are not driven by inputs
            break;
        }
        ++PresetChangeCount;
        return true;
    }

    std::string_view Action;
    if (AfterPrefix(Target, ActionPrefix, Action)) {
        if (bContinuous || bAnalog) {
            // Fires on the rising edge through the middle only.
            float& Level = ActionLevels.try_emplace(std::string(Source), 0.f).first->second;
            // The level is kept per source and starts at 0, so a first value of 0.7 fires, a
            // following 0.9 does not, and the source must drop below 0.5 before it can fire again.
            // The raw value is compared, so a stick at rest counts as low.
            const float Previous = Level;
            Level = Value;
            if (Previous < 0.5f && Value >= 0.5f) {
                ExecuteAction(Action);
            }
        } else if (bPressed) {
            ExecuteAction(Action);
        }
        return true;
    }
    return false;
}

// Takes the action id without its "action:" prefix and matches it ignoring case; an unknown id
// does nothing.
void ARezIvirActor::ExecuteAction(std::string_view Action)
{
    const int32_t Count = int32_t(std::min<size_t>(Presets.size(), size_t(INT32_MAX)));
    // ActivePreset is -1 when no scene is active; stepping then counts from scene 0.
    const int32_t Active = std::max(ActivePreset, 0);
    std::string_view Rest;
    if (Engine::EqualsIgnoreCase(Action, "next")) {
        if (Count > 0) {
            SelectPreset(int32_t((int64_t(Active) + 1) % Count));
        }
    } else if (Engine::EqualsIgnoreCase(Action, "prev")) {
        if (Count > 0) {
            // Count - 1 is added before the modulo so the operand never goes negative: with five
            // scenes, scene 0 steps back to 4.
            SelectPreset(int32_t((int64_t(Count) - 1 + Active) % Count));
        }
    } else if (Engine::EqualsIgnoreCase(Action, "random")) {
        if (Count > 1) {
            // Redraw while the draw is the active scene. The bound only guards against a
            // generator stuck on one value; a fair one ends within a few draws.
            int32_t Pick = ActivePreset;
            for (int32_t Draw = 0; Draw < 1000 && Pick == ActivePreset; ++Draw) {
                const double R = double(Engine::Rand() & Engine::RandMax) / double(Engine::RandMax);
                // R can be exactly 1, which would give Count itself; the minimum brings that back
                // to the last scene.
                Pick = std::min(FMath::TruncToInt(R * double(Count)), Count - 1);
            }
            if (Pick == ActivePreset) {
                // Reached only if each draw hit the active scene; stepping on still guarantees a
                // change.
                Pick = int32_t((int64_t(Active) + 1) % Count);
            }
            SelectPreset(Pick);
        }
    } else if (AfterPrefix(Action, "scene:", Rest)) {
        // Scene numbers in ids start at 1 while presets are indexed from 0: "scene:3" selects
        // index 2. Zero and negative numbers are ignored.
        const int32_t Number = Engine::AtoI(Rest);   // saturates
        if (Number > 0) {
            SelectPreset(Number - 1);
        }
    } else if (AfterPrefix(Action, "layout:", Rest)) {
        // Out-of-range numbers are pulled to the nearest layout, so "layout:9" gives 4. Setting a
        // layout directly leaves no scene active.
        Layout = std::clamp(Engine::AtoI(Rest), 0, 4);
        ActivePreset = -1;
    } else if (AfterPrefix(Action, "toggle:", Rest)) {
        if (bool* Field = FindBoolParam(Rest)) {
            *Field = !*Field;
        }
    } else if (Engine::EqualsIgnoreCase(Action, "regen_thumbs")) {
        StartThumbnailRegeneration();
    } else if (Engine::EqualsIgnoreCase(Action, "reload_scenes")) {
        RefreshSceneList();
    }
}

// Arms learn mode: the next input that HandleInput accepts is bound to Target. An empty Target is
// the same as not learning.
void ARezIvirActor::StartLearn(const std::string& Target)
{
    LearnTarget = Target;
}

void ARezIvirActor::CancelLearn()
{
    LearnTarget.clear();
}

// Pairs of action id and label. The ids are in the form ExecuteAction takes, so a binding's target
// needs "action:" put in front.
std::vector<std::pair<std::string, std::string>> ARezIvirActor::ListActions() const
{
    std::vector<std::pair<std::string, std::string>> Actions = {
        {"next", "Escena siguiente"}, {"prev", "Escena anterior"}, {"random", "Escena aleatoria"}};
    for (const FParamInfo& Row : GetBoolParamTable()) {
        Actions.emplace_back(std::string("toggle:") + Row.Id, std::string("Toggle ") + Row.Label);
    }
    static const char* const LayoutWords[] = {"Cage", "Tunnel", "Grid", "Ring", "Orbit"};
    // The count must agree with LayoutWords and with the 0..4 clamp in ExecuteAction.
    for (int32_t I = 0; I < 5; ++I) {
        Actions.emplace_back(Engine::Format("layout:%d", I), Engine::Format("Layout %s", LayoutWords[I]));
    }
    for (size_t I = 0; I < Presets.size(); ++I) {
        // Numbered from 1 to match how ExecuteAction reads "scene:" ids.
        Actions.emplace_back(Engine::Format("scene:%zu", I + 1), Engine::Format("Escena %zu: %s", I + 1, Presets[I].Name.c_str()));
    }
    return Actions;
}

// The table is keyed by source, so finding a target means walking all of it.
std::vector<std::string> ARezIvirActor::FindBindingSources(std::string_view Target) const
{
    std::vector<std::string> Sources;   // the table iterates in case-insensitive order already
    for (const auto& [Source, Bound] : Bindings) {
        if (Engine::EqualsIgnoreCase(Bound, Target)) {
            Sources.push_back(Source);
        }
    }
    return Sources;
}

void ARezIvirActor::RemoveBinding(const std::string& Source)
{
    Bindings.erase(Source);
    ++BindingsRevision;
    SaveSettings();
}

void ARezIvirActor::RemoveTargetBindings(const std::string& Target)
{
    // The sources are copies gathered beforehand, so erasing entries here does not disturb the
    // loop.
    for (const std::string& Source : FindBindingSources(Target)) {
        Bindings.erase(Source);
    }
    ++BindingsRevision;
    SaveSettings();
}

// Replaces the whole table, learned bindings included, and does not save; ResetDefaultBindings
// adds the save.
void ARezIvirActor::FillDefaultBindings()
{
    static const char* const DigitKeys[] = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Zero"};
    static const char* const Others[][2] = {
        {"key:Right", "action:next"},
        {"key:Left", "action:prev"},
        {"key:R", "action:random"},
        {"key:F", "action:toggle:Flicker"},
        {"key:O", "action:toggle:Orbit"},
        {"key:T", "action:toggle:EnableTexture"},
        {"key:L", "action:toggle:Rain"},
        {"key:A", "action:toggle:AudioReactive"},
        {"key:D", "action:toggle:Drive"},
        {"pad:Gamepad_FaceButton_Bottom", "action:next"},
        {"pad:Gamepad_FaceButton_Right", "action:prev"},
        {"pad:Gamepad_FaceButton_Left", "action:random"},
        {"pad:Gamepad_FaceButton_Top", "action:toggle:Flicker"},
        {"axis:Gamepad_LeftX", "param:SpinY"},
        {"axis:Gamepad_LeftY", "param:SpinX"},
        {"axis:Gamepad_RightX", "param:PosY"},
        {"axis:Gamepad_RightY", "param:PosZ"},
        {"axis:Gamepad_LeftTriggerAxis", "param:Explode"},
        {"axis:Gamepad_RightTriggerAxis", "param:FlickerAmount"},
    };
    Bindings.clear();
    for (int32_t I = 0; I < 10; ++I) {
        // The digit row covers scenes 1 to 10, with "Zero" as 10; with Shift it covers 11 to 20,
        // so "Shift+One" is 11.
        Bindings[Engine::Format("key:%s", DigitKeys[I])] = Engine::Format("action:scene:%d", I + 1);
        Bindings[Engine::Format("key:Shift+%s", DigitKeys[I])] = Engine::Format("action:scene:%d", I + 11);
    }
    for (const auto& Row : Others) {
        Bindings[Row[0]] = Row[1];
    }
    ++BindingsRevision;
}

void ARezIvirActor::ResetDefaultBindings()
{
    FillDefaultBindings();
    SaveSettings();
}

// Rebuilds the id and name lists in step: the same index means the same device in both, which
// SelectMidiDevice relies on.
std::vector<std::string> ARezIvirActor::EnumerateMidiInputs()
{
    MidiDeviceIds.clear();
    MidiDeviceNames.clear();
    for (FMidiDeviceInfo& Device : Engine::Midi::FindInputDevices()) {
        MidiDeviceIds.push_back(Device.DeviceId);
        MidiDeviceNames.push_back(std::move(Device.Name));
    }
    // Devices come and go between enumerations: the index follows the device that is open.
    if (MidiController) {
        // Stays -1 when the open device is no longer listed, even though the controller itself is
        // kept. Both id and name must match.
        MidiDeviceIndex = -1;
        for (size_t I = 0; I < MidiDeviceIds.size(); ++I) {
            if (MidiDeviceIds[I] == MidiController->GetDeviceId() &&
                MidiDeviceNames[I] == MidiController->GetDeviceName()) {
                MidiDeviceIndex = int32_t(I);
                break;
            }
        }
    }
    return MidiDeviceNames;
}

std::string ARezIvirActor::GetMidiInputName() const
{
    return MidiController ? MidiController->GetDeviceName() : std::string("(ninguno)");
}

// Index refers to the last enumeration; devices are listed here only if the list is empty. The
// current device is closed first in every case, so an index out of range, such as -1, means no
// device.
void ARezIvirActor::SelectMidiDevice(int32_t Index)
{
    CloseMidiDevice();
    if (MidiDeviceIds.empty()) {
        EnumerateMidiInputs();
    }
    if (Index < 0 || size_t(Index) >= MidiDeviceIds.size()) {
        MidiDeviceIndex = -1;
        // Forgetting the name keeps OpenStoredMidiDevice from opening anything later.
        StoredMidiDeviceName.clear();
    } else if (auto Controller = Engine::Midi::CreateInputController(MidiDeviceIds[size_t(Index)],
                                                                     Engine::Midi::DefaultBufferSize);
               !Controller) {
        StoredMidiDeviceName = MidiDeviceNames[size_t(Index)];   // asked for, to be tried at the next start
    } else {
        MidiController = std::move(Controller);
        // The handler captures this actor, so CloseMidiDevice has to run before the actor goes
        // away.
        MidiController->SetRawEventHandler([this](FMidiInputController& From, const FMidiRawEvent& Event) {
            OnMidiRawEvent(From, Event.Timestamp, Event.Type, Event.Channel, Event.Data1, Event.Data2);
        });
        MidiDeviceIndex = Index;
        StoredMidiDeviceName = MidiController->GetDeviceName();
        ENGINE_LOG(LogRezIvir, Log, "MIDI conectado: %s", StoredMidiDeviceName.c_str());
    }
    SaveSettings();
}

void ARezIvirActor::CloseMidiDevice()
{
    if (!MidiController) {
        return;
    }
    // The handler is taken off before shutdown so that closing the device does not call back into
    // the actor.
    MidiController->SetRawEventHandler({});
    MidiController->ShutdownDevice();
    MidiController.reset();
}

void ARezIvirActor::OnMidiRawEvent(FMidiInputController&, double, int32_t Type, int32_t Channel, int32_t Data1,
                                   int32_t Data2)
{
    // MIDI's message kinds, the upper four bits of the status byte.
    constexpr int32_t NoteOff = 8, NoteOn = 9, ControlChange = 11;
    // Brings 0..127 to 0..1. The middle falls between 63 (about 0.496) and 64 (about 0.504), so a
    // controller bound to an action fires on reaching 64.
    constexpr float Scale = 1.f / 127.f;
    // By MIDI convention a note-on with velocity 0 is a release, so it falls through to the next
    // branch together with note-off.
    if (Type == NoteOn && Data2 >= 1) {
        LastMidiText = Engine::Format("Nota %d  vel %d  (canal %d)", Data1, Data2, Channel);
        HandleInput(Engine::Format("midi:note:%d:%d", Channel, Data1), float(Data2) * Scale, false, true);
    } else if (Type == NoteOn || Type == NoteOff) {
        HandleInput(Engine::Format("midi:note:%d:%d", Channel, Data1), 0.f, false, false);
    } else if (Type == ControlChange) {
        LastMidiText = Engine::Format("CC %d  valor %d  (canal %d)", Data1, Data2, Channel);
        // Flagged analog and pressed at once; HandleInput recognises it as continuous by its
        // "midi:cc:" prefix.
        HandleInput(Engine::Format("midi:cc:%d:%d", Channel, Data1), float(Data2) * Scale, true, true);
    }
}

void ARezIvirActor::OpenStoredMidiDevice()
{
    if (StoredMidiDeviceName.empty()) {
        return;
    }
    // This fresh enumeration also fills the lists SelectMidiDevice reads, so the index found here
    // is valid there.
    const std::vector<std::string> Names = EnumerateMidiInputs();
    for (size_t I = 0; I < Names.size(); ++I) {
        // Matched by name because indices shift as devices come and go. The first match wins; with
        // none, the stored name is kept.
        if (Engine::EqualsIgnoreCase(Names[I], StoredMidiDeviceName)) {
            SelectMidiDevice(int32_t(I));
            return;
        }
    }
}
