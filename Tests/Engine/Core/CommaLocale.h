// Switches the process to a locale whose decimal point is "," for one test, so that number
// text can be shown not to depend on the locale. A German locale is built into the sandbox with
// localedef when the machine has none.
#pragma once

#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace QivTest {

inline bool SwitchToCommaLocale()
{
    for (const char* Name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "es_ES.UTF-8"}) {
        if (std::setlocale(LC_ALL, Name)) {
            return true;
        }
    }
    static const bool bBuilt = [] {
        const std::string Dir = (SandboxRoot() / "locale").string();
        const std::string Target = Dir + "/de_DE.UTF-8";
        std::filesystem::create_directories(Dir);
        const pid_t Pid = fork();
        if (Pid == 0) {
            execlp("localedef", "localedef", "-i", "de_DE", "-f", "UTF-8", Target.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int Status = 0;
        if (Pid < 0 || waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status) || WEXITSTATUS(Status) > 1) {
            return false;
        }
        setenv("LOCPATH", Dir.c_str(), 1);
        return true;
    }();
    return bBuilt && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// A fixture base: the comma locale during the test (skipped when none can be had), "C" after.
class FCommaLocaleTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!SwitchToCommaLocale()) {
            GTEST_SKIP() << "no locale with a decimal comma on this machine";
        }
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

} // namespace QivTest
