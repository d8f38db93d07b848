// The volume window: presets with and without an engine on air, the sliders,
// one window at most, its position and its enable flag in the settings, a
// reopened window where it was, and that neither the modal main window nor a
// dialog blocks it.
#include "modal_answer.h"
#include "queue/queue_entry.h"
#include "operator_fixture.h"
#include "support/fake_graph.h"
#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/modal_steps.h"
#include "ui/dialogs/volume_dialog.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWindow>
#include <QTest>
#include <QTimer>
#include <cmath>

namespace
{
// An engine with a level table like the board's: level = dB x 3, and back.
class LevelTableGraph : public testsupport::FakeGraph
{
public:
    using FakeGraph::FakeGraph;
    void SetVolumeBalance() override { ++nSetVolumeBalance; }
    double GetLevelInDB(int32_t nLevel) override { return nLevel / 3.0; }
    int32_t GetLevelFromDB(double dDb) override { return static_cast<int32_t>(std::lround(dDb * 3.0)); }
    int nSetVolumeBalance = 0;
};
// The media-graph engine keeps the base level operations (0 dB, level 100).
class PlainLevelGraph : public testsupport::FakeGraph
{
public:
    using FakeGraph::FakeGraph;
    void SetVolumeBalance() override { ++nSetVolumeBalance; }
    int nSetVolumeBalance = 0;
};

// Counts the move events a window gets; swallows them when asked.
struct MoveCounter : QObject
{
    int n = 0;
    bool bSwallow = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        n += event->type() == QEvent::Move;
        return bSwallow && event->type() == QEvent::Move;
    }
};

// Counts the window-state changes that leave a window minimised.
struct MinimiseCounter : QObject
{
    int n = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        n += event->type() == QEvent::WindowStateChange && static_cast<QWidget*>(watched)->isMinimized();
        return false;
    }
};

struct VolumeWindow : OperatorFixture
{
    testsupport::FakeGraph::Script script;
    template <class G>
    G* PutOnAir()
    {
        auto* e = new CQueue;
        auto graph = std::make_unique<G>(&script);
        G* g = graph.get();
        e->AttachGraph(std::move(graph), 0);
        app->m_QueueArray.push_back(e);
        app->m_pPlayQueueEntry = e;
        return g;
    }
    // The window's place as read at start-up from the settings.
    void SavePlace(int left, int top)
    {
        app->m_nVolumeWindowLeft = left;
        app->m_nVolumeWindowTop = top;
        app->m_Ini.WriteInt("Volume", "Left", left);
        app->m_Ini.WriteInt("Volume", "Top", top);
    }
    QSlider* Slider(CVolumeDlg* w, int id) { return w->findChild<QSlider*>(QString::number(id)); }
    static int VolumeWindows()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<CVolumeDlg*>(w) != nullptr;
        return n;
    }
    // Clicks a preset radio through the window system, where a modal window
    // blocks the windows it covers.
    static void ClickPreset(CVolumeDlg* w, int id)
    {
        auto* radio = w->findChild<QRadioButton*>(QString::number(id));
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, radio->mapTo(w, radio->rect().center()));
    }
};
} // namespace

TEST_F(VolumeWindow, PresetsWithoutAnEngineUseTheFixedLevels)
{
    CVolumeDlg* w = CVolumeDlg::ShowVolumeWindow(*app, window.get());
    struct Case
    {
        int id;
        int volume;
    };
    for (const Case& c : {Case{CVolumeDlg::IDC_0_DBM, 93}, Case{CVolumeDlg::IDC_MINUS_8_DBM, 87},
                          Case{CVolumeDlg::IDC_PLUS_8_DBM, 100}, Case{CVolumeDlg::IDC_MINUS_4_DBM, 90}})
    {
        Slider(w, CVolumeDlg::IDC_BALANCE)->setValue(40);
        w->findChild<QRadioButton*>(QString::number(c.id))->click();
        EXPECT_EQ(app->m_nVolume, c.volume);
        EXPECT_EQ(app->m_nBalance, 100) << "a preset centres the balance";
        EXPECT_EQ(Slider(w, CVolumeDlg::IDC_VOLUME)->value(), c.volume);
        EXPECT_EQ(w->CheckedPreset(), c.id);
        EXPECT_TRUE(IniHas("Volume=" + std::to_string(c.volume)));
        EXPECT_TRUE(IniHas("Balance=100"));
    }
}

