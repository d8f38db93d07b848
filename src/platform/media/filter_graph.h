// The filter graph on one GStreamer pipeline: the graph builder (filters,
// pins, intelligent connect, rendering a file), the media control
// (Run/Pause/Stop/GetState), media seeking in 100-nanosecond units, the
// completion events and the choice of sync source.
//
// Rules the engine relies on:
// - waiting for completion on a graph that is not running fails at once;
// - a state change still under way answers VFW_S_STATE_INTERMEDIATE, and one
//   that stays under way longer than StateChangeLimitMs() turns the graph into
//   an error (GetState fails, EC_ERRORABORT is queued), so no wait is endless;
//   every call that looks at the graph (state, position, events) checks this;
// - duration and seeks work while stopped or paused: a start position set
//   while stopped or while a change is under way is applied after preroll;
// - positions outside the clip are refused.
// All calls belong to one thread (the GUI thread); GStreamer's streaming
// threads only post to the bus and never wait for that thread.
#pragma once

#include "platform/media/clip_scan.h"
#include "platform/media/filter.h"
#include "platform/media/reference_clock.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

typedef struct _GstMessage GstMessage;

namespace media
{
class FilterGraph : public RefCounted
{
public:
    // Hook "CreateFilterGraph".
    static HResult Create(Ref<FilterGraph>& out);
    ~FilterGraph() override;

    // --- graph builder ---
    HResult AddFilter(const Ref<Filter>& filter, const std::string& name); // hook "AddFilter"
    HResult RemoveFilter(Filter* filter);
    // The filters in the order they were added.
    std::vector<Ref<Filter>> EnumFilters() const;
    // Connects an output pin to an input pin, inserting a splitter behind a
    // file source (hook "Connect").
    HResult Connect(Pin* output, Pin* input);
    // Disconnects one pin and its partner.
    HResult Disconnect(Pin* pin);
    // Adds a source filter for a file (hook "AddSourceFilter"); fails when the
    // file is not playable media. The first form scans the file; the second
    // takes a scan made before (ScanClip, with any measured length and first
    // picture time), so a clip is scanned once.
    HResult AddSourceFilter(const std::string& path, const std::string& name, Ref<Filter>& out);
    HResult AddSourceFilter(const std::string& path, const ClipInfo& info, const std::string& name, Ref<Filter>& out);
    // Builds a whole play graph for a file: source, splitter, the video into a
    // free video renderer already in the graph (else a new one), the audio into
    // the default audio renderer (hook "RenderFile"). Scans as AddSourceFilter does.
    HResult RenderFile(const std::string& path);
    HResult RenderFile(const std::string& path, const ClipInfo& info);
    // Cancels a build in progress; nothing to cancel here.
    HResult Abort() { return S_OK; }

    // --- media control ---
    HResult Run();   // hook "Run"
    HResult Pause(); // hook "Pause"
    HResult Stop();  // hook "Stop"
    HResult GetState(int timeoutMs, FilterState* pState);
    // Ends every stream of a running graph and waits, at most `timeoutMs`,
    // until all sinks have taken the end (hook "EndStreams"): a writer then
    // has finished its file. E_ABORT when the wait ran out.
    HResult EndStreams(int timeoutMs);

    // --- media seeking (100-nanosecond units) ---
    HResult GetDuration(int64_t* pDuration); // hook "GetDuration"
    HResult GetCurrentPosition(int64_t* pPosition);
    HResult SetPositions(int64_t* pCurrent, uint32_t currentFlags, int64_t* pStop, uint32_t stopFlags); // hook "SetPositions"

    // --- media events ---
    HResult WaitForCompletion(int timeoutMs, long* pEvCode);
    HResult SetNotifyWindow(intptr_t window, int message, intptr_t instance); // hook "SetNotifyWindow"

    // --- media filter ---
    HResult SetSyncSource(const Ref<ReferenceClock>& clock);

    // True when a clip with a video stream prerolled without a single
    // picture (a file cut short): there is nothing to show.
    bool CuedWithoutPicture() const;

    // The last error the pipeline reported, for diagnostics.
    const std::string& LastError() const { return m_strLastError; }

private:
    FilterGraph();
    HResult ConnectDirect(Pin* output, Pin* input);
    void EnsureInPipeline(Filter* filter);
    void HandleMessage(GstMessage* msg);
    void Pump();
    // Handles bus messages while `condition` holds, at most `timeoutMs`.
    void WaitWhile(int timeoutMs, const std::function<bool()>& condition);
    bool IsPending();
    void BeginChange();
    void Fail(const std::string& why);
    HResult StartSeek(int64_t position);
    int64_t KnownDuration() const;
    // Where the clip's last picture starts (100 ns): the duration less one
    // frame of its video; the duration without video, no bound when unknown.
    int64_t LastPictureStart() const;
    // What a clip position needs added to become a demuxer seek position.
    int64_t ClipStart() const;
    // Turns a state change still under way after its limit into an error.
    void FailIfStuck();

    GstElement* m_pPipeline;
    std::vector<Ref<Filter>> m_Filters;
    FilterState m_eTarget = FilterState::Stopped;
    bool m_bFailed = false;
    bool m_bSeekInFlight = false;
    bool m_bEndOfStream = false;
    int64_t m_n64PendingStart = -1; // to apply after preroll
    int64_t m_n64Position = 0;      // last known position
    std::chrono::steady_clock::time_point m_ChangeStart;
    std::deque<long> m_Events;
    std::string m_strLastError;
    Ref<ReferenceClock> m_pSyncSource;
    bool m_bSyncSourceSet = false;
};

// Interface names the engine holds; they all refer to the one graph object.
using IGraphBuilder = FilterGraph;
using IMediaControl = FilterGraph;
using IMediaSeeking = FilterGraph;
using IMediaEvent = FilterGraph;
using IMediaEventEx = FilterGraph;
using IMediaFilter = FilterGraph;

// Takes one interface of an object (hook named by `step`).
template <class T> HResult QueryInterface(const Ref<T>& object, const char* step, Ref<T>& out);
} // namespace media

#include "platform/media/failure_hooks.h"

template <class T> media::HResult media::QueryInterface(const Ref<T>& object, const char* step, Ref<T>& out)
{
    out.Reset();
    if (!object)
        return E_POINTER;
    if (ShouldFail(step))
        return E_NOINTERFACE;
    out = object;
    return S_OK;
}
