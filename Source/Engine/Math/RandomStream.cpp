/*
 * Scales one fraction draw to a whole number by truncation; the upper limit stops rounding from
 * passing the last value.
 */
#include "Engine/Math/RandomStream.h"

#include <algorithm>

int32_t FRandomStream::RandHelper(int32_t A) {
    // Returns before drawing, so the seed does not advance.
    if (A <= 0) return 0;
    return std::min(int32_t(double(GetFraction()) * A), A - 1);
}

int32_t FRandomStream::RandRange(int32_t Min, int32_t Max) {
    const int64_t Range = int64_t(Max) - Min + 1;  // up to 2^32: int64 keeps it from overflowing
    if (Range <= 0) return Min;
    const int64_t Offset = std::min(int64_t(double(GetFraction()) * double(Range)), Range - 1);
    return int32_t(Min + Offset);
}
