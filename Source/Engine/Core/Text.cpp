/*
 * Converts between UTF-8 and UTF-16 and between numbers and text. The decoders replace ill-formed
 * input with U+FFFD and carry on, so conversion does not fail. Number parsing has two steps:
 * DecimalPrefix measures how much of the text is a number, then ParsePrefix or SaturatedInteger
 * computes the value. The strict parsers demand that the prefix cover the whole trimmed text,
 * while AtoF and AtoI accept whatever prefix there is.
 */
#include "Engine/Core/Text.h"

#include "Engine/Core/Strings.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace Engine {
namespace {

constexpr char16_t Replacement = 0xFFFD;

void AppendUtf16(std::u16string& Out, char32_t C)
{
    if (C < 0x10000) {
        Out += char16_t(C);
    } else {
        // Above U+FFFF the remaining 20 bits are split between two surrogates: U+1F600 leaves
        // 0xF600, giving 0xD83D and 0xDE00.
        C -= 0x10000;
        Out += char16_t(0xD800 + (C >> 10));
        Out += char16_t(0xDC00 + (C & 0x3FF));
    }
}

bool IsDigit(char C)
{
    return C >= '0' && C <= '9';
}

bool IsLeadingBlank(char C)
{
    return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f';
}

// Length of the longest prefix of the form [sign] digits [. digits] [e [sign] digits] with at
// least one mantissa digit; 0 when there is none.
size_t DecimalPrefix(std::string_view T, bool bFraction)
{
    size_t I = 0;
    if (I < T.size() && (T[I] == '+' || T[I] == '-')) {
        ++I;
    }
    size_t Digits = 0;
    while (I < T.size() && IsDigit(T[I])) {
        ++I;
        ++Digits;
    }
    if (bFraction && I < T.size() && T[I] == '.') {
        size_t J = I + 1;
        while (J < T.size() && IsDigit(T[J])) {
            ++J;
            ++Digits;
        }
        // Digits counts both sides of the point, so "5." and ".5" are accepted but a lone "." is
        // not.
        if (Digits > 0) {
            I = J;
        }
    }
    if (Digits == 0) {
        return 0;
    }
    if (bFraction && I < T.size() && (T[I] == 'e' || T[I] == 'E')) {
        size_t J = I + 1;
        if (J < T.size() && (T[J] == '+' || T[J] == '-')) {
            ++J;
        }
        if (J < T.size() && IsDigit(T[J])) {
            while (J < T.size() && IsDigit(T[J])) {
                ++J;
            }
            I = J;
        }
    }
    return I;
}

std::string_view SkipLeadingBlanks(std::string_view T)
{
    size_t I = 0;
    while (I < T.size() && IsLeadingBlank(T[I])) {
        ++I;
    }
    return T.substr(I);
}

// strtod in the "C" locale on a validated decimal prefix (overflow gives +-HUGE_VAL).
double ParsePrefix(std::string_view Prefix)
{
    static locale_t CLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // strtod_l needs a terminated string, which a view into a longer text does not provide.
    const std::string Copy(Prefix);
    return strtod_l(Copy.c_str(), nullptr, CLocale);
}

// Digits with an optional sign, saturated to [Min, Max]; Text must be a valid integer prefix.
int64_t SaturatedInteger(std::string_view Text, int64_t Min, int64_t Max)
{
    bool bNegative = false;
    size_t I = 0;
    // Reads the first character unchecked, so callers must reject an empty prefix first, as
    // ParseInt and AtoI do.
    if (Text[I] == '+' || Text[I] == '-') {
        bNegative = Text[I] == '-';
        ++I;
    }
    // Accumulate towards the sign's side so Min is reachable without overflow.
    int64_t Value = 0;
    for (; I < Text.size(); ++I) {
        const int D = Text[I] - '0';
        if (bNegative) {
            // Tests before multiplying, so Value never overflows. With the int32 minimum and Value
            // -214748364, digit 8 has the limit -214748364 and passes, while digit 9 has
            // -214748363 and saturates.
            if (Value < (Min + D) / 10) {
                return Min;
            }
            Value = Value * 10 - D;
        } else {
            if (Value > (Max - D) / 10) {
                return Max;
            }
            Value = Value * 10 + D;
        }
    }
    return Value;
}

std::string ToChars(double Value, std::chars_format Style, int Precision)
{
    char Buffer[512];
    const auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value, Style, Precision);
    // The buffer can be too small for a large value with many decimals; Format then sizes its own
    // result and also uses the "C" locale.
    if (Ec != std::errc()) {
        return Format(Style == std::chars_format::fixed ? "%.*f" : "%.*g", Precision, Value);
    }
    return std::string(Buffer, End);
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view Text)
{
    std::u16string Out;
    // One unit per input byte is enough: a four-byte sequence yields two units, and each
    // replacement consumes at least one byte.
    Out.reserve(Text.size());
    const size_t N = Text.size();
    size_t I = 0;
    while (I < N) {
        // Runs of ASCII, the bulk of scene and settings text, are copied in one go.
        size_t Ascii = I;
        while (Ascii < N && static_cast<unsigned char>(Text[Ascii]) < 0x80) {
            ++Ascii;
        }
        if (Ascii > I) {
            const size_t Old = Out.size();
            Out.resize(Old + (Ascii - I));
            std::copy(Text.begin() + ptrdiff_t(I), Text.begin() + ptrdiff_t(Ascii), Out.begin() + ptrdiff_t(Old));
            I = Ascii;
            continue;
        }
        const unsigned char B0 = static_cast<unsigned char>(Text[I]);
        size_t Len = 0;
        unsigned char Lo = 0x80;
        unsigned char Hi = 0xBF;
        char32_t C = 0;
        // Lo and Hi bound the second byte only; later ones may be anything from 0x80 to 0xBF. Lead
        // bytes 0xC0 and 0xC1 could only start overlong forms, so they fall through to the
        // replacement branch, as do stray continuation bytes and 0xF5 upwards.
        if (B0 >= 0xC2 && B0 <= 0xDF) {
            Len = 2;
            C = B0 & 0x1F;
        } else if (B0 >= 0xE0 && B0 <= 0xEF) {
            Len = 3;
            C = B0 & 0x0F;
            Lo = B0 == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
            Hi = B0 == 0xED ? 0x9F : 0xBF;   // no surrogates
        } else if (B0 >= 0xF0 && B0 <= 0xF4) {
            Len = 4;
            C = B0 & 0x07;
            Lo = B0 == 0xF0 ? 0x90 : 0x80;
            Hi = B0 == 0xF4 ? 0x8F : 0xBF;   // nothing above U+10FFFF
        } else {
            Out += Replacement;
            ++I;
            continue;
        }
        size_t J = 1;
        for (; J < Len && I + J < N; ++J) {
            const unsigned char B = static_cast<unsigned char>(Text[I + J]);
            const unsigned char L = J == 1 ? Lo : 0x80;
            const unsigned char H = J == 1 ? Hi : 0xBF;
            if (B < L || B > H) {
                break;
            }
            C = (C << 6) | (B & 0x3F);
        }
        // The byte that broke the sequence is not consumed. In E2 82 41, J stops at 2, one U+FFFD
        // is written, and 41 is then read as "A".
        if (J < Len) {
            Out += Replacement;   // the valid start of a cut sequence counts as one error
            I += J;
            continue;
        }
        AppendUtf16(Out, C);
        I += Len;
    }
    return Out;
}

