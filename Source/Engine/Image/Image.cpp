/*
 * Turns PNG and JPEG bytes into rows of four 8-bit channels, writes pixels back as PNG, and
 * converts linear float colours to sRGB bytes. Both decoders check the signature, then the size in
 * the header against the limits, and only then make memory for pixels. PNG goes through libpng in
 * a session object, with its steps run under a setjmp guard that turns libpng's error jumps into a
 * false result. JPEG goes through stb_image after a walk over the file's markers. Failures come
 * back as false with a text in Error, and the colour conversion looks its bytes up in a table
 * built on first use.
 */
#include "Engine/Image/Image.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Strings.h"
#include "Engine/Math/Color.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <new>

#include <png.h>
#include <stb/stb_image.h>

namespace {

constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Sets Error without a format prefix, which the decoders put in front. The sides are tested before
// the product, so Width * Height multiplies two values below 2^31 and cannot overflow 64 bits. A
// negative limit counts as 0 and refuses any image.
bool WithinLimits(uint64_t Width, uint64_t Height, const FImageLimits& Limits, std::string& Error)
{
    if (Width == 0 || Height == 0) {
        Error = "image has no pixels";
        return false;
    }
    if (Width > static_cast<uint64_t>(std::max(Limits.MaxWidth, 0)) ||
        Height > static_cast<uint64_t>(std::max(Limits.MaxHeight, 0)) || Width * Height > Limits.MaxPixels) {
        Error = Engine::Format("image of %llu x %llu is larger than allowed (%d x %d, %llu pixels)",
                               static_cast<unsigned long long>(Width), static_cast<unsigned long long>(Height),
                               Limits.MaxWidth, Limits.MaxHeight, static_cast<unsigned long long>(Limits.MaxPixels));
        return false;
    }
    return true;
}

// stb_image decodes a scan with whatever its Huffman table slots hold, and a slot the file never
// defined holds uninitialised memory: indices from it read far out of bounds. So the markers are
// walked first and a scan that names an undefined table is refused.
bool JpegScansHaveTheirTables(std::span<const uint8_t> Bytes)
{
    // Filled in file order, so a table that is defined only after a scan does not count for that
    // scan.
    bool Defined[2][4] = {};   // [DC, AC][table id]
    bool bProgressive = false;
    size_t At = 2;             // past SOI
    // Four bytes are needed to read a marker and the two-byte length behind it. This also keeps
    // the subtraction in the length check below from wrapping.
    while (At + 4 <= Bytes.size()) {
        if (Bytes[At] != 0xFF) {
            ++At;              // entropy-coded data or junk: stb skips it alike
            continue;
        }
        const uint8_t Marker = Bytes[At + 1];
        if (Marker == 0xFF || Marker == 0x00 || Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD8)) {
            ++At;              // fill byte, stuffed zero, TEM, RSTn or SOI: no length follows
            continue;
        }
        if (Marker == 0xD9) {
            break;             // EOI
        }
        // The length is big-endian and counts its own two bytes, so 2 is the least it can be. For
        // FF C4 00 1F it is 31: the body is the 29 bytes from At + 4, and the next marker is
        // looked for at At + 33.
        const size_t Length = (size_t(Bytes[At + 2]) << 8) | Bytes[At + 3];
        if (Length < 2 || Length > Bytes.size() - At - 2) {
            break;             // cut short: stb refuses or stops there on its own
        }
        const std::span<const uint8_t> Body = Bytes.subspan(At + 4, Length - 2);
        if (Marker == 0xC4) {
            // One segment may hold several tables. Each has a class and id byte, 16 counts of
            // codes by length, and then one byte per code, so a table of 12 codes takes 17 + 12 =
            // 29 bytes.
            for (size_t K = 0; K + 17 <= Body.size();) {
                const uint8_t Class = Body[K] >> 4, Id = Body[K] & 15;
                size_t Codes = 0;
                for (size_t L = 1; L <= 16; ++L) {
                    Codes += Body[K + L];
                }
                if (Class < 2 && Id < 4) {
                    Defined[Class][Id] = true;
                }
                K += 17 + Codes;
            }
        } else if (Marker == 0xC2) {
            bProgressive = true;
        } else if (Marker == 0xDA && !Body.empty()) {
            const size_t Components = Body[0];
            // A scan header holds a component count, two bytes per component and three closing
            // bytes. With 3 components that is 10 bytes, with Start in Body[7] and High in the
            // upper half of Body[9].
            if (Body.size() < 1 + 2 * Components + 3) {
                break;
            }
            const uint8_t Start = Body[1 + 2 * Components];
            const uint8_t High = Body[3 + 2 * Components] >> 4;
            // Baseline scans use both tables; progressive ones the DC table in a first DC scan and
            // the AC table in an AC scan.
            const bool bNeedsDc = !bProgressive || (Start == 0 && High == 0);
            const bool bNeedsAc = !bProgressive || Start > 0;
            for (size_t C = 0; C < Components; ++C) {
                // The upper half names the DC table and the lower half the AC table. The tests
                // against 4 keep both ids inside Defined.
                const uint8_t Tables = Body[2 + 2 * C];
                if ((bNeedsDc && (Tables >> 4) < 4 && !Defined[0][Tables >> 4]) ||
                    (bNeedsAc && (Tables & 15) < 4 && !Defined[1][Tables & 15])) {
                    return false;
                }
            }
        }
        // After a scan header this lands in the compressed data, which the top of the loop steps
        // through until the next real marker.
        At += 2 + Length;
    }
    // True means that no scan up to where the walk ended lacked a table, not that the file is
    // whole.
    return true;
}

