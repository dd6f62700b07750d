/*
 * Checks the JSON parser, the ordered object type and the writer from outside, through Parse,
 * ParseObject, Write and the value getters. Most tests walk a table of cases and put the failing
 * text or key into the message, so one bad row does not hide the others. Parsing reports through a
 * bool, an output value and an error string, and the tests pin down all three. Several tests feed
 * written text back into the parser, so reader and writer must change together. The literals hold
 * raw UTF-8, which the source encoding must preserve.
 */
#include "Engine/Json/Json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

using Engine::Json::Parse;
using Engine::Json::ParseObject;
using Engine::Json::Write;

// A failed parse is recorded with EXPECT, not ASSERT, because gtest's fatal assertions need a
// function returning void. The caller therefore carries on with whatever Object holds, and later
// failures in the same test may only be consequences of this one.
FJsonObject MustParseObject(std::string_view Text)
{
    FJsonObject Object;
    std::string Error;
    EXPECT_TRUE(ParseObject(Text, Object, Error)) << Error << " in " << Text;
    return Object;
}

// Nested(3, '[', ']') gives "[[[]]]". Depth must not be negative, since the cast to size_t would
// turn it into a huge length.
std::string Nested(int Depth, char Open, char Close)
{
    return std::string(static_cast<size_t>(Depth), Open) + std::string(static_cast<size_t>(Depth), Close);
}

TEST(JsonParse, RefusesMalformedTextAndKeepsOutput)
{
    using namespace std::string_view_literals;
    // The cases with an embedded NUL need the sv suffix: it takes the length from the literal, so
    // "123\0"sv is four bytes. Without it the view would stop at the first NUL and the parser
    // would see the valid text "123".
    const std::string_view Cases[] = {
        "",
        "   ",
        "{",
        "{\"a\":}",
        "{\"a\" 1}",
        "[1,]",
        "{'a':1}",
        "nul",
        "{\"a\":1} x",                  // trailing garbage
        "[1] [2]",
        "\"tab\there\"",                // raw control character in a string
        "\"\xC3\"",                     // truncated UTF-8 sequence
        "\"\xFF\"",                     // byte that is never UTF-8
        "[01]",
        "{\"a\":1,}",
        "\"\\x\"",                      // unknown escape
        "\"\\ud800\"",                  // lone surrogate
        "123\0"sv,                      // a NUL byte is not a blank
        "{\"a\":1}\0\0junk"sv,
        "[1,\0 2]"sv,
        "\"a\0b\""sv,                   // nor a character of a string
    };
    for (const std::string_view Text : Cases) {
        FJsonValue Out(std::string("kept"));
        std::string Error;
        EXPECT_FALSE(Parse(Text, Out, Error)) << Text;
        EXPECT_FALSE(Error.empty()) << Text;
        EXPECT_EQ(Out.AsString(), "kept") << "output changed by a failed parse of " << Text;
    }
}

TEST(JsonParse, ErrorNamesThePosition)
{
    FJsonValue Out;
    std::string Error;
    ASSERT_FALSE(Parse("{\n  \"a\": 1,\n  \"b\": ?\n}", Out, Error));
    EXPECT_NE(Error.find("line 3"), std::string::npos) << Error;
    EXPECT_EQ(Error.find("json.exception"), std::string::npos) << Error;
}

TEST(JsonParse, AcceptsEveryValueKindAndBlanks)
{
    FJsonValue Root;
    std::string Error;
    ASSERT_TRUE(Parse(" \r\n\t{\"n\": null, \"t\": true, \"f\": false, \"i\": -12, \"u\": 18446744073709551615,"
                      " \"d\": 2.5e-3, \"s\": \"x\", \"a\": [], \"o\": {}} \n",
                      Root, Error))
        << Error;
    // O refers to the object held inside Root, so it must not be used once Root is parsed into
    // again further down.
    const FJsonObject& O = *Root.TryGetObject();
    EXPECT_TRUE(O.Find("n")->IsNull());
    EXPECT_TRUE(O.GetBool("t"));
    // The fallback is true, so a false result proves the field was found and read rather than
    // defaulted.
    EXPECT_FALSE(O.GetBool("f", true));
    EXPECT_EQ(O.GetNumber("i"), -12.0);
    // This is 2^64 - 1, too large for int64. It is still accepted, and reads as the nearest
    // double, the same one the literal here rounds to.
    EXPECT_EQ(O.GetNumber("u"), 18446744073709551615.0);
    EXPECT_EQ(O.GetNumber("d"), 2.5e-3);
    EXPECT_EQ(O.GetString("s"), "x");
    EXPECT_TRUE(O.TryGetArray("a")->empty());
    EXPECT_TRUE(O.TryGetObject("o")->IsEmpty());

    // A bare value is a document too; ParseObject insists on an object.
    ASSERT_TRUE(Parse("42", Root, Error));
    EXPECT_EQ(Root.AsNumber(), 42.0);
    FJsonObject Object;
    EXPECT_FALSE(ParseObject("[1]", Object, Error));
    EXPECT_NE(Error.find("not a JSON object"), std::string::npos) << Error;
}

