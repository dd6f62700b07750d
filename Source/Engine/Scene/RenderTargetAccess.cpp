/*
 * Forwards render target calls to whichever backend is installed and fails them when there is
 * none. Each call takes its own reference to the backend under the mutex and runs it after
 * unlocking, so a swap by SetBackend cannot destroy the functions in mid-call.
 */
#include "Engine/Scene/RenderTargetAccess.h"

#include <mutex>

namespace Engine::RenderTargets {

namespace {

std::mutex BackendMutex;
std::shared_ptr<const FBackend> Installed;

std::shared_ptr<const FBackend> Current()
{
    std::lock_guard Lock(BackendMutex);
    return Installed;
}

} // namespace

size_t BytesPerPixel(EPixelLayout Layout)
{
    switch (Layout) {
    case EPixelLayout::Rgba16F: return 8;
    case EPixelLayout::Rgba32F: return 16;
    default: return 4;
    }
}

void SetBackend(FBackend Backend)
{
    // MaxSide does not count here: a backend with a side limit but no functions still removes the
    // installed one.
    const bool bEmpty = !Backend.EnsureResource && !Backend.StartSrgb8Read && !Backend.WritePixels;
    auto Next = bEmpty ? nullptr : std::make_shared<const FBackend>(std::move(Backend));
    std::lock_guard Lock(BackendMutex);
    Installed = std::move(Next);
}

bool HasRenderResource(const std::shared_ptr<UTextureRenderTarget2D>& Target)
{
    const auto Backend = Current();
    return Target && Backend && Backend->EnsureResource && Backend->EnsureResource(Target);
}

std::unique_ptr<FPixelRead> StartSrgb8Read(const std::shared_ptr<UTextureRenderTarget2D>& Target)
{
    const auto Backend = Current();
    if (!Target || !Backend || !Backend->StartSrgb8Read) {
        return nullptr;
    }
    return Backend->StartSrgb8Read(Target);
}

bool WritePixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::span<const uint8_t> Pixels,
                 EPixelLayout Layout)
{
    const auto Backend = Current();
    // Widening each side first keeps the product out of int32_t; a 4 x 2 target in Rgba16F needs 4
    // x 2 x 8 = 64 bytes.
    if (!Target || !Backend || !Backend->WritePixels ||
        Pixels.size() != size_t(Target->GetSizeX()) * size_t(Target->GetSizeY()) * BytesPerPixel(Layout)) {
        return false;
    }
    return Backend->WritePixels(Target, Pixels, Layout);
}

int32_t MaxTargetSide()
{
    const auto Backend = Current();
    return Backend ? Backend->MaxSide : 0;
}

} // namespace Engine::RenderTargets
