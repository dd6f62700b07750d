// The picture shown in the window.
#include "Engine/Render/RendererPrivate.h"

#include <algorithm>
#include <cmath>

using namespace Engine::Render;

// Scales by the smaller of the two ratios, so the whole picture fits and keeps its shape, then
// centres it. A 200 x 100 picture in an 800 x 600 window has ratios 4 and 6: it becomes 800 x 400
// at X 0, Y 100.
FWindowRect Engine::Render::FitPicture(int32_t PictureW, int32_t PictureH, int32_t WindowW, int32_t WindowH)
{
    if (PictureW < 1 || PictureH < 1 || WindowW < 1 || WindowH < 1) {
        return {};
    }
    // Rounded in double; both results stay within the window's int sizes.
    const double Scale = std::min(double(WindowW) / PictureW, double(WindowH) / PictureH);
    FWindowRect Rect;
    // A very flat picture may round to 0: 1000 x 1 in 100 x 100 gives height floor(0.6), which the
    // clamp raises to 1.
    Rect.Width = std::clamp(int32_t(std::floor(PictureW * Scale + 0.5)), 1, WindowW);
    Rect.Height = std::clamp(int32_t(std::floor(PictureH * Scale + 0.5)), 1, WindowH);
    Rect.X = (WindowW - Rect.Width) / 2;
    Rect.Y = (WindowH - Rect.Height) / 2;
    return Rect;
}

bool Engine::Render::DrawPictureInWindow(const std::shared_ptr<UTexture>& Picture, int32_t Width, int32_t Height)
{
    FRenderer::FImpl* R = ActiveRenderer();
    if (!R) {
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, std::max(Width, 0), std::max(Height, 0));
    // The scissor and the write masks also limit glClear, so they are reset before it.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const FTextureGpu* Gpu = R->EnsureTexture(Picture);
    const FWindowRect Rect = Gpu ? FitPicture(Gpu->SizeX, Gpu->SizeY, Width, Height) : FWindowRect{};
    // With nothing to draw the window stays black, which still counts as success.
    if (Rect.Width < 1 || Rect.Height < 1) {
        return true;
    }
    glViewport(Rect.X, Rect.Y, Rect.Width, Rect.Height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(R->WindowProgram);
    glBindVertexArray(R->EmptyVao);
    glBindTextureUnit(0, Gpu->Texture);
    glBindSampler(0, R->LinearClamp);
    glUniform1i(glGetUniformLocation(R->WindowProgram, "u_Picture"), 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // A bound sampler overrides the texture's own settings, so unit 0 is released for later draws.
    glBindSampler(0, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    return true;
}
