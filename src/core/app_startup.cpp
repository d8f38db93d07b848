// Start-up of the application object, up to the main window.
#include "core/cardovelline_app.h"

#include "common/decimal_text.h"
#include "engines/media_graph/directshow_helpers.h"
#include "engines/media_graph/video_window.h"
#include "platform/fs/staging_folder.h"
#include "platform/fs/path_map.h"
#include "platform/ini/private_profile.h"
#include "platform/sys/clock.h"
#include "platform/sys/process_info.h"

#include <cstdio>
#include <strings.h>

// Looks at no more than the first nine arguments, and the last match wins. The number after the
// word is one-based and is clamped to 0..5: "stradisboardnumber3" gives 2, "StradisBoardNumber9"
// gives 5 and "StradisBoardNumber0" gives 0. Returns -1 when no argument matches.
int32_t CCardovellineApp::BoardIndexFromArguments(const std::vector<std::string>& args)
{
    static const char kWord[] = "StradisBoardNumber";
    const size_t wordLen = sizeof kWord - 1;
    int32_t index = -1;
    for (size_t i = 0; i < args.size() && i < 9; ++i)
    {
        const std::string& a = args[i];
        // The word must start the argument (case is ignored) and have text after it, so a bare
        // "StradisBoardNumber" is skipped.
        if (a.size() <= wordLen || strncasecmp(a.c_str(), kWord, wordLen) != 0)
            continue;
        int32_t v = DecimalInt32(a.substr(wordLen)) - 1;
        index = v > 5 ? 5 : (v < 0 ? 0 : v);
    }
    return index;
}

// If Create fails, only stderr hears of it, and neither the member window nor its rectangle copy
// changes. The member is set only to a window that was created and shown.
void CCardovellineApp::CreateBackgroundVideoWindow()
{
    media::Rect rect;
    rect.left = m_rcVideoWindow.nLeft;
    rect.top = m_rcVideoWindow.nTop;
    rect.right = m_rcVideoWindow.nRight;
    rect.bottom = m_rcVideoWindow.nBottom;
    auto window = std::make_unique<CVideoWindow>();
    if (!window->Create("CardovellineVideoClass", "Background Video Window", rect, nullptr, 0))
    {
        std::fprintf(stderr, "cardovelline: the background video window cannot be made\n");
        return;
    }
    m_rcBackgroundVideoWindow = m_rcVideoWindow;
    window->ShowWindow(true);
    m_pBackgroundVideoWindow = std::move(window);
}

// Returns false only when the working folder cannot be read. A -1 board index leaves the default
// index in place. The settings file is set on both readers before any setting is read, and
// ReadSettings runs before the Marex, graph-kind and watchdog steps that use what it reads.
bool CCardovellineApp::StartUp(const std::vector<std::string>& args)
{
    int32_t board = BoardIndexFromArguments(args);
    if (board >= 0)
        m_nStradisBoardIndex = board;

    std::string cwd = sys::WorkingFolder();
    if (cwd.empty())
    {
        std::fprintf(stderr, "cardovelline: cannot read the working folder\n");
        return false;
    }
    // Makes sure there is one trailing slash: "/srv/run" becomes "/srv/run/", and "/" stays as it
    // is.
    m_strHomeFolder = cwd.back() == '/' ? cwd : cwd + "/";
    m_strIniFile = m_strHomeFolder + "Cardovelline.ini";
    m_Ini.SetFile(m_strIniFile);
    m_IniCache.SetDefaultFile(m_strIniFile);
    // Nothing else writes the settings yet: a temporary now is a left-over.
    ini::RemoveStaleWriteTemporaries(m_strIniFile);

    // Drive letters and shares in the settings resolve through [Path Mapping].
    fsys::SetPathMappings(ini::GetProfileSection("Path Mapping", m_strIniFile));

    ReadSettings();
    RemoveStaleCopyTemporaries();

    // Staging copies of earlier runs that ended abruptly (or left a copy
    // worker behind at shutdown) are of no use to anyone now.
    fsys::RemoveAbandonedStagingFolders();

    if (m_bMarexEnable)
    {
        // Only the low byte of the load result counts. On failure the operator is told and Marex
        // stays off for the rest of the run.
        m_bVShareLoaded = (m_VShare.LoadvShare() & 0xFF) != 0;
        if (!m_bVShareLoaded)
        {
            ShowMessage("ERROR", "The Marex DLL is enabled,\nbut was not able to be initialized.\nIt will be disabled.");
            m_bMarexEnable = false;
        }
    }

    // The background video window is made only for the generic and DeckLink graph kinds.
    if (m_eGraphType == GRAPH_GENERIC || m_eGraphType == GRAPH_DECKLINK)
        CreateBackgroundVideoWindow();
    if (m_eGraphType == GRAPH_VELA_CINEVIEW2)
        KillProcessByName("CvIIServer.exe"); // the first one of that name; the result is not used

    ::EnumDeviceFriendlyNames(media::DeviceCategory::DeckLinkVideoOutput, m_saVideoOutputDevices);
    ::EnumDeviceFriendlyNames(media::DeviceCategory::AudioRenderer, m_saAudioOutputDevices);
    ::EnumDeviceFriendlyNames(media::DeviceCategory::VideoInput, m_saVideoInputDevices);
    ::EnumDeviceFriendlyNames(media::DeviceCategory::AudioInput, m_saAudioInputDevices);

    // The four device lists are filled before the media host is registered, and the engines read
    // device lists through that host.
    RegisterMediaHost();
    OpenStradisBoard();

    ReadWatchdogSettings();
    // Ticks are 50 ms, so 20 ticks make a second; a delay of 3 s gives a kick every 60 ticks.
    m_nWatchdogKickIntervalTicks = m_nDelayInSeconds * 20;
    m_bWatchdogBound = false;
    // The watchdog needs both a delay and a timeout. A failed library load leaves m_bWatchdogBound
    // false, and KickWatchdog then does nothing.
    if (m_nDelayInSeconds != 0 && m_nTimeoutInSeconds != 0)
    {
        m_bWatchdogBound = m_Watchdog.LoadWatchdogLibrary();
        if (!m_bWatchdogBound)
            std::fprintf(stderr, "cardovelline: the watchdog library is not available, the watchdog stays off\n");
        // KickWatchdog adds one and compares with >=, so this large start value makes the very
        // first tick set the timer.
        m_nWatchdogTickCounter = 99999999;
        // m_bWatchdogTimerOpen is what lets KickWatchdog call WatchdogSetTimer, so without an open
        // timer the kicks only reset the counter.
        if (m_nWatchdogKickIntervalTicks != 0 && m_bWatchdogBound)
        {
            m_nWatchdogHandle = m_Watchdog.WatchdogOpenTimer(sys::CurrentProcessId(), "Cardovelline");
            m_bWatchdogTimerOpen = true;
        }
    }
    return true;
}
