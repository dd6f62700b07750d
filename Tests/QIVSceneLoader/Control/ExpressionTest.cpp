/*
 * Exercises the expression compiler and evaluator through small helpers that turn a formula into
 * its error text or its value, then compares the results with tables of expected ones. A formula
 * is first compiled into a program, a flat array of nodes addressed by index, and that program is
 * then evaluated against a context holding time and audio levels. The compile tests pin messages,
 * positions, limits and tree shape; the evaluate tests pin precedence, arithmetic, NaN handling,
 * functions and names. Most cases share one fixed context, whose numbers the expected values rely
 * on. Long or deeply nested formulas are run as well, part of them on a small stack.
 */
#include "Control/QivExpression.h"

#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

// Must be the double nearest to pi, because the name table compares the formulas "pi" and "tau"
// with it exactly, without a tolerance.
constexpr double kPi = 3.141592653589793;

// seconds 2, frame 120, bass 0.25, mid 0.5, high 0.75, beat 1
const ExpressionContext kContext = MakeExpressionContext(2.0, 0.25, 0.5, 0.75, 1.0);

// Appends Piece Count times, so a Count of zero gives an empty string. The limit tests rely on the
// exact length this produces.
std::string Repeat(std::string_view Piece, int Count)
{
    std::string Out;
    for (int I = 0; I < Count; ++I) {
        Out += Piece;
    }
    return Out;
}

// The compiler's error for Text, or "" when it compiles.
std::string ErrorOf(std::string_view Text)
{
    ExpressionProgram Program;
    std::string Error;
    const bool bOk = CompileExpression(Program, Text, Error);
    // The return value and the error text must agree: success leaves the text empty and failure
    // fills it. Each formula that passes through here checks this again.
    EXPECT_EQ(bOk, Error.empty()) << Text;
    if (!bOk) {
        EXPECT_TRUE(Program.IsEmpty() && Program.Nodes.empty()) << "a failed compilation resets the program: " << Text;
    }
    return Error;
}

// The value of a formula, or nothing when it does not compile or its evaluation fails.
std::optional<double> ValueOf(std::string_view Text, const ExpressionContext& Context = kContext)
{
    ExpressionProgram Program;
    std::string Error;
    // A formula that does not compile is reported as a test failure as well as returning nothing.
    // Otherwise a typo in a row that expects a failed evaluation would let that row pass.
    if (!CompileExpression(Program, Text, Error)) {
        ADD_FAILURE() << Text << ": " << Error;
        return std::nullopt;
    }
    // A recognisable start value: if evaluation reported success without writing a result, this
    // number would show up in the comparison.
    double Value = -12345.0;
    if (!EvaluateExpression(Program, Context, Value)) {
        return std::nullopt;
    }
    return Value;
}

// A formula and the complete message expected for it. Both are owned strings because some rows are
// built at run time with Repeat.
struct FErrorCase {
    std::string Formula;
    std::string Error;
};

