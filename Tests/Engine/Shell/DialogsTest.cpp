/*
 * Checks the dialog calls at two levels. The free functions run against a scripted provider that
 * plays back queued answers and records each request, while the desktop provider runs against a
 * fake zenity, which exposes the arguments it builds and how it reads output and exit codes. $PATH
 * and the display variables must be in place before a dialog is shown. Where no dialog can be
 * shown, each kind answers as if cancelled and logs its reason once.
 */
#include "Engine/Shell/Dialogs.h"

#include "Engine/Core/Log.h"
#include "FakePrograms.h"
#include "Fakes/ScopedEnv.h"
#include "Fakes/ScriptedDialogs.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {
namespace fs = std::filesystem;
using namespace Engine::Shell;
using FArgs = std::vector<std::string>;

const FFileDialogFilter SceneFilter{"Escena V-YÖ (*.vyoscene)", {"*.vyoscene", "*.qivscene"}};
const FFileDialogFilter AllFilter{"Todos los archivos (*.*)", {"*.*"}};

TEST(ShellScriptedDialogs, AnswersInOrderAndRecordsRequests)
{
    FScopedScriptedDialogs Dialogs;
    Dialogs->OpenAnswers = {std::vector<fs::path>{"/a/x.vyoscene", "/a/y.vyoscene"}, std::nullopt};
    Dialogs->YesNoAnswers = {true};

    const FOpenFileDialog Open{"Importar escenas", {SceneFilter, AllFilter}, "/start", true};
    EXPECT_EQ(ShowOpenDialog(Open), (std::vector<fs::path>{"/a/x.vyoscene", "/a/y.vyoscene"}));
    EXPECT_EQ(ShowOpenDialog(Open), std::nullopt);
    EXPECT_TRUE(AskYesNo("V-YÖ Rudodidu", "¿Eliminar?"));
    EXPECT_FALSE(AskYesNo("V-YÖ Rudodidu", "again"));   // no answer left: No
    ShowMessage("Caption", "Text", EMessageBoxIcon::Warning);

    ASSERT_EQ(Dialogs->OpenRequests.size(), 2u);
    EXPECT_EQ(Dialogs->OpenRequests[0].Title, "Importar escenas");
    EXPECT_EQ(Dialogs->OpenRequests[0].Filters[0].Patterns, (std::vector<std::string>{"*.vyoscene", "*.qivscene"}));
    EXPECT_EQ(Dialogs->OpenRequests[0].StartFolder, "/start");
    // Questions and messages share one list in call order: entries 0 and 1 are the two questions,
    // entry 2 is the message box.
    ASSERT_EQ(Dialogs->Messages.size(), 3u);
    EXPECT_TRUE(Dialogs->Messages[0].bQuestion);
    EXPECT_EQ(Dialogs->Messages[0].Text, "¿Eliminar?");
    EXPECT_FALSE(Dialogs->Messages[2].bQuestion);
    EXPECT_EQ(Dialogs->Messages[2].Icon, EMessageBoxIcon::Warning);
}

TEST(ShellScriptedDialogs, EmptyChoicesCountAsCancelAndSingleChoiceKeepsOne)
{
    FScopedScriptedDialogs Dialogs;
    // Taken in order: the empty list counts as cancel, {"", "/a"} loses its empty path, and {"/a",
    // "/b"} is cut to its first entry.
    Dialogs->OpenAnswers = {std::vector<fs::path>{}, std::vector<fs::path>{"", "/a"}, std::vector<fs::path>{"/a", "/b"}};
    Dialogs->SaveAnswers = {fs::path()};
    Dialogs->FolderAnswers = {fs::path(), fs::path("/music")};

    EXPECT_EQ(ShowOpenDialog({}), std::nullopt);
    EXPECT_EQ(ShowOpenDialog({}), std::vector<fs::path>{"/a"});
    EXPECT_EQ(ShowOpenDialog({}), std::vector<fs::path>{"/a"});   // not bMultiple
    EXPECT_EQ(ShowSaveDialog({}), std::nullopt);
    EXPECT_EQ(ShowFolderDialog({}), std::nullopt);
    EXPECT_EQ(ShowFolderDialog({}), fs::path("/music"));
}

