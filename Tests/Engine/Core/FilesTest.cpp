/*
 * Checks the Engine::Files helpers against a real POSIX file system, where modes, pipes, hard
 * links and symbolic links take part in the results. Each test works in a folder from MakeTempDir:
 * it lays out files, calls the helpers, then looks at what is on disk as well as at the returned
 * value. Refused calls are followed by checks that sources and targets still hold their old
 * content. Text and Error are reused from call to call within a test, so the order of calls
 * matters and a leftover value can satisfy a later check unless it is cleared first.
 */
#include "Engine/Core/Files.h"

#include "Fakes/RawFiles.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace {
namespace fs = std::filesystem;
using namespace Engine;

using QivTest::ReadFile;
using QivTest::WriteFile;

// Follows symbolic links, since it uses stat. The zeroed struct makes the result 0 when the file
// cannot be examined.
mode_t ModeOf(const fs::path& File)
{
    struct stat St{};
    ::stat(File.c_str(), &St);
    // Drops the file type bits and keeps the permissions along with set-user-ID, set-group-ID and
    // sticky.
    return St.st_mode & 07777;
}

// Every name in a folder, to see that no temporary file is left behind.
std::vector<std::string> Names(const fs::path& Dir)
{
    std::vector<std::string> Out;
    for (const auto& E : fs::directory_iterator(Dir)) {
        Out.push_back(E.path().filename().string());
    }
    // A directory iterator gives names in no particular order, so they are sorted to compare with
    // a fixed list.
    std::sort(Out.begin(), Out.end());
    return Out;
}

// Bytes is a std::string because the UTF-16 cases contain zero bytes, which would end a plain C
// string early. Name only labels a failure.
struct FEncodingCase {
    const char* Name;
    std::string Bytes;
    std::string Expected;
};

TEST(Files, ReadTextDetectsByteOrderMarks)
{
    // The UTF-16 cases pass an explicit length so the zero bytes are kept. In "utf16le" the last
    // four bytes, 3D D8 00 DE, are the units D83D and DE00; that surrogate pair is U+1F600, or F0
    // 9F 98 80 in UTF-8. An odd last byte or an unpaired surrogate becomes U+FFFD, which is EF BF
    // BD.
    const FEncodingCase Cases[] = {
        {"plain", "{\"a\":1}", "{\"a\":1}"},
        {"utf8 bom", "\xEF\xBB\xBFh\xC3\xA9", "h\xC3\xA9"},
        {"utf16le", std::string("\xFF\xFE" "A\0\xE9\0\xAC\x20=\xD8\x00\xDE", 12), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"utf16be", std::string("\xFE\xFF\0A\0\xE9\x20\xAC", 8), "A\xC3\xA9\xE2\x82\xAC"},
        {"utf16le odd last byte", std::string("\xFF\xFE" "A\0B", 5), "A\xEF\xBF\xBD"},
        {"utf16le lone surrogate", std::string("\xFF\xFE\x00\xD8" "A\0", 6), "\xEF\xBF\xBD" "A"},
        {"only a bom", "\xEF\xBB\xBF", ""},
        {"empty", "", ""},
        {"invalid utf8 kept byte for byte", "a\xFF" "b", "a\xFF" "b"},
    };
    const fs::path Dir = QivTest::MakeTempDir("read");
    for (const FEncodingCase& C : Cases) {
        const fs::path File = Dir / "t.txt";
        WriteFile(File, C.Bytes);
        // A leftover value shows that ReadText replaces the string even when the result is empty,
        // as in the last-but-two and last-but-one cases.
        std::string Text = "stale";
        std::string Error;
        ASSERT_TRUE(Files::ReadText(File, Text, &Error)) << C.Name << ": " << Error;
        EXPECT_EQ(Text, C.Expected) << C.Name;
    }
}

