// The operator's commands through the main window's handlers: the lines they
// add to the command list, the numbers they take (only on OK or Yes), the
// refused file names, Reset, the exit confirmation and About.
#include "queue/queue_entry.h"
#include "modal_answer.h"
#include "operator_fixture.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/exit_dialog.h"
#include "engines/graph.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using OperatorCommands = OperatorFixture;

// The cancelled chooser adds no line and takes no number, so F1 (Play) gets 6000 and the Copy
// after it gets 6001; F1 goes through the same handler as the ID_PLAY_FILE command.
TEST_F(OperatorCommands, PlayAndImportBuildTheirLinesOnlyOnOk)
{
    testsupport::WriteFile(dir / "news.mpeg", "x");
    testsupport::WriteFile(dir / "promo.mpg", "x");
    auto& list = CommandList();

    chooserAnswers = {std::nullopt}; // cancelled
    window->Command(CMainWindowBase::ID_PLAY_FILE);
    EXPECT_TRUE(list.empty());

    chooserAnswers = {dir / "news.mpeg"};
    QTest::keyClick(window.get(), Qt::Key_F1);
    // The Copy line below names promo.mpg, so a name given without an extension gets the chooser's
    // default extension "mpg" before it is checked and queued.
    chooserAnswers = {dir / "promo"}; // the chooser gave the name without its extension
    window->Command(CMainWindowBase::ID_COPY_FILE);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "C 0 6000 0 Queue Level=Play; Filename=" + dir / "news.mpeg" + ";");
    // A Copy line carries "Background" after its last semicolon, where a Play line has nothing.
    EXPECT_EQ(list[1], "C 0 6001 0 Queue Level=Copy; Filename=" + dir / "promo.mpg" + ";Background");
    // Three requests were made: the cancelled Play, the F1 Play and the Copy. The Copy's chooser
    // starts at news.mpeg, the file chosen just before it.
    ASSERT_EQ(chooserRequests.size(), 3u);
    EXPECT_EQ(chooserRequests[1].strDefaultExtension, "mpg");
    EXPECT_TRUE(chooserRequests[1].bMustExist);
    EXPECT_EQ(chooserRequests[2].strInitialName, dir / "news.mpeg") << "the last file opens the next chooser";
    EXPECT_EQ(app->m_strLastFile, dir / "promo.mpg");
    EXPECT_TRUE(messages.empty());
}

TEST_F(OperatorCommands, NamesThatCouldChangeTheLineAreRefusedWithoutTakingANumber)
{
    auto& list = CommandList();
    // Each name holds a semicolon followed by another key, a line break or a trailing space. Each
    // is tried with both Play and Copy, which gives six refusals and six messages.
    for (const std::string name : {"news;PlayFromTime=600000;.mpg", "two\nlines.mpg", "edge.mpg "})
    {
        testsupport::WriteFile(dir / name, "x");
        chooserAnswers = {dir / name};
        window->Command(CMainWindowBase::ID_PLAY_FILE);
        chooserAnswers = {dir / name};
        window->Command(CMainWindowBase::ID_COPY_FILE);
    }
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_NE(messages[0].find("cannot be used in a command"), std::string::npos);
    // A refused name is not kept as the last file, so the next chooser does not open on it.
    EXPECT_TRUE(app->m_strLastFile.empty());
    // 6000 is still the next number, so none of the six refusals took a sequence number.
    EXPECT_EQ(app->TakeLocalSequence(), 6000);
}

TEST_F(OperatorCommands, StopAsksFirstAndNamesTheBusyChannel)
{
    auto& list = CommandList();
    // With No as the answer, F4 asks once and sends nothing. The question is recorded as caption
    // and text joined by "|".
    yesAnswer = false;
    QTest::keyClick(window.get(), Qt::Key_F4);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Warning: Stopping Video|You are about to Stop the Video.\n\nAre you sure?");

    yesAnswer = true;
    // With no entries, this Stop is sent on channel 0 as 6000. Once the play entry exists, the
    // second Stop goes to its channel 3 as 6001, and the buffer entry on channel 4 adds no line.
    window->Command(CMainWindowBase::ID_STOP_VIDEO);
    auto* play = new CQueue;
    play->m_nChannel = 3;
    auto* buffer = new CQueue;
    buffer->m_nChannel = 4;
    app->m_QueueArray = {play, buffer};
    app->m_pPlayQueueEntry = play;
    app->m_pBufferQueueEntry = buffer;
    window->Command(CMainWindowBase::ID_STOP_VIDEO);
    EXPECT_EQ(list, (std::deque<std::string>{"C 0 6000 0 StopAllOperations", "C 3 6001 0 StopAllOperations"}));
}

