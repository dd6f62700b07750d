// Engine/Core/Text: Unicode conversion and number text.
//
// Numbers are written and read the same way whatever the process locale is: "." is the decimal
// point and there are no digit groups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

// UTF-8 to UTF-16. Every ill-formed part (a stray byte, a cut or overlong sequence, an encoded
// surrogate, a value above U+10FFFF) becomes one U+FFFD per maximal invalid subpart.
std::u16string Utf8ToUtf16(std::string_view Text);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);

// Appends the UTF-8 form of one code point (surrogates and values above U+10FFFF give U+FFFD).
void AppendUtf8(std::string& Out, char32_t CodePoint);

// Text cut to at most MaxBytes, back to the start of a UTF-8 sequence the cut would split.
std::string TruncateUtf8(std::string Text, size_t MaxBytes);

// printf's "%g" with the given precision (default 6), e.g. 0.1 -> "0.1", 1e20 -> "1e+20".
std::string FormatG(double Value, int Precision = 6);
// printf's "%.Nf", e.g. FormatFixed(2.5, 3) -> "2.500".
std::string FormatFixed(double Value, int Decimals);
// "%.17g": enough digits that parsing gives back the same double.
std::string FormatRoundTrip(double Value);

// Strict: the whole text (blanks around it allowed) is one decimal number with optional sign,
// fraction and exponent. No hex, inf or nan; out of the double range is a failure.
std::optional<double> ParseDouble(std::string_view Text);

// Strict integer: optional sign and decimal digits only (blanks around allowed); a value beyond
// the int64 range saturates to its limit.
std::optional<int64_t> ParseInt(std::string_view Text);

// Lenient like atof: leading blanks, sign, digits, optional fraction and exponent; reading stops
// at the first byte that does not fit; no digits give 0. Overflow gives +-infinity like atof.
double AtoF(std::string_view Text);

// Lenient like atoi: leading blanks, sign, digits; no digits give 0; saturates to the int32 range.
int32_t AtoI(std::string_view Text);

} // namespace Engine
