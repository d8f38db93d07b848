// The older local-or-FTP file. One object stands for one file named by a
// local path (POSIX, drive or UNC, mapped through [Path Mapping]) or an
// "ftp://" location, with optional "|ID|PASSWORD|" credentials anywhere in the
// name (see ftp_name.h). An FTP file is never used in place: Open downloads it
// into a private staging copy through the Internet-FTP layer and Close
// uploads that copy again when the file was opened for writing. The
// Internet-FTP connections live in a process-wide cache of 30 slots and are
// reused by later opens with the same server, port and credentials. Remove,
// Exists and the folder search go through the control-connection client
// (ftp_client.h) instead.
//
// Failures come back by result and leave a message in GetErrorText()
// (passwords masked). An object serves one thread at a time; the connection
// cache and the staging counter are safe across threads.
#pragma once

#include "files/file_string.h"
#include "files/ftp_client.h"
#include "files/look_behind_read_file.h"
#include "files/temp_name_counter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fsys
{
class FileFind;
}

class CFTPFile : public CLookBehindReadFile<CFileString>
{
public:
    static constexpr int kConnectionSlots = 30;

    CFTPFile();
    ~CFTPFile() override; // gives a held connection back; never uploads

    // Local names open in place. FTP names through a staging copy: modeCreate
    // without modeNoTruncate starts empty, every other mode downloads first.
    // When the download fails, an open without modeCreate fails; a writing
    // open goes on with an empty file only when the server said the file does
    // not exist.
    bool Open(const std::string& name, unsigned flags, fsys::FileError* error = nullptr) override;
    // Closes; for an FTP file opened for writing, uploads the staging copy.
    // False when closing or the upload failed; a failed upload keeps the
    // staging copy (its name stays in GetTempName()).
    bool Close() override;

    // 0 done (or the file is known to be gone), -1 failed.
    int Remove(const std::string& name);
    // A file or folder of that name (wildcards allowed locally) exists.
    bool Exists(const std::string& name);
    // Whether a file or folder of that name exists, in *exists; false when
    // the look-up itself failed (no logon, no listing, no access), so that
    // nothing is known.
    bool LookUp(const std::string& name, bool* exists);
    // Folder search: the first plain file name (folders are skipped), "" when
    // none; FindNext gives the next one, "" at the end.
    std::string FindFirst(const std::string& name);
    std::string FindNext();
    void FindClose();
    // Of the file FindFirst/FindNext found last: its length and its
    // modification time (seconds since 1970).
    int64_t GetFoundLength();
    int64_t GetFoundTime();
    // 0 when the file is not found.
    int64_t GetSize(const std::string& name);

    // Strips credentials from the name (in place); a name carrying them makes
    // them this object's FTP user and password.
    bool ApplyCredentials(std::string& name, std::string& error);

    // 0 done, -1 failed.
    int MakeDirectory(const std::string& name);
    // Makes every folder along the path; existing ones are fine. Always 0.
    int CreateDirectories(const std::string& path);
    // 0 done, -1 failed; never replaces an existing local target.
    int Rename(std::string from, std::string to);
    // Local or FTP on either side; uploads go through the uploader's cached
    // connection. An FTP destination is replaced.
    bool CopyFile(const std::string& source, const std::string& destination, CFTPFile* uploader, bool text,
                  bool failIfExists);
    bool DownloadFile(const std::string& url, const std::string& localPath, bool text);

    // At the later of the last '\' and the last '/': the folder up to and
    // including it and the name after it; without one an empty folder and
    // the whole path. Either output may be null.
    static void SplitPath(const std::string& path, std::string* folder, std::string* name);

    bool WriteString(const std::string& text);
    using CLookBehindReadFile<CFileString>::WriteString;
    int64_t SeekToEnd() { return Seek(0, fsys::seekEnd); }

    // ---- temporary names, unique numbers and folder locks ----
    // Replaces the name with "ZZQVTemp<n>" in the name's folder (credentials
    // kept); false for a malformed credentials part.
    bool MakeTempNameBeside(std::string& name);
    // The same with this process's lock owner id behind the number
    // ("ZZQVTemp<n>.<8 hex digits>"): a name no other process makes, neither
    // another one of this kind nor the plain one of an older peer.
    bool MakeOwnTempNameBeside(std::string& name);
    // The next number of the folder's "ID.dat" (0 to 99,999, then 0 again).
    // A number from the class's counter (the file could not be used) leaves
    // a note saying so and why in GetErrorText() and the technical log.
    int GetUniqueId(const std::string& path);
    std::string GetUniqueIdText(const std::string& path);
    // Takes the folder's "$LockDir.dat": true when this object holds it.
    // A lock staleSeconds old or older is broken; a fresh lock of another
    // process, or of another object of this one, is polled every pollMs
    // until timeoutMs have passed. Credentials in the path (at its end too)
    // serve every look-up, take and removal of the lock.
    bool LockDirectory(const std::string& path, int staleSeconds, int pollMs, int timeoutMs);
    // Removes the folder's lock, whoever holds it.
    void UnlockDirectory(const std::string& path);
    bool OwnsDirectoryLock(const std::string& path);
    // Takes a lock file (a name with or without credentials). Within this
    // process one caller (file object) at a time holds or takes a lock name;
    // a lock file holding this process's id counts as held by that caller.
    // Between processes the lock is written under a temporary name beside it
    // and renamed into place; over FTP, where a rename may replace, the
    // temporary name is first announced and the folder listed, and a taker
    // that sees another taker's announcement or the lock steps back. A
    // look-up that fails is retried until the time-out, never taken for a
    // free lock. With keepTrying, a lock another process won meanwhile is
    // waited for like a held one.
    bool LockFile(const std::string& lockName, int staleSeconds, int pollMs, int timeoutMs, bool keepTrying);
    // Removes the lock file and frees the name for the other callers of this
    // process; false when the file could not be removed.
    bool UnlockFile(const std::string& lockName);
    // Whether the lock file holds this process's id.
    bool OwnsLockFile(const std::string& lockName);
    // This process's id in lock files: random, made anew in a forked child.
    static uint32_t LockOwnerId();
    // Where this object's notes for the technical log go; none by default.
    void SetTechLogSink(std::function<void(const std::string&)> sink) { m_techLog = std::move(sink); }
    // Uses this user and password for FTP names without credentials.
    void UseCredentials(const std::string& user, const std::string& password)
    {
        m_strUserId = user;
        m_strPassword = password;
    }

