// The main windows as the operator meets them: labels whose mnemonic moves the
// focus, status rows that keep their place and
// size, fixed frames with their title-bar boxes, the program icon, and the
// history that keeps its newest line in sight.
#include "operator_fixture.h"
#include "queue/queue_entry.h"
#include "support/fake_graph.h"
#include "ui/controls/colour_static.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/exit_dialog.h"
#include "ui/dialogs/format_command_dialog.h"
#include "ui/dialogs/play_from_dialog.h"
#include "ui/dialogs/record_dialog.h"
#include "ui/dialogs/stradis_board_number_dialog.h"
#include "ui/dialogs/stradis_display_settings_dialog.h"
#include "ui/dialogs/stradis_timing_dialog.h"
#include "ui/dialogs/stradis_video_standard_dialog.h"
#include "ui/windows/compact_main_dialog.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include <QWindow>
#include <map>

namespace
{
using W = CMainWindowBase;
using D = CCardovellineDlg;

// Every status text of the full window: the lines, their labels, the last
// files with their times and the texts at the bottom; the ones that change
// are listed apart.
const int kFullTexts[] = {D::IDC_PLAYING, D::IDC_BUFFERING, D::IDC_COPYING, D::IDC_BACKGROUND_COPYING,
                          D::IDC_LAST_PLAYED, D::IDC_LAST_PLAYED_TIME, D::IDC_LAST_BUFFERED,
                          D::IDC_LAST_BUFFERED_TIME, D::IDC_LAST_COPIED, D::IDC_LAST_COPIED_TIME,
                          D::IDC_LAST_BACKGROUND_COPIED, D::IDC_LAST_BACKGROUND_COPIED_TIME, D::IDC_DAYS,
                          D::IDC_HOURS, D::IDC_LAST_COMMAND_TIME, D::IDC_THIS_PC_IP, D::IDC_INCOMING_IP,
                          D::IDC_INCOMING_PORT};
// These are fixed labels of the full window, checked only for keeping their place. The compact
// window has one text and one label to check.
const int kFullLabels[] = {1052, 1053, 1054, 1063, 1055, 1056, 1057, 1064, D::IDC_VERSION, D::IDC_START_TEXT};
const int kCompactTexts[] = {CCardovellineCompactDlg::IDC_PLAYING};
const int kCompactLabels[] = {CCardovellineCompactDlg::IDC_PLAYING_LABEL};

using Layout = std::map<int, QRect>;
// Pointer and count pairs let the full and the compact window's arrays go through the same
// LayoutOf.
struct StatusIds
{
    const int* texts;
    size_t nTexts;
    const int* labels;
    size_t nLabels;
};
// Each control's rectangle is taken in the window's coordinates, mapping the control's origin to
// the window and keeping its size, keyed by id. An id with no widget is left out, so
// ExpectSameLayout then sees a different count.
Layout LayoutOf(CMainWindowBase& w, const StatusIds& ids)
{
    QApplication::processEvents(); // pending layout requests
    Layout layout;
    // Texts and labels are walked in one loop over two (array, count) pairs.
    for (const auto& [list, n] : {std::pair{ids.texts, ids.nTexts}, std::pair{ids.labels, ids.nLabels}})
        for (size_t i = 0; i < n; ++i)
            if (QWidget* c = w.Controls().Widget(list[i]))
                layout[list[i]] = QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
    return layout;
}

void ExpectSameLayout(const Layout& before, const Layout& now, const char* state)
{
    // The counts must match first. Then at() throws if an id present before is missing now.
    ASSERT_EQ(before.size(), now.size());
    for (const auto& [id, rect] : before)
        EXPECT_EQ(now.at(id), rect) << "control " << id << " moved or changed its size " << state;
}

// An entry on air whose fake engine keeps playing.
CQueue* PutOnAir(CCardovellineApp& app, testsupport::FakeGraph::Script& script, const std::string& file)
{
    // The entry plays on the fake engine and expires an hour ahead. Length and position are in 100
    // ns units, so 754000 × 10000 is 754 s and 120000 × 10000 is 120 s.
    auto* e = new CQueue;
    e->AttachGraph(std::make_unique<testsupport::FakeGraph>(&script), 0);
    e->m_strFilename = file;
    e->m_eQueueLevelDesired = QL_PLAY;
    e->m_eQueueStatus = QST_PLAYING;
    e->m_Expires = std::time(nullptr) + 3600;
    e->m_n64LengthIn100NanoSeconds = INT64_C(754000) * 10000;
    e->m_n64CurrentTimeIn100NanoSeconds = INT64_C(120000) * 10000;
    app.m_QueueArray.push_back(e);
    app.m_pPlayQueueEntry = e;
    return e;
}

// A copy in progress in a lane (the copy pass leaves a busy entry alone).
CQueue* Copying(CCardovellineApp& app, const std::string& file, CQueue** lane)
{
    // 12999999 of 250000000 bytes is just over 5 % done. The entry is also stored through the lane
    // pointer.
    auto* e = new CQueue;
    e->m_strFilename = file;
    e->m_eQueueLevelDesired = QL_COPY;
    e->m_CopyJob.m_n64SourceLength = 250000000;
    e->m_CopyJob.m_n64BytesDone = 12999999;
    e->m_CopyJob.m_bBusy = true;
    app.m_QueueArray.push_back(e);
    *lane = e;
    return e;
}

// The pixels that differ between two pictures of one size, as a rectangle.
QRect Difference(const QImage& a, const QImage& b)
{
    // One 1×1 rectangle is united per differing pixel, giving their bounding box; it stays empty
    // when the pictures match. The loop walks the first picture's size.
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

// Converting to ARGB32 lets pixmaps from different sources compare pixel by pixel.
QImage Picture(const QIcon& icon, int size) { return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32); }

using OperatorWindows = OperatorFixture;
} // namespace

