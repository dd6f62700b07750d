// The UI layer of the run: widgets in the viewport, SDL events, frames drawn into the window.
#include "Engine/Ui/UiPrivate.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"
#include "Engine/Input/Input.h"
#include "Engine/Scene/Objects.h"

#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <array>
#include <cfloat>

namespace Engine::Ui {
namespace {

constexpr FLogCategory LogUi{"LogUi"};

// Everything the module holds between Startup and Shutdown. ProcessEvent gathers input here and
// RunFrame consumes it. Without a Context nothing is painted, yet widgets still tick and the
// focused one still gets its keys.
struct FLayer {
    SDL_Window* Window = nullptr;
    FInputRouter* Router = nullptr;
    std::unique_ptr<FContext> Context;    // only while frames are drawn into the window
    FFrameDrawer Drawer;
    std::shared_ptr<UTextureRenderTarget2D> Picture;
    bool bPictureDrawn = false;           // this frame painted at least one widget

    struct FEntry {
        std::shared_ptr<FWidget> Widget;
        int32_t ZOrder = 0;
    };
    std::vector<FEntry> Widgets;          // bottom first; equal orders keep their arrival
    // Weak, so holding the focus does not keep a widget alive; once it is gone, lock() gives null
    // and key presses go nowhere.
    std::weak_ptr<FWidget> Focus;

    std::string ItemRectFile;
    std::string WrittenItemRects;

    // The mouse as the window's own events tell it, so the interface follows the pointer
    // whether or not the window has the keyboard focus.
    ImVec2 MousePos{-FLT_MAX, -FLT_MAX};
    // Indexed 0 left, 1 right, 2 middle. MouseDown is the held state; MousePressed latches a press
    // until RunFrame has shown it to ImGui.
    std::array<bool, 3> MouseDown{}, MousePressed{};
    // Keys pressed since the last frame: a press and release in one frame still reaches the UI.
    std::vector<int32_t> KeysPressed;

