/*
 * Keeps a set of filters over one GStreamer pipeline, adding a filter's bin to the pipeline only
 * when one of its pins is first linked, and mirrors each link in the pins' m_pConnected fields.
 * Control calls record a target state in m_eTarget and ask GStreamer for it without blocking;
 * Pump, WaitWhile and GetState then drain the bus, where HandleMessage turns errors, end of stream
 * and finished async changes into flags and queued events. A start position chosen while stopped,
 * or while a change is under way, waits in m_n64PendingStart until Pump sees the pipeline
 * prerolled to PAUSED; only then does Pump move on to PLAYING if the target is Running. Positions
 * are kept in 100-nanosecond units and are multiplied or divided by 100 at each GStreamer call. A
 * change still pending after StateChangeLimitMs() is turned into a failure by FailIfStuck.
 */
#include "platform/media/filter_graph.h"

#include "platform/media/gst_runtime.h"
#include "platform/media/output_manager.h"
#include "platform/media/source_filter.h"
#include "platform/media/splitter_filter.h"
#include "platform/media/video_renderer.h"
#include "platform/sys/thread_handoff.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace media
{
namespace
{
// Maps a target state onto the pipeline state that IsPending compares against. Stopped maps to
// READY, the state Stop sets, not NULL, which only the destructor and RemoveFilter set.
GstState GstStateFor(FilterState s)
{
    switch (s)
    {
    case FilterState::Stopped:
        return GST_STATE_READY;
    case FilterState::Paused:
        return GST_STATE_PAUSED;
    case FilterState::Running:
        return GST_STATE_PLAYING;
    }
    // Not reached for the three enumerators; it keeps every path returning a value.
    return GST_STATE_READY;
}
} // namespace

HResult FilterGraph::Create(Ref<FilterGraph>& out)
{
    // Emptied first so that a caller never keeps a stale graph when the "CreateFilterGraph" hook
    // forces a failure.
    out.Reset();
    if (ShouldFail("CreateFilterGraph"))
        return E_FAIL;
    out = Ref<FilterGraph>(new FilterGraph);
    return S_OK;
}

FilterGraph::FilterGraph()
{
    EnsureGstInitialized();
    // The pipeline is unnamed; ref_sink takes its floating reference, so the destructor's single
    // unref frees it.
    m_pPipeline = gst_pipeline_new(nullptr);
    gst_object_ref_sink(m_pPipeline);
    MarkDescriptorsCloseOnExec(); // the bus's socket pair
    if constexpr (sys::kMarksHandOffs)
    {
        // Messages cross from streaming threads to the thread that reads the
        // bus under GStreamer's own locks: each is marked where it is posted.
        GstBus* bus = gst_element_get_bus(m_pPipeline);
        // The handler runs on whichever thread posts the message and passes every message on. Its
        // HandOffRelease pairs with the HandOffAcquire at the top of HandleMessage on the reading
        // thread.
        gst_bus_set_sync_handler(
            bus,
            [](GstBus*, GstMessage* msg, gpointer)
            {
                sys::HandOffRelease(msg);
                return GST_BUS_PASS;
            },
            nullptr, nullptr);
        // gst_element_get_bus returns a new reference, released once the handler is installed.
        gst_object_unref(bus);
    }
}

FilterGraph::~FilterGraph()
{
    // The pipeline is brought to NULL before any bin is removed, so no streaming thread is left
    // running in a detached bin. Back pointers are cleared because filters are reference counted
    // and can outlive the graph.
    gst_element_set_state(m_pPipeline, GST_STATE_NULL);
    for (auto& f : m_Filters)
    {
        if (f->m_bInPipeline)
            gst_bin_remove(GST_BIN(m_pPipeline), f->m_pBin);
        f->m_bInPipeline = false;
        f->m_pGraph = nullptr;
        for (auto& pin : f->m_Pins)
            pin->m_pConnected = nullptr;
    }
    m_Filters.clear();
    gst_object_unref(m_pPipeline);
}

// ---------------------------------------------------------------- building

HResult FilterGraph::AddFilter(const Ref<Filter>& filter, const std::string& name)
{
    if (!filter)
        return E_POINTER;
    if (ShouldFail("AddFilter"))
        return E_FAIL;
    // A filter belongs to at most one graph: adding it again, even to this same graph, gives
    // VFW_E_WRONG_STATE.
    if (filter->m_pGraph)
        return VFW_E_WRONG_STATE;
    // An empty name keeps whatever name the filter already has.
    if (!name.empty())
        filter->m_strName = name;
    // The filter is not put into the pipeline yet; EnsureInPipeline does that when one of its pins
    // is first connected.
    filter->m_pGraph = this;
    m_Filters.push_back(filter);
    return S_OK;
}

HResult FilterGraph::RemoveFilter(Filter* filter)
{
    auto it = std::find_if(m_Filters.begin(), m_Filters.end(), [&](const Ref<Filter>& f) { return f.Get() == filter; });
    // A filter that is not in this graph gives E_INVALIDARG.
    if (it == m_Filters.end())
        return E_INVALIDARG;
    // This extra reference keeps the filter alive through the erase below until the function
    // returns.
    Ref<Filter> keep = *it;
    // Unconnected pins make Disconnect return S_FALSE and are passed over.
    for (auto& pin : filter->m_Pins)
        Disconnect(pin.get());
    if (filter->m_bInPipeline)
    {
        // The bin is stopped before removal so its elements are no longer running once it leaves
        // the pipeline.
        gst_element_set_state(filter->m_pBin, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pPipeline), filter->m_pBin);
        filter->m_bInPipeline = false;
    }
    filter->m_pGraph = nullptr;
    m_Filters.erase(it);
    return S_OK;
}

