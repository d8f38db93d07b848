// What the board engine reads from the application and asks of it: the board
// and display settings, the playing entry, the tick's time of day, the stop
// of the current play, the technical log and reply lines. The application
// registers one host at start-up; without one the engine uses defaults and
// logs nothing.
#pragma once

#include <cstdint>
#include <string>

class CQueue;

struct StradisVideoLevels
{
    double dGain = 1.0, dBrightness = 0.0, dSaturation = 1.0, dGamma = 1.0, dHue = 0.0;
};

class IStradisHost
{
public:
    virtual int32_t BoardNumber() { return 0; }
    virtual int32_t VideoStandard() { return -1; }
    virtual bool ClosedCaptions() { return false; }
    virtual bool GenLock() { return false; }
    virtual bool MonitorType16_9() { return false; }
    virtual int32_t Volume() { return 100; }
    virtual int32_t Balance() { return 100; }
    virtual StradisVideoLevels VideoLevels() { return {}; }
    virtual int32_t HorzTimingNs() { return 0; }
    virtual double ChromaPhaseDegrees() { return 0.0; }
    // The entry in the play slot, or null.
    virtual CQueue* PlayingEntry() { return nullptr; }
    // The current tick's time of day in ms (h x 3600000 + m x 60000 + s x 1000).
    virtual int64_t TickTimeOfDayMs() { return 0; }
    // The application's StopCurrentPlay: stops and cleans up the playing entry.
    virtual void StopCurrentPlay() {}
    // Thread-safe: the library's own thread writes through it too.
    virtual void WriteTechLog(const std::string& note) {}
    // A recorded reply line for an entry.
    virtual void SendStatusLine(CQueue* pEntry, const std::string& code, const std::string& text) {}

protected:
    ~IStradisHost() = default;
};

// Registration; setting null waits until no library-thread call is in progress.
void SetStradisHost(IStradisHost* pHost);
IStradisHost& StradisHost();
// Writes a technical-log note from any thread (the library's switch callback).
void StradisTechLogFromAnyThread(const std::string& note);
