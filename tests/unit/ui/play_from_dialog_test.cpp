// The Play From dialog: the segment arithmetic, the fields following the
// typing, the offsets from the end only with a known length, the refused
// segments and names, the line it gives, a real clip's length read from its
// header, and the real modal loop from Shift+F3.
#include "modal_answer.h"
#include "operator_fixture.h"
#include "support/media_clips.h"
#include "ui/controls/time_edit.h"
#include "ui/dialogs/play_from_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Helpers shared by the dialog tests below. Each finds a child control by its numeric id through
// Get from OperatorFixture, and drives it the way a click or a keystroke would.
struct PlayFrom : OperatorFixture
{
    // The length is read in the background. qWait keeps the Qt event loop running, so the finished
    // read can reach the dialog, for at most 1000 tries of 20 ms. ASSERT_FALSE here ends only this
    // helper, not the calling test.
    static void WaitForLength(CPlayFromDlg& d)
    {
        for (int i = 0; i < 1000 && d.LengthPending(); ++i)
            QTest::qWait(20);
        ASSERT_FALSE(d.LengthPending());
    }
    static CTimeEdit2* Field(QDialog& d, int id) { return Get<CTimeEdit2>(d, id); }
    static QString Text(QDialog& d, int id) { return Field(d, id)->text(); }
    // click() emits the checkbox's signals as a real click does, so the dialog reacts by enabling
    // fields and clearing the partner option.
    static void Tick(QDialog& d, int id) { Get<QCheckBox>(d, id)->click(); }
    // Types a time into a field as the operator does, from its first digit.
    static void Type(QDialog& d, int id, const char* digits)
    {
        // The cursor goes to position 0 so the keystrokes overwrite the mask from its first digit.
        // As seen below, "00003000" becomes "00:00:30;00".
        CTimeEdit2* f = Field(d, id);
        f->setFocus();
        f->setCursorPosition(0);
        QTest::keyClicks(f, digits);
    }
};
} // namespace

// Each case runs ComputePlayFromSegment on a choice, then CheckPlayFromSegment on the result, with
// no dialog involved. A refused segment still gets its computed start and end, so all nine rows
// check the arithmetic as well as the verdict.
TEST(PlayFromSegment, TheArithmeticAndWhatIsRefused)
{
    struct Case
    {
        PlayFromChoice c;
        int64_t start, end;
        bool ok;
    };
    // The arguments are, in order: the four option flags (start from beginning, start from end,
    // end from beginning, end from end), the four offsets in ms that go with them, and the clip
    // length in ms, where 0 stands for an unknown length.
    auto choice = [](bool sb, bool se, bool eb, bool ee, int64_t so, int64_t sfe, int64_t eo, int64_t efe,
                     int64_t len) {
        PlayFromChoice c;
        c.bStartFromBeginning = sb;
        c.bStartFromEnd = se;
        c.bEndFromBeginning = eb;
        c.bEndFromEnd = ee;
        c.nStartOffsetMs = so;
        c.nStartFromEndMs = sfe;
        c.nEndOffsetMs = eo;
        c.nEndFromEndMs = efe;
        c.nLengthMs = len;
        return c;
    };
    // Start 30000 from the end of 90000 gives 60000, and an end 10000 from the end gives 80000.
    // With length 0 an end from the beginning still stands, and with no end at all the segment is
    // 0..0 and accepted. Refused: 120000 from the end gives -30000, start equal to end, a start of
    // 95000 past 90000, and an end 85000 from the end (5000) before a start of 10000.
    const Case cases[] = {
        {choice(false, false, false, false, 0, 0, 0, 0, 90000), 0, 90000, true},
        {choice(false, true, false, false, 0, 30000, 0, 0, 90000), 60000, 90000, true}, // segment 30 s
        {choice(true, false, false, true, 20000, 0, 0, 10000, 90000), 20000, 80000, true},
        {choice(true, false, true, false, 20000, 0, 45000, 0, 0), 20000, 45000, true}, // length unknown
        {choice(false, false, false, false, 0, 0, 0, 0, 0), 0, 0, true},               // unknown, no end
        {choice(false, true, false, false, 0, 120000, 0, 0, 90000), -30000, 90000, false},
        {choice(true, false, true, false, 50000, 0, 50000, 0, 90000), 50000, 50000, false},
        {choice(true, false, false, false, 95000, 0, 0, 0, 90000), 95000, 90000, false},
        {choice(true, false, false, true, 10000, 0, 0, 85000, 90000), 10000, 5000, false},
    };
    for (const Case& c : cases)
    {
        const PlayFromSegment s = ComputePlayFromSegment(c.c);
        EXPECT_EQ(s.nStartMs, c.start);
        EXPECT_EQ(s.nEndMs, c.end);
        // An empty message from CheckPlayFromSegment means the segment is accepted. The start and
        // end are streamed so that a failing row can be told apart.
        EXPECT_EQ(CheckPlayFromSegment(c.c, s).empty(), c.ok) << c.start << ".." << c.end;
    }
}

