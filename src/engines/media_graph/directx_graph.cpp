#include "engines/media_graph/directx_graph.h"

#include "queue/queue_entry.h"
#include "engines/media_graph/directx_host.h"
#include "platform/media/graph_teardown.h"
#include "platform/sys/clock.h"

#include <chrono>
#include <thread>

using namespace media;

CDirectXGraph* CreateDirectXGraph() { return new (std::nothrow) CDirectXGraph; }

void DeleteDirectXGraph(CDirectXGraph* pGraph) { delete pGraph; }

CDirectXGraph::CDirectXGraph() = default;

CDirectXGraph::~CDirectXGraph()
{
    // The pipeline goes before the callback object it calls.
    ReleaseRecordGraph();
    ReleasePlayGraph();
    if (m_pPreviewWindow)
        m_pPreviewWindow->DestroyWindow();
}

bool CDirectXGraph::Fail(std::string* pstrError, const char* pszText)
{
    if (pstrError)
        *pstrError = ErrorText(pszText);
    return false;
}

bool CDirectXGraph::IsStateComplete(CQueue** ppSlot) { return StateOf(ppSlot) != StateResult::Pending; }

CDirectXGraph::StateResult CDirectXGraph::StateOf(CQueue** ppSlot)
{
    if (!ppSlot || !*ppSlot || !m_pControl)
        return StateResult::Complete;
    FilterState state;
    const HResult hr = m_pControl->GetState(5, &state);
    if (hr == VFW_S_STATE_INTERMEDIATE)
        return StateResult::Pending;
    return FAILED(hr) ? StateResult::Failed : StateResult::Complete;
}

void CDirectXGraph::WaitForState(CQueue** ppSlot, int sleepMs)
{
    // Bounded: the graph turns a state change that never completes into an error.
    while (!IsStateComplete(ppSlot))
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
}

// ---------------------------------------------------------------- Buffer

bool CDirectXGraph::Buffer(CQueue* pEntry, std::string strLocalPath, std::string* pstrError)
{
    if (!pEntry)
        return false;
    switch (pEntry->m_eQueueStatus)
    {
    case QST_BUFFER_INIT:
    case QST_BUFFER_INIT_RETRY:
        return BufferInit(pEntry, strLocalPath, pstrError);
    case QST_BUFFER_CUEING:
    case QST_BUFFER_CUED:
        return BufferCue(pEntry, pstrError);
    default:
        return false;
    }
}

bool CDirectXGraph::BufferInit(CQueue* pEntry, const std::string& strLocalPath, std::string* pstrError)
{
    // The clip is studied once, on a thread of its own; until that is done
    // the buffer pass calls again on the next tick.
    if (!m_pStudy || m_strStudiedPath != strLocalPath)
    {
        if (m_pGraph)
            ReleasePlayGraph();
        m_pStudy = std::make_unique<CClipStudy>(strLocalPath);
        m_strStudiedPath = strLocalPath;
    }
    if (!m_pStudy->IsDone())
    {
        pEntry->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
        return false;
    }
    // Whatever an earlier failed attempt left behind goes first.
    if (m_pGraph)
        ReleasePlayGraph();
    // A graph still being taken down may hold the output card this one
    // opens: the build waits for it on later ticks, a bounded number of them.
    if (media::TeardownsPending() && ++m_nTeardownWaits < kTeardownWaitCalls)
    {
        pEntry->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
        return false;
    }
    m_nTeardownWaits = 0;
    const int kind = GetDirectXHost() ? GetDirectXHost()->GraphKind() : 0;
    bool ok = false;
    if (kind == 0)
        ok = BuildSimplePlayGraph(pEntry, strLocalPath, pstrError);
    else if (kind == 1)
        ok = BuildDeckLinkPlayGraph(pEntry, strLocalPath, pstrError);
    else
        ok = Fail(pstrError, "Error. This graph kind has no play graph.");
    if (ok)
    {
        int64_t length = 0;
        if (FAILED(m_pSeeking->GetDuration(&length)))
            ok = Fail(pstrError, "Error. Can't get duration of file");
        else
            pEntry->m_n64LengthIn100NanoSeconds = length;
    }
    if (ok)
    {
        int64_t start = pEntry->m_n64PlayFromMS * 10000;
        int64_t stop = 0;
        if (FAILED(m_pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &stop,
                                            AM_SEEKING_NoPositioning | AM_SEEKING_ReturnTime)))
            ok = Fail(pstrError, "Error. Can't play from middle of the file");
    }
    if (ok && FAILED(m_pControl->Pause()))
        ok = Fail(pstrError, "Error. Can't Pause DirectX Graph");
    if (!ok)
    {
        // Retried on the next ticks, a bounded number of times; then it is a
        // failure the buffer pass reports once.
        ReleasePlayGraph();
        if (++m_nBuildFailures >= kBuildAttempts || kind < 0 || kind > 1)
        {
            m_nBuildFailures = 0;
            m_pStudy.reset();
            pEntry->m_eQueueStatus = QST_ERROR;
        }
        else
        {
            pEntry->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
        }
        return false;
    }
    m_nBuildFailures = 0;
    // The cue completes on later ticks (QST_BUFFER_CUEING): the tick never waits for it.
    pEntry->m_eQueueStatus = QST_BUFFER_CUEING;
    return true;
}

