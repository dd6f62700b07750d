// Text boxes that commit, and the colour picker.
#include "Engine/Ui/Ui.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

namespace Engine::Ui {

bool CommitTextField(const char* Id, std::string& Text, std::string_view Hint, float Width, FFont Font)
{
    PushFont(Font);
    const bool bChanged = TextField(Id, Text, Hint, Width);
    (void)bChanged;
    const bool bCommitted = ImGui::IsItemDeactivated();
    PopFont();
    return bCommitted;
}

bool MultilineTextField(const char* Id, std::string& Text, std::string_view Hint, ImVec2 Size, FFont Font, bool bTakeFocus)
{
    ImGuiIO& IO = ImGui::GetIO();
    PushFont(Font);
    ImGui::PushID(Id);
    if (bTakeFocus) {
        ImGui::SetKeyboardFocusHere();
    }
    const ImVec2 At = ImGui::GetCursorScreenPos();
    // ImGui breaks the line on Ctrl+Enter when Enter commits; Shift+Enter is that key here.
    const int32_t EnterKey = IO.KeyMap[ImGuiKey_Enter];
    const bool bEnter = EnterKey >= 0 && ImGui::IsKeyPressed(EnterKey);
    const bool bSavedCtrl = IO.KeyCtrl;
    const ImGuiKeyModFlags SavedMods = IO.KeyMods;
    if (bEnter) {
        IO.KeyCtrl = IO.KeyShift;
        IO.KeyMods = ImGui::GetMergedKeyModFlags();
    }
    const bool bCommitted = ImGui::InputTextMultiline("##multiline", &Text, Size,
                                                      ImGuiInputTextFlags_CtrlEnterForNewLine | ImGuiInputTextFlags_EnterReturnsTrue);
    IO.KeyCtrl = bSavedCtrl;
    IO.KeyMods = SavedMods;
    if (Text.empty() && !Hint.empty()) {
        const ImGuiStyle& Style = ImGui::GetStyle();
        const std::string Shown(Hint);
        ImGui::GetWindowDrawList()->AddText(ImVec2(At.x + Style.FramePadding.x, At.y + Style.FramePadding.y),
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), Shown.c_str());
    }
    ImGui::PopID();
    PopFont();
    return bCommitted;
}

bool ColorPicker(const char* Id, FLinearColor& Shown, float Width)
{
    ImGui::PushID(Id);
    ImGui::SetNextItemWidth(std::max(Width, 1.f));
    float Rgb[3] = {std::clamp(Shown.R, 0.f, 1.f), std::clamp(Shown.G, 0.f, 1.f), std::clamp(Shown.B, 0.f, 1.f)};
    const bool bChanged = ImGui::ColorPicker3("##picker", Rgb,
                                              ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_PickerHueBar |
                                                  ImGuiColorEditFlags_NoSidePreview);
    if (bChanged) {
        Shown.R = Rgb[0];
        Shown.G = Rgb[1];
        Shown.B = Rgb[2];
    }
    ImGui::PopID();
    return bChanged;
}

} // namespace Engine::Ui
