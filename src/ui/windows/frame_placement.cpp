#include "ui/windows/frame_placement.h"

#include <QTimer>
#include <QWidget>

CFramePlacement::CFramePlacement(QWidget& window) : QObject(&window), m_Window(window) {}

void CFramePlacement::Place(const QPoint& at)
{
    m_ptPlace = at;
    m_bPlacing = true;
    // Made before it moves (winId makes it), the window asks for its client
    // area's place: every window manager keeps that, and once the frame is
    // known the correction below is exact.
    m_Window.winId();
    m_Window.move(at);
}

void CFramePlacement::Shown()
{
    if (m_bPlacing)
        QTimer::singleShot(kPlacementMs, this, &CFramePlacement::EndPlacement);
}

bool CFramePlacement::TakeMove()
{
    if (!m_bPlacing || m_Window.frameGeometry().topLeft() == m_ptPlace)
        return true;
    m_bPlacing = false;
    if (m_Window.geometry().topLeft() != m_ptPlace)
        return true; // put elsewhere: the window's own move
    // The client area was put at the place: the frame's size is known now,
    // so the frame goes where it was asked to be.
    m_Window.move(m_ptPlace);
    return false;
}

void CFramePlacement::EndPlacement()
{
    if (!m_bPlacing)
        return;
    m_bPlacing = false;
    // A frame added around a client area that stayed in place sends no move.
    const QRect frame = m_Window.frameGeometry();
    if (frame.topLeft() != m_ptPlace && frame != m_Window.geometry())
        m_Window.move(m_ptPlace);
}
