/*
 * Routes the main window's commands to handlers. Most of these run a dialog through m_Modal and,
 * once it is confirmed, append a local_commands line built with a sequence number that is taken
 * from the application only at that point. Install gives the window the map from Handlers, to
 * which the Stradis handlers add their commands, together with the close and compose handlers.
 * Play and Import share ChooseClip. Play From keeps one header cache between its runs, purges old
 * headers each time it opens, and reads clip lengths through ReadClipLengthMs.
 */
#include "ui/windows/app_command_handlers.h"

#include "core/cardovelline_app.h"
#include "core/local_command_lines.h"
#include "common/time_helpers.h"
#include "engines/media_info/audio_file_header.h"
#include "platform/fs/file_ops.h"
#include "platform/sys/clock.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/exit_dialog.h"
#include "ui/dialogs/record_dialog.h"
#include "ui/dialogs/volume_dialog.h"

namespace lc = local_commands;

namespace
{
// A header fetched for Play From counts as current this long; older ones are
// compared with the clip first.
constexpr int64_t kHeaderMaxAgeMs = 30;
// Headers not read from their clip for this long leave the cache when Play
// From opens, so the cache holds the clips read lately, not every clip ever.
// The age counts from the header's last read (its refresh stamp): a header
// handed out from the cache again, still current or still describing the
// unchanged clip, keeps the stamp of its read and still leaves.
constexpr int32_t kHeaderKeepMs = 10 * 60 * 1000;

// The cached header's length when it gives one, else the clip measured (this
// runs off the GUI thread, so the measurement may take its time).
int32_t ReadClipLengthMs(CAudioFileHeaderCache& cache, const std::string& path)
{
    // A cached header with a positive length wins. A null header or a length of 0 falls through to
    // a full read of the clip.
    if (CAudioFileHeaderCache::HeaderPtr header = cache.GetHeader(path, kHeaderMaxAgeMs, false))
        if (header->LengthInMS > 0)
            return header->LengthInMS;
    CAudioFileHeader measured;
    // An unreadable clip gives 0, which the Play From dialog treats as having no known length.
    return measured.ReadHeader(path, true) ? measured.LengthInMS : 0;
}
} // namespace

CAppCommandHandlers::CAppCommandHandlers(CCardovellineApp& app, CMainWindowBase& window, CModalSteps modal)
    : m_fnReadClipLength([this](const std::string& path) { return ReadClipLengthMs(m_HeaderCache, path); }),
      m_App(app), m_Window(window), m_Modal(std::move(modal)), m_Stradis(app, window, m_Modal),
      m_HeaderCache(FolderCacheSaveSetting(app.m_IniCache))
{
}

CMainWindowBase::CommandHandlers CAppCommandHandlers::Handlers()
{
    using W = CMainWindowBase;
    // Each entry maps a window command id to its handler; m_Stradis then adds its own entries to
    // the same map.
    CMainWindowBase::CommandHandlers handlers{
        {W::ID_CONFIGURE, [this] { OnConfigure(); }},
        {W::ID_PLAY_FILE, [this] { OnPlayFile(); }},
        {W::ID_PLAY_FROM, [this] { OnPlayFrom(); }},
        {W::ID_RECORD, [this] { OnRecord(); }},
        {W::ID_STOP_VIDEO, [this] { OnStopVideo(); }},
        {W::ID_COPY_FILE, [this] { OnCopyFile(); }},
        {W::ID_RESET, [this] { OnReset(); }},
        {W::ID_VOLUME_WINDOW, [this] { ShowVolumeWindow(); }},
        {W::ID_ABOUT, [this] { OnAppAbout(); }},
    };
    m_Stradis.AddTo(handlers);
    return handlers;
}

void CAppCommandHandlers::Install()
{
    m_Window.SetCommandHandlers(Handlers());
    m_Window.SetCloseHandler([this] { ConfirmExit(); });
    m_Window.SetComposeHandler([this] { return ComposeCommand(); });
}

bool CAppCommandHandlers::AcceptFilename(const std::string& name)
{
    std::string reason;
    // When the name is refused, reason holds the text that is shown to the operator.
    if (lc::IsSafeCommandFilename(name, &reason))
        return true;
    m_Modal.ShowMessage(&m_Window, "Cardovelline", reason);
    return false;
}

std::optional<std::string> CAppCommandHandlers::ChooseClip()
{
    auto chosen = m_Modal.ChooseOpenFile(&m_Window, {"mpg", m_App.m_strLastFile, true});
    if (!chosen)
        return std::nullopt;
    // The name is checked after the mpg rule has been applied, so the checked name is exactly the
    // one that goes into the command line.
    const std::string path = lc::WithMpgWhenMissing(*chosen, fsys::FileExists);
    if (!AcceptFilename(path))
        return std::nullopt;
    // The last file is updated only for an accepted name; a cancelled or refused choice leaves it
    // as it was.
    m_App.m_strLastFile = path;
    return path;
}

