/*
 * Builds the video-level dialog. Each of the five levels has an edit box and a slider that share
 * one Scale, which maps a value to an integer slider position and back. The constructor wires each
 * pair both ways with the partner's signals blocked. ValueOf reads the edit box clamped to the
 * level's range and falls back to the slider when the parse is not finite. Levels returns the five
 * ValueOf results in table order.
 */
#include "ui/dialogs/stradis_display_settings_dialog.h"

#include "platform/sys/c_locale_number.h"
#include "ui/dialogs/dialog_controls.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

const std::array<CStradisDisplaySettingsDlg::Scale, 5> CStradisDisplaySettingsDlg::kScales = {{
    {0.0, 2.0, 0.0, 50.0, 10},      // gain
    {-0.14, 0.14, 0.14, 100.0, 3},  // brightness
    {0.0, 2.0, 0.0, 50.0, 10},      // saturation
    {0.0, 2.0, 0.0, 50.0, 10},      // gamma
    {-180.0, 180.0, 180.0, 1.0, 36} // hue
}};

namespace
{
// These tables and kScales are indexed alike: gain, brightness, saturation, gamma, hue.
const char* const kNames[] = {"Gain", "Brightness", "Saturation", "Gamma", "Hue"};
const char* const kLow[] = {"0.0", "-0.14", "0.0", "0.0", "-180"};
const char* const kHigh[] = {"2.0", "0.14", "2.0", "2.0", "180"};
const int kEditIds[] = {CStradisDisplaySettingsDlg::IDC_GAIN, CStradisDisplaySettingsDlg::IDC_BRIGHTNESS,
                        CStradisDisplaySettingsDlg::IDC_SATURATION, CStradisDisplaySettingsDlg::IDC_GAMMA,
                        CStradisDisplaySettingsDlg::IDC_HUE};
const int kSliderIds[] = {CStradisDisplaySettingsDlg::IDC_GAIN_SLIDER, CStradisDisplaySettingsDlg::IDC_BRIGHTNESS_SLIDER,
                          CStradisDisplaySettingsDlg::IDC_SATURATION_SLIDER, CStradisDisplaySettingsDlg::IDC_GAMMA_SLIDER,
                          CStradisDisplaySettingsDlg::IDC_HUE_SLIDER};

// Six significant digits, so brightness position 19 (19/100 - 0.14) shows as 0.05.
QString Text(double value) { return QString::number(value, 'g', 6); }
} // namespace

int CStradisDisplaySettingsDlg::Scale::Position(double value) const
{
    // Clamping first keeps the position inside the slider range 0..Position(dMax).
    return static_cast<int>(std::lround((std::clamp(value, dMin, dMax) + dOffset) * dScale));
}

double CStradisDisplaySettingsDlg::Scale::Value(int position) const { return position / dScale - dOffset; }

std::string CStradisDisplaySettingsDlg::GcvtText(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5g", value);
    std::string text = buf;
    // Splits the "%.5g" output at its exponent. For example, 1234567 prints as 1.2346e+06, which
    // gives mantissa 1.2346 and exponent 6 and is rewritten as 1.2346e+006.
    const size_t e = text.find('e');
    std::string mantissa = e == std::string::npos ? text : text.substr(0, e);
    // A mantissa without a point gets one, so 2 becomes "2." and 1e+20 becomes "1.e+020".
    if (mantissa.find('.') == std::string::npos)
        mantissa += ".";
    if (e == std::string::npos)
        return mantissa;
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::snprintf(buf, sizeof buf, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return mantissa + buf;
}

CStradisDisplaySettingsDlg::CStradisDisplaySettingsDlg(const StradisVideoLevels& levels, bool bGenLock,
                                                       QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Stradis Display Settings");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const double values[] = {levels.dGain, levels.dBrightness, levels.dSaturation, levels.dGamma, levels.dHue};
    for (int i = 0; i < 5; ++i)
    {
        const Scale& s = kScales[size_t(i)];
        m_pEdits[size_t(i)] = NamedControl(new QLineEdit(Text(std::clamp(values[i], s.dMin, s.dMax)), this), kEditIds[i]);
        m_pSliders[size_t(i)] = NamedControl(new QSlider(Qt::Horizontal, this), kSliderIds[i]);
        QSlider* slider = m_pSliders[size_t(i)];
        QLineEdit* edit = m_pEdits[size_t(i)];
        // This range relies on Position(dMin) being 0, which holds for every row of kScales.
        slider->setRange(0, s.Position(s.dMax));
        slider->setTickInterval(s.nTicks);
        slider->setTickPosition(QSlider::TicksBelow);
        // Set before the signals are connected, so the edit keeps its own text rather than the
        // slider's rounded value.
        slider->setValue(s.Position(values[i]));
        grid->addWidget(new QLabel(QString(kNames[i]) + ":", this), i, 0);
        grid->addWidget(edit, i, 1);
        grid->addWidget(new QLabel(kLow[i], this), i, 2);
        grid->addWidget(slider, i, 3);
        grid->addWidget(new QLabel(kHigh[i], this), i, 4);
        // Every slider move (mouse or keyboard) shows its value; every edit
        // moves its slider. Blocking the partner's signals keeps either from
        // echoing back.
        connect(slider, &QSlider::valueChanged, this, [edit, s](int position) {
            QSignalBlocker block(edit);
            edit->setText(Text(s.Value(position)));
        });
        connect(edit, &QLineEdit::textEdited, this, [this, i, slider] {
            QSignalBlocker block(slider);
            // Re-reads the whole edit through ValueOf. Text that is not a number therefore maps
            // back to the slider's own position and leaves it in place.
            slider->setValue(kScales[size_t(i)].Position(ValueOf(i)));
        });
    }
    layout->addLayout(grid);
    m_pGenLock = NamedControl(new QCheckBox("Gen&Lock", this), IDC_GENLOCK);
    m_pGenLock->setChecked(bGenLock);
    layout->addWidget(m_pGenLock);
    layout->addWidget(AddOkCancel(this));
}

double CStradisDisplaySettingsDlg::ValueOf(int i) const
{
    const Scale& s = kScales[size_t(i)];
    const double v = sys::ParseDoubleC(m_pEdits[size_t(i)]->text().toStdString());
    // For example, typing 5 for gain yields 2.0.
    return std::isfinite(v) ? std::clamp(v, s.dMin, s.dMax) : s.Value(m_pSliders[size_t(i)]->value());
}

StradisVideoLevels CStradisDisplaySettingsDlg::Levels() const
{
    return {ValueOf(0), ValueOf(1), ValueOf(2), ValueOf(3), ValueOf(4)};
}

bool CStradisDisplaySettingsDlg::GenLock() const { return m_pGenLock->isChecked(); }
