// The two play-graph recipes of the media-graph engine. Each step runs only
// when the one before succeeded; a failed step stores its text and returns
// false, leaving what was made for the clean-up.
#include "queue/queue_entry.h"
#include "engines/media_graph/directshow_helpers.h"
#include "engines/media_graph/directx_graph.h"
#include "engines/media_graph/directx_host.h"
#include "platform/fs/path_map.h"

using namespace media;

namespace
{
// Window class of every video window.
constexpr const char* kVideoClass = "CardovellineVideoClass";
// The application message base plus 3: the graph's notification message.
constexpr int kGraphNotifyMessage = 0x8003;
} // namespace

// Builds the Generic recipe: a graph with its control, event and seeking interfaces and a
// windowless renderer that draws into the engine's video window, then RenderFile connects the
// clip. Each failed step returns through Fail and leaves the members made so far set for the
// clean-up.
bool CDirectXGraph::BuildSimplePlayGraph(CQueue* pEntry, const std::string& strLocalPath, std::string* pstrError)
{
    // A null host is allowed here; the window then takes a 720x576 rectangle and no parent.
    IDirectXHost* host = GetDirectXHost();
    // Create fills m_pGraph, and every interface below is queried from it.
    if (FAILED(FilterGraph::Create(m_pGraph)))
        return Fail(pstrError, "Can't create DirectX Graph Builder.");
    if (FAILED(QueryInterface(m_pGraph, "QueryMediaControl", m_pControl)))
        return Fail(pstrError, "Can't create Media Control for DirectX Graph.");
    if (FAILED(QueryInterface(m_pGraph, "QueryMediaEvent", m_pEvent)))
        return Fail(pstrError, "Can't create Media Event for DirectX Graph.");
    if (FAILED(VideoRendererFilter::Create(m_pVMR)))
        return Fail(pstrError, "Can't create Video Mixing Renderer for DirectX Graph.");
    // The renderer is in the graph before RenderFile runs at the end of this recipe.
    if (FAILED(m_pGraph->AddFilter(m_pVMR, "Video Mixing Renderer")))
        return Fail(pstrError, "Can't connect Video Mixing Renderer to DirectX Graph.");
    if (FAILED(QueryInterface(m_pVMR, "QueryFilterConfig", m_pVMRConfig)))
        return Fail(pstrError, "Can't create Video Mixing Renderer Filter Config for DirectX Graph.");
    if (FAILED(QueryInterface(m_pGraph, "QueryMediaSeeking", m_pSeeking)))
        return Fail(pstrError, "Can't create Media Seeking for DirectX Graph.");
    // The windowless control is queried only after this mode is set, at the next step.
    if (FAILED(m_pVMRConfig->SetRenderingMode(RenderingMode::Windowless)))
        return Fail(pstrError, "Can't set Windowless mode in the Filter Config interface for DirectX Graph.");
    if (FAILED(QueryInterface(m_pVMR, "QueryWindowlessControl", m_pWindowlessControl)))
        return Fail(pstrError, "Can't get Windowless Control for DirectX Graph.");
    // The window is made once per engine and kept hidden, and later builds reuse it.
    if (!m_pVideoWindow)
    {
        const Rect rc = host ? host->VideoWindowRect() : Rect{0, 0, 720, 576};
        m_pVideoWindow = std::make_unique<CVideoWindow>();
        m_pVideoWindow->Create(kVideoClass, "Video Window", rc, host ? host->MainWindow() : nullptr, 0);
        m_pVideoWindow->m_rcVideo = rc;
        m_pVideoWindow->ShowWindow(false);
    }
    // Refreshed on every build, so the window always points back at the engine that built the
    // current graph.
    m_pVideoWindow->m_pOwnerEngine = this; // the entry's engine
    // The renderer draws into the surface of the engine's video window.
    if (FAILED(m_pWindowlessControl->SetVideoClippingWindow(m_pVideoWindow->Surface())))
        return Fail(pstrError, "Can't set Video Clipping for DirectX Graph.");
    int32_t width = 0;
    int32_t height = 0;
    if (FAILED(m_pWindowlessControl->GetNativeVideoSize(&width, &height)))
        return Fail(pstrError, "Can't get Get Native Video Size for DirectX Graph.");
    // The source rectangle is the whole native frame, and the destination fills the client area
    // from its origin; for example, a 1280x720 client area gives the destination {0, 0, 1280,
    // 720}.
    const Rect source{0, 0, width, height};
    const Rect client = m_pVideoWindow->GetClientRect();
    const Rect dest{0, 0, client.Width(), client.Height()};
    m_pWindowlessControl->SetVideoPosition(&source, &dest); // a failure here changes nothing
    const std::string nativePath = fsys::ToNativePath(strLocalPath);
    // When the clip has been studied, its stored info goes to RenderFile with the path; otherwise
    // RenderFile gets the path alone.
    if (FAILED(m_pStudy ? m_pGraph->RenderFile(nativePath, m_pStudy->Info()) : m_pGraph->RenderFile(nativePath)))
        return Fail(pstrError, "Can't Produce a simple video renderer graph for DirectX Graph.");
    return true;
}

