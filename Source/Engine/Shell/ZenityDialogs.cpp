// The desktop dialog provider: zenity, started from an argument vector and read through a pipe.
#include "Engine/Shell/Dialogs.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"
#include "Engine/Shell/Spawn.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Engine::Shell {
namespace {

// Count is no dialog; it gives the size of bToldUnavailable, which is indexed by the other values.
enum class EKind { Open, Save, Folder, Question, Message, Count };

const char* KindName(EKind Kind)
{
    switch (Kind) {
    case EKind::Open: return "open dialog";
    case EKind::Save: return "save dialog";
    case EKind::Folder: return "folder dialog";
    case EKind::Question: return "Yes/No question";
    default: return "message box";
    }
}

// Ends the warning written by Zenity, as in "Cannot show the Yes/No question: zenity is not
// installed; it answers No".
const char* UnavailableAnswer(EKind Kind)
{
    return Kind == EKind::Question ? "it answers No" : Kind == EKind::Message ? "its text goes to the log" : "it answers cancel";
}

// One variable with a non-empty value is enough. Nothing is connected to, so a display that does
// not respond shows up only when zenity fails.
bool HasDisplay()
{
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* Value = std::getenv(Name);
        if (Value && Value[0] != '\0') {
            return true;
        }
    }
    return false;
}

// ExitCode stays -1 when the program was not started, when a signal ended it or when waiting
// failed.
struct FRun {
    bool bStarted = false;
    int ExitCode = -1;
    std::string Output;
};

// Runs the program, collects its standard output and waits for it.
FRun RunCapturing(const std::vector<std::string>& Argv, std::string& OutError)
{
    // Argv must not be empty, since its first element goes into the error message. The call blocks
    // until the program has closed its output and ended, which for a dialog means until the user
    // answers.
    FRun Run;
    int Pipe[2];
    // Close-on-exec keeps both ends out of programs that other threads may start meanwhile. A
    // stray copy of the write end would hold back the end of the output.
    if (::pipe2(Pipe, O_CLOEXEC) != 0) {
        OutError = Format("cannot start %s: no pipe", Argv[0].c_str());
        return Run;
    }
    Detail::FSpawnRequest Request;
    Request.Argv = &Argv;
    Request.StdoutFd = Pipe[1];
    pid_t Pid = 0;
    Run.bStarted = Detail::Spawn(Request, Pid, &OutError);
    ::close(Pipe[1]);
    // This process has closed its own write end by now; otherwise read would never report the end
    // of the output.
    if (Run.bStarted) {
        std::array<char, 4096> Buffer;
        // The output is read to its end before waiting. The other way round, a program that fills
        // the pipe would block on writing while this process blocks on its exit.
        while (true) {
            const ssize_t Got = ::read(Pipe[0], Buffer.data(), Buffer.size());
            if (Got > 0) {
                Run.Output.append(Buffer.data(), size_t(Got));
            } else if (Got == 0 || errno != EINTR) {
                break;
            }
        }
        int Status = 0;
        pid_t Rc;
        do {
            Rc = ::waitpid(Pid, &Status, 0);
        } while (Rc < 0 && errno == EINTR);
        Run.ExitCode = (Rc == Pid && WIFEXITED(Status)) ? WEXITSTATUS(Status) : -1;
    }
    ::close(Pipe[0]);
    return Run;
}

// Removes just one newline, the one zenity adds after its answer, so a file name that itself ends
// in a newline keeps it.
std::string WithoutFinalNewline(std::string Text)
{
    if (!Text.empty() && Text.back() == '\n') {
        Text.pop_back();
    }
    return Text;
}

// zenity's filter syntax is "Label | pattern pattern"; "*.*" names every file here.
void AddFilters(std::vector<std::string>& Args, const std::vector<FFileDialogFilter>& Filters)
{
    for (const FFileDialogFilter& Filter : Filters) {
        std::string Label = Filter.Label;
        // "|" separates the label from the patterns, so one inside the label would split it in the
        // wrong place.
        for (char& C : Label) {
            if (C == '|') {
                C = '/';
            }
        }
        std::string Patterns;
        for (const std::string& Pattern : Filter.Patterns) {
            if (Pattern.empty()) {
                continue;
            }
            // "Images" with "*.png" and "*.jpg" becomes "Images | *.png *.jpg". Taken literally,
            // "*.*" would hide names without a dot, hence the plain "*".
            Patterns += (Patterns.empty() ? "" : " ") + (Pattern == "*.*" ? std::string("*") : Pattern);
        }
        // A filter without a usable pattern is left out; one without a label shows its patterns
        // instead.
        if (!Patterns.empty()) {
            Args.push_back("--file-filter=" + (Label.empty() ? Patterns : Label + " | " + Patterns));
        }
    }
}

