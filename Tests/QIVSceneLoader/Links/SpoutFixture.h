// Pieces shared by the Spout tests: pictures that survive the trip through an 8-bit sRGB
// texture exactly, and a sender or receiver driven one frame at a time on fake render targets.
#pragma once

#include "Links/VyoSpout.h"

#include "Fakes/FakeRenderTargets.h"
#include "Fakes/IpcTestNamespace.h"

#include "Engine/Render/Render.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QivTest {

// Pixel (X, Y) of picture Seed: colour bytes decoded from sRGB, alpha byte / 255, so that the
// 8-bit shared texture holds exactly those bytes.
inline FLinearColor PatternPixel(int32_t X, int32_t Y, int Seed)
{
    const auto Byte = [](int V) { return float(uint8_t(V)) / 255.f; };
    return FLinearColor(FLinearColor::SRGBToLinear(Byte(X * 7 + Seed)), FLinearColor::SRGBToLinear(Byte(Y * 13 + Seed)),
                        FLinearColor::SRGBToLinear(Byte(X + Y + 3 * Seed)), Byte(X * Y + Seed));
}

inline std::vector<FLinearColor> Pattern(int32_t Width, int32_t Height, int Seed)
{
    std::vector<FLinearColor> Pixels;
    for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X)
            Pixels.push_back(PatternPixel(X, Y, Seed));
    return Pixels;
}

inline bool SamePixels(const std::vector<FLinearColor>& A, const std::vector<FLinearColor>& B)
{
    if (A.size() != B.size())
        return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (A[I].R != B[I].R || A[I].G != B[I].G || A[I].B != B[I].B || A[I].A != B[I].A)
            return false;
    return true;
}

// A sender of one output target, its picture set by the test.
struct FTestSender {
    FTestSender(FFakeRenderTargets& InGpu, std::string InName, int32_t Width, int32_t Height, int Seed = 1)
        : Gpu(InGpu), Name(std::move(InName)), Target(UTextureRenderTarget2D::Create(Width, Height))
    {
        Show(Seed);
    }

    void Show(int Seed) { Gpu.Storage(Target) = Pattern(Target->GetSizeX(), Target->GetSizeY(), Seed); }

    // One frame: queue and run the send.
    void Frame()
    {
        SendSpoutFrame(Sender, Target, Name);
        Engine::Render::FlushRenderingCommands();
    }

    void Stop()
    {
        StopSpoutSender(Sender);
        Engine::Render::FlushRenderingCommands();
    }

    FFakeRenderTargets& Gpu;
    std::string Name;
    std::shared_ptr<UTextureRenderTarget2D> Target;
    FSpoutSender Sender;
};

// A receiver into one input target.
struct FTestReceiver {
    explicit FTestReceiver(FFakeRenderTargets& InGpu, std::string InName)
        : Gpu(InGpu), Name(std::move(InName)),
          Target(UTextureRenderTarget2D::Create(16, 16, ETextureRenderTargetFormat::RTF_RGBA8))
    {
    }

    // One frame: true when a copy was queued (and has run).
    bool Frame()
    {
        const bool bQueued = ReceiveSpoutFrame(Receiver, Name, Target);
        Engine::Render::FlushRenderingCommands();
        return bQueued;
    }

    // Frames until one copies (the first may only resize the target); false after a few.
    bool FrameUntilCopied()
    {
        for (int I = 0; I < 3; ++I)
            if (Frame())
                return true;
        return false;
    }

    const std::vector<FLinearColor>& Picture() { return Gpu.Storage(Target); }

    void Stop()
    {
        StopSpoutReceiver(Receiver);
        Engine::Render::FlushRenderingCommands();
    }

    FFakeRenderTargets& Gpu;
    std::string Name;
    std::shared_ptr<UTextureRenderTarget2D> Target;
    FSpoutReceiver Receiver;
};

} // namespace QivTest
