// CStradisHSyncAndChromaTimingDlg: the board's horizontal timing (ns) and
// chroma phase (degrees), each an edit box with a spin control that follow
// each other. OK checks both ranges, names the one that is out of range and
// stays open; the phase is kept to tenths, as the settings file stores it.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QLineEdit;
class QSpinBox;

class CStradisHSyncAndChromaTimingDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_TIMING = 1095,
        IDC_TIMING_SPIN = 1096,
        IDC_PHASE = 1097,
        IDC_PHASE_SPIN = 1098
    };
    static constexpr int32_t kMaxTimingNs = 20000000;
    static constexpr double kMaxPhase = 359.9;
    using MessageFn = std::function<void(const std::string& caption, const std::string& text)>;

    CStradisHSyncAndChromaTimingDlg(int32_t nTimingNs, double dPhase, MessageFn message, QWidget* parent = nullptr);
    int32_t TimingNs() const { return m_nTimingNs; }
    double Phase() const { return m_dPhase; }

    void accept() override;

private:
    QSpinBox* m_pTimingSpin;
    QLineEdit* m_pTiming;
    QSpinBox* m_pPhaseSpin;
    QLineEdit* m_pPhase;
    MessageFn m_fnMessage;
    int32_t m_nTimingNs = 0;
    double m_dPhase = 0.0;
};
