// The Spout receiver: copies another program's shared texture into a render target.
#include "Links/VyoSpout.h"

#include "Scene/QivLog.h"

#include "Engine/Core/Strings.h"
#include "Engine/Render/Render.h"
#include "Engine/Scene/RenderTargetAccess.h"

FSpoutReceiverState::~FSpoutReceiverState()
{
    CloseReceiver(*this);
}

FSpoutReceiver::~FSpoutReceiver()
{
    StopSpoutReceiver(*this);
}

bool ReceiveSpoutFrame(FSpoutReceiver& Receiver, const std::string& Name,
                       const std::shared_ptr<UTextureRenderTarget2D>& Target)
{
    uint32_t ShareHandle = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t Format = 0;
    if (!Target || Name.empty() || !ReadSenderInfo(Name, ShareHandle, Width, Height, Format) || Width == 0 ||
        Height == 0 || ShareHandle == 0) {
        Receiver.bActive = false;
        return false;
    }
    // A target the renderer cannot hold would stay without a picture: keep the last one until
    // the sender comes back to a size it can take.
    const int32_t MaxSide = Engine::RenderTargets::MaxTargetSide();
    if (MaxSide > 0 && (Width > uint32_t(MaxSide) || Height > uint32_t(MaxSide))) {
        if (!Receiver.bRefusedSize) {
            ENGINE_LOG(LogVyoSpout, Warning,
                       "Spout: \"%s\" anuncia %ux%u, más de lo que admite el renderizador (%d por lado); se mantiene "
                       "la última imagen",
                       Name.c_str(), Width, Height, MaxSide);
        }
        Receiver.bRefusedSize = true;
        Receiver.bActive = false;
        return false;
    }
    Receiver.bRefusedSize = false;
    if (int32_t(Width) != Target->GetSizeX() || int32_t(Height) != Target->GetSizeY()) {
        Target->ResizeTarget(int32_t(Width), int32_t(Height));   // copying starts next frame
        return false;
    }
    if (!Engine::RenderTargets::HasRenderResource(Target)) {
        return false;
    }
    Receiver.bActive = true;
    Engine::Render::EnqueueRenderCommand([State = Receiver.State, Target, Name, ShareHandle, Width, Height, Format] {
        ReceiveOnRenderThread(*State, Target, Name, ShareHandle, int32_t(Width), int32_t(Height), Format);
    });
    return true;
}

void StopSpoutReceiver(FSpoutReceiver& Receiver)
{
    Receiver.bActive = false;
    Engine::Render::EnqueueRenderCommand([State = Receiver.State] { CloseReceiver(*State); });
}

void ReceiveOnRenderThread(FSpoutReceiverState& State, const std::shared_ptr<UTextureRenderTarget2D>& Target,
                           const std::string& Name, uint32_t ShareHandle, int32_t Width, int32_t Height,
                           uint32_t Format)
{
    if (!Target || !OpenSenderTexture(State, Name, ShareHandle, Width, Height, Format) ||
        !Engine::RenderTargets::HasRenderResource(Target)) {
        return;
    }
    // A sender that signals its frames: the one the target holds is not copied again.
    const uint64_t Frame = State.SenderTexture.FenceValue();
    if (Frame != 0 && Frame == State.CopiedFence && State.CopiedTarget == Target.get() &&
        State.CopiedWidth == Target->GetSizeX() && State.CopiedHeight == Target->GetSizeY()) {
        return;
    }
    if (State.AccessMutex.IsOpen() && !State.AccessMutex.IsIntact()) {
        OpenSpoutAccessMutex(State.AccessMutex, State.Name, false);   // shrunk by another process
    }
    // A busy sender keeps its texture this frame; the target keeps its last picture.
    if (!LockSpoutAccess(State.AccessMutex)) {
        return;
    }
    const bool bCopied = State.SenderTexture.CopyOut(State.Bridge.Pixels);
    UnlockSpoutAccess(State.AccessMutex);
    if (!bCopied) {
        CloseReceiver(State);   // it shrank under us: opened again once the sender has a new one
        return;
    }
    if (AddSpoutCopyPass(State.Bridge, Target)) {
        State.CopiedFence = Frame;
        State.CopiedTarget = Target.get();
        State.CopiedWidth = Target->GetSizeX();
        State.CopiedHeight = Target->GetSizeY();
    }
}

bool OpenSenderTexture(FSpoutReceiverState& State, const std::string& Name, uint32_t ShareHandle, int32_t Width,
                       int32_t Height, uint32_t Format)
{
    using namespace Engine::Ipc;
    if (State.SenderTexture.IsIntact() && !State.Bridge.Pixels.empty() && Engine::EqualsIgnoreCase(Name, State.Name) &&
        ShareHandle == State.ShareHandle && Width == State.Width && Height == State.Height) {
        return true;
    }
    CloseReceiver(State);
    if (!EnsureSpoutDevice(GetSpoutDevice()) || !State.SenderTexture.Open(ShareHandle)) {
        return false;
    }
    // A handle whose texture is not the one the record describes (a stale or foreign record) is
    // not copied from.
    const FSharedTexture& Texture = State.SenderTexture;
    if (int64_t(Texture.Width()) != Width || int64_t(Texture.Height()) != Height ||
        (Format != 0 && FormatFamily(Format) != FormatFamily(Texture.Format()))) {
        State.SenderTexture.Close();
        return false;
    }
    const FSpoutBridgeFormat Bridge = PickBridgeFormat(Texture.Format());
    if (!CreateBridgeTexture(State.Bridge, Texture.Width(), Texture.Height(), Bridge.DxgiFormat, Bridge.PixelFormat,
                             Bridge.bSRGB)) {
        State.SenderTexture.Close();
        return false;
    }
    OpenSpoutAccessMutex(State.AccessMutex, Name, false);   // none when the sender made none
    State.Name = Name;
    State.ShareHandle = ShareHandle;
    State.Width = Width;
    State.Height = Height;
    ENGINE_LOG(LogVyoSpout, Log, "Spout: recibiendo \"%s\" %ux%u (formato DXGI %d)", Name.c_str(),
               Texture.Width(), Texture.Height(), int(Texture.Format()));
    return true;
}

void CloseReceiver(FSpoutReceiverState& State)
{
    State.SenderTexture.Close();
    ReleaseBridgeTexture(State.Bridge);
    State.AccessMutex.Close();
    State.Name.clear();
    State.ShareHandle = 0;
    State.Width = 0;
    State.Height = 0;
    State.CopiedFence = 0;
    State.CopiedTarget = nullptr;
}
