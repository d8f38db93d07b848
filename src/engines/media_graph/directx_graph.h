// The media-graph engine (graph kinds 0 "Generic" and 1 "DeckLink"): one play
// graph per clip, built in the first step of Buffer from one of two recipes
// (directx_play_graphs.cpp), cued, run and watched tick by tick
// (directx_graph.cpp). Progress goes into the entry's status and fields.
#pragma once

#include "engines/graph.h"
#include "engines/media_graph/clip_study.h"
#include "engines/media_graph/sg_callback_handler.h"
#include "engines/media_graph/video_window.h"
#include "platform/media/avi_mux.h"
#include "platform/media/device_renderers.h"
#include "platform/media/file_writer.h"
#include "platform/media/filter_graph.h"
#include "platform/media/media_detector.h"
#include "platform/media/mjpeg_compressor.h"
#include "platform/media/smart_tee.h"
#include "platform/media/tee_filter.h"
#include "platform/media/video_renderer.h"

#include <memory>
#include <vector>

class CDirectXGraph : public CGraph
{
public:
    // A failed build is retried on this many ticks in all before it is reported.
    static constexpr int kBuildAttempts = 3;
    // A build waits this many calls (ticks) at most for earlier graphs' teardown.
    static constexpr int kTeardownWaitCalls = 100;

    CDirectXGraph();
    ~CDirectXGraph() override;

    void GlobalInit() override {}
    void GlobalDeInit() override {}
    bool CanBufferNextDuringPlay() override { return false; }
    bool Buffer(CQueue* pEntry, std::string strLocalPath, std::string* pstrError) override;
    bool ShowVideoWindow(CQueue* pEntry) override;
    bool Play(CQueue* pEntry, std::string* pstrError) override;
    bool Pause(CQueue** ppSlot, bool bPause, std::string* pstrError) override;
    bool Seek(CQueue** ppSlot, int64_t n64Position, std::string* pstrError) override;
    bool StopCurrentPlay(CQueue** ppSlot, std::string* pstrError) override;
    void CleanupPlay(CQueue** ppSlot, std::string strReason) override;
    // Refused at once, text untouched: this engine does not record in the
    // running system. The recording steps stand behind it in RecordEntry.
    bool Record(CQueue* pEntry, std::string* pstrError) override { return false; }
    bool CleanupRecord(CQueue** ppSlot, std::string strReason, std::string* pstrError) override;

    // True when the slot holds no entry, there is no media control, or the
    // graph's state change is complete (a failed one counts as complete).
    bool IsStateComplete(CQueue** ppSlot);
    // The same, telling a failed (or timed-out) change from a completed one.
    enum class StateResult
    {
        Complete,
        Pending,
        Failed,
    };
    StateResult StateOf(CQueue** ppSlot);

    // The windowless renderer (Generic graph), none otherwise; the video window paints through it.
    media::VideoRendererFilter* WindowlessControl() const { return m_pWindowlessControl.Get(); }
    CVideoWindow* PlayVideoWindow() const { return m_pVideoWindow.get(); }
    bool HasGraph() const { return static_cast<bool>(m_pGraph); }
    // The sample grabber callback (DeckLink graph).
    CSGCallbackHandler& SampleGrabberCallback() { return m_SGCallback; }

    // The recording steps by the entry's status, for an engine that records:
    // QST_IN_QUEUE builds and runs the capture graph (QST_RECORDING); while
    // recording, an error of the graph fails, and the stop time or the level
    // RecordStop ends the recording (QST_RECORD_STOPPED, record slot cleaned
    // up through the host); QST_RECORD_STOPPED empties the record slot.
    bool RecordEntry(CQueue* pEntry, std::string* pstrError);
    // The capture recipe; true when the whole graph stands.
    bool BuildRecordGraph(CQueue* pEntry, std::string strRecordPath, std::string* pstrError);
    // The name a recording of `strFilename` gets: ".mpg" appended unless it ends so.
    static std::string RecordingFileName(const std::string& strFilename);
    CVideoWindow* PreviewVideoWindow() const { return m_pPreviewWindow.get(); }
    media::MjpegCompressorFilter* Compressor() const { return m_pMPegEncoder.Get(); }

