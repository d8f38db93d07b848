// A virtual output card for tests and headless hosts: it takes frames at
// real-time pace like a card would and records, for each one, its checksum,
// presentation time and arrival time; optionally it appends each record as a
// line "index checksum(hex) time(100ns) arrival(us)" to a file. Like a card,
// it offers its clock only while it is open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GstClock GstClock;

namespace media
{
struct FrameRecord
{
    int64_t index = 0;
    uint64_t checksum = 0;
    int64_t time = 0;      // presentation time, 100-nanosecond units
    int64_t arrivalUs = 0; // steady clock, microseconds
    int32_t width = 0;
    int32_t height = 0;
    std::string format; // pixel format name, as GStreamer names it ("BGRA", "UYVY")
};

class VirtualOutputDevice
{
public:
    VirtualOutputDevice(std::string name, std::string logPath);
    ~VirtualOutputDevice();
    VirtualOutputDevice(const VirtualOutputDevice&) = delete;
    VirtualOutputDevice& operator=(const VirtualOutputDevice&) = delete;

    const std::string& Name() const { return m_strName; }
    const std::string& LogPath() const { return m_strLogPath; }
    // Opening and closing, as a card's sink does between NULL and READY.
    bool Open();
    void Close();
    bool IsOpen() const;
    // The device's clock (a new reference) while open, else none.
    GstClock* ProvideClock() const;
    // Called on the streaming thread for every frame shown.
    void Record(const uint8_t* data, size_t size, int64_t time, int32_t width, int32_t height, const char* format);
    std::vector<FrameRecord> Frames() const;
    void Clear();

private:
    std::string m_strName;
    std::string m_strLogPath;
    mutable std::mutex m_mutex;
    std::vector<FrameRecord> m_Frames;
    int64_t m_nNext = 0;
    int m_nOpens = 0;
    FILE* m_pLog = nullptr;
};
} // namespace media
