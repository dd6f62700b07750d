/*
 * Checks textures shared between processes by a numeric handle: pixels, the fence that orders
 * access to them, header validation and copying. A writer fills pixels and then signals a fence
 * value; a reader that sees the value may rely on the pixels, and the first test passes a picture
 * to a forked child and back this way. The remaining tests cover refusals: closed handles, sizes
 * and formats out of range, damaged headers, mismatched copies and an object cut by another
 * process.
 */
#include "Engine/Ipc/SharedTexture.h"

#include "Fakes/ForkedProcess.h"
#include "Fakes/IpcTestNamespace.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Engine::Ipc;
using QivTest::FChannel;
using QivTest::FForkedProcess;

using SharedTextureTest = QivTest::FIpcNamespaceTest;

// The sum is cut to 8 bits, so 280 becomes 24. Callers pass the byte position in the row as X, not
// the pixel; the same position one row down differs by 13, which exposes rows read from the wrong
// place.
uint8_t Pattern(uint32_t X, uint32_t Y, uint32_t C)
{
    return uint8_t(X * 7 + Y * 13 + C);
}

TEST_F(SharedTextureTest, PictureAndFenceCrossProcesses)
{
    FSharedTexture Tex;
    ASSERT_TRUE(Tex.Create(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM));
    ASSERT_NE(Tex.Handle(), 0u);
    EXPECT_EQ(Tex.RowPitch(), 64u * 4);
    for (uint32_t Y = 0; Y < 32; ++Y) {
        for (uint32_t X = 0; X < 64 * 4; ++X) {
            Tex.Pixels()[Y * Tex.RowPitch() + X] = Pattern(X, Y, 0);
        }
    }
    // Signalled after the last pixel is written; the child checks for 5 before it compares the
    // picture.
    Tex.Signal(5);
    const uint32_t Handle = Tex.Handle();

    // Only the number crosses into the child's code, which opens the texture itself. Exit code 1
    // means the open or its properties were wrong, 2 that a pixel differed.
    FForkedProcess Receiver([Handle](const FChannel& Ch) {
        FSharedTexture In;
        if (!In.Open(Handle) || In.Width() != 64 || In.Height() != 32 || In.Format() != DXGI_FORMAT_B8G8R8A8_UNORM ||
            In.FenceValue() != 5) {
            return 1;
        }
        for (uint32_t Y = 0; Y < 32; ++Y) {
            for (uint32_t X = 0; X < 64 * 4; ++X) {
                if (In.Pixels()[Y * In.RowPitch() + X] != Pattern(X, Y, 0)) {
                    return 2;
                }
            }
        }
        // Overwrites one row only after the whole picture was compared, and before signalling 6,
        // so the parent finds the new row once its wait for 6 returns.
        std::memset(In.Pixels(), 0xAB, In.RowPitch());
        In.Signal(6);
        return 0;
    });
    EXPECT_TRUE(Tex.Wait(6, 5000));
    EXPECT_EQ(Receiver.Wait(), 0);
    EXPECT_EQ(Tex.Pixels()[0], 0xAB);
    EXPECT_EQ(Tex.Pixels()[Tex.RowPitch()], Pattern(0, 1, 0)) << "only the first row was written";

    // The receiver has already exited, so this close drops the last hold and the handle must stop
    // working.
    Tex.Close();
    FSharedTexture Gone;
    EXPECT_FALSE(Gone.Open(Handle)) << "a texture ends with its last holder";
}