TEST(ExpressionCompile, ErrorTextsAndPositions)
{
    // Positions count from 1 and point at the start of the quoted token: in "2 * remap(1, 2)" the
    // name begins at the fifth character. When the text runs out, "al final" replaces token and
    // position. Messages about the number of arguments begin with the lower-case function name
    // without its prefix, while the quoted part keeps what was typed, as in "sin lleva 1 valor"
    // next to "Math.Sin".
    const FErrorCase Cases[] = {
        {"1 2", "Sobra algo (cerca de \"2\", posición 3)"},
        {"   1 2   ", "Sobra algo (cerca de \"2\", posición 3)"},   // positions in the trimmed text
        {"2e", "Sobra algo (cerca de \"e\", posición 2)"},           // "e" needs a digit to be an exponent
        {"(1) (2)", "Sobra algo (cerca de \"(\", posición 5)"},
        {"x = 1", "Para comparar usá == (cerca de \"=\", posición 3)"},
        {"bass => 1", "Para comparar usá == (cerca de \"=\", posición 6)"},
        {"2 $ 3", "No entiendo el símbolo '$' (cerca de \"$\", posición 3)"},
        {"1 ! 2", "No entiendo el símbolo '!' (cerca de \"!\", posición 3)"},
        {"3 × 2", "No entiendo el símbolo '×' (cerca de \"×\", posición 3)"},
        {"speed $", "No entiendo el símbolo '$' (cerca de \"$\", posición 7)"},   // tokens come before names
        {"(1 + 2", "Falta cerrar un paréntesis (al final)"},
        {"(1 2)", "Falta cerrar un paréntesis (cerca de \"2\", posición 4)"},
        {"op(1)", "Acá no hay operadores de TouchDesigner (op/par): usá números, tiempo y audio (cerca de \"op\", posición 1)"},
        {"1 + Me.Par(2)", "Acá no hay operadores de TouchDesigner (op/par): usá números, tiempo y audio (cerca de \"Me.Par\", posición 5)"},
        {"math.op(1)", "Acá no hay operadores de TouchDesigner (op/par): usá números, tiempo y audio (cerca de \"math.op\", posición 1)"},
        {"foo(1)", "No conozco la función 'foo' (cerca de \"foo\", posición 1)"},
        {"1 + Math.Foo(2)", "No conozco la función 'Math.Foo' (cerca de \"Math.Foo\", posición 5)"},
        {"math.math.sin(1)", "No conozco la función 'math.math.sin' (cerca de \"math.math.sin\", posición 1)"},   // one prefix only
        {"bass(1)", "No conozco la función 'bass' (cerca de \"bass\", posición 1)"},
        {"sin(1", "Falta cerrar el paréntesis de la función (al final)"},
        {"sin(1 2)", "Falta cerrar el paréntesis de la función (cerca de \"2\", posición 7)"},
        {"sin(1, 2)", "sin lleva 1 valor (cerca de \"sin\", posición 1)"},
        {"Math.Sin()", "sin lleva 1 valor (cerca de \"Math.Sin\", posición 1)"},
        {"FABS(1, 2)", "fabs lleva 1 valor (cerca de \"FABS\", posición 1)"},
        {"pow(1)", "pow lleva 2 valores (cerca de \"pow\", posición 1)"},
        {"2 * remap(1, 2)", "remap lleva 5 valores (cerca de \"remap\", posición 5)"},
        {"min(1)", "min lleva de 2 a 16 valores (cerca de \"min\", posición 1)"},
        {"max(" + Repeat("1, ", 16) + "1)", "max lleva de 2 a 16 valores (cerca de \"max\", posición 1)"},
        {"log()", "log lleva de 1 a 2 valores (cerca de \"log\", posición 1)"},
        {"noise(1, 2, 3, 4)", "noise lleva de 1 a 3 valores (cerca de \"noise\", posición 1)"},
        {"sin(foo(1), 2)", "No conozco la función 'foo' (cerca de \"foo\", posición 5)"},   // the first error wins
        {"speed", "No conozco 'speed' (cerca de \"speed\", posición 1)"},
        {"2 * Speed", "No conozco 'Speed' (cerca de \"Speed\", posición 5)"},
        {"int", "No conozco 'int' (cerca de \"int\", posición 1)"},
        {"and 1", "No conozco 'and' (cerca de \"and\", posición 1)"},
        {"sin(", "La función quedó incompleta (al final)"},
        {"1 +", "La función quedó incompleta (al final)"},
        {"not", "La función quedó incompleta (al final)"},
        {"2 **", "La función quedó incompleta (al final)"},
        {"1 if 1 else", "La función quedó incompleta (al final)"},
        {"1 + )", "Falta un número o un valor (cerca de \")\", posición 5)"},
        {"*2", "Falta un número o un valor (cerca de \"*\", posición 1)"},
        {"sin(, 1)", "Falta un número o un valor (cerca de \",\", posición 5)"},
        {"1 < < 2", "Falta un número o un valor (cerca de \"<\", posición 5)"},
        {"1 if bass > 0.5", "Falta 'else' (al final)"},
        {"1 if bass 2", "Falta 'else' (cerca de \"2\", posición 11)"},
    };
    for (const FErrorCase& C : Cases) {
        EXPECT_EQ(ErrorOf(C.Formula), C.Error) << C.Formula;
    }
}

TEST(ExpressionCompile, PositionsCountUtf16UnitsOfTheTrimmedText)
{
    // Bytes, code points and UTF-16 units give different positions here. In the second row each
    // letter takes four bytes but two units, so with the space the "$" is unit 6, though it is
    // code point 4 and byte 10. The no-break space row splits its literals because a hex escape
    // swallows every hex digit after it: "\xA0" followed directly by "1" would be read as a single
    // escape.
    const FErrorCase Cases[] = {
        {"año $", "No entiendo el símbolo '$' (cerca de \"$\", posición 5)"},
        {"\xF0\x9D\x90\x80\xF0\x9D\x90\x80 $", "No entiendo el símbolo '$' (cerca de \"$\", posición 6)"},   // two letters outside the BMP
        {"\xE3\x80\x80 1 2", "Sobra algo (cerca de \"2\", posición 3)"},   // an ideographic space is trimmed
        {"1\xE2\x80\x83+ 2 3", "Sobra algo (cerca de \"3\", posición 7)"},   // and skipped inside
        {"\xC2\xA0" "1\xC2\xA0+\xC2\xA0" "2 3\xC2\xA0", "Sobra algo (cerca de \"3\", posición 7)"},   // no-break spaces too
        {"1 + \xF0\x9F\x98\x80", "No entiendo el símbolo '\xF0\x9F\x98\x80' (cerca de \"\xF0\x9F\x98\x80\", posición 5)"},
        {"1 + \xFF", "No entiendo el símbolo '\xEF\xBF\xBD' (cerca de \"\xEF\xBF\xBD\", posición 5)"},   // a broken byte
        {"año + 1", "No conozco 'año' (cerca de \"año\", posición 1)"},
    };
    for (const FErrorCase& C : Cases) {
        EXPECT_EQ(ErrorOf(C.Formula), C.Error) << C.Formula;
    }
}

