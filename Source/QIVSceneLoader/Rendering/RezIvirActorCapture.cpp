// Scene actor: the output capture's image source and alpha matte, the frame's capture, the output
// size, grabs of the received input and the Spout sender names.
#include "Scene/RezIvirActor.h"

#include "Rendering/QivPictures.h"
#include "Scene/QivLog.h"

#include "Engine/Core/Strings.h"
#include "Engine/Render/Render.h"
#include "Engine/Launch/Launch.h"
#include "Engine/Math/MathUtility.h"

#include <filesystem>

namespace {

// Indexed by CaptureSourceMode, which has to be clamped to 0..3 before the lookup.
constexpr ESceneCaptureSource CaptureSources[4] = {
    ESceneCaptureSource::SCS_FinalToneCurveHDR, ESceneCaptureSource::SCS_FinalColorLDR,
    ESceneCaptureSource::SCS_SceneColorHDR, ESceneCaptureSource::SCS_FinalColorHDR};

} // namespace

void ARezIvirActor::ApplyCaptureMode()
{
    const int32_t OpaqueSky = bSkyAlphaOpaque && AlphaOpaqueMaterial ? 1 : 0;
    if (!Capture) {
        return;
    }
    // Called for each captured frame, so it leaves early unless a mode or the sky setting changed.
    if (CaptureSourceMode == AppliedCaptureSourceMode && AlphaMaterialMode == AppliedAlphaMaterialMode
        && OpaqueSky == AppliedSkyAlphaOpaque) {
        return;
    }
    AppliedSkyAlphaOpaque = OpaqueSky;
    // The clamped values are written back to the settings and then remembered as applied, so an
    // out-of-range mode is corrected once and not treated as a change again.
    CaptureSourceMode = FMath::Clamp(CaptureSourceMode, 0, 3);
    AlphaMaterialMode = FMath::Clamp(AlphaMaterialMode, 0, 3);
    Capture->CaptureSource = CaptureSources[CaptureSourceMode];

    std::vector<FWeightedBlendable>& Blendables = Capture->PostProcessSettings.WeightedBlendables;
    Blendables.clear();
    const std::shared_ptr<UMaterialInterface> Mattes[4] = {nullptr, AlphaExtractMaterial, AlphaExtractInvertedMaterial,
                                                           AlphaFixMaterial};
    // An opaque sky overrides the matte mode. Mode 0 has no material, which leaves the list of
    // blendables empty.
    const std::shared_ptr<UMaterialInterface>& Matte = OpaqueSky ? AlphaOpaqueMaterial : Mattes[AlphaMaterialMode];
    if (Matte) {
        Blendables.push_back({1.f, Matte});
    }
    Capture->PostProcessBlendWeight = 1.f;
    AppliedCaptureSourceMode = CaptureSourceMode;
    AppliedAlphaMaterialMode = AlphaMaterialMode;
}

// The order matters: a replaced target is hooked up first, then the mode is applied, and only then
// is the scene captured and passed to the window.
void ARezIvirActor::CaptureOutputFrame()
{
    if (!Capture || !CaptureTarget) {
        return;
    }
    if (Capture->TextureTarget != CaptureTarget) {
        SetCaptureShowOnly();   // the output target was replaced
    }
    ApplyCaptureMode();
    Capture->CaptureScene();
    Engine::Launch::SetWindowPicture(CaptureTarget);
}

void ARezIvirActor::GetOutputSize(int32_t& OutWidth, int32_t& OutHeight) const
{
    // Without a target callers get 1920 x 1080, so they still have a usable size.
    OutWidth = CaptureTarget ? CaptureTarget->GetSizeX() : 1920;
    OutHeight = CaptureTarget ? CaptureTarget->GetSizeY() : 1080;
}

// Saves the received input as a numbered picture; frame 42 becomes grab_00042.png. The tests run
// from the missing folder to the missing picture, and the first that fails supplies the reason for
// the warning at the end.
void ARezIvirActor::GrabFrame(int32_t FrameNumber)
{
    const std::string Name = Engine::Format("grab_%05d.png", FrameNumber);
    const std::string File = GrabFolder.empty() ? Name : (std::filesystem::path(GrabFolder) / Name).string();
    // A grab asked for and not written says why.
    const auto Input = std::dynamic_pointer_cast<UTextureRenderTarget2D>(SpoutInTexture);
    std::string Error;
    if (GrabFolder.empty()) {
        Error = "no grab folder (QivGrabDir=)";
    } else if (!Input) {
        Error = "the input is no render target";
    } else if (!Engine::Render::HasRenderResource(*Input)) {
        Error = Engine::Format("the received input holds no picture (%d x %d)", Input->GetSizeX(), Input->GetSizeY());
    } else {
        // The copy of the received picture may still be queued.
        Engine::Render::FlushRenderingCommands();
        // Written opaque, so the input's alpha does not show in the file.
        if (WriteRenderTargetPng(Input, File, true, Error)) {
            ENGINE_LOG(LogRezIvir, Log, "GRAB %s", File.c_str());
            return;
        }
    }
    ENGINE_LOG(LogRezIvir, Warning, "GRAB %s not written: %s", File.c_str(), Error.c_str());
}

void ARezIvirActor::AssignSpoutOutputName(const std::string& Name)
{
    // A name of nothing but blanks leaves the current sender name in place.
    std::string Trimmed(Engine::Trim(Name));
    if (!Trimmed.empty()) {
        SpoutOutName = std::move(Trimmed);
    }
}