// Returns a copy, so a caller may remove filters while walking the result.
std::vector<Ref<Filter>> FilterGraph::EnumFilters() const { return m_Filters; }

void FilterGraph::EnsureInPipeline(Filter* filter)
{
    if (filter->m_bInPipeline)
        return;
    gst_bin_add(GST_BIN(m_pPipeline), filter->m_pBin);
    filter->m_bInPipeline = true;
    // A bin added to a pipeline that is already paused or playing would stay in its own state, so
    // it is brought up to match. While stopped, the pipeline's next state change carries the bin
    // along.
    if (m_eTarget != FilterState::Stopped)
        gst_element_sync_state_with_parent(filter->m_pBin);
}

HResult FilterGraph::ConnectDirect(Pin* output, Pin* input)
{
    if (!output || !input)
        return E_POINTER;
    // The checks run in a fixed order, each with its own code: null pins, wrong directions, a
    // filter from another graph, a pin already linked, then the input filter's own Accepts.
    if (output->Direction() != PinDirection::Output || input->Direction() != PinDirection::Input)
        return E_INVALIDARG;
    if (output->Owner()->m_pGraph != this || input->Owner()->m_pGraph != this)
        return VFW_E_NOT_CONNECTED;
    if (output->m_pConnected || input->m_pConnected)
        return VFW_E_ALREADY_CONNECTED;
    if (!input->Owner()->Accepts(input, output))
        return VFW_E_CANNOT_CONNECT;
    // Both bins must be in the same pipeline before their pads can be linked.
    EnsureInPipeline(output->Owner());
    EnsureInPipeline(input->Owner());
    output->Owner()->PrepareOutput(output);
    input->Owner()->PrepareInput(input, output);
    // GST_PAD_LINK_CHECK_NOTHING skips GStreamer's own hierarchy and caps checks, so compatibility
    // rests on Accepts above.
    if (gst_pad_link_full(output->Pad(), input->Pad(), GST_PAD_LINK_CHECK_NOTHING) != GST_PAD_LINK_OK)
        return VFW_E_CANNOT_CONNECT;
    // Pins are marked as connected only after the pad link succeeded, and the owners are told
    // afterwards.
    output->m_pConnected = input;
    input->m_pConnected = output;
    output->Owner()->OnConnected(output);
    input->Owner()->OnConnected(input);
    return S_OK;
}