bool CDirectXGraph::BufferCue(CQueue* pEntry, std::string* pstrError)
{
    if (pEntry->m_eQueueStatus == QST_BUFFER_CUEING)
    {
        if (!m_pGraph || !m_pEvent)
        {
            pEntry->m_eQueueStatus = QST_COPIED;
            return true;
        }
        if (pEntry->m_nEngineStep == 0)
        {
            long ev = 0;
            HResult hr = m_pEvent->WaitForCompletion(1000, &ev);
            pEntry->m_n64BufferTicks = sys::Clock().Ticks();
            if (hr == E_ABORT)
                return true;
            if (ev == 0 || ev == EC_COMPLETE)
                pEntry->m_nEngineStep = 1;
            else if (ev == EC_USERABORT)
                return Fail(pstrError, "Error. User closed the video window while buffering DirectX Graph");
            else
                return Fail(pstrError, "Error. Error while buffering DirectX Graph");
        }
        if (pEntry->m_nEngineStep == 1)
        {
            // Asked again on every tick until complete; a change that failed
            // or outlived its limit is a failure, never a cue.
            CQueue* slot = pEntry;
            const StateResult state = StateOf(&slot);
            if (state == StateResult::Failed)
                return Fail(pstrError, "Error. Error while buffering DirectX Graph");
            if (state == StateResult::Complete)
                pEntry->m_eQueueStatus = QST_BUFFER_CUED;
        }
        else
        {
            pEntry->m_eQueueStatus = QST_BUFFER_CUED;
        }
        if (pEntry->m_eQueueStatus != QST_BUFFER_CUED)
            return true;
    }
    if (!m_pGraph || !m_pEvent)
    {
        pEntry->m_eQueueStatus = QST_COPIED;
        return true;
    }
    // A clip cut short can cue without a single picture: it would "play" to
    // its end at once and be reported as played.
    if (m_pGraph->CuedWithoutPicture())
        return Fail(pstrError, "Error. Error while buffering DirectX Graph");
    pEntry->m_eQueueStatus = QST_BUFFERED;
    return true;
}

// ---------------------------------------------------------------- Play and control

bool CDirectXGraph::ShowVideoWindow(CQueue*)
{
    if (m_pVideoWindow)
    {
        m_pVideoWindow->ShowWindow(true);
        m_pVideoWindow->OnPaint();
    }
    return true;
}

