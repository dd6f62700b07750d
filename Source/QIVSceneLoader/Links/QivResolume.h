// The video mixer link's shared pieces: the report the layer parse hands to the game thread,
// and the rules for what goes into the mixer's URLs (ids, the host).
#pragma once

#include "Engine/Core/Strings.h"

#include <cstdint>
#include <string>
#include <string_view>

class FJsonValue;

// The connected scene clip of one layer answer, found on the task pool.
struct FClipReport {
    std::string ClipId;                         // decimal; empty when no connected scene clip was found
    std::string ClipName;
    int32_t SceneId = -1;                       // -1 when its effect carries no "SceneID" value
    Engine::TCaseMap<std::string> Params;       // effect parameter name -> value text
    int32_t ClipNumber = 0;                     // 1-based position in the layer
    bool bReadable = true;                      // false: the answer was no JSON object
    uint64_t Sequence = 0;                      // which poll asked for it, in the order asked
};

namespace QivResolume {

// Decimal digits only, at least one: the only ids that go into a URL path.
bool IsDecimalId(std::string_view Text);

// An id from a mixer answer as decimal text: a non-negative integer number (exact, never
// through a double) or a text of digits; empty for anything else.
std::string IdText(const FJsonValue* Value);

// A host that stands in a URL as its host only: not empty and without "/", "?", "#", "@",
// blanks or control characters.
bool IsValidHost(std::string_view Host);

} // namespace QivResolume