// The desktop provider, with a fake zenity that records its arguments.
class ShellZenity : public testing::Test {
protected:
    // This body runs after all members are built, so the provider exists before the zenity script
    // does. The tests rely on the program being looked up when a dialog is shown, not when the
    // provider is made.
    ShellZenity() { Programs.AddRecorder("zenity"); }

    // Passes no waiting time: the provider has to wait for zenity to end to learn its answer, so
    // the call file is already there.
    FArgs Call(int N) const { return Programs.Call("zenity", N); }

    // Declaration order matters: $PATH and the display variables are set before MakeDesktopDialogs
    // runs, and are destroyed after the provider.
    FFakePrograms Programs;
    FScopedEnv Display{"DISPLAY", ":99"};
    FScopedEnv Wayland{"WAYLAND_DISPLAY", std::nullopt};
    std::shared_ptr<IDialogProvider> Dialogs = MakeDesktopDialogs();
};

TEST_F(ShellZenity, OpenDialogArgumentsAndSeveralFiles)
{
    // Only the newline separates files, as --separator asks, so the space and the semicolon stay
    // part of the names.
    Programs.Answer("zenity", 1, "/s/a b.vyoscene\n/s/c;d.qivscene\n", 0);
    const auto Chosen = Dialogs->OpenFiles({"Importar escenas", {SceneFilter, AllFilter}, "/s", true});
    EXPECT_EQ(Chosen, (std::vector<fs::path>{"/s/a b.vyoscene", "/s/c;d.qivscene"}));
    // The start folder "/s" is sent as "/s/", so that it is taken as a folder to open and not as a
    // file name. The pattern *.* becomes *, which also matches names without a dot.
    EXPECT_EQ(Call(1), (FArgs{"--file-selection", "--title=Importar escenas", "--multiple", "--separator=\n",
                              "--filename=/s/", "--file-filter=Escena V-YÖ (*.vyoscene) | *.vyoscene *.qivscene",
                              "--file-filter=Todos los archivos (*.*) | *"}));
}

TEST_F(ShellZenity, SingleFileAnswerKeepsItsWholeName)
{
    // A single choice is not split at all; just the final newline is dropped, and the backslash,
    // space and | survive.
    Programs.Answer("zenity", 1, "/s/odd\\name |x.fbx\n", 0);
    EXPECT_EQ(Dialogs->OpenFiles({"Elegir objeto 3D", {}, {}, false}), std::vector<fs::path>{"/s/odd\\name |x.fbx"});
    // An empty filter list and an empty start folder add no arguments.
    EXPECT_EQ(Call(1), (FArgs{"--file-selection", "--title=Elegir objeto 3D"}));
}

TEST_F(ShellZenity, CancelAndFailureAnswerNothing)
{
    // Exit code 1 is an ordinary cancel and must not be logged as a failure. Code 255 is one, and
    // its output is dropped although it holds a path. The first log check has to come before the
    // second dialog, because both write to the same capture.
    Programs.Answer("zenity", 1, "", 1);
    Programs.Answer("zenity", 2, "/ignored\n", 255);
    Engine::FLogCapture Log;
    EXPECT_EQ(Dialogs->PickFolder({"Carpeta", "/x"}), std::nullopt);
    EXPECT_FALSE(Log.Contains("failed"));
    EXPECT_EQ(Dialogs->PickFolder({"Carpeta", "/x"}), std::nullopt);
    EXPECT_TRUE(Log.Contains("LogTemp: Warning: The folder dialog failed (zenity exit code 255)"));
    EXPECT_EQ(Call(1), (FArgs{"--file-selection", "--directory", "--title=Carpeta", "--filename=/x/"}));
}