// A folder given with a trailing "/" makes zenity open inside it.
std::string FolderArgument(const fs::path& Folder)
{
    std::string Text = Folder.string();
    if (!Text.empty() && Text.back() != '/') {
        Text.push_back('/');
    }
    return Text;
}

// Each dialog builds its arguments and passes them to Run, which finds zenity, waits for the
// answer and turns cancel or failure into nullopt. The calling thread is blocked meanwhile. The
// only state kept between calls is the record of warnings already given.
class FZenityDialogs final : public IDialogProvider {
public:
    std::optional<std::vector<fs::path>> OpenFiles(const FOpenFileDialog& Dialog) override
    {
        std::vector<std::string> Args = {"--file-selection", "--title=" + Dialog.Title};
        if (Dialog.bMultiple) {
            // A newline is far less likely in a file name than a visible separator character.
            Args.insert(Args.end(), {"--multiple", "--separator=\n"});
        }
        if (!Dialog.StartFolder.empty()) {
            Args.push_back("--filename=" + FolderArgument(Dialog.StartFolder));
        }
        AddFilters(Args, Dialog.Filters);
        const std::optional<std::string> Answer = Run(EKind::Open, Args);
        if (!Answer) {
            return std::nullopt;
        }
        std::vector<fs::path> Paths;
        // Rest is a view into Answer, which has to outlive the loop. For several files "/a\n/b" is
        // split into "/a" and "/b". For a single file the whole answer is one path, so a newline
        // in its name does no harm.
        std::string_view Rest = *Answer;
        while (!Rest.empty()) {
            const size_t Break = Dialog.bMultiple ? Rest.find('\n') : std::string_view::npos;
            const std::string_view Line = Rest.substr(0, Break);
            if (!Line.empty()) {
                Paths.emplace_back(Line);
            }
            Rest = Break == std::string_view::npos ? std::string_view() : Rest.substr(Break + 1);
        }
        return Paths;
    }

    std::optional<fs::path> SaveFile(const FSaveFileDialog& Dialog) override
    {
        // An empty DefaultName still adds a slash: "/home/me" joined with "" is "/home/me/", which
        // opens the folder without proposing a name.
        fs::path Proposed = Dialog.StartFolder.empty() ? fs::path(Dialog.DefaultName)
                                                       : Dialog.StartFolder / Dialog.DefaultName;
        // Repeats only after the user declined to replace a file; the dialog then opens again with
        // that name proposed.
        while (true) {
            std::vector<std::string> Args = {"--file-selection", "--save", "--title=" + Dialog.Title};
            if (Dialog.bConfirmOverwrite) {
                Args.push_back("--confirm-overwrite");
            }
            if (!Proposed.empty()) {
                Args.push_back("--filename=" + (Dialog.DefaultName.empty() && Proposed == Dialog.StartFolder
                                                    ? FolderArgument(Proposed)
                                                    : Proposed.string()));
            }
            AddFilters(Args, Dialog.Filters);
            const std::optional<std::string> Answer = Run(EKind::Save, Args);
            if (!Answer || Answer->empty()) {
                return std::nullopt;
            }
            fs::path Chosen(*Answer);
            // DefaultExtension is given without its dot: "scene" with "txt" becomes "scene.txt". A
            // name that already has an extension is kept, even a different one.
            if (Dialog.DefaultExtension.empty() || Chosen.has_extension()) {
                return Chosen;
            }
            // zenity asked about the name as typed; the name with the extension needs its own question.
            Chosen += "." + Dialog.DefaultExtension;
            std::error_code Ec;
            // symlink_status does not follow links, so a broken link also counts as an existing
            // file. AskYesNo returns false when the question cannot be shown, so a replacement
            // always needs a real Yes.
            if (!Dialog.bConfirmOverwrite || !fs::exists(fs::symlink_status(Chosen, Ec)) ||
                AskYesNo(Dialog.Title, Format("\"%s\" already exists.\nDo you want to replace it?",
                                              Chosen.filename().c_str()))) {
                return Chosen;
            }
            Proposed = Chosen;
        }
    }

