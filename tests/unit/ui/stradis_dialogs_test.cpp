// The decoder-board dialogs through the operator's menu commands: values read
// from the application, kept within their ranges, written back to the
// application and the settings file on OK, left alone on Cancel.
#include "operator_fixture.h"
#include "support/test_paths.h"
#include "unit/engines/board_controls.h"

#include "engines/board/stradis_video_standard.h"
#include "ui/dialogs/stradis_board_number_dialog.h"
#include "ui/dialogs/stradis_display_settings_dialog.h"
#include "ui/dialogs/stradis_timing_dialog.h"
#include "ui/dialogs/stradis_video_standard_dialog.h"
#include "ui/windows/stradis_command_handlers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

namespace
{
struct StradisDialogs : OperatorFixture
{
    // The tests set up boards through Reset, BoardType and AddFault, then set it back to one
    // board.
    BoardControls board;
    // A command that the window does not handle fails the test at once.
    void Run(int id) { ASSERT_TRUE(window->Command(id)); }
    // Runs the next dialog: `edit` changes it, then OK (or Cancel).
    void Next(std::function<void(QDialog&)> edit, bool ok = true)
    {
        // edit and ok are captured by value, so the lambda can still use them after Next returns,
        // when the command opens the dialog.
        runDialog = [edit, ok](QDialog& d) {
            edit(d);
            if (ok)
                d.accept();
            else
                d.reject();
            // When the dialog refuses an accept, the result stays Rejected, and that is what the
            // command sees.
            return d.result();
        };
    }
    // Selecting all first means the typed keys replace the old text, and each key fires the edit's
    // signals as real typing would.
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(StradisDialogs, BoardNumberKeepsAStoredBoardThatIsNotListed)
{
    // Stored board number 5 is not among the three listed boards; the index it becomes is the
    // number minus one (5 gives 4), and the settings keep 5.
    board.Reset(3);
    app->m_Ini.WriteInt("Stradis", "StradisBoardNumber", 5);
    int rows = 0;
    Next([&](QDialog& d) { rows = Get<QListWidget>(d, 1073)->count(); });
    Run(CMainWindowBase::ID_STRADIS_BOARD);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(app->m_nStradisBoardIndex, 4);
    EXPECT_TRUE(IniHas("StradisBoardNumber=5"));

    // Row 1 gives index 1 and is stored as board number 2.
    Next([&](QDialog& d) { Get<QListWidget>(d, 1073)->setCurrentRow(1); });
    Run(CMainWindowBase::ID_STRADIS_BOARD);
    EXPECT_EQ(app->m_nStradisBoardIndex, 1);
    EXPECT_TRUE(IniHas("StradisBoardNumber=2"));

    // Cancelling keeps the number that was stored before.
    Next([&](QDialog& d) { Get<QListWidget>(d, 1073)->setCurrentRow(2); }, false);
    Run(CMainWindowBase::ID_STRADIS_BOARD);
    EXPECT_TRUE(IniHas("StradisBoardNumber=2"));
    board.Reset(1);

    // A negative index shows the first row selected.
    CStradisBoardNumberSelectionDlg negative(3, -1);
    EXPECT_EQ(Get<QListWidget>(negative, 1073)->currentRow(), 0);
}

// The board list asks each board on a handle of its own and leaves out a
// board that gives none; every item keeps its board's number and type.
TEST_F(StradisDialogs, BoardListLeavesOutABoardThatCannotBeOpened)
{
    board.Reset(3);
    board.BoardType(0, 4);
    board.BoardType(2, 20);
    // With this fault one board's create call fails; the list below holds boards 0 and 2, so it is
    // board 1 that is left out.
    board.AddFault("StradisDecoder_Create", -1, 2, 41);
    const std::vector<CConfigureDlg::BoardInfo> boards = CStradisCommandHandlers::ListBoards();
    // The board count is set back before the assertions, so that a failed ASSERT cannot leave
    // three boards for later tests.
    board.Reset(1);
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0].nBoard, 0);
    EXPECT_EQ(boards[0].nType, 4);
    EXPECT_EQ(boards[1].nBoard, 2);
    EXPECT_EQ(boards[1].nType, 20);
}