TEST(JsonParse, NestingIsBounded)
{
    struct FCase {
        std::string Text;
        bool bOk;
    };
    const int Max = Engine::Json::MaxDepth;
    std::string Mixed;   // objects and arrays alternating, one level too deep
    // The loop includes Max, which gives Max + 1 openers. With a Max of 3 the text would be
    // {"k":[{"k":[ with nothing closed.
    for (int I = 0; I <= Max; ++I) {
        Mixed += (I % 2) ? "[" : "{\"k\":";
    }
    const FCase Cases[] = {
        {Nested(Max, '[', ']'), true},
        {Nested(Max + 1, '[', ']'), false},
        {Mixed, false},
        {std::string(1000000, '['), false},       // hostile: a million open brackets
        {Nested(200000, '[', ']'), false},
    };
    for (const FCase& C : Cases) {
        FJsonValue Out;
        std::string Error;
        EXPECT_EQ(Parse(C.Text, Out, Error), C.bOk) << C.Text.size() << " bytes: " << Error;
        // The mixed text starts with '{', so for it only the refusal is checked, not the wording
        // of the error.
        if (!C.bOk && C.Text.size() < 2000000 && C.Text[0] == '[') {
            EXPECT_NE(Error.find("nesting"), std::string::npos) << Error;
        }
    }
}

TEST(JsonObject, KeysMatchWithoutCaseFirstMatchWins)
{
    const FJsonObject O = MustParseObject(R"({"Name": "first", "NAME": "second", "Ärger": 1, "ärger": 2})");
    EXPECT_EQ(O.GetString("name"), "first");
    EXPECT_EQ(O.GetString("nAmE"), "first");
    EXPECT_TRUE(O.HasField("NAME"));
    EXPECT_FALSE(O.HasField("names"));
    // Together with "names" above, this shows that the whole key has to match: neither a longer
    // nor a shorter name finds "Name".
    EXPECT_FALSE(O.HasField("nam"));
    // Only A..Z fold: the non-ASCII letters stay distinct, the ASCII ones around them fold.
    EXPECT_EQ(O.GetNumber("ÄRGER"), 1.0);
    EXPECT_EQ(O.GetNumber("äRGER"), 2.0);
    EXPECT_EQ(O.GetNumber("ÄrgerX", -1), -1.0);
    EXPECT_EQ(O.Fields().size(), 4u);   // duplicates are kept as read
}

