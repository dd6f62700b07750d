/*
 * Exercises the image code from both ends: PNGs are built, encoded, decoded, damaged and saved,
 * JPEGs are decoded from embedded bytes, and linear floats are turned into sRGB bytes. MakePng
 * turns an FPngSpec into a file by packing the samples, compressing them and wrapping them with
 * PutChunk, so the decoder can be checked without the encoder. WithClaimedSize then rewrites the
 * header of such a file, which separates what a file claims from what it holds. The refusal tests
 * look at the message as well as the result, because a file refused for the wrong reason would
 * otherwise pass unnoticed. Random input comes from fixed seeds, so a failure repeats on the next
 * run.
 */
#include "Engine/Image/Image.h"
#include "Engine/Math/Color.h"

#include "Support/Sandbox.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

namespace {

using Engine::Image::Decode;
using Engine::Image::DecodeJpeg;
using Engine::Image::DecodePng;
using Engine::Image::EncodePng;

// A PNG written chunk by chunk, so tests can make every colour type and bit depth, interlaced
// files and damaged headers without going through the encoder under test.
struct FPngSpec {
    uint32_t Width = 1;
    uint32_t Height = 1;
    uint8_t ColorType = 6;   // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    uint8_t BitDepth = 8;
    bool bInterlaced = false;
    // Needs Width * Height * ChannelCount values, unscaled: a 4-bit grey sample runs from 0 to 15,
    // a palette sample is an index. MakePng reads them with at(), so a list that is too short
    // throws.
    std::vector<uint16_t> Samples;   // channel values, pixel by pixel, rows top to bottom
    std::vector<uint8_t> Palette;    // PLTE bytes (RGB triples)
    // The meaning depends on the colour type. For a palette it is one alpha byte per entry, and
    // entries past its end are opaque; for grey it is one two-byte value, high byte first, whose
    // pixels become transparent.
    std::vector<uint8_t> Transparency;   // tRNS bytes
};

// Appends the high byte first, the order PNG uses for its integers: 0x00000102 becomes 00 00 01
// 02.
void PutU32(std::vector<uint8_t>& Out, uint32_t V)
{
    for (int Shift = 24; Shift >= 0; Shift -= 8) {
        Out.push_back(static_cast<uint8_t>(V >> Shift));
    }
}

// Appends length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data but not the length, which is why those two are joined in Body first. Empty data gives a
// valid 12-byte chunk, as IEND needs.
void PutChunk(std::vector<uint8_t>& Out, const char* Type, const std::vector<uint8_t>& Data)
{
    PutU32(Out, static_cast<uint32_t>(Data.size()));
    // Takes exactly four characters and so leaves out the string's terminator.
    std::vector<uint8_t> Body(Type, Type + 4);
    Body.insert(Body.end(), Data.begin(), Data.end());
    Out.insert(Out.end(), Body.begin(), Body.end());
    PutU32(Out, static_cast<uint32_t>(crc32(0, Body.data(), static_cast<uInt>(Body.size()))));
}

// Values per pixel in Samples. A palette pixel counts as one because it stores an index, not its
// colour; type 6 falls to the default, as would an unknown type.
int ChannelCount(uint8_t ColorType)
{
    switch (ColorType) {
    case 0: case 3: return 1;
    case 4: return 2;
    case 2: return 3;
    default: return 4;
    }
}

// Writes the rows of one pass after another with filter type 0, so the bytes before compression
// are the samples themselves, then puts the compressed result into a single IDAT. The spec is not
// validated, which lets a test describe a file that makes no sense.
std::vector<uint8_t> MakePng(const FPngSpec& S)
{
    const int Channels = ChannelCount(S.ColorType);
    // Adam7 passes as (x0, y0, dx, dy); a plain file is one pass over everything.
    const uint32_t Adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const uint32_t Plain[1][4] = {{0, 0, 1, 1}};
    // Both tables decay to a pointer to rows of four, so one loop serves plain and interlaced
    // files; PassCount has to follow the same choice, since the pointer no longer knows the
    // table's length.
    const auto* Passes = S.bInterlaced ? Adam7 : Plain;
    const int PassCount = S.bInterlaced ? 7 : 1;
    std::vector<uint8_t> Raw;
    for (int P = 0; P < PassCount; ++P) {
        const auto& [X0, Y0, Dx, Dy] = Passes[P];
        // Without this check a pass starting right of the image would still write a filter byte
        // for its rows and shift the data after it. A 2 x 2 image keeps three of the seven passes:
        // those starting at (0,0), (1,0) and (0,1).
        if (X0 >= S.Width || Y0 >= S.Height) {
            continue;   // empty passes are left out
        }
        for (uint32_t Y = Y0; Y < S.Height; Y += Dy) {
            Raw.push_back(0);   // filter: none
            // The bit buffer starts afresh for each row, because a PNG row begins on a byte
            // boundary.
            uint32_t Bits = 0;
            int BitCount = 0;
            for (uint32_t X = X0; X < S.Width; X += Dx) {
                for (int C = 0; C < Channels; ++C) {
                    // Samples stay in plain row order even for interlaced files; the pass only
                    // decides which of them are visited and when. For pixel (1,1) of a 2-wide RGBA
                    // image, channel 2 is index (1 * 2 + 1) * 4 + 2 = 14.
                    const uint16_t V = S.Samples.at((static_cast<size_t>(Y) * S.Width + X) * Channels + C);
                    if (S.BitDepth == 16) {
                        // 16-bit samples are stored high byte first.
                        Raw.push_back(static_cast<uint8_t>(V >> 8));
                        Raw.push_back(static_cast<uint8_t>(V));
                    } else if (S.BitDepth == 8) {
                        Raw.push_back(static_cast<uint8_t>(V));
                    } else {
                        // Earlier samples end up in the higher bits. V must fit in BitDepth bits,
                        // or it would overwrite the samples packed before it.
                        Bits = (Bits << S.BitDepth) | V;
                        BitCount += S.BitDepth;
                        // Testing for equality is enough, because the depths that get here, 1, 2
                        // and 4, divide 8 and so the count cannot jump past it.
                        if (BitCount == 8) {
                            Raw.push_back(static_cast<uint8_t>(Bits));
                            Bits = 0;
                            BitCount = 0;
                        }
                    }
                }
            }
            if (BitCount > 0) {
                // Moves the last samples of a row to the top of their byte and pads with zeros.
                // The 1-bit row 1, 0, 1 leaves 101 in the buffer and is written as 10100000, or
                // 0xA0.
                Raw.push_back(static_cast<uint8_t>(Bits << (8 - BitCount)));
            }
        }
    }
    // compressBound gives the worst case for this input; compress then replaces PackedSize with
    // the bytes really used, and Packed is cut down to that.
    uLongf PackedSize = compressBound(static_cast<uLong>(Raw.size()));
    std::vector<uint8_t> Packed(PackedSize);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so work only
    // in functions returning void.
    EXPECT_EQ(compress(Packed.data(), &PackedSize, Raw.data(), static_cast<uLong>(Raw.size())), Z_OK);
    Packed.resize(PackedSize);

    // The eight signature bytes fix the offsets used further on: IHDR's type is at 12, its width
    // at 16 and its CRC at 29.
    std::vector<uint8_t> Out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> Header;
    PutU32(Header, S.Width);
    PutU32(Header, S.Height);
    // Completes the 13 header bytes: depth, colour type, compression method, filter method and
    // interlace flag. The two zeros are the only methods PNG defines.
    Header.insert(Header.end(), {S.BitDepth, S.ColorType, 0, 0, static_cast<uint8_t>(S.bInterlaced ? 1 : 0)});
    PutChunk(Out, "IHDR", Header);
    // PNG wants PLTE before tRNS and both before IDAT, so the order of these blocks matters.
    if (!S.Palette.empty()) {
        PutChunk(Out, "PLTE", S.Palette);
    }
    if (!S.Transparency.empty()) {
        PutChunk(Out, "tRNS", S.Transparency);
    }
    PutChunk(Out, "IDAT", Packed);
    PutChunk(Out, "IEND", {});
    return Out;
}

// The standard fixes the output of mt19937 for a given seed, so the same Count and Seed give the
// same bytes on any platform.
std::vector<uint8_t> RandomBytes(size_t Count, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    std::vector<uint8_t> Out(Count);
    for (uint8_t& B : Out) {
        B = static_cast<uint8_t>(Rng());
    }
    return Out;
}

// The PNG with its header's size replaced (and the header's CRC made right again).
std::vector<uint8_t> WithClaimedSize(std::vector<uint8_t> Bytes, uint32_t Width, uint32_t Height)
{
    // Bytes is the function's own copy. It must begin with the signature and a complete IHDR, 33
    // bytes together, since the writes below are not range checked.
    std::vector<uint8_t> Size;
    PutU32(Size, Width);
    PutU32(Size, Height);
    // Offset 16 is 8 signature bytes, 4 of length and 4 of type. Width and height fill 16 to 23.
    std::copy(Size.begin(), Size.end(), Bytes.begin() + 16);
    std::vector<uint8_t> Crc;
    // The CRC covers the 4 type bytes and 13 data bytes from offset 12, which ends at 29, where
    // the stored CRC begins. If it were left stale, a decoder could refuse the file for its CRC
    // and the size would never be tested.
    PutU32(Crc, static_cast<uint32_t>(crc32(0, Bytes.data() + 12, 17)));
    std::copy(Crc.begin(), Crc.end(), Bytes.begin() + 29);
    return Bytes;
}

// Random pixels go through EncodePng and back through the format-detecting Decode. The sizes
// include a single pixel, a single column and odd widths, where mistakes in row length show up.
TEST(ImagePng, EncodeDecodeRoundTrip)
{
    struct FCase {
        int32_t Width, Height;
        EImageChannels Channels;
    };
    const FCase Cases[] = {
        {1, 1, EImageChannels::RGBA}, {3, 2, EImageChannels::RGBA}, {17, 5, EImageChannels::RGB},
        {320, 180, EImageChannels::RGBA}, {1, 9, EImageChannels::RGB},
    };
    unsigned Seed = 1;
    for (const FCase& C : Cases) {
        const size_t N = static_cast<size_t>(C.Width) * C.Height;
        // Relies on the enum's numeric value being the number of channels, 3 for RGB and 4 for
        // RGBA; the indexing below does the same.
        const std::vector<uint8_t> Pixels = RandomBytes(N * static_cast<size_t>(C.Channels), Seed++);
        std::vector<uint8_t> Png;
        std::string Error;
        ASSERT_TRUE(EncodePng(Pixels, C.Width, C.Height, C.Channels, Png, Error)) << Error;
        EXPECT_EQ(Engine::Image::DetectFormat(Png), EImageFormat::Png);
        FImage Image;
        ASSERT_TRUE(Decode(Png, Image, Error)) << Error;
        ASSERT_EQ(Image.Width, C.Width);
        ASSERT_EQ(Image.Height, C.Height);
        // Decoded images have four channels even when the file was written from RGB.
        ASSERT_EQ(Image.Pixels.size(), N * 4);
        for (size_t I = 0; I < N; ++I) {
            for (size_t K = 0; K < 4; ++K) {
                // RGB input has no alpha to compare, so 255 is expected there. For an RGB source,
                // pixel 2 channel 1 compares Pixels[7] with Image.Pixels[9].
                const uint8_t Expected = K < 3 || C.Channels == EImageChannels::RGBA
                                             ? Pixels[I * static_cast<size_t>(C.Channels) + K]
                                             : uint8_t(255);
                ASSERT_EQ(Image.Pixels[I * 4 + K], Expected) << C.Width << "x" << C.Height << " pixel " << I;
            }
        }
    }
}

TEST(ImagePng, EncoderRefusesBadInput)
{
    // Filled beforehand so that the last check can show a refused call leaves the caller's buffer
    // at its old size.
    std::vector<uint8_t> Out = {1, 2, 3};
    std::string Error;
    const std::vector<uint8_t> Four(4);
    // 2 x 1 RGBA needs 8 bytes and gets 4.
    EXPECT_FALSE(EncodePng(Four, 2, 1, EImageChannels::RGBA, Out, Error));   // too few bytes
    EXPECT_FALSE(EncodePng(Four, 0, 1, EImageChannels::RGBA, Out, Error));
    EXPECT_FALSE(EncodePng(Four, 1, -1, EImageChannels::RGBA, Out, Error));
    // The byte count must match exactly; a surplus is refused just like a shortage.
    EXPECT_FALSE(EncodePng(Four, 1, 1, EImageChannels::RGB, Out, Error));    // 4 bytes for 3
    EXPECT_FALSE(Error.empty());
    EXPECT_EQ(Out.size(), 3u);
}

// Compares hand-built files with the 8-bit RGBA they must decode to. Low depths are stretched to
// the full range, so the 4-bit value 5 becomes 5 * 17 = 85. 16-bit values are rounded rather than
// cut to their high byte: 0x3FFF is 63.75 on the 255 scale and must give 64, where the high byte
// alone would give 63.
TEST(ImagePng, DecodesEveryPixelLayout)
{
    struct FCase {
        const char* Name;
        FPngSpec Spec;
        std::vector<uint8_t> Expected;   // RGBA
    };
    std::vector<uint16_t> Interlaced;
    std::vector<uint8_t> InterlacedRgba;
    // 5 x 6 RGBA pixels need 120 values. As 37 is odd, these 120 are all different modulo 256, so
    // a pixel put in the wrong place by the interlacing cannot match by chance. At this size none
    // of the seven passes is empty.
    for (uint16_t I = 0; I < 5 * 6 * 4; ++I) {
        Interlaced.push_back(static_cast<uint16_t>((I * 37 + 11) & 0xFF));
        InterlacedRgba.push_back(static_cast<uint8_t>((I * 37 + 11) & 0xFF));
    }
    // In the transparency cases {0, 0x40} clears the alpha of grey 0x40 alone, and {0x80} gives
    // palette entry 0 alpha 128 while entry 1 stays opaque. The 2-bit indices 2, 0, 1 pack into
    // one byte, 10 00 01 00.
    const FCase Cases[] = {
        {"grey 1-bit", {3, 1, 0, 1, false, {1, 0, 1}}, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"grey 4-bit", {2, 1, 0, 4, false, {15, 5}}, {255, 255, 255, 255, 85, 85, 85, 255}},
        {"grey with a transparent value", {2, 1, 0, 8, false, {0x40, 0x80}, {}, {0, 0x40}},
         {0x40, 0x40, 0x40, 0, 0x80, 0x80, 0x80, 255}},
        {"grey and alpha", {1, 1, 4, 8, false, {100, 50}}, {100, 100, 100, 50}},
        {"palette with alpha", {2, 1, 3, 8, false, {0, 1}, {10, 20, 30, 40, 50, 60}, {0x80}},
         {10, 20, 30, 128, 40, 50, 60, 255}},
        {"palette 2-bit", {3, 1, 3, 2, false, {2, 0, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
         {7, 8, 9, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
        {"RGB", {1, 1, 2, 8, false, {9, 8, 7}}, {9, 8, 7, 255}},
        {"RGB 16-bit", {2, 1, 2, 16, false, {0xFFFF, 0x8080, 0x0000, 0x0101, 0x1234, 0xFEFF}},
         {255, 128, 0, 255, 1, 18, 254, 255}},
        {"RGBA 16-bit", {1, 1, 6, 16, false, {0x0000, 0xFFFF, 0x7F7F, 0x3FFF}}, {0, 255, 127, 64}},
        {"RGBA interlaced", {5, 6, 6, 8, true, Interlaced}, InterlacedRgba},
        {"grey 16-bit interlaced", {2, 2, 0, 16, true, {0x0000, 0x5555, 0xAAAA, 0xFFFF}},
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
    };
    for (const FCase& C : Cases) {
        FImage Image;
        std::string Error;
        ASSERT_TRUE(DecodePng(MakePng(C.Spec), Image, Error)) << C.Name << ": " << Error;
        EXPECT_EQ(Image.Width, static_cast<int32_t>(C.Spec.Width)) << C.Name;
        EXPECT_EQ(Image.Height, static_cast<int32_t>(C.Spec.Height)) << C.Name;
        EXPECT_EQ(Image.Pixels, C.Expected) << C.Name;
    }
}

TEST(ImagePng, DamagedFilesAreRefused)
{
    std::vector<uint8_t> Good;
    std::string Error;
    // Random pixels hardly compress, so the file is long enough for the cuts and the damaged range
    // below.
    ASSERT_TRUE(EncodePng(RandomBytes(64 * 64 * 4, 7), 64, 64, EImageChannels::RGBA, Good, Error)) << Error;

    std::vector<std::pair<std::string, std::vector<uint8_t>>> Cases;
    // The cuts fall inside the signature, right after it, inside IHDR, right after IHDR and later
    // in the data. IEND takes 12 bytes, so cutting 13 also costs the chunk before it the last byte
    // of its CRC, and cutting 1 damages only IEND. The size_t casts give the list one element
    // type.
    for (size_t Cut : {size_t(0), size_t(4), size_t(8), size_t(20), size_t(33), size_t(60), Good.size() / 2,
                       Good.size() - 13, Good.size() - 1}) {
        Cases.emplace_back("cut at " + std::to_string(Cut), std::vector<uint8_t>(Good.begin(), Good.begin() + Cut));
    }
    std::vector<uint8_t> BadCrc = Good;
    // XOR with a non-zero value is sure to change the byte, whatever the CRC was.
    BadCrc[29] ^= 0x55;   // IHDR's CRC
    Cases.emplace_back("IHDR CRC", BadCrc);
    std::vector<uint8_t> BadData = Good;
    for (size_t I = 60; I < 200; ++I) {
        BadData[I] ^= 0xA5;   // inside IDAT
    }
    Cases.emplace_back("damaged IDAT", BadData);
    FPngSpec Short{4, 4, 6, 8, false, std::vector<uint16_t>(4 * 2 * 4, 9)};   // half the rows
    // Must come before MakePng: there are samples for two rows, and a height of 4 would make at()
    // throw.
    Short.Height = 2;
    Cases.emplace_back("fewer rows than claimed", WithClaimedSize(MakePng(Short), 4, 4));
    Cases.emplace_back("not a PNG", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0});

    for (const auto& [Name, Bytes] : Cases) {
        FImage Image;
        // A marker value: if a failed decode wrote to the image before giving up, the 7 would be
        // gone.
        Image.Width = 7;
        std::string Message;
        EXPECT_FALSE(DecodePng(Bytes, Image, Message)) << Name;
        EXPECT_FALSE(Decode(Bytes, Image, Message)) << Name;
        EXPECT_FALSE(Message.empty()) << Name;
        EXPECT_EQ(Image.Width, 7) << Name;
        EXPECT_TRUE(Image.Pixels.empty()) << Name;
    }
}

// A valid 1x1 PNG whose header then claims another size.
std::vector<uint8_t> PngClaiming(uint32_t Width, uint32_t Height)
{
    // The pixel data still holds a single RGBA pixel, so a decode that gets past the size checks
    // fails later for want of data.
    return WithClaimedSize(MakePng(FPngSpec{1, 1, 6, 8, false, {1, 2, 3, 4}}), Width, Height);
}



TEST(ImagePng, OversizedHeadersRefusedBeforeDecoding)
{
    struct FCase {
        uint32_t Width, Height;
        FImageLimits Limits;
    };
    // Empty limits mean the defaults, under which a side of 16385 is too long. 16384 x 16384
    // passes on each side but has 268,435,456 pixels. In the last two cases 10 x 10 is 100 pixels
    // against a limit of 99, and a width of 11 exceeds 10 although the pixel count is far below
    // 1000.
    const FCase Cases[] = {
        {100000, 100000, {}},
        {16385, 1, {}},
        {1, 16385, {}},
        {16384, 16384, {}},             // within each side, but 256 Mpixel
        {10, 10, {100, 100, 99}},
        {11, 1, {10, 10, 1000}},
    };
    for (const FCase& C : Cases) {
        FImage Image;
        std::string Error;
        EXPECT_FALSE(DecodePng(PngClaiming(C.Width, C.Height), Image, Error, C.Limits)) << C.Width << "x" << C.Height;
        // The message shows that the size check did the refusing, and not the short pixel data
        // that would fail afterwards anyway.
        EXPECT_NE(Error.find("larger than allowed"), std::string::npos) << Error;
    }
    // Sizes beyond what PNG allows are refused by the header check itself.
    FImage Image;
    std::string Error;
    EXPECT_FALSE(DecodePng(PngClaiming(0x7FFFFFFF, 0x7FFFFFFF), Image, Error));
    // PNG sizes run from 1 to 2^31 - 1, so 0x80000000 and 0 lie just outside at either end. Read
    // as a signed 32-bit number, the first would be negative.
    EXPECT_FALSE(DecodePng(PngClaiming(0x80000000u, 1), Image, Error));
    EXPECT_FALSE(DecodePng(PngClaiming(0, 1), Image, Error));
    // The same file within the limits gets as far as its (short) pixel data.
    EXPECT_FALSE(DecodePng(PngClaiming(10, 10), Image, Error));
    EXPECT_EQ(Error.find("larger than allowed"), std::string::npos) << Error;
    EXPECT_TRUE(Image.Pixels.empty());
}

TEST(ImagePng, SaveWritesWholeFileAndReplaces)
{
    const std::filesystem::path Dir = QivTest::MakeTempDir("png");
    // Two folder levels that do not exist yet, so the save has to create them.
    const std::filesystem::path File = Dir / "Thumbs" / "deep" / "scene_001.png";
    const std::vector<uint8_t> Red = {255, 0, 0, 255, 255, 0, 0, 255};
    const std::vector<uint8_t> Blue = {0, 0, 255, 128, 0, 0, 255, 128};
    std::string Error;
    ASSERT_TRUE(Engine::Image::SavePng(File, Red, 2, 1, EImageChannels::RGBA, Error)) << Error;
    // The second save goes to the same path through the overload that takes an FImage.
    ASSERT_TRUE(Engine::Image::SavePng(File, FImage{2, 1, Blue}, Error)) << Error;

    std::ifstream In(File, std::ios::binary);
    const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    FImage Image;
    ASSERT_TRUE(DecodePng(Bytes, Image, Error)) << Error;
    // Blue, and not Red, shows that the existing file was replaced; its alpha of 128 shows that
    // half-transparent pixels come back without being multiplied into the colour.
    EXPECT_EQ(Image.Pixels, Blue);
    size_t Entries = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(File.parent_path())) {
        ++Entries;
    }
    EXPECT_EQ(Entries, 1u) << "a temporary file was left behind";

    // A target that cannot be a file fails with a message and leaves no litter.
    std::filesystem::create_directories(Dir / "taken.png");
    // A directory already has this name, so no file can be put there, and the message has to name
    // the path.
    EXPECT_FALSE(Engine::Image::SavePng(Dir / "taken.png", Red, 2, 1, EImageChannels::RGBA, Error));
    EXPECT_NE(Error.find("taken.png"), std::string::npos) << Error;
    // Red holds two pixels, 8 bytes, while 3 x 1 needs 12. The encoding fails, and no file may
    // appear under the target name.
    EXPECT_FALSE(Engine::Image::SavePng(Dir / "bad.png", Red, 3, 1, EImageChannels::RGBA, Error));
    EXPECT_FALSE(std::filesystem::exists(Dir / "bad.png"));
    Entries = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Dir)) {
        ++Entries;
    }
    EXPECT_EQ(Entries, 2u);   // "Thumbs" and "taken.png"
}

// 16 x 16, four flat 8 x 8 quarters: red, green / blue, white (quality 100, no chroma subsampling).
const uint8_t QuadrantsJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xc0,
    0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xff, 0xc4, 0x00, 0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x09, 0x0b, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff,
    0xc4, 0x00, 0x17, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x09, 0x0a, 0x0b, 0x08, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda,
    0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x8b, 0xe1, 0x4e, 0x7f,
    0x82, 0x50, 0x0b, 0x74, 0x2b, 0xc0, 0xdd, 0x69, 0x83, 0x58, 0x37, 0x10, 0x20, 0x3b, 0x54, 0x3f,
    0xff, 0xd9,
};

// 8 x 8 flat grey (50 %), a one-channel JPEG.
const uint8_t GreyJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03,
    0x03, 0x03, 0x03, 0x04, 0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07,
    0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d, 0x0e, 0x12, 0x10, 0x0d,
    0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f,
    0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x08,
    0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xff, 0xc4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4, 0x00, 0x14,
    0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0x3f, 0xff, 0xd9,
};

