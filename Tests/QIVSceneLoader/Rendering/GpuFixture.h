// The real renderer for the system's few picture tests, on the renderer tests' offscreen context.
#pragma once

#include "Engine/Math/Color.h"
#include "Engine/Scene/Objects.h"

#include <memory>
#include <string>

namespace QivTest {

// Makes the context and renderer on first use and installs the renderer (again), so captures
// and read-backs go through it; false with the reason when no context can be made.
bool InstallGpu(std::string& Error);
// Fills a render target with a colour on the GPU.
bool FillRenderTarget(const std::shared_ptr<UTextureRenderTarget2D>& Target, const FLinearColor& Color);

} // namespace QivTest

#define REQUIRE_QIV_GPU()                                  \
    do {                                                   \
        std::string GpuError;                              \
        ASSERT_TRUE(QivTest::InstallGpu(GpuError)) << GpuError; \
    } while (false)
