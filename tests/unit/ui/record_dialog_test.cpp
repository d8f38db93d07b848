// The Record dialog and its command: the default window from the clock
// (wrapping at midnight), the line it gives, the hidden time fields, Browse
// with the capture type's extension, refused names, Cancel, and the real
// modal loop.
#include "modal_answer.h"
#include "operator_fixture.h"
#include "support/manual_clock.h"
#include "ui/controls/time_edit.h"
#include "ui/dialogs/record_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Record = OperatorFixture;

// The manual clock fixes "now" for each case. The accepted defaults are a start 10 s after now and
// a stop 10 s later, both wrapping past midnight: 23:59:45 gives a start of 23:59:55 and a stop of
// 00:00:05.
TEST_F(Record, TheDefaultsStartTenSecondsFromNowAndWrapAtMidnight)
{
    auto& list = CommandList();
    app->m_strLastFile = "X:\\rec\\take.mpg";
    runDialog = [](QDialog& d) {
        d.accept();
        return d.result();
    };
    struct Case
    {
        sys::LocalTime now;
        const char* start;
        const char* stop;
    };
    const Case cases[] = {
        {{2026, 6, 15, 13, 45, 20}, "13:45:30.00", "13:45:40.00"},
        {{2026, 6, 15, 23, 59, 55}, "00:00:05.00", "00:00:15.00"},
        {{2026, 6, 15, 23, 59, 45}, "23:59:55.00", "00:00:05.00"},
    };
    int32_t sequence = 6000;
    for (const Case& c : cases)
    {
        testsupport::ManualClock clock(1000, sys::FromLocalTime(c.now));
        window->Command(CMainWindowBase::ID_RECORD);
        ASSERT_FALSE(list.empty());
        // Each accepted dialog queues a line with the next sequence number, 6000, 6001 and 6002.
        EXPECT_EQ(list.back(), "C 0 " + std::to_string(sequence++) + " 0 Queue Level=Record; Filename=X:\\rec\\take.mpg;" +
                                   "StartTime=" + c.start + ";StopTime=" + c.stop + ";");
    }
    // A cancelled dialog queues nothing and takes no number, so the next one handed out is 6003.
    runDialog = [](QDialog&) { return QDialog::Rejected; };
    window->Command(CMainWindowBase::ID_RECORD);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(app->TakeLocalSequence(), 6003);
}

TEST_F(Record, FieldsAreHiddenAndKeepHundredths)
{
    const CModalSteps steps = ScriptedSteps();
    // The times are ms from midnight: 13·3600000 + 45·60000 + 30050 = 49530050, shown as
    // 13:45:30.05.
    CRecordDlg d("take.mpg", 49530050, 49540990, 1, steps);
    d.show();
    auto* start = Get<CTimeEdit2>(d, CRecordDlg::IDC_START_TIME);
    EXPECT_FALSE(start->isVisible());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(start->text(), "13:45:30.05");
    EXPECT_EQ(Get<CTimeEdit2>(d, CRecordDlg::IDC_END_TIME)->text(), "13:45:40.99");
    // Accepting with the fields hidden and disabled returns the given times unchanged, hundredths
    // included.
    d.accept();
    EXPECT_EQ(d.StartMs(), 49530050);
    EXPECT_EQ(d.EndMs(), 49540990);
}

TEST_F(Record, BrowseOffersTheCaptureTypesExtensionAndKeepsTheMpgRule)
{
    testsupport::WriteFile(dir / "promo.mpg", "x");
    const CModalSteps steps = ScriptedSteps();
    // Capture type 1 offers "mpg" and type 0 offers "avi". The first answer, for which promo.mpg
    // exists, comes back with .mpg, while the second, new_take, stays as chosen.
    for (int32_t type : {0, 1})
    {
        CRecordDlg d("", 0, 0, type, steps);
        chooserAnswers = {dir / "promo", dir / "new_take"};
        d.OnBrowse();
        EXPECT_EQ(chooserRequests.back().strDefaultExtension, type == 1 ? "mpg" : "avi");
        EXPECT_FALSE(chooserRequests.back().bMustExist) << "a recording writes a new file";
        EXPECT_EQ(Get<QLineEdit>(d, 1020)->text().toStdString(), dir / "promo.mpg");
        d.OnBrowse();
        EXPECT_EQ(Get<QLineEdit>(d, 1020)->text().toStdString(), dir / "new_take");
    }
}

TEST_F(Record, ARefusedNameKeepsTheDialogOpen)
{
    const CModalSteps steps = ScriptedSteps();
    // The ';' in the name would inject a StopTime field into the command line, so OK only shows a
    // message titled "Record".
    CRecordDlg d("take;StopTime=23:59:59;.mpg", 0, 0, 1, steps);
    d.show();
    d.accept();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Record|"), std::string::npos);
}

TEST_F(Record, ThroughTheRealModalLoop)
{
    auto& list = CommandList();
    uitest::WhenModal<CRecordDlg>([](CRecordDlg* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>("1020"), "X:\\rec\\evening.mpg");
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    window->Command(CMainWindowBase::ID_RECORD);
    ASSERT_EQ(list.size(), 1u);
    // The start time comes from the real clock, so only the prefix is compared; rfind at position
    // 0 returns 0 only for a prefix match.
    EXPECT_EQ(list[0].rfind("C 0 6000 0 Queue Level=Record; Filename=X:\\rec\\evening.mpg;StartTime=", 0), 0u);
    EXPECT_EQ(app->m_strLastFile, "X:\\rec\\evening.mpg");
}
