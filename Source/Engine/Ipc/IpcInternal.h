// Engine/Ipc internals shared by its source files (not part of the module's manual).
#pragma once

#include "Engine/Ipc/SharedMemory.h"

#include <string_view>

namespace Engine::Ipc::Detail {

// Fills Error (when given) with Code and "What: <system text for Code>"; always returns false.
bool Fail(FIpcError* Error, int Code, std::string_view What);

} // namespace Engine::Ipc::Detail