TEST_F(PlayFrom, TheFieldsFollowTheOptionsAndTheTyping)
{
    const CModalSteps steps = ScriptedSteps();
    CPlayFromDlg d("X:\\clips\\news.mpg", 0, steps, [](const std::string&) { return 90000; }, jobs);
    d.show();
    // Until the read finishes, LengthPending holds and the from-end options stay off. The reader
    // here returns 90000 at once, but the result still arrives asynchronously.
    WaitForLength(d);
    EXPECT_EQ(d.LengthMs(), 90000);
    EXPECT_EQ(d.StartMs(), 0);
    EXPECT_EQ(d.EndMs(), 90000);
    // With no option ticked, all four offset fields (1065, 1066, 1063, 1064) are disabled, and
    // label 1072 shows the whole 90000 ms as "1:30".
    for (int id : {1065, 1066, 1063, 1064})
        EXPECT_FALSE(Field(d, id)->isEnabled()) << id;
    EXPECT_EQ(Get<QLabel>(d, 1072)->text(), "1:30");

    // Ticking 1071 (start from the end) enables 1066. 30 s from the end of 1:30 puts 1:00 into the
    // partner field 1065, and the label shows the 30 s left.
    Tick(d, 1071);
    EXPECT_TRUE(Field(d, 1066)->isEnabled());
    Type(d, 1066, "00003000");
    EXPECT_EQ(Text(d, 1066), "00:00:30;00");
    EXPECT_EQ(Text(d, 1065), "00:01:00;00");
    EXPECT_EQ(d.StartMs(), 60000);
    EXPECT_EQ(Get<QLabel>(d, 1072)->text(), "30");

    Tick(d, 1070); // clears its partner
    EXPECT_FALSE(Get<QCheckBox>(d, 1071)->isChecked());
    EXPECT_TRUE(Field(d, 1065)->isEnabled());
    EXPECT_FALSE(Field(d, 1066)->isEnabled());
    // Seven digits leave the typed field part way through its mask. Its partner 1066 is still
    // recomputed, so the two fields sum to the length within one frame.
    Type(d, 1065, "0000101");
    EXPECT_EQ(Text(d, 1065).left(8), "00:00:10") << "the typed field is never rewritten";
    EXPECT_EQ(Text(d, 1066), Field(d, 1066)->text());
    EXPECT_NEAR(Field(d, 1066)->GetTimeMs() + Field(d, 1065)->GetTimeMs(), 90000, 34); // one frame

    // 1052 is end-from-end, with field 1064. 10 s from the end of 90000 gives an end of 80000,
    // shown in 1063 as 1:20.
    Tick(d, 1052);
    Type(d, 1064, "00001000");
    EXPECT_EQ(d.EndMs(), 80000);
    EXPECT_EQ(Text(d, 1063), "00:01:20;00");
    EXPECT_TRUE(d.HasEnd());
}

TEST_F(PlayFrom, WithoutAReadableLengthTheOffsetsFromTheEndAreOff)
{
    const CModalSteps steps = ScriptedSteps();
    // A reader returning 0 means the length is unknown. Both from-end options (1071, 1052) then
    // stay disabled, as there is nothing to count back from.
    CPlayFromDlg d("X:\\clips\\broken.mpg", 0, steps, [](const std::string&) { return 0; }, jobs);
    WaitForLength(d);
    EXPECT_FALSE(Get<QCheckBox>(d, 1071)->isEnabled());
    EXPECT_FALSE(Get<QCheckBox>(d, 1052)->isEnabled());
    // accept() works without show(). The result matches the arithmetic table's unknown-length,
    // no-end case.
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted) << "plays from the start, no end";
    EXPECT_FALSE(d.HasEnd());
    EXPECT_EQ(d.StartMs(), 0);
}

