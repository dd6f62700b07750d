// Thumbnails: one small render target per preset, filled by a capture pass that shows every
// preset for a few frames before the performer's choice is selected; PNG files of them.
#include "Scene/RezIvirActor.h"

#include "Rendering/QivPictures.h"
#include "Scene/QivLog.h"
#include "Scene/QivSceneFile.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Strings.h"
#include "Engine/Render/Render.h"

#include <filesystem>

namespace {

constexpr int32_t ThumbnailWidth = 320;
constexpr int32_t ThumbnailHeight = 180;
// Frames between applying a preset and capturing it: the scene is updated three times first.
constexpr int32_t ThumbnailSettleFrames = 3;

} // namespace

void ARezIvirActor::RegenerateThumbnails()
{
    StartThumbnailRegeneration();
}

void ARezIvirActor::CreateThumbnailTargets()
{
    Thumbnails.clear();
    Thumbnails.reserve(Presets.size());
    for (size_t I = 0; I < Presets.size(); ++I) {
        auto Target = UTextureRenderTarget2D::Create(ThumbnailWidth, ThumbnailHeight,
                                                     ETextureRenderTargetFormat::RTF_RGBA16f,
                                                     Engine::Format("Thumbnail_%zu", I));
        Target->ClearColor = FLinearColor(0.f, 0.f, 0.f, 0.f);
        Engine::Render::UpdateResourceImmediate(Target, true);
        Thumbnails.push_back(std::move(Target));
    }
}

void ARezIvirActor::StartThumbnailRegeneration()
{
    if (Thumbnails.size() != Presets.size())
        CreateThumbnailTargets();
    ThumbnailIndex = -1;
    bPresetsReady = false;
    PendingPreset = ActivePreset < 0 ? 0 : ActivePreset;
}

void ARezIvirActor::StepThumbnailCapture()
{
    if (bPresetsReady || !Capture)
        return;
    // Nothing to capture: the pass is over at once, so dumps and selections do not wait for it.
    if (Presets.empty()) {
        ThumbnailIndex = 0;
        bPresetsReady = true;
        bCapturingThumbnails = false;
        return;
    }

    if (ThumbnailIndex < 0) {
        bCapturingThumbnails = true;
        ThumbnailIndex = 0;
    } else {
        if (--ThumbnailWaitFrames > 0)
            return;
        if (ThumbnailIndex < int32_t(Thumbnails.size()) && Thumbnails[size_t(ThumbnailIndex)]) {
            Capture->TextureTarget = Thumbnails[size_t(ThumbnailIndex)];
            Capture->CaptureScene();
            Capture->TextureTarget = CaptureTarget;
        }
        if (++ThumbnailIndex >= int32_t(Presets.size())) {
            bPresetsReady = true;
            bCapturingThumbnails = false;
            SelectPreset(PendingPreset);
            return;
        }
    }

    // The state alone, not a selection: selections only update PendingPreset during the pass.
    ApplyPresetState(ThumbnailIndex);
    SmoothedExplode = Explode;
    ThumbnailWaitFrames = ThumbnailSettleFrames;
    ActivePreset = ThumbnailIndex;
}

bool ARezIvirActor::SaveThumbnailPng(int32_t Index, const std::string& FilePath)
{
    if (Index < 0 || Index >= int32_t(Thumbnails.size()) || !Thumbnails[size_t(Index)] ||
        !Engine::Render::HasRenderResource(*Thumbnails[size_t(Index)])) {
        return false;
    }
    std::string Error;
    return WriteRenderTargetPng(Thumbnails[size_t(Index)], FilePath, true, Error);
}

void ARezIvirActor::RunThumbnailDump()
{
    if (ThumbDumpFolder.empty() || !bPresetsReady)
        return;
    const std::string Folder = ThumbDumpFolder;
    ThumbDumpFolder.clear();   // the dump runs once

    std::string FirstFailure;
    for (size_t I = 0; I < Presets.size(); ++I) {
        const std::string File = Engine::Format("%03zu %s.png", I + 1, RemoveInvalidFileNameChars(Presets[I].Name).c_str());
        const std::string Path = (std::filesystem::path(Folder) / File).string();
        if (!SaveThumbnailPng(int32_t(I), Path)) {
            ENGINE_LOG(LogRezIvir, Warning, "Thumbnail not written: %s", Path.c_str());
            if (FirstFailure.empty())
                FirstFailure = Path;
        }
    }
    if (FirstFailure.empty())
        SetStatus(Engine::Format(Translate("Miniaturas guardadas en %s").c_str(), Folder.c_str()));
    else
        SetStatus(Engine::Format(Translate("No se pudo escribir %s").c_str(), FirstFailure.c_str()));
}
