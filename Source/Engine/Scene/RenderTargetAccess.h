// Engine/Scene/RenderTargetAccess: pixel access to render targets for code outside the renderer
// that moves pictures between a render target and memory the renderer does not own (texture
// sharing with other processes).
//
// - The renderer installs a backend when it starts and removes it when it stops. Without one no
//   target has a render resource and every call fails, as on a machine that renders nothing.
// - Pixels cross in the layouts of EPixelLayout, rows from the top, tightly packed; the GPU
//   converts them from and to the target's own linear colour.
// - Calls run on the thread that owns the graphics context (render commands, the game thread).
#pragma once

#include "Engine/Scene/Objects.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace Engine::RenderTargets {

enum class EPixelLayout : uint8_t {
    Bgra8Srgb,   // bytes B G R A: colour on the sRGB curve, alpha linear
    Rgba8Srgb,   // bytes R G B A, likewise
    Rgb10A2,     // one little-endian word: R in bits 0-9, G 10-19, B 20-29, A 30-31; linear
    Rgba16F,     // four half floats, linear
    Rgba32F,     // four floats, linear
};
size_t BytesPerPixel(EPixelLayout Layout);

// A read of a whole target as Bgra8Srgb that the GPU converts and copies after the work queued
// before it, while the caller goes on; the caller takes the pixels once it is done. The colour
// bytes are the engine's own sRGB quantisation of the target's values (Engine::Image), alpha is
// floor(alpha x 255.999).
class FPixelRead {
public:
    virtual ~FPixelRead() = default;
    // Whether the pixels are ready, waiting at most WaitMs for them.
    virtual bool IsDone(uint32_t WaitMs) = 0;
    // Copies the pixels (Height rows of Width x 4 bytes) into Out once done; false before that,
    // when Out has another size, or when the read failed.
    virtual bool CopyTo(std::span<uint8_t> Out) = 0;

    int32_t Width = 0;
    int32_t Height = 0;
};

struct FBackend {
    // Whether the target has storage of its current size; the renderer makes it when missing,
    // as it does for a target it draws into.
    std::function<bool(const std::shared_ptr<UTextureRenderTarget2D>&)> EnsureResource;
    std::function<std::unique_ptr<FPixelRead>(const std::shared_ptr<UTextureRenderTarget2D>&)> StartSrgb8Read;
    // Replaces all pixels of the target; only called with exactly SizeX x SizeY pixels.
    std::function<bool(const std::shared_ptr<UTextureRenderTarget2D>&, std::span<const uint8_t>, EPixelLayout)> WritePixels;
    int32_t MaxSide = 0;   // the largest side the renderer gives a target
};

// Installs the backend; a default-made one removes it.
void SetBackend(FBackend Backend);

// False without a target or a backend.
bool HasRenderResource(const std::shared_ptr<UTextureRenderTarget2D>& Target);
// Starts a read of the whole target; none without a backend or a render resource.
std::unique_ptr<FPixelRead> StartSrgb8Read(const std::shared_ptr<UTextureRenderTarget2D>& Target);
// Replaces all pixels of the target. Refused (false, nothing written) unless Pixels holds
// exactly the target's SizeX x SizeY pixels of Layout.
bool WritePixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::span<const uint8_t> Pixels,
                 EPixelLayout Layout);
// The largest side a target may have; 0 without a backend.
int32_t MaxTargetSide();

} // namespace Engine::RenderTargets
