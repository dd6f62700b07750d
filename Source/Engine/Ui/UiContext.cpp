// Contexts, frames, the shared font atlas, colours and named item rectangles.
#include "Engine/Ui/UiPrivate.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace Engine::Ui {
namespace {

constexpr FLogCategory LogUi{"LogUi"};

// Point sizes are at 96 pixels per inch.
constexpr float PixelsPerPoint = 96.f / 72.f;

const char* const FontFiles[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

// Latin-1 and the few other characters the interface texts use.
const ImWchar GlyphRanges[] = {
    0x0020, 0x00FF,   // Basic Latin and Latin-1
    0x2012, 0x2014,   // dashes
    0x2026, 0x2026,   // ellipsis
    0x2190, 0x2193,   // arrows
    0x2212, 0x2212,   // minus
    0x2260, 0x2260,   // not equal
    0x2264, 0x2265,   // less or equal, greater or equal
    0,
};

struct FFontEntry {
    float Points = 0;
    bool bBold = false;
    ImFont* Font = nullptr;
};

struct FFontRegistry {
    ImFontAtlas Atlas;
    std::vector<FFontEntry> Entries;
    std::array<std::vector<uint8_t>, 2> FileData;   // read once; the atlas does not own them
    std::array<bool, 2> bFileRead{};
    bool bDirty = false;
    int32_t BuildCount = 0;
};

FFontRegistry& Fonts()
{
    static FFontRegistry Registry;
    return Registry;
}

const std::vector<uint8_t>& FontFile(int32_t Style)
{
    FFontRegistry& R = Fonts();
    if (!R.bFileRead[size_t(Style)]) {
        R.bFileRead[size_t(Style)] = true;
        std::string Error;
        if (!Engine::Files::ReadBytes(FontFiles[Style], R.FileData[size_t(Style)], &Error)) {
            ENGINE_LOG(LogUi, Warning, "Interface text uses the built-in font: %s", Error.c_str());
        }
    }
    return R.FileData[size_t(Style)];
}

FContext* GCurrent = nullptr;
FContext* GLastFramed = nullptr;   // the context of the last frame, for requests made between frames

void ApplyStyle(ImGuiStyle& Style)
{
    Style.WindowPadding = ImVec2(0, 0);
    Style.WindowBorderSize = 0;
    Style.WindowRounding = 0;
    Style.ChildBorderSize = 0;
    Style.PopupBorderSize = 1;
    Style.FramePadding = ImVec2(6, 3);
    Style.FrameRounding = 3;
    Style.GrabRounding = 3;
    Style.GrabMinSize = 10;
    Style.ItemSpacing = ImVec2(0, 0);
    Style.ItemInnerSpacing = ImVec2(6, 4);
    Style.ScrollbarSize = 10;
    Style.ScrollbarRounding = 3;
    Style.WindowMinSize = ImVec2(1, 1);
    ImVec4* C = Style.Colors;
    C[ImGuiCol_Text] = StyleColor({0.88f, 0.88f, 0.9f, 1});
    C[ImGuiCol_TextDisabled] = StyleColor({0.4f, 0.4f, 0.43f, 1});
    C[ImGuiCol_WindowBg] = StyleColor({0, 0, 0, 0});
    C[ImGuiCol_ChildBg] = StyleColor({0, 0, 0, 0});
    C[ImGuiCol_PopupBg] = StyleColor({0.05f, 0.05f, 0.058f, 1});
    C[ImGuiCol_Border] = StyleColor({0.12f, 0.12f, 0.14f, 1});
    C[ImGuiCol_FrameBg] = StyleColor({0.08f, 0.08f, 0.09f, 1});
    C[ImGuiCol_FrameBgHovered] = StyleColor({0.11f, 0.11f, 0.12f, 1});
    C[ImGuiCol_FrameBgActive] = StyleColor({0.13f, 0.13f, 0.15f, 1});
    C[ImGuiCol_Button] = StyleColor({0.24f, 0.24f, 0.27f, 1});
    C[ImGuiCol_ButtonHovered] = StyleColor({0.32f, 0.32f, 0.36f, 1});
    C[ImGuiCol_ButtonActive] = StyleColor({0.19f, 0.19f, 0.22f, 1});
    C[ImGuiCol_SliderGrab] = StyleColor({1, 0.45f, 0, 1});
    C[ImGuiCol_SliderGrabActive] = StyleColor({1, 0.62f, 0.2f, 1});
    C[ImGuiCol_CheckMark] = StyleColor({1, 0.45f, 0, 1});
    C[ImGuiCol_Header] = StyleColor({1, 0.45f, 0, 0.35f});
    C[ImGuiCol_HeaderHovered] = StyleColor({1, 0.45f, 0, 0.35f});
    C[ImGuiCol_HeaderActive] = StyleColor({1, 0.45f, 0, 0.6f});
    C[ImGuiCol_ScrollbarBg] = StyleColor({0, 0, 0, 0});
    C[ImGuiCol_ScrollbarGrab] = StyleColor({0.24f, 0.24f, 0.27f, 1});
    C[ImGuiCol_ScrollbarGrabHovered] = StyleColor({0.3f, 0.3f, 0.33f, 1});
    C[ImGuiCol_ScrollbarGrabActive] = StyleColor({0.35f, 0.35f, 0.38f, 1});
}

} // namespace

// ---- Fonts ----------------------------------------------------------------------------------

ImFontAtlas& SharedAtlas()
{
    return Fonts().Atlas;
}

FFont MakeFont(float Points, bool bBold)
{
    FFontRegistry& R = Fonts();
    for (size_t I = 0; I < R.Entries.size(); ++I) {
        if (R.Entries[I].Points == Points && R.Entries[I].bBold == bBold) {
            return FFont{int32_t(I)};
        }
    }
    R.Entries.push_back({Points, bBold, nullptr});
    R.bDirty = true;
    return FFont{int32_t(R.Entries.size()) - 1};
}

bool BakePendingFonts()
{
    FFontRegistry& R = Fonts();
    if (!R.bDirty && R.Atlas.IsBuilt()) {
        return false;
    }
    R.bDirty = false;
    R.Atlas.Clear();
    for (FFontEntry& Entry : R.Entries) {
        ImFontConfig Config;
        Config.SizePixels = std::max(1.f, std::round(Entry.Points * PixelsPerPoint));
        Config.OversampleH = 2;
        Config.OversampleV = 1;
        Config.PixelSnapH = true;
        Config.FontDataOwnedByAtlas = false;
        const std::vector<uint8_t>& Data = FontFile(Entry.bBold ? 1 : 0);
        if (!Data.empty()) {
            Entry.Font = R.Atlas.AddFontFromMemoryTTF(const_cast<uint8_t*>(Data.data()), int(Data.size()), Config.SizePixels,
                                                       &Config, GlyphRanges);
        } else {
            Entry.Font = R.Atlas.AddFontDefault(&Config);
        }
    }
    if (R.Entries.empty()) {
        R.Atlas.AddFontDefault();
    }
    R.Atlas.Build();
    R.Atlas.TexID = FontTextureId;
    ++R.BuildCount;
    return true;
}

int32_t GetAtlasBuildCount()
{
    return Fonts().BuildCount;
}

int32_t GetAtlasRevision()
{
    return Fonts().BuildCount;
}

static ImFont* Resolve(FFont Font)
{
    const FFontRegistry& R = Fonts();
    if (Font.Index >= 0 && size_t(Font.Index) < R.Entries.size() && R.Entries[size_t(Font.Index)].Font) {
        return R.Entries[size_t(Font.Index)].Font;
    }
    return nullptr;
}

float LineHeight(FFont Font)
{
    if (ImFont* F = Resolve(Font)) {
        return F->FontSize;
    }
    const FFontRegistry& R = Fonts();
    if (Font.Index >= 0 && size_t(Font.Index) < R.Entries.size()) {
        return std::round(R.Entries[size_t(Font.Index)].Points * PixelsPerPoint);
    }
    return 13.f;
}

void PushFont(FFont Font)
{
    ImFont* F = Resolve(Font);
    ImGui::PushFont(F ? F : ImGui::GetFont());
}

void PopFont()
{
    ImGui::PopFont();
}

float TextWidth(FFont Font, std::string_view Text)
{
    ImFont* F = Resolve(Font);
    if (!F && Font.Index < 0 && ImGui::GetCurrentContext() && SharedAtlas().IsBuilt()) {
        F = ImGui::GetFont();
    }
    if (!F) {
        // Before the first bake: an estimate from the size, so layouts stay sane.
        return float(Text.size()) * LineHeight(Font) * 0.55f;
    }
    return F->CalcTextSizeA(F->FontSize, FLT_MAX, 0.f, Text.data(), Text.data() + Text.size()).x;
}

// ---- Colours ----------------------------------------------------------------------------------

ImU32 PackColor(const FLinearColor& Color)
{
    // An interface paints with a handful of colours many times a frame: their sRGB encodings
    // (three powers each) are remembered, a few dozen at most.
    struct FEntry {
        std::array<uint32_t, 4> Bits{~0u, ~0u, ~0u, ~0u};   // no colour has these bits: empty
        ImU32 Packed = 0;
    };
    thread_local std::array<FEntry, 64> Remembered;
    const std::array<uint32_t, 4> Bits{std::bit_cast<uint32_t>(Color.R), std::bit_cast<uint32_t>(Color.G),
                                       std::bit_cast<uint32_t>(Color.B), std::bit_cast<uint32_t>(Color.A)};
    FEntry& Entry = Remembered[(Bits[0] * 0x9E3779B1u ^ Bits[1] * 0x85EBCA77u ^ Bits[2] * 0xC2B2AE3Du ^ Bits[3]) >> 26];
    if (Entry.Bits != Bits) {
        const FColor C = Color.ToFColor(true);
        Entry = {Bits, IM_COL32(C.R, C.G, C.B, FLinearColor::QuantizeChannel(Color.A, false))};
    }
    return Entry.Packed;
}

ImVec4 StyleColor(const FLinearColor& Color)
{
    return ImGui::ColorConvertU32ToFloat4(PackColor(Color));
}

// ---- Contexts -----------------------------------------------------------------------------------

FContext::FContext() : State(std::make_unique<FImpl>())
{
    ImGuiContext* Previous = ImGui::GetCurrentContext();
    State->Context = ImGui::CreateContext(&SharedAtlas());
    ImGui::SetCurrentContext(State->Context);
    ImGuiIO& IO = ImGui::GetIO();
    IO.IniFilename = nullptr;   // no imgui.ini anywhere
    IO.LogFilename = nullptr;
    IO.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    IO.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
    IO.ConfigInputTextCursorBlink = false;   // a steady cursor: no flicker beside the pictures
    IO.ConfigWindowsMoveFromTitleBarOnly = true;
    IO.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ApplyStyle(ImGui::GetStyle());
    ImGui::SetCurrentContext(Previous);
}

FContext::~FContext()
{
    if (GCurrent == this) {
        GCurrent = nullptr;
    }
    if (GLastFramed == this) {
        GLastFramed = nullptr;
    }
    ImGui::DestroyContext(State->Context);
}

ImGuiIO& FContext::GetIO()
{
    ImGui::SetCurrentContext(State->Context);
    return ImGui::GetIO();
}

void FContext::BeginFrame(ImVec2 DisplaySize, float DeltaSeconds)
{
    BakePendingFonts();
    ImGui::SetCurrentContext(State->Context);
    ImGuiIO& IO = ImGui::GetIO();
    IO.DisplaySize = ImVec2(std::max(DisplaySize.x, 1.f), std::max(DisplaySize.y, 1.f));
    IO.DeltaTime = std::isfinite(DeltaSeconds) && DeltaSeconds > 0.f ? DeltaSeconds : 1.f / 60.f;
    IO.FontDefault = nullptr;
    State->Images.clear();
    State->Layers.clear();
    State->PressTaken = {};
    State->FrameRects.clear();
    ImGui::NewFrame();
    bInFrame = true;
    GCurrent = this;
    GLastFramed = this;
    if (State->bReleaseTextFocus) {
        State->bReleaseTextFocus = false;
        ImGui::ClearActiveID();
    }
}

ImDrawData* FContext::EndFrame()
{
    ImGui::SetCurrentContext(State->Context);
    // Bottom layer last, so it ends at the very back; ImGui's end of frame then puts every child
    // window after its parent, and popups stay in front of all layers.
    for (auto It = State->Layers.rbegin(); It != State->Layers.rend(); ++It) {
        ImGui::BringWindowToDisplayBack(*It);
    }
    ImGui::Render();
    ItemRects.swap(State->FrameRects);
    bInFrame = false;
    if (GCurrent == this) {
        GCurrent = nullptr;
    }
    return ImGui::GetDrawData();
}

FContext* GetCurrentContext()
{
    return GCurrent;
}

void ReleaseTextFocus()
{
    if (GCurrent && GCurrent->IsInFrame()) {
        ImGui::ClearActiveID();
    } else if (GLastFramed) {
        GLastFramed->Impl().bReleaseTextFocus = true;
    }
}

const FImageUse* FindImageUse(const FContext& Context, ImTextureID Id)
{
    const intptr_t Index = reinterpret_cast<intptr_t>(Id) - ImageTextureBase;
    const auto& Images = const_cast<FContext&>(Context).Impl().Images;
    return Index >= 0 && size_t(Index) < Images.size() ? &Images[size_t(Index)] : nullptr;
}

// ---- Named items --------------------------------------------------------------------------------

void NameRect(std::string_view Name, const FRect& Rect)
{
    if (GCurrent && GCurrent->IsNamingItems()) {
        GCurrent->Impl().FrameRects[std::string(Name)] = Rect;
    }
}

void NameItem(std::string_view Name)
{
    if (GCurrent && GCurrent->IsNamingItems()) {
        const ImVec2 Min = ImGui::GetItemRectMin();
        const ImVec2 Max = ImGui::GetItemRectMax();
        NameRect(Name, FRect{Min.x, Min.y, Max.x - Min.x, Max.y - Min.y});
    }
}

} // namespace Engine::Ui
