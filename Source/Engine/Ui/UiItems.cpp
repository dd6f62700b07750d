// Layout helpers, items, layers and the painting of one widget.
#include "Engine/Ui/UiPrivate.h"

#include "Engine/Scene/Objects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Engine::Ui {
namespace {

// While a widget that takes no mouse input paints, its layers ignore the mouse.
bool GPaintingWithoutInput = false;

FContext::FImpl* CurrentImpl()
{
    FContext* Context = GetCurrentContext();
    return Context ? &Context->Impl() : nullptr;
}

ImTextureID UseImage(const std::shared_ptr<UTexture>& Texture, bool bTiled)
{
    FContext::FImpl* Impl = CurrentImpl();
    if (!Impl) {
        return nullptr;
    }
    Impl->Images.push_back({Texture, bTiled});
    return reinterpret_cast<ImTextureID>(ImageTextureBase + intptr_t(Impl->Images.size()) - 1);
}

// "label###id": the label is shown, the id alone names the item, so a label may change.
std::string LabelWithId(std::string_view Label, const char* Id)
{
    std::string Out(Label);
    Out += "###";
    Out += Id;
    return Out;
}

FLinearColor Scaled(const FLinearColor& C, float Factor)
{
    return FLinearColor(std::min(C.R * Factor, 1.f), std::min(C.G * Factor, 1.f), std::min(C.B * Factor, 1.f), C.A);
}

} // namespace

// ---- Layout -------------------------------------------------------------------------------------

std::vector<float> LayoutSlotWidths(std::span<const FSlot> Slots, float Available)
{
    std::vector<float> Widths(Slots.size(), 0.f);
    float Used = 0.f, Weights = 0.f;
    for (size_t I = 0; I < Slots.size(); ++I) {
        const FSlot& S = Slots[I];
        Used += S.PadLeft + S.PadRight;
        if (S.Kind == FSlot::EKind::Fill) {
            Weights += std::max(S.Size, 0.f);
        } else {
            Widths[I] = std::max(S.Size, 0.f);
            Used += Widths[I];
        }
    }
    const float Left = std::max(Available - Used, 0.f);
    for (size_t I = 0; I < Slots.size(); ++I) {
        if (Slots[I].Kind == FSlot::EKind::Fill && Weights > 0.f) {
            Widths[I] = Left * std::max(Slots[I].Size, 0.f) / Weights;
        }
    }
    return Widths;
}

FRow::FRow(std::span<const FSlot> Slots, float InHeight, float Width) : Origin(ImGui::GetCursorScreenPos()), Height(InHeight)
{
    Widths = LayoutSlotWidths(Slots, Width >= 0.f ? Width : ImGui::GetContentRegionAvail().x);
    float X = 0.f;
    for (size_t I = 0; I < Slots.size(); ++I) {
        X += Slots[I].PadLeft;
        Lefts.push_back(X);
        X += Widths[I] + Slots[I].PadRight;
    }
}

FRow::~FRow()
{
    ImGui::SetCursorScreenPos(ImVec2(Origin.x, Origin.y + Height));
    ImGui::Dummy(ImVec2(0, 0));
}

float FRow::Place(int32_t I, float ItemHeight)
{
    ImGui::SetCursorScreenPos(ImVec2(Origin.x + Lefts[size_t(I)], Origin.y + std::floor((Height - ItemHeight) * 0.5f)));
    return Widths[size_t(I)];
}

FWrapFlow::FWrapFlow(ImVec2 InSpacing) : Origin(ImGui::GetCursorScreenPos()), Spacing(InSpacing)
{
    Right = Origin.x + ImGui::GetContentRegionAvail().x;
    X = Origin.x;
    Y = Origin.y;
}

FWrapFlow::~FWrapFlow()
{
    ImGui::SetCursorScreenPos(ImVec2(Origin.x, Y + LineHeight));
    ImGui::Dummy(ImVec2(0, 0));
}

void FWrapFlow::Place(ImVec2 ItemSize)
{
    if (!bFirst && X + ItemSize.x > Right) {
        X = Origin.x;
        Y += LineHeight + Spacing.y;
        LineHeight = 0.f;
    }
    bFirst = false;
    ImGui::SetCursorScreenPos(ImVec2(X, Y));
    X += ItemSize.x + Spacing.x;
    LineHeight = std::max(LineHeight, ItemSize.y);
}

// ---- Items ------------------------------------------------------------------------------------

ImVec2 ButtonSize(std::string_view Label, const FButtonStyle& Style)
{
    return ImVec2(std::ceil(TextWidth(Style.Font, Label)) + Style.Padding.x * 2, LineHeight(Style.Font) + Style.Padding.y * 2);
}

