// The Spout sender: publishes a render target as a shared texture under a sender name.
#include "Links/VyoSpout.h"

#include "Scene/QivLog.h"

#include "Engine/Core/Strings.h"
#include "Engine/Render/Render.h"
#include "Engine/Scene/RenderTargetAccess.h"

namespace {

constexpr const char* SenderDescription = "V-YO Rudodidu";
// How long a frame may wait for the GPU to finish an earlier frame's read, which is normally
// done long before; a read that takes longer is dropped rather than holding the frame.
constexpr uint32_t EarlierReadWaitMs = 250;

// Re-tries what a busy lock held back on an earlier frame, and makes again what another process
// shrank: the record write and the registration in the sender list.
void RetryPublication(FSpoutSenderState& State)
{
    if (!State.Record.IsIntact() && OpenSharedMemory(State.Record, State.Name, sizeof(FSpoutTextureInfo), true)) {
        SetSenderInfo(State.RecordWrite, State.RecordWrite.Info);
    }
    WriteSenderInfo(State.Record, State.RecordWrite);
    if (!State.AccessMutex.IsIntact()) {
        OpenSpoutAccessMutex(State.AccessMutex, State.Name, true);
    }
    if (!State.bListed || !State.SenderList.IsIntact()) {
        State.bListed = UpdateSenderDirectory(State.SenderList, State.Name, true);
    }
}

// Copies the bridge's picture into the shared texture under the access mutex and signals it
// with the frame's fence value. A busy mutex drops this frame's copy; receivers keep the
// previous picture.
void PublishFrame(FSpoutSenderState& State, uint64_t FenceValue)
{
    if (LockSpoutAccess(State.AccessMutex)) {
        if (State.SharedTexture.CopyIn(State.Bridge.Pixels)) {
            State.SharedTexture.Signal(FenceValue);
        }
        UnlockSpoutAccess(State.AccessMutex);
    }
}

// Hands every frame the GPU is done with to the shared texture, oldest first; the first one not
// done within WaitMs stays queued with those after it.
void PublishDoneFrames(FSpoutSenderState& State, uint32_t WaitMs)
{
    uint64_t Value = 0;
    while (!State.Bridge.Reads.empty()) {
        const size_t Queued = State.Bridge.Reads.size();
        if (WaitBridgeFence(State.Bridge, WaitMs, Value)) {
            PublishFrame(State, Value);
        } else if (State.Bridge.Reads.size() == Queued) {
            return;
        }
    }
}

// The frame still on the GPU goes out as soon as the GPU is done, not only with the next frame.
void QueuePublication(const std::shared_ptr<FSpoutSenderState>& State)
{
    if (State->Bridge.Reads.empty() || State->bPublicationQueued) {
        return;
    }
    State->bPublicationQueued = true;
    Engine::Render::EnqueueGpuWork([State](uint32_t WaitMs) {
        PublishDoneFrames(*State, WaitMs);
        State->bPublicationQueued = !State->Bridge.Reads.empty();
        return !State->bPublicationQueued;
    });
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
                                          Name] {
        SendOnRenderThread(*State, Target, Width, Height, Name);
        QueuePublication(State);
    });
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
    AddSpoutCopyPass(Source, State.Bridge);
    // Every earlier frame goes out in order; this one too when the GPU is already done with it,
    // else once it is (QueuePublication) or with the next frame.
    uint64_t Value = 0;
    while (State.Bridge.Reads.size() > 1) {
        const size_t Queued = State.Bridge.Reads.size();
        if (WaitBridgeFence(State.Bridge, EarlierReadWaitMs, Value)) {
            PublishFrame(State, Value);
        } else if (State.Bridge.Reads.size() == Queued) {
            State.Bridge.Reads.pop_front();   // not done in time
        }
    }
    PublishDoneFrames(State, 0);
}

bool EnsureSenderTexture(FSpoutSenderState& State, int32_t Width, int32_t Height, const std::string& Name)
{
    using namespace Engine::Ipc;
    const bool bSameName = Engine::EqualsIgnoreCase(Name, State.Name);
    // A shared texture that another process shrank is made again, under a new handle.
    if (State.SharedTexture.IsIntact() && !State.Bridge.Pixels.empty() && Width == State.Width &&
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
    if (!KeepSharedMemory(State.Record, Name, sizeof(FSpoutTextureInfo), true)) {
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
    if (!State.AccessMutex.IsIntact()) {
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
