/*
 * Drives the full and compact main windows against a live application object. Each test checks
 * what a tick writes into the status and history controls, how keys, clicks and handler maps reach
 * commands, where the frame is placed and which position is saved, and the compact background
 * colour. Before each test the fixture makes a temporary folder, points a working folder at it and
 * starts the application; afterwards it releases them in reverse order. Settings files a test
 * reads back therefore come from that folder. Windows take the application by reference and run
 * when a test calls Tick, Start and EndProgram itself or lets the timer call them.
 */
#include "core/cardovelline_app.h"
#include "core/command_socket.h"
#include "queue/queue_entry.h"
#include "support/fake_graph.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/working_folder.h"
#include "ui/windows/compact_main_dialog.h"
#include "ui/windows/frame_placement.h"
#include "ui/windows/main_dialog.h"
#include "ui/controls/colour_static.h"
#include "ui/controls/shade_button.h"

#include <QApplication>
#include <map>
#include <QKeySequence>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WorkingFolder;
using testsupport::WriteFile;

namespace
{
// Shared by every test through the MainWindow alias; one fresh application and folder per test.
struct WindowFixture : ::testing::Test
{
    TempDir dir;
    // Held by pointer so TearDown can choose the order in which the application and the working
    // folder go away.
    std::unique_ptr<WorkingFolder> wf;
    std::unique_ptr<CCardovellineApp> app;
    void SetUp() override
    {
        // Made before the application so that the settings file the tests read back with dir /
        // "Cardovelline.ini" is written into the temporary folder.
        wf = std::make_unique<WorkingFolder>(dir.Path());
        app = std::make_unique<CCardovellineApp>();
        // A failed start ends the test here, before any window is built on a half-started
        // application.
        ASSERT_TRUE(app->StartUp({}));
        app->m_strIncomingPort = "0"; // the first tick listens on an ephemeral port
    }
    void TearDown() override
    {
        // The application is released first, the reverse of the order in which SetUp made it and
        // the working folder.
        app.reset();
        wf.reset();
    }
};
} // namespace

using MainWindow = WindowFixture;

TEST_F(MainWindow, HistoryIsCutToTheNewestHundredLinesAndShownMasked)
{
    CCardovellineDlg w(*app);
    // Each line carries a user and a password between pipes inside an ftp filename, and the index
    // makes every line distinct so the kept range can be checked.
    for (int i = 0; i < 150; ++i)
        app->m_saHistory.push_back("C 0 " + std::to_string(i) + " 0 Queue Filename=ftp:\\\\h\\|user|secret|\\a.mpg;");
    w.Tick();
    ASSERT_EQ(app->m_saHistory.size(), 100u);
    // Of 150 lines only the newest 100 stay, so indices 0 to 49 are dropped and the oldest line
    // left starts with index 50.
    EXPECT_EQ(app->m_saHistory.front().substr(0, 7), "C 0 50 ");
    QString shown = w.Controls().Text(CCardovellineDlg::IDC_HISTORY);
    // One hundred lines joined by separators give 99 newlines.
    EXPECT_EQ(shown.count('\n'), 99);
    // The field between the second and third pipe is replaced by four asterisks in the control,
    // while m_saHistory itself keeps the raw line.
    EXPECT_TRUE(shown.startsWith("C 0 50 0 Queue Filename=ftp:\\\\h\\|user|****|\\a.mpg;"));
    EXPECT_FALSE(shown.contains("secret"));
    // The update count is read after the first tick, so a second tick with an unchanged history
    // must not set the control again.
    int updates = w.Controls().TextUpdates(CCardovellineDlg::IDC_HISTORY);
    w.Tick();
    EXPECT_EQ(w.Controls().TextUpdates(CCardovellineDlg::IDC_HISTORY), updates);
}

