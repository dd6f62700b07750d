/*
 * Checks how Paths rewrites path text and how it chooses the saved, documents and content folders
 * from overrides, environment variables, a settings file and defaults. The lookup tests change the
 * environment through FEnvGuard, which restores it when the test ends, and set or remove one
 * source at a time to show which wins. The project name, the content override and the current
 * directory lie outside the guard, so tests that change them put them back by hand.
 */
#include "Engine/Core/Paths.h"

#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using namespace Engine;

// Sets environment variables for one test and puts the old values back afterwards.
class FEnvGuard {
public:
    // A null Value removes the variable instead of setting it to empty text.
    void Set(const char* Name, const char* Value)
    {
        // Saved only on the first call for a name. A test may set XDG_CONFIG_HOME three times, and
        // saving again would record the test's own value as the old one.
        if (!Saved.contains(Name)) {
            const char* Old = std::getenv(Name);
            // The text is copied because a later setenv may invalidate the pointer from getenv.
            // nullopt records that the variable was unset, which is not the same as empty.
            Saved[Name] = Old ? std::optional<std::string>(Old) : std::nullopt;
        }
        if (Value) {
            setenv(Name, Value, 1);
        } else {
            unsetenv(Name);
        }
    }
    // Also runs when a failed ASSERT leaves the test early, so later tests still see the old
    // environment.
    ~FEnvGuard()
    {
        for (const auto& [Name, Value] : Saved) {
            if (Value) {
                setenv(Name.c_str(), Value->c_str(), 1);
            } else {
                unsetenv(Name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> Saved;
};

TEST(Paths, IsAbsolutePathTextRule)
{
    // The rule judges text alone, and Windows forms count as absolute too. A drive needs a letter
    // before the colon, so "1:/x" is relative, and a network path needs two leading backslashes,
    // so one is not enough.
    const std::pair<const char*, bool> Cases[] = {
        {"/home/a.obj", true},   {"\\\\server\\share\\a.obj", true}, {"C:\\Models\\a.fbx", true},
        {"c:/x", true},          {"z:", true},                       {"Models/a.obj", false},
        {"\\single\\a.obj", false}, {"./a.obj", false},              {"1:/x", false},
        {"", false},             {"C", false},                       {"~/a.obj", false},
    };
    for (const auto& [Text, bExpected] : Cases) {
        EXPECT_EQ(Paths::IsAbsolutePathText(Text), bExpected) << Text;
    }
}

TEST(Paths, NormalizePathText)
{
    // In "/x/./y/../z/" the "." goes, ".." cancels y and the last slash is dropped, which gives
    // "/x/z". A ".." with nothing to cancel stays in a relative path but vanishes at the root.
    // Empty text stays empty, while "a/.." becomes ".".
    const std::pair<const char*, const char*> Cases[] = {
        {"a\\b\\c.vyoscene", "a/b/c.vyoscene"},
        {"/x/./y/../z/", "/x/z"},
        {"a//b///c", "a/b/c"},
        {"a/..", "."},
        {"../up", "../up"},
        {"/", "/"},
        {"/..", "/"},
        {"", ""},
    };
    for (const auto& [Text, Expected] : Cases) {
        EXPECT_EQ(Paths::NormalizePathText(Text), Expected) << Text;
    }
}

TEST(Paths, AbsoluteAndRelative)
{
    EXPECT_EQ(Paths::MakeAbsolute("/a/b/../c/"), fs::path("/a/c"));
    EXPECT_EQ(Paths::MakeAbsolute("x/y"), fs::current_path() / "x" / "y");
    // NormalizePathText would turn this backslash into a slash; MakeAbsolute leaves it in the
    // name.
    EXPECT_EQ(Paths::MakeAbsolute("back\\slash"), fs::current_path() / "back\\slash") << "a legal name character here";

    EXPECT_EQ(Paths::MakeRelative("/s/Scenes/Pack/a.vyoscene", "/s/Scenes"), fs::path("Pack/a.vyoscene"));
    // A trailing slash on either argument makes no difference, so a folder relative to itself is
    // ".".
    EXPECT_EQ(Paths::MakeRelative("/s/Scenes/", "/s/Scenes"), fs::path("."));
    EXPECT_EQ(Paths::MakeRelative("/s/Other/a", "/s/Scenes/"), fs::path("../Other/a"));
}

TEST(Paths, SavedFolderFollowsXdgConfigHome)
{
    FEnvGuard Env;
    const fs::path Home = QivTest::MakeTempDir("home");
    // An empty temporary home keeps the results independent of the settings of whoever runs the
    // tests.
    Env.Set("HOME", Home.c_str());

    Env.Set("XDG_CONFIG_HOME", "/cfg/here");
    EXPECT_EQ(Paths::ProjectSavedDir(), fs::path("/cfg/here/QIVSceneLoader/Saved"));

    Env.Set("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(Paths::ProjectSavedDir(), Home / ".config/QIVSceneLoader/Saved") << "a relative value is ignored";

    // Without the variable the fallback is .config under HOME, and the folder below it follows the
    // project name set at the time of the call.
    Env.Set("XDG_CONFIG_HOME", nullptr);
    Paths::SetProjectName("Other");
    EXPECT_EQ(Paths::ProjectSavedDir(), Home / ".config/Other/Saved");
    Paths::SetProjectName("QIVSceneLoader");
}

TEST(Paths, DocumentsFolderLookupOrder)
{
    FEnvGuard Env;
    const fs::path Home = QivTest::MakeTempDir("home");
    Env.Set("HOME", Home.c_str());
    Env.Set("XDG_CONFIG_HOME", nullptr);
    Env.Set("XDG_DOCUMENTS_DIR", nullptr);
    fs::create_directories(Home / ".config");
    const fs::path UserDirs = Home / ".config" / "user-dirs.dirs";

    EXPECT_EQ(Paths::DocumentsDir(), Home / "Documents") << "nothing configured";

    // A leading $HOME is expanded and \" yields a quote. A value that is relative, begins with a
    // shell command or lacks its closing quote counts as not configured, so the result falls back
    // to Documents.
    const std::pair<const char*, fs::path> Cases[] = {
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", Home / "Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", Home / "My \"Docs\""},
        {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", Home / "Documents"},
        {"XDG_DOCUMENTS_DIR=\"$(rm -rf ~)\"\n", Home / "Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", Home / "Documents"},
    };
    for (const auto& [Content, Expected] : Cases) {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before DocumentsDir reads it.
        std::ofstream(UserDirs, std::ios::trunc) << Content;
        EXPECT_EQ(Paths::DocumentsDir(), Expected) << Content;
    }

    Env.Set("XDG_DOCUMENTS_DIR", "/from/env");
    EXPECT_EQ(Paths::DocumentsDir(), fs::path("/from/env")) << "the variable wins over the file";
}

TEST(Paths, ContentFolderLookupOrder)
{
    FEnvGuard Env;
    // Both sources are set at first and then removed from the strongest down, so each check
    // reveals the next in line.
    Env.Set("QIV_CONTENT_DIR", "/env/Content");
    Paths::SetContentDirOverride("/override/Content");
    EXPECT_EQ(Paths::ContentDir(), fs::path("/override/Content"));
    Paths::SetContentDirOverride({});
    EXPECT_EQ(Paths::ContentDir(), fs::path("/env/Content"));
    Env.Set("QIV_CONTENT_DIR", nullptr);
    // The test program lives in the build tree, where no Content folder is near it.
    EXPECT_EQ(Paths::ContentDir(), QivTest::SourceDir() / "Content");
}

TEST(Paths, LaunchAndExecutableFolders)
{
    const fs::path Start = Paths::LaunchDir();
    EXPECT_EQ(Start, fs::current_path());
    const fs::path Elsewhere = QivTest::MakeTempDir("cwd");
    ASSERT_EQ(::chdir(Elsewhere.c_str()), 0);
    EXPECT_EQ(Paths::LaunchDir(), Start) << "the start folder, not the current one";
    // The current directory belongs to the whole process, and other tests build expected paths
    // from it.
    ASSERT_EQ(::chdir(Start.c_str()), 0);

    // Relies on the test program being named EngineCoreTests.
    EXPECT_TRUE(fs::exists(Paths::ExecutableDir() / "EngineCoreTests"));
}

} // namespace
