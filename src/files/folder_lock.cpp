// Folder locks, temporary names and unique numbers of CFTPFile.
//
// A lock is a file ("$LockDir.dat" for a folder) holding the 4-byte id of
// the process that holds it; its modification time is its age. It is taken
// by writing the id under a temporary name beside it and renaming that into
// place without replacing: locally the rename is atomic and fails when the
// lock file exists, so of two processes that both found the folder free only
// one wins.
//
// Over FTP the rename is RNFR/RNTO. A server that refuses to replace an
// existing target gives the same guarantee. One that replaces lets a later
// rename overwrite an earlier one; each taker therefore reads the lock back
// and holds it only when it finds its own id. That closes the race except in
// one order: A renames and reads back its id, then B (which had found the
// folder free before A's rename) renames over it and reads back its own id;
// both then believe they hold the lock. Only a server that refuses to replace
// closes that window.
#include "files/ftp_file.h"

#include "files/ftp_name.h"
#include "files/unique_id.h"
#include "platform/sys/str_format.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <sys/random.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr const char* kLockFileName = "$LockDir.dat";

using Clock = std::chrono::steady_clock;

// The lock file of a folder path: after the path's last separator, or after
// the whole path when it has none or only a leading one.
std::string LockNameOf(const std::string& path)
{
    size_t sep = path.find_last_of("\\/");
    if (sep == std::string::npos || sep == 0)
        return path + kLockFileName;
    return path.substr(0, sep + 1) + kLockFileName;
}

// The folder part of a lock file name (up to its last separator).
std::string FolderOf(const std::string& lockName)
{
    size_t sep = lockName.find_last_of("\\/");
    return sep == std::string::npos ? std::string() : lockName.substr(0, sep + 1);
}

void PutLittleEndian(uint32_t value, unsigned char* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A temporary name in the lock's folder that no other process makes: the
// counters of two processes run alike, and over FTP no file can be created
// "new only", so the name carries this process's lock owner id.
bool OwnTempNameIn(const std::string& lockName, std::string* name)
{
    *name = FolderOf(lockName);
    return MakeTempNameBesideName(*name, CFTPFile::TempNameCounter(), StrFormat(".%08x", CFTPFile::LockOwnerId()));
}

uint32_t GetLittleEndian(const unsigned char* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Reads the 4-byte id of a lock file; false when it cannot be read whole.
bool ReadLockId(const std::string& lockName, uint32_t* id, unsigned flags)
{
    CFTPFile file;
    if (!file.Open(lockName, flags))
        return false;
    unsigned char bytes[4];
    bool whole = file.Read(bytes, 4) == 4;
    file.Close();
    if (whole)
        *id = GetLittleEndian(bytes);
    return whole;
}
} // namespace

uint32_t CFTPFile::LockOwnerId()
{
    static std::mutex mutex;
    static pid_t owner = 0;
    static uint32_t id = 0;
    std::lock_guard<std::mutex> lock(mutex);
    // Made per process: a forked child must not share its parent's id.
    if (owner != getpid() || id == 0)
    {
        owner = getpid();
        id = 0;
        while (id == 0)
        {
            if (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id))
                id = static_cast<uint32_t>(owner) * 2654435761u ^ static_cast<uint32_t>(time(nullptr));
        }
    }
    return id;
}

bool CFTPFile::MakeTempNameBeside(std::string& name)
{
    return MakeTempNameBesideName(name, TempNameCounter());
}

int CFTPFile::GetUniqueId(const std::string& path)
{
    return TakeUniqueId(path, TempNameCounter(), m_strUserId, m_strPassword, this);
}

std::string CFTPFile::GetUniqueIdText(const std::string& path)
{
    return StrFormat("%05d", GetUniqueId(path));
}

