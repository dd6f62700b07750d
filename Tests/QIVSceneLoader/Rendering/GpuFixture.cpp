/*
 * Makes the renderer tests' GPU context current and installs its renderer, and fills a render
 * target by creating its resource before clearing it to the colour.
 */
#include "GpuFixture.h"

#include "../Engine/Render/RenderFixture.h"

namespace QivTest {

bool InstallGpu(std::string& Error)
{
    RenderTest::FGpu& Gpu = RenderTest::Gpu();
    if (!Gpu.Renderer) {
        Error = Gpu.Error;
        return false;
    }
    Gpu.Context->MakeCurrent();
    Gpu.Renderer->Install();   // again: other tests replace the capture handler
    return true;
}

bool FillRenderTarget(const std::shared_ptr<UTextureRenderTarget2D>& Target, const FLinearColor& Color)
{
    // A failed first step skips the clear.
    return Engine::Render::UpdateResourceImmediate(Target, false) && Engine::Render::ClearRenderTarget(Target, &Color);
}

} // namespace QivTest
