#include "Sandbox.h"

#include "Engine/Core/CommandLine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace QivTest {
namespace {
std::filesystem::path GRoot;
std::atomic<int> GCounter{0};
std::string GNamespace;   // of the shared objects made by this program and the programs it starts
} // namespace

const std::filesystem::path& SandboxRoot()
{
    return GRoot;
}

std::filesystem::path MakeTempDir(const std::string& Hint)
{
    // The counter is shared by all hints, so calls for "thumbs" and then "dump" give thumbs_1 and
    // dump_2. Being atomic, it also hands different numbers to concurrent callers.
    const std::filesystem::path Dir = GRoot / "tmp" / (Hint + "_" + std::to_string(++GCounter));
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    return Dir;
}

std::filesystem::path SourceDir()
{
    return QIV_TEST_SOURCE_DIR;
}

std::filesystem::path BinaryDir()
{
    return QIV_TEST_BINARY_DIR;
}

void InitSandbox(int Argc, char** Argv)
{
    const char* TmpBase = std::getenv("TMPDIR");
    std::string Pattern = std::string(TmpBase && *TmpBase ? TmpBase : "/tmp") + "/qivtest-XXXXXX";
    if (!mkdtemp(Pattern.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    GRoot = Pattern;
    const auto Make = [](const std::filesystem::path& P) {
        std::filesystem::create_directories(P);
        return P.string();
    };
    setenv("HOME", Make(GRoot / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Make(GRoot / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", Make(GRoot / "home/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", Make(GRoot / "home/.cache").c_str(), 1);
    setenv("XDG_STATE_HOME", Make(GRoot / "home/.local/state").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", Make(GRoot / "home/Documents").c_str(), 1);
    // Without a runtime folder the sound server's client makes one of its own in /tmp, which
    // nothing removes; it must be private to its owner.
    const std::string Runtime = Make(GRoot / "run");
    std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
    // Named shared memory (Spout senders, mutexes) of this test program and the programs it
    // starts meets nothing of a running system or of other test programs.
    GNamespace = "sandbox" + std::to_string(getpid());
    setenv("QIV_IPC_NAMESPACE", GNamespace.c_str(), 1);
    const std::string DataRoot = (GRoot / "data").string();
    std::string Line = "VyoDataRoot=\"" + DataRoot + "\"";
    const std::string Extra = Engine::CommandLine::JoinArgs(Argc, Argv);
    if (!Extra.empty()) {
        Line += " " + Extra;
    }
    Engine::CommandLine::Set(Line);
}

void FinishSandbox(bool bFailed)
{
    // Shared objects of the sandbox's namespace that a killed program left behind (a test that
    // kills a Spout sender, say) would stay in /dev/shm for good: nothing opens those names again.
    const std::string Shared = "qiv" + std::to_string(geteuid()) + "." + GNamespace + ".";
    std::error_code ShmEc;
    for (const auto& Entry : std::filesystem::directory_iterator("/dev/shm", ShmEc)) {
        if (const std::string File = Entry.path().filename().string(); File.rfind(Shared, 0) == 0) {
            shm_unlink(("/" + File).c_str());
        }
    }
    if (bFailed || std::getenv("QIV_KEEP_TEST_DIR")) {
        std::fprintf(stderr, "test sandbox kept at %s\n", GRoot.c_str());
        return;
    }
    std::error_code Ec;
    std::filesystem::remove_all(GRoot, Ec);
}

} // namespace QivTest