TEST(ExpressionCompile, BlankTextGivesTheEmptyProgram)
{
    for (const char* Text : {"", "   ", "\t\r\n ", "\xE3\x80\x80"}) {
        ExpressionProgram Program;
        // Starts non-empty so the check below proves that compiling blank text clears the message.
        std::string Error = "stale";
        EXPECT_TRUE(CompileExpression(Program, Text, Error));
        EXPECT_EQ(Error, "");
        EXPECT_TRUE(Program.IsEmpty());
        // Evaluating an empty program fails and leaves the output untouched. This differs from a
        // non-finite result, which also fails but is written.
        double Value = 7.0;
        EXPECT_FALSE(EvaluateExpression(Program, kContext, Value));
        EXPECT_EQ(Value, 7.0);
    }
}

TEST(ExpressionCompile, FailureResetsTheProgram)
{
    ExpressionProgram Program;
    std::string Error;
    // Fills the program first, so the failure that follows has old nodes to remove. ErrorOf cannot
    // show this, since it starts from a fresh program each time.
    ASSERT_TRUE(CompileExpression(Program, "bass * 2", Error));
    EXPECT_FALSE(CompileExpression(Program, "bass *", Error));
    EXPECT_TRUE(Program.IsEmpty());
    EXPECT_TRUE(Program.Nodes.empty());
    double Value = 0.0;
    EXPECT_FALSE(EvaluateExpression(Program, kContext, Value));
    // A successful compilation clears an old error text.
    EXPECT_TRUE(CompileExpression(Program, "1", Error));
    EXPECT_EQ(Error, "");
}

TEST(ExpressionCompile, LengthLimitCountsTrimmedUtf16Units)
{
    // Two characters plus 1999 pairs make 4000, the longest text accepted.
    const std::string Exact = "11" + Repeat("+1", 1999);   // 4000 characters
    ASSERT_EQ(Exact.size(), 4000u);
    EXPECT_EQ(ErrorOf(Exact), "");
    EXPECT_EQ(ErrorOf("  " + Exact + "\n\n"), "");
    // One unit more is rejected, and this message carries no position. The next check also
    // contains an unknown name, yet the length is what gets reported, so that limit is tested
    // before names are looked up.
    EXPECT_EQ(ErrorOf(Exact + "1"), "La función es demasiado larga");
    EXPECT_EQ(ErrorOf(Exact + " + 1 + nothing_known"), "La función es demasiado larga");

    const std::string Smile = "\xF0\x9F\x98\x80";   // two UTF-16 units
    // 2000 emoji are 8000 bytes but exactly 4000 units, so the text passes the length check and
    // fails on its first symbol instead. One more character makes 4001 units and trips the limit.
    EXPECT_EQ(ErrorOf(Repeat(Smile, 2000)), "No entiendo el símbolo '" + Smile + "' (cerca de \"" + Smile + "\", posición 1)");
    EXPECT_EQ(ErrorOf(Repeat(Smile, 2000) + "1"), "La función es demasiado larga");
    EXPECT_EQ(ErrorOf(Repeat("é", 4001)), "La función es demasiado larga");
}

TEST(ExpressionCompile, NestingLimitIsTwoHundredLevels)
{
    // The whole formula is the first level; each parenthesis, argument and else-part one more.
    EXPECT_EQ(ErrorOf(Repeat("(", 199) + "1" + Repeat(")", 199)), "");
    // With 200 parentheses the "1" would sit on level 201, and it is the token the error names.
    // The other kinds place it the same way: 200 times the four characters of "abs(" puts the
    // number at 801, and 200 times the twelve of "0 if 0 else " puts it at 2401.
    EXPECT_EQ(ErrorOf(Repeat("(", 200) + "1" + Repeat(")", 200)),
              "Demasiados paréntesis anidados (cerca de \"1\", posición 201)");
    EXPECT_EQ(ErrorOf(Repeat("abs(", 199) + "1" + Repeat(")", 199)), "");
    EXPECT_EQ(ErrorOf(Repeat("abs(", 200) + "1" + Repeat(")", 200)),
              "Demasiados paréntesis anidados (cerca de \"1\", posición 801)");
    EXPECT_EQ(ErrorOf(Repeat("0 if 0 else ", 199) + "7"), "");
    EXPECT_EQ(ErrorOf(Repeat("0 if 0 else ", 200) + "7"),
              "Demasiados paréntesis anidados (cerca de \"7\", posición 2401)");
    // A chain of else-parts at the limit must evaluate too, not just compile.
    EXPECT_EQ(ValueOf(Repeat("0 if 0 else ", 199) + "7"), 7.0);
    // Levels add up across kinds: each piece is a parenthesis and an argument.
    EXPECT_EQ(ErrorOf(Repeat("(min(0, ", 100) + "1" + Repeat("))", 100)),
              "Demasiados paréntesis anidados (cerca de \"0\", posición 798)");
    // Each piece costs two levels, so 99 pieces on top of the first level reach 199 and "(1)"
    // takes the last one, 200. In the check above, the hundredth piece opens its parenthesis on
    // level 200 and its first argument lands on 201: 99 pieces of 8 characters plus "(min(" put
    // that "0" at position 798.
    EXPECT_EQ(ErrorOf(Repeat("(min(0, ", 99) + "(1)" + Repeat("))", 99)), "");
}

