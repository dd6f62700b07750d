// Gives a test its own shared-memory namespace (unique per process and test), so parallel test
// programs and a running system never meet, and removes whatever the test left in it.
#pragma once

#include "Engine/Ipc/SharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace QivTest {

class FIpcTestNamespace {
public:
    FIpcTestNamespace()
    {
        static std::atomic<int> Counter{0};
        Name = "t" + std::to_string(getpid()) + "x" + std::to_string(++Counter);
        Engine::Ipc::SetNamespace(Name);
    }

    ~FIpcTestNamespace()
    {
        for (const std::string& Entry : Entries()) {
            shm_unlink(("/" + Entry).c_str());
        }
        Engine::Ipc::SetNamespace("");
    }

    FIpcTestNamespace(const FIpcTestNamespace&) = delete;
    FIpcTestNamespace& operator=(const FIpcTestNamespace&) = delete;

    // Objects of this namespace under /dev/shm, except the guard that stays with a namespace.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> Result;
        for (const std::string& Entry : Entries()) {
            if (Entry != Prefix() + "guard") {
                Result.push_back(Entry);
            }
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

    std::string Prefix() const { return "qiv" + std::to_string(geteuid()) + "." + Name + "."; }

    std::string Name;
};

// A fixture whose test runs in its own namespace and must leave no object behind.
class FIpcNamespaceTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(Ns.Leftovers().empty()) << "objects left after every handle closed"; }

    FIpcTestNamespace Ns;
};

} // namespace QivTest