bool CDirectXGraph::Play(CQueue* pEntry, std::string* pstrError)
{
    if (!pEntry)
        return false;
    switch (pEntry->m_eQueueStatus)
    {
    case QST_BUFFERED:
    {
        if (GetDirectXHost() && GetDirectXHost()->GraphKind() == 0)
            ShowVideoWindow(pEntry);
        if (!m_pControl || FAILED(m_pControl->Run()))
            return Fail(pstrError, "Error. Can't Play DirectX Graph");
        // The change to running completes on its own; the polls below see a
        // change that fails or outlives its limit as an error event.
        pEntry->m_eQueueStatus = QST_PLAYING;
        return true;
    }
    case QST_PLAYING:
    {
        if (!m_pEvent)
            return false;
        long ev = 0;
        HResult hr = m_pEvent->WaitForCompletion(5, &ev);
        if (hr == E_ABORT)
        {
            int64_t position = 0;
            if (m_pSeeking && SUCCEEDED(m_pSeeking->GetCurrentPosition(&position)))
                pEntry->m_n64CurrentTimeIn100NanoSeconds = position;
            IDirectXHost* host = GetDirectXHost();
            const bool pastPlayTo = pEntry->m_n64PlayToMS != 0 && position / 10000 > pEntry->m_n64PlayToMS;
            const bool pastStopTime = pEntry->m_n64StopTimeMS != 0 && host &&
                                      host->TickTimeOfDayMs() >= pEntry->m_n64StopTimeMS;
            // The application's stop tears this engine's graph down inside the
            // call: after it, nothing but the entry is touched.
            if ((pastPlayTo || pastStopTime) && host)
                host->StopCurrentPlay(false);
            return true;
        }
        if (SUCCEEDED(hr))
        {
            if (ev == EC_COMPLETE)
            {
                pEntry->m_eQueueStatus = QST_PLAYED;
                return true;
            }
            if (ev == EC_USERABORT)
                return Fail(pstrError, "Error. User closed the video window while playing DirectX Graph");
            return Fail(pstrError, "Error. Error while playing DirectX Graph");
        }
        return false;
    }
    case QST_PAUSED:
    {
        // Paused: nothing to poll, but a pause or seek whose change failed is an error.
        CQueue* slot = pEntry;
        if (StateOf(&slot) == StateResult::Failed)
            return Fail(pstrError, "Error. Error while playing DirectX Graph");
        return true;
    }
    default:
        return false;
    }
}

bool CDirectXGraph::Pause(CQueue** ppSlot, bool bPause, std::string* pstrError)
{
    if (!ppSlot || !*ppSlot || !m_pControl)
        return Fail(pstrError, bPause ? "Error. Can't Pause DirectX Graph" : "Error. Can't restart play of DirectX Graph");
    CQueue* pEntry = *ppSlot;
    if (bPause)
    {
        // A change still under way completes on its own; the play pass's
        // polls see one that fails.
        if (FAILED(m_pControl->Pause()))
            return Fail(pstrError, "Error. Can't Pause DirectX Graph");
        pEntry->m_eQueueStatus = QST_PAUSED;
        return true;
    }
    if (FAILED(m_pControl->Run()))
        return Fail(pstrError, "Error. Can't restart play of DirectX Graph");
    pEntry->m_eQueueStatus = QST_PLAYING;
    return true;
}

bool CDirectXGraph::Seek(CQueue** ppSlot, int64_t n64Position, std::string* pstrError)
{
    if (!ppSlot || !*ppSlot || !m_pSeeking)
        return Fail(pstrError, "Error. Can't go to that position.");
    int64_t current = n64Position;
    int64_t stop = 0;
    HResult hr = m_pSeeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &stop,
                                          AM_SEEKING_NoPositioning | AM_SEEKING_ReturnTime);
    if (FAILED(hr))
        return Fail(pstrError, "Error. Can't go to that position.");
    // While the seek completes the graph reports the new position.
    int64_t position = 0;
    if (SUCCEEDED(m_pSeeking->GetCurrentPosition(&position)))
        (*ppSlot)->m_n64CurrentTimeIn100NanoSeconds = position;
    return true;
}