// libpng reports errors by longjmp. Every libpng call runs inside RunPng, whose setjmp frame is
// the jump target; the callables touch only plain data, so the jump skips no destructor.
struct FPngContext {
    // A view: the caller's bytes must outlive the session.
    std::span<const uint8_t> Input;
    // Never above Input.size(), so the subtraction in PngRead cannot wrap.
    size_t Position = 0;
    std::vector<uint8_t>* Output = nullptr;
    // A fixed array, so PngError can store its text without allocating just before the jump;
    // longer texts are cut to 255 characters.
    char Message[256] = {};
};

// libpng requires that its error handler does not return. The text is saved first, and then
// control goes back to the setjmp in RunPng.
void PngError(png_structp Png, png_const_charp Message)
{
    auto* Context = static_cast<FPngContext*>(png_get_error_ptr(Png));
    std::snprintf(Context->Message, sizeof(Context->Message), "%s", Message ? Message : "error");
    png_longjmp(Png, 1);
}

// Warnings are dropped and do not fail the image; libpng's own handler would print them.
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp Png, png_bytep Data, size_t Length)
{
    auto* Context = static_cast<FPngContext*>(png_get_io_ptr(Png));
    // libpng expects exactly Length bytes or an error. png_error does not return, so the copy
    // below runs only when the bytes are there.
    if (Length > Context->Input.size() - Context->Position) {
        png_error(Png, "file is truncated");
    }
    std::memcpy(Data, Context->Input.data() + Context->Position, Length);
    Context->Position += Length;
}

void PngWrite(png_structp Png, png_bytep Data, size_t Length)
{
    auto* Context = static_cast<FPngContext*>(png_get_io_ptr(Png));
    bool bFailed = false;
    try {
        Context->Output->insert(Context->Output->end(), Data, Data + Length);
    } catch (...) {
        bFailed = true;   // no exception may cross libpng's C frames
    }
    // Raised after the catch block has ended, because a longjmp out of the handler would leave the
    // caught exception unfinished.
    if (bFailed) {
        png_error(Png, "out of memory");
    }
}

