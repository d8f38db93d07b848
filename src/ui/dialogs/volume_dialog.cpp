/*
 * Builds and runs the modeless volume window. It has two sliders and five preset radios. Each
 * change is copied into the application's fields, written to the [Volume] settings and, when the
 * entry on air has an engine, applied through SetVolumeBalance. Slider moves go through
 * OnSliderMoved, and preset clicks go through OnPreset into SetLevel; both paths end in
 * UpdatePresetRadios, which ticks at most one radio from m_nLevel. ShowVolumeWindow keeps a single
 * window in app.m_pVolumeWindow. reject and the destructor clear that pointer, and moveEvent saves
 * the frame's place only while this window is the registered one.
 */
#include "ui/dialogs/volume_dialog.h"

#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "engines/graph.h"
#include "ui/dialogs/dialog_controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMoveEvent>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace
{
// One output-level preset: the radio's id and text, the dB value passed to the level engine's
// GetLevelFromDB, the level used when there is no level engine, and the dBm that
// UpdatePresetRadios compares with the present output.
struct Preset
{
    int id;
    const char* text;
    double dDbPassed;     // to the engine's level table
    int32_t nFixedLevel;  // without it
    double dOutputDbm;    // what the radio stands for
};
// For example, for the 0 dBm row, a level engine gives the level GetLevelFromDB(20.0); without one
// the level is 93, and a level of exactly 93 ticks this radio again.
const Preset kPresets[] = {
    {CVolumeDlg::IDC_MINUS_8_DBM, "-8 dBm", 12.0, 87, -8.0}, {CVolumeDlg::IDC_MINUS_4_DBM, "-4 dBm", 16.0, 90, -4.0},
    {CVolumeDlg::IDC_0_DBM, "0 dBm", 20.0, 93, 0.0},        {CVolumeDlg::IDC_PLUS_4_DBM, "4 dBm", 24.0, 96, 4.0},
    {CVolumeDlg::IDC_PLUS_8_DBM, "8 dBm", 28.0, 100, 8.0},
};
// Subtracted from the engine's dB figure for m_nLevel to get the output in dBm. A GetLevelInDB
// result of 20.3 gives 0.3, which is within kPresetTolerance of the 0 dBm preset.
constexpr double kAssumedSignalDbfs = 20.0;
// The presets' dBm values lie 4 apart, so an output can fall within this distance of only one of
// them.
constexpr double kPresetTolerance = 0.6;
} // namespace

CVolumeDlg* CVolumeDlg::ShowVolumeWindow(CCardovellineApp& app, QObject* owner)
{
    // The window is marked enabled and saved so even when it already exists; a second call then
    // only returns the existing window.
    app.m_bEnableVolumeWindow = true;
    app.m_Ini.WriteBool("Volume", "Enable Volume Window", true);
    if (app.m_pVolumeWindow)
        return app.m_pVolumeWindow;
    auto* window = new CVolumeDlg(app);
    if (owner)
        QObject::connect(owner, &QObject::destroyed, window, [window] { delete window; });
    // Placed before show, so that CFramePlacement can later tell its own placing move from a move
    // the user makes.
    window->m_pPlacement->Place(QPoint(app.m_nVolumeWindowLeft, app.m_nVolumeWindowTop));
    window->show();
    // Registered only after show. moveEvent ignores any move while m_pVolumeWindow is not this, so
    // moves reported before this line are never saved.
    app.m_pVolumeWindow = window;
    return window;
}

