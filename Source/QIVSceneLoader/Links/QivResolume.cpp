#include "Links/QivResolume.h"

#include "Engine/Json/Json.h"

#include <algorithm>

namespace QivResolume {

bool IsDecimalId(std::string_view Text)
{
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

std::string IdText(const FJsonValue* Value)
{
    if (!Value) {
        return {};
    }
    if (int64_t Id = 0; Value->TryGetInt64(Id)) {
        return Id >= 0 ? std::to_string(Id) : std::string();
    }
    const std::string& Text = Value->AsString();
    return IsDecimalId(Text) ? Text : std::string();
}

bool IsValidHost(std::string_view Host)
{
    return !Host.empty() && std::none_of(Host.begin(), Host.end(), [](char C) {
        const unsigned char B = static_cast<unsigned char>(C);
        return B <= ' ' || B == 0x7f || C == '/' || C == '?' || C == '#' || C == '@' || C == '\\';
    });
}

} // namespace QivResolume