// The output is a vector, so there is nothing to flush. An explicit function is given because
// libpng's default one treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// setjmp gives 0 at first and Step runs; a libpng error comes back here with 1 and the result is
// false. Each group of libpng calls needs its own RunPng, since a jump into a frame that has
// already returned is undefined. After false the session is fit only for Failure and destruction.
template <class F>
bool RunPng(png_structp Png, F&& Step)
{
    if (setjmp(png_jmpbuf(Png))) {
        return false;
    }
    Step();
    return true;
}

// One libpng read or write session with its context; Png and Info are null when out of memory.
class FPngSession {
public:
    explicit FPngSession(bool bInWrite) : bWrite(bInWrite)
    {
        // Context is registered as the error pointer here, so PngError can find it from the first
        // call on.
        Png = bWrite ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &Context, PngError, PngWarning)
                     : png_create_read_struct(PNG_LIBPNG_VER_STRING, &Context, PngError, PngWarning);
        if (Png) {
            Info = png_create_info_struct(Png);
        }
    }
    ~FPngSession()
    {
        // The destroy function must match the create function chosen by bWrite. Both accept a null
        // Png, so a session that failed to start is destroyed the same way.
        if (bWrite) {
            png_destroy_write_struct(&Png, Info ? &Info : nullptr);
        } else {
            png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
        }
    }
    // libpng keeps the address of Context and the destructor frees Png, so a copy would report
    // into the wrong object and free twice.
    FPngSession(const FPngSession&) = delete;
    FPngSession& operator=(const FPngSession&) = delete;

    bool IsValid() const { return Png && Info; }
    std::string Failure() const { return std::string("PNG: ") + (IsValid() ? Context.Message : "out of memory"); }

    FPngContext Context;
    png_structp Png = nullptr;
    png_infop Info = nullptr;

private:
    bool bWrite;
};

// Byte(x) of the engine's sRGB colour rule is the number of thresholds at or below x: threshold
// k - 1 is the smallest float whose byte reaches k. A table keeps whole frames cheap.
const std::array<float, 255>& SrgbThresholds()
{
    // Built once, on the first call; the language makes this initialisation thread-safe.
    static const std::array<float, 255> Table = [] {
        std::array<float, 255> T{};
        for (int K = 1; K <= 255; ++K) {
            // The inverse curve gives a first guess that rounding may put slightly off. The first
            // loop steps up until the byte reaches K, the second steps down while the float just
            // below still reaches it, which leaves the smallest such float. This relies on
            // QuantizeChannel never falling as its input rises.
            float F = FLinearColor::SRGBToLinear(static_cast<float>(K / 255.999));
            while (FLinearColor::QuantizeChannel(F, true) < K) {
                F = std::nextafter(F, 2.0f);
            }
            while (FLinearColor::QuantizeChannel(std::nextafter(F, -1.0f), true) >= K) {
                F = std::nextafter(F, -1.0f);
            }
            T[static_cast<size_t>(K - 1)] = F;
        }
        return T;
    }();
    return Table;
}

} // namespace

