/*
 * Drives both main windows from one QBasicTimer. Start places the frame, sets the caption and
 * starts the timer. Each tick runs the application's OnTimer and then the subclass's
 * RefreshFromApp, and EndProgram stops the timer before it ends the modal run. Buttons,
 * accelerator keys and Setup menu items all go through Command, which looks the id up in the
 * handler map. UpdateCommandAvailability disables every button and menu item whose id has no
 * entry, and it runs again whenever handlers, buttons or menu items are added. Neither closing nor
 * Escape ends the window by itself.
 */
#include "ui/windows/main_window_base.h"

#include "core/cardovelline_app.h"
#include "ui/controls/program_icon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTimerEvent>

namespace
{
// The accelerator table: only these keys with exactly these modifiers act.
struct Accelerator
{
    int nKey;
    Qt::KeyboardModifiers modifiers;
    int nCommand;
};
// A key press takes the first row whose key and modifiers both match exactly, so Shift+F1 or
// Ctrl+F4 run nothing and fall through to the dialog's own handling.
const Accelerator kAccelerators[] = {
    {Qt::Key_F1, Qt::NoModifier, CMainWindowBase::ID_PLAY_FILE},
    {Qt::Key_F3, Qt::ShiftModifier, CMainWindowBase::ID_PLAY_FROM},
    {Qt::Key_F4, Qt::NoModifier, CMainWindowBase::ID_STOP_VIDEO},
    {Qt::Key_Escape, Qt::NoModifier, CMainWindowBase::ID_ESCAPE}, // no handler: Escape never closes the window
};
} // namespace

CMainWindowBase::CMainWindowBase(CCardovellineApp& app, bool minimiseBox, QWidget* parent)
    : QDialog(parent), m_App(app), m_Controls(this), m_pPlacement(new CFramePlacement(*this))
{
    UseProgramIcon();
    setWindowIcon(ProgramIcon());
    // A normal top-level window (a window manager gives a dialog-type window
    // its own set of boxes): title, system menu and close box, the minimise
    // box only when asked; no maximise box, and the subclass fixes the size.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    if (minimiseBox)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    // The window runs modally for the whole program, yet blocks only its own
    // dialogs' parents: the volume window, which has no parent, stays usable.
    setWindowModality(Qt::WindowModal);
}

// Replaces the whole map, so any id left out of the new one has its button and menu item disabled
// at once.
void CMainWindowBase::SetCommandHandlers(CommandHandlers handlers)
{
    m_Handlers = std::move(handlers);
    UpdateCommandAvailability();
}

void CMainWindowBase::SetComposeHandler(ComposeHandler handler)
{
    m_fnCompose = std::move(handler);
    ComposeHandlerChanged();
}

// An entry holding an empty function counts as no handler here, but UpdateCommandAvailability
// checks only for the key, so it leaves that entry's control enabled.
bool CMainWindowBase::Command(int id)
{
    auto it = m_Handlers.find(id);
    if (it == m_Handlers.end() || !it->second)
        return false;
    it->second();
    return true;
}

void CMainWindowBase::UpdateCommandAvailability()
{
    // Only these five button ids and the stored menu actions are touched. SetEnabled does nothing
    // for an id with no widget, so a window with a shorter button row needs no check.
    for (int id : {ID_PLAY_FILE, ID_PLAY_FROM, ID_STOP_VIDEO, ID_COPY_FILE, ID_RECORD})
        m_Controls.SetEnabled(id, m_Handlers.count(id) != 0);
    for (auto& [id, action] : m_MenuActions)
        action->setEnabled(m_Handlers.count(id) != 0);
}

QLayout* CMainWindowBase::AddButtonRow(std::initializer_list<int> ids)
{
    struct Button
    {
        int id;
        const char* text;
        QColor colour;
    };
    static const Button kButtons[] = {
        {ID_PLAY_FILE, "F1 Play", QColor(0, 255, 0)},
        {ID_PLAY_FROM, "Shift-F3\nPlay From", QColor(127, 255, 127)},
        {ID_STOP_VIDEO, "F4 Stop", QColor(255, 0, 0)},
        {ID_COPY_FILE, "Import", QColor(127, 127, 255)},
        {ID_RECORD, "F5 Record", QColor(255, 127, 127)},
    };
    auto* row = new QHBoxLayout;
    // Buttons come in the order of ids, not of the table, and an id missing from the table adds
    // nothing.
    for (int id : ids)
        for (const Button& b : kButtons)
            if (b.id == id)
                row->addWidget(m_Controls.AddShadedButton(id, b.text, b.colour, [this, id] { Command(id); }));
    // Play is the dialog's default button, so Enter presses it when no other handler claims the
    // key.
    if (auto* play = qobject_cast<QPushButton*>(m_Controls.Widget(ID_PLAY_FILE)))
        play->setDefault(true);
    // Recording is refused by both engines: nothing shows its button.
    m_Controls.SetVisible(ID_RECORD, false);
    // New buttons start enabled, so availability has to be applied again for them.
    UpdateCommandAvailability();
    return row;
}

