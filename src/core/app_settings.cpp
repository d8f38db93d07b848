// Reading the settings file: every section and key with its default, in the
// order of the file, with the values normalised and written back.
#include "core/cardovelline_app.h"

#include "common/password_mask.h"
#include "engines/board/stradis_video_standard.h"
#include "files/ftp_file2.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_map.h"
#include "platform/sys/c_locale_number.h"

#include <cstdio>
#include <strings.h>

namespace
{
const char* const kDefaultTitleBarText = "Cardovelline Video Play-Out Server - Cardovelline Broadcast Systems";
// Stored as the value of a key at 613, so the hint appears in the settings file.
const char* const kVideoStandardComment =
    "Video Standard should default to \"NTSC\" for SD, and to \"1080I_29_97_RGBHV\" for HD.";

// Both separators are accepted, so Windows-style and slash paths are treated alike.
bool EndsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }
} // namespace

// Appends "/" when the folder starts with '/', otherwise "\". "/var/media" becomes "/var/media/",
// "C:\Media" becomes "C:\Media\", and an empty folder becomes "\".
std::string CCardovellineApp::WithTrailingSeparator(const std::string& folder)
{
    if (EndsWithSeparator(folder))
        return folder;
    return folder + (!folder.empty() && folder[0] == '/' ? "/" : "\\");
}

// Creating folders goes through the general file class, so FTP folders work
// as local ones do; a local folder that is still missing afterwards is reported.
bool CCardovellineApp::CreateFolder(const std::string& folder)
{
    std::string name = folder;
    // Trailing separators are removed but one character is always kept: "/data//" becomes "/data",
    // and "/" stays "/".
    while (name.size() > 1 && EndsWithSeparator(name))
        name.pop_back();
    CFTPFile2 file;
    // The result of CreateDirectories is not used; success is judged by the checks below. FTP
    // folders are not checked.
    file.CreateDirectories(name);
    if (IsFTP(name))
        return true;
    fsys::FileStatus status;
    if (fsys::GetFileStatus(name, &status) && status.bDirectory)
        return true;
    // When the path has no native mapping, the message says so.
    std::fprintf(stderr, "cardovelline: cannot create the folder \"%s\"%s\n", MaskPasswords(name).c_str(),
                 fsys::ToNativePath(name).empty() ? " (its drive or share has no [Path Mapping] entry)" : "");
    return false;
}

// Both keys name their section, and ReadSettings selects its section again after this call.
void CCardovellineApp::ReadDiagnosticSettings()
{
    m_bAllowDiagnosticSending = m_Ini.GetBool("Cardovelline", "AllowDiagnosticSending", false, true);
    m_bSinglePCDebugMode = m_Ini.GetBool("Cardovelline", "SinglePCDebugMode", false, true);
}