TEST(ExpressionCompile, TreeShape)
{
    using K = EExpressionNodeKind;
    // One program is reused for all the formulas. References into its nodes, such as A, B and If,
    // are meant for the formula just compiled, because the next compilation replaces the nodes.
    ExpressionProgram P;
    std::string Error;

    ASSERT_TRUE(CompileExpression(P, "1 < 2 < 3", Error));
    // Three numbers, two comparisons and the And that joins them. A seventh node would mean the
    // middle operand had been copied.
    ASSERT_EQ(P.Nodes.size(), 6u);
    EXPECT_EQ(P.Root, 5);
    EXPECT_EQ(P.Nodes[5].Kind, K::And);
    const ExpressionNode& A = P.Nodes[P.Nodes[5].First];
    const ExpressionNode& B = P.Nodes[P.Nodes[5].Second];
    EXPECT_EQ(A.Kind, K::Less);
    EXPECT_EQ(B.Kind, K::Less);
    EXPECT_EQ(A.Second, B.First) << "the middle operand is one shared node";

    ASSERT_TRUE(CompileExpression(P, "-2 ** 2", Error));
    // The power binds tighter than the minus sign on its left, so the formula means -(2 ** 2).
    EXPECT_EQ(P.Nodes[P.Root].Kind, K::Negate);
    EXPECT_EQ(P.Nodes[P.Nodes[P.Root].First].Kind, K::Power);

    ASSERT_TRUE(CompileExpression(P, "t if bass else 3", Error));
    const ExpressionNode& If = P.Nodes[P.Root];
    EXPECT_EQ(If.Kind, K::Conditional);
    // The three children follow the written order: First is the value when true, Second the
    // condition, Third the else value. Reading First as the condition would swap the meaning.
    EXPECT_EQ(P.Nodes[If.First].Kind, K::Variable);
    EXPECT_EQ(P.Nodes[If.First].Id, ExprSeconds);
    EXPECT_EQ(P.Nodes[If.Second].Id, ExprBass);
    EXPECT_EQ(P.Nodes[If.Third].Value, 3.0);

    ASSERT_TRUE(CompileExpression(P, "Math.Sin(T)", Error));
    EXPECT_EQ(P.Nodes[P.Root].Kind, K::Call);
    // Prefix and letter case are dropped when the function is looked up, so "Math.Sin" resolves to
    // the same id as "sin", which this test fixes at 0.
    EXPECT_EQ(P.Nodes[P.Root].Id, 0);
    ASSERT_EQ(P.Nodes[P.Root].Args.size(), 1u);

    // Children always come before their parents, the root last.
    ASSERT_TRUE(CompileExpression(P, "max(1, 2 * (3 - t), -4) if not beat or 1 < 2 <= 3 else 5 // 2 % 3 ** 2", Error));
    EXPECT_EQ(P.Root, int32_t(P.Nodes.size()) - 1);
    for (size_t I = 0; I < P.Nodes.size(); ++I) {
        const ExpressionNode& N = P.Nodes[I];
        // Child links that a node does not use are checked as well. For node 0 the bound is 0, so
        // its unused links have to be negative.
        for (int32_t Child : {N.First, N.Second, N.Third}) {
            EXPECT_LT(Child, int32_t(I));
        }
        for (int32_t Child : N.Args) {
            EXPECT_LT(Child, int32_t(I));
        }
    }
}

TEST(ExpressionCompile, NumbersReadTheSameInAnyLocale)
{
    // Build a locale that writes 1,5 into the sandbox when the machine has the sources for it.
    const std::filesystem::path Dir = QivTest::MakeTempDir("locale");
    const std::string Command = "localedef -i de_DE -f UTF-8 '" + (Dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(Command.c_str()) != 0) {
        GTEST_SKIP() << "localedef or the de_DE source is missing";
    }
    // Has to be set before setlocale, since glibc searches this directory when it loads a locale
    // by name.
    setenv("LOCPATH", Dir.c_str(), 1);
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string Saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        unsetenv("LOCPATH");
        GTEST_SKIP() << "the de_DE locale could not be loaded";
    }
    // Proves the locale is in force: strtod stops at the dot and returns 1. Without this check the
    // test could pass under a locale that reads dots anyway.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale reads a comma";
    // The value is taken while the comma locale is active, and the old locale is restored before
    // the comparison so that later tests do not inherit it.
    const std::optional<double> Value = ValueOf("1.5 + .25e1 + 3e-1");
    std::setlocale(LC_ALL, Saved.c_str());
    unsetenv("LOCPATH");
    EXPECT_EQ(Value, 1.5 + 2.5 + 0.3);
}

