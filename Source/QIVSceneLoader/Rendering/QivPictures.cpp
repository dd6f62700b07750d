/*
 * Reads a render target back into memory as RGBA bytes and saves them as a PNG, leaving on the
 * first failure with a reason in Error.
 */
#include "Rendering/QivPictures.h"

#include "Engine/Image/Image.h"
#include "Engine/Render/Render.h"

#include <vector>

bool WriteRenderTargetPng(const std::shared_ptr<UTextureRenderTarget2D>& Target, const std::string& FilePath,
                          bool bOpaque, std::string& Error)
{
    if (!Target) {
        Error = "no render target";
        return false;
    }
    std::vector<uint8_t> Pixels;
    const int32_t Width = Target->GetSizeX();
    const int32_t Height = Target->GetSizeY();
    // SavePng gets the buffer only if it holds four bytes per pixel.
    if (!Engine::Render::ReadSrgb8Pixels(Target, Pixels, bOpaque) ||
        Pixels.size() != size_t(Width) * size_t(Height) * 4) {
        Error = "the picture could not be read back";
        return false;
    }
    return Engine::Image::SavePng(FilePath, Pixels, Width, Height, EImageChannels::RGBA, Error);
}
