/*
 * Implements the ASCII case-folding, trimming and printf-style helpers. Comparison, search and
 * hashing all go through FoldCase, which keeps the ordered and hashed containers built on them in
 * agreement about which keys are equal. Formatting goes through VFormat, which switches the
 * calling thread's locale for the duration of the call.
 */
#include "Engine/Core/Strings.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace Engine {

std::string ToLowerAscii(std::string_view Text)
{
    std::string Out(Text);
    for (char& C : Out) {
        C = FoldCase(C);
    }
    return Out;
}

std::string ToUpperAscii(std::string_view Text)
{
    std::string Out(Text);
    for (char& C : Out) {
        if (C >= 'a' && C <= 'z') {
            C = char(C - 'a' + 'A');
        }
    }
    return Out;
}

int CompareIgnoreCase(std::string_view A, std::string_view B)
{
    const size_t N = A.size() < B.size() ? A.size() : B.size();
    for (size_t I = 0; I < N; ++I) {
        // Compared as unsigned bytes, so bytes from 0x80 up sort after ASCII even where char is
        // signed.
        const unsigned char CA = static_cast<unsigned char>(FoldCase(A[I]));
        const unsigned char CB = static_cast<unsigned char>(FoldCase(B[I]));
        if (CA != CB) {
            return CA < CB ? -1 : 1;
        }
    }
    // The common part is equal, so the shorter text sorts first: "abc" comes before "ABCD".
    if (A.size() == B.size()) {
        return 0;
    }
    return A.size() < B.size() ? -1 : 1;
}

bool EqualsIgnoreCase(std::string_view A, std::string_view B)
{
    return A.size() == B.size() && CompareIgnoreCase(A, B) == 0;
}

bool StartsWithIgnoreCase(std::string_view Text, std::string_view Prefix)
{
    return Text.size() >= Prefix.size() && EqualsIgnoreCase(Text.substr(0, Prefix.size()), Prefix);
}

bool EndsWithIgnoreCase(std::string_view Text, std::string_view Suffix)
{
    return Text.size() >= Suffix.size() && EqualsIgnoreCase(Text.substr(Text.size() - Suffix.size()), Suffix);
}

size_t FindIgnoreCase(std::string_view Text, std::string_view Needle, size_t From)
{
    if (Needle.size() > Text.size()) {
        return std::string_view::npos;
    }
    // The sum is compared, not a difference of sizes, so a From beyond the end finds nothing. An
    // empty needle matches at From itself when From is at most the text's size.
    for (size_t I = From; I + Needle.size() <= Text.size(); ++I) {
        if (EqualsIgnoreCase(Text.substr(I, Needle.size()), Needle)) {
            return I;
        }
    }
    return std::string_view::npos;
}

size_t FCaseInsensitiveHash::operator()(std::string_view Text) const
{
    // FNV-1a over the folded bytes.
    size_t H = 1469598103934665603ull;
    for (char C : Text) {
        // Folding before mixing gives "Name" and "NAME" one hash, as the hashed containers require
        // of keys that FCaseInsensitiveEqual calls equal.
        H ^= static_cast<unsigned char>(FoldCase(C));
        H *= 1099511628211ull;
    }
    return H;
}

namespace {
bool IsBlank(char C)
{
    return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\v' || C == '\f';
}
} // namespace

std::string_view TrimView(std::string_view Text)
{
    size_t B = 0;
    size_t E = Text.size();
    while (B < E && IsBlank(Text[B])) {
        ++B;
    }
    while (E > B && IsBlank(Text[E - 1])) {
        --E;
    }
    // The result points into the caller's text and is valid only as long as that text is.
    return Text.substr(B, E - B);
}

std::string Trim(std::string_view Text)
{
    return std::string(TrimView(Text));
}

std::string WithoutSurroundingQuotes(std::string_view Text)
{
    // The size test stops a lone quote from serving as both the opening and the closing one.
    if (Text.size() >= 2 && Text.front() == '"' && Text.back() == '"') {
        Text = Text.substr(1, Text.size() - 2);
    }
    return std::string(Text);
}

std::string VFormat(const char* Fmt, va_list Args)
{
    static locale_t CLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t Previous = uselocale(CLocale);
    va_list Copy;
    // vsnprintf uses up the list it reads, so the first pass works on a copy and leaves Args for a
    // second.
    va_copy(Copy, Args);
    char Small[512];
    const int N = std::vsnprintf(Small, sizeof(Small), Fmt, Copy);
    va_end(Copy);
    std::string Out;
    if (N < 0) {
        Out.clear();
    } else if (size_t(N) < sizeof(Small)) {
        Out.assign(Small, size_t(N));
    } else {
        // N excludes the terminator. A result of 512 characters did not fit in Small, so 513 bytes
        // are reserved for the second pass and the last one is cut off afterwards.
        Out.resize(size_t(N) + 1);
        std::vsnprintf(Out.data(), Out.size(), Fmt, Args);
        Out.resize(size_t(N));
    }
    // uselocale affects only the calling thread, and its earlier locale must be back before
    // returning.
    uselocale(Previous);
    return Out;
}

std::string Format(const char* Fmt, ...)
{
    va_list Args;
    va_start(Args, Fmt);
    std::string Out = VFormat(Fmt, Args);
    va_end(Args);
    return Out;
}

} // namespace Engine
