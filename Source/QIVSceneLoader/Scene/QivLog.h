// The system's log categories.
#pragma once

#include "Engine/Core/Log.h"

inline constexpr Engine::FLogCategory LogRezIvir{"LogRezIvir"};   // actor and status line
inline constexpr Engine::FLogCategory LogQivField{"LogQivField"}; // field environment
inline constexpr Engine::FLogCategory LogVyoProp{"LogVyoProp"};   // 3D objects
inline constexpr Engine::FLogCategory LogVyoSpout{"LogVyoSpout"}; // texture sharing
