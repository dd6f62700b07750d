// The scene grid: one tile per preset that passes the search and the pack filter, each with its
// frame, checker, thumbnail, kind tag and name strip. Thumbnails are drawn straight from their
// render targets, and only the rows of tiles in view are drawn.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"

#include <algorithm>

using namespace Engine::Ui;

namespace {

// The picture inside a tile, the frame around it and the spacing between tiles.
const ImVec2 TilePicture{224, 126};
constexpr float TileFrame = 3.f;
// 224 x 126 with a frame of 3 on each side makes 230 x 132.
const ImVec2 TileSize{TilePicture.x + 2 * TileFrame, TilePicture.y + 2 * TileFrame};
constexpr float TileSpacing = 6.f;
// Has the same 16:9 shape as TilePicture, so a picture of this size shrinks into the tile without
// distortion.
const ImVec2 ThumbnailImageSize{320, 180};

// Indexed by a tile's Kind. MakeSceneTile clamps to 0..5 to match these six entries, so a new tag
// needs that limit raised as well.
constexpr const char* KindTags[] = {"CAGE", "TUNNEL", "GRID", "RING", "ORBIT", "ARCHIVO"};
constexpr FLinearColor OpenMenuFrame{0.12f, 0.72f, 0.66f, 1};
constexpr FLinearColor IdleFrame{0.07f, 0.07f, 0.08f, 1};
constexpr FLinearColor KindTagColor{1, 1, 1, 0.55f};

FFont Bold7() { return SQivVJBrowser::MakeFont(7, true); }
FFont Bold10() { return SQivVJBrowser::MakeFont(10, true); }

} // namespace

void SQivVJBrowser::RebuildThumbnailBrushes()
{
    ThumbnailBrushes.clear();
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    // One brush per preset, so entry i stays preset i's even where a target is missing. The
    // brush holds the target itself: a thumbnail drawn into it later shows without a rebuild.
    ThumbnailBrushes.reserve(A->Presets.size());
    for (size_t I = 0; I < A->Presets.size(); ++I) {
        FQivBrush Brush;
        // Thumbnails may be shorter than Presets or hold empty entries; such a preset keeps a
        // brush without a texture, which GetTileBrush takes as the sign to use OutputBrush.
        if (I < A->Thumbnails.size() && A->Thumbnails[I]) {
            Brush.Texture = A->Thumbnails[I];
        }
        Brush.ImageSize = ThumbnailImageSize;
        ThumbnailBrushes.push_back(std::move(Brush));
    }
}

// Tiles keep preset order but store the preset's own index, because filtering breaks the match
// between grid position and preset. If only presets 1 and 4 pass, SceneGrid[1] refers to preset 4.
void SQivVJBrowser::RebuildSceneGrid()
{
    SceneGrid.clear();
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return;
    }
    for (int32_t I = 0; I < int32_t(A->Presets.size()); ++I) {
        const CubeScenePreset& Preset = A->Presets[size_t(I)];
        // The search finds part of the stored name, before translation, ignoring case. The pack
        // below has to match whole. An empty filter lets everything through, and a preset must
        // pass both.
        if (!SearchText.empty() && Engine::FindIgnoreCase(Preset.Name, SearchText) == std::string_view::npos) {
            continue;
        }
        if (!PackFilter.empty() && !Engine::EqualsIgnoreCase(Preset.Pack, PackFilter)) {
            continue;
        }
        SceneGrid.push_back(MakeSceneTile(I));
    }
}

FSceneTileModel SQivVJBrowser::MakeSceneTile(int32_t PresetIndex) const
{
    FSceneTileModel Tile;
    Tile.PresetIndex = PresetIndex;
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (A && PresetIndex >= 0 && PresetIndex < int32_t(A->Presets.size())) {
        // Out-of-range layouts are pulled to the nearest end before narrowing to uint8_t: 9
        // becomes 5, and -1 becomes 0 rather than wrapping to 255.
        Tile.Kind = uint8_t(std::clamp(A->Presets[size_t(PresetIndex)].Layout, 0, 5));
    }
    return Tile;
}

