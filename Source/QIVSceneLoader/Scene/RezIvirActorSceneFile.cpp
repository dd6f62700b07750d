// Scene actor: scene text of a preset, new scene files in the scenes folder, and export.
#include "Scene/RezIvirActor.h"

#include "Scene/QivLog.h"
#include "Scene/QivSceneFile.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Random.h"
#include "Engine/Core/Strings.h"
#include "Engine/Shell/Dialogs.h"

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// The cube of layout 0 as export elements: the beams, then the screens, turned by the preset's
// tilt and a fixed 35-degree yaw.
std::vector<FSceneExportElement> CubeExportElements(const ARezIvirActor& Actor, const CubeScenePreset& Preset)
{
    // Tilt 0.5 is level and the full span is 90 degrees, so 0.75 gives a pitch of 22.5 degrees and
    // 1 gives 45.
    const FQuat R = FRotator((Preset.Tilt - 0.5) * 90.0, 35.0, 0.0).Quaternion();
    std::vector<FSceneExportElement> Elements;
    for (const UStaticMeshComponent* Beam : Actor.Beams) {
        if (!Beam)
            continue;
        FSceneExportElement& Entry = Elements.emplace_back();
        Entry.Shape = int32_t(EElementShape::Cube);
        Entry.Role = int32_t(EElementRole::Neon);
        Entry.Rotation = R;
        // Position and rotation are turned by the same R, so the beams move as one rigid body
        // around the origin and keep their places relative to each other.
        Entry.Position = R.RotateVector(Beam->GetRelativeLocation());
        Entry.Scale = Beam->GetRelativeScale3D();
    }
    // Stops at the shorter of the two lists, as each screen needs its base offset.
    for (size_t Index = 0; Index < Actor.Screens.size() && Index < Actor.ScreenBaseOffsets.size(); ++Index) {
        const UStaticMeshComponent* Screen = Actor.Screens[Index];
        if (!Screen)
            continue;
        const FVector& Face = Actor.ScreenBaseOffsets[Index];
        FSceneExportElement& Entry = Elements.emplace_back();
        Entry.Shape = int32_t(EElementShape::Plane);
        Entry.Role = int32_t(EElementRole::Screen);
        // The screen's own rotation applies first and the turn of the whole cube after it;
        // swapping the factors would tilt the screens off their faces.
        Entry.Rotation = R * Screen->GetRelativeRotationQuat();
        // The place comes from the base offset and not from the component's current position. An
        // offset of (0, 1, 0) puts the screen 72 units along Y before the turn, and the same
        // turned offset becomes its explode direction.
        Entry.Position = R.RotateVector(Face * 72.0);
        Entry.Scale = FVector(1.35, 1.35, 1.35);
        Entry.ExplodeDir = R.RotateVector(Face);
    }
    return Elements;
}

// The given name when it leaves a usable file name, else the neutral "Escena".
std::string UsableSceneName(const std::string& Name)
{
    // The cleaned text only decides; the name is returned as given, so characters a file name
    // cannot hold survive in the scene's display name. Callers clean it again when they build a
    // path.
    return Engine::Trim(RemoveInvalidFileNameChars(Name)).empty() ? std::string("Escena") : Name;
}

} // namespace

bool ARezIvirActor::ExportSceneJson(int32_t Index, std::string& OutJson)
{
    if (Index < 0 || Index >= static_cast<int32_t>(Presets.size()))
        return false;
    // A custom scene is exported as the text of its own file, unchanged. A file that cannot be
    // read makes the export fail.
    if (IsScenePreset(Index))
        return Engine::Files::ReadText(GetScenePath(Index), OutJson);

    const CubeScenePreset Preset = Presets[static_cast<size_t>(Index)];
    // This layout is read from the actor's live beam and screen components, unlike the others,
    // which are computed from the preset.
    if (Preset.Layout == int32_t(ESceneLayout::Jaula)) {
        OutJson = BuildBuiltInSceneJson(Preset, CubeExportElements(*this, Preset), FVector(0, 40, 0));
        return true;
    }
    // The two comparisons cover the layouts between the first and last name, so they depend on the
    // order of the enum values. Any other layout has no export.
    if (Preset.Layout < int32_t(ESceneLayout::Tunel) || Preset.Layout > int32_t(ESceneLayout::Orbita))
        return false;
    const bool bTurning = Preset.Layout == int32_t(ESceneLayout::Anillo) || Preset.Layout == int32_t(ESceneLayout::Orbita);
    OutJson = BuildBuiltInSceneJson(Preset, LayoutExportElements(Preset), bTurning ? FVector(0, 40, 0) : FVector(0, 0, 0));
    return true;
}

