/*
 * Passes pixel requests to whichever backend is installed. Each call takes its own shared
 * reference to the backend under the mutex and then works without the lock, so a slow transfer
 * does not block SetBackend, and a backend replaced midway lives until the call ends.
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

void SetBackend(FBackend Backend)
{
    // Only a backend with all three functions missing counts as removal. A partial one is
    // installed, which is why each call tests the function it needs.
    const bool bEmpty = !Backend.EnsureResource && !Backend.ReadLinear && !Backend.WriteLinear;
    auto Next = bEmpty ? nullptr : std::make_shared<const FBackend>(std::move(Backend));
    std::lock_guard Lock(BackendMutex);
    Installed = std::move(Next);
}

bool HasRenderResource(const std::shared_ptr<UTextureRenderTarget2D>& Target)
{
    const auto Backend = Current();
    return Target && Backend && Backend->EnsureResource && Backend->EnsureResource(Target);
}

bool ReadLinearPixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::vector<FLinearColor>& Out)
{
    const auto Backend = Current();
    if (!Target || !Backend || !Backend->ReadLinear || !Backend->ReadLinear(Target, Out)) {
        return false;
    }
    // Checks the backend's answer too: a 4 x 2 target must yield 8 pixels. Out may already have
    // been altered when this returns false.
    return Out.size() == size_t(Target->GetSizeX()) * size_t(Target->GetSizeY());
}

bool WriteLinearPixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::span<const FLinearColor> Pixels)
{
    const auto Backend = Current();
    if (!Target || !Backend || !Backend->WriteLinear ||
        Pixels.size() != size_t(Target->GetSizeX()) * size_t(Target->GetSizeY())) {
        return false;
    }
    return Backend->WriteLinear(Target, Pixels);
}

} // namespace Engine::RenderTargets