    // The two recipes; true when the whole graph stands.
    bool BuildSimplePlayGraph(CQueue* pEntry, const std::string& strLocalPath, std::string* pstrError);
    bool BuildDeckLinkPlayGraph(CQueue* pEntry, const std::string& strLocalPath, std::string* pstrError);

private:
    bool Fail(std::string* pstrError, const char* pszText);
    void WaitForState(CQueue** ppSlot, int sleepMs = 50);
    bool BufferInit(CQueue* pEntry, const std::string& strLocalPath, std::string* pstrError);
    bool BufferCue(CQueue* pEntry, std::string* pstrError);
    // Unhooks the play graph from this engine and hands it to the teardown
    // thread, which stops it and releases every object of it.
    void ReleasePlayGraph();
    // A play graph handed over: its filters in the order they are removed.
    struct PlayGraphObjects
    {
        media::Ref<media::FilterGraph> pGraph;
        media::Ref<media::ReferenceClock> pReferenceClock;
        media::Ref<media::MediaDetector> pMediaDet;
        std::vector<media::Ref<media::Filter>> filters;
        void Release();
    };
    // Empties a filter member, giving its reference to the caller.
    template <class T> static media::Ref<media::Filter> Take(media::Ref<T>& member)
    {
        media::Ref<media::Filter> taken(member);
        member.Reset();
        return taken;
    }
    // Ends the streams, stops the graph and gives the file its name.
    bool FinishRecording(CQueue* pEntry);
    // Removes and releases the record-graph filters; an unfinished file goes.
    void ReleaseRecordGraph();

    // The sample grabber callback comes first: it outlives every pipeline that calls it.
    CSGCallbackHandler m_SGCallback;
    media::Ref<media::VideoRendererFilter> m_pWindowlessControl;
    std::unique_ptr<CVideoWindow> m_pVideoWindow;
    media::Ref<media::IGraphBuilder> m_pGraph;
    media::Ref<media::IMediaControl> m_pControl;
    media::Ref<media::IMediaSeeking> m_pSeeking;
    media::Ref<media::IMediaEvent> m_pEvent;
    media::Ref<media::VideoRendererFilter> m_pVMR;
    media::Ref<media::VideoRendererFilter> m_pVMRConfig;
    media::Ref<media::MediaDetector> m_pMediaDet;
    media::Ref<media::IMediaEventEx> m_pEventEx;
    media::Ref<media::Filter> m_pGrabberFilter;
    media::Ref<media::SampleGrabberFilter> m_pSampleGrabber;
    media::Ref<media::IMediaFilter> m_pMediaFilter;
    media::Ref<media::ReferenceClock> m_pReferenceClock;
    media::Ref<media::Filter> m_pInfTee;
    media::Ref<media::Filter> m_pDeckLinkAudio;
    media::Ref<media::Filter> m_pDeckLinkVideo;
    media::Ref<media::Filter> m_pSourceFilter;
    int m_nBuildFailures = 0;
    int m_nTeardownWaits = 0;

    // Recording.
    std::unique_ptr<CVideoWindow> m_pPreviewWindow;
    media::Ref<media::Filter> m_pVideoCapture;
    media::Ref<media::Filter> m_pAudioCapture;
    media::Ref<media::SmartTeeFilter> m_pSmartT;
    media::Ref<media::AviMuxFilter> m_pAVIMux;
    media::Ref<media::FileWriterFilter> m_pFileWriter;
    media::Ref<media::IFileSinkFilter> m_pFileSink;
    media::Ref<media::MjpegCompressorFilter> m_pMPegEncoder;
    media::Ref<media::IAMVideoCompression> m_pAMVideoCompression;
    std::string m_strRecordFile;   // being written (native path), empty once finished
    std::string m_strRecordTarget; // the cache copy's final name (native path)

    // The clip being buffered, studied once (off the GUI thread) for all build attempts.
    std::unique_ptr<CClipStudy> m_pStudy;
    std::string m_strStudiedPath;
};

// Factory pair of the engine.
CDirectXGraph* CreateDirectXGraph();
void DeleteDirectXGraph(CDirectXGraph* pGraph);
