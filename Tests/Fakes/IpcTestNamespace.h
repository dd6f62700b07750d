// Gives a test its own shared-memory namespace (unique per process and test), so parallel test
// programs and a running system never meet, and removes whatever the test left in it.
#pragma once

#include "Engine/Ipc/SharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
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
