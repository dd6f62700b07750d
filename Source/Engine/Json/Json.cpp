/*
 * Implements an ordered JSON tree together with its text reader and writer. Reading runs one way:
 * ParseValue rejects NUL bytes, lets FDomBuilder grow a tree from parser events, and moves the
 * finished root to the caller only on success. Writing walks the tree recursively and appends to
 * one string, with the nesting level passed down for indentation. The typed lookups on objects go
 * through Find and then the getters of the value found, so an absent key and a wrong type look the
 * same to callers. Parser and writer keep their state in objects local to one call.
 */
#include "Engine/Json/Json.h"

#include "Engine/Core/Strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

// ---------------------------------------------------------------------------------------------
// Document model

const FJsonValue* FJsonObject::Find(std::string_view Key) const
{
    // A linear scan in member order that stops at the first hit: with "Name": 1 followed by
    // "name": 2, looking up "NAME" gives 1. The later duplicate stays in Fields() and is still
    // written out.
    for (const FJsonField& Field : Members) {
        if (Engine::EqualsIgnoreCase(Field.Key, Key)) {
            return &Field.Value;
        }
    }
    return nullptr;
}

FJsonValue* FJsonObject::Find(std::string_view Key)
{
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting const away is allowed because this object is itself not const.
    return const_cast<FJsonValue*>(std::as_const(*this).Find(Key));
}

bool FJsonObject::HasField(std::string_view Key) const
{
    return Find(Key) != nullptr;
}

bool FJsonObject::TryGetNumber(std::string_view Key, double& Out) const
{
    const FJsonValue* Value = Find(Key);
    return Value && Value->TryGetNumber(Out);
}

bool FJsonObject::TryGetString(std::string_view Key, std::string& Out) const
{
    const FJsonValue* Value = Find(Key);
    return Value && Value->TryGetString(Out);
}

bool FJsonObject::TryGetBool(std::string_view Key, bool& Out) const
{
    const FJsonValue* Value = Find(Key);
    return Value && Value->TryGetBool(Out);
}

const FJsonArray* FJsonObject::TryGetArray(std::string_view Key) const
{
    const FJsonValue* Value = Find(Key);
    return Value ? Value->TryGetArray() : nullptr;
}

FJsonArray* FJsonObject::TryGetArray(std::string_view Key)
{
    FJsonValue* Value = Find(Key);
    return Value ? Value->TryGetArray() : nullptr;
}

const FJsonObject* FJsonObject::TryGetObject(std::string_view Key) const
{
    const FJsonValue* Value = Find(Key);
    return Value ? Value->TryGetObject() : nullptr;
}

FJsonObject* FJsonObject::TryGetObject(std::string_view Key)
{
    FJsonValue* Value = Find(Key);
    return Value ? Value->TryGetObject() : nullptr;
}

double FJsonObject::GetNumber(std::string_view Key, double Default) const
{
    // The by-value parameter doubles as the output: TryGetNumber leaves it alone on failure, so
    // what comes back is either the member's value or the caller's default.
    TryGetNumber(Key, Default);
    return Default;
}

std::string FJsonObject::GetString(std::string_view Key, std::string_view Default) const
{
    const FJsonValue* Value = Find(Key);
    // The type is checked here because AsString gives an empty text for other types, which would
    // hide Default. A member that really holds "" still returns "".
    if (Value && Value->Type() == EJsonType::String) {
        return Value->AsString();
    }
    return std::string(Default);
}

bool FJsonObject::GetBool(std::string_view Key, bool Default) const
{
    TryGetBool(Key, Default);
    return Default;
}

// The returned reference points into Members, so a later Set that appends may reallocate the
// vector and leave it dangling.
FJsonValue& FJsonObject::Set(std::string_view Key, FJsonValue Value)
{
    // Only the first match is replaced; further members whose keys match as well keep their old
    // values.
    if (FJsonValue* Existing = Find(Key)) {
        *Existing = std::move(Value);
        return *Existing;
    }
    Members.push_back(FJsonField{std::string(Key), std::move(Value)});
    return Members.back().Value;
}

bool FJsonObject::operator==(const FJsonObject& Other) const
{
    if (Members.size() != Other.Members.size()) {
        return false;
    }
    for (size_t I = 0; I < Members.size(); ++I) {
        // Keys are compared exactly here, unlike in Find: {"A":1} and {"a":1} differ although both
        // answer a lookup of "a". Position counts too, so the same members in another order are
        // unequal.
        if (Members[I].Key != Other.Members[I].Key || !(Members[I].Value == Other.Members[I].Value)) {
            return false;
        }
    }
    return true;
}

