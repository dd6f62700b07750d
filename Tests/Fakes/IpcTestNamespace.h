// Gives a test its own shared-memory namespace (unique per process and test), so parallel test
// programs and a running system never meet, and removes whatever the test left in it.
#pragma once

#include "Engine/Core/Strings.h"
#include "Engine/Ipc/SharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace QivTest {

class FIpcTestNamespace {
public:
    FIpcTestNamespace()
    {
        Previous = Engine::Ipc::GetNamespace();
        static std::atomic<int> Counter{0};
        Name = "t" + std::to_string(getpid()) + "x" + std::to_string(++Counter);
        Engine::Ipc::SetNamespace(Name);
    }

    ~FIpcTestNamespace()
    {
        for (const std::string& Entry : Entries()) {
            shm_unlink(("/" + Entry).c_str());
        }
        Engine::Ipc::SetNamespace(Previous);
    }

    FIpcTestNamespace(const FIpcTestNamespace&) = delete;
    FIpcTestNamespace& operator=(const FIpcTestNamespace&) = delete;

    // Objects of this namespace under /dev/shm that some process still holds (in a test whose
    // children are gone: this one). What dead processes left unheld is removed by the next open
    // of its name, so it does not count.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> Result;
        for (const std::string& Entry : Entries()) {
            const std::string Rest = Entry.substr(Prefix().size());
            const size_t Dot = Rest.find('.');
            const std::string Kind = Rest.substr(0, Dot);
            const std::string Holder = Kind[0] == 'h' ? Entry : Prefix() + "h" + Rest;
            if (!IsHeld(Holder) && (Kind[0] == 'h' || Exists(Holder))) {
                continue;
            }
            Result.push_back(Entry);
        }
        return Result;
    }

    // Every entry of this namespace (file names under /dev/shm).
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> Result;
        std::error_code Ec;
        for (const auto& Item : std::filesystem::directory_iterator("/dev/shm", Ec)) {
            const std::string File = Item.path().filename().string();
            if (File.rfind(Prefix(), 0) == 0) {
                Result.push_back(File);
            }
        }
        return Result;
    }

    static bool Exists(const std::string& Entry) { return std::filesystem::exists("/dev/shm/" + Entry); }

    // Whether any open handle keeps its shared lock on this holder object.
    static bool IsHeld(const std::string& Entry)
    {
        const int Fd = open(("/dev/shm/" + Entry).c_str(), O_RDWR | O_CLOEXEC);
        if (Fd < 0) {
            return false;
        }
        struct flock Hold {};
        Hold.l_type = F_WRLCK;
        Hold.l_whence = SEEK_SET;
        Hold.l_start = 1;   // the byte every open handle holds shared
        Hold.l_len = 1;
        const bool bHeld = fcntl(Fd, F_OFD_SETLK, &Hold) != 0;
        close(Fd);
        return bHeld;
    }

    std::string Prefix() const { return "qiv" + std::to_string(geteuid()) + "." + Name + "."; }

    // Cuts an object of this namespace down to Size bytes from a forked process, as a hostile
    // peer would with truncate(1). Kind is 'm' for a mapping, 'x' a mutex, 't' a texture (named
    // by its handle in hex); ASCII names only. False when there is no such object.
    bool ShrinkFromAnotherProcess(char Kind, std::string_view ObjectName, off_t Size) const
    {
        std::string Escaped;
        for (const char C : ObjectName) {
            const bool bKept = std::isalnum(static_cast<unsigned char>(C)) || C == '-' || C == '_';
            Escaped += bKept ? std::string(1, C) : Engine::Format("%%%02X", unsigned(static_cast<unsigned char>(C)));
        }
        const std::string Path = "/dev/shm/" + Prefix() + Kind + "." + Escaped;
        if (!Exists(Path.substr(9))) {
            return false;
        }
        const pid_t Child = fork();
        if (Child == 0) {
            _exit(truncate(Path.c_str(), Size) == 0 ? 0 : 1);
        }
        int Status = 0;
        return Child > 0 && waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    }

    std::string Name;
    std::string Previous;   // the sandbox's namespace, put back afterwards
};

// A fixture whose test runs in its own namespace and must leave no object behind.
class FIpcNamespaceTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(Ns.Leftovers().empty()) << "objects left after every handle closed"; }

    FIpcTestNamespace Ns;
};

} // namespace QivTest
