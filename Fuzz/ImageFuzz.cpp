// Feeds bytes to the PNG and JPEG decoders; a decoded picture must have the size it claims and
// survive a PNG round trip unchanged.
#include "Engine/Image/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const FImageLimits Limits{2048, 2048, 1024 * 1024};
    const std::span<const uint8_t> Bytes(Data, Size);
    FImage Image;
    std::string Error;
    if (!Engine::Image::Decode(Bytes, Image, Error, Limits)) {
        if (Error.empty()) {
            std::abort();
        }
        return 0;
    }
    if (Image.Pixels.size() != static_cast<size_t>(Image.Width) * static_cast<size_t>(Image.Height) * 4) {
        std::abort();
    }
    std::vector<uint8_t> Png;
    FImage Back;
    if (!Engine::Image::EncodePng(Image, Png, Error) || !Engine::Image::DecodePng(Png, Back, Error, Limits) ||
        Back.Pixels != Image.Pixels) {
        std::abort();
    }
    return 0;
}
