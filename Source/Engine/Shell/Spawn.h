// Private to Engine/Shell: the one posix_spawn call every program start goes through.
#pragma once

#include "Engine/Shell/Process.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace Engine::Shell::Detail {

enum class EGrouping { NewSession, NewGroup };

struct FSpawnRequest {
    const std::vector<std::string>* Argv = nullptr;
    FProcessSpawnOptions Options;
    EGrouping Grouping = EGrouping::NewGroup;
    int StdoutFd = -1;   // when set, standard output goes to this descriptor and standard error to /dev/null
};

// Starts the program; false with a message naming it when it could not be started.
bool Spawn(const FSpawnRequest& Request, pid_t& OutPid, std::string* OutError);

// The program as a path: Program itself when it holds a "/", else its first executable match in
// $PATH; empty when there is none.
std::string FindProgram(const std::string& Program);

} // namespace Engine::Shell::Detail
