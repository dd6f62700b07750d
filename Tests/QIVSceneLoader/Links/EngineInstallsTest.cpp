// Finding Unreal Engine installs: the installer hint, the per-user install list and the default
// folders, each engine's version, and version order.
#include "CreatorFixture.h"

#include "Links/VyoEngineInstalls.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using QivTest::FCreatorMachine;
using QivTest::WriteFile;

std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<FEngineInstall>& Installs)
{
    std::vector<std::pair<std::string, std::string>> Out;
    for (const FEngineInstall& Install : Installs)
        Out.emplace_back(Install.Version, Install.Root);
    return Out;
}

TEST(EngineVersions, CompareOrdersByMajorThenMinor)
{
    const struct {
        const char* A;
        const char* B;
        bool bOlder;
    } Cases[] = {
        {"5.9", "5.10", true},    // numbers, not text
        {"5.10", "5.9", false},
        {"5.4", "5.4", false},
        {"5.15", "6.0", true},
        {"5.3x", "5.3", false},   // the minor is its leading digits
        {"5.x", "5.0", false},    // no digits: minor 0
        {"5", "0.1", true},       // no dot: 0.0
        {"{A1B2-C3}", "5.0", true},   // a source-built engine's identifier: 0.0
        {"x.5", "0.1", true},     // no number before the dot: 0.0
        {"", "0.0", false},
        {"5.0", "", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(CompareVersions(C.A, C.B), C.bOlder) << C.A << " < " << C.B;
}

class EngineInstallsTest : public testing::Test {
protected:
    FCreatorMachine Machine;
};

TEST_F(EngineInstallsTest, InstallerHintNamesARootOrItsEngineFolder)
{
    const struct {
        const char* Hint;
        const char* Root;
    } Cases[] = {
        {"  /e/UE_5.6/Engine \r\n", "/e/UE_5.6"},
        {"/e/UE_5.6/engine", "/e/UE_5.6"},
        {"C:\\UE_5.6\\Engine", "C:\\UE_5.6"},
        {"/e/UE_5.6", "/e/UE_5.6"},
        {"/e/MyEngine", "/e/MyEngine"},
        {" \n", ""},
    };
    for (const auto& C : Cases) {
        Machine.WriteInstallerHint(C.Hint);
        EXPECT_EQ(GetInstallerEngineRoot(), C.Root) << C.Hint;
    }
    fs::remove(Machine.Install / "UnrealEngine.txt");
    EXPECT_EQ(GetInstallerEngineRoot(), "");
}

TEST_F(EngineInstallsTest, VersionNeedsARunnableEditorAndAReadableBuildFile)
{
    const fs::path Root = QivTest::MakeFakeEngine(QivTest::MakeTempDir("engine"), 5, 6);
    EXPECT_EQ(GetEngineVersion(Root.string()), "5.6");
    EXPECT_EQ(GetEngineVersion(""), "");

    const fs::path Build = Root / "Engine" / "Build" / "Build.version";
    for (const char* Text : {"not json", "{\"MajorVersion\": 5}", "{\"MajorVersion\": 5, \"MinorVersion\": \"6\"}",
                             "{\"MajorVersion\": 5, \"MinorVersion\": 6.5}", "[5, 6]"}) {
        WriteFile(Build, Text);
        EXPECT_EQ(GetEngineVersion(Root.string()), "") << Text;
    }
    WriteFile(Build, "{\"MajorVersion\": 5, \"MinorVersion\": 7}");
    EXPECT_EQ(GetEngineVersion(Root.string()), "5.7");

    // The editor counts only as a regular file that may be run.
    const fs::path Editor = QivTest::FakeEditorPath(Root);
    fs::permissions(Editor, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(GetEngineVersion(Root.string()), "");
    fs::remove(Editor);
    fs::create_directories(Editor);
    EXPECT_EQ(GetEngineVersion(Root.string()), "");
}

TEST_F(EngineInstallsTest, AssociationOfAProjectFile)
{
    const fs::path Dir = QivTest::MakeTempDir("project");
    const struct {
        const char* Text;   // nullptr: no file
        const char* Association;
    } Cases[] = {
        {"{\"EngineAssociation\": \"5.4\"}", "5.4"},
        {"{\"engineassociation\":\"{GUID}\"}", "{GUID}"},
        {"{\"FileVersion\": 3}", ""},
        {"{\"EngineAssociation\": 5.4}", ""},
        {"not json", ""},
        {nullptr, ""},
    };
    for (const auto& C : Cases) {
        const fs::path File = Dir / "P.uproject";
        fs::remove(File);
        if (C.Text)
            WriteFile(File, C.Text);
        EXPECT_EQ(GetEngineAssociation(File.string()), C.Association) << (C.Text ? C.Text : "(no file)");
    }
}

// Each source in its turn: the installer hint first, then per version the install list, the
// machine's folder and the home folder; every version found once, oldest first.
TEST_F(EngineInstallsTest, FindsEveryInstallOnceInSearchOrder)
{
    // The hint names the Engine folder of a 5.6 engine; a 5.6 in the home folder is then ignored.
    const fs::path Hinted = QivTest::MakeFakeEngine(QivTest::MakeTempDir("hinted"), 5, 6);
    Machine.WriteInstallerHint((Hinted / "Engine").string() + "\n");
    Machine.MakeHomeEngine(5, 6);
    // A listed 5.5 whose folder lost its editor is skipped; the home folder's 5.5 is found.
    const fs::path Stale = QivTest::MakeTempDir("stale");
    Machine.MakeHomeEngine(5, 5);
    // A listed 5.4 elsewhere wins over the home folder's 5.4.
    const fs::path Listed = QivTest::MakeFakeEngine(QivTest::MakeTempDir("listed"), 5, 4);
    Machine.MakeHomeEngine(5, 4);
    Machine.WriteInstallList("5.5=" + Stale.string() + "\n 5.4 = \"" + Listed.string() + "\"\n");
    // Versions past 6.15 are never probed; an "editor" that is a folder does not count.
    Machine.MakeHomeEngine(6, 16);
    fs::create_directories(QivTest::FakeEditorPath(Machine.HomeEngineRoot(6, 0)));
    Machine.MakeHomeEngine(6, 15);

    const std::vector<std::pair<std::string, std::string>> Expected = {
        {"5.4", Listed.string()},
        {"5.5", Machine.HomeEngineRoot(5, 5).string()},
        {"5.6", Hinted.string()},
        {"6.15", Machine.HomeEngineRoot(6, 15).string()},
    };
    EXPECT_EQ(Pairs(FindEngineInstalls()), Expected);
}

TEST_F(EngineInstallsTest, OnlyTheHintFindsVersionsPastTheProbes)
{
    const fs::path Hinted = QivTest::MakeFakeEngine(QivTest::MakeTempDir("hinted"), 7, 2);
    Machine.WriteInstallerHint(Hinted.string());
    Machine.MakeHomeEngine(5, 10);
    // An install list outside its section is not read.
    Machine.WriteInstallList("");
    WriteFile(Machine.Home / ".config" / "Epic" / "UnrealEngine" / "Install.ini",
              "[Other]\n5.3=" + QivTest::MakeFakeEngine(QivTest::MakeTempDir("other"), 5, 3).string() + "\n");

    const std::vector<FEngineInstall> Installs = FindEngineInstalls();
    const std::vector<std::pair<std::string, std::string>> Expected = {
        {"5.10", Machine.HomeEngineRoot(5, 10).string()},
        {"7.2", Hinted.string()},
    };
    EXPECT_EQ(Pairs(Installs), Expected);
    EXPECT_EQ(JoinEngineVersions(Installs, ", "), "5.10, 7.2");
    ASSERT_NE(FindEngineInstall(Installs, "7.2"), nullptr);
    EXPECT_EQ(FindEngineInstall(Installs, "7.2")->Root, Hinted.string());
    EXPECT_EQ(FindEngineInstall(Installs, "5.1"), nullptr);
}

TEST(EngineVersions, SortKeepsEqualVersionsInOrder)
{
    std::vector<FEngineInstall> Installs = {{"5.10", "a"}, {"x", "b"}, {"5.9", "c"}, {"5.10", "d"}, {"4.27", "e"}};
    SortEngineInstalls(Installs);
    const std::vector<std::pair<std::string, std::string>> Expected = {
        {"x", "b"}, {"4.27", "e"}, {"5.9", "c"}, {"5.10", "a"}, {"5.10", "d"}};
    EXPECT_EQ(Pairs(Installs), Expected);
}

} // namespace
