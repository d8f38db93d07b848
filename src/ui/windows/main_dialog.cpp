/*
 * Builds the full main window. It holds the button row, a grid of coloured status lines and "last
 * done" lines, the history view, two command-entry rows, and an information grid with the version,
 * start time, running time and addresses. RefreshFromApp copies the application's strings into the
 * controls through SetIfChanged, which keeps an unmasked copy of each and shows the text with
 * passwords masked. The history is joined while the global lock is held. A change in the recording
 * line also sends an R3 status to the peer. The command-entry rows follow the settings, and their
 * compose buttons are enabled only while a compose handler is set.
 */
#include "ui/windows/main_dialog.h"

#include "core/cardovelline_app.h"
#include "core/command_socket.h"
#include "common/password_mask.h"
#include "queue/queue_entry.h"
#include "core/tick_play_status.h"
#include "common/time_helpers.h"
#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"
#include "ui/controls/colour_static.h"
#include "ui/windows/main_window_texts.h"

#include <QGridLayout>
#include <QMenuBar>
#include <QVBoxLayout>
#include <vector>

namespace
{
// A label of our own layout, not one of the listed controls.
constexpr int kLastCommandLabel = 90001;
const QColor kGreen(0, 127, 0), kYellow(127, 127, 0), kBlue(0, 0, 127), kGreyBlue(64, 64, 127);
} // namespace