// Each refused OK leaves the dialog visible and adds one "title|text" entry to the fixture's
// messages.
TEST_F(PlayFrom, OkRefusesASegmentThatCannotPlayOrAnUnsafeName)
{
    const CModalSteps steps = ScriptedSteps();
    {
        CPlayFromDlg d("X:\\clips\\news.mpg", 0, steps, [](const std::string&) { return 90000; }, jobs);
        d.show();
        WaitForLength(d);
        Tick(d, 1070);
        Type(d, 1065, "00013500"); // 1:35 into a 1:30 clip
        d.accept();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Play From|The start lies past the end of the clip.");
        // Option 1070 is still ticked from above. Ticking 1051 adds an end from the beginning, so
        // start 20 s and end 10 s are refused.
        Tick(d, 1051);
        Type(d, 1065, "00002000");
        Type(d, 1063, "00001000");
        d.accept();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(messages.back(), "Play From|The end must come after the start.");
    }
    {
        // The command line separates fields with ';' (see the expected lines further down), so
        // this name is refused. No length wait is needed, because the name is refused whatever the
        // length.
        CPlayFromDlg d("X:\\clips\\a;PlayFromTime=600000;.mpg", 0, steps, [](const std::string&) { return 0; }, jobs);
        d.show();
        d.accept();
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(messages.back().find("cannot be used in a command"), std::string::npos);
    }
}

// runDialog stands in for the modal loop. A rejected dialog queues nothing and uses no sequence
// number, since the first accepted line still gets 6000.
TEST_F(PlayFrom, TheHandlerBuildsTheLineOnlyOnOk)
{
    auto& list = CommandList();
    commands->m_fnReadClipLength = [](const std::string&) { return 90000; };
    // The dialog opens with the last file used, as FileName() checks below.
    app->m_strLastFile = "X:\\clips\\news.mpg";
    runDialog = [](QDialog&) { return QDialog::Rejected; };
    window->Command(CMainWindowBase::ID_PLAY_FROM);
    EXPECT_TRUE(list.empty());

    // Start 30 s from the end of 90000 gives PlayFromTime=60000, and with no end the line carries
    // no PlayToTimeInMS.
    runDialog = [](QDialog& dlg) {
        auto& d = static_cast<CPlayFromDlg&>(dlg);
        WaitForLength(d);
        EXPECT_EQ(d.FileName(), "X:\\clips\\news.mpg");
        Tick(d, 1071);
        Type(d, 1066, "00003000");
        d.accept();
        return d.result();
    };
    window->Command(CMainWindowBase::ID_PLAY_FROM);
    // End 45 s from the beginning with no start option gives PlayFromTime=0 plus
    // PlayToTimeInMS=45000.
    runDialog = [](QDialog& dlg) {
        auto& d = static_cast<CPlayFromDlg&>(dlg);
        WaitForLength(d);
        Tick(d, 1051);
        Type(d, 1063, "00004500");
        d.accept();
        return d.result();
    };
    window->Command(CMainWindowBase::ID_PLAY_FROM);
    EXPECT_EQ(list, (std::deque<std::string>{
                        "C 0 6000 0 Queue Level=Play; Filename=X:\\clips\\news.mpg;PlayFromTime=60000;",
                        "C 0 6001 0 Queue Level=Play; Filename=X:\\clips\\news.mpg;PlayFromTime=0;PlayToTimeInMS=45000;"}));
}

// Uses the handler's own m_fnReadClipLength on a real AVI. The generator's argument of 50 yields
// 2000 ms and 75 yields 3000 ms, per the expectations.
TEST_F(PlayFrom, ARealClipsLengthComesFromItsHeader)
{
    ASSERT_TRUE(testsupport::MakeMjpegAvi(dir / "two_seconds.avi", 50));
    const CModalSteps steps = ScriptedSteps();
    CPlayFromDlg d(dir / "two_seconds.avi", 0, steps, commands->m_fnReadClipLength, jobs);
    WaitForLength(d);
    EXPECT_EQ(d.LengthMs(), 2000);
    EXPECT_EQ(d.EndMs(), 2000);
    // A known length enables the start-from-end option.
    EXPECT_TRUE(Get<QCheckBox>(d, 1071)->isEnabled());

    // The handler keeps the header; a clip replaced since is read again.
    ASSERT_TRUE(testsupport::MakeMjpegAvi(dir / "two_seconds.avi", 75));
    CPlayFromDlg again(dir / "two_seconds.avi", 0, steps, commands->m_fnReadClipLength, jobs);
    WaitForLength(again);
    EXPECT_EQ(again.LengthMs(), 3000);
}