struct FValueCase {
    std::string Formula;
    std::optional<double> Expected;   // nothing: the evaluation fails
};

// Runs each row in the shared context. The tolerance is 1e-12 for expected values up to 1 in size
// and grows in proportion above that, so 2000 allows 2e-9. Zero and negative zero compare as equal
// here, which is why the function table looks at the sign of a zero through copysign.
void ExpectValues(const std::vector<FValueCase>& Cases)
{
    for (const FValueCase& C : Cases) {
        const std::optional<double> Value = ValueOf(C.Formula);
        if (!C.Expected) {
            EXPECT_FALSE(Value.has_value()) << C.Formula << " gave " << Value.value_or(0);
        } else if (!Value) {
            ADD_FAILURE() << C.Formula << " failed";
        } else {
            EXPECT_NEAR(*Value, *C.Expected, 1e-12 * std::max(1.0, std::fabs(*C.Expected))) << C.Formula;
        }
    }
}

TEST(ExpressionEvaluate, PrecedenceAndAssociativity)
{
    // Rows are chosen so that another grouping would give another number. "2 ** 3 ** 2" is 2 ** 9
    // = 512, where grouping from the left would give 64. "-3 % 5" is 2 because the minus applies
    // first; the other way round gives -3. "1 < 2 == 1" is a chain, 1 < 2 and 2 == 1, hence 0,
    // while comparing the first result with 1 would give 1. The words and/or return one of their
    // operands, so "0 and 1 or 2" is 2.
    ExpectValues({
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"10 - 4 - 3", 3},
        {"24 / 4 / 2", 3},
        {"2 ** 3 ** 2", 512},
        {"2 ^ 3 ^ 2", 512},
        {"2 ** 3 * 2", 16},
        {"-2 ** 2", -4},
        {"2 ** -1", 0.5},
        {"-2 ** -2", -0.25},
        {"2 ** -1 ** 2", 0.5},
        {"--2", 2},
        {"+-+3", -3},
        {"2 * -3", -6},
        {"-3 % 5", 2},
        {"1 - -1", 2},
        {"not 1 < 2", 0},
        {"not not 5", 1},
        {"not 0 and 0", 0},
        {"1 or 0 and 0", 1},
        {"0 and 1 or 2", 2},
        {"1 + 1 if 0 else 5", 5},
        {"1 if 0 else 2 if 1 else 3", 2},
        {"(1 if 1 else 2) * 10", 10},
        {"1 < 2 == 1", 0},
        {"2 > 1 > 0", 1},
        {"3 > 2 > 2", 0},
        {"1 < 3 < 2", 0},
        {"1 == 1 == 1", 1},
        {"5 > 3 < 4", 1},
        {"0 < t < 3 <= 3 != 4", 1},
        {"0 < t < 1 < 5", 0},
        {"1 IF 1 ELSE 0", 1},
        {"1 AND 2 OR 0", 2},
        {"NOT 0", 1},
        {"1 if 0 else 2", 2},
        {"0 or 3", 3},
        {"2 and 0", 0},
        {"not 0", 1},
    });
}

TEST(ExpressionEvaluate, ArithmeticRules)
{
    // Division with // rounds down, and % takes the sign of the divisor: -7 // 2 is -4, -7 % 3 is
    // 2 and 7 % -3 is -2. A number too large for a double becomes infinity, which fails as a final
    // result but still works inside a comparison, so "1e999 > 1" gives 1. A second decimal point
    // is not an error: "1.2.3" reads as 1.2.
    ExpectValues({
        {"7 // 2", 3},
        {"-7 // 2", -4},
        {"7 // -2", -4},
        {"7.5 // 2", 3},
        {"-0.5 // 1", -1},
        {"5 // 0", std::nullopt},
        {"-7 % 3", 2},
        {"7 % -3", -2},
        {"7 % 3", 1},
        {"-7 % -3", -1},
        {"6 % 3", 0},
        {"7.5 % 2", 1.5},
        {"5 % 0", std::nullopt},
        {"1 / 0", std::nullopt},
        {"0 / 0", std::nullopt},
        {"10 ** 400", std::nullopt},
        {"1e999", std::nullopt},
        {"1e999 > 1", 1},
        {"1e-400", 0},
        {".5 + 5.", 5.5},
        {"1.2.3", 1.2},
        {"1..5", 1},
        {"1e3 + 2.5E-1 + 1e+2", 1100.25},
        {"0.000000000000000000000000000000001e33", 1},
    });
}