// Runs every key against every typed getter; only the getter of the field's own type may succeed.
// There is no conversion, so the string "5" is not a number, and a null field exists for HasField
// yet fails all typed getters.
TEST(JsonObject, WrongTypeCountsAsAbsent)
{
    const FJsonObject O = MustParseObject(
        R"({"num": 5, "str": "5", "bool": true, "nul": null, "arr": [1], "obj": {"a": 1}})");
    const char* Keys[] = {"num", "str", "bool", "nul", "arr", "obj", "missing"};
    for (const char* Key : Keys) {
        // A std::string makes the comparisons below compare text; two const char* would compare
        // addresses.
        const std::string K = Key;
        // The starting values differ from the stored 5 and "5", so a getter that writes before
        // failing is noticed.
        double Number = -7;
        std::string Text = "unchanged";
        bool bFlag = false;
        EXPECT_EQ(O.TryGetNumber(Key, Number), K == "num") << Key;
        EXPECT_EQ(O.TryGetString(Key, Text), K == "str") << Key;
        EXPECT_EQ(O.TryGetBool(Key, bFlag), K == "bool") << Key;
        EXPECT_EQ(O.TryGetArray(Key) != nullptr, K == "arr") << Key;
        EXPECT_EQ(O.TryGetObject(Key) != nullptr, K == "obj") << Key;
        EXPECT_EQ(O.HasField(Key), K != "missing") << Key;
        if (K != "num") {
            EXPECT_EQ(Number, -7) << "a failed getter wrote its output for " << Key;
            EXPECT_EQ(O.GetNumber(Key, 3.5), 3.5) << Key;
        }
        if (K != "str") {
            EXPECT_EQ(Text, "unchanged") << Key;
            EXPECT_EQ(O.GetString(Key, "dflt"), "dflt") << Key;
        }
        if (K != "bool") {
            EXPECT_TRUE(O.GetBool(Key, true)) << Key;
        }
    }
    EXPECT_EQ(O.GetNumber("num"), 5);
    EXPECT_EQ(O.GetString("str"), "5");
    // The As functions follow the same rule as the getters: an object read as a string gives an
    // empty one, and the string "5" read as a number gives the fallback 9.
    EXPECT_EQ(O.Find("obj")->AsString(), "");
    EXPECT_EQ(O.Find("str")->AsNumber(9), 9);
}

TEST(JsonObject, OrderKeptAndSetReplacesInPlace)
{
    FJsonObject O = MustParseObject(R"({"zeta": 1, "Format": "old", "alpha": 2})");
    O.Set("format", "vyoscene");   // existing key: same place, spelling kept
    O.Set("name", "Mi escena");    // new key: appended
    O.Set("ALPHA", FJsonArray{1, 2});
    FJsonObject Inner;
    Inner.Set("dir", "campo");
    // Set hands back access to the value stored in O, not to a copy, so this second Set shows up
    // in the output as "/abs/campo".
    O.Set("field", Inner).TryGetObject()->Set("dir", "/abs/campo");
    EXPECT_EQ(Write(O, EJsonLayout::Condensed),
              R"({"zeta":1,"Format":"vyoscene","alpha":[1,2],"name":"Mi escena","field":{"dir":"/abs/campo"}})");
}

// Fixes the default layout: CRLF line ends, one tab per level and no newline at the end. An object
// that is a field's value starts on its own line below the key, even when empty, while an array
// opens on the key's line. Empty containers stay closed up as {} and [].
TEST(JsonWrite, PrettyLayoutByteForByte)
{
    FJsonObject Camera;
    Camera.Set("distance", 0.5);
    Camera.Set("fov", 50);
    FJsonObject Group;
    Group.Set("id", 0);
    Group.Set("pivot", FJsonArray{0, 0, 0});
    FJsonObject Root;
    Root.Set("format", "vyoscene");
    Root.Set("version", 1);
    Root.Set("camera", Camera);
    Root.Set("params", FJsonObject());
    Root.Set("groups", FJsonArray{Group, FJsonArray{}, true, nullptr});
    Root.Set("lights", FJsonArray());
    const std::string Expected =
        "{\r\n"
        "\t\"format\": \"vyoscene\",\r\n"
        "\t\"version\": 1,\r\n"
        "\t\"camera\":\r\n"
        "\t{\r\n"
        "\t\t\"distance\": 0.5,\r\n"
        "\t\t\"fov\": 50\r\n"
        "\t},\r\n"
        "\t\"params\":\r\n"
        "\t{},\r\n"
        "\t\"groups\": [\r\n"
        "\t\t{\r\n"
        "\t\t\t\"id\": 0,\r\n"
        "\t\t\t\"pivot\": [\r\n"
        "\t\t\t\t0,\r\n"
        "\t\t\t\t0,\r\n"
        "\t\t\t\t0\r\n"
        "\t\t\t]\r\n"
        "\t\t},\r\n"
        "\t\t[],\r\n"
        "\t\ttrue,\r\n"
        "\t\tnull\r\n"
        "\t],\r\n"
        "\t\"lights\": []\r\n"
        "}";
    EXPECT_EQ(Write(Root), Expected);
    EXPECT_EQ(Write(Root, EJsonLayout::Condensed),
              R"({"format":"vyoscene","version":1,"camera":{"distance":0.5,"fov":50},"params":{},)"
              R"("groups":[{"id":0,"pivot":[0,0,0]},[],true,null],"lights":[]})");
    EXPECT_EQ(Write(FJsonValue(FJsonArray{1, "a"})), "[\r\n\t1,\r\n\t\"a\"\r\n]");
    EXPECT_EQ(Write(FJsonObject()), "{}");

    // What it writes, it reads back unchanged.
    FJsonObject Back;
    std::string Error;
    ASSERT_TRUE(ParseObject(Write(Root), Back, Error)) << Error;
    EXPECT_EQ(Back, Root);
}

