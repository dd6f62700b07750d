// The receiver against senders of other programs: their texture formats, records that do not
// match their texture, no access mutex, re-opens, and stops that may come twice.
#include "SpoutFixture.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"

#include <gtest/gtest.h>

#include "Engine/Image/Image.h"

#include <cmath>
#include <cstring>

namespace {

using Engine::Ipc::FSharedTexture;
using QivTest::FFakeRenderTargets;
using QivTest::FTestReceiver;

constexpr const char* CamName = "LiveCamera";

// Another program's sender: a texture whose every pixel holds Pixel (BytesPerPixel bytes), and
// a record that may describe it wrongly. It makes no access mutex.
struct FForeignSender {
    // Goes on to Publish even if the texture could not be made; bOk then stays false, so a test
    // has to check it before trusting the sender.
    FForeignSender(uint32_t Format, const void* Pixel, uint32_t Width = 2, uint32_t Height = 2)
    {
        bOk = Texture.Create(Width, Height, Format);
        const uint32_t Bytes = Engine::Ipc::BytesPerPixel(Format);
        // Rows are addressed through RowPitch, not Width * Bytes, because a texture row may be
        // longer than its pixels. The bOk test in the loop condition keeps a failed Create from
        // being written to.
        for (uint32_t Y = 0; bOk && Y < Height; ++Y)
            for (uint32_t X = 0; X < Width; ++X)
                std::memcpy(Texture.Pixels() + Y * Texture.RowPitch() + X * Bytes, Pixel, Bytes);
        Publish(Width, Height, Format);
    }

    // Rewrites the record in place and leaves the texture alone, so a second call can announce a
    // size or format the texture does not have. The handle is always the real one.
    void Publish(uint32_t Width, uint32_t Height, uint32_t Format)
    {
        FSpoutTextureInfo Info{Texture.Handle(), Width, Height, Format, 0, {}, 0};
        FSpoutRecordWrite Write;
        SetSenderInfo(Write, Info);
        // An earlier failure short-circuits the rest and bOk never turns true again. The record is
        // opened once and reused by later calls while it has a view.
        bOk = bOk && (Record.View() || OpenSharedMemory(Record, CamName, sizeof(Info), true)) &&
              WriteSenderInfo(Record, Write);
    }

    ~FForeignSender() { CloseSharedMemory(Record); }

    FSharedTexture Texture;
    FSpoutSharedMemory Record;
    bool bOk = false;
};

class SpoutReceiverTest : public QivTest::FIpcNamespaceTest {
protected:
    // The stop is only queued, so it is flushed here, before the base class tears down its part
    // and while Gpu and Receiver still exist.
    void TearDown() override
    {
        StopSpoutReceiver(Receiver.Receiver);
        Engine::Render::FlushRenderingCommands();
        QivTest::FIpcNamespaceTest::TearDown();
    }

