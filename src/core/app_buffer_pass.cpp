// The buffer pass: chooses the next copied entry to buffer, puts it into the
// buffer slot and drives its engine's Buffer tick after tick until it is cued.
#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "core/request_filename.h"
#include "core/status_date_time.h"
#include "common/time_helpers.h"
#include "files/ftp_file2.h"
#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"
#include "engines/graph.h"

#include <cinttypes>
#include <exception>

namespace
{
// The statuses the play pass drives an entry in its slot through.
bool PlayPassWorksOn(eQueueStatus status)
{
    return status == QST_BUFFERED || status == QST_PLAYING || status == QST_PAUSED || status == QST_PLAYED;
}

// Whether `e` beats the current pick.
bool Beats(const CQueue* e, const CQueue* pick)
{
    if (e->m_NotBefore != pick->m_NotBefore)
        return e->m_NotBefore < pick->m_NotBefore;
    if (e->m_eQueueLevelDesired == QL_PLAY && pick->m_eQueueLevelDesired == QL_BUFFER)
        return true;
    return e->m_nSequence < pick->m_nSequence;
}
} // namespace

std::string CCardovellineApp::PlayFileFor(const CQueue& entry) const
{
    if (!m_bUseLocalCache || IsDrivePath(entry.m_strPath))
        return entry.m_strPath + entry.m_strFilename;
    return m_strLocalFileCachePath + entry.m_strFilename;
}

void CCardovellineApp::ChooseBufferEntry()
{
    CQueue* pick = nullptr;
    bool playOnly = false;
    for (CQueue* e : m_QueueArray)
    {
        if (!playOnly && e->m_eQueueLevelDesired == QL_PLAY && e->m_eQueueStatus < QST_PLAYING)
        {
            playOnly = true;
            pick = nullptr;
        }
        if ((playOnly && e->m_eQueueLevelDesired != QL_PLAY) || e->m_eQueueStatus == QST_PLAYING ||
            e->m_eQueueStatus >= QST_DONE || e->m_eQueueLevelDesired < QL_BUFFER || e->m_eQueueStatus < QST_COPIED ||
            e->m_NotBefore > m_TickTime + 10 || SameFilename(e, m_pCopyQueueEntry) ||
            SameFilename(e, m_pBackgroundCopyQueueEntry))
            continue;
        if (!pick || Beats(e, pick))
            pick = e;
    }
    if (pick && pick->m_eQueueStatus <= QST_PLAYING)
    {
        const bool waitForPlay = m_pPlayQueueEntry && (m_pPlayQueueEntry->m_n64PlayToMS != 0 || pick->m_n64PlayFromMS != 0);
        if (!waitForPlay)
        {
            if (m_pBufferQueueEntry && m_pBufferQueueEntry->m_eQueueLevelDesired != QL_PLAY &&
                pick->m_eQueueLevelDesired == QL_PLAY)
            {
                SendStatusLine(m_pBufferQueueEntry, "R1", "Aborting bufferring to allow something else to play instead.",
                               true);
                m_pBufferQueueEntry->m_eQueueStatus = QST_COPIED;
                CleanupPlay(&m_pBufferQueueEntry, "bufferring");
            }
            if (!m_pBufferQueueEntry)
            {
                m_pBufferQueueEntry = pick;
                WriteTechLog(StrFormat("Starting Buffering %s", pick->m_strFilename.c_str()));
            }
        }
    }
    if (SameFilename(m_pBufferQueueEntry, m_pPlayQueueEntry))
    {
        WriteTechLog(StrFormat("Buffer skipping a file because it is the same filename as one that is already playing. "
                               "Filename = %s",
                               m_pBufferQueueEntry->m_strFilename.c_str()));
        m_pBufferQueueEntry = nullptr;
    }
}

void CCardovellineApp::CompleteBuffering(CQueue* e)
{
    const char* name = e->m_strFilename.c_str();
    WriteTechLog(StrFormat("Sending completion status for Buffering %s", name));
    SendStatusLine(e, e->m_eQueueLevelDesired == QL_BUFFER ? "R2" : "R1",
                   StrFormat("Successfully completed buffering %s", name), true);
    WriteTechLog(StrFormat("Done sending completion status for Buffering %s", name));
    m_strLastBufferedFile = e->m_strFilename;
    m_strLastBufferedTime = StatusDateTimeText(m_TickTime);
    WriteTechLog(StrFormat("Done Buffering %s", name));
    // An entry queued back to back behind the clip on air is already playing as far as its engine goes.
    if (e->m_eQueueStatus != QST_PLAYING)
    {
        e->m_eQueueStatus = QST_BUFFERED;
        WriteTechLog("CCardovellineApp::ProcessBufferQueue 3: pQueueEntry->m_eQueueStatus = QST_BUFFERED");
    }
    e->m_n64BufferTicks = GetTicks64();
}

