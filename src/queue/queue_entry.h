// One requested file operation: a clip to be copied into the local cache,
// buffered, played or recorded. The Queue command creates it, the passes of the
// tick move it through its states (queue_status.h), the engine writes its play
// progress. It owns its copy job and at most one engine.
//
// Names keep the clients' Windows form ("\\server\share\clips\", "X:\clips\");
// they are translated only where a file is touched.
#pragma once

#include <atomic>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/fs/held_descriptor.h"
#include "queue/copy_job.h"
#include "queue/queue_status.h"

// The engine interface sits a floor above; the entry only holds one. Its
// making and freeing live in core/queue_entry_engine.cpp, beside the factory.
class CGraph;

class CQueue
{
public:
    CQueue() = default;
    // Frees the engine. A copy worker still running on the job is aborted and
    // joined first; the owners never delete an entry whose job is busy.
    ~CQueue();
    CQueue(const CQueue&) = delete;
    CQueue& operator=(const CQueue&) = delete;

    // The entry's engine, made on first use from the graph kind. Null when the
    // kind has no engine (a later call tries again).
    CGraph* GetGraph(int nGraphKind);
    // The engine if one was made, without making one.
    CGraph* ExistingGraph() const { return m_pGraph.get(); }
    // The graph kind that made the engine (-1 before one exists).
    int GraphKind() const { return m_nGraphKind; }
    // Gives the entry an engine made elsewhere (scripted engines in tests).
    void AttachGraph(std::unique_ptr<CGraph> pGraph, int nGraphKind);

    // Same request: three numbers equal, path and file name equal without case.
    bool Matches(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, const std::string& strPath,
                 const std::string& strFilename) const;
    // The file name equals the given one without case.
    bool HasFilename(const std::string& strFilename) const;

    int32_t m_nChannel = 0;
    int32_t m_nSequence = 0;
    int64_t m_n64RequestId = 0;
    std::string m_strPath;       // requested folder, up to and including its last "\"
    std::string m_strCopyFolder; // folder the current copy step takes the file from, or where it was found
    std::string m_strFilename;   // compared without case
    eQueueLevel m_eQueueLevelDesired = QL_QUEUE;
    time_t m_NotBefore = 0;
    time_t m_Expires = 0;
    int32_t m_nStartChannel = 255;
    int32_t m_nEndChannel = 255;
    bool m_bKeepLastFrameAfterPlayCompletes = false;
    int64_t m_n64PlayFromMS = 0;
    int64_t m_n64PlayToMS = 0;
    int64_t m_n64PauseAtMS = 0;
    bool m_bPauseAtStart = false;
    int64_t m_n64StartTimeMS = 0; // milliseconds since local midnight, 0 for none
    int64_t m_n64StopTimeMS = 0;
    bool m_bBackground = false; // copy lane 1 instead of lane 0
    bool m_bStateChanged = false;
    // The current attempt's copy failure has had its R0 (its worker's, the
    // copy pass's or a stop's); claimed from any thread, cleared when a
    // re-sent Queue line re-arms the entry.
    std::atomic<bool> m_bFailureAnswered{false};
    // True for the one caller that answers the attempt's copy failure.
    bool ClaimFailureAnswer() { return !m_bFailureAnswered.exchange(true); }
    eQueueStatus m_eQueueStatus = QST_IN_QUEUE;
    int32_t m_nEngineStep = 0;
    time_t m_OperationStart = 0;
    int64_t m_n64BufferStartTicks = 0;
    int64_t m_n64BufferTicks = 0;
    int64_t m_n64LengthIn100NanoSeconds = 0;
    int64_t m_n64CurrentTimeIn100NanoSeconds = 0;
    int64_t m_n64CurrentFrame = 0;
    int64_t m_n64LastTimeIn100NanoSeconds = 0;
    int64_t m_n64RecordStartTicks = 0;
    int64_t m_n64RecordedMS = 0;
    int32_t m_nProbeFindIndex = -1;
    CCopyJob m_CopyJob;
    // The folder of the play file, held from the start of buffering: the
    // engine opens the file inside it, so a folder swapped for a link later
    // is never followed.
    fsys::HeldDescriptor m_PlayFolder;

private:
    std::unique_ptr<CGraph> m_pGraph;
    int m_nGraphKind = -1;
};

// Both entries exist and name the same file (without case).
inline bool SameFilename(const CQueue* a, const CQueue* b) { return a && b && a->HasFilename(b->m_strFilename); }
