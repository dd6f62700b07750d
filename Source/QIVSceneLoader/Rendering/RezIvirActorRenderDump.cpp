// The render dump: an unattended pass that selects every preset in turn (optionally filtered and
// with several sets of overrides), lets it run, and writes the output capture as a PNG file.
// The dump changes live state only: the stored per-scene state is put back when it ends, and
// the settings file never sees the dump's changes meanwhile.
#include "Scene/RezIvirActor.h"

#include "Rendering/QivPictures.h"
#include "Scene/QivLog.h"
#include "Scene/QivSceneFile.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Strings.h"
#include "Engine/Core/Text.h"
#include "Engine/Launch/Launch.h"
#include "Engine/Render/Render.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <filesystem>

namespace {

namespace Switch {
constexpr const char* DumpVariants = "QivDumpVariants=";
constexpr const char* DumpWait = "QivDumpWait=";
constexpr const char* Set = "QivSet=";
constexpr const char* DumpComponents = "QivDumpComponents";
constexpr const char* DumpAlpha = "QivDumpAlpha";
constexpr const char* ProfileGpu = "QivProfileGPU";
constexpr const char* ExitAfterDump = "QivExitAfterDump";
} // namespace Switch

constexpr int32_t DefaultDumpWait = 75;
constexpr int32_t MinDumpWait = 10;
constexpr int32_t MaxDumpWait = 2000;
// The GPU profile starts this many frames before the picture.
constexpr int32_t ProfileLeadFrames = 6;

// Without bKeepEmpty, "a||b" gives two pieces; with it, three. Empty text gives no pieces in the
// first case and one empty piece in the second.
std::vector<std::string> Split(std::string_view Text, char Separator, bool bKeepEmpty)
{
    std::vector<std::string> Pieces;
    size_t Start = 0;
    while (true) {
        const size_t End = Text.find(Separator, Start);
        const std::string_view Piece = Text.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start);
        if (bKeepEmpty || !Piece.empty())
            Pieces.emplace_back(Piece);
        if (End == std::string_view::npos)
            return Pieces;
        Start = End + 1;
    }
}

// A switch read as its whole value (up to a blank unless quoted), quotes removed.
std::string WholeSwitchValue(const char* Key)
{
    // An absent switch and one with an empty value both come back as an empty string, so callers
    // test for empty alone.
    return Engine::WithoutSurroundingQuotes(Engine::CommandLine::Value(Key).value_or(std::string()));
}

// The engine's text-to-bool rule: true, yes, on, or a number other than zero.
bool TextToBool(std::string_view Text)
{
    const std::string Trimmed = Engine::Trim(Text);
    for (const char* Word : {"true", "yes", "on"})
        if (Engine::EqualsIgnoreCase(Trimmed, Word))
            return true;
    return Engine::AtoF(Trimmed) != 0.0;
}

float TextToNumber(std::string_view Text)
{
    return float(Engine::AtoF(Text));
}

std::string LocationText(const FVector& V)
{
    return Engine::Format("X=%3.3f Y=%3.3f Z=%3.3f", V.X, V.Y, V.Z);
}

const char* ComponentClassName(const UPrimitiveComponent& Component)
{
    // A dynamic_cast also succeeds for base classes, so the more specific class has to be tested
    // first.
    if (dynamic_cast<const UInstancedStaticMeshComponent*>(&Component))
        return "InstancedStaticMeshComponent";
    if (dynamic_cast<const UStaticMeshComponent*>(&Component))
        return "StaticMeshComponent";
    return "PrimitiveComponent";
}

} // namespace

// Just Option is stripped of blanks and hyphens; the caller must have stripped Normalized the same
// way. "Neon-Blue 2" then matches "neonblue2".
bool ARezIvirActor::IsSameLooseName(std::string_view Option, std::string_view Normalized)
{
    std::string Loose;
    for (const char C : Option)
        if (C != ' ' && C != '-')
            Loose += C;
    return Engine::EqualsIgnoreCase(Loose, Normalized);
}

// Exchanges the live per-scene maps with the copies taken at the start of the dump, and does
// nothing outside a dump. Calls have to come in pairs, since the second one puts the dump's own
// state back in the live members.
void ARezIvirActor::SwapRenderDumpStoredState()
{
    if (!RenderDumpStoredState)
        return;
    std::swap(SceneFunctions, RenderDumpStoredState->SceneFunctions);
    std::swap(SceneObjects, RenderDumpStoredState->SceneObjects);
    std::swap(SceneObjectState, RenderDumpStoredState->SceneObjectState);
    std::swap(ObjectScenes, RenderDumpStoredState->ObjectScenes);
}

