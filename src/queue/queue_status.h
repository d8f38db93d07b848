// The level a request asks for (the words of "Level=") and the states an
// entry passes through. Their numeric order matters: the passes compare
// ranges ("below QST_COPIED", "from QST_DONE on").
#pragma once

#include <cstdint>
#include <string>

enum eQueueLevel : int32_t
{
    QL_QUEUE = 0,
    QL_COPY = 1,
    QL_BUFFER = 2,
    QL_PLAY = 3,
    QL_RECORD_BUFFER = 4,
    QL_RECORD = 5,
    QL_RECORD_PAUSE = 6,
    QL_RECORD_STOP = 7,
};

enum eQueueStatus : int32_t
{
    QST_IN_QUEUE = 0,
    QST_COPYING_ORIG = 1,
    QST_COPY_BACKUP = 2,
    QST_COPYING_BACKUP = 3,
    QST_COPY_USE_CACHED = 4,
    QST_COPIED = 6,
    QST_BUFFER_INIT = 7,
    QST_BUFFER_INIT_RETRY = 8,
    QST_BUFFER_CUEING = 9,
    QST_BUFFER_CUED = 10,
    QST_BUFFERED = 11,
    QST_PLAYING = 12,
    QST_PAUSED = 13,
    QST_RECORDING = 15,
    QST_RECORD_PAUSED = 16,
    QST_RECORD_STOPPED = 17,
    QST_RECORDED_COPYING = 18,
    QST_RECORDED_COPIED = 19,
    QST_DONE = 20,
    QST_PLAYED = 21,
    QST_RECORDED_DONE = 22,
    QST_ERROR = 23,
};

// "Queue", "copy", "PLAY", ... without regard to case; any other text gives QL_QUEUE.
eQueueLevel QueueLevelFromText(const std::string& text);

// The enumerator's own name ("QST_COPIED"), as the technical log writes it;
// "QST_UNKNOWN" for a value that has none.
const char* QueueStatusName(int32_t status);
