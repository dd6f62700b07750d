/*
 * Exercises MoveToTrash against real folders, checking the moved item, the restore record written
 * for it and what stays behind when a move fails. The fixture points XDG_DATA_HOME at a temporary
 * folder, so files land in Trash/files and their records in Trash/info under it. Most tests trash
 * something, then compare the path handed back with the disk and the record. The last two start
 * from a folder under /dev/shm, where a plain rename cannot reach the trash, and skip themselves
 * when no second file system is there.
 */
#include "Engine/Shell/Trash.h"

#include "Fakes/RawFiles.h"
#include "Fakes/ScopedEnv.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;
using namespace Engine::Shell;

using QivTest::ReadFile;
using QivTest::WriteFile;

// Every test gets its own trash, so names and contents are its own.
class ShellTrash : public testing::Test {
protected:
    // Members initialize in declaration order: DataHome and Trash both read Data, so it has to
    // stay above them.
    fs::path Data = QivTest::MakeTempDir("data");
    FScopedEnv DataHome{"XDG_DATA_HOME", Data.string()};
    fs::path Trash = Data / "Trash";
    fs::path Scenes = QivTest::MakeTempDir("Mis escenas");

    // The record's name is the whole trashed name, extension and counter included, plus the
    // suffix: A.2.vyoscene has A.2.vyoscene.trashinfo.
    std::string Info(const std::string& Name) const { return ReadFile(Trash / "info" / (Name + ".trashinfo")); }

    // Meant for regex_match, which must consume the entire text, so an extra line or a missing
    // final newline in the record fails the test.
    static std::string InfoPattern(const std::string& EncodedPath)
    {
        return "\\[Trash Info\\]\nPath=" + EncodedPath + "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n";
    }
};

TEST_F(ShellTrash, FileMovesWithARestoreRecord)
{
    const fs::path Scene = Scenes / "Año nuevo #1.vyoscene";
    WriteFile(Scene, "{\"name\":\"A\"}");
    fs::path Trashed;
    std::string Error;
    ASSERT_TRUE(MoveToTrash(Scene, &Error, &Trashed)) << Error;
    EXPECT_FALSE(fs::exists(Scene));
    EXPECT_EQ(Trashed, Trash / "files" / "Año nuevo #1.vyoscene");
    EXPECT_EQ(ReadFile(Trashed), "{\"name\":\"A\"}");
    // The expected path is percent-encoded per UTF-8 byte: ñ becomes %C3%B1, a space %20 and #
    // %23, while the slashes stay. In the folder part only the space of "Mis escenas" needs
    // replacing.
    const std::string Encoded = std::regex_replace(Scenes.string(), std::regex(" "), "%20") +
                                "/A%C3%B1o%20nuevo%20%231.vyoscene";
    EXPECT_TRUE(std::regex_match(Info("Año nuevo #1.vyoscene"), std::regex(InfoPattern(Encoded))))
        << Info("Año nuevo #1.vyoscene");
    struct stat St;
    ASSERT_EQ(::stat((Trash / "info").c_str(), &St), 0);
    // The mask drops the file-type bits; what remains must grant access to the owner alone.
    EXPECT_EQ(St.st_mode & 0777, 0700u);
}

