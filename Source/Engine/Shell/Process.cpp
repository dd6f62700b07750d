/*
 * Starts programs through posix_spawn, keeps track of children and looks up running processes in
 * /proc. Detail::Spawn does the actual start: it finds the program, prepares descriptors, signals
 * and process group, and hands back a pid. SpawnGrouped wraps it for the two public ways of
 * starting: FChildProcess::Start keeps the pid so that Poll and Kill can reap the child, while
 * StartDetached leaves the reaping to a thread of its own. A pid must be waited for in one place
 * only, so moving an FChildProcess empties its source.
 */
#include "Engine/Shell/Process.h"

#include "Engine/Core/Strings.h"
#include "Engine/Shell/Spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace Engine::Shell::Detail {
namespace {

// Stores the message only when the caller passed a place for it; the false result lets an error
// path be a single return statement.
bool Fail(std::string* OutError, std::string Message)
{
    if (OutError) {
        *OutError = std::move(Message);
    }
    return false;
}

// Closes the descriptor when the spawn is done with it.
struct FFd {
    int Fd = -1;
    ~FFd()
    {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
};

// Pairs init with destroy, so that the list is also released when Spawn returns early after a
// failed start.
struct FActions {
    posix_spawn_file_actions_t Value;
    FActions() { posix_spawn_file_actions_init(&Value); }
    ~FActions() { posix_spawn_file_actions_destroy(&Value); }
};

struct FAttributes {
    posix_spawnattr_t Value;
    FAttributes() { posix_spawnattr_init(&Value); }
    ~FAttributes() { posix_spawnattr_destroy(&Value); }
};

// stat follows links, so a link to a program counts. The regular-file test is needed because
// folders usually carry execute permission too and would pass access alone.
bool IsExecutableFile(const std::string& Path)
{
    struct stat St;
    return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode) && ::access(Path.c_str(), X_OK) == 0;
}

} // namespace

std::string FindProgram(const std::string& Program)
{
    if (Program.empty()) {
        return {};
    }
    // A name with a slash is returned unchecked; if the file is missing, posix_spawn reports it.
    if (Program.find('/') != std::string::npos) {
        return Program;
    }
    const char* PathVar = std::getenv("PATH");
    std::string_view Rest = PathVar ? PathVar : "/usr/local/bin:/usr/bin:/bin";
    // Takes one PATH entry per round; an empty entry stands for the current folder. With
    // "/usr/bin::/bin" and "ls" the candidates are /usr/bin/ls, ./ls and /bin/ls. On the last
    // entry Colon is npos, so substr takes the whole rest and the loop ends after that try.
    while (true) {
        const size_t Colon = Rest.find(':');
        const std::string_view Dir = Rest.substr(0, Colon);
        const std::string Candidate = (fs::path(Dir.empty() ? std::string_view(".") : Dir) / Program).string();
        if (IsExecutableFile(Candidate)) {
            return Candidate;
        }
        if (Colon == std::string_view::npos) {
            return {};
        }
        Rest.remove_prefix(Colon + 1);
    }
}

