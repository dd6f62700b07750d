// Engine/Shell/Dialogs: modal file dialogs and message boxes.
//
// Every call blocks until the user answers. The dialogs come from the installed provider; the
// default one, MakeDesktopDialogs(), runs zenity when it is installed and a display exists
// ($DISPLAY or $WAYLAND_DISPLAY). Without either it answers "cancelled" / "No" and says why in
// the log (LogTemp Warning, once per kind of dialog). Tests install a scripted provider.
//
// Answers are tidied before callers see them: an empty choice counts as cancelled, and a
// single-file open dialog gives at most one path.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FFileDialogFilter {
    std::string Label;                   // "Escena (*.vyoscene)"
    std::vector<std::string> Patterns;   // {"*.vyoscene", "*.qivscene"}; "*.*" means every file
};

struct FOpenFileDialog {
    std::string Title;
    std::vector<FFileDialogFilter> Filters;   // the first one is active when the dialog opens
    std::filesystem::path StartFolder;        // empty: the provider's choice
    bool bMultiple = false;                   // several files may be chosen
};

struct FSaveFileDialog {
    std::string Title;
    std::vector<FFileDialogFilter> Filters;
    std::string DefaultExtension;             // "vyoscene": added to a chosen name without extension
    std::filesystem::path StartFolder;
    std::string DefaultName;                  // proposed file name
    bool bConfirmOverwrite = true;            // ask before an existing file is chosen
};

struct FFolderDialog {
    std::string Title;
    std::filesystem::path StartFolder;
};

enum class EMessageBoxIcon { Info, Warning };

// What shows the dialogs. Answers: std::nullopt (or false) when the user cancelled.
class IDialogProvider {
public:
    virtual ~IDialogProvider() = default;
    virtual std::optional<std::vector<std::filesystem::path>> OpenFiles(const FOpenFileDialog& Dialog) = 0;
    virtual std::optional<std::filesystem::path> SaveFile(const FSaveFileDialog& Dialog) = 0;
    virtual std::optional<std::filesystem::path> PickFolder(const FFolderDialog& Dialog) = 0;
    virtual bool AskYesNo(const std::string& Caption, const std::string& Text) = 0;   // true for Yes
    virtual void ShowMessage(const std::string& Caption, const std::string& Text, EMessageBoxIcon Icon) = 0;
};

namespace Engine::Shell {

// The chosen files, or nullopt when cancelled.
std::optional<std::vector<std::filesystem::path>> ShowOpenDialog(const FOpenFileDialog& Dialog);
// The chosen file, or nullopt when cancelled.
std::optional<std::filesystem::path> ShowSaveDialog(const FSaveFileDialog& Dialog);
// The chosen folder, or nullopt when cancelled.
std::optional<std::filesystem::path> ShowFolderDialog(const FFolderDialog& Dialog);
// A Yes/No question; true only for Yes.
bool AskYesNo(const std::string& Caption, const std::string& Text);
// A message with an OK button.
void ShowMessage(const std::string& Caption, const std::string& Text, EMessageBoxIcon Icon = EMessageBoxIcon::Info);

// Installs the provider every call above uses; null puts back the desktop provider.
void SetDialogProvider(std::shared_ptr<IDialogProvider> Provider);

// A new zenity-backed provider (what is installed by default).
std::shared_ptr<IDialogProvider> MakeDesktopDialogs();

} // namespace Engine::Shell
