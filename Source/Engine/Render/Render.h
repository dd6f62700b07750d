// Engine/Render: the OpenGL 4.5 renderer of the Engine/Scene objects, and the window.
//
// - FRenderContext makes the GL context: an SDL2 window when there is a display and offscreen
//   was not asked, otherwise an EGL surfaceless context (Mesa; llvmpipe without a GPU).
// - FRenderer draws scene captures (USceneCaptureComponent2D::CaptureScene, once installed) as
//   a forward HDR renderer: one instanced draw per mesh component, meshes uploaded once,
//   instance data uploaded when the component changed, materials as GLSL programs described by
//   Content/Shaders/Materials.json (LoadMaterialLibrary), point/spot/directional lights,
//   translucency sorted back to front, then exposure, bloom, tone curve and the alpha matte.
// - Outdoors: a visible sky atmosphere draws an opaque sky that follows the atmosphere sun
//   lights (index 0 the sun, 1 and up the moon) times its luminance factor; a visible height
//   fog veils the opaque geometry and the sky by distance; a visible cloud layer with a material
//   (Cloud_GlobalCoverage, Cloud_GlobalDensity) adds clouds to the sky. Each needs the capture's
//   show flag: Atmosphere, Fog (VolumetricFog for the near fog), Cloud.
// - A material may name a parameter collection: its program's uniforms that the material does
//   not declare take the collection's values. A mesh component without a material uses the
//   mesh's own first one.
// - Pictures live on the GPU top row first (row 0 is the top of the picture), so read-backs and
//   PNG files need no flip. 8-bit targets store linear values (no sRGB decode on read-back).
//   A texture or target larger than 8192 (or the GL limit) a side is refused with a warning.
// - Alpha: the background is 0, opaque geometry 1, translucency its opacity; the matte of the
//   capture's post-process blendables then decides the output alpha (see ECaptureAlphaMatte).
// - Every GL call happens on the thread that owns the context (the game thread).
#pragma once

#include "Engine/Math/Color.h"
#include "Engine/Scene/Components.h"
#include "Engine/Scene/Objects.h"
#include "Engine/Scene/RenderTargetAccess.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct SDL_Window;

// ---- Context ---------------------------------------------------------------------------------

struct FRenderContextOptions {
    bool bOffscreen = false;          // never open a window (EGL surfaceless)
    int32_t WindowWidth = 1280;
    int32_t WindowHeight = 720;
    std::string WindowTitle = "Engine";
    bool bVSync = false;
};

class FRenderContext {
public:
    // A current GL 4.5 core context; none with a reason in Error when none can be made.
    static std::unique_ptr<FRenderContext> Create(const FRenderContextOptions& Options, std::string& Error);
    ~FRenderContext();
    FRenderContext(const FRenderContext&) = delete;
    FRenderContext& operator=(const FRenderContext&) = delete;

    bool IsOffscreen() const;
    SDL_Window* GetWindow() const;                       // none offscreen
    void GetDrawableSize(int32_t& Width, int32_t& Height) const;   // 0 x 0 offscreen
    void MakeCurrent();
    void Present();                                      // swaps the window; nothing offscreen
    std::string GetRendererName() const;                 // GL_RENDERER, e.g. "llvmpipe (...)"

    struct FImpl;

private:
    explicit FRenderContext(std::unique_ptr<FImpl> InImpl);
    std::unique_ptr<FImpl> Impl;
};

// ---- Materials ---------------------------------------------------------------------------------

// Volume materials are not drawn on meshes: their scalars shape a volume effect (a cloud layer).
enum class EMaterialDomain : uint8_t { Surface, PostProcess, Volume };
enum class EBlendMode : uint8_t { Opaque, Translucent };

