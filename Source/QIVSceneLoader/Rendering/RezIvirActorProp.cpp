// Scene actor: the user's 3D object. The object file chosen per scene, its conversion through
// Blender into the cache, the load on a worker and its hand-back, and the per-frame placement.
#include "Scene/RezIvirActor.h"

#include "Rendering/VyoProp.h"
#include "Scene/QivLog.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Clock.h"
#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Core/Threads.h"
#include "Engine/Json/Json.h"
#include "Engine/Math/MathUtility.h"
#include "Engine/Scene/Assets.h"
#include "Engine/Shell/Dialogs.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Parent of the material instance that FinishPropLoad makes for each part of the object.
constexpr const char* PropMaterialPath = "/Game/QivMeshes/Props/MS_VyoProp.MS_VyoProp";
constexpr const char* ConverterScript = "vyo_convert_object.py";
// A conversion running longer than this is ended, so one hung Blender cannot block later imports.
constexpr double ConversionTimeLimitSeconds = 600.0;

// "1234567" as "1,234,567".
std::string GroupedNumber(int64_t Value)
{
    // The sign is taken off first so that it isn't counted as a digit. Commas go in from the
    // right, which leaves the positions still to come unmoved: 1234567 becomes 1234,567 at
    // position 4, then 1,234,567 at position 1.
    std::string Digits = std::to_string(Value < 0 ? -Value : Value);
    for (size_t At = Digits.size(); At > 3; At -= 3) {
        Digits.insert(At - 3, ",");
    }
    return Value < 0 ? "-" + Digits : Digits;
}

// Blanks, then surrounding double quotes, then blanks again.
std::string CleanTypedPath(const std::string& Path)
{
    // Each quote is removed on its own. A text of a single quote is empty after the first removal,
    // hence the second empty test. The views point into Path until the final Trim returns a
    // string.
    std::string_view Text = Engine::TrimView(Path);
    if (!Text.empty() && Text.front() == '"') {
        Text.remove_prefix(1);
    }
    if (!Text.empty() && Text.back() == '"') {
        Text.remove_suffix(1);
    }
    return Engine::Trim(Text);
}

// A negative index, one past the end or a texture that failed to build all end in flag 0, with the
// texture parameter left alone.
void SetPropTextureParam(UMaterialInstanceDynamic& Material, const std::vector<std::shared_ptr<UTexture2D>>& Textures,
                         int32_t Index, const char* TextureParam, const char* FlagParam)
{
    if (Index >= 0 && size_t(Index) < Textures.size() && Textures[size_t(Index)]) {
        Material.SetTextureParameterValue(TextureParam, Textures[size_t(Index)]);
        Material.SetScalarParameterValue(FlagParam, 1.f);
    } else {
        Material.SetScalarParameterValue(FlagParam, 0.f);
    }
}

// A vector too short to normalise comes back as zero, and Fallback then keeps the placement from
// collapsing.
FVector UnitOr(const FVector& V, const FVector& Fallback)
{
    const FVector N = V.GetSafeNormal();
    return N.IsZero() ? Fallback : N;
}

} // namespace

// ---- Choice of the object file

void ARezIvirActor::ChooseObjectFile()
{
    FOpenFileDialog Dialog;
    Dialog.Title = Translate("Elegir objeto 3D");
    Dialog.Filters = {{Translate("Objetos 3D (*.fbx;*.blend;*.obj;*.glb;*.gltf;*.stl;*.ply)"),
                       {"*.fbx", "*.blend", "*.obj", "*.glb", "*.gltf", "*.stl", "*.ply"}},
                      {Translate("Todos los archivos (*.*)"), {"*.*"}}};
    const auto Chosen = Engine::Shell::ShowOpenDialog(Dialog);
    // A cancelled dialog changes nothing; of several chosen files the first is used.
    if (Chosen && !Chosen->empty()) {
        SetSceneObjectFile(Chosen->front().string());
    }
}