FJsonValue FJsonValue::Number(double Value, EJsonNumberFormat Format)
{
    FJsonValue Result;
    // bInteger stays false even for a whole value, so the writer takes the floating-point path and
    // Format applies. Number(1234567, General) is written as 1.23457e+06, while a value made from
    // the int 1234567 keeps its digits.
    Result.Data = FNumber{Value, Format};
    return Result;
}

EJsonNumberFormat FJsonValue::NumberFormat() const
{
    const FNumber* N = std::get_if<FNumber>(&Data);
    return N ? N->Format : EJsonNumberFormat::Digits17;
}

bool FJsonValue::TryGetNumber(double& Out) const
{
    const FNumber* N = std::get_if<FNumber>(&Data);
    if (!N) {
        return false;
    }
    Out = N->Value;
    return true;
}

bool FJsonValue::TryGetInt64(int64_t& Out) const
{
    const FNumber* N = std::get_if<FNumber>(&Data);
    // A number made from a double is refused even when it is whole: 5.0 fails here, the integer 5
    // succeeds.
    if (!N || !N->bInteger) {
        return false;
    }
    Out = N->Integer;
    return true;
}

bool FJsonValue::TryGetString(std::string& Out) const
{
    const std::string* S = std::get_if<std::string>(&Data);
    if (!S) {
        return false;
    }
    Out = *S;
    return true;
}

bool FJsonValue::TryGetBool(bool& Out) const
{
    const bool* B = std::get_if<bool>(&Data);
    if (!B) {
        return false;
    }
    Out = *B;
    return true;
}

double FJsonValue::AsNumber(double Default) const
{
    TryGetNumber(Default);
    return Default;
}

const std::string& FJsonValue::AsString() const
{
    // A static string gives the reference something to point at after the call when the value is
    // not a string.
    static const std::string Empty;
    const std::string* S = std::get_if<std::string>(&Data);
    return S ? *S : Empty;
}

bool FJsonValue::AsBool(bool Default) const
{
    TryGetBool(Default);
    return Default;
}

bool FJsonValue::operator==(const FJsonValue& Other) const
{
    // Once the alternatives are known to match, the std::get calls below cannot throw.
    if (Data.index() != Other.Data.index()) {
        return false;
    }
    if (const FNumber* N = std::get_if<FNumber>(&Data)) {
        // Only the doubles are compared, so the integer 1 equals 1.0. A NaN equals nothing, which
        // makes a tree holding one unequal to its own copy.
        return N->Value == std::get<FNumber>(Other.Data).Value;
    }
    if (const FJsonArray* A = std::get_if<FJsonArray>(&Data)) {
        const FJsonArray& B = std::get<FJsonArray>(Other.Data);
        if (A->size() != B.size()) {
            return false;
        }
        for (size_t I = 0; I < A->size(); ++I) {
            if (!((*A)[I] == B[I])) {
                return false;
            }
        }
        return true;
    }
    if (const FJsonObject* O = std::get_if<FJsonObject>(&Data)) {
        return *O == std::get<FJsonObject>(Other.Data);
    }
    if (const bool* B = std::get_if<bool>(&Data)) {
        return *B == std::get<bool>(Other.Data);
    }
    if (const std::string* S = std::get_if<std::string>(&Data)) {
        return *S == std::get<std::string>(Other.Data);
    }
    return true;   // both null
}

// ---------------------------------------------------------------------------------------------
// Parser: nlohmann's SAX events build our document directly (no second tree to convert), and
// the handler stops the parse once containers nest deeper than MaxDepth.

namespace {

// Receives the parser's events. The lower-case method names and the type aliases are the ones
// nlohmann's SAX interface requires, and a handler that returns false ends the parse. One builder
// serves one parse.
class FDomBuilder {
public:
    using number_integer_t = int64_t;
    using number_unsigned_t = uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = nlohmann::json::binary_t;

    FJsonValue Root;
    std::string Error;