// How a post-process material sets the output alpha (applied in blendable order, by weight):
// None keeps the scene alpha (background 0, geometry its coverage); Extract takes the picture's
// brightness (max of R, G, B, clamped to 0..1); ExtractInverted is 1 minus that; Fix keeps the
// coverage and adds the glow around it (max of coverage and brightness); Opaque is 1.
enum class ECaptureAlphaMatte : uint8_t { None, Extract, ExtractInverted, Fix, Opaque };

// A material asset backed by a GLSL program: its parameters (uniforms of the same name) with
// their default values.
class UShaderMaterial : public UMaterial {
public:
    struct FDesc {
        std::string Program;                   // name of the program in the material library
        EMaterialDomain Domain = EMaterialDomain::Surface;
        ECaptureAlphaMatte AlphaMatte = ECaptureAlphaMatte::None;    // post-process materials only
        Engine::TCaseMap<float> Scalars;
        Engine::TCaseMap<FLinearColor> Vectors;
        std::vector<std::string> Textures;
        // A parameter collection whose values fill the program's uniforms of the same name
        // that the material itself does not declare (content path; empty for none).
        std::string Collection;
    };
    UShaderMaterial(std::string Path, FDesc InDesc);
    const FDesc& GetDesc() const { return Desc; }

private:
    FDesc Desc;
};

// ---- Renderer ----------------------------------------------------------------------------------

// Switches of the renderer for every capture (command-line switches set them).
struct FRenderSettings {
    bool bBloom = true;            // off: no bloom pass
    bool bPostProcessing = true;   // off: no exposure, bloom or tone curve (scene colour as is)
};

// Counters of the last capture (for tests and benchmarks).
struct FRenderStats {
    int32_t DrawCalls = 0;
    int32_t InstancesDrawn = 0;
    int32_t MeshUploads = 0;         // meshes uploaded during the capture
    int32_t InstanceUploads = 0;     // components whose instance data was uploaded
    int32_t TextureUploads = 0;
    int32_t LightsUsed = 0;
    bool bSharedBytes = false;       // the composite also made the bytes of the picture for a read
};

class FRenderer {
public:
    // Needs a current context; compiles the programs of the material library found in
    // ShaderDir (ContentDir()/Shaders when empty). None with a message on failure.
    static std::unique_ptr<FRenderer> Create(std::string& Error, const std::filesystem::path& ShaderDir = {});
    ~FRenderer();
    FRenderer(const FRenderer&) = delete;
    FRenderer& operator=(const FRenderer&) = delete;

    // Makes this the process's renderer: scene captures render through it, the free functions
    // below and Engine::RenderTargets reach it. The destructor uninstalls it.
    void Install();

    // Renders the capture's primitives (its show-only list, or every actor of its owner's world)
    // from its world transform into its TextureTarget. False when there is no target.
    bool RenderCapture(USceneCaptureComponent2D& Capture);

    FRenderSettings Settings;
    const FRenderStats& GetLastStats() const;

    struct FImpl;

private:
    FRenderer();
    std::unique_ptr<FImpl> Impl;
};

namespace Engine::Render {

// True when a display server is reachable ($DISPLAY or $WAYLAND_DISPLAY set).
bool HasDisplay();

// Reads a material library (Materials.json: "Programs" and "Materials") and registers every
// material under its content path in Engine::Assets. No GL needed. False with a message when the
// file cannot be read or parsed; a bad entry is skipped with a warning.
bool LoadMaterialLibrary(const std::filesystem::path& File, std::string& Error);
// The library of the content folder (ContentDir()/Shaders/Materials.json), loaded once.
bool LoadDefaultMaterialLibrary(std::string& Error);

// ---- Render resources (through the installed renderer; false or 0 without one) ----------------

// Creates or resizes the target's GPU storage; with bClear fills it with its ClearColor.
bool UpdateResourceImmediate(const std::shared_ptr<UTextureRenderTarget2D>& Target, bool bClear);
// Whether the target has GPU storage of its current size and format.
bool HasRenderResource(const UTextureRenderTarget2D& Target);
// Fills the target with a colour (its ClearColor when none is given).
bool ClearRenderTarget(const std::shared_ptr<UTextureRenderTarget2D>& Target, const FLinearColor* Color = nullptr);

// All pixels as linear colour, row by row from the top (Width x Height entries).
bool ReadLinearPixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::vector<FLinearColor>& Out);
// All pixels as 8-bit sRGB RGBA (alpha linear, or 255 with bOpaque), ready for a PNG file.
bool ReadSrgb8Pixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::vector<uint8_t>& Out,
                     bool bOpaque = false);