TEST_F(VolumeWindow, SlidersWriteTheirValueAndThePresetsFollow)
{
    CVolumeDlg* w = CVolumeDlg::ShowVolumeWindow(*app, window.get());
    w->findChild<QRadioButton*>("1076")->click(); // 0 dBm
    Slider(w, CVolumeDlg::IDC_BALANCE)->setValue(150);
    EXPECT_EQ(app->m_nBalance, 150);
    EXPECT_EQ(app->m_nVolume, 93);
    EXPECT_TRUE(IniHas("Balance=150"));
    EXPECT_EQ(w->CheckedPreset(), CVolumeDlg::IDC_0_DBM);
    Slider(w, CVolumeDlg::IDC_VOLUME)->setValue(50);
    EXPECT_EQ(app->m_nVolume, 50);
    EXPECT_TRUE(IniHas("Volume=50"));
    EXPECT_EQ(w->CheckedPreset(), 0) << "no stale preset once the slider moved away";
    Slider(w, CVolumeDlg::IDC_VOLUME)->setValue(96);
    EXPECT_EQ(w->CheckedPreset(), CVolumeDlg::IDC_PLUS_4_DBM);
}

TEST_F(VolumeWindow, TheBoardsLevelTableIsUsedOnlyWithTheBoardEngine)
{
    app->m_eGraphType = GRAPH_STRADIS;
    auto* board = PutOnAir<LevelTableGraph>();
    CVolumeDlg* w = CVolumeDlg::ShowVolumeWindow(*app, window.get());
    w->findChild<QRadioButton*>("1077")->click(); // 4 dBm: 24 dB through the table
    EXPECT_EQ(app->m_nVolume, 72);
    EXPECT_EQ(w->CheckedPreset(), CVolumeDlg::IDC_PLUS_4_DBM);
    EXPECT_EQ(board->nSetVolumeBalance, 2); // by SetLevel and by the preset
    Slider(w, CVolumeDlg::IDC_VOLUME)->setValue(61); // 20.33 dB - 20 = 0.33 dBm
    EXPECT_EQ(w->CheckedPreset(), CVolumeDlg::IDC_0_DBM);
    EXPECT_EQ(board->nSetVolumeBalance, 3);
}

TEST_F(VolumeWindow, AnotherEngineGetsTheFixedLevelsNotItsDefaultOfHundred)
{
    app->m_eGraphType = GRAPH_GENERIC;
    auto* plain = PutOnAir<PlainLevelGraph>();
    CVolumeDlg* w = CVolumeDlg::ShowVolumeWindow(*app, window.get());
    w->findChild<QRadioButton*>("1080")->click(); // -4 dBm
    EXPECT_EQ(app->m_nVolume, 90);
    EXPECT_EQ(w->CheckedPreset(), CVolumeDlg::IDC_MINUS_4_DBM);
    EXPECT_EQ(plain->nSetVolumeBalance, 1);
}