// m_nLevel starts from the saved volume, so the first preset tick reflects the slider's position.
CVolumeDlg::CVolumeDlg(CCardovellineApp& app)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      m_App(app), m_nLevel(app.m_nVolume), m_pPlacement(new CFramePlacement(*this))
{
    setWindowTitle("Volume Control");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // Puts three labels above a full-width slider and routes the slider's valueChanged, tagged
    // with its id, into OnSliderMoved.
    auto sliderRow = [&](int id, const char* left, const char* name, const char* right, int maximum, int tick) {
        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel(left, this), 0, 0);
        grid->addWidget(new QLabel(name, this), 0, 1, Qt::AlignHCenter);
        grid->addWidget(new QLabel(right, this), 0, 2, Qt::AlignRight);
        auto* slider = NamedControl(new QSlider(Qt::Horizontal, this), id);
        slider->setRange(0, maximum);
        slider->setTickInterval(tick);
        slider->setTickPosition(QSlider::TicksBelow);
        grid->addWidget(slider, 1, 0, 1, 3);
        layout->addLayout(grid);
        connect(slider, &QSlider::valueChanged, this, [this, id](int position) { OnSliderMoved(id, position); });
        return slider;
    };
    // The balance range is 0..200; SetLevel maps a balance of 0 to the middle value, 100.
    m_pBalance = sliderRow(IDC_BALANCE, "L", "Balance", "R", 200, 10);
    m_pVolume = sliderRow(IDC_VOLUME, "Min", "Volume", "Max", 100, 4);

    auto* group = new QGroupBox("Output Level Presets", this);
    auto* radios = new QHBoxLayout(group);
    for (const Preset& p : kPresets)
    {
        // The radios are not kept in fields; UpdatePresetRadios and CheckedPreset find them again
        // by id through FindControl.
        auto* radio = NamedControl(new QRadioButton(p.text, group), p.id);
        radio->setAutoExclusive(false); // none ticked is a valid state
        connect(radio, &QRadioButton::clicked, this, [this, id = p.id] { OnPreset(id); });
        radios->addWidget(radio);
    }
    layout->addWidget(group);
    layout->addWidget(new QLabel("Assuming a -20 dBFS signal", this));
    // A fixed frame: no size or minimise commands.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // From here on, SetLevel also moves the sliders and the application's fields. reject clears
    // the flag before the window is deleted.
    m_bInitialized = true;
    // SetSlider blocks signals, so filling the sliders here writes no settings and does not call
    // the engine.
    SetSlider(m_pVolume, m_App.m_nVolume);
    SetSlider(m_pBalance, m_App.m_nBalance);
    UpdatePresetRadios();
}

CVolumeDlg::~CVolumeDlg()
{
    // Deleted with the main window at the end of the run: the window stays
    // enabled for the next start.
    if (m_App.m_pVolumeWindow == this)
        m_App.m_pVolumeWindow = nullptr;
}

void CVolumeDlg::reject()
{
    // A SetLevel that arrives after closing leaves the sliders and the application's fields alone.
    m_bInitialized = false;
    // Cleared first, so the next ShowVolumeWindow makes a new window instead of returning this
    // one.
    m_App.m_pVolumeWindow = nullptr;
    m_App.m_bEnableVolumeWindow = false;
    m_App.m_Ini.WriteBool("Volume", "Enable Volume Window", false);
    hide();
    // deleteLater rather than delete, because reject runs inside this window's own event handling.
    deleteLater();
}

CGraph* CVolumeDlg::PlayingEngine() const
{
    return m_App.m_pPlayQueueEntry ? m_App.m_pPlayQueueEntry->ExistingGraph() : nullptr;
}

// Only a GRAPH_STRADIS engine is asked for dB levels; for any other engine type the presets use
// the fixed levels.
CGraph* CVolumeDlg::LevelEngine() const { return m_App.m_eGraphType == GRAPH_STRADIS ? PlayingEngine() : nullptr; }

void CVolumeDlg::SetSlider(QSlider* slider, int position)
{
    // While the blocker lives, valueChanged is not emitted, so a programmatic move never reaches
    // OnSliderMoved.
    const QSignalBlocker quiet(slider);
    slider->setValue(position);
}

void CVolumeDlg::OnSliderMoved(int id, int position)
{
    if (id == IDC_BALANCE)
    {
        m_App.m_nBalance = position;
        m_App.m_Ini.WriteInt("Volume", "Balance", position);
    }
    else
    {
        m_App.m_nVolume = position;
        m_App.m_Ini.WriteInt("Volume", "Volume", position);
        // m_nLevel follows the volume slider only; a balance move leaves it, and therefore the
        // preset tick, unchanged.
        m_nLevel = position; // the presets follow the slider
    }
    // SetVolumeBalance takes no arguments and is called after the application's fields have been
    // updated.
    if (CGraph* pGraph = PlayingEngine())
        pGraph->SetVolumeBalance();
    UpdatePresetRadios();
}

