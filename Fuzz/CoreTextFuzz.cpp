// Unicode conversion, number parsing and command-line scanning on arbitrary bytes: nothing may
// crash, and the conversions must agree with each other.
#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Text.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <string>

using QivFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);

    // UTF-8 in: the UTF-8 written back is well-formed, so it converts to the same units again.
    const std::u16string Units = Engine::Utf8ToUtf16(Text);
    const std::string Back = Engine::Utf16ToUtf8(Units);
    Check(Engine::Utf8ToUtf16(Back) == Units);

    // UTF-16 in (pairs of bytes): one pass replaces lone surrogates, a second changes nothing.
    const std::u16string Raw(reinterpret_cast<const char16_t*>(Data), Size / 2);
    const std::string Once = Engine::Utf16ToUtf8(Raw);
    Check(Engine::Utf16ToUtf8(Engine::Utf8ToUtf16(Once)) == Once);

    // A strictly parsed number survives its round-trip text.
    if (const auto Value = Engine::ParseDouble(Text)) {
        Check(Engine::ParseDouble(Engine::FormatRoundTrip(*Value)) == *Value);
        Check(Engine::AtoF(Text) == *Value);
    }
    if (const auto Value = Engine::ParseInt(Text)) {
        (void)Value;
    }
    (void)Engine::AtoF(Text);
    (void)Engine::AtoI(Text);

    (void)Engine::CommandLine::HasParamIn(Text, "QivNoBloom");
    (void)Engine::CommandLine::ValueIn(Text, "QivOscPort=", Size % 2 == 0);
    return 0;
}
