/*
 * Checks how switches are read from a single command-line string and how that string is built from
 * argv. Two tables pair a line and a name with the expected result, one for bare switches and one
 * for switches with a value. The last test closes the circle: it joins arguments into a line and
 * reads them back with the same lookups, so quoting and parsing must agree.
 */
#include "Engine/Core/CommandLine.h"

#include <gtest/gtest.h>

namespace {

struct FParamCase {
    const char* Line;
    const char* Name;
    // True when the switch stands in the line after a dash or slash, in any case and outside
    // quotes.
    bool bExpected;
};

TEST(CommandLine, BareSwitchRules)
{
    const FParamCase Cases[] = {
        {"-QivNoBloom", "QivNoBloom", true},
        {"game.map /qivnobloom -x", "QivNoBloom", true},      // slash, any case
        {"x-QivNoBloom", "QivNoBloom", false},                // not after a blank
        {"\"-QivNoBloom\"", "QivNoBloom", false},             // inside quotes
        {"a=\"b -QivNoBloom\" -Other", "QivNoBloom", false},  // inside a quoted value
        {"-QivNoBloomX", "QivNoBloom", false},                // a longer switch
        {"-QivNoBloom=1", "QivNoBloom", true},
        {"\t-QivNoPost", "QivNoPost", true},
        {"", "QivNoPost", false},
    };
    for (const FParamCase& C : Cases) {
        EXPECT_EQ(Engine::CommandLine::HasParamIn(C.Line, C.Name), C.bExpected) << C.Line;
    }
}

struct FValueCase {
    const char* Line;
    const char* Key;
    // When true, the value also ends at a comma or closing parenthesis: "a,b)" gives "a", but the
    // whole "a,b)" when false. An opening parenthesis does not end it.
    bool bStop;
    // An empty string is a different result: the key is there with nothing after it.
    const char* Expected;   // nullptr: absent
};

TEST(CommandLine, ValuedSwitchRules)
{
    const FValueCase Cases[] = {
        {"QivOscPort=7002", "QivOscPort=", false, "7002"},
        {"-qivoscport=7002 -x", "QivOscPort=", false, "7002"},                 // any case, after a dash
        {"QivSpoutIn=\"V-YO Rudodidu\" -x", "QivSpoutIn=", false, "V-YO Rudodidu"},
        {"QivSpoutIn=   abc def", "QivSpoutIn=", false, "abc"},                 // blanks after = skipped
        {"XQivOscPort=1", "QivOscPort=", false, nullptr},                      // glued to a letter
        {"7QivOscPort=1", "QivOscPort=", false, nullptr},                      // glued to a digit
        {"_QivOscPort=1", "QivOscPort=", false, "1"},
        {"a=\"QivOscPort=5\"", "QivOscPort=", false, nullptr},                 // inside quotes
        {"QivOscPort=", "QivOscPort=", false, ""},                             // missing value
        {"QivOscPort=\"unterminated", "QivOscPort=", false, "unterminated"},
        {"QivSet=a,b)", "QivSet=", true, "a"},
        {"QivSet=a,b)", "QivSet=", false, "a,b)"},
        {"QivSet=(x)", "QivSet=", true, "(x"},
        {"-Other", "QivOscPort=", false, nullptr},
        {"QivGrabDir=/tmp/a\tnext", "QivGrabDir=", false, "/tmp/a"},
    };
    for (const FValueCase& C : Cases) {
        const auto V = Engine::CommandLine::ValueIn(C.Line, C.Key, C.bStop);
        if (!C.Expected) {
            EXPECT_FALSE(V.has_value()) << C.Line;
        } else {
            // Must stop the test here, since the next line dereferences the optional.
            ASSERT_TRUE(V.has_value()) << C.Line;
            EXPECT_EQ(*V, C.Expected) << C.Line;
        }
    }
}

TEST(CommandLine, JoinArgsQuotesValuesWithBlanks)
{
    // Writable arrays, because argv is made of non-const char pointers.
    char A0[] = "prog";
    char A1[] = "QivSpoutIn=V-YO Rudodidu";
    char A2[] = "-QivNoBloom";
    char A3[] = "two words";
    char* Argv[] = {A0, A1, A2, A3};
    // The program name is dropped. An argument with a blank gets its quotes after the "=" if it
    // has one, otherwise around the whole word.
    const std::string Line = Engine::CommandLine::JoinArgs(4, Argv);
    EXPECT_EQ(Line, "QivSpoutIn=\"V-YO Rudodidu\" -QivNoBloom \"two words\"");
    EXPECT_EQ(Engine::CommandLine::ValueIn(Line, "QivSpoutIn=").value_or("?"), "V-YO Rudodidu");
    EXPECT_TRUE(Engine::CommandLine::HasParamIn(Line, "QivNoBloom"));
}

} // namespace
