// Render targets: sizes, formats, clearing and read-back; the context; the command queue.
#include "RenderFixture.h"

#include "Engine/Core/Log.h"
#include "Engine/Scene/RenderTargetAccess.h"

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Engine::Render;
using RenderTest::FScene;

// W and H start at -1, so the zeros checked below must have been written by the call: without a
// window there is no drawable size to report.
TEST(RenderContext, OffscreenContextIsGl45WithoutWindow)
{
    REQUIRE_GPU();
    const FRenderContext& Context = *RenderTest::Gpu().Context;
    EXPECT_TRUE(Context.IsOffscreen());
    EXPECT_EQ(Context.GetWindow(), nullptr);
    int32_t W = -1, H = -1;
    Context.GetDrawableSize(W, H);
    EXPECT_EQ(W, 0);
    EXPECT_EQ(H, 0);
    EXPECT_FALSE(Context.GetRendererName().empty());
}

namespace {

// A private X server for one test: started with -displayfd, stopped by its pid.
class FXvfb {
public:
    // The constructor forks a child that becomes the server. The server picks a free display
    // number itself and writes it to the pipe, and the parent turns that into a DISPLAY value. On
    // failure Display stays empty, which the caller has to check.
    FXvfb()
    {
        int Pipe[2];
        if (pipe(Pipe) != 0) {
            return;
        }
        Pid = fork();
        if (Pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);   // never outlive a crashed test
            close(Pipe[0]);
            // The child's write end stays open across exec because pipe() sets no close-on-exec
            // flag, so its number can be passed on the command line.
            const std::string Fd = std::to_string(Pipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
            // Reached only when exec fails. _exit leaves out the exit handlers and buffered output
            // that the fork copied from the test process.
            _exit(127);
        }
        // The parent must drop its own write end. Then a child that dies closes the last one, poll
        // wakes at once and read returns 0, instead of the full 10 seconds being waited out.
        close(Pipe[1]);
        pollfd Wait{Pipe[0], POLLIN, 0};
        // Zero-filled and read with one byte to spare, so the text is terminated for strcspn
        // whatever arrives.
        char Text[16] = {};
        if (Pid > 0 && poll(&Wait, 1, 10000) == 1 && read(Pipe[0], Text, sizeof(Text) - 1) > 0) {
            // The server ends the number with a newline: "7\n" becomes ":7".
            Display = ":" + std::string(Text, std::strcspn(Text, "\n"));
        }
        close(Pipe[0]);
    }
    ~FXvfb()
    {
        // The guard matters: with Pid still at -1, kill would signal every process this user may
        // signal. waitpid then reaps the server, so no zombie stays behind.
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
    std::string Display;   // empty when no server started

private:
    pid_t Pid = -1;
};

} // namespace

TEST(RenderContext, WindowWithADisplayAndOffscreenWhenAsked)
{
    REQUIRE_GPU();
    FXvfb Server;
    if (Server.Display.empty()) {
        GTEST_SKIP() << "Xvfb could not be started";
    }
    // Set before the first Create, which has to find this server. The inner scope destroys both
    // contexts while the server is still running.
    setenv("DISPLAY", Server.Display.c_str(), 1);
    {
        FRenderContextOptions Options;
        Options.WindowWidth = 320;
        Options.WindowHeight = 240;
        std::string Error;
        auto Window = FRenderContext::Create(Options, Error);
        ASSERT_TRUE(Window) << Error;
        EXPECT_FALSE(Window->IsOffscreen());
        EXPECT_NE(Window->GetWindow(), nullptr);
        int32_t W = 0, H = 0;
        Window->GetDrawableSize(W, H);
        EXPECT_EQ(W, 320);
        EXPECT_EQ(H, 240);
        Window->Present();

        // DISPLAY is still set and the other options are unchanged, so the flag alone decides
        // between a window and offscreen.
        Options.bOffscreen = true;
        auto Offscreen = FRenderContext::Create(Options, Error);
        ASSERT_TRUE(Offscreen) << Error;
        EXPECT_TRUE(Offscreen->IsOffscreen());
    }
    unsetenv("DISPLAY");
    // The shared context has to be current again before the scene is drawn, since other contexts
    // were created and destroyed on this thread.
    RenderTest::Gpu().Context->MakeCurrent();
    FScene Scene;
    EXPECT_TRUE(Scene.Render());
}

// Run by the test below in a process of its own whose GL drivers cannot be found.
TEST(RenderContextChild, DISABLED_NoDriverGivesAClearError)
{
    FRenderContextOptions Options;
    Options.bOffscreen = true;
    std::string Error;
    EXPECT_EQ(FRenderContext::Create(Options, Error), nullptr);
    EXPECT_NE(Error.find("No OpenGL 4.5 context"), std::string::npos) << Error;
}

// Runs this same binary again through /proc/self/exe, filtered to the disabled test above. A
// process of its own is needed because the driver path must be in the environment from the start.
// The verdict comes back as the exit code.
TEST(RenderContext, NoContextGivesAClearError)
{
    const char* Argv[] = {"EngineRenderTests", "--gtest_filter=RenderContextChild.*", "--gtest_also_run_disabled_tests",
                          nullptr};
    // This list replaces the parent's environment instead of adding to it, so a DISPLAY set here
    // does not reach the child.
    std::vector<std::string> Environment = {"LIBGL_DRIVERS_PATH=/nonexistent", "HOME=" + QivTest::SandboxRoot().string()};
    // Holds pointers into the strings of Environment, so that vector must stay unchanged and alive
    // until the spawn. Like Argv, the array has to end with a null pointer.
    std::vector<char*> Envp;
    for (std::string& Line : Environment) {
        Envp.push_back(Line.data());
    }
    Envp.push_back(nullptr);
    pid_t Child = -1;
    ASSERT_EQ(posix_spawn(&Child, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(Argv), Envp.data()), 0);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a child
    // killed by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "child status " << Status;
}

// Create only describes a target. The GPU storage appears with UpdateResourceImmediate, which here
// also fills it with ClearColor, and both read-back calls must then return that colour.
TEST(RenderTarget, SizesAndFormatsClearAndReadBack)
{
    REQUIRE_GPU();
    struct FCase {
        int32_t W, H;
        ETextureRenderTargetFormat Format;
        FLinearColor Clear;
        // The half-float rows use colours such as 0.25 and 2.5 that the format holds exactly,
        // hence 0. Eight bits round to the nearest step, so the error is at most half of 1/255.
        float Tolerance;
        bool bReadAll;   // the big ones are sampled at their corners only
    } const Cases[] = {
        {4096, 2048, ETextureRenderTargetFormat::RTF_RGBA16f, {0.25f, 0.5f, 0.75f, 0.5f}, 0.f, false},
        {3840, 2160, ETextureRenderTargetFormat::RTF_RGBA16f, {2.5f, 0.f, 1.f, 1.f}, 0.f, false},
        {320, 180, ETextureRenderTargetFormat::RTF_RGBA16f, {0.f, 0.f, 0.f, 0.f}, 0.f, true},
        {1920, 1080, ETextureRenderTargetFormat::RTF_RGBA8, {0.2f, 0.4f, 0.6f, 0.8f}, 0.5f / 255.f, true},
        {64, 64, ETextureRenderTargetFormat::RTF_RGBA8, {3.f, -1.f, 0.5f, 1.f}, 0.5f / 255.f, true},
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.W << "x" << C.H);
        auto Target = UTextureRenderTarget2D::Create(C.W, C.H, C.Format);
        Target->ClearColor = C.Clear;
        EXPECT_FALSE(HasRenderResource(*Target));
        ASSERT_TRUE(UpdateResourceImmediate(Target, true));
        EXPECT_TRUE(HasRenderResource(*Target));
        // An 8-bit target holds 0..1.
        const FLinearColor Expected = C.Format == ETextureRenderTargetFormat::RTF_RGBA8 ? C.Clear.GetClamped() : C.Clear;
        // At four floats a pixel, 4096 x 2048 would read back as 128 MiB, so the large targets
        // skip the full read.
        if (C.bReadAll) {
            std::vector<FLinearColor> Pixels;
            ASSERT_TRUE(ReadLinearPixels(Target, Pixels));
            ASSERT_EQ(Pixels.size(), size_t(C.W) * size_t(C.H));
            EXPECT_TRUE(Pixels.front().Equals(Expected, C.Tolerance + 1e-6f));
            EXPECT_TRUE(Pixels.back().Equals(Expected, C.Tolerance + 1e-6f));
        }
        // U and V are fractions of the size. 0.9999 still falls inside the last pixel: 4096 x
        // 0.9999 is 4095.6, which is column 4095.
        for (auto [U, V] : {std::pair{0.f, 0.f}, {0.9999f, 0.9999f}, {0.5f, 0.5f}}) {
            FLinearColor P;
            ASSERT_TRUE(ReadLinearPixel(Target, U, V, P));
            EXPECT_TRUE(P.Equals(Expected, C.Tolerance + 1e-6f)) << P.R << " " << P.G << " " << P.B << " " << P.A;
        }
    }
}