const FQivBrush& SQivVJBrowser::GetTileBrush(const FSceneTileModel& Tile) const
{
    // A preset without a thumbnail target of its own shows the live output.
    if (Tile.PresetIndex >= 0 && Tile.PresetIndex < int32_t(ThumbnailBrushes.size()) &&
        ThumbnailBrushes[size_t(Tile.PresetIndex)].Texture) {
        return ThumbnailBrushes[size_t(Tile.PresetIndex)];
    }
    return OutputBrush;
}

FLinearColor SQivVJBrowser::GetTileFrameColor(const FSceneTileModel& Tile) const
{
    // Tested first, so the active scene loses its accent frame while its own menu is open. A
    // closed menu holds -1, which matches no tile built by RebuildSceneGrid.
    if (ContextMenuIndex == Tile.PresetIndex) {
        return OpenMenuFrame;
    }
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A && A->ActivePreset == Tile.PresetIndex ? QivPalette::Accent : IdleFrame;
}

std::string SQivVJBrowser::GetTileLabel(const FSceneTileModel& Tile) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    const bool bValid = A && Tile.PresetIndex >= 0 && Tile.PresetIndex < int32_t(A->Presets.size());
    // The two branches differ in type, so the result is a temporary copy of the name, kept alive
    // by the reference until the method returns.
    const std::string& Name = bValid ? A->Presets[size_t(Tile.PresetIndex)].Name : std::string("?");
    return TranslateText(Engine::Format("%d   %s", Tile.PresetIndex + 1, Name.c_str()));
}

std::string SQivVJBrowser::GetTileKindTag(const FSceneTileModel& Tile) const
{
    // The cap keeps the lookup inside the table even for a Kind that did not come from
    // MakeSceneTile.
    return TranslateText(KindTags[std::min<size_t>(Tile.Kind, std::size(KindTags) - 1)]);
}

// ---- Painting ---------------------------------------------------------------------------------

void SQivVJBrowser::PaintSceneGrid(const FRect& Grid)
{
    ImGui::SetCursorScreenPos(ImVec2(Grid.X, Grid.Y));
    // Sizes are held to at least 1 because ImGui gives zero and negative child sizes a special
    // meaning.
    BeginArea("##SceneGrid", ImVec2(std::max(Grid.Width, 1.f), std::max(Grid.Height, 1.f)));
    const float Width = ImGui::GetContentRegionAvail().x;
    // The last column needs no spacing after it, hence the spacing added to the width. A width of
    // 702 gives 708 / 236 = 3 columns, 701 gives 2, and a very narrow area still gets 1, which
    // keeps the division below valid.
    const int32_t Columns = std::max(1, int32_t((Width + TileSpacing) / (TileSize.x + TileSpacing)));
    // Rounds up: 7 tiles in 3 columns make (7 + 2) / 3 = 3 rows, and an empty grid makes 0.
    const int32_t Rows = (int32_t(SceneGrid.size()) + Columns - 1) / Columns;
    const float RowHeight = TileSize.y + TileSpacing;
    // Only the rows in view are drawn; the others only take their height.
    ImGuiListClipper Clipper;
    Clipper.Begin(Rows, RowHeight);
    while (Clipper.Step()) {
        for (int32_t Row = Clipper.DisplayStart; Row < Clipper.DisplayEnd; ++Row) {
            const ImVec2 RowAt = ImGui::GetCursorScreenPos();
            for (int32_t Column = 0; Column < Columns; ++Column) {
                const size_t I = size_t(Row) * size_t(Columns) + size_t(Column);
                // The last row may be only partly filled.
                if (I >= SceneGrid.size()) {
                    break;
                }
                ImGui::SetCursorScreenPos(ImVec2(RowAt.x + float(Column) * (TileSize.x + TileSpacing), RowAt.y));
                PaintSceneTile(SceneGrid[I]);
            }
            // Painting tiles moves the cursor, so it goes back to the row's start and one Dummy
            // takes the full row. Its height has to agree with the RowHeight given to the clipper,
            // or scrolling would drift from the rows drawn.
            ImGui::SetCursorScreenPos(RowAt);
            ImGui::Dummy(ImVec2(Width, RowHeight));
        }
    }
    Clipper.End();
    EndArea();
}