HResult FilterGraph::Connect(Pin* output, Pin* input)
{
    if (!output || !input)
        return E_POINTER;
    if (ShouldFail("Connect"))
        return VFW_E_CANNOT_CONNECT;
    // Only a Stream-kind output going into a non-Stream input takes the splitter route; every
    // other pairing is linked directly.
    if (output->Kind() != PinKind::Stream || input->Kind() == PinKind::Stream)
        return ConnectDirect(output, input);
    // A file stream goes through a splitter first: the one already behind the
    // source, or a new one.
    Ref<Filter> splitter;
    bool made = false;
    // An output that already feeds something must feed a splitter, which is then reused. For
    // example, RenderFile's video Connect creates the splitter and its audio Connect takes another
    // output of that same splitter.
    if (Pin* peer = output->ConnectedTo())
    {
        if (!dynamic_cast<SplitterFilter*>(peer->Owner()))
            return VFW_E_ALREADY_CONNECTED;
        splitter = Ref<Filter>(peer->Owner());
    }
    else
    {
        auto* source = dynamic_cast<SourceFilter*>(output->Owner());
        if (!source)
            return VFW_E_CANNOT_CONNECT;
        // The splitter is built from the source's scan and registered straight into m_Filters, so
        // the "AddFilter" hook and naming are not applied to it.
        splitter = Ref<Filter>(new SplitterFilter(source->Info()));
        splitter->m_pGraph = this;
        m_Filters.push_back(splitter);
        made = true;
        HResult hr = ConnectDirect(output, splitter->Pins()[0].get());
        if (FAILED(hr))
        {
            // A splitter that could not be fed is disconnected and dropped again.
            RemoveFilter(splitter.Get());
            return hr;
        }
    }
    // The first free splitter output that the input accepts wins; if ConnectDirect fails, the next
    // output is tried.
    for (const auto& pin : splitter->Pins())
    {
        if (pin->Direction() == PinDirection::Output && !pin->ConnectedTo() && input->Owner()->Accepts(input, pin.get()))
            if (SUCCEEDED(ConnectDirect(pin.get(), input)))
                return S_OK;
    }
    // Only a splitter made by this call is removed; a reused one keeps its other connections.
    if (made)
        RemoveFilter(splitter.Get());
    return VFW_E_CANNOT_CONNECT;
}

HResult FilterGraph::Disconnect(Pin* pin)
{
    if (!pin)
        return E_POINTER;
    Pin* peer = pin->m_pConnected;
    // An unconnected pin gives S_FALSE and changes nothing.
    if (!peer)
        return S_FALSE;
    // gst_pad_unlink takes the source pad first, whichever side the caller passed.
    Pin* out = pin->Direction() == PinDirection::Output ? pin : peer;
    Pin* in = out == pin ? peer : pin;
    gst_pad_unlink(out->Pad(), in->Pad());
    pin->m_pConnected = nullptr;
    peer->m_pConnected = nullptr;
    pin->Owner()->OnConnected(pin);
    peer->Owner()->OnConnected(peer);
    return S_OK;
}

HResult FilterGraph::AddSourceFilter(const std::string& path, const std::string& name, Ref<Filter>& out)
{
    out.Reset();
    ClipInfo info;
    std::string reason;
    // On a failed scan the reason goes to m_strLastError, and no filter is built.
    if (!ScanClip(path, info, reason))
    {
        m_strLastError = path + ": " + reason;
        return VFW_E_UNSUPPORTED_STREAM;
    }
    return AddSourceFilter(path, info, name, out);
}

HResult FilterGraph::AddSourceFilter(const std::string& path, const ClipInfo& info, const std::string& name,
                                     Ref<Filter>& out)
{
    out.Reset();
    if (ShouldFail("AddSourceFilter"))
        return E_FAIL;
    // A scan that found no streams is refused before the file is opened.
    if (info.streams.empty())
        return VFW_E_UNSUPPORTED_STREAM;
    auto* file = new SourceFilter(path, info);
    // The Ref owns the filter at once, so an open failure below frees it on return.
    Ref<Filter> source(file);
    if (!file->IsOpen())
    {
        // The errno from opening the file gives both the message and the returned code.
        m_strLastError = path + ": " + std::strerror(file->OpenError());
        return HResultFromErrno(file->OpenError());
    }
    source->m_strName = name.empty() ? path : name;
    source->m_pGraph = this;
    m_Filters.push_back(source);
    out = source;
    return S_OK;
}