TEST(RenderTarget, ResizeMakesNewStorageAndClearColorAppliesOnRequest)
{
    REQUIRE_GPU();
    auto Target = UTextureRenderTarget2D::Create(128, 64);
    ASSERT_TRUE(UpdateResourceImmediate(Target, true));
    Target->ResizeTarget(256, 32);
    // Resizing drops the old storage at once; the read below makes the new one on demand.
    EXPECT_FALSE(HasRenderResource(*Target));
    std::vector<FLinearColor> Pixels;
    ASSERT_TRUE(ReadLinearPixels(Target, Pixels));
    EXPECT_EQ(Pixels.size(), size_t(256 * 32));

    const FLinearColor Red(1, 0, 0, 1);
    // The colour passed in is used for this clear instead of the target's own ClearColor.
    ASSERT_TRUE(ClearRenderTarget(Target, &Red));
    FLinearColor P;
    ASSERT_TRUE(ReadLinearPixel(Target, 0.3f, 0.3f, P));
    EXPECT_EQ(P, Red);
}

TEST(RenderTarget, EightBitPixelsWriteInEitherOrderAndMustFit)
{
    REQUIRE_GPU();
    auto Target = UTextureRenderTarget2D::Create(2, 1);
    // Two pixels of four bytes. 51 / 255 is 0.2 and 102 / 255 is 0.4, the values expected below.
    const std::vector<uint8_t> Pixels = {255, 0, 51, 255, 0, 102, 0, 0};
    ASSERT_TRUE(WritePixels8(Target, Pixels));
    std::vector<FLinearColor> Read;
    ASSERT_TRUE(ReadLinearPixels(Target, Read));
    EXPECT_TRUE(Read[0].Equals(FLinearColor(1, 0, 0.2f, 1), 1e-3f));
    EXPECT_TRUE(Read[1].Equals(FLinearColor(0, 0.4f, 0, 0), 1e-3f));
    // The last argument swaps red and blue: the bytes 255, 0, 51 now mean blue 1, green 0, red
    // 0.2.
    ASSERT_TRUE(WritePixels8(Target, Pixels, true));
    ASSERT_TRUE(ReadLinearPixels(Target, Read));
    EXPECT_TRUE(Read[0].Equals(FLinearColor(0.2f, 0, 1, 1), 1e-3f));

    EXPECT_FALSE(WritePixels8(Target, std::span(Pixels).first(4)));   // one pixel short
    EXPECT_FALSE(WritePixels8(nullptr, Pixels));
}

