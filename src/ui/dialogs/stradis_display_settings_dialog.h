// CStradisDisplaySettingsDlg: the board's video levels (gain, brightness,
// saturation, gamma, hue), each an edit box with a slider that follow each
// other however either is moved (mouse, keyboard, typing), and GenLock.
// Values outside a level's range are brought into it.
#pragma once

#include "engines/board/stradis_host.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QSlider;

class CStradisDisplaySettingsDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_GENLOCK = 1051,
        IDC_GAIN_SLIDER = 1083,
        IDC_GAIN = 1084,
        IDC_BRIGHTNESS_SLIDER = 1085,
        IDC_BRIGHTNESS = 1086,
        IDC_SATURATION_SLIDER = 1087,
        IDC_SATURATION = 1088,
        IDC_GAMMA_SLIDER = 1091,
        IDC_GAMMA = 1092,
        IDC_HUE_SLIDER = 1093,
        IDC_HUE = 1094
    };
    // One level's slider scale: position = round((value + offset) x scale).
    struct Scale
    {
        double dMin, dMax, dOffset, dScale;
        int nTicks;
        int Position(double value) const;
        double Value(int position) const;
    };
    static const std::array<Scale, 5> kScales; // gain, brightness, saturation, gamma, hue

    CStradisDisplaySettingsDlg(const StradisVideoLevels& levels, bool bGenLock, QWidget* parent = nullptr);
    // The values as the edit boxes hold them, each within its range.
    StradisVideoLevels Levels() const;
    bool GenLock() const;

    // "%.5g" with the trailing point and three-digit exponent of the C runtime's _gcvt.
    static std::string GcvtText(double value);

private:
    double ValueOf(int i) const;
    std::array<QLineEdit*, 5> m_pEdits{};
    std::array<QSlider*, 5> m_pSliders{};
    QCheckBox* m_pGenLock;
};
