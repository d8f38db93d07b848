// Puts the play-out video windows on screen: one top-level widget for each
// visible video window (CVideoWindow), on its rectangle, showing its painting
// surface. A timer keeps the widgets in step with the windows and repaints
// them when new frames were drawn; the frames themselves reach the surface on
// the streaming thread, so nothing here waits for the media pipeline.
#pragma once

#include "platform/media/paint_surface.h"

#include <QTimer>
#include <QWidget>

#include <map>

class CVideoWindow;

class CVideoWindowView : public QWidget
{
public:
    explicit CVideoWindowView(media::Ref<media::PaintSurface> surface);
    void SetSurface(media::Ref<media::PaintSurface> surface) { m_pSurface = std::move(surface); }
    // Repaints when frames were drawn since the last look.
    void RefreshIfChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    media::Ref<media::PaintSurface> m_pSurface;
    int64_t m_nFramesSeen = -1;
};

class CVideoWindowViews : public QObject
{
public:
    // Refreshes every `periodMs` milliseconds (0: only when Refresh is called).
    explicit CVideoWindowViews(int periodMs = 40, QObject* parent = nullptr);
    ~CVideoWindowViews() override;
    // Makes, moves, shows, hides and drops views to match the windows.
    void Refresh();
    // The view of a window, or none.
    CVideoWindowView* ViewFor(const CVideoWindow* window) const;

private:
    QTimer m_Timer;
    std::map<const CVideoWindow*, CVideoWindowView*> m_Views;
};
