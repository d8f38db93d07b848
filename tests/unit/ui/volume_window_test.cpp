// The volume window: presets with and without an engine on air, the sliders,
// one window at most, its position and its enable flag in the settings, and
// that the modal main window does not block it.
#include "queue/queue_entry.h"
#include "operator_fixture.h"
#include "support/fake_graph.h"
#include "ui/dialogs/volume_dialog.h"

#include <QRadioButton>
#include <QSlider>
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
    QSlider* Slider(CVolumeDlg* w, int id) { return w->findChild<QSlider*>(QString::number(id)); }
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
    EXPECT_EQ(window->findChildren<CVolumeDlg*>().size(), 1);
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
    EXPECT_TRUE(window->findChildren<CVolumeDlg*>().isEmpty());
    window->Command(CMainWindowBase::ID_VOLUME_WINDOW);
    EXPECT_NE(app->m_pVolumeWindow, nullptr) << "a new window after the close";
}

TEST_F(VolumeWindow, TheModalMainWindowDoesNotBlockIt)
{
    bool clicked = false, underTheModalWindow = false;
    QTimer::singleShot(0, [&] {
        window->Command(CMainWindowBase::ID_VOLUME_WINDOW);
        CVolumeDlg* w = app->m_pVolumeWindow;
        // A modal window blocks every window but its own children.
        QWidget* modal = QApplication::activeModalWidget();
        underTheModalWindow = w && modal == window.get() && w->parentWidget() == modal && w->isWindow();
        if (w && QTest::qWaitForWindowExposed(w))
        {
            auto* radio = w->findChild<QRadioButton*>("1078"); // 8 dBm
            const QPoint at = radio->mapTo(w->window(), radio->rect().center());
            // Through the window system, where a modal window blocks the others.
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
            clicked = true;
        }
        window->EndProgram();
    });
    window->Start();
    window->exec();
    EXPECT_TRUE(underTheModalWindow);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(app->m_nVolume, 100);
}