TEST_F(VolumeWindow, OneWindowItsPositionAndItsEnableFlag)
{
    app->m_nVolumeWindowLeft = 140;
    app->m_nVolumeWindowTop = 90;
    window->Command(CMainWindowBase::ID_VOLUME_WINDOW);
    CVolumeDlg* w = app->m_pVolumeWindow;
    ASSERT_NE(w, nullptr);
    window->Command(CMainWindowBase::ID_VOLUME_WINDOW);
    EXPECT_EQ(app->m_pVolumeWindow, w);
    EXPECT_EQ(VolumeWindows(), 1);
    EXPECT_EQ(w->windowTitle(), "Volume Control");
    EXPECT_TRUE(IniHas("Enable Volume Window=Yes"));
    EXPECT_EQ(w->pos(), QPoint(140, 90));
    w->move(300, 250);
    EXPECT_EQ(app->m_nVolumeWindowLeft, w->frameGeometry().left());
    EXPECT_TRUE(IniHas("Left=" + std::to_string(w->frameGeometry().left())));
    EXPECT_TRUE(IniHas("Top=" + std::to_string(w->frameGeometry().top())));

    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(app->m_pVolumeWindow, nullptr);
    EXPECT_FALSE(app->m_bEnableVolumeWindow);
    EXPECT_TRUE(IniHas("Enable Volume Window=No"));
    QTest::qWait(50); // the closed window is deleted by the event loop
    EXPECT_EQ(VolumeWindows(), 0);
    window->Command(CMainWindowBase::ID_VOLUME_WINDOW);
    EXPECT_NE(app->m_pVolumeWindow, nullptr) << "a new window after the close";
}

TEST_F(VolumeWindow, TheModalMainWindowDoesNotBlockIt)
{
    bool clicked = false, parentless = false;
    QTimer::singleShot(0, [&] {
        window->Command(CMainWindowBase::ID_VOLUME_WINDOW);
        CVolumeDlg* w = app->m_pVolumeWindow;
        parentless = w && w->parentWidget() == nullptr && w->isWindow();
        if (w && QTest::qWaitForWindowExposed(w))
        {
            ClickPreset(w, CVolumeDlg::IDC_PLUS_8_DBM);
            clicked = true;
        }
        window->EndProgram();
    });
    window->Start();
    window->exec();
    EXPECT_TRUE(parentless);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(app->m_nVolume, 100);
    EXPECT_EQ(VolumeWindows(), 1);
    window.reset();
    EXPECT_EQ(VolumeWindows(), 0) << "the window goes with the main window";
    EXPECT_EQ(app->m_pVolumeWindow, nullptr);
}

TEST_F(VolumeWindow, UsableBesideTheConfigureDialog)
{
    runDialog = CModalSteps::Standard().RunDialog; // the real modal run
    bool parentless = false, blockedMain = false;
    int configureCloses = 0;
    uitest::WhenModal<CConfigureDlg>([&](CConfigureDlg* d) {
        // Configure's own button opens the window beside it.
        Get<QPushButton>(*d, CConfigureDlg::IDC_SHOW_VOLUME)->click();
        CVolumeDlg* w = app->m_pVolumeWindow;
        if (w && QTest::qWaitForWindowExposed(w))
        {
            parentless = w->parentWidget() == nullptr && w->windowHandle()->transientParent() == nullptr;
            ClickPreset(w, CVolumeDlg::IDC_MINUS_8_DBM);
            // The main window under Configure stays blocked.
            QTest::keyClick(window->windowHandle(), Qt::Key_F1);
            blockedMain = true;
        }
        ++configureCloses;
        d->reject();
    });
    int played = 0;
    CMainWindowBase::CommandHandlers handlers = commands->Handlers();
    handlers[CMainWindowBase::ID_PLAY_FILE] = [&] { ++played; };
    window->SetCommandHandlers(handlers);
    QTimer::singleShot(0, [&] {
        window->Command(CMainWindowBase::ID_CONFIGURE);
        window->EndProgram();
    });
    window->Start();
    window->exec();
    EXPECT_EQ(configureCloses, 1);
    EXPECT_TRUE(parentless);
    EXPECT_TRUE(blockedMain);
    EXPECT_EQ(app->m_nVolume, 87) << "the click on -8 dBm was blocked";
    EXPECT_EQ(played, 0) << "the main window took a key while Configure ran";
}

