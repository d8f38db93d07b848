// CCardovellineApp: the one application object of the server. It owns the
// settings, the queue of entries and its six slots, the command socket, the
// history of recent command and reply lines and the outside bindings; its
// OnTimer, called every 50 ms by the main window, drives everything.
//
// The object is plain C++ (no Qt): main() builds it after the Qt application,
// runs StartUp, then the main window, then destroys it. Its methods are spread
// over app_*.cpp files by subject, so each subsystem adds its own file.
#pragma once

#include "common/graph_type.h"
#include "core/ini_cache.h"
#include "core/settings_access.h"
#include "core/vshare_binding.h"
#include "core/watchdog_binding.h"
#include "engines/media_info/index_progress.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fsys
{
class HeldDescriptor;
}

class CQueue;
class CMyAyncSocket;
class CVolumeDlg;
class CAppDirectXHost;
class CAppStradisHost;
class CVideoWindow;

// A rectangle of window coordinates.
struct AppRect
{
    int32_t nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
};

class CCardovellineApp
{
public:
    // Shown and logged nowhere: the word the Exit dialog asks for, unless
    // [Cardovelline] ExitPassword sets another.
    static constexpr const char* kDefaultExitPassword = "plim";
    static constexpr int kHistoryCap = 100;
    // The program's version as the operator and the peer see it.
    static constexpr const char* kProgramVersion = "Version 8.553";
    static constexpr int kTimerPeriodMs = 50;
    // What one tick may spend on command lines: at most this many lines, and
    // no new line once this many milliseconds of the tick have passed. The
    // rest wait, in order, for the next tick.
    static constexpr int kMaxLinesPerTick = 5000;
    static constexpr int kCommandTimePerTickMs = 20;

    CCardovellineApp();
    virtual ~CCardovellineApp();
    CCardovellineApp(const CCardovellineApp&) = delete;
    CCardovellineApp& operator=(const CCardovellineApp&) = delete;

    // ---- start-up (app_startup.cpp) ------------------------------------------
    // Steps of start-up up to the main window: command line, home folder,
    // settings, folders, bindings. args: the program's arguments without argv[0].
    // Returns false when start-up cannot go on.
    bool StartUp(const std::vector<std::string>& args);
    // The background video window on the [VideoWindow] rectangle, shown.
    void CreateBackgroundVideoWindow();
    // The Stradis board index from the command line (StradisBoardNumberN), or -1.
    static int32_t BoardIndexFromArguments(const std::vector<std::string>& args);
    // Operator messages of core code (caption, text); main() installs a sink
    // that shows a message box, or writes to stderr when headless.
    using MessageSink = std::function<void(const std::string&, const std::string&)>;
    void SetMessageSink(MessageSink sink) { m_fnMessage = std::move(sink); }
    void ShowMessage(const std::string& caption, const std::string& text);

    // ---- settings (app_settings.cpp) ------------------------------------------
    void ReadSettings();
    void ReadDiagnosticSettings();
    void ReadWatchdogSettings();
    // Saves the main window position when it lies within bounds.
    void SaveWindowPosition(int32_t left, int32_t top);
    // Creates a folder with every missing level; the name may be Windows-style
    // and may end with a separator. Reports a failure to the operator.
    bool CreateFolder(const std::string& folder);
    // Appends "\" ("/" for a POSIX path) when the folder does not end with a separator.
    static std::string WithTrailingSeparator(const std::string& folder);

    // ---- the tick (app_tick.cpp) ----------------------------------------------
    void OnTimer();
    // The entries the six slots hold (null for an empty slot).
    std::array<const CQueue*, 6> SlotEntries() const;

    // ---- time helpers (app_time.cpp) ------------------------------------------
    // FrameToMs with results below 15 ms (negative ones too) as 0.
    static int64_t FramesToMS(int64_t frames, int32_t frameRateX1000);
    static int32_t MSToFrames(int64_t ms, int32_t frameRateX1000);

    // ---- the global lock (re-entrant; order: global, log, send) ---------------
    static std::recursive_mutex& GlobalLock();

