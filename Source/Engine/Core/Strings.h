// Engine/Core/Strings: text helpers. Text is UTF-8 in std::string everywhere.
//
// Case-insensitive comparison folds only the letters A to Z; every other byte compares as is.
// One set of helpers serves every case-insensitive map, set and sort.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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

// Leading and trailing blanks (space, tab, CR, LF, VT, FF) removed.
std::string_view TrimView(std::string_view Text);
std::string Trim(std::string_view Text);

// The text without one pair of double quotes around it (unchanged when it has none).
std::string WithoutSurroundingQuotes(std::string_view Text);

// printf-style formatting in the "C" locale, whatever the process locale is.
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* Fmt, va_list Args);

} // namespace Engine
