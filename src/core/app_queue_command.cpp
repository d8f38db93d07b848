// The Queue command: finds or creates the entry of a request, raises its
// level, may answer at once, and otherwise leaves the entry to the passes.
#include <cinttypes>
#include <strings.h>

#include "core/cardovelline_app.h"
#include "common/decimal_text.h"
#include "queue/queue_entry.h"
#include "core/request_filename.h"
#include "common/time_helpers.h"
#include "engines/media_info/audio_file_header.h"
#include "platform/fs/held_descriptor.h"
#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"
#include "engines/graph.h"

namespace
{
// Keys are matched without regard to case, so "level", "Level" and "LEVEL" all select the same
// parameter.
bool KeyIs(const std::string& key, const char* name) { return strcasecmp(key.c_str(), name) == 0; }


// Expires and NotBefore: date and time when longer than 8 characters,
// otherwise a time of day on the tick's date. Daylight saving is left to the system.
time_t ParseCalendarTime(const std::string& text, time_t tickTime)
{
    int32_t month = 1, day = 1, year = 1970, hour = 0, minute = 0, second = 0;
    // A text of 9 or more characters is read as a full date and time. "08:30:00" has exactly 8
    // characters, so it is read as a time of day on the tick's date.
    if (text.size() > 8)
        ParseDateTime(text, month, day, year, hour, minute, second, 0, ':');
    else
    {
        // The date comes from the tick time, not from the text. So "08:00:00" sent at 14:00 gives
        // a moment earlier the same day, not the next morning.
        const sys::LocalTime today = sys::ToLocalTime(tickTime);
        month = today.nMonth;
        day = today.nDay;
        year = today.nYear;
        ParseTime(text, &hour, &minute, &second, nullptr, 0, ':', true);
    }
    return sys::FromLocalTime({year, month, day, hour, minute, second});
}

// StartTime and StopTime: milliseconds since midnight of the parsed time (a
// date, when the text is longer than 12 characters, is dropped).
int64_t ParseMsSinceMidnight(const std::string& text)
{
    int32_t month = 1, day = 1, year = 1970, hour = 0, minute = 0, second = 0;
    // The limit here is 12, not 8. Texts of up to 12 characters are read as a time only, and in
    // longer texts only the hour, minute and second are used.
    if (text.size() > 12)
        ParseDateTime(text, month, day, year, hour, minute, second, 0, ':');
    else
        ParseTime(text, &hour, &minute, &second, nullptr, 0, ':', true);
    // The LL constants make the sums 64-bit. Example: "01:02:03" gives 3600000 + 120000 + 3000 =
    // 3723000.
    return hour * 3600000LL + minute * 60000LL + second * 1000LL;
}

// The parameters of one Queue line, with their defaults.
struct QueueRequest
{
    eQueueLevel eLevel = QL_QUEUE;
    std::string strPath;
    std::string strFilename = ".";
    // Zero only until ReadQueueParameters sets both to the tick time, before any key is read.
    time_t expires = 0;
    time_t notBefore = 0;
    // Both channels stay 255 unless StartChannel or EndChannel is given.
    int32_t nStartChannel = 255;
    int32_t nEndChannel = 255;
    bool bKeepLastFrame = false;
    int64_t n64PlayFromMS = 0;
    int64_t n64PlayToMS = 0;
    int64_t n64PauseAtMS = 0;
    bool bPauseAtStart = false;
    int64_t n64StartTimeMS = 0;
    int64_t n64StopTimeMS = 0;
    bool bBackground = false;
};

// The loop reads the parameters in order. A repeated key keeps its last value, and keys it does
// not know are skipped. Flag keys such as Background are set whenever they appear, whatever their
// value.
QueueRequest ReadQueueParameters(std::string strParams, time_t tickTime)
{
    QueueRequest r;
    r.expires = tickTime;
    r.notBefore = tickTime;
    // The frame rate in effect is the one read so far. A FrameRateX1000 placed after
    // PlayFromTimeInFrames does not change it: that earlier key was already converted at 29970.
    int32_t nFrameRateX1000 = 29970;
    std::string key, value;
    while (CCardovellineApp::GetNextParam(strParams, key, value))
    {
        if (KeyIs(key, "Level"))
            r.eLevel = QueueLevelFromText(value);
        else if (KeyIs(key, "Filename"))
            SplitRequestFilename(value, r.strPath, r.strFilename);
        else if (KeyIs(key, "Expires"))
            r.expires = ParseCalendarTime(value, tickTime);
        else if (KeyIs(key, "NotBefore"))
            r.notBefore = ParseCalendarTime(value, tickTime);
        else if (KeyIs(key, "StartChannel"))
            r.nStartChannel = DecimalInt32(value);
        else if (KeyIs(key, "EndChannel"))
            r.nEndChannel = DecimalInt32(value);
        else if (KeyIs(key, "KeepLastFrameAfterPlayCompletes"))
            r.bKeepLastFrame = true;
        else if (KeyIs(key, "PlayFromTime"))
            r.n64PlayFromMS = DecimalInt32(value);
        else if (KeyIs(key, "PlayToTime") || KeyIs(key, "PlayToTimeInMS"))
            r.n64PlayToMS = DecimalInt32(value);
        else if (KeyIs(key, "PlayFromTimeInFrames"))
            r.n64PlayFromMS = CCardovellineApp::FramesToMS(DecimalInt32(value), nFrameRateX1000);
        else if (KeyIs(key, "PlayToTimeInFrames"))
            r.n64PlayToMS = CCardovellineApp::FramesToMS(DecimalInt32(value), nFrameRateX1000);
        else if (KeyIs(key, "PauseAtTime"))
            r.n64PauseAtMS = DecimalInt32(value);
        else if (KeyIs(key, "PauseAtStart"))
            r.bPauseAtStart = true;
        else if (KeyIs(key, "StartTime"))
            r.n64StartTimeMS = ParseMsSinceMidnight(value);
        else if (KeyIs(key, "StopTime"))
            r.n64StopTimeMS = ParseMsSinceMidnight(value);
        else if (KeyIs(key, "Background"))
            r.bBackground = true;
        else if (KeyIs(key, "FrameRateX1000"))
            nFrameRateX1000 = DecimalInt32(value);
    }
    return r;
}
} // namespace