CCardovellineDlg::CCardovellineDlg(CCardovellineApp& app, QWidget* parent) : CMainWindowBase(app, true, parent)
{
    auto* outer = new QVBoxLayout(this);
    AddSetupMenu(false);
    outer->setMenuBar(m_pMenuBar);

    outer->addLayout(AddButtonRow({ID_PLAY_FILE, ID_PLAY_FROM, ID_STOP_VIDEO, ID_COPY_FILE, ID_RECORD}));

    auto* grid = new QGridLayout;
    int row = 0;
    // A label in column 0 and a status text spanning columns 1 and 2, sized for two lines.
    auto line = [&](int labelId, const char* label, int lineId, const QColor& colour) {
        grid->addWidget(m_Controls.AddColourStatic(labelId, label, colour), row, 0, Qt::AlignTop);
        grid->addWidget(m_Controls.AddColourStatic(lineId, "\n", colour), row, 1, 1, 2);
        m_Controls.FixHeight(lineId, 2); // room for two lines, shown or not
        ++row;
    };
    // A label, a file name in column 1 and a time in column 2, each one line high.
    auto last = [&](int labelId, const char* label, int nameId, int timeId, const QColor& colour) {
        grid->addWidget(m_Controls.AddColourStatic(labelId, label, colour), row, 0);
        grid->addWidget(m_Controls.AddColourStatic(nameId, "", colour), row, 1);
        grid->addWidget(m_Controls.AddColourStatic(timeId, "", colour), row, 2);
        m_Controls.FixHeight(nameId, 1);
        m_Controls.FixHeight(timeId, 1);
        ++row;
    };
    line(1052, "Playing:", IDC_PLAYING, kGreen);
    line(1062, "Recording:", IDC_RECORDING, kGreen);
    line(1053, "Buffering:", IDC_BUFFERING, kYellow);
    line(1054, "Copying:", IDC_COPYING, kBlue);
    line(1063, "Background Copying:", IDC_BACKGROUND_COPYING, kGreyBlue);
    last(1055, "Last Played:", IDC_LAST_PLAYED, IDC_LAST_PLAYED_TIME, kGreen);
    last(1060, "Last Recorded:", IDC_LAST_RECORDED, IDC_LAST_RECORDED_TIME, kGreen);
    last(1056, "Last Buffered:", IDC_LAST_BUFFERED, IDC_LAST_BUFFERED_TIME, kYellow);
    last(1057, "Last Copied:", IDC_LAST_COPIED, IDC_LAST_COPIED_TIME, kBlue);
    last(1064, "Last Background Copied:", IDC_LAST_BACKGROUND_COPIED, IDC_LAST_BACKGROUND_COPIED_TIME, kGreyBlue);
    // The recording rows are hidden, but RefreshFromApp still fills them, and their changes still
    // send the R3 status.
    for (int id : std::initializer_list<int>{1062, IDC_RECORDING, 1060, IDC_LAST_RECORDED, IDC_LAST_RECORDED_TIME})
        m_Controls.SetVisible(id, false);
    // Every status text keeps its place and size whatever it shows: the
    // labels' column fits the longest label, the times' column the longest time.
    grid->setColumnStretch(1, 1);
    // The time column is as wide as a sample date and time plus a trailing space, measured in the
    // font of the time control.
    grid->setColumnMinimumWidth(2, QFontMetrics(static_cast<CXColorStatic*>(m_Controls.Widget(IDC_LAST_PLAYED_TIME))
                                                    ->Font())
                                           .horizontalAdvance("00/00/0000 00:00:00 "));
    outer->addLayout(grid);

    // A stretch of 1 gives the history view the window's spare height.
    outer->addWidget(m_Controls.AddHistoryView(IDC_HISTORY), 1);

    auto entryRow = [&](int labelId, const char* label, int editId, int executeId, const char* execute,
                        std::function<void()> onExecute, int composeId, const char* compose) {
        auto* row = new QHBoxLayout;
        row->addWidget(m_Controls.AddColourStatic(labelId, label, palette().color(QPalette::WindowText)));
        row->addWidget(m_Controls.AddLineEdit(editId), 1);
        row->addWidget(m_Controls.AddButton(executeId, execute, std::move(onExecute)));
        // Composing needs the Format Command dialog's handler.
        row->addWidget(m_Controls.AddButton(composeId, compose, [this, editId] { ComposeInto(editId); }));
        // Stays disabled until ComposeHandlerChanged finds a handler set.
        m_Controls.SetEnabled(composeId, false);
        m_Controls.SetBuddy(labelId, editId);
        outer->addLayout(row);
    };
    entryRow(IDC_COMMAND_LABEL, "&Command To Send:", IDC_COMMAND_TO_SEND, IDC_EXECUTE, "&Execute",
             [this] { ExecuteCommandToSend(); }, IDC_USE_GUI, "&Use GUI");
    entryRow(IDC_DEBUG_LABEL, "&Debug Command Line Entry:", IDC_DEBUG_COMMAND, IDC_DEBUG_EXECUTE, "E&xecute",
             [this] { ExecuteDebugCommand(); }, IDC_SINGLE_PC_CONTROLS, "Sin&gle PC Mode Controls");
    // Only the Command To Send row follows the settings here and in OnConfigured; the debug row
    // follows m_bShowDebugEntry.
    m_bShowCommandToSend = m_App.m_bAllowDiagnosticSending;
    UpdateCommandEntryControls();

    auto* info = new QGridLayout;
    // Read once, at construction, for the "Last Started" text.
    std::time_t now = sys::Clock().Now();
    sys::LocalTime lt = sys::ToLocalTime(now);
    auto text = [&](int id, const QString& t, int r, int c) {
        info->addWidget(m_Controls.AddColourStatic(id, t, palette().color(QPalette::WindowText)), r, c);
        m_Controls.FixHeight(id, 1);
    };
    for (int c = 0; c < 3; ++c)
        info->setColumnStretch(c, 1);
    text(IDC_VERSION, CCardovellineApp::kProgramVersion, 0, 0);
    text(IDC_START_TEXT,
         QString::fromStdString(StrFormat("Last Started %02d/%02d/%04d %02d:%02d", lt.nMonth, lt.nDay, lt.nYear,
                                          lt.nHour, lt.nMinute)),
         0, 1);
    // Placeholder texts until the first RefreshFromApp replaces them with the running time.
    text(IDC_DAYS, "0", 1, 0);
    text(IDC_HOURS, "Hours:  0  Minutes:  0  Seconds:  0", 1, 1);
    text(kLastCommandLabel, "Last Command:", 2, 0);
    text(IDC_LAST_COMMAND_TIME, "", 2, 1);
    text(IDC_THIS_PC_IP, QString::fromStdString(m_App.m_strThisPCsIP), 3, 0);
    text(IDC_INCOMING_IP, QString::fromStdString(m_App.m_strIncomingIP), 3, 1);
    text(IDC_INCOMING_PORT, QString::fromStdString(m_App.m_strIncomingPort), 3, 2);
    outer->addLayout(info);
    setFixedSize(720, 560);
}

