/*
 * Keeps each created CVideoWindow in a process-wide registry and paints each window's surface.
 * Create allocates the surface, registers the window and paints it once. DestroyWindow, which the
 * destructor also runs, drops the surface and unregisters the window, so IsCreated and registry
 * membership agree.
 */
#include "engines/media_graph/video_window.h"

#include "engines/media_graph/directx_graph.h"

#include <algorithm>

namespace
{
std::vector<CVideoWindow*>& Registry()
{
    static std::vector<CVideoWindow*> windows;
    return windows;
}
} // namespace

CVideoWindow::CVideoWindow() = default;

CVideoWindow::~CVideoWindow() { DestroyWindow(); }

bool CVideoWindow::Create(const std::string& className, const std::string& title, const media::Rect& rect,
                          void* parent, int)
{
    // Fails for a second Create on a live window or for an empty class name; the id argument is
    // ignored.
    if (IsCreated() || className.empty())
        return false;
    m_strTitle = title;
    m_rcWindow = rect;
    m_pParent = parent;
    m_bVisible = false;
    m_pSurface = media::MakeRef<media::PaintSurface>(rect.Width(), rect.Height());
    Registry().push_back(this);
    OnPaint();
    return true;
}

void CVideoWindow::DestroyWindow()
{
    if (!IsCreated())
        return;
    m_pSurface.Reset();
    m_bVisible = false;
    auto& windows = Registry();
    // Erase-remove drops every entry equal to this, so the registry never keeps a destroyed
    // window.
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void CVideoWindow::ShowWindow(bool show)
{
    if (IsCreated())
        m_bVisible = show;
}

media::Rect CVideoWindow::GetClientRect() const
{
    if (!m_pSurface)
        return {};
    return {0, 0, m_pSurface->Width(), m_pSurface->Height()};
}

void CVideoWindow::OnPaint()
{
    if (!m_pSurface)
        return;
    const media::Rect client = GetClientRect();
    media::VideoRendererFilter* pWindowless = nullptr;
    if (m_pOwnerEngine)
        pWindowless = m_pOwnerEngine->WindowlessControl();
    if (pWindowless)
    {
        // m_rcVideo is left unpainted so that the renderer's frame shows there; the rest of the
        // client area turns black.
        m_pSurface->FillExcept(client, m_rcVideo, 0x000000);
        pWindowless->RepaintVideo(*m_pSurface);
    }
    else
    {
        // An empty exclusion rectangle blacks out the whole client area.
        m_pSurface->FillExcept(client, {}, 0x000000);
    }
}

// Returns a copy of the registry, not a reference to it.
std::vector<CVideoWindow*> CVideoWindow::Windows() { return Registry(); }
