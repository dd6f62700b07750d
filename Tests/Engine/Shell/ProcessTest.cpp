/*
 * Runs real programs, mainly sh and sleep, to check how children are started, polled, killed,
 * listed and detached. WaitForExit polls a child until it ends, and RunToEnd builds on it to
 * return what the child wrote to its output file. Several results are confirmed through /proc and
 * system calls instead of the class under test, which ties the tests to Linux. Whatever happens in
 * another process is awaited with Eventually, since its timing is not under the test's control.
 */
#include "Engine/Shell/Process.h"

#include "Fakes/RawFiles.h"
#include "Fakes/WaitUntil.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using namespace Engine::Shell;
using EState = FChildProcess::EState;

using QivTest::ReadFile;

// Polls like a frame loop would; the deadline only keeps a broken build from hanging.
bool Eventually(const std::function<bool()>& Done)
{
    return QivTest::WaitUntil(Done, std::chrono::seconds(20), std::chrono::milliseconds(5));
}

EState WaitForExit(FChildProcess& Child)
{
    // The outcome of the wait is not needed: after a timeout the last Poll still gives Running,
    // and the caller's comparison fails.
    Eventually([&] { return Child.Poll() != EState::Running; });
    return Child.Poll();
}

// Output of a polled child run to its end.
std::string RunToEnd(const std::vector<std::string>& Argv, FProcessSpawnOptions Options = {})
{
    // Options is a copy, so the caller's OutputFile is replaced without touching the caller's
    // object.
    Options.OutputFile = QivTest::MakeTempDir("out") / "output.txt";
    FChildProcess Child;
    std::string Error;
    EXPECT_TRUE(Child.Start(Argv, Options, &Error)) << Error;
    EXPECT_EQ(WaitForExit(Child), EState::Exited);
    return ReadFile(Options.OutputFile);
}

// True for a process that exists and is not a zombie. The state letter in stat follows the program
// name in parentheses, and that name may itself hold ")", so the last one counts: in "12 (a) b) S"
// it is at index 8 and the state at 10. Text without ")" or cut short counts as not live.
bool IsLive(pid_t Pid)
{
    const std::string Stat = ReadFile("/proc/" + std::to_string(Pid) + "/stat");
    const size_t Close = Stat.rfind(')');
    return Close != std::string::npos && Close + 2 < Stat.size() && Stat[Close + 2] != 'Z';
}

bool Lists(const std::vector<pid_t>& Pids, pid_t Pid) { return std::find(Pids.begin(), Pids.end(), Pid) != Pids.end(); }

TEST(ShellProcess, ArgumentsReachTheProgramUnchangedWithoutAShell)
{
    const fs::path Work = QivTest::MakeTempDir("work");
    // A shell would alter these: "*" would expand, "" would vanish, and the touch commands would
    // leave files in the working folder.
    const std::vector<std::string> Tricky = {"a b", "it's \"quoted\"", "x; touch pwned", "$(touch pwned2)",
                                             "`touch pwned3`", "*", "", "> redirected", "-n", "línea\nnueva"};
    // printf repeats its format until the arguments run out, so each one gets its own brackets. "a
    // b" prints as [a b]; if split, it would print as [a] and [b].
    std::vector<std::string> Argv = {"printf", "[%s]\\n"};
    Argv.insert(Argv.end(), Tricky.begin(), Tricky.end());
    FProcessSpawnOptions Options;
    Options.WorkingFolder = Work;
    std::string Expected;
    for (const std::string& Arg : Tricky) {
        Expected += "[" + Arg + "]\n";
    }
    EXPECT_EQ(RunToEnd(Argv, Options), Expected);
    EXPECT_TRUE(fs::is_empty(Work));   // nothing was touched or redirected
}

