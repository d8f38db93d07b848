/*
 * Keeps a FrameRecord for every frame handed to the device, under one mutex, and can append one
 * line per frame to a log file opened at construction. Open and Close keep a count, so nested
 * opens need as many closes before IsOpen turns false, and ProvideClock returns the GStreamer
 * system clock only while that count is above zero. Record works out the checksum and arrival time
 * outside the lock, then numbers and stores the frame under it.
 */
#include "platform/media/virtual_output_device.h"

#include "platform/media/frame_checksum.h"

#include <gst/gst.h>

#include <chrono>
#include <cinttypes>

namespace media
{
VirtualOutputDevice::VirtualOutputDevice(std::string name, std::string logPath)
    : m_strName(std::move(name)), m_strLogPath(std::move(logPath))
{
    // An empty path means no log, and a failed fopen leaves m_pLog null, so frames are then only
    // kept in memory.
    if (!m_strLogPath.empty())
        m_pLog = std::fopen(m_strLogPath.c_str(), "ae");
}

VirtualOutputDevice::~VirtualOutputDevice()
{
    if (m_pLog)
        std::fclose(m_pLog);
}

bool VirtualOutputDevice::Open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nOpens;
    return true;
}

void VirtualOutputDevice::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Extra closes are ignored rather than taking the count below zero.
    if (m_nOpens > 0)
        --m_nOpens;
}

bool VirtualOutputDevice::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nOpens > 0;
}

GstClock* VirtualOutputDevice::ProvideClock() const
{
    return IsOpen() ? gst_system_clock_obtain() : nullptr;
}

void VirtualOutputDevice::Record(const uint8_t* data, size_t size, int64_t time, int32_t width, int32_t height,
                                 const char* format)
{
    FrameRecord rec;
    rec.checksum = FrameChecksum(data, size);
    rec.time = time;
    rec.width = width;
    rec.height = height;
    rec.format = format ? format : "";
    rec.arrivalUs = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Clear does not reset m_nNext, so indexes keep rising across clears: after three frames and a
    // Clear, the next frame gets index 3.
    rec.index = m_nNext++;
    m_Frames.push_back(std::move(rec));
    if (m_pLog)
    {
        std::fprintf(m_pLog, "%" PRId64 " %016" PRIx64 " %" PRId64 " %" PRId64 "\n", m_Frames.back().index,
                     m_Frames.back().checksum, m_Frames.back().time, m_Frames.back().arrivalUs);
        std::fflush(m_pLog);
    }
}

std::vector<FrameRecord> VirtualOutputDevice::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Frames;
}

void VirtualOutputDevice::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Frames.clear();
}
} // namespace media
