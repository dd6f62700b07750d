// A dialog provider with scripted answers that records every request, and a guard that installs
// it for one test. Questions and messages with no answer left get "No" / cancel.
#pragma once

#include "Engine/Shell/Dialogs.h"

#include <deque>
#include <memory>

class FScriptedDialogs final : public IDialogProvider {
public:
    struct FMessage {
        std::string Caption;
        std::string Text;
        bool bQuestion = false;
        EMessageBoxIcon Icon = EMessageBoxIcon::Info;
    };

    // Answers, used front first.
    std::deque<std::optional<std::vector<std::filesystem::path>>> OpenAnswers;
    std::deque<std::optional<std::filesystem::path>> SaveAnswers;
    std::deque<std::optional<std::filesystem::path>> FolderAnswers;
    std::deque<bool> YesNoAnswers;

    // Requests, oldest first.
    std::vector<FOpenFileDialog> OpenRequests;
    std::vector<FSaveFileDialog> SaveRequests;
    std::vector<FFolderDialog> FolderRequests;
    std::vector<FMessage> Messages;   // questions and message boxes

    std::optional<std::vector<std::filesystem::path>> OpenFiles(const FOpenFileDialog& Dialog) override
    {
        OpenRequests.push_back(Dialog);
        return Next(OpenAnswers, {});
    }
    std::optional<std::filesystem::path> SaveFile(const FSaveFileDialog& Dialog) override
    {
        SaveRequests.push_back(Dialog);
        return Next(SaveAnswers, {});
    }
    std::optional<std::filesystem::path> PickFolder(const FFolderDialog& Dialog) override
    {
        FolderRequests.push_back(Dialog);
        return Next(FolderAnswers, {});
    }
    bool AskYesNo(const std::string& Caption, const std::string& Text) override
    {
        Messages.push_back({Caption, Text, true, EMessageBoxIcon::Info});
        return Next(YesNoAnswers, false);
    }
    void ShowMessage(const std::string& Caption, const std::string& Text, EMessageBoxIcon Icon) override
    {
        Messages.push_back({Caption, Text, false, Icon});
    }

private:
    template <class T> static T Next(std::deque<T>& Answers, T Unanswered)
    {
        if (Answers.empty()) {
            return Unanswered;
        }
        T Answer = std::move(Answers.front());
        Answers.pop_front();
        return Answer;
    }
};

// Installs a fresh FScriptedDialogs for its lifetime, then puts the desktop provider back.
class FScopedScriptedDialogs {
public:
    FScopedScriptedDialogs() { Engine::Shell::SetDialogProvider(Dialogs); }
    ~FScopedScriptedDialogs() { Engine::Shell::SetDialogProvider(nullptr); }
    FScriptedDialogs* operator->() const { return Dialogs.get(); }
    FScriptedDialogs& operator*() const { return *Dialogs; }

private:
    std::shared_ptr<FScriptedDialogs> Dialogs = std::make_shared<FScriptedDialogs>();
};
