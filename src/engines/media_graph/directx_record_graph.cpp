// The recording side of the media-graph engine: the capture recipe (capture
// devices -> smart tee -> preview and (MJPEG compressor ->) AVI multiplexer ->
// file writer) and the recording steps behind Record's refusal.
//
// The file is written in the cache under a temporary name and takes the
// entry's file name only once the recording has ended with end-of-stream
// (the AVI header and index are then complete), so the copy pass never copies
// an unfinished recording out. Both capture types write to the same name the
// copy pass copies out: the entry's file name, with ".mpg" appended when it
// does not end in ".mpg".
#include "queue/queue_entry.h"
#include "engines/media_graph/directshow_helpers.h"
#include "engines/media_graph/directx_graph.h"
#include "engines/media_graph/directx_host.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_map.h"
#include "platform/sys/clock.h"

#include <ctime>

using namespace media;

namespace
{
constexpr const char* kVideoClass = "CardovellineVideoClass";
// How long a stopping recording may take to write its last frames and index.
constexpr int kEndOfStreamLimitMs = 3000;
// Six hours: a stop time further back belongs to the day before.
constexpr int64_t kTimeWindowMs = INT64_C(21600000);

bool EndsWithMpg(const std::string& name)
{
    return name.size() >= 5 && name.compare(name.size() - 4, 4, ".mpg") == 0;
}
} // namespace

std::string CDirectXGraph::RecordingFileName(const std::string& strFilename)
{
    return EndsWithMpg(strFilename) ? strFilename : strFilename + ".mpg";
}

bool CDirectXGraph::RecordEntry(CQueue* pEntry, std::string* pstrError)
{
    if (!pEntry)
        return false;
    IDirectXHost* host = GetDirectXHost();
    switch (pEntry->m_eQueueStatus)
    {
    case QST_IN_QUEUE:
    {
        pEntry->m_OperationStart = sys::Clock().Now();
        const std::string cache = host ? host->LocalFileCachePath() : std::string();
        if (!BuildRecordGraph(pEntry, cache + pEntry->m_strFilename, pstrError))
            return false;
        pEntry->m_n64RecordStartTicks = sys::Clock().Ticks();
        pEntry->m_OperationStart = sys::Clock().Now();
        if (FAILED(m_pControl->Run()))
            return Fail(pstrError, "Error. Can't run record DirectX Graph");
        CQueue* slot = pEntry;
        WaitForState(&slot);
        FilterState state;
        if (FAILED(m_pControl->GetState(0, &state)))
            return Fail(pstrError, "Error. Can't run record DirectX Graph");
        pEntry->m_eQueueStatus = QST_RECORDING;
        return true;
    }
    case QST_RECORDING:
    {
        // A lost device or a full disk ends the recording at once.
        FilterState state;
        if (!m_pControl || FAILED(m_pControl->GetState(0, &state)))
        {
            const std::string why = m_pGraph ? m_pGraph->LastError() : std::string("no graph");
            if (pstrError)
                *pstrError = ErrorText("Error. Recording failed: " + why + ".");
            return false;
        }
        const int64_t msSinceMidnight = host ? host->MsSinceMidnight() : 0;
        const int64_t sinceStop = msSinceMidnight - pEntry->m_n64StopTimeMS;
        const bool stopTime = pEntry->m_n64StopTimeMS != 0 && sinceStop >= 0 && sinceStop < kTimeWindowMs;
        if (!stopTime && pEntry->m_eQueueLevelDesired != QL_RECORD_STOP)
            return true;
        if (!FinishRecording(pEntry))
            return Fail(pstrError, "Error. Can't stop record DirectX Graph");
        pEntry->m_eQueueStatus = QST_RECORD_STOPPED;
        if (host)
            host->CleanupRecordSlot("recording");
        return true;
    }
    case QST_RECORD_STOPPED:
        if (host)
            host->CleanupRecordSlot("recording");
        return true;
    default:
        return false;
    }
}

