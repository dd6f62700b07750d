// The UI kit run in frames of its own, without a window: layout, combos with an opening hook,
// sliders, right presses, layers, text fields and fonts; and one frame drawn with OpenGL
// offscreen, read back for its colours and orientation.
#include "Engine/Render/Render.h"
#include "Engine/Scene/Objects.h"
#include "Engine/Ui/Ui.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Engine::Ui;

const ImVec2 Outside{-FLT_MAX, -FLT_MAX};

class UiKitTest : public testing::Test {
protected:
    UiKitTest() { Ui.SetNamingItems(true); }

    // One 640 x 480 frame with the mouse at Mouse and the buttons as given; Body draws inside a
    // window-filling layer.
    void Frame(const std::function<void()>& Body, ImVec2 Mouse = Outside, bool bLeft = false, bool bRight = false)
    {
        ImGuiIO& IO = Ui.GetIO();
        IO.MousePos = Mouse;
        IO.MouseDown[0] = bLeft;
        IO.MouseDown[1] = bRight;
        Ui.BeginFrame(ImVec2(640, 480), 1.f / 60.f);
        BeginLayer("##test", FRect{0, 0, 640, 480}, FLinearColor(0, 0, 0, 1));
        Body();
        EndLayer();
        Ui.EndFrame();
    }

    // Hover, press and release of a mouse button at At, one frame each.
    void Click(const std::function<void()>& Body, ImVec2 At, bool bRight = false)
    {
        Frame(Body, At);
        Frame(Body, At, !bRight, bRight);
        Frame(Body, At);
    }

    FRect Named(const std::string& Name) const
    {
        const auto Found = Ui.GetItemRects().find(Name);
        EXPECT_NE(Found, Ui.GetItemRects().end()) << Name;
        return Found != Ui.GetItemRects().end() ? Found->second : FRect{};
    }

    FContext Ui;
};

TEST(UiLayout, FillSlotsShareWhatAutoAndFixedSlotsLeave)
{
    const struct {
        const char* Name;
        std::vector<FSlot> Slots;
        float Available;
        std::vector<float> Widths;
    } Cases[] = {
        {"fixed, fill, auto", {FSlot::Fixed(100), FSlot::Fill(1), FSlot::Auto(40)}, 400, {100, 260, 40}},
        {"padding counts as used", {FSlot::Fixed(100, 5, 5), FSlot::Fill(1, 10)}, 400, {100, 280}},
        {"weights share", {FSlot::Fill(0.62f), FSlot::Fill(0.38f)}, 1000, {620, 380}},
        {"no room left: fill is 0", {FSlot::Fixed(300), FSlot::Fill(1), FSlot::Auto(200)}, 400, {300, 0, 200}},
        {"no fill slot", {FSlot::Auto(10), FSlot::Fixed(20)}, 400, {10, 20}},
    };
    for (const auto& C : Cases) {
        const std::vector<float> Widths = LayoutSlotWidths(C.Slots, C.Available);
        ASSERT_EQ(Widths.size(), C.Widths.size()) << C.Name;
        for (size_t I = 0; I < Widths.size(); ++I) {
            EXPECT_NEAR(Widths[I], C.Widths[I], 0.01) << C.Name << " slot " << I;
        }
    }
}

TEST_F(UiKitTest, RowPlacesSlotsAndCentresItemsThenEndsBelow)
{
    ImVec2 Second, Third, After;
    Frame([&] {
        ImGui::SetCursorScreenPos(ImVec2(10, 20));
        {
            FRow Row({FSlot::Fixed(100), FSlot::Fill(1, 5), FSlot::Auto(40)}, 30, 400);
            Row.Place(1, 10);
            Second = ImGui::GetCursorScreenPos();
            Row.Place(2, 30);
            Third = ImGui::GetCursorScreenPos();
        }
        After = ImGui::GetCursorScreenPos();
    });
    EXPECT_FLOAT_EQ(Second.x, 115);
    EXPECT_FLOAT_EQ(Second.y, 30);   // (30 - 10) / 2 below the row's top
    EXPECT_FLOAT_EQ(Third.x, 370);   // the fill slot took 400 - 100 - 5 - 40
    EXPECT_FLOAT_EQ(Third.y, 20);
    EXPECT_FLOAT_EQ(After.y, 50);
}