TEST_F(ShellTrash, TakenNamesGetACounterBeforeTheExtension)
{
    // A leftover without a record holds a name too.
    WriteFile(Trash / "files" / "A.3.vyoscene", "leftover");
    // The third move finds A and A.2 taken by the earlier rounds and A.3 by the leftover, so it
    // lands on A.4.
    const std::string Expected[] = {"A.vyoscene", "A.2.vyoscene", "A.4.vyoscene"};
    for (int I = 0; I < 3; ++I) {
        // A fresh source folder each round gives equal file names but different paths, so each
        // record can be matched to its own source.
        const fs::path Scene = QivTest::MakeTempDir("from") / "A.vyoscene";
        WriteFile(Scene, "scene " + std::to_string(I));
        fs::path Trashed;
        ASSERT_TRUE(MoveToTrash(Scene, nullptr, &Trashed));
        EXPECT_EQ(Trashed.filename(), Expected[I]);
        EXPECT_EQ(ReadFile(Trashed), "scene " + std::to_string(I));
        EXPECT_NE(Info(Expected[I]).find("Path=" + Scene.string() + "\n"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(Trash / "files" / "A.3.vyoscene"), "leftover");
    // Passing over A.3 must not leave a record beside a file that it does not describe.
    EXPECT_FALSE(fs::exists(Trash / "info" / "A.3.vyoscene.trashinfo"));
}

TEST_F(ShellTrash, FolderMovesWholeAndLinksStayLinks)
{
    const fs::path Field = Scenes / "A.field";
    WriteFile(Field / "cams" / "cam.json", "[1,2]");
    const fs::path Outside = QivTest::MakeTempDir("outside") / "keep.txt";
    WriteFile(Outside, "outside");
    fs::create_symlink(Outside, Field / "link.txt");

    fs::path Trashed;
    ASSERT_TRUE(MoveToTrash(Field, nullptr, &Trashed));
    EXPECT_FALSE(fs::exists(Field));
    EXPECT_EQ(ReadFile(Trashed / "cams" / "cam.json"), "[1,2]");
    EXPECT_TRUE(fs::is_symlink(Trashed / "link.txt"));
    EXPECT_EQ(ReadFile(Outside), "outside");
    EXPECT_NE(Info("A.field").find("/A.field\n"), std::string::npos);
}

TEST_F(ShellTrash, ALinkIsTrashedItselfNotItsTarget)
{
    const fs::path Target = Scenes / "real.vyoscene";
    WriteFile(Target, "real");
    fs::create_symlink(Target, Scenes / "alias.vyoscene");
    fs::path Trashed;
    ASSERT_TRUE(MoveToTrash(Scenes / "alias.vyoscene", nullptr, &Trashed));
    EXPECT_TRUE(fs::is_symlink(Trashed));
    EXPECT_EQ(ReadFile(Target), "real");
    // A dangling link is still something to trash.
    fs::create_symlink(Scenes / "gone", Scenes / "dangling");
    EXPECT_TRUE(MoveToTrash(Scenes / "dangling"));
}

TEST_F(ShellTrash, FailuresLeaveEverythingAsItWas)
{
    std::string Error;
    EXPECT_FALSE(MoveToTrash(Scenes / "missing.vyoscene", &Error));
    EXPECT_NE(Error.find("missing.vyoscene"), std::string::npos) << Error;
    // Must run before the WriteFile below creates the trash: a missing source has to be noticed
    // before folders are made.
    EXPECT_FALSE(fs::exists(Trash));
    EXPECT_FALSE(MoveToTrash(""));

    // The trash, its parent and things inside it are refused.
    WriteFile(Trash / "files" / "x", "x");
    // Moving Trash or Data would put a folder inside itself.
    for (const fs::path& Refused : {Trash, Data, Trash / "files" / "x"}) {
        EXPECT_FALSE(MoveToTrash(Refused, &Error)) << Refused;
        EXPECT_TRUE(fs::exists(Refused));
    }

    // A trash that cannot be created: the scene stays.
    const fs::path Scene = Scenes / "B.vyoscene";
    WriteFile(Scene, "b");
    WriteFile(Data / "blocked", "a file, not a folder");
    // Overrides the fixture's value for the rest of the test; the trash folder would have to be
    // created beneath a regular file, which fails.
    FScopedEnv Blocked("XDG_DATA_HOME", (Data / "blocked").string());
    EXPECT_FALSE(MoveToTrash(Scene, &Error));
    EXPECT_EQ(ReadFile(Scene), "b");
}

TEST_F(ShellTrash, LongNamesStillFitWithTheirRecord)
{
    // With the 10 bytes of ".trashinfo" the record's name would be 257 bytes, over the 255 limit,
    // so the name must shrink to 245. The extension takes 9, leaving 236 for a 238-byte stem; the
    // second round's ".2" leaves 234.
    const std::string Long = std::string(200, 'x') + "ñññññññññññññññññññ" + ".vyoscene";   // 247 bytes
    ASSERT_LE(Long.size(), 255u);
    for (int I = 0; I < 2; ++I) {
        const fs::path Scene = QivTest::MakeTempDir("long") / Long;
        WriteFile(Scene, "long");
        fs::path Trashed;
        std::string Error;
        ASSERT_TRUE(MoveToTrash(Scene, &Error, &Trashed)) << Error;
        const std::string Name = Trashed.filename().string();
        EXPECT_LE(Name.size() + 10, 255u);
        EXPECT_TRUE(Name.ends_with(I == 0 ? ".vyoscene" : ".2.vyoscene")) << Name;
        EXPECT_TRUE(fs::exists(Trash / "info" / (Name + ".trashinfo")));
    }
}

// A scratch folder on another file system than the sandbox, removed afterwards.
class FOtherFileSystemDir {
public:
    FOtherFileSystemDir()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array. On failure Dir stays empty, which the tests take as a reason to skip.
        char Template[] = "/dev/shm/qivtrash-XXXXXX";
        if (::mkdtemp(Template)) {
            Dir = Template;
        }
    }
    ~FOtherFileSystemDir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code Ec;
        if (!Dir.empty()) {
            fs::remove_all(Dir, Ec);
        }
    }
    fs::path Dir;
};

