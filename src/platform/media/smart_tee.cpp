#include "platform/media/smart_tee.h"

#include "platform/media/failure_hooks.h"
#include "platform/media/tee_filter.h"

#include <gst/gst.h>

namespace media
{
HResult SmartTeeFilter::Create(Ref<SmartTeeFilter>& out)
{
    out.Reset();
    if (ShouldFail("CreateSmartTee"))
        return E_FAIL;
    out = Ref<SmartTeeFilter>(new SmartTeeFilter);
    return S_OK;
}

SmartTeeFilter::SmartTeeFilter() : Filter("Smart Tee")
{
    m_pTee = gst_element_factory_make("tee", nullptr);
    g_object_set(m_pTee, "allow-not-linked", TRUE, nullptr);
    gst_bin_add(GST_BIN(m_pBin), m_pTee);
    AddPin("Input", PinDirection::Input, PinKind::Video, m_pTee, "sink");
    AddUntargetedPin("Capture", PinDirection::Output, PinKind::Video);
    AddUntargetedPin("Preview", PinDirection::Output, PinKind::Video);
}

void SmartTeeFilter::PrepareOutput(Pin* pin)
{
    GstElement* queue = AddTeeBranch(m_pBin, m_pTee, pin);
    if (!queue)
        return;
    if (pin->Name() == "Preview")
    {
        // A few frames at most, the oldest dropped first.
        gst_util_set_object_arg(G_OBJECT(queue), "leaky", "downstream");
        g_object_set(queue, "max-size-buffers", 3u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    }
    else
    {
        // About two seconds of SD video, so a slow disk does not stall the device.
        g_object_set(queue, "max-size-buffers", 50u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    }
}
} // namespace media