std::vector<FSceneExportElement> ARezIvirActor::LayoutExportElements(const CubeScenePreset& Preset)
{
    // The layout as the preset shows it at rest: its tilt, default scale, no explode, phase 1.3.
    const float SavedTilt = Tilt, SavedScale = ClampedCubeScale, SavedExplode = SmoothedExplode;
    // BuildLayoutElements takes these three from the actor and not as arguments, so they are lent
    // to the preset for one call and then put back. An early return added in between would leave
    // the live scene with the export's values.
    Tilt = Preset.Tilt;
    ClampedCubeScale = 0.5f;
    SmoothedExplode = 0.f;
    std::vector<FTransform> Neon, ScreenList;
    BuildLayoutElements(Preset.Layout, 1.3f, Neon, ScreenList);
    Tilt = SavedTilt;
    ClampedCubeScale = SavedScale;
    SmoothedExplode = SavedExplode;

    std::vector<FSceneExportElement> Elements;
    const auto Append = [&Elements](const std::vector<FTransform>& List, EElementShape Shape, EElementRole Role) {
        for (const FTransform& T : List) {
            FSceneExportElement& Entry = Elements.emplace_back();
            Entry.Shape = int32_t(Shape);
            Entry.Role = int32_t(Role);
            Entry.Rotation = T.GetRotation();
            Entry.Position = T.GetTranslation();
            Entry.Scale = T.GetScale3D();
        }
    };
    // Neon elements come first and screens after them, the same order as in the cube export.
    Append(Neon, EElementShape::Cube, EElementRole::Neon);
    Append(ScreenList, EElementShape::Plane, EElementRole::Screen);
    return Elements;
}

std::string ARezIvirActor::WriteNewSceneFile(const std::string& SceneJson, const std::string& SourcePath,
                                             const std::string& Name)
{
    FJsonObject Root;
    std::string Error;
    // Parsed before anything touches the disk, so text that is not a JSON object creates neither
    // folder nor file. The empty result is the sign of failure.
    if (!Engine::Json::ParseObject(SceneJson, Root, Error))
        return {};

    const fs::path Folder = GetScenesFolder();
    Engine::Files::MakeDirectories(Folder);

    const std::string BaseName = UsableSceneName(Name);
    std::string Candidate = BaseName;
    const auto PathOf = [&Folder](const std::string& SceneName) {
        return Folder / (RemoveInvalidFileNameChars(SceneName) + ".vyoscene");
    };
    fs::path Target = PathOf(Candidate);
    std::error_code Exists;
    // Looks for the first free name: "Escena", then "Escena 2", "Escena 3" and so on. The error
    // code overload returns false on an error instead of throwing, which ends the search.
    for (int Counter = 2; fs::exists(Target, Exists); ++Counter) {
        Candidate = Engine::Format("%s %d", BaseName.c_str(), Counter);
        Target = PathOf(Candidate);
    }

    Root.Set("format", "vyoscene");
    // Stores the name after numbering, so the scene inside the file is called the same as the
    // file, apart from characters a path cannot hold.
    Root.Set("name", Candidate);

    // A copy elsewhere must still find the source's field folder.
    if (!SourcePath.empty()) {
        if (FJsonObject* Field = Root.TryGetObject("field")) {
            std::string Dir;
            // Only a relative folder depends on where the file lies. "frames" in a scene under
            // /a/b becomes /a/b/frames, while an absolute path is left alone.
            if (Field->TryGetString("dir", Dir) && !Engine::Paths::IsAbsolutePathText(Dir)) {
                const fs::path Joined = fs::path(SourcePath).parent_path() / Dir;
                Field->Set("dir", Engine::Paths::NormalizePathText(Engine::Paths::MakeAbsolute(Joined).string()));
            }
        }
    }

    // The scene itself is written before its companions, so a failure here leaves no patch or
    // picture without a scene.
    if (!Engine::Files::WriteText(Target, Engine::Json::Write(Root, EJsonLayout::Pretty)))
        return {};

    if (!SourcePath.empty()) {
        std::string Patch;
        // The patch is optional: when there is none to read beside the source, the step is skipped
        // and the new scene still counts as written.
        if (Engine::Files::ReadText(fs::path(SourcePath).replace_extension("wire"), Patch)) {
            SetWirePatchMetaString(Patch, "displayName", "VYO " + Candidate);
            // A fresh identifier keeps the copied patch distinct from the source's patch, which
            // would otherwise carry the same one.
            SetWirePatchMetaString(Patch, "identifier", Engine::NewGuidText());
            Engine::Files::WriteText(fs::path(Target).replace_extension("wire"), Patch);
        }
        const fs::path Thumbnail = fs::path(SourcePath).replace_extension("png");
        std::error_code ThumbError;
        if (fs::is_regular_file(Thumbnail, ThumbError))
            Engine::Files::CopyFile(Thumbnail, fs::path(Target).replace_extension("png"), true);
    }
    return Target.string();
}