    // ---- command link: socket, interpreter, replies and logs, processes -------
    // The three numbers every reply to a request echoes.
    struct RequestNumbers
    {
        int32_t nChannel = 0;
        int32_t nSequence = 0;
        int64_t n64RequestId = 0;
    };
    // app_commands.cpp: first-tick socket creation and the command lines.
    void CreateCommandSocket();
    // Takes the next command line (local ones first); false when none waits.
    bool TakeCommandLine(std::string& line);
    // Runs waiting command lines while the budget lasts and the deadline
    // (GetTicks64) is ahead; each line takes one from the budget.
    void RunCommandLines(int64_t n64Deadline, int& nBudget);
    // One command line of the tick: records it, runs it, sends the pending
    // message unless the command ended early.
    void RunCommandLine(const std::string& line);
    // Runs one line; false when the command ended early (no pending message).
    bool InterpretCommand(const std::string& line);
    static void GetCommandWord(std::string& text, std::string& word);
    static bool GetNextParam(std::string& text, std::string& key, std::string& value);
    // app_replies.cpp: the reply sink and the two logs (any thread).
    // An entry's status line (dropped when the entry is null).
    void SendStatusLine(CQueue* entry, const std::string& code, const std::string& text, bool record);
    // The recorded R0 that ends a copy attempt (its worker's, the copy pass's,
    // a stop's): sent by the first to claim the attempt's failure only, so a
    // worker that outlives a stop adds no second R0, nor does the copy pass
    // after a failed copy out's worker; a later one is noted in the technical
    // log. Each of them, for a recording's copy out, says where the recording
    // stays (CopyFailureText).
    void SendCopyFailure(CQueue* entry, const std::string& text);
    // The recorded reply "<code> <channel> <sequence> <request id> <text>" to a request.
    void SendRequestLine(const RequestNumbers& req, const char* code, const std::string& text);
    void SendStatus(const std::string& line, bool record);
    void WriteDayLog(const std::string& line);
    void WriteTechLog(const std::string& note);
    // What the operator must hear whatever the log settings (a command port
    // that cannot be had): standard error and the technical log.
    void WriteAlert(const std::string& note);
    // app_processes.cpp: Spawn, SpawnMinimized, KillProcess; children reaped each tick.
    bool CommandSpawn(const RequestNumbers& req, std::string params);
    bool CommandSpawnMinimized(const RequestNumbers& req, std::string params);
    bool CommandKillProcess(const RequestNumbers& req, std::string params);
    int32_t KillProcessByName(const std::string& name);
    // The program is listed in [Cardovelline] SpawnAllowed (by its own
    // absolute name, or by the folder it lies in directly).
    bool IsSpawnAllowed(const std::string& command) const;
    // Answers the Spawn error (and logs why) when the program is not listed.
    bool RefuseUnlistedProgram(const RequestNumbers& req, const std::string& command);
    void ReapChildren();
    // Starts a program without waiting and answers R2 with its id or R0 with the error.
    void StartAndAnswer(const RequestNumbers& req, const std::string& path, const std::vector<std::string>& args,
                        const std::string& shownName);

