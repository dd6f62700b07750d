/*
 * Supplies a repeatable number sequence from one atomic state, and random GUID text from libuuid.
 */
#include "Engine/Core/Random.h"

#include <atomic>
#include <uuid/uuid.h>

namespace Engine {
namespace {

std::atomic<uint32_t> GRandState{1};

constexpr uint32_t NextState(uint32_t State)
{
    return State * 214013u + 2531011u;
}

} // namespace

int Rand()
{
    uint32_t Old = GRandState.load(std::memory_order_relaxed);
    while (!GRandState.compare_exchange_weak(Old, NextState(Old), std::memory_order_relaxed)) {
    }
    // Old is the state this call replaced, so its successor belongs to this call alone. Seed 1
    // gives state 2745024, and 2745024 >> 16 is 41.
    return int((NextState(Old) >> 16) & RandMax);
}

void SRand(uint32_t Seed)
{
    GRandState.store(Seed, std::memory_order_relaxed);
}

std::string NewGuidText()
{
    uuid_t Id;
    uuid_generate_random(Id);
    char Text[37];
    uuid_unparse_lower(Id, Text);
    return Text;
}

} // namespace Engine
