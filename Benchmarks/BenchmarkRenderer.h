// The offscreen context and installed renderer a render benchmark draws with.
#pragma once

#include "Engine/Render/Render.h"

#include <cstdio>
#include <memory>
#include <string>

struct FBenchRenderer {
    std::unique_ptr<FRenderContext> Context;
    std::unique_ptr<FRenderer> Renderer;

    // Makes both with the shaders of ShaderDir; false, with the reason printed, when it cannot.
    bool Create(const char* ShaderDir)
    {
        FRenderContextOptions Options;
        Options.bOffscreen = true;
        std::string Error;
        Context = FRenderContext::Create(Options, Error);
        Renderer = Context ? FRenderer::Create(Error, ShaderDir) : nullptr;
        if (!Renderer) {
            std::fprintf(stderr, "no renderer: %s\n", Error.c_str());
            return false;
        }
        Renderer->Install();
        return true;
    }
};
