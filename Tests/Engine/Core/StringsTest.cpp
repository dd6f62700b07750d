/*
 * Checks that the string helpers agree on one case rule, then covers trimming, quote stripping and
 * printf-style formatting. Equality, ordering, searching, hashing, the name index and the
 * case-insensitive containers must all fold only 'A' to 'Z', to lower case, and compare the
 * remaining bytes by unsigned value. Fixed examples show the edges of that rule, and a brute-force
 * test holds equality, ordering and hashing against a plain byte-by-byte model of it.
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
    EXPECT_EQ(FindIgnoreCase("midi:CC:1:7", "cc"), 5u);
    // The third argument is where the search starts, but the result still counts from the start of
    // the text: skipping index 0 finds "ABC" at 3, not 2.
    EXPECT_EQ(FindIgnoreCase("abcABC", "abc", 1), 3u);
    EXPECT_EQ(FindIgnoreCase("abc", "abcd"), std::string_view::npos);
    // A start beyond the end of the text is allowed and finds nothing.
    EXPECT_EQ(FindIgnoreCase("abc", "c", 10), std::string_view::npos);
    // At index 1 "zozu" matches and then 'z' meets 'v'. The real match starts at 5, inside the
    // text already compared, so the search may not skip past a failed partial match.
    EXPECT_EQ(FindIgnoreCase("/zozuzozuvade/x", "ZOZUVADE"), 5u) << "a partial match first";
    EXPECT_EQ(FindIgnoreCase("/composition/layers/1/CLIPS/3", "/clips/"), 21u);
    EXPECT_EQ(FindIgnoreCase("abc/selectedclipX", "/SELECTEDCLIP"), 3u) << "a needle longer than a word";
    EXPECT_EQ(FindIgnoreCase("abc/selectedclip", "/selectedclips"), std::string_view::npos);
    // 0xC1 and 0xE1 differ by 0x20, just as 'A' and 'a' do, but both lie above 127 and must stay
    // different.
    EXPECT_EQ(FindIgnoreCase("x\xC1" "bc", "\xE1" "BC"), std::string_view::npos);
    EXPECT_EQ(FindIgnoreCase("abc", ""), 0u);
}

// The helpers read eight bytes at a time: every byte value, at every place of texts around a word's
// length, must compare as the byte rule says.
TEST(Strings, WordAtATimeComparisonKeepsTheByteRule)
{
    // The model of the byte rule. It returns an int from 0 to 255, so subtracting two results
    // gives the unsigned order.
    const auto Fold = [](unsigned char C) { return (C >= 'A' && C <= 'Z') ? C + 32 : int(C); };
    const auto Sign = [](int V) { return (V > 0) - (V < 0); };
    // Lengths 1 to 19 cover texts shorter than a word, exactly one and two words (8 and 16), and
    // two words with three bytes left over.
    for (size_t Length = 1; Length <= 19; ++Length) {
        for (size_t At = 0; At < Length; ++At) {
            for (int C = 0; C < 256; ++C) {
                const unsigned char Byte = static_cast<unsigned char>(C);
                // The partners are the likely mistakes: the same byte, the case bit flipped ('@'
                // and '`' must differ although 'A' and 'a' match), the top bit flipped, the next
                // value (255 wraps to 0) and the folded byte.
                for (unsigned char Other : {Byte, static_cast<unsigned char>(C ^ 0x20), static_cast<unsigned char>(C ^ 0x80),
                                            static_cast<unsigned char>(C + 1), static_cast<unsigned char>(Fold(Byte))}) {
                    // The filler differs in case at every other place, so equality needs folding
                    // there too, and the byte at At alone decides the result.
                    std::string A(Length, 'k'), B(Length, 'K');
                    A[At] = char(Byte);
                    B[At] = char(Other);
                    const bool bSame = Fold(Byte) == Fold(Other);
                    ASSERT_EQ(EqualsIgnoreCase(A, B), bSame) << Length << " " << At << " " << C << " " << int(Other);
                    ASSERT_EQ(Sign(CompareIgnoreCase(A, B)), Sign(Fold(Byte) - Fold(Other))) << Length << " " << At << " " << C;
                    // Hash containers need equal keys to hash equally. Unequal keys may collide,
                    // so nothing is checked for them.
                    if (bSame) {
                        ASSERT_EQ(FCaseInsensitiveHash()(A), FCaseInsensitiveHash()(B)) << Length << " " << At << " " << C;
                    }
                }
            }
        }
    }
}

TEST(Strings, NameIndexFindsEveryLengthAndNothingElse)
{
    // Names of every length up to past the longest key, where folding can go wrong.
    std::vector<std::string> Names;
    for (size_t Length = 0; Length <= 20; ++Length) {
        std::string Name;
        for (size_t I = 0; I < Length; ++I) {
            // Alternates upper and lower case and shifts the alphabet by the length: length 3
            // gives "DeF". Length 0 adds an empty name, which must be found at index 0.
            Name += char((I % 2 ? 'a' : 'A') + (I + Length) % 26);
        }
        Names.push_back(Name);
    }
    Names.push_back("\xC1" "bc");   // a byte above 127 whose low bits are 'A'
    Names.push_back("rotspeed");
    Names.push_back("ROTSPEED");   // the first of equal names wins
    Names.push_back("ROTSPEEDS");
    // The views point into Names, so every name is added before this line; a later push_back could
    // reallocate and leave them dangling.
    const std::vector<std::string_view> Views(Names.begin(), Names.end());
    const FCaseNameIndex Index(Views);

    // Of the 25 names, "rotspeed" is third from the end, at 22. "ROTSPEED" at 23 must resolve to
    // 22 as well.
    const int32_t RotSpeed = int32_t(Names.size() - 3);
    for (size_t I = 0; I < Names.size(); ++I) {
        const int32_t Expected = Names[I] == "ROTSPEED" ? RotSpeed : int32_t(I);
        EXPECT_EQ(Index.Find(ToLowerAscii(Names[I])), Expected) << Names[I];
        EXPECT_EQ(Index.Find(ToUpperAscii(Names[I])), Expected) << Names[I];
    }
    EXPECT_EQ(Index.Find("RotSpeed"), RotSpeed);
    // A name seen through a view of a longer text, as an address's last segment is: the bytes
    // after it are not part of it.
    for (size_t I = 0; I < Names.size(); ++I) {
        const std::string Text = "/x/" + Names[I] + "#i and more";
        const int32_t Expected = Names[I] == "ROTSPEED" ? RotSpeed : int32_t(I);
        EXPECT_EQ(Index.Find(std::string_view(Text).substr(3, Names[I].size())), Expected) << Names[I];
    }
    // Near misses: one byte short, one too long, a wrong last or first byte, bytes above 127 that
    // differ by the case bit or in a later letter, and an extra character in the middle.
    for (const char* Missing : {"rotspee", "rotspeedss", "rotspeee", "+otspeed", "\xE1" "bc", "\xC1" "BD", "Rot_Speed"}) {
        EXPECT_EQ(Index.Find(Missing), -1) << Missing;
    }
    for (const std::string& Name : Names) {   // one byte changed at every place
        for (size_t At = 0; At < Name.size(); ++At) {
            std::string Near = Name;
            // Flipping the lowest bit gives another letter or steps just outside the alphabet: 'A'
            // becomes '@' and 'Z' becomes '['.
            Near[At] = char(Near[At] ^ 0x01);
            EXPECT_EQ(Index.Find(Near), -1) << Near;
        }
    }
    // An index built from no names answers -1 like any other miss.
    EXPECT_EQ(FCaseNameIndex().Find("x"), -1);
}

TEST(Strings, CaseInsensitiveContainersAgreeWithComparison)
{
    TCaseMap<int> Map;
    Map["Jaula"] = 1;
    Map["JAULA"] = 2;
    Map["grilla"] = 3;
    EXPECT_EQ(Map.size(), 2u);
    // "Jaula" and "JAULA" are one key, so the second assignment replaced 1 with 2.
    EXPECT_EQ(Map.at("jaula"), 2);
    EXPECT_NE(Map.find(std::string_view("GRILLA")), Map.end()) << "transparent lookup";

    TCaseHashMap<int> Hash;
    Hash["param:Rotation"] = 1;
    EXPECT_EQ(Hash.count("PARAM:rotation"), 1u);
    FCaseHashSet Set{"Anillo", "ANILLO", "\xC3\x93rbita", "\xC3\xB3rbita"};
    EXPECT_EQ(Set.size(), 3u) << "non-ASCII letters are not folded";

    std::vector<std::string> Names = {"beta", "Alpha", "_x", "gamma", "ALPHA2"};
    std::sort(Names.begin(), Names.end(), FCaseInsensitiveLess());
    // '_' (0x5F) sorts before 'a' (0x61), so "_x" comes first; folding to upper case would put it
    // last. "Alpha" precedes "ALPHA2" as its prefix.
    EXPECT_EQ(Names, (std::vector<std::string>{"_x", "Alpha", "ALPHA2", "beta", "gamma"}));
}

TEST(Strings, Trim)
{
    EXPECT_EQ(Trim(" \t\r\n\v\fa b \n"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(TrimView("x"), "x");
}

TEST(Strings, WithoutSurroundingQuotes)
{
    // A lone quote must stay: one character cannot serve as both the opening and the closing
    // quote.
    const std::pair<const char*, const char*> Cases[] = {
        {"\"a b\"", "a b"}, {"\"\"", ""}, {"\"", "\""}, {"a", "a"}, {"\"a", "\"a"}, {"a\"", "a\""},
        {"\"\"x\"\"", "\"x\""},   // one pair only
    };
    for (const auto& [In, Out] : Cases) {
        EXPECT_EQ(Engine::WithoutSurroundingQuotes(In), Out) << In;
    }
}

using StringsFormatTest = QivTest::FCommaLocaleTest;

// The printf family normally takes its decimal separator from the process locale. Format must
// write "2.500" even where that would give "2,500".
TEST_F(StringsFormatTest, FormatIgnoresTheProcessLocale)
{
    EXPECT_EQ(Format("%.3f|%g|%d", 2.5, 0.25, 7), "2.500|0.25|7");
    const std::string Long(1000, 'x');
    const std::string Out = Format("%s=%.1f", Long.c_str(), 1.5);
    // 1000 characters plus the four of "=1.5"; the tail is checked below because a truncated
    // result would lose it first.
    EXPECT_EQ(Out.size(), 1004u) << "longer than the first buffer";
    EXPECT_EQ(Out.substr(1000), "=1.5");
}

} // namespace
