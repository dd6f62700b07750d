// A whole write of a file that dies halfway, as a run killed while saving leaves it: a forked
// child writes past a tiny file-size limit and the kernel ends it (SIGXFSZ), so its temporary
// file stays behind.
#pragma once

#include "Fakes/ForkedProcess.h"

#include "Engine/Core/Files.h"

#include <filesystem>
#include <set>
#include <string>

#include <sys/resource.h>

namespace QivTest {

// The temporary file the dead write left beside File (empty when none appeared).
inline std::filesystem::path LeaveUnfinishedWrite(const std::filesystem::path& File)
{
    namespace fs = std::filesystem;
    const fs::path Dir = File.parent_path();
    fs::create_directories(Dir);
    std::set<fs::path> Before;
    for (const auto& Entry : fs::directory_iterator(Dir))
        Before.insert(Entry.path());

    FForkedProcess Child([&](const FChannel&) {
        const rlimit NoCore{0, 0};
        setrlimit(RLIMIT_CORE, &NoCore);
        const rlimit Tiny{16, 16};
        setrlimit(RLIMIT_FSIZE, &Tiny);
        Engine::Files::WriteText(File, std::string(4096, 'x'));
        return 0;   // not reached: the write past the limit ends the process
    });
    Child.Wait();

    for (const auto& Entry : fs::directory_iterator(Dir)) {
        if (!Before.contains(Entry.path()))
            return Entry.path();
    }
    return {};
}

} // namespace QivTest