bool ARezIvirActor::ExportSceneToFile(int32_t Index, const std::string& TargetPath)
{
    std::string Json;
    // The text is built before any dialog opens, so nobody is asked for a place for a scene that
    // cannot be exported. Success also proves the index valid, which the use of Presets below
    // relies on.
    if (!ExportSceneJson(Index, Json))
        return false;
    std::string Target = TargetPath;
    // An empty target path means ask the user; a given one is used as it stands. Cancelling the
    // dialog returns false without a status message.
    if (Target.empty()) {
        FSaveFileDialog Dialog;
        Dialog.Title = Translate("Exportar escena");
        Dialog.Filters = {{Translate("Escena (*.vyoscene)"), {"*.vyoscene"}}};
        Dialog.DefaultExtension = "vyoscene";
        Dialog.StartFolder = fs::path(GetDataRoot()) / "Exports";
        Engine::Files::MakeDirectories(Dialog.StartFolder);
        Dialog.DefaultName = RemoveInvalidFileNameChars(UsableSceneName(Presets[size_t(Index)].Name)) + ".vyoscene";
        const std::optional<fs::path> Chosen = Engine::Shell::ShowSaveDialog(Dialog);
        if (!Chosen)
            return false;
        Target = Chosen->string();
    }

    if (!Engine::Files::WriteText(Target, Json)) {
        SetStatus(Engine::Format(Translate("No se pudo escribir %s").c_str(), Target.c_str()));
        return false;
    }
    // The thumbnail travels with the scene, as its sidecar, once the thumbnail pass has drawn
    // it (a blank picture would pass for the scene's look).
    const std::string Thumbnail = fs::path(Target).replace_extension("png").string();
    // Before the presets are ready, the thumbnails below ThumbnailIndex are the ones already
    // drawn: at 4, presets 0 to 3 have theirs. A picture that cannot be written is only logged,
    // since the scene itself has been exported.
    const bool bCaptured = bPresetsReady || Index < ThumbnailIndex;
    if (bCaptured && !SaveThumbnailPng(Index, Thumbnail))
        ENGINE_LOG(LogRezIvir, Warning, "Thumbnail not written beside the export: %s", Thumbnail.c_str());
    SetStatus(Engine::Format(Translate("Exportada: %s").c_str(), Target.c_str()));
    return true;
}

void* ARezIvirActor::GetDialogOwnerWindow() const
{
    // There is no game viewport window to own a dialog yet.
    return nullptr;
}
