// The application as the board engine's host: board and display settings,
// the playing entry, the tick time, the stop of the current play, the
// technical log and reply lines.
#pragma once

#include "engines/board/stradis_host.h"

class CCardovellineApp;

// Final: the application owns and deletes it as itself; the host interface
// is never deleted through (its destructor is protected).
class CAppStradisHost final : public IStradisHost
{
public:
    explicit CAppStradisHost(CCardovellineApp& app) : m_App(app) {}
    // Unregisters itself when it is the registered host.
    ~CAppStradisHost();
    CAppStradisHost(const CAppStradisHost&) = delete;
    CAppStradisHost& operator=(const CAppStradisHost&) = delete;

    int32_t BoardNumber() override;
    int32_t VideoStandard() override;
    bool ClosedCaptions() override;
    bool GenLock() override;
    bool MonitorType16_9() override;
    int32_t Volume() override;
    int32_t Balance() override;
    StradisVideoLevels VideoLevels() override;
    int32_t HorzTimingNs() override;
    double ChromaPhaseDegrees() override;
    CQueue* PlayingEntry() override;
    int64_t TickTimeOfDayMs() override;
    void StopCurrentPlay() override;
    void WriteTechLog(const std::string& note) override;
    void SendStatusLine(CQueue* pEntry, const std::string& code, const std::string& text) override;

private:
    CCardovellineApp& m_App;
};
