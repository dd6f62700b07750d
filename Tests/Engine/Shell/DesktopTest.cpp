/*
 * Checks how addresses, folders and files are handed to the desktop by putting recording scripts
 * named xdg-open and dbus-send on $PATH and reading back the arguments they received. Each test
 * makes its own FFakePrograms, which changes $PATH, before it calls the shell functions. xdg-open
 * is started detached, so its calls are awaited, while the result of dbus-send decides what
 * happens next and is there on return. The last tests need no fakes: they check file address
 * encoding and the registry reads, which find nothing here.
 */
#include "Engine/Shell/Desktop.h"

#include "Engine/Core/Log.h"
#include "FakePrograms.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {
namespace fs = std::filesystem;
using namespace Engine::Shell;
using FArgs = std::vector<std::string>;
// An upper limit, not a fixed delay: Call returns as soon as the record of the call exists.
constexpr std::chrono::seconds DetachedWait(20);

TEST(ShellDesktop, OpenUriHandsValidAddressesToXdgOpen)
{
    FFakePrograms Programs;
    Programs.AddRecorder("xdg-open");
    const std::string Accepted[] = {"http://127.0.0.1:8080/api?a=1&b=$(id)", "file:///tmp/a%20b/c.png",
                                    "com.epicgames.launcher://ue/library"};
    // The recorder numbers its calls from 1, hence the increment before use.
    int Call = 0;
    for (const std::string& Uri : Accepted) {
        std::string Error;
        EXPECT_TRUE(OpenUri(Uri, &Error)) << Error;
        // Comparing the whole list proves that the address arrived as one argument and unchanged.
        // The $(id) in the first one would have been replaced had a shell seen it.
        EXPECT_EQ(Programs.Call("xdg-open", ++Call, DetachedWait), FArgs{Uri});
    }
}

TEST(ShellDesktop, OpenUriRefusesWhatCouldBeAnOptionOrAPath)
{
    FFakePrograms Programs;
    Programs.AddRecorder("xdg-open");
    // Refused are a missing scheme, one that starts with a dash, a digit or nothing, and any blank
    // or control character, wherever it stands.
    for (const char* Uri : {"", "--help", "-x:y", "/etc/passwd", "relative/file", "1http://x", "ht tp://x",
                            "http://a b", "http://a\nb", "http://a\tb", ":nothing", "file\x7f://x"}) {
        std::string Error;
        EXPECT_FALSE(OpenUri(Uri, &Error)) << Uri;
        EXPECT_FALSE(Error.empty()) << Uri;
    }
    // A program started by mistake would run detached and record itself a little later, so the
    // count is read after a short pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Programs.Calls("xdg-open"), 0);
}

TEST(ShellDesktop, ShowInFileManagerOpensTheFolderOrTheFileFolder)
{
    FFakePrograms Programs;
    Programs.AddRecorder("xdg-open");
    // The space in the name shows that the path stays a single argument.
    const fs::path Folder = QivTest::MakeTempDir("Mis escenas");
    std::ofstream(Folder / "A.vyoscene") << "{}";

    EXPECT_TRUE(ShowInFileManager(Folder));
    EXPECT_EQ(Programs.Call("xdg-open", 1, DetachedWait), FArgs{Folder.string()});
    EXPECT_TRUE(ShowInFileManager(Folder / "A.vyoscene"));
    EXPECT_EQ(Programs.Call("xdg-open", 2, DetachedWait), FArgs{Folder.string()});
    // "sub" does not exist, so the path must be tidied as text before its folder is taken:
    // Folder/sub/../A.vyoscene gives Folder.
    EXPECT_TRUE(ShowInFileManager(Folder / "sub" / ".." / "A.vyoscene"));
    EXPECT_EQ(Programs.Call("xdg-open", 3, DetachedWait), FArgs{Folder.string()});

    std::string Error;
    EXPECT_FALSE(ShowInFileManager(Folder / "missing" / "B.vyoscene", &Error));
    EXPECT_NE(Error.find("no such folder"), std::string::npos) << Error;
}