// 8 x 8 flat grey (50 %), progressive: each AC scan is preceded by the table it uses.
const uint8_t ProgressiveGreyJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03,
    0x03, 0x03, 0x03, 0x04, 0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07,
    0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d, 0x0e, 0x12, 0x10, 0x0d,
    0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f,
    0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xff, 0xc2, 0x00, 0x0b, 0x08, 0x00, 0x08,
    0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xff, 0xc4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xff, 0xda, 0x00, 0x08,
    0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x3f, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00,
    0x08, 0x01, 0x01, 0x00, 0x01, 0x05, 0x02, 0x7f, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda,
    0x00, 0x08, 0x01, 0x01, 0x00, 0x06, 0x3f, 0x02, 0x7f, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff,
    0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3f, 0x21, 0x7f, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01,
    0x00, 0x00, 0x00, 0x10, 0xff, 0x00, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x08,
    0x01, 0x01, 0x00, 0x01, 0x3f, 0x10, 0x7f, 0xff, 0xd9,
};

// JPEG is lossy, so channels are compared within a tolerance. X and Y are not range checked;
// callers assert the image's size first. In an 8-wide image, pixel (5,5) starts at (5 * 8 + 5) * 4
// = 180.
void ExpectPixelNear(const FImage& Image, int X, int Y, std::array<int, 4> Expected, int Tolerance)
{
    const size_t At = (static_cast<size_t>(Y) * Image.Width + X) * 4;
    for (size_t K = 0; K < 4; ++K) {
        EXPECT_NEAR(Image.Pixels[At + K], Expected[K], Tolerance) << "pixel " << X << "," << Y << " channel " << K;
    }
}

