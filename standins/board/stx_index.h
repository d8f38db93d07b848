// The emulated board's seek index of one MPEG file: an entry point per group
// of pictures (display frame and the byte offset of the pack that holds it),
// the frame count and the picture-rate code. Built by scanning the stream
// with the program's MPEG picture scanner; stored as a ".stx" file:
//   "CVSTX\0\0\0", u32 version 1, u32 rate code, i64 source size,
//   i64 source mtime (s), i64 frame count, i64 entry count,
//   entries of (i64 frame, i64 byte offset); all little-endian.
// An index whose source size or time differs from the file's is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct StxEntry
{
    int64_t nFrame = 0;
    int64_t nBytePos = 0;
};

struct StxIndex
{
    int32_t nRateCode = 0;
    int64_t nSourceSize = 0;
    int64_t nSourceMtime = 0;
    int64_t nFrameCount = 0;
    std::vector<StxEntry> entries;
};

enum class StxResult
{
    Ok,
    Missing,   // file absent or unreadable
    Mismatch,  // not an index, or of another version or source file
    Stopped,   // the progress callback asked to stop
    NotMpeg    // the source holds no MPEG video
};

// Scans the source. progress(percent) is called about every 1 %; true stops the scan.
StxResult BuildStxIndex(const std::string& sourcePath, StxIndex& index, const std::function<bool(int)>& progress);
// Reads an index and checks it against the source file's size and time.
StxResult LoadStxIndex(const std::string& indexPath, const std::string& sourcePath, StxIndex& index);
// Writes under a temporary name beside the target, then renames it into place.
bool SaveStxIndex(const std::string& indexPath, const StxIndex& index);
// Size and modification time (s) of a file; false when it cannot be read.
bool SourceStamp(const std::string& path, int64_t& size, int64_t& mtime);