TEST(JsonWrite, NumbersAreExactLocaleFreeAndValid)
{
    // Numbers must not follow a decimal-comma locale of the process.
    const char* Previous = std::setlocale(LC_NUMERIC, nullptr);
    // The string returned by setlocale may be overwritten by the next call, so the name is copied
    // before the locale changes.
    const std::string Saved = Previous ? Previous : "C";
    // The first locale installed on the machine is used. If none of them is, the checks below
    // still run, but under the locale already active.
    for (const char* Locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, Locale)) {
            break;
        }
    }
    struct FCase {
        FJsonValue Value;
        const char* Expected;
    };
    const double Inf = std::numeric_limits<double>::infinity();
    // Plain doubles are written with up to 17 significant digits, so 1.35 becomes
    // 1.3500000000000001. General keeps six: 0.15f, about 0.150000006 as a double, gives 0.15, and
    // 1234567 gives 1.23457e+06. Negative zero loses its sign, and NaN and the infinities become
    // null because JSON has no number for them.
    const FCase Cases[] = {
        {1, "1"},
        {-4000, "-4000"},
        {0.5, "0.5"},
        {1.35, "1.3500000000000001"},
        {50.912, "50.911999999999999"},
        {0.15, "0.14999999999999999"},
        {1e20, "1e+20"},
        {-0.0, "0"},
        {FJsonValue::Number(0.15f, EJsonNumberFormat::General), "0.15"},
        {FJsonValue::Number(1234567.0f, EJsonNumberFormat::General), "1.23457e+06"},
        {FJsonValue::Number(-15, EJsonNumberFormat::General), "-15"},
        {std::nan(""), "null"},
        {Inf, "null"},
        {FJsonValue::Number(-Inf, EJsonNumberFormat::General), "null"},
    };
    for (const FCase& C : Cases) {
        EXPECT_EQ(Write(C.Value), C.Expected);
    }
    // The locale belongs to the whole process, so it has to be restored for later tests. The
    // checks above are EXPECTs, which do not leave the function early.
    std::setlocale(LC_NUMERIC, Saved.c_str());

    // Every double comes back bit for bit.
    for (double V : {0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -123456.789e-7}) {
        FJsonValue Back;
        std::string Error;
        ASSERT_TRUE(Parse(Write(FJsonValue(V)), Back, Error)) << Error;
        EXPECT_EQ(Back.AsNumber(), V);
    }
}