    const std::string& GetErrorText() const { return m_strError; }
    const std::string& GetTempName() const { return m_strTempName; }
    const std::string& GetUserId() const { return m_strUserId; }

    // Numbers the staging copies and temporary names of this class.
    static CTempNameCounter& TempNameCounter();
    // Closes every cached connection that no object holds.
    static void CloseAllConnections();
    // Cache slots held by an object now.
    static int CountHeldConnections();
    // Cache slots with a connection (held or idle).
    static int CountCachedConnections();
    // The pause between the polls of Remove waiting for a deleted FTP file to
    // leave the listing (1,000 ms unless changed; process-wide).
    static void SetRemovePollMs(int ms);

private:
    // What a look-up learned about a name.
    enum class Presence
    {
        kFound,
        kMissing, // the file system or the server says there is no such file
        kUnknown, // the look-up itself failed
    };
    // For a found name, *foundTime gets its modification time when asked.
    Presence Probe(const std::string& name, int64_t* foundTime = nullptr);
    // Remove; waitUntilUnlisted: an FTP file deleted is waited for to leave
    // the listing (a lock file may be taken anew at once: no waiting).
    int RemoveName(const std::string& name, bool waitUntilUnlisted);
    bool OpenStaged(unsigned flags, fsys::FileError* error);
    // Takes a cached connection for the FTP name; *remotePath gets the path
    // on the server.
    bool AcquireConnection(std::string url, std::string* remotePath);
    void ReleaseConnection();
    // Releases the held connection and closes its slot.
    void DropConnection();
    // Uploads a local file through the held connection.
    bool PutHeld(const std::string& localPath, const std::string& remotePath, bool text);
    bool GetHeld(const std::string& remotePath, const std::string& localPath, bool text);
    std::string TakeStagingFile();
    std::string InternetErrorText() const;
    enum class LockTake
    {
        kTaken,
        kLost,      // another process holds the lock now
        kContended, // another taker announced itself at the same time
        kUnknown,   // the folder could not be listed
        kFailed,    // the lock file could not be written
    };
    // What a look at a lock file found.
    enum class LockState
    {
        kFree,
        kHeld,    // a fresh lock of another process
        kOwn,     // a lock file holding this process's id
        kStale,   // a lock staleSeconds old or older
        kUnknown, // the look-up failed
    };
    LockState LookAtLock(const std::string& lockName, int staleSeconds);
    // Writes this process's id under a new temporary name beside the lock
    // file and renames it into place.
    LockTake TakeLock(const std::string& lockName, int staleSeconds);
    // Over FTP: lists the lock's folder after the temporary name was made;
    // kTaken when neither the lock nor another fresh taker's name is there.
    // On kContended, *yield tells whether a taker this one gives way to is
    // there.
    LockTake SeeAlone(const std::string& lockName, const std::string& ownTemp, int staleSeconds, bool* yield);
    bool BreakStaleLock(const std::string& lockName, int staleSeconds);
    // Reads the 4-byte id of a lock file with this object's credentials.
    bool ReadLockId(const std::string& lockName, uint32_t* id, unsigned flags);

    std::string m_strUserId;
    std::string m_strPassword;
    std::string m_strName;
    CFtpClient m_client;
    int m_nSlot = -1; // the held cache slot
    std::string m_strServer;
    std::string m_strError;
    std::function<void(const std::string&)> m_techLog;
    bool m_bSearchMore = false;
    bool m_bSearchIsFTP = false;
    bool m_bSearchRefused = false; // the server refused the last listing
    std::string m_strSearchPattern; // wildcards an FTP search matches here
    bool m_bIsFTP = false;
    std::string m_strTempName;
    std::string m_strRemotePath;
    std::unique_ptr<fsys::FileFind> m_finder;
    unsigned m_nOpenFlags = 0;
    // Tells this object from every other one as a lock holder of the process.
    uint64_t m_nLockCaller = NewLockCaller();
    static uint64_t NewLockCaller();
};
