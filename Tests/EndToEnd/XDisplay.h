// A private X server and the command-line tools the window tests drive it with.
#pragma once

#include "Fakes/WaitUntil.h"
#include "Sandbox.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Strings.h"
#include "Engine/Shell/Process.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace QivTest {

using namespace std::chrono_literals;

// Runs a tool to its end (bounded) with its output in a file; its exit code, or -1.
inline int RunTool(const std::vector<std::string>& Argv, std::string* Output = nullptr)
{
    FProcessSpawnOptions Options;
    Options.OutputFile = MakeTempDir("tool") / "output.txt";
    FChildProcess Tool;
    if (!Tool.Start(Argv, Options)) {
        return -1;
    }
    if (!WaitUntil([&] { return !Tool.IsRunning(); }, 30s)) {
        Tool.Kill();
        return -1;
    }
    if (Output) {
        Engine::Files::ReadText(Options.OutputFile, *Output);
    }
    return Tool.ExitCode().value_or(-1);
}

inline bool HasTool(const std::string& Name)
{
    return RunTool({"sh", "-c", "command -v " + Name}) == 0;
}

// An X server of its own on a display number nobody uses; stopped (and its lock removed by
// itself) at the end.
class FXvfb {
public:
    bool Start()
    {
        const int First = 200 + int(getpid() % 500);
        for (int Display = First; Display < First + 20; ++Display) {
            if (std::filesystem::exists(Engine::Format("/tmp/.X%d-lock", Display))) {
                continue;
            }
            FProcessSpawnOptions Options;
            Options.OutputFile = MakeTempDir("xvfb") / "output.txt";
            if (!Server.Start({"Xvfb", Engine::Format(":%d", Display), "-screen", "0", "1280x720x24", "-nolisten", "tcp"},
                              Options)) {
                return false;
            }
            const std::string Socket = Engine::Format("/tmp/.X11-unix/X%d", Display);
            if (WaitUntil([&] { return std::filesystem::exists(Socket) || !Server.IsRunning(); }, 20s) && Server.IsRunning()) {
                Name = Engine::Format(":%d", Display);
                return true;
            }
            Stop();
        }
        return false;
    }

    void Stop()
    {
        if (Server.IsRunning()) {
            kill(Server.Pid(), SIGTERM);
            if (!WaitUntil([&] { return !Server.IsRunning(); }, 10s)) {
                Server.Kill();
            }
        }
    }

    ~FXvfb() { Stop(); }

    std::string Name;

private:
    FChildProcess Server;
};

} // namespace QivTest
