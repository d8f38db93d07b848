#include "engines/media_graph/clip_study.h"

#include "engines/media_info/media_length_probe.h"
#include "platform/fs/path_map.h"

CClipStudy::CClipStudy(const std::string& path)
    : m_strNativePath(fsys::ToNativePath(path)), m_Start(std::chrono::steady_clock::now())
{
    m_Thread = std::thread(&CClipStudy::Run, this, path);
}

CClipStudy::~CClipStudy()
{
    m_bStop = true;
    if (m_Thread.joinable())
        m_Thread.join();
}

void CClipStudy::Run(std::string path)
{
    media::ClipInfo info;
    std::string reason;
    bool ok = !m_strNativePath.empty() && media::ScanClip(m_strNativePath, info, reason);
    if (m_strNativePath.empty())
        reason = "the file's drive or share is not mapped";
    if (ok && IsMpegName(path) && !m_bStop)
    {
        CMpegStreamScanner scanner;
        std::string error;
        if (ScanMpegFile(path, scanner, error, &m_bStop))
        {
            const MpegScanResult& scan = scanner.Result();
            if (scan.IsValid())
            {
                // Frames x 10^7 / rate: the length to the frame, in 100 ns units.
                info.duration = scan.nFrames * 10000000LL * 1000 / scan.nFrameRateX1000;
                if (scan.nFirstVideoPts >= 0)
                    info.startTime = scan.nFirstVideoPts * 1000 / 9;
            }
        }
        else if (m_bStop)
        {
            ok = false;
            reason = error;
        }
    }
    // A clip that is not playable media has no streams: building on it fails.
    m_Info = ok ? std::move(info) : media::ClipInfo{};
    m_strReason = std::move(reason);
    m_bSucceeded = ok;
    m_bFinished = true;
}

bool CClipStudy::IsDone()
{
    if (m_bEnded)
        return true;
    if (m_bFinished)
    {
        m_Thread.join();
        m_bEnded = true;
        return true;
    }
    if (std::chrono::steady_clock::now() - m_Start > std::chrono::milliseconds(kLimitMs))
    {
        m_bStop = true;
        m_Thread.join(); // the picture scan stops at its next block; the media scan has its own limit
        m_bEnded = true;
        m_bSucceeded = false;
        m_Info = media::ClipInfo{};
        m_strReason = "the clip could not be read in time";
        return true;
    }
    return false;
}
