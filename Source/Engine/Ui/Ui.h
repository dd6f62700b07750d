// Engine/Ui: the UI layer and a small kit over Dear ImGui 1.86.
//
// - The layer: Launch starts it with the program's window, whose every frame it then draws, or
//   without one (offscreen: widgets are ticked every frame and nothing is drawn). SDL events the
//   input pre-processors left over reach it through ProcessEvent; a key that no text field takes
//   goes to the focused widget's OnKeyDown, and after every drawn frame the input router learns
//   whether a text field has the keyboard focus. A mouse button or key pressed and let go
//   between two frames still counts as pressed in the next one; keys tapped faster than frames
//   come one a frame, in their order with the text and clicks around them.
// - FWidget: a window-filling widget in the viewport at a Z order: Tick every frame, Paint
//   inside a drawn frame (ImGui calls and the helpers below).
// - FContext: one ImGui context on the kit's font atlas. The layer owns one; tests and
//   benchmarks make their own to run frames without a window, with input through its ImGuiIO.
// - Fonts: DejaVu Sans and Sans Bold (fonts-dejavu-core) baked into one atlas at the point sizes
//   MakeFont asks (96 pixels per inch; Latin-1 and — – → ← … − ≤ ≥ ≠), each size once, kept for
//   the process. A size first asked during a frame is drawn with the default font until the
//   next frame.
// - Colours are linear: the helpers take FLinearColor, and frames are drawn into a linear float
//   picture that the window shows sRGB-encoded, so render targets shown as images (linear too)
//   read as the performer expects.
// - Items: rows of auto, fixed and fill slots; a wrap flow; coloured buttons; check boxes;
//   0..1 sliders that cannot be typed past their range; text fields on std::string; combos whose
//   opening hook refills the options in the same frame (list at most 450 high); images of
//   textures and render targets, stretched or tiled; full-window layers drawn in a fixed order;
//   right-press on the last item; tooltips; named item rectangles (for tests); text boxes that
//   report their commit (Enter, or leaving them), a multi-line one where Shift+Enter breaks the
//   line; a colour picker.
//
// Game thread only; GL calls happen only while the layer draws into the window.
#pragma once

#include "Engine/Math/Color.h"

#include <imgui.h>

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class FInputRouter;
class UTexture;
struct FKeyEvent;

namespace Engine::Ui {

// ---- Fonts ----------------------------------------------------------------------------------

struct FFont {
    int32_t Index = -1;   // -1: ImGui's default font
    friend bool operator==(FFont, FFont) = default;
};

// DejaVu Sans (or Sans Bold) at this point size; the same handle for the same request.
FFont MakeFont(float Points, bool bBold);
// Height in pixels of a line of that font.
float LineHeight(FFont Font);
void PushFont(FFont Font);
void PopFont();
// Width in pixels of Text in that font (no wrapping).
float TextWidth(FFont Font, std::string_view Text);
// How many times the atlas was built (for tests: fonts are baked once).
int32_t GetAtlasBuildCount();

// ---- Colours ----------------------------------------------------------------------------------

// A linear colour as ImGui's packed colour (the kit's vertex colours are sRGB-encoded).
ImU32 PackColor(const FLinearColor& Color);
ImVec4 StyleColor(const FLinearColor& Color);

// ---- Contexts and frames ----------------------------------------------------------------------

struct FRect {
    float X = 0, Y = 0, Width = 0, Height = 0;
    ImVec2 Center() const { return {X + Width * 0.5f, Y + Height * 0.5f}; }
};

class FContext {
public:
    FContext();
    ~FContext();
    FContext(const FContext&) = delete;
    FContext& operator=(const FContext&) = delete;

    // Bakes fonts asked for since the last frame, makes this the current context and starts a
    // frame of that size. Input for the frame is whatever the IO holds.
    void BeginFrame(ImVec2 DisplaySize, float DeltaSeconds);
    // Puts the frame's layers in their order and ends it; its draw data.
    ImDrawData* EndFrame();
    bool IsInFrame() const { return bInFrame; }
    ImGuiIO& GetIO();

