// Feeds bytes to the Json parser; whatever parses must survive a round trip through both
// writer layouts: the text reads back to an equal document and writing it again is stable.
#include "Engine/Json/Json.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using QivFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    FJsonValue Root;
    std::string Error;
    if (!Engine::Json::Parse(Text, Root, Error)) {
        Check(!Error.empty());
        return 0;
    }
    for (EJsonLayout Layout : {EJsonLayout::Pretty, EJsonLayout::Condensed}) {
        const std::string Written = Engine::Json::Write(Root, Layout);
        FJsonValue Back;
        Check(Engine::Json::Parse(Written, Back, Error));
        Check(Back == Root);
        Check(Engine::Json::Write(Back, Layout) == Written);
    }
    return 0;
}