void SQivVJBrowser::PaintSceneTile(const FSceneTileModel& Tile)
{
    const ImVec2 At = ImGui::GetCursorScreenPos();
    FillRect(FRect{At.x, At.y, TileSize.x, TileSize.y}, GetTileFrameColor(Tile));
    const ImVec2 In(At.x + TileFrame, At.y + TileFrame);

    // Each tile uses the same "##tile" label, so the preset index is what keeps their ids apart.
    ImGui::PushID(Tile.PresetIndex);
    ImGui::SetCursorScreenPos(In);
    // The button is submitted before the picture so that the click, right press and tooltip refer
    // to it. The drawing that follows goes over the same area, which is why the cursor is set back
    // to In each time.
    const bool bClicked = ImGui::InvisibleButton("##tile", TilePicture);
    const bool bRightPressed = IsItemRightPressed();
    ItemTooltip([] {
        return TranslateTextLiteral("Clic: activar  ·  Clic derecho: editar en Unreal, duplicar, crear escena nueva, exportar, eliminar");
    });
    // The name string is built only while items are being named, sparing an allocation per tile
    // otherwise.
    if (const FContext* Context = GetCurrentContext(); Context && Context->IsNamingItems()) {
        NameItem("tile:" + std::to_string(Tile.PresetIndex));
    }

    ImGui::SetCursorScreenPos(In);
    // Drawn beneath the picture, so it can show where the picture is transparent.
    TiledImage(CheckerBrush.Texture, TilePicture, CheckerBrush.ImageSize);
    ImGui::SetCursorScreenPos(In);
    Image(GetTileBrush(Tile).Texture, TilePicture);

    // Keeps a long scene name inside the picture. The last argument intersects with the current
    // clip, so tiles scrolled partly out of view stay cut at the area's edge.
    ImGui::PushClipRect(In, ImVec2(In.x + TilePicture.x, In.y + TilePicture.y), true);
    const std::string Tag = GetTileKindTag(Tile);
    // Right-aligned by measuring the translated tag, leaving 6 between its end and the picture's
    // edge.
    ImGui::SetCursorScreenPos(ImVec2(In.x + TilePicture.x - 6 - TextWidth(Bold7(), Tag), In.y + 4));
    Text(Tag, Bold7(), KindTagColor);

    const float StripHeight = LineHeight(Bold10()) + 8;
    const float StripY = In.y + TilePicture.y - StripHeight;
    FillRect(FRect{In.x, StripY, TilePicture.x, StripHeight}, ShadeBrush);
    const std::string Label = GetTileLabel(Tile);
    // The label is drawn twice, first in black one unit right and down, then in white, so it stays
    // readable over bright pictures.
    ImGui::SetCursorScreenPos(ImVec2(In.x + 7 + 1, StripY + 4 + 1));
    Text(Label, Bold10(), FLinearColor(0, 0, 0, 1));
    ImGui::SetCursorScreenPos(ImVec2(In.x + 7, StripY + 4));
    Text(Label, Bold10(), QivPalette::White);
    ImGui::PopClipRect();
    ImGui::PopID();
    ImGui::SetCursorScreenPos(At);

    // Handled after the id and clip stacks are restored and the tile is fully drawn, so the scene
    // change does not run halfway through painting it.
    if (bClicked) {
        ActivateScene(Tile.PresetIndex);
    }
    if (bRightPressed) {
        // The menu opens at the pointer, in the same screen coordinates the tiles are placed with.
        const ImVec2 Mouse = ImGui::GetIO().MousePos;
        OpenContextMenu(Tile.PresetIndex, FVector2D(Mouse.x, Mouse.y));
        RefocusBrowser();
    }
}