    // Records the rectangles of items named with NameItem (off by default).
    void SetNamingItems(bool bOn) { bNamingItems = bOn; }
    bool IsNamingItems() const { return bNamingItems; }
    // The named rectangles of the last ended frame.
    const std::map<std::string, FRect>& GetItemRects() const { return ItemRects; }

    struct FImpl;
    FImpl& Impl() { return *State; }

private:
    std::unique_ptr<FImpl> State;
    bool bInFrame = false;
    bool bNamingItems = false;
    std::map<std::string, FRect> ItemRects;
};

// The context whose frame is running, or none.
FContext* GetCurrentContext();

// Draws a context's ended frame with OpenGL into a render target (resized to the frame, cleared
// first): linear colour, row 0 at the top, as the window shows it. The layer draws the window's
// frames with one; tests and benchmarks draw offscreen frames.
class FFrameDrawer {
public:
    FFrameDrawer();
    ~FFrameDrawer();
    FFrameDrawer(const FFrameDrawer&) = delete;
    FFrameDrawer& operator=(const FFrameDrawer&) = delete;

    // Needs a current GL context and an installed renderer. False with a message on failure.
    bool Create(std::string& Error);
    void Draw(const ImDrawData& Data, FContext& Context, const std::shared_ptr<UTexture>& Target);

    struct FGl;

private:
    std::unique_ptr<FGl> Gl;
};

// ---- Layout -------------------------------------------------------------------------------------

// A slot of a row: Auto is as wide as its content (given), Fixed has its own width, Fill takes a
// share of the width left, by weight. Padding is outside the width.
struct FSlot {
    enum class EKind : uint8_t { Auto, Fixed, Fill };
    EKind Kind = EKind::Auto;
    float Size = 0;           // content width (Auto, Fixed) or weight (Fill)
    float PadLeft = 0, PadRight = 0;