TEST_F(OperatorWindows, EveryLabelWithAMnemonicNamesItsField)
{
    // Every dialog gets the fixture's scripted steps and the main window as parent. Without a
    // buddy, a label's Alt+letter has no field to move the focus to.
    CModalSteps steps = ScriptedSteps();
    CFormatCommandDlg::Choice choice;
    CFormatCommandDlg format(*app, choice, steps, window.get());
    CConfigureDlg configure(*app, steps, nullptr, nullptr, window.get());
    CPlayFromDlg playFrom("X:\\clips\\a.mpg", 0, steps, nullptr, jobs, window.get());
    CRecordDlg record("X:\\rec\\take.mpg", 0, 10000, 1, steps, window.get());
    CExitDlg exit(window.get());
    CAboutDlg about(window.get());
    CStradisBoardNumberSelectionDlg board(2, 0, window.get());
    CStradisDisplaySettingsDlg display(StradisVideoLevels{}, false, window.get());
    CStradisHSyncAndChromaTimingDlg timing(0, 0.0, nullptr, window.get());
    CStradisVideoStandardDlg standard(0, window.get());
    for (QDialog* d : std::initializer_list<QDialog*>{&format, &configure, &playFrom, &record, &exit, &about, &board,
                                                      &display, &timing, &standard})
        for (QLabel* label : d->findChildren<QLabel*>())
        {
            // Only labels whose text holds a mnemonic letter are checked; plain labels need no
            // buddy.
            if (!QKeySequence::mnemonic(label->text()).isEmpty())
            {
                EXPECT_NE(label->buddy(), nullptr)
                    << d->windowTitle().toStdString() << ": " << label->text().toStdString() << " shows its '&'";
            }
        }

    // Alt+F in Format Command: the focus goes to the file name.
    format.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&format));
    // The key goes to the window handle, as a real keystroke would arrive.
    QTest::keyClick(format.windowHandle(), Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Get<QLineEdit>(format, CFormatCommandDlg::IDC_FILENAME));
}