    std::optional<fs::path> PickFolder(const FFolderDialog& Dialog) override
    {
        std::vector<std::string> Args = {"--file-selection", "--directory", "--title=" + Dialog.Title};
        if (!Dialog.StartFolder.empty()) {
            Args.push_back("--filename=" + FolderArgument(Dialog.StartFolder));
        }
        const std::optional<std::string> Answer = Run(EKind::Folder, Args);
        return Answer ? std::optional<fs::path>(*Answer) : std::nullopt;
    }

    bool AskYesNo(const std::string& Caption, const std::string& Text) override
    {
        // With --no-markup characters such as "<" and "&" appear as written instead of being read
        // as markup. No, closing the window and a failure to run all give false.
        return Run(EKind::Question, {"--question", "--no-markup", "--title=" + Caption, "--text=" + Text})
            .has_value();
    }

    void ShowMessage(const std::string& Caption, const std::string& Text, EMessageBoxIcon Icon) override
    {
        // Stays false when Run returns before zenity has started, so the text then reaches the log
        // instead of being lost.
        bool bShown = false;
        Run(EKind::Message,
            {Icon == EMessageBoxIcon::Warning ? "--warning" : "--info", "--no-markup", "--title=" + Caption,
             "--text=" + Text},
            &bShown);
        if (!bShown) {
            ENGINE_LOG(LogTemp, Warning, "%s: %s", Caption.c_str(), Text.c_str());
        }
    }

private:
    // Guards bToldUnavailable when several threads ask for dialogs. It is not held while a dialog
    // is open.
    std::mutex Mutex;
    std::array<bool, size_t(EKind::Count)> bToldUnavailable{};

    // The zenity to run, or empty after saying (once per kind) why there is none.
    std::string Zenity(EKind Kind)
    {
        const char* Reason = nullptr;
        std::string Program;
        // Looked up anew for each dialog, so a zenity installed while this process runs is found
        // without a restart. Without a display Program stays empty, which tells Run to give up.
        if (!HasDisplay()) {
            Reason = "there is no display ($DISPLAY and $WAYLAND_DISPLAY are empty)";
        } else if ((Program = Detail::FindProgram("zenity")).empty()) {
            Reason = "zenity is not installed";
        }
        if (Reason) {
            std::lock_guard Lock(Mutex);
            if (!bToldUnavailable[size_t(Kind)]) {
                bToldUnavailable[size_t(Kind)] = true;
                ENGINE_LOG(LogTemp, Warning, "Cannot show the %s: %s; %s", KindName(Kind), Reason,
                           UnavailableAnswer(Kind));
            }
        }
        return Program;
    }

    // zenity's answer on OK / Yes; nullopt on cancel, No, or when it cannot run. bOutShown: it ran
    // and answered (OK or cancel).
    std::optional<std::string> Run(EKind Kind, std::vector<std::string> Args, bool* bOutShown = nullptr)
    {
        std::string Program = Zenity(Kind);
        if (Program.empty()) {
            return std::nullopt;
        }
        // The program becomes the first argument. It is a path with a slash by now, so Spawn takes
        // it as it is and does not search PATH again.
        Args.insert(Args.begin(), std::move(Program));
        std::string Error;
        const FRun Result = RunCapturing(Args, Error);
        if (!Result.bStarted) {
            ENGINE_LOG(LogTemp, Warning, "Cannot show the %s: %s", KindName(Kind), Error.c_str());
            return std::nullopt;
        }
        // Exit code 0 is OK or Yes and 1 is cancel or No; both mean the user saw the dialog. Other
        // codes, and -1 after a signal, count as not shown.
        if (bOutShown) {
            *bOutShown = Result.ExitCode == 0 || Result.ExitCode == 1;
        }
        if (Result.ExitCode == 0) {
            return WithoutFinalNewline(Result.Output);
        }
        // Cancel is an ordinary answer and is not logged; both cases return nullopt, so the log is
        // where a failure can be told from a cancel.
        if (Result.ExitCode != 1) {
            ENGINE_LOG(LogTemp, Warning, "The %s failed (zenity exit code %d)", KindName(Kind), Result.ExitCode);
        }
        return std::nullopt;
    }
};

} // namespace

// Succeeds without a display or zenity as well; these are checked when a dialog is asked for.
std::shared_ptr<IDialogProvider> MakeDesktopDialogs()
{
    return std::make_shared<FZenityDialogs>();
}

} // namespace Engine::Shell
