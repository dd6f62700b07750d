// Pictures of render targets to and from memory outside the renderer, converted on the GPU: a
// read encodes the target into 8-bit sRGB bytes in a texture of its own and fences it, so the
// frame goes on while the GPU works and the caller copies the bytes out once the fence is passed
// (a target read frame by frame gets its bytes from its capture's composite, without a pass of
// their own); a write uploads the bytes as they are and a pass decodes them into the target.
#include "Engine/Render/RendererPrivate.h"

#include "Engine/Image/Image.h"
#include "Engine/Scene/RenderTargetAccess.h"

#include <array>
#include <bit>
#include <cmath>
#include <utility>

using namespace Engine::Render;
using Engine::RenderTargets::EPixelLayout;
using Engine::RenderTargets::FPixelRead;

namespace {

// Reads kept for reuse: a sender has two in flight, a few senders at most.
constexpr size_t MaxFreeSlots = 4;

// The smallest float of 0..1 that Quantize turns into Byte or more (Quantize never falls).
template <typename FQuantize>
float SmallestGiving(int Byte, FQuantize Quantize)
{
    uint32_t Lo = std::bit_cast<uint32_t>(0.f);
    uint32_t Hi = std::bit_cast<uint32_t>(1.f);
    while (Hi - Lo > 1) {
        const uint32_t Mid = Lo + (Hi - Lo) / 2;
        (Quantize(std::bit_cast<float>(Mid)) >= Byte ? Hi : Lo) = Mid;
    }
    return std::bit_cast<float>(Hi);
}

// The encoder's steps: [K] colour, [256 + K] alpha.
const std::array<float, 512>& EncodeSteps()
{
    static const std::array<float, 512> Steps = [] {
        std::array<float, 512> S{};
        for (int K = 1; K < 256; ++K) {
            S[size_t(K)] = SmallestGiving(K, [](float V) { return int(Engine::Image::LinearToSrgb8(V)); });
            S[size_t(256 + K)] = SmallestGiving(K, [](float V) { return int(FLinearColor::QuantizeChannel(V, false)); });
        }
        return S;
    }();
    return Steps;
}

// The engine's linear value of each sRGB byte; with bHalf rounded to the nearest half, so that
// a half-float target stores it as it is (its own store would cut the extra bits off).
const std::array<float, 256>& SrgbDecodeTable(bool bHalf)
{
    static const std::array<std::array<float, 256>, 2> Tables = [] {
        std::array<std::array<float, 256>, 2> T{};
        for (int I = 0; I < 256; ++I) {
            const float V = FLinearColor::SRGBToLinear(float(I) / 255.f);
            int Exponent = 0;
            const double Mantissa = std::frexp(double(V), &Exponent);
            T[0][size_t(I)] = V;
            T[1][size_t(I)] = float(std::ldexp(std::nearbyint(std::ldexp(Mantissa, 11)), Exponent - 11));
        }
        return T;
    }();
    return Tables[bHalf ? 1 : 0];
}

void DeleteSlot(FPixelTransfer::FSlot& Slot)
{
    glDeleteFramebuffers(1, &Slot.Framebuffer);
    glDeleteTextures(1, &Slot.Texture);
    Slot = {};
}

class FGpuPixelRead final : public FPixelRead {
public:
    FGpuPixelRead(std::shared_ptr<FPixelTransfer> InTransfer, FPixelTransfer::FSlot InSlot)
        : Transfer(std::move(InTransfer)), Slot(InSlot)
    {
        Width = Slot.SizeX;
        Height = Slot.SizeY;
        Fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();   // the GPU starts now, not at the next wait
    }

    ~FGpuPixelRead() override
    {
        if (!Transfer->bAlive) {
            return;   // the context went with the renderer
        }
        glDeleteSync(Fence);
        Transfer->GiveBack(Slot);
    }

    bool IsDone(uint32_t WaitMs) override
    {
        if (!bDone && Fence && Transfer->bAlive) {
            const GLenum Rc = glClientWaitSync(Fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(WaitMs) * 1000000u);
            bDone = Rc == GL_ALREADY_SIGNALED || Rc == GL_CONDITION_SATISFIED;
        }
        return bDone;
    }