// WhenModal runs its callback once the dialog is modal inside the real loop started by Shift+F3.
TEST_F(PlayFrom, ShiftF3ThroughTheRealModalLoop)
{
    auto& list = CommandList();
    commands->m_fnReadClipLength = [](const std::string&) { return 90000; };
    testsupport::WriteFile(dir / "promo.mpg", "x");
    // Browse answers "promo" with no extension. promo.mpg exists on disk, and the queued line and
    // m_strLastFile both name promo.mpg.
    chooserAnswers = {dir / "promo"};
    window->show();
    uitest::WhenModal<CPlayFromDlg>([](CPlayFromDlg* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("1021"), Qt::LeftButton); // Browse
        WaitForLength(*d);
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    QTest::keyClick(window.get(), Qt::Key_F3, Qt::ShiftModifier);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], "C 0 6000 0 Queue Level=Play; Filename=" + dir / "promo.mpg" + ";PlayFromTime=0;");
    EXPECT_EQ(app->m_strLastFile, dir / "promo.mpg");
}

TEST_F(PlayFrom, ADialogClosedWhileItsLengthIsReadLeavesTheReadNothingToTouch)
{
    const CModalSteps steps = ScriptedSteps();
    std::atomic<bool> release{false}, finished{false};
    // Blocks for up to about 10 s until release is set, so the dialog can be destroyed while its
    // read is still running.
    auto slowReader = [&](const std::string&) {
        for (int i = 0; i < 1000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        finished = true;
        return 90000;
    };
    {
        CPlayFromDlg d("X:\\clips\\long.mpg", 0, steps, slowReader, jobs);
        EXPECT_TRUE(d.LengthPending());
        EXPECT_FALSE(Get<QCheckBox>(d, 1071)->isEnabled()) << "no offsets from the end before the length is known";
        EXPECT_NE(Get<QLabel>(d, 1072)->text().indexOf("reading"), -1);
    }
    // Destroying the dialog does not wait for the read: the job is still counted as running after
    // the dialog's scope ends.
    EXPECT_EQ(jobs.Running(), 1u);
    release = true;
    for (int i = 0; i < 1000 && jobs.Running() > 0; ++i)
        QTest::qWait(10);
    ASSERT_TRUE(finished);
    ASSERT_EQ(jobs.Running(), 0u);
    // Once the old job finished, constructing a new dialog leaves only its own job counted, so the
    // finished one was removed.
    CPlayFromDlg next("X:\\clips\\next.mpg", 0, steps, [](const std::string&) { return 1000; }, jobs);
    EXPECT_EQ(jobs.Count(), 1u) << "the finished read was joined";
    WaitForLength(next);
    EXPECT_EQ(next.LengthMs(), 1000);
}

// Label 1072 shows 0 and the reason for a segment that cannot play, never a negative span.
TEST_F(PlayFrom, AnEndBeforeTheStartShowsNoNegativeLength)
{
    const CModalSteps steps = ScriptedSteps();
    struct Case
    {
        const char* startDigits; // from the beginning
        int endOption;           // 0 none, else the end option ticked
        const char* endDigits;   // typed into that option's field
        const char* shown;
    };
    // The clip is 60000 ms. The third row's end 50 s from the end is 0:10, before the 0:40 start.
    // The last row spans 10 s to 40 s and shows "30".
    const Case cases[] = {
        {"00020000", 0, "", "0  (The start lies past the end of the clip.)"}, // 2:00 into a 1:00 clip
        {"00004000", 1051, "00001000", "0  (The end must come after the start.)"},
        {"00004000", 1052, "00005000", "0  (The end must come after the start.)"}, // ends at 0:10
        {"00001000", 1051, "00004000", "30"},
    };
    for (const Case& c : cases)
    {
        CPlayFromDlg d("X:\\clips\\minute.mpg", 0, steps, [](const std::string&) { return 60000; }, jobs);
        d.show();
        WaitForLength(d);
        Tick(d, 1070);
        Type(d, 1065, c.startDigits);
        if (c.endOption != 0)
        {
            Tick(d, c.endOption);
            // End option 1051 goes with field 1063 and 1052 with field 1064, as in the tests
            // above.
            Type(d, c.endOption == 1051 ? 1063 : 1064, c.endDigits);
        }
        const QString shown = Get<QLabel>(d, 1072)->text();
        EXPECT_EQ(shown, c.shown) << c.startDigits << " " << c.endDigits;
        EXPECT_FALSE(shown.startsWith("-")) << shown.toStdString();
    }
}
