// The application as the media-graph engine's host: the graph kind, device
// lists, video window rectangle, tick time and the stop of the current play.
#pragma once

#include "engines/media_graph/directx_host.h"

class CCardovellineApp;

// Final: the application owns and deletes it as itself; the host interface
// is never deleted through (its destructor is protected).
class CAppDirectXHost final : public IDirectXHost
{
public:
    explicit CAppDirectXHost(CCardovellineApp& app) : m_App(app) {}
    // Unregisters itself when it is the registered host.
    ~CAppDirectXHost();
    CAppDirectXHost(const CAppDirectXHost&) = delete;
    CAppDirectXHost& operator=(const CAppDirectXHost&) = delete;

    int GraphKind() override;
    const std::vector<std::string>& VideoOutputDevices() override;
    int32_t PlayVideoDeviceIndex() override;
    const std::vector<std::string>& AudioOutputDevices() override;
    int32_t PlayAudioDeviceIndex() override;
    media::Rect VideoWindowRect() override;
    void* MainWindow() override { return m_pMainWindow; }
    void SetMainWindow(void* window) { m_pMainWindow = window; }
    int64_t TickTimeOfDayMs() override;
    void StopCurrentPlay(bool bQuiet) override;
    const std::vector<std::string>& VideoInputDevices() override;
    int32_t RecordVideoDeviceIndex() override;
    const std::vector<std::string>& AudioInputDevices() override;
    int32_t RecordAudioDeviceIndex() override;
    int CaptureFileType() override;
    std::string LocalFileCachePath() override;
    int64_t MsSinceMidnight() override;
    void CleanupRecordSlot(const std::string& strReason) override;

private:
    CCardovellineApp& m_App;
    void* m_pMainWindow = nullptr;
};