    static FSlot Auto(float ContentWidth, float PadLeft = 0, float PadRight = 0) { return {EKind::Auto, ContentWidth, PadLeft, PadRight}; }
    static FSlot Fixed(float Width, float PadLeft = 0, float PadRight = 0) { return {EKind::Fixed, Width, PadLeft, PadRight}; }
    static FSlot Fill(float Weight, float PadLeft = 0, float PadRight = 0) { return {EKind::Fill, Weight, PadLeft, PadRight}; }
};

// The widths of the slots in Available pixels: fill slots share what the others leave (never
// below 0), in proportion to their weights.
std::vector<float> LayoutSlotWidths(std::span<const FSlot> Slots, float Available);

// A row of slots from the cursor, Height high, Width wide (below 0: the width left in the
// window); Place moves the cursor to a slot with an item of ItemHeight centred vertically. The
// destructor moves the cursor below the row.
class FRow {
public:
    FRow(std::span<const FSlot> Slots, float Height, float Width = -1.f);
    FRow(std::initializer_list<FSlot> Slots, float Height, float Width = -1.f)
        : FRow(std::span<const FSlot>(Slots.begin(), Slots.size()), Height, Width) {}
    ~FRow();
    // Cursor to slot I; returns the slot's width.
    float Place(int32_t I, float ItemHeight);
    float Width(int32_t I) const { return Widths[size_t(I)]; }
    float Left(int32_t I) const { return Lefts[size_t(I)]; }

private:
    ImVec2 Origin;
    float Height = 0;
    std::vector<float> Widths, Lefts;
};

// Items left to right that wrap to a new line at the width left in the window.
class FWrapFlow {
public:
    explicit FWrapFlow(ImVec2 Spacing);
    ~FWrapFlow();
    // Cursor to where an item of that size goes.
    void Place(ImVec2 ItemSize);

private:
    ImVec2 Origin, Spacing;
    float Right = 0, X = 0, Y = 0, LineHeight = 0;
    bool bFirst = true;
};

// ---- Items ------------------------------------------------------------------------------------

struct FButtonStyle {
    FLinearColor Color{0.24f, 0.24f, 0.27f, 1};
    FLinearColor TextColor{1, 1, 1, 1};
    FFont Font;
    ImVec2 Padding{6, 3};   // around the label when the size is automatic
    std::optional<FLinearColor> HoveredColor, PressedColor;   // none: lighter and darker than Color
};

// A button of Size (0 in a direction: fitted to the label with the padding), label centred.
// True on a left click while enabled.
bool Button(const char* Id, std::string_view Label, const FButtonStyle& Style, ImVec2 Size = {0, 0}, bool bEnabled = true);
// The size the button takes with an automatic size.
ImVec2 ButtonSize(std::string_view Label, const FButtonStyle& Style);

// A check box with its label; true when the user toggled it (Value then holds the new state).
bool CheckBox(const char* Id, std::string_view Label, bool& bValue, FFont Font, const FLinearColor& TextColor);

// A horizontal slider over 0..1 Width wide, dragged with the mouse only: it never takes text
// and never leaves the range. True while the user changes it.
bool Slider01(const char* Id, float& Value, float Width);

// A single-line text box Width wide showing Hint while empty. The box edits Text as it is (no
// translation, no conversion); true when the text changed this frame.
bool TextField(const char* Id, std::string& Text, std::string_view Hint, float Width);
// Takes the keyboard focus away from any text field (at the next frame when called outside one).
void ReleaseTextFocus();

// A combo Width wide showing Shown; its list shows Options. OnOpening (may be empty) runs when
// the list opens, before the entries are listed, so options it refills show in that opening.
// Returns the index the user picked this frame, or -1. Entry i is named "<Id>#<i>".
int32_t Combo(const char* Id, std::string_view Shown, const std::vector<std::string>& Options,
              const std::function<void()>& OnOpening, float Width, FFont Font);
inline constexpr float ComboListMaxHeight = 450.f;

// ---- Editors that commit ----------------------------------------------------------------------

// A single-line text box like TextField; true in the frame the box is left after being edited
// into (Enter, or a click elsewhere), whether or not the text changed.
bool CommitTextField(const char* Id, std::string& Text, std::string_view Hint, float Width, FFont Font);
// A multi-line text box of Size in Font showing Hint while empty: Enter commits (true in that
// frame, and the box lets the focus go), Shift+Enter breaks the line. bTakeFocus gives it the
// keyboard focus in this frame.
bool MultilineTextField(const char* Id, std::string& Text, std::string_view Hint, ImVec2 Size, FFont Font, bool bTakeFocus);
// A colour picker for red, green and blue 0..1 as they are shown (sRGB-encoded); true while the
// user changes it. Alpha is neither shown nor changed.
bool ColorPicker(const char* Id, FLinearColor& Shown, float Width);

// Text in a font and colour; wrapped at WrapWidth pixels when it is above 0.
void Text(std::string_view Text, FFont Font, const FLinearColor& Color, float WrapWidth = 0);
// One line of text clipped to Width, right-aligned when it fits and bRightAligned.
void ClippedText(std::string_view Text, FFont Font, const FLinearColor& Color, float Width, bool bRightAligned = false);

// Text wrapped at WrapWidth exactly as Text wraps it, its line breaks worked out only when the
// text, font or width change (a long text wrapped every frame measures it twice), and its glyphs
// drawn again from the last frame's vertices while it stays at the same place, clip and colour.
class FWrappedText {
public:
    void Paint(std::string_view Shown, FFont Font, const FLinearColor& Color, float WrapWidth);

private:
    // What the glyphs' vertices depend on besides the text.
    struct FPlace {
        ImVec2 Pos;
        ImVec4 Clip;
        ImU32 Color = 0;
        const ImFont* Font = nullptr;
        float Size = 0;
        int32_t AtlasRevision = 0;   // a rebuilt atlas moves the glyphs
        bool operator==(const FPlace& Other) const;
    };
    void DrawGlyphs(const FPlace& Place);

