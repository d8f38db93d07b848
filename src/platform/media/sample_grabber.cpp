/*
 * Inserts a pass-through tap into the stream that hands each buffer to a registered callback
 * before passing it on. The constructor builds an identity element, exposes both pins on it and
 * puts a buffer probe on its sink pad. SetMediaType can then splice conversion, scaling and a caps
 * filter in front of the tap, but only before any connection. SetCallback and the probe share one
 * mutex, so callback changes and callback calls never overlap.
 */
#include "platform/media/sample_grabber.h"

#include "platform/media/failure_hooks.h"

#include <gst/gst.h>

namespace media
{
HResult MediaSample::GetPointer(uint8_t** ppBuffer) const
{
    // The pointer is written even when there is no data, so the caller sees null alongside E_FAIL.
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_pData;
    return m_pData ? S_OK : E_FAIL;
}

HResult SampleGrabberFilter::Create(Ref<SampleGrabberFilter>& out)
{
    // The out reference is cleared first, so a failing hook leaves it empty.
    out.Reset();
    if (ShouldFail("CreateSampleGrabber"))
        return E_FAIL;
    out = Ref<SampleGrabberFilter>(new SampleGrabberFilter);
    return S_OK;
}

SampleGrabberFilter::SampleGrabberFilter() : Filter("Sample Grabber")
{
    m_pPass = gst_element_factory_make("identity", nullptr);
    gst_bin_add(GST_BIN(m_pBin), m_pPass);
    AddPin("Input", PinDirection::Input, PinKind::Any, m_pPass, "sink");
    AddPin("Output", PinDirection::Output, PinKind::Any, m_pPass, "src");
    GstPad* sink = gst_element_get_static_pad(m_pPass, "sink");
    // The probe receives this filter as user data with no destroy notify, so the destructor must
    // stop streaming before the object goes away.
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, reinterpret_cast<GstPadProbeCallback>(&SampleGrabberFilter::OnBuffer),
                      this, nullptr);
    gst_object_unref(sink);
}

SampleGrabberFilter::~SampleGrabberFilter()
{
    // Stop the streams before the probe's object goes.
    gst_element_set_state(m_pBin, GST_STATE_NULL);
}

HResult SampleGrabberFilter::SetMediaType(const MediaType& mt)
{
    if (ShouldFail("SetGrabberMediaType"))
        return E_FAIL;
    // Refused once either pin is connected or a type was already set, because the input ghost pad
    // is retargeted below.
    if (Pins()[0]->ConnectedTo() || Pins()[1]->ConnectedTo() || m_bHasType)
        return VFW_E_WRONG_STATE;
    // Non-video types are accepted with no change, and m_bHasType stays false, so a later call may
    // still set a video type.
    if (mt.majortype != MajorType::Video)
        return S_OK;
    const BitmapInfoHeader* bmi = GetBitmapInfoHeader(&mt);
    if (!bmi || bmi->biWidth <= 0 || bmi->biHeight == 0)
        return E_INVALIDARG;
    // Convert whatever arrives into BGRx of the wanted size in front of the tap.
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    // A negative biHeight is taken as its magnitude, so 640 x -480 yields caps of 640x480.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                        bmi->biWidth, "height", G_TYPE_INT, bmi->biHeight < 0 ? -bmi->biHeight : bmi->biHeight,
                                        nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(m_pBin), convert, scale, filter, nullptr);
    // Retarget the input first: the tap's sink pad is free only afterwards.
    GstPad* newTarget = gst_element_get_static_pad(convert, "sink");
    // The input ghost pad moves from the identity sink to videoconvert, which leaves the identity
    // sink free to be linked from the caps filter.
    gst_ghost_pad_set_target(GST_GHOST_PAD(Pins()[0]->Pad()), newTarget);
    gst_object_unref(newTarget);
    if (!gst_element_link_many(convert, scale, filter, m_pPass, nullptr))
        return E_FAIL;
    Pins()[0]->SetKind(PinKind::Video);
    Pins()[1]->SetKind(PinKind::Video);
    m_bHasType = true;
    return S_OK;
}

HResult SampleGrabberFilter::SetCallback(ISampleGrabberCB* pCallback, int mode)
{
    if (mode != 0 && mode != 1)
        return E_INVALIDARG;
    // Buffer holds this same mutex for the whole callback call, so once this returns with a null
    // callback no old call is still running.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pCallback = pCallback;
    m_nMode = mode;
    return S_OK;
}

int SampleGrabberFilter::OnBuffer(GstPad*, void* info, void* self)
{
    return static_cast<SampleGrabberFilter*>(self)->Buffer(info);
}

int SampleGrabberFilter::Buffer(void* pInfo)
{
    auto* info = static_cast<GstPadProbeInfo*>(pInfo);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pCallback)
        return GST_PAD_PROBE_OK;
    // Making the buffer writable may produce a copy, so it is stored back into the probe info so
    // that the modified buffer is the one passed on.
    GstBuffer* buf = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READWRITE))
        return GST_PAD_PROBE_OK;
    // The PTS in nanoseconds becomes seconds, for example 1,500,000,000 gives 1.5, and a missing
    // PTS gives 0.
    const double t = GST_BUFFER_PTS_IS_VALID(buf) ? static_cast<double>(GST_BUFFER_PTS(buf)) / GST_SECOND : 0.0;
    if (m_nMode == 0)
    {
        // The sample wraps the mapped bytes on the stack and is only valid for the duration of
        // this call.
        MediaSample sample(map.data, static_cast<int32_t>(map.size));
        m_pCallback->SampleCB(t, &sample);
    }
    else
    {
        m_pCallback->BufferCB(t, map.data, static_cast<long>(map.size));
    }
    gst_buffer_unmap(buf, &map);
    return GST_PAD_PROBE_OK;
}
} // namespace media
