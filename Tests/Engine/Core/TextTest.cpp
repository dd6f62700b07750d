/*
 * Checks conversion between UTF-8 and UTF-16, cutting UTF-8 at a byte limit, and turning numbers
 * into text and back. Most checks are table rows of input and exact result. Malformed text is
 * never refused but gets U+FFFD in place of the bad part. Malformed number text is refused with
 * nullopt by ParseDouble and ParseInt, while AtoF and AtoI use as much of the start as makes a
 * number, or give 0.
 */
#include "Engine/Core/Text.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
using namespace Engine;

// The strings carry their own length, so a row can hold a NUL in the middle.
struct FUtf8Case {
    const char* Name;
    std::string Utf8;
    std::u16string Expected;
};

TEST(Text, Utf8ToUtf16)
{
    // A sequence that starts validly but is cut short gives one U+FFFD: E2 82 before "A" yields a
    // single one. A byte that can never continue the one before it is counted separately: 80 may
    // not follow E0, so E0 80 AF yields three.
    const FUtf8Case Cases[] = {
        {"ascii", "Jaula", u"Jaula"},
        {"two and three bytes", "T\xC3\xBAnel \xE2\x82\xAC", u"T\u00FAnel \u20AC"},
        {"four bytes become a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"stray continuation", "a\x80" "b", u"a\xFFFD" "b"},
        {"lone lead at end", "a\xC3", u"a\xFFFD"},
        {"cut three-byte then ascii", "\xE2\x82" "A", u"\xFFFD" "A"},
        {"overlong slash", "\xC0\xAF", u"\xFFFD\xFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"invalid lead bytes", "\xF5\xFF", u"\xFFFD\xFFFD"},
        {"nul kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const FUtf8Case& C : Cases) {
        EXPECT_EQ(Utf8ToUtf16(C.Utf8), C.Expected) << C.Name;
    }
}

TEST(Text, Utf16ToUtf8)
{
    EXPECT_EQ(Utf16ToUtf8(u"V-Y\u00D6 Rudodidu"), "V-Y\xC3\x96 Rudodidu");
    // D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    EXPECT_EQ(Utf16ToUtf8(u"\xD83D\xDE00!"), "\xF0\x9F\x98\x80!");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx") << "lone high surrogate";
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD") << "lone low surrogate";
    // The low half comes first and has no partner, and the high half then has nothing after it, so
    // each is replaced on its own.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDE00), char16_t(0xD83D)}), "\xEF\xBF\xBD\xEF\xBF\xBD")
        << "a pair in the wrong order";

    const std::string Valid = "Formas B\xC3\xA1sicas \xF0\x9F\x8C\xBB \xE2\x80\x94 \xC3\x93rbita";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(Valid)), Valid) << "valid text round-trips";
}

TEST(Text, TruncateUtf8KeepsWholeSequences)
{
    // Max counts bytes, not letters. In 61 C3 B1 62 a limit of 2 falls between C3 and B1, so the
    // cut moves back to 1, while a limit of 3 keeps the whole letter. If not even the first
    // sequence fits, the result is empty.
    const struct {
        std::string Text;
        size_t Max;
        std::string Expected;
    } Cases[] = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abcdef", 4, "abcd"},
        {"abc", 0, ""},
        {"a\xC3\xB1" "b", 2, "a"},                       // the cut would split the two-byte letter
        {"a\xC3\xB1" "b", 3, "a\xC3\xB1"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80"},   // inside the second four-byte one
        {"\xF0\x9F\x98\x80", 3, ""},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(TruncateUtf8(C.Text, C.Max), C.Expected) << C.Text << " / " << C.Max;
    }
}

// Number text must not change with a locale whose decimal point is ",".
using NumberTextTest = QivTest::FCommaLocaleTest;

TEST_F(NumberTextTest, Formatting)
{
    // FormatG keeps six significant digits, so 123456789 becomes 1.23457e+08. The double nearest
    // to 0.0005 is slightly larger than it, which is why -0.0005 rounds to -0.001 at three places.
    const struct {
        double Value;
        const char* G;
        const char* Fixed3;
    } Cases[] = {
        {0.1, "0.1", "0.100"},
        {2.5, "2.5", "2.500"},
        {-0.0005, "-0.0005", "-0.001"},
        {1e20, "1e+20", "100000000000000000000.000"},
        {123456789.0, "1.23457e+08", "123456789.000"},
        {1.0 / 3.0, "0.333333", "0.333"},
        {0.0, "0", "0.000"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(FormatG(C.Value), C.G) << C.G;
        EXPECT_EQ(FormatFixed(C.Value, 3), C.Fixed3) << C.G;
    }
    // Seventeen significant digits are enough to bring any finite double back exactly.
    EXPECT_EQ(FormatRoundTrip(0.1), "0.10000000000000001");
    // The list includes the smallest positive double and the largest finite one, where lost digits
    // or rounding to zero would show first.
    for (const double V : {0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -2.5e-7}) {
        // -1 is not among the values, so a refused parse cannot pass as a match.
        EXPECT_EQ(ParseDouble(FormatRoundTrip(V)).value_or(-1), V) << FormatRoundTrip(V);
    }
}

TEST_F(NumberTextTest, StrictParse)
{
    // Apart from leading spaces the whole text must be a number, so "1,5" fails even under a comma
    // locale. A magnitude too small for a double gives 0, but one too large is refused.
    const struct {
        const char* Text;
        std::optional<double> Expected;
    } Cases[] = {
        {"1.5", 1.5},   {"  -2.25e2 ", -225.0}, {"+3", 3.0},       {".5", 0.5},       {"5.", 5.0},
        {"1e-400", 0.0}, {"1,5", std::nullopt}, {"1.5x", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {".", std::nullopt}, {"1e", std::nullopt},  {"0x10", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(ParseDouble(C.Text), C.Expected) << '"' << C.Text << '"';
    }
}

TEST_F(NumberTextTest, LenientParseLikeAtof)
{
    // The longest valid start counts: "2e+" has no exponent digits, so "e+" is left over and the
    // result is 2. "0x1A" stops at the x and gives 0.
    const struct {
        const char* Text;
        double Expected;
    } Cases[] = {
        {"  \t-1.5abc", -1.5}, {"3.25", 3.25}, {"+.5", 0.5},   {"7.", 7.0},     {"2e3x", 2000.0},
        {"2e", 2.0},           {"2e+", 2.0},   {"1,5", 1.0},   {"abc", 0.0},    {"", 0.0},
        {"-", 0.0},            {".", 0.0},     {"inf", 0.0},   {"0x1A", 0.0},   {"- 1", 0.0},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(AtoF(C.Text), C.Expected) << '"' << C.Text << '"';
    }
    // Overflow gives infinity with the sign of the text, where ParseDouble returns nullopt.
    EXPECT_EQ(AtoF("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(AtoF("-1e999"), -std::numeric_limits<double>::infinity());
}

TEST(Text, IntegerParsesSaturate)
{
    // Values outside 32 bits clamp to the nearest limit, so 2147483648 gives 2147483647. The
    // minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    const struct {
        const char* Text;
        int32_t Expected;
    } Lenient[] = {
        {" 42abc", 42},  {"-7", -7},          {"+8", 8},          {"12.9", 12},         {"x1", 0},
        {"", 0},         {"2147483647", 2147483647}, {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& C : Lenient) {
        EXPECT_EQ(AtoI(C.Text), C.Expected) << '"' << C.Text << '"';
    }
    // ParseInt accepts spaces on both sides and clamps at the 64-bit limits, yet any leftover,
    // such as ".0" or "a", makes it fail.
    EXPECT_EQ(ParseInt(" 15 "), 15);
    EXPECT_EQ(ParseInt("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ParseInt("99999999999999999999999"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ParseInt("1.0"), std::nullopt);
    EXPECT_EQ(ParseInt("12a"), std::nullopt);
    EXPECT_EQ(ParseInt("-"), std::nullopt);
}

} // namespace