    bool IsDrawn() const { return Context != nullptr; }
};

std::unique_ptr<FLayer> GLayer;

// One line per item in name order, because the map is sorted, so equal rects give equal text.
// Coordinates are rounded: an item "Play" at 10.4, 20, 100, 30 becomes "Play 10 20 100 30".
std::string FormatItemRects(const std::map<std::string, FRect>& Rects)
{
    std::string Out;
    for (const auto& [Name, R] : Rects) {
        Out += Engine::Format("%s %.0f %.0f %.0f %.0f\n", Name.c_str(), R.X, R.Y, R.Width, R.Height);
    }
    return Out;
}

void WriteItemRects(FLayer& L)
{
    if (L.ItemRectFile.empty()) {
        return;
    }
    std::string Text = FormatItemRects(L.Context->GetItemRects());
    if (Text == L.WrittenItemRects) {
        return;
    }
    std::string Error;
    if (!Engine::Files::WriteText(L.ItemRectFile, Text, &Error)) {
        ENGINE_LOG(LogUi, Warning, "%s", Error.c_str());
    }
    // Remembered even after a failed write, so the same warning is not logged every frame; another
    // attempt waits until the text changes or SetItemRectFile clears it.
    L.WrittenItemRects = std::move(Text);
}

} // namespace

// Needs the window's GL context to be current, since the platform backend is given whichever one
// is. A second call keeps the first window and router. A drawer that fails to start is only
// logged, and the layer then runs without painting.
bool Startup(SDL_Window* Window, FInputRouter* Router)
{
    if (GLayer) {
        return true;
    }
    auto L = std::make_unique<FLayer>();
    L->Window = Window;
    L->Router = Router;
    if (Window) {
        std::string Error;
        if (L->Drawer.Create(Error)) {
            L->Context = std::make_unique<FContext>();
            L->Context->GetIO();   // current, for the platform backend
            ImGui_ImplSDL2_InitForOpenGL(Window, SDL_GL_GetCurrentContext());
            L->Picture = UTextureRenderTarget2D::Create(1, 1, ETextureRenderTargetFormat::RTF_RGBA16f, "UiPicture");
        } else {
            ENGINE_LOG(LogUi, Warning, "The interface is not drawn: %s", Error.c_str());
        }
    }
    GLayer = std::move(L);
    return true;
}

void Shutdown()
{
    if (!GLayer) {
        return;
    }
    // Drops the layer's hold on its widgets first, so those it was the last to own are destroyed
    // while the context still exists.
    GLayer->Widgets.clear();
    if (GLayer->Context) {
        // Makes this context current again, as the backend shuts down against the current one; it
        // must do so before the reset below destroys it.
        GLayer->Context->GetIO();
        ImGui_ImplSDL2_Shutdown();
    }
    GLayer.reset();
}

bool IsStarted()
{
    return GLayer != nullptr;
}

void SetItemRectFile(const std::string& File)
{
    if (GLayer) {
        GLayer->ItemRectFile = File;
        // Makes the next painted frame write the new file even if no item has moved. An empty item
        // list equals this cleared text and writes nothing.
        GLayer->WrittenItemRects.clear();
        if (GLayer->Context) {
            GLayer->Context->SetNamingItems(!File.empty());
        }
    }
}

void ProcessEvent(const SDL_Event& Event)
{
    if (!GLayer) {
        return;
    }
    FLayer& L = *GLayer;
    bool bTextTyping = false;
    if (L.Context) {
        ImGuiIO& IO = L.Context->GetIO();
        ImGui_ImplSDL2_ProcessEvent(&Event);
        // While a text field takes typing, key presses stop at ImGui and the focused widget does
        // not see them.
        bTextTyping = IO.WantTextInput;
        const uint32_t WindowId = L.Window ? SDL_GetWindowID(L.Window) : 0;
        if (Event.type == SDL_MOUSEMOTION && Event.motion.windowID == WindowId) {
            L.MousePos = ImVec2(float(Event.motion.x), float(Event.motion.y));
        } else if ((Event.type == SDL_MOUSEBUTTONDOWN || Event.type == SDL_MOUSEBUTTONUP) && Event.button.windowID == WindowId) {
            const int32_t Button = Event.button.button == SDL_BUTTON_LEFT    ? 0
                                   : Event.button.button == SDL_BUTTON_RIGHT ? 1
                                   : Event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                               : -1;
            if (Button >= 0) {
                const bool bDown = Event.type == SDL_MOUSEBUTTONDOWN;
                L.MouseDown[size_t(Button)] = bDown;
                L.MousePressed[size_t(Button)] |= bDown;   // a press and release in one frame still clicks
            }
            // A click also carries its position, so it lands in the right place even without a
            // motion event before it.
            L.MousePos = ImVec2(float(Event.button.x), float(Event.button.y));
        } else if (Event.type == SDL_KEYDOWN && Event.key.keysym.scancode < int32_t(std::size(IO.KeysDown))) {
            // The range test above lets RunFrame index KeysDown with these values unchecked.
            L.KeysPressed.push_back(int32_t(Event.key.keysym.scancode));
        } else if (Event.type == SDL_WINDOWEVENT && Event.window.event == SDL_WINDOWEVENT_LEAVE && Event.window.windowID == WindowId) {
            // ImGui's value for no mouse, so nothing stays hovered after the pointer leaves.
            L.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        }
    }
    if (Event.type != SDL_KEYDOWN || bTextTyping) {
        return;
    }
    // The locked pointer keeps the widget alive through OnKeyDown, even if its handler removes it
    // from the viewport.
    if (const std::shared_ptr<FWidget> Focus = GLayer->Focus.lock()) {
        const SDL_Keysym& Sym = Event.key.keysym;
        FKeyEvent Key;
        Key.Key = FKey(Engine::Input::KeyNameFromSdl(Sym.scancode, Sym.sym));
        Key.bRepeat = Event.key.repeat != 0;
        Key.Modifiers = FModifierKeysState::FromSdl(Sym.mod);
        if (Key.Key.IsValid()) {
            Focus->OnKeyDown(Key);
        }
    }
}

void RunFrame(float DeltaSeconds)
{
    if (!GLayer) {
        return;
    }
    // A widget's tick may add or remove widgets: walk a copy.
    const std::vector<FLayer::FEntry> Widgets = GLayer->Widgets;
    for (const FLayer::FEntry& Entry : Widgets) {
        Entry.Widget->Tick(DeltaSeconds);
    }
    FLayer& L = *GLayer;
    // Cleared before the early return, so GetWindowPicture stops giving the old picture once the
    // last widget is removed.
    L.bPictureDrawn = false;
    if (!L.IsDrawn() || L.Widgets.empty()) {
        return;
    }
    ImGuiIO& IO = L.Context->GetIO();
    ImGui_ImplSDL2_NewFrame();
    // Must follow the backend's NewFrame, which sets its own mouse state, and precede BeginFrame,
    // which reads it.
    IO.MousePos = L.MousePos;
    for (size_t Button = 0; Button < L.MouseDown.size(); ++Button) {
        // A press and release between two frames leaves MouseDown false and MousePressed true:
        // ImGui sees the button down in this frame and up in the next, which is a click.
        IO.MouseDown[Button] = L.MouseDown[Button] || L.MousePressed[Button];
        L.MousePressed[Button] = false;
    }
    const std::vector<int32_t> Pressed = std::move(L.KeysPressed);
    L.KeysPressed.clear();
    for (const int32_t Key : Pressed) {
        // The backend has already cleared a key that was released before this frame, so it is put
        // down again for this one.
        IO.KeysDown[Key] = true;
    }
    L.Context->BeginFrame(IO.DisplaySize, IO.DeltaTime);
    const FRect Area{0, 0, IO.DisplaySize.x, IO.DisplaySize.y};
    // Walks a copy, as painting may change the list too. Going bottom first puts higher orders on
    // top.
    for (const FLayer::FEntry& Entry : std::vector<FLayer::FEntry>(L.Widgets)) {
        PaintWidget(*Entry.Widget, Area);
    }
    ImDrawData* Data = L.Context->EndFrame();
    // A key already let go is up again for the next frame.
    const Uint8* KeyState = SDL_GetKeyboardState(nullptr);
    for (const int32_t Key : Pressed) {
        // The release event of a tapped key has already passed, so the real keyboard state
        // decides: a held key stays down, a tapped one goes up.
        IO.KeysDown[Key] = KeyState && KeyState[Key] != 0;
    }
    if (Data) {
        L.Drawer.Draw(*Data, *L.Context, L.Picture);
        L.bPictureDrawn = true;
    }
    if (L.Router) {
        L.Router->SetTextFieldFocused(IO.WantTextInput);
    }
    WriteItemRects(L);
}

std::shared_ptr<UTexture> GetWindowPicture()
{
    if (!GLayer || !GLayer->bPictureDrawn) {
        return nullptr;
    }
    return GLayer->Picture;
}

void AddToViewport(std::shared_ptr<FWidget> Widget, int32_t ZOrder)
{
    if (!GLayer || !Widget) {
        return;
    }
    auto& Widgets = GLayer->Widgets;
    // Finds the first entry with a greater order. Adding order 5 to 0, 5, 5, 10 inserts before the
    // 10, above the earlier fives.
    const auto At = std::upper_bound(Widgets.begin(), Widgets.end(), ZOrder,
                                     [](int32_t Z, const FLayer::FEntry& E) { return Z < E.ZOrder; });
    Widgets.insert(At, {std::move(Widget), ZOrder});
    if (GLayer->Window) {
        SDL_ShowCursor(SDL_ENABLE);
    }
}

void RemoveFromViewport(const std::shared_ptr<FWidget>& Widget)
{
    if (!GLayer) {
        return;
    }
    // Removes every entry of the widget, as AddToViewport does not refuse one that is already
    // there.
    std::erase_if(GLayer->Widgets, [&](const FLayer::FEntry& E) { return E.Widget == Widget; });
    if (GLayer->Focus.lock() == Widget) {
        GLayer->Focus.reset();
        if (GLayer->Router) {
            // RunFrame returns before reporting to the router when no widgets are left, so a text
            // field that had the focus is released here.
            GLayer->Router->SetTextFieldFocused(false);
        }
    }
}

void SetKeyboardFocus(const std::shared_ptr<FWidget>& Widget)
{
    if (GLayer) {
        // A null widget clears the focus.
        GLayer->Focus = Widget;
    }
}

} // namespace Engine::Ui