TEST(ImageJpeg, DecodesColourAndGrey)
{
    FImage Image;
    std::string Error;
    ASSERT_TRUE(Decode(QuadrantsJpeg, Image, Error)) << Error;
    ASSERT_EQ(Image.Width, 16);
    ASSERT_EQ(Image.Height, 16);
    ASSERT_EQ(Image.Pixels.size(), 16u * 16 * 4);
    // The points include 0 and 7, the first and last of a quarter, so colour bleeding over the
    // border between quarters would show.
    for (int Y : {0, 3, 7}) {
        for (int X : {0, 4, 7}) {
            ExpectPixelNear(Image, X, Y, {255, 0, 0, 255}, 3);
            ExpectPixelNear(Image, X + 8, Y, {0, 255, 0, 255}, 3);
            ExpectPixelNear(Image, X, Y + 8, {0, 0, 255, 255}, 3);
            ExpectPixelNear(Image, X + 8, Y + 8, {255, 255, 255, 255}, 3);
        }
    }
    // Reuses the image that still holds the 16 x 16 result, so a successful decode has to replace
    // the old size as well as the pixels.
    ASSERT_TRUE(DecodeJpeg(GreyJpeg, Image, Error)) << Error;
    ASSERT_EQ(Image.Width, 8);
    ExpectPixelNear(Image, 5, 5, {128, 128, 128, 255}, 2);
}