TEST_F(UiKitTest, WrapFlowStartsANewLineWhenAnItemDoesNotFit)
{
    std::vector<ImVec2> At;
    Frame([&] {
        ImGui::SetCursorScreenPos(ImVec2(0, 0));
        BeginArea("##narrow", ImVec2(100, 100), ImVec2(0, 0), false);
        {
            FWrapFlow Flow(ImVec2(3, 3));
            for (int I = 0; I < 3; ++I) {
                Flow.Place(ImVec2(40, 10));
                At.push_back(ImGui::GetCursorScreenPos());
                ImGui::Dummy(ImVec2(40, 10));
            }
        }
        EndArea();
    });
    ASSERT_EQ(At.size(), 3u);
    EXPECT_FLOAT_EQ(At[0].x, 0);
    EXPECT_FLOAT_EQ(At[1].x, 43);
    EXPECT_FLOAT_EQ(At[1].y, 0);
    EXPECT_FLOAT_EQ(At[2].x, 0);    // 86 + 40 passes 100
    EXPECT_FLOAT_EQ(At[2].y, 13);
}

// Text broken into lines once draws the very glyphs, at the very places, that Text wrapping it
// every frame draws, and takes the same height; one that changes is broken again. Frames that
// draw it again at the same place reuse its glyphs; a move, a clip, a colour or a text box before
// it (which shifts the vertices' numbers) draws what Text draws there.
TEST_F(UiKitTest, WrappedTextDrawsWhatWrappingTextDraws)
{
    struct FDrawn {
        std::vector<ImDrawVert> Vertices;
        std::vector<int> Indices;   // from the text's first vertex
        float Bottom = 0;
    };
    struct FPlace {
        const char* Name;
        ImVec2 At;
        FLinearColor Color;
        float ClipBottom;   // the window's clip ends there
        int Before;         // glyphs drawn ahead of the text in the same list
    };
    const auto Draw = [&](const FPlace& P, const std::function<void(const FLinearColor&)>& Paint) {
        FDrawn Drawn;
        Frame([&] {
            ImGui::PushClipRect(ImVec2(0, 0), ImVec2(640, P.ClipBottom), true);
            ImGui::SetCursorScreenPos(ImVec2(300, 400));
            for (int I = 0; I < P.Before; ++I) {
                Text("x", MakeFont(9, false), FLinearColor(1, 1, 1, 1));
            }
            ImGui::SetCursorScreenPos(P.At);
            const ImDrawList* List = ImGui::GetWindowDrawList();
            const int First = List->VtxBuffer.Size;
            const int FirstIndex = List->IdxBuffer.Size;
            const unsigned FirstNumber = List->_VtxCurrentIdx;
            Paint(P.Color);
            Drawn.Vertices.assign(List->VtxBuffer.Data + First, List->VtxBuffer.Data + List->VtxBuffer.Size);
            for (int I = FirstIndex; I < List->IdxBuffer.Size; ++I) {
                Drawn.Indices.push_back(int(List->IdxBuffer[I]) - int(FirstNumber));
            }
            Drawn.Bottom = ImGui::GetCursorScreenPos().y;
            ImGui::PopClipRect();
        });
        return Drawn;
    };
    const FFont Font = MakeFont(9, false);
    const FLinearColor Grey(0.5f, 0.5f, 0.5f, 1);
    struct FCase {
        const char* Name;
        std::string Text;
        float Width;
    };
    const std::vector<FCase> Cases = {
        {"words", "Por defecto cada dirección mueve el parámetro con su último nombre (/.../explode → Explode)", 180},
        {"lines and blanks", "/a  →  Explode\n/b  →  Drive    \n\n   spaced   words at a break   \nend", 70},
        {"a word wider than the width", "Archivo: /home/someone/.config/a-very-long-folder-name/Settings.json ok", 60},
        {"narrower than a letter", "abc def", 0.5f},
        {"a letter a line, breaks included", "ab\ncd \n\ne", 0.5f},
        {"empty", "", 100},
    };
    const std::vector<FPlace> Places = {
        {"first", {10, 10}, Grey, 480, 0},
        {"again", {10, 10}, Grey, 480, 0},
        {"after other glyphs", {10, 10}, Grey, 480, 3},
        {"moved by a fraction", {10.5f, 30.25f}, Grey, 480, 0},
        {"clipped below", {10.5f, 30.25f}, Grey, 55, 0},
        {"clipped below again", {10.5f, 30.25f}, Grey, 55, 0},
        {"another colour", {10.5f, 30.25f}, FLinearColor(1, 0.2f, 0, 0.5f), 480, 0},
    };
    FWrappedText Wrapped;   // one for every case: each new text is broken again
    for (const FCase& Case : Cases) {
        for (const FPlace& Place : Places) {
            SCOPED_TRACE(std::string(Case.Name) + ", " + Place.Name);
            FDrawn Expected =
                Draw(Place, [&](const FLinearColor& Color) { Text(Case.Text, Font, Color, Case.Width); });
            FDrawn Got =
                Draw(Place, [&](const FLinearColor& Color) { Wrapped.Paint(Case.Text, Font, Color, Case.Width); });
            EXPECT_FLOAT_EQ(Got.Bottom, Expected.Bottom);
            if (Place.ClipBottom < 480) {
                // Text's own wrapping goes on making glyphs below the clip, which show nothing:
                // the glyphs that can show are compared.
                const auto Visible = [&](const FDrawn& D) {
                    std::vector<ImDrawVert> Kept;
                    for (size_t Q = 0; Q + 4 <= D.Vertices.size(); Q += 4) {
                        if (D.Vertices[Q].pos.y < Place.ClipBottom) {
                            Kept.insert(Kept.end(), D.Vertices.begin() + long(Q), D.Vertices.begin() + long(Q + 4));
                        }
                    }
                    return FDrawn{Kept, {}, D.Bottom};
                };
                Expected = Visible(Expected);
                Got = Visible(Got);
            }
            EXPECT_EQ(Got.Indices, Expected.Indices);
            ASSERT_EQ(Got.Vertices.size(), Expected.Vertices.size());
            for (size_t I = 0; I < Got.Vertices.size(); ++I) {
                EXPECT_FLOAT_EQ(Got.Vertices[I].pos.x, Expected.Vertices[I].pos.x) << I;
                EXPECT_FLOAT_EQ(Got.Vertices[I].pos.y, Expected.Vertices[I].pos.y) << I;
                EXPECT_FLOAT_EQ(Got.Vertices[I].uv.x, Expected.Vertices[I].uv.x) << I;
                EXPECT_FLOAT_EQ(Got.Vertices[I].uv.y, Expected.Vertices[I].uv.y) << I;
                EXPECT_EQ(Got.Vertices[I].col, Expected.Vertices[I].col) << I;
            }
        }
    }
}

