// A stand-in for the renderer's render-target storage: every target gets CPU pixels of its
// current size (transparent black after a resize), and tests set or read them. Installed for
// the fake's lifetime.
#pragma once

#include "Engine/Scene/RenderTargetAccess.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace QivTest {

class FFakeRenderTargets {
public:
    FFakeRenderTargets()
    {
        Engine::RenderTargets::FBackend Backend;
        Backend.EnsureResource = [this](const std::shared_ptr<UTextureRenderTarget2D>& T) {
            Storage(T);
            return bHasResources;
        };
        Backend.ReadLinear = [this](const std::shared_ptr<UTextureRenderTarget2D>& T, std::vector<FLinearColor>& Out) {
            ++Reads;
            Out = Storage(T);
            return true;
        };
        Backend.WriteLinear = [this](const std::shared_ptr<UTextureRenderTarget2D>& T, std::span<const FLinearColor> In) {
            ++Writes;
            Storage(T).assign(In.begin(), In.end());
            return true;
        };
        Engine::RenderTargets::SetBackend(std::move(Backend));
    }
    ~FFakeRenderTargets() { Engine::RenderTargets::SetBackend({}); }
    FFakeRenderTargets(const FFakeRenderTargets&) = delete;
    FFakeRenderTargets& operator=(const FFakeRenderTargets&) = delete;

    // The target's pixels, row by row from the top; reallocated when the target's size changed.
    std::vector<FLinearColor>& Storage(const std::shared_ptr<UTextureRenderTarget2D>& T)
    {
        std::lock_guard Lock(Mutex);
        FEntry& E = Entries[T.get()];
        if (E.SizeX != T->GetSizeX() || E.SizeY != T->GetSizeY()) {
            E.SizeX = T->GetSizeX();
            E.SizeY = T->GetSizeY();
            E.Pixels.assign(size_t(E.SizeX) * size_t(E.SizeY), FLinearColor(0, 0, 0, 0));
        }
        return E.Pixels;
    }

    bool bHasResources = true;   // false: no target has storage (a renderer that is not ready)
    int Reads = 0;
    int Writes = 0;

private:
    struct FEntry {
        int32_t SizeX = -1;
        int32_t SizeY = -1;
        std::vector<FLinearColor> Pixels;
    };
    std::mutex Mutex;
    std::map<const UTextureRenderTarget2D*, FEntry> Entries;
};

} // namespace QivTest
