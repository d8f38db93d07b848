// Splits and decodes a file stream: one output pin per video or audio stream
// of the clip, in the container's order. Decoded streams appear on the
// streaming thread; a stream whose pin is not connected is consumed inside
// the filter, so it never blocks preroll.
#pragma once

#include "platform/media/clip_scan.h"
#include "platform/media/filter.h"

#include <atomic>
#include <mutex>

namespace media
{
class SplitterFilter : public Filter
{
public:
    explicit SplitterFilter(const ClipInfo& info);
    // The name a media player would show for this container ("AVI Splitter", "Wave Parser").
    static std::string NameFor(const std::string& container);
    // Decoded video pictures that left the filter so far.
    int64_t VideoBuffers() const { return m_nVideoBuffers; }

private:
    static void OnPadAdded(GstElement* element, GstPad* pad, void* self);
    void PadAdded(GstPad* pad);

    std::mutex m_mutex; // guards the choice of output pins on the streaming thread
    std::atomic<int64_t> m_nVideoBuffers{0};
};
} // namespace media