TEST(ImageJpeg, DamagedAndOversizedFilesAreRefused)
{
    const std::vector<uint8_t> Good(std::begin(QuadrantsJpeg), std::end(QuadrantsJpeg));
    // The frame header (SOF0/SOF2) holds the height and width after its length and precision.
    size_t Sof = 0;
    // Starts after the two-byte start marker. The bound keeps the size fields, up to I + 8, inside
    // the data.
    for (size_t I = 2; I + 9 < Good.size(); ++I) {
        if (Good[I] == 0xFF && (Good[I + 1] == 0xC0 || Good[I + 1] == 0xC2)) {
            Sof = I;
            break;
        }
    }
    // The search begins at 2, so 0 can stand for not found.
    ASSERT_NE(Sof, 0u);
    // Returns a copy of the good file that claims another size. JPEG stores the height before the
    // width, each high byte first, so the order is the reverse of the parameters. 60000 is written
    // as EA 60.
    auto Claiming = [&](uint16_t Width, uint16_t Height) {
        std::vector<uint8_t> Bytes = Good;
        Bytes[Sof + 5] = static_cast<uint8_t>(Height >> 8);
        Bytes[Sof + 6] = static_cast<uint8_t>(Height);
        Bytes[Sof + 7] = static_cast<uint8_t>(Width >> 8);
        Bytes[Sof + 8] = static_cast<uint8_t>(Width);
        return Bytes;
    };
    struct FCase {
        std::string Name;
        std::vector<uint8_t> Bytes;
        FImageLimits Limits;
        // Whether the refusal must be the size message; the other cases must fail with some
        // different text.
        bool bSizeError;
    };
    // 60000 x 60000 is 3.6 billion pixels, more than a signed 32-bit number holds. 16 x 16 fits
    // its side limits exactly but has 256 pixels against 100.
    const FCase Cases[] = {
        {"60000 x 60000", Claiming(60000, 60000), {}, true},
        {"20000 x 8", Claiming(20000, 8), {}, true},
        {"16 x 16 over a 100 pixel limit", Good, {16, 16, 100}, true},
        {"zero height", Claiming(16, 0), {}, false},
        {"cut in the header", std::vector<uint8_t>(Good.begin(), Good.begin() + 20), {}, false},
        {"signature only", std::vector<uint8_t>{0xFF, 0xD8, 0xFF}, {}, false},
        {"a PNG", MakePng(FPngSpec{1, 1, 6, 8, false, {1, 2, 3, 4}}), {}, false},
    };
    for (const FCase& C : Cases) {
        FImage Image;
        std::string Error;
        EXPECT_FALSE(DecodeJpeg(C.Bytes, Image, Error, C.Limits)) << C.Name;
        EXPECT_FALSE(Error.empty()) << C.Name;
        // Comparing the two flags checks both directions: size errors must say so, and other
        // errors must not.
        EXPECT_EQ(Error.find("larger than allowed") != std::string::npos, C.bSizeError) << C.Name << ": " << Error;
        EXPECT_TRUE(Image.Pixels.empty()) << C.Name;
    }
    // Damage anywhere in the entropy-coded data never crashes the decoder.
    for (size_t Cut = 21; Cut < Good.size(); Cut += 7) {
        FImage Image;
        std::string Error;
        // A cut file may decode or be refused, and both pass. If it decodes, the buffer must still
        // have its full 1024 bytes, so that callers can rely on width times height.
        if (DecodeJpeg(std::span(Good.data(), Cut), Image, Error)) {
            EXPECT_EQ(Image.Pixels.size(), 16u * 16 * 4);
        }
    }
}

