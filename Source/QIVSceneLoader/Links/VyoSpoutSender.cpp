// The Spout sender: publishes a render target as a shared texture under a sender name.
#include "Links/VyoSpout.h"

#include "Scene/QivLog.h"

#include "Engine/Core/Strings.h"
#include "Engine/Render/Render.h"
#include "Engine/Scene/RenderTargetAccess.h"

namespace {

constexpr const char* SenderDescription = "V-YO Rudodidu";

// Re-tries what a busy lock held back on an earlier frame: the record write and the
// registration in the sender list.
void RetryPublication(FSpoutSenderState& State)
{
    WriteSenderInfo(State.Record, State.RecordWrite);
    if (!State.bListed) {
        State.bListed = UpdateSenderDirectory(State.SenderList, State.Name, true);
    }
}

} // namespace

FSpoutSenderState::~FSpoutSenderState()
{
    CloseSender(*this);
}

FSpoutSender::~FSpoutSender()
{
    StopSpoutSender(*this);
}

void SendSpoutFrame(FSpoutSender& Sender, const std::shared_ptr<UTextureRenderTarget2D>& Target, const std::string& Name)
{
    if (!Target || Name.empty() || !Engine::RenderTargets::HasRenderResource(Target)) {
        return;
    }
    Sender.bActive = true;
    Engine::Render::EnqueueRenderCommand([State = Sender.State, Target, Width = Target->GetSizeX(), Height = Target->GetSizeY(),
                                  Name] { SendOnRenderThread(*State, Target, Width, Height, Name); });
}

void StopSpoutSender(FSpoutSender& Sender)
{
    if (!Sender.bActive) {
        return;
    }
    Sender.bActive = false;
    Engine::Render::EnqueueRenderCommand([State = Sender.State] {
        CloseSender(*State);
        State->bFailed = false;
    });
}

void SendOnRenderThread(FSpoutSenderState& State, const std::shared_ptr<UTextureRenderTarget2D>& Source, int32_t Width,
                        int32_t Height, const std::string& Name)
{
    if (State.bFailed || !Source || Width <= 0 || Height <= 0 || !Engine::RenderTargets::HasRenderResource(Source) ||
        !EnsureSenderTexture(State, Width, Height, Name)) {
        return;
    }
    RetryPublication(State);
    // A target resized since this frame was queued no longer fits the bridge: the copy is
    // refused and the next frame re-creates the textures at the new size.
    if (!AddSpoutCopyPass(Source, State.Bridge, State.Pixels)) {
        return;
    }
    const uint64_t Value = ++State.Bridge.FenceValue;
    SignalBridgeFence(State.Bridge, Value);
    if (!WaitBridgeFence(State.Bridge, Value)) {
        return;
    }
    // A busy access mutex drops this frame's copy; receivers keep the previous picture.
    if (LockSpoutAccess(State.AccessMutex)) {
        Engine::Ipc::CopyTexture(State.Bridge.Texture, State.SharedTexture);
        UnlockSpoutAccess(State.AccessMutex);
    }
}

bool EnsureSenderTexture(FSpoutSenderState& State, int32_t Width, int32_t Height, const std::string& Name)
{
    using namespace Engine::Ipc;
    const bool bSameName = Engine::EqualsIgnoreCase(Name, State.Name);
    if (State.SharedTexture.IsOpen() && State.Bridge.Texture.IsOpen() && Width == State.Width &&
        Height == State.Height && bSameName) {
        return true;
    }
    if (!EnsureSpoutDevice(GetSpoutDevice())) {
        State.bFailed = true;
        return false;
    }
    if (!bSameName) {
        if (!State.Name.empty()) {
            UpdateSenderDirectory(State.SenderList, State.Name, false);
        }
        CloseSharedMemory(State.Record);
        State.RecordWrite.bPending = false;
        State.AccessMutex.Close();
        State.Name.clear();
        State.bListed = false;
    }
    if (!State.SharedTexture.Create(uint32_t(Width), uint32_t(Height), DXGI_FORMAT_B8G8R8A8_UNORM)) {
        State.bFailed = true;
        return false;
    }
    State.ShareHandle = State.SharedTexture.Handle();
    if (!CreateBridgeTexture(State.Bridge, uint32_t(Width), uint32_t(Height), DXGI_FORMAT_B8G8R8A8_TYPELESS,
                             ESpoutPixelFormat::BGRA8, true)) {
        State.bFailed = true;
        return false;
    }
    if (!State.Record.View() && !OpenSharedMemory(State.Record, Name, sizeof(FSpoutTextureInfo), true)) {
        State.bFailed = true;
        return false;
    }
    FSpoutTextureInfo Info{};
    Info.ShareHandle = State.ShareHandle;
    Info.Width = uint32_t(Width);
    Info.Height = uint32_t(Height);
    Info.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    SetSpoutDescription(Info, SenderDescription);
    SetSenderInfo(State.RecordWrite, Info);
    WriteSenderInfo(State.Record, State.RecordWrite);   // a missed lock is retried next frame
    if (!State.AccessMutex.IsOpen()) {
        OpenSpoutAccessMutex(State.AccessMutex, Name, true);
    }
    if (!bSameName) {
        State.bListed = UpdateSenderDirectory(State.SenderList, Name, true);
        State.Name = Name;
    }
    State.Width = Width;
    State.Height = Height;
    ENGINE_LOG(LogVyoSpout, Log, "Spout: emisor \"%s\" %ux%u (handle 0x%x)", State.Name.c_str(), unsigned(Width),
               unsigned(Height), State.ShareHandle);
    return true;
}

void CloseSender(FSpoutSenderState& State)
{
    if (!State.Name.empty()) {
        UpdateSenderDirectory(State.SenderList, State.Name, false);
    }
    CloseSharedMemory(State.Record);
    CloseSharedMemory(State.SenderList);
    State.RecordWrite.bPending = false;
    State.AccessMutex.Close();
    State.SharedTexture.Close();
    State.ShareHandle = 0;
    ReleaseBridgeTexture(State.Bridge);
    State.Name.clear();
    State.bListed = false;
    State.Width = 0;
    State.Height = 0;
}
