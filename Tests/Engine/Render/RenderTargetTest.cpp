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

// A renderer made offscreen owns no window, so its window pointer is null and its drawable size is
// 0 x 0.
TEST(RenderContext, OffscreenContextIsGl45WithoutWindow)
{
    REQUIRE_GPU();
    const FRenderContext& Context = *RenderTest::Gpu().Context;
    EXPECT_TRUE(Context.IsOffscreen());
    EXPECT_EQ(Context.GetWindow(), nullptr);
    // Starting at -1 lets the zero checks below prove that GetDrawableSize wrote both values; an
    // untouched variable would fail them.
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
    // The server picks a free display and writes its number to the pipe, which the parent turns
    // into a display name: "99\n" becomes ":99". When the pipe, the fork, the start or the wait
    // fails, Display stays empty and the test skips itself.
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
            // The child passes its write end by number. pipe() sets no close-on-exec flag, so the
            // descriptor is still open under the same number once Xvfb runs.
            const std::string Fd = std::to_string(Pipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
            // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers
            // copied from the test program, which would otherwise run or be written a second time.
            _exit(127);
        }
        // The parent must drop its own write end: with it open, a child that died early would
        // never cause an end of file, and poll would wait the full 10 seconds.
        close(Pipe[1]);
        pollfd Wait{Pipe[0], POLLIN, 0};
        char Text[16] = {};
        // If the child exits without writing, poll returns 1 for the hang-up and read returns 0,
        // so Display stays empty. Reading one byte less than the buffer holds keeps the final zero
        // that strcspn relies on.
        if (Pid > 0 && poll(&Wait, 1, 10000) == 1 && read(Pipe[0], Text, sizeof(Text) - 1) > 0) {
            Display = ":" + std::string(Text, std::strcspn(Text, "\n"));
        }
        close(Pipe[0]);
    }
    ~FXvfb()
    {
        // The check matters because kill with -1 would signal every process this user may signal.
        // waitpid then collects the child, so no zombie is left and the server is gone before the
        // test ends.
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
    std::string Display;   // empty when no server started

private:
    // Stays -1 when the pipe or the fork failed, which tells the destructor there is nothing to
    // stop.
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
    // The windowed context finds its X server through this variable, so it is set before Create.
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

        // The display is still there and the other options are unchanged, so the flag alone
        // accounts for the second context having no window.
        Options.bOffscreen = true;
        auto Offscreen = FRenderContext::Create(Options, Error);
        ASSERT_TRUE(Offscreen) << Error;
        EXPECT_TRUE(Offscreen->IsOffscreen());
    }
    // Both contexts were destroyed at the brace above, while the server was still running; Server
    // itself goes only at the end of the test.
    unsetenv("DISPLAY");
    // GL calls go to the thread's current context, so the shared one is made current again after
    // two others have come and gone. The scene then shows that it still draws.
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
    // Failure is a null result with the reason in Error; the parent test learns of it only through
    // this process's exit code.
    EXPECT_EQ(FRenderContext::Create(Options, Error), nullptr);
    EXPECT_NE(Error.find("No OpenGL 4.5 context"), std::string::npos) << Error;
}

TEST(RenderContext, NoContextGivesAClearError)
{
    // The filter picks the child test alone. Its DISABLED_ prefix keeps it out of ordinary runs,
    // so the second flag is needed: without it the child would run no test and still exit with 0.
    const char* Argv[] = {"EngineRenderTests", "--gtest_filter=RenderContextChild.*", "--gtest_also_run_disabled_tests",
                          nullptr};
    // These two variables are the child's whole environment. DISPLAY and any driver settings of
    // the parent do not reach it, and the driver search path leads nowhere.
    std::vector<std::string> Environment = {"LIBGL_DRIVERS_PATH=/nonexistent", "HOME=" + QivTest::SandboxRoot().string()};
    std::vector<char*> Envp;
    for (std::string& Line : Environment) {
        // Envp points into the strings of Environment, so that vector must not change or go away
        // before the spawn. The null added after the loop ends the list, as posix_spawn requires.
        Envp.push_back(Line.data());
    }
    Envp.push_back(nullptr);
    pid_t Child = -1;
    // /proc/self/exe starts this same test binary again, wherever it lies. posix_spawn returns its
    // error number directly, so 0 means success.
    ASSERT_EQ(posix_spawn(&Child, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(Argv), Envp.data()), 0);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    // A test program exits with 0 only when its tests passed; WIFEXITED also turns a child killed
    // by a signal into a failure.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "child status " << Status;
}