// The hook runs once as the list opens, before the entries are listed, so what it adds is in
// that same list; it does not run again while the list stays open.
TEST_F(UiKitTest, ComboOpeningHookRefillsTheListOnceAsItOpens)
{
    std::vector<std::string> Options = {"old"};
    int Openings = 0;
    int32_t Picked = -1;
    const auto Body = [&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        const int32_t P = Combo("##combo", "shown", Options,
                                [&] {
                                    ++Openings;
                                    Options = {"fresh a", "fresh b"};
                                },
                                150, FFont{});
        if (P >= 0) {
            Picked = P;
        }
        NameItem("combo");
    };
    Frame(Body);
    const ImVec2 ComboAt = Named("combo").Center();
    Click(Body, ComboAt);
    EXPECT_EQ(Openings, 1);
    EXPECT_EQ(Ui.GetItemRects().count("##combo#1"), 1u) << "the entry the hook added is listed";
    EXPECT_EQ(Ui.GetItemRects().count("##combo#2"), 0u);
    Frame(Body);
    Frame(Body);
    EXPECT_EQ(Openings, 1) << "the hook ran again while the list stayed open";

    const ImVec2 Entry = Named("##combo#1").Center();
    Click(Body, Entry);
    EXPECT_EQ(Picked, 1);
    Click(Body, ComboAt);
    EXPECT_EQ(Openings, 2) << "a new opening refills again";
}

