/*
 * Measures a clip through the decoder board's library. It creates a decoder and settings and opens
 * the file, then loads the clip's index from beside it or builds one while reporting progress. The
 * length comes from the index's frame count and the picture rate, and the file's modification time
 * and size are stored as ingest texts of the header.
 */
#include "engines/media_info/stradis_length_probe.h"

#include "engines/board/stradis_host.h"
#include "engines/board/stradis_library.h"
#include "engines/board/stradis_video_standard.h"
#include "engines/media_info/audio_file_header.h"
#include "engines/media_info/index_progress.h"
#include "engines/media_info/stradis_index_location.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_map.h"
#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"

namespace
{
// The library's progress callback: a non-zero answer stops the build.
int32_t IndexBuildProgress(int32_t nPercent, void*)
{
    // The library reports whole percents, so 42 becomes 0.42; a refused report returns 1, which
    // stops the build.
    return IndexProgressCallback(nPercent / 100.0, "Building index") ? 0 : 1;
}

// Releases whatever the probe opened, in reverse order.
struct ProbeHandles
{
    CStradisLibrary& lib;
    StradisHandle hBoard = 0;
    StradisHandle hSettings = 0;
    bool bFileOpen = false;
    // The file is closed before the settings and the decoder are deleted, so every return path
    // releases the handles in the reverse of their creation.
    ~ProbeHandles()
    {
        if (bFileOpen)
            lib.FileClose(hBoard, hSettings);
        if (hSettings)
            lib.SettingsDelete(hSettings);
        if (hBoard)
            lib.DecoderDelete(hBoard);
    }
};
} // namespace

bool ProbeStradisLength(const std::string& path, CAudioFileHeader& header, std::string& message)
{
    CStradisLibrary& lib = CStradisLibrary::Instance();
    IStradisHost& host = StradisHost();
    ProbeHandles h{lib};
    // Every failure takes the library's last error text and leaves a zero length.
    auto fail = [&] {
        message = lib.GetErrorText(lib.GetLastError());
        header.LengthInMS = 0;
        return false;
    };
    h.hBoard = lib.DecoderCreate(host.BoardNumber());
    if (!h.hBoard)
        return fail();
    const int32_t standard = host.VideoStandard();
    lib.SetDefaultVideoOutputStandard(h.hBoard, standard);
    h.hSettings = lib.SettingsCreate(standard);
    if (!h.hSettings)
        return fail();
    const std::string native = fsys::ToNativePath(path);
    if (lib.FileOpen(h.hBoard, native, h.hSettings) != 0)
        return fail();
    h.bFileOpen = true;
    StradisIndexLocation(native, header.m_strIndexFolder, header.m_strIndexFileName);
    if (lib.IndexInit(h.hSettings, STRADIS_INDEX_LOAD, nullptr, nullptr, header.m_strIndexFolder,
                      header.m_strIndexFileName) != 0)
    {
        // An index is built only when loading one fails, and IndexBuildStarting is called before
        // that build begins.
        IndexBuildStarting();
        if (lib.IndexInit(h.hSettings, STRADIS_INDEX_BUILD, IndexBuildProgress, nullptr, header.m_strIndexFolder,
                          header.m_strIndexFileName) != 0)
            return fail();
    }
    header.FrameRateX1000 = MpegPictureRateX1000(lib.GetPictureRate(h.hSettings));
    const int64_t frames = lib.IndexGetFrameCount(h.hSettings);
    // For example, 750 frames at 25000 give 750,000,000 / 25000 = 30000 ms.
    header.LengthInMS = static_cast<int32_t>(frames * 1000 * 1000 / header.FrameRateX1000);

    fsys::FileStatus status;
    if (fsys::GetFileStatus(path, &status))
    {
        const sys::LocalTime t = sys::ToLocalTime(status.nMtime);
        // Written month first, then day, four-digit year and the time to the second.
        header.m_Texts[CAudioFileHeader::FileDateAtIngest] =
            StrFormat("%02d/%02d/%04d %02d:%02d:%02d", t.nMonth, t.nDay, t.nYear, t.nHour, t.nMinute, t.nSecond);
        header.m_Texts[CAudioFileHeader::FileSizeAtIngest] = std::to_string(status.nSize);
    }
    return true;
}