// The entries are searched in array order and the first match is returned; nullptr means no entry
// matches. Which fields must agree is decided by CQueue::Matches.
CQueue* CCardovellineApp::FindQueueEntry(int32_t nChannel, int32_t nSequence, int64_t n64RequestId,
                                         const std::string& strPath, const std::string& strFilename) const
{
    for (CQueue* pEntry : m_QueueArray)
        if (pEntry->Matches(nChannel, nSequence, n64RequestId, strPath, strFilename))
            return pEntry;
    return nullptr;
}

// pEntry must not be null, because the last test reads its copy job. The copy worker is asked only
// when none of the four pass slots holds the entry.
bool CCardovellineApp::IsEntryBusy(const CQueue* pEntry) const
{
    return pEntry == m_pCopyQueueEntry || pEntry == m_pBackgroundCopyQueueEntry ||
           pEntry == m_pBufferQueueEntry || pEntry == m_pPlayQueueEntry || pEntry->m_CopyJob.IsBusy();
}

// Returns false when the file name is refused or the entry is busy. Otherwise it returns true,
// including when it answers "Operation Failed."; when neither flag is set, no answer is sent now.
bool CCardovellineApp::QueueCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId,
                                    const std::string& strParams)
{
    // The parameters are read once. Relative times use the tick time, not the clock at this
    // moment.
    const QueueRequest req = ReadQueueParameters(strParams, m_TickTime);

    // The file name is joined to the cache folder for copies and deletes.
    if (!IsSafeCacheFilename(req.strFilename))
    {
        // No entry exists yet, so the reply is built from the raw request numbers. Nothing is
        // created or changed.
        SendStatus(StrFormat("R0 %d %d %" PRId64 " Invalid command.", nChannel, nSequence, n64RequestId), true);
        return false;
    }

    if (m_bTechLogEnable)
    {
        CAudioFileHeader header;
        fsys::HeldDescriptor folder;
        // The header is read only when the file is allowed and a held-folder name is returned.
        // Otherwise the default header's LengthInMS is logged.
        const std::string held = IsClientFileAllowed(req.strPath + req.strFilename)
                                     ? NameInHeldFolder(req.strPath + req.strFilename, &folder)
                                     : std::string();
        if (!held.empty())
            header.ReadHeader(held, false);
        WriteTechLog(StrFormat("Queuing operation. Filename = %s, LengthInMS = %d, eQueueLevelDesired = %d",
                               req.strFilename.c_str(), header.LengthInMS, req.eLevel));
    }

    bool bSuccess = false;
    bool bFailure = false;
    CQueue* pEntry = nullptr;
    for (;;)
    {
        // Both flags are reset on each pass, so only the state of the entry found last decides the
        // answer.
        bSuccess = false;
        bFailure = false;
        pEntry = FindQueueEntry(nChannel, nSequence, n64RequestId, req.strPath, req.strFilename);
        if (pEntry)
        {
            // This range test depends on the order of the status values: everything from QST_DONE
            // up to QST_RECORDED_DONE counts as finished.
            if (pEntry->m_eQueueStatus >= QST_DONE && pEntry->m_eQueueStatus <= QST_RECORDED_DONE)
            {
                bSuccess = true;
                WriteTechLog(StrFormat("Marking operation successfully complete 1. m_eQueueStatus = %d, "
                                       "eQueueLevelDesired = %d",
                                       pEntry->m_eQueueStatus, req.eLevel));
            }
            else if (pEntry->m_eQueueStatus == QST_ERROR)
            {
                // Answered "Operation Failed." whatever R0 the failure had
                // when it happened; the entry is then tried again.
                bFailure = true;
                WriteTechLog(StrFormat("Marking operation error complete. m_eQueueStatus = %d, "
                                       "eQueueLevelDesired = %d",
                                       pEntry->m_eQueueStatus, req.eLevel));
            }
        }
        // The loop repeats only while the match is the held last-frame entry. It therefore depends
        // on CleanupPlay changing m_pLastFrameQueueEntry, or the entry no longer matching.
        if (!pEntry || pEntry != m_pLastFrameQueueEntry)
            break;
        // The request names the held last frame: release it and look again.
        pEntry->m_eQueueStatus = QST_DONE;
        CleanupPlay(&m_pLastFrameQueueEntry, "cleaning up last frame of");
    }

    if (!pEntry)
    {
        WriteTechLog(StrFormat("Creating Queue entry. Filename = %s", req.strFilename.c_str()));
        // The new entry is owned by m_QueueArray once pushed. Every request parameter is copied
        // only here, on creation.
        pEntry = new CQueue;
        pEntry->m_nChannel = nChannel;
        pEntry->m_nSequence = nSequence;
        pEntry->m_n64RequestId = n64RequestId;
        pEntry->m_strFilename = req.strFilename;
        pEntry->m_strPath = req.strPath;
        pEntry->m_eQueueStatus = QST_IN_QUEUE;
        pEntry->m_NotBefore = req.notBefore;
        pEntry->m_Expires = req.expires;
        pEntry->m_nStartChannel = req.nStartChannel;
        pEntry->m_nEndChannel = req.nEndChannel;
        pEntry->m_bKeepLastFrameAfterPlayCompletes = req.bKeepLastFrame;
        pEntry->m_n64PlayFromMS = req.n64PlayFromMS;
        pEntry->m_n64PlayToMS = req.n64PlayToMS;
        pEntry->m_n64PauseAtMS = req.n64PauseAtMS;
        pEntry->m_bPauseAtStart = req.bPauseAtStart;
        pEntry->m_n64StartTimeMS = req.n64StartTimeMS;
        pEntry->m_n64StopTimeMS = req.n64StopTimeMS;
        pEntry->m_eQueueLevelDesired = req.eLevel;
        pEntry->m_bBackground = req.bBackground;
        m_QueueArray.push_back(pEntry);
    }
    else
    {
        WriteTechLog(StrFormat("Modifying existing queue entry. Filename = %s", req.strFilename.c_str()));
        // Only the level is applied: it rises, and Record replaces RecordPause.
        if (req.eLevel > pEntry->m_eQueueLevelDesired)
            pEntry->m_eQueueLevelDesired = req.eLevel;
        // This test changes something only when QL_RECORD orders below QL_RECORD_PAUSE, a case the
        // raise above would leave untouched.
        if (pEntry->m_eQueueLevelDesired == QL_RECORD_PAUSE && req.eLevel == QL_RECORD)
            pEntry->m_eQueueLevelDesired = QL_RECORD;
    }

    // An entry a lane, the buffer pass or the play pass is working on (or whose
    // copy worker still runs) is left alone; the passes answer later.
    if (IsEntryBusy(pEntry))
        return false;

    // A snapshot taken before the resets below. Example: a Copy request for an entry already at
    // QST_COPIED, and below QST_PLAYED, is answered R2 at once. The test uses the request's own
    // level, not the raised one.
    const int32_t nStatus = pEntry->m_eQueueStatus;
    if (nStatus < QST_PLAYED &&
        (req.eLevel == QL_QUEUE || (req.eLevel == QL_COPY && nStatus >= QST_COPIED) ||
         (req.eLevel == QL_BUFFER && nStatus >= QST_BUFFERED)))
    {
        bSuccess = true;
        WriteTechLog(StrFormat("Marking operation complete 2. Filename = %s, m_eQueueStatus = %d, "
                               "eQueueLevelDesired = %d",
                               req.strFilename.c_str(), nStatus, req.eLevel));
    }

    // This happens only when the buffer pass holds another entry that wants no more than
    // buffering, and this entry wants play. That request gets R1, its status drops back to
    // QST_COPIED, and the slot is cleared.
    if (m_pBufferQueueEntry && m_pBufferQueueEntry != pEntry &&
        m_pBufferQueueEntry->m_eQueueLevelDesired == QL_BUFFER && pEntry->m_eQueueLevelDesired == QL_PLAY)
    {
        WriteTechLog(StrFormat("Aborting bufferring to allow something else to play instead. Filename = %s",
                               pEntry->m_strFilename.c_str()));
        SendStatusLine(m_pBufferQueueEntry, "R1", "Aborting bufferring to allow something else to play instead.",
                       true);
        m_pBufferQueueEntry->m_eQueueStatus = QST_COPIED;
        CleanupPlay(&m_pBufferQueueEntry, "bufferring");
        // Cleared here as well, so the slot is empty whatever CleanupPlay leaves in it.
        m_pBufferQueueEntry = nullptr;
    }

    // Finished or failed entries run again. The flags were set before this point, so the answer
    // still reports the earlier result.
    if (pEntry->m_eQueueStatus >= QST_DONE && pEntry->m_eQueueStatus <= QST_ERROR)
    {
        pEntry->m_eQueueStatus = QST_IN_QUEUE;
        // A new attempt, whose failure has not been answered.
        pEntry->m_bFailureAnswered = false;
        WriteTechLog("CCardovellineApp::OnTimer: pQueueEntry->m_eQueueStatus = QST_IN_QUEUE");
    }

    // With no local cache, or for a queued entry on a drive path, the copy step is skipped. The
    // entry is marked copied with its own path as the copy folder. This applies only to levels
    // from QL_COPY to QL_PLAY.
    if (pEntry->m_eQueueStatus < QST_COPIED && pEntry->m_eQueueLevelDesired >= QL_COPY &&
        pEntry->m_eQueueLevelDesired <= QL_PLAY &&
        (!m_bUseLocalCache || (pEntry->m_eQueueStatus == QST_IN_QUEUE && IsDrivePath(pEntry->m_strPath))))
    {
        pEntry->m_strCopyFolder = pEntry->m_strPath;
        pEntry->m_eQueueStatus = QST_COPIED;
        WriteTechLog("CCardovellineApp::OnTimer: pQueueEntry->m_eQueueStatus = QST_COPIED");
    }

    if (pEntry->m_eQueueStatus == QST_PAUSED)
    {
        if (CGraph* pGraph = pEntry->GetGraph(m_eGraphType))
        {
            // The graph gets a local copy of the pointer, so it can change that slot without
            // touching pEntry. Its message is discarded.
            CQueue* pSlot = pEntry;
            std::string strIgnored;
            pGraph->Pause(&pSlot, false, &strIgnored);
        }
    }

    WriteTechLog("Done Queue operation");
    // One answer per request: a failure wins over an immediate success.
    if (bFailure)
        SendStatusLine(pEntry, "R0", "Operation Failed.", true);
    else if (bSuccess)
        SendStatusLine(pEntry, "R2", "Operation Successfully completed.", true);
    return true;
}
