// Engine/Scene/RenderTargetAccess: pixel access to render targets for code outside the renderer
// that moves pictures between a render target and memory the renderer does not own (texture
// sharing with other processes, frame grabs).
//
// - The renderer installs a backend when it starts and removes it when it stops. Without one no
//   target has a render resource and every call fails, as on a machine that renders nothing.
// - Pixels are linear colour, one FLinearColor per pixel, rows from the top, SizeX x SizeY.
// - Calls run on the thread that owns the graphics context (render commands, the game thread).
#pragma once

#include "Engine/Math/Color.h"
#include "Engine/Scene/Objects.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace Engine::RenderTargets {

struct FBackend {
    // Whether the target has storage of its current size; the renderer makes it when missing,
    // as it does for a target it draws into.
    std::function<bool(const std::shared_ptr<UTextureRenderTarget2D>&)> EnsureResource;
    // All pixels of the target (Out resized to SizeX x SizeY).
    std::function<bool(const std::shared_ptr<UTextureRenderTarget2D>&, std::vector<FLinearColor>&)> ReadLinear;
    // Replaces all pixels of the target; only called with exactly SizeX x SizeY pixels.
    std::function<bool(const std::shared_ptr<UTextureRenderTarget2D>&, std::span<const FLinearColor>)> WriteLinear;
};

// Installs the backend; a default-made one removes it.
void SetBackend(FBackend Backend);

// False without a target or a backend.
bool HasRenderResource(const std::shared_ptr<UTextureRenderTarget2D>& Target);
bool ReadLinearPixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::vector<FLinearColor>& Out);
// Refused (false, nothing written) unless Pixels holds exactly the target's SizeX x SizeY.
bool WriteLinearPixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::span<const FLinearColor> Pixels);

} // namespace Engine::RenderTargets
