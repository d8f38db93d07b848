// The progress of a clip's index build, shared between the thread that builds
// it (through IndexProgressCallback) and the ingest progress dialog on the GUI
// thread, which shows it and can ask the build to stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CIndexProgress
{
public:
    struct Snapshot
    {
        std::string strProgress; // "42%"
        std::string strStatus;   // the builder's last status message
        int32_t nFile = 0;
        int32_t nFileCount = 0;
        bool bCancel = false;
    };

    // A build starts: a stop asked for an earlier build no longer holds.
    void BeginBuild();
    // Progress of the running build (fraction 0..1, shown as a whole
    // percentage, and a status message); false while a stop is asked for.
    bool Report(double fraction, const std::string& status);
    void RequestCancel() { m_bCancel = true; }
    bool CancelRequested() const { return m_bCancel; }
    // Which file of how many is being prepared.
    void SetFileCounters(int32_t nFile, int32_t nFileCount);
    Snapshot Read() const;

private:
    mutable std::mutex m_Mutex;
    std::string m_strProgress;
    std::string m_strStatus;
    int32_t m_nFile = 0;
    int32_t m_nFileCount = 0;
    std::atomic<bool> m_bCancel{false};
};

// The progress the index builds report to: the application registers its
// own; without one builds always go on. Clearing acts only when pTarget is
// the registered one.
void SetIndexProgressTarget(CIndexProgress* pTarget);
void ClearIndexProgressTarget(CIndexProgress* pTarget);
// A build starts (the builder calls this first).
void IndexBuildStarting();
// The builder's callback: reports to the registered target; false asks the
// build to stop.
bool IndexProgressCallback(double fraction, const std::string& status);
