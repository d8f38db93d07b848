// The Format Command dialog: what it opens with, the line it composes and the
// number it takes (only on OK), the file name kept in the settings, the
// remembered choices, a refused name, Browse, and the real modal loop from
// the main window's command-entry row.
#include "core/local_command_lines.h"
#include "modal_answer.h"
#include "operator_fixture.h"
#include "platform/sys/clock.h"
#include "ui/dialogs/format_command_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{
// One Choice is shared by every dialog in a test, so a choice made in one dialog reappears in the
// next.
struct FormatCommand : OperatorFixture
{
    CFormatCommandDlg::Choice choice;
};
} // namespace

TEST_F(FormatCommand, OpensWithQueuePlayTheTimesAndTheStoredFile)
{
    const CModalSteps steps = ScriptedSteps();
    // The clock is read before and after construction, and each time shown must match one of the
    // two readings, so a second that ticks over during construction still passes.
    const std::time_t before = sys::Clock().Now();
    CFormatCommandDlg d(*app, choice, steps);
    const std::time_t after = sys::Clock().Now();
    EXPECT_EQ(Get<QComboBox>(d, 1019)->currentText(), "Queue Play");
    EXPECT_EQ(Get<QComboBox>(d, 1019)->count(), 6);
    EXPECT_FALSE(Get<QCheckBox>(d, 1051)->isChecked());
    EXPECT_EQ(Get<QLineEdit>(d, 1020)->text(), "*.mpg");
    // Opening the dialog already writes the default file name under [Format Command].
    EXPECT_TRUE(IniHas("[Format Command]\nFilename=*.mpg"));
    const std::string notBefore = Get<QLineEdit>(d, 1024)->text().toStdString();
    EXPECT_TRUE(notBefore == local_commands::NotBeforeText(before) || notBefore == local_commands::NotBeforeText(after));
    const std::string expires = Get<QLineEdit>(d, 1023)->text().toStdString();
    EXPECT_TRUE(expires == local_commands::ExpiresText(before) || expires == local_commands::ExpiresText(after));
}

TEST_F(FormatCommand, ComposesOnOkWithTheSharedCounterAndRemembersTheChoice)
{
    const CModalSteps steps = ScriptedSteps();
    {
        CFormatCommandDlg d(*app, choice, steps);
        Get<QLineEdit>(d, 1020)->setText("X:\\clips\\news.mpg");
        Get<QLineEdit>(d, 1023)->setText("14:00:00");
        Get<QLineEdit>(d, 1024)->setText("10:00:00");
        d.accept();
        // The first OK takes the sequence number 6000 from the app's shared counter; the fixed
        // fields are 999 and 9999.
        EXPECT_EQ(d.Line(),
                  "C 999 6000 9999 Queue Level=Play; Filename=X:\\clips\\news.mpg; Expires=14:00:00; NotBefore=10:00:00; ;");
        EXPECT_TRUE(IniHas("Filename=X:\\clips\\news.mpg"));
    }
    {
        CFormatCommandDlg d(*app, choice, steps);
        EXPECT_EQ(Get<QLineEdit>(d, 1020)->text(), "X:\\clips\\news.mpg");
        // ClearQueue leaves the file name out of the line, so the newly typed name must not
        // replace the stored one.
        Get<QComboBox>(d, 1019)->setCurrentIndex(local_commands::FC_CLEAR_QUEUE);
        Get<QCheckBox>(d, 1051)->setChecked(true);
        Get<QLineEdit>(d, 1020)->setText("other.mpg");
        d.accept();
        EXPECT_EQ(d.Line(), "C 999 6001 9999 ClearQueue");
        EXPECT_TRUE(IniHas("Filename=X:\\clips\\news.mpg")) << "ClearQueue leaves the stored file";
    }
    {
        CFormatCommandDlg d(*app, choice, steps);
        // The command and the check box come back from the shared Choice, as they were left by the
        // previous OK.
        EXPECT_EQ(Get<QComboBox>(d, 1019)->currentText(), "ClearQueue");
        EXPECT_TRUE(Get<QCheckBox>(d, 1051)->isChecked());
        d.reject();
        EXPECT_EQ(d.Line(), "");
    }
    // Two OKs took 6000 and 6001, so the next number being 6002 shows that Cancel took none.
    EXPECT_EQ(app->TakeLocalSequence(), 6002) << "Cancel took no number";
}

TEST_F(FormatCommand, ARefusedFileNameKeepsTheDialogOpenWithoutANumber)
{
    const CModalSteps steps = ScriptedSteps();
    CFormatCommandDlg d(*app, choice, steps);
    d.show();
    // A name carrying a semicolon and a field of its own is refused: one message, the dialog stays
    // open, no line and no sequence number.
    Get<QLineEdit>(d, 1020)->setText("a.mpg;PlayFromTime=600000");
    d.accept();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.Line(), "");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(app->TakeLocalSequence(), 6000);
}

TEST_F(FormatCommand, BrowseKeepsTheChosenFileAndItsExtensionRule)
{
    testsupport::WriteFile(dir / "news.mpeg", "x");
    testsupport::WriteFile(dir / "promo.mpg", "x");
    const CModalSteps steps = ScriptedSteps();
    CFormatCommandDlg d(*app, choice, steps);
    // Both files exist on disk. promo is answered without an extension and comes back as
    // promo.mpg, while news.mpeg keeps its own extension.
    chooserAnswers = {dir / "news.mpeg", dir / "promo", std::nullopt};
    d.OnBrowse();
    EXPECT_EQ(Get<QLineEdit>(d, 1020)->text().toStdString(), dir / "news.mpeg");
    d.OnBrowse();
    EXPECT_EQ(Get<QLineEdit>(d, 1020)->text().toStdString(), dir / "promo.mpg");
    d.OnBrowse(); // cancelled: unchanged
    EXPECT_EQ(Get<QLineEdit>(d, 1020)->text().toStdString(), dir / "promo.mpg");
    // The second Browse starts from the file chosen by the first.
    EXPECT_EQ(chooserRequests[1].strInitialName, dir / "news.mpeg");
}

TEST_F(FormatCommand, UseGuiFillsTheCommandRowThroughTheRealModalLoop)
{
    // Diagnostic sending on, followed by OnConfigured, enables the Use GUI button that the test
    // asserts next.
    app->m_bAllowDiagnosticSending = true;
    window->OnConfigured();
    window->show();
    ASSERT_TRUE(window->Controls().Widget(CCardovellineDlg::IDC_USE_GUI)->isEnabled());
    uitest::WhenModal<CFormatCommandDlg>([](CFormatCommandDlg* d) {
        d->findChild<QComboBox*>("1019")->setCurrentIndex(local_commands::FC_STOP_ALL);
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    QTest::mouseClick(window->Controls().Widget(CCardovellineDlg::IDC_USE_GUI), Qt::LeftButton);
    // The composed line goes into the command row, again starting from 6000.
    EXPECT_EQ(window->Controls().Text(CCardovellineDlg::IDC_COMMAND_TO_SEND), "C 999 6000 9999 StopAllOperations");

    // A cancelled dialog leaves the command row with the line from the previous run.
    uitest::WhenModal<CFormatCommandDlg>([](CFormatCommandDlg* d) { d->reject(); });
    QTest::mouseClick(window->Controls().Widget(CCardovellineDlg::IDC_USE_GUI), Qt::LeftButton);
    EXPECT_EQ(window->Controls().Text(CCardovellineDlg::IDC_COMMAND_TO_SEND), "C 999 6000 9999 StopAllOperations");
}
