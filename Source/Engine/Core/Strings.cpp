/*
 * Text helpers that ignore letter case, trim, unquote and format, with a hash and a name index
 * built on the same case folding. Comparisons run eight bytes at a time on folded words and finish
 * the remainder separately, so equality, prefix, suffix and search tests share one core. The hash
 * folds its input the same way, since texts that compare equal must also hash equal. The formatter
 * switches the calling thread's locale while it works and puts the old one back before returning.
 */
#include "Engine/Core/Strings.h"

#include <clocale>
#include <cstdint>
#include <cstring>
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

namespace {

using namespace CaseFoldDetail;

// The length of the common prefix of A and B, folded, rounded down to whole words.
size_t EqualFoldedWords(const char* A, const char* B, size_t N)
{
    size_t I = 0;
    for (; I + 8 <= N; I += 8) {
        const uint64_t WA = LoadWord(A + I), WB = LoadWord(B + I);
        // Comparing the raw words first spares the folding when they are already identical.
        if (WA != WB && FoldWord(WA) != FoldWord(WB)) {
            break;
        }
    }
    return I;
}

} // namespace

int CompareIgnoreCase(std::string_view A, std::string_view B)
{
    const size_t N = A.size() < B.size() ? A.size() : B.size();
    // The word pass only says that some byte in the word differs, so the byte loop restarts at
    // that word to find the first one and order by it.
    for (size_t I = EqualFoldedWords(A.data(), B.data(), N); I < N; ++I) {
        // Unsigned, so that bytes from 0x80 up sort after ASCII whether or not char is signed.
        const unsigned char CA = static_cast<unsigned char>(FoldCase(A[I]));
        const unsigned char CB = static_cast<unsigned char>(FoldCase(B[I]));
        if (CA != CB) {
            return CA < CB ? -1 : 1;
        }
    }
    if (A.size() == B.size()) {
        return 0;
    }
    return A.size() < B.size() ? -1 : 1;
}

bool EqualsIgnoreCase(std::string_view A, std::string_view B)
{
    const size_t N = A.size();
    if (N != B.size()) {
        return false;
    }
    const size_t Words = EqualFoldedWords(A.data(), B.data(), N);
    // With N = 20, a full match gives Words = 16 and leaves 4 bytes to check below; a difference
    // in the second word gives 8, and 8 + 8 <= 20 ends here.
    if (Words + 8 <= N) {
        return false;   // a word differs
    }
    return FoldWord(LoadShort(A.data() + Words, N - Words)) == FoldWord(LoadShort(B.data() + Words, N - Words));
}

bool StartsWithIgnoreCase(std::string_view Text, std::string_view Prefix)
{
    return Text.size() >= Prefix.size() && EqualsIgnoreCase(Text.substr(0, Prefix.size()), Prefix);
}

bool EndsWithIgnoreCase(std::string_view Text, std::string_view Suffix)
{
    // The size test must come first: the subtraction would wrap around for a suffix longer than
    // the text.
    return Text.size() >= Suffix.size() && EqualsIgnoreCase(Text.substr(Text.size() - Suffix.size()), Suffix);
}

size_t FindIgnoreCase(std::string_view Text, std::string_view Needle, size_t From)
{
    if (Needle.size() > Text.size()) {
        return std::string_view::npos;
    }
    if (Needle.empty()) {
        return From <= Text.size() ? From : std::string_view::npos;
    }
    // A candidate's first byte matches, then its first word (up to eight bytes), then the rest.
    const char First = FoldCase(Needle[0]);
    const size_t HeadSize = Needle.size() < 8 ? Needle.size() : 8;
    const uint64_t Head = FoldWord(LoadShort(Needle.data(), HeadSize));
    for (size_t I = From; I + Needle.size() <= Text.size(); ++I) {
        // An 11-byte needle has its first 8 bytes checked by Head and the other 3 by
        // EqualsIgnoreCase; up to 8 bytes, Head settles it alone.
        if (FoldCase(Text[I]) == First && FoldWord(LoadShort(Text.data() + I, HeadSize)) == Head &&
            (HeadSize == Needle.size() ||
             EqualsIgnoreCase(Text.substr(I + HeadSize, Needle.size() - HeadSize), Needle.substr(HeadSize)))) {
            return I;
        }
    }
    return std::string_view::npos;
}

size_t FCaseInsensitiveHash::operator()(std::string_view Text) const
{
    // A word at a time over the folded bytes, then a final mix so every bit reaches the low ones
    // that pick the bucket.
    uint64_t H = 0x9E3779B97F4A7C15ull ^ Text.size();
    size_t I = 0;
    for (; I + 8 <= Text.size(); I += 8) {
        H = (H ^ FoldWord(LoadWord(Text.data() + I))) * 0xFF51AFD7ED558CCDull;
        H ^= H >> 32;
    }
    H = (H ^ FoldWord(LoadShort(Text.data() + I, Text.size() - I))) * 0xFF51AFD7ED558CCDull;
    H ^= H >> 29;
    H *= 0xBF58476D1CE4E5B9ull;
    H ^= H >> 32;
    return size_t(H);
}

FCaseNameIndex::FCaseNameIndex(std::span<const std::string_view> Names)
{
    // A power of two, so that a mask can replace the modulo, and at least twice the names, so that
    // probing always meets a free slot: 5 names give 16 slots.
    size_t Count = 4;
    while (Count < 2 * Names.size()) {
        Count *= 2;
    }
    Slots.assign(Count, FSlot{});
    for (size_t I = 0; I < Names.size(); ++I) {
        // Of names that differ only in case, the first keeps its index. Slots must already be
        // allocated for this lookup.
        if (Find(Names[I]) >= 0) {
            continue;
        }
        if (Names[I].size() > MaxKeyBytes) {
            LongNames.emplace_back(Names[I], int32_t(I));
            continue;
        }
        const FKey Key = MakeKey(Names[I]);
        size_t At = HashKey(Key) & (Slots.size() - 1);
        // Linear probing, wrapping from the last slot to the first.
        while (Slots[At].Index >= 0) {
            At = (At + 1) & (Slots.size() - 1);
        }
        Slots[At] = {Key, int32_t(I)};
    }
}

int32_t FCaseNameIndex::FindLong(std::string_view Name) const
{
    for (const auto& [Long, Index] : LongNames) {
        if (EqualsIgnoreCase(Long, Name)) {
            return Index;
        }
    }
    return -1;
}

namespace {
bool IsBlank(char C)
{
    return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\v' || C == '\f';
}
} // namespace

// The result views the caller's characters and is empty when all are blank.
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
    return Text.substr(B, E - B);
}

std::string Trim(std::string_view Text)
{
    return std::string(TrimView(Text));
}

std::string WithoutSurroundingQuotes(std::string_view Text)
{
    // The size check keeps a lone quote from counting as both ends; just one pair is removed.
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
    // The first vsnprintf uses up its argument list, so it gets a copy and Args stays fresh for a
    // second pass.
    va_copy(Copy, Args);
    char Small[512];
    const int N = std::vsnprintf(Small, sizeof(Small), Fmt, Copy);
    va_end(Copy);
    std::string Out;
    if (N < 0) {
        // A formatting error yields an empty string.
        Out.clear();
    } else if (size_t(N) < sizeof(Small)) {
        Out.assign(Small, size_t(N));
    } else {
        // N excludes the terminator: 511 characters still fit Small, while 512 need this buffer of
        // 513, cut back to 512 afterwards.
        Out.resize(size_t(N) + 1);
        std::vsnprintf(Out.data(), Out.size(), Fmt, Args);
        Out.resize(size_t(N));
    }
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
