// The 50 ms tick.
#include "core/cardovelline_app.h"

#include "core/command_socket.h"
#include "core/expiry_sweep.h"
#include "core/queue_entry.h"
#include "core/tick_play_status.h"
#include "core/time_helpers.h"
#include "platform/sys/clock.h"


// Once per wall-clock second the milliseconds-since-midnight clock is anchored
// to the time taken by the previous tick; between seconds it follows the ticks.
void CCardovellineApp::RebaseClock()
{
    if (m_TickTime != m_LastRebaseTime)
    {
        m_LastRebaseTime = m_TickTime;
        sys::LocalTime lt = sys::ToLocalTime(m_TickTime);
        m_n64DayBaseTicks =
            GetTicks64() - (lt.nHour * INT64_C(3600000) + lt.nMinute * INT64_C(60000) + lt.nSecond * INT64_C(1000));
    }
    m_n64MsSinceMidnight = GetTicks64() - m_n64DayBaseTicks;
}

void CCardovellineApp::KickWatchdog()
{
    if (!m_bWatchdogBound)
        return;
    ++m_nWatchdogTickCounter;
    if (m_nWatchdogTickCounter >= m_nWatchdogKickIntervalTicks)
    {
        if (m_bWatchdogTimerOpen)
            m_Watchdog.WatchdogSetTimer(m_nWatchdogHandle, m_nTimeoutInSeconds);
        m_nWatchdogTickCounter = 0;
    }
}

std::vector<const CQueue*> CCardovellineApp::SlotEntries() const
{
    return {m_pCopyQueueEntry, m_pBackgroundCopyQueueEntry, m_pBufferQueueEntry,
            m_pPlayQueueEntry, m_pRecordQueueEntry,         m_pLastFrameQueueEntry};
}

// The playing line: the playing entry's name and time left, empty when nothing plays.
void CCardovellineApp::UpdateCaption()
{
    std::string text;
    if (m_pPlayQueueEntry)
    {
        m_strStatusText.clear();
        TimeLeft left = ComputeTimeLeft(*m_pPlayQueueEntry, m_TickTime);
        text = CaptionText(m_pPlayQueueEntry->m_strFilename, left.n64LeftMs);
    }
    if (text != m_strCaption)
        m_strCaption = text;
}

void CCardovellineApp::OnTimer()
{
    if (m_bInOnTimer)
        return;
    m_bInOnTimer = true;

    if (!m_bSocketCreated)
        CreateCommandSocket();
    RebaseClock();
    KickWatchdog();
    m_TickTime = sys::Clock().Now();

    // Every command line received so far, in order.
    std::string line;
    while (TakeCommandLine(line))
        RunCommandLine(line);
    ReapChildren();

    SweepExpiredEntries(m_QueueArray, SlotEntries(), m_TickTime);

    UpdateCaption();
    m_bInOnTimer = false;
}
