// Engine/Image: PNG and JPEG decoding to 8-bit RGBA, PNG encoding, linear colour to 8-bit sRGB.
//
// - Decoders check the size a file claims against FImageLimits before allocating any pixel
//   memory, and report damaged or hostile files as an error text; they never crash on them.
// - Decoded pixels are 8-bit RGBA, top row first, no gamma applied. Palette, grey and
//   low-bit-depth PNGs are expanded, a transparency chunk becomes alpha, images without alpha
//   get 255, 16-bit samples are scaled to 8 bits (v * 255 / 65535, rounded), interlaced files
//   are de-interlaced.
// - SavePng writes the file whole through Engine::Files::WriteBytes (a temporary file beside it,
//   then a rename), creating missing folders and replacing an existing file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// Largest picture a decoder accepts.
struct FImageLimits {
    int32_t MaxWidth = 16384;
    int32_t MaxHeight = 16384;
    uint64_t MaxPixels = 64ull * 1024 * 1024;
};

// An 8-bit RGBA picture: Width * Height * 4 bytes, rows top to bottom.
struct FImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;
};

enum class EImageFormat : uint8_t { Unknown, Png, Jpeg };

// Bytes per pixel of the pictures handed to the PNG encoder.
enum class EImageChannels : uint8_t { RGB = 3, RGBA = 4 };

namespace Engine::Image {

// The format the bytes start with (PNG or JPEG signature), Unknown otherwise.
EImageFormat DetectFormat(std::span<const uint8_t> Bytes);

// Decoders: true with Out filled, or false with an error text and Out untouched.
bool DecodePng(std::span<const uint8_t> Bytes, FImage& Out, std::string& Error, const FImageLimits& Limits = {});
bool DecodeJpeg(std::span<const uint8_t> Bytes, FImage& Out, std::string& Error, const FImageLimits& Limits = {});
// Picks the decoder from the contents.
bool Decode(std::span<const uint8_t> Bytes, FImage& Out, std::string& Error, const FImageLimits& Limits = {});

// Encodes Width x Height pixels of 3 or 4 bytes (rows top to bottom) as an 8-bit PNG.
bool EncodePng(std::span<const uint8_t> Pixels, int32_t Width, int32_t Height, EImageChannels Channels,
               std::vector<uint8_t>& Out, std::string& Error);
bool EncodePng(const FImage& Image, std::vector<uint8_t>& Out, std::string& Error);

// Encodes and writes a PNG file whole.
bool SavePng(const std::filesystem::path& File, std::span<const uint8_t> Pixels, int32_t Width, int32_t Height,
             EImageChannels Channels, std::string& Error);
bool SavePng(const std::filesystem::path& File, const FImage& Image, std::string& Error);

// One linear colour channel to a byte the engine's way, the same byte as
// FLinearColor::QuantizeChannel(Linear, true), from a table fit for whole frames.
uint8_t LinearToSrgb8(float Linear);

// Linear float RGBA pixels to 8-bit sRGB RGBA: colour as LinearToSrgb8, alpha without the curve
// (FLinearColor::QuantizeChannel(A, false)) or 255 with bOpaque. Linear holds 4 floats per pixel;
// Out gets 4 bytes per pixel.
void LinearToSrgb8(std::span<const float> Linear, std::vector<uint8_t>& Out, bool bOpaque = false);

} // namespace Engine::Image
