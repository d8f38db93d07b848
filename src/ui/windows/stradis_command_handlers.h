// The operator's decoder-board commands: board number, display settings,
// video standard, horizontal timing and chroma phase. Each opens its dialog
// on copies of the application's settings and, on OK, stores them in the
// application and the settings file; the display settings also reach the
// clip on air at once. Also the board list the Configure dialog shows.
#pragma once

#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/modal_steps.h"
#include "ui/windows/main_window_base.h"

class CCardovellineApp;

class CStradisCommandHandlers
{
public:
    CStradisCommandHandlers(CCardovellineApp& app, QWidget& window, CModalSteps& modal)
        : m_App(app), m_Window(window), m_Modal(modal)
    {
    }
    // Adds the four menu commands to a handler map.
    void AddTo(CMainWindowBase::CommandHandlers& handlers);

    void OnStradisBoardNumber();
    void OnStradisDisplaySettings();
    void OnStradisVideoStandard();
    void OnStradisHSyncAndChromaTiming();

    // Every board the library reports and can open, with its number and type
    // (asked on a handle of its own).
    static std::vector<CConfigureDlg::BoardInfo> ListBoards();

private:
    CCardovellineApp& m_App;
    QWidget& m_Window;
    CModalSteps& m_Modal;
};