TEST(Files, ReadFailuresAreNotEmptyText)
{
    const fs::path Dir = QivTest::MakeTempDir("readfail");
    std::string Text = "stale";
    std::string Error;
    EXPECT_FALSE(Files::ReadText(Dir / "missing.json", Text, &Error));
    EXPECT_NE(Error.find("missing.json"), std::string::npos) << Error;
    // A failed read also empties the output, so the caller cannot go on with old text.
    EXPECT_TRUE(Text.empty());

    // Without this the message from the missing file would satisfy the next check on Error.
    Error.clear();
    EXPECT_FALSE(Files::ReadText(Dir, Text, &Error)) << "a folder is not a text file";
    EXPECT_FALSE(Error.empty());

    // Opening a pipe for reading normally blocks until a writer appears, and none comes here, so a
    // reader that did not check the file type would hang the test.
    ASSERT_EQ(::mkfifo((Dir / "pipe.json").c_str(), 0600), 0);
    EXPECT_FALSE(Files::ReadText(Dir / "pipe.json", Text, &Error)) << "refused at once, not waited on";

    WriteFile(Dir / "ten.bin", "0123456789");
    std::vector<uint8_t> Bytes;
    // The last argument is an inclusive size limit: ten bytes pass with 10 and fail with 9. The
    // failing call must also empty the vector that this one filled.
    EXPECT_TRUE(Files::ReadBytes(Dir / "ten.bin", Bytes, &Error, 10));
    EXPECT_EQ(Bytes.size(), 10u);
    EXPECT_FALSE(Files::ReadBytes(Dir / "ten.bin", Bytes, &Error, 9));
    EXPECT_TRUE(Bytes.empty());
    EXPECT_NE(Error.find("larger"), std::string::npos) << Error;
}

TEST(Files, WriteTextReplacesWholeAndKeepsPermissions)
{
    const fs::path Dir = QivTest::MakeTempDir("write");
    // Neither "sub" nor "deeper" exists yet, so the write has to create the parent folders.
    const fs::path File = Dir / "sub" / "deeper" / "Settings.json";
    std::string Error;
    ASSERT_TRUE(Files::WriteText(File, "{\n\t\"a\": \"\xC3\xA9\"\n}", &Error)) << Error;
    EXPECT_EQ(ReadFile(File), "{\n\t\"a\": \"\xC3\xA9\"\n}") << "no byte-order mark, bytes as given";
    // The umask can only be read by setting another one, so it is set to 0 and put back at once.
    // With a umask of 022 the expected mode is 0644.
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    EXPECT_EQ(ModeOf(File), 0666u & ~Mask) << "new files get 0666 less the umask";

    ::chmod(File.c_str(), 0600);
    ASSERT_TRUE(Files::WriteText(File, "second", &Error)) << Error;
    EXPECT_EQ(ReadFile(File), "second");
    // 0600 is narrower than the mode a new file usually gets, so a replacement that did not carry
    // over the old permissions would show here.
    EXPECT_EQ(ModeOf(File), 0600u);
    EXPECT_EQ(Names(File.parent_path()), std::vector<std::string>{"Settings.json"}) << "no temporary file left";

    // 250 letters and ".json" make 255 bytes, the usual limit for one name on Linux. A temporary
    // name made by adding a suffix to the whole name would be too long.
    const fs::path LongName = Dir / (std::string(250, 'n') + ".json");
    ASSERT_TRUE(Files::WriteText(LongName, "long", &Error)) << "a name near the limit: " << Error;
    EXPECT_EQ(ReadFile(LongName), "long");

    // Empty text is a valid write: it leaves an empty file, neither the old "second" nor a missing
    // one.
    ASSERT_TRUE(Files::WriteText(File, "", &Error)) << Error;
    EXPECT_TRUE(fs::exists(File));
    EXPECT_EQ(fs::file_size(File), 0u);
}

TEST(Files, WriteThroughSymbolicLinkKeepsTheLink)
{
    const fs::path Dir = QivTest::MakeTempDir("writelink");
    WriteFile(Dir / "real" / "Settings.json", "old");
    fs::create_directories(Dir / "cfg");
    // The link target is relative and resolves from the link's own folder, cfg, not from the
    // working directory.
    fs::create_symlink("../real/Settings.json", Dir / "cfg" / "Settings.json");
    std::string Error;
    ASSERT_TRUE(Files::WriteText(Dir / "cfg" / "Settings.json", "new", &Error)) << Error;
    // Renaming a new file over the link's path would turn the link into a plain file and leave the
    // real one old, so both ends are checked.
    EXPECT_TRUE(fs::is_symlink(Dir / "cfg" / "Settings.json"));
    EXPECT_EQ(ReadFile(Dir / "real" / "Settings.json"), "new");
}

