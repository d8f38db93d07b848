/*
 * Maps a request's level word to an eQueueLevel and a status value to its enumerator's name for
 * the log. Both are plain lookups with no shared state.
 */
#include "queue/queue_status.h"

#include <strings.h>

eQueueLevel QueueLevelFromText(const std::string& text)
{
    // The order matches eQueueLevel, so the index of the matching word is the level: "record"
    // (index 5) gives QL_RECORD. Reordering either list breaks the mapping.
    static const char* const kNames[] = {"Queue",        "Copy",   "Buffer",      "Play",
                                         "RecordBuffer", "Record", "RecordPause", "RecordStop"};
    for (int i = 0; i < 8; ++i)
        if (strcasecmp(text.c_str(), kNames[i]) == 0)
            return static_cast<eQueueLevel>(i);
    // An empty or unknown word, such as "Stop", falls back to the lowest level.
    return QL_QUEUE;
}

const char* QueueStatusName(int32_t status)
{
    switch (status)
    {
    case QST_IN_QUEUE: return "QST_IN_QUEUE";
    case QST_COPYING_ORIG: return "QST_COPYING_ORIG";
    case QST_COPY_BACKUP: return "QST_COPY_BACKUP";
    case QST_COPYING_BACKUP: return "QST_COPYING_BACKUP";
    case QST_COPY_USE_CACHED: return "QST_COPY_USE_CACHED";
    case QST_COPIED: return "QST_COPIED";
    case QST_BUFFER_INIT: return "QST_BUFFER_INIT";
    case QST_BUFFER_INIT_RETRY: return "QST_BUFFER_INIT_RETRY";
    case QST_BUFFER_CUEING: return "QST_BUFFER_CUEING";
    case QST_BUFFER_CUED: return "QST_BUFFER_CUED";
    case QST_BUFFERED: return "QST_BUFFERED";
    case QST_PLAYING: return "QST_PLAYING";
    case QST_PAUSED: return "QST_PAUSED";
    case QST_RECORDING: return "QST_RECORDING";
    case QST_RECORD_PAUSED: return "QST_RECORD_PAUSED";
    case QST_RECORD_STOPPED: return "QST_RECORD_STOPPED";
    case QST_RECORDED_COPYING: return "QST_RECORDED_COPYING";
    case QST_RECORDED_COPIED: return "QST_RECORDED_COPIED";
    case QST_DONE: return "QST_DONE";
    case QST_PLAYED: return "QST_PLAYED";
    case QST_RECORDED_DONE: return "QST_RECORDED_DONE";
    case QST_ERROR: return "QST_ERROR";
    // Covers the unused values 5 and 14 as well as anything outside 0..23.
    default: return "QST_UNKNOWN";
    }
}