HResult FilterGraph::RenderFile(const std::string& path)
{
    ClipInfo info;
    std::string reason;
    // Unlike AddSourceFilter, a failed scan is only recorded here; the second form then decides
    // with whatever info holds.
    if (!ScanClip(path, info, reason))
        m_strLastError = path + ": " + reason;
    return RenderFile(path, info);
}

HResult FilterGraph::RenderFile(const std::string& path, const ClipInfo& info)
{
    if (ShouldFail("RenderFile"))
        return E_FAIL;
    Ref<Filter> source;
    HResult hr = AddSourceFilter(path, info, path, source);
    if (FAILED(hr))
        return hr;
    const bool hasVideo = std::any_of(info.streams.begin(), info.streams.end(),
                                      [](const StreamInfo& s) { return s.kind == MajorType::Video; });
    const bool hasAudio = std::any_of(info.streams.begin(), info.streams.end(),
                                      [](const StreamInfo& s) { return s.kind == MajorType::Audio; });
    // A file with streams of other kinds only is refused, but its source filter stays in the
    // graph.
    if (!hasVideo && !hasAudio)
        return VFW_E_UNSUPPORTED_STREAM;
    // Video and audio both connect from this one source pin; Connect puts the splitter between
    // them.
    Pin* sourceOut = source->Pins()[0].get();
    if (hasVideo)
    {
        Pin* rendererIn = nullptr;
        // The first video renderer whose input is still free is reused, such as one the caller
        // added before rendering.
        for (const auto& f : m_Filters)
            if (dynamic_cast<VideoRendererFilter*>(f.Get()) && !f->Pins()[0]->ConnectedTo())
            {
                rendererIn = f->Pins()[0].get();
                break;
            }
        if (!rendererIn)
        {
            Ref<VideoRendererFilter> renderer;
            if (FAILED(hr = VideoRendererFilter::Create(renderer)) || FAILED(hr = AddFilter(renderer, "Video Renderer")))
                return hr;
            rendererIn = renderer->Pins()[0].get();
        }
        if (FAILED(hr = Connect(sourceOut, rendererIn)))
            return hr;
    }
    if (hasAudio)
    {
        // Audio always gets a new default renderer. A failure partway leaves the filters added so
        // far in the graph.
        Ref<Filter> audio = CreateDefaultAudioRenderer();
        if (FAILED(hr = AddFilter(audio, audio->Name())) || FAILED(hr = Connect(sourceOut, audio->Pins()[0].get())))
            return hr;
    }
    return S_OK;
}

// ---------------------------------------------------------------- control

void FilterGraph::BeginChange() { m_ChangeStart = std::chrono::steady_clock::now(); }

void FilterGraph::Fail(const std::string& why)
{
    // Only the first failure is recorded: later ones keep its message and queue no second
    // EC_ERRORABORT. Only Stop clears m_bFailed.
    if (m_bFailed)
        return;
    m_bFailed = true;
    m_strLastError = why;
    m_Events.push_back(EC_ERRORABORT);
}

void FilterGraph::HandleMessage(GstMessage* msg)
{
    sys::HandOffAcquire(msg);
    switch (GST_MESSAGE_TYPE(msg))
    {
    case GST_MESSAGE_ERROR:
    {
        GError* err = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(msg, &err, &debug);
        Fail(err ? err->message : "pipeline error");
        g_clear_error(&err);
        g_free(debug);
        break;
    }
    case GST_MESSAGE_EOS:
        // End of stream is always noted for EndStreams. EC_COMPLETE is queued only when the target
        // is Running, so an end reached while paused does not satisfy WaitForCompletion.
        m_bEndOfStream = true;
        if (m_eTarget == FilterState::Running)
            m_Events.push_back(EC_COMPLETE);
        break;
    case GST_MESSAGE_ASYNC_DONE:
        // ASYNC_DONE ends a flushing seek; clearing the flag lets Pump and position queries
        // resume.
        m_bSeekInFlight = false;
        break;
    default:
        break;
    }
}