TEST(ShellProcess, ChildGetsWorkingFolderNullInputAndNoInheritedFiles)
{
    const fs::path Work = QivTest::MakeTempDir("work dir");
    // A descriptor of this process that is not close-on-exec must still not reach the child.
    const int Leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(Leaky, 0);
    // A descriptor made by dup2 does not have close-on-exec set, so 57 would survive into the
    // child unless the spawn code closes it.
    const int High = ::dup2(Leaky, 57);
    ASSERT_EQ(High, 57);
    FProcessSpawnOptions Options;
    Options.WorkingFolder = Work;
    // $$ is expanded by the shell, so ls lists the shell's descriptors and not its own. The "err"
    // line shows that standard error goes to the same output file.
    const std::string Output = RunToEnd({"/bin/sh", "-c", "pwd; readlink /proc/self/fd/0; ls /proc/$$/fd; echo err >&2"},
                                        Options);
    ::close(Leaky);
    ::close(High);
    EXPECT_EQ(Output, Work.string() + "\n/dev/null\n0\n1\n2\nerr\n");
}

TEST(ShellProcess, PollReportsTheExitCode)
{
    FChildProcess Child;
    EXPECT_EQ(Child.Poll(), EState::NotStarted);
    ASSERT_TRUE(Child.Start({"/bin/sh", "-c", "exit 3"}));
    EXPECT_GT(Child.Pid(), 0);
    EXPECT_EQ(WaitForExit(Child), EState::Exited);
    EXPECT_EQ(Child.ExitCode(), 3);
    // Pid() still gives the old number after the end, which lets /proc be checked for it.
    EXPECT_FALSE(IsLive(Child.Pid()));   // reaped, no zombie
    // Once ended, the object may start the next run.
    ASSERT_TRUE(Child.Start({"/bin/sh", "-c", "exit 0"}));
    EXPECT_EQ(WaitForExit(Child), EState::Exited);
    EXPECT_EQ(Child.ExitCode(), 0);
}

TEST(ShellProcess, KillEndsTheChildAndWhatItStarted)
{
    const fs::path Out = QivTest::MakeTempDir("out") / "grandchild.txt";
    FChildProcess Child;
    FProcessSpawnOptions Options;
    Options.OutputFile = Out;
    // $! is the pid of the background sleep, and wait keeps the shell alive, so Kill faces a child
    // with a child of its own.
    ASSERT_TRUE(Child.Start({"/bin/sh", "-c", "sleep 300 & echo $!; wait"}, Options));
    // The final newline shows that the whole number has been written; without this wait, stoi
    // could get empty text and throw.
    ASSERT_TRUE(Eventually([&] { return ReadFile(Out).ends_with("\n"); }));
    const pid_t Grandchild = pid_t(std::stoi(ReadFile(Out)));

    EXPECT_TRUE(Child.IsRunning());
    std::string Error;
    EXPECT_FALSE(Child.Start({"/bin/true"}, {}, &Error));   // one run at a time
    EXPECT_NE(Error.find("still running"), std::string::npos) << Error;

    // The shell prints the pid before the forked child has become "sleep".
    EXPECT_TRUE(Eventually([&] { return Lists(FindProcessesByName("SLEEP"), Grandchild); }));
    Child.Kill();
    // No waiting here: by the time Kill returns, the child must have ended and been collected. The
    // exit code follows the shell convention of 128 plus the signal, 128 + 9 = 137.
    EXPECT_EQ(Child.Poll(), EState::Exited);
    EXPECT_EQ(Child.ExitCode(), 128 + SIGKILL);
    // The grandchild is not a child of this process, so its end can only be watched for, not
    // collected.
    EXPECT_TRUE(Eventually([&] { return !IsLive(Grandchild); }));
    EXPECT_FALSE(Lists(FindProcessesByName("sleep"), Grandchild));
}

TEST(ShellProcess, ListingFindsAChildByNameWhateverTheCase)
{
    FChildProcess Child;
    ASSERT_TRUE(Child.Start({"/bin/sleep", "300"}));
    // The lookup follows Start directly, so Start may return only once the child has really become
    // sleep.
    for (const char* Name : {"sleep", "Sleep", "SLEEP"}) {
        EXPECT_TRUE(Lists(FindProcessesByName(Name), Child.Pid())) << Name;
    }
    // The whole name has to match: a prefix, an added ".exe", an empty name and an argument of the
    // program all find nothing.
    for (const char* Name : {"slee", "sleep.exe", "", "300"}) {
        EXPECT_FALSE(Lists(FindProcessesByName(Name), Child.Pid())) << Name;
    }
    Child.Kill();
    EXPECT_FALSE(Lists(FindProcessesByName("sleep"), Child.Pid()));
}