TEST_F(ShellZenity, SaveDialogAddsTheExtensionAndAsksBeforeReplacing)
{
    const fs::path Folder = QivTest::MakeTempDir("exports");
    std::ofstream(Folder / "Taken.vyoscene") << "{}";
    const FSaveFileDialog Save{"Exportar escena", {{"Escena (*.vyoscene)", {"*.vyoscene"}}}, "vyoscene", Folder,
                               "Mi escena.vyoscene", true};

    // The typed name has no extension, so "Nueva" becomes "Nueva.vyoscene". No such file exists,
    // so one zenity call is enough and the next part starts at call 2.
    Programs.Answer("zenity", 1, (Folder / "Nueva").string() + "\n", 0);
    EXPECT_EQ(Dialogs->SaveFile(Save), Folder / "Nueva.vyoscene");
    EXPECT_EQ(Call(1), (FArgs{"--file-selection", "--save", "--title=Exportar escena", "--confirm-overwrite",
                              "--filename=" + (Folder / "Mi escena.vyoscene").string(),
                              "--file-filter=Escena (*.vyoscene) | *.vyoscene"}));

    // "Taken" becomes an existing file: No shows the dialog again with that name, Yes takes it.
    Programs.Answer("zenity", 2, (Folder / "Taken").string() + "\n", 0);
    // Call 2 returns "Taken", call 3 is the question answered No by code 1, call 4 is the dialog
    // again, and call 5 is the question answered Yes by code 0. The provider has to ask itself:
    // zenity's --confirm-overwrite sees just "Taken", which does not exist.
    Programs.Answer("zenity", 3, "", 1);
    Programs.Answer("zenity", 4, (Folder / "Taken").string() + "\n", 0);
    Programs.Answer("zenity", 5, "", 0);
    EXPECT_EQ(Dialogs->SaveFile(Save), Folder / "Taken.vyoscene");
    const FArgs Question = Call(3);
    // Call gives an empty list when the call never happened, and reading [0] or back() of that
    // would be undefined.
    ASSERT_FALSE(Question.empty());
    EXPECT_EQ(Question[0], "--question");
    EXPECT_EQ(Question.back(), "--text=\"Taken.vyoscene\" already exists.\nDo you want to replace it?");
    // Index 4 follows --file-selection, --save, --title and --confirm-overwrite. The name offered
    // again already carries the extension.
    EXPECT_EQ(Call(4)[4], "--filename=" + (Folder / "Taken.vyoscene").string());
    EXPECT_EQ(Programs.Calls("zenity"), 5);

    // A name typed with an extension is zenity's to confirm.
    Programs.Answer("zenity", 6, (Folder / "Taken.vyoscene").string() + "\n", 0);
    EXPECT_EQ(Dialogs->SaveFile(Save), Folder / "Taken.vyoscene");
    EXPECT_EQ(Programs.Calls("zenity"), 6);
}

TEST_F(ShellZenity, MessageBoxesPassTextUnchanged)
{
    // Mixes markup, quotes, newlines, a backslash and shell syntax. It has to arrive as one
    // identical argument, and --no-markup makes zenity show <b> and & literally.
    const std::string Text = "¿Eliminar la escena \"<b>A&B</b>\"?\n\nC:\\x; $(rm -rf ~) `id`";
    Programs.Answer("zenity", 1, "", 0);
    Programs.Answer("zenity", 2, "", 1);
    EXPECT_TRUE(Dialogs->AskYesNo("V-YÖ Rudodidu", Text));
    EXPECT_FALSE(Dialogs->AskYesNo("V-YÖ Rudodidu", Text));
    // Calls 3 and 4 have no scripted answer, so the fake exits with 1. ShowMessage returns
    // nothing, which leaves the arguments to check.
    Dialogs->ShowMessage("V-YÖ Vezoz Ovoveza", Text, EMessageBoxIcon::Warning);
    Dialogs->ShowMessage("V-YÖ Vezoz Ovoveza", "ok", EMessageBoxIcon::Info);
    EXPECT_EQ(Call(1), (FArgs{"--question", "--no-markup", "--title=V-YÖ Rudodidu", "--text=" + Text}));
    EXPECT_EQ(Call(3), (FArgs{"--warning", "--no-markup", "--title=V-YÖ Vezoz Ovoveza", "--text=" + Text}));
    EXPECT_EQ(Call(4)[0], "--info");
}