    FFakeRenderTargets Gpu;
    // Declared after Gpu because it keeps a reference to it; members are destroyed in reverse
    // order.
    FTestReceiver Receiver{Gpu, CamName};
};

float Srgb(int Byte)
{
    return FLinearColor::SRGBToLinear(float(Byte) / 255.f);
}

TEST_F(SpoutReceiverTest, EachSenderFormatIsBridgedAndDecoded)
{
    // The same colour in both byte orders: red 10, green 200, blue 30. Swapped channels would show
    // up as red and blue exchanged.
    const uint8_t Rgba8[4] = {10, 200, 30, 128};
    const uint8_t Bgra8[4] = {30, 200, 10, 128};
    const uint16_t Half[4] = {0x3C00, 0x3800, 0xC000, 0x3400};   // 1, 0.5, -2, 0.25
    const float Float[4] = {2.5f, 0.125f, -1.f, 0.75f};
    // Ten bits each for red, green and blue from the low end, then two for alpha: 1023/1023 = 1,
    // 0, 341/1023 = 1/3, and 2/3.
    const uint32_t Packed = 1023u | (0u << 10) | (341u << 20) | (2u << 30);
    using namespace Engine::Ipc;
    // The 8-bit formats expect sRGB-decoded colour whether or not their name says SRGB, with alpha
    // as plain byte / 255. The float and 10-bit formats expect their values unchanged, including
    // those below 0 and above 1.
    const struct {
        uint32_t Format;
        const void* Pixel;
        ESpoutPixelFormat Bridge;
        FLinearColor Expected;
    } Cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, Rgba8, ESpoutPixelFormat::RGBA8, {Srgb(10), Srgb(200), Srgb(30), 128 / 255.f}},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, Rgba8, ESpoutPixelFormat::RGBA8, {Srgb(10), Srgb(200), Srgb(30), 128 / 255.f}},
        {DXGI_FORMAT_B8G8R8A8_UNORM, Bgra8, ESpoutPixelFormat::BGRA8, {Srgb(10), Srgb(200), Srgb(30), 128 / 255.f}},
        {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, Bgra8, ESpoutPixelFormat::BGRA8, {Srgb(10), Srgb(200), Srgb(30), 128 / 255.f}},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, Half, ESpoutPixelFormat::RGBA16F, {1.f, 0.5f, -2.f, 0.25f}},
        {DXGI_FORMAT_R32G32B32A32_FLOAT, Float, ESpoutPixelFormat::RGBA32F, {2.5f, 0.125f, -1.f, 0.75f}},
        {DXGI_FORMAT_R10G10B10A2_UNORM, &Packed, ESpoutPixelFormat::RGB10A2, {1.f, 0.f, 341 / 1023.f, 2 / 3.f}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << "format " << C.Format);
        FForeignSender Sender(C.Format, C.Pixel);
        ASSERT_TRUE(Sender.bOk);
        ASSERT_TRUE(Receiver.FrameUntilCopied());
        EXPECT_EQ(Receiver.Receiver.State->Bridge.PixelFormat, C.Bridge);
        EXPECT_FALSE(Receiver.Receiver.State->AccessMutex.IsOpen()) << "the sender made none; copied unlocked";
        for (const FLinearColor& P : Receiver.Picture())
            EXPECT_TRUE(P.Equals(C.Expected, 1e-6f)) << P.R << " " << P.G << " " << P.B << " " << P.A;
        // Only the record goes; the texture stays alive until the end of the pass. The receiver
        // therefore has to notice the loss from the record, and the name is free for the next
        // format.
        CloseSharedMemory(Sender.Record);
        EXPECT_FALSE(Receiver.Frame()) << "sender gone";
    }
}

TEST_F(SpoutReceiverTest, RecordThatDoesNotDescribeItsTextureIsNotCopied)
{
    const uint8_t Pixel[4] = {255, 255, 255, 255};
    // Each case falsifies one thing about the 2x2 texture: the first doubles the width, the second
    // changes only the format.
    const struct {
        const char* Name;
        uint32_t Width, Height, Format;
    } Cases[] = {
        {"other size", 4, 2, 87},
        {"other format", 2, 2, Engine::Ipc::DXGI_FORMAT_R16G16B16A16_FLOAT},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        FForeignSender Sender(Engine::Ipc::DXGI_FORMAT_B8G8R8A8_UNORM, Pixel);
        Sender.Publish(C.Width, C.Height, C.Format);
        ASSERT_TRUE(Sender.bOk);
        // Two frames, because the first may do no more than resize the target; a wrong copy could
        // come only on the second.
        Receiver.Frame();
        Receiver.Frame();
        EXPECT_FALSE(Receiver.Receiver.State->SenderTexture.IsOpen());
        // The sender's pixels have alpha 255, so an alpha of 0 shows that none of them arrived.
        for (const FLinearColor& P : Receiver.Picture())
            EXPECT_EQ(P.A, 0.f) << "nothing copied";
    }
}

TEST_F(SpoutReceiverTest, OpenTextureIsKeptForTheSameSenderInAnotherCase)
{
    const uint8_t Pixel[4] = {1, 2, 3, 4};
    FForeignSender Sender(Engine::Ipc::DXGI_FORMAT_B8G8R8A8_UNORM, Pixel);
    ASSERT_TRUE(Sender.bOk);
    Engine::FLogCapture Log;
    // OpenSenderTexture is called directly on the state, with no frame queued that could touch it
    // at the same time.
    FSpoutReceiverState& State = *Receiver.Receiver.State;
    const uint32_t Handle = Sender.Texture.Handle();
    EXPECT_TRUE(OpenSenderTexture(State, CamName, Handle, 2, 2, 87));
    // Succeeds without a second log line, which is how the count below tells a kept texture from a
    // reopened one.
    EXPECT_TRUE(OpenSenderTexture(State, "LIVECAMERA", Handle, 2, 2, 87));
    EXPECT_EQ(Log.Count("Spout: recibiendo \"LiveCamera\" 2x2 (formato DXGI 87)"), 1u);
    // The failed open also drops the texture held before, so no stale picture source remains.
    EXPECT_FALSE(OpenSenderTexture(State, CamName, Handle + 1, 2, 2, 87)) << "another handle is opened anew";
    EXPECT_FALSE(State.SenderTexture.IsOpen());
}

