/*
 * Wraps one filesink in the file writer filter and sets its target path. The path can change only
 * while the sink is at READY or below.
 */
#include "platform/media/file_writer.h"

#include "platform/media/failure_hooks.h"

#include <gst/gst.h>

namespace media
{
HResult FileWriterFilter::Create(Ref<FileWriterFilter>& out)
{
    out.Reset();
    if (ShouldFail("CreateFileWriter"))
        return E_FAIL;
    out = Ref<FileWriterFilter>(new FileWriterFilter);
    return S_OK;
}

FileWriterFilter::FileWriterFilter() : Filter("File writer")
{
    m_pSink = gst_element_factory_make("filesink", nullptr);
    // With sync off, buffers are written as they arrive. With async off, the sink does not wait
    // for a first buffer on a state change.
    g_object_set(m_pSink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(m_pBin), m_pSink);
    AddPin("in", PinDirection::Input, PinKind::Stream, m_pSink, "sink");
}

HResult FileWriterFilter::SetFileName(const std::string& path)
{
    if (ShouldFail("SetFileName") || path.empty())
        return E_FAIL;
    GstState state = GST_STATE_NULL;
    // A zero timeout reads the current state without waiting for a pending change.
    gst_element_get_state(m_pSink, &state, nullptr, 0);
    // A sink in PAUSED or PLAYING refuses the change, and the path stays as it was.
    if (state > GST_STATE_READY)
        return VFW_E_WRONG_STATE;
    g_object_set(m_pSink, "location", path.c_str(), nullptr);
    m_strFileName = path;
    return S_OK;
}
} // namespace media
