// CCardovellineDlg: the full main window. Status lines for playing,
// buffering, both copy lanes and recording, the last file of each kind with
// its time, the running time, the history of command and reply lines and the
// addresses in use.
#pragma once

#include "ui/windows/main_window_base.h"

#include <string>

class CCardovellineDlg : public CMainWindowBase
{
    Q_OBJECT
public:
    enum
    {
        IDC_INCOMING_PORT = 1000,
        IDC_COMMAND_TO_SEND = 1006,
        IDC_DEBUG_COMMAND = 1007,
        IDC_EXECUTE = 1010,
        IDC_DEBUG_EXECUTE = 1015,
        IDC_COMMAND_LABEL = 1016,
        IDC_DEBUG_LABEL = 1017,
        IDC_USE_GUI = 1018,
        IDC_SINGLE_PC_CONTROLS = 1019,
        IDC_INCOMING_IP = 1002,
        IDC_THIS_PC_IP = 1004,
        IDC_HISTORY = 1008,
        IDC_PLAYING = 1012,
        IDC_BUFFERING = 1013,
        IDC_COPYING = 1014,
        IDC_RECORDING = 1020,
        IDC_BACKGROUND_COPYING = 1021,
        IDC_LAST_COPIED = 1036,
        IDC_LAST_BUFFERED = 1037,
        IDC_LAST_PLAYED = 1038,
        IDC_LAST_COPIED_TIME = 1039,
        IDC_LAST_BUFFERED_TIME = 1040,
        IDC_LAST_PLAYED_TIME = 1041,
        IDC_DAYS = 1042,
        IDC_LAST_COMMAND_TIME = 1043,
        IDC_START_TEXT = 1046,
        IDC_VERSION = 1047,
        IDC_HOURS = 1048,
        IDC_LAST_BACKGROUND_COPIED_TIME = 1050,
        IDC_LAST_RECORDED_TIME = 1051,
        IDC_LAST_RECORDED = 1061,
        IDC_LAST_BACKGROUND_COPIED = 1065,
    };
    static constexpr int kHistoryShownLines = 16;

    explicit CCardovellineDlg(CCardovellineApp& app, QWidget* parent = nullptr);

    // "&Execute": the command-to-send text goes to the peer as a line (and
    // into the history and the day log), then the text is emptied.
    void ExecuteCommandToSend();
    // "E&xecute": the debug text becomes a local command line that the next
    // tick runs like a received one, then the text is emptied.
    void ExecuteDebugCommand();
    // Shows or hides the two command-entry rows by their flags.
    void UpdateCommandEntryControls();
    // "&Use GUI" and "Sin&gle PC Mode Controls": a composed line replaces the
    // row's text.
    void ComposeInto(int editId);
    // The diagnostic flag may have changed: the rows follow it.
    void OnConfigured() override;

    // The command-to-send row is shown in diagnostic (client) mode; the debug
    // row is never shown.
    bool m_bShowCommandToSend = false;
    bool m_bShowDebugEntry = false;

protected:
    void RefreshFromApp() override;
    void ComposeHandlerChanged() override;

private:
    // Sets a control when the text differs from the window's copy of it.
    void SetIfChanged(int id, std::string& copy, const std::string& text);

    std::string m_strLastCommandTime, m_strHistory, m_strPlaying, m_strBuffering, m_strCopy0, m_strCopy1,
        m_strRecording, m_strDays, m_strHours;
    std::string m_strLastBgCopied, m_strLastBgCopiedTime, m_strLastCopied, m_strLastCopiedTime, m_strLastBuffered,
        m_strLastBufferedTime, m_strLastPlayed, m_strLastPlayedTime, m_strLastRecorded, m_strLastRecordedTime;
};