// Request.Argv must point to a vector that lives through the call. OutPid is written only on
// success, and the caller then has to wait for that pid, or the ended child stays a zombie.
bool Spawn(const FSpawnRequest& Request, pid_t& OutPid, std::string* OutError)
{
    const std::vector<std::string>& Argv = *Request.Argv;
    if (Argv.empty() || Argv[0].empty()) {
        return Fail(OutError, "cannot start a program: none given");
    }
    const std::string Program = FindProgram(Argv[0]);
    if (Program.empty()) {
        return Fail(OutError, Format("cannot start %s: not found in PATH", Argv[0].c_str()));
    }
    const FProcessSpawnOptions& Options = Request.Options;
    std::error_code Ec;
    if (!Options.WorkingFolder.empty() && !fs::is_directory(Options.WorkingFolder, Ec)) {
        return Fail(OutError, Format("cannot start %s: working folder %s does not exist", Argv[0].c_str(),
                                     Options.WorkingFolder.c_str()));
    }

    // Descriptors are opened here, close-on-exec, so a failure gets a clear message; the spawn
    // duplicates them onto 1 and 2, which clears that flag for the child only.
    FFd Output;
    // A descriptor given by the caller wins over OutputFile. The file is opened by this process,
    // so a relative name is resolved against its current folder and not WorkingFolder. O_TRUNC
    // empties the file even when the spawn fails afterwards.
    if (Request.StdoutFd < 0 && !Options.OutputFile.empty()) {
        Output.Fd = ::open(Options.OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (Output.Fd < 0) {
            return Fail(OutError, Format("cannot start %s: cannot open %s: %s", Argv[0].c_str(),
                                         Options.OutputFile.c_str(), std::strerror(errno)));
        }
    }

    // The child performs these actions in the order they are added. Closing from 3 upwards must
    // follow the dup2 actions, whose source descriptors normally lie in that range.
    FActions Actions;
    posix_spawn_file_actions_addopen(&Actions.Value, 0, "/dev/null", O_RDONLY, 0);
    if (Request.StdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&Actions.Value, Request.StdoutFd, 1);
        // Keeps error text from mixing with the output that the caller reads.
        posix_spawn_file_actions_addopen(&Actions.Value, 2, "/dev/null", O_WRONLY, 0);
    } else if (Output.Fd >= 0) {
        posix_spawn_file_actions_adddup2(&Actions.Value, Output.Fd, 1);
        // Both descriptors refer to one open file with one offset, so output and errors follow
        // each other instead of overwriting.
        posix_spawn_file_actions_adddup2(&Actions.Value, Output.Fd, 2);
    } else {
        posix_spawn_file_actions_addopen(&Actions.Value, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&Actions.Value, 2, "/dev/null", O_WRONLY, 0);
    }
    // Sockets, shared memory and files of this process must not live on in the child.
    posix_spawn_file_actions_addclosefrom_np(&Actions.Value, 3);
    if (!Options.WorkingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&Actions.Value, Options.WorkingFolder.c_str());
    }

    FAttributes Attributes;
    sigset_t NoSignals;
    sigset_t AllSignals;
    sigemptyset(&NoSignals);
    sigfillset(&AllSignals);
    // Blocked and ignored signals survive exec; without these two settings the child would inherit
    // whatever is blocked or ignored here.
    posix_spawnattr_setsigmask(&Attributes.Value, &NoSignals);
    posix_spawnattr_setsigdefault(&Attributes.Value, &AllSignals);
    short Flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (Request.Grouping == EGrouping::NewSession) {
        Flags |= POSIX_SPAWN_SETSID;
    } else {
        // Group 0 makes the child the leader of a new group whose id is its own pid. Kill relies
        // on this when it signals -ChildPid.
        Flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&Attributes.Value, 0);
    }
    posix_spawnattr_setflags(&Attributes.Value, Flags);

    std::vector<char*> Args;
    Args.reserve(Argv.size() + 1);
    // Args only borrows the strings of Argv and needs the closing null pointer. Its first element
    // stays as the caller wrote it, while the resolved path goes to posix_spawn separately.
    for (const std::string& Arg : Argv) {
        Args.push_back(const_cast<char*>(Arg.c_str()));
    }
    Args.push_back(nullptr);

    pid_t Pid = 0;
    const int Rc = ::posix_spawn(&Pid, Program.c_str(), &Actions.Value, &Attributes.Value, Args.data(), environ);
    // posix_spawn returns the error number itself, so the message is made from Rc and not from
    // errno.
    if (Rc != 0) {
        return Fail(OutError, Format("cannot start %s: %s", Argv[0].c_str(), std::strerror(Rc)));
    }
    if (Options.bLowPriority) {
        // -1 is a valid priority, so only errno tells a failure. The new value is this process's
        // own plus 5, capped at 19: 0 gives 5, 16 gives 19. A failed setpriority does not fail the
        // start.
        errno = 0;
        const int Current = ::getpriority(PRIO_PROCESS, 0);
        if (errno == 0) {
            ::setpriority(PRIO_PROCESS, id_t(Pid), std::min(Current + 5, 19));
        }
    }
    OutPid = Pid;
    return true;
}

} // namespace Engine::Shell::Detail