// The "Here" calls read from the section last set. A true last argument writes the value back,
// while ExitPassword passes false.
void CCardovellineApp::ReadSettings()
{
    m_Ini.SetSection("Socket Info");
    m_strThisPCsIP = m_Ini.GetStringHere("ThisPCsIP", "127.0.0.1", true);
    m_strIncomingIP = m_Ini.GetStringHere("IncomingIP", "127.0.0.1", true);
    m_strIncomingPort = m_Ini.GetStringHere("IncomingPort", "60100", true);

    m_Ini.SetSection("Cardovelline");
    m_bEasyExit = m_Ini.GetBoolHere("EasyExit", false, false);
    // Not written back: the confirmation word stays out of the file unless set.
    m_strExitPassword = m_Ini.GetStringHere("ExitPassword", kDefaultExitPassword, false);
    if (m_strExitPassword.empty()) // an empty word would let anyone leave
        m_strExitPassword = kDefaultExitPassword;
    // An empty value falls back to the default folder. The result of CreateFolder is ignored, so
    // reading goes on even when the folder cannot be made.
    m_strLocalFileCachePath = m_Ini.GetStringHere("LocalFileCachePath", m_strHomeFolder + "LocalFileCache", true);
    if (m_strLocalFileCachePath.empty())
        m_strLocalFileCachePath = m_strHomeFolder + "LocalFileCache";
    m_strLocalFileCachePath = WithTrailingSeparator(m_strLocalFileCachePath);
    CreateFolder(m_strLocalFileCachePath);
    // The backup folder is only completed and created when a path is given.
    m_strBackupFilePath = m_Ini.GetStringHere("BackupFilePath", "", true);
    if (!m_strBackupFilePath.empty())
    {
        m_strBackupFilePath = WithTrailingSeparator(m_strBackupFilePath);
        CreateFolder(m_strBackupFilePath);
    }
    m_bBackupPathEnable = m_Ini.GetBoolHere("BackupPathEnable", false, true);
    m_strSpawnAllowed = m_Ini.GetStringHere("SpawnAllowed", "", true);
    ReadDiagnosticSettings();
    m_Ini.SetSection("Cardovelline");
    m_strTitleBarText = m_Ini.GetStringHere("TitleBarText", kDefaultTitleBarText, true);

    // The canonical spelling is written back, so the file always holds the form the parser
    // returns.
    GraphChoice graph = ParseGraphToUse(m_Ini.GetStringHere("GraphToUse", "Generic", true));
    m_Ini.WriteStringHere("GraphToUse", graph.pszCanonical);
    m_eGraphType = graph.eType;
    SetGraphFamily(graph.eFamily);

    m_nDeckLinkPlayVideoDevice = m_Ini.GetIntHere("DeckLinkPlayVideoDevice", 0, true);
    m_nDeckLinkPlayAudioDevice = m_Ini.GetIntHere("DeckLinkPlayAudioDevice", 0, true);
    m_nDeckLinkRecordVideoDevice = m_Ini.GetIntHere("DeckLinkRecordVideoDevice", 0, true);
    m_nDeckLinkRecordAudioDevice = m_Ini.GetIntHere("DeckLinkRecordAudioDevice", 0, true);
    std::string capture = m_Ini.GetStringHere("CaptureFileType", "Uncompressed", true);
    // "MPEG" in any case gives 1 and anything else gives 0. The key is then rewritten, so "mpeg"
    // becomes "MPEG" and unknown text becomes "Uncompressed".
    m_nCaptureFileType = strcasecmp(capture.c_str(), "MPEG") == 0 ? 1 : 0;
    m_Ini.WriteStringHere("CaptureFileType", m_nCaptureFileType == 1 ? "MPEG" : "Uncompressed");
    m_nVolume = m_Ini.GetIntHere("Volume", 1000, true);
    m_nBalance = m_Ini.GetIntHere("Balance", 100, true);
    m_nAppLeft = m_Ini.GetIntHere("AppLeft", 100, true);
    m_nAppTop = m_Ini.GetIntHere("AppTop", 100, true);
    m_nMainDlgToUse = m_Ini.GetIntHere("MainDlgToUse", 0, true);
    m_nDelayAfterStopInMS = m_Ini.GetIntHere("DelayAfterStopInMS", 100, true);

    m_Ini.SetSection("VideoWindow");
    m_rcVideoWindow.nTop = m_Ini.GetIntHere("Top", 0, true);
    m_rcVideoWindow.nLeft = m_Ini.GetIntHere("Left", 1280, true);
    m_rcVideoWindow.nBottom = m_Ini.GetIntHere("Bottom", 1024, true);
    m_rcVideoWindow.nRight = m_Ini.GetIntHere("Right", 2560, true);

    m_Ini.SetSection("Log");
    m_bLogEnable = m_Ini.GetBoolHere("Enable", false, true);
    m_strLogPath = m_Ini.GetStringHere("Path", m_strHomeFolder + "Log", true);
    if (m_strLogPath.empty())
        m_strLogPath = m_strHomeFolder + "Log";
    m_strLogPath = WithTrailingSeparator(m_strLogPath);
    CreateFolder(m_strLogPath);
    m_bTechLogEnable = m_Ini.GetBoolHere("TechLogEnable", false, true);
    m_bLogCopyCommands = m_Ini.GetBoolHere("LogCopyCommands", false, true);

    m_Ini.SetSection("Cache");
    m_nMaxCacheAgeInHours = m_Ini.GetIntHere("MaxCacheAgeInHours", 26, true);
    m_bUseLocalCache = m_Ini.GetBoolHere("UseLocalCache", false, true);

    m_Ini.SetSection("Stradis");
    // The file holds a 1-based number and the member holds a 0-based index: 1 becomes 0.
    m_nStradisBoardIndex = m_Ini.GetIntHere("StradisBoardNumber", 1, true) - 1;
    m_Ini.GetStringHere("Video Standard Comment1", kVideoStandardComment, true);
    // When the name yields -1, the key is rewritten as "Auto".
    m_nStradisVideoStandard = VideoStandardFromName(m_Ini.GetStringHere("Video Standard", "Auto", true));
    if (m_nStradisVideoStandard == -1)
        m_Ini.WriteStringHere("Video Standard", "Auto");
    m_bEnableClosedCaptioning = m_Ini.GetBoolHere("Enable Closed Captioning", true, true);

    m_Ini.SetSection("Vela");
    m_nVelaBoardIndex = m_Ini.GetIntHere("VelaBoardNumber", 1, true) - 1;
    // Written back as index + 1, so the file keeps the number that was read.
    m_Ini.WriteIntHere("VelaBoardNumber", m_nVelaBoardIndex + 1);

    m_Ini.SetSection("Volume");
    // These reads replace the Volume and Balance read from [Cardovelline], so the values from this
    // section are the ones kept.
    m_nVolume = m_Ini.GetIntHere("Volume", 100, true);
    m_nBalance = m_Ini.GetIntHere("Balance", 100, true);
    m_bEnableVolumeWindow = m_Ini.GetBoolHere("Enable Volume Window", false, true);
    m_nVolumeWindowLeft = m_Ini.GetIntHere("Left", 100, true);
    m_nVolumeWindowTop = m_Ini.GetIntHere("Top", 100, true);

    m_Ini.SetSection("Stradis Display Settings");
    // The file stores these as text; each is converted to double when read.
    m_dGain = sys::ParseDoubleC(m_Ini.GetStringHere("Gain", "1.0", true));
    m_dBrightness = sys::ParseDoubleC(m_Ini.GetStringHere("Brightness", "0.0", true));
    m_dSaturation = sys::ParseDoubleC(m_Ini.GetStringHere("Saturation", "1.0", true));
    m_dGamma = sys::ParseDoubleC(m_Ini.GetStringHere("Gamma", "1.0", true));
    m_dHue = sys::ParseDoubleC(m_Ini.GetStringHere("Hue", "0.0", true));
    m_bActivateGenLock = m_Ini.GetBoolHere("ActivateGenLock", true, true);
    m_bMonitorType16_9 = m_Ini.GetBoolHere("MonitorType16_9", false, true);
    m_nHorzTimingInNs = m_Ini.GetIntHere("Horz Timing In Ns", 0, true);
    m_dChromaPhaseInDegrees = sys::ParseDoubleC(m_Ini.GetStringHere("Chroma Phase In Degrees", "0.0", true));

    m_Ini.SetSection("Marex Settings");
    m_bMarexEnable = m_Ini.GetBoolHere("Marex Enable", false, true);
}