// The file is shown selected through the file manager service; when no service answers, its
// folder opens. Its address is encoded, so a comma in a folder name cannot split dbus-send's list.
TEST(ShellDesktop, ShowFileInFileManagerSelectsTheFileOrOpensItsFolder)
{
    FFakePrograms Programs;
    Programs.AddRecorder("dbus-send");
    Programs.AddRecorder("xdg-open");
    const fs::path Folder = QivTest::MakeTempDir("Mis, escenas");
    const fs::path File = Folder / "A b.vyoscene";
    std::ofstream(File) << "{}";

    // Only call 1 is scripted to succeed. Call 2 has no code file, and the fake then exits with 1.
    Programs.Answer("dbus-send", 1, "method return\n", 0);
    EXPECT_TRUE(ShowFileInFileManager(File));
    const FArgs Asked = Programs.Call("dbus-send", 1);
    ASSERT_EQ(Asked.size(), 8u);
    EXPECT_EQ(Asked[3], "--dest=org.freedesktop.FileManager1");
    EXPECT_EQ(Asked[5], "org.freedesktop.FileManager1.ShowItems");
    EXPECT_EQ(Asked[6], "array:string:" + FileUri(File));
    // The search starts after "array:string:", which is 13 characters long, so it covers the
    // address alone; the folder's comma must appear there as %2C.
    EXPECT_EQ(Asked[6].find(',', 13), std::string::npos) << Asked[6];
    EXPECT_EQ(Programs.Calls("xdg-open"), 0);

    // Call 2 of the fake fails, as without a file manager service.
    EXPECT_TRUE(ShowFileInFileManager(File));
    EXPECT_EQ(Programs.Call("xdg-open", 1, DetachedWait), FArgs{Folder.string()});
    // A folder opens as it is, without asking the service.
    EXPECT_TRUE(ShowFileInFileManager(Folder));
    EXPECT_EQ(Programs.Call("xdg-open", 2, DetachedWait), FArgs{Folder.string()});
    // Still the two calls made for the file; opening the folder added none.
    EXPECT_EQ(Programs.Calls("dbus-send"), 2);
}

TEST(ShellDesktop, WithoutXdgOpenNothingStarts)
{
    // With false the fakes' folder is all of $PATH, and no recorder is added, so an installed
    // xdg-open cannot be found either.
    FFakePrograms Programs(false);   // $PATH holds no xdg-open
    std::string Error;
    EXPECT_FALSE(OpenUri("http://localhost/", &Error));
    EXPECT_NE(Error.find("xdg-open"), std::string::npos) << Error;
    EXPECT_FALSE(ShowInFileManager(QivTest::MakeTempDir(), &Error));
}

TEST(ShellDesktop, FileUriPercentEncodesEverythingButPlainCharacters)
{
    // Encoding works on UTF-8 bytes, so ñ becomes two groups, %C3%B1. The slashes stay, as they
    // separate the folders.
    EXPECT_EQ(FileUri("/a b/ñ%#?.png"), "file:///a%20b/%C3%B1%25%23%3F.png");
    EXPECT_EQ(FileUri("/Keep-this_~.x/y"), "file:///Keep-this_~.x/y");
}

TEST(ShellDesktop, RegistryReadsAreAbsentAndSaidOnce)
{
    Engine::FLogCapture Log;
    EXPECT_EQ(ReadRegistryString(ERegistryRoot::LocalMachine, "SOFTWARE\\EpicGames\\Unreal Engine\\5.4",
                                 "InstalledDirectory"),
              std::nullopt);
    EXPECT_EQ(ReadRegistryString(ERegistryRoot::CurrentUser, "Software\\Epic Games\\Unreal Engine\\Builds", "5.4"),
              std::nullopt);
    // Another test of this program may have read first; never more than one line.
    EXPECT_LE(Log.Count("no Windows registry"), 1u);
}

} // namespace