HResult FilterGraph::StartSeek(int64_t position)
{
    // Positions count from the clip's first picture; the demuxer seeks on the
    // stream's own time line.
    // On a clip whose time line the splitter keeps, the demuxer is sent a
    // second early (so decoding starts from a whole group of pictures) and the
    // splitter cuts the pictures before the position, never past the last
    // picture's start (a cut past it would leave the decoder no picture).
    // The demuxer finds a time by the packets' clock, which runs ahead of the
    // pictures by the muxer's delay: a seek within the first second goes to
    // the very start of the file, or the first groups would be skipped.
    int64_t lead = 0;
    for (const auto& f : m_Filters)
        if (auto* splitter = dynamic_cast<SplitterFilter*>(f.Get()))
            if (splitter->KeepsTimeLine())
            {
                // Each splitter that keeps the time line is told where to cut, clamped to the
                // start of the last picture.
                splitter->NoteSeek(std::min(position, LastPictureStart()));
                lead = std::min<int64_t>(position, kUnitsPerSecond);
            }
    // For example, with a kept time line a seek to 0.4 s gives lead 0.4 s and goes to demuxer
    // position 0, while a seek to 5 s gives lead 1 s and goes to 4 s plus ClipStart(). Without
    // such a splitter the lead is 0, and the demuxer position is the position plus ClipStart().
    const int64_t demuxerPosition = lead > 0 && position <= lead ? 0 : position - lead + ClipStart();
    // The multiplication by 100 converts to nanoseconds. FLUSH drops data already queued, and
    // ACCURATE asks for the exact position rather than the nearest key frame.
    if (!gst_element_seek_simple(m_pPipeline, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 demuxerPosition * 100))
        return E_FAIL;
    m_bSeekInFlight = true;
    // The requested position is reported until ASYNC_DONE lets GetCurrentPosition query the
    // pipeline again.
    m_n64Position = position;
    BeginChange();
    return S_OK;
}

