// Splits and decodes a file stream: one output pin per video or audio stream
// of the clip, in the container's order. Decoded streams appear on the
// streaming thread; a stream whose pin is not connected is consumed inside
// the filter, so it never blocks preroll.
#pragma once

#include "platform/media/clip_scan.h"
#include "platform/media/filter.h"

#include <mutex>

namespace media
{
class SplitterFilter : public Filter
{
public:
    explicit SplitterFilter(const ClipInfo& info);
    // The name a media player would show for this container ("AVI Splitter", "Wave Parser").
    static std::string NameFor(const std::string& container);

private:
    static void OnPadAdded(GstElement* element, GstPad* pad, void* self);
    void PadAdded(GstPad* pad);

    std::mutex m_mutex; // guards the choice of output pins on the streaming thread
};
} // namespace media