TEST_F(MainWindow, StatusLinesAreSetOnlyWhenTheirTextChanges)
{
    CCardovellineDlg w(*app);
    // The first tick writes the initial texts; the counters are read only after it so later ticks
    // are measured alone.
    w.Tick();
    const int ids[] = {CCardovellineDlg::IDC_PLAYING, CCardovellineDlg::IDC_COPYING,
                       CCardovellineDlg::IDC_BUFFERING, CCardovellineDlg::IDC_LAST_PLAYED,
                       CCardovellineDlg::IDC_LAST_PLAYED_TIME};
    std::map<int, int> before;
    for (int id : ids)
        before[id] = w.Controls().TextUpdates(id);
    for (int i = 0; i < 5; ++i)
        w.Tick();
    for (int id : ids)
        EXPECT_EQ(w.Controls().TextUpdates(id), before[id]) << id;

    // A last-played name and a copy entry give two lines new text while the playing line stays as
    // it was.
    app->m_strLastPlayedFile = "clip.mpg";
    auto* e = new CQueue;
    e->m_strFilename = "big.mpg";
    e->m_eQueueLevelDesired = QL_COPY;
    e->m_CopyJob.m_n64SourceLength = 25000000;
    e->m_CopyJob.m_n64BytesDone = 12999999;
    // Without a play entry the playing line has nothing new to show, which the check on
    // IDC_PLAYING relies on.
    e->m_CopyJob.m_bBusy = true; // a copy in progress: the copy pass leaves the entry alone
    app->m_QueueArray.push_back(e);
    app->m_pCopyQueueEntry = e;
    // Two ticks with the same state: the last-played line must be set exactly once, by the first
    // of them.
    w.Tick();
    w.Tick();
    EXPECT_EQ(w.Controls().TextUpdates(CCardovellineDlg::IDC_LAST_PLAYED), before[CCardovellineDlg::IDC_LAST_PLAYED] + 1);
    EXPECT_EQ(w.Controls().Text(CCardovellineDlg::IDC_LAST_PLAYED), "clip.mpg");
    // 12999999 and 25000000 bytes show as 12 and 25 MBytes, so the byte counts are divided by a
    // million and the fraction is dropped rather than rounded up to 13.
    EXPECT_EQ(w.Controls().Text(CCardovellineDlg::IDC_COPYING), "12 of 25 MBytes copied of file: big.mpg");
    EXPECT_EQ(w.Controls().TextUpdates(CCardovellineDlg::IDC_PLAYING), before[CCardovellineDlg::IDC_PLAYING]);
    // Clearing both the copy pointer and the busy flag leaves no copy to report, so the line goes
    // back to empty text.
    app->m_pCopyQueueEntry = nullptr;
    e->m_CopyJob.m_bBusy = false;
    w.Tick();
    EXPECT_EQ(w.Controls().Text(CCardovellineDlg::IDC_COPYING), "");
}

TEST_F(MainWindow, StatusTextsRepaintOnlyWhenTheirTextChanges)
{
    CCardovellineDlg w(*app);
    w.show();
    // Paint counts only move once the window is on screen, so the test waits for it to be exposed
    // before taking any baseline.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Tick();
    // Flushes the paints the first tick queued, so the baselines do not include them.
    QApplication::processEvents();
    auto paints = [&](int id) { return static_cast<CXColorStatic*>(w.Controls().Widget(id))->PaintCount(); };
    // Baselines for one line that will change and one that will not.
    const int playing = paints(CCardovellineDlg::IDC_PLAYING), played = paints(CCardovellineDlg::IDC_LAST_PLAYED);
    for (int i = 0; i < 5; ++i)
        w.Tick();
    QApplication::processEvents();
    EXPECT_EQ(paints(CCardovellineDlg::IDC_PLAYING), playing);
    EXPECT_EQ(paints(CCardovellineDlg::IDC_LAST_PLAYED), played);
    app->m_strLastPlayedFile = "clip.mpg";
    w.Tick();
    // No processEvents is run before this check, so the repaint must come from the tick itself.
    EXPECT_GT(paints(CCardovellineDlg::IDC_LAST_PLAYED), played); // painted at once
    EXPECT_EQ(paints(CCardovellineDlg::IDC_PLAYING), playing);
}

