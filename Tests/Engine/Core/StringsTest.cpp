/*
 * Checks the case-insensitive comparison, search and containers, then trimming, unquoting and
 * Format. One rule runs through the case tests: only A to Z fold, and every other byte counts as
 * it is. Ordering, equality and hashing must agree on it, or the containers would miss keys or
 * hold them twice. Format is tested under FCommaLocaleTest, where a locale-dependent conversion
 * would show.
 */
#include "Engine/Core/Strings.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
using namespace Engine;

TEST(Strings, CaseFoldingTouchesOnlyAToZ)
{
    EXPECT_TRUE(EqualsIgnoreCase("Formas Basicas", "FORMAS basicas"));
    EXPECT_FALSE(EqualsIgnoreCase("T\xC3\xBAnel", "T\xC3\x9Anel")) << "\xC3\xBA and \xC3\x9A are different bytes";
    EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
    // '[' comes directly after 'Z' in ASCII, so it would change if the folded range were one too
    // long.
    EXPECT_EQ(ToLowerAscii("\xC3\x93rbita ABC_[z]"), "\xC3\x93rbita abc_[z]");
    EXPECT_EQ(ToUpperAscii("\xC3\xB3rbita abc"), "\xC3\xB3RBITA ABC");
    // '_' lies between 'Z' and 'a': letters fold to lower case before comparing.
    EXPECT_GT(CompareIgnoreCase("Z", "_"), 0);
    EXPECT_LT(CompareIgnoreCase("a", "B"), 0);
    EXPECT_LT(CompareIgnoreCase("ab", "ABC"), 0) << "a prefix sorts first";
    EXPECT_LT(CompareIgnoreCase("z", "\xC3\xA9"), 0) << "bytes above 127 compare unsigned";
    EXPECT_EQ(CompareIgnoreCase("", ""), 0);
}

TEST(Strings, PrefixSuffixAndFind)
{
    EXPECT_TRUE(StartsWithIgnoreCase("KEY:Ctrl+A", "key:"));
    EXPECT_FALSE(StartsWithIgnoreCase("ke", "key:"));
    EXPECT_TRUE(EndsWithIgnoreCase("scene.VYOSCENE", ".vyoscene"));
    EXPECT_FALSE(EndsWithIgnoreCase("x", ".vyoscene"));
    // The result is a byte offset: "midi:" fills 0 to 4, so the match starts at 5.
    EXPECT_EQ(FindIgnoreCase("midi:CC:1:7", "cc"), 5u);
    // Starting at 1 puts the match at 0 out of reach, so the next is at 3. A start past the end
    // gives npos and does not throw.
    EXPECT_EQ(FindIgnoreCase("abcABC", "abc", 1), 3u);
    EXPECT_EQ(FindIgnoreCase("abc", "abcd"), std::string_view::npos);
    EXPECT_EQ(FindIgnoreCase("abc", "c", 10), std::string_view::npos);
}

TEST(Strings, CaseInsensitiveContainersAgreeWithComparison)
{
    TCaseMap<int> Map;
    Map["Jaula"] = 1;
    // The key equals "Jaula" after folding, so this replaces the value 1 and adds no entry.
    Map["JAULA"] = 2;
    Map["grilla"] = 3;
    EXPECT_EQ(Map.size(), 2u);
    EXPECT_EQ(Map.at("jaula"), 2);
    EXPECT_NE(Map.find(std::string_view("GRILLA")), Map.end()) << "transparent lookup";

    TCaseHashMap<int> Hash;
    Hash["param:Rotation"] = 1;
    EXPECT_EQ(Hash.count("PARAM:rotation"), 1u);
    // The two spellings of Anillo merge, while the accented words differ in one unfolded byte,
    // which leaves three.
    FCaseHashSet Set{"Anillo", "ANILLO", "\xC3\x93rbita", "\xC3\xB3rbita"};
    EXPECT_EQ(Set.size(), 3u) << "non-ASCII letters are not folded";

    std::vector<std::string> Names = {"beta", "Alpha", "_x", "gamma", "ALPHA2"};
    std::sort(Names.begin(), Names.end(), FCaseInsensitiveLess());
    // '_' is 0x5F and sorts before 'a', 0x61, once letters are lower case. Alpha is a prefix of
    // ALPHA2 and so precedes it.
    EXPECT_EQ(Names, (std::vector<std::string>{"_x", "Alpha", "ALPHA2", "beta", "gamma"}));
}

TEST(Strings, Trim)
{
    // The six ASCII white-space characters go from the ends, while the inner space stays.
    EXPECT_EQ(Trim(" \t\r\n\v\fa b \n"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(TrimView("x"), "x");
}

TEST(Strings, WithoutSurroundingQuotes)
{
    // A pair takes two characters, so a lone quote is kept and not counted as both first and last.
    const std::pair<const char*, const char*> Cases[] = {
        {"\"a b\"", "a b"}, {"\"\"", ""}, {"\"", "\""}, {"a", "a"}, {"\"a", "\"a"}, {"a\"", "a\""},
        {"\"\"x\"\"", "\"x\""},   // one pair only
    };
    for (const auto& [In, Out] : Cases) {
        EXPECT_EQ(Engine::WithoutSurroundingQuotes(In), Out) << In;
    }
}

using StringsFormatTest = QivTest::FCommaLocaleTest;

TEST_F(StringsFormatTest, FormatIgnoresTheProcessLocale)
{
    EXPECT_EQ(Format("%.3f|%g|%d", 2.5, 0.25, 7), "2.500|0.25|7");
    const std::string Long(1000, 'x');
    const std::string Out = Format("%s=%.1f", Long.c_str(), 1.5);
    // 1000 letters plus the four characters "=1.5" make 1004.
    EXPECT_EQ(Out.size(), 1004u) << "longer than the first buffer";
    EXPECT_EQ(Out.substr(1000), "=1.5");
}

} // namespace