TEST_F(UiKitTest, ComboListIsAtMost450High)
{
    std::vector<std::string> Options;
    for (int I = 0; I < 200; ++I) {
        Options.push_back("entry " + std::to_string(I));
    }
    const auto Body = [&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 5));
        Combo("##long", "", Options, {}, 150, FFont{});
        NameItem("combo");
    };
    Frame(Body);
    Click(Body, Named("combo").Center());
    Frame(Body);
    const ImGuiContext& G = *ImGui::GetCurrentContext();
    ASSERT_FALSE(G.OpenPopupStack.empty());
    ASSERT_NE(G.OpenPopupStack[0].Window, nullptr);
    EXPECT_LE(G.OpenPopupStack[0].Window->Size.y, ComboListMaxHeight);
    EXPECT_GT(G.OpenPopupStack[0].Window->Size.y, 100.f);
}

// A drag past either end stops at the end, and Ctrl+click opens no text entry.
TEST_F(UiKitTest, SliderIsDraggedWithinItsRangeAndTakesNoText)
{
    float Value = 0.5f;
    const auto Body = [&] {
        ImGui::SetCursorScreenPos(ImVec2(100, 100));
        Slider01("##s", Value, 200);
        NameItem("slider");
    };
    Frame(Body);
    const FRect R = Named("slider");
    const ImVec2 Middle = R.Center();
    Frame(Body, Middle);
    Frame(Body, Middle, true);
    Frame(Body, ImVec2(R.X + R.Width + 300, Middle.y), true);
    EXPECT_FLOAT_EQ(Value, 1.f);
    Frame(Body, ImVec2(R.X - 300, Middle.y), true);
    EXPECT_FLOAT_EQ(Value, 0.f);
    Frame(Body, ImVec2(R.X - 300, Middle.y));

    Ui.GetIO().KeyCtrl = true;
    Click(Body, Middle);
    Frame(Body);
    EXPECT_FALSE(Ui.GetIO().WantTextInput);
}

TEST_F(UiKitTest, RightPressIsTakenOnceByTheItemUnderIt)
{
    int Presses = 0;
    bool bTaken = false;
    const auto Body = [&] {
        ImGui::SetCursorScreenPos(ImVec2(50, 50));
        ImGui::Button("item", ImVec2(100, 40));
        if (IsItemRightPressed()) {
            ++Presses;
        }
        NameItem("item");
        bTaken = WasMousePressTaken(1);
    };
    Frame(Body);
    const ImVec2 On = Named("item").Center();
    Frame(Body, On);
    Frame(Body, On, false, true);
    EXPECT_EQ(Presses, 1);
    EXPECT_TRUE(bTaken);
    Frame(Body, On, false, true);   // still held: no second press
    Frame(Body, On);
    EXPECT_EQ(Presses, 1);
    Click(Body, ImVec2(400, 400), true);
    EXPECT_EQ(Presses, 1) << "a press beside the item";
}

// What no item takes reaches the widget: a right press anywhere but on a right-press handler, a
// left press only where no item is.
TEST_F(UiKitTest, PressesNoItemTookReachTheWidget)
{
    struct FProbe : FWidget {
        void Paint(const FRect& Area) override
        {
            BeginLayer("##probe", Area, FLinearColor(0, 0, 0, 1));
            ImGui::SetCursorScreenPos(ImVec2(50, 50));
            ImGui::Button("button", ImVec2(100, 40));
            EndLayer();
        }
        bool OnMouseButtonDown(int32_t Button) override
        {
            Buttons.push_back(Button);
            return true;
        }
        std::vector<int32_t> Buttons;
    } Probe;
    const auto Press = [&](ImVec2 At, bool bRight) {
        for (bool bDown : {false, true, false}) {
            ImGuiIO& IO = Ui.GetIO();
            IO.MousePos = At;
            IO.MouseDown[0] = bDown && !bRight;
            IO.MouseDown[1] = bDown && bRight;
            Ui.BeginFrame(ImVec2(640, 480), 1.f / 60.f);
            PaintWidget(Probe, FRect{0, 0, 640, 480});
            Ui.EndFrame();
        }
    };
    Press(ImVec2(100, 70), false);
    EXPECT_TRUE(Probe.Buttons.empty()) << "the button took the left press";
    Press(ImVec2(100, 70), true);
    Press(ImVec2(400, 300), false);
    EXPECT_EQ(Probe.Buttons, (std::vector<int32_t>{1, 0}));
    Probe.bHitTestable = false;
    Press(ImVec2(400, 300), false);
    EXPECT_EQ(Probe.Buttons.size(), 2u) << "a widget that is not hit-testable gets no press";
}