// Applies "key=value" entries from left to right, so a later entry wins over an earlier one with
// the same key. A key is tried as a fixed name, then as a control of the current scene, then as a
// float parameter and last as a bool parameter; a key that matches none of these is ignored.
void ARezIvirActor::ApplyRenderDumpOverrides(std::string_view Text)
{
    // Empty entries are dropped, so the leading semicolon that RunRenderDump produces when the
    // common overrides are empty does no harm.
    for (const std::string& Entry : Split(Text, ';', false)) {
        const size_t Equals = Entry.find('=');
        if (Equals == std::string::npos)
            continue;
        // The split is at the first equals sign, so a value may contain more of them. The key is
        // trimmed, while the value keeps its blanks.
        const std::string Key = Engine::Trim(std::string_view(Entry).substr(0, Equals));
        const std::string Value = Entry.substr(Equals + 1);
        const int32_t DefinitionIndex = GetCurrentDefinitionIndex();
        FSceneDefinition* Definition =
            DefinitionIndex >= 0 && DefinitionIndex < int32_t(SceneDefinitions.size()) ? &SceneDefinitions[size_t(DefinitionIndex)]
                                                                                       : nullptr;
        const auto Is = [&Key](const char* Name) { return Engine::EqualsIgnoreCase(Key, Name); };

        if (Is("fovmul")) {
            if (Definition) {
                // The unmodified field of view is saved before the first change, and the factor is
                // applied to that saved value. Repeating the override therefore does not compound:
                // a saved 60 with a factor of 1.5 gives 90 each time, and a factor of 3 is held at
                // 130.
                if (!SavedSceneFovs.contains(DefinitionIndex))
                    EmplaceSavedFov(DefinitionIndex, Definition->Fov);
                Definition->Fov = FMath::Clamp(TextToNumber(Value) * SavedSceneFovs[DefinitionIndex], 15.f, 130.f);
            }
        } else if (Is("camdelta")) {
            // This is an offset on the live camera distance, so its result depends on what the
            // preset and earlier entries have set.
            CamDistance = FMath::Clamp(CamDistance + TextToNumber(Value), 0.f, 1.f);
        } else if (Is("ObjMaterial")) {
            ObjMaterial = FMath::Clamp(Engine::AtoI(Value), 0, 4);
        } else if (Is("ObjFile")) {
            // The file is recorded under the active preset's name; with no active preset there is
            // no key to store it under. The map is one of those restored when the dump ends.
            if (const std::string Scene = GetActivePresetName(); !Scene.empty())
                SceneObjects.insert_or_assign(Scene, Value);
        } else if (Engine::StartsWithIgnoreCase(Key, "fx:")) {
            // The first three characters are the "fx:" prefix, and the rest names the function. A
            // rejected formula is logged and the remaining entries still run.
            std::string Error;
            if (!SetSceneFunction(Key.substr(3), Value, Error, false))
                ENGINE_LOG(LogRezIvir, Warning, "fx %s: %s", Key.c_str(), Error.c_str());
        } else if (Is("fov") || Is("campitch") || Is("camnear") || Is("camfar") || Is("camheight")) {
            if (Definition) {
                // The last branch needs no test of its own: the enclosing condition admits five
                // names, so what is left here is camheight.
                float& Field = Is("fov") ? Definition->Fov
                    : Is("campitch")     ? Definition->Pitch
                    : Is("camnear")      ? Definition->Near
                    : Is("camfar")       ? Definition->Far
                                         : Definition->Height;
                Field = TextToNumber(Value);
            }
        } else if (std::vector<FSceneControl>* Controls = GetCurrentSceneControls();
                   Controls && FindSceneControl(*Controls, Key)) {
            // The loop does not stop at the first hit, so controls that share an id all receive
            // the value.
            for (FSceneControl& Control : *Controls) {
                if (!Engine::EqualsIgnoreCase(Control.Id, Key))
                    continue;
                switch (EControlType(Control.Type)) {
                case EControlType::Bool:
                    Control.Value = TextToBool(Value) ? 1.f : 0.f;
                    break;
                case EControlType::Choice: {
                    // Last is -1 for a choice without options. The value is then left alone, which
                    // keeps the clamping below from producing a negative index.
                    const int32_t Last = int32_t(std::min<size_t>(Control.Options.size(), INT32_MAX)) - 1;
                    if (Last < 0)
                        break;
                    // The word form has to be tested before the numeric one, as both begin with an
                    // at sign. With four options, "@last" and "@9" both select index 3, "@1"
                    // selects index 1, and "@-2" changes nothing.
                    if (Engine::EqualsIgnoreCase(Value, "@last")) {
                        Control.Value = float(Last);
                    } else if (!Value.empty() && Value.front() == '@') {
                        if (const int32_t N = Engine::AtoI(std::string_view(Value).substr(1)); N >= 0)
                            Control.Value = float(std::min(N, Last));
                    } else {
                        // IsSameLooseName strips the option name alone, so the wanted text is
                        // stripped here, once for all options.
                        std::string Normalized;
                        for (const char C : Value)
                            if (C != ' ' && C != '-')
                                Normalized += C;
                        const auto Match = std::find_if(Control.Options.begin(), Control.Options.end(),
                                                        [&](const std::string& Option) { return IsSameLooseName(Option, Normalized); });
                        // A name that matches no option keeps the current choice.
                        if (Match != Control.Options.end())
                            Control.Value = float(Match - Control.Options.begin());
                    }
                    break;
                }
                case EControlType::Color:
                    Control.Color = ParseHexColor(Value);
                    break;
                default:
                    Control.Value = TextToNumber(Value);
                    break;
                }
                // Runs even when the switch above left the value as it was, so the control's
                // present value is applied again.
                ApplySceneControl(Control);
            }
        } else if (float* Param = FindFloatParam(Key)) {
            *Param = TextToNumber(Value);
        } else if (bool* Switch = FindBoolParam(Key)) {
            *Switch = TextToBool(Value);
        }
    }
}

