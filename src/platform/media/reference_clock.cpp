/*
 * Holds one reference to a GStreamer clock, taken on construction and released on destruction.
 */
#include "platform/media/reference_clock.h"

#include <gst/gst.h>

namespace media
{
ReferenceClock::ReferenceClock(GstClock* clock) : m_pClock(clock)
{
    if (m_pClock)
        gst_object_ref(m_pClock);
}

ReferenceClock::~ReferenceClock()
{
    if (m_pClock)
        gst_object_unref(m_pClock);
}
} // namespace media
