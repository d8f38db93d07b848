// CIngestProgressDlg: shows the progress of a clip's index build and lets the
// operator ask it to stop. It reads what it shows from the shared progress
// state (refreshed every 200 ms while shown); Cancel, Escape and the close
// box ask the build to stop and leave the dialog open, so its owner closes it
// when the build has ended.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <cstdint>
#include <string>

class CIndexProgress;
class QLabel;

class CIngestProgressDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_PROGRESS = 701,
        IDC_STATUS = 702,
        IDC_FILE = 703,
        IDC_FILE_COUNT = 704,
    };
    explicit CIngestProgressDlg(CIndexProgress& progress, QWidget* parent = nullptr);

    // Copies the shared values into the controls; false once a stop was asked for.
    bool UpdateFromApp();
    void OnCancelIngest();

protected:
    void reject() override { OnCancelIngest(); }
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CIndexProgress& m_Progress;
    std::string m_strProgress, m_strStatus;
    int32_t m_nFile = 0, m_nFileCount = 0;
    QBasicTimer m_Refresh;
};
