// Engine/Json: a JSON document model, a parser and a writer.
//
// - Values are null, bool, number (a double), string (UTF-8), array or object.
// - Objects keep their members in the order read or set. Keys are looked up without regard to
//   letter case (A to Z folded only); when several keys match, the first one wins.
// - Typed getters treat a value of another type as absent (a "5" string is no number).
// - Parse never throws; it refuses nesting deeper than MaxDepth so a hostile file cannot exhaust
//   the stack, and it leaves its output untouched on failure.
// - Pretty layout: CR LF line ends, one tab per level, "key": value, each member and each array
//   item on its own line, the opening brace of a named object on a line of its own, the opening
//   bracket of a named array on the key's line, empty containers as {} and [], no final line
//   break. Condensed layout: no blanks at all.
// - Numbers are written "%.17g" (integers come out as integers) or, for values made with
//   EJsonNumberFormat::General, "%g"; always in the "C" locale. A number read as an integer
//   literal, or made from an integer type, keeps its exact 64-bit value beside the double and is
//   written digit for digit, so large ids survive a round trip. NaN and infinities are written
//   as null so the text stays valid JSON, and -0 as 0. Strings are escaped as JSON requires (quote,
//   backslash and control characters); bytes that are not valid UTF-8 are written as U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

enum class EJsonType : uint8_t { Null, Boolean, Number, String, Array, Object };

// How a number is written: "%.17g" (exact) or "%g" (six significant digits).
enum class EJsonNumberFormat : uint8_t { Digits17, General };

enum class EJsonLayout : uint8_t { Pretty, Condensed };

class FJsonValue;
struct FJsonField;
using FJsonArray = std::vector<FJsonValue>;

// An object: fields in order, looked up case-insensitively (first match wins).
class FJsonObject {
public:
    // Defined beside FJsonField, which is incomplete here.
    FJsonObject();
    FJsonObject(const FJsonObject& Other);
    FJsonObject(FJsonObject&& Other) noexcept;
    FJsonObject& operator=(const FJsonObject& Other);
    FJsonObject& operator=(FJsonObject&& Other) noexcept;
    ~FJsonObject();

    const FJsonValue* Find(std::string_view Key) const;   // nullptr when absent
    FJsonValue* Find(std::string_view Key);
    bool HasField(std::string_view Key) const;            // present with any type, null included

    // False (Out untouched) when the key is absent or holds another type.
    bool TryGetNumber(std::string_view Key, double& Out) const;
    bool TryGetString(std::string_view Key, std::string& Out) const;
    bool TryGetBool(std::string_view Key, bool& Out) const;
    // nullptr when the key is absent or holds another type.
    const FJsonArray* TryGetArray(std::string_view Key) const;
    FJsonArray* TryGetArray(std::string_view Key);
    const FJsonObject* TryGetObject(std::string_view Key) const;
    FJsonObject* TryGetObject(std::string_view Key);

    // The value, or Default when absent or of another type.
    double GetNumber(std::string_view Key, double Default = 0.0) const;
    std::string GetString(std::string_view Key, std::string_view Default = {}) const;
    bool GetBool(std::string_view Key, bool Default = false) const;

    // Replaces the value of the first matching key in place (its spelling kept), else appends.
    FJsonValue& Set(std::string_view Key, FJsonValue Value);

    const std::vector<FJsonField>& Fields() const;
    std::vector<FJsonField>& Fields();
    bool IsEmpty() const;

    bool operator==(const FJsonObject& Other) const;   // same fields in the same order

private:
    std::vector<FJsonField> Members;
};

