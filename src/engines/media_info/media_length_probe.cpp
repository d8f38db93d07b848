/*
 * Measures clip lengths two ways. Files with an MPEG extension are read block by block into a
 * CMpegStreamScanner, whose picture count gives an exact length. Any other file goes to the media
 * layer's probe, and so does an MPEG-named file whose scan finds no valid video stream.
 * ReadClipLengthInMS takes a separate route through CAudioFileHeader.
 */
#include "engines/media_info/media_length_probe.h"

#include <strings.h>
#include <vector>

#include "engines/media_info/audio_file_header.h"
#include "files/file_string.h"
#include "platform/media/media_probe.h"

bool IsMpegName(const std::string& path)
{
    const std::string ext = CAudioFileHeader::Extension(path);
    // Compared without regard to case, so "CLIP.MPG" and "clip.mpg" both match.
    for (const char* e : {".mpg", ".mpeg", ".m2p", ".m2v", ".vob"})
        if (strcasecmp(ext.c_str(), e) == 0)
            return true;
    return false;
}

bool ScanMpegFile(const std::string& path, CMpegStreamScanner& scanner, std::string& error,
                  const std::atomic<bool>* pStop)
{
    CFileString file;
    fsys::FileError openError;
    if (!file.Open(path, fsys::modeRead | fsys::shareDenyNone, &openError))
    {
        error = openError.Message();
        return false;
    }
    // One 1 MiB buffer is reused for every read; the stop flag is checked before each read, so a
    // stop takes effect within one block.
    std::vector<uint8_t> block(1 << 20);
    for (;;)
    {
        if (pStop && *pStop)
        {
            file.Close();
            error = "The scan was stopped.";
            return false;
        }
        const int64_t got = file.Read(block.data(), static_cast<int64_t>(block.size()));
        if (got > 0)
            scanner.Feed(block.data(), static_cast<size_t>(got));
        // A read shorter than the block ends the loop, both at end of file and on an error;
        // GetLastFileError then tells the two apart, and Finish runs only when no error was
        // recorded.
        if (got < static_cast<int64_t>(block.size()))
            break;
    }
    const int err = file.GetLastFileError();
    file.Close();
    if (err != 0)
    {
        error = "Cannot read the file: " + fsys::ErrorText(err);
        return false;
    }
    scanner.Finish();
    return true;
}

bool MeasureClipLength(const std::string& path, ClipMeasurement& result, std::string& error)
{
    // Reset first, so every failure path leaves both numbers 0 and bCounted false.
    result = ClipMeasurement{};
    if (IsMpegName(path))
    {
        CMpegStreamScanner scanner;
        if (!ScanMpegFile(path, scanner, error))
            return false;
        const MpegScanResult& scan = scanner.Result();
        if (scan.IsValid())
        {
            result.nLengthMs = scan.LengthInMs();
            result.nFrameRateX1000 = scan.nFrameRateX1000;
            result.bCounted = true;
            return true;
        }
        // Not an MPEG-1/2 video stream after all: let the media layer try.
    }
    media::MediaProbeInfo info;
    if (!media::ProbeMediaFile(path, info, error))
        return false;
    // Nanoseconds to milliseconds: 30,000,000,000 ns gives 30000 ms. bCounted stays false on this
    // path.
    result.nLengthMs = info.nDurationNs / 1000000;
    result.nFrameRateX1000 = info.nFrameRateX1000;
    return true;
}

int32_t ReadClipLengthInMS(const std::string& path)
{
    CAudioFileHeader header;
    header.ReadHeader(path, true);
    return header.LengthInMS;
}