// Code outside the renderer (texture sharing, grabs) reaches targets through Engine::RenderTargets.
TEST(RenderTarget, SharedAccessWritesAndReadsLinearPixelsWhileARendererIsInstalled)
{
    REQUIRE_GPU();
    namespace RT = Engine::RenderTargets;
    // Dark tones, over-bright values and alpha; a half float keeps them to its precision,
    // 8 bits clamp and round to 1/255.
    const std::vector<FLinearColor> Pixels = {
        {0.001f, 0.01f, 0.05f, 1.f}, {2.5f, 0.f, 1.f, 0.25f}, {0.5f, 0.75f, 0.125f, 0.f},
        {-0.5f, 1.5f, 0.3f, 1.f},    {0.2f, 0.4f, 0.6f, 0.8f}, {0.f, 0.f, 0.f, 0.f},
    };
    struct FCase {
        ETextureRenderTargetFormat Format;
        // A half float has 10 mantissa bits, so its error scales with the value: 2.5 may be off by
        // about 0.0024. Eight-bit steps are equally wide everywhere, so that row has only an
        // absolute tolerance.
        float RelTolerance, AbsTolerance;
        bool bClamped;
    } const Cases[] = {
        {ETextureRenderTargetFormat::RTF_RGBA16f, 1.f / 1024.f, 1e-6f, false},
        {ETextureRenderTargetFormat::RTF_RGBA8, 0.f, 0.5f / 255.f + 1e-6f, true},
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(int(C.Format));
        auto Target = UTextureRenderTarget2D::Create(3, 2, C.Format);
        ASSERT_TRUE(RT::HasRenderResource(Target));
        EXPECT_TRUE(HasRenderResource(*Target));   // made on first use
        ASSERT_TRUE(RT::WriteLinearPixels(Target, Pixels));
        std::vector<FLinearColor> Read;
        ASSERT_TRUE(RT::ReadLinearPixels(Target, Read));
        ASSERT_EQ(Read.size(), Pixels.size());
        for (size_t I = 0; I < Pixels.size(); ++I) {
            // Clamping turns the -0.5 and 1.5 of the fourth pixel into 0 and 1 for the 8-bit
            // target.
            const FLinearColor Want = C.bClamped ? Pixels[I].GetClamped() : Pixels[I];
            for (auto [Got, Expected] : {std::pair{Read[I].R, Want.R}, {Read[I].G, Want.G}, {Read[I].B, Want.B},
                                         {Read[I].A, Want.A}}) {
                EXPECT_NEAR(Got, Expected, C.AbsTolerance + C.RelTolerance * std::fabs(Expected)) << "pixel " << I;
            }
        }
        // Only a whole picture is taken.
        EXPECT_FALSE(RT::WriteLinearPixels(Target, std::span(Pixels).first(5)));
        // The renderer's own function has the same rule as the shared access: five colours for six
        // pixels are refused.
        EXPECT_FALSE(WriteLinearPixels(Target, std::span(Pixels).first(5)));
        EXPECT_FALSE(RT::WriteLinearPixels(nullptr, Pixels));
    }

    // A renderer that goes away takes its access with it; the next one brings it back.
    {
        std::string Error;
        // Installing a second renderer takes over from the shared one. When it is destroyed at the
        // end of this scope, no renderer is installed, and the calls below must return false.
        auto Other = FRenderer::Create(Error);
        ASSERT_TRUE(Other) << Error;
        Other->Install();
    }
    auto Target = UTextureRenderTarget2D::Create(3, 2);
    EXPECT_FALSE(RT::HasRenderResource(Target));
    EXPECT_FALSE(RT::WriteLinearPixels(Target, Pixels));
    // The shared renderer has to be installed again before this test ends, because other tests
    // draw with it.
    RenderTest::Gpu().Renderer->Install();
    EXPECT_TRUE(RT::WriteLinearPixels(Target, Pixels));
}