// A scan naming a Huffman table the file never defined must be refused before the decoder reads
// that table's slot, which holds whatever memory was there.
TEST(ImageJpeg, ScansThatNameAnUndefinedTableAreRefused)
{
    // The grey file's two table segments, DC then AC; a COM marker in place of one hides it.
    const std::vector<uint8_t> Grey(std::begin(GreyJpeg), std::end(GreyJpeg));
    // Offsets of the FF C4 markers, which introduce Huffman table segments.
    std::vector<size_t> Tables;
    for (size_t I = 2; I + 1 < Grey.size(); ++I) {
        if (Grey[I] == 0xFF && Grey[I + 1] == 0xC4) {
            Tables.push_back(I);
        }
    }
    ASSERT_EQ(Tables.size(), 2u);
    // Turns one marker into FF FE, a comment. The segment keeps its length, so the decoder steps
    // over it and the remaining file parses as before, with that table undefined.
    auto Hiding = [&](size_t Table) {
        std::vector<uint8_t> Bytes = Grey;
        Bytes[Tables[Table] + 1] = 0xFE;
        return Bytes;
    };
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
    } Cases[] = {
        {"no DC table", Hiding(0)},
        {"no AC table", Hiding(1)},
        {"a fuzzer's file: one DC table, a scan that also decodes AC", {
        0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x01, 0x00, 0x00, 0x00, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01,
        0x01, 0x00, 0x0b, 0x0e, 0x18, 0x3b, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01,
        0x01, 0x11, 0x00, 0xff, 0xc4, 0x00, 0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x07, 0xff, 0xff, 0xda, 0x00, 0x08,
        0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0xcf, 0x43, 0x01, 0x01, 0x00, 0x0b, 0x0e, 0x18, 0x3b,
        }},
    };
    for (const auto& C : Cases) {
        FImage Image;
        std::string Error;
        EXPECT_FALSE(DecodeJpeg(C.Bytes, Image, Error)) << C.Name;
        // The wording pins the reason: a failure later in the scan data would carry another
        // message and would mean the missing table was used.
        EXPECT_NE(Error.find("does not define"), std::string::npos) << C.Name << ": " << Error;
    }
    // The opposite case: this file defines tables between its scans, so the check has to run at
    // each scan against the tables known by then. A check made once at the start would refuse a
    // good file.
    FImage Image;
    std::string Error;
    ASSERT_TRUE(DecodeJpeg(ProgressiveGreyJpeg, Image, Error)) << "tables defined between scans: " << Error;
    ExpectPixelNear(Image, 3, 6, {128, 128, 128, 255}, 2);
}

