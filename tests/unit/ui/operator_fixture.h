// An application started in a temporary working folder, its full main window
// and the operator's command handlers with scripted modal steps: the file
// chooser answers from a list, yes/no questions from a flag, messages are
// collected, and dialogs run through `runDialog` (the real modal loop unless
// a test sets another).
#pragma once

#include "core/cardovelline_app.h"
#include "core/command_socket.h"
#include "support/temp_dir.h"
#include "support/working_folder.h"
#include "ui/windows/app_command_handlers.h"
#include "ui/windows/main_dialog.h"

#include <QDialog>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct OperatorFixture : ::testing::Test
{
    // Outlives every dialog a test makes.
    CBackgroundJobs jobs;
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::WorkingFolder> wf;
    std::unique_ptr<CCardovellineApp> app;
    std::unique_ptr<CCardovellineDlg> window;
    std::unique_ptr<CAppCommandHandlers> commands;

    // Scripted answers and what the handlers asked.
    std::deque<std::optional<std::string>> chooserAnswers;
    std::vector<FileChooserRequest> chooserRequests;
    bool yesAnswer = false;
    std::vector<std::string> questions; // "caption|text"
    std::vector<std::string> messages;  // "caption|text"
    std::function<int(QDialog&)> runDialog = [](QDialog& d) { return d.exec(); };

    void SetUp() override
    {
        wf = std::make_unique<testsupport::WorkingFolder>(dir.Path());
        WriteSettings();
        app = std::make_unique<CCardovellineApp>();
        ASSERT_TRUE(app->StartUp({}));
        app->m_strIncomingPort = "0"; // the socket listens on an ephemeral port
        window = std::make_unique<CCardovellineDlg>(*app);
        commands = std::make_unique<CAppCommandHandlers>(*app, *window, ScriptedSteps());
        commands->Install();
    }
    void TearDown() override
    {
        commands.reset();
        window.reset();
        app.reset();
        wf.reset();
    }
    // Modal steps that answer from the scripted values above.
    CModalSteps ScriptedSteps()
    {
        CModalSteps steps;
        steps.ChooseOpenFile = [this](QWidget*, const FileChooserRequest& r) -> std::optional<std::string> {
            chooserRequests.push_back(r);
            if (chooserAnswers.empty())
                return std::nullopt;
            auto answer = chooserAnswers.front();
            chooserAnswers.pop_front();
            return answer;
        };
        steps.AskYesNo = [this](QWidget*, const std::string& caption, const std::string& text) {
            questions.push_back(caption + "|" + text);
            return yesAnswer;
        };
        steps.ShowMessage = [this](QWidget*, const std::string& caption, const std::string& text) {
            messages.push_back(caption + "|" + text);
        };
        steps.RunDialog = [this](QDialog& d) { return runDialog(d); };
        return steps;
    }
    // A dialog control by its id.
    template <class W>
    static W* Get(QDialog& d, int id)
    {
        return d.findChild<W*>(QString::number(id));
    }
    // Settings written before start-up (none by default).
    virtual void WriteSettings() {}

    // Makes the command socket (as the first tick does) and returns its list.
    std::deque<std::string>& CommandList()
    {
        if (!app->m_pSocket)
            app->CreateCommandSocket();
        return app->m_pSocket->m_saCommandList;
    }
    std::string Ini() const { return testsupport::ReadFile(dir / "Cardovelline.ini"); }
    bool IniHas(const std::string& line) const { return Ini().find(line + "\n") != std::string::npos; }
};