    bool null() { return Add(FJsonValue()); }
    bool boolean(bool bValue) { return Add(FJsonValue(bValue)); }
    bool number_integer(int64_t Value) { return Add(FJsonValue(Value)); }
    // Literals without a minus sign arrive here. Up to INT64_MAX they keep their exact integer;
    // 9223372036854775808 is one too large, so only its double is kept and it is written as
    // 9.2233720368547758e+18.
    bool number_unsigned(uint64_t Value) { return Add(FJsonValue(Value)); }
    // Literals with a fraction or exponent arrive here, so 1.0 and 1e3 do not count as integers
    // for TryGetInt64.
    bool number_float(double Value, const std::string&) { return Add(FJsonValue(Value)); }
    bool string(std::string& Value) { return Add(FJsonValue(std::move(Value))); }
    bool binary(binary_t&) { return false; }   // never produced by the text parser

    bool start_object(std::size_t) { return Open(FJsonValue(FJsonObject())); }
    bool start_array(std::size_t) { return Open(FJsonValue(FJsonArray())); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(std::string& Key)
    {
        PendingKey = std::move(Key);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& Ex)
    {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> "line 1, ..."
        std::string_view Text = Ex.what();
        const size_t Bracket = Text.find("] ");
        if (Bracket != std::string_view::npos) {
            Text.remove_prefix(Bracket + 2);
        }
        constexpr std::string_view Lead = "parse error at ";
        // Not each message has this lead: a number too large for a double is reported as an
        // out-of-range error and loses only its bracketed part.
        if (Text.substr(0, Lead.size()) == Lead) {
            Text.remove_prefix(Lead.size());
        }
        // Text points into the exception's own message, so it has to be copied before this handler
        // returns.
        Error = std::string(Text);
        return false;
    }

private:
    // Open containers, innermost last. A parent gains no element while a child is open, so
    // these pointers stay valid.
    std::vector<FJsonValue*> Stack;
    // Name of the member whose value comes next. Add uses it up before a nested container opens,
    // so one string is enough at any depth.
    std::string PendingKey;
    bool bHaveRoot = false;

    // Puts a value where the parse currently stands: the root, the end of the innermost array, or
    // a new member of the innermost object. The returned pointer is not null, so the value events
    // turn it into true, while Open keeps it as the new parent.
    FJsonValue* Add(FJsonValue&& Value)
    {
        if (Stack.empty()) {
            Root = std::move(Value);
            bHaveRoot = true;
            return &Root;
        }
        FJsonValue& Parent = *Stack.back();
        // Open alone pushes onto the stack, so the parent is an array or an object, and when this
        // test fails TryGetObject below cannot give null.
        if (FJsonArray* Array = Parent.TryGetArray()) {
            Array->push_back(std::move(Value));
            return &Array->back();
        }
        // Keys are kept as written, duplicates included; lookups take the first.
        std::vector<FJsonField>& Members = Parent.TryGetObject()->Fields();
        Members.push_back(FJsonField{std::move(PendingKey), std::move(Value)});
        return &Members.back().Value;
    }

    bool Open(FJsonValue&& Container)
    {
        // The root container opens with the stack at size 0 and the 512th level at size 511; a
        // 513th finds 512 entries and is refused. Scalars do not count as a level.
        if (Stack.size() >= static_cast<size_t>(Engine::Json::MaxDepth)) {
            Error = Engine::Format("nesting deeper than %d levels", Engine::Json::MaxDepth);
            return false;
        }
        // The empty container is placed in its parent first and then filled in place through the
        // pointer, so closing it needs no further move.
        Stack.push_back(Add(std::move(Container)));
        return true;
    }

    bool Close()
    {
        // The parser reports an end only for a container it has started, so the stack is not empty
        // here.
        Stack.pop_back();
        return true;
    }
};

bool ParseValue(std::string_view Text, FJsonValue& Out, std::string& Error)
{
    // nlohmann's lexer takes a NUL byte for the end of the input, which would let anything
    // follow the value; a NUL is never valid JSON text.
    if (const size_t Nul = Text.find('\0'); Nul != std::string_view::npos) {
        const std::string_view Before = Text.substr(0, Nul);
        const size_t LineStart = Before.rfind('\n') + 1;   // npos + 1 == 0 on the first line
        Error = "line " + std::to_string(1 + std::count(Before.begin(), Before.end(), '\n')) + ", column " +
                std::to_string(Nul - LineStart + 1) + ": a NUL byte is not JSON text";
        return false;
    }
    try {
        FDomBuilder Builder;
        // In its default strict mode sax_parse also fails when anything but blanks follows the
        // value.
        const bool bOk = nlohmann::json::sax_parse(Text.begin(), Text.end(), &Builder);
        if (!bOk) {
            Error = Builder.Error.empty() ? std::string("invalid JSON") : Builder.Error;
            return false;
        }
        // The one place that assigns Out, reached only after the whole text was accepted; a
        // half-built tree goes away with the builder.
        Out = std::move(Builder.Root);
        return true;
    } catch (const std::exception& Ex) {
        // Turns exceptions such as a failed allocation into an ordinary error return, which keeps
        // Parse from throwing.
        Error = Ex.what();
    } catch (...) {
        Error = "invalid JSON";
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Writer

class FWriter {
public:
    explicit FWriter(EJsonLayout InLayout) : bPretty(InLayout == EJsonLayout::Pretty) {}

    std::string Out;

    // Dispatches on the type; arrays and objects call back into it for their children, so the call
    // depth follows the nesting of the tree. Level is the depth of the line the value starts on,
    // and only containers use it.
    void Value(const FJsonValue& V, int Level)
    {
        switch (V.Type()) {
        case EJsonType::Null: Out += "null"; break;
        case EJsonType::Boolean: Out += V.AsBool() ? "true" : "false"; break;
        case EJsonType::Number: Number(V); break;
        case EJsonType::String: String(V.AsString()); break;
        case EJsonType::Array: Array(*V.TryGetArray(), Level); break;
        case EJsonType::Object: Object(*V.TryGetObject(), Level); break;
        }
    }

    void Object(const FJsonObject& O, int Level)
    {
        if (O.IsEmpty()) {
            Out += "{}";
            return;
        }
        Out += '{';
        bool bFirst = true;
        for (const FJsonField& Field : O.Fields()) {
            if (!bFirst) {
                Out += ',';
            }
            bFirst = false;
            NewLine(Level + 1);
            String(Field.Key);
            Out += ':';
            if (bPretty) {
                // A named object opens on a line of its own; everything else follows the key.
                const bool bOwnLine = Field.Value.Type() == EJsonType::Object;
                // An empty object also gets its own line: the key ends with a colon, and {}
                // follows on the next line at the key's indentation.
                if (bOwnLine) {
                    NewLine(Level + 1);
                } else {
                    Out += ' ';
                }
            }
            Value(Field.Value, Level + 1);
        }
        // The closing brace returns to the level the object was opened at, one tab less than its
        // members.
        NewLine(Level);
        Out += '}';
    }

    void Array(const FJsonArray& A, int Level)
    {
        if (A.empty()) {
            Out += "[]";
            return;
        }
        Out += '[';
        for (size_t I = 0; I < A.size(); ++I) {
            if (I > 0) {
                Out += ',';
            }
            NewLine(Level + 1);
            Value(A[I], Level + 1);
        }
        NewLine(Level);
        Out += ']';
    }

    void Number(const FJsonValue& Number)
    {
        char Buffer[64];
        if (int64_t Integer = 0; Number.TryGetInt64(Integer)) {
            // Digits come from the stored integer, not the double: 9007199254740993 has no exact
            // double and would otherwise end in 2. The longest int64 takes 20 characters, so the
            // buffer cannot overflow.
            const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Integer);
            Out.append(Buffer, Result.ptr);
            return;
        }
        double V = Number.AsNumber();
        const EJsonNumberFormat Format = Number.NumberFormat();
        if (!std::isfinite(V)) {
            Out += "null";
            return;
        }
        if (V == 0.0) {
            // Negative zero compares equal to zero, so this assignment drops its sign.
            V = 0.0;   // "-0" would read back as the integer 0
        }
        // For 0.1, six digits give 0.1 and seventeen give 0.10000000000000001; seventeen are
        // enough to read back the same double. The longest such text is 24 characters, well within
        // the buffer. to_chars ignores the locale, so the decimal mark is a point.
        const int Precision = Format == EJsonNumberFormat::General ? 6 : 17;
        const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), V, std::chars_format::general, Precision);
        Out.append(Buffer, Result.ptr);
    }