TEST(Files, FailedWriteLeavesEverythingAsItWas)
{
    const fs::path Dir = QivTest::MakeTempDir("writefail");
    // The target is a folder: the rename must fail and the folder and its file survive.
    WriteFile(Dir / "target" / "inside.txt", "keep");
    std::string Error;
    EXPECT_FALSE(Files::WriteText(Dir / "target", "data", &Error));
    EXPECT_FALSE(Error.empty());
    EXPECT_EQ(ReadFile(Dir / "target" / "inside.txt"), "keep");
    EXPECT_EQ(Names(Dir), std::vector<std::string>{"target"}) << "temporary file removed";

    // A parent that is a file cannot become a folder.
    WriteFile(Dir / "plain", "file");
    Error.clear();
    EXPECT_FALSE(Files::WriteText(Dir / "plain" / "x.json", "data", &Error));
    EXPECT_FALSE(Error.empty());
    EXPECT_EQ(ReadFile(Dir / "plain"), "file");
}

TEST(Files, CopyFileHonoursOverwrite)
{
    const fs::path Dir = QivTest::MakeTempDir("copy");
    WriteFile(Dir / "a.txt", "source");
    ::chmod((Dir / "a.txt").c_str(), 0640);
    WriteFile(Dir / "b.txt", "target");
    std::string Error;

    EXPECT_FALSE(Files::CopyFile(Dir / "a.txt", Dir / "b.txt", false, &Error));
    EXPECT_EQ(ReadFile(Dir / "b.txt"), "target");

    ASSERT_TRUE(Files::CopyFile(Dir / "a.txt", Dir / "b.txt", true, &Error)) << Error;
    EXPECT_EQ(ReadFile(Dir / "b.txt"), "source");

    ASSERT_TRUE(Files::CopyFile(Dir / "a.txt", Dir / "new" / "c.txt", false, &Error)) << Error;
    EXPECT_EQ(ReadFile(Dir / "new" / "c.txt"), "source");
    // The copy takes the source's mode, set to 0640 above, and the missing folder "new" is created
    // on the way.
    EXPECT_EQ(ModeOf(Dir / "new" / "c.txt"), 0640u);

    // The extra "." makes the two paths differ as text, though they name one file. Opening the
    // target for writing first would empty the source, hence the content check that follows.
    EXPECT_FALSE(Files::CopyFile(Dir / "a.txt", Dir / "." / "a.txt", true, &Error)) << "onto itself";
    EXPECT_EQ(ReadFile(Dir / "a.txt"), "source");
    EXPECT_FALSE(Files::CopyFile(Dir / "missing", Dir / "d.txt", true, &Error));
    EXPECT_FALSE(fs::exists(Dir / "d.txt"));
    EXPECT_FALSE(Files::CopyFile(Dir / "new", Dir / "e.txt", true, &Error)) << "a folder is not a file";
}

// From/ holds a.txt, sub/b.txt, a link to a file outside and a link to a folder outside.
class CopyTreeTest : public testing::Test {
protected:
    // Leaves "To" uncreated, so a test that needs existing files there adds them itself.
    void SetUp() override
    {
        Dir = QivTest::MakeTempDir("tree");
        WriteFile(Dir / "From" / "a.txt", "A");
        WriteFile(Dir / "From" / "sub" / "b.txt", "B");
        WriteFile(Dir / "Outside" / "secret.txt", "S");
        fs::create_symlink(Dir / "Outside" / "secret.txt", Dir / "From" / "file-link.txt");
        fs::create_symlink(Dir / "Outside", Dir / "From" / "dir-link");
    }
    fs::path Dir;
};

TEST_F(CopyTreeTest, CopiesFilesAndSkipsLinks)
{
    std::string Error;
    ASSERT_TRUE(Files::CopyTree(Dir / "From", Dir / "To", false, &Error)) << Error;
    EXPECT_EQ(ReadFile(Dir / "To" / "a.txt"), "A");
    EXPECT_EQ(ReadFile(Dir / "To" / "sub" / "b.txt"), "B");
    // symlink_status looks at the entry itself; a plain exists would follow a copied link and
    // report on its target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Dir / "To" / "file-link.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Dir / "To" / "dir-link")));
}

TEST_F(CopyTreeTest, OverwriteDecidesAboutExistingFiles)
{
    WriteFile(Dir / "To" / "a.txt", "mine");
    std::string Error;
    // An existing file is not an error without overwrite: a.txt is passed over, the call succeeds
    // and sub/b.txt is still copied.
    ASSERT_TRUE(Files::CopyTree(Dir / "From", Dir / "To", false, &Error)) << Error;
    EXPECT_EQ(ReadFile(Dir / "To" / "a.txt"), "mine");
    EXPECT_EQ(ReadFile(Dir / "To" / "sub" / "b.txt"), "B");
    ASSERT_TRUE(Files::CopyTree(Dir / "From", Dir / "To", true, &Error)) << Error;
    EXPECT_EQ(ReadFile(Dir / "To" / "a.txt"), "A");
}

