// Engine/Core/Hash: checksums and digests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Engine::Hash {

// The standard CRC-32 of zlib and PNG. Seed is an earlier result to continue from (0 to start).
uint32_t Crc32(std::span<const uint8_t> Bytes, uint32_t Seed = 0);
uint32_t Crc32(std::string_view Bytes, uint32_t Seed = 0);

// CRC-32 of UTF-16 text, each code unit fed low byte first as BytesPerUnit bytes (2, or 4 with
// the upper two bytes zero, as wide characters of four bytes hash).
uint32_t Crc32Utf16(std::u16string_view Text, int BytesPerUnit = 2);

// MD5 digest as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::span<const uint8_t> Bytes);
std::string Md5Hex(std::string_view Bytes);

} // namespace Engine::Hash
