// What the files of Engine/Ui share (private to the module).
#pragma once

#include "Engine/Ui/Ui.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <array>
#include <memory>
#include <vector>

namespace Engine::Ui {

// The texture id of the font atlas; images take ids from ImageTextureBase on, one per use in a frame.
inline const ImTextureID FontTextureId = reinterpret_cast<ImTextureID>(intptr_t(1));
inline constexpr intptr_t ImageTextureBase = 2;

// One image drawn in a frame: what its texture id stands for.
struct FImageUse {
    std::shared_ptr<UTexture> Texture;
    bool bTiled = false;
};

struct FContext::FImpl {
    ImGuiContext* Context = nullptr;
    std::vector<FImageUse> Images;              // this frame's, by texture id - ImageTextureBase
    std::vector<ImGuiWindow*> Layers;           // this frame's, bottom first
    std::array<bool, 3> PressTaken{};           // mouse presses taken by an item this frame
    std::map<std::string, FRect> FrameRects;    // named this frame
    bool bReleaseTextFocus = false;
};

// The atlas every context draws from, built with the fonts asked so far.
ImFontAtlas& SharedAtlas();
// Builds the atlas again when fonts were asked since the last build; true when it did.
bool BakePendingFonts();
// Bumped at every build, so a drawer knows when to upload the atlas again.
int32_t GetAtlasRevision();

// What a frame's texture id stands for in the current context, or none.
const FImageUse* FindImageUse(const FContext& Context, ImTextureID Id);

} // namespace Engine::Ui
