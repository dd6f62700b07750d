// Fake programs for the shell tests: small /bin/sh scripts in a folder put in front of $PATH.
// Each call of a recording fake is written to "<name>.call.<n>" (arguments separated by NUL);
// "<name>.answer.<n>" is printed and "<name>.code.<n>" is the exit code (default 1).
#pragma once

#include "Fakes/ScopedEnv.h"
#include "Fakes/WaitUntil.h"
#include "Support/Sandbox.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class FFakePrograms {
public:
    // bKeepPath: the folder goes in front of $PATH; otherwise it is all of $PATH.
    explicit FFakePrograms(bool bKeepPath = true)
        : Dir(QivTest::MakeTempDir("bin")),
          Path("PATH", bKeepPath ? Dir.string() + ":" + CurrentPath() : Dir.string())
    {
    }

    // A fake that records its calls and answers as scripted.
    void AddRecorder(const std::string& Name)
    {
        Write(Name, "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                    "d=\"$(dirname \"$0\")\"; me=\"$(basename \"$0\")\"\n"
                    "n=$(( $(cat \"$d/$me.count\" 2>/dev/null || echo 0) + 1 ))\n"
                    "echo \"$n\" > \"$d/$me.count\"\n"
                    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$d/$me.call.$n.tmp\"\n"
                    "mv \"$d/$me.call.$n.tmp\" \"$d/$me.call.$n\"\n"
                    "[ -f \"$d/$me.answer.$n\" ] && cat \"$d/$me.answer.$n\"\n"
                    "exit \"$(cat \"$d/$me.code.$n\" 2>/dev/null || echo 1)\"\n");
    }

    void Answer(const std::string& Name, int Call, const std::string& Output, int Code) const
    {
        std::ofstream(Dir / (Name + ".answer." + std::to_string(Call)), std::ios::binary) << Output;
        std::ofstream(Dir / (Name + ".code." + std::to_string(Call))) << Code;
    }

    int Calls(const std::string& Name) const
    {
        std::ifstream In(Dir / (Name + ".count"));
        int Count = 0;
        In >> Count;
        return Count;
    }

    // The arguments of call n (1-based); waits a while for programs started detached.
    std::vector<std::string> Call(const std::string& Name, int N, std::chrono::seconds Wait = std::chrono::seconds(0)) const
    {
        const std::filesystem::path File = Dir / (Name + ".call." + std::to_string(N));
        QivTest::WaitUntil([&] { return std::filesystem::exists(File); }, Wait, std::chrono::milliseconds(10));
        std::ifstream In(File, std::ios::binary);
        std::vector<std::string> Args;
        for (std::string Arg; std::getline(In, Arg, '\0');) {
            Args.push_back(Arg);
        }
        return Args;
    }

    std::filesystem::path Dir;

private:
    static std::string CurrentPath()
    {
        const char* Value = std::getenv("PATH");
        return Value ? Value : "/usr/bin:/bin";
    }

    void Write(const std::string& Name, const std::string& Script) const
    {
        const std::filesystem::path File = Dir / Name;
        std::ofstream(File, std::ios::binary) << Script;
        std::filesystem::permissions(File, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec);
    }

    FScopedEnv Path;
};