TEST_F(CopyTreeTest, RefusesBadSourcesAndItself)
{
    std::string Error;
    // A copy placed inside its own source could keep finding its own output. The refusal has to
    // come before the target folder is made, as the next check shows.
    EXPECT_FALSE(Files::CopyTree(Dir / "From", Dir / "From" / "sub" / "copy", true, &Error));
    EXPECT_FALSE(fs::exists(Dir / "From" / "sub" / "copy"));
    EXPECT_FALSE(Files::CopyTree(Dir / "missing", Dir / "To", true, &Error));
    EXPECT_FALSE(Files::CopyTree(Dir / "From" / "a.txt", Dir / "To", true, &Error));
    EXPECT_FALSE(Files::CopyTree(Dir / "From" / "dir-link", Dir / "To", true, &Error)) << "a link is not entered";
    EXPECT_TRUE(Files::CopyTree(Dir / "From", Dir / "From2", true, &Error)) << "a sibling with a common prefix is fine";
}

TEST(Files, MoveRenamesAndRespectsReplace)
{
    const fs::path Dir = QivTest::MakeTempDir("move");
    WriteFile(Dir / "old.qivscene", "old");
    WriteFile(Dir / "new.vyoscene", "new");
    std::string Error;

    EXPECT_FALSE(Files::Move(Dir / "old.qivscene", Dir / "new.vyoscene", false, &Error));
    EXPECT_EQ(ReadFile(Dir / "old.qivscene"), "old");
    EXPECT_EQ(ReadFile(Dir / "new.vyoscene"), "new");

    ASSERT_TRUE(Files::Move(Dir / "old.qivscene", Dir / "new.vyoscene", true, &Error)) << Error;
    EXPECT_FALSE(fs::exists(Dir / "old.qivscene"));
    EXPECT_EQ(ReadFile(Dir / "new.vyoscene"), "old");

    EXPECT_FALSE(Files::Move(Dir / "gone", Dir / "x", true, &Error));
    EXPECT_NE(Error.find("gone"), std::string::npos) << Error;

    WriteFile(Dir / "folder" / "f.txt", "F");
    ASSERT_TRUE(Files::Move(Dir / "folder", Dir / "a" / "b" / "moved", false, &Error)) << Error;
    ASSERT_TRUE(Files::Move(Dir / "a" / "b" / "moved", Dir / "moved", false, &Error)) << Error;
    EXPECT_EQ(ReadFile(Dir / "moved" / "f.txt"), "F");
    // The target exists and replacing is off, yet this succeeds, so a move onto itself is
    // recognised ahead of the rule that refused the first move.
    EXPECT_TRUE(Files::Move(Dir / "moved", Dir / "." / "moved", false, &Error)) << "onto itself is a no-op";
    EXPECT_TRUE(fs::exists(Dir / "moved" / "f.txt"));
}

TEST(Files, FindFilesRecursiveMatchesExtensionIgnoringCase)
{
    const fs::path Dir = QivTest::MakeTempDir("find");
    WriteFile(Dir / "b.vyoscene", "");
    WriteFile(Dir / "A.VyoScene", "");
    WriteFile(Dir / "sub" / "deep" / "c.vyoscene", "");
    WriteFile(Dir / "c.vyoscene.bak", "");
    WriteFile(Dir / "vyoscene", "");
    WriteFile(Dir / "d.qivscene", "");
    fs::create_directories(Dir / "folder.vyoscene");
    // The folder lies beside Dir, so only the link leads to it; following the link would add
    // e.vyoscene to the results.
    WriteFile(Dir / ".." / "linked" / "e.vyoscene", "");
    fs::create_symlink(Dir / ".." / "linked", Dir / "link");

    // The order is part of the check: paths come sorted, with capital "A" ahead of "b". Left out
    // are the .bak file, the name without an extension, the folder with a matching name and
    // whatever lies behind the link.
    const std::vector<fs::path> Expected = {Dir / "A.VyoScene", Dir / "b.vyoscene", Dir / "sub" / "deep" / "c.vyoscene"};
    EXPECT_EQ(Files::FindFilesRecursive(Dir, "vyoscene"), Expected);
    EXPECT_EQ(Files::FindFilesRecursive(Dir, ".VYOSCENE"), Expected);
    EXPECT_TRUE(Files::FindFilesRecursive(Dir / "missing", ".vyoscene").empty());
}