TEST(RenderTarget, SizesAndFormatsClearAndReadBack)
{
    REQUIRE_GPU();
    struct FCase {
        int32_t W, H;
        ETextureRenderTargetFormat Format;
        FLinearColor Clear;
        // 0 for the half float cases, whose clear values such as 0.25 and 2.5 are exact in that
        // format. 8 bits may be half a step off: 0.5 is 127.5 / 255 and lands on 127 or 128.
        float Tolerance;
        bool bReadAll;   // the big ones are sampled at their corners only
    } const Cases[] = {
        {4096, 2048, ETextureRenderTargetFormat::RTF_RGBA16f, {0.25f, 0.5f, 0.75f, 0.5f}, 0.f, false},
        {3840, 2160, ETextureRenderTargetFormat::RTF_RGBA16f, {2.5f, 0.f, 1.f, 1.f}, 0.f, false},
        {320, 180, ETextureRenderTargetFormat::RTF_RGBA16f, {0.f, 0.f, 0.f, 0.f}, 0.f, true},
        {1920, 1080, ETextureRenderTargetFormat::RTF_RGBA8, {0.2f, 0.4f, 0.6f, 0.8f}, 0.5f / 255.f, true},
        {64, 64, ETextureRenderTargetFormat::RTF_RGBA8, {3.f, -1.f, 0.5f, 1.f}, 0.5f / 255.f, true},
    };
    // Together the cases show both sides of the range: 2.5 survives in a half float target, while
    // 3 and -1 come back from the 8-bit one as 1 and 0.
    for (const FCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.W << "x" << C.H);
        auto Target = UTextureRenderTarget2D::Create(C.W, C.H, C.Format);
        Target->ClearColor = C.Clear;
        // Create makes only the object; its GPU storage comes with the first update or use.
        EXPECT_FALSE(HasRenderResource(*Target));
        ASSERT_TRUE(UpdateResourceImmediate(Target, true));
        EXPECT_TRUE(HasRenderResource(*Target));
        // An 8-bit target holds 0..1.
        const FLinearColor Expected = C.Format == ETextureRenderTargetFormat::RTF_RGBA8 ? C.Clear.GetClamped() : C.Clear;
        if (C.bReadAll) {
            std::vector<FLinearColor> Pixels;
            ASSERT_TRUE(ReadLinearPixels(Target, Pixels));
            ASSERT_EQ(Pixels.size(), size_t(C.W) * size_t(C.H));
            EXPECT_TRUE(Pixels.front().Equals(Expected, C.Tolerance + 1e-6f));
            EXPECT_TRUE(Pixels.back().Equals(Expected, C.Tolerance + 1e-6f));
        }
        // The coordinates run from 0 to 1 across the picture. 0.9999 stays inside the last pixel:
        // 0.9999 x 4096 = 4095.6, in column 4095.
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
    // Resizing drops the old storage at once. The read that follows makes the new one on demand,
    // so it succeeds without an update and returns 256 x 32 pixels.
    EXPECT_FALSE(HasRenderResource(*Target));
    std::vector<FLinearColor> Pixels;
    ASSERT_TRUE(ReadLinearPixels(Target, Pixels));
    EXPECT_EQ(Pixels.size(), size_t(256 * 32));

    // The colour is handed over by pointer for this clear, and Target->ClearColor is left alone. 0
    // and 1 are exact in the target's format, so the result can be compared without a tolerance.
    const FLinearColor Red(1, 0, 0, 1);
    ASSERT_TRUE(ClearRenderTarget(Target, &Red));
    FLinearColor P;
    ASSERT_TRUE(ReadLinearPixel(Target, 0.3f, 0.3f, P));
    EXPECT_EQ(P, Red);
}

TEST(RenderTarget, EightBitPixelsWriteInEitherOrderAndMustFit)
{
    REQUIRE_GPU();
    auto Target = UTextureRenderTarget2D::Create(2, 1);
    // Two pixels of four bytes. The bytes are taken as linear values with no sRGB curve: 51 / 255
    // = 0.2 and 102 / 255 = 0.4.
    const std::vector<uint8_t> Pixels = {255, 0, 51, 255, 0, 102, 0, 0};
    ASSERT_TRUE(WritePixels8(Target, Pixels));
    std::vector<FLinearColor> Read;
    ASSERT_TRUE(ReadLinearPixels(Target, Read));
    EXPECT_TRUE(Read[0].Equals(FLinearColor(1, 0, 0.2f, 1), 1e-3f));
    EXPECT_TRUE(Read[1].Equals(FLinearColor(0, 0.4f, 0, 0), 1e-3f));
    // With true the same bytes are read as B G R A, so the first pixel's 255 becomes blue and its
    // 51 becomes red.
    ASSERT_TRUE(WritePixels8(Target, Pixels, true));
    ASSERT_TRUE(ReadLinearPixels(Target, Read));
    EXPECT_TRUE(Read[0].Equals(FLinearColor(0.2f, 0, 1, 1), 1e-3f));

    EXPECT_FALSE(WritePixels8(Target, std::span(Pixels).first(4)));   // one pixel short
    EXPECT_FALSE(WritePixels8(nullptr, Pixels));
}