bool Button(const char* Id, std::string_view Label, const FButtonStyle& Style, ImVec2 Size, bool bEnabled)
{
    const ImVec2 Auto = ButtonSize(Label, Style);
    if (Size.x <= 0) {
        Size.x = Auto.x;
    }
    if (Size.y <= 0) {
        Size.y = Auto.y;
    }
    PushFont(Style.Font);
    ImGui::PushStyleColor(ImGuiCol_Button, PackColor(Style.Color));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, PackColor(Style.HoveredColor.value_or(Scaled(Style.Color, 1.35f))));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, PackColor(Style.PressedColor.value_or(Scaled(Style.Color, 0.8f))));
    ImGui::PushStyleColor(ImGuiCol_Text, PackColor(Style.TextColor));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::BeginDisabled(!bEnabled);
    const bool bClicked = ImGui::Button(LabelWithId(Label, Id).c_str(), Size);
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    PopFont();
    return bClicked && bEnabled;
}

bool CheckBox(const char* Id, std::string_view Label, bool& bValue, FFont Font, const FLinearColor& TextColor)
{
    PushFont(Font);
    ImGui::PushStyleColor(ImGuiCol_Text, PackColor(TextColor));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 3));
    const bool bChanged = ImGui::Checkbox(LabelWithId(Label, Id).c_str(), &bValue);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    PopFont();
    return bChanged;
}