bool CDirectXGraph::StopCurrentPlay(CQueue** ppSlot, std::string* pstrError)
{
    if (!ppSlot || !*ppSlot || !m_pControl)
        return true;
    if (FAILED(m_pControl->Stop()))
        return Fail(pstrError, "Error. Can't Stop DirectX Graph.");
    WaitForState(ppSlot);
    return true;
}

// ---------------------------------------------------------------- clean-up

void CDirectXGraph::ReleasePlayGraph()
{
    // What the GUI thread shares with the streaming threads is unhooked here:
    // the video window goes and the grabber calls back no more (its lock
    // waits out a call under way), so nothing of this engine is touched
    // once the rest is handed over.
    if (m_pVideoWindow)
    {
        m_pVideoWindow->DestroyWindow();
        m_pVideoWindow.reset();
    }
    m_pWindowlessControl.Reset();
    if (m_pSampleGrabber)
        m_pSampleGrabber->SetCallback(nullptr, 0);
    if (m_pEventEx)
        m_pEventEx->SetNotifyWindow(0, 0x8003, 0);
    if (!m_pGraph)
        return;
    // Stopping the pipeline and removing its filters waits on its streaming
    // threads: that runs on the teardown thread, which owns every object of
    // the graph from here on (the interfaces are all the graph itself).
    auto graph = std::make_shared<PlayGraphObjects>();
    graph->pGraph = std::move(m_pGraph);
    graph->pReferenceClock = std::move(m_pReferenceClock);
    graph->pMediaDet = std::move(m_pMediaDet);
    graph->filters = {Take(m_pInfTee),       Take(m_pDeckLinkAudio), Take(m_pDeckLinkVideo),
                      Take(m_pSourceFilter), Take(m_pGrabberFilter), Take(m_pVMR)};
    m_pSampleGrabber.Reset();
    m_pVMRConfig.Reset();
    m_pControl.Reset();
    m_pSeeking.Reset();
    m_pEvent.Reset();
    m_pEventEx.Reset();
    m_pMediaFilter.Reset();
    TearDownLater([graph] { graph->Release(); });
}

void CDirectXGraph::PlayGraphObjects::Release()
{
    pGraph->Stop();
    // The card's audio and then the clock go before the card's video (the
    // graph was built the other way round).
    for (size_t i = 0; i < filters.size(); ++i)
    {
        if (filters[i])
            pGraph->RemoveFilter(filters[i].Get());
        filters[i].Reset();
        if (i == 1)
        {
            pGraph->SetSyncSource(Ref<ReferenceClock>());
            pReferenceClock.Reset();
        }
    }
    for (auto left = pGraph->EnumFilters(); !left.empty(); left = pGraph->EnumFilters())
        pGraph->RemoveFilter(left.front().Get());
    pMediaDet.Reset();
    pGraph.Reset();
}

void CDirectXGraph::CleanupPlay(CQueue** ppSlot, std::string)
{
    if (!ppSlot || !*ppSlot)
        return;
    // The clip is done with: a later buffering studies the file again.
    m_pStudy.reset();
    if (!m_pGraph)
        return;
    // The graph is stopped and taken down on the teardown thread: nothing
    // here waits on the media framework.
    m_pGraph->Abort();
    ReleasePlayGraph();
    *ppSlot = nullptr;
}

bool CDirectXGraph::CleanupRecord(CQueue** ppSlot, std::string, std::string* pstrError)
{
    if (!ppSlot || !*ppSlot)
    {
        if (ppSlot)
            *ppSlot = nullptr;
        return Fail(pstrError, "Error. No queue entry.");
    }
    if (!m_pGraph)
    {
        *ppSlot = nullptr;
        return Fail(pstrError, "Error. No DirectX Graph.");
    }
    if (m_pControl)
        m_pControl->Stop();
    m_pGraph->Abort();
    ReleaseRecordGraph();
    ReleasePlayGraph();
    *ppSlot = nullptr;
    return true;
}
