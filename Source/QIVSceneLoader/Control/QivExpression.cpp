/*
 * Turns a text formula into a small stack program and runs it to a single double, so a formula
 * compiled once can be evaluated many times without touching its text again. CompileExpression
 * decodes and trims the text, splits it into tokens, lets the parser append nodes to Program.Nodes
 * with children before parents, and has the flattener write postfix code with jumps plus the
 * deepest stack that code needs. EvaluateExpression uses that depth to choose a stack size, then
 * steps through the code with values from an ExpressionContext. Inside the compile steps a failure
 * travels as -1 or false, and it reaches the caller as a Spanish message. The parser and flattener
 * objects each serve one compilation.
 */
#include "Control/QivExpression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <locale.h>
#include <wctype.h>
#include <utility>

namespace {

// kEvalStackCapacity is worked out from this limit, so raising one means raising the other.
constexpr int32_t kMaxTextLength = 4000;   // UTF-16 code units of the trimmed text
// The whole formula already takes one level, so 199 nested parentheses pass and the 200th fails.
// Function arguments and else branches count as levels too, because they also go through
// ParseExpression.
constexpr int32_t kMaxNesting = 200;       // levels of the expression rule
constexpr int32_t kMaxArguments = 16;
// Every value on the evaluation stack comes from an operand token of at least one character, and
// two operands need an operator between them, so 4000 characters never need more than 2001 slots.
constexpr int32_t kEvalStackCapacity = 2048;
// Programs that need at most 32 slots run on a 256-byte stack instead of the 16 KB one that the
// full capacity takes.
constexpr int32_t kSmallEvalStack = 32;

// ---------------------------------------------------------------------------------------------
// Text: UTF-8 in, code points with their UTF-16 offsets for positions.

void AppendUtf8(std::string& Out, char32_t C)
{
    // The ranges pick the shortest encoding. For example U+00E9 falls in the second one: 0xE9 >> 6
    // is 3, giving the lead byte 0xC3, and the low six bits 0x29 give 0xA9.
    if (C < 0x80) {
        Out += char(C);
    } else if (C < 0x800) {
        Out += char(0xC0 | (C >> 6));
        Out += char(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += char(0xE0 | (C >> 12));
        Out += char(0x80 | ((C >> 6) & 0x3F));
        Out += char(0x80 | (C & 0x3F));
    } else {
        Out += char(0xF0 | (C >> 18));
        Out += char(0x80 | ((C >> 12) & 0x3F));
        Out += char(0x80 | ((C >> 6) & 0x3F));
        Out += char(0x80 | (C & 0x3F));
    }
}

// Each byte that does not start a well-formed sequence becomes U+FFFD on its own.
std::u32string DecodeUtf8(std::string_view Text)
{
    std::u32string Out;
    // A code point takes at least one byte, so the byte count is an upper bound and the loop never
    // reallocates.
    Out.reserve(Text.size());
    size_t I = 0;
    while (I < Text.size()) {
        const unsigned char B = static_cast<unsigned char>(Text[I]);
        int Extra = 0;
        char32_t C = 0;
        // Smallest code point that really needs this sequence length. Anything below it is an
        // overlong form: the bytes C0 80 decode to 0, which is under 0x80, so they are rejected.
        char32_t Min = 0;
        if (B < 0x80) {
            Out += char32_t(B);
            ++I;
            continue;
        } else if ((B & 0xE0) == 0xC0) {
            Extra = 1, C = B & 0x1F, Min = 0x80;
        } else if ((B & 0xF0) == 0xE0) {
            Extra = 2, C = B & 0x0F, Min = 0x800;
        } else if ((B & 0xF8) == 0xF0) {
            Extra = 3, C = B & 0x07, Min = 0x10000;
        } else {
            Out += char32_t(0xFFFD);
            ++I;
            continue;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below reads
        // its continuation bytes.
        bool bValid = I + Extra < Text.size();
        for (int K = 1; bValid && K <= Extra; ++K) {
            const unsigned char Next = static_cast<unsigned char>(Text[I + K]);
            if ((Next & 0xC0) != 0x80) {
                bValid = false;
            } else {
                C = (C << 6) | (Next & 0x3F);
            }
        }
        // Surrogates and values past U+10FFFF have the right bit pattern but are not characters,
        // so they count as malformed like overlong forms.
        if (bValid && (C < Min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF))) {
            bValid = false;
        }
        if (bValid) {
            Out += C;
            I += size_t(Extra) + 1;
        } else {
            Out += char32_t(0xFFFD);
            // Only the lead byte is skipped. The bytes after it are looked at again, so a valid
            // character that follows a broken lead byte is still decoded.
            ++I;
        }
    }
    return Out;
}

std::string EncodeUtf8(std::u32string_view Text)
{
    std::string Out;
    for (char32_t C : Text) {
        AppendUtf8(Out, C);
    }
    return Out;
}

// White space is Unicode's fixed White_Space set, no-break spaces included (text pasted from a
// web page or a chat carries them).
bool IsSpace(char32_t C)
{
    return C == ' ' || (C >= 0x09 && C <= 0x0D) || C == 0x85 || C == 0xA0 || C == 0x1680 ||
           (C >= 0x2000 && C <= 0x200A) || C == 0x2028 || C == 0x2029 || C == 0x202F || C == 0x205F || C == 0x3000;
}

// Letters beyond ASCII follow the C library's UTF-8 tables, never the process locale, so a
// formula reads the same on every machine setting.
locale_t Utf8Ctype()
{
    // Created once on first use and kept for the life of the process. If the C library has no such
    // locale the handle is null, and IsLetter then accepts ASCII letters only.
    static const locale_t Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return Locale;
}

bool IsDigit(char32_t C) { return C >= '0' && C <= '9'; }

bool IsLetter(char32_t C)
{
    // ASCII is answered without the locale, so function names, variables and keywords work even
    // when the locale could not be created.
    if (C < 0x80) {
        return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
    }
    const locale_t Locale = Utf8Ctype();
    return Locale && iswalpha_l(wint_t(C), Locale);
}

std::string IntText(long long Value)
{
    // The longest value, the minimum long long, takes 20 characters with its sign. to_chars writes
    // no terminator, which is why the string is built from the two pointers.
    char Buffer[24];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
    return std::string(Buffer, Result.ptr);
}

// Touches ASCII letters only, so the byte length stays the same and the bytes of longer UTF-8
// sequences pass through unchanged. IsKeyword relies on this when it compares sizes before
// folding.
std::string FoldAscii(std::string_view Text)
{
    std::string Out(Text);
    for (char& C : Out) {
        if (C >= 'A' && C <= 'Z') {
            C = char(C - 'A' + 'a');
        }
    }
    return Out;
}

// ---------------------------------------------------------------------------------------------
// Tables.

struct FFunctionInfo {
    // Must be lower case, since lookups fold the user's text first. Several names may share one
    // Id, as "mix" and "lerp" do.
    const char* Name;
    uint8_t Id;
    // The parser enforces this range before it builds a call node. CallFunction indexes its
    // arguments without checking, so MinArgs has to cover every argument that its case reads
    // unconditionally.
    uint8_t MinArgs;
    uint8_t MaxArgs;
};

// These ids travel from the table through ExpressionNode::Id and the call instruction to the
// switch in CallFunction. A new function needs an entry here, a table row and a case there;
// without the case it would return its first argument, as FnFloat does.
enum EFunction : uint8_t {
    FnSin, FnCos, FnTan, FnAsin, FnAcos, FnAtan, FnAtan2, FnSinh, FnCosh, FnTanh, FnSqrt, FnExp,
    FnLog, FnLog10, FnLog2, FnPow, FnAbs, FnFloor, FnCeil, FnTrunc, FnRound, FnFmod, FnMin, FnMax,
    FnClamp, FnLerp, FnSmoothstep, FnStep, FnRadians, FnDegrees, FnHypot, FnSign, FnCopysign,
    FnRemap, FnFract, FnNoise, FnRand, FnFloat,
};

constexpr FFunctionInfo kFunctions[] = {
    {"sin", FnSin, 1, 1},         {"cos", FnCos, 1, 1},           {"tan", FnTan, 1, 1},
    {"asin", FnAsin, 1, 1},       {"acos", FnAcos, 1, 1},         {"atan", FnAtan, 1, 1},
    {"atan2", FnAtan2, 2, 2},     {"sinh", FnSinh, 1, 1},         {"cosh", FnCosh, 1, 1},
    {"tanh", FnTanh, 1, 1},       {"sqrt", FnSqrt, 1, 1},         {"exp", FnExp, 1, 1},
    {"log", FnLog, 1, 2},         {"log10", FnLog10, 1, 1},       {"log2", FnLog2, 1, 1},
    {"pow", FnPow, 2, 2},         {"abs", FnAbs, 1, 1},           {"fabs", FnAbs, 1, 1},
    {"floor", FnFloor, 1, 1},     {"ceil", FnCeil, 1, 1},         {"trunc", FnTrunc, 1, 1},
    {"int", FnTrunc, 1, 1},       {"round", FnRound, 1, 1},       {"fmod", FnFmod, 2, 2},
    {"min", FnMin, 2, 16},        {"max", FnMax, 2, 16},          {"clamp", FnClamp, 3, 3},
    {"lerp", FnLerp, 3, 3},       {"mix", FnLerp, 3, 3},          {"smoothstep", FnSmoothstep, 3, 3},
    {"step", FnStep, 2, 2},       {"radians", FnRadians, 1, 1},   {"degrees", FnDegrees, 1, 1},
    {"hypot", FnHypot, 2, 2},     {"sign", FnSign, 1, 1},         {"copysign", FnCopysign, 2, 2},
    {"remap", FnRemap, 5, 5},     {"fract", FnFract, 1, 1},       {"frac", FnFract, 1, 1},
    {"noise", FnNoise, 1, 3},     {"rand", FnRand, 1, 1},         {"float", FnFloat, 1, 1},
};

struct FNameInfo {
    const char* Name;
    // Selects which of the two fields below counts: Variable is an index into
    // ExpressionContext::Values, Constant is a number the parser places directly in the tree.
    bool bVariable;
    uint8_t Variable;
    double Constant;
};

constexpr FNameInfo kNames[] = {
    {"abstime.seconds", true, ExprSeconds, 0}, {"me.time.seconds", true, ExprSeconds, 0},
    {"time.seconds", true, ExprSeconds, 0},    {"abstime.time", true, ExprSeconds, 0},
    {"time", true, ExprSeconds, 0},            {"seconds", true, ExprSeconds, 0},
    {"t", true, ExprSeconds, 0},               {"abstime.frame", true, ExprFrame, 0},
    {"me.time.frame", true, ExprFrame, 0},     {"frame", true, ExprFrame, 0},
    {"bass", true, ExprBass, 0},               {"graves", true, ExprBass, 0},
    {"low", true, ExprBass, 0},                {"mid", true, ExprMid, 0},
    {"mids", true, ExprMid, 0},                {"medios", true, ExprMid, 0},
    {"high", true, ExprHigh, 0},               {"highs", true, ExprHigh, 0},
    {"agudos", true, ExprHigh, 0},             {"beat", true, ExprBeat, 0},
    {"kick", true, ExprBeat, 0},               {"pi", false, 0, 3.141592653589793},
    {"e", false, 0, 2.718281828459045},        {"tau", false, 0, 6.283185307179586},
    {"true", false, 0, 1.0},                   {"false", false, 0, 0.0},
};

// LookUpName removes at most one of these, so "math.sin" and "np.pi" are found as "sin" and "pi",
// while "math.np.sin" stays unknown.
constexpr const char* kNamePrefixes[] = {"math.", "tdu.", "numpy.", "np."};

const FFunctionInfo* FindFunction(std::string_view Lower)
{
    for (const FFunctionInfo& F : kFunctions) {
        if (Lower == F.Name) {
            return &F;
        }
    }
    return nullptr;
}

const FNameInfo* FindName(std::string_view Lower)
{
    for (const FNameInfo& N : kNames) {
        if (Lower == N.Name) {
            return &N;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tokens.

enum class ETokenKind : uint8_t { End = 0, Number = 1, Name = 2, Operator = 3 };

struct FToken {
    ETokenKind Kind = ETokenKind::End;
    // Set for number tokens only; Text still holds the source spelling for error messages.
    double Number = 0.0;
    std::string Text;
    int32_t Position = 0;   // UTF-16 offset in the trimmed text
};

std::string AtToken(const std::string& Message, const FToken& Token)
{
    // The end token has no text to quote, so its message names the end instead of a place. Other
    // positions are shown counting from 1.
    if (Token.Kind == ETokenKind::End) {
        return Message + " (al final)";
    }
    return Message + " (cerca de \"" + Token.Text + "\", posición " + IntText(Token.Position + 1) + ")";
}

// The value of a number token's longest valid decimal prefix. Out of the double range it is an
// infinity (too large) or 0 (too small), as a C conversion would give.
double NumberValue(std::string_view Text)
{
    double Value = 0.0;
    const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // On an out-of-range result from_chars leaves Value untouched, so the 0.0 from above cannot
    // tell overflow from underflow. The code below works that out from the digits.
    if (Result.ec != std::errc::result_out_of_range) {
        return Value;
    }
    // Decimal exponent of the leading significant digit decides which side of the range it is.
    const std::string_view Used(Text.data(), size_t(Result.ptr - Text.data()));
    // Power of ten of the first non-zero digit: "123" gives 2, and "0.001" gives -3, one step down
    // for each zero after the point and one more for the digit itself. Leading zeros before the
    // point change nothing.
    long long Magnitude = 0;
    bool bSeenPoint = false;
    bool bSeenDigit = false;
    size_t I = 0;
    for (; I < Used.size() && Used[I] != 'e' && Used[I] != 'E'; ++I) {
        if (Used[I] == '.') {
            bSeenPoint = true;
        } else if (!bSeenDigit && Used[I] == '0') {
            if (bSeenPoint) {
                --Magnitude;
            }
        } else if (!bSeenDigit) {
            bSeenDigit = true;
            if (bSeenPoint) {
                --Magnitude;
            }
        } else if (!bSeenPoint) {
            ++Magnitude;
        }
    }
    long long Exponent = 0;
    bool bNegative = false;
    if (I < Used.size()) {
        ++I;
        if (I < Used.size() && (Used[I] == '+' || Used[I] == '-')) {
            bNegative = Used[I] == '-';
            ++I;
        }
        for (; I < Used.size(); ++I) {
            // The cap keeps a very long exponent from overflowing. It is far beyond anything the
            // digits of a 4000-unit text could shift back into range, so the sign of the total
            // stays right.
            Exponent = std::min(Exponent * 10 + (Used[I] - '0'), 1000000000LL);
        }
    }
    Magnitude += bNegative ? -Exponent : Exponent;
    // "1e400" has magnitude 0 + 400 and becomes infinity; "0.001e-400" has -3 - 400 and becomes 0.
    // Only the sign matters, since numbers near 1 never get this far.
    return Magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Holds references to the characters and offsets, so both must outlive it. Offsets needs one entry
// more than Chars, because the end token takes its position from the entry past the last
// character.
class FTokenizer {
public:
    FTokenizer(const std::u32string& InChars, const std::vector<int32_t>& InOffsets)
        : Chars(InChars), Offsets(InOffsets) {}

    // Fills Tokens, closed by an end token; false with the error text on a bad character.
    bool Run(std::vector<FToken>& Tokens, std::string& OutError)
    {
        const size_t N = Chars.size();
        size_t I = 0;
        while (I < N) {
            const char32_t C = Chars[I];
            if (IsSpace(C)) {
                ++I;
                continue;
            }
            const size_t Start = I;
            FToken Token;
            Token.Position = Offsets[Start];
            // A point starts a number only when a digit follows, so ".5" is a number while a lone
            // "." ends up as an unknown symbol.
            if (IsDigit(C) || (C == '.' && I + 1 < N && IsDigit(Chars[I + 1]))) {
                // Takes extra points as well, so "1.2.3" is one token whose value is that of its
                // prefix "1.2".
                while (I < N && (IsDigit(Chars[I]) || Chars[I] == '.')) {
                    ++I;
                }
                // The letter belongs to the number only when an exponent really follows. "2e3" is
                // one token with the value 2000, but "2e" splits into the number 2 and the name
                // "e", which the parser then refuses as something left over.
                if (I < N && (Chars[I] == 'e' || Chars[I] == 'E')) {
                    if (I + 1 < N && IsDigit(Chars[I + 1])) {
                        I += 1;
                    } else if (I + 2 < N && (Chars[I + 1] == '+' || Chars[I + 1] == '-') && IsDigit(Chars[I + 2])) {
                        I += 2;
                    }
                    while (I < N && IsDigit(Chars[I])) {
                        ++I;
                    }
                }
                Token.Kind = ETokenKind::Number;
                Token.Text = EncodeUtf8(std::u32string_view(Chars).substr(Start, I - Start));
                Token.Number = NumberValue(Token.Text);
            } else if (IsLetter(C) || C == '_') {
                // Points are part of a name, which is how dotted names such as "abstime.seconds"
                // and prefixes such as "math." arrive as one token.
                while (I < N && (IsLetter(Chars[I]) || IsDigit(Chars[I]) || Chars[I] == '_' || Chars[I] == '.')) {
                    ++I;
                }
                Token.Kind = ETokenKind::Name;
                Token.Text = EncodeUtf8(std::u32string_view(Chars).substr(Start, I - Start));
            } else {
                Token.Kind = ETokenKind::Operator;
                // Pairs are tried before single characters; otherwise "**" would become two
                // multiplications and "<=" would stop at its "=".
                if (I + 1 < N && IsTwoCharOperator(C, Chars[I + 1])) {
                    I += 2;
                } else if (C < 0x80 && std::string_view("+-*/%^()<>,").find(char(C)) != std::string_view::npos) {
                    I += 1;
                } else {
                    // The text is set before the message is built because AtToken quotes it. A
                    // single "=" gets its own hint, as it is a likely slip for "==".
                    AppendUtf8(Token.Text, C);
                    OutError = AtToken(C == '=' ? std::string("Para comparar usá ==")
                                                : "No entiendo el símbolo '" + Token.Text + "'",
                                       Token);
                    return false;
                }
                Token.Text = EncodeUtf8(std::u32string_view(Chars).substr(Start, I - Start));
            }
            Tokens.push_back(std::move(Token));
        }
        FToken End;
        End.Position = Offsets[N];
        Tokens.push_back(std::move(End));
        return true;
    }

private:
    static bool IsTwoCharOperator(char32_t A, char32_t B)
    {
        return (A == '*' && B == '*') || (A == '/' && B == '/') || (B == '=' && (A == '<' || A == '>' || A == '=' || A == '!'));
    }

    const std::u32string& Chars;
    const std::vector<int32_t>& Offsets;
};

// ---------------------------------------------------------------------------------------------
// Parser: builds the node tree; every rule that can repeat itself (not, unary signs, power
// chains, operator lists) loops instead of recursing, so only the expression rule recurses and
// the nesting limit bounds it.

using EKind = EExpressionNodeKind;

// Recursive descent with one method per precedence level, from loosest to tightest: conditional,
// or, and, not, comparison, sum, term, unary with power, primary. Each method returns the index of
// the node it built, or -1 after Fail, and callers pass -1 up at once. Nodes refer to each other
// by index because the vector may move while it grows.
class FParser {
public:
    FParser(const std::vector<FToken>& InTokens, std::vector<ExpressionNode>& InNodes)
        : Tokens(InTokens), Nodes(InNodes) {}

    // The root node, or -1 with Error set.
    int32_t ParseFormula()
    {
        const int32_t Root = ParseExpression();
        // A complete expression followed by more tokens is an error: in "2 3" the parser stops
        // after 2 and reports the 3.
        if (Root >= 0 && Current().Kind != ETokenKind::End) {
            return Fail(Current(), "Sobra algo");
        }
        return Root;
    }

    std::string Error;

private:
    const FToken& Current() const { return Tokens[Cursor]; }
    void Advance()
    {
        // The cursor never leaves the end token, so Current is valid after any number of calls,
        // provided the token list is not empty.
        if (Cursor + 1 < Tokens.size()) {
            ++Cursor;
        }
    }
    bool IsOperator(std::string_view Op) const
    {
        return Current().Kind == ETokenKind::Operator && Current().Text == Op;
    }
    bool IsKeyword(std::string_view Lower) const
    {
        // Comparing sizes first avoids building a folded copy for most names. Keywords are
        // ordinary name tokens, so "AND" works like "and".
        return Current().Kind == ETokenKind::Name && Current().Text.size() == Lower.size() &&
               FoldAscii(Current().Text) == Lower;
    }

    // Only the first error of a compilation is kept. Kept out of line (as are the texts built for
    // it) so the recursive rules stay small on the stack.
    [[gnu::noinline, gnu::cold]] int32_t Fail(const FToken& Token, std::string_view Message,
                                              std::string_view Quoted = {}, std::string_view After = {})
    {
        // A later failure does not replace the first message, which is the one closest to the
        // cause.
        if (Error.empty()) {
            std::string Text(Message);
            Text.append(Quoted).append(After);
            Error = AtToken(Text, Token);
        }
        return -1;
    }

    [[gnu::noinline, gnu::cold]] int32_t FailArity(const FToken& Token, const FFunctionInfo& Function)
    {
        const std::string Name = Function.Name;
        if (Function.MinArgs == Function.MaxArgs) {
            return Fail(Token, Name + " lleva " + IntText(Function.MinArgs) + " valor" + (Function.MinArgs != 1 ? "es" : ""));
        }
        return Fail(Token, Name + " lleva de " + IntText(Function.MinArgs) + " a " + IntText(Function.MaxArgs) + " valores");
    }

    // Children must be added before their parent, since the flattener finds comparison chains in
    // one forward pass over the nodes.
    int32_t Add(EKind Kind, int32_t First = -1, int32_t Second = -1, int32_t Third = -1)
    {
        ExpressionNode Node;
        Node.Kind = Kind;
        Node.First = First;
        Node.Second = Second;
        Node.Third = Third;
        Nodes.push_back(std::move(Node));
        return int32_t(Nodes.size()) - 1;
    }

    int32_t AddConstant(double Value)
    {
        const int32_t Index = Add(EKind::Constant);
        Nodes[Index].Value = Value;
        return Index;
    }

    int32_t ParseExpression()
    {
        // Parentheses, function arguments and else branches come back through here, so this one
        // counter bounds the stack use of the whole parser.
        if (Depth >= kMaxNesting) {
            return Fail(Current(), "Demasiados paréntesis anidados");
        }
        ++Depth;
        const int32_t Result = ParseConditional();
        --Depth;
        return Result;
    }

    int32_t ParseConditional()
    {
        const int32_t Then = ParseOr();
        if (Then < 0 || !IsKeyword("if")) {
            return Then;
        }
        Advance();
        // The condition is read one level below a conditional, so a conditional inside it needs
        // parentheses. The else branch goes through ParseExpression, which makes "a if x else b if
        // y else c" group to the right and costs one nesting level per else.
        const int32_t Condition = ParseOr();
        if (Condition < 0) {
            return -1;
        }
        if (!IsKeyword("else")) {
            return Fail(Current(), "Falta 'else'");
        }
        Advance();
        const int32_t Else = ParseExpression();
        if (Else < 0) {
            return -1;
        }
        // Children are stored as result, condition, alternative, in the order they are written.
        // Expand relies on this and runs Second before First.
        return Add(EKind::Conditional, Then, Condition, Else);
    }

    int32_t ParseOr() { return ParseKeywordList("or", EKind::Or, &FParser::ParseAnd); }
    int32_t ParseAnd() { return ParseKeywordList("and", EKind::And, &FParser::ParseNot); }

    // Operand { keyword operand }, left-associative.
    int32_t ParseKeywordList(std::string_view Keyword, EKind Kind, int32_t (FParser::*Operand)())
    {
        int32_t Left = (this->*Operand)();
        while (Left >= 0 && IsKeyword(Keyword)) {
            Advance();
            const int32_t Right = (this->*Operand)();
            Left = Right < 0 ? -1 : Add(Kind, Left, Right);
        }
        return Left;
    }

    // Binds looser than comparison: "not a < b" negates the comparison. The signs are counted
    // first and the nodes added afterwards, so a long run of "not" costs no recursion.
    int32_t ParseNot()
    {
        int32_t Count = 0;
        while (IsKeyword("not")) {
            ++Count;
            Advance();
        }
        int32_t Result = ParseComparison();
        for (int32_t I = 0; Result >= 0 && I < Count; ++I) {
            Result = Add(EKind::Not, Result);
        }
        return Result;
    }

    bool ComparisonKind(EKind& OutKind) const
    {
        if (Current().Kind != ETokenKind::Operator) {
            return false;
        }
        const std::string& Op = Current().Text;
        if (Op == "<") OutKind = EKind::Less;
        else if (Op == "<=") OutKind = EKind::LessEqual;
        else if (Op == ">") OutKind = EKind::Greater;
        else if (Op == ">=") OutKind = EKind::GreaterEqual;
        else if (Op == "==") OutKind = EKind::Equal;
        else if (Op == "!=") OutKind = EKind::NotEqual;
        else return false;
        return true;
    }

    // a < b < c is (a < b) and (b < c), the node of b shared by both comparisons.
    int32_t ParseComparison()
    {
        int32_t Left = ParseSum();
        int32_t Result = Left;
        bool bFirst = true;
        EKind Kind;
        while (Left >= 0 && ComparisonKind(Kind)) {
            Advance();
            const int32_t Right = ParseSum();
            if (Right < 0) {
                return -1;
            }
            const int32_t Pair = Add(Kind, Left, Right);
            // For a < b < c the nodes are a = 0, b = 1, a < b = 2, c = 3, b < c = 4 and the
            // and-node 5 over 2 and 4. Node 1 being a child of both comparisons is what later
            // tells a chain from a hand-written "a < b and b < c", where b has two nodes.
            Result = bFirst ? Pair : Add(EKind::And, Result, Pair);
            bFirst = false;
            Left = Right;
        }
        return Left < 0 ? -1 : Result;
    }

    int32_t ParseSum()
    {
        int32_t Left = ParseTerm();
        // Folding to the left as it reads makes 10 - 4 - 3 come out as (10 - 4) - 3 = 3.
        while (Left >= 0 && (IsOperator("+") || IsOperator("-"))) {
            const EKind Kind = IsOperator("+") ? EKind::Add : EKind::Subtract;
            Advance();
            const int32_t Right = ParseTerm();
            Left = Right < 0 ? -1 : Add(Kind, Left, Right);
        }
        return Left;
    }

    int32_t ParseTerm()
    {
        int32_t Left = ParseUnary();
        while (Left >= 0 && Current().Kind == ETokenKind::Operator) {
            const std::string& Op = Current().Text;
            EKind Kind;
            if (Op == "*") Kind = EKind::Multiply;
            else if (Op == "/") Kind = EKind::Divide;
            else if (Op == "//") Kind = EKind::FloorDivide;
            else if (Op == "%") Kind = EKind::Modulo;
            else break;
            Advance();
            const int32_t Right = ParseUnary();
            Left = Right < 0 ? -1 : Add(Kind, Left, Right);
        }
        return Left;
    }

    // { + } ( - unary | primary [ (** ^) unary ] ): read as a run of signed primaries joined by
    // power operators, then folded from the right, so -2**-3**2 is -(2**(-(3**2))).
    int32_t ParseUnary()
    {
        // One signed primary of the chain; Negations counts the minus signs in front of it, and
        // plus signs are dropped.
        struct FLink {
            int32_t Negations;
            int32_t Base;
        };
        std::vector<FLink> Chain;
        for (;;) {
            int32_t Negations = 0;
            while (IsOperator("+") || IsOperator("-")) {
                Negations += IsOperator("-") ? 1 : 0;
                Advance();
            }
            const int32_t Base = ParsePrimary();
            if (Base < 0) {
                return -1;
            }
            Chain.push_back({Negations, Base});
            if (!IsOperator("**") && !IsOperator("^")) {
                break;
            }
            Advance();
        }
        int32_t Result = -1;
        for (size_t I = Chain.size(); I-- > 0;) {
            // Node indices are never negative, so a negative Result marks the first round, where
            // the rightmost base is taken as it is.
            Result = Result < 0 ? Chain[I].Base : Add(EKind::Power, Chain[I].Base, Result);
            // Signs are applied after the power to their right, so -2**2 is -(2**2) = -4, while
            // 2**-1 keeps its sign inside the exponent and gives 0.5.
            for (int32_t K = 0; K < Chain[I].Negations; ++K) {
                Result = Add(EKind::Negate, Result);
            }
        }
        return Result;
    }

    int32_t ParsePrimary()
    {
        // Stays valid after Advance, because the token list does not change while parsing.
        const FToken& Token = Current();
        switch (Token.Kind) {
        case ETokenKind::Number:
            Advance();
            return AddConstant(Token.Number);
        case ETokenKind::End:
            return Fail(Token, "La función quedó incompleta");
        case ETokenKind::Name:
            return ParseName();
        case ETokenKind::Operator:
            break;
        }
        if (!IsOperator("(")) {
            return Fail(Token, "Falta un número o un valor");
        }
        Advance();
        const int32_t Inner = ParseExpression();
        if (Inner < 0) {
            return -1;
        }
        if (!IsOperator(")")) {
            return Fail(Current(), "Falta cerrar un paréntesis");
        }
        Advance();
        // Parentheses leave no node behind; their effect is only in the shape of the tree. This is
        // why (a < b) < c is a comparison of a result with c, not a chain.
        return Inner;
    }

    // What a name token means, looked up out of line so its text work stays off the recursion.
    struct FNameMeaning {
        // Both pointers lead into the static tables and are null when nothing matched. ParseName
        // decides which one counts by whether "(" follows the name.
        const FNameInfo* Name = nullptr;
        const FFunctionInfo* Function = nullptr;
        bool bTouchDesigner = false;   // op or me.par: operators of another program
    };

    [[gnu::noinline]] static FNameMeaning LookUpName(std::string_view Text)
    {
        std::string Lower = FoldAscii(Text);
        for (const char* Prefix : kNamePrefixes) {
            if (Lower.starts_with(Prefix)) {
                Lower.erase(0, std::char_traits<char>::length(Prefix));
                break;
            }
        }
        FNameMeaning Meaning;
        Meaning.Name = FindName(Lower);
        Meaning.Function = FindFunction(Lower);
        Meaning.bTouchDesigner = Lower == "op" || Lower == "me.par";
        return Meaning;
    }

    int32_t ParseName()
    {
        const FToken& NameToken = Current();
        const FNameMeaning Meaning = LookUpName(NameToken.Text);
        Advance();
        // Without a parenthesis only the name table is used, so a function name on its own, such
        // as "sin", is reported as unknown.
        if (!IsOperator("(")) {
            const FNameInfo* Name = Meaning.Name;
            if (!Name) {
                return Fail(NameToken, "No conozco '", NameToken.Text, "'");
            }
            if (!Name->bVariable) {
                return AddConstant(Name->Constant);
            }
            const int32_t Index = Add(EKind::Variable);
            Nodes[Index].Id = Name->Variable;
            return Index;
        }
        const FFunctionInfo* Function = Meaning.Function;
        if (!Function) {
            if (Meaning.bTouchDesigner) {
                return Fail(NameToken, "Acá no hay operadores de TouchDesigner (op/par): usá números, tiempo y audio");
            }
            return Fail(NameToken, "No conozco la función '", NameToken.Text, "'");
        }
        Advance();
        std::vector<int32_t> Args;
        // An empty list is accepted here and then refused by the arity check, so "sin()" gets the
        // message about how many values it takes.
        if (IsOperator(")")) {
            Advance();
        } else {
            for (;;) {
                const int32_t Arg = ParseExpression();
                if (Arg < 0) {
                    return -1;
                }
                Args.push_back(Arg);
                if (IsOperator(",")) {
                    Advance();
                } else if (IsOperator(")")) {
                    Advance();
                    break;
                } else {
                    return Fail(Current(), "Falta cerrar el paréntesis de la función");
                }
            }
        }
        const int32_t Count = int32_t(Args.size());
        if (Count < Function->MinArgs || Count > Function->MaxArgs) {
            return FailArity(NameToken, *Function);
        }
        // The arguments were added while they were parsed, so the call node comes after all of its
        // children.
        const int32_t Index = Add(EKind::Call);
        Nodes[Index].Id = Function->Id;
        Nodes[Index].Args = std::move(Args);
        return Index;
    }

    const std::vector<FToken>& Tokens;
    std::vector<ExpressionNode>& Nodes;
    size_t Cursor = 0;
    int32_t Depth = 0;
};

// ---------------------------------------------------------------------------------------------
// Flat code. The node kinds from constant to not-equal are also the operations that compute them.

constexpr uint8_t Op(EKind Kind) { return uint8_t(Kind); }

// Numbering starts after Call so these codes cannot clash with the node kinds that double as
// operations. A kind added after Call would collide with OpCompareKeep. Jumps carry a label number
// in Target until FFlattener::Run replaces it with a code index.
enum EOp : uint8_t {
    OpCompareKeep = Op(EKind::Call) + 1,   // [a, b] -> [a cmp b, b]; Id = comparison kind
    OpChainTest,      // [r, b] -> [r] and jump when r is 0, else [b]
    OpAndJump,        // keep and jump when falsy, else pop
    OpOrJump,         // keep and jump when truthy, else pop
    OpElseJump,       // pop; jump when falsy
    OpJump,
    OpCall,           // Id = function, Count = arguments on top
};

// Relies on the six comparison kinds standing next to each other in the enumeration, from Less to
// NotEqual.
bool IsComparison(EKind Kind) { return Kind >= EKind::Less && Kind <= EKind::NotEqual; }

// Turns the tree into postfix code with an explicit work list (no recursion over the tree), and
// finds the deepest evaluation stack the code can reach.
class FFlattener {
public:
    explicit FFlattener(const std::vector<ExpressionNode>& InNodes) : Nodes(InNodes)
    {
        // Nodes come children first, so one forward pass marks the and-nodes of comparison chains:
        // those whose comparison shares its left operand with the previous comparison.
        ChainLink.assign(Nodes.size(), false);
        for (size_t I = 0; I < Nodes.size(); ++I) {
            const ExpressionNode& N = Nodes[I];
            // The right side of a chain link is a comparison; the left is either the first
            // comparison or an earlier link, whose own last comparison is then the one to match
            // against.
            if (N.Kind != EKind::And || !IsComparison(Nodes[N.Second].Kind)) {
                continue;
            }
            const int32_t Previous = IsComparison(Nodes[N.First].Kind) ? N.First
                                   : ChainLink[N.First]                ? Nodes[N.First].Second
                                                                       : -1;
            ChainLink[I] = Previous >= 0 && Nodes[Previous].Second == Nodes[N.Second].First;
        }
    }

    // Code must be empty on entry, because jump targets are absolute indices and the final pass
    // rewrites each jump it finds. CompileExpression ensures this by resetting the program first.
    void Run(int32_t Root, std::vector<ExpressionInstruction>& Code, int32_t& OutMaxStack)
    {
        Work.push_back({EWork::Node, Root, {}});
        while (!Work.empty()) {
            // Copied, not referenced, because Expand pushes onto Work and may move its storage.
            const FWork Item = Work.back();
            Work.pop_back();
            switch (Item.What) {
            case EWork::Node:
                Expand(Item.Index);
                break;
            case EWork::Emit:
                Emit(Code, Item.Instruction);
                break;
            case EWork::Label:
                LabelTarget[Item.Index] = int32_t(Code.size());
                // Code after a label can be reached by a jump, and the code written just before it
                // may have ended at another depth. After the first branch of a conditional, for
                // example, the count has to drop back by one before the else branch. All jumps go
                // forward, so the depth was recorded before the label is reached.
                Depth = LabelDepth[Item.Index];
                break;
            }
        }
        // Targets are resolved last, when every label has its place. A label at the very end
        // resolves to Code.size(), which simply ends the evaluation loop.
        for (ExpressionInstruction& Instruction : Code) {
            if (IsJump(Instruction.Op)) {
                Instruction.Target = LabelTarget[Instruction.Target];
            }
        }
        OutMaxStack = MaxDepth;
    }

private:
    enum class EWork : uint8_t { Node, Emit, Label };
    struct FWork {
        EWork What;
        int32_t Index;   // node or label
        ExpressionInstruction Instruction;
    };

    static bool IsJump(uint8_t Code)
    {
        return Code == OpChainTest || Code == OpAndJump || Code == OpOrJump || Code == OpElseJump || Code == OpJump;
    }

    static ExpressionInstruction Make(uint8_t Code, uint8_t Id = 0, int32_t Target = 0)
    {
        ExpressionInstruction I;
        I.Op = Code;
        I.Id = Id;
        I.Target = Target;
        return I;
    }

    int32_t NewLabel()
    {
        LabelTarget.push_back(0);
        LabelDepth.push_back(0);
        return int32_t(LabelTarget.size()) - 1;
    }

    // Work is a stack, so each expansion pushes its steps last first.
    void PushNode(int32_t Node) { Work.push_back({EWork::Node, Node, {}}); }
    void PushEmit(const ExpressionInstruction& I) { Work.push_back({EWork::Emit, 0, I}); }
    void PushLabel(int32_t Label) { Work.push_back({EWork::Label, Label, {}}); }

    void Expand(int32_t Index)
    {
        const ExpressionNode& N = Nodes[Index];
        switch (N.Kind) {
        case EKind::Constant: {
            ExpressionInstruction I = Make(Op(EKind::Constant));
            I.Value = N.Value;
            PushEmit(I);
            break;
        }
        case EKind::Variable:
            PushEmit(Make(Op(EKind::Variable), N.Id));
            break;
        case EKind::Negate:
        case EKind::Not:
            PushEmit(Make(Op(N.Kind)));
            PushNode(N.First);
            break;
        case EKind::And:
            if (ChainLink[Index]) {
                ExpandChain(Index);
                break;
            }
            // A plain "and" differs from "or" only in its jump. The result is one of the operand
            // values, not 0 or 1: "3 and 5" gives 5, "0 and 5" gives 0, "0 or 5" gives 5.
            [[fallthrough]];
        case EKind::Or: {
            const int32_t End = NewLabel();
            PushLabel(End);
            PushNode(N.Second);
            PushEmit(Make(N.Kind == EKind::And ? OpAndJump : OpOrJump, 0, End));
            PushNode(N.First);
            break;
        }
        case EKind::Conditional: {
            const int32_t Else = NewLabel();
            const int32_t End = NewLabel();
            // In running order this is: condition, jump to Else when falsy, first value, jump to
            // End, Else, other value, End. Only the chosen value is computed.
            PushLabel(End);
            PushNode(N.Third);
            PushLabel(Else);
            PushEmit(Make(OpJump, 0, End));
            PushNode(N.First);
            PushEmit(Make(OpElseJump, 0, Else));
            PushNode(N.Second);
            break;
        }
        case EKind::Call: {
            ExpressionInstruction I = Make(OpCall, N.Id);
            I.Count = uint8_t(N.Args.size());
            PushEmit(I);
            // Pushed last argument first, so the first one runs first and lies lowest on the
            // stack, where CallFunction sees it as A[0].
            for (size_t A = N.Args.size(); A-- > 0;) {
                PushNode(N.Args[A]);
            }
            break;
        }
        default:   // binary operators and single comparisons
            PushEmit(Make(Op(N.Kind)));
            PushNode(N.Second);
            PushNode(N.First);
            break;
        }
    }

    // a < b < c < d: a b <keep test b c <keep test c d < end; each operand evaluated once.
    void ExpandChain(int32_t Index)
    {
        std::vector<int32_t> Pairs;   // last comparison first
        int32_t Link = Index;
        // Walks from the last link back to the first. For a < b < c, Pairs becomes {b < c, a < b},
        // and the loop below turns them into steps that run in reading order.
        while (ChainLink[Link]) {
            Pairs.push_back(Nodes[Link].Second);
            Link = Nodes[Link].First;
        }
        Pairs.push_back(Link);
        const int32_t End = NewLabel();
        PushLabel(End);
        for (size_t P = 0; P < Pairs.size(); ++P) {
            const ExpressionNode& Pair = Nodes[Pairs[P]];
            // The last comparison needs no kept operand, so it is an ordinary binary comparison;
            // its result is the value of the chain when no earlier test failed.
            if (P == 0) {
                PushEmit(Make(Op(Pair.Kind)));
            } else {
                PushEmit(Make(OpChainTest, 0, End));
                PushEmit(Make(OpCompareKeep, Op(Pair.Kind)));
            }
            PushNode(Pair.Second);
        }
        PushNode(Nodes[Pairs.back()].First);
    }

    // Depth changes here must match what the evaluator Run does for the same code. If they drift
    // apart, MaxStack is wrong and evaluation can write past its stack.
    void Emit(std::vector<ExpressionInstruction>& Code, const ExpressionInstruction& I)
    {
        switch (I.Op) {
        case Op(EKind::Constant):
        case Op(EKind::Variable):
            ++Depth;
            break;
        case Op(EKind::Negate):
        case Op(EKind::Not):
        case OpCompareKeep:
            break;
        case OpAndJump:
        case OpOrJump:
            LabelDepth[I.Target] = Depth;   // the jump keeps the value
            --Depth;
            break;
        case OpChainTest:
        case OpElseJump:
            // Popped on both paths, so the depth recorded for the label is the one after the pop.
            --Depth;
            LabelDepth[I.Target] = Depth;
            break;
        case OpJump:
            LabelDepth[I.Target] = Depth;
            break;
        case OpCall:
            // Count arguments are replaced by one result: a call with three arguments lowers the
            // depth by two.
            Depth -= I.Count - 1;
            break;
        default:   // binary
            --Depth;
            break;
        }
        MaxDepth = std::max(MaxDepth, Depth);
        Code.push_back(I);
    }

    const std::vector<ExpressionNode>& Nodes;
    std::vector<bool> ChainLink;
    std::vector<FWork> Work;
    std::vector<int32_t> LabelTarget;
    std::vector<int32_t> LabelDepth;
    int32_t Depth = 0;
    int32_t MaxDepth = 0;
};

// ---------------------------------------------------------------------------------------------
// Evaluation.

constexpr double kTwoTo63 = 9223372036854775808.0;

// NaN counts as false in conditions and in "and", "or" and "not"; infinities count as true.
bool IsFalsy(double X) { return X == 0.0 || std::isnan(X); }

// Floor and ceiling through a 64-bit integer; values out of its range (and NaN) pass unchanged.
double FloorValue(double X)
{
    // Written as a negated "less than" so NaN takes this exit too. Converting a value outside the
    // 64-bit range to int64_t is undefined, and doubles that large are whole numbers anyway.
    if (!(std::fabs(X) < kTwoTo63)) {
        return X;
    }
    const double I = double(int64_t(X));
    // The conversion cuts toward zero, which is one too high for negative fractions: -1.5 becomes
    // -1 and is corrected to -2.
    return I > X ? I - 1.0 : I;
}

double CeilValue(double X)
{
    if (!(std::fabs(X) < kTwoTo63)) {
        return X;
    }
    const double I = double(int64_t(X));
    return I < X ? I + 1.0 : I;
}

double FractValue(double X)
{
    if (!std::isfinite(X)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Measured from the floor, so the result is not negative: -0.25 gives -0.25 - (-1) = 0.75.
    // From 2^63 on every double is whole and has no fraction.
    return std::fabs(X) < kTwoTo63 ? X - FloorValue(X) : 0.0;
}

double RoundHalfEven(double X)
{
    if (!std::isfinite(X)) {
        return X;
    }
    const double Floor = std::floor(X);
    const double Rest = X - Floor;
    if (Rest < 0.5) {
        return Floor;
    }
    if (Rest > 0.5) {
        return Floor + 1.0;
    }
    // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3,
    // which is odd, so it gives -2.
    return std::fmod(Floor, 2.0) == 0.0 ? Floor : Floor + 1.0;
}

// The remainder with the sign of the divisor; NaN for a zero divisor.
double ModuloValue(double A, double B)
{
    if (B == 0.0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double R = std::fmod(A, B);
    // fmod follows the sign of the dividend, so the divisor is added when the signs differ: -7 % 3
    // has remainder -1 and gives 2, and 7 % -3 has remainder 1 and gives -2.
    return (R != 0.0 && ((R < 0.0) != (B < 0.0))) ? R + B : R;
}

// The engine's min and max: with a NaN operand they give the other one.
double MinValue(double A, double B) { return A <= B ? A : B; }
double MaxValue(double A, double B) { return A >= B ? A : B; }

// The forms are chosen for NaN, where every built-in ordered comparison is false: with a NaN
// operand <, <= and == give 1, and >, >= and != give 0. Rewriting them as the plain operators
// would change those results.
double CompareValue(uint8_t Kind, double A, double B)
{
    switch (Kind) {
    case Op(EKind::Less): return !(A >= B) ? 1.0 : 0.0;
    case Op(EKind::LessEqual): return !(A > B) ? 1.0 : 0.0;
    case Op(EKind::Greater): return A > B ? 1.0 : 0.0;
    case Op(EKind::GreaterEqual): return A >= B ? 1.0 : 0.0;
    case Op(EKind::Equal): return (A < B || A > B) ? 0.0 : 1.0;
    default: return (A < B || A > B) ? 1.0 : 0.0;   // not equal
    }
}

// Gradient noise over a fixed permutation of 0..255 (lattice points give 0; results in -1..1).
constexpr std::array<uint8_t, 512> MakePermutation()
{
    std::array<uint8_t, 512> P{};
    for (int I = 0; I < 256; ++I) {
        P[I] = uint8_t(I);
    }
    // A fixed start value makes the table, and with it every noise result, the same on each run.
    // It must not be zero, since these shift and xor steps would then stay at zero.
    uint32_t State = 0x9E3779B9u;
    for (int I = 255; I > 0; --I) {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        const int J = int(State % uint32_t(I + 1));
        std::swap(P[I], P[J]);
    }
    for (int I = 0; I < 256; ++I) {
        // The second copy lets noise code add a coordinate to a table value without wrapping: the
        // largest index is 255 + 255 + 1 = 511.
        P[256 + I] = P[I];
    }
    return P;
}

constexpr std::array<uint8_t, 512> kPermutation = MakePermutation();

// Goes from 0 to 1 with first and second derivatives of zero at both ends, so neighbouring cells
// join without visible creases. At 0.5 it gives 0.5.
float Fade(float T) { return T * T * T * (T * (T * 6.0f - 15.0f) + 10.0f); }
float Lerp(float A, float B, float T) { return A + (B - A) * T; }

// Lattice cell of a finite float, wrapped to 0..255, and the offset inside it.
int Cell(float X, float& OutFraction)
{
    const float Floor = std::floor(X);
    OutFraction = X - Floor;
    double Wrapped = std::fmod(double(Floor), 256.0);
    if (Wrapped < 0.0) {
        // fmod keeps the sign of a negative cell, so it is shifted up. For -0.25 the floor is -1,
        // the offset 0.75 and the cell 255, which makes the noise repeat every 256 units in both
        // directions.
        Wrapped += 256.0;
    }
    return int(Wrapped) & 255;
}

float Grad1(uint8_t Hash, float X) { return (Hash & 1) ? -X : X; }

float Grad2(uint8_t Hash, float X, float Y)
{
    switch (Hash & 7) {
    case 0: return X + Y;
    case 1: return -X + Y;
    case 2: return X - Y;
    case 3: return -X - Y;
    case 4: return X;
    case 5: return -X;
    case 6: return Y;
    default: return -Y;
    }
}

float Grad3(uint8_t Hash, float X, float Y, float Z)
{
    // The low four bits choose among twelve directions along the edges of a cube, four of which
    // appear twice to fill the sixteen values.
    const int H = Hash & 15;
    const float U = H < 8 ? X : Y;
    const float V = H < 4 ? Y : (H == 12 || H == 14 ? X : Z);
    return ((H & 1) ? -U : U) + ((H & 2) ? -V : V);
}

// Takes one to three coordinates, as the function table guarantees. It blends the gradient values
// at the corners of the cell, along x first, then y, then z.
double PerlinNoise(const double* Args, int Count)
{
    float In[3] = {0.0f, 0.0f, 0.0f};
    for (int I = 0; I < Count; ++I) {
        In[I] = float(Args[I]);
        // Checked after narrowing, because a finite double such as 1e300 is no longer finite as a
        // float. Cell needs finite input.
        if (!std::isfinite(In[I])) {
            return std::numeric_limits<double>::quiet_NaN();
        }
    }
    const auto& P = kPermutation;
    float X, Y, Z;
    const int Xi = Cell(In[0], X);
    const int Yi = Cell(In[1], Y);
    const int Zi = Cell(In[2], Z);
    const float U = Fade(X);
    if (Count == 1) {
        // With slopes of +1 or -1 the blend reaches at most 0.5, in the middle of a cell, so
        // doubling brings the range to -1..1.
        return 2.0 * double(Lerp(Grad1(P[Xi], X), Grad1(P[Xi + 1], X - 1.0f), U));
    }
    const float V = Fade(Y);
    if (Count == 2) {
        const int A = P[Xi] + Yi;
        const int B = P[Xi + 1] + Yi;
        return double(Lerp(Lerp(Grad2(P[A], X, Y), Grad2(P[B], X - 1.0f, Y), U),
                           Lerp(Grad2(P[A + 1], X, Y - 1.0f), Grad2(P[B + 1], X - 1.0f, Y - 1.0f), U), V));
    }
    const float W = Fade(Z);
    const int A = P[Xi] + Yi, AA = P[A] + Zi, AB = P[A + 1] + Zi;
    const int B = P[Xi + 1] + Yi, BA = P[B] + Zi, BB = P[B + 1] + Zi;
    const float Near = Lerp(Lerp(Grad3(P[AA], X, Y, Z), Grad3(P[BA], X - 1.0f, Y, Z), U),
                            Lerp(Grad3(P[AB], X, Y - 1.0f, Z), Grad3(P[BB], X - 1.0f, Y - 1.0f, Z), U), V);
    const float Far = Lerp(Lerp(Grad3(P[AA + 1], X, Y, Z - 1.0f), Grad3(P[BA + 1], X - 1.0f, Y, Z - 1.0f), U),
                           Lerp(Grad3(P[AB + 1], X, Y - 1.0f, Z - 1.0f), Grad3(P[BB + 1], X - 1.0f, Y - 1.0f, Z - 1.0f), U), V);
    return double(Lerp(Near, Far, W));
}

// A points at the arguments in the order written, inside the evaluation stack. Domain errors are
// not caught here: sqrt(-1) gives NaN, and EvaluateExpression refuses it if it reaches the final
// result.
double CallFunction(uint8_t Id, const double* A, int Count)
{
    switch (Id) {
    case FnSin: return std::sin(A[0]);
    case FnCos: return std::cos(A[0]);
    case FnTan: return std::tan(A[0]);
    case FnAsin: return std::asin(A[0]);
    case FnAcos: return std::acos(A[0]);
    case FnAtan: return std::atan(A[0]);
    case FnAtan2: return std::atan2(A[0], A[1]);
    case FnSinh: return std::sinh(A[0]);
    case FnCosh: return std::cosh(A[0]);
    case FnTanh: return std::tanh(A[0]);
    case FnSqrt: return std::sqrt(A[0]);
    case FnExp: return std::exp(A[0]);
    // The optional second argument is the base: log(8, 2) is 3 up to rounding.
    case FnLog: return Count == 2 ? std::log(A[0]) / std::log(A[1]) : std::log(A[0]);
    case FnLog10: return std::log10(A[0]);
    case FnLog2: return std::log2(A[0]);
    case FnPow: return std::pow(A[0], A[1]);
    case FnAbs: return std::fabs(A[0]);
    case FnFloor: return FloorValue(A[0]);
    case FnCeil: return CeilValue(A[0]);
    case FnTrunc: return std::trunc(A[0]);
    case FnRound: return RoundHalfEven(A[0]);
    case FnFmod: return std::fmod(A[0], A[1]);
    case FnMin: {
        double R = A[0];
        for (int I = 1; I < Count; ++I) {
            // A NaN after the first argument is skipped, because the comparison is false; a NaN in
            // first place stays for the same reason.
            R = A[I] < R ? A[I] : R;
        }
        return R;
    }
    case FnMax: {
        double R = A[0];
        for (int I = 1; I < Count; ++I) {
            R = A[I] > R ? A[I] : R;
        }
        return R;
    }
    // The limits are sorted first, so clamp(5, 10, 0) works like clamp(5, 0, 10) and gives 5.
    case FnClamp: return MaxValue(MinValue(A[0], MaxValue(A[1], A[2])), MinValue(A[1], A[2]));
    case FnLerp: return A[0] + (A[1] - A[0]) * A[2];
    case FnSmoothstep: {
        double T;
        // Equal edges would divide by zero, so that case becomes a hard step. Reversed edges give
        // a falling curve: smoothstep(1, 0, 0.25) has T = -0.75 / -1 = 0.75.
        if (A[1] != A[0]) {
            T = MaxValue(MinValue((A[2] - A[0]) / (A[1] - A[0]), 1.0), 0.0);
        } else {
            T = A[1] <= A[2] ? 1.0 : 0.0;
        }
        return T * T * (3.0 - 2.0 * T);
    }
    case FnStep: return A[0] <= A[1] ? 1.0 : 0.0;
    case FnRadians: return A[0] * 0.017453292519943295;
    case FnDegrees: return A[0] * 57.29577951308232;
    case FnHypot: return std::hypot(A[0], A[1]);
    case FnSign: return A[0] > 0.0 ? 1.0 : (A[0] == 0.0 ? 0.0 : -1.0);
    case FnCopysign: return std::copysign(A[0], A[1]);
    // remap(5, 0, 10, 100, 200) is 0.5 * 100 + 100 = 150. Values outside the source range continue
    // past the target range, and an empty source range gives the target's start instead of
    // dividing by zero.
    case FnRemap: return A[1] == A[2] ? A[3] : (A[0] - A[1]) / (A[2] - A[1]) * (A[4] - A[3]) + A[3];
    case FnFract: return FractValue(A[0]);
    case FnNoise: return PerlinNoise(A, Count);
    // No state is kept: the same argument gives the same number, so a formula that should vary has
    // to pass something that changes, such as the frame.
    case FnRand: return FractValue(std::sin(A[0] * 12.9898 + 78.233) * 43758.5453);
    default: return A[0];   // float
    }
}

template <int Capacity>
double Run(const ExpressionInstruction* Code, size_t Size, const ExpressionContext& Context)
{
    double Stack[Capacity];
    int Top = -1;
    for (size_t Pc = 0; Pc < Size; ++Pc) {
        const ExpressionInstruction& I = Code[Pc];
        switch (I.Op) {
        case Op(EKind::Constant): Stack[++Top] = I.Value; break;
        case Op(EKind::Variable): Stack[++Top] = Context.Values[I.Id]; break;
        case Op(EKind::Negate): Stack[Top] = -Stack[Top]; break;
        case Op(EKind::Not): Stack[Top] = IsFalsy(Stack[Top]) ? 1.0 : 0.0; break;
        case Op(EKind::Add): --Top; Stack[Top] += Stack[Top + 1]; break;
        case Op(EKind::Subtract): --Top; Stack[Top] -= Stack[Top + 1]; break;
        case Op(EKind::Multiply): --Top; Stack[Top] *= Stack[Top + 1]; break;
        case Op(EKind::Divide): --Top; Stack[Top] /= Stack[Top + 1]; break;
        case Op(EKind::FloorDivide): --Top; Stack[Top] = FloorValue(Stack[Top] / Stack[Top + 1]); break;
        case Op(EKind::Modulo): --Top; Stack[Top] = ModuloValue(Stack[Top], Stack[Top + 1]); break;
        case Op(EKind::Power): --Top; Stack[Top] = std::pow(Stack[Top], Stack[Top + 1]); break;
        case Op(EKind::Less):
        case Op(EKind::LessEqual):
        case Op(EKind::Greater):
        case Op(EKind::GreaterEqual):
        case Op(EKind::Equal):
        case Op(EKind::NotEqual):
            --Top;
            Stack[Top] = CompareValue(I.Op, Stack[Top], Stack[Top + 1]);
            break;
        // Leaves the shared operand on top of the comparison result. For 1 < 5 < 3 the stack goes
        // from [1, 5] to [1, 5], where the first 1 is now the result, the chain test leaves [5],
        // and 5 < 3 then gives [0].
        case OpCompareKeep: Stack[Top - 1] = CompareValue(I.Id, Stack[Top - 1], Stack[Top]); break;
        case OpChainTest:
            if (Stack[Top - 1] == 0.0) {
                --Top;
                // One less than the target, as the loop's increment follows. The same holds for
                // the other jumps.
                Pc = size_t(I.Target) - 1;
            } else {
                Stack[Top - 1] = Stack[Top];
                --Top;
            }
            break;
        case OpAndJump:
            if (IsFalsy(Stack[Top])) {
                Pc = size_t(I.Target) - 1;
            } else {
                --Top;
            }
            break;
        case OpOrJump:
            if (!IsFalsy(Stack[Top])) {
                Pc = size_t(I.Target) - 1;
            } else {
                --Top;
            }
            break;
        case OpElseJump:
            if (IsFalsy(Stack[Top--])) {
                Pc = size_t(I.Target) - 1;
            }
            break;
        case OpJump: Pc = size_t(I.Target) - 1; break;
        case OpCall:
            // Moves Top to the first argument, so the result overwrites it and the other arguments
            // are dropped.
            Top -= I.Count - 1;
            Stack[Top] = CallFunction(I.Id, &Stack[Top], I.Count);
            break;
        }
    }
    // A complete program leaves exactly one value, which lies in the lowest slot.
    return Stack[0];
}

} // namespace

ExpressionContext MakeExpressionContext(double Seconds, double Bass, double Mid, double High, double Beat)
{
    ExpressionContext Context;
    // The order must match the Expr ids in the name table, since a variable instruction indexes
    // this array directly. The frame is counted at 60 per second: 1.51 seconds give floor(90.6) =
    // 90.
    Context.Values = {Seconds, std::floor(Seconds * 60.0), Bass, Mid, High, Beat};
    return Context;
}

void ExpressionProgram::Reset()
{
    Nodes.clear();
    Root = -1;
    Code.clear();
    MaxStack = 0;
}

// Returns true with an empty error for a formula that compiles and also for blank text. On any
// failure the program is left empty and OutError is set, so no older formula survives a failed
// attempt.
bool CompileExpression(ExpressionProgram& Program, std::string_view Text, std::string& OutError)
{
    Program.Reset();
    OutError.clear();
    try {
        std::u32string Chars = DecodeUtf8(Text);
        size_t Begin = 0;
        size_t End = Chars.size();
        while (Begin < End && IsSpace(Chars[Begin])) {
            ++Begin;
        }
        while (End > Begin && IsSpace(Chars[End - 1])) {
            --End;
        }
        Chars = Chars.substr(Begin, End - Begin);
        if (Chars.empty()) {
            // Blank text is not an error, but Root stays -1, so EvaluateExpression returns false
            // for such a program.
            return true;
        }
        // Positions and the length limit count UTF-16 code units.
        std::vector<int32_t> Offsets(Chars.size() + 1, 0);
        for (size_t I = 0; I < Chars.size(); ++I) {
            // Characters above U+FFFF take two UTF-16 units, so an emoji moves later positions by
            // two. Trimming comes first, so surrounding white space counts neither for positions
            // nor for the limit.
            Offsets[I + 1] = Offsets[I] + (Chars[I] > 0xFFFF ? 2 : 1);
            if (Offsets[I + 1] > kMaxTextLength) {
                OutError = "La función es demasiado larga";
                return false;
            }
        }
        std::vector<FToken> Tokens;
        if (!FTokenizer(Chars, Offsets).Run(Tokens, OutError)) {
            return false;
        }
        FParser Parser(Tokens, Program.Nodes);
        const int32_t Root = Parser.ParseFormula();
        if (Root < 0 || !Parser.Error.empty()) {
            OutError = Parser.Error.empty() ? "No se entiende la función" : Parser.Error;
            Program.Reset();
            return false;
        }
        FFlattener(Program.Nodes).Run(Root, Program.Code, Program.MaxStack);
        // Run has no bounds check of its own, so a program deeper than its largest stack must not
        // get past this point.
        if (Program.MaxStack > kEvalStackCapacity) {
            OutError = "La función es demasiado larga";
            Program.Reset();
            return false;
        }
        // Set last, since a Root of 0 or more is what marks the program as ready to run.
        Program.Root = Root;
        return true;
    } catch (const std::exception&) {
        OutError = "No se entiende la función";
        Program.Reset();
        return false;
    }
}

// Returns false when there is no program, leaving OutValue untouched, and also when the result is
// infinite or NaN, in which case OutValue has already been overwritten. Only the final value is
// tested, so an infinity inside the formula is fine when it does not reach the result: min(1/0, 3)
// gives 3.
bool EvaluateExpression(const ExpressionProgram& Program, const ExpressionContext& Context, double& OutValue)
{
    if (Program.Root < 0 || Program.Code.empty()) {
        return false;
    }
    const size_t Size = Program.Code.size();
    OutValue = Program.MaxStack <= kSmallEvalStack
                   ? Run<kSmallEvalStack>(Program.Code.data(), Size, Context)
                   : Run<kEvalStackCapacity>(Program.Code.data(), Size, Context);
    return std::isfinite(OutValue);
}