bool CDirectXGraph::FinishRecording(CQueue* pEntry)
{
    // End-of-stream first: stopped without it the file's header stays
    // unfinished and the frames still queued are lost.
    // When the end does not come in time, what was written is still kept
    // under the file's name (its header may be unfinished) and the stop fails.
    const HResult ended = m_pControl->EndStreams(kEndOfStreamLimitMs);
    const bool stopped = SUCCEEDED(m_pControl->Stop());
    pEntry->m_n64RecordedMS = sys::Clock().Ticks() - pEntry->m_n64RecordStartTicks;
    if (!m_strRecordTarget.empty() && !fsys::RenameReplace(m_strRecordFile, m_strRecordTarget))
        return false;
    m_strRecordFile.clear();
    return stopped && SUCCEEDED(ended);
}

bool CDirectXGraph::BuildRecordGraph(CQueue* pEntry, std::string strRecordPath, std::string* pstrError)
{
    IDirectXHost* host = GetDirectXHost();
    const std::vector<std::string> none;
    const std::vector<std::string>& videoInputs = host ? host->VideoInputDevices() : none;
    const std::vector<std::string>& audioInputs = host ? host->AudioInputDevices() : none;
    if (videoInputs.empty())
        return Fail(pstrError, "Trying to record a file on a DeckLink device without a DeckLink device to record it on. Aborting.");
    if (m_pGraph)
        return Fail(pstrError, "Trying to play a file that is already playing. Aborting.");
    if (FAILED(FilterGraph::Create(m_pGraph)))
        return Fail(pstrError, "Can't create DirectX Graph Builder.");
    if (FAILED(VideoRendererFilter::Create(m_pVMR)))
        return Fail(pstrError, "Can't create Video Mixing Renderer for DirectX Graph.");
    m_pVMR->DontWaitForFirstFrame();
    if (FAILED(m_pGraph->AddFilter(m_pVMR, "Video Mixing Renderer")))
        return Fail(pstrError, "Can't connect Video Mixing Renderer to DirectX Graph.");
    if (FAILED(QueryInterface(m_pVMR, "QueryFilterConfig", m_pVMRConfig)))
        return Fail(pstrError, "Can't create Video Mixing Renderer Filter Config for DirectX Graph.");
    if (FAILED(m_pVMRConfig->SetRenderingMode(RenderingMode::Windowless)))
        return Fail(pstrError, "Can't set windowless mode in Filter Config for DirectX Graph.");
    if (FAILED(QueryInterface(m_pVMR, "QueryWindowlessControl", m_pWindowlessControl)))
        return Fail(pstrError, "Can't get Windowless Control for DirectX Graph.");
    if (!m_pPreviewWindow)
    {
        // Made once per engine and kept; shown by the operator interface like
        // the play window, drawn through the windowless control.
        const Rect rc = host ? host->VideoWindowRect() : Rect{0, 0, 720, 576};
        m_pPreviewWindow = std::make_unique<CVideoWindow>();
        m_pPreviewWindow->Create(kVideoClass, "Preview Video Window", rc, host ? host->MainWindow() : nullptr, 0);
        m_pPreviewWindow->m_rcVideo = rc;
        m_pPreviewWindow->ShowWindow(false);
    }
    m_pPreviewWindow->m_pOwnerEngine = this; // the entry's engine
    m_pWindowlessControl->SetVideoClippingWindow(m_pPreviewWindow->Surface()); // the preview is optional

    const int32_t videoIndex = host ? host->RecordVideoDeviceIndex() : 0;
    const std::string videoName =
        videoIndex >= 0 && static_cast<size_t>(videoIndex) < videoInputs.size() ? videoInputs[videoIndex] : "";
    if (FAILED(AddFilterByDevName(m_pGraph.Get(), DeviceCategory::VideoInput, videoName, m_pVideoCapture)))
        return Fail(pstrError, "Can't add Decklink video Capture to DirectX Graph.");
    const int32_t audioIndex = host ? host->RecordAudioDeviceIndex() : 0;
    const std::string audioName =
        audioIndex >= 0 && static_cast<size_t>(audioIndex) < audioInputs.size() ? audioInputs[audioIndex] : "";
    if (FAILED(AddFilterByDevName(m_pGraph.Get(), DeviceCategory::AudioInput, audioName, m_pAudioCapture)))
        return Fail(pstrError, "Can't add Decklink audio Capture to DirectX Graph.");
    if (FAILED(SmartTeeFilter::Create(m_pSmartT)))
        return Fail(pstrError, "Can't create Smart Tee for DirectX Graph.");
    if (FAILED(m_pGraph->AddFilter(m_pSmartT, "Smart Tee")))
        return Fail(pstrError, "Can't connect Smart Tee to DirectX Graph.");
    if (FAILED(ConnectFilters(m_pGraph.Get(), m_pVideoCapture.Get(), nullptr, m_pSmartT.Get(), nullptr)))
        return Fail(pstrError, "Can't Connect the DeckLink Video Renderer to the Infinite Pin Tee in DirectX Graph.");
    if (FAILED(ConnectFilters(m_pGraph.Get(), m_pSmartT.Get(), "Preview", m_pVMR.Get(), nullptr)))
        return Fail(pstrError, "Can't Connect the m_pSmartT to the DeckLink Video Renderer in DirectX Graph.");
    // Audio monitoring has no setting, so the capture pin is never rendered
    // here; a pin left connected by an earlier graph would be freed first.
    Pin* audioPin = nullptr;
    if (SUCCEEDED(GetPinByName(m_pAudioCapture.Get(), "Capture", &audioPin)) && audioPin->ConnectedTo())
    {
        Filter* peer = audioPin->ConnectedTo()->Owner();
        m_pGraph->Disconnect(audioPin);
        if (peer)
            m_pGraph->RemoveFilter(peer);
    }
    if (FAILED(AviMuxFilter::Create(m_pAVIMux)))
        return Fail(pstrError, "Can't create AVI Mux for DirectX Graph.");
    if (FAILED(m_pGraph->AddFilter(m_pAVIMux, "AVI Mux")))
        return Fail(pstrError, "Can't connect AVI Mux to DirectX Graph.");
    if (FAILED(FileWriterFilter::Create(m_pFileWriter)))
        return Fail(pstrError, "Can't create File writer for DirectX Graph.");
    if (FAILED(m_pGraph->AddFilter(m_pFileWriter, "File writer")))
        return Fail(pstrError, "Can't connect File writer to DirectX Graph.");
    if (FAILED(QueryInterface(m_pFileWriter, "QueryFileSinkFilter", m_pFileSink)))
        return Fail(pstrError, "Can't get IFileSinkFilter from DirectX Graph.");
    if (FAILED(QueryInterface(m_pGraph, "QueryMediaControl", m_pControl)))
        return Fail(pstrError, "Can't get m_pControl from DirectX Graph.");
    if (FAILED(QueryInterface(m_pGraph, "QueryMediaEvent", m_pEvent)))
        return Fail(pstrError, "Can't get IMediaEvent from DirectX Graph.");

    const int captureType = host ? host->CaptureFileType() : 0;
    if (captureType != 0 && captureType != 1)
        return true; // no output file and no capture path
    // One name for writing and for the copy-out; only files in the cache are touched.
    const std::string cache = host ? host->LocalFileCachePath() : std::string();
    pEntry->m_strFilename = RecordingFileName(pEntry->m_strFilename);
    m_strRecordTarget = fsys::ToNativePath(cache + pEntry->m_strFilename);
    m_strRecordFile = fsys::ToNativePath(cache + "~recording." + pEntry->m_strFilename + ".part");
    fsys::RemoveFile(m_strRecordFile);
    if (FAILED(m_pFileSink->SetFileName(m_strRecordFile)))
    {
        m_strRecordFile.clear();
        return Fail(pstrError, "Can't set filename in DirectX Graph.");
    }
    if (captureType == 0)
    {
        if (FAILED(ConnectFilters(m_pGraph.Get(), m_pSmartT.Get(), "Capture", m_pAVIMux.Get(), nullptr)))
            return Fail(pstrError, "Can't Connect the m_pSmartT capture pin to the AVI mux in DirectX Graph.");
        if (FAILED(ConnectFilters(m_pGraph.Get(), m_pAVIMux.Get(), nullptr, m_pFileWriter.Get(), nullptr)))
            return Fail(pstrError, "Can't Connect the m_pAVIMux capture pin to m_pFileWriter in DirectX Graph.");
        if (FAILED(ConnectFilters(m_pGraph.Get(), m_pAudioCapture.Get(), "Capture", m_pAVIMux.Get(), nullptr)))
            return Fail(pstrError, "Can't Connect the Decklink audio capture pin to the AVI mux in DirectX Graph.");
        return true;
    }
    if (FAILED(MjpegCompressorFilter::Create(m_pMPegEncoder)) ||
        FAILED(m_pGraph->AddFilter(m_pMPegEncoder, "Decklink MJPEG Compressor")))
        return Fail(pstrError, "Can't connect MPeg Encoder to DirectX Graph.");
    if (FAILED(QueryInterface(m_pMPegEncoder, "QueryVideoCompression", m_pAMVideoCompression)))
        return Fail(pstrError, "Can't get m_pAMVideoCompression from m_pMPegEncoder in DirectX Graph.");
    long capabilities = 0;
    if (FAILED(m_pAMVideoCompression->GetInfo(&capabilities)))
        return Fail(pstrError, "Can't get Info from m_pAMVideoCompression in DirectX Graph.");
    if ((capabilities & CompressionCaps_CanQuality) && FAILED(m_pAMVideoCompression->put_Quality(0.8)))
        return Fail(pstrError, "Can't set Quality in m_pAMVideoCompression in DirectX Graph.");
    if (FAILED(ConnectFilters(m_pGraph.Get(), m_pSmartT.Get(), "Capture", m_pMPegEncoder.Get(), nullptr)) ||
        FAILED(ConnectFilters(m_pGraph.Get(), m_pMPegEncoder.Get(), nullptr, m_pAVIMux.Get(), nullptr)))
        return Fail(pstrError, "Can't Connect the m_pSmartT capture pin to the MJPEG Encoder in DirectX Graph.");
    if (FAILED(ConnectFilters(m_pGraph.Get(), m_pAVIMux.Get(), nullptr, m_pFileWriter.Get(), nullptr)) ||
        FAILED(ConnectFilters(m_pGraph.Get(), m_pAudioCapture.Get(), "Capture", m_pAVIMux.Get(), nullptr)))
        return Fail(pstrError, "Can't Connect the AVI mux to the m_pFileWriter in DirectX Graph.");
    return true;
}

void CDirectXGraph::ReleaseRecordGraph()
{
    if (m_pControl && m_pVideoCapture)
        m_pControl->Stop();
    if (m_pGraph)
        for (Filter* f : {m_pVideoCapture.Get(), m_pAudioCapture.Get(), static_cast<Filter*>(m_pSmartT.Get()),
                          static_cast<Filter*>(m_pAVIMux.Get()), static_cast<Filter*>(m_pFileWriter.Get()),
                          static_cast<Filter*>(m_pMPegEncoder.Get())})
            if (f)
                m_pGraph->RemoveFilter(f);
    m_pVideoCapture.Reset();
    m_pAudioCapture.Reset();
    m_pSmartT.Reset();
    m_pAVIMux.Reset();
    m_pFileSink.Reset();
    m_pFileWriter.Reset();
    m_pAMVideoCompression.Reset();
    m_pMPegEncoder.Reset();
    if (m_pPreviewWindow)
        m_pPreviewWindow->m_pOwnerEngine = nullptr;
    // A recording that did not end properly leaves no partial file behind.
    if (!m_strRecordFile.empty())
        fsys::RemoveFile(m_strRecordFile);
    m_strRecordFile.clear();
    m_strRecordTarget.clear();
}