TEST(ExpressionEvaluate, NaNRules)
{
    // These results differ from plain C++ comparisons. With a NaN on either side <, <= and == give
    // 1 while >, >= and != give 0, and a NaN condition counts as false. A NaN or infinity inside a
    // formula is no failure by itself; what matters is whether the final value is finite.
    // Replacing a comparison by its apparent opposite, or reordering the arguments of min, would
    // change these rows.
    ExpectValues({
        {"sqrt(-1)", std::nullopt},
        {"log(-1)", std::nullopt},
        {"sqrt(-1) < 1", 1},
        {"sqrt(-1) <= 1", 1},
        {"sqrt(-1) == 1", 1},
        {"sqrt(-1) > 1", 0},
        {"sqrt(-1) >= 1", 0},
        {"sqrt(-1) != 1", 0},
        {"1 < sqrt(-1)", 1},
        {"not sqrt(-1)", 1},
        {"sqrt(-1) and 1", std::nullopt},   // and returns its NaN first operand
        {"0 and sqrt(-1)", 0},
        {"sqrt(-1) or 3", 3},
        {"2 or sqrt(-1)", 2},
        {"1 if sqrt(-1) else 2", 2},
        {"sqrt(-1) if 0 else 2", 2},
        {"sign(sqrt(-1))", -1},
        {"min(1, sqrt(-1), 0)", 0},         // a NaN after the first argument is skipped
        {"max(2, sqrt(-1))", 2},
        {"min(sqrt(-1), 1)", std::nullopt},
        {"clamp(sqrt(-1), 0, 1)", 1},       // clamps keep NaN out
        {"floor(sqrt(-1))", std::nullopt},
        {"0 * (1 / 0)", std::nullopt},
        {"(1 / 0) > 5", 1},
    });
}

TEST(ExpressionEvaluate, FunctionTable)
{
    // The expected value repeats the computation in double precision. The large factor magnifies
    // any rounding difference in the sine, so single precision would miss the tolerance. The
    // result depends on the argument alone: the same input gives the same number.
    const double Rand1 = [] {
        const double X = std::sin(1.0 * 12.9898 + 78.233) * 43758.5453;
        return X - std::floor(X);
    }();
    // Some rows pin choices that are easy to break. Halves round to the even neighbour, so 2.5
    // gives 2 and 3.5 gives 4. clamp accepts its bounds in either order. fmod keeps the sign of
    // the dividend, unlike %. remap extrapolates past its range, and an empty input range returns
    // the output start. For smoothstep(0, 2, 0.5) the fraction is 0.25, and 0.25² * (3 - 2 * 0.25)
    // = 0.15625; reversed edges work the same way, with fraction 0.75 giving 0.84375.
    ExpectValues({
        {"sin(pi / 2)", 1},
        {"cos(0)", 1},
        {"tan(pi / 4)", std::tan(kPi / 4)},
        {"asin(1)", kPi / 2},
        {"acos(1)", 0},
        {"atan(1)", kPi / 4},
        {"atan2(1, -1)", 3 * kPi / 4},
        {"sinh(1)", std::sinh(1.0)},
        {"cosh(0)", 1},
        {"tanh(0.5)", std::tanh(0.5)},
        {"sqrt(16)", 4},
        {"exp(1)", 2.718281828459045},
        {"log(e)", 1},
        {"log(8, 2)", 3},
        {"log10(1000)", 3},
        {"log2(8)", 3},
        {"pow(2, 10)", 1024},
        {"abs(-3)", 3},
        {"fabs(-2)", 2},
        {"floor(-1.5)", -2},
        {"floor(2)", 2},
        {"floor(1e300)", 1e300},
        {"ceil(1.2)", 2},
        {"ceil(-1e300)", -1e300},
        {"copysign(1, ceil(-0.5))", 1},     // through an integer: +0, not -0
        {"trunc(-1.7)", -1},
        {"int(2.9)", 2},
        {"round(2.5)", 2},
        {"round(3.5)", 4},
        {"round(-2.5)", -2},
        {"round(0.5)", 0},
        {"round(1.5)", 2},
        {"round(2.4)", 2},
        {"round(-1.6)", -2},
        {"round(4503599627370497)", 4503599627370497.0},
        {"fmod(-7, 3)", -1},
        {"fmod(7, 0)", std::nullopt},
        {"min(3, 1, 2)", 1},
        {"max(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)", 16},
        {"min(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)", 1},
        {"clamp(5, 1, 0)", 1},
        {"clamp(-1, 1, 0)", 0},
        {"clamp(0.3, 0, 1)", 0.3},
        {"lerp(2, 4, 0.25)", 2.5},
        {"mix(0, 10, 1.5)", 15},
        {"smoothstep(0, 1, 0.5)", 0.5},
        {"smoothstep(0, 1, 2)", 1},
        {"smoothstep(0, 1, -1)", 0},
        {"smoothstep(0, 2, 0.5)", 0.15625},
        {"smoothstep(1, 0, 0.25)", 0.84375},
        {"smoothstep(1, 1, 1)", 1},
        {"smoothstep(1, 1, 0.5)", 0},
        {"step(1, 1)", 1},
        {"step(1, 0.5)", 0},
        {"radians(180)", kPi},
        {"degrees(pi)", 180},
        {"hypot(3, 4)", 5},
        {"sign(-2)", -1},
        {"sign(0)", 0},
        {"sign(3)", 1},
        {"copysign(3, -1)", -3},
        {"remap(5, 0, 10, 0, 1)", 0.5},
        {"remap(5, 2, 2, 7, 9)", 7},
        {"remap(15, 0, 10, 0, 1)", 1.5},
        {"fract(2.75)", 0.75},
        {"frac(-1.25)", 0.75},
        {"fract(1e300)", 0},
        {"fract(1e999)", std::nullopt},
        {"rand(1)", Rand1},
        {"float(2.5)", 2.5},
        {"Math.Sin(T) - sin(t)", 0},
        {"np.pi + numpy.abs(-1) + tdu.clamp(2, 0, 1)", kPi + 2},
    });
}