TEST_F(StradisDialogs, DisplaySettingsFollowSlidersAndEditsAndStayInRange)
{
    app->m_dGain = 1.0;
    app->m_dBrightness = 0.0;
    app->m_bActivateGenLock = true;
    Next([&](QDialog& d) {
        // The gain slider holds 50 steps per unit, so a gain of 1.0 reads 50; 25 presses of Right
        // give 75, shown as 1.5.
        EXPECT_EQ(Get<QSlider>(d, 1083)->value(), 50);
        EXPECT_EQ(Get<QSlider>(d, 1085)->value(), 14);
        EXPECT_EQ(Get<QSlider>(d, 1093)->value(), 180);
        // A keyboard move of the slider reaches the edit box.
        QSlider* gain = Get<QSlider>(d, 1083);
        gain->setFocus();
        for (int i = 0; i < 25; ++i)
            QTest::keyClick(gain, Qt::Key_Right);
        EXPECT_EQ(Get<QLineEdit>(d, 1084)->text(), "1.5");
        // A typed value moves its slider, rounded.
        Type(Get<QLineEdit>(d, 1092), "0.58");
        // 0.58 × 50 = 29.
        EXPECT_EQ(Get<QSlider>(d, 1091)->value(), 29);
        // Out of range: brought into it.
        Type(Get<QLineEdit>(d, 1088), "7");
        // The slider stops at its maximum of 100, and the value is stored as 2.0.
        EXPECT_EQ(Get<QSlider>(d, 1087)->value(), 100);
        Type(Get<QLineEdit>(d, 1094), "-45");
        Get<QCheckBox>(d, 1051)->setChecked(false);
    });
    Run(CMainWindowBase::ID_STRADIS_DISPLAY);
    EXPECT_DOUBLE_EQ(app->m_dGain, 1.5);
    EXPECT_DOUBLE_EQ(app->m_dGamma, 0.58);
    EXPECT_DOUBLE_EQ(app->m_dSaturation, 2.0);
    EXPECT_DOUBLE_EQ(app->m_dHue, -45.0);
    EXPECT_FALSE(app->m_bActivateGenLock);
    // Doubles are written with a trailing point when they have no fraction, as in "Saturation=2.";
    // the settings are printed on failure.
    for (const char* line : {"Gain=1.5", "Gamma=0.58", "Saturation=2.", "Hue=-45.", "Brightness=0.", "ActivateGenLock=No"})
        EXPECT_TRUE(IniHas(line)) << line << "\n" << Ini();

    Next([&](QDialog& d) { Type(Get<QLineEdit>(d, 1084), "0.2"); }, false);
    Run(CMainWindowBase::ID_STRADIS_DISPLAY);
    EXPECT_DOUBLE_EQ(app->m_dGain, 1.5);
    EXPECT_TRUE(IniHas("Gain=1.5"));
    // The exponent has three digits and a sign.
    EXPECT_EQ(CStradisDisplaySettingsDlg::GcvtText(0.00001234), "1.234e-005");
}

