// CCardovellineCompactDlg: the compact main window - the play buttons and the
// playing line on a background colour from [Compact Dialog] "Backgroung Color".
#pragma once

#include "ui/windows/main_window_base.h"

#include <string>

class CCardovellineCompactDlg : public CMainWindowBase
{
    Q_OBJECT
public:
    enum
    {
        IDC_PLAYING = 1012,
        IDC_PLAYING_LABEL = 1052
    };
    explicit CCardovellineCompactDlg(CCardovellineApp& app, QWidget* parent = nullptr);
    QColor Background() const { return m_crBackground; }

protected:
    void RefreshFromApp() override;

private:
    QColor m_crBackground;
    std::string m_strPlaying;
};
