/*
 * Holds a locked first-in, first-out queue of callbacks that any thread may fill and the frame
 * loop's thread empties, either as a bounded batch or until nothing is left.
 */
#include "Engine/Launch/RenderCommands.h"

#include "Engine/Core/Log.h"

#include <deque>
#include <exception>
#include <mutex>

namespace Engine {
namespace {

std::mutex GMutex;
std::deque<std::function<void()>> GQueue;

bool RunOne()
{
    std::function<void()> Command;
    {
        std::lock_guard Lock(GMutex);
        if (GQueue.empty()) {
            return false;
        }
        Command = std::move(GQueue.front());
        GQueue.pop_front();
    }
    // Runs outside the lock so a command can queue more. A throwing command is logged and still
    // counts as run, so those behind it proceed.
    try {
        Command();
    } catch (const std::exception& E) {
        ENGINE_LOG(LogTemp, Error, "render command failed: %s", E.what());
    } catch (...) {
        ENGINE_LOG(LogTemp, Error, "render command failed");
    }
    return true;
}

} // namespace

void EnqueueRenderCommand(std::function<void()> Command)
{
    if (!Command) {
        return;
    }
    std::lock_guard Lock(GMutex);
    GQueue.push_back(std::move(Command));
}

size_t DrainRenderCommands()
{
    size_t Count;
    {
        std::lock_guard Lock(GMutex);
        // Commands queued during the drain wait for the next one, so a command that requeues
        // itself cannot hold up the frame.
        Count = GQueue.size();
    }
    size_t Ran = 0;
    while (Ran < Count && RunOne()) {
        ++Ran;
    }
    return Ran;
}

void FlushRenderingCommands()
{
    while (RunOne()) {
    }
}

} // namespace Engine
