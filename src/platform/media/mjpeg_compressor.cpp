/*
 * Wraps videoconvert followed by jpegenc in the filter's bin. The converter's sink is the input
 * pin and the encoder's source is the output pin. The quality calls translate between the 0.0 to
 * 1.0 interface scale and jpegenc's integer quality property. Failure hooks let each call be
 * forced to fail.
 */
#include "platform/media/mjpeg_compressor.h"

#include "platform/media/failure_hooks.h"

#include <gst/gst.h>

#include <cmath>

namespace media
{
HResult MjpegCompressorFilter::Create(Ref<MjpegCompressorFilter>& out)
{
    out.Reset();
    if (ShouldFail("CreateMjpegCompressor"))
        return E_FAIL;
    out = Ref<MjpegCompressorFilter>(new MjpegCompressorFilter);
    return S_OK;
}

MjpegCompressorFilter::MjpegCompressorFilter() : Filter("MJPEG Compressor")
{
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    m_pEncoder = gst_element_factory_make("jpegenc", nullptr);
    // Both elements must sit in the same bin before gst_element_link can join them.
    gst_bin_add_many(GST_BIN(m_pBin), convert, m_pEncoder, nullptr);
    gst_element_link(convert, m_pEncoder);
    AddPin("Input", PinDirection::Input, PinKind::Video, convert, "sink");
    AddPin("Output", PinDirection::Output, PinKind::Video, m_pEncoder, "src");
}

HResult MjpegCompressorFilter::GetInfo(long* pCapabilities)
{
    if (!pCapabilities)
        return E_POINTER;
    if (ShouldFail("GetCompressionInfo"))
        return E_FAIL;
    *pCapabilities = CompressionCaps_CanQuality;
    return S_OK;
}

HResult MjpegCompressorFilter::put_Quality(double quality)
{
    if (ShouldFail("SetQuality"))
        return E_FAIL;
    // Written negated so that NaN, which fails both comparisons, is rejected too.
    if (!(quality >= 0.0 && quality <= 1.0))
        return E_INVALIDARG;
    // Rounded to the encoder's integer percentage: 0.856 gives 86.
    g_object_set(m_pEncoder, "quality", static_cast<gint>(std::lround(quality * 100.0)), nullptr);
    return S_OK;
}

// Reads the encoder's own integer, not the double last passed, so a quality of 0.856 reads back as
// 86.
int MjpegCompressorFilter::Quality() const
{
    gint q = 0;
    g_object_get(m_pEncoder, "quality", &q, nullptr);
    return q;
}
} // namespace media
