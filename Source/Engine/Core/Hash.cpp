/*
 * Computes CRC-32 through zlib and MD5 as lower-case hex through OpenSSL, with the text overloads
 * viewing their characters as bytes and passing them on.
 */
#include "Engine/Core/Hash.h"

#include <openssl/evp.h>
#include <zlib.h>

namespace Engine::Hash {

uint32_t Crc32(std::span<const uint8_t> Bytes, uint32_t Seed)
{
    // Seed is the CRC of the data before this piece, so feeding each result into the next call
    // gives the CRC of the joined pieces.
    return uint32_t(crc32_z(Seed, Bytes.data(), Bytes.size()));
}

uint32_t Crc32(std::string_view Bytes, uint32_t Seed)
{
    return Crc32(std::span(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size()), Seed);
}

uint32_t Crc32Utf16(std::u16string_view Text, int BytesPerUnit)
{
    const size_t Width = BytesPerUnit == 4 ? 4 : 2;
    // 4096 divides by both widths, so the buffer fills exactly and no unit is split.
    uint8_t Buffer[4096];
    uint32_t Crc = 0;
    size_t Used = 0;
    for (const char16_t Unit : Text) {
        // Low byte first on any host: "A" at width 4 becomes 41 00 00 00.
        Buffer[Used] = uint8_t(Unit & 0xFF);
        Buffer[Used + 1] = uint8_t(Unit >> 8);
        if (Width == 4) {
            Buffer[Used + 2] = 0;
            Buffer[Used + 3] = 0;
        }
        Used += Width;
        if (Used == sizeof(Buffer)) {
            Crc = Crc32(std::span(Buffer, Used), Crc);
            Used = 0;
        }
    }
    return Crc32(std::span(Buffer, Used), Crc);
}

std::string Md5Hex(std::span<const uint8_t> Bytes)
{
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Size = 0;
    // On failure the result is an empty string instead of the usual 32 digits.
    if (EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Size, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string Out;
    for (unsigned int I = 0; I < Size; ++I) {
        Out += Hex[Digest[I] >> 4];
        Out += Hex[Digest[I] & 15];
    }
    return Out;
}

std::string Md5Hex(std::string_view Bytes)
{
    return Md5Hex(std::span(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size()));
}

} // namespace Engine::Hash