namespace Engine::Image {

// Judges by content alone. The sizes are tested first, so short or empty input gives Unknown.
EImageFormat DetectFormat(std::span<const uint8_t> Bytes)
{
    if (Bytes.size() >= sizeof(PngSignature) && std::memcmp(Bytes.data(), PngSignature, sizeof(PngSignature)) == 0) {
        return EImageFormat::Png;
    }
    if (Bytes.size() >= 3 && Bytes[0] == 0xFF && Bytes[1] == 0xD8 && Bytes[2] == 0xFF) {
        return EImageFormat::Jpeg;
    }
    return EImageFormat::Unknown;
}

// Works in guarded steps: header, conversions, then pixels. Out is written only after the last one
// succeeds, so a failed call leaves it as it was.
bool DecodePng(std::span<const uint8_t> Bytes, FImage& Out, std::string& Error, const FImageLimits& Limits)
{
    if (DetectFormat(Bytes) != EImageFormat::Png) {
        Error = "PNG: not a PNG file";
        return false;
    }
    FPngSession Reader(false);
    Reader.Context.Input = Bytes;
    if (!Reader.IsValid()) {
        Error = Reader.Failure();
        return false;
    }
    png_structp Png = Reader.Png;
    png_infop Info = Reader.Info;
    png_uint_32 Width = 0, Height = 0;

    const bool bHeader = RunPng(Png, [&] {
        // Ancillary chunks cannot make the decoder hold much memory either.
        png_set_chunk_malloc_max(Png, 8u * 1024 * 1024);
        png_set_chunk_cache_max(Png, 1000);
        // Must precede png_read_info, which already reads through it. PngRead gets the same
        // Context that PngError uses.
        png_set_read_fn(Png, &Reader.Context, PngRead);
        png_read_info(Png, Info);
        Width = png_get_image_width(Png, Info);
        Height = png_get_image_height(Png, Info);
    });
    if (!bHeader) {
        Error = Reader.Failure();
        return false;
    }
    if (!WithinLimits(Width, Height, Limits, Error)) {
        Error = "PNG: " + Error;
        return false;
    }

    size_t RowBytes = 0;
    // These settings turn every PNG colour type into 8-bit RGBA, judged by the type in the file. A
    // 1-bit grey image, for example, is widened to 8 bits, spread to RGB and given an alpha of
    // 255.
    const bool bTransforms = RunPng(Png, [&] {
        const png_byte ColorType = png_get_color_type(Png, Info);
        const png_byte BitDepth = png_get_bit_depth(Png, Info);
        if (ColorType == PNG_COLOR_TYPE_PALETTE) {
            png_set_palette_to_rgb(Png);
        }
        if (ColorType == PNG_COLOR_TYPE_GRAY && BitDepth < 8) {
            png_set_expand_gray_1_2_4_to_8(Png);
        }
        if (png_get_valid(Png, Info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(Png);
        }
        if (BitDepth == 16) {
            // Scales with rounding instead of dropping the low byte: a 16-bit value of 255 becomes
            // 1, not 0.
            png_set_scale_16(Png);
        }
        if (ColorType == PNG_COLOR_TYPE_GRAY || ColorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
            png_set_gray_to_rgb(Png);
        }
        png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);   // only acts on pixels without alpha
        // Lets png_read_image merge the passes of an interlaced image. Like the other settings it
        // must come before png_read_update_info, which fixes the row layout.
        png_set_interlace_handling(Png);
        png_read_update_info(Png, Info);
        RowBytes = png_get_rowbytes(Png, Info);
    });
    if (!bTransforms) {
        Error = Reader.Failure();
        return false;
    }
    // The row size is known only after the conversions. A width of 100 must give 400 bytes, since
    // callers get four bytes per pixel without padding.
    if (RowBytes != static_cast<size_t>(Width) * 4) {
        Error = "PNG: unsupported pixel layout";
        return false;
    }

    std::vector<uint8_t> Pixels;
    std::vector<png_bytep> Rows;
    try {
        Pixels.resize(RowBytes * Height);
        Rows.resize(Height);
    } catch (const std::bad_alloc&) {
        Error = "PNG: out of memory";
        return false;
    }
    for (png_uint_32 Y = 0; Y < Height; ++Y) {
        // The rows point into Pixels, so it must not be resized until reading is done.
        Rows[Y] = Pixels.data() + RowBytes * Y;
    }
    png_bytepp RowPointers = Rows.data();
    if (!RunPng(Png, [&] {
            png_read_image(Png, RowPointers);
            // Reads on to the end chunk, so a file cut off after its pixel data is refused too.
            png_read_end(Png, nullptr);
        })) {
        Error = Reader.Failure();
        return false;
    }
    Out.Width = static_cast<int32_t>(Width);
    Out.Height = static_cast<int32_t>(Height);
    Out.Pixels = std::move(Pixels);
    return true;
}

bool DecodeJpeg(std::span<const uint8_t> Bytes, FImage& Out, std::string& Error, const FImageLimits& Limits)
{
    if (DetectFormat(Bytes) != EImageFormat::Jpeg) {
        Error = "JPEG: not a JPEG file";
        return false;
    }
    // stb_image takes the length as an int.
    if (Bytes.size() > static_cast<size_t>(INT_MAX)) {
        Error = "JPEG: file is too large";
        return false;
    }
    const int Length = static_cast<int>(Bytes.size());
    int Width = 0, Height = 0, Components = 0;
    // The header alone first, so the size is checked before any pixel memory exists.
    if (!stbi_info_from_memory(Bytes.data(), Length, &Width, &Height, &Components)) {
        Error = std::string("JPEG: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable header");
        return false;
    }
    if (!WithinLimits(static_cast<uint64_t>(std::max(Width, 0)), static_cast<uint64_t>(std::max(Height, 0)), Limits,
                      Error)) {
        Error = "JPEG: " + Error;
        return false;
    }
    // Must come before the full decode, which is the step that uses the tables.
    if (!JpegScansHaveTheirTables(Bytes)) {
        Error = "JPEG: a scan uses a Huffman table the file does not define";
        return false;
    }
    int W = 0, H = 0;
    // The final 4 asks for RGBA whatever the file holds; stb_image fills alpha with 255.
    // Components receives the file's own channel count.
    stbi_uc* Data = stbi_load_from_memory(Bytes.data(), Length, &W, &H, &Components, 4);
    if (!Data) {
        Error = std::string("JPEG: ") + (stbi_failure_reason() ? stbi_failure_reason() : "cannot decode");
        return false;
    }
    // The limits were checked against the header's size, so the decoded size has to be the same.
    bool bOk = W == Width && H == Height;
    if (bOk) {
        // A failed copy is caught here so that stb_image's buffer is still freed below.
        try {
            Out.Pixels.assign(Data, Data + static_cast<size_t>(W) * static_cast<size_t>(H) * 4);
            Out.Width = W;
            Out.Height = H;
        } catch (const std::bad_alloc&) {
            bOk = false;
        }
    }
    stbi_image_free(Data);
    if (!bOk) {
        Error = "JPEG: cannot decode";
    }
    return bOk;
}

bool Decode(std::span<const uint8_t> Bytes, FImage& Out, std::string& Error, const FImageLimits& Limits)
{
    switch (DetectFormat(Bytes)) {
    case EImageFormat::Png: return DecodePng(Bytes, Out, Error, Limits);
    case EImageFormat::Jpeg: return DecodeJpeg(Bytes, Out, Error, Limits);
    case EImageFormat::Unknown: break;
    }
    Error = "not a PNG or JPEG file";
    return false;
}

bool EncodePng(std::span<const uint8_t> Pixels, int32_t Width, int32_t Height, EImageChannels Channels,
               std::vector<uint8_t>& Out, std::string& Error)
{
    // The enum's value serves as the number of bytes per pixel.
    const size_t PixelBytes = static_cast<size_t>(Channels);
    // Width may be at most 268,435,455, which keeps a row of four-byte pixels at 1,073,741,820
    // bytes.
    if (Width <= 0 || Height <= 0 || Width > 0x7FFFFFFF / 8) {
        Error = Engine::Format("PNG: cannot encode an image of %d x %d", Width, Height);
        return false;
    }
    const size_t RowBytes = static_cast<size_t>(Width) * PixelBytes;
    // The rows must be packed and the size exact, so that no row pointer leaves Pixels: 2 x 2 RGBA
    // needs 16 bytes.
    if (Pixels.size() != RowBytes * static_cast<size_t>(Height)) {
        Error = Engine::Format("PNG: %zu bytes given for %d x %d pixels of %zu bytes", Pixels.size(), Width, Height,
                               PixelBytes);
        return false;
    }
    std::vector<uint8_t> Encoded;
    std::vector<png_bytep> Rows;
    try {
        // A starting size only, as PngWrite grows the vector when needed. For 1920 x 1080 RGBA it
        // is 8,294,400 / 2 + 1024 = 4,148,224 bytes.
        Encoded.reserve(RowBytes * static_cast<size_t>(Height) / 2 + 1024);
        Rows.resize(static_cast<size_t>(Height));
    } catch (const std::bad_alloc&) {
        Error = "PNG: out of memory";
        return false;
    }
    for (size_t Y = 0; Y < Rows.size(); ++Y) {
        // libpng only reads the rows; its interface is not const-correct.
        Rows[Y] = const_cast<png_bytep>(Pixels.data() + RowBytes * Y);
    }
    FPngSession Writer(true);
    Writer.Context.Output = &Encoded;
    if (!Writer.IsValid()) {
        Error = Writer.Failure();
        return false;
    }
    png_structp Png = Writer.Png;
    png_infop Info = Writer.Info;
    png_bytepp RowPointers = Rows.data();
    const int ColorType = Channels == EImageChannels::RGBA ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    if (!RunPng(Png, [&] {
            // The order matters: the output function and the header fields must be set before
            // png_write_info starts writing, and the pixels come between it and png_write_end.
            png_set_write_fn(Png, &Writer.Context, PngWrite, PngFlush);
            png_set_IHDR(Png, Info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8, ColorType,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(Png, Info);
            png_write_image(Png, RowPointers);
            png_write_end(Png, nullptr);
        })) {
        Error = Writer.Failure();
        return false;
    }
    Out = std::move(Encoded);
    return true;
}

bool EncodePng(const FImage& Image, std::vector<uint8_t>& Out, std::string& Error)
{
    return EncodePng(Image.Pixels, Image.Width, Image.Height, EImageChannels::RGBA, Out, Error);
}

bool SavePng(const std::filesystem::path& File, std::span<const uint8_t> Pixels, int32_t Width, int32_t Height,
             EImageChannels Channels, std::string& Error)
{
    std::vector<uint8_t> Encoded;
    // The image is encoded in memory first, so a failed encode does not touch the file.
    return EncodePng(Pixels, Width, Height, Channels, Encoded, Error) && Engine::Files::WriteBytes(File, Encoded, &Error);
}

bool SavePng(const std::filesystem::path& File, const FImage& Image, std::string& Error)
{
    return SavePng(File, Image.Pixels, Image.Width, Image.Height, EImageChannels::RGBA, Error);
}

uint8_t LinearToSrgb8(float Linear)
{
    const std::array<float, 255>& T = SrgbThresholds();
    // Written as a negated test because comparisons with NaN are false.
    if (!(Linear >= T[0])) {
        return 0;   // NaN and everything at or below zero
    }
    // The index of the first threshold above Linear equals the number at or below it, which is the
    // byte. A value equal to T[0] gives 1, and one at or above T[254] gives 255, infinity
    // included.
    return static_cast<uint8_t>(std::upper_bound(T.begin(), T.end(), Linear) - T.begin());
}

void LinearToSrgb8(std::span<const float> Linear, std::vector<uint8_t>& Out, bool bOpaque)
{
    // Whole pixels only: 10 floats give 2 pixels and 8 bytes, and the last 2 floats are ignored.
    const size_t Count = Linear.size() / 4;
    Out.resize(Count * 4);
    for (size_t I = 0; I < Count; ++I) {
        const float* P = Linear.data() + I * 4;
        uint8_t* Q = Out.data() + I * 4;
        Q[0] = LinearToSrgb8(P[0]);
        Q[1] = LinearToSrgb8(P[1]);
        Q[2] = LinearToSrgb8(P[2]);
        // Alpha does not go through the sRGB table; it is quantized directly, or set to 255 for an
        // opaque result.
        Q[3] = bOpaque ? 255 : FLinearColor::QuantizeChannel(P[3], false);
    }
}

} // namespace Engine::Image