// Code outside the renderer (texture sharing) reaches targets through Engine::RenderTargets.
TEST(RenderTarget, SharedAccessWritesAndReadsPixelsWhileARendererIsInstalled)
{
    REQUIRE_GPU();
    namespace RT = Engine::RenderTargets;
    // Dark tones, over-bright values and alpha; a half float keeps them to its precision,
    // 8 bits clamp and round to 1/255.
    const std::vector<FLinearColor> Pixels = {
        {0.001f, 0.01f, 0.05f, 1.f}, {2.5f, 0.f, 1.f, 0.25f}, {0.5f, 0.75f, 0.125f, 0.f},
        {-0.5f, 1.5f, 0.3f, 1.f},    {0.2f, 0.4f, 0.6f, 0.8f}, {0.f, 0.f, 0.f, 0.f},
    };
    const auto Bytes = std::as_bytes(std::span(Pixels));
    // A byte view of Pixels, not a copy: 6 pixels x 16 bytes = 96 bytes. Pixels must stay
    // unchanged and alive for as long as Floats is used.
    const std::span<const uint8_t> Floats(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
    struct FCase {
        ETextureRenderTargetFormat Format;
        // A half float keeps 11 significant bits, so the error grows with the value and 1/1024 of
        // it covers the rounding. The absolute part covers values at or near 0, and for 8 bits it
        // is half a step.
        float RelTolerance, AbsTolerance;
        bool bClamped;
    } const Cases[] = {
        {ETextureRenderTargetFormat::RTF_RGBA16f, 1.f / 1024.f, 1e-6f, false},
        {ETextureRenderTargetFormat::RTF_RGBA8, 0.f, 0.5f / 255.f + 1e-6f, true},
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(int(C.Format));
        auto Target = UTextureRenderTarget2D::Create(3, 2, C.Format);
        // This query makes the storage if there is none, unlike Engine::Render::HasRenderResource,
        // which only reports it and is false right after Create.
        ASSERT_TRUE(RT::HasRenderResource(Target));
        EXPECT_TRUE(HasRenderResource(*Target));   // made on first use
        ASSERT_TRUE(RT::WritePixels(Target, Floats, RT::EPixelLayout::Rgba32F));
        std::vector<FLinearColor> Read;
        ASSERT_TRUE(ReadLinearPixels(Target, Read));
        ASSERT_EQ(Read.size(), Pixels.size());
        for (size_t I = 0; I < Pixels.size(); ++I) {
            const FLinearColor Want = C.bClamped ? Pixels[I].GetClamped() : Pixels[I];
            for (auto [Got, Expected] : {std::pair{Read[I].R, Want.R}, {Read[I].G, Want.G}, {Read[I].B, Want.B},
                                         {Read[I].A, Want.A}}) {
                // For 2.5 in a half float target this allows 2.5 / 1024 + 1e-6, about 0.0024; for
                // 8 bits the allowance is the same at every value.
                EXPECT_NEAR(Got, Expected, C.AbsTolerance + C.RelTolerance * std::fabs(Expected)) << "pixel " << I;
            }
        }
        // Only a whole picture is taken.
        EXPECT_FALSE(RT::WritePixels(Target, Floats.first(5 * 16), RT::EPixelLayout::Rgba32F));
        EXPECT_FALSE(Engine::Render::WritePixels(Target, Floats.first(5 * 16), RT::EPixelLayout::Rgba32F));
        // Halves take 8 bytes a pixel, so this layout expects 48 bytes and is given 96. Too many
        // bytes are refused just like too few.
        EXPECT_FALSE(RT::WritePixels(Target, Floats, RT::EPixelLayout::Rgba16F)) << "twice the bytes of halves";
        EXPECT_FALSE(RT::WritePixels(nullptr, Floats, RT::EPixelLayout::Rgba32F));
        // A read of the whole target, in the other programs' bytes.
        auto Done = RT::StartSrgb8Read(Target);
        // The read is started first and its bytes are fetched later: CopyTo comes after IsDone has
        // returned true.
        ASSERT_TRUE(Done);
        ASSERT_TRUE(Done->IsDone(60000));
        std::vector<uint8_t> Srgb(3 * 2 * 4);
        // 20 bytes are one pixel short of the 24 needed. The refusal does not use up the read, as
        // the full copy after it succeeds.
        EXPECT_FALSE(Done->CopyTo(std::span(Srgb).first(20)));
        ASSERT_TRUE(Done->CopyTo(Srgb));
        // Pixel 4 starts at byte 16 and its red is the third byte, at 18. The expected value comes
        // from what the target holds, so its own rounding does not count as an error here.
        EXPECT_EQ(Srgb[4 * 4 + 2], Engine::Image::LinearToSrgb8(Read[4].R)) << "B G R A order";
        EXPECT_EQ(Srgb[4 * 4 + 3], FLinearColor::QuantizeChannel(Read[4].A, false));
    }
    EXPECT_EQ(RT::MaxTargetSide(), 8192);

    // A renderer that goes away takes its access with it, reads it started included; the next
    // one brings it back.
    auto Target = UTextureRenderTarget2D::Create(3, 2);
    // Declared outside the block so that the read outlives the renderer that started it.
    std::unique_ptr<RT::FPixelRead> Orphan;
    {
        std::string Error;
        auto Other = FRenderer::Create(Error);
        ASSERT_TRUE(Other) << Error;
        // Other takes the place of the shared renderer. When it is destroyed nothing falls back to
        // the earlier one, so the checks below run with no renderer installed.
        Other->Install();
        Orphan = RT::StartSrgb8Read(Target);
        ASSERT_TRUE(Orphan);
    }
    EXPECT_FALSE(Orphan->IsDone(0));
    std::vector<uint8_t> Srgb(3 * 2 * 4);
    EXPECT_FALSE(Orphan->CopyTo(Srgb));
    // Releasing the read must work too with its renderer already gone.
    Orphan.reset();
    EXPECT_FALSE(RT::HasRenderResource(Target));
    EXPECT_FALSE(RT::WritePixels(Target, Floats, RT::EPixelLayout::Rgba32F));
    EXPECT_FALSE(RT::StartSrgb8Read(Target));
    EXPECT_EQ(RT::MaxTargetSide(), 0);
    // The shared renderer has to be installed again here, both for the last check and for the
    // tests that run later in this process.
    RenderTest::Gpu().Renderer->Install();
    EXPECT_TRUE(RT::WritePixels(Target, Floats, RT::EPixelLayout::Rgba32F));
}

// The GPU's conversions give what the engine's own functions give on the CPU, to the byte and
// to the bit: every half float a target can hold is read as the bytes Engine::Image makes of
// it, and every byte or packed word written decodes to the engine's linear value.
TEST(RenderTarget, ConvertedReadsAndWritesMatchTheEnginesColourFunctionsExactly)
{
    REQUIRE_GPU();
    namespace RT = Engine::RenderTargets;
    // 256 x 256 = 65536 pixels, one for each 16-bit pattern, so infinities and NaNs are covered
    // along with the ordinary numbers.
    auto Target = UTextureRenderTarget2D::Create(256, 256, ETextureRenderTargetFormat::RTF_RGBA16f);
    std::vector<uint16_t> Halves(256 * 256 * 4);
    for (uint32_t I = 0; I < 65536; ++I) {
        // Every half in red; green and blue a step away, alpha the reverse order.
        Halves[I * 4 + 0] = uint16_t(I);
        // The casts wrap at the ends: green of the last pixel is 65536, stored as 0, and blue of
        // the first is -1, stored as 65535.
        Halves[I * 4 + 1] = uint16_t(I + 1);
        Halves[I * 4 + 2] = uint16_t(I - 1);
        Halves[I * 4 + 3] = uint16_t(65535 - I);
    }
    ASSERT_TRUE(RT::WritePixels(Target, std::span(reinterpret_cast<const uint8_t*>(Halves.data()), Halves.size() * 2),
                                RT::EPixelLayout::Rgba16F));
    // What the target really holds, read back as floats, is the input for the CPU side. Only the
    // conversion to bytes is compared, not the write before it.
    std::vector<FLinearColor> Stored;
    ASSERT_TRUE(ReadLinearPixels(Target, Stored));
    auto Read = RT::StartSrgb8Read(Target);
    ASSERT_TRUE(Read);
    ASSERT_TRUE(Read->IsDone(60000));
    std::vector<uint8_t> Bytes(256 * 256 * 4);
    ASSERT_TRUE(Read->CopyTo(Bytes));
    size_t Mismatches = 0;
    for (size_t I = 0; I < Stored.size(); ++I) {
        const FLinearColor& C = Stored[I];
        const uint8_t Want[4] = {Engine::Image::LinearToSrgb8(C.B), Engine::Image::LinearToSrgb8(C.G),
                                 Engine::Image::LinearToSrgb8(C.R), FLinearColor::QuantizeChannel(C.A, false)};
        // The order of the two conditions matters: the counter rises on each mismatch and only
        // then limits the messages to the first five. The full number is checked after the loop.
        if (std::memcmp(Want, &Bytes[I * 4], 4) != 0 && Mismatches++ < 5) {
            ADD_FAILURE() << "half " << I << " (" << C.R << ", " << C.A << "): " << int(Bytes[I * 4 + 2]) << " "
                          << int(Bytes[I * 4 + 3]) << " for " << int(Want[2]) << " " << int(Want[3]);
        }
    }
    EXPECT_EQ(Mismatches, 0u);

    // Every byte in each order, and packed words, into the linear values.
    auto Wide = UTextureRenderTarget2D::Create(256, 1, ETextureRenderTargetFormat::RTF_RGBA16f);
    std::vector<uint8_t> Srgb(256 * 4);
    std::vector<uint32_t> Words(256);
    // Each channel runs differently so that swapped channels show up. For I = 5 the bytes are 5,
    // 250, 2, 5 and the word holds 20, 1018, 5 and 1, lowest bits first. The largest 10-bit values
    // are 1020 and 1023, so no field spills into the next.
    for (int I = 0; I < 256; ++I) {
        Srgb[size_t(I) * 4 + 0] = uint8_t(I);
        Srgb[size_t(I) * 4 + 1] = uint8_t(255 - I);
        Srgb[size_t(I) * 4 + 2] = uint8_t(I / 2);
        Srgb[size_t(I) * 4 + 3] = uint8_t(I);
        Words[size_t(I)] = uint32_t(I * 4) | uint32_t(1023 - I) << 10 | uint32_t(I) << 20 | uint32_t(I % 4) << 30;
    }
    const struct {
        RT::EPixelLayout Layout;
        std::span<const uint8_t> Pixels;
    } Cases[] = {
        {RT::EPixelLayout::Bgra8Srgb, Srgb},
        {RT::EPixelLayout::Rgba8Srgb, Srgb},
        {RT::EPixelLayout::Rgb10A2, std::span(reinterpret_cast<const uint8_t*>(Words.data()), Words.size() * 4)},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(int(C.Layout));
        ASSERT_TRUE(RT::WritePixels(Wide, C.Pixels, C.Layout));
        std::vector<FLinearColor> Got;
        ASSERT_TRUE(ReadLinearPixels(Wide, Got));
        for (int I = 0; I < 256; ++I) {
            const uint8_t* P = &Srgb[size_t(I) * 4];
            const uint32_t W = Words[size_t(I)];
            // Only the colour bytes go through the sRGB curve; alpha is divided by 255, and the
            // packed words are linear throughout.
            const auto S = [](uint8_t V) { return FLinearColor::SRGBToLinear(float(V) / 255.f); };
            const FLinearColor Want = C.Layout == RT::EPixelLayout::Bgra8Srgb ? FLinearColor(S(P[2]), S(P[1]), S(P[0]), P[3] / 255.f)
                                      : C.Layout == RT::EPixelLayout::Rgba8Srgb
                                          ? FLinearColor(S(P[0]), S(P[1]), S(P[2]), P[3] / 255.f)
                                          : FLinearColor(float(W & 1023) / 1023.f, float((W >> 10) & 1023) / 1023.f,
                                                         float((W >> 20) & 1023) / 1023.f, float(W >> 30) / 3.f);
            // The target keeps half floats: the same value, rounded to the nearest half.
            const auto Half = [](float V) {
                // frexp gives a mantissa from 0.5 up to 1; times 2^11 and rounded, it keeps the 11
                // significant bits of a half. 0.2 is 0.8 x 2^-2: 0.8 x 2048 = 1638.4 becomes 1638,
                // and 1638 / 8192 = 0.19995. Zero stays zero. The rule holds for normal halves
                // only, from about 0.00006 up; the smallest nonzero value here is about 0.0003.
                int Exponent = 0;
                const double Mantissa = std::frexp(double(V), &Exponent);
                return float(std::ldexp(std::nearbyint(std::ldexp(Mantissa, 11)), Exponent - 11));
            };
            const FLinearColor& G = Got[size_t(I)];
            EXPECT_TRUE(G.R == Half(Want.R) && G.G == Half(Want.G) && G.B == Half(Want.B) && G.A == Half(Want.A))
                << I << ": " << Want.R << " " << Want.G << " " << Want.B << " " << Want.A << " got " << Got[size_t(I)].R << " " << Got[size_t(I)].G << " " << Got[size_t(I)].B << " "
                << Got[size_t(I)].A;
        }
    }
}

TEST(RenderTarget, OversizedTargetsAreRefusedWithAWarning)
{
    REQUIRE_GPU();
    // Capturing starts before the first refusal, because the warning comes only once and would
    // otherwise be missed.
    Engine::FLogCapture Log;
    auto Huge = UTextureRenderTarget2D::Create(100000, 64, ETextureRenderTargetFormat::RTF_RGBA16f, "Huge");
    EXPECT_FALSE(UpdateResourceImmediate(Huge, true));
    EXPECT_FALSE(HasRenderResource(*Huge));
    std::vector<FLinearColor> Pixels;
    EXPECT_FALSE(ReadLinearPixels(Huge, Pixels));
    FScene Scene;
    // The third use of the oversized target, after the update and the read. Each one fails, yet
    // the log holds a single line.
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
    ASSERT_TRUE(ClearRenderTarget(Target, &Clear));
    std::vector<uint8_t> Bytes;
    ASSERT_TRUE(ReadSrgb8Pixels(Target, Bytes));
    ASSERT_EQ(Bytes.size(), size_t(8 * 4 * 4));
    // The order here is R G B A, with red first, unlike the B G R A of StartSrgb8Read.
    EXPECT_EQ(Bytes[0], 188);   // linear 0.5 through the sRGB curve
    EXPECT_EQ(Bytes[1], 0);
    EXPECT_EQ(Bytes[2], 255);
    EXPECT_EQ(Bytes[3], 127);   // alpha stays linear: 0.5 x 255.999, floored
    // With true, alpha is given as 255 whatever the target holds, here 0.5.
    ASSERT_TRUE(ReadSrgb8Pixels(Target, Bytes, true));
    EXPECT_EQ(Bytes[3], 255);
}

TEST(RenderTarget, NativeTexturesOfTexturesAndTargets)
{
    REQUIRE_GPU();
    auto Texture = UTexture2D::CreateTransient(2, 2);
    // The first request uploads the texture and makes its GL name; 0 is kept for "no texture", as
    // the null case at the end shows.
    const uint32_t First = GetNativeTexture(Texture);
    EXPECT_NE(First, 0u);
    EXPECT_EQ(GetNativeTexture(Texture), First);   // unchanged: same texture, no upload

    auto Target = UTextureRenderTarget2D::Create(16, 16);
    EXPECT_NE(GetNativeTexture(Target), 0u);
    EXPECT_EQ(GetNativeTexture(nullptr), 0u);
}

TEST(RenderCommands, RunInOrderOnFlushAndBeforeCapture)
{
    REQUIRE_GPU();
    std::vector<int> Ran;
    // The commands hold Ran by reference, so they have to run before this test returns. Queuing
    // alone runs nothing.
    EnqueueRenderCommand([&] { Ran.push_back(1); });
    EnqueueRenderCommand([&] {
        Ran.push_back(2);
        EnqueueRenderCommand([&] { Ran.push_back(3); });   // queued from a command: same drain
    });
    EXPECT_TRUE(Ran.empty());
    FlushRenderingCommands();
    EXPECT_EQ(Ran, (std::vector<int>{1, 2, 3}));

    FScene Scene;
    // No flush follows: rendering the scene has to drain the queue by itself.
    EnqueueRenderCommand([&] { Ran.push_back(4); });
    ASSERT_TRUE(Scene.Render());
    EXPECT_EQ(Ran.back(), 4);
}

TEST(RenderCapture, WithoutTargetOrRendererDrawsNothing)
{
    REQUIRE_GPU();
    FScene Scene;
    // A renderer is installed, so the missing target alone makes the capture fail.
    Scene.Capture->TextureTarget = nullptr;
    EXPECT_FALSE(Scene.Capture->CaptureScene());
}