    std::string Source, Broken;
    FFont BrokenFont;
    float BrokenWidth = -1;
    ImVec2 BrokenSize;   // the item box of the broken text
    bool bDrawn = false;   // Vertices and Indices hold the glyphs drawn at Drawn
    FPlace Drawn;
    std::vector<ImDrawVert> Vertices;
    std::vector<ImDrawIdx> Indices;   // from the first of Vertices
};

// A texture or render target drawn into Size (stretched). Nothing is drawn for none.
void Image(const std::shared_ptr<UTexture>& Texture, ImVec2 Size, const FLinearColor& Tint = {1, 1, 1, 1});
// The same repeated in both directions, one copy TileSize large, with nearest sampling.
void TiledImage(const std::shared_ptr<UTexture>& Texture, ImVec2 Size, ImVec2 TileSize);

// A filled rectangle on the window's draw list (screen coordinates).
void FillRect(const FRect& Rect, const FLinearColor& Color);

// Shows Text beside the mouse while the last item is hovered.
void ItemTooltip(const std::function<std::string()>& Text);
// True once when the right mouse button goes down on the last item (the press counts as taken).
bool IsItemRightPressed();
// Whether the press of that mouse button this frame was taken by an item (hovered or marked).
bool WasMousePressTaken(int32_t Button);

// Records the last item's rectangle (screen coordinates) under Name when naming is on.
void NameItem(std::string_view Name);
void NameRect(std::string_view Name, const FRect& Rect);

// ---- Layers -------------------------------------------------------------------------------------

// A borderless window at Rect painted with Background, for one layer of a widget; layers keep
// the order of their first BeginLayer each frame, behind popups and tooltips. A layer takes the
// mouse from the layers under it wherever it covers them. Call EndLayer whatever it returns.
bool BeginLayer(const char* Name, const FRect& Rect, const FLinearColor& Background, ImVec2 Padding = {0, 0});
void EndLayer();

// A region of Size from the cursor (0 in a direction: what is left), scrolling its content
// vertically when it is taller, or clipping it. Call EndArea whatever happens.
void BeginArea(const char* Id, ImVec2 Size, ImVec2 Padding = {0, 0}, bool bScrolls = true);
void EndArea();

// ---- Widgets and the viewport --------------------------------------------------------------------

class FWidget {
public:
    virtual ~FWidget() = default;
    virtual void Tick(float DeltaSeconds) {}
    // ImGui calls for this frame; Area is the window's rectangle.
    virtual void Paint(const FRect& Area) = 0;
    // A key press no pre-processor consumed and no text field took; true when handled.
    virtual bool OnKeyDown(const FKeyEvent& Event) { return false; }
    // A mouse press (0 left, 1 right, 2 middle) that no item took; true when handled.
    virtual bool OnMouseButtonDown(int32_t Button) { return false; }

    // A widget that is not hit-testable is drawn but gets no mouse input.
    bool bHitTestable = true;
};

// Starts the layer: drawn into Window (none: offscreen, ticked only). Router (may be none)
// learns the text focus after every drawn frame. True once started; a second call does nothing.
bool Startup(SDL_Window* Window, FInputRouter* Router);
void Shutdown();
bool IsStarted();

// After each drawn frame whose named rectangles changed, writes them to File, one
// "name x y width height" a line (empty: off).
void SetItemRectFile(const std::string& File);

// An SDL event for the UI (the input router's UI handler calls it).
void ProcessEvent(const SDL_Event& Event);
// One UI frame: ticks every widget; with a window, paints them bottom to top into the UI
// picture.
void RunFrame(float DeltaSeconds);
// The UI picture the window shows this frame, or none while no widget is drawn.
std::shared_ptr<UTexture> GetWindowPicture();

void AddToViewport(std::shared_ptr<FWidget> Widget, int32_t ZOrder);
void RemoveFromViewport(const std::shared_ptr<FWidget>& Widget);
// The widget that gets the keys (OnKeyDown); none for none.
void SetKeyboardFocus(const std::shared_ptr<FWidget>& Widget);
// Paints one widget into a frame of the current context (what the layer does per widget), with
// its leftover mouse presses to OnMouseButtonDown.
void PaintWidget(FWidget& Widget, const FRect& Area);

} // namespace Engine::Ui
