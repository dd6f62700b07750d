// Engine/Ipc internals shared by its source files (not part of the module's manual).
#pragma once

#include "Engine/Ipc/SharedMemory.h"

#include <cstddef>
#include <string_view>

namespace Engine::Ipc::Detail {

// Fills Error (when given) with Code and "What: <system text for Code>"; always returns false.
bool Fail(FIpcError* Error, int Code, std::string_view What);

// Guards a mapping against peers that shrink its object (MappingGuard.cpp): an access past the
// object's end lands on a private zero page instead of raising SIGBUS, and the mapping counts as
// damaged from then on. Returns the guard, -1 when every guard is taken (the mapping is then
// unguarded). Release before unmapping.
int GuardMapping(const void* Begin, size_t Bytes);
void ReleaseGuard(int Guard);
bool WasDamaged(int Guard);

} // namespace Engine::Ipc::Detail
