// The play-out engine as the core sees it. Every queue entry owns at most one
// engine, made on first use from the graph kind (see graph_factory.h). The core
// calls only these operations; the engine reports progress by writing the
// entry's m_eQueueStatus, m_nEngineStep, length and position fields.
//
// Argument shapes: an entry (CQueue*); an entry slot (CQueue**: the address of
// one of the application's slots, or of a local that holds the entry - the two
// clean-up operations set it to null when done); or nothing.
// Failure text: an operation that can fail takes a caller-owned text. On
// failure it stores one operator line there (passed through ErrorText) and
// returns false; some failures leave the text untouched, which callers treat
// as empty.
#pragma once

#include <cstdint>
#include <string>

class CQueue;

class CGraph
{
public:
    // Engines are destroyed through this base (each entry owns its engine).
    virtual ~CGraph() = default;

    // Board-wide set-up and tear-down.
    virtual void GlobalInit() = 0;
    virtual void GlobalDeInit() = 0;
    // False: nothing may be buffered while this engine plays.
    virtual bool CanBufferNextDuringPlay() = 0;
    // Called once per tick while buffering. False with the status still
    // QST_BUFFER_INIT_RETRY means "call again"; any other false is a failure.
    virtual bool Buffer(CQueue* pEntry, std::string strLocalPath, std::string* pstrError) = 0;
    virtual bool ShowVideoWindow(CQueue* pEntry) = 0;
    // Called once per tick while the entry is buffered, playing or paused.
    virtual bool Play(CQueue* pEntry, std::string* pstrError) = 0;
    // bPause: true pauses, false resumes.
    virtual bool Pause(CQueue** ppSlot, bool bPause, std::string* pstrError) = 0;
    // n64Position: 100-nanosecond units from the start of the clip.
    virtual bool Seek(CQueue** ppSlot, int64_t n64Position, std::string* pstrError) = 0;
    virtual bool StopCurrentPlay(CQueue** ppSlot, std::string* pstrError) = 0;
    // Tears the play graph down and sets *ppSlot to null.
    virtual void CleanupPlay(CQueue** ppSlot, std::string strReason) = 0;
    virtual bool Record(CQueue* pEntry, std::string* pstrError) = 0;
    // Tears a record graph down and sets *ppSlot to null.
    virtual bool CleanupRecord(CQueue** ppSlot, std::string strReason, std::string* pstrError) = 0;

    // Level and display operations; an engine that overrides them reads the
    // wanted values from the application's settings.
    virtual void SetVolumeBalance() {}
    virtual double GetLevelInDB(int32_t nLevel) { return 0.0; }
    virtual int32_t GetLevelFromDB(double dLevelInDB) { return 100; }
    virtual void SetVideoLevels() {}
    virtual void SetHSyncAndChromaTiming() {}

    // Every failure text passes through here before it reaches the caller.
    static std::string ErrorText(const std::string& strText) { return strText; }
};