TEST_F(StradisDialogs, TimingAndPhaseAreCheckedAndThePhaseIsKeptAsStored)
{
    app->m_nHorzTimingInNs = 100;
    app->m_dChromaPhaseInDegrees = 0.0;
    int attempts = 0;
    // The lambda is set directly because it needs two accept attempts within one showing of the
    // dialog.
    runDialog = [&](QDialog& d) {
        auto* timing = Get<QLineEdit>(d, 1095);
        Type(timing, "30000000");
        // The spin box clamps the typed 30,000,000 to its 20,000,000 limit.
        EXPECT_EQ(Get<QSpinBox>(d, 1096)->value(), 20000000);
        // The out-of-range text makes the dialog refuse this accept and show the one error
        // message.
        d.accept();
        ++attempts;
        EXPECT_EQ(d.result(), QDialog::Rejected) << "stays open";
        Type(timing, "-20000000");
        Type(Get<QLineEdit>(d, 1097), "12.34");
        // The phase spin box counts tenths: 12.34 shows 123 and is stored as 12.3, while the edit
        // keeps the typed text.
        EXPECT_EQ(Get<QSpinBox>(d, 1098)->value(), 123);
        EXPECT_EQ(Get<QLineEdit>(d, 1097)->text(), "12.34");
        d.accept();
        return d.result();
    };
    Run(CMainWindowBase::ID_STRADIS_TIMING);
    EXPECT_EQ(attempts, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error|The maximum range of the Horizontal Timing\nis between -20,000,000 and +20,000,000.");
    EXPECT_EQ(app->m_nHorzTimingInNs, -20000000);
    EXPECT_DOUBLE_EQ(app->m_dChromaPhaseInDegrees, 12.3);
    EXPECT_TRUE(IniHas("Horz Timing In Ns=-20000000"));
    EXPECT_TRUE(IniHas("Chroma Phase In Degrees=12.3"));

    // 400 is past 359.9, so the accept is refused, the result stays Rejected and the stored phase
    // does not change.
    Next([&](QDialog& d) { Type(Get<QLineEdit>(d, 1097), "400"); });
    Run(CMainWindowBase::ID_STRADIS_TIMING);
    EXPECT_EQ(messages.back(), "Error|The maximum range of the Chroma Phase\nis between -359.9 and +359.9.");
    EXPECT_DOUBLE_EQ(app->m_dChromaPhaseInDegrees, 12.3);
}

TEST_F(StradisDialogs, VideoStandardByListPosition)
{
    app->m_nStradisVideoStandard = 0x0C07;
    int shown = -1;
    Next([&](QDialog& d) {
        auto* list = Get<QComboBox>(d, 1095);
        shown = list->currentIndex();
        EXPECT_EQ(list->count(), 76);
        list->setCurrentIndex(31);
    });
    Run(CMainWindowBase::ID_STRADIS_STANDARD);
    // The list opens at the stored standard's position, and position 31 is stored as 0x0A07.
    EXPECT_EQ(shown, 28);
    EXPECT_EQ(app->m_nStradisVideoStandard, 0x0A07);
    // The settings hold the standard's name, not its number.
    EXPECT_TRUE(IniHas("Video Standard=" + VideoStandardToName(0x0A07)));
    Next([&](QDialog& d) { Get<QComboBox>(d, 1095)->setCurrentIndex(0); }, false);
    Run(CMainWindowBase::ID_STRADIS_STANDARD);
    EXPECT_EQ(app->m_nStradisVideoStandard, 0x0A07);
}

TEST_F(StradisDialogs, Screenshots)
{
    const std::string folder = testsupport::BinDir() + "/../screenshots";
    std::filesystem::create_directories(folder);
    auto save = [&](QDialog& d, const char* name) {
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        const std::string path = folder + "/" + name + ".png";
        EXPECT_TRUE(d.grab().save(QString::fromStdString(path)));
        // A file larger than 1000 bytes shows that an image was written.
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    };
    // Each dialog is built directly with fixed values, not through a command.
    CStradisBoardNumberSelectionDlg boardDlg(2, 0, window.get());
    save(boardDlg, "dialog_stradis_board_number");
    CStradisDisplaySettingsDlg display(StradisVideoLevels{}, true, window.get());
    save(display, "dialog_stradis_display_settings");
    CStradisHSyncAndChromaTimingDlg timing(120, 12.3, nullptr, window.get());
    save(timing, "dialog_stradis_timing");
    CStradisVideoStandardDlg standard(0x0101, window.get());
    save(standard, "dialog_stradis_video_standard");
}
} // namespace
