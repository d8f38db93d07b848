/*
 * Derives the segment's start and end in milliseconds from the chosen options and offsets, then
 * checks that segment and reports the first rule it breaks.
 */
#include "ui/dialogs/play_from_segment.h"

PlayFromSegment ComputePlayFromSegment(const PlayFromChoice& c)
{
    PlayFromSegment s;
    // With neither start option chosen, the start stays 0.
    if (c.bStartFromBeginning)
        s.nStartMs = c.nStartOffsetMs;
    else if (c.bStartFromEnd)
        s.nStartMs = c.nLengthMs - c.nStartFromEndMs;
    if (c.bEndFromBeginning)
        s.nEndMs = c.nEndOffsetMs;
    else if (c.bEndFromEnd)
        s.nEndMs = c.nLengthMs - c.nEndFromEndMs;
    else
        s.nEndMs = c.nLengthMs;
    return s;
}

std::string CheckPlayFromSegment(const PlayFromChoice& c, const PlayFromSegment& s)
{
    if (s.nStartMs < 0)
        return "The start lies before the beginning of the clip.";
    if (c.HasEnd() && s.nEndMs <= s.nStartMs)
        return "The end must come after the start.";
    // Skipped while the length is 0, that is, not yet known.
    if (c.nLengthMs > 0 && s.nStartMs > c.nLengthMs)
        return "The start lies past the end of the clip.";
    return "";
}
