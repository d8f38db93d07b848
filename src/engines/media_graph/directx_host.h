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

protected:
    ~IDirectXHost() = default;
};

void SetDirectXHost(IDirectXHost* pHost);
IDirectXHost* GetDirectXHost();