TEST_F(OperatorCommands, ResetFromTheMenuLeavesNothingQueued)
{
    for (int i = 0; i < 3; ++i)
        app->m_QueueArray.push_back(new CQueue);
    // The buffer pointer points into the array, so Reset must clear it along with the queue.
    app->m_pBufferQueueEntry = app->m_QueueArray[1];
    window->Command(CMainWindowBase::ID_RESET);
    EXPECT_TRUE(app->m_QueueArray.empty());
    EXPECT_EQ(app->m_pBufferQueueEntry, nullptr);
    ASSERT_FALSE(app->m_saHistory.empty());
    EXPECT_EQ(app->m_saHistory.back(), "Reset Complete");
}

TEST_F(OperatorCommands, ExitNeedsTheExitWordUnlessEasyExit)
{
    struct Case
    {
        const char* typed;
        bool ok;
        bool exits;
    };
    // The word matches in any letter case but not with a leading or trailing space, an extra
    // letter or an empty field. A cancelled dialog never exits, even with the right word.
    const Case cases[] = {
        {"plim", true, true},  {"PLIM", true, true},   {"pLiM", true, true},  {" plim", true, false},
        {"plim ", true, false}, {"", true, false},     {"plim", false, false}, {"plimx", true, false},
    };
    for (const Case& c : cases)
    {
        window->show();
        // This replaces the modal loop. It types into the field named "1060", which must hide its
        // text, and returns Accepted or Rejected without showing the dialog.
        runDialog = [&c](QDialog& d) {
            auto* word = d.findChild<QLineEdit*>("1060");
            EXPECT_EQ(word->echoMode(), QLineEdit::Password);
            word->setText(c.typed);
            return c.ok ? QDialog::Accepted : QDialog::Rejected;
        };
        // The window stays visible whenever the confirmation fails.
        window->close(); // the close box asks for the confirmation
        EXPECT_EQ(window->isVisible(), !c.exits) << "'" << c.typed << "' ok " << c.ok;
    }
    // With easy exit, ConfirmExit hides the window without running any dialog.
    app->m_bEasyExit = true;
    bool asked = false;
    runDialog = [&asked](QDialog&) {
        asked = true;
        return QDialog::Rejected;
    };
    window->show();
    commands->ConfirmExit();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(asked);
}

TEST_F(OperatorCommands, TheExitWordComesFromTheSettingsAndIsNeverWritten)
{
    // The settings file holds no ExitPassword key after start-up.
    EXPECT_EQ(Ini().find("ExitPassword"), std::string::npos);
    // The comparison ignores letter case. Two empty strings do not confirm, so an empty stored
    // word never lets the program exit.
    EXPECT_TRUE(CExitDlg::Confirms("Secret1", "secret1"));
    EXPECT_FALSE(CExitDlg::Confirms("plim", "secret1"));
    EXPECT_FALSE(CExitDlg::Confirms("", ""));
}

TEST_F(OperatorCommands, ExitThroughTheRealModalLoop)
{
    window->show();
    // This is armed before close(), because close() blocks in the dialog's exec(). The polling
    // timer fires inside that nested loop, types the word and clicks the button named "1".
    uitest::WhenModal<CExitDlg>([](CExitDlg* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>("1060"), "Plim");
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    window->close();
    EXPECT_FALSE(window->isVisible());

    window->show();
    // Return in the word field ends the dialog with a wrong word, so the window stays shown.
    uitest::WhenModal<CExitDlg>([](CExitDlg* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>("1060"), "wrong");
        QTest::keyClick(d->findChild<QLineEdit*>("1060"), Qt::Key_Return);
    });
    window->close();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(OperatorCommands, AboutShowsTheVersionThroughTheRealModalLoop)
{
    std::string version;
    // The label named "1082" is read while the dialog is modal, and the click on "1" ends exec()
    // so that Command returns.
    uitest::WhenModal<CAboutDlg>([&version](CAboutDlg* d) {
        version = d->findChild<QLabel*>("1082")->text().toStdString();
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    window->Command(CMainWindowBase::ID_ABOUT);
    EXPECT_EQ(version, "Version 8.553");
}
