// The arithmetic of the Play From dialog, without widgets: the start and end
// of play from the chosen options and the four offsets, and the check that
// the segment can be played.
#pragma once

#include <cstdint>
#include <string>

struct PlayFromChoice
{
    bool bStartFromBeginning = false; // start = startOffsetMs
    bool bStartFromEnd = false;       // start = length - startFromEndMs
    bool bEndFromBeginning = false;   // end = endOffsetMs
    bool bEndFromEnd = false;         // end = length - endFromEndMs
    int64_t nStartOffsetMs = 0;
    int64_t nStartFromEndMs = 0;
    int64_t nEndOffsetMs = 0;
    int64_t nEndFromEndMs = 0;
    int64_t nLengthMs = 0; // 0: not known
    bool HasEnd() const { return bEndFromBeginning || bEndFromEnd; }
};

struct PlayFromSegment
{
    int64_t nStartMs = 0;
    int64_t nEndMs = 0; // the clip's length without an end option
};

PlayFromSegment ComputePlayFromSegment(const PlayFromChoice& choice);

// Empty when the segment can be played, otherwise the reason for the
// operator: a start before the clip, an end not after the start, or a start
// past the clip's known length.
std::string CheckPlayFromSegment(const PlayFromChoice& choice, const PlayFromSegment& segment);