    void String(std::string_view S)
    {
        static constexpr char Hex[] = "0123456789abcdef";
        Out += '"';
        size_t I = 0;
        while (I < S.size()) {
            const unsigned char C = static_cast<unsigned char>(S[I]);
            if (C >= 0x80) {
                // Valid sequences are copied whole. In the bytes E2 82 41, E2 lacks its third byte
                // and becomes U+FFFD, then 82 on its own becomes another, and 41 is written as A.
                const size_t Length = Utf8SequenceLength(S, I);
                if (Length == 0) {
                    Out += "\xEF\xBF\xBD";   // U+FFFD for a byte that starts no valid sequence
                    ++I;
                } else {
                    Out.append(S.substr(I, Length));
                    I += Length;
                }
                continue;
            }
            switch (C) {
            case '"': Out += "\\\""; break;
            case '\\': Out += "\\\\"; break;
            case '\b': Out += "\\b"; break;
            case '\f': Out += "\\f"; break;
            case '\n': Out += "\\n"; break;
            case '\r': Out += "\\r"; break;
            case '\t': Out += "\\t"; break;
            default:
                if (C < 0x20) {
                    Out += "\\u00";
                    Out += Hex[C >> 4];
                    Out += Hex[C & 15];
                } else {
                    Out += static_cast<char>(C);
                }
            }
            ++I;
        }
        Out += '"';
    }

private:
    bool bPretty;