// The standard sRGB curve in double precision, as an independent reference: linear near black, a
// power curve above. It does not clamp, so callers pass 0 to 1.
double SrgbEncoded(double Linear)
{
    return Linear <= 0.0031308 ? Linear * 12.92 : 1.055 * std::pow(Linear, 1 / 2.4) - 0.055;
}

TEST(ImageSrgb, CurveMatchesTheEngineRuleAndInvertsExactly)
{
    struct FCase {
        float Linear;
        uint8_t Byte;
    };
    // Negative values and NaN go to 0, values above 1 and infinity to 255. In between, the byte is
    // the curve times 255.999, rounded down: 0.5 encodes to about 0.7354, times 255.999 is 188.25,
    // so 188. The pair 0.2140 and 0.2158605 lies on either side of the step from 127 to 128.
    const FCase Cases[] = {
        {0.0f, 0}, {-1.0f, 0}, {std::nanf(""), 0}, {1.0f, 255}, {7.5f, 255},
        {std::numeric_limits<float>::infinity(), 255}, {-std::numeric_limits<float>::infinity(), 0},
        {0.5f, 188}, {0.18f, 118}, {0.0031308f, 10}, {0.001f, 3}, {0.2158605f, 128}, {0.2140f, 127},
        {0.99f, 254}, {0.9999f, 255},
    };
    for (const FCase& C : Cases) {
        EXPECT_EQ(Engine::Image::LinearToSrgb8(C.Linear), C.Byte) << C.Linear;
    }
    // Every byte's linear value comes back as that byte, and the mapping never steps back.
    for (int B = 0; B < 256; ++B) {
        const double S = B / 255.0;
        // The inverse of the curve. Encoding gives back B / 255, and times 255.999 that exceeds B
        // by about 0.0039 * B, less than 1 even at 255, so rounding down returns B.
        const double L = S <= 0.04045 ? S / 12.92 : std::pow((S + 0.055) / 1.055, 2.4);
        EXPECT_EQ(Engine::Image::LinearToSrgb8(static_cast<float>(L)), B);
    }
    uint8_t Last = 0;
    for (int I = 0; I <= 100000; ++I) {
        const float X = static_cast<float>(I) / 100000.0f;
        const uint8_t Byte = Engine::Image::LinearToSrgb8(X);
        ASSERT_GE(Byte, Last) << X;
        ASSERT_EQ(Byte, FLinearColor::QuantizeChannel(X, true)) << X;   // the table keeps the colour rule
        const double Scaled = SrgbEncoded(X) * 255.999;
        // Close to a whole number, tiny rounding differences decide which byte comes out, so the
        // formula is not compared there. The comparison with QuantizeChannel above still covers
        // those values.
        if (std::fabs(Scaled - std::round(Scaled)) > 1e-6) {   // off a step, the formula decides alone
            ASSERT_EQ(Byte, static_cast<int>(std::floor(Scaled))) << X;
        }
        Last = Byte;
    }
}

TEST(ImageSrgb, PixelsConvertColourWithTheCurveAndAlphaLinearly)
{
    // Three RGBA pixels, with alpha at positions 3, 7 and 11.
    const std::vector<float> Linear = {0.5f, 0.0f, 1.0f, 0.5f, 2.0f, -1.0f, 0.18f, std::nanf(""), 0.0f, 0.0f, 0.0f, 1.2f};
    std::vector<uint8_t> Out;
    Engine::Image::LinearToSrgb8(Linear, Out);
    // Alpha 0.5 becomes 127, from 0.5 * 255.999 rounded down, while the same number as a colour
    // becomes 188. A NaN alpha gives 0, and 1.2 is clamped to 255.
    EXPECT_EQ(Out, (std::vector<uint8_t>{188, 0, 255, 127, 255, 0, 118, 0, 0, 0, 0, 255}));
    // With the flag set, alpha comes out as 255 whatever the input, NaN included. Out still holds
    // the first result and must be replaced, not appended to.
    Engine::Image::LinearToSrgb8(Linear, Out, true);
    EXPECT_EQ(Out, (std::vector<uint8_t>{188, 0, 255, 255, 255, 0, 118, 255, 0, 0, 0, 255}));
}

} // namespace