TEST_F(MainWindow, ButtonsTakeTheFocusAndPlayIsTheDefault)
{
    CCardovellineDlg w(*app);
    CMainWindowBase::CommandHandlers h;
    int played = 0;
    h[CMainWindowBase::ID_PLAY_FILE] = [&] { ++played; };
    // An empty handler is still a handler; without one the stop button would be disabled and could
    // not take the focus from a click.
    h[CMainWindowBase::ID_STOP_VIDEO] = [] {};
    w.SetCommandHandlers(h);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* play = qobject_cast<CXShadeButton2*>(w.Controls().Widget(CMainWindowBase::ID_PLAY_FILE));
    auto* stop = qobject_cast<CXShadeButton2*>(w.Controls().Widget(CMainWindowBase::ID_STOP_VIDEO));
    ASSERT_TRUE(play && stop);
    EXPECT_TRUE(play->isDefault());
    EXPECT_EQ(play->focusPolicy(), Qt::StrongFocus);
    // The click point is the stop button's centre in window coordinates, sent through the window
    // handle the way a real mouse click arrives.
    const QPoint onStop = stop->mapTo(&w, stop->rect().center());
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, Qt::NoModifier, onStop);
    EXPECT_TRUE(stop->hasFocus());
    QTest::keyClick(w.windowHandle(), Qt::Key_F1); // the keys still reach the window
    // F1 runs the play handler once even though the stop button holds the focus.
    EXPECT_EQ(played, 1);
}

TEST_F(MainWindow, PositionIsSavedOnlyWithinBounds)
{
    // The saved place is set before the window exists, so Start has it when it places the window.
    app->m_nAppLeft = 120;
    app->m_nAppTop = 80;
    CCardovellineDlg w(*app);
    w.Start();
    w.show();
    EXPECT_EQ(w.pos(), QPoint(120, 80));
    EXPECT_TRUE(app->m_bMainWindowPositioned);
    w.move(300, 200);
    // The saved values follow the frame's top-left corner, not the client area.
    EXPECT_EQ(app->m_nAppLeft, w.frameGeometry().left());
    EXPECT_EQ(app->m_nAppTop, w.frameGeometry().top());
    const int left = app->m_nAppLeft, top = app->m_nAppTop;
    // This position is outside the allowed bounds, so the saved values must keep the last accepted
    // place.
    w.move(2600, 10);
    EXPECT_EQ(app->m_nAppLeft, left);
    EXPECT_EQ(app->m_nAppTop, top);
    // The settings file holds the last accepted left edge, not the refused one.
    std::string ini = ReadFile(dir / "Cardovelline.ini");
    EXPECT_NE(ini.find("AppLeft=" + std::to_string(left) + "\n"), std::string::npos);
    w.EndProgram();
}

// The frame goes to AppLeft, AppTop and the place read is what stays saved:
// on the offscreen platform (which puts the client area at the place at
// first) and with a window manager that does the same later. A move of the
// window's own after that is saved at once.
TEST_F(MainWindow, ItsFrameStaysAtTheSavedPlaceAndTheSavedPlaceDoesNotCreep)
{
    // In-memory values and the settings file agree at the start, so a change in either after a
    // round shows up as creep.
    app->m_nAppLeft = 100;
    app->m_nAppTop = 100;
    app->m_Ini.WriteInt("Cardovelline", "AppLeft", 100);
    app->m_Ini.WriteInt("Cardovelline", "AppTop", 100);
    const QPoint place(100, 100);
    // Three windows in a row, each starting from what the previous one left saved; any drift
    // between frame and client area would grow round by round.
    for (int round = 0; round < 3; ++round)
    {
        CCardovellineDlg w(*app);
        w.Start();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Round 2 imitates a window manager moving the client area, not the frame, to the saved
        // place after the window is shown.
        if (round == 2)
            w.windowHandle()->setPosition(place); // the client area, not the frame
        // Waits past the placement interval so any correction of the frame has happened before the
        // checks.
        QTest::qWait(CFramePlacement::kPlacementMs + 100);
        // Without a frame the frame and client rectangles would match and the checks below could
        // not tell them apart.
        ASSERT_NE(w.frameGeometry(), w.geometry()) << "the window has a frame";
        EXPECT_EQ(w.frameGeometry().topLeft(), place) << "round " << round;
        EXPECT_EQ(app->m_nAppLeft, 100) << "round " << round;
        EXPECT_EQ(app->m_nAppTop, 100) << "round " << round;
        const std::string ini = ReadFile(dir / "Cardovelline.ini");
        EXPECT_NE(ini.find("AppLeft=100\n"), std::string::npos) << ini;
        EXPECT_NE(ini.find("AppTop=100\n"), std::string::npos) << ini;
        if (round == 2)
        {
            // After placement settles, a move by the program itself is written through at once.
            w.move(150, 120);
            EXPECT_EQ(app->m_nAppLeft, 150);
            EXPECT_EQ(app->m_nAppTop, 120);
        }
        w.EndProgram();
    }
}