CFTPFile::LockTake CFTPFile::TakeLock(const std::string& lockName)
{
    // A new temporary name in the lock's folder, created new: no temporary
    // file is ever written over.
    std::string temp;
    bool created = false;
    for (int tries = 0; tries < 100 && !created; ++tries)
    {
        if (!OwnTempNameIn(lockName, &temp))
            return LockTake::kFailed;
        CFTPFile file;
        unsigned flags = fsys::modeCreate | fsys::modeWrite | fsys::shareExclusive | fsys::typeBinary;
        if (file.Open(temp, flags | fsys::modeCreateNew))
        {
            unsigned char bytes[4];
            PutLittleEndian(LockOwnerId(), bytes);
            created = file.Write(bytes, 4) && file.Close();
            if (!created)
            {
                m_strError = file.GetErrorText();
                Remove(temp);
                return LockTake::kFailed;
            }
        }
        else if (file.GetLastFileError() != EEXIST)
        {
            m_strError = file.GetErrorText();
            return LockTake::kFailed;
        }
    }
    if (!created)
        return LockTake::kFailed;
    if (Rename(temp, lockName) != 0)
    {
        // Another taker won (it may be gone again already).
        Remove(temp);
        return LockTake::kLost;
    }
    // Over FTP the server may have let another taker replace the file.
    uint32_t holder = 0;
    if (IsFTP(lockName) && !(ReadLockId(lockName, &holder, fsys::modeRead | fsys::typeBinary) &&
                             holder == LockOwnerId()))
        return LockTake::kLost;
    return LockTake::kTaken;
}

bool CFTPFile::BreakStaleLock(const std::string& lockName, int staleSeconds)
{
    // The stale lock is first renamed aside, so that of two processes that
    // both found it stale only one breaks it, and a lock that another process
    // took meanwhile is put back instead of being deleted.
    std::string aside;
    if (!OwnTempNameIn(lockName, &aside) || Rename(lockName, aside) != 0)
        return false;
    bool stale = !FindFirst(aside).empty() && time(nullptr) - GetFoundTime() >= staleSeconds;
    FindClose();
    if (!stale && Rename(aside, lockName) == 0)
        return false;
    Remove(aside);
    return stale;
}

bool CFTPFile::LockFile(const std::string& lockName, int staleSeconds, int pollMs, int timeoutMs, bool keepTrying)
{
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;)
    {
        bool found = !FindFirst(lockName).empty();
        int64_t age = found ? time(nullptr) - GetFoundTime() : 0;
        FindClose();
        bool free = !found;
        if (found && age >= staleSeconds)
            free = BreakStaleLock(lockName, staleSeconds);
        else if (found)
        {
            uint32_t holder = 0;
            if (!ReadLockId(lockName, &holder, fsys::modeRead | fsys::typeBinary))
                free = !Exists(lockName); // gone meanwhile; a lock still being written waits
            else if (holder == LockOwnerId())
                return true; // this process holds it already
        }
        if (free)
        {
            LockTake take = TakeLock(lockName);
            if (take == LockTake::kTaken)
                return true;
            if (take == LockTake::kFailed || !keepTrying)
                return false;
        }
        if (Clock::now() >= deadline)
        {
            m_strError = StrFormat("The lock %s is held by another process.", MaskName(lockName).c_str());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs > 0 ? pollMs : 1));
    }
}

bool CFTPFile::OwnsLockFile(const std::string& lockName)
{
    uint32_t holder = 0;
    return ReadLockId(lockName, &holder, fsys::modeRead | fsys::typeBinary | fsys::shareExclusive) &&
           holder == LockOwnerId();
}

bool CFTPFile::LockDirectory(const std::string& path, int staleSeconds, int pollMs, int timeoutMs)
{
    CFTPFile fresh;
    return fresh.LockFile(LockNameOf(path), staleSeconds, pollMs, timeoutMs, false);
}

void CFTPFile::UnlockDirectory(const std::string& path)
{
    CFTPFile fresh;
    fresh.Remove(LockNameOf(path));
}

bool CFTPFile::OwnsDirectoryLock(const std::string& path)
{
    CFTPFile fresh;
    return fresh.OwnsLockFile(LockNameOf(path));
}