// The layer begun later lies above, takes the mouse wherever it covers the one below, and a
// click on the lower layer does not bring it to the front.
TEST_F(UiKitTest, UpperLayerTakesTheMouseWhereItCovers)
{
    int LowerClicks = 0, UpperClicks = 0;
    const auto Body = [&] {
        BeginLayer("##lower", FRect{0, 0, 640, 480}, FLinearColor(0, 0, 0, 1));
        ImGui::SetCursorScreenPos(ImVec2(0, 0));
        if (ImGui::Button("lower", ImVec2(640, 480))) {
            ++LowerClicks;
        }
        EndLayer();
        BeginLayer("##upper", FRect{0, 0, 320, 480}, FLinearColor(0, 0, 0, 0.5f));
        ImGui::SetCursorScreenPos(ImVec2(0, 0));
        if (ImGui::InvisibleButton("upper", ImVec2(320, 480))) {
            ++UpperClicks;
        }
        EndLayer();
    };
    const auto Run = [&](ImVec2 At) {
        for (bool bDown : {false, true, false}) {
            ImGuiIO& IO = Ui.GetIO();
            IO.MousePos = At;
            IO.MouseDown[0] = bDown;
            Ui.BeginFrame(ImVec2(640, 480), 1.f / 60.f);
            Body();
            Ui.EndFrame();
        }
    };
    Run(ImVec2(100, 100));
    EXPECT_EQ(UpperClicks, 1);
    EXPECT_EQ(LowerClicks, 0);
    Run(ImVec2(500, 100));
    EXPECT_EQ(LowerClicks, 1);
    Run(ImVec2(100, 100));
    EXPECT_EQ(UpperClicks, 2) << "the click on the lower layer brought it to the front";
    EXPECT_EQ(LowerClicks, 1);
}

TEST_F(UiKitTest, TextFieldEditsItsTextAsTypedAndGivesTheFocusBack)
{
    std::string Text = "Escena";
    bool bChanged = false;
    const auto Body = [&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        bChanged |= TextField("##field", Text, "hint", 200);
        NameItem("field");
    };
    Frame(Body);
    const FRect Field = Named("field");
    Click(Body, ImVec2(Field.X + Field.Width - 2, Field.Center().y));
    EXPECT_TRUE(Ui.GetIO().WantTextInput);
    Ui.GetIO().AddInputCharacter('s');
    Frame(Body);
    EXPECT_TRUE(bChanged);
    EXPECT_EQ(Text, "Escenas");
    ReleaseTextFocus();   // outside a frame: at the next one
    Frame(Body);
    Frame(Body);
    EXPECT_FALSE(Ui.GetIO().WantTextInput);
}

TEST_F(UiKitTest, DisabledButtonIgnoresClicksUntilEnabled)
{
    bool bEnabled = false;
    int Clicks = 0;
    const auto Body = [&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        if (Button("##b", "Go", FButtonStyle{}, ImVec2(80, 30), bEnabled)) {
            ++Clicks;
        }
    };
    Click(Body, ImVec2(60, 35));
    EXPECT_EQ(Clicks, 0);
    bEnabled = true;
    Click(Body, ImVec2(60, 35));
    EXPECT_EQ(Clicks, 1);
}

// Each size is baked once into the one atlas, whichever context draws; a new size bakes again.
TEST(UiFonts, EachSizeIsBakedOnceForEveryContext)
{
    const FFont Regular = MakeFont(9, false);
    EXPECT_EQ(MakeFont(9, false), Regular);
    EXPECT_NE(MakeFont(9, true), Regular);
    {
        FContext First;
        First.BeginFrame(ImVec2(100, 100), 0.016f);
        First.EndFrame();
    }
    const int32_t Builds = GetAtlasBuildCount();
    FContext Second;
    for (int I = 0; I < 3; ++I) {
        Second.BeginFrame(ImVec2(100, 100), 0.016f);
        EXPECT_GT(TextWidth(Regular, "Escena"), 0.f);
        Second.EndFrame();
    }
    EXPECT_EQ(GetAtlasBuildCount(), Builds);
    MakeFont(31, true);
    Second.BeginFrame(ImVec2(100, 100), 0.016f);
    Second.EndFrame();
    EXPECT_EQ(GetAtlasBuildCount(), Builds + 1);
    EXPECT_NEAR(LineHeight(MakeFont(31, true)), 31 * 96.f / 72.f, 1.f);
}