// Stores the choice under the name of the active scene, or removes it when the cleaned path is
// empty. It does nothing if no scene is active or the scene doesn't show an object. No import
// starts here; UpdateProp does that.
void ARezIvirActor::SetSceneObjectFile(const std::string& Path)
{
    const std::string Scene = GetActivePresetName();
    if (Scene.empty() || !IsObjectShownInScene(ActivePreset)) {
        return;
    }
    // Backslashes stay: on Linux they are part of a file name.
    const std::string Clean = CleanTypedPath(Path);
    if (!Clean.empty()) {
        SceneObjects[Scene] = Clean;
        bObjVisible = true;
    } else {
        SceneObjects.erase(Scene);
    }
    SaveSettings();
    // An empty source path differs from any stored file, so UpdateProp imports again even if the
    // same path was chosen, which picks up a file edited in the meantime.
    PropSourcePath.clear();
}

std::string ARezIvirActor::GetSceneObjectFile() const
{
    const std::string Scene = GetActivePresetName();
    if (Scene.empty()) {
        return {};
    }
    const auto Found = SceneObjects.find(Scene);
    return Found == SceneObjects.end() ? std::string() : Found->second;
}

std::string ARezIvirActor::GetObjectsFolder() { return GetDataRoot() + "/Objetos"; }

// ---- Conversion through Blender

std::string ARezIvirActor::FindBlenderExe(const std::string& UserPath)
{
    std::error_code Error;
    // The user's path counts only if it names an existing file; otherwise the program is searched
    // for by name.
    if (!UserPath.empty() && fs::is_regular_file(UserPath, Error)) {
        return UserPath;
    }
    return Engine::Shell::FindProgram("blender");
}

// Takes the shortest way to a loaded object: keep the one already loaded, else load the cached
// conversion, else start Blender. It returns without waiting, and UpdateProp collects the result.
// Call it only while no conversion or load is running, as UpdateProp does, since it overwrites
// their state.
void ARezIvirActor::ImportProp(const std::string& Path)
{
    // Set before anything can fail. UpdateProp imports when this differs from the scene's file, so
    // a failed import is not repeated every frame.
    PropSourcePath = Path;
    // With no source key the object loaded earlier no longer matches and fades out.
    PropSourceKey.clear();
    if (Path.empty()) {
        PropStatusText = "Elegí un archivo (FBX, .blend, OBJ, GLB...)";
        return;
    }
    const std::string Input = Engine::Paths::MakeAbsolute(Path).string();
    std::error_code Error;
    std::string Key;
    if (!fs::is_regular_file(Input, Error) || !GetPropCacheKey(Input, Key)) {
        PropStatusText = "No existe el archivo";
        return;
    }
    PropSourceKey = Key;
    const std::string Folder = GetObjectsFolder() + "/" + Key;
    // The same key means the same cached object, so only the status text is restored, for example
    // after going back to a scene with that file.
    if (Key == LoadedPropKey && PropMesh) {
        PropStatusText = PropReadyText;
        return;
    }
    const fs::path Manifest = fs::path(Folder) / PropManifestName;
    std::string ManifestText;
    // The folder alone proves nothing, since a failed run leaves one too; the manifest has to
    // report success.
    if (Engine::Files::ReadText(Manifest, ManifestText) && ManifestSaysOk(ManifestText)) {
        StartPropLoad(Folder, Key);
        return;
    }

    const std::string Exe = FindBlenderExe(BlenderExe);
    if (Exe.empty()) {
        PropStatusText = "No encuentro Blender: instalalo o poné la ruta en Ajustes";
        return;
    }
    const fs::path Script = fs::absolute(Engine::Paths::ContentDir() / "Tools" / ConverterScript, Error);
    if (Error || !fs::is_regular_file(Script, Error)) {
        PropStatusText = "Falta el conversor (Tools/vyo_convert_object.py)";
        return;
    }
    std::string FolderError;
    if (!Engine::Files::MakeDirectories(Folder, &FolderError)) {
        PropStatusText = "Error: " + FolderError;
        ENGINE_LOG(LogVyoProp, Warning, "%s", FolderError.c_str());
        return;
    }
    // A manifest of an earlier failed run would otherwise be taken for this run's answer.
    fs::remove(Manifest, Error);

    auto Process = std::make_unique<FChildProcess>();
    FProcessSpawnOptions Options;
    Options.bLowPriority = true;
    std::string StartError;
    if (!Process->Start(BuildBlenderArgs(Exe, Script.string(), Input, Folder), Options, &StartError)) {
        PropStatusText = "No se pudo abrir Blender";
        ENGINE_LOG(LogVyoProp, Warning, "%s", StartError.c_str());
        return;
    }
    // Stored only after a successful start, because a non-empty BlenderProcess is what UpdateProp
    // and IsPropPending read as "conversion running".
    BlenderProcess = std::move(Process);
    PropConvertDir = Folder;
    PropConvertKey = Key;
    PropConvertStart = Engine::Clock::Seconds();
    PropStatusText = "Convirtiendo con Blender (la primera vez tarda unos segundos)...";
    ENGINE_LOG(LogVyoProp, Log, "Convirtiendo %s -> %s", Input.c_str(), Folder.c_str());
}