void CMainWindowBase::AddSetupMenu(bool compact)
{
    m_pMenuBar = new QMenuBar(this);
    // The compact menu title has no & mnemonic, and its display item drops the trailing dots.
    QMenu* setup = m_pMenuBar->addMenu(compact ? "Setup" : "&Setup");
    const std::pair<int, const char*> items[] = {
        {ID_STRADIS_BOARD, "Select &Stradis Board..."},
        {ID_VOLUME_WINDOW, "Display &Volume Window..."},
        {ID_CONFIGURE, "&Configure..."},
        {ID_RESET, "&Reset"},
        {ID_STRADIS_DISPLAY, compact ? "Stradis &Display Settings" : "Stradis &Display Settings..."},
        {ID_STRADIS_STANDARD, "Stradis V&ideo Standard..."},
        {ID_STRADIS_TIMING, "Stradis Horz Sync And Chroma Timing..."},
        {ID_ABOUT, "About..."},
    };
    for (const auto& [id, text] : items)
    {
        QAction* action = setup->addAction(text);
        // The init-capture id = id copies the key into the lambda, because a structured binding
        // can't be captured directly in C++17.
        connect(action, &QAction::triggered, this, [this, id = id] { Command(id); });
        // Kept so that UpdateCommandAvailability can enable or disable the item by its id later.
        m_MenuActions[id] = action;
    }
    UpdateCommandAvailability();
}

void CMainWindowBase::Start()
{
    // The flag is false only while Place runs and true once it has finished.
    m_App.m_bMainWindowPositioned = false;
    m_pPlacement->Place(QPoint(m_App.m_nAppLeft, m_App.m_nAppTop));
    m_App.m_bMainWindowPositioned = true;
    setWindowTitle(QString::fromStdString(m_App.m_strTitleBarText));
    // Started last, so the first tick finds the window placed and titled; after that, ticks come
    // every kTimerPeriodMs.
    m_Timer.start(CCardovellineApp::kTimerPeriodMs, Qt::PreciseTimer, this);
}

void CMainWindowBase::EndProgram()
{
    // Stopped first so that no tick can run after the modal run has ended.
    m_Timer.stop();
    done(0);
}

void CMainWindowBase::Tick()
{
    // Guards against re-entry: if the tick's work spins a nested event loop, timer events
    // delivered meanwhile are dropped instead of starting a second tick.
    if (m_bInTimer)
        return;
    m_bInTimer = true;
    m_App.OnTimer();
    // After the first application tick, the whole window is repainted once.
    if (!m_bFirstTickDone)
    {
        update();
        m_bFirstTickDone = true;
    }
    RefreshFromApp();
    m_bInTimer = false;
}

void CMainWindowBase::timerEvent(QTimerEvent* event)
{
    // Timers other than the tick timer keep the dialog's own handling.
    if (event->timerId() == m_Timer.timerId())
        Tick();
    else
        QDialog::timerEvent(event);
}

void CMainWindowBase::keyPressEvent(QKeyEvent* event)
{
    // Keypad keys carry the keypad flag, so it is removed before the exact comparison.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    for (const Accelerator& a : kAccelerators)
        if (event->key() == a.nKey && modifiers == a.modifiers)
        {
            Command(a.nCommand);
            return;
        }
    // Escape with other modifiers: nothing either (reject() never closes).
    QDialog::keyPressEvent(event);
}

void CMainWindowBase::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (!m_pPlacement->TakeMove())
        return;
    // The frame's top-left corner, title bar included, is saved, the same point that Place
    // positions the frame at.
    const QRect r = frameGeometry();
    m_App.SaveWindowPosition(r.left(), r.top());
}

void CMainWindowBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_pPlacement->Shown();
}

void CMainWindowBase::closeEvent(QCloseEvent* event)
{
    // Always ignored, so the window stays open unless the handler ends it, for example through
    // EndProgram. Without a handler, the close box does nothing.
    event->ignore();
    if (m_fnClose)
        m_fnClose();
}

// Empty: QDialog's Escape handling calls reject(), and this keeps that call from ending the modal
// run.
void CMainWindowBase::reject() {}