// Ids beyond the 53 bits of a double keep every digit, read and written; only integer literals
// and integer types count as exact integers.
TEST(JsonValue, IntegerLiteralsKeepTheirExactValue)
{
    // Integer is compared only when bExact is true. The first row is 2^53 + 1, which a double
    // cannot hold: it would come back as 9007199254740992.
    const struct {
        const char* Text;
        bool bExact;
        int64_t Integer;
    } Cases[] = {
        {"9007199254740993", true, 9007199254740993LL},
        {"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
        {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
        {"0", true, 0},
        {"9223372036854775808", false, 0},   // beyond int64: a double only
        {"12.0", false, 0},
        {"1e3", false, 0},
        {"\"12\"", false, 0},
    };
    for (const auto& C : Cases) {
        FJsonValue Value;
        std::string Error;
        // Every row must parse; bExact only says whether the number can also be read as an int64.
        ASSERT_TRUE(Parse(C.Text, Value, Error)) << C.Text << ": " << Error;
        int64_t Integer = 0;
        EXPECT_EQ(Value.TryGetInt64(Integer), C.bExact) << C.Text;
        if (C.bExact) {
            EXPECT_EQ(Integer, C.Integer) << C.Text;
            EXPECT_EQ(Write(Value), C.Text);
        }
    }
    EXPECT_EQ(Write(FJsonValue(int64_t(9007199254740993LL))), "9007199254740993");
    // Above the int64 range an unsigned value is written as a double, here rounded up to 2^64.
    EXPECT_EQ(Write(FJsonValue(uint64_t(18446744073709551615ULL))), "1.8446744073709552e+19");
    int64_t Integer = 0;
    // A value built from a double does not count as an exact integer, even when it is whole.
    EXPECT_FALSE(FJsonValue(2.0).TryGetInt64(Integer));
    EXPECT_EQ(FJsonValue(int64_t(3)), FJsonValue(3.0));   // compared by value
}

TEST(JsonWrite, StringsEscapeAndRoundTrip)
{
    struct FCase {
        std::string Text;
        const char* Written;
    };
    // Strings holding a NUL are built with an explicit length, as the constructor would otherwise
    // stop at it. In the invalid UTF-8 rows each bad byte gets its own U+FFFD, so the two bytes C0
    // AF give two of them.
    const FCase Cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\Escenas\\a", R"("C:\\Escenas\\a")"},
        {"a/b", R"("a/b")"},
        {"l1\nl2\r\t\b\f", R"("l1\nl2\r\t\b\f")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {std::string("nul\0in", 6), R"("nul\u0000in")"},
        {"Túnel Órbita V-YÖ ✓ 🎛", "\"Túnel Órbita V-YÖ ✓ 🎛\""},
        // Bytes that are no UTF-8 become U+FFFD so the file stays readable.
        {"Latin1 \xE9t\xE9", "\"Latin1 \xEF\xBF\xBDt\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},          // overlong '/'
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},   // encoded surrogate
        {"end\xE2\x9C", "\"end\xEF\xBF\xBD\xEF\xBF\xBD\""},    // cut-off sequence
    };
    for (const FCase& C : Cases) {
        FJsonObject O;
        O.Set(C.Text, C.Text);   // keys are escaped like values
        const std::string Text = Write(O, EJsonLayout::Condensed);
        EXPECT_EQ(Text, "{" + std::string(C.Written) + ":" + C.Written + "}");
        FJsonObject Back;
        std::string Error;
        ASSERT_TRUE(ParseObject(Text, Back, Error)) << Error << " for " << Text;
        // Replaced bytes cannot be recovered, so the original text is compared only when the
        // output holds no U+FFFD. The other rows still have to parse.
        if (Text.find("\xEF\xBF\xBD") == std::string::npos) {
            EXPECT_EQ(Back.Fields().at(0).Key, C.Text);
            EXPECT_EQ(Back.Fields().at(0).Value.AsString(), C.Text);
        }
    }

    // Escapes in the input decode to UTF-8.
    FJsonValue V;
    std::string Error;
    // The surrogate pair d83c df9b joins into the single code point U+1F39B. An escaped slash is
    // accepted here, although the writer leaves '/' bare.
    ASSERT_TRUE(Parse(R"("T\u00fanel \ud83c\udf9b \/ \"")", V, Error)) << Error;
    EXPECT_EQ(V.AsString(), "Túnel 🎛 / \"");
}

// Equality looks at kind and content: the number format is ignored, but 1 equals neither true nor
// "1". Blanks in the source text make no difference, while the order of an object's fields does.
TEST(JsonValue, ComparesByContent)
{
    EXPECT_EQ(FJsonValue(1), FJsonValue::Number(1, EJsonNumberFormat::General));
    EXPECT_FALSE(FJsonValue(1) == FJsonValue(true));
    EXPECT_FALSE(FJsonValue("1") == FJsonValue(1));
    EXPECT_FALSE(FJsonValue(FJsonArray{1, 2}) == FJsonValue(FJsonArray{1}));
    EXPECT_EQ(FJsonValue(), FJsonValue(nullptr));
    EXPECT_EQ(MustParseObject(R"({"a":[1,{"b":null}]})"), MustParseObject(R"({ "a" : [ 1 , { "b" : null } ] })"));
    EXPECT_FALSE(MustParseObject(R"({"a":1,"b":2})") == MustParseObject(R"({"b":2,"a":1})"));
}

} // namespace