    bool CopyTo(std::span<uint8_t> Out) override
    {
        if (Out.size() != size_t(Width) * size_t(Height) * 4 || !IsDone(0)) {
            return false;
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTextureImage(Slot.Texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(Out.size()), Out.data());
        return glGetError() == GL_NO_ERROR;
    }

private:
    std::shared_ptr<FPixelTransfer> Transfer;
    FPixelTransfer::FSlot Slot;
    GLsync Fence = nullptr;
    bool bDone = false;
};

// A full-screen pass of Program into Framebuffer, with the state a capture leaves restored.
void DrawPass(const FRenderer::FImpl& R, GLuint Program, GLuint Framebuffer, int32_t SizeX, int32_t SizeY)
{
    GLint OldViewport[4];
    glGetIntegerv(GL_VIEWPORT, OldViewport);
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
    glViewport(0, 0, SizeX, SizeY);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindVertexArray(R.EmptyVao);
    glBindSampler(0, 0);
    glBindSampler(1, 0);
    glUseProgram(Program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(OldViewport[0], OldViewport[1], OldViewport[2], OldViewport[3]);
}

struct FUploadFormat {
    GLenum InternalFormat, Format, Type;
    int32_t Mode;   // of PixelDecode.frag
};

FUploadFormat UploadFormatOf(EPixelLayout Layout)
{
    switch (Layout) {
    case EPixelLayout::Bgra8Srgb:
    case EPixelLayout::Rgba8Srgb: return {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 0};
    case EPixelLayout::Rgb10A2: return {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, 1};
    case EPixelLayout::Rgba16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 2};
    case EPixelLayout::Rgba32F: break;
    }
    return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 2};
}

} // namespace

FPixelTransfer::FSlot FPixelTransfer::TakeSlot(int32_t SizeX, int32_t SizeY)
{
    for (auto It = FreeSlots.begin(); It != FreeSlots.end(); ++It) {
        if (It->SizeX == SizeX && It->SizeY == SizeY) {
            const FSlot Slot = *It;
            FreeSlots.erase(It);
            return Slot;
        }
    }
    FSlot Slot;
    Slot.SizeX = SizeX;
    Slot.SizeY = SizeY;
    glCreateTextures(GL_TEXTURE_2D, 1, &Slot.Texture);
    glTextureStorage2D(Slot.Texture, 1, GL_RGBA8, SizeX, SizeY);
    glCreateFramebuffers(1, &Slot.Framebuffer);
    glNamedFramebufferTexture(Slot.Framebuffer, GL_COLOR_ATTACHMENT0, Slot.Texture, 0);
    return Slot;
}

void FPixelTransfer::GiveBack(FSlot Slot)
{
    if (!Slot.Texture) {
        return;
    }
    if (FreeSlots.size() < MaxFreeSlots) {
        FreeSlots.push_back(Slot);
    } else {
        DeleteSlot(Slot);
    }
}

void FPixelTransfer::Release()
{
    GiveBack(std::exchange(Made, {}));
    for (FSlot& Slot : FreeSlots) {
        DeleteSlot(Slot);
    }
    FreeSlots.clear();
    glDeleteTextures(1, &Staging.Texture);
    Staging = {};
    bAlive = false;
}

std::unique_ptr<FPixelRead> Engine::Render::StartSrgb8Read(const std::shared_ptr<UTextureRenderTarget2D>& Target)
{
    FRenderer::FImpl* R = ActiveRenderer();
    FTextureGpu* Gpu = R ? R->EnsureTarget(Target) : nullptr;
    if (!Gpu) {
        return nullptr;
    }
    RunRenderCommands();
    FPixelTransfer& T = *R->Transfer;
    T.ReadTarget = Target.get();
    T.ReadCapture = R->CaptureSerial;
    // The bytes the last capture made on the way, when nothing wrote the target since.
    if (T.MadeTarget == Target.get() && T.MadeContents == Gpu->Contents && T.Made.SizeX == Gpu->SizeX &&
        T.Made.SizeY == Gpu->SizeY) {
        T.MadeTarget = nullptr;
        return std::make_unique<FGpuPixelRead>(R->Transfer, std::exchange(T.Made, {}));
    }
    FPixelTransfer::FSlot Slot = T.TakeSlot(Gpu->SizeX, Gpu->SizeY);
    const GLuint P = R->PixelEncodeProgram;
    glProgramUniform1fv(P, glGetUniformLocation(P, "u_Step"), 512, EncodeSteps().data());
    glProgramUniform1i(P, glGetUniformLocation(P, "u_Source"), 0);
    glBindTextureUnit(0, Gpu->Texture);
    DrawPass(*R, P, Slot.Framebuffer, Slot.SizeX, Slot.SizeY);
    glBindTextureUnit(0, 0);
    if (glGetError() != GL_NO_ERROR) {
        DeleteSlot(Slot);
        return nullptr;
    }
    return std::make_unique<FGpuPixelRead>(R->Transfer, Slot);
}