void CAppCommandHandlers::OnPlayFile()
{
    // The sequence number is taken only after a file has been accepted, so cancelling uses no
    // number.
    if (auto file = ChooseClip())
        m_App.AppendLocalCommand(lc::PlayLine(m_App.TakeLocalSequence(), *file));
}

void CAppCommandHandlers::OnCopyFile()
{
    if (auto file = ChooseClip())
        m_App.AppendLocalCommand(lc::CopyLine(m_App.TakeLocalSequence(), *file));
}

void CAppCommandHandlers::OnPlayFrom()
{
    // Purged before the dialog opens, so headers read during this run stay in the cache for the
    // whole run.
    m_HeaderCache.PurgeOlderThan(kHeaderKeepMs);
    // The length reads run in m_LengthReads, which belongs to this object and outlives the dialog.
    CPlayFromDlg dialog(m_App.m_strLastFile, 0, m_Modal, m_fnReadClipLength, m_LengthReads, &m_Window);
    if (m_Modal.RunDialog(dialog) != QDialog::Accepted)
        return;
    m_App.m_strLastFile = dialog.FileName();
    m_App.AppendLocalCommand(lc::PlayFromLine(m_App.TakeLocalSequence(), dialog.FileName(), dialog.StartMs(),
                                              dialog.HasEnd(), dialog.EndMs()));
}

void CAppCommandHandlers::OnRecord()
{
    int32_t start = 0, stop = 0;
    // Start and stop get default values computed from the present time of day before the dialog
    // opens.
    lc::DefaultRecordWindow(TimeOfDayMs(sys::Clock().Now()), &start, &stop);
    CRecordDlg dialog(m_App.m_strLastFile, start, stop, m_App.m_nCaptureFileType, m_Modal, &m_Window);
    if (m_Modal.RunDialog(dialog) != QDialog::Accepted)
        return;
    m_App.m_strLastFile = dialog.FileName();
    m_App.AppendLocalCommand(lc::RecordLine(m_App.TakeLocalSequence(), dialog.FileName(),
                                            lc::FormatRecordTime(dialog.StartMs(), true, 2),
                                            lc::FormatRecordTime(dialog.EndMs(), true, 2)));
}

void CAppCommandHandlers::OnStopVideo()
{
    // Answering No sends nothing and stops nothing.
    if (!m_Modal.AskYesNo(&m_Window, "Warning: Stopping Video", "You are about to Stop the Video.\n\nAre you sure?"))
        return;
    // The channel comes from StopChannel before the line is built, so the line names the channel
    // that was stopped.
    const int32_t channel = m_App.StopChannel();
    m_App.AppendLocalCommand(lc::StopLine(channel, m_App.TakeLocalSequence()));
}

void CAppCommandHandlers::OnReset() { m_App.ResetQueue(); }

void CAppCommandHandlers::OnConfigure()
{
    {
        // The inner scope destroys the dialog before the settings are read again and the window is
        // told of the change.
        CConfigureDlg dialog(m_App, m_Modal, m_BoardLister, [this] { ShowVolumeWindow(); }, &m_Window);
        m_Modal.RunDialog(dialog);
    }
    // Run whether the dialog was accepted or not.
    m_App.ReadDiagnosticSettings();
    m_Window.OnConfigured();
}

void CAppCommandHandlers::ShowVolumeWindow() { CVolumeDlg::ShowVolumeWindow(m_App, &m_Window); }

void CAppCommandHandlers::OnAppAbout()
{
    CAboutDlg dialog(&m_Window);
    m_Modal.RunDialog(dialog);
}

void CAppCommandHandlers::ConfirmExit()
{
    // With EasyExit set, the program ends without asking.
    if (m_App.m_bEasyExit)
    {
        m_Window.EndProgram();
        return;
    }
    CExitDlg dialog(&m_Window);
    if (m_Modal.RunDialog(dialog) != QDialog::Accepted)
        return;
    // A cancelled dialog or a wrong word leaves the program running.
    if (CExitDlg::Confirms(dialog.TypedWord(), m_App.m_strExitPassword))
        m_Window.EndProgram();
}

std::optional<std::string> CAppCommandHandlers::ComposeCommand()
{
    CFormatCommandDlg dialog(m_App, m_FormatChoice, m_Modal, &m_Window);
    if (m_Modal.RunDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    // Only an accepted dialog gives a line; cancelling gives nothing, so the entry field is left
    // as it was.
    return dialog.Line();
}