TEST(Files, SameFileIsDecidedOnDisk)
{
    const fs::path Dir = QivTest::MakeTempDir("same");
    WriteFile(Dir / "a.txt", "x");
    WriteFile(Dir / "twin.txt", "x");
    fs::create_hard_link(Dir / "a.txt", Dir / "hard.txt");
    fs::create_symlink(Dir / "a.txt", Dir / "soft.txt");
    fs::create_directories(Dir / "sub");
    fs::create_symlink(Dir / "sub", Dir / "sublink");

    EXPECT_TRUE(Files::IsSameFile(Dir / "a.txt", Dir / "sub" / ".." / "a.txt"));
    EXPECT_TRUE(Files::IsSameFile(Dir / "a.txt", Dir / "hard.txt"));
    EXPECT_TRUE(Files::IsSameFile(Dir / "a.txt", Dir / "soft.txt"));
    EXPECT_FALSE(Files::IsSameFile(Dir / "a.txt", Dir / "twin.txt")) << "equal content is not the same file";
    EXPECT_FALSE(Files::IsSameFile(Dir / "a.txt", Dir / "A.TXT")) << "names differing in case are other files here";
    // A path that does not exist is not even the same file as itself, because there is nothing on
    // disk to compare.
    EXPECT_FALSE(Files::IsSameFile(Dir / "missing", Dir / "missing"));

    EXPECT_TRUE(Files::IsSameFolder(Dir / "sub", Dir / "sublink"));
    EXPECT_TRUE(Files::IsSameFolder(Dir / "sub", Dir / "sub/"));
    // These two names share one file on disk, so comparing identity alone would say yes;
    // IsSameFolder must also require a folder.
    EXPECT_FALSE(Files::IsSameFolder(Dir / "a.txt", Dir / "hard.txt")) << "files are not folders";
}

TEST(Files, MakeDirectoriesReportsAFileInTheWay)
{
    const fs::path Dir = QivTest::MakeTempDir("mkdir");
    std::string Error;
    EXPECT_TRUE(Files::MakeDirectories(Dir / "a" / "b" / "c", &Error));
    EXPECT_TRUE(Files::MakeDirectories(Dir / "a" / "b" / "c", &Error)) << "existing is fine";
    WriteFile(Dir / "file", "");
    EXPECT_FALSE(Files::MakeDirectories(Dir / "file", &Error));
    EXPECT_FALSE(Error.empty());
}

// Lines appended by several writers at once each arrive whole, after what was there.
TEST(Files, AppendTextAddsWholeLines)
{
    const fs::path File = QivTest::MakeTempDir("append") / "logs" / "a.log";
    ASSERT_TRUE(Files::AppendText(File, "first\n"));
    constexpr int Writers = 8;
    constexpr int LinesEach = 200;
    // Long lines make mixing visible: each is 303 bytes, a digit, a colon, 300 fillers and a
    // newline, and a piece of another line inside it breaks the comparison below.
    const std::string Filler(300, 'x');
    std::vector<std::thread> Threads;
    for (int W = 0; W < Writers; ++W) {
        // W is captured by value because the loop changes it while the threads run. The other
        // captures are references, which stay valid since the threads are joined before the test
        // goes on.
        Threads.emplace_back([&, W] {
            for (int L = 0; L < LinesEach; ++L)
                Files::AppendText(File, std::to_string(W) + ":" + Filler + "\n");
        });
    }
    for (std::thread& T : Threads)
        T.join();

    const std::string Text = ReadFile(File);
    ASSERT_TRUE(Text.starts_with("first\n"));
    std::vector<int> PerWriter(Writers, 0);
    // Starts at 6, just past "first\n", and steps from newline to newline.
    for (size_t Start = 6, End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1) {
        const std::string Line = Text.substr(Start, End - Start);
        const size_t Colon = Line.find(':');
        ASSERT_NE(Colon, std::string::npos) << Line;
        ASSERT_EQ(Line.substr(Colon + 1), Filler);
        ++PerWriter[size_t(std::stoi(Line.substr(0, Colon)))];
    }
    // Writers may interleave in any order, so lines are counted per writer: 200 for each of the 8,
    // none lost or doubled.
    EXPECT_EQ(PerWriter, std::vector<int>(Writers, LinesEach));

    std::string Error;
    WriteFile(File.parent_path() / "file", "");
    EXPECT_FALSE(Files::AppendText(File.parent_path() / "file" / "b.log", "x\n", &Error));
    EXPECT_FALSE(Error.empty());
}

} // namespace
