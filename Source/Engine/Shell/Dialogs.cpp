/*
 * Sends each dialog request to the current provider and tidies the paths that come back, so
 * callers need to handle only "cancelled" or a usable choice. Yes/No answers and messages pass
 * through unchanged.
 */
#include "Engine/Shell/Dialogs.h"

#include <mutex>

namespace fs = std::filesystem;

namespace Engine::Shell {
namespace {

std::mutex GProviderMutex;
std::shared_ptr<IDialogProvider> GProvider;

// Creates the desktop provider on first use, and again after a null was installed. Returning a
// copy releases the mutex before the dialog blocks, and keeps that provider alive if another is
// installed meanwhile.
std::shared_ptr<IDialogProvider> Provider()
{
    std::lock_guard Lock(GProviderMutex);
    if (!GProvider) {
        GProvider = MakeDesktopDialogs();
    }
    return GProvider;
}

} // namespace

void SetDialogProvider(std::shared_ptr<IDialogProvider> NewProvider)
{
    std::lock_guard Lock(GProviderMutex);
    GProvider = std::move(NewProvider);
}

std::optional<std::vector<fs::path>> ShowOpenDialog(const FOpenFileDialog& Dialog)
{
    std::optional<std::vector<fs::path>> Chosen = Provider()->OpenFiles(Dialog);
    if (!Chosen) {
        return std::nullopt;
    }
    // Empty paths go before the cut to one, so {"", "a", "b"} gives "a" for a single-file dialog.
    // The emptiness test below also ensures that resize only ever shrinks the list.
    std::erase_if(*Chosen, [](const fs::path& Path) { return Path.empty(); });
    if (Chosen->empty()) {
        return std::nullopt;
    }
    if (!Dialog.bMultiple) {
        Chosen->resize(1);
    }
    return Chosen;
}

std::optional<fs::path> ShowSaveDialog(const FSaveFileDialog& Dialog)
{
    std::optional<fs::path> Chosen = Provider()->SaveFile(Dialog);
    return Chosen && !Chosen->empty() ? Chosen : std::nullopt;
}

std::optional<fs::path> ShowFolderDialog(const FFolderDialog& Dialog)
{
    std::optional<fs::path> Chosen = Provider()->PickFolder(Dialog);
    return Chosen && !Chosen->empty() ? Chosen : std::nullopt;
}

bool AskYesNo(const std::string& Caption, const std::string& Text)
{
    return Provider()->AskYesNo(Caption, Text);
}

void ShowMessage(const std::string& Caption, const std::string& Text, EMessageBoxIcon Icon)
{
    Provider()->ShowMessage(Caption, Text, Icon);
}

} // namespace Engine::Shell
