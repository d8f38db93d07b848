// The general file class: one file named by a local path (POSIX, drive or
// UNC, mapped through [Path Mapping]) or an "ftp://" location, with optional
// "|ID|PASSWORD|" credentials anywhere in the name (see ftp_name.h). An FTP
// file is never used in place: Open downloads it into a private staging copy
// and Close uploads that copy again when the file was opened for writing.
// Beside the open file, name-level operations work the same on both kinds of
// name: copy, remove, make folders, existence and size tests, rename, and a
// folder search whose open searches live in a process-wide table of levels.
//
// Failures come back by result and leave a message in GetErrorText()
// (passwords masked). An object serves one thread at a time; the shared
// tables (staging counter, search levels, listing slots, session pool) are
// safe across threads.
#pragma once

#include "files/file_string2.h"
#include "files/look_behind_read_file.h"
#include "files/temp_name_counter.h"
#include "files/ftp_name.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FtpSession;

class CFTPFile2 : public CLookBehindReadFile<CFileString2>
{
public:
    static constexpr int kSearchLevels = 10;
    static constexpr int kSearchLevelsUsable = 9;

    CFTPFile2() = default;
    ~CFTPFile2() override = default;

    // Local names open in place; FTP names through a staging copy: modeCreate
    // without modeNoTruncate starts empty, every other mode downloads first.
    // When the download fails, a read-only open fails; a writing open goes on
    // with an empty file only when the server says the file does not exist.
    bool Open(const std::string& name, unsigned flags, fsys::FileError* error = nullptr) override;
    // Closes; for an FTP file opened for writing, uploads the staging copy and
    // removes it. False when closing or the upload failed (the staging copy is
    // then kept; its name stays in GetTempName()).
    bool Close() override;

    bool SafeWriteString(const char* text) { return WriteString(text); }
    // Writes the text as it is (each LF as CR LF); nothing for an empty text.
    bool WriteText(const std::string& text);
    int64_t SeekToEnd() { return Seek(0, fsys::seekEnd); }

    // ---- name-level operations ----
    bool CopyFile(const std::string& source, const std::string& destination, bool failIfExists,
                  std::string* error = nullptr);
    bool GetFTPFile(const std::string& ftpName, const std::string& localPath);
    bool PutFTPFile(const std::string& localPath, const std::string& ftpName);
    // 0 done (or the file is known to be gone), -1 failed.
    int Remove(const std::string& name);
    int MakeDirectory(const std::string& name);
    // Creates every folder along the path; existing ones are fine.
    void CreateDirectories(const std::string& path);
    bool FileExists(const std::string& name, int64_t minimumLength);
    // 0 when the file is not found.
    int64_t GetSize(const std::string& name);
    // 0 done, -1 failed; never replaces an existing target.
    int Rename(std::string from, std::string to);

    // Folder search. FindFirst returns a level (>= 0) with the first plain
    // file name in *foundName, or -1 (nothing found, or no level free:
    // "Too many levels of FindFirst."). A level must be closed with FindClose.
    // When result is given and the path ends with a separator, "*.*" is added.
    int FindFirst(const std::string& path, std::string* foundName, int* result = nullptr);
    // The next plain file name (folders are skipped), "" at the end.
    std::string FindNext(int level);
    int64_t GetFoundLength(int level);
    // Modification time of the found file, seconds since 1970.
    int64_t GetFoundTime(int level);
    void FindClose(int level);

    // Strips credentials from the name (in place); a name carrying them makes
    // them this object's FTP user and password.
    bool SetCredentials(std::string& name, std::string* error);
    // Parses an FTP name into server, port and object path (kept in the object).
    bool ParseFtpUrl(std::string& name, bool sameServer);
    // The folder (with its separator) and the name of a path.
    static void SplitPath(const std::string& path, std::string* folder, std::string* name);

    const std::string& GetErrorText() const { return m_strError; }
    // What the FTP server (or the connection to it) answered when the last
    // FTP step failed, passwords masked; "" when none failed.
    const std::string& GetFtpCause() const { return m_strFtpCause; }
    // While the flag (owned by the caller; null for none) is set, every FTP
    // wait of this object ends at once and the operation fails: a copy's
    // stop reaches a transfer in progress.
    void SetStopFlag(const std::atomic<bool>* stop) { m_pStop = stop; }
    const std::string& GetTempName() const { return m_strTempName; }
    const std::string& GetUserId() const { return m_strUserId; }
    const std::string& GetServer() const { return m_strServer; }
    const std::string& GetObjectPath() const { return m_strObject; }
    uint16_t GetPort() const { return m_nPort; }
    // The scope trace of Remove and Rename goes here; empty (the default) traces nothing.
    void SetTraceLogPath(const std::string& path) { m_strTraceLogPath = path; }

    // The pause after DELE, MKD, RNTO and each transfer attempt (1,000 ms
    // unless changed; process-wide).
    static void SetFtpPauseMs(int ms);
    // The next staging name: "QVDBTemp<n>.tmp" in the private staging folder,
    // n running 0 to 9,999 and then from 0 again. "" when the folder cannot be made.
    static std::string MakeStagingName();
    // Numbers the staging copies and temporary names of this class.
    static CTempNameCounter& TempNameCounter();

    // "ZZQVTemp<n>" in the name's folder (credentials kept); false for a
    // malformed credentials part.
    bool MakeTempNameBeside(std::string& name);
    // The next number of the folder's "ID.dat" (0 to 99,999, then 0 again);
    // numbers come from this class's counter when the file cannot be used,
    // and such a number leaves a note saying so and why in GetErrorText()
    // and the technical log.
    int GetUniqueId(const std::string& path);
    std::string GetUniqueIdText(const std::string& path);
    // Where this object's notes for the technical log go; none by default.
    void SetTechLogSink(std::function<void(const std::string&)> sink) { m_techLog = std::move(sink); }
    // Uses this user and password for FTP names without credentials.
    void UseCredentials(const std::string& user, const std::string& password)
    {
        m_strUserId = user;
        m_strPassword = password;
    }
    // Search levels in use now.
    static int SearchLevelsInUse();

private:
    // What a look-up learned about a name.
    enum class Presence
    {
        kFound,
        kMissing, // the file system or the server says there is no such file
        kUnknown, // the look-up itself failed
    };
    Presence Probe(const std::string& name, int64_t* length);
    // A pooled client that stops with this object's flag; a failed logon
    // leaves the server's answer in the FTP cause.
    FtpSession OpenSession(const std::string& server, int port, const std::string& user,
                           const std::string& password);
    void NoteFtpCause(const std::string& text);
    bool StopRequested() const { return m_pStop && m_pStop->load(); }
    // The pause between FTP steps; it ends early on a stop.
    void PauseAfterFtp() const;
    // While the error mailer is enabled, mails one failed step of CopyFile
    // with the name concerned attached.
    void ReportCopyFailure(const std::string& body, const std::string& attached);

    std::string m_strUserId;
    std::string m_strPassword;
    std::string m_strRemoteName;
    std::string m_strTraceLogPath;
    std::string m_strServer;
    std::string m_strObject;
    uint16_t m_nPort = 21;
    std::string m_strError;
    std::function<void(const std::string&)> m_techLog;
    // The names the last copy-failure report attached.
    std::vector<std::string> m_Attachments;
    std::string m_strFtpCause;
    const std::atomic<bool>* m_pStop = nullptr;
    bool m_bIsFTP = false;
    std::string m_strTempName;
    unsigned m_nOpenFlags = 0;
    // What the last FindFirst learned when it found nothing.
    Presence m_eLastFind = Presence::kUnknown;
};
