// What the full and the compact main window share: the 50 ms timer that runs
// the application's tick and then refreshes the window, the keys (F1 play,
// Shift+F3 play from, F4 stop, each without other modifiers; Escape does
// nothing), the Setup menu, the saved position, the program icon, the title
// bar and the close command. Buttons, keys and menu items call the
// handler registered for their command id; an id without a handler is
// disabled.
#pragma once

#include "ui/windows/frame_placement.h"
#include "ui/windows/main_window_controls.h"

#include <QBasicTimer>
#include <QDialog>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

class CCardovellineApp;
class QLayout;
class QMenuBar;

class CMainWindowBase : public QDialog
{
    Q_OBJECT
public:
    // Command ids of the buttons, keys and menu items.
    enum
    {
        ID_CONFIGURE = 1024,
        ID_PLAY_FILE = 1035,
        ID_PLAY_FROM = 1044,
        ID_RECORD = 1045,
        ID_STOP_VIDEO = 1049,
        ID_COPY_FILE = 1069,
        ID_RESET = 1070,
        ID_ESCAPE = 32784,
        ID_STRADIS_BOARD = 32786,
        ID_VOLUME_WINDOW = 32787,
        ID_STRADIS_DISPLAY = 32793,
        ID_STRADIS_STANDARD = 32794,
        ID_STRADIS_TIMING = 32796,
        ID_ABOUT = 32797,
    };
    using CommandHandlers = std::map<int, std::function<void()>>;

    // A fixed frame without a maximise box; the minimise box when asked.
    CMainWindowBase(CCardovellineApp& app, bool minimiseBox, QWidget* parent);

    void SetCommandHandlers(CommandHandlers handlers);
    // The close command (close box, Alt+F4): the exit confirmation decides.
    void SetCloseHandler(std::function<void()> handler) { m_fnClose = std::move(handler); }
    // Composes a command line for the command-entry rows (the Format Command
    // dialog); nothing when cancelled.
    using ComposeHandler = std::function<std::optional<std::string>()>;
    void SetComposeHandler(ComposeHandler handler);
    // After the Configure dialog: the window re-applies what depends on the
    // settings it may have changed.
    virtual void OnConfigured() {}
    // Runs the command's handler; false when there is none.
    bool Command(int id);

    // Positions the window (its frame at AppLeft, AppTop), sets its caption
    // and starts the 50 ms timer.
    void Start();
    // Stops the timer and ends the modal run with code 0.
    void EndProgram();
    // One timer tick: the application's tick, then the window's refresh.
    // Does nothing while a tick runs.
    void Tick();

    CMainWindowControls& Controls() { return m_Controls; }

protected:
    // The compose handler changed (the full window enables its buttons).
    virtual void ComposeHandlerChanged() {}
    // Refreshes the window from the application's texts after its tick.
    virtual void RefreshFromApp() = 0;
    void AddSetupMenu(bool compact);
    // The row of shaded buttons in the given order (Play, Play From, Stop, Import, Record).
    QLayout* AddButtonRow(std::initializer_list<int> ids);

    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Saves the frame's new place, unless the move was the placing's
    // (CFramePlacement): the place read stays as it was.
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    CCardovellineApp& m_App;
    CMainWindowControls m_Controls;
    QMenuBar* m_pMenuBar = nullptr;
    bool m_bInTimer = false;
    bool m_bFirstTickDone = false;
    ComposeHandler m_fnCompose;

private:
    void UpdateCommandAvailability();

    QBasicTimer m_Timer;
    CFramePlacement* m_pPlacement;
    CommandHandlers m_Handlers;
    std::map<int, QAction*> m_MenuActions;
    std::function<void()> m_fnClose;
};