// One JSON value. Numbers, strings, arrays and objects convert implicitly.
class FJsonValue {
public:
    FJsonValue() = default;   // null
    FJsonValue(std::nullptr_t) {}
    FJsonValue(bool bValue) : Data(bValue) {}
    template <class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    FJsonValue(T Number) : Data(FNumber{static_cast<double>(Number), EJsonNumberFormat::Digits17})
    {
        if constexpr (std::is_integral_v<T>) {
            if (std::is_signed_v<T> || static_cast<uint64_t>(Number) <= static_cast<uint64_t>(INT64_MAX)) {
                std::get<FNumber>(Data).Integer = static_cast<int64_t>(Number);
                std::get<FNumber>(Data).bInteger = true;
            }
        }
    }
    FJsonValue(std::string Text) : Data(std::move(Text)) {}
    FJsonValue(std::string_view Text) : Data(std::string(Text)) {}
    FJsonValue(const char* Text) : Data(std::string(Text)) {}
    FJsonValue(FJsonArray Array) : Data(std::move(Array)) {}
    FJsonValue(FJsonObject Object) : Data(std::move(Object)) {}

    // A number written in the given format.
    static FJsonValue Number(double Value, EJsonNumberFormat Format);

    EJsonType Type() const { return static_cast<EJsonType>(Data.index()); }
    bool IsNull() const { return Type() == EJsonType::Null; }
    EJsonNumberFormat NumberFormat() const;   // Digits17 for non-numbers

    // False (Out untouched) when the value has another type.
    bool TryGetNumber(double& Out) const;
    bool TryGetString(std::string& Out) const;
    bool TryGetBool(bool& Out) const;
    // The exact integer of a number read as an integer literal (no fraction, no exponent) or made
    // from an integer type; false for every other value and for integers beyond the int64 range.
    bool TryGetInt64(int64_t& Out) const;
    // nullptr when the value has another type.
    const FJsonArray* TryGetArray() const { return std::get_if<FJsonArray>(&Data); }
    FJsonArray* TryGetArray() { return std::get_if<FJsonArray>(&Data); }
    const FJsonObject* TryGetObject() const { return std::get_if<FJsonObject>(&Data); }
    FJsonObject* TryGetObject() { return std::get_if<FJsonObject>(&Data); }

    // The value, or Default (an empty text for AsString) when it has another type.
    double AsNumber(double Default = 0.0) const;
    const std::string& AsString() const;
    bool AsBool(bool Default = false) const;

    // Same type and content; numbers compare by value, whatever their format.
    bool operator==(const FJsonValue& Other) const;

private:
    struct FNumber {
        double Value;
        EJsonNumberFormat Format;
        bool bInteger = false;   // Integer holds the exact value
        int64_t Integer = 0;
    };
    // Alternative order follows EJsonType.
    std::variant<std::monostate, bool, FNumber, std::string, FJsonArray, FJsonObject> Data;
};

struct FJsonField {
    std::string Key;
    FJsonValue Value;
};

inline FJsonObject::FJsonObject() = default;
inline FJsonObject::FJsonObject(const FJsonObject& Other) = default;
inline FJsonObject::FJsonObject(FJsonObject&& Other) noexcept = default;
inline FJsonObject& FJsonObject::operator=(const FJsonObject& Other) = default;
inline FJsonObject& FJsonObject::operator=(FJsonObject&& Other) noexcept = default;
inline FJsonObject::~FJsonObject() = default;
inline const std::vector<FJsonField>& FJsonObject::Fields() const { return Members; }
inline std::vector<FJsonField>& FJsonObject::Fields() { return Members; }
inline bool FJsonObject::IsEmpty() const { return Members.empty(); }

namespace Engine::Json {

// Deepest nesting of arrays and objects Parse accepts (the root container is level 1).
inline constexpr int MaxDepth = 512;

// Parses a whole text (blanks around the value allowed, nothing else after it). On failure
// returns false with a message like "line 2, column 7: ..." and leaves Out untouched.
bool Parse(std::string_view Text, FJsonValue& Out, std::string& Error);

// As Parse, and the root must be an object.
bool ParseObject(std::string_view Text, FJsonObject& Out, std::string& Error);

// The text of a value in the pretty or the condensed layout.
std::string Write(const FJsonValue& Value, EJsonLayout Layout = EJsonLayout::Pretty);
std::string Write(const FJsonObject& Object, EJsonLayout Layout = EJsonLayout::Pretty);

} // namespace Engine::Json
