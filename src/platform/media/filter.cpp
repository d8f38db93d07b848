/*
 * Each filter owns one GStreamer bin. The constructor takes it over with ref_sink so the reference
 * is the filter's own, and the destructor releases it after setting the bin to NULL. Pins are
 * ghost pads on that bin. A pin either targets a pad of an inner element at once, or is left
 * without a target for a subclass to bind later.
 */
#include "platform/media/filter.h"

#include "platform/media/gst_runtime.h"

#include <gst/gst.h>

namespace media
{
Pin::Pin(Filter* owner, std::string name, PinDirection dir, PinKind kind, GstPad* pad)
    : m_pOwner(owner), m_strName(std::move(name)), m_eDirection(dir), m_eKind(kind), m_pPad(pad)
{
}

Pin::~Pin() = default;

Filter::Filter(std::string name) : m_strName(std::move(name))
{
    EnsureGstInitialized();
    m_pBin = gst_bin_new(nullptr);
    gst_object_ref_sink(m_pBin);
}

Filter::~Filter()
{
    gst_element_set_state(m_pBin, GST_STATE_NULL);
    gst_object_unref(m_pBin);
}

bool Filter::Accepts(const Pin* input, const Pin* output) const
{
    // Any on either side matches everything. Otherwise the kinds must be equal, so Video into
    // Audio is refused.
    return input->Kind() == PinKind::Any || output->Kind() == PinKind::Any || input->Kind() == output->Kind();
}

Pin* Filter::AddPin(const std::string& name, PinDirection dir, PinKind kind, GstElement* element, const char* padName)
{
    GstPad* target = gst_element_get_static_pad(element, padName);
    GstPad* ghost = gst_ghost_pad_new(nullptr, target);
    // The ghost pad keeps its own hold on the target, so the reference from the static pad lookup
    // is released.
    gst_object_unref(target);
    gst_pad_set_active(ghost, TRUE);
    gst_element_add_pad(m_pBin, ghost);
    m_Pins.push_back(std::make_unique<Pin>(this, name, dir, kind, ghost));
    return m_Pins.back().get();
}

Pin* Filter::AddUntargetedPin(const std::string& name, PinDirection dir, PinKind kind)
{
    // An input pin becomes a sink pad and an output pin a source pad. It passes nothing until a
    // target is set.
    GstPad* ghost = gst_ghost_pad_new_no_target(nullptr, dir == PinDirection::Input ? GST_PAD_SINK : GST_PAD_SRC);
    gst_pad_set_active(ghost, TRUE);
    gst_element_add_pad(m_pBin, ghost);
    m_Pins.push_back(std::make_unique<Pin>(this, name, dir, kind, ghost));
    return m_Pins.back().get();
}
} // namespace media