TEST_F(SharedTextureTest, FenceWaitTimesOutAndClosedTexturesRefuse)
{
    FSharedTexture Tex;
    // A closed texture refuses even a wait for 0, which succeeds at once on the newly created
    // texture below because its fence starts at 0.
    EXPECT_FALSE(Tex.Wait(0, 0));
    EXPECT_EQ(Tex.Pixels(), nullptr);
    EXPECT_FALSE(Tex.Open(0));
    EXPECT_FALSE(Tex.Open(0x12345678)) << "no such handle";
    ASSERT_TRUE(Tex.Create(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(Tex.FenceValue(), 0u);
    EXPECT_TRUE(Tex.Wait(0, 0));
    // Nothing signals 1, so this wait can only run out.
    EXPECT_FALSE(Tex.Wait(1, 20));
    Tex.Close();
    Tex.Close();
}

TEST_F(SharedTextureTest, CreateRefusesSizesAndFormatsItCannotHold)
{
    struct FCase {
        uint32_t W, H, Format;
    };
    // Each entry has one thing wrong: the first four spoil one side and keep the format, the last
    // three keep 4x4 and change the format. 16385 is one above the largest side, which the Edge
    // texture below shows to be accepted.
    const FCase Bad[] = {{0, 4, 87}, {4, 0, 87}, {16385, 4, 87}, {4, 16385, 87}, {4, 4, 0}, {4, 4, 88}, {4, 4, 9999}};
    for (const FCase& C : Bad) {
        FSharedTexture Tex;
        EXPECT_FALSE(Tex.Create(C.W, C.H, C.Format)) << C.W << "x" << C.H << " format " << C.Format;
    }
    FSharedTexture Edge;
    EXPECT_TRUE(Edge.Create(16384, 1, DXGI_FORMAT_R32G32B32A32_FLOAT));
}

TEST_F(SharedTextureTest, HeaderIsCheckedBeforeUse)
{
    FSharedTextureHeader Good{};
    Good.Magic = SharedTextureMagic;
    Good.Version = SharedTextureVersion;
    Good.Width = 100;
    Good.Height = 50;
    Good.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    Good.RowPitch = 400;
    Good.PixelOffset = SharedTexturePixelOffset;
    // 50 rows of 400 bytes need 20000 bytes behind the pixel offset. The unbroken header must pass
    // at exactly this size, otherwise the refusals below would prove nothing.
    const size_t Fits = SharedTexturePixelOffset + 50 * 400;
    ASSERT_TRUE(ValidateTextureHeader(Good, Fits));

    struct FCase {
        const char* What;
        void (*Break)(FSharedTextureHeader&);
        size_t Size;
    };
    // Each case should fail for its named reason alone. The two cap cases therefore get a huge
    // object size, and the width case also raises the pitch to match. In "huge offset", 0xFFFFFFF0
    // + 20000 would wrap to 19984 in 32-bit arithmetic and seem to fit, so the sum has to be made
    // in a wider type.
    const FCase Cases[] = {
        {"magic", [](FSharedTextureHeader& H) { H.Magic = 0; }, Fits},
        {"version", [](FSharedTextureHeader& H) { H.Version = 2; }, Fits},
        {"width 0", [](FSharedTextureHeader& H) { H.Width = 0; }, Fits},
        {"height 0", [](FSharedTextureHeader& H) { H.Height = 0; }, Fits},
        {"width over cap", [](FSharedTextureHeader& H) { H.Width = 16385; H.RowPitch = 16385 * 4; }, size_t(1) << 40},
        {"height over cap", [](FSharedTextureHeader& H) { H.Height = 16385; }, size_t(1) << 40},
        {"unknown format", [](FSharedTextureHeader& H) { H.Format = 55; }, Fits},
        {"pitch below row", [](FSharedTextureHeader& H) { H.RowPitch = 399; }, Fits},
        {"pixels inside header", [](FSharedTextureHeader& H) { H.PixelOffset = 8; }, Fits},
        {"one byte short", [](FSharedTextureHeader&) {}, Fits - 1},
        {"huge pitch", [](FSharedTextureHeader& H) { H.RowPitch = 0xFFFFFFFFu; }, Fits},
        {"huge offset", [](FSharedTextureHeader& H) { H.PixelOffset = 0xFFFFFFF0u; }, Fits},
        {"shorter than header", [](FSharedTextureHeader&) {}, 16},
    };
    for (const FCase& C : Cases) {
        FSharedTextureHeader H{};
        // Copies only the fields in front of Fence, which keeps the value H{} gave it. Each case
        // thus starts from a good header, untouched by the one before.
        std::memcpy(static_cast<void*>(&H), &Good, offsetof(FSharedTextureHeader, Fence));
        C.Break(H);
        FIpcError Error;
        EXPECT_FALSE(ValidateTextureHeader(H, C.Size, &Error)) << C.What;
        EXPECT_FALSE(Error.Message.empty()) << C.What;
    }
}

TEST_F(SharedTextureTest, CopyNeedsSameSizeAndFormatGroup)
{
    struct FCase {
        uint32_t SrcFormat, SrcW, DstFormat, DstW;
        bool bCopies;
    };
    // Formats of one group may differ in how the bits are read, as with TYPELESS and UNORM; an
    // equal pixel size alone is not enough. The last entry differs only in width, 8 against 9.
    const FCase Cases[] = {
        {DXGI_FORMAT_B8G8R8A8_UNORM, 8, DXGI_FORMAT_B8G8R8A8_UNORM, 8, true},
        {DXGI_FORMAT_B8G8R8A8_TYPELESS, 8, DXGI_FORMAT_B8G8R8A8_UNORM, 8, true},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 8, DXGI_FORMAT_R16G16B16A16_TYPELESS, 8, true},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 8, DXGI_FORMAT_R8G8B8A8_UNORM, 8, false},   // same size per pixel, other group
        {DXGI_FORMAT_R8G8B8A8_UNORM, 8, DXGI_FORMAT_R10G10B10A2_UNORM, 8, false},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 8, DXGI_FORMAT_B8G8R8A8_UNORM, 9, false},
    };
    for (const FCase& C : Cases) {
        FSharedTexture Src;
        FSharedTexture Dst;
        ASSERT_TRUE(Src.Create(C.SrcW, 3, C.SrcFormat));
        ASSERT_TRUE(Dst.Create(C.DstW, 3, C.DstFormat));
        std::memset(Src.Pixels(), 0x5A, size_t(Src.RowPitch()) * 3);
        EXPECT_EQ(CopyTexture(Src, Dst), C.bCopies) << C.SrcFormat << " -> " << C.DstFormat;
        // The last byte of the third row changes only if the copy reached the very end; in a
        // refused copy it keeps the 0 of a new texture.
        const uint8_t Last = Dst.Pixels()[size_t(Dst.RowPitch()) * 3 - 1];
        EXPECT_EQ(Last, C.bCopies ? 0x5A : 0) << "a refused copy leaves the destination alone";
    }
    FSharedTexture Closed;
    FSharedTexture Open;
    ASSERT_TRUE(Open.Create(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM));
    EXPECT_FALSE(CopyTexture(Closed, Open));
    EXPECT_FALSE(CopyTexture(Open, Closed));
}