void CVolumeDlg::OnPreset(int id)
{
    const Preset* preset = std::find_if(std::begin(kPresets), std::end(kPresets), [id](const Preset& p) { return p.id == id; });
    // An id that belongs to no preset changes nothing.
    if (preset == std::end(kPresets))
        return;
    if (CGraph* pGraph = LevelEngine())
    {
        // A balance argument of 0.0 puts the balance slider at its middle, 100.
        SetLevel(pGraph->GetLevelFromDB(preset->dDbPassed), 0.0);
        pGraph->SetVolumeBalance();
    }
    else
        SetLevel(preset->nFixedLevel, 0.0);
}

// Example: a dBalance of 0.25 gives m_dBalance 0.5 and balance position trunc(50)+100 = 150. A
// dBalance of 0.7 is clamped to 1.0, giving position 200. An nLevel of 120 sets the volume to 100,
// but m_nLevel keeps 120.
void CVolumeDlg::SetLevel(int32_t nLevel, double dBalance)
{
    m_nLevel = nLevel;
    m_dBalance = std::clamp(dBalance * 2.0, -1.0, 1.0);
    if (m_bInitialized)
    {
        m_App.m_nVolume = std::clamp(nLevel, 0, 100);
        SetSlider(m_pVolume, m_App.m_nVolume);
        m_App.m_nBalance = std::clamp(static_cast<int32_t>(std::trunc(m_dBalance * 100.0)) + 100, 0, 200);
        SetSlider(m_pBalance, m_App.m_nBalance);
    }
    // The settings are written even when the window is not initialized; in that case they get the
    // application's current, unchanged values.
    UpdatePresetRadios();
    m_App.m_Ini.WriteInt("Volume", "Volume", m_App.m_nVolume);
    m_App.m_Ini.WriteInt("Volume", "Balance", m_App.m_nBalance);
    if (CGraph* pGraph = PlayingEngine())
        pGraph->SetVolumeBalance();
}

void CVolumeDlg::UpdatePresetRadios()
{
    // 99.0 is far from every preset, so with no match no radio is ticked. Without a level engine,
    // only an exact fixed level matches a preset.
    double dOutput = 99.0;
    if (CGraph* pGraph = LevelEngine())
        dOutput = pGraph->GetLevelInDB(m_nLevel) - kAssumedSignalDbfs;
    else
        for (const Preset& p : kPresets)
            if (p.nFixedLevel == m_nLevel)
                dOutput = p.dOutputDbm;
    bool ticked = false;
    for (const Preset& p : kPresets)
    {
        auto* radio = FindControl<QRadioButton>(this, p.id);
        radio->setEnabled(true);
        // Once a radio is ticked, ticked stays true, so later presets are unticked even if they
        // are within tolerance.
        const bool match = !ticked && std::fabs(p.dOutputDbm - dOutput) < kPresetTolerance;
        radio->setChecked(match);
        ticked = ticked || match;
    }
}

int CVolumeDlg::CheckedPreset() const
{
    for (const Preset& p : kPresets)
        if (FindControl<QRadioButton>(this, p.id)->isChecked())
            return p.id;
    // 0 is not the id of any preset, so callers can tell "none" apart from a real preset.
    return 0;
}

void CVolumeDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_pPlacement->Shown();
}

void CVolumeDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Only a state change that leaves the window minimized goes on to the restore below.
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized))
        return;
    // Restored once the window system has finished the change it reports.
    QTimer::singleShot(0, this, [this] {
        // Checked again because the state may have changed before the queued call runs.
        if (windowState() & Qt::WindowMinimized)
            setWindowState(windowState() & ~Qt::WindowMinimized);
    });
}

void CVolumeDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (m_App.m_pVolumeWindow != this)
        return;
    // false means the move was the placing's own correction, which TakeMove has already put right;
    // that place must not be saved.
    if (!m_pPlacement->TakeMove())
        return;
    // The frame's corner is saved because Place puts the frame at that point, so the saved place
    // and the restored place agree.
    const QRect r = frameGeometry();
    m_App.m_nVolumeWindowLeft = r.left();
    m_App.m_nVolumeWindowTop = r.top();
    m_App.m_Ini.WriteInt("Volume", "Left", r.left());
    m_App.m_Ini.WriteInt("Volume", "Top", r.top());
    update();
}