void CCardovellineApp::ReadWatchdogSettings()
{
    // Read separately from ReadSettings, from the [KickOff] section.
    m_Ini.SetSection("KickOff");
    m_nDelayInSeconds = m_Ini.GetIntHere("Delay-In-Seconds", 0, true);
    m_nTimeoutInSeconds = m_Ini.GetIntHere("Timeout-In-Seconds", 30, true);
    m_nFatalErrorTimeoutInMinutes = m_Ini.GetIntHere("Fatal-Error-Timeout-In-Minutes", 30, true);
}

void CCardovellineApp::SaveWindowPosition(int32_t left, int32_t top)
{
    // Nothing is saved until the main window has been positioned.
    if (!m_bMainWindowPositioned)
        return;
    auto inBounds = [](int32_t v) { return v >= -1000 && v <= 2500; };
    // Each coordinate must lie between -1000 and 2500. A left of 3000 saves neither value.
    if (!inBounds(left) || !inBounds(top))
        return;
    m_nAppLeft = left;
    m_nAppTop = top;
    // These writes name [Cardovelline] themselves, so they do not depend on the section
    // ReadSettings left current.
    m_Ini.WriteInt("Cardovelline", "AppLeft", left);
    m_Ini.WriteInt("Cardovelline", "AppTop", top);
}