// Builds the DeckLink recipe: source, then sample grabber, then infinite pin tee, then the chosen
// DeckLink video output, with audio taken from the first splitter or parser. The graph is clocked
// by the output renderer's reference clock, and its events are posted to the main window.
bool CDirectXGraph::BuildDeckLinkPlayGraph(CQueue* pEntry, const std::string& strLocalPath, std::string* pstrError)
{
    IDirectXHost* host = GetDirectXHost();
    // Stands in for both device lists when no host is registered, so the empty-list check below
    // fails the build.
    static const std::vector<std::string> kNone;
    const std::vector<std::string>& videoDevices = host ? host->VideoOutputDevices() : kNone;
    const std::vector<std::string>& audioDevices = host ? host->AudioOutputDevices() : kNone;
    // Checked before any object is made, so this failure leaves nothing to clean up.
    if (videoDevices.empty())
        return Fail(pstrError, "Trying to play a file on a DeckLink device without a DeckLink device to play it on. Aborting.");
    // A graph still held by this engine refuses a second build instead of overwriting it.
    if (m_pGraph)
        return Fail(pstrError, "Trying to play a file that is already playing. Aborting.");
    if (FAILED(FilterGraph::Create(m_pGraph)))
        return Fail(pstrError, "Can't create DirectX Graph Builder.");
    if (FAILED(QueryInterface(m_pGraph, "QueryMediaFilter", m_pMediaFilter)))
        return Fail(pstrError, "Can't get IMediaFilter from DirectX Graph.");
    if (FAILED(MediaDetector::Create(m_pMediaDet)))
        return Fail(pstrError, "Can't get IMediaDetector from DirectX Graph.");
    if (FAILED(QueryInterface(m_pGraph, "QueryMediaEventEx", m_pEventEx)) || !m_pEventEx)
        return Fail(pstrError, "Can't get IMediaEvent from DirectX Graph.");
    // With no host the notify window is null; the message is the graph notification with a
    // parameter of 0.
    if (FAILED(m_pEventEx->SetNotifyWindow(reinterpret_cast<intptr_t>(host ? host->MainWindow() : nullptr),
                                           kGraphNotifyMessage, 0)))
        return Fail(pstrError, "Can't Set Notify Window in DirectX Graph.");
    if (FAILED(QueryInterface(m_pGraph, "QueryMediaControl", m_pControl)))
        return Fail(pstrError, "Can't get m_pControl from DirectX Graph.");
    if (FAILED(QueryInterface(m_pGraph, "QueryMediaEvent", m_pEvent)))
        return Fail(pstrError, "Can't get IMediaEvent from DirectX Graph.");
    if (FAILED(QueryInterface(m_pGraph, "QueryMediaSeeking", m_pSeeking)))
        return Fail(pstrError, "Can't get IMediaSeeking from DirectX Graph.");
    // The grabber is created and added to the graph in one call.
    if (FAILED(AddFilterByCLSID(m_pGraph.Get(), FilterClass::SampleGrabber, "Sample Grabber", m_pGrabberFilter)))
        return Fail(pstrError, "Can't create Sample Grabber for DirectX Graph.");
    // The cast yields null when the added filter is no SampleGrabberFilter.
    m_pSampleGrabber = Ref<SampleGrabberFilter>(dynamic_cast<SampleGrabberFilter*>(m_pGrabberFilter.Get()));
    // The reset drops any pointer the cast gave, so the clean-up never sees a sample grabber from
    // a failed step.
    if (ShouldFail("QuerySampleGrabber") || !m_pSampleGrabber)
    {
        m_pSampleGrabber.Reset();
        return Fail(pstrError, "Can't get ISampleGrabber from DirectX Graph.");
    }
    const std::string nativePath = fsys::ToNativePath(strLocalPath);
    if (FAILED(m_pStudy ? m_pGraph->AddSourceFilter(nativePath, m_pStudy->Info(), "Video Source Filter", m_pSourceFilter)
                        : m_pGraph->AddSourceFilter(nativePath, "Video Source Filter", m_pSourceFilter)))
        return Fail(pstrError, "Can't add source filter to DirectX Graph.");
    // The host is not null here, because with no host the video list is empty and the build has
    // already returned.
    const int32_t videoIndex = host->PlayVideoDeviceIndex();
    // An index out of range fails just like a missing device; for example, with two devices, index
    // 2 or -1 both end the build.
    if (videoIndex < 0 || videoIndex >= static_cast<int32_t>(videoDevices.size()) ||
        FAILED(AddFilterByDevName(m_pGraph.Get(), DeviceCategory::DeckLinkVideoOutput,
                                  videoDevices[static_cast<size_t>(videoIndex)], m_pDeckLinkVideo)))
        return Fail(pstrError, "Can't add Decklink video renderer to DirectX Graph.");
    // Only an OutputVideoRenderer can supply the clock; any other filter under that device name
    // fails the build.
    auto* outputRenderer = dynamic_cast<OutputVideoRenderer*>(m_pDeckLinkVideo.Get());
    if (!outputRenderer || FAILED(outputRenderer->QueryReferenceClock(m_pReferenceClock)))
        return Fail(pstrError, "Can't get IReferenceClock from DirectX Graph.");
    // When the query succeeds but yields no clock, no sync source is set here.
    if (m_pReferenceClock)
        m_pMediaFilter->SetSyncSource(m_pReferenceClock);
    // The audio renderer is chosen like the video output, but only after the video output is
    // already in the graph.
    const int32_t audioIndex = host->PlayAudioDeviceIndex();
    if (audioIndex < 0 || audioIndex >= static_cast<int32_t>(audioDevices.size()) ||
        FAILED(AddFilterByDevName(m_pGraph.Get(), DeviceCategory::AudioRenderer,
                                  audioDevices[static_cast<size_t>(audioIndex)], m_pDeckLinkAudio)))
        return Fail(pstrError, "Can't add Decklink audio renderer to DirectX Graph.");

    // The detector reads the play file itself (the cache or backup copy when
    // the clip came from there), not the requested path.
    if (m_pStudy)
        m_pMediaDet->PutFilename(nativePath, m_pStudy->Info());
    else
        m_pMediaDet->PutFilename(nativePath);
    // The media type of stream 0 decides the format the sample grabber is given.
    m_pMediaDet->PutCurrentStream(0);
    MediaType mt;
    if (FAILED(m_pMediaDet->GetStreamMediaType(&mt)))
        return Fail(pstrError, "Can't get Stream Media Type from DirectX Graph.");
    // The type is rewritten only when it carries a bitmap header; otherwise the grabber gets no
    // media type and no callback.
    if (BitmapInfoHeader* bmi = GetBitmapInfoHeader(&mt))
    {
        mt.subtype = SubType::RGB32;
        bmi->biBitCount = 32;
        bmi->biCompression = BI_RGB;
        // Uses the height's absolute value because a negative height marks a top-down frame; for
        // example, 720x576 gives 720 x 576 x 4 = 1,658,880 bytes.
        bmi->biSizeImage = static_cast<uint32_t>(bmi->biWidth * std::abs(bmi->biHeight) * 32 / 8);
        mt.lSampleSize = bmi->biSizeImage;
        // The callback learns the format before the grabber does, and it is attached only after
        // both have accepted the type.
        if (FAILED(m_SGCallback.SetMediaType(&mt)))
            return Fail(pstrError, "Can't set Stream Media Type to Sample Grabber Callback in DirectX Graph.");
        if (FAILED(m_pSampleGrabber->SetMediaType(mt)))
            return Fail(pstrError, "Can't set Stream Media Type to Sample Grabber in DirectX Graph.");
        m_pSampleGrabber->SetCallback(&m_SGCallback, 0);
    }
    // The video chain is joined in order, with each connection using the filter the previous one
    // joined.
    if (FAILED(ConnectFilters(m_pGraph.Get(), m_pSourceFilter.Get(), nullptr, m_pGrabberFilter.Get(), nullptr)))
        return Fail(pstrError, "Can't Connect the Sample Grabber to the Source in DirectX Graph.");
    if (FAILED(AddFilterByCLSID(m_pGraph.Get(), FilterClass::InfTee, "Infinite Pin Tee Filter", m_pInfTee)))
        return Fail(pstrError, "Can't Add Infinite Pin Tee to DirectX Graph.");
    if (FAILED(ConnectFilters(m_pGraph.Get(), m_pGrabberFilter.Get(), nullptr, m_pInfTee.Get(), nullptr)))
        return Fail(pstrError, "Can't Connect Infinite pin Tee to Sample Grabber in DirectX Graph.");
    if (FAILED(ConnectFilters(m_pGraph.Get(), m_pInfTee.Get(), nullptr, m_pDeckLinkVideo.Get(), nullptr)))
        return Fail(pstrError, "Can't Connect the DeckLink Video Renderer to the Infinite Pin Tee in DirectX Graph.");

    // Audio: from the first splitter (or parser) of the graph. A splitter with
    // no free output has no audio stream: the clip plays without audio.
    for (const auto& filter : m_pGraph->EnumFilters())
    {
        const std::string& name = filter->Name();
        // Matches the first filter whose name contains "Splitter" or "Parser"; other filters are
        // skipped.
        if (name.find("Splitter") == std::string::npos && name.find("Parser") == std::string::npos)
            continue;
        Pin* free = nullptr;
        if (FAILED(GetUnconnectedPin(filter.Get(), PinDirection::Output, &free)))
            break;
        // A free output that exists but will not connect to the audio renderer fails the whole
        // build.
        if (FAILED(ConnectFilters(m_pGraph.Get(), filter.Get(), free->Name().c_str(), m_pDeckLinkAudio.Get(), nullptr)))
            return Fail(pstrError, "Can't Connect the DeckLink Audio filter to the Splitter in DirectX Graph.");
        // Only the first matching filter is tried; if none matches, no audio is connected and the
        // recipe still succeeds.
        break;
    }
    return true;
}
