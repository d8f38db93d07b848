/*
 * Mirrors each video window that CVideoWindow::Windows() lists as a frameless top-level widget.
 * CVideoWindowViews::Refresh runs from a timer or by hand. It matches its map of views to that
 * list and copies each window's surface, rectangle, title (at creation only) and visibility. It
 * then asks each view to repaint only when its surface's drawn-frame count has moved. Painting
 * scales the surface's image to the widget, or fills it black when there is no surface.
 */
#include "ui/windows/video_window_views.h"

#include "engines/media_graph/video_window.h"
#include "platform/media/paint_surface_qt.h"

#include <QPainter>

#include <algorithm>

CVideoWindowView::CVideoWindowView(media::Ref<media::PaintSurface> surface)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_pSurface(std::move(surface))
{
    // The paint event always covers the whole rectangle with the image or with black, so Qt need
    // not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CVideoWindowView::RefreshIfChanged()
{
    // m_nFramesSeen starts at -1, so the first look always repaints, even for a missing surface,
    // which counts as 0.
    const int64_t drawn = m_pSurface ? m_pSurface->FramesDrawn() : 0;
    if (drawn != m_nFramesSeen)
    {
        m_nFramesSeen = drawn;
        update();
    }
}

void CVideoWindowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_pSurface)
        painter.drawImage(rect(), media::SurfaceImage(*m_pSurface));
    else
        painter.fillRect(rect(), Qt::black);
}

CVideoWindowViews::CVideoWindowViews(int periodMs, QObject* parent) : QObject(parent)
{
    // A zero or negative period leaves the timer stopped.
    if (periodMs > 0)
    {
        connect(&m_Timer, &QTimer::timeout, this, [this] { Refresh(); });
        m_Timer.start(periodMs);
    }
}

CVideoWindowViews::~CVideoWindowViews()
{
    // Views are created without a parent, so they are deleted here.
    for (auto& [window, view] : m_Views)
        delete view;
}

void CVideoWindowViews::Refresh()
{
    const std::vector<CVideoWindow*> windows = CVideoWindow::Windows();
    // Views of windows no longer listed are deleted first, before the pass that creates and
    // updates the rest.
    for (auto it = m_Views.begin(); it != m_Views.end();)
    {
        if (std::find(windows.begin(), windows.end(), it->first) == windows.end())
        {
            delete it->second;
            it = m_Views.erase(it);
        }
        else
        {
            ++it;
        }
    }
    for (CVideoWindow* window : windows)
    {
        // operator[] inserts a null entry for a new window, which the next step fills with a new
        // view.
        CVideoWindowView*& view = m_Views[window];
        if (!view)
        {
            view = new CVideoWindowView(window->Surface());
            view->setWindowTitle(QString::fromStdString(window->Title()));
        }
        view->SetSurface(window->Surface());
        const media::Rect& r = window->WindowRect();
        // Geometry and visibility are changed only when they differ, which avoids needless moves
        // and show events every period.
        if (view->geometry() != QRect(r.left, r.top, r.Width(), r.Height()))
            view->setGeometry(r.left, r.top, r.Width(), r.Height());
        if (window->IsWindowVisible() != view->isVisible())
            view->setVisible(window->IsWindowVisible());
        view->RefreshIfChanged();
    }
}

CVideoWindowView* CVideoWindowViews::ViewFor(const CVideoWindow* window) const
{
    auto it = m_Views.find(window);
    return it == m_Views.end() ? nullptr : it->second;
}