// One environment in which zenity cannot be used, with the log text expected for it.
struct FUnavailableCase {
    const char* Name;
    std::optional<std::string> Display;
    std::optional<std::string> Wayland;
    bool bZenityInstalled;
    const char* Reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const FUnavailableCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ZenityUnavailable : public testing::TestWithParam<FUnavailableCase> {};

TEST_P(ZenityUnavailable, EveryKindAnswersCancelAndSaysWhyOnce)
{
    const FUnavailableCase& Case = GetParam();
    FFakePrograms Programs(Case.bZenityInstalled);
    if (Case.bZenityInstalled) {
        Programs.AddRecorder("zenity");
        // If zenity were started after all, the first dialog would return this path and fail the
        // check for std::nullopt.
        Programs.Answer("zenity", 1, "/would/be/chosen\n", 0);
    }
    FScopedEnv Display("DISPLAY", Case.Display);
    FScopedEnv Wayland("WAYLAND_DISPLAY", Case.Wayland);
    // Each case makes a new provider and expects its warnings again, so when the cases share a
    // process, the memory of what was said must not outlive a provider.
    const std::shared_ptr<IDialogProvider> Dialogs = MakeDesktopDialogs();
    Engine::FLogCapture Log;
    for (int Round = 0; Round < 2; ++Round) {
        EXPECT_EQ(Dialogs->OpenFiles({"t", {}, {}, true}), std::nullopt);
        EXPECT_EQ(Dialogs->SaveFile({"t", {}, "x", {}, "n", true}), std::nullopt);
        EXPECT_EQ(Dialogs->PickFolder({"t", {}}), std::nullopt);
        EXPECT_FALSE(Dialogs->AskYesNo("c", "t"));
        Dialogs->ShowMessage("c", "t", EMessageBoxIcon::Info);
    }
    EXPECT_EQ(Programs.Calls("zenity"), 0);
    // Two rounds of five dialogs are ten refusals, but the reason appears five times: once for
    // each kind, not once for each call.
    EXPECT_EQ(Log.Count(Case.Reason), 5u);
    for (const char* Line : {"Cannot show the open dialog", "Cannot show the save dialog", "Cannot show the folder dialog",
                             "Cannot show the Yes/No question", "Cannot show the message box"}) {
        EXPECT_EQ(Log.Count(Line), 1u) << Line;
    }
    EXPECT_TRUE(Log.Contains("LogTemp: Warning: Cannot show the Yes/No question: "));
    EXPECT_TRUE(Log.Contains("; it answers No"));
    // A message that cannot be shown still reaches the log, every time.
    EXPECT_EQ(Log.Count("LogTemp: Warning: c: t"), 2u);
}

// EmptyDisplay sets both variables to empty text, which counts as no display. NoZenity has a
// display and a $PATH without the program, so just that reason is left. The names become part of
// the test names, so they must be unique and use characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Shell, ZenityUnavailable,
    testing::Values(FUnavailableCase{"NoDisplay", std::nullopt, std::nullopt, true, "there is no display"},
                    FUnavailableCase{"EmptyDisplay", "", "", true, "there is no display"},
                    FUnavailableCase{"NoZenity", ":0", std::nullopt, false, "zenity is not installed"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ShellZenityDefault, WaylandAloneCountsAsADisplay)
{
    FFakePrograms Programs;
    Programs.AddRecorder("zenity");
    // Code 0 means Yes. Without a usable display the answer would be No, so a true result shows
    // that zenity was reached.
    Programs.Answer("zenity", 1, "", 0);
    FScopedEnv Display("DISPLAY", std::nullopt);
    FScopedEnv Wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(MakeDesktopDialogs()->AskYesNo("c", "t"));
}

TEST(ShellZenityDefault, IsInstalledWhenNoneIsSet)
{
    FFakePrograms Programs;
    Programs.AddRecorder("zenity");
    Programs.Answer("zenity", 1, "/picked\n", 0);
    FScopedEnv Display("DISPLAY", ":1");
    // With no provider set, the free function has to fall back to the desktop one; the path
    // scripted for the fake zenity shows that it did.
    SetDialogProvider(nullptr);
    EXPECT_EQ(ShowFolderDialog({"t", {}}), fs::path("/picked"));
}

} // namespace
