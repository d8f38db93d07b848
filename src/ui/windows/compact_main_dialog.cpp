/*
 * Builds the compact main window: the setup menu, the row of play buttons with Import hidden, and
 * a two-line playing text, all on a background colour read from the settings. RefreshFromApp
 * updates only the playing line, and only when the caption has changed, showing it with passwords
 * masked.
 */
#include "ui/windows/compact_main_dialog.h"

#include "core/cardovelline_app.h"
#include "common/password_mask.h"
#include "ui/windows/main_window_texts.h"

#include <QHBoxLayout>
#include <QMenuBar>
#include <QVBoxLayout>

CCardovellineCompactDlg::CCardovellineCompactDlg(CCardovellineApp& app, QWidget* parent)
    : CMainWindowBase(app, false, parent)
{
    // The key is spelled so in the settings file.
    Rgb c = ParseBackgroundColour(m_App.m_Ini.GetString("Compact Dialog", "Backgroung Color", "RRR,GGG,BBB", true));
    m_crBackground = QColor(c.nRed, c.nGreen, c.nBlue);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_crBackground);
    setPalette(pal);
    // Without automatic filling, the palette's Window colour would not paint this widget's
    // background.
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    AddSetupMenu(true);
    // The menu keeps the standard colours on the coloured window.
    m_pMenuBar->setStyleSheet("QMenuBar { background: #efefef; color: black; }");
    outer->setMenuBar(m_pMenuBar);
    outer->addLayout(AddButtonRow({ID_PLAY_FILE, ID_PLAY_FROM, ID_STOP_VIDEO, ID_RECORD, ID_COPY_FILE}));
    // The button is made in the row but then hidden, so its command is not offered in this window.
    m_Controls.SetVisible(ID_COPY_FILE, false);
    auto* line = new QHBoxLayout;
    line->addWidget(m_Controls.AddColourStatic(IDC_PLAYING_LABEL, "Playing:", QColor(0, 255, 0), m_crBackground),
                    0, Qt::AlignTop);
    line->addWidget(m_Controls.AddColourStatic(IDC_PLAYING, "\n", QColor(0, 255, 0), m_crBackground), 1);
    m_Controls.FixHeight(IDC_PLAYING, 2); // room for two lines, shown or not
    outer->addLayout(line);
    setFixedSize(460, 150);
}

void CCardovellineCompactDlg::RefreshFromApp()
{
    // m_strPlaying holds the unmasked caption, so an unchanged caption leaves the control
    // untouched.
    if (m_App.m_strCaption == m_strPlaying)
        return;
    m_strPlaying = m_App.m_strCaption;
    m_Controls.SetText(IDC_PLAYING, QString::fromStdString(MaskPasswords(m_strPlaying)));
}