TEST_F(MainWindow, KeysAndButtonsRouteToTheirCommands)
{
    // One row of the key table: the key, its exact modifiers and the command id expected, or 0 for
    // none.
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int command; // 0: nothing happens
    };
    // Pairs of acting keys with the same key under other modifiers, plus unbound keys, so an extra
    // modifier that still triggered a command would be caught.
    const Key kKeys[] = {
        {Qt::Key_F1, Qt::NoModifier, CMainWindowBase::ID_PLAY_FILE},
        {Qt::Key_F1, Qt::ShiftModifier, 0},
        {Qt::Key_F1, Qt::ControlModifier, 0},
        {Qt::Key_F1, Qt::AltModifier, 0},
        {Qt::Key_F3, Qt::NoModifier, 0},
        {Qt::Key_F3, Qt::ShiftModifier, CMainWindowBase::ID_PLAY_FROM},
        {Qt::Key_F3, Qt::ShiftModifier | Qt::ControlModifier, 0},
        {Qt::Key_F3, Qt::ShiftModifier | Qt::AltModifier, 0},
        {Qt::Key_F4, Qt::NoModifier, CMainWindowBase::ID_STOP_VIDEO},
        {Qt::Key_F4, Qt::ShiftModifier, 0},
        {Qt::Key_F4, Qt::ControlModifier, 0},
        {Qt::Key_F5, Qt::NoModifier, 0},
        {Qt::Key_F2, Qt::NoModifier, 0},
        {Qt::Key_Escape, Qt::NoModifier, 0},
        {Qt::Key_Escape, Qt::ShiftModifier, 0},
    };
    // The same checks run on the full window and then the compact one through the shared base
    // class.
    for (int compact = 0; compact < 2; ++compact)
    {
        std::unique_ptr<CMainWindowBase> w;
        if (compact)
            w = std::make_unique<CCardovellineCompactDlg>(*app);
        else
            w = std::make_unique<CCardovellineDlg>(*app);
        std::vector<int> seen;
        CMainWindowBase::CommandHandlers h;
        // Every handler appends its own id, so the order of commands is recorded.
        for (int id : {CMainWindowBase::ID_PLAY_FILE, CMainWindowBase::ID_PLAY_FROM, CMainWindowBase::ID_STOP_VIDEO})
            h[id] = [&seen, id] { seen.push_back(id); };
        w->SetCommandHandlers(h);
        w->show();
        // These clicks go straight to the widget; the table below sends them through the window
        // system.
        QTest::keyClick(w.get(), Qt::Key_F1);
        QTest::keyClick(w.get(), Qt::Key_F3); // without Shift: nothing
        QTest::keyClick(w.get(), Qt::Key_F3, Qt::ShiftModifier);
        QTest::keyClick(w.get(), Qt::Key_F4);
        QTest::keyClick(w.get(), Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible()) << "Escape never closes the window";
        QTest::mouseClick(w->Controls().Widget(CMainWindowBase::ID_STOP_VIDEO), Qt::LeftButton);
        // The four entries are, in order, the play-file, play-from and stop ids from F1, Shift+F3
        // and F4, then stop again from the button click.
        EXPECT_EQ(seen, (std::vector<int>{1035, 1044, 1049, 1049})) << "compact " << compact;
        EXPECT_FALSE(w->Controls().Widget(CMainWindowBase::ID_COPY_FILE)->isEnabled()); // no handler yet
        w->close(); // no close handler: the window stays
        EXPECT_TRUE(w->isVisible());

        // Only the listed keys act, each with exactly its modifiers; the keys
        // come through the window system.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Copy and record now push 0, so any key that wrongly reached one of them adds an entry
        // and fails the comparison.
        h[CMainWindowBase::ID_COPY_FILE] = h[CMainWindowBase::ID_RECORD] = [&seen] { seen.push_back(0); };
        w->SetCommandHandlers(h);
        for (const Key& k : kKeys)
        {
            seen.clear();
            QTest::keyClick(w->windowHandle(), k.key, k.modifiers);
            EXPECT_EQ(seen, k.command ? std::vector<int>{k.command} : std::vector<int>{})
                << "compact " << compact << " key " << QKeySequence(k.key | k.modifiers).toString().toStdString();
            EXPECT_TRUE(w->isVisible());
        }
        w->EndProgram();
    }
}

