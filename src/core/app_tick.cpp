// The 50 ms tick.
#include "core/cardovelline_app.h"

#include <chrono>
#include <thread>

#include "core/command_socket.h"
#include "core/expiry_sweep.h"
#include "queue/queue_entry.h"
#include "core/tick_play_status.h"
#include "common/time_helpers.h"
#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"


// Once per wall-clock second the milliseconds-since-midnight clock is anchored
// to the time taken by the previous tick; between seconds it follows the ticks.
void CCardovellineApp::RebaseClock()
{
    if (m_TickTime != m_LastRebaseTime)
    {
        m_LastRebaseTime = m_TickTime;
        m_n64DayBaseTicks = GetTicks64() - TimeOfDayMs(m_TickTime);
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

std::array<const CQueue*, 6> CCardovellineApp::SlotEntries() const
{
    return {m_pCopyQueueEntry, m_pBackgroundCopyQueueEntry, m_pBufferQueueEntry,
            m_pPlayQueueEntry, m_pRecordQueueEntry,         m_pLastFrameQueueEntry};
}

// A state change of the playing entry (the engines set the flag) goes out as R1.
void CCardovellineApp::SendPlayStateNotice()
{
    CQueue* entry = m_pPlayQueueEntry;
    if (!entry || !entry->m_bStateChanged)
        return;
    const char* text = "Unknown";
    if (entry->m_eQueueStatus == QST_PLAYING)
        text = "Playing.";
    else if (entry->m_eQueueStatus == QST_PAUSED || entry->m_eQueueStatus == QST_RECORD_PAUSED)
        text = "Paused.";
    SendStatusLine(entry, "R1", text, true);
    entry->m_bStateChanged = false;
}

// The first sender of the time-left line: one R3 per change of the whole
// seconds left, none for a jump of 2 s or more.
void CCardovellineApp::SendTimeLeftStatus()
{
    CQueue* entry = m_pPlayQueueEntry;
    if (!entry)
        return;
    TimeLeft left = ComputeTimeLeft(*entry, m_TickTime);
    if (TakeTimeLeftReport(left.n64LeftMs / 1000, GetTicks64(), m_n64LastTimeLeftTicks, m_n64LastTimeLeftSeconds))
        SendStatusLine(entry, "R3", TimeLeftStatusText(left.n64LeftMs, entry->m_n64CurrentFrame), true);
}

// The playing line (name and time left, empty when nothing plays), and the
// second sender: when the line changes during play, the R3 line goes out too.
void CCardovellineApp::UpdateCaption()
{
    std::string text;
    CQueue* entry = m_pPlayQueueEntry;
    TimeLeft left{0, 0};
    if (entry)
    {
        m_strStatusText.clear();
        left = ComputeTimeLeft(*entry, m_TickTime);
        if (left.n64LeftMs < -100)
            WriteTechLog(StrFormat("Playing time is negative. Time In MS: %" PRId64 " Length: %" PRId64
                                   " CurrentTime: %" PRId64,
                                   left.n64LeftMs, left.n64Bound100ns, entry->m_n64CurrentTimeIn100NanoSeconds));
        text = CaptionText(entry->m_strFilename, left.n64LeftMs);
    }
    if (text == m_strCaption)
        return;
    m_strCaption = text;
    if (entry)
        SendStatusLine(entry, "R3", TimeLeftStatusText(left.n64LeftMs, entry->m_n64CurrentFrame), true);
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
    const int64_t n64Start = GetTicks64();
    const int64_t n64ShortMark = n64Start + 15;
    const int64_t n64LongMark = n64Start + 30;
    // However many lines wait, one tick runs only so many of them, so no
    // client can hold the tick (and the watchdog, the passes, the signals).
    const int64_t n64CommandDeadline = n64Start + kCommandTimePerTickMs;
    int nLineBudget = kMaxLinesPerTick;

    for (;;)
    {
        // The command lines received so far, in order, within the budget.
        RunCommandLines(n64CommandDeadline, nLineBudget);

        SweepExpiredEntries(m_QueueArray, m_TickTime, [this](const CQueue* e) { return CanDeleteEntry(e); });
        // Copy lanes: the background lane only while the tick is young.
        ProcessCopyQueue(&m_pCopyQueueEntry, false);
        if (GetTicks64() < n64ShortMark)
            ProcessCopyQueue(&m_pBackgroundCopyQueueEntry, true);

        // While a copy runs, keep taking new lines and polling the lanes for
        // up to 30 ms (foreground) or 15 ms (background) of the tick.
        const bool bPollAgain = (m_pCopyQueueEntry && GetTicks64() < n64LongMark) ||
                                (m_pBackgroundCopyQueueEntry && GetTicks64() < n64ShortMark);
        if (!bPollAgain)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ReapChildren();
    if (m_pSocket)
    {
        m_pSocket->FlushPending();
        m_pSocket->RetryListenWhenDue();
    }

    CloseDroppedBoardFiles();
    ProcessBufferQueue();
    ProcessPlayQueue();
    ProcessRecordQueue();
    SendPlayStateNotice();
    SendTimeLeftStatus();
    UpdateCaption();
    m_bInOnTimer = false;
}
