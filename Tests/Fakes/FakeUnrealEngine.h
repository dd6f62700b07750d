// Fake Unreal Engine trees for the scene editor link tests: a root with the stand-in editor
// (fake_unreal_editor.sh) and a build file, and what that editor recorded of its starts.
#pragma once

#include "Fakes/RawFiles.h"
#include "Sandbox.h"

#include <filesystem>
#include <string>
#include <vector>

namespace QivTest {

inline std::filesystem::path FakeEditorPath(const std::filesystem::path& Root)
{
    return Root / "Engine" / "Binaries" / "Linux" / "UnrealEditor";
}

// Root/Engine with the stand-in editor and a build file of version Major.Minor.
inline std::filesystem::path MakeFakeEngine(const std::filesystem::path& Root, int Major, int Minor)
{
    namespace fs = std::filesystem;
    const fs::path Editor = FakeEditorPath(Root);
    fs::create_directories(Editor.parent_path());
    fs::copy_file(SourceDir() / "Tests" / "Fakes" / "fake_unreal_editor.sh", Editor, fs::copy_options::overwrite_existing);
    fs::permissions(Editor, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    WriteFile(Root / "Engine" / "Build" / "Build.version",
              "{\n\t\"MajorVersion\": " + std::to_string(Major) + ",\n\t\"MinorVersion\": " + std::to_string(Minor) +
                  ",\n\t\"PatchVersion\": 0\n}");
    return Root;
}

// The contents of the files the stand-in editor under Root left whose names start with Prefix.
inline std::vector<std::string> FakeEditorRecords(const std::filesystem::path& Root, const std::string& Prefix)
{
    std::vector<std::string> Records;
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator(FakeEditorPath(Root).parent_path(), Error)) {
        if (Entry.path().filename().string().starts_with(Prefix))
            Records.push_back(ReadFile(Entry.path()));
    }
    return Records;
}

// The argument vectors the stand-in editor under Root was started with, in no particular order.
inline std::vector<std::vector<std::string>> FakeEditorLaunches(const std::filesystem::path& Root)
{
    std::vector<std::vector<std::string>> Launches;
    for (const std::string& Bytes : FakeEditorRecords(Root, "launch-")) {
        std::vector<std::string>& Argv = Launches.emplace_back();
        for (size_t Start = 0, End; (End = Bytes.find('\0', Start)) != std::string::npos; Start = End + 1)
            Argv.push_back(Bytes.substr(Start, End - Start));
    }
    return Launches;
}

// The requests the stand-in editor found at its starts.
inline std::vector<std::string> FakeEditorRequests(const std::filesystem::path& Root)
{
    return FakeEditorRecords(Root, "request-");
}

} // namespace QivTest