using namespace Engine::Shell;

static bool SpawnGrouped(const std::vector<std::string>& Argv, const FProcessSpawnOptions& Options,
                         Detail::EGrouping Grouping, pid_t& OutPid, std::string* OutError)
{
    Detail::FSpawnRequest Request;
    Request.Argv = &Argv;
    Request.Options = Options;
    Request.Grouping = Grouping;
    return Detail::Spawn(Request, OutPid, OutError);
}

// Reaps a child that has already ended, so that it does not stay a zombie.
FChildProcess::~FChildProcess()
{
    Poll();
}

// The source goes back to NotStarted, so its own Poll, including the one in its destructor,
// returns at once and never waits for a pid this object now holds.
FChildProcess::FChildProcess(FChildProcess&& Other) noexcept
    : ChildPid(Other.ChildPid), State(Other.State), Code(Other.Code)
{
    Other.ChildPid = 0;
    Other.State = EState::NotStarted;
    Other.Code.reset();
}

FChildProcess& FChildProcess::operator=(FChildProcess&& Other) noexcept
{
    if (this != &Other) {
        // Last chance to reap the child held until now; if it is still running, it goes on without
        // this object.
        Poll();
        ChildPid = Other.ChildPid;
        State = Other.State;
        Code = Other.Code;
        Other.ChildPid = 0;
        Other.State = EState::NotStarted;
        Other.Code.reset();
    }
    return *this;
}

// A finished child may be replaced, a running one may not. The fields change only after a
// successful spawn, so a failed start leaves the previous child's pid and exit code readable.
bool FChildProcess::Start(const std::vector<std::string>& Argv, const FProcessSpawnOptions& Options,
                          std::string* OutError)
{
    if (Poll() == EState::Running) {
        if (OutError) {
            *OutError = Engine::Format("cannot start %s: a child (%d) is still running",
                                       Argv.empty() ? "" : Argv[0].c_str(), int(ChildPid));
        }
        return false;
    }
    pid_t Pid = 0;
    if (!SpawnGrouped(Argv, Options, Detail::EGrouping::NewGroup, Pid, OutError)) {
        return false;
    }
    ChildPid = Pid;
    State = EState::Running;
    Code.reset();
    return true;
}

// An exit with 3 gives 3; an end by SIGTERM, signal 15, gives 128 + 15 = 143.
static int ExitCodeOf(int Status)
{
    if (WIFEXITED(Status)) {
        return WEXITSTATUS(Status);
    }
    return WIFSIGNALED(Status) ? 128 + WTERMSIG(Status) : -1;
}

FChildProcess::EState FChildProcess::Poll()
{
    // After the child was reaped, waitpid must not be called again: the system may have given its
    // pid to another process.
    if (State != EState::Running) {
        return State;
    }
    int Status = 0;
    // With WNOHANG the result is 0 while the child runs. Then, and on EINTR, the state stays
    // Running and the next Poll tries again.
    const pid_t Rc = ::waitpid(ChildPid, &Status, WNOHANG);
    if (Rc == ChildPid) {
        State = EState::Exited;
        Code = ExitCodeOf(Status);
    } else if (Rc < 0 && errno != EINTR) {
        // Someone else reaped it: it has ended, with an unknown code.
        State = EState::Exited;
        Code = -1;
    }
    return State;
}

void FChildProcess::Kill()
{
    if (Poll() != EState::Running) {
        return;
    }
    ::kill(-ChildPid, SIGKILL);
    int Status = 0;
    pid_t Rc;
    // Blocks until the child is gone, retrying when a signal interrupts the wait. A child ended by
    // SIGKILL gets the code 128 + 9 = 137.
    do {
        Rc = ::waitpid(ChildPid, &Status, 0);
    } while (Rc < 0 && errno == EINTR);
    State = EState::Exited;
    Code = Rc == ChildPid ? ExitCodeOf(Status) : -1;
}

