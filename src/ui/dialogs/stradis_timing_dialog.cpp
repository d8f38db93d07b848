/*
 * Builds the timing dialog: an edit box and a spin box for the horizontal timing in nanoseconds,
 * and a second pair for the chroma phase whose spin counts tenths of a degree. Four connections
 * keep each pair in step, with the partner's signals blocked, and typed text that does not parse
 * leaves the spin alone. accept re-reads both edit boxes and, for an out-of-range value, shows the
 * message callback and keeps the dialog open. Otherwise it stores the timing and the phase rounded
 * to tenths.
 */
#include "ui/dialogs/stradis_timing_dialog.h"

#include "platform/sys/c_locale_number.h"
#include "platform/sys/str_format.h"
#include "ui/dialogs/dialog_controls.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{
QString PhaseText(double phase) { return QString::fromStdString(StrFormat("%.1f", phase)); }

// The typed timing as a number; false when the text is not one.
bool TypedTiming(const QLineEdit* edit, int64_t& value)
{
    bool ok = false;
    // Commas are stripped first, so "1,500,000" reads as 1500000. toLongLong fails on empty or
    // non-integer text.
    value = edit->text().remove(',').trimmed().toLongLong(&ok);
    return ok;
}
} // namespace

CStradisHSyncAndChromaTimingDlg::CStradisHSyncAndChromaTimingDlg(int32_t nTimingNs, double dPhase, MessageFn message,
                                                                 QWidget* parent)
    : QDialog(parent), m_fnMessage(std::move(message))
{
    setWindowTitle("Dialog");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // The starting values are clamped so the spin box range and the edit text agree from the
    // start.
    const int32_t timing = std::clamp(nTimingNs, -kMaxTimingNs, kMaxTimingNs);
    const double phase = std::clamp(dPhase, -kMaxPhase, kMaxPhase);
    m_pTiming = NamedControl(new QLineEdit(QString::number(timing), this), IDC_TIMING);
    m_pTimingSpin = NamedControl(new QSpinBox(this), IDC_TIMING_SPIN);
    m_pTimingSpin->setRange(-kMaxTimingNs, kMaxTimingNs);
    m_pTimingSpin->setValue(timing);
    m_pPhase = NamedControl(new QLineEdit(PhaseText(phase), this), IDC_PHASE);
    m_pPhaseSpin = NamedControl(new QSpinBox(this), IDC_PHASE_SPIN);
    // Tenths of a degree: 3599 is 359.9, matching kMaxPhase.
    m_pPhaseSpin->setRange(-3599, 3599);
    // Truncates toward zero, so 12.37 gives 123.
    m_pPhaseSpin->setValue(static_cast<int>(phase * 10));
    grid->addWidget(new QLabel("Horizontal Timing (ns):", this), 0, 0);
    grid->addWidget(m_pTiming, 0, 1);
    grid->addWidget(m_pTimingSpin, 0, 2);
    grid->addWidget(new QLabel("Chroma Phase (degrees):", this), 1, 0);
    grid->addWidget(m_pPhase, 1, 1);
    grid->addWidget(m_pPhaseSpin, 1, 2);
    layout->addLayout(grid);
    layout->addWidget(AddOkCancel(this));

    connect(m_pTimingSpin, &QSpinBox::valueChanged, this, [this](int value) {
        QSignalBlocker block(m_pTiming);
        m_pTiming->setText(QString::number(value));
    });
    connect(m_pTiming, &QLineEdit::textEdited, this, [this] {
        int64_t value = 0;
        if (!TypedTiming(m_pTiming, value))
            return;
        QSignalBlocker block(m_pTimingSpin);
        // Out-of-range typing pins the spin at its limit but keeps the text, which accept then
        // refuses.
        m_pTimingSpin->setValue(static_cast<int>(std::clamp<int64_t>(value, -kMaxTimingNs, kMaxTimingNs)));
    });
    connect(m_pPhaseSpin, &QSpinBox::valueChanged, this, [this](int tenths) {
        QSignalBlocker block(m_pPhase);
        m_pPhase->setText(PhaseText(std::clamp(tenths / 10.0, -kMaxPhase, kMaxPhase)));
    });
    connect(m_pPhase, &QLineEdit::textEdited, this, [this] {
        const double typed = sys::ParseDoubleC(m_pPhase->text().toStdString());
        if (!std::isfinite(typed))
            return;
        QSignalBlocker block(m_pPhaseSpin);
        // Truncates as at construction, so typing -12.37 sets -123.
        m_pPhaseSpin->setValue(static_cast<int>(std::trunc(std::clamp(typed, -kMaxPhase, kMaxPhase) * 10)));
    });
}

void CStradisHSyncAndChromaTimingDlg::accept()
{
    int64_t timing = 0;
    if (!TypedTiming(m_pTiming, timing) || timing < -kMaxTimingNs || timing > kMaxTimingNs)
    {
        m_fnMessage("Error", "The maximum range of the Horizontal Timing\nis between -20,000,000 and +20,000,000.");
        return;
    }
    const double phase = sys::ParseDoubleC(m_pPhase->text().toStdString());
    // The 1e-9 margin allows for floating-point error at the 359.9 limit.
    if (!std::isfinite(phase) || phase < -kMaxPhase - 1e-9 || phase > kMaxPhase + 1e-9)
    {
        m_fnMessage("Error", "The maximum range of the Chroma Phase\nis between -359.9 and +359.9.");
        return;
    }
    // The range check above makes this conversion lossless.
    m_nTimingNs = static_cast<int32_t>(timing);
    // Tenths, as the settings file keeps it: memory and file agree.
    m_dPhase = std::round(phase * 10.0) / 10.0;
    QDialog::accept();
}