void CCardovellineDlg::UpdateCommandEntryControls()
{
    // Each row's controls are shown or hidden together, according to its flag.
    const std::pair<bool, std::vector<int>> rows[] = {
        {m_bShowCommandToSend, {IDC_COMMAND_LABEL, IDC_COMMAND_TO_SEND, IDC_EXECUTE, IDC_USE_GUI}},
        {m_bShowDebugEntry, {IDC_DEBUG_LABEL, IDC_DEBUG_COMMAND, IDC_DEBUG_EXECUTE, IDC_SINGLE_PC_CONTROLS}},
    };
    for (const auto& [show, ids] : rows)
        for (int id : ids)
            m_Controls.SetVisible(id, show);
    // A hidden row is emptied, so text typed earlier is not left waiting in it.
    if (!m_bShowCommandToSend)
        m_Controls.SetText(IDC_COMMAND_TO_SEND, "");
    if (!m_bShowDebugEntry)
        m_Controls.SetText(IDC_DEBUG_COMMAND, "");
}

void CCardovellineDlg::ComposeHandlerChanged()
{
    // Both compose buttons follow only whether a compose handler exists.
    m_Controls.SetEnabled(IDC_USE_GUI, m_fnCompose != nullptr);
    m_Controls.SetEnabled(IDC_SINGLE_PC_CONTROLS, m_fnCompose != nullptr);
}

void CCardovellineDlg::ComposeInto(int editId)
{
    if (!m_fnCompose)
        return;
    // Cancelling the dialog leaves the edit's text as it was.
    if (std::optional<std::string> line = m_fnCompose())
        m_Controls.SetText(editId, QString::fromStdString(*line));
}

void CCardovellineDlg::OnConfigured()
{
    m_bShowCommandToSend = m_App.m_bAllowDiagnosticSending;
    UpdateCommandEntryControls();
}

void CCardovellineDlg::ExecuteCommandToSend()
{
    std::string text = m_Controls.Text(IDC_COMMAND_TO_SEND).toStdString();
    // The typed text goes to SendStatus as it is, and the edit is then cleared.
    m_App.SendStatus(text, true);
    m_Controls.SetText(IDC_COMMAND_TO_SEND, "");
}

void CCardovellineDlg::ExecuteDebugCommand()
{
    std::string text = m_Controls.Text(IDC_DEBUG_COMMAND).toStdString();
    // The line joins the socket's command list, so it is handled like a command that arrived over
    // the network. Empty text or a missing socket drops it, and the edit is cleared either way.
    if (!text.empty() && m_App.m_pSocket)
        m_App.m_pSocket->m_saCommandList.push_back(text);
    m_Controls.SetText(IDC_DEBUG_COMMAND, "");
}

void CCardovellineDlg::SetIfChanged(int id, std::string& copy, const std::string& text)
{
    // The copy holds the raw text, so comparison happens before masking, and an unchanged string
    // costs no control update.
    if (text == copy)
        return;
    copy = text;
    m_Controls.SetText(id, QString::fromStdString(MaskPasswords(text)));
}