TEST(UiColours, LinearColoursArePackedSrgbEncoded)
{
    const ImU32 Packed = PackColor(FLinearColor(0.5f, 0.03f, 0.f, 0.5f));
    EXPECT_EQ(Packed & 0xFF, 188u);            // red: 0.5 linear reads 188 on screen
    EXPECT_EQ((Packed >> 8) & 0xFF, 48u);      // green
    EXPECT_EQ((Packed >> 16) & 0xFF, 0u);
    EXPECT_EQ((Packed >> 24) & 0xFF, 127u);    // alpha stays linear
}

// ---- One frame drawn with OpenGL ------------------------------------------------------------------

struct FGl {
    std::unique_ptr<FRenderContext> Context;
    std::unique_ptr<FRenderer> Renderer;
    std::string Error;
};

FGl& Gl()
{
    static FGl G = [] {
        FGl Made;
        FRenderContextOptions Options;
        Options.bOffscreen = true;
        Made.Context = FRenderContext::Create(Options, Made.Error);
        if (Made.Context) {
            Made.Renderer = FRenderer::Create(Made.Error, QIV_SHADER_DIR);
            if (Made.Renderer) {
                Made.Renderer->Install();
            }
        }
        return Made;
    }();
    return G;
}

// A filled band keeps its linear colour through the sRGB-encoded vertex colours, a render target
// shown as an image keeps its linear pixels, and row 0 of the picture is the frame's top.
TEST_F(UiKitTest, DrawnFrameKeepsLinearColoursWithItsTopRowFirst)
{
    if (!Gl().Renderer) {
        GTEST_SKIP() << "no OpenGL 4.5: " << Gl().Error;
    }
    FFrameDrawer Drawer;
    std::string Error;
    ASSERT_TRUE(Drawer.Create(Error)) << Error;
    const auto Image = UTextureRenderTarget2D::Create(4, 4);
    ASSERT_TRUE(Engine::Render::UpdateResourceImmediate(Image, false));
    const std::vector<FLinearColor> Pixels(16, FLinearColor(0.5f, 0.25f, 0.75f, 1));
    ASSERT_TRUE(Engine::Render::WriteLinearPixels(Image, Pixels));

    ImGuiIO& IO = Ui.GetIO();
    IO.MousePos = Outside;
    Ui.BeginFrame(ImVec2(64, 32), 1.f / 60.f);
    BeginLayer("##gl", FRect{0, 0, 64, 32}, FLinearColor(0, 0, 0, 1));
    FillRect(FRect{0, 0, 64, 8}, FLinearColor(0.03f, 0.03f, 0.036f, 1));   // the top band
    ImGui::SetCursorScreenPos(ImVec2(16, 16));
    Engine::Ui::Image(Image, ImVec2(16, 16));
    EndLayer();
    const ImDrawData* Data = Ui.EndFrame();
    const auto Picture = UTextureRenderTarget2D::Create(1, 1);
    Drawer.Draw(*Data, Ui, Picture);
    ASSERT_EQ(Picture->GetSizeX(), 64);
    ASSERT_EQ(Picture->GetSizeY(), 32);
    std::vector<FLinearColor> Out;
    ASSERT_TRUE(Engine::Render::ReadLinearPixels(Picture, Out));
    const auto At = [&](int X, int Y) { return Out[size_t(Y) * 64 + size_t(X)]; };
    EXPECT_NEAR(At(32, 2).R, 0.03f, 0.002f);
    EXPECT_NEAR(At(32, 2).B, 0.036f, 0.002f);
    EXPECT_NEAR(At(32, 30).R, 0.f, 0.001f) << "the band is at the top of the picture";
    EXPECT_NEAR(At(24, 24).R, 0.5f, 0.01f);
    EXPECT_NEAR(At(24, 24).G, 0.25f, 0.01f);
    EXPECT_NEAR(At(24, 24).B, 0.75f, 0.01f);
}

} // namespace
