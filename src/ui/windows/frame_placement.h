// Puts a top-level window's frame at its saved place and keeps the placing
// itself out of the saved place.
//
// A window manager, and the offscreen platform the server runs on without a
// display, may put the client area where the frame was asked to be, before
// the frame's size is known: the frame then lands up and left of the place by
// the frame's size. Saved as it is, the place would creep by that size on
// every start. Such a move is mended here and not reported; any other move
// (the user's, the window manager's own choice of place) is the window's to
// save.
#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

class CFramePlacement : public QObject
{
public:
    explicit CFramePlacement(QWidget& window);

    // Makes the window, so that its move asks for a place at once, and moves
    // its frame to the point. The placing time starts when it is shown.
    void Place(const QPoint& at);
    // From the window's showEvent.
    void Shown();
    // From the window's moveEvent, after the default handling: whether the
    // window is to save its new place. A move of the placing (the client area
    // at the place) is mended here: false. A move elsewhere ends the placing;
    // a frame at the place leaves it going: both true.
    bool TakeMove();

    // How long after showing the window a frame left out of place without a
    // move is put in place once.
    static constexpr int kPlacementMs = 1000;

private:
    void EndPlacement();

    QWidget& m_Window;
    QPoint m_ptPlace;
    bool m_bPlacing = false;
};