TEST(RenderTarget, OversizedTargetsAreRefusedWithAWarning)
{
    REQUIRE_GPU();
    // Created before the first attempt, so that the single warning counted below is seen whichever
    // call triggers it.
    Engine::FLogCapture Log;
    auto Huge = UTextureRenderTarget2D::Create(100000, 64, ETextureRenderTargetFormat::RTF_RGBA16f, "Huge");
    // The size is accepted on creation and refused only when storage is needed. Update, read and
    // capture each fail on their own, yet share one warning.
    EXPECT_FALSE(UpdateResourceImmediate(Huge, true));
    EXPECT_FALSE(HasRenderResource(*Huge));
    std::vector<FLinearColor> Pixels;
    EXPECT_FALSE(ReadLinearPixels(Huge, Pixels));
    FScene Scene;
    Scene.Capture->TextureTarget = Huge;
    EXPECT_FALSE(Scene.Capture->CaptureScene());
    EXPECT_EQ(Log.Count("Huge of 100000 x 64 is larger"), 1u);   // once, not every frame
    // Shrunk to a sane size it works.
    Huge->ResizeTarget(4096, 2048);
    EXPECT_TRUE(Scene.Capture->CaptureScene());
}

TEST(RenderTarget, Srgb8ReadBackEncodesColourButNotAlpha)
{
    REQUIRE_GPU();
    auto Target = UTextureRenderTarget2D::Create(8, 4);
    const FLinearColor Clear(0.5f, 0.0f, 1.0f, 0.5f);
    // 0.5 is exact in the target's format, so the bytes below depend on the encoding alone.
    ASSERT_TRUE(ClearRenderTarget(Target, &Clear));
    std::vector<uint8_t> Bytes;
    ASSERT_TRUE(ReadSrgb8Pixels(Target, Bytes));
    ASSERT_EQ(Bytes.size(), size_t(8 * 4 * 4));
    // The curve takes 0.5 to about 0.7354, and times 255.999 that is 188.26, floored to 188. The
    // factor stays below 256 so that 1.0 gives 255 and does not overflow the byte.
    EXPECT_EQ(Bytes[0], 188);   // linear 0.5 through the sRGB curve
    EXPECT_EQ(Bytes[1], 0);
    EXPECT_EQ(Bytes[2], 255);
    EXPECT_EQ(Bytes[3], 127);   // alpha stays linear: 0.5 x 255.999, floored
    // The last argument makes the picture opaque: alpha is written as 255 whatever the target
    // holds.
    ASSERT_TRUE(ReadSrgb8Pixels(Target, Bytes, true));
    EXPECT_EQ(Bytes[3], 255);
}