TEST_F(MainWindow, TheTimerRunsTheApplicationTick)
{
    CCardovellineDlg w(*app);
    auto* e = new CQueue;
    e->m_Expires = 1; // long expired: the first tick's sweep removes it
    app->m_QueueArray.push_back(e);
    // No Tick call is made here, so the entry can only disappear if Start's timer runs the
    // application tick.
    w.Start();
    for (int i = 0; i < 800 && !app->m_QueueArray.empty(); ++i)  // up to 20 s on a busy machine
        QTest::qWait(25);
    EXPECT_TRUE(app->m_QueueArray.empty());
    w.EndProgram();
}

TEST_F(MainWindow, CompactBackgroundColourFromTheSettings)
{
    {
        // In its own scope so the dialog is gone before the settings file is read.
        CCardovellineCompactDlg w(*app);
        EXPECT_EQ(w.Background(), QColor(0, 0, 0));
    }
    // The placeholder text is what the file holds after the first compact dialog; read as a colour
    // it gives black, as the line above shows.
    EXPECT_NE(ReadFile(dir / "Cardovelline.ini").find("[Compact Dialog]\nBackgroung Color=RRR,GGG,BBB\n"),
              std::string::npos);
    // A channel over 255 is clamped, so the red of 300 shows as 255.
    app->m_Ini.WriteString("Compact Dialog", "Backgroung Color", "300,20,5");
    CCardovellineCompactDlg w2(*app);
    EXPECT_EQ(w2.Background(), QColor(255, 20, 5));
}

// Writes pictures of both windows, before and while a clip plays, under the
// build folder for a person to look at; no status text moves between the two.
TEST_F(MainWindow, ScreenshotsOfBothWindowsBeforeAndWhileAClipPlays)
{
    const std::string folder = testsupport::BinDir() + "/../screenshots";
    std::filesystem::create_directories(folder);
    CMainWindowBase::CommandHandlers handlers;
    // Handlers for these buttons so they appear enabled in the pictures.
    for (int id : {CMainWindowBase::ID_PLAY_FILE, CMainWindowBase::ID_PLAY_FROM, CMainWindowBase::ID_STOP_VIDEO,
                   CMainWindowBase::ID_COPY_FILE})
        handlers[id] = [] {};
    app->m_Ini.WriteString("Compact Dialog", "Backgroung Color", "0,40,96");
    CCardovellineDlg full(*app);
    CCardovellineCompactDlg compact(*app);
    struct Shot
    {
        CMainWindowBase* w;
        const char* name;
        // The geometry of each visible coloured text while idle, compared later with the playing
        // state.
        std::map<CXColorStatic*, QRect> layout;
    };
    Shot shots[] = {{&full, "main_window_full", {}}, {&compact, "main_window_compact", {}}};
    // Runs pending events so the grab shows the current texts; a PNG of over 1000 bytes rules out
    // an empty or failed picture.
    auto save = [&](Shot& s, const char* state) {
        QApplication::processEvents();
        const std::string path = folder + "/" + s.name + "_" + state + ".png";
        EXPECT_TRUE(s.w->grab().save(QString::fromStdString(path)));
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    };
    // Collects only visible CXColorStatic children, the controls whose movement the last check
    // looks for.
    auto layout = [](CMainWindowBase& w) {
        QApplication::processEvents();
        std::map<CXColorStatic*, QRect> rects;
        for (CXColorStatic* c : w.findChildren<CXColorStatic*>())
            if (c->isVisible())
                rects[c] = c->geometry();
        return rects;
    };
    for (Shot& s : shots)
    {
        s.w->SetCommandHandlers(handlers);
        s.w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(s.w));
        s.w->Tick();
        s.layout = layout(*s.w);
        save(s, "idle");
    }

    app->m_strLastPlayedFile = "News_Opening_Titles.mpg";
    app->m_strLastPlayedTime = "06/15/2026 10:00:01";
    app->m_strLastCommandTime = "06/15/2026 10:00:05";
    app->m_saHistory = {"C 0 6001 0 Queue Level=Play; Filename=X:\\clips\\news.mpg;", "R1 0 6001 0 Playing."};
    // Static because the entry holds a pointer to the script and the application, which owns the
    // entry, is only destroyed in TearDown after this body ends.
    static testsupport::FakeGraph::Script script; // the playing entry's engine keeps playing
    auto* e = new CQueue;
    e->AttachGraph(std::make_unique<testsupport::FakeGraph>(&script), 0);
    e->m_strFilename = "Evening_News_Part_2_Interview.mpg";
    e->m_eQueueLevelDesired = QL_PLAY;
    e->m_eQueueStatus = QST_PLAYING;
    e->m_Expires = std::time(nullptr) + 3600;
    // Times are in 100 ns units: 754000 ms long and 120000 ms played leave 634000 ms, which is 10
    // minutes 34 seconds, the expected Time Left.
    e->m_n64LengthIn100NanoSeconds = INT64_C(754000) * 10000;
    e->m_n64CurrentTimeIn100NanoSeconds = INT64_C(120000) * 10000;
    app->m_QueueArray.push_back(e);
    app->m_pPlayQueueEntry = e;
    for (Shot& s : shots)
    {
        s.w->Tick();
        EXPECT_EQ(s.w->Controls().Text(CCardovellineDlg::IDC_PLAYING),
                  "Evening_News_Part_2_Interview.mpg\nTime Left: 00:10:34");
        save(s, "playing");
        // The layout of the visible status texts must match the idle one exactly.
        EXPECT_EQ(layout(*s.w), s.layout) << s.name << ": a status text moved when the clip started";
    }
    EXPECT_EQ(full.Controls().Text(CCardovellineDlg::IDC_VERSION), "Version 8.553");
}

