// The operator's commands of the main windows (the application's message
// map): Play, Play From, Stop, Import, Record, Reset, Configure, the volume
// window, About and the exit confirmation. The play, import, record and stop
// commands build command lines and add them to the command list, so they take
// the road of network commands; a line is built and its sequence number taken
// only when the operator confirms. File choices, questions, messages and
// dialog runs go through replaceable modal steps.
#pragma once

#include "engines/media_info/audio_file_header_cache.h"
#include "ui/dialogs/background_jobs.h"
#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/format_command_dialog.h"
#include "ui/dialogs/modal_steps.h"
#include "ui/dialogs/play_from_dialog.h"
#include "ui/windows/main_window_base.h"
#include "ui/windows/stradis_command_handlers.h"

#include <optional>
#include <string>

class CCardovellineApp;

class CAppCommandHandlers
{
public:
    CAppCommandHandlers(CCardovellineApp& app, CMainWindowBase& window, CModalSteps modal = CModalSteps::Standard());

    // Routes the window's buttons, keys and menu items to the handlers below,
    // its close command to ConfirmExit and its command-entry rows to ComposeCommand.
    void Install();
    CMainWindowBase::CommandHandlers Handlers();

    void OnPlayFile();
    void OnCopyFile();
    void OnPlayFrom();
    void OnRecord();
    void OnStopVideo();
    void OnReset();
    void OnConfigure();
    void ShowVolumeWindow();
    void OnAppAbout();
    // Ends the program with EasyExit, or when the Exit dialog is confirmed
    // with the exit word; otherwise nothing changes. Nothing is sent to the peer.
    void ConfirmExit();
    // The Format Command dialog; its line after OK.
    std::optional<std::string> ComposeCommand();

    CModalSteps& Modal() { return m_Modal; }
    // The decoder boards the Configure dialog lists.
    CConfigureDlg::BoardLister m_BoardLister = CStradisCommandHandlers::ListBoards;
    CStradisCommandHandlers& Stradis() { return m_Stradis; }
    // How the Play From dialog learns a clip's length (its header; 0 when
    // it cannot be read).
    CPlayFromDlg::LengthReader m_fnReadClipLength;

private:
    // The clip chooser of Play and Import: the chosen path with the ".mpg"
    // rule, kept as the last file; nothing when cancelled or refused.
    std::optional<std::string> ChooseClip();
    // Refuses, with a message, a name that could change a command line.
    bool AcceptFilename(const std::string& name);

    CCardovellineApp& m_App;
    CMainWindowBase& m_Window;
    CModalSteps m_Modal;
    CFormatCommandDlg::Choice m_FormatChoice;
    CStradisCommandHandlers m_Stradis;
    // The Play From dialog's headers, kept between its runs.
    CAudioFileHeaderCache m_HeaderCache;
    // Clip lengths being read for the Play From dialog (declared after the
    // cache, so the reads are joined before the cache goes).
    CBackgroundJobs m_LengthReads;
};
