// Measures a clip's length for the media-graph engine family: MPEG program
// and video streams by counting their pictures (exact), other containers
// (AVI, MP4, ...) by the media layer's probe.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engines/media_info/mpeg_stream_scanner.h"

struct ClipMeasurement
{
    int64_t nLengthMs = 0;
    int32_t nFrameRateX1000 = 0; // 0 when not known
    bool bCounted = false;       // measured by counting pictures
};

// False, with a one-line reason, when the clip cannot be read or measured.
bool MeasureClipLength(const std::string& path, ClipMeasurement& result, std::string& error);

// Scans a whole MPEG file through the file layer. False when the file cannot
// be read or the scan was stopped (`pStop` set); whether it held a stream is
// in the scanner's result.
bool ScanMpegFile(const std::string& path, CMpegStreamScanner& scanner, std::string& error,
                  const std::atomic<bool>* pStop = nullptr);

// True for the file names the picture scanner measures (.mpg, .mpeg, .m2p, .m2v, .vob).
bool IsMpegName(const std::string& path);

// The length the server reports for a clip (the Queue command logs it): the
// header read with a probe, 0 when nothing could be measured.
int32_t ReadClipLengthInMS(const std::string& path);
