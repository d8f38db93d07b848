/*
 * Adapts the application object to the board engine's host interface. Each getter reads the
 * matching application field at the moment of the call, and the stop, log and reply calls go on to
 * the application, with reply lines always recorded. OpenStradisBoard makes and registers the host
 * before it checks the graph kind, so the host exists for every kind. CloseStradisBoard waits for
 * dropped index jobs, closes their files, shuts the board for GRAPH_STRADIS, and only then
 * destroys the host.
 */
#include "core/app_stradis_host.h"

#include "core/cardovelline_app.h"
#include "common/time_helpers.h"
#include "engines/board/stradis_graph.h"
#include "platform/sys/str_format.h"

#include <cstdio>

CAppStradisHost::~CAppStradisHost()
{
    // Unregisters only when this object is still the registered host, so a newer host's
    // registration stays in place.
    if (&StradisHost() == this)
        SetStradisHost(nullptr);
}

int32_t CAppStradisHost::BoardNumber() { return m_App.m_nStradisBoardIndex; }
int32_t CAppStradisHost::VideoStandard() { return m_App.m_nStradisVideoStandard; }
bool CAppStradisHost::ClosedCaptions() { return m_App.m_bEnableClosedCaptioning; }
bool CAppStradisHost::GenLock() { return m_App.m_bActivateGenLock; }
bool CAppStradisHost::MonitorType16_9() { return m_App.m_bMonitorType16_9; }
int32_t CAppStradisHost::Volume() { return m_App.m_nVolume; }
int32_t CAppStradisHost::Balance() { return m_App.m_nBalance; }

StradisVideoLevels CAppStradisHost::VideoLevels()
{
    return {m_App.m_dGain, m_App.m_dBrightness, m_App.m_dSaturation, m_App.m_dGamma, m_App.m_dHue};
}

int32_t CAppStradisHost::HorzTimingNs() { return m_App.m_nHorzTimingInNs; }
double CAppStradisHost::ChromaPhaseDegrees() { return m_App.m_dChromaPhaseInDegrees; }
CQueue* CAppStradisHost::PlayingEntry() { return m_App.m_pPlayQueueEntry; }
int64_t CAppStradisHost::TickTimeOfDayMs() { return TimeOfDayMs(m_App.m_TickTime); }
void CAppStradisHost::StopCurrentPlay() { m_App.StopCurrentPlay(false); }
void CAppStradisHost::WriteTechLog(const std::string& note) { m_App.WriteTechLog(note); }

void CAppStradisHost::SendStatusLine(CQueue* pEntry, const std::string& code, const std::string& text)
{
    m_App.SendStatusLine(pEntry, code, text, true);
}

void CCardovellineApp::OpenStradisBoard()
{
    m_pStradisHost = std::make_unique<CAppStradisHost>(*this);
    SetStradisHost(m_pStradisHost.get());
    if (m_eGraphType != GRAPH_STRADIS)
        return;
    // The engine object only opens the board; it is not kept.
    CStradisGraph board;
    board.GlobalInit();
}

bool CCardovellineApp::CloseStradisBoard()
{
    // An index job dropped while it ran ends on a thread of its own once the
    // library returns; shutdown gives it a bound of its own.
    constexpr int kDroppedIndexJobWaitMs = 5000;
    // The wait is bounded at 5000 ms, and its result becomes this method's return value.
    const bool bJobsEnded = CStradisGraph::FinishDroppedIndexJobs(kDroppedIndexJobWaitMs);
    if (!bJobsEnded)
    {
        WriteTechLog(StrFormat("A board index job did not end within %d ms; the program ends without it.",
                               kDroppedIndexJobWaitMs));
        std::fprintf(stderr, "cardovelline: a board index job did not end in time; ending without it\n");
    }
    // The jobs that ended hand their files back: closed while the board is there.
    CStradisGraph::CloseDroppedFiles();
    if (m_eGraphType == GRAPH_STRADIS)
    {
        CStradisGraph board;
        board.GlobalDeInit();
    }
    // The host is reset last, so it stays registered through GlobalDeInit.
    m_pStradisHost.reset();
    return bJobsEnded;
}

void CCardovellineApp::CloseDroppedBoardFiles()
{
    if (m_eGraphType == GRAPH_STRADIS)
        CStradisGraph::CloseDroppedFiles();
}
