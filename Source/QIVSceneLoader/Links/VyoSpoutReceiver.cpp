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
    // A busy sender keeps its texture this frame; the target keeps its last picture.
    if (!LockSpoutAccess(State.AccessMutex)) {
        return;
    }
    const bool bCopied = Engine::Ipc::CopyTexture(State.SenderTexture, State.Bridge.Texture);
    UnlockSpoutAccess(State.AccessMutex);
    if (!bCopied) {
        return;
    }
    const uint64_t Value = ++State.Bridge.FenceValue;
    SignalBridgeFence(State.Bridge, Value);
    if (WaitBridgeFence(State.Bridge, Value)) {
        AddSpoutCopyPass(State.Bridge, Target, State.Pixels);
    }
}

bool OpenSenderTexture(FSpoutReceiverState& State, const std::string& Name, uint32_t ShareHandle, int32_t Width,
                       int32_t Height, uint32_t Format)
{
    using namespace Engine::Ipc;
    if (State.SenderTexture.IsOpen() && State.Bridge.Texture.IsOpen() && Engine::EqualsIgnoreCase(Name, State.Name) &&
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
}
