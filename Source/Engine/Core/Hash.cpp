#include "Engine/Core/Hash.h"

#include <algorithm>
#include <openssl/evp.h>
#include <zlib.h>

namespace Engine::Hash {

uint32_t Crc32(std::span<const uint8_t> Bytes, uint32_t Seed)
{
    return uint32_t(crc32_z(Seed, Bytes.data(), Bytes.size()));
}

uint32_t Crc32(std::string_view Bytes, uint32_t Seed)
{
    return Crc32(std::span(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size()), Seed);
}

uint32_t Crc32Utf16(std::u16string_view Text, int BytesPerUnit)
{
    // Units are spread into a byte buffer a chunk at a time, so zlib sees long runs.
    const size_t Width = BytesPerUnit == 4 ? 4 : 2;
    constexpr size_t ChunkUnits = 2048;
    uint8_t Buffer[ChunkUnits * 4] = {};
    uint32_t Crc = 0;
    for (size_t Start = 0; Start < Text.size(); Start += ChunkUnits) {
        const size_t Count = std::min(ChunkUnits, Text.size() - Start);
        uint8_t* Out = Buffer;
        for (size_t I = 0; I < Count; ++I, Out += Width) {
            const char16_t Unit = Text[Start + I];
            Out[0] = uint8_t(Unit & 0xFF);
            Out[1] = uint8_t(Unit >> 8);   // with four bytes, the upper two stay zero
        }
        Crc = Crc32(std::span(Buffer, Count * Width), Crc);
    }
    return Crc;
}

std::string Md5Hex(std::span<const uint8_t> Bytes)
{
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Size = 0;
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