    // ---- queue entries: the Queue command (app_queue_command.cpp) -------------
    // Each command handler returns false when it ended early (the tick then
    // does not send m_strPendingMessage).
    bool QueueCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, const std::string& strParams);
    // First entry with the three numbers and the path and file name (no case).
    CQueue* FindQueueEntry(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, const std::string& strPath,
                           const std::string& strFilename) const;
    CQueue* FindQueueEntryByNumbers(int32_t nChannel, int32_t nSequence, int64_t n64RequestId) const;
    // A lane, the buffer or the play slot holds the entry, or its copy worker runs.
    bool IsEntryBusy(const CQueue* pEntry) const;
    // No slot holds the entry and no copy worker runs on it: it may be deleted
    // (ClearQueue, the expiry sweep, Reset).
    bool CanDeleteEntry(const CQueue* pEntry) const;

    // ---- client-named files (app_client_files.cpp) ------------------------------
    // A file name from a client may be used: an FTP name, an unmapped one
    // (missing anyway), or one that opens beneath the [Path Mapping] folder,
    // the backup folder or the cache it is written under (".." and links
    // resolved on the way, never above that folder) and is no device, FIFO
    // or socket. A refused name is noted in the technical log.
    bool IsClientFileAllowed(const std::string& name);
    // The folders client-named files are opened inside: the mapped folders,
    // the cache and the backup folder.
    std::vector<std::string> ClientFolders() const;
    // The name of a client-named file inside its folder as *folder holds it
    // (opened beneath the station folder it is written under, unless already
    // held): readers that take names reach that very folder, whatever takes
    // its name later. An FTP name stays as it is; "" when the folder cannot
    // be opened inside the station's folders.
    std::string NameInHeldFolder(const std::string& name, fsys::HeldDescriptor* folder);

    // ---- copy lanes (app_copy_pass.cpp, copy_worker.cpp) ----------------------
    // One step of a copy lane: chooses an entry when the slot is empty,
    // otherwise advances the slot's entry. bBackground: lane 1.
    void ProcessCopyQueue(CQueue** ppSlot, bool bBackground);
    // The backup folder for a requested path: BackupFilePath + the path,
    // without its credentials (WithoutCredentials), from its first separator
    // at or after position 2.
    std::string BackupFolderFor(const std::string& strPath) const;
    // Aborts every copy worker and waits for them to end, all together at
    // most nWaitMs; false when one was still running then (its entry must
    // stay).
    bool AbortCopyWorkers(int nWaitMs);

    // ---- the operator's commands (app_local_commands.cpp) ---------------------
    // The second number of the next local command line (6000 first), taken
    // only when a line is really produced.
    int32_t TakeLocalSequence();
    // Adds a line to the command list, where the next tick takes it as a
    // received one; a line made before the socket exists waits for it.
    void AppendLocalCommand(const std::string& line);
    // The channel a local stop names: that of the first entry in the play,
    // buffer, copy lane 0 or copy lane 1 slot, else 0.
    int32_t StopChannel() const;
    // Reset: play and buffer cleaned up, copy workers aborted and joined,
    // every slot emptied and every entry deleted, the board re-opened for
    // the board engine, "Reset Complete" in the history and the day log.
    void ResetQueue();

    // ---- stop and clean-up (app_stop_operations.cpp) --------------------------
    void StopAllOperations(int32_t nChannel);
    void StopCurrentPlay(bool bQuiet);
    // Engine clean-up of the slot's entry (when it has an engine), then the slot is emptied.
    void CleanupPlay(CQueue** ppSlot, const std::string& strReason);
    void CleanupRecord(CQueue** ppSlot, const std::string& strReason);
    // R0 "Error. %s For filename %s", QST_ERROR, CleanupPlay.
    void ReportQueueError(CQueue** ppSlot, const std::string& strMessage, const std::string& strReason);

    // ---- Pause, Seek and stop commands (app_pause_seek_commands.cpp) ----------
    bool StopQueueEntryCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, std::string strParams);
    bool StopAllOperationsCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId);
    bool PauseCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, std::string strParams);
    bool SeekCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, std::string strParams);
    // The R3 "Time Left" line for an entry.
    void SendTimeLeft(CQueue* pEntry);

    // ---- local cache purge (app_cache_purge.cpp) ------------------------------
    void PurgeLocalFileCache();
    // Removes the copy temporaries in the cache that no running worker writes
    // (left by a copy the process was killed in); start-up runs it.
    void RemoveStaleCopyTemporaries();
    // The purge, then "R2 %d %d %I64d Success. Cache has been purged.".
    bool PurgeCacheCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId);

    // ---- buffer, play and record passes (app_buffer_pass.cpp, app_play_pass.cpp,
    //      app_record_pass.cpp), run by the tick in this order ----------------
    void ProcessBufferQueue();
    void ProcessPlayQueue();
    void ProcessRecordQueue();
    // The file an entry plays from: the requested folder when the local cache
    // is off or the path names a drive, else the cache folder.
    std::string PlayFileFor(const CQueue& entry) const;

    // ---- the media-graph engine's host (app_directx_host.cpp) -----------------
    // Registers the application as the host the engines read their settings,
    // device lists and tick time from and ask to stop the current play.
    void RegisterMediaHost();
    std::shared_ptr<CAppDirectXHost> m_pDirectXHost;

    // ---- the board engine's host and the board (app_stradis_host.cpp) -------
    // Registers the host; for graph kind 2 an engine made for the call opens the board.
    void OpenStradisBoard();
    // Waits (bounded) for the board's dropped index jobs, closes their files,
    // for graph kind 2 closes the board, unregisters the host. False when a
    // dropped job was still inside the board library: the process must not
    // run its exit handlers under it.
    bool CloseStradisBoard();
    // Once per tick for graph kind 2: the files of dropped index jobs that
    // have returned are closed on the board and their settings deleted.
    void CloseDroppedBoardFiles();
    std::unique_ptr<CAppStradisHost> m_pStradisHost;

    // ======== state ========================================================
    // Stradis display timing.
    int32_t m_nHorzTimingInNs = 0;
    double m_dChromaPhaseInDegrees = 0.0;
    int32_t m_nDelayAfterStopInMS = 0;
    bool m_bEnableClosedCaptioning = true;
    int32_t m_nMainDlgToUse = 0; // 1: compact main window
    // A reply line the stop routine leaves for the tick to send after the command.
    std::string m_strPendingMessage;

    bool m_bSocketCreated = false;
    CMyAyncSocket* m_pSocket = nullptr; // owned, made on the first tick

    CIni2 m_Ini;
    // Read-once settings for the media-file header cache ([Cache]
    // SaveFolderCacheToDisk); its default file is Cardovelline.ini.
    CIniCache m_IniCache;
    int32_t m_nNextLocalSequence = 6000;
    bool m_bEasyExit = false;
    std::string m_strExitPassword = kDefaultExitPassword; // never logged or shown
    GraphType m_eGraphType = GRAPH_GENERIC;
    std::time_t m_TickTime = 0; // the calendar time taken by each tick
    int32_t m_nStradisBoardIndex = 0;
    std::string m_strThisPCsIP;
    std::string m_strTitleBarText;

    // Device-name lists, each with its selected index.
    std::vector<std::string> m_saVideoOutputDevices;
    int32_t m_nDeckLinkPlayVideoDevice = 0;
    std::vector<std::string> m_saAudioOutputDevices;
    int32_t m_nDeckLinkPlayAudioDevice = 0;
    std::vector<std::string> m_saVideoInputDevices;
    int32_t m_nDeckLinkRecordVideoDevice = 0;
    std::vector<std::string> m_saAudioInputDevices;
    int32_t m_nDeckLinkRecordAudioDevice = 0;

    AppRect m_rcVideoWindow; // [VideoWindow]
    int32_t m_nCaptureFileType = 0; // 0 "Uncompressed", 1 "MPEG"

    // The six entry slots (not owning; entries live in m_QueueArray).
    CQueue* m_pCopyQueueEntry = nullptr;           // copy lane 0, foreground
    CQueue* m_pBackgroundCopyQueueEntry = nullptr; // copy lane 1
    CQueue* m_pBufferQueueEntry = nullptr;
    CQueue* m_pPlayQueueEntry = nullptr;
    CQueue* m_pRecordQueueEntry = nullptr;
    CQueue* m_pLastFrameQueueEntry = nullptr;

    std::string m_strLocalFileCachePath; // ends with a separator
    int64_t m_n64MsSinceMidnight = 0;

    AppRect m_rcRecordPreview;           // nothing fills it
    bool m_bRecordAudioMonitoring = false; // nothing sets it

    bool m_bEnableVolumeWindow = false;
    int32_t m_nVolumeWindowLeft = 100;
    int32_t m_nVolumeWindowTop = 100;
    CVolumeDlg* m_pVolumeWindow = nullptr; // the modeless volume window, owned by the UI
    int32_t m_nVolume = 100;
    int32_t m_nBalance = 100;
    int32_t m_nVelaBoardIndex = 0;
    int32_t m_nAppLeft = 100;
    int32_t m_nAppTop = 100;
    bool m_bMainWindowPositioned = false;

    // Operator status texts (shown by the main window).
    std::time_t m_StartTime = 0; // when the application object was built
    std::string m_strLastCommandTime;
    std::string m_strLastCopiedFile, m_strLastCopiedTime;
    std::string m_strLastBackgroundCopiedFile, m_strLastBackgroundCopiedTime;
    std::string m_strLastBufferedFile, m_strLastBufferedTime;
    std::string m_strLastPlayedFile, m_strLastPlayedTime;
    std::string m_strLastRecordedFile, m_strLastRecordedTime;
    std::string m_strCaption;    // playing line: file name and time left
    std::string m_strStatusText;

    // One-second guards of the StopAllOperations command and of the stop
    // routine, per first number of the request (any value: the operator's
    // Format Command sends 999).
    std::map<int32_t, int64_t> m_LastStopTicks;
    std::map<int32_t, int64_t> m_LastStopAllTicks;

    bool m_bMarexEnable = false;
    std::string m_strHomeFolder; // the working folder at start, ends with "/"
    std::string m_strIniFile;    // m_strHomeFolder + "Cardovelline.ini"

    // Recent command and reply lines, oldest first, fewer than kHistoryCap;
    // guarded by the global lock.
    std::deque<std::string> m_saHistory;

    bool m_bAllowDiagnosticSending = false;
    // [Cardovelline] SpawnAllowed: the programs Spawn and SpawnMinimized may
    // start, absolute names separated by ";" (a name ending in a separator
    // lists every program directly in that folder). Empty: none.
    std::string m_strSpawnAllowed;
    bool m_bSinglePCDebugMode = false;

    int64_t m_n64DayBaseTicks = 0;
    std::time_t m_LastRebaseTime = 0;

    int32_t m_nMaxCacheAgeInHours = 26;
    bool m_bBackupPathEnable = false;
    std::string m_strBackupFilePath;
    bool m_bUseLocalCache = false;
    std::string m_strIncomingIP;
    std::string m_strIncomingPort;

    // The queue: entries in arrival order, owned.
    std::vector<CQueue*> m_QueueArray;
    std::string m_strLastFile; // last file chosen in the local file dialogs
    // Local command lines made before the first tick made the socket.
    std::deque<std::string> m_saEarlyLocalCommands;

    bool m_bLogEnable = false;
    std::string m_strLogPath; // ends with a separator once read

    // The background video window (graph kinds 0 and 1) and a copy of its rectangle.
    std::unique_ptr<CVideoWindow> m_pBackgroundVideoWindow;
    AppRect m_rcBackgroundVideoWindow;

    bool m_bInOnTimer = false;

    // Watchdog.
    int32_t m_nDelayInSeconds = 0;
    int32_t m_nWatchdogKickIntervalTicks = 0; // Delay-In-Seconds x 20
    int32_t m_nTimeoutInSeconds = 30;
    int32_t m_nFatalErrorTimeoutInMinutes = 30;
    bool m_bWatchdogBound = false;
    bool m_bWatchdogTimerOpen = false;
    int32_t m_nWatchdogHandle = 0;
    int32_t m_nWatchdogTickCounter = 0;
    CWatchdogBinding m_Watchdog;

    bool m_bTechLogEnable = true;
    // Serialises the day-log and technical-log appends (order: global, log, send).
    std::mutex m_LogMutex;

    int64_t m_n64LastTimeLeftTicks = 0;
    int64_t m_n64LastTimeLeftSeconds = 0;

    bool m_bLogCopyCommands = false;
    bool m_bActivateGenLock = true;

    // Stradis picture settings.
    double m_dGain = 1.0, m_dBrightness = 0.0, m_dSaturation = 1.0, m_dGamma = 1.0, m_dHue = 0.0;
    bool m_bMonitorType16_9 = false;
    int32_t m_nStradisVideoStandard = -1; // -1 "Auto"

    // Progress of a clip's index build, shown by the ingest progress dialog.
    CIndexProgress m_IndexProgress;

    CVShareBinding m_VShare;
    bool m_bVShareLoaded = false;