namespace Engine::Shell {

bool StartDetached(const std::vector<std::string>& Argv, const FProcessSpawnOptions& Options, std::string* OutError)
{
    pid_t Pid = 0;
    if (!SpawnGrouped(Argv, Options, Detail::EGrouping::NewSession, Pid, OutError)) {
        return false;
    }
    // Reaped when it ends, so no zombie is left behind however long this process runs.
    std::thread([Pid] {
        // The thread holds only a copy of the pid and is the one place that waits for it; an error
        // other than EINTR ends the wait.
        int Status = 0;
        while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

namespace {

// Reads up to the end instead of asking for the size, since files in /proc commonly report a size
// of 0. The last, short read fails but still leaves gcount() bytes to append. Reading stops once
// more than 65536 bytes are held, so the result can reach 17 buffers, 69632 bytes. An unreadable
// file gives an empty string.
std::string ReadSmallFile(const fs::path& File)
{
    std::ifstream In(File, std::ios::binary);
    std::string Text;
    char Buffer[4096];
    while (In.read(Buffer, sizeof(Buffer)) || In.gcount() > 0) {
        Text.append(Buffer, size_t(In.gcount()));
        if (Text.size() > 65536) {
            break;
        }
    }
    return Text;
}

std::string FileNameOf(std::string_view Path)
{
    const size_t Slash = Path.rfind('/');
    return std::string(Slash == std::string_view::npos ? Path : Path.substr(Slash + 1));
}

bool IsZombie(const fs::path& ProcDir)
{
    // "pid (comm) S ...": the state follows the last ")" since comm may hold ")" itself.
    const std::string Stat = ReadSmallFile(ProcDir / "stat");
    // In "42 (a) b) Z 1" the last ")" is followed by a space and then the state, hence Close + 2.
    // Empty or cut text, as when the process has just gone, counts as a zombie, so the process is
    // left out.
    const size_t Close = Stat.rfind(')');
    return Close == std::string::npos || Close + 2 >= Stat.size() || Stat[Close + 2] == 'Z' || Stat[Close + 2] == 'X';
}

} // namespace

std::vector<pid_t> FindProcessesByName(std::string_view Name)
{
    std::vector<pid_t> Found;
    if (Name.empty()) {
        return Found;
    }
    constexpr size_t ShortNameBytes = 15;
    std::error_code Ec;
    // A listing error ends the loop, and the processes found so far are returned. Only entries
    // made of digits alone are processes.
    for (fs::directory_iterator It("/proc", Ec), End; !Ec && It != End; It.increment(Ec)) {
        const std::string Entry = It->path().filename().string();
        if (Entry.empty() || Entry.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const fs::path Dir = It->path();
        std::error_code LinkEc;
        // The link may be unreadable, as for another user's process; Exe is then empty and the
        // other two names decide.
        std::string Exe = fs::read_symlink(Dir / "exe", LinkEc).string();
        constexpr std::string_view Deleted = " (deleted)";
        // The kernel adds this suffix when the executable was removed while running: "/opt/tool
        // (deleted)" still has to match "tool".
        if (Exe.ends_with(Deleted)) {
            Exe.resize(Exe.size() - Deleted.size());
        }
        const std::string CommandLine = ReadSmallFile(Dir / "cmdline");
        const std::string FirstWord(CommandLine.c_str());   // up to the first NUL
        std::string Short = ReadSmallFile(Dir / "comm");
        if (!Short.empty() && Short.back() == '\n') {
            Short.pop_back();
        }
        // A short name of exactly 15 bytes may have been cut, so it also matches as the start of a
        // longer Name: "averylongprogra" fits "averylongprogramname".
        const bool bShortMatches = EqualsIgnoreCase(Short, Name) ||
            (Short.size() == ShortNameBytes && Name.size() > ShortNameBytes && StartsWithIgnoreCase(Name, Short));
        const bool bMatches = (!Exe.empty() && EqualsIgnoreCase(FileNameOf(Exe), Name)) ||
            (!FirstWord.empty() && EqualsIgnoreCase(FileNameOf(FirstWord), Name)) || bShortMatches;
        if (bMatches && !IsZombie(Dir)) {
            Found.push_back(pid_t(std::strtol(Entry.c_str(), nullptr, 10)));
        }
    }
    return Found;
}

std::string FindProgram(const std::string& Program)
{
    return Detail::FindProgram(Program);
}

} // namespace Engine::Shell