TEST_F(VolumeWindow, AReopenedWindowKeepsItsFrameWhereItWas)
{
    SavePlace(299, 180);
    for (int round = 0; round < 3; ++round)
    {
        CVolumeDlg* w = CVolumeDlg::ShowVolumeWindow(*app, window.get());
        // A window manager that places the client area, not the frame, where
        // the window asked to be.
        MoveCounter moves;
        w->installEventFilter(&moves);
        w->windowHandle()->setPosition(299, 180);
        // Waits for that move, then until the frame is back in its place (at most 5 s).
        const QPoint asked(299, 180);
        for (int i = 0; i < 250 && (moves.n == 0 || w->frameGeometry().topLeft() != asked); ++i)
            QTest::qWait(20);
        w->removeEventFilter(&moves);
        ASSERT_NE(w->frameGeometry(), w->geometry()) << "the window has a frame";
        EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(299, 180)) << "round " << round;
        EXPECT_EQ(app->m_nVolumeWindowLeft, 299) << "round " << round;
        EXPECT_EQ(app->m_nVolumeWindowTop, 180) << "round " << round;
        EXPECT_TRUE(IniHas("Left=299")) << Ini();
        EXPECT_TRUE(IniHas("Top=180")) << Ini();
        QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        ASSERT_EQ(app->m_pVolumeWindow, nullptr);
        QTest::qWait(20);
    }
    // A move of its own later on is written at once.
    CVolumeDlg* w = CVolumeDlg::ShowVolumeWindow(*app, window.get());
    QTest::qWait(CFramePlacement::kPlacementMs + 100);
    w->move(340, 200);
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(340, 200));
    EXPECT_TRUE(IniHas("Left=340")) << Ini();
    EXPECT_TRUE(IniHas("Top=200")) << Ini();
}

TEST_F(VolumeWindow, AFrameAddedWithoutAMoveIsPutInPlaceWhenPlacingEnds)
{
    SavePlace(260, 140);
    CVolumeDlg* w = CVolumeDlg::ShowVolumeWindow(*app, window.get());
    // The client area lands where the frame should be, and the window hears
    // nothing of it (as when a window manager only adds its frame).
    MoveCounter moves;
    moves.bSwallow = true;
    w->installEventFilter(&moves);
    w->windowHandle()->setPosition(260, 140);
    for (int i = 0; i < 250 && moves.n == 0; ++i)
        QTest::qWait(20);
    w->removeEventFilter(&moves);
    ASSERT_EQ(w->frameGeometry().topLeft(), QPoint(258, 138)) << "the silent move took place";
    for (int i = 0; i < 250 && w->frameGeometry().topLeft() != QPoint(260, 140); ++i)
        QTest::qWait(20);
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(260, 140));
    EXPECT_TRUE(IniHas("Left=260")) << Ini();
    EXPECT_TRUE(IniHas("Top=140")) << Ini();
}

// A minimise carried out by the window system (here the platform window's
// own state change, the road a window manager's minimise takes) is undone:
// the window is shown normally again, where it was, and its place is kept.
TEST_F(VolumeWindow, AMinimiseIsUndone)
{
    SavePlace(240, 160);
    CVolumeDlg* w = CVolumeDlg::ShowVolumeWindow(*app, window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(CFramePlacement::kPlacementMs + 100);
    ASSERT_EQ(w->frameGeometry().topLeft(), QPoint(240, 160));
    for (int round = 0; round < 2; ++round)
    {
        MinimiseCounter minimised;
        w->installEventFilter(&minimised);
        w->windowHandle()->showMinimized();
        for (int i = 0; i < 100 && (minimised.n == 0 || w->isMinimized()); ++i)
            QTest::qWait(20);
        w->removeEventFilter(&minimised);
        EXPECT_EQ(minimised.n, 1) << "the window heard of the minimise, round " << round;
        EXPECT_FALSE(w->isMinimized()) << "round " << round;
        EXPECT_EQ(w->windowHandle()->windowStates(), Qt::WindowNoState) << "round " << round;
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(240, 160)) << "round " << round;
        EXPECT_EQ(app->m_nVolumeWindowLeft, 240);
        EXPECT_EQ(app->m_nVolumeWindowTop, 160);
        EXPECT_TRUE(IniHas("Left=240")) << Ini();
        EXPECT_TRUE(IniHas("Top=160")) << Ini();
    }
    EXPECT_EQ(app->m_pVolumeWindow, w);
}