void CCardovellineApp::BufferEngineStep()
{
    CQueue* e = m_pBufferQueueEntry;
    std::string message;
    switch (e->m_eQueueStatus)
    {
    case QST_COPIED:
        e->m_eQueueStatus = QST_BUFFER_INIT;
        e->m_nEngineStep = 0;
        e->m_PlayFolder.Reset(); // a new buffering run holds the folder anew
        WriteTechLog("CCardovellineApp::ProcessBufferQueue 1: pQueueEntry->m_eQueueStatus = QST_BUFFER_INIT");
        e->m_OperationStart = sys::Clock().Now();
        e->m_n64BufferStartTicks = e->m_n64BufferTicks = GetTicks64();
        SendStatusLine(e, "R1", StrFormat("Started buffering %s", e->m_strFilename.c_str()), true);
        e->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
        [[fallthrough]];
    case QST_BUFFER_INIT_RETRY:
    {
        e->m_n64BufferTicks = GetTicks64();
        const std::string playFile = PlayFileFor(*e);
        CFTPFile2 probe;
        // The engine opens the file inside its folder as held from here on.
        const std::string engineFile =
            IsClientFileAllowed(playFile) ? NameInHeldFolder(playFile, &e->m_PlayFolder) : std::string();
        if (engineFile.empty() || !probe.FileExists(engineFile, 100))
        {
            // The reply says "missing" either way; the technical log tells a
            // file too short to play (an empty one) from an absent one.
            std::string strFound;
            const int nLevel = engineFile.empty() ? -1 : probe.FindFirst(engineFile, &strFound, nullptr);
            if (nLevel >= 0 && !strFound.empty())
            {
                const int64_t n64Length = probe.GetFoundLength(nLevel);
                WriteTechLog(n64Length == 0 ? StrFormat("Buffer file %s is empty.", playFile.c_str())
                                            : StrFormat("Buffer file %s has only %" PRId64 " bytes.",
                                                        playFile.c_str(), n64Length));
            }
            probe.FindClose(nLevel);
            const sys::LocalTime lt = sys::ToLocalTime(e->m_OperationStart);
            SendStatusLine(e, "R0",
                           StrFormat("%02d:%02d:%02d Buffer file %s missing. Aborting.", lt.nHour, lt.nMinute,
                                     lt.nSecond, playFile.c_str()),
                           true);
            e->m_eQueueStatus = QST_ERROR;
            WriteTechLog("CCardovellineApp::ProcessBufferQueue 2: pQueueEntry->m_eQueueStatus = QST_ERROR");
            return;
        }
        WriteTechLog(StrFormat("Starting buffer init %s", e->m_strFilename.c_str()));
        CGraph* graph = e->GetGraph(m_eGraphType);
        if (!graph)
        {
            ReportQueueError(&m_pBufferQueueEntry, "No play-out engine for this graph kind.", "buffering");
            return;
        }
        if (!graph->Buffer(e, engineFile, &message))
        {
            if (e->m_eQueueStatus != QST_BUFFER_INIT_RETRY)
                ReportQueueError(&m_pBufferQueueEntry, message, "buffering");
            return;
        }
        WriteTechLog(StrFormat("Done buffer init %s", e->m_strFilename.c_str()));
        // An engine that cues at once reports buffered here, or already queued
        // back to back behind the clip on air: it gets its completion too.
        if (e->m_eQueueStatus == QST_BUFFERED || e->m_eQueueStatus == QST_PLAYING)
        {
            CompleteBuffering(e);
            return;
        }
        if (e->m_eQueueStatus != QST_BUFFER_CUEING)
            return;
        [[fallthrough]];
    }
    case QST_BUFFER_CUEING:
    {
        CGraph* graph = e->GetGraph(m_eGraphType);
        if (!graph || !graph->Buffer(e, NameInHeldFolder(PlayFileFor(*e), &e->m_PlayFolder), &message))
        {
            ReportQueueError(&m_pBufferQueueEntry, graph ? message : "No play-out engine for this graph kind.",
                             "buffering");
            return;
        }
        e->m_n64BufferTicks = GetTicks64();
        if (e->m_eQueueStatus == QST_BUFFERED)
            CompleteBuffering(e);
        return;
    }
    case QST_BUFFERED:
    case QST_PLAYING:
    case QST_PAUSED:
        return;
    default:
        // Only a status the play pass works on moves on to the play slot: any
        // other would hold that slot for ever.
        if (!m_pPlayQueueEntry && PlayPassWorksOn(e->m_eQueueStatus))
            m_pPlayQueueEntry = e;
        m_pBufferQueueEntry = nullptr;
        return;
    }
}

void CCardovellineApp::ProcessBufferQueue()
{
    if (!(m_pBufferQueueEntry && m_pBufferQueueEntry->m_eQueueLevelDesired == QL_PLAY))
    {
        if (m_pPlayQueueEntry)
        {
            CGraph* playing = m_pPlayQueueEntry->GetGraph(m_eGraphType);
            if (!playing || !playing->CanBufferNextDuringPlay())
                return;
        }
        ChooseBufferEntry();
    }
    if (!m_pBufferQueueEntry)
        return;
    // An entry only to be buffered that its engine told to wait while another
    // entry plays (its first step not begun) waits without being buffered
    // again on every tick.
    const CQueue* e = m_pBufferQueueEntry;
    if (m_pPlayQueueEntry && m_pPlayQueueEntry != e && e->m_eQueueLevelDesired < QL_PLAY &&
        e->m_eQueueStatus == QST_BUFFER_INIT_RETRY && e->m_nEngineStep == 0)
        return;
    try
    {
        std::lock_guard<std::recursive_mutex> lock(GlobalLock());
        BufferEngineStep();
    }
    catch (const std::exception& ex)
    {
        WriteTechLog(StrFormat("CCardovellineApp::ProcessBufferQueue: %s", ex.what()));
    }
    if (m_pBufferQueueEntry && m_pBufferQueueEntry->m_eQueueStatus == QST_ERROR)
        m_pBufferQueueEntry = nullptr;
}