TEST_F(OperatorWindows, TheCommandRowsLabelsUnderlineTheirLetterAndFocusTheirField)
{
    // Diagnostic sending plus the debug entry makes both command rows shown before the window
    // appears.
    app->m_bAllowDiagnosticSending = true;
    window->OnConfigured();
    window->m_bShowDebugEntry = true;
    window->UpdateCommandEntryControls();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    struct Row
    {
        int label;
        const char* text;
        Qt::Key key;
        int field;
    };
    for (const Row& r : {Row{D::IDC_COMMAND_LABEL, "&Command To Send:", Qt::Key_C, D::IDC_COMMAND_TO_SEND},
                         Row{D::IDC_DEBUG_LABEL, "&Debug Command Line Entry:", Qt::Key_D, D::IDC_DEBUG_COMMAND}})
    {
        auto* label = qobject_cast<CXColorStatic*>(window->Controls().Widget(r.label));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->WindowText(), r.text);
        // The focus is moved away first, so the check proves that Alt+letter moved it.
        window->Controls().Widget(D::IDC_HISTORY)->setFocus();
        QTest::keyClick(window->windowHandle(), r.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), window->Controls().Widget(r.field)) << r.text;

        // Drawn as the text without "&", its first letter underlined: the
        // pictures differ only under that letter.
        const QImage withMnemonic = label->grab().toImage();
        // The label is grabbed again without "&" and then restored.
        const QString plain = QString(r.text).remove('&');
        label->SetWindowText(plain);
        const QImage without = label->grab().toImage();
        label->SetWindowText(r.text);
        const QRect diff = Difference(withMnemonic, without);
        EXPECT_FALSE(diff.isEmpty()) << r.text << ": no underline";
        // All difference must lie within the first letter's width plus one pixel. For an 8 px
        // letter, no differing pixel lies right of x = 9.
        EXPECT_LE(diff.right(), QFontMetrics(label->Font()).horizontalAdvance(plain.left(1)) + 1)
            << r.text << ": more than the first letter's underline differs";
        // The difference must start no higher than one pixel above the baseline (ascent − 1), so
        // it sits under the letter.
        EXPECT_GE(diff.top(), QFontMetrics(label->Font()).ascent() - 1) << r.text << ": not under the letter";
    }
}

TEST_F(OperatorWindows, StatusRowsKeepTheirPlaceAndSizeWhateverTheyShow)
{
    app->m_nAppLeft = 0;
    app->m_nAppTop = 0;
    std::unique_ptr<CCardovellineCompactDlg> compact = std::make_unique<CCardovellineCompactDlg>(*app);
    struct Window
    {
        CMainWindowBase* w;
        StatusIds ids;
        Layout before;
    };
    // Each window carries its own id arrays and a layout filled when it is first shown.
    Window windows[] = {
        {window.get(), {kFullTexts, std::size(kFullTexts), kFullLabels, std::size(kFullLabels)}, {}},
        {compact.get(), {kCompactTexts, std::size(kCompactTexts), kCompactLabels, std::size(kCompactLabels)}, {}}};
    for (Window& x : windows)
    {
        x.w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(x.w));
        x.before = LayoutOf(*x.w, x.ids);
        // Nothing is queued, so the first tick empties the lines. Their place and size must not
        // change from before.
        x.w->Tick(); // idle: the lines go empty
        ExpectSameLayout(x.before, LayoutOf(*x.w, x.ids), "after the first tick");
    }

    // A clip plays (two lines), two copies run with long names (one line each,
    // wider than the window), the last files and their times arrive.
    static testsupport::FakeGraph::Script script;
    PutOnAir(*app, script, "Evening_News_Part_2_Interview.mpg");
    // The 120-character name is wider than the window, on a single line.
    Copying(*app, std::string(120, 'c') + ".mpg", &app->m_pCopyQueueEntry);
    Copying(*app, "background.mpg", &app->m_pBackgroundCopyQueueEntry);
    app->m_strLastPlayedFile = std::string(150, 'p') + ".mpg";
    app->m_strLastPlayedTime = "06/15/2026 10:00:01";
    app->m_strLastCopiedFile = "copied.mpg";
    app->m_strLastCopiedTime = "12/30/2026 23:59:59";
    app->m_strLastCommandTime = "12/30/2026 23:59:59";
    for (Window& x : windows)
    {
        x.w->Tick();
        ASSERT_NE(x.w->Controls().Text(D::IDC_PLAYING).indexOf('\n'), -1) << "the playing line has two lines";
        ExpectSameLayout(x.before, LayoutOf(*x.w, x.ids), "while a clip plays");
    }
    // Texts of one, two and three lines in every status control.
    for (const char* text : {"one line", "two\nlines", "three\nlines\nhere", ""})
        for (Window& x : windows)
        {
            // The same text, including empty, goes into every status control of the window.
            for (size_t i = 0; i < x.ids.nTexts; ++i)
                x.w->Controls().SetText(x.ids.texts[i], text);
            ExpectSameLayout(x.before, LayoutOf(*x.w, x.ids), text);
        }
    // The lanes are emptied and the busy flags dropped before teardown, so no entry is still
    // marked as a running copy.
    app->m_pCopyQueueEntry = nullptr;
    app->m_pBackgroundCopyQueueEntry = nullptr;
    app->m_pPlayQueueEntry = nullptr;
    for (CQueue* e : app->m_QueueArray)
        e->m_CopyJob.m_bBusy = false;
    compact->EndProgram();
}

