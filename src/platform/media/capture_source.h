// A capture device as a source filter: its one output pin "Capture" carries
// the live video or audio of the device. Made from a system device element
// (a card's input), or for tests and headless hosts from a virtual input: a
// live moving test picture (PAL 720x576 UYVY at 25 frames a second) or a live
// 1 kHz tone (48 kHz, 16-bit stereo). Both keep real time like a card does.
#pragma once

#include "platform/media/filter.h"

namespace media
{
class CaptureSourceFilter : public Filter
{
public:
    enum class Kind
    {
        Video,
        Audio,
    };

    // A system device's source element (taken over).
    CaptureSourceFilter(const std::string& name, Kind kind, GstElement* source);
    // A virtual input of the kind.
    static Ref<Filter> CreateVirtual(const std::string& name, Kind kind);

    // The caps of the virtual inputs, so tests can render the same pictures
    // and sound without a live clock.
    static const char* VirtualVideoCaps();
    static const char* VirtualAudioCaps();
};
} // namespace media
