/*
 * Adapts the application object to the media-graph engine's host interface. Each getter reads the
 * referenced application's field on every call, and the device lists come back as references into
 * the application, so the engine always sees current values. RegisterMediaHost creates one
 * adapter, held by a shared pointer in the application, and registers its raw pointer as the
 * global host. The destructor clears that registration only while it still names this adapter,
 * leaving any other registered host in place. The application must outlive the adapter, since the
 * adapter keeps only a reference to it.
 */
#include "core/app_directx_host.h"

#include "core/cardovelline_app.h"
#include "common/time_helpers.h"

CAppDirectXHost::~CAppDirectXHost()
{
    if (GetDirectXHost() == this)
        SetDirectXHost(nullptr);
}

int CAppDirectXHost::GraphKind() { return m_App.m_eGraphType; }

const std::vector<std::string>& CAppDirectXHost::VideoOutputDevices() { return m_App.m_saVideoOutputDevices; }

int32_t CAppDirectXHost::PlayVideoDeviceIndex() { return m_App.m_nDeckLinkPlayVideoDevice; }

const std::vector<std::string>& CAppDirectXHost::AudioOutputDevices() { return m_App.m_saAudioOutputDevices; }

int32_t CAppDirectXHost::PlayAudioDeviceIndex() { return m_App.m_nDeckLinkPlayAudioDevice; }

media::Rect CAppDirectXHost::VideoWindowRect()
{
    const AppRect& r = m_App.m_rcVideoWindow;
    return {r.nLeft, r.nTop, r.nRight, r.nBottom};
}

int64_t CAppDirectXHost::TickTimeOfDayMs() { return TimeOfDayMs(m_App.m_TickTime); }

void CAppDirectXHost::StopCurrentPlay(bool bQuiet) { m_App.StopCurrentPlay(bQuiet); }

const std::vector<std::string>& CAppDirectXHost::VideoInputDevices() { return m_App.m_saVideoInputDevices; }

int32_t CAppDirectXHost::RecordVideoDeviceIndex() { return m_App.m_nDeckLinkRecordVideoDevice; }

const std::vector<std::string>& CAppDirectXHost::AudioInputDevices() { return m_App.m_saAudioInputDevices; }

int32_t CAppDirectXHost::RecordAudioDeviceIndex() { return m_App.m_nDeckLinkRecordAudioDevice; }

int CAppDirectXHost::CaptureFileType() { return m_App.m_nCaptureFileType; }

std::string CAppDirectXHost::LocalFileCachePath() { return m_App.m_strLocalFileCachePath; }

int64_t CAppDirectXHost::MsSinceMidnight() { return m_App.m_n64MsSinceMidnight; }

void CAppDirectXHost::CleanupRecordSlot(const std::string& strReason)
{
    if (m_App.m_pRecordQueueEntry)
        m_App.CleanupRecord(&m_App.m_pRecordQueueEntry, strReason);
    // The slot is emptied even when it already was, so the engine never finds a stale record entry
    // after this call.
    m_App.m_pRecordQueueEntry = nullptr;
}

void CCardovellineApp::RegisterMediaHost()
{
    m_pDirectXHost = std::make_shared<CAppDirectXHost>(*this);
    SetDirectXHost(m_pDirectXHost.get());
}