void FilterGraph::Pump()
{
    GstBus* bus = gst_element_get_bus(m_pPipeline);
    // Drains only the messages already queued, without blocking.
    while (GstMessage* msg = gst_bus_pop(bus))
    {
        HandleMessage(msg);
        gst_message_unref(msg);
    }
    gst_object_unref(bus);
    FailIfStuck();
    // Nothing is driven while failed, while a seek is in flight or while stopped.
    if (m_bFailed || m_bSeekInFlight || m_eTarget == FilterState::Stopped)
        return;
    GstState cur = GST_STATE_NULL;
    GstState pending = GST_STATE_NULL;
    // A zero timeout makes the state query return at once.
    GstStateChangeReturn ret = gst_element_get_state(m_pPipeline, &cur, &pending, 0);
    if (ret == GST_STATE_CHANGE_ASYNC)
        return;
    if (ret == GST_STATE_CHANGE_FAILURE)
    {
        Fail("state change failed");
        return;
    }
    // A pending start is applied as soon as preroll reaches PAUSED. Pump returns here, so PLAYING
    // waits until that seek's ASYNC_DONE has cleared m_bSeekInFlight on a later pump.
    if (m_n64PendingStart >= 0 && cur >= GST_STATE_PAUSED)
    {
        int64_t start = m_n64PendingStart;
        m_n64PendingStart = -1;
        if (FAILED(StartSeek(start)))
            Fail("seek refused");
        return;
    }
    // This step plays the pipeline after the seek has settled, because Run skips set_state while a
    // seek or a pending start is waiting.
    if (m_eTarget == FilterState::Running && cur != GST_STATE_PLAYING && m_n64PendingStart < 0)
        if (gst_element_set_state(m_pPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            Fail("can't start the pipeline");
}

void FilterGraph::WaitWhile(int timeoutMs, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    GstBus* bus = gst_element_get_bus(m_pPipeline);
    while (condition())
    {
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // A zero or negative timeout ends the loop at once, after one check of the condition.
        if (remaining <= 0)
            break;
        // Each pop waits at most 20 ms so the condition and the deadline are checked often on a
        // quiet bus; a 50 ms timeout gives waits of 20, 20 and 10 ms.
        if (GstMessage* msg = gst_bus_timed_pop(bus, std::min<int64_t>(remaining, 20) * GST_MSECOND))
        {
            HandleMessage(msg);
            gst_message_unref(msg);
        }
        Pump();
    }
    gst_object_unref(bus);
}

void FilterGraph::FailIfStuck()
{
    if (m_bFailed || m_eTarget == FilterState::Stopped || !IsPending())
        return;
    // The limit is measured from the last BeginChange, which Pause, Run, StartSeek and a deferred
    // SetPositions call.
    if (std::chrono::steady_clock::now() - m_ChangeStart > std::chrono::milliseconds(StateChangeLimitMs()))
        Fail("state change did not complete in time");
}

bool FilterGraph::IsPending()
{
    if (m_bFailed)
        return false;
    if (m_eTarget == FilterState::Stopped)
        return false;
    // The "StallStateChange" hook makes a change never finish, so that the time limit can be
    // exercised.
    if (ShouldFail("StallStateChange"))
        return true;
    if (m_bSeekInFlight || m_n64PendingStart >= 0)
        return true;
    GstState cur = GST_STATE_NULL;
    GstState pending = GST_STATE_NULL;
    if (gst_element_get_state(m_pPipeline, &cur, &pending, 0) == GST_STATE_CHANGE_ASYNC)
        return true;
    // The change counts as settled only when the pipeline sits in the state that maps from the
    // target.
    return cur != GstStateFor(m_eTarget);
}

HResult FilterGraph::Pause()
{
    if (ShouldFail("Pause") || m_bFailed)
        return E_FAIL;
    if (m_bSyncSourceSet)
    {
        // The clock choice applies only after SetSyncSource; a null clock, or one without a
        // GstClock, returns the pipeline to automatic clock selection.
        if (m_pSyncSource && m_pSyncSource->Clock())
            gst_pipeline_use_clock(GST_PIPELINE(m_pPipeline), m_pSyncSource->Clock());
        else
            gst_pipeline_auto_clock(GST_PIPELINE(m_pPipeline));
    }
    // Events from an earlier run are dropped when starting from stopped.
    if (m_eTarget == FilterState::Stopped)
        m_Events.clear();
    m_eTarget = FilterState::Paused;
    BeginChange();
    if (gst_element_set_state(m_pPipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
    {
        // Pumping first lets an error message already on the bus be recorded before this generic
        // one, since the first failure wins.
        Pump();
        Fail("can't pause the pipeline");
        return E_FAIL;
    }
    Pump();
    // S_FALSE means preroll is still under way.
    return IsPending() ? S_FALSE : S_OK;
}

HResult FilterGraph::Run()
{
    if (ShouldFail("Run") || m_bFailed)
        return E_FAIL;
    if (m_eTarget == FilterState::Stopped)
    {
        // Preroll first; Pump applies a pending start and then goes on to play.
        HResult hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    m_eTarget = FilterState::Running;
    BeginChange();
    // While a seek or a pending start waits, PLAYING is not requested here; Pump requests it once
    // they have cleared.
    if (!m_bSeekInFlight && m_n64PendingStart < 0 &&
        gst_element_set_state(m_pPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    {
        Pump();
        Fail("can't run the pipeline");
        return E_FAIL;
    }
    Pump();
    return IsPending() ? S_FALSE : S_OK;
}

HResult FilterGraph::Stop()
{
    if (ShouldFail("Stop"))
        return E_FAIL;
    if (ShouldFail("SlowStop")) // a stop that waits on the streaming threads as long as slow ones seen on air
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int64_t position = 0;
    // The position is read before READY resets it, so the next Pause or Run resumes there through
    // m_n64PendingStart. If already stopped, an earlier pending start is kept.
    if (m_eTarget != FilterState::Stopped && !m_bFailed)
        GetCurrentPosition(&position);
    else if (m_eTarget == FilterState::Stopped && m_n64PendingStart > 0)
        position = m_n64PendingStart;
    GstStateChangeReturn ret = gst_element_set_state(m_pPipeline, GST_STATE_READY);
    GstBus* bus = gst_element_get_bus(m_pPipeline);
    // Flushing drops messages queued before the stop, so an old error or end of stream does not
    // reach the next run.
    gst_bus_set_flushing(bus, TRUE);
    gst_bus_set_flushing(bus, FALSE);
    gst_object_unref(bus);
    m_eTarget = FilterState::Stopped;
    m_bSeekInFlight = false;
    // Stop is the one call that leaves the failed state.
    m_bFailed = false;
    m_Events.clear();
    m_n64Position = position;
    // A position of 0 needs no pending start, because the pipeline starts at 0 from READY.
    m_n64PendingStart = position > 0 ? position : -1;
    return ret == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

HResult FilterGraph::EndStreams(int timeoutMs)
{
    if (ShouldFail("EndStreams"))
        return E_FAIL;
    if (m_bFailed)
        return E_FAIL;
    if (m_eTarget != FilterState::Running)
        return VFW_E_WRONG_STATE;
    // The flag is cleared so that only an end of stream that follows this event counts.
    m_bEndOfStream = false;
    // Live sources answer the event by ending their streams; the message
    // comes once every sink has received the end.
    if (!gst_element_send_event(m_pPipeline, gst_event_new_eos()))
        return E_FAIL;
    WaitWhile(timeoutMs, [this] { return !m_bEndOfStream && !m_bFailed; });
    if (m_bFailed)
        return E_FAIL;
    return m_bEndOfStream ? S_OK : E_ABORT;
}

HResult FilterGraph::GetState(int timeoutMs, FilterState* pState)
{
    if (!pState)
        return E_POINTER;
    *pState = m_eTarget;
    Pump();
    WaitWhile(timeoutMs, [this] { return IsPending(); });
    // Checked once more in case the wait ran out while the change was still under way.
    FailIfStuck();
    if (m_bFailed)
        return E_FAIL;
    if (!IsPending())
    {
        // The file and the clock's and queues' socket pairs opened while
        // prerolling: no program the server starts inherits them.
        MarkDescriptorsCloseOnExec();
        return S_OK;
    }
    // Still under way and within the limit.
    return VFW_S_STATE_INTERMEDIATE;
}

bool FilterGraph::CuedWithoutPicture() const
{
    bool video = false;
    int64_t pictures = 0;
    for (const auto& f : m_Filters)
    {
        if (auto* source = dynamic_cast<SourceFilter*>(f.Get()))
            for (const StreamInfo& s : source->Info().streams)
                video = video || s.kind == MajorType::Video;
        if (auto* splitter = dynamic_cast<SplitterFilter*>(f.Get()))
            pictures += splitter->VideoBuffers();
    }
    // Video buffers are counted across every splitter: true only when some source has video and no
    // splitter delivered a picture.
    return video && pictures == 0;
}

// ---------------------------------------------------------------- seeking

int64_t FilterGraph::ClipStart() const
{
    // The first splitter with a nonzero seek offset decides; 0 when none has one.
    for (const auto& f : m_Filters)
        if (auto* splitter = dynamic_cast<SplitterFilter*>(f.Get()))
            if (int64_t offset = splitter->SeekOffset())
                return offset;
    return 0;
}

int64_t FilterGraph::KnownDuration() const
{
    // The largest scanned duration among the sources is used; -1 means none is known.
    int64_t best = -1;
    for (const auto& f : m_Filters)
        if (auto* source = dynamic_cast<SourceFilter*>(f.Get()))
            best = std::max(best, source->Info().duration);
    if (best < 0)
    {
        gint64 d = 0;
        // The pipeline is asked only when no scan gave a length; its nanoseconds are divided down
        // to 100-ns units.
        if (gst_element_query_duration(m_pPipeline, GST_FORMAT_TIME, &d) && d > 0)
            best = d / 100;
    }
    return best;
}

int64_t FilterGraph::LastPictureStart() const
{
    const int64_t duration = KnownDuration();
    if (duration < 0)
        return std::numeric_limits<int64_t>::max();
    for (const auto& f : m_Filters)
        if (auto* source = dynamic_cast<SourceFilter*>(f.Get()))
            for (const StreamInfo& s : source->Info().streams)
                if (s.kind == MajorType::Video && s.fpsNum > 0 && s.fpsDen > 0)
                    return std::max<int64_t>(0, duration - kUnitsPerSecond * s.fpsDen / s.fpsNum);
    return duration;
}

HResult FilterGraph::GetDuration(int64_t* pDuration)
{
    if (!pDuration)
        return E_POINTER;
    if (ShouldFail("GetDuration"))
        return E_FAIL;
    int64_t d = KnownDuration();
    // E_FAIL when neither a scan nor the pipeline knows the length.
    if (d < 0)
        return E_FAIL;
    *pDuration = d;
    return S_OK;
}

HResult FilterGraph::GetCurrentPosition(int64_t* pPosition)
{
    if (!pPosition)
        return E_POINTER;
    Pump();
    // While stopped, the pending start is reported, or 0 when there is none.
    if (m_eTarget == FilterState::Stopped)
    {
        *pPosition = m_n64PendingStart > 0 ? m_n64PendingStart : 0;
        return S_OK;
    }
    // During a seek or while a start is pending, the requested position is reported rather than
    // the pipeline's.
    if (!m_bSeekInFlight && m_n64PendingStart < 0)
    {
        gint64 pos = 0;
        if (gst_element_query_position(m_pPipeline, GST_FORMAT_TIME, &pos) && pos >= 0)
        {
            m_n64Position = pos / 100;
            int64_t d = KnownDuration();
            // Clamped so that a position never exceeds the known duration.
            if (d >= 0 && m_n64Position > d)
                m_n64Position = d;
        }
    }
    *pPosition = m_n64Position;
    return S_OK;
}

HResult FilterGraph::SetPositions(int64_t* pCurrent, uint32_t currentFlags, int64_t* pStop, uint32_t stopFlags)
{
    if (ShouldFail("SetPositions"))
        return E_FAIL;
    // Only an absolute current position is acted on; the stop position and its flags are ignored.
    if (!(currentFlags & AM_SEEKING_AbsolutePositioning) || !pCurrent)
        return S_OK; // nothing to move
    const int64_t position = *pCurrent;
    const int64_t duration = KnownDuration();
    // With a 10 s duration, 10 s is accepted and 10.1 s refused; with an unknown duration only
    // negative positions are refused.
    if (position < 0 || (duration >= 0 && position > duration))
        return E_INVALIDARG;
    if (m_bFailed)
        return E_FAIL;
    if (m_eTarget == FilterState::Stopped)
    {
        // From READY a pipeline always starts at 0.
        m_n64PendingStart = position > 0 ? position : -1;
        m_n64Position = position;
        return S_OK;
    }
    if (IsPending())
    {
        // While a change is under way the seek is deferred to Pump after preroll, and BeginChange
        // restarts the time limit.
        m_n64PendingStart = position;
        m_n64Position = position;
        BeginChange();
        return S_FALSE;
    }
    HResult hr = StartSeek(position);
    if (FAILED(hr))
        return hr;
    // S_FALSE: the seek has started but has not finished.
    return S_FALSE;
}

// ---------------------------------------------------------------- events

HResult FilterGraph::WaitForCompletion(int timeoutMs, long* pEvCode)
{
    if (!pEvCode)
        return E_POINTER;
    *pEvCode = 0;
    // Fails at once on a graph that is not running, without pumping.
    if (m_eTarget != FilterState::Running)
        return VFW_E_WRONG_STATE;
    Pump();
    // Any queued event ends the wait, EC_COMPLETE or EC_ERRORABORT. Events come out oldest first,
    // one per call.
    WaitWhile(timeoutMs, [this] { return m_Events.empty(); });
    if (m_Events.empty())
        return E_ABORT;
    *pEvCode = m_Events.front();
    m_Events.pop_front();
    return S_OK;
}

HResult FilterGraph::SetNotifyWindow(intptr_t, int, intptr_t)
{
    // The arguments are ignored; only the hook can change the result.
    return ShouldFail("SetNotifyWindow") ? E_FAIL : S_OK;
}

HResult FilterGraph::SetSyncSource(const Ref<ReferenceClock>& clock)
{
    // The clock is only stored here; Pause applies it, and Run calls Pause only when starting from
    // stopped.
    m_pSyncSource = clock;
    m_bSyncSourceSet = true;
    return S_OK;
}
} // namespace media