TEST_F(OperatorWindows, FixedFramesWithTheirTitleBarBoxes)
{
    CCardovellineCompactDlg compact(*app);
    struct Case
    {
        CMainWindowBase* w;
        bool minimiseBox;
    };
    for (const Case& c : {Case{window.get(), true}, Case{&compact, false}})
    {
        c.w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.w));
        // What the window system is given, before and as the window shows.
        QWindow* handle = c.w->windowHandle();
        ASSERT_NE(handle, nullptr);
        const Qt::WindowFlags flags = handle->flags();
        // The window type must be a plain window.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window) << "a normal window, not a dialog the manager decorates";
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "the boxes are the window's own choice";
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), c.minimiseBox);
        // Equal minimum and maximum sizes, both the widget's size, leave a frame that cannot be
        // resized.
        EXPECT_EQ(handle->minimumSize(), handle->maximumSize()) << "a fixed frame";
        EXPECT_EQ(handle->minimumSize(), c.w->size());
    }
}

TEST_F(OperatorWindows, TheProgramIconIsTheApplicationsAndAboutShowsIt)
{
    // The built-in picture is 64×64, and the application icon drawn at 32 px must match it.
    const QImage drawn(":/cardovelline/cardovelline.png");
    ASSERT_FALSE(drawn.isNull()) << "the icon is built in";
    EXPECT_EQ(drawn.size(), QSize(64, 64));
    const QIcon own(":/cardovelline/cardovelline.png");
    EXPECT_EQ(Picture(QApplication::windowIcon(), 32), Picture(own, 32));
    CCardovellineCompactDlg compact(*app);
    CAboutDlg about(window.get());
    CModalSteps steps = ScriptedSteps();
    CConfigureDlg configure(*app, steps, nullptr, nullptr, window.get());
    for (QWidget* w : std::initializer_list<QWidget*>{window.get(), &compact, &about, &configure})
        EXPECT_EQ(Picture(w->windowIcon(), 32), Picture(own, 32)) << w->windowTitle().toStdString();
    bool shown = false;
    // Only the last label with a pixmap decides the result. Its picture must equal the icon drawn
    // at 32 px.
    for (QLabel* label : about.findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32) == Picture(own, 32);
    EXPECT_TRUE(shown) << "About shows the program icon";
}

TEST_F(OperatorWindows, TheHistoryKeepsItsNewestLineInSightWhenItShrinks)
{
    // A hundred lines make the view scroll. After the first tick it must sit at its bottom.
    for (int i = 0; i < 100; ++i)
        app->m_saHistory.push_back("C 0 " + std::to_string(i) + " 0 NOOP");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->Tick();
    auto* history = qobject_cast<QPlainTextEdit*>(window->Controls().Widget(D::IDC_HISTORY));
    ASSERT_NE(history, nullptr);
    QScrollBar* bar = history->verticalScrollBar();
    QApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    const int height = history->height();

    // After Configure the command rows appear below it: the view gets lower.
    app->m_bAllowDiagnosticSending = true;
    window->OnConfigured();
    window->m_bShowDebugEntry = true;
    window->UpdateCommandEntryControls();
    QApplication::processEvents();
    // The command rows take room below the history, so it must be lower now.
    ASSERT_LT(history->height(), height);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line went out of sight";
    // Besides the bar being at its maximum, the last block's cursor centre must fall inside the
    // viewport.
    const QTextBlock last = history->document()->lastBlock();
    const QRectF shown = history->viewport()->rect();
    EXPECT_TRUE(shown.contains(history->cursorRect(QTextCursor(last)).center()))
        << "the newest line is not in view";

    // Hiding the debug row again changes the height once more, and the bar must still be at the
    // bottom.
    window->m_bShowDebugEntry = false;
    window->UpdateCommandEntryControls();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}
