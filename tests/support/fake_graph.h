// A scripted engine for tests of the core: it records every call, answers
// with the results and failure texts a test sets, and moves the entry's status
// the way a real engine does on success (Pause: QST_PAUSED / QST_PLAYING,
// StopCurrentPlay: QST_PLAYED, CleanupPlay and CleanupRecord: slot cleared).
#pragma once

#include <string>
#include <vector>

#include "queue/queue_entry.h"
#include "engines/graph.h"

namespace testsupport
{
class FakeGraph : public CGraph
{
public:
    // Shared with the test, so it survives the engine (the entry owns and frees it).
    struct Script
    {
        bool bBufferResult = true;
        bool bPlayResult = true;
        bool bPauseResult = true;
        bool bSeekResult = true;
        bool bStopResult = true;
        bool bRecordResult = false;
        std::string strFailureText = "Error. Scripted failure.";
        std::vector<std::string> calls; // "Pause 1", "Seek 30000000", "CleanupPlay playing", ...
        int nDestroyed = 0;
    };

    explicit FakeGraph(Script* pScript) : m_pScript(pScript) {}
    ~FakeGraph() override { ++m_pScript->nDestroyed; }

    void GlobalInit() override { Note("GlobalInit"); }
    void GlobalDeInit() override { Note("GlobalDeInit"); }
    bool CanBufferNextDuringPlay() override { return false; }
    bool Buffer(CQueue* pEntry, std::string strLocalPath, std::string* pstrError) override
    {
        Note("Buffer " + strLocalPath);
        if (!m_pScript->bBufferResult)
            return Fail(pstrError);
        pEntry->m_eQueueStatus = QST_BUFFERED;
        return true;
    }
    bool ShowVideoWindow(CQueue*) override { return true; }
    bool Play(CQueue* pEntry, std::string* pstrError) override
    {
        Note("Play");
        if (!m_pScript->bPlayResult)
            return Fail(pstrError);
        if (pEntry->m_eQueueStatus == QST_BUFFERED)
            pEntry->m_eQueueStatus = QST_PLAYING;
        return true;
    }
    bool Pause(CQueue** ppSlot, bool bPause, std::string* pstrError) override
    {
        Note(std::string("Pause ") + (bPause ? "1" : "0"));
        if (!m_pScript->bPauseResult)
            return Fail(pstrError);
        (*ppSlot)->m_eQueueStatus = bPause ? QST_PAUSED : QST_PLAYING;
        (*ppSlot)->m_bStateChanged = true;
        return true;
    }
    bool Seek(CQueue** ppSlot, int64_t n64Position, std::string* pstrError) override
    {
        Note("Seek " + std::to_string(n64Position));
        if (!m_pScript->bSeekResult)
            return Fail(pstrError);
        (*ppSlot)->m_n64CurrentTimeIn100NanoSeconds = n64Position;
        return true;
    }
    bool StopCurrentPlay(CQueue** ppSlot, std::string* pstrError) override
    {
        Note("StopCurrentPlay");
        if (!m_pScript->bStopResult)
            return Fail(pstrError);
        (*ppSlot)->m_eQueueStatus = QST_PLAYED;
        return true;
    }
    void CleanupPlay(CQueue** ppSlot, std::string strReason) override
    {
        Note("CleanupPlay " + strReason);
        *ppSlot = nullptr;
    }
    bool Record(CQueue*, std::string* pstrError) override
    {
        Note("Record");
        return m_pScript->bRecordResult;
    }
    bool CleanupRecord(CQueue** ppSlot, std::string strReason, std::string*) override
    {
        Note("CleanupRecord " + strReason);
        *ppSlot = nullptr;
        return true;
    }

private:
    void Note(const std::string& call) { m_pScript->calls.push_back(call); }
    bool Fail(std::string* pstrError)
    {
        if (pstrError)
            *pstrError = ErrorText(m_pScript->strFailureText);
        return false;
    }

    Script* m_pScript;
};
} // namespace testsupport
