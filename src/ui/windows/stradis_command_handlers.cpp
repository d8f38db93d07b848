/*
 * Supplies the handlers for the Setup menu's four Stradis items and the board list for the
 * Configure dialog. Each handler opens its dialog through m_Modal, with the main window as parent.
 * On cancel nothing changes. On accept, the chosen values go first into the application's fields
 * and then into the ini file, so the running program and the saved settings agree. Only the
 * display settings are applied at once, to a playing Stradis graph.
 */
#include "ui/windows/stradis_command_handlers.h"

#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "engines/board/stradis_library.h"
#include "engines/board/stradis_video_standard.h"
#include "platform/sys/str_format.h"
#include "ui/dialogs/stradis_board_number_dialog.h"
#include "ui/dialogs/stradis_display_settings_dialog.h"
#include "ui/dialogs/stradis_timing_dialog.h"
#include "ui/dialogs/stradis_video_standard_dialog.h"
#include "engines/graph.h"

void CStradisCommandHandlers::AddTo(CMainWindowBase::CommandHandlers& handlers)
{
    // Only these four ids are set, and the map's other entries are left as they are. The lambdas
    // hold this, so this object must outlive the window's handler map.
    handlers[CMainWindowBase::ID_STRADIS_BOARD] = [this] { OnStradisBoardNumber(); };
    handlers[CMainWindowBase::ID_STRADIS_DISPLAY] = [this] { OnStradisDisplaySettings(); };
    handlers[CMainWindowBase::ID_STRADIS_STANDARD] = [this] { OnStradisVideoStandard(); };
    handlers[CMainWindowBase::ID_STRADIS_TIMING] = [this] { OnStradisHSyncAndChromaTiming(); };
}

std::vector<CConfigureDlg::BoardInfo> CStradisCommandHandlers::ListBoards()
{
    CStradisLibrary& lib = CStradisLibrary::Instance();
    std::vector<CConfigureDlg::BoardInfo> boards;
    // Boards are numbered from 0 here, and a count of 0 gives an empty list.
    const int32_t count = lib.GetNumberOfDecoders();
    for (int32_t i = 0; i < count; ++i)
    {
        // A handle of its own: nothing on the board on air is touched. A
        // board that gives no handle is left out of the list.
        const StradisHandle h = lib.DecoderCreate(i);
        if (!h)
            continue;
        boards.push_back({i, lib.GetBoardType(h)});
        // Each handle is deleted right after its board type is read.
        lib.DecoderDelete(h);
    }
    return boards;
}

void CStradisCommandHandlers::OnStradisBoardNumber()
{
    // The ini keeps the number from 1 and the app keeps the index from 0: StradisBoardNumber 1,
    // which is also the default, becomes index 0. It is read again on each call, so the dialog
    // starts from the saved number.
    m_App.m_nStradisBoardIndex = m_App.m_Ini.GetInt("Stradis", "StradisBoardNumber", 1, true) - 1;
    CStradisBoardNumberSelectionDlg dialog(CStradisLibrary::Instance().GetNumberOfDecoders(),
                                           m_App.m_nStradisBoardIndex, &m_Window);
    if (m_Modal.RunDialog(dialog) != QDialog::Accepted)
        return;
    m_App.m_nStradisBoardIndex = dialog.Board();
    // Written back plus one: index 2 is saved as 3.
    m_App.m_Ini.WriteInt("Stradis", "StradisBoardNumber", m_App.m_nStradisBoardIndex + 1);
}

void CStradisCommandHandlers::OnStradisDisplaySettings()
{
    const StradisVideoLevels now{m_App.m_dGain, m_App.m_dBrightness, m_App.m_dSaturation, m_App.m_dGamma,
                                 m_App.m_dHue};
    CStradisDisplaySettingsDlg dialog(now, m_App.m_bActivateGenLock, &m_Window);
    if (m_Modal.RunDialog(dialog) != QDialog::Accepted)
        return;
    const StradisVideoLevels v = dialog.Levels();
    // The app's fields take the new levels before the ini is written.
    m_App.m_dGain = v.dGain;
    m_App.m_dBrightness = v.dBrightness;
    m_App.m_dSaturation = v.dSaturation;
    m_App.m_dGamma = v.dGamma;
    m_App.m_dHue = v.dHue;
    m_App.m_bActivateGenLock = dialog.GenLock();
    const char* section = "Stradis Display Settings";
    const std::pair<const char*, double> values[] = {{"Gain", v.dGain},
                                                     {"Brightness", v.dBrightness},
                                                     {"Saturation", v.dSaturation},
                                                     {"Gamma", v.dGamma},
                                                     {"Hue", v.dHue}};
    for (const auto& [key, value] : values)
        m_App.m_Ini.WriteString(section, key, CStradisDisplaySettingsDlg::GcvtText(value));
    m_App.m_Ini.WriteBool(section, "ActivateGenLock", m_App.m_bActivateGenLock);
    // A playing Stradis entry that already has a graph gets the new levels at once; otherwise
    // nothing is applied here.
    if (m_App.m_eGraphType == GRAPH_STRADIS && m_App.m_pPlayQueueEntry)
        if (CGraph* graph = m_App.m_pPlayQueueEntry->ExistingGraph())
            graph->SetVideoLevels();
}

void CStradisCommandHandlers::OnStradisVideoStandard()
{
    CStradisVideoStandardDlg dialog(m_App.m_nStradisVideoStandard, &m_Window);
    if (m_Modal.RunDialog(dialog) != QDialog::Accepted)
        return;
    m_App.m_nStradisVideoStandard = dialog.Standard();
    // The standard is saved by its name, not its number.
    m_App.m_Ini.WriteString("Stradis", "Video Standard", VideoStandardToName(m_App.m_nStradisVideoStandard));
}

void CStradisCommandHandlers::OnStradisHSyncAndChromaTiming()
{
    // The dialog shows its messages through m_Modal, with the main window as their parent.
    CStradisHSyncAndChromaTimingDlg dialog(
        m_App.m_nHorzTimingInNs, m_App.m_dChromaPhaseInDegrees,
        [this](const std::string& caption, const std::string& text) { m_Modal.ShowMessage(&m_Window, caption, text); },
        &m_Window);
    if (m_Modal.RunDialog(dialog) != QDialog::Accepted)
        return;
    m_App.m_nHorzTimingInNs = dialog.TimingNs();
    m_App.m_dChromaPhaseInDegrees = dialog.Phase();
    const char* section = "Stradis Display Settings";
    m_App.m_Ini.WriteInt(section, "Horz Timing In Ns", m_App.m_nHorzTimingInNs);
    // One decimal place: a phase of 12.34 is saved as "12.3", while the timing is saved as a whole
    // number of nanoseconds.
    m_App.m_Ini.WriteString(section, "Chroma Phase In Degrees", StrFormat("%.1f", m_App.m_dChromaPhaseInDegrees));
}
