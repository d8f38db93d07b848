/*
 * Keeps the progress of an index build for a display to read. Build code reaches the current
 * target through a global pointer, so it needs no reference to it; with no target set, reports are
 * dropped and the build is never told to cancel. Report returns false once a cancel has been asked
 * for.
 */
#include "engines/media_info/index_progress.h"

#include "platform/sys/str_format.h"

#include <algorithm>

namespace
{
std::atomic<CIndexProgress*> g_pTarget{nullptr};
}

void CIndexProgress::BeginBuild()
{
    // The cancel flag is atomic and is reset outside the lock; only the two texts share the mutex
    // with Read.
    m_bCancel = false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_strProgress = "0%";
    m_strStatus.clear();
}

bool CIndexProgress::Report(double fraction, const std::string& status)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_strProgress = StrFormat("%d%%", static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0));
        m_strStatus = status;
    }
    return !m_bCancel;
}

void CIndexProgress::SetFileCounters(int32_t nFile, int32_t nFileCount)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_nFile = nFile;
    m_nFileCount = nFileCount;
}

CIndexProgress::Snapshot CIndexProgress::Read() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return {m_strProgress, m_strStatus, m_nFile, m_nFileCount, m_bCancel.load()};
}

void SetIndexProgressTarget(CIndexProgress* pTarget) { g_pTarget = pTarget; }

// Clears the target only while it is still this one, so an owner leaving never unsets a target
// registered after it.
void ClearIndexProgressTarget(CIndexProgress* pTarget) { g_pTarget.compare_exchange_strong(pTarget, nullptr); }

void IndexBuildStarting()
{
    if (CIndexProgress* pTarget = g_pTarget)
        pTarget->BeginBuild();
}

bool IndexProgressCallback(double fraction, const std::string& status)
{
    CIndexProgress* pTarget = g_pTarget;
    return pTarget ? pTarget->Report(fraction, status) : true;
}
