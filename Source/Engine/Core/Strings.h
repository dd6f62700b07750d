// Engine/Core/Strings: text helpers. Text is UTF-8 in std::string everywhere.
//
// Case-insensitive comparison folds only the letters A to Z; every other byte compares as is.
// One set of helpers serves every case-insensitive map, set and sort.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Engine {

// 'A'..'Z' to 'a'..'z'; every other byte unchanged.
constexpr char FoldCase(char C) { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; }

std::string ToLowerAscii(std::string_view Text);   // folds A..Z only
std::string ToUpperAscii(std::string_view Text);   // a..z to A..Z only
int CompareIgnoreCase(std::string_view A, std::string_view B);   // <0, 0, >0
bool EqualsIgnoreCase(std::string_view A, std::string_view B);
bool StartsWithIgnoreCase(std::string_view Text, std::string_view Prefix);
bool EndsWithIgnoreCase(std::string_view Text, std::string_view Suffix);
size_t FindIgnoreCase(std::string_view Text, std::string_view Needle, size_t From = 0);  // npos when absent

struct FCaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view A, std::string_view B) const { return CompareIgnoreCase(A, B) < 0; }
};
struct FCaseInsensitiveEqual {
    using is_transparent = void;
    bool operator()(std::string_view A, std::string_view B) const { return EqualsIgnoreCase(A, B); }
};
struct FCaseInsensitiveHash {
    using is_transparent = void;
    size_t operator()(std::string_view Text) const;
};

template <class V> using TCaseMap = std::map<std::string, V, FCaseInsensitiveLess>;
using FCaseSet = std::set<std::string, FCaseInsensitiveLess>;
template <class V>
using TCaseHashMap = std::unordered_map<std::string, V, FCaseInsensitiveHash, FCaseInsensitiveEqual>;
using FCaseHashSet = std::unordered_set<std::string, FCaseInsensitiveHash, FCaseInsensitiveEqual>;

// A fixed list of names looked up ignoring case, for the hottest lookups (parameter ids on every
// OSC message): the name is folded a word at a time into a key that one probe of a flat table
// mostly finds, with no string built. The names must outlive the index; names longer than
// MaxKeyBytes are found by a scan.
class FCaseNameIndex {
public:
    static constexpr size_t MaxKeyBytes = 16;

    FCaseNameIndex() = default;
    explicit FCaseNameIndex(std::span<const std::string_view> Names);   // the first of equal names wins
    int32_t Find(std::string_view Name) const;                          // its position in Names, or -1

private:
    struct FKey {
        uint64_t Words[MaxKeyBytes / 8] = {};
        uint64_t Size = 0;
        bool operator==(const FKey&) const = default;
    };
    struct FSlot {
        FKey Key;
        int32_t Index = -1;   // -1: empty
    };
    static FKey MakeKey(std::string_view Name);   // Name no longer than MaxKeyBytes
    static size_t HashKey(const FKey& Key);
    int32_t FindLong(std::string_view Name) const;

    std::vector<FSlot> Slots = std::vector<FSlot>(4);   // a power of two, at least twice the short names
    std::vector<std::pair<std::string_view, int32_t>> LongNames;
};

// Leading and trailing blanks (space, tab, CR, LF, VT, FF) removed.
std::string_view TrimView(std::string_view Text);
std::string Trim(std::string_view Text);

// The text without one pair of double quotes around it (unchanged when it has none).
std::string WithoutSurroundingQuotes(std::string_view Text);

// printf-style formatting in the "C" locale, whatever the process locale is.
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* Fmt, va_list Args);

// ---- Inline parts: the hottest lookups take these without a call.

namespace CaseFoldDetail {

// Each byte of W folded as FoldCase folds it.
[[gnu::always_inline]] inline uint64_t FoldWord(uint64_t W)
{
    constexpr uint64_t Ones = 0x0101010101010101ull;
    constexpr uint64_t High = 0x8080808080808080ull;
    const uint64_t Low7 = W & ~High;                       // no sum below carries into the next byte
    const uint64_t AtLeastA = Low7 + (0x80 - 'A') * Ones;  // high bit set where the byte is >= 'A'
    const uint64_t AboveZ = Low7 + (0x80 - 'Z' - 1) * Ones;// ... where it is > 'Z'
    const uint64_t Upper = AtLeastA & ~AboveZ & ~W & High; // 'A'..'Z' (and not a byte above 127)
    return W | (Upper >> 2);                               // 0x80 >> 2 is the case bit 0x20
}

[[gnu::always_inline]] inline uint64_t LoadWord(const char* P)
{
    uint64_t W;
    __builtin_memcpy(&W, P, 8);
    return W;
}

// A word made of the N bytes at P (N at most 8), the same for the same bytes and different for
// different ones of one length; every byte of it is one of them, so FoldWord folds it as it
// folds them. Two overlapping loads instead of a loop or a variable-length copy.
[[gnu::always_inline]] inline uint64_t LoadShort(const char* P, size_t N)
{
    if (N >= 4) {
        uint32_t Lo, Hi;
        __builtin_memcpy(&Lo, P, 4);
        __builtin_memcpy(&Hi, P + N - 4, 4);
        return uint64_t(Lo) | (uint64_t(Hi) << 32);
    }
    if (N == 0) {
        return 0;
    }
    const auto Byte = [&](size_t I) { return uint64_t(static_cast<unsigned char>(P[I])); };
    return Byte(0) | (Byte(N / 2) << 8) | (Byte(N - 1) << 16);
}

} // namespace CaseFoldDetail

[[gnu::always_inline]] inline FCaseNameIndex::FKey FCaseNameIndex::MakeKey(std::string_view Name)
{
    using namespace CaseFoldDetail;
    static_assert(MaxKeyBytes == 16, "a key is two words");
    FKey Key;
    const char* P = Name.data();
    const size_t N = Name.size();
    Key.Size = N;
    if (N <= 8) {
        Key.Words[0] = FoldWord(LoadShort(P, N));
    } else {
        Key.Words[0] = FoldWord(LoadWord(P));
        Key.Words[1] = FoldWord(LoadShort(P + 8, N - 8));
    }
    return Key;
}

[[gnu::always_inline]] inline size_t FCaseNameIndex::HashKey(const FKey& Key)
{
    uint64_t H = (Key.Words[0] ^ Key.Size) * 0x9E3779B97F4A7C15ull;
    H = (H ^ Key.Words[1]) * 0xFF51AFD7ED558CCDull;
    return size_t(H ^ (H >> 32));
}

[[gnu::always_inline]] inline int32_t FCaseNameIndex::Find(std::string_view Name) const
{
    if (Name.size() > MaxKeyBytes) {
        return FindLong(Name);
    }
    const FKey Key = MakeKey(Name);
    const size_t Mask = Slots.size() - 1;
    for (size_t At = HashKey(Key) & Mask; Slots[At].Index >= 0; At = (At + 1) & Mask) {
        if (Slots[At].Key == Key) {
            return Slots[At].Index;
        }
    }
    return -1;
}

} // namespace Engine