void CCardovellineDlg::RefreshFromApp()
{
    CCardovellineApp& a = m_App;
    SetIfChanged(IDC_LAST_COMMAND_TIME, m_strLastCommandTime, a.m_strLastCommandTime);
    SetIfChanged(IDC_LAST_BACKGROUND_COPIED, m_strLastBgCopied, a.m_strLastBackgroundCopiedFile);
    SetIfChanged(IDC_LAST_BACKGROUND_COPIED_TIME, m_strLastBgCopiedTime, a.m_strLastBackgroundCopiedTime);
    SetIfChanged(IDC_LAST_COPIED, m_strLastCopied, a.m_strLastCopiedFile);
    SetIfChanged(IDC_LAST_COPIED_TIME, m_strLastCopiedTime, a.m_strLastCopiedTime);
    SetIfChanged(IDC_LAST_BUFFERED, m_strLastBuffered, a.m_strLastBufferedFile);
    SetIfChanged(IDC_LAST_BUFFERED_TIME, m_strLastBufferedTime, a.m_strLastBufferedTime);
    SetIfChanged(IDC_LAST_PLAYED, m_strLastPlayed, a.m_strLastPlayedFile);
    SetIfChanged(IDC_LAST_PLAYED_TIME, m_strLastPlayedTime, a.m_strLastPlayedTime);
    SetIfChanged(IDC_PLAYING, m_strPlaying, a.m_strCaption);
    SetIfChanged(IDC_LAST_RECORDED, m_strLastRecorded, a.m_strLastRecordedFile);
    SetIfChanged(IDC_LAST_RECORDED_TIME, m_strLastRecordedTime, a.m_strLastRecordedTime);

    {
        // The history is read and joined while the application's global lock is held.
        std::lock_guard<std::recursive_mutex> lock(CCardovellineApp::GlobalLock());
        std::string history = JoinHistory(a.m_saHistory, CCardovellineApp::kHistoryCap);
        if (history != m_strHistory)
        {
            m_strHistory = history;
            std::string shown = MaskPasswords(history);
            // Each "\r\n" loses its "\r": "a\r\nb" becomes "a\nb". The search goes on from p,
            // which now holds the "\n".
            for (size_t p = shown.find("\r\n"); p != std::string::npos; p = shown.find("\r\n", p))
                shown.erase(p, 1);
            m_Controls.SetText(IDC_HISTORY, QString::fromStdString(shown));
            // Each time the history changes, the view jumps to its newest text.
            m_Controls.ScrollToEnd(IDC_HISTORY);
        }
    }

    // m_strCopy0 and m_strCopy1 keep the copy and background copy lines apart.
    SetIfChanged(IDC_COPYING, m_strCopy0, CopyLineText(a.m_pCopyQueueEntry));
    SetIfChanged(IDC_BACKGROUND_COPYING, m_strCopy1, CopyLineText(a.m_pBackgroundCopyQueueEntry));
    SetIfChanged(IDC_BUFFERING, m_strBuffering, BufferingLineText(a.m_pBufferQueueEntry));
    std::string recording = RecordingLineText(a.m_pRecordQueueEntry, GetTicks64());
    // The status is sent only when the recording text changes. The time left is in 100-nanosecond
    // units divided by 10000, which gives milliseconds: a difference of 50,000,000 gives 5000 ms.
    if (recording != m_strRecording)
    {
        SetIfChanged(IDC_RECORDING, m_strRecording, recording);
        // With a record entry, its time left goes to the peer as well.
        if (CQueue* e = a.m_pRecordQueueEntry)
            a.SendStatusLine(e, "R3",
                             TimeLeftStatusText(
                                 (e->m_n64LengthIn100NanoSeconds - e->m_n64CurrentTimeIn100NanoSeconds) / 10000,
                                 e->m_n64CurrentFrame),
                             true);
    }

    // The days and clock texts are worked out from the start and tick times on every refresh, but
    // each control is set only when its text changes.
    RunningTime running = RunningTimeTexts(a.m_StartTime, a.m_TickTime);
    SetIfChanged(IDC_DAYS, m_strDays, running.strDays);
    SetIfChanged(IDC_HOURS, m_strHours, running.strClock);
}
