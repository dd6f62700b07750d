// Starts the real program in the test sandbox and collects what it printed.
#pragma once

#include "Fakes/RawFiles.h"
#include "Fakes/WaitUntil.h"
#include "Sandbox.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace QivTest {

// The settings file the program reads and writes in the sandbox.
inline std::filesystem::path SettingsFile()
{
    return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "QIVSceneLoader" / "Saved" /
           "VYOLauncher_Settings.json";
}

class FProgram {
public:
    // Starts QIVSceneLoader with these arguments; standard error and output go to a file.
    // Offscreen unless bWindow (then it opens a window on $DISPLAY when there is one).
    explicit FProgram(const std::vector<std::string>& Args, bool bWindow = false)
    {
        OutputFile = MakeTempDir("program") / "output.txt";
        std::vector<std::string> All = {QIV_EXE};
        if (!bWindow) {
            All.push_back("-RenderOffscreen");
        }
        All.insert(All.end(), Args.begin(), Args.end());
        std::vector<char*> Argv;
        for (std::string& A : All) {
            Argv.push_back(A.data());
        }
        Argv.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 1, OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&Actions, 1, 2);
        if (posix_spawn(&Pid, QIV_EXE, &Actions, nullptr, Argv.data(), environ) != 0) {
            Pid = -1;
        }
        posix_spawn_file_actions_destroy(&Actions);
    }

    ~FProgram()
    {
        if (Pid > 0 && !bExited) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }

    bool Started() const { return Pid > 0; }

    // Waits up to the timeout; true when the program exited (its code in ExitCode).
    bool WaitForExit(std::chrono::milliseconds Timeout)
    {
        return WaitUntil([&] { return HasExited(); }, Timeout, PollEvery);
    }

    void Signal(int Sig) { kill(Pid, Sig); }

    // Waits until the output contains the fragment (or the timeout passes).
    bool WaitForOutput(const std::string& Fragment, std::chrono::milliseconds Timeout)
    {
        return WaitUntil([&] { return Output().find(Fragment) != std::string::npos; }, Timeout, PollEvery);
    }

    std::string Output() const { return ReadFile(OutputFile); }

    int ExitCode = -1;

private:
    static constexpr std::chrono::milliseconds PollEvery{20};

    bool HasExited()
    {
        int Status = 0;
        if (!bExited && waitpid(Pid, &Status, WNOHANG) == Pid) {
            bExited = true;
            ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
        }
        return bExited;
    }

    pid_t Pid = -1;
    bool bExited = false;
    std::filesystem::path OutputFile;
};

} // namespace QivTest