// One pixel at normalised coordinates (0, 0 the top left corner; clamped to the picture).
bool ReadLinearPixel(const std::shared_ptr<UTextureRenderTarget2D>& Target, float U, float V, FLinearColor& Out);

// Replaces all pixels of the target with 8-bit values (Width x Height x 4 bytes, rows from the
// top, R G B A or with bBgra B G R A), stored as value / 255 without a colour curve.
bool WritePixels8(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::span<const uint8_t> Pixels,
                  bool bBgra = false);

// Replaces all pixels of the target with linear colour (Width x Height entries, rows from the
// top), stored as given within the target's format.
bool WriteLinearPixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::span<const FLinearColor> Pixels);

// Converted reads and writes for code outside the renderer (Engine::RenderTargets): a read
// encodes the target as 8-bit sRGB bytes on the GPU and fences them, so nothing waits until the
// caller takes them; a write uploads the pixels as they are and decodes them into the target on
// the GPU. None or false without a renderer or a target it can hold.
std::unique_ptr<Engine::RenderTargets::FPixelRead> StartSrgb8Read(const std::shared_ptr<UTextureRenderTarget2D>& Target);
bool WritePixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::span<const uint8_t> Pixels,
                 Engine::RenderTargets::EPixelLayout Layout);

// A GL program linked from vertex and fragment source (for engine modules that draw with GL
// themselves); 0 with a message naming Name on failure. Needs a current context.
uint32_t CompileProgram(const std::string& VertexSource, const std::string& FragmentSource, const std::string& Name,
                        std::string& Error);

// The GL texture name of a texture or render target (uploading a UTexture2D's pixels when they
// changed), for the UI and texture sharing; 0 when there is none.
uint32_t GetNativeTexture(const std::shared_ptr<UTexture>& Texture);

// ---- The window ------------------------------------------------------------------------------

// Where a picture of PictureW x PictureH lands in a window of WindowW x WindowH: as large as fits
// with its aspect kept, centred (bars left and right, or above and below). Empty for empty sizes.
struct FWindowRect {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
};
FWindowRect FitPicture(int32_t PictureW, int32_t PictureH, int32_t WindowW, int32_t WindowH);

// Fills the window's back buffer (Width x Height) with black and draws the picture's colour into
// FitPicture's rectangle. Without a picture that can be drawn only the black remains; false
// without a renderer.
bool DrawPictureInWindow(const std::shared_ptr<UTexture>& Picture, int32_t Width, int32_t Height);

// Render commands: a FIFO from any thread, run on the render thread (the game thread here) at the
// start of every capture and once a frame by the frame loop (RunRenderCommands); commands they
// queue run in the same drain. FlushRenderingCommands runs everything queued now and waits for GL.
void EnqueueRenderCommand(std::function<void()> Command);
void RunRenderCommands();
void FlushRenderingCommands();

// Work that waits for the GPU (a read's fence) is finished as soon as the GPU is done with it:
// in the time the frame loop would otherwise sleep (FinishGpuWork until the next frame is due),
// and by FlushRenderingCommands. A task is given the longest it may wait and says whether it is
// done; one that is not stays queued.
void EnqueueGpuWork(std::function<bool(uint32_t WaitMs)> Task);
void FinishGpuWork(std::chrono::steady_clock::time_point Deadline);

} // namespace Engine::Render