private:
    // Appends a line to today's technical log, whatever its setting.
    void AppendTechLog(const std::string& note);
    // Copy lanes.
    void ChooseCopyEntry(CQueue** ppSlot, bool bBackground);
    void AdvanceCopyEntry(CQueue* pEntry);
    bool StartCopyWorker(CQueue* pEntry, const std::string& strSource, const std::string& strDestination);
    // The text of an R0 that ends the entry's copy attempt: for a recording's
    // copy out, with "The recording stays in the local cache as <cache file>."
    // added. Main thread (reads the entry's level).
    std::string CopyFailureText(const CQueue* pEntry, const std::string& strText) const;
    void SetCopyStatus(CQueue* pEntry, int32_t nStatus, int nStep);
    // Stops.
    void StopCopyLane(CQueue** ppSlot, bool bBackground);
    // StopAllOperations' stop of a copy lane: a copy into the cache that it
    // aborts gets its one final R0 now.
    void StopCopyLaneForStopAll(CQueue** ppSlot, bool bBackground);
    static bool WithinStopGuard(const std::map<int32_t, int64_t>& guard, int32_t nChannel, int64_t n64Now);
    // Cache purge.
    bool IsNameHeldBySlot(const std::string& strFilename) const;
    // A running copy worker writes this file name (no folder) of the cache.
    bool IsNameWrittenByWorker(const std::string& strFilename) const;

    // Buffer and play passes.
    void ChooseBufferEntry();
    void BufferEngineStep();
    void CompleteBuffering(CQueue* pEntry);
    void PlayEngineStep();
    void FinishPlay(CQueue* pEntry);
    void RebaseClock();
    void KickWatchdog();
    void SendPlayStateNotice();
    void SendTimeLeftStatus();
    void UpdateCaption();
    MessageSink m_fnMessage;
};