bool Slider01(const char* Id, float& Value, float Width)
{
    ImGui::PushID(Id);
    ImGui::SetNextItemWidth(std::max(Width, 1.f));
    float Shown = std::isfinite(Value) ? std::clamp(Value, 0.f, 1.f) : 0.f;
    // NoInput: no text entry (Ctrl+click); the value then can only be dragged within 0..1.
    const bool bChanged = ImGui::SliderFloat("##slider", &Shown, 0.f, 1.f, "",
                                             ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
    if (bChanged) {
        Value = Shown;
    }
    ImGui::PopID();
    return bChanged;
}

bool TextField(const char* Id, std::string& Text, std::string_view Hint, float Width)
{
    ImGui::PushID(Id);
    ImGui::SetNextItemWidth(std::max(Width, 1.f));
    const std::string HintText(Hint);
    const bool bChanged = ImGui::InputTextWithHint("##text", HintText.c_str(), &Text);
    ImGui::PopID();
    return bChanged;
}

int32_t Combo(const char* Id, std::string_view Shown, const std::vector<std::string>& Options,
              const std::function<void()>& OnOpening, float Width, FFont Font)
{
    int32_t Picked = -1;
    PushFont(Font);
    ImGui::PushID(Id);
    const ImGuiID ComboId = ImGui::GetID("##combo");
    const ImGuiID PopupId = ImHashStr("##ComboPopup", 0, ComboId);
    const bool bWasOpen = ImGui::IsPopupOpen(PopupId, ImGuiPopupFlags_None);
    ImGui::SetNextItemWidth(std::max(Width, 1.f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, ComboListMaxHeight));
    const std::string Preview(Shown);
    if (ImGui::BeginCombo("##combo", Preview.c_str())) {
        if (!bWasOpen && OnOpening) {
            OnOpening();
        }
        for (size_t I = 0; I < Options.size(); ++I) {
            ImGui::PushID(int(I));
            if (ImGui::Selectable(Options[I].empty() ? "##empty" : Options[I].c_str(), false)) {
                Picked = int32_t(I);
            }
            ImGui::PopID();
            if (GetCurrentContext() && GetCurrentContext()->IsNamingItems()) {
                NameItem(std::string(Id) + "#" + std::to_string(I));
            }
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    PopFont();
    return Picked;
}

void Text(std::string_view Text, FFont Font, const FLinearColor& Color, float WrapWidth)
{
    PushFont(Font);
    ImGui::PushStyleColor(ImGuiCol_Text, PackColor(Color));
    if (WrapWidth > 0) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + WrapWidth);
    }
    ImGui::TextUnformatted(Text.data(), Text.data() + Text.size());
    if (WrapWidth > 0) {
        ImGui::PopTextWrapPos();
    }
    ImGui::PopStyleColor();
    PopFont();
}

void ClippedText(std::string_view Shown, FFont Font, const FLinearColor& Color, float Width, bool bRightAligned)
{
    const ImVec2 At = ImGui::GetCursorScreenPos();
    if (bRightAligned) {
        if (const float W = TextWidth(Font, Shown); W < Width) {
            ImGui::SetCursorScreenPos(ImVec2(At.x + Width - W, At.y));
        }
    }
    ImGui::PushClipRect(At, ImVec2(At.x + std::max(Width, 0.f), At.y + LineHeight(Font) + 2), true);
    Text(Shown, Font, Color);
    ImGui::PopClipRect();
}

void FWrappedText::Paint(std::string_view Shown, FFont Font, const FLinearColor& Color, float WrapWidth)
{
    if (Shown != Source || Font != BrokenFont || WrapWidth != BrokenWidth) {
        Source = Shown;
        BrokenFont = Font;
        BrokenWidth = WrapWidth;
        Broken.clear();
        // The breaks ImGui's wrapping renders: a line ends where the font's wrap position says
        // (at least one character), and the blanks after it, with one line break, are dropped.
        PushFont(Font);
        const ImFont* F = ImGui::GetFont();
        const float Scale = ImGui::GetFontSize() / F->FontSize;
        const float Width = std::max(WrapWidth, 1.f);
        const char* S = Source.data();
        const char* End = S + Source.size();
        while (S < End) {
            const char* Eol = F->CalcWordWrapPositionA(Scale, S, End, Width);
            if (Eol == S) {
                ++Eol;
            }
            Broken.append(S, std::min(Eol, End));
            S = Eol;
            if (S >= End) {
                break;
            }
            Broken += '\n';
            while (S < End && (*S == ' ' || *S == '\t')) {
                ++S;
            }
            if (S < End && *S == '\n') {
                ++S;
            }
        }
        BrokenSize = ImGui::CalcTextSize(Broken.data(), Broken.data() + Broken.size());
        PopFont();
        bDrawn = false;
    }
    ImGuiWindow* Window = ImGui::GetCurrentWindow();
    // Long texts and an outer wrap take ImGui's other paths: they are drawn as Text draws them.
    if (Broken.size() > 2000 || Window->DC.TextWrapPos >= 0) {
        Text(Broken, Font, Color);
        return;
    }
    if (Window->SkipItems) {
        return;
    }
    PushFont(Font);
    ImGui::PushStyleColor(ImGuiCol_Text, PackColor(Color));
    // The layout of ImGui's unformatted text: the item box, then the glyphs at its corner.
    const ImVec2 Pos(Window->DC.CursorPos.x, Window->DC.CursorPos.y + Window->DC.CurrLineTextBaseOffset);
    ImGui::ItemSize(BrokenSize, 0.f);
    if (ImGui::ItemAdd(ImRect(Pos, ImVec2(Pos.x + BrokenSize.x, Pos.y + BrokenSize.y)), 0)) {
        DrawGlyphs({Pos, Window->DrawList->_CmdHeader.ClipRect, ImGui::GetColorU32(ImGuiCol_Text), ImGui::GetFont(),
                    ImGui::GetFontSize(), GetAtlasRevision()});
    }
    ImGui::PopStyleColor();
    PopFont();
}

bool FWrappedText::FPlace::operator==(const FPlace& Other) const
{
    return Pos.x == Other.Pos.x && Pos.y == Other.Pos.y && Clip.x == Other.Clip.x && Clip.y == Other.Clip.y &&
           Clip.z == Other.Clip.z && Clip.w == Other.Clip.w && Color == Other.Color && Font == Other.Font &&
           Size == Other.Size && AtlasRevision == Other.AtlasRevision;
}

void FWrappedText::DrawGlyphs(const FPlace& Place)
{
    ImDrawList* List = ImGui::GetWindowDrawList();
    if (bDrawn && Place == Drawn) {
        List->PrimReserve(int(Indices.size()), int(Vertices.size()));
        const ImDrawIdx Base = ImDrawIdx(List->_VtxCurrentIdx);
        std::copy(Vertices.begin(), Vertices.end(), List->_VtxWritePtr);
        for (size_t I = 0; I < Indices.size(); ++I) {
            List->_IdxWritePtr[I] = ImDrawIdx(Base + Indices[I]);
        }
        List->_VtxWritePtr += Vertices.size();
        List->_IdxWritePtr += Indices.size();
        List->_VtxCurrentIdx += unsigned(Vertices.size());
        return;
    }
    const int FirstVertex = List->VtxBuffer.Size;
    const int FirstIndex = List->IdxBuffer.Size;
    List->AddText(Place.Font, Place.Size, Place.Pos, Place.Color, Broken.data(), Broken.data() + Broken.size());
    const int VertexCount = List->VtxBuffer.Size - FirstVertex;
    const ImDrawIdx Base = ImDrawIdx(List->_VtxCurrentIdx - unsigned(VertexCount));
    Vertices.assign(List->VtxBuffer.Data + FirstVertex, List->VtxBuffer.Data + List->VtxBuffer.Size);
    Indices.resize(size_t(List->IdxBuffer.Size - FirstIndex));
    for (size_t I = 0; I < Indices.size(); ++I) {
        Indices[I] = ImDrawIdx(List->IdxBuffer.Data[FirstIndex + int(I)] - Base);
    }
    Drawn = Place;
    bDrawn = true;
}

void Image(const std::shared_ptr<UTexture>& Texture, ImVec2 Size, const FLinearColor& Tint)
{
    if (!Texture) {
        ImGui::Dummy(Size);
        return;
    }
    ImGui::Image(UseImage(Texture, false), Size, ImVec2(0, 0), ImVec2(1, 1), StyleColor(Tint));
}

void TiledImage(const std::shared_ptr<UTexture>& Texture, ImVec2 Size, ImVec2 TileSize)
{
    if (!Texture || TileSize.x <= 0 || TileSize.y <= 0) {
        ImGui::Dummy(Size);
        return;
    }
    ImGui::Image(UseImage(Texture, true), Size, ImVec2(0, 0), ImVec2(Size.x / TileSize.x, Size.y / TileSize.y));
}

void FillRect(const FRect& Rect, const FLinearColor& Color)
{
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(Rect.X, Rect.Y), ImVec2(Rect.X + Rect.Width, Rect.Y + Rect.Height),
                                              PackColor(Color));
}

