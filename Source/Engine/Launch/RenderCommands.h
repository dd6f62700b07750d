// Engine/Launch/RenderCommands: work for the render side, queued from the game side.
//
// Commands run in the order queued, on the thread that owns the graphics context: the frame
// loop drains the queue once per frame after drawing; FlushRenderingCommands drains it at once.
#pragma once

#include <cstddef>
#include <functional>

namespace Engine {

// Queues a command; any thread.
void EnqueueRenderCommand(std::function<void()> Command);

// Runs every queued command now (and those they queue); the frame loop's thread only.
void FlushRenderingCommands();

// Runs the commands queued so far; returns how many ran. Used by the frame loop.
size_t DrainRenderCommands();

} // namespace Engine