// Compares st_dev, the device holding each path; rename works only within one file system. A path
// that cannot be examined gives false.
bool SameDevice(const fs::path& A, const fs::path& B)
{
    struct stat Sa;
    struct stat Sb;
    return ::stat(A.c_str(), &Sa) == 0 && ::stat(B.c_str(), &Sb) == 0 && Sa.st_dev == Sb.st_dev;
}

TEST_F(ShellTrash, AcrossFileSystemsItIsCopiedThenRemoved)
{
    FOtherFileSystemDir Other;
    if (Other.Dir.empty() || SameDevice(Other.Dir, Data)) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    const fs::path Field = Other.Dir / "C.field";
    // The explicit length keeps all three bytes; as a C string the leading zero would end it at
    // once.
    WriteFile(Field / "deep" / "data.bin", std::string("\0\1\2", 3));
    const fs::path Outside = Other.Dir / "outside.txt";
    WriteFile(Outside, "do not follow");
    fs::create_symlink(Outside, Field / "link");
    fs::create_directory_symlink(Other.Dir, Field / "loop");   // would recurse if followed
    // Set after writing, since the file is read-only from here on. The copy must carry this mode
    // over and still receive its contents.
    fs::permissions(Field / "deep" / "data.bin", fs::perms::owner_read);

    fs::path Trashed;
    std::string Error;
    ASSERT_TRUE(MoveToTrash(Field, &Error, &Trashed)) << Error;
    EXPECT_FALSE(fs::exists(Field));
    EXPECT_EQ(ReadFile(Trashed / "deep" / "data.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(fs::status(Trashed / "deep" / "data.bin").permissions(), fs::perms::owner_read);
    EXPECT_TRUE(fs::is_symlink(Trashed / "link"));
    // The link's stored target is kept word for word, not adjusted to the new location.
    EXPECT_EQ(fs::read_symlink(Trashed / "link"), Outside);
    EXPECT_TRUE(fs::is_symlink(Trashed / "loop"));
    EXPECT_EQ(ReadFile(Outside), "do not follow");
    EXPECT_NE(Info("C.field").find("Path=" + Field.string() + "\n"), std::string::npos);
}

TEST_F(ShellTrash, AcrossFileSystemsAFailedCopyKeepsTheOriginal)
{
    FOtherFileSystemDir Other;
    if (Other.Dir.empty() || SameDevice(Other.Dir, Data)) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    const fs::path Field = Other.Dir / "D.field";
    WriteFile(Field / "a.txt", "a");
    ASSERT_EQ(::mkfifo((Field / "pipe").c_str(), 0600), 0);   // cannot be copied
    std::string Error;
    EXPECT_FALSE(MoveToTrash(Field, &Error));
    EXPECT_NE(Error.find("pipe"), std::string::npos) << Error;
    EXPECT_EQ(ReadFile(Field / "a.txt"), "a");
    // is_empty throws for a missing folder, so both folders must exist by now, with the partial
    // copy and the record gone from them. Directory order is unspecified, so a.txt may or may not
    // have been copied before the pipe failed.
    EXPECT_TRUE(fs::is_empty(Trash / "files"));
    EXPECT_TRUE(fs::is_empty(Trash / "info"));
}

} // namespace
