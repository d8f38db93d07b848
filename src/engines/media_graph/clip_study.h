// What the media-graph engine learns about a clip before it builds the clip's
// play graph, once per clip: its streams (the media layer's scan) and, for
// MPEG program and video streams, the exact length and the first picture's
// time counted by the picture scanner (the media layer only estimates those).
// It runs on a thread of its own, so the tick never waits for it: the engine
// asks on each tick whether it is done. Bounded: the media scan has its own
// limit, the picture scan reads the file once, and a study that runs past
// kLimitMs is given up. Destroying a study stops it.
#pragma once

#include "platform/media/clip_scan.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

class CClipStudy
{
public:
    static constexpr int kLimitMs = 30000;

    // `path`: the clip's name as the entry holds it (translated here).
    explicit CClipStudy(const std::string& path);
    ~CClipStudy();
    CClipStudy(const CClipStudy&) = delete;
    CClipStudy& operator=(const CClipStudy&) = delete;

    // True once the study has ended (done, failed or given up).
    bool IsDone();
    // After IsDone: whether the clip is playable media, what was found, and why not.
    bool Succeeded() const { return m_bSucceeded; }
    const media::ClipInfo& Info() const { return m_Info; }
    const std::string& Reason() const { return m_strReason; }
    const std::string& NativePath() const { return m_strNativePath; }

private:
    void Run(std::string path);

    std::string m_strNativePath;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bFinished{false};
    bool m_bEnded = false;
    bool m_bSucceeded = false;
    media::ClipInfo m_Info;
    std::string m_strReason;
    std::chrono::steady_clock::time_point m_Start;
    std::thread m_Thread;
};