TEST(RenderTarget, NativeTexturesOfTexturesAndTargets)
{
    REQUIRE_GPU();
    auto Texture = UTexture2D::CreateTransient(2, 2);
    const uint32_t First = GetNativeTexture(Texture);
    EXPECT_NE(First, 0u);
    EXPECT_EQ(GetNativeTexture(Texture), First);   // unchanged: same texture, no upload

    auto Target = UTextureRenderTarget2D::Create(16, 16);
    EXPECT_NE(GetNativeTexture(Target), 0u);
    // OpenGL never gives the name 0 to a texture, so 0 can stand for "none".
    EXPECT_EQ(GetNativeTexture(nullptr), 0u);
}

TEST(RenderCommands, RunInOrderOnFlushAndBeforeCapture)
{
    REQUIRE_GPU();
    std::vector<int> Ran;
    // The commands capture Ran by reference, so they have to be drained before this test returns.
    EnqueueRenderCommand([&] { Ran.push_back(1); });
    EnqueueRenderCommand([&] {
        Ran.push_back(2);
        EnqueueRenderCommand([&] { Ran.push_back(3); });   // queued from a command: same drain
    });
    EXPECT_TRUE(Ran.empty());
    FlushRenderingCommands();
    EXPECT_EQ(Ran, (std::vector<int>{1, 2, 3}));

    FScene Scene;
    // No explicit flush follows: the capture inside Render has to drain the queue itself.
    EnqueueRenderCommand([&] { Ran.push_back(4); });
    ASSERT_TRUE(Scene.Render());
    EXPECT_EQ(Ran.back(), 4);
}

TEST(RenderCapture, WithoutTargetOrRendererDrawsNothing)
{
    REQUIRE_GPU();
    FScene Scene;
    // A renderer is installed at this point, so the refusal comes from the null target alone.
    Scene.Capture->TextureTarget = nullptr;
    EXPECT_FALSE(Scene.Capture->CaptureScene());
}
