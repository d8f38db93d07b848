// A plain top-level window that shows video on the play-out PC's screen. The
// window itself is plain C++: it keeps its place, visibility and owner entry,
// and paints into a painting surface (platform/media) that the operator
// interface shows. It paints black wherever no video is drawn.
#pragma once

#include "platform/media/paint_surface.h"

#include <string>
#include <vector>

class CDirectXGraph;

class CVideoWindow
{
public:
    CVideoWindow();
    ~CVideoWindow();
    CVideoWindow(const CVideoWindow&) = delete;
    CVideoWindow& operator=(const CVideoWindow&) = delete;

    // Creates the window on `rect` (screen coordinates) with a parent (an
    // opaque handle of the operator interface, may be none); hidden until shown.
    bool Create(const std::string& className, const std::string& title, const media::Rect& rect, void* parent,
                int id = 0);
    void DestroyWindow();
    bool IsCreated() const { return static_cast<bool>(m_pSurface); }
    void ShowWindow(bool show);
    bool IsWindowVisible() const { return m_bVisible; }
    void SetParent(void* parent) { m_pParent = parent; }
    void* Parent() const { return m_pParent; }
    const std::string& Title() const { return m_strTitle; }
    const media::Rect& WindowRect() const { return m_rcWindow; }
    // (0, 0) to the window's width and height.
    media::Rect GetClientRect() const;

    // Paints: black around the video rectangle and the owner's current frame
    // when its engine has a windowless renderer, else all black.
    void OnPaint();
    // What the operator interface shows (none before Create).
    const media::Ref<media::PaintSurface>& Surface() const { return m_pSurface; }

    // The windows that exist, in creation order (for the operator interface).
    static std::vector<CVideoWindow*> Windows();

    // The engine that draws here: the owner queue entry's engine (the window
    // needs nothing else of the entry).
    CDirectXGraph* m_pOwnerEngine = nullptr;
    media::Rect m_rcVideo;                // the part of the window reserved for video

private:
    std::string m_strTitle;
    media::Rect m_rcWindow;
    void* m_pParent = nullptr;
    bool m_bVisible = false;
    media::Ref<media::PaintSurface> m_pSurface;
};