std::string TruncateUtf8(std::string Text, size_t MaxBytes)
{
    if (Text.size() <= MaxBytes) {
        return Text;
    }
    size_t End = MaxBytes;
    // Text[End] is the first byte to be dropped, and if it is a continuation byte the cut lies
    // inside a character. Cutting 61 C3 A9 to two bytes steps back from A9 to C3 and keeps only
    // 61.
    while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80) {
        --End;
    }
    Text.resize(End);
    return Text;
}

void AppendUtf8(std::string& Out, char32_t C)
{
    if ((C >= 0xD800 && C <= 0xDFFF) || C > 0x10FFFF) {
        C = Replacement;
    }
    if (C < 0x80) {
        Out += char(C);
    } else if (C < 0x800) {
        Out += char(0xC0 | (C >> 6));
        Out += char(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        // Twelve of the sixteen bits go into two continuation bytes, six in each: U+20AC becomes
        // E2 82 AC.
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

std::string Utf16ToUtf8(std::u16string_view Text)
{
    std::string Out;
    Out.reserve(Text.size());
    for (size_t I = 0; I < Text.size(); ++I) {
        const char16_t U = Text[I];
        if (U >= 0xD800 && U <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] <= 0xDFFF) {
            AppendUtf8(Out, 0x10000 + ((char32_t(U) - 0xD800) << 10) + (char32_t(Text[I + 1]) - 0xDC00));
            ++I;
        } else {
            AppendUtf8(Out, U);   // a lone surrogate turns into U+FFFD there
        }
    }
    return Out;
}

std::string FormatG(double Value, int Precision)
{
    return ToChars(Value, std::chars_format::general, Precision);
}

std::string FormatFixed(double Value, int Decimals)
{
    return ToChars(Value, std::chars_format::fixed, Decimals);
}

std::string FormatRoundTrip(double Value)
{
    // Not the shortest form: 0.1 comes out as 0.10000000000000001.
    return FormatG(Value, 17);
}

std::optional<double> ParseDouble(std::string_view Text)
{
    const std::string_view T = TrimView(Text);
    const size_t Len = DecimalPrefix(T, true);
    if (Len == 0 || Len != T.size()) {
        return std::nullopt;
    }
    const double Value = ParsePrefix(T);
    // Infinity can only come from overflow here, because DecimalPrefix admits no letters but the
    // exponent's; "1e999" therefore fails.
    if (!std::isfinite(Value)) {
        return std::nullopt;
    }
    return Value;
}

std::optional<int64_t> ParseInt(std::string_view Text)
{
    const std::string_view T = TrimView(Text);
    const size_t Len = DecimalPrefix(T, false);
    // A partial match is refused, so "12abc" and "3.0" both fail, where AtoI would return 12 and
    // 3.
    if (Len == 0 || Len != T.size()) {
        return std::nullopt;
    }
    return SaturatedInteger(T, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

double AtoF(std::string_view Text)
{
    const std::string_view T = SkipLeadingBlanks(Text);
    const size_t Len = DecimalPrefix(T, true);
    return Len == 0 ? 0.0 : ParsePrefix(T.substr(0, Len));
}

int32_t AtoI(std::string_view Text)
{
    const std::string_view T = SkipLeadingBlanks(Text);
    const size_t Len = DecimalPrefix(T, false);
    if (Len == 0) {
        return 0;
    }
    // The saturated value already lies in the int32 range, so the cast loses nothing: "4000000000"
    // gives 2147483647.
    return int32_t(SaturatedInteger(T.substr(0, Len), std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max()));
}

} // namespace Engine
