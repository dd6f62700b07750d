// A stand-in for the renderer's render-target storage: every target gets CPU pixels of its
// current size (transparent black after a resize), and tests set or read them. Reads and writes
// convert on the CPU with the engine's own sRGB functions, as the renderer's passes do on the
// GPU. A read is done at once, or, with bReadsLag, only once a later read has started or
// FinishReads is called (a GPU that finishes each frame's read some time after it was asked
// for). Installed for the fake's lifetime.
#pragma once

#include "Engine/Image/Image.h"
#include "Engine/Scene/RenderTargetAccess.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace QivTest {

class FFakeRenderTargets {
public:
    using EPixelLayout = Engine::RenderTargets::EPixelLayout;

    FFakeRenderTargets()
    {
        Engine::RenderTargets::FBackend Backend;
        Backend.EnsureResource = [this](const std::shared_ptr<UTextureRenderTarget2D>& T) {
            Storage(T);
            return bHasResources;
        };
        Backend.StartSrgb8Read = [this](const std::shared_ptr<UTextureRenderTarget2D>& T) {
            return std::unique_ptr<Engine::RenderTargets::FPixelRead>(new FRead(*this, Storage(T), T));
        };
        Backend.WritePixels = [this](const std::shared_ptr<UTextureRenderTarget2D>& T, std::span<const uint8_t> In,
                                     EPixelLayout Layout) {
            std::vector<FLinearColor>& Pixels = Storage(T);
            const size_t Bytes = Engine::RenderTargets::BytesPerPixel(Layout);
            for (size_t I = 0; I < Pixels.size(); ++I) {
                Pixels[I] = Decode(In.data() + I * Bytes, Layout);
            }
            return true;
        };
        Backend.MaxSide = UTextureRenderTarget2D::MaxSide;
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
    bool bReadsLag = false;
    int ReadsStarted = 0;
    int ReadsFinished = 0;
    void FinishReads() { ReadsFinished = ReadsStarted; }

private:
    class FRead final : public Engine::RenderTargets::FPixelRead {
    public:
        FRead(FFakeRenderTargets& InOwner, const std::vector<FLinearColor>& Pixels,
              const std::shared_ptr<UTextureRenderTarget2D>& T)
            : Owner(InOwner), Serial(++InOwner.ReadsStarted)
        {
            Width = T->GetSizeX();
            Height = T->GetSizeY();
            for (const FLinearColor& C : Pixels) {
                Bytes.insert(Bytes.end(), {Engine::Image::LinearToSrgb8(C.B), Engine::Image::LinearToSrgb8(C.G),
                                           Engine::Image::LinearToSrgb8(C.R), FLinearColor::QuantizeChannel(C.A, false)});
            }
        }
        bool IsDone(uint32_t) override
        {
            return !Owner.bReadsLag || Owner.ReadsStarted > Serial || Owner.ReadsFinished >= Serial;
        }
        bool CopyTo(std::span<uint8_t> Out) override
        {
            if (Out.size() != Bytes.size() || !IsDone(0)) {
                return false;
            }
            std::memcpy(Out.data(), Bytes.data(), Bytes.size());
            return true;
        }

    private:
        FFakeRenderTargets& Owner;
        int Serial;
        std::vector<uint8_t> Bytes;
    };

    static float HalfToFloat(uint16_t H)
    {
        const uint32_t Sign = uint32_t(H & 0x8000) << 16, Exponent = (H >> 10) & 0x1F, Mantissa = H & 0x3FF;
        if (Exponent == 0) {
            const float Magnitude = std::ldexp(float(Mantissa), -24);
            return Sign ? -Magnitude : Magnitude;
        }
        return std::bit_cast<float>(Exponent == 31 ? (Sign | 0x7F800000 | (Mantissa << 13))
                                                   : (Sign | ((Exponent + 112) << 23) | (Mantissa << 13)));
    }

    static FLinearColor Decode(const uint8_t* P, EPixelLayout Layout)
    {
        const auto Srgb = [](uint8_t V) { return FLinearColor::SRGBToLinear(float(V) / 255.f); };
        switch (Layout) {
        case EPixelLayout::Bgra8Srgb: return FLinearColor(Srgb(P[2]), Srgb(P[1]), Srgb(P[0]), float(P[3]) / 255.f);
        case EPixelLayout::Rgba8Srgb: return FLinearColor(Srgb(P[0]), Srgb(P[1]), Srgb(P[2]), float(P[3]) / 255.f);
        case EPixelLayout::Rgb10A2: {
            uint32_t W;
            std::memcpy(&W, P, 4);
            return FLinearColor(float(W & 0x3FF) / 1023.f, float((W >> 10) & 0x3FF) / 1023.f,
                                float((W >> 20) & 0x3FF) / 1023.f, float(W >> 30) / 3.f);
        }
        case EPixelLayout::Rgba16F: {
            uint16_t H[4];
            std::memcpy(H, P, 8);
            return FLinearColor(HalfToFloat(H[0]), HalfToFloat(H[1]), HalfToFloat(H[2]), HalfToFloat(H[3]));
        }
        case EPixelLayout::Rgba32F: break;
        }
        FLinearColor C;
        std::memcpy(&C, P, 16);
        return C;
    }

    struct FEntry {
        int32_t SizeX = -1;
        int32_t SizeY = -1;
        std::vector<FLinearColor> Pixels;
    };
    std::mutex Mutex;
    std::map<const UTextureRenderTarget2D*, FEntry> Entries;
};

} // namespace QivTest