TEST_F(MainWindow, CommandEntryRows)
{
    {
        // Without diagnostic sending neither command row shows.
        CCardovellineDlg hidden(*app);
        hidden.show();
        EXPECT_FALSE(hidden.Controls().Widget(CCardovellineDlg::IDC_EXECUTE)->isVisible());
        EXPECT_FALSE(hidden.Controls().Widget(CCardovellineDlg::IDC_DEBUG_EXECUTE)->isVisible());
    }
    app->m_bAllowDiagnosticSending = true; // diagnostic mode shows the command-to-send row
    CCardovellineDlg w(*app);
    w.show();
    w.Tick(); // the first tick makes the command socket
    ASSERT_NE(app->m_pSocket, nullptr);
    EXPECT_TRUE(w.Controls().Widget(CCardovellineDlg::IDC_EXECUTE)->isVisible());
    EXPECT_FALSE(w.Controls().Widget(CCardovellineDlg::IDC_DEBUG_EXECUTE)->isVisible());
    // USE_GUI is shown disabled in diagnostic mode.
    EXPECT_FALSE(w.Controls().Widget(CCardovellineDlg::IDC_USE_GUI)->isEnabled());
    app->m_saHistory.clear();
    // The execute button takes the typed command into the history and empties the edit.
    w.Controls().SetText(CCardovellineDlg::IDC_COMMAND_TO_SEND, "C 1 2 3 NOOP");
    QTest::mouseClick(w.Controls().Widget(CCardovellineDlg::IDC_EXECUTE), Qt::LeftButton);
    EXPECT_EQ(app->m_saHistory, std::deque<std::string>{"C 1 2 3 NOOP"});
    EXPECT_EQ(w.Controls().Text(CCardovellineDlg::IDC_COMMAND_TO_SEND), "");

    w.Controls().SetText(CCardovellineDlg::IDC_DEBUG_COMMAND, "C 4 5 6 NOOP");
    // The debug command goes into the socket's command list, not the history.
    w.ExecuteDebugCommand();
    EXPECT_EQ(app->m_pSocket->m_saCommandList, std::deque<std::string>{"C 4 5 6 NOOP"});
    EXPECT_EQ(w.Controls().Text(CCardovellineDlg::IDC_DEBUG_COMMAND), "");
    w.ExecuteDebugCommand(); // an empty text adds nothing
    EXPECT_EQ(app->m_pSocket->m_saCommandList.size(), 1u);
}
