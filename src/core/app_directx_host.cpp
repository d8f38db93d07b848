#include "core/app_directx_host.h"

#include "core/cardovelline_app.h"
#include "platform/sys/clock.h"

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

int64_t CAppDirectXHost::TickTimeOfDayMs()
{
    const sys::LocalTime lt = sys::ToLocalTime(m_App.m_TickTime);
    return lt.nHour * INT64_C(3600000) + lt.nMinute * INT64_C(60000) + lt.nSecond * INT64_C(1000);
}

void CAppDirectXHost::StopCurrentPlay(bool bQuiet) { m_App.StopCurrentPlay(bQuiet); }

void CCardovellineApp::RegisterMediaHost()
{
    m_pDirectXHost = std::make_shared<CAppDirectXHost>(*this);
    SetDirectXHost(m_pDirectXHost.get());
}