// A texture object that another process cuts down under its writer and a reader: copies in and
// out refuse, the fence reads 0, raw access to the pixels does not fault, and the handle can no
// longer be opened.
TEST_F(SharedTextureTest, TextureShrunkByAnotherProcessRefusesCopies)
{
    FSharedTexture Writer;
    ASSERT_TRUE(Writer.Create(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM));
    FSharedTexture Reader;
    ASSERT_TRUE(Reader.Open(Writer.Handle()));
    std::vector<uint8_t> Picture(Writer.RowBytes() * 32, 0x5A);
    ASSERT_TRUE(Writer.CopyIn(Picture));
    Writer.Signal(3);
    std::vector<uint8_t> Out(Picture.size());
    // Shows that both directions work before the cut, so the refusals afterwards come from the
    // cut.
    ASSERT_TRUE(Reader.CopyOut(Out));
    EXPECT_EQ(Out, Picture);

    char Handle[16];
    // The object is looked up by its handle written as eight hex digits, which with the terminator
    // take 9 of the 16 bytes.
    std::snprintf(Handle, sizeof(Handle), "%08x", Writer.Handle());
    ASSERT_TRUE(Ns.ShrinkFromAnotherProcess('t', Handle, 0));
    EXPECT_FALSE(Writer.CopyIn(Picture));
    EXPECT_FALSE(Reader.CopyOut(Out));
    EXPECT_EQ(Reader.FenceValue(), 0u);
    // 3 was signalled before the cut, but the fence now reads 0, so the value no longer counts as
    // reached.
    EXPECT_FALSE(Reader.Wait(3, 0));
    // Writes all 8192 picture bytes through the old mapping, though the object behind it is now
    // empty.
    std::memset(Writer.Pixels(), 1, Picture.size());
    FSharedTexture Late;
    EXPECT_FALSE(Late.Open(Writer.Handle()));

    FSharedTexture Other;
    ASSERT_TRUE(Other.Create(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM));
    // Other is intact and matches in size and format, so each refusal is due to the cut texture,
    // first as source and then as destination.
    EXPECT_FALSE(CopyTexture(Writer, Other));
    EXPECT_FALSE(CopyTexture(Other, Reader));
}

} // namespace
