// Splits and decodes a file stream: one output pin per video or audio stream
// of the clip, in the container's order. Decoded streams appear on the
// streaming thread; a stream whose pin is not connected is consumed inside
// the filter, so it never blocks preroll.
//
// When the clip's first picture time is known (ClipInfo::startTime), the
// demuxer's segments are set on that time line: the first segment starts at
// the first picture (a demuxer that guessed a later start would drop every
// picture before it) and stream time counts from it, so positions are clip
// positions from 0.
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
    // What to add to a clip position (100 ns) to seek the demuxer to it; 0
    // while the time line is the demuxer's own.
    int64_t SeekOffset() const;
    // The clip position (100 ns) of the seek about to be asked for: the
    // segment that answers it starts there.
    void NoteSeek(int64_t position);
    // True when the clip's first picture time is known and its time line kept here.
    bool KeepsTimeLine() const { return m_n64FirstPictureNs >= 0; }

private:
    static void OnPadAdded(GstElement* element, GstPad* pad, void* self);
    void PadAdded(GstPad* pad);
    static void OnElementAdded(GstElement* element, void* self);
    static void OnDemuxerPadAdded(GstElement* demuxer, GstPad* pad, void* self);
    static int OnDemuxerEvent(GstPad* pad, void* info, void* self);

    const int64_t m_n64FirstPictureNs;             // -1 when the time line is the demuxer's own
    std::atomic<int64_t> m_n64SeekOffsetNs{-1};    // learnt from the demuxer's first segment
    std::atomic<int64_t> m_n64SeekTargetNs{-1};    // clip position of the latest seek

    std::mutex m_mutex; // guards the choice of output pins on the streaming thread
    std::atomic<int64_t> m_nVideoBuffers{0};
};
} // namespace media