// Checks the conversion once without waiting. When Blender has ended, the manifest it wrote
// decides between loading and an error text.
void ARezIvirActor::PollPropConversion()
{
    if (!BlenderProcess) {
        return;
    }
    if (BlenderProcess->Poll() == FChildProcess::EState::Running) {
        // The status text derives its minutes from the same constant: 600 s gives 10.
        if (Engine::Clock::Seconds() - PropConvertStart > ConversionTimeLimitSeconds) {
            BlenderProcess->Kill();
            BlenderProcess.reset();
            PropStatusText = Engine::Format("Error: Blender tardó más de %d minutos y se detuvo",
                                            int(ConversionTimeLimitSeconds / 60));
            ENGINE_LOG(LogVyoProp, Warning, "Conversión detenida tras %.0f s: %s", ConversionTimeLimitSeconds,
                       PropConvertDir.c_str());
        }
        return;
    }
    BlenderProcess.reset();

    std::string Text;
    // The read result is ignored on purpose of the flow below: without a manifest Text stays empty
    // and the general error message is used.
    Engine::Files::ReadText(fs::path(PropConvertDir) / PropManifestName, Text);
    if (ManifestSaysOk(Text)) {
        ENGINE_LOG(LogVyoProp, Log, "Conversión lista en %.1f s", Engine::Clock::Seconds() - PropConvertStart);
        StartPropLoad(PropConvertDir, PropConvertKey);
        return;
    }
    FJsonObject Manifest;
    std::string ParseError;
    std::string Reason;
    if (Engine::Json::ParseObject(Text, Manifest, ParseError)) {
        Manifest.TryGetString("error", Reason);
    }
    // Covers a missing or unreadable manifest as well as one without an error text.
    if (Reason.empty()) {
        Reason = "Blender no pudo convertir el archivo";
    }
    PropStatusText = "Error: " + Reason;
    ENGINE_LOG(LogVyoProp, Warning, "Conversión fallida (%s): %s", PropConvertDir.c_str(), Reason.c_str());
}

// ---- Loading

void ARezIvirActor::StartPropLoad(const std::string& CacheFolder, const std::string& Key)
{
    PropStatusText = "Cargando...";
    // Kept until FinishPropLoad turns it into LoadedPropKey, so the key always belongs to the data
    // being loaded.
    PropLoadingKey = Key;
    // Shared because both the worker and the branch for a refused post may have to fulfil it.
    auto Promise = std::make_shared<std::promise<std::shared_ptr<FVyoPropData>>>();
    PropLoadFuture = Promise->get_future();
    // The task captures the folder by value and not the actor, so the worker touches no actor
    // state; the data comes back through the future alone.
    const bool bPosted = Engine::ThreadPool().Post([Promise, CacheFolder] {
        try {
            Promise->set_value(LoadPropData(CacheFolder));
        } catch (const std::exception& E) {
            auto Failed = std::make_shared<FVyoPropData>();
            Failed->Error = E.what();
            Promise->set_value(std::move(Failed));
        }
    });
    // Without a value the abandoned promise would make get() throw in UpdateProp. The null result
    // is reported as a failed load.
    if (!bPosted) {
        Promise->set_value(nullptr);
    }
}