TEST(ShellProcess, LowPriorityRunsOneStepBelowNormal)
{
    FChildProcess Child;
    FProcessSpawnOptions Options;
    Options.bLowPriority = true;
    ASSERT_TRUE(Child.Start({"/bin/sleep", "300"}, Options));
    errno = 0;
    const int Ours = ::getpriority(PRIO_PROCESS, 0);
    // The child's nice value is 5 above ours, capped at 19, the highest Linux allows: 0 gives 5,
    // and 16 gives 19.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(Child.Pid())), std::min(Ours + 5, 19));
    Child.Kill();
}

TEST(ShellProcess, StartFailuresAreReportedAndStartNothing)
{
    const fs::path Missing = QivTest::MakeTempDir("gone") / "missing";
    const fs::path Plain = QivTest::MakeTempDir("plain") / "notes.txt";
    std::ofstream(Plain) << "echo not a program\n";
    // Without any execute bit the start is refused even for root, so the case does not depend on
    // who runs the tests.
    fs::permissions(Plain, fs::perms::owner_read | fs::perms::owner_write);
    struct FCase {
        const char* Name;
        std::vector<std::string> Argv;
        FProcessSpawnOptions Options;
        const char* Message;
    };
    // The options are given by position: working folder, output file, low priority.
    const FCase Cases[] = {
        {"no program", {}, {}, "none given"},
        {"unknown program", {"qiv-no-such-program"}, {}, "qiv-no-such-program: not found in PATH"},
        {"missing path", {Missing.string()}, {}, "No such file or directory"},
        {"not executable", {Plain.string()}, {}, "Permission denied"},
        {"missing working folder", {"/bin/true"}, {Missing, {}, false}, "working folder"},
        {"output in a missing folder", {"/bin/true"}, {{}, Missing / "out.txt", false}, "cannot open"},
    };
    for (const FCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FChildProcess Child;
        std::string Error;
        EXPECT_FALSE(Child.Start(Case.Argv, Case.Options, &Error));
        EXPECT_NE(Error.find(Case.Message), std::string::npos) << Error;
        // A failed start leaves the object as if Start had never been called.
        EXPECT_EQ(Child.Poll(), EState::NotStarted);
        // Cleared so that the message from Start cannot satisfy the check on StartDetached.
        Error.clear();
        EXPECT_FALSE(StartDetached(Case.Argv, Case.Options, &Error));
        EXPECT_NE(Error.find(Case.Message), std::string::npos) << Error;
    }
}

TEST(ShellProcess, DetachedProgramRunsInItsOwnSessionAndIsReaped)
{
    const fs::path Out = QivTest::MakeTempDir("out") / "detached.txt";
    FProcessSpawnOptions Options;
    Options.OutputFile = Out;
    // Prints its pid and whether it leads its own session (session id == pid).
    ASSERT_TRUE(StartDetached({"/bin/sh", "-c", "echo $$ $(cut -d' ' -f6 /proc/$$/stat)"}, Options));
    ASSERT_TRUE(Eventually([&] { return ReadFile(Out).ends_with("\n"); }));
    std::istringstream Line(ReadFile(Out));
    pid_t Pid = 0;
    pid_t Session = 0;
    Line >> Pid >> Session;
    EXPECT_EQ(Pid, Session);
    EXPECT_NE(Session, ::getsid(0));
    // A zombie keeps its /proc entry, so the entry disappearing shows that the program was
    // collected and did not merely end.
    EXPECT_TRUE(Eventually([&] { return !fs::exists("/proc/" + std::to_string(Pid)); }));
}

} // namespace
