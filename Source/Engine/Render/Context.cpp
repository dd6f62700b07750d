/*
 * Makes one OpenGL 4.5 core context, behind an SDL window or on Mesa's surfaceless EGL display,
 * and tears it down again. Create() tries the window first unless offscreen was asked for or no
 * display is announced, then falls back to the surfaceless path. Both builders fill an FImpl and
 * leave its context current; on failure they return null with a message, and FImpl's destructor
 * undoes the steps already taken. The other methods pick SDL or EGL by whether a window exists.
 * Surfaceless contexts share one display through an unlocked count, so they must be made and
 * destroyed on one thread.
 */
#include "Engine/Render/Render.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"

#include <SDL2/SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace Engine::Render;

namespace {
int SurfacelessUsers = 0;   // contexts on the shared surfaceless display (context thread only)

// Terminating the last display unloads Mesa's driver, and with it the globals that hold what its
// start-up allocated, so a leak check at exit would take those for lost. Leak-checked builds keep
// the surfaceless display, and with it the driver, until the process ends.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool bKeepDriverLoaded = true;
#else
constexpr bool bKeepDriverLoaded = false;
#endif
} // namespace

// Only one of the two paths is filled in. Each handle starts at the null value the destructor
// tests, so a half-built object can be dropped at any step.
struct FRenderContext::FImpl {
    // Window path.
    SDL_Window* Window = nullptr;
    SDL_GLContext GlContext = nullptr;
    // Offscreen path.
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLContext EglContext = EGL_NO_CONTEXT;

