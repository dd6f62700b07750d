// Shared pieces of the fuzz targets.
#pragma once

#include <cstdlib>

namespace QivFuzz {

// A broken promise: abort, so the fuzzer keeps the input that broke it.
inline void Check(bool bCondition)
{
    if (!bCondition) {
        std::abort();
    }
}

} // namespace QivFuzz