// Turns the decoded data into textures, materials and a mesh, then replaces the members. Pixels
// and mesh are moved out of Data, so it can be used only once. On failure it returns before
// touching the old object, whose key stays in LoadedPropKey.
void ARezIvirActor::FinishPropLoad(const std::shared_ptr<FVyoPropData>& Data)
{
    const auto Started = std::chrono::steady_clock::now();
    if (!Data || !Data->Error.empty() || Data->TriangleCount == 0) {
        PropStatusText = Engine::Format("No se pudo cargar: %s", Data ? Data->Error.c_str() : "?");
        ENGINE_LOG(LogVyoProp, Warning, "%s", PropStatusText.c_str());
        return;
    }

    std::vector<std::shared_ptr<UTexture2D>> Textures;   // by index of Data->Textures, gaps as none
    for (FVyoPropTexture& Decoded : Data->Textures) {
        auto Texture = UTexture2D::CreateTransient(Decoded.Width, Decoded.Height,
                                                   Engine::Format("T_VyoProp_%zu", Textures.size()));
        Texture->bSRGB = Decoded.Kind == 1;
        // The first level goes to SetPixels and the rest to SetMips: of three levels, two are
        // moved here and the front one stays for the next statement. The + 0 case keeps an empty
        // list from being stepped past its end.
        std::vector<std::vector<uint8_t>> Smaller(std::make_move_iterator(Decoded.Mips.begin() + (Decoded.Mips.empty() ? 0 : 1)),
                                                  std::make_move_iterator(Decoded.Mips.end()));
        const bool bMade = !Decoded.Mips.empty() && Texture->SetPixels(std::move(Decoded.Mips.front())) &&
                           Texture->SetMips(std::move(Smaller));
        // A failed texture leaves a gap instead of being dropped, because the materials refer to
        // textures by index.
        Textures.push_back(bMade ? std::move(Texture) : nullptr);
    }

    const auto Parent = Engine::Assets::LoadObject<UMaterialInterface>(PropMaterialPath);
    const FLinearColor BoundsMin(float(Data->BoundsMin.X), float(Data->BoundsMin.Y), float(Data->BoundsMin.Z), 1.f);
    const FLinearColor BoundsMax(float(Data->BoundsMax.X), float(Data->BoundsMax.Y), float(Data->BoundsMax.Z), 1.f);
    std::vector<std::shared_ptr<UMaterialInstanceDynamic>> Materials;
    for (size_t Part = 0; Part < Data->PartMaterials.size(); ++Part) {
        auto Material = UMaterialInstanceDynamic::Create(Parent, Engine::Format("MID_VyoProp_%zu", Part));
        if (Material) {
            const int32_t Index = Data->PartMaterials[Part];
            // A part without a valid material keeps the parent's values but still gets its bounds
            // below.
            if (Index >= 0 && size_t(Index) < Data->Materials.size()) {
                const FVyoPropMaterial& Source = Data->Materials[size_t(Index)];
                Material->SetVectorParameterValue("BaseColor", Source.BaseColor);
                Material->SetScalarParameterValue("Rough", Source.Roughness);
                Material->SetScalarParameterValue("Metal", Source.Metallic);
                SetPropTextureParam(*Material, Textures, Source.Textures[FVyoPropMaterial::BaseSlot], "BaseTex", "UseBase");
                SetPropTextureParam(*Material, Textures, Source.Textures[FVyoPropMaterial::RoughSlot], "RoughTex", "UseRough");
                SetPropTextureParam(*Material, Textures, Source.Textures[FVyoPropMaterial::MetalSlot], "MetalTex", "UseMetal");
                SetPropTextureParam(*Material, Textures, Source.Textures[FVyoPropMaterial::NormalSlot], "NormalTex", "UseNormal");
            }
            Material->SetVectorParameterValue("BoundsMin", BoundsMin);
            Material->SetVectorParameterValue("BoundsMax", BoundsMax);
        }
        // Pushed even when empty, so that material slot and part number stay the same.
        Materials.push_back(std::move(Material));
    }

    auto Mesh = std::make_shared<UStaticMesh>("VyoPropMesh");
    Mesh->Mesh = std::move(Data->MeshDescription);
    for (size_t Part = 0; Part < Materials.size(); ++Part) {
        Mesh->StaticMaterials.push_back({Engine::Format("M%zu", Part), Materials[Part]});
    }

    // Made once, by the first object that loads, and hidden until UpdateProp fades it in. Its
    // second lighting channel is the one PropKeyLight shines on.
    if (!PropComp) {
        PropComp = CreateComponent<UStaticMeshComponent>("SceneProp");
        PropComp->SetupAttachment(Root);
        PropComp->LightingChannels = {true, true, false};
        PropComp->SetVisibility(false);
    }
    // Read before the mesh changes, so slots left over from an object with more parts are cleared.
    // Going from five parts to two sets slots 0 and 1 and empties 2 to 4.
    const int32_t OldSlots = PropComp->GetNumMaterials();
    PropComp->SetStaticMesh(Mesh);
    for (int32_t Slot = 0; Slot < std::max(OldSlots, int32_t(Materials.size())); ++Slot) {
        PropComp->SetMaterial(Slot, size_t(Slot) < Materials.size() ? Materials[size_t(Slot)] : nullptr);
    }

    PropMesh = std::move(Mesh);
    PropMIDs = std::move(Materials);
    // Keeps only the textures that were built, so its size is the count shown in the status;
    // positions no longer match the material indices.
    PropTextures.clear();
    for (auto& Texture : Textures) {
        if (Texture) {
            PropTextures.push_back(std::move(Texture));
        }
    }
    PropBoundsMin = Data->BoundsMin;
    PropBoundsMax = Data->BoundsMax;
    PropFrontYaw = Data->FrontYaw;
    // Now equal to PropSourceKey if the source is still the same, which UpdateProp requires before
    // showing the object.
    LoadedPropKey = PropLoadingKey;

    PropReadyText = Engine::Format("Listo: %s triángulos, %d texturas", GroupedNumber(Data->TriangleCount).c_str(),
                                   int(PropTextures.size()));
    PropStatusText = PropReadyText;
    const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Started).count();
    ENGINE_LOG(LogVyoProp, Log, "Objeto 3D cargado: %d triángulos, %d texturas (armado %.0f ms), %s", Data->TriangleCount,
               int(PropTextures.size()), Ms, Data->FrontText.c_str());
}