// A state machine that takes one step per call. RenderDumpIndex is the preset, negative before the
// start; RenderDumpVariant is the set of overrides; RenderDumpFrames is 0 when a preset has to be
// selected and otherwise counts towards RenderDumpWait. Once the count is reached, the picture is
// written and the state moves to the next variant or preset.
void ARezIvirActor::RunRenderDump()
{
    // A non-empty folder is what keeps the dump going; clearing it at the end turns later calls
    // into no-ops.
    if (!bPresetsReady || RenderDumpFolder.empty())
        return;
    if (RenderDumpIndex < 0) {
        RenderDumpIndex = 0;
        RenderDumpFrames = 0;
        RenderDumpFailedPath.clear();
        // What the settings file holds now is what it keeps; the dump's changes stay live only.
        StoreObjectState();
        // These are copies rather than moves, because the live maps stay in use while the dump
        // runs.
        RenderDumpStoredState = std::make_unique<FStoredSceneState>(
            FStoredSceneState{SceneFunctions, SceneObjects, SceneObjectState, ObjectScenes});
    }

    // The pieces are alternatives, matched anywhere in the name without regard to case. The index
    // moves past presets that do not match and then stays, so repeating this on each call is
    // harmless. A filter made only of separators has no pieces and lets every preset through.
    if (!RenderDumpFilter.empty()) {
        const std::vector<std::string> Pieces = Split(RenderDumpFilter, '|', false);
        while (!Pieces.empty() && RenderDumpIndex < int32_t(Presets.size())) {
            const std::string& Name = Presets[size_t(RenderDumpIndex)].Name;
            if (std::any_of(Pieces.begin(), Pieces.end(),
                            [&Name](const std::string& Piece) { return Engine::FindIgnoreCase(Name, Piece) != std::string::npos; }))
                break;
            ++RenderDumpIndex;
        }
    }

    // Also reached at once when the filter matches no preset; the dump then ends without a
    // picture.
    if (RenderDumpIndex >= int32_t(Presets.size())) {
        if (RenderDumpFailedPath.empty())
            SetStatus(Engine::Format(Translate("Renders guardados en %s").c_str(), RenderDumpFolder.c_str()));
        else
            SetStatus(Engine::Format(Translate("No se pudo escribir %s").c_str(), RenderDumpFailedPath.c_str()));
        RenderDumpFolder.clear();
        // The maps get back the contents they had at the start. The active preset's object state
        // is loaded after that, so that the load does not work beside the dump's overrides.
        if (RenderDumpStoredState) {
            SceneFunctions = std::move(RenderDumpStoredState->SceneFunctions);
            SceneObjects = std::move(RenderDumpStoredState->SceneObjects);
            SceneObjectState = std::move(RenderDumpStoredState->SceneObjectState);
            ObjectScenes = std::move(RenderDumpStoredState->ObjectScenes);
            RenderDumpStoredState.reset();
            bFunctionsDirty = true;
            LoadObjectState(ActivePreset);
        }
        // The exit is requested last, once the stored state is live again.
        if (Engine::CommandLine::HasParam(Switch::ExitAfterDump))
            Engine::Launch::RequestExit(Switch::ExitAfterDump);
        return;
    }

    // The switches are parsed on the first pass and the results are kept for the following presets
    // and variants.
    if (!bRenderDumpOptionsRead) {
        bRenderDumpOptionsRead = true;
        const std::string Variants = WholeSwitchValue(Switch::DumpVariants);
        bRenderDumpHasVariants = !Variants.empty();
        // Empty pieces are kept on purpose: "|fov=60" means two variants, the first with no
        // overrides beyond the common ones.
        RenderDumpVariants = bRenderDumpHasVariants ? Split(Variants, '|', true) : std::vector<std::string>();
        // A given wait is held between 10 and 2000, so 5 becomes 10. The lower bound also keeps
        // the profile point, six frames earlier, above the counter's starting value of 1.
        if (const auto Wait = Engine::CommandLine::Value(Switch::DumpWait))
            RenderDumpWait = FMath::Clamp(Engine::AtoI(*Wait), MinDumpWait, MaxDumpWait);
        else
            RenderDumpWait = DefaultDumpWait;
        bRenderDumpAlpha = Engine::CommandLine::HasParam(Switch::DumpAlpha);
    }

    if (RenderDumpFrames == 0) {
        SelectPreset(RenderDumpIndex);
        RenderDumpFrames = 1;
        const int32_t DefinitionIndex = GetCurrentDefinitionIndex();
        // Undoes a field of view changed by an earlier fovmul, which would otherwise carry over
        // into this picture. It has to follow SelectPreset, because the definition index belongs
        // to the newly selected preset.
        if (const auto Saved = SavedSceneFovs.find(DefinitionIndex); Saved != SavedSceneFovs.end() &&
                                                                     DefinitionIndex < int32_t(SceneDefinitions.size()))
            SceneDefinitions[size_t(DefinitionIndex)].Fov = Saved->second;
        std::string Overrides = WholeSwitchValue(Switch::Set);
        // The variant's text goes after the common text so that it wins: a common "fov=60"
        // followed by a variant "fov=90" ends at 90.
        if (RenderDumpVariant >= 0 && RenderDumpVariant < int32_t(RenderDumpVariants.size()))
            Overrides += ";" + RenderDumpVariants[size_t(RenderDumpVariant)];
        if (bRenderDumpHasVariants) {
            // Every variant starts from the preset alone.
            ClearSceneFunctions(false);
            ResetObjectParams();
        }
        ApplyRenderDumpOverrides(Overrides);
        // Makes the next UpdateScene use its fast easing rate, so the camera does not glide in
        // from the preceding preset.
        bSnapCamera = true;
        return;
    }

    // With the default wait of 75 this is true on the call that finds the counter at 69.
    if (RenderDumpFrames == RenderDumpWait - ProfileLeadFrames && Engine::CommandLine::HasParam(Switch::ProfileGpu))
        ENGINE_LOG(LogRezIvir, Warning, "ProfileGPU: GPU profiling is not available in this build");
    // The selecting call left the counter at 1, so a wait of 75 means 74 further calls before the
    // picture.
    if (++RenderDumpFrames < RenderDumpWait)
        return;
    // A picture taken while the scene's object converts would miss it; the conversion has its
    // own time limit, so this wait ends.
    if (IsPropPending()) {
        // Stepping back by one makes the next call reach the limit again and repeat the test,
        // without restarting the whole wait.
        RenderDumpFrames = RenderDumpWait - 1;
        return;
    }

    const CubeScenePreset& Preset = Presets[size_t(RenderDumpIndex)];
    // Built-in layouts have no definition; the log line then shows zero mods and no controls.
    const FSceneDefinition* Definition = GetCurrentDefinitionIndex() >= 0 &&
                                                 GetCurrentDefinitionIndex() < int32_t(SceneDefinitions.size())
        ? &SceneDefinitions[size_t(GetCurrentDefinitionIndex())]
        : nullptr;
    size_t Mods = 0;
    std::string ControlsText;
    if (Definition) {
        for (const FSceneElement& Element : Definition->Elements)
            Mods += Element.Mods.size();
        for (const FSceneControl& Control : Definition->Controls) {
            if (Control.Type == uint8_t(EControlType::Bool) || Control.Type == uint8_t(EControlType::Choice))
                ControlsText += Engine::Format("%s=%.2f(%d) ", Control.Id.c_str(), Control.Value, int(Control.Options.size()));
        }
    }
    std::string BoomText = "-";
    if (CamBoom) {
        const FRotator R = CamBoom->GetComponentTransform().Rotator();
        BoomText = Engine::Format("P=%f Y=%f R=%f", R.Pitch, R.Yaw, R.Roll);
    }
    ENGINE_LOG(LogRezIvir, Warning, "DUMP %s | fps=%.1f | drive=%d orbit=%d orbitYaw=%.1f autocam=%d boom=%s cam=%s | mods=%d | %s",
               Preset.Name.c_str(), SmoothedFps, bDrive ? 1 : 0, bOrbit ? 1 : 0, OrbitYaw, bAutoCam ? 1 : 0,
               BoomText.c_str(), ViewCamera ? LocationText(ViewCamera->GetComponentLocation()).c_str() : "-",
               int(std::min<size_t>(Mods, INT32_MAX)), ControlsText.c_str());

    if (Engine::CommandLine::HasParam(Switch::DumpComponents)) {
        for (const auto& Owned : GetComponents()) {
            const auto* Component = dynamic_cast<const UPrimitiveComponent*>(Owned.get());
            if (!Component || !Component->IsVisible())
                continue;
            const auto* Instanced = dynamic_cast<const UInstancedStaticMeshComponent*>(Component);
            // Empty pools draw nothing, and skipping them also guarantees that front() below has
            // an element to return.
            if (Instanced && Instanced->GetInstanceCount() == 0)
                continue;
            const auto* Mesh = dynamic_cast<const UStaticMeshComponent*>(Component);
            const auto Material = Component->GetMaterial(0);
            std::string InstanceText;
            if (Instanced) {
                // Instance transforms are relative to their component, so multiplying by the
                // component's transform gives the world position and scale that are logged.
                const FTransform First = Instanced->GetInstanceTransforms().front() * Instanced->GetComponentTransform();
                InstanceText = Engine::Format(" inst0=%s s=%s", LocationText(First.GetLocation()).c_str(),
                                              LocationText(First.GetScale3D()).c_str());
            }
            ENGINE_LOG(LogRezIvir, Log, "DUMPCOMP %s [%s] mesh=%s inst=%d loc=%s mat=%s%s", Component->GetName().c_str(),
                       ComponentClassName(*Component),
                       Mesh && Mesh->GetStaticMesh() ? Mesh->GetStaticMesh()->GetName().c_str() : "-",
                       Instanced ? Instanced->GetInstanceCount() : -1,
                       LocationText(Component->GetComponentLocation()).c_str(),
                       Material ? Material->GetName().c_str() : "-", InstanceText.c_str());
        }
    }

    // Numbering starts at 1 and counts all presets, filtered or not. Preset index 0 gives "001
    // Name.png", or "001 Name__v00.png" with variants. The number keeps presets with equal names
    // from overwriting each other.
    const std::string File = Engine::Format(
        "%03d %s%s.png", RenderDumpIndex + 1, RemoveInvalidFileNameChars(Preset.Name).c_str(),
        bRenderDumpHasVariants ? Engine::Format("__v%02d", RenderDumpVariant).c_str() : "");
    const std::string Path = (std::filesystem::path(RenderDumpFolder) / File).string();
    // This text is what gets logged if there is no capture component, as the writer is then not
    // called.
    std::string Error = "no capture component";
    bool bWritten = false;
    if (Capture) {
        // The picture shows this frame's state, audio routes and formulas included, as the
        // frame loop draws it.
        UpdateSceneWithLiveOffsets(0.f);
        CaptureOutputFrame();
        // The capture is merely queued for the renderer; the queue has to be flushed before the
        // target's pixels are read for the file.
        Engine::Render::FlushRenderingCommands();
        bWritten = WriteRenderTargetPng(CaptureTarget, Path, !bRenderDumpAlpha, Error);
    }
    if (bWritten) {
        ENGINE_LOG(LogRezIvir, Display, "Render: %s", Path.c_str());
    } else {
        ENGINE_LOG(LogRezIvir, Warning, "Render not written: %s: %s", Path.c_str(), Error.c_str());
        // The first failure is the one kept for the final status; later ones appear in the log
        // alone.
        if (RenderDumpFailedPath.empty())
            RenderDumpFailedPath = Path;
    }

    // The variant counter runs through its whole list before the preset advances. With three
    // variants a preset is selected three times, for 0, 1 and 2.
    if (!bRenderDumpHasVariants || RenderDumpVariant + 1 >= int32_t(RenderDumpVariants.size())) {
        ++RenderDumpIndex;
        RenderDumpVariant = 0;
    } else {
        ++RenderDumpVariant;
    }
    // Zero sends the next call back to preset selection.
    RenderDumpFrames = 0;
}
