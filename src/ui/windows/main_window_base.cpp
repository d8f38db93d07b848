#include "ui/windows/main_window_base.h"

#include "core/cardovelline_app.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTimerEvent>

CMainWindowBase::CMainWindowBase(CCardovellineApp& app, QWidget* parent)
    : QDialog(parent), m_App(app), m_Controls(this)
{
}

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
    for (int id : ids)
        for (const Button& b : kButtons)
            if (b.id == id)
                row->addWidget(m_Controls.AddShadedButton(id, b.text, b.colour, [this, id] { Command(id); }));
    if (auto* play = qobject_cast<QPushButton*>(m_Controls.Widget(ID_PLAY_FILE)))
        play->setDefault(true);
    // Recording is refused by both engines: nothing shows its button.
    m_Controls.SetVisible(ID_RECORD, false);
    UpdateCommandAvailability();
    return row;
}

void CMainWindowBase::AddSetupMenu(bool compact)
{
    m_pMenuBar = new QMenuBar(this);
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
        connect(action, &QAction::triggered, this, [this, id = id] { Command(id); });
        m_MenuActions[id] = action;
    }
    UpdateCommandAvailability();
}

void CMainWindowBase::Start()
{
    m_App.m_bMainWindowPositioned = false;
    move(m_App.m_nAppLeft, m_App.m_nAppTop);
    m_App.m_bMainWindowPositioned = true;
    setWindowTitle(QString::fromStdString(m_App.m_strTitleBarText));
    m_Timer.start(CCardovellineApp::kTimerPeriodMs, Qt::PreciseTimer, this);
}

void CMainWindowBase::EndProgram()
{
    m_Timer.stop();
    done(0);
}

void CMainWindowBase::Tick()
{
    if (m_bInTimer)
        return;
    m_bInTimer = true;
    m_App.OnTimer();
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
    if (event->timerId() == m_Timer.timerId())
        Tick();
    else
        QDialog::timerEvent(event);
}

void CMainWindowBase::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key())
    {
    case Qt::Key_F1:
        Command(ID_PLAY_FILE);
        return;
    case Qt::Key_F3:
        if (shift)
            Command(ID_PLAY_FROM);
        return;
    case Qt::Key_F4:
        Command(ID_STOP_VIDEO);
        return;
    case Qt::Key_Escape:
        Command(ID_ESCAPE); // no handler: Escape never closes the window
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CMainWindowBase::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    const QRect r = frameGeometry();
    m_App.SaveWindowPosition(r.left(), r.top());
}

void CMainWindowBase::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_fnClose)
        m_fnClose();
}

void CMainWindowBase::reject() {}
