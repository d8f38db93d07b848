// What the media-graph engine reads from the application and asks of it. The
// application registers one host at start-up; engines made before that (or
// in tests) use the one registered when they need it.
#pragma once

#include "platform/media/media_types.h"

#include <cstdint>
#include <string>
#include <vector>

class IDirectXHost
{
public:
    // The graph kind in use now (0 Generic, 1 DeckLink).
    virtual int GraphKind() = 0;
    // The output-card list and the chosen index, the audio renderer list and its index.
    virtual const std::vector<std::string>& VideoOutputDevices() = 0;
    virtual int32_t PlayVideoDeviceIndex() = 0;
    virtual const std::vector<std::string>& AudioOutputDevices() = 0;
    virtual int32_t PlayAudioDeviceIndex() = 0;
    // The [VideoWindow] rectangle and the main window (an opaque handle, may be none).
    virtual media::Rect VideoWindowRect() = 0;
    virtual void* MainWindow() = 0;
    // The current tick's time of day in milliseconds (h x 3600000 + m x 60000 + s x 1000).
    virtual int64_t TickTimeOfDayMs() = 0;
    // The application's StopCurrentPlay: stops and cleans up the playing entry.
    virtual void StopCurrentPlay(bool bQuiet) = 0;

    // Recording: the input device lists and chosen indexes, the capture file
    // type (0 "Uncompressed", 1 "MPEG"), the cache folder (ends with a
    // separator), the application's milliseconds since midnight.
    virtual const std::vector<std::string>& VideoInputDevices() { return NoDevices(); }
    virtual int32_t RecordVideoDeviceIndex() { return 0; }
    virtual const std::vector<std::string>& AudioInputDevices() { return NoDevices(); }
    virtual int32_t RecordAudioDeviceIndex() { return 0; }
    virtual int CaptureFileType() { return 0; }
    virtual std::string LocalFileCachePath() { return std::string(); }
    virtual int64_t MsSinceMidnight() { return TickTimeOfDayMs(); }
    // The application's clean-up of the record slot (when it holds an entry)
    // with the reason; the slot is empty afterwards.
    virtual void CleanupRecordSlot(const std::string& strReason) {}

protected:
    static const std::vector<std::string>& NoDevices()
    {
        static const std::vector<std::string> none;
        return none;
    }
    ~IDirectXHost() = default;
};

void SetDirectXHost(IDirectXHost* pHost);
IDirectXHost* GetDirectXHost();
