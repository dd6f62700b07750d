// Engine/Shell/Process: starting other programs and finding running ones.
//
// Programs are always started from an argument vector with posix_spawn, never through a shell:
// Argv[0] is the program (searched in $PATH when it holds no "/"), every other element reaches
// it as one argument exactly as given. The program gets /dev/null as standard input, the
// environment of this process, default signal handling and none of this process's open files
// beyond standard input, output and error.
//
// - StartDetached: starts a program in a session of its own and forgets it (it is reaped when it
//   ends; it outlives this process).
// - FChildProcess: a child this process polls each frame and may end.
// - FindProcessesByName: running processes by program name, from /proc.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct FProcessSpawnOptions {
    std::filesystem::path WorkingFolder;   // empty: this process's current folder
    std::filesystem::path OutputFile;      // standard output and error go here (replaced); empty: /dev/null
    bool bLowPriority = false;             // runs one step below normal priority (nice +5)
};

class FChildProcess {
public:
    enum class EState { NotStarted, Running, Exited };

    FChildProcess() = default;
    // A child still running is left running (it is not waited for).
    ~FChildProcess();
    FChildProcess(FChildProcess&& Other) noexcept;
    FChildProcess& operator=(FChildProcess&& Other) noexcept;
    FChildProcess(const FChildProcess&) = delete;
    FChildProcess& operator=(const FChildProcess&) = delete;

    // Starts the child in a process group of its own. False with a message when it could not be
    // started (or one is already running).
    bool Start(const std::vector<std::string>& Argv, const FProcessSpawnOptions& Options = {},
               std::string* OutError = nullptr);

    // Never blocks: reaps the child once it has ended and reports its state.
    EState Poll();
    bool IsRunning() { return Poll() == EState::Running; }

    // After the child ended: its exit code, or 128 plus the signal number when a signal ended it.
    std::optional<int> ExitCode() const { return Code; }

    // Ends the child and every process of its group (SIGKILL) and waits for it.
    void Kill();

    pid_t Pid() const { return ChildPid; }   // 0 when not started

private:
    pid_t ChildPid = 0;
    EState State = EState::NotStarted;
    std::optional<int> Code;
};

namespace Engine::Shell {

// Starts a program that runs on its own. False with a message when it could not be started.
bool StartDetached(const std::vector<std::string>& Argv, const FProcessSpawnOptions& Options = {},
                   std::string* OutError = nullptr);

// Process ids of running processes (zombies aside) whose program name equals Name, letter case
// ignored. A process's names are the file names of its executable and of its first command-line
// word, and its short kernel name (which the kernel cuts to 15 bytes).
std::vector<pid_t> FindProcessesByName(std::string_view Name);

// The program a start would run: Program itself when it holds a "/", else its first executable
// match in $PATH; empty when there is none.
std::string FindProgram(const std::string& Program);

} // namespace Engine::Shell