bool Engine::Render::AttachCaptureBytes(FRenderer::FImpl& R, const UTextureRenderTarget2D& Object, FTextureGpu& Target)
{
    FPixelTransfer& T = *R.Transfer;
    // Only a half-float target (the bytes are made of what it stores), read since the capture
    // before this one.
    if (T.ReadTarget != &Object || R.CaptureSerial > T.ReadCapture + 2 || Target.InternalFormat != GL_RGBA16F) {
        glUniform1i(glGetUniformLocation(R.CompositeProgram, "u_Bytes"), 0);
        return false;
    }
    if (T.Made.SizeX != Target.SizeX || T.Made.SizeY != Target.SizeY) {
        T.GiveBack(std::exchange(T.Made, {}));
        T.Made = T.TakeSlot(Target.SizeX, Target.SizeY);
    }
    static constexpr GLenum Both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glNamedFramebufferTexture(Target.Framebuffer, GL_COLOR_ATTACHMENT1, T.Made.Texture, 0);
    glNamedFramebufferDrawBuffers(Target.Framebuffer, 2, Both);
    glUniform1fv(glGetUniformLocation(R.CompositeProgram, "u_Step"), 512, EncodeSteps().data());
    glUniform1i(glGetUniformLocation(R.CompositeProgram, "u_Bytes"), 1);
    return true;
}

void Engine::Render::DetachCaptureBytes(FRenderer::FImpl& R, const UTextureRenderTarget2D& Object, FTextureGpu& Target,
                                        bool bMade)
{
    if (!bMade) {
        return;
    }
    FPixelTransfer& T = *R.Transfer;
    static constexpr GLenum First = GL_COLOR_ATTACHMENT0;
    glNamedFramebufferDrawBuffers(Target.Framebuffer, 1, &First);
    glNamedFramebufferTexture(Target.Framebuffer, GL_COLOR_ATTACHMENT1, 0, 0);
    T.MadeTarget = &Object;
    T.MadeContents = Target.Contents;
}

bool Engine::Render::WritePixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::span<const uint8_t> Pixels,
                                 EPixelLayout Layout)
{
    FRenderer::FImpl* R = ActiveRenderer();
    FTextureGpu* Gpu = R ? R->EnsureTarget(Target) : nullptr;
    if (!Gpu || Pixels.size() != size_t(Gpu->SizeX) * size_t(Gpu->SizeY) * Engine::RenderTargets::BytesPerPixel(Layout)) {
        return false;
    }
    RunRenderCommands();
    const FUploadFormat Upload = UploadFormatOf(Layout);
    FPixelTransfer::FStaging& S = R->Transfer->Staging;
    if (!S.Texture || S.InternalFormat != Upload.InternalFormat || S.SizeX != Gpu->SizeX || S.SizeY != Gpu->SizeY) {
        glDeleteTextures(1, &S.Texture);
        glCreateTextures(GL_TEXTURE_2D, 1, &S.Texture);
        glTextureStorage2D(S.Texture, 1, Upload.InternalFormat, Gpu->SizeX, Gpu->SizeY);
        // Integer textures are only complete with nearest filtering.
        glTextureParameteri(S.Texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(S.Texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        S.InternalFormat = Upload.InternalFormat;
        S.SizeX = Gpu->SizeX;
        S.SizeY = Gpu->SizeY;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTextureSubImage2D(S.Texture, 0, 0, 0, S.SizeX, S.SizeY, Upload.Format, Upload.Type, Pixels.data());

    const GLuint P = R->PixelDecodeProgram;
    const bool bFloats = Upload.Mode == 2;
    glProgramUniform1i(P, glGetUniformLocation(P, "u_Mode"), Upload.Mode);
    glProgramUniform1i(P, glGetUniformLocation(P, "u_Bgra"), Layout == EPixelLayout::Bgra8Srgb ? 1 : 0);
    const bool bHalfTarget = Gpu->InternalFormat == GL_RGBA16F;
    glProgramUniform1i(P, glGetUniformLocation(P, "u_HalfTarget"), bHalfTarget ? 1 : 0);
    glProgramUniform1fv(P, glGetUniformLocation(P, "u_SrgbToLinear"), 256, SrgbDecodeTable(bHalfTarget).data());
    glProgramUniform1i(P, glGetUniformLocation(P, "u_Words"), 0);
    glProgramUniform1i(P, glGetUniformLocation(P, "u_Floats"), 1);
    glBindTextureUnit(bFloats ? 1 : 0, S.Texture);
    DrawPass(*R, P, Gpu->Framebuffer, Gpu->SizeX, Gpu->SizeY);
    glBindTextureUnit(bFloats ? 1 : 0, 0);
    ++Gpu->Contents;
    return glGetError() == GL_NO_ERROR;
}