void ItemTooltip(const std::function<std::string()>& Text)
{
    if (Text && ImGui::IsItemHovered()) {
        const std::string Shown = Text();
        if (!Shown.empty()) {
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 4));
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(420.f);
            ImGui::TextUnformatted(Shown.c_str());
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
            ImGui::PopStyleVar();
        }
    }
}

bool IsItemRightPressed()
{
    FContext::FImpl* Impl = CurrentImpl();
    if (!Impl || Impl->PressTaken[1] || !ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
        !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        return false;
    }
    Impl->PressTaken[1] = true;
    return true;
}

bool WasMousePressTaken(int32_t Button)
{
    FContext::FImpl* Impl = CurrentImpl();
    if (!Impl || Button < 0 || Button > 2) {
        return false;
    }
    // Only buttons take the left press; right and middle presses only when a handler marked them.
    return Impl->PressTaken[size_t(Button)] || (Button == 0 && ImGui::IsAnyItemHovered());
}

// ---- Layers -------------------------------------------------------------------------------------

bool BeginLayer(const char* Name, const FRect& Rect, const FLinearColor& Background, ImVec2 Padding)
{
    ImGuiWindowFlags Flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
                             ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse;
    if (GPaintingWithoutInput) {
        Flags |= ImGuiWindowFlags_NoInputs;
    }
    ImGui::SetNextWindowPos(ImVec2(Rect.X, Rect.Y));
    ImGui::SetNextWindowSize(ImVec2(Rect.Width, Rect.Height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Padding);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, PackColor(Background));
    const bool bOpen = ImGui::Begin(Name, nullptr, Flags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (FContext::FImpl* Impl = CurrentImpl()) {
        ImGuiWindow* Window = ImGui::GetCurrentWindow();
        if (std::find(Impl->Layers.begin(), Impl->Layers.end(), Window) == Impl->Layers.end()) {
            Impl->Layers.push_back(Window);
        }
    }
    return bOpen;
}

void EndLayer()
{
    ImGui::End();
}

void BeginArea(const char* Id, ImVec2 Size, ImVec2 Padding, bool bScrolls)
{
    ImGuiWindowFlags Flags = ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysUseWindowPadding;
    if (!bScrolls) {
        Flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    }
    if (GPaintingWithoutInput) {
        Flags |= ImGuiWindowFlags_NoInputs;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Padding);
    ImGui::BeginChild(Id, Size, false, Flags);
    ImGui::PopStyleVar();
}

void EndArea()
{
    ImGui::EndChild();
}

// ---- One widget ---------------------------------------------------------------------------------

void PaintWidget(FWidget& Widget, const FRect& Area)
{
    GPaintingWithoutInput = !Widget.bHitTestable;
    Widget.Paint(Area);
    GPaintingWithoutInput = false;
    if (!Widget.bHitTestable) {
        return;
    }
    for (int32_t Button = 0; Button < 3; ++Button) {
        if (ImGui::IsMouseClicked(Button) && !WasMousePressTaken(Button)) {
            Widget.OnMouseButtonDown(Button);
        }
    }
}

} // namespace Engine::Ui
