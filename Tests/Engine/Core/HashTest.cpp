/*
 * Compares the CRC-32 and MD5 functions with fixed values, then checks the shape and freshness of
 * GUID text and the repeatability of Rand. Rand draws from state that SRand resets, so each
 * compared sequence starts with its own SRand call.
 */
#include "Engine/Core/Hash.h"
#include "Engine/Core/Random.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {
using namespace Engine;

TEST(Hash, Crc32KnownVectors)
{
    EXPECT_EQ(Hash::Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Hash::Crc32(""), 0u);
    EXPECT_EQ(Hash::Crc32("6789", Hash::Crc32("12345")), 0xCBF43926u) << "continues from a seed";
}

TEST(Hash, Crc32OverUtf16CodeUnits)
{
    // The width sets how many bytes each code unit contributes, so one text has a different
    // checksum at 2 and at 4. At width 2, U+20AC goes in as AC 20.
    const struct {
        std::u16string Text;
        int Width;
        uint32_t Expected;
    } Cases[] = {
        {u"123456789", 2, 0xA290E877u},
        {u"123456789", 4, 0x175C35DAu},
        {u"Jaula \u00E9\u20AC", 2, 0xD9D0034Au},   // low byte first
        {u"Jaula \u00E9\u20AC", 4, 0x72CC9A30u},
        {std::u16string(3000, u'\u20AC'), 4, 0x028AD8A6u},   // longer than one internal chunk
        {u"", 4, 0u},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Hash::Crc32Utf16(C.Text, C.Width), C.Expected) << C.Text.size() << " units, width " << C.Width;
    }
}

TEST(Hash, Md5KnownVectors)
{
    EXPECT_EQ(Hash::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Hash::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Hash::Md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    // Both inputs are the bytes 00 FF 3F, as '?' is 0x3F. The explicit length keeps the leading
    // NUL from ending the view.
    const uint8_t Bytes[] = {0x00, 0xFF, 0x3F};
    EXPECT_EQ(Hash::Md5Hex(std::span(Bytes)), Hash::Md5Hex(std::string_view("\x00\xFF?", 3)));
}

TEST(Random, GuidTextIsLowerCaseAndFresh)
{
    const std::regex Shape("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    // A set drops duplicates, so its size stays at 50 only if no GUID came twice.
    std::set<std::string> Seen;
    for (int I = 0; I < 50; ++I) {
        const std::string Guid = NewGuidText();
        EXPECT_TRUE(std::regex_match(Guid, Shape)) << Guid;
        Seen.insert(Guid);
    }
    EXPECT_EQ(Seen.size(), 50u);
}

TEST(Random, RandIsFifteenBitsAndRepeatsPerSeed)
{
    SRand(1);
    // Braced initialisers are evaluated left to right, so the draws are stored in order.
    const std::vector<int> Start = {Rand(), Rand(), Rand(), Rand(), Rand()};
    EXPECT_EQ(Start, (std::vector<int>{41, 18467, 6334, 26500, 19169})) << "the classic sequence of seed 1";

    SRand(12345);
    std::vector<int> A;
    // Range checks alone would accept a generator that never reaches its upper half.
    bool bHighHalf = false;
    for (int I = 0; I < 2000; ++I) {
        const int V = Rand();
        ASSERT_GE(V, 0);
        ASSERT_LE(V, RandMax);
        bHighHalf |= V > RandMax / 2;
        A.push_back(V);
    }
    EXPECT_TRUE(bHighHalf);
    SRand(12345);
    for (int I = 0; I < 2000; ++I) {
        ASSERT_EQ(Rand(), A[size_t(I)]) << "draw " << I;
    }
    SRand(54321);
    EXPECT_NE(Rand(), A[0]);
}

} // namespace