TEST_F(SpoutReceiverTest, StopsAndClosesMayComeTwice)
{
    const uint8_t Pixel[4] = {1, 2, 3, 4};
    FForeignSender Sender(Engine::Ipc::DXGI_FORMAT_B8G8R8A8_UNORM, Pixel);
    ASSERT_TRUE(Receiver.FrameUntilCopied());
    // Both stops are queued before the flush, so the second runs on a state the first has already
    // closed.
    StopSpoutReceiver(Receiver.Receiver);
    StopSpoutReceiver(Receiver.Receiver);
    Engine::Render::FlushRenderingCommands();
    EXPECT_FALSE(Receiver.Receiver.bActive);
    EXPECT_FALSE(Receiver.Receiver.State->SenderTexture.IsOpen());
    CloseReceiver(*Receiver.Receiver.State);
    CloseReceiver(*Receiver.Receiver.State);
    EXPECT_TRUE(Receiver.FrameUntilCopied()) << "receiving starts again after a stop";
}

// A record that claims more than the renderer takes is refused with one warning: the input
// keeps its size and last picture, and receiving resumes by itself once the record is sane. A
// side of exactly the renderer's limit is taken.
TEST_F(SpoutReceiverTest, SizeTheRendererCannotTakeIsRefusedAndTheLastPictureKept)
{
    const uint8_t Pixel[4] = {30, 200, 10, 255};
    {
        FForeignSender Sender(Engine::Ipc::DXGI_FORMAT_B8G8R8A8_UNORM, Pixel);
        ASSERT_TRUE(Sender.bOk);
        ASSERT_TRUE(Receiver.FrameUntilCopied());
        const std::vector<FLinearColor> Shown = Receiver.Picture();
        // The last two exceed the limit of 8192 by one on a single side, so width and height must
        // each be checked.
        const struct {
            uint32_t Width, Height;
        } Refused[] = {{16384, 16384}, {8193, 2}, {2, 8193}};
        for (const auto& R : Refused) {
            SCOPED_TRACE(testing::Message() << R.Width << "x" << R.Height);
            Engine::FLogCapture Log;
            // The texture remains 2x2 and only the record lies.
            Sender.Publish(R.Width, R.Height, Engine::Ipc::DXGI_FORMAT_B8G8R8A8_UNORM);
            // Three refused frames against one expected warning: it must not repeat per frame. Log
            // is new in each pass, so every refused size has to warn again.
            for (int I = 0; I < 3; ++I)
                EXPECT_FALSE(Receiver.Frame());
            EXPECT_FALSE(Receiver.Receiver.bActive);
            EXPECT_EQ(Receiver.Target->GetSizeX(), 2);
            EXPECT_EQ(Receiver.Target->GetSizeY(), 2);
            EXPECT_TRUE(QivTest::SamePixels(Receiver.Picture(), Shown));
            EXPECT_EQ(Log.Count(Engine::Format("LogVyoSpout: Warning: Spout: \"LiveCamera\" anuncia %ux%u", R.Width,
                                               R.Height)),
                      1u);
            Sender.Publish(2, 2, Engine::Ipc::DXGI_FORMAT_B8G8R8A8_UNORM);
            EXPECT_TRUE(Receiver.FrameUntilCopied()) << "back to a sane size";
            // Counts the warning for any size, so the return to 2x2 must not have added one.
            EXPECT_EQ(Log.Count("anuncia"), 1u);
        }
    }
    // The limit is per side: 8192 x 1 reaches it with a single row, just 32768 bytes of pixels.
    // The block above has ended, so the earlier sender has released the name.
    FForeignSender AtTheLimit(Engine::Ipc::DXGI_FORMAT_B8G8R8A8_UNORM, Pixel, 8192, 1);
    ASSERT_TRUE(AtTheLimit.bOk);
    ASSERT_TRUE(Receiver.FrameUntilCopied());
    EXPECT_EQ(Receiver.Target->GetSizeX(), 8192);
}

} // namespace