// ---- Per-frame placement and display

bool ARezIvirActor::IsPropPending() const
{
    if (!IsObjectShownInScene(ActivePreset)) {
        return false;
    }
    const std::string File = GetSceneObjectFile();
    // Becomes false after a failed import too, since PropSourcePath then equals the file and
    // nothing is running.
    return !File.empty() && (File != PropSourcePath || BlenderProcess || PropLoadFuture.valid());
}

// Moves the import forward without waiting, then fades, places and lights the object. The order
// import, conversion, load lets a step finished in this call be picked up by the next one at once.
void ARezIvirActor::UpdateProp(const FSceneDefinition* Definition, float DeltaSeconds)
{
    // Hides the object without a fade and resets PropFade, so it fades in from zero when it
    // returns. A running conversion or load is left for a later call.
    if (!IsObjectShownInScene(ActivePreset) || bCapturingThumbnails) {
        if (PropComp && PropComp->IsVisible()) {
            PropComp->SetVisibility(false);
        }
        if (PropKeyLight && PropKeyLight->IsVisible()) {
            PropKeyLight->SetVisibility(false);
        }
        PropFade = 0.f;
        return;
    }

    // File names compare exactly: on Linux names that differ in letter case are different files.
    const std::string File = GetSceneObjectFile();
    // One import at a time: a file chosen during a conversion or load waits until both are over.
    if (File != PropSourcePath && !BlenderProcess && !PropLoadFuture.valid()) {
        ImportProp(File);
    }
    if (BlenderProcess) {
        PollPropConversion();
    }
    // A zero wait only asks whether the result is there, so the frame doesn't block on the worker.
    if (PropLoadFuture.valid() && PropLoadFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        const std::shared_ptr<FVyoPropData> Data = PropLoadFuture.get();   // leaves the future empty
        FinishPropLoad(Data);
    }
    if (!PropComp || !PropMesh) {
        return;
    }

    // Only the object loaded for this very file is shown, not one left from an earlier choice.
    const bool bShow = bObjVisible && !File.empty() && !LoadedPropKey.empty() && File == PropSourcePath &&
                       LoadedPropKey == PropSourceKey && !PropLoadFuture.valid() && !BlenderProcess;
    const float Target = bShow ? 1.f : 0.f;
    const float Step = Target - PropFade;
    // A render dump jumps straight to the target. Otherwise the fade snaps once it is within
    // 0.0001, as the test compares squares.
    if (RenderDumpIndex >= 0 || Step * Step < 1e-8f) {
        PropFade = Target;
    } else {
        // A full fade takes about 1.7 s; at 60 frames per second each step is 0.01. A negative
        // time step counts as zero.
        const float MaxStep = 0.6f * std::max(DeltaSeconds, 0.f);
        PropFade += FMath::Clamp(Step, -MaxStep, MaxStep);
    }
    const bool bVisible = PropFade > 0.001f;
    PropComp->SetVisibility(bVisible);

    if (!PropKeyLight) {
        PropKeyLight = CreateComponent<UDirectionalLightComponent>("PropKeyLight");
        PropKeyLight->SetupAttachment(Root);
        PropKeyLight->LightingChannels = {false, true, false};
        PropKeyLight->SetCastShadows(false);
        PropKeyLight->SetIntensity(0.f);
    }
    const bool bLightVisible = bVisible && ObjLight > 0.001f;
    PropKeyLight->SetVisibility(bLightVisible);
    if (!bVisible) {
        return;
    }

    const double Fs = FMath::SmoothStep(PropFade);
    const double Time = GetWorld() ? GetWorld()->GetTimeSeconds() : 0.0;
    const double Px = FMath::Clamp(double(ObjPosX), 0.0, 1.0) - 0.5;
    const double Py = FMath::Clamp(double(ObjPosY), 0.0, 1.0);
    const double Pz = FMath::Clamp(double(ObjPosZ), 0.0, 1.0);
    // The exponent gives finer control at small sizes: a setting of 0.5 yields 0.41.
    const double M = std::pow(FMath::Clamp(double(ObjSize), 0.0, 1.0), 1.3);
    // The lower limit protects the division by Height for flat objects.
    const double Height = std::max(PropBoundsMax.Z - PropBoundsMin.Z, 1.0);
    const double Bob = std::sin(0.8 * Time) * ObjFloat * 0.08;   // times S

    FVector Place;
    FVector Camera;
    double S;
    double FadeScale;
    if (Definition && Definition->bHasProps) {
        // At the scene's slot, seen from the field camera.
        const FVector Anchor = Definition->bAutoAnchor ? Definition->TreeCenter : Definition->PropAnchor;
        // S is the object's target height, from 100 to 3000; an ObjSize of 0.5 gives about 1278.
        S = 2900.0 * M + 100.0;
        Camera = FieldCamTarget - FRotator(FieldCamPitch, FieldCamYaw, 0).Vector() * double(FieldCamDist);
        // Uses the yaw alone, so moving sideways stays horizontal however far the camera is
        // pitched.
        const FVector Right = FRotator(0, FieldCamYaw, 0).RotateVector(FVector::RightVector);
        Place = Anchor + FVector(Right.X, Right.Y, 0) * (Px * 14000.0);
        const FVector ToCamera(Camera.X - Place.X, Camera.Y - Place.Y, 0);
        if (ToCamera.Size2D() > 1.0) {
            // Pz 0.5 stays at the anchor, 1 goes 70 % of the way towards the camera and 0 the same
            // distance away from it.
            Place += ToCamera * (Pz * 1.4 - 0.7);
        }
        // The fade raises the object out of the ground. With Py 0.5 and no bob, its centre goes
        // from 0.8 S below the anchor to 0.5 S above it, where the base sits at anchor height.
        Place.Z = Anchor.Z - 1.3 * S + Fs * (1.3 * S + (Py - 0.5) * (2.4 * S + 3000.0) + Bob * S) + 0.5 * S;
        FadeScale = 1.0;
    } else {
        // In front of the view camera.
        const FTransform RootWorld = Root->GetComponentTransform();
        const FVector ActorLocation = GetActorLocation();
        // Camera and boom are brought into Root's space because PropComp is attached to Root and
        // takes a relative location.
        Camera = RootWorld.InverseTransformPosition(ViewCamera ? ViewCamera->GetComponentLocation()
                                                               : ActorLocation - FVector(740, 0, 0));
        const FVector Boom = RootWorld.InverseTransformPosition(CamBoom ? CamBoom->GetComponentLocation() : ActorLocation);
        const double Dist = std::max((Camera - Boom).Size(), 50.0);
        const bool bBuiltIn = ActivePreset >= 0 && size_t(ActivePreset) < Presets.size() && !IsScenePreset(ActivePreset);
        // The three values belong together: W is K / 18 and Q is K / 16 in both cases, so change
        // them as a set.
        const double K = bBuiltIn ? 9.0 : 6.3;
        const double W = bBuiltIn ? 0.5 : 0.35;
        const double Q = bBuiltIn ? 0.5625 : 0.39375;
        const double Fov = FMath::Clamp(Capture ? double(Capture->FOVAngle) : 50.0, 10.0, 150.0);
        const double T = std::tan(FMath::DegreesToRadians(Fov) / 2.0);
        // Growing with T and Dist keeps the object's share of the picture when the field of view
        // or the camera distance changes.
        S = T * (1.125 - Q) * Dist * (1.12 * M + 0.08);
        const FVector Forward = UnitOr(Camera - Boom, FVector(-1, 0, 0));
        const FVector Flat = UnitOr(FVector(Forward.X, Forward.Y, 0), FVector(-1, 0, 0));
        const FVector Right = UnitOr(FVector(Flat.Y, -Flat.X, 0), FVector(0, 1, 0));
        // At Pz 0.5 the object is (1 - W) * Dist from the camera, where half the view is T times
        // that distance, so Px at either end puts its centre on the picture's edge.
        const double Lateral = Px * T * (1.0 - W) * 2.0 * Dist;
        // Measured from the boom towards the camera: W * Dist at Pz 0.5, and between 0.15 and 0.85
        // of Dist for built-in presets.
        const double Along = (Pz * 1.4 - 0.7) * (1.0 - W) * Dist + W * Dist;
        Place = Boom + Forward * Along + Right * Lateral;
        // The last term starts the object 0.4 S lower and lets it rise as it fades in, while
        // FadeScale makes it grow.
        Place.Z += Bob * S + (Py - 0.5) * T * (18.0 - K) * Dist * 0.0625 - (1.0 - Fs) * 0.4 * S;
        FadeScale = Fs;
    }

    const std::array<double, 7>& Off = ObjFunctionOffsets;
    const double Scale = S / Height * FMath::Clamp(Off[6], 0.0, 50.0) * std::max(FadeScale, 0.001);
    // Turns the object's +Y side to the camera, hence the 90 degrees taken off.
    const double FaceYaw = (Camera - Place).Rotation().Yaw - 90.0;
    if (RenderDumpIndex < 0) {
        // Speed grows with the power 1.5 of the setting: 0.5 gives about 78 degrees per second, 1
        // gives 220. The remainder keeps the angle small; a render dump leaves it unchanged.
        const double Spin = FMath::Clamp(double(ObjSpin), 0.0, 1.0);
        PropSpinAngle = float(std::fmod(PropSpinAngle + Spin * std::sqrt(Spin) * 220.0 * DeltaSeconds, 360.0));
    }
    const double Pan = std::sin(0.6 * Time) * 40.0 * ObjPan;
    const double Tilt = std::sin(0.5 * Time + 1.3) * 20.0 * ObjTilt;
    // A slider at 0.5 adds no turn, and its ends add half a turn each way; ObjRotX 0.75 with no
    // offset gives -90 degrees.
    const double Rx = -(Off[3] + (ObjRotX - 0.5) * 360.0);
    const double Ry = -(Off[4] + (ObjRotY - 0.5) * 360.0);
    const double Rz = -(Off[5] + (ObjRotZ - 0.5) * 360.0);
    auto About = [](const FVector& Axis, double Degrees) { return FQuat(Axis, FMath::DegreesToRadians(Degrees)); };
    const FQuat Face = FRotator(0, FaceYaw, 0).Quaternion();
    const FQuat Sway = FRotator(0, Pan + PropSpinAngle, Tilt).Quaternion();
    // Applied from right to left: first the model's own front correction, then the user's turns,
    // then sway and spin, and last the turn to the camera. Another order would tilt the user's
    // axes.
    const FQuat Rotation = Face * Sway * About(FVector::RightVector, Rz) * About(FVector::UpVector, Ry) *
                           About(FVector::ForwardVector, Rx) * About(FVector::UpVector, PropFrontYaw);
    // The formula's Y offset is vertical; its Z offset runs along the engine's Y axis.
    const FVector Offset = Face.RotateVector(FVector(Off[0], Off[2], Off[1]) * S);
    // Subtracting the turned centre below puts the middle of the bounds at the target and makes
    // the object rotate about it, wherever the mesh has its origin.
    const FVector Centre = (PropBoundsMin + PropBoundsMax) * 0.5 * Scale;
    PropComp->SetRelativeLocationAndRotation(Place + Offset - Rotation.RotateVector(Centre), Rotation);
    PropComp->SetRelativeScale3D(FVector(Scale));

    if (bLightVisible) {
        const FRotator Toward = (Place + Offset - Camera).Rotation();
        // Follows the camera's view of the object, shifted 35 degrees in pitch and 30 in yaw, so
        // the light comes from beside the camera.
        PropKeyLight->SetRelativeRotation(FRotator(Toward.Pitch - 35.0, Toward.Yaw + 30.0, Toward.Roll));
        const std::optional<double> Bias = Capture ? Capture->PostProcessSettings.Get("AutoExposureBias") : std::nullopt;
        // Cancels the capture's exposure bias: a bias of 1 halves the light and -2 makes it four
        // times as strong. Without a capture the light is off.
        const double Exposure = Capture ? std::exp2(-Bias.value_or(0.0)) : 0.0;
        PropKeyLight->SetIntensity(float(double(ObjLight) * ObjLight * 16.0 * Exposure));
    }

    const int32_t Mode = std::clamp(ObjMaterial, 0, 4);
    // Hue wraps around while saturation is clamped: 1.25 becomes 0.25, which is 90 degrees.
    const FLinearColor Tint =
        FLinearColor(float(FMath::Frac(ObjHue) * 360.0), float(FMath::Clamp(double(ObjSat), 0.0, 1.0)), 1.f, 1.f)
            .HSVToLinearRGB();
    for (const std::shared_ptr<UMaterialInstanceDynamic>& Material : PropMIDs) {
        if (!Material) {
            continue;
        }
        Material->SetScalarParameterValue("Mode", float(Mode));
        Material->SetVectorParameterValue("Tint", Tint);
        Material->SetScalarParameterValue("Glow", ObjGlow);
        if (Mode == 4) {
            // The screen picture: the loaded screen image, else the received Spout input.
            Material->SetTextureParameterValue("SpoutTex", ScreenImageTex ? std::shared_ptr<UTexture>(ScreenImageTex)
                                                                          : SpoutInTexture);
        }
    }
}