    // Does nothing in the condensed layout, which lets Object and Array call it without checking
    // the layout.
    void NewLine(int Level)
    {
        if (bPretty) {
            Out += "\r\n";
            Out.append(static_cast<size_t>(Level), '\t');
        }
    }

    // Length of the well-formed UTF-8 sequence starting at S[I] (a lead byte >= 0x80), or 0.
    static size_t Utf8SequenceLength(std::string_view S, size_t I)
    {
        const unsigned char C = static_cast<unsigned char>(S[I]);
        size_t Length;
        unsigned char Min = 0x80, Max = 0xBF;   // allowed range of the second byte
        // C0 and C1 could only start overlong forms of ASCII, and 80 to BF are continuation bytes,
        // so these leads fall through to 0, as do F5 and above.
        if (C >= 0xC2 && C <= 0xDF) {
            Length = 2;
        } else if (C >= 0xE0 && C <= 0xEF) {
            Length = 3;
            if (C == 0xE0) Min = 0xA0;          // no overlong forms
            if (C == 0xED) Max = 0x9F;          // no surrogates
        } else if (C >= 0xF0 && C <= 0xF4) {
            Length = 4;
            if (C == 0xF0) Min = 0x90;
            if (C == 0xF4) Max = 0x8F;          // nothing above U+10FFFF
        } else {
            return 0;
        }
        // A sequence cut off by the end of the text is invalid; this test also keeps the loop
        // below within S.
        if (I + Length > S.size()) {
            return 0;
        }
        for (size_t K = 1; K < Length; ++K) {
            const unsigned char B = static_cast<unsigned char>(S[I + K]);
            // Only the second byte has a narrowed range; later ones take the full 80 to BF. ED A0
            // 80, a surrogate, therefore fails at K = 1 because A0 is above 9F.
            const unsigned char Lo = K == 1 ? Min : 0x80;
            const unsigned char Hi = K == 1 ? Max : 0xBF;
            if (B < Lo || B > Hi) {
                return 0;
            }
        }
        return Length;
    }
};

} // namespace

namespace Engine::Json {

bool Parse(std::string_view Text, FJsonValue& Out, std::string& Error)
{
    return ParseValue(Text, Out, Error);
}

bool ParseObject(std::string_view Text, FJsonObject& Out, std::string& Error)
{
    // Parsing into a local keeps Out unchanged both when the text is bad and when the root turns
    // out to be an array or a scalar.
    FJsonValue Root;
    if (!ParseValue(Text, Root, Error)) {
        return false;
    }
    FJsonObject* Object = Root.TryGetObject();
    if (!Object) {
        Error = "the root is not a JSON object";
        return false;
    }
    Out = std::move(*Object);
    return true;
}

std::string Write(const FJsonValue& Value, EJsonLayout Layout)
{
    FWriter Writer(Layout);
    Writer.Value(Value, 0);
    // Out is a member of the writer, not a local variable, so without std::move the return would
    // copy the whole text.
    return std::move(Writer.Out);
}

std::string Write(const FJsonObject& Object, EJsonLayout Layout)
{
    FWriter Writer(Layout);
    // Starts at Object directly, which spares copying the object into an FJsonValue; the text is
    // the same as for a value holding it.
    Writer.Object(Object, 0);
    return std::move(Writer.Out);
}

} // namespace Engine::Json
