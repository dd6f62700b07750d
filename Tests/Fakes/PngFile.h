// Reads a PNG file the program wrote, for tests that check its size and pixels.
#pragma once

#include "Engine/Core/Files.h"
#include "Engine/Image/Image.h"

#include <filesystem>
#include <string>
#include <vector>

namespace QivTest {

// False with the reason in Error when the file cannot be read or is no valid PNG.
inline bool ReadPngFile(const std::filesystem::path& File, FImage& Out, std::string& Error)
{
    std::vector<uint8_t> Bytes;
    if (!Engine::Files::ReadBytes(File, Bytes, &Error)) {
        return false;
    }
    return Engine::Image::DecodePng(Bytes, Out, Error);
}

} // namespace QivTest