    ~FImpl()
    {
        // The GL context goes before the window it was made for.
        if (GlContext) {
            SDL_GL_DeleteContext(GlContext);
        }
        if (Window) {
            SDL_DestroyWindow(Window);
            // A non-null Window means one SDL video initialisation is held; SDL counts them, so
            // this gives back just that one.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        if (Display != EGL_NO_DISPLAY) {
            // EGL puts off destroying a context that is still current, so it is released first.
            // Another context that is current stays so.
            if (eglGetCurrentContext() == EglContext) {
                eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            if (EglContext != EGL_NO_CONTEXT) {
                eglDestroyContext(Display, EglContext);
            }
            // Every context of the process shares the one surfaceless display: the last one
            // terminates it.
            if (--SurfacelessUsers == 0 && !bKeepDriverLoaded) {
                eglTerminate(Display);
            }
        }
    }
};

namespace {

// A variable set to an empty string counts as unset.
bool EnvSet(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value && *Value;
}

bool HasGl45()
{
    return epoxy_is_desktop_gl() && epoxy_gl_version() >= 45;
}

// The window's display is SDL's, which terminates it with the last window: in leak-checked builds
// the surfaceless display is initialised beside it, so the driver stays loaded there too.
void HoldDriverInLeakCheckedBuilds()
{
    if (bKeepDriverLoaded) {
        // The static runs the initialisation once per process. It is not counted in
        // SurfacelessUsers, as nothing terminates the display in these builds.
        static const bool bHeld = [] {
            const EGLDisplay Display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            return Display != EGL_NO_DISPLAY && eglInitialize(Display, nullptr, nullptr) == EGL_TRUE;
        }();
        (void)bHeld;
    }
}

std::unique_ptr<FRenderContext::FImpl> CreateWindowContext(const FRenderContextOptions& Options, std::string& Error)
{
    // EGL on X11 too: one GL binding API for the window and the offscreen context.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Error = std::string("no video: ") + SDL_GetError();
        return nullptr;
    }
    HoldDriverInLeakCheckedBuilds();
    auto Impl = std::make_unique<FRenderContext::FImpl>();
    // SDL reads these attributes when it creates the window and the context, so they are set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // Sizes below 64, zero and negative ones included, become 64.
    Impl->Window = SDL_CreateWindow(Options.WindowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(Options.WindowWidth, 64), std::max(Options.WindowHeight, 64),
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!Impl->Window) {
        Error = std::string("cannot open a window: ") + SDL_GetError();
        // Window is still null here, so the destructor will not give back the video subsystem; it
        // has to be done by hand. Later failures leave it to the destructor.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    Impl->GlContext = SDL_GL_CreateContext(Impl->Window);
    if (!Impl->GlContext) {
        Error = std::string("cannot make an OpenGL 4.5 core context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(Impl->Window, Impl->GlContext);
    // The swap interval applies to the current context, hence after SDL_GL_MakeCurrent. A refusal
    // is ignored.
    SDL_GL_SetSwapInterval(Options.bVSync ? 1 : 0);
    if (!HasGl45()) {
        Error = "the window's OpenGL is older than 4.5";
        return nullptr;
    }
    return Impl;
}

std::unique_ptr<FRenderContext::FImpl> CreateSurfacelessContext(std::string& Error)
{
    // Without a display this asks for the client extensions; null means EGL cannot list them and
    // is treated as unsupported.
    const char* ClientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!ClientExtensions || !std::strstr(ClientExtensions, "EGL_MESA_platform_surfaceless")
        || !std::strstr(ClientExtensions, "EGL_EXT_platform_base")) {
        Error = "EGL has no surfaceless platform (Mesa's EGL_MESA_platform_surfaceless)";
        return nullptr;
    }
    auto Impl = std::make_unique<FRenderContext::FImpl>();
    Impl->Display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint Major = 0, Minor = 0;
    if (Impl->Display == EGL_NO_DISPLAY || !eglInitialize(Impl->Display, &Major, &Minor)) {
        // Keeps the destructor from lowering a count that was not raised yet.
        Impl->Display = EGL_NO_DISPLAY;
        Error = Engine::Format("cannot initialise the surfaceless EGL display (0x%x)", unsigned(eglGetError()));
        return nullptr;
    }
    // Counted before the next step that can fail, because the destructor lowers the count whenever
    // Display is set.
    ++SurfacelessUsers;
    // EGL starts out bound to OpenGL ES, so this must precede eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        Error = "EGL offers no desktop OpenGL";
        return nullptr;
    }
    const EGLint ConfigAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig Config = nullptr;
    EGLint ConfigCount = 0;
    eglChooseConfig(Impl->Display, ConfigAttributes, &Config, 1, &ConfigCount);
    const EGLint ContextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    // With no matching config the context is requested without one.
    Impl->EglContext = eglCreateContext(Impl->Display, ConfigCount > 0 ? Config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                        ContextAttributes);
    if (Impl->EglContext == EGL_NO_CONTEXT) {
        Error = Engine::Format("cannot make an OpenGL 4.5 core context (0x%x)", unsigned(eglGetError()));
        return nullptr;
    }
    // No surface is bound, so drawing has to go to framebuffer objects.
    if (!eglMakeCurrent(Impl->Display, EGL_NO_SURFACE, EGL_NO_SURFACE, Impl->EglContext)) {
        Error = Engine::Format("cannot make the context current (0x%x)", unsigned(eglGetError()));
        return nullptr;
    }
    if (!HasGl45()) {
        Error = "the offscreen OpenGL is older than 4.5";
        return nullptr;
    }
    return Impl;
}

} // namespace

// Looks only at the environment; the display may still refuse a connection, which Create() handles
// by falling back.
bool Engine::Render::HasDisplay()
{
    return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

FRenderContext::FRenderContext(std::unique_ptr<FImpl> InImpl) : Impl(std::move(InImpl)) {}
// Defined here because unique_ptr needs the complete FImpl to delete it.
FRenderContext::~FRenderContext() = default;

std::unique_ptr<FRenderContext> FRenderContext::Create(const FRenderContextOptions& Options, std::string& Error)
{
    Error.clear();
    std::unique_ptr<FImpl> Impl;
    std::string WindowError;
    if (!Options.bOffscreen && HasDisplay()) {
        Impl = CreateWindowContext(Options, WindowError);
        if (!Impl) {
            ENGINE_LOG(LogTemp, Warning, "No window (%s); rendering offscreen", WindowError.c_str());
        }
    }
    if (!Impl) {
        Impl = CreateSurfacelessContext(Error);
        // When both paths fail the message carries both reasons, window first. If the fallback
        // works, Error stays empty and the window's reason is only logged.
        if (!Impl && !WindowError.empty()) {
            Error = WindowError + "; " + Error;
        }
    }
    if (!Impl) {
        Error = "No OpenGL 4.5 context: " + Error;
        return nullptr;
    }
    auto Context = std::unique_ptr<FRenderContext>(new FRenderContext(std::move(Impl)));
    ENGINE_LOG(LogTemp, Log, "OpenGL %s on %s (%s)", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
               Context->GetRendererName().c_str(), Context->IsOffscreen() ? "offscreen" : "window");
    return Context;
}

bool FRenderContext::IsOffscreen() const
{
    return Impl->Window == nullptr;
}

SDL_Window* FRenderContext::GetWindow() const
{
    return Impl->Window;
}

// In pixels, which on a high-DPI display can exceed the window's size; 0 x 0 when offscreen.
void FRenderContext::GetDrawableSize(int32_t& Width, int32_t& Height) const
{
    Width = Height = 0;
    if (Impl->Window) {
        SDL_GL_GetDrawableSize(Impl->Window, &Width, &Height);
    }
}

void FRenderContext::MakeCurrent()
{
    if (Impl->Window) {
        SDL_GL_MakeCurrent(Impl->Window, Impl->GlContext);
    } else {
        eglMakeCurrent(Impl->Display, EGL_NO_SURFACE, EGL_NO_SURFACE, Impl->EglContext);
    }
}

// Does nothing offscreen, where there is no back buffer to swap.
void FRenderContext::Present()
{
    if (Impl->Window) {
        SDL_GL_SwapWindow(Impl->Window);
    }
}

// Asks whichever context is current on this thread, not necessarily this one; empty when GL
// returns null.
std::string FRenderContext::GetRendererName() const
{
    const auto* Name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return Name ? Name : "";
}