TEST(ExpressionEvaluate, NamesReadTheContext)
{
    // Several spellings map to one context value, and letter case does not matter. Frame is 120
    // because the shared context is at 2 seconds with 60 frames each.
    const std::pair<const char*, double> Names[] = {
        {"abstime.seconds", 2}, {"ME.TIME.SECONDS", 2}, {"time.seconds", 2}, {"AbsTime.Time", 2},
        {"time", 2},            {"seconds", 2},         {"t", 2},            {"absTime.frame", 120},
        {"me.time.frame", 120}, {"frame", 120},         {"bass", 0.25},      {"graves", 0.25},
        {"low", 0.25},          {"mid", 0.5},           {"mids", 0.5},       {"medios", 0.5},
        {"high", 0.75},         {"highs", 0.75},        {"agudos", 0.75},    {"beat", 1},
        {"KICK", 1},            {"pi", kPi},            {"E", 2.718281828459045},
        {"tau", 2 * kPi},       {"true", 1},            {"False", 0},        {"math.tau", 2 * kPi},
    };
    for (const auto& [Name, Expected] : Names) {
        EXPECT_EQ(ValueOf(Name), Expected) << Name;
    }
}

TEST(ExpressionEvaluate, NonFiniteResultFailsButIsWritten)
{
    ExpressionProgram P;
    std::string Error;
    ASSERT_TRUE(CompileExpression(P, "bass / mid", Error));
    double Value = 0.0;
    // 1 / 0 gives infinity and, below, 0 / 0 gives NaN. Both reach the output although the call
    // returns false, so a caller that wants to keep its last good value has to evaluate into a
    // separate variable.
    EXPECT_FALSE(EvaluateExpression(P, MakeExpressionContext(0, 1, 0, 0, 0), Value));
    EXPECT_EQ(Value, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(EvaluateExpression(P, MakeExpressionContext(0, 0, 0, 0, 0), Value));
    // Needs isnan, since a NaN is not equal even to itself.
    EXPECT_TRUE(std::isnan(Value));
    EXPECT_TRUE(EvaluateExpression(P, MakeExpressionContext(0, 1, 4, 0, 0), Value));
    EXPECT_EQ(Value, 0.25);
}

TEST(ExpressionEvaluate, ContextOfAFrame)
{
    // 1.51 * 60 is 90.6, and the frame is the whole number below it, not the nearest one.
    EXPECT_EQ(MakeExpressionContext(1.51, 0, 0, 0, 0).Values[ExprFrame], 90.0);
    const ExpressionContext Context = MakeExpressionContext(kPi / 2, 0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(ValueOf("sin(t)", Context), 1.0);
    EXPECT_EQ(ValueOf("frame", Context), 94.0);
    // Each input is weighted into its own decimal place, 0.1 + 2 + 30 + 400, so two swapped fields
    // would change the sum.
    EXPECT_NEAR(*ValueOf("bass + mid * 10 + high * 100 + beat * 1000", Context), 432.1, 1e-9);

    // One program serves any number of contexts.
    ExpressionProgram P;
    std::string Error;
    ASSERT_TRUE(CompileExpression(P, "bass * 2 if beat > 0.5 else -1", Error));
    double Value = 0.0;
    ASSERT_TRUE(EvaluateExpression(P, MakeExpressionContext(0, 0.3, 0, 0, 1), Value));
    EXPECT_DOUBLE_EQ(Value, 0.6);
    ASSERT_TRUE(EvaluateExpression(P, MakeExpressionContext(0, 0.3, 0, 0, 0), Value));
    EXPECT_EQ(Value, -1.0);
    // The copy is const and is evaluated with new inputs, so evaluation must neither need a
    // writable program nor depend on the object that was compiled.
    const ExpressionProgram Copy = P;
    ASSERT_TRUE(EvaluateExpression(Copy, MakeExpressionContext(0, 0.4, 0, 0, 1), Value));
    EXPECT_DOUBLE_EQ(Value, 0.8);
}

TEST(ExpressionEvaluate, NoiseIsSmoothAndBounded)
{
    // Noise is zero where all coordinates are whole numbers. That holds for 1e30 too, which is far
    // outside the range of a 64-bit integer, while infinite or NaN coordinates make the evaluation
    // fail.
    EXPECT_EQ(ValueOf("noise(0)"), 0.0);
    EXPECT_EQ(ValueOf("noise(3, -2)"), 0.0);
    EXPECT_EQ(ValueOf("noise(1, 2, 3)"), 0.0);
    EXPECT_EQ(ValueOf("noise(1e30)"), 0.0);
    EXPECT_FALSE(ValueOf("noise(1e999)").has_value());
    EXPECT_FALSE(ValueOf("noise(0.5, sqrt(-1))").has_value());

    for (const char* Formula : {"noise(t)", "noise(t, t * 0.7)", "noise(t, 1.3 - t, t * 0.37)"}) {
        ExpressionProgram P;
        std::string Error;
        ASSERT_TRUE(CompileExpression(P, Formula, Error));
        double Low = 0, High = 0, Previous = 0, MaxStep = 0;
        for (int I = 0; I <= 20000; ++I) {
            double V = 0;
            // Time runs from -7 to 13 in steps of 0.001, so negative coordinates and the crossing
            // at zero are covered.
            ASSERT_TRUE(EvaluateExpression(P, MakeExpressionContext(I * 0.001 - 7.0, 0, 0, 0, 0), V)) << Formula;
            Low = std::min(Low, V);
            High = std::max(High, V);
            // The first sample has no predecessor, so no step is measured for it.
            if (I > 0) {
                MaxStep = std::max(MaxStep, std::fabs(V - Previous));
            }
            Previous = V;
        }
        EXPECT_GE(Low, -1.0) << Formula;
        EXPECT_LE(High, 1.0) << Formula;
        // The spread rules out a constant, which would pass the bounds and the step check. The
        // step limit of 0.02 per 0.001 of time then rules out jumps between neighbouring samples.
        EXPECT_GT(High - Low, 0.5) << Formula << " barely moves";
        EXPECT_LT(MaxStep, 0.02) << Formula << " jumps";
    }
}

// Runs Body on a thread with a small stack, so a recursion that grows with the formula's length
// crashes here instead of passing on the large main stack.
void RunOnStack(size_t Bytes, const std::function<void()>& Body)
{
    pthread_attr_t Attributes;
    pthread_attr_init(&Attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&Attributes, Bytes), 0);
    pthread_t Thread;
    // Captures nothing, so it converts to the plain function pointer that pthread_create takes.
    // Body travels through the void pointer instead.
    const auto Start = [](void* Arg) -> void* {
        (*static_cast<const std::function<void()>*>(Arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&Thread, &Attributes, Start, const_cast<std::function<void()>*>(&Body)), 0);
    // Waiting here keeps Body alive while the thread uses it, as it is held by reference and may
    // be a temporary of the caller.
    pthread_join(Thread, nullptr);
    pthread_attr_destroy(&Attributes);
}

TEST(ExpressionEvaluate, LongFormulasNeedNoDeepStack)
{
    // Each formula is close to the limit of 4000 characters but has almost no nesting, so stack
    // use must not grow with the number of operators, neither when compiling nor when evaluating.
    // Expected values follow from the counts: 3999 minus signs are an odd number and give -1, and
    // 1999 additions to 1 give 2000. In the "<1" chain the second link, 1 < 1, is already false.
    RunOnStack(128 * 1024, [] {
        ExpectValues({
            {Repeat("-", 3999) + "1", -1},
            {Repeat("not ", 999) + "1", 0},
            {Repeat("1^", 1999) + "1", 1},
            {Repeat("1+", 1999) + "1", 2000},
            {"0" + Repeat("<1", 1999), 0},
            {"0" + Repeat("<=0", 1333), 1},
            {Repeat("1 or ", 799) + "0", 1},
            {Repeat("1 and ", 666) + "5", 5},
        });
    });
    // Nesting recurses, bounded by its limit.
    EXPECT_EQ(ValueOf(Repeat("(", 199) + "1" + Repeat(")", 199)), 1.0);
    // Uses 192 levels: the whole formula, the argument of min and 190 arguments of max.
    EXPECT_EQ(ValueOf("min(" + Repeat("max(1, ", 190) + "2" + Repeat(")", 190) + ", 3)"), 2.0);
    // Chains nested inside the middle operand of chains: each level evaluated once, not twice.
    std::string Nested = "1";
    // Adds one parenthesis level and ten characters per round, staying inside both limits with 151
    // levels and 1501 characters. Each round computes 0 < 1 < 2, which is 1 again. Evaluating the
    // middle operand twice per level would double the work 150 times over and the test would not
    // finish.
    for (int I = 0; I < 150; ++I) {
        Nested = "0 < (" + Nested + ") < 2";
    }
    EXPECT_EQ(ValueOf(Nested), 1.0);
}

} // namespace
