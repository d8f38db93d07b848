// Folder locks, temporary names and unique numbers of CFTPFile.
//
// A lock is a file ("$LockDir.dat" for a folder) holding the 4-byte id of
// the process that holds it; its modification time is its age. Within the
// process, a table of lock names tells which caller (file object) holds or
// is taking each one, so two callers of one process never both hold it.
//
// Between processes the lock is taken by writing the id under a temporary
// name beside it and renaming that into place. Locally the rename never
// replaces, so of two processes that both found the folder free only one
// wins. Over FTP a rename (RNFR/RNTO) may replace an existing target (vsftpd
// does), so the temporary name also announces the taker: it names the lock
// it is for, and after making it the taker lists the folder and renames only
// when neither the lock nor another taker's announcement is there, else it
// withdraws. A listing shows the folder over a span of time, not at one
// instant (a server may read the names first and look each one up as it
// sends, passing over a name renamed meanwhile), so a taker renames only
// when two listings in a row found it alone, the second begun after the
// first ended: a rename during the first shows in the second as the lock.
// Of two takers whose announcements overlap, the later one then always sees
// the earlier one's announcement or its lock, so at most one renames; when
// both withdraw, each tries again after a random pause. A
// look-up that fails (no logon, no listing) tells nothing: the lock is then
// neither free nor held, and the look is repeated until the time-out.

#include "files/ftp_file.h"

#include "files/ftp_name.h"
#include "files/unique_id.h"
#include "platform/sys/str_format.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <sys/random.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kLockFileName = "$LockDir.dat";
constexpr const char* kTempPrefix = "ZZQVTemp";
// Takers that keep meeting each other's announcements try again at most this
// often, whatever the time-out, each after a random pause of up to this long.
constexpr int kMaxContendedTries = 50;
constexpr int kMaxContendedPauseMs = 30;
// The taker that the others give way to looks again after this pause.
constexpr int kLowestTakerPauseMs = 5;

using Clock = std::chrono::steady_clock;

// Per lock name, the caller of this process that holds the lock (as far as
// this process knows: another process may have removed it since) and the one
// taking it now, if any.
struct LockClaim
{
    uint64_t holder = 0;
    uint64_t taker = 0;
};

std::mutex& ClaimsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, LockClaim>& Claims()
{
    static std::map<std::string, LockClaim> claims;
    return claims;
}

void DropIfEmpty(std::map<std::string, LockClaim>::iterator it)
{
    if (it->second.holder == 0 && it->second.taker == 0)
        Claims().erase(it);
}

// One caller of the process takes a lock name at a time. A lock file that
// holds this process's id (ownFile) belongs to its holder; when the file is
// gone or another process's, an earlier holder has lost it.
bool StartTaking(const std::string& name, uint64_t caller, bool ownFile)
{
    std::lock_guard<std::mutex> lock(ClaimsMutex());
    LockClaim& claim = Claims()[name];
    if ((claim.taker != 0 && claim.taker != caller) || (ownFile && claim.holder != 0 && claim.holder != caller))
    {
        DropIfEmpty(Claims().find(name));
        return false;
    }
    claim.taker = caller;
    return true;
}

void TakenBy(const std::string& name, uint64_t caller)
{
    std::lock_guard<std::mutex> lock(ClaimsMutex());
    LockClaim& claim = Claims()[name];
    claim.holder = caller;
    claim.taker = 0;
}

// The caller neither takes nor holds the lock now.
void StopTaking(const std::string& name, uint64_t caller)
{
    std::lock_guard<std::mutex> lock(ClaimsMutex());
    auto it = Claims().find(name);
    if (it == Claims().end())
        return;
    if (it->second.taker == caller)
        it->second.taker = 0;
    if (it->second.holder == caller)
        it->second.holder = 0;
    DropIfEmpty(it);
}

// The lock was removed: no caller of this process holds it.
void ForgetHolder(const std::string& name)
{
    std::lock_guard<std::mutex> lock(ClaimsMutex());
    auto it = Claims().find(name);
    if (it == Claims().end())
        return;
    it->second.holder = 0;
    DropIfEmpty(it);
}

bool HeldByAnother(const std::string& name, uint64_t caller)
{
    std::lock_guard<std::mutex> lock(ClaimsMutex());
    auto it = Claims().find(name);
    return it != Claims().end() && it->second.holder != 0 && it->second.holder != caller;
}

// The lock file of a folder path: after the path's last separator, or after
// the whole path when it has none or only a leading one. Credentials of the
// path (wherever they stand) follow the lock file's name, so that every
// operation on it logs on with them. False for malformed credentials.
bool LockNameOf(const std::string& path, std::string* lockName, std::string* error)
{
    std::string bare = path;
    std::string id, password;
    if (!ParsePath(bare, id, password, error))
        return false;
    size_t sep = bare.find_last_of("\\/");
    *lockName = sep == std::string::npos || sep == 0 ? bare + kLockFileName : bare.substr(0, sep + 1) + kLockFileName;
    if (!id.empty())
        *lockName += StrFormat("|%s|%s|", id.c_str(), password.c_str());
    return true;
}

// The folder part of a lock file name (up to its last separator).
std::string FolderOf(const std::string& lockName)
{
    size_t sep = lockName.find_last_of("\\/");
    return sep == std::string::npos ? std::string() : lockName.substr(0, sep + 1);
}

std::string BaseOf(const std::string& name)
{
    size_t sep = name.find_last_of("\\/");
    return sep == std::string::npos ? name : name.substr(sep + 1);
}

void PutLittleEndian(uint32_t value, unsigned char* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// What follows the number in this process's own temporary names: the
// counters of two processes run alike, and over FTP no file can be created
// "new only", so the name carries this process's lock owner id.
std::string OwnMark()
{
    return StrFormat(".%08x", CFTPFile::LockOwnerId());
}

// A temporary name in the lock's folder that no other process makes. A
// taker's name (announce) also ends with the lock's own name.
bool OwnTempNameIn(const std::string& lockName, bool announce, std::string* name)
{
    *name = FolderOf(lockName);
    std::string suffix = OwnMark();
    if (announce)
        suffix += "." + BaseOf(lockName);
    return MakeTempNameBesideName(*name, CFTPFile::TempNameCounter(), suffix);
}

uint32_t GetLittleEndian(const unsigned char* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

int ContendedPauseMs()
{
    uint32_t r = 0;
    if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
        r = static_cast<uint32_t>(Clock::now().time_since_epoch().count());
    return 1 + static_cast<int>(r % kMaxContendedPauseMs);
}

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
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

uint64_t CFTPFile::NewLockCaller()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

bool CFTPFile::MakeTempNameBeside(std::string& name)
{
    return MakeTempNameBesideName(name, TempNameCounter());
}

bool CFTPFile::MakeOwnTempNameBeside(std::string& name)
{
    return MakeTempNameBesideName(name, TempNameCounter(), OwnMark());
}

int CFTPFile::GetUniqueId(const std::string& path)
{
    return TakeUniqueId(path, TempNameCounter(), m_strUserId, m_strPassword, this, {&m_strError, m_techLog});
}

std::string CFTPFile::GetUniqueIdText(const std::string& path)
{
    return StrFormat("%05d", GetUniqueId(path));
}

bool CFTPFile::ReadLockId(const std::string& lockName, uint32_t* id, unsigned flags)
{
    CFTPFile file;
    file.UseCredentials(m_strUserId, m_strPassword);
    if (!file.Open(lockName, flags))
        return false;
    unsigned char bytes[4];
    bool whole = file.Read(bytes, 4) == 4;
    file.Close();
    if (whole)
        *id = GetLittleEndian(bytes);
    return whole;
}

CFTPFile::LockState CFTPFile::LookAtLock(const std::string& lockName, int staleSeconds)
{
    int64_t mtime = 0;
    Presence presence = Probe(lockName, &mtime);
    if (presence != Presence::kFound)
        return presence == Presence::kMissing ? LockState::kFree : LockState::kUnknown;
    if (time(nullptr) - mtime >= staleSeconds)
        return LockState::kStale;
    uint32_t holder = 0;
    if (!ReadLockId(lockName, &holder, fsys::modeRead | fsys::typeBinary))
    {
        // Gone meanwhile, or unreadable: a lock appears whole by its rename.
        return Probe(lockName) == Presence::kMissing ? LockState::kFree : LockState::kUnknown;
    }
    return holder == LockOwnerId() ? LockState::kOwn : LockState::kHeld;
}

CFTPFile::LockTake CFTPFile::SeeAlone(const std::string& lockName, const std::string& ownTemp, int staleSeconds,
                                      bool* yield)
{
    *yield = false;
    const std::string lockBase = BaseOf(lockName);
    const std::string ownBase = BaseOf(ownTemp);
    const std::string takerEnd = "." + lockBase;
    const std::string ownMark = OwnMark() + ".";
    bool ownSeen = false, lockSeen = false, otherTaker = false;
    std::vector<std::string> leftovers;
    for (std::string entry = FindFirst(FolderOf(lockName) + "*"); !entry.empty(); entry = FindNext())
    {
        if (entry == ownBase)
            ownSeen = true;
        else if (entry == lockBase)
            lockSeen = true;
        else if (entry.compare(0, 8, kTempPrefix) == 0 && EndsWith(entry, takerEnd))
        {
            // This process takes a lock name with one caller at a time: a
            // name of its own besides the current one was left by a failed
            // removal. Names older than a stale lock were left by takers long
            // gone.
            if (entry.find(ownMark) != std::string::npos)
                leftovers.push_back(FolderOf(lockName) + entry);
            else if (time(nullptr) - GetFoundTime() < staleSeconds)
            {
                otherTaker = true;
                // Of takers that meet, the one with the lowest process id
                // waits for the others to withdraw.
                size_t dot = entry.find('.');
                if (dot != std::string::npos && entry.compare(dot, ownMark.size(), ownMark) < 0)
                    *yield = true;
            }
        }
    }
    bool listed = m_client.ListingSucceeded();
    FindClose();
    for (const std::string& leftover : leftovers)
        Remove(leftover);
    if (!listed || !ownSeen)
        return LockTake::kUnknown;
    if (lockSeen)
        return LockTake::kLost;
    return otherTaker ? LockTake::kContended : LockTake::kTaken;
}

CFTPFile::LockTake CFTPFile::TakeLock(const std::string& lockName, int staleSeconds)
{
    // A new temporary name in the lock's folder, created new: no temporary
    // file is ever written over.
    const bool ftp = IsFTP(lockName);
    std::string temp;
    bool created = false;
    for (int tries = 0; tries < 100 && !created; ++tries)
    {
        if (!OwnTempNameIn(lockName, ftp, &temp))
            return LockTake::kFailed;
        CFTPFile file;
        file.UseCredentials(m_strUserId, m_strPassword);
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
    // Over FTP the rename may replace: only a taker that finds itself alone
    // renames. Of takers that meet, all but one withdraw; that one keeps its
    // name and looks again, a bounded number of times.
    LockTake seen = LockTake::kTaken;
    bool yield = true;
    for (int looks = 0; ftp && looks < kMaxContendedTries; ++looks)
    {
        seen = SeeAlone(lockName, temp, staleSeconds, &yield);
        if (seen == LockTake::kTaken)
            seen = SeeAlone(lockName, temp, staleSeconds, &yield); // nothing renamed during the first look
        if (seen != LockTake::kContended || yield)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLowestTakerPauseMs));
    }
    if (seen == LockTake::kTaken && Rename(temp, lockName) == 0)
        return LockTake::kTaken;
    // Another taker won (it may be gone again already), or stepped forward
    // at the same time. A taker that found itself alone over FTP and still
    // could not rename does not know whether the rename happened.
    Remove(temp);
    if (seen == LockTake::kTaken)
        return ftp ? LockTake::kUnknown : LockTake::kLost;
    return seen;
}

bool CFTPFile::BreakStaleLock(const std::string& lockName, int staleSeconds)
{
    // The stale lock is first renamed aside, so that of two processes that
    // both found it stale only one breaks it, and a lock that another process
    // took meanwhile is put back instead of being deleted.
    std::string aside;
    if (!OwnTempNameIn(lockName, false, &aside) || Rename(lockName, aside) != 0)
        return false;
    int64_t mtime = 0;
    bool stale = Probe(aside, &mtime) == Presence::kFound && time(nullptr) - mtime >= staleSeconds;
    if (!stale && Rename(aside, lockName) == 0)
        return false;
    Remove(aside);
    return stale;
}

bool CFTPFile::LockFile(const std::string& lockName, int staleSeconds, int pollMs, int timeoutMs, bool keepTrying)
{
    // The name without credentials names the lock within the process; the
    // credentials serve every look-up and transfer that follows.
    std::string name = lockName;
    if (!ApplyCredentials(name, m_strError))
        return false;
    IsURL(name);
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    int contended = 0;
    for (;;)
    {
        LockState state = LookAtLock(name, staleSeconds);
        bool retryNow = false;
        if (state == LockState::kHeld)
            StopTaking(name, m_nLockCaller); // a lock this caller held is another process's now
        else if (state != LockState::kUnknown && StartTaking(name, m_nLockCaller, state == LockState::kOwn))
        {
            if (state == LockState::kOwn)
            {
                TakenBy(name, m_nLockCaller);
                return true;
            }
            // A stale lock that another taker broke first is looked at again.
            bool free = state == LockState::kFree || BreakStaleLock(name, staleSeconds);
            LockTake take = free ? TakeLock(name, staleSeconds) : LockTake::kUnknown;
            if (take == LockTake::kTaken)
            {
                TakenBy(name, m_nLockCaller);
                return true;
            }
            StopTaking(name, m_nLockCaller);
            if (take == LockTake::kLost && !keepTrying)
                m_strError = StrFormat("Another process took the lock %s first.", MaskName(name).c_str());
            if (take == LockTake::kFailed || (take == LockTake::kLost && !keepTrying))
                return false;
            retryNow = take == LockTake::kContended && ++contended <= kMaxContendedTries;
        }
        if (!retryNow && Clock::now() >= deadline)
        {
            m_strError = StrFormat("The lock %s is held by another process or cannot be looked up.",
                                   MaskName(name).c_str());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(retryNow ? ContendedPauseMs() : pollMs > 0 ? pollMs : 1));
    }
}

bool CFTPFile::UnlockFile(const std::string& lockName)
{
    std::string name = lockName;
    if (!ApplyCredentials(name, m_strError))
        return false;
    IsURL(name);
    bool removed = RemoveName(name, false) == 0;
    ForgetHolder(name);
    return removed;
}

bool CFTPFile::OwnsLockFile(const std::string& lockName)
{
    std::string name = lockName;
    if (!ApplyCredentials(name, m_strError))
        return false;
    IsURL(name);
    uint32_t holder = 0;
    return !HeldByAnother(name, m_nLockCaller) &&
           ReadLockId(name, &holder, fsys::modeRead | fsys::typeBinary | fsys::shareExclusive) &&
           holder == LockOwnerId();
}

bool CFTPFile::LockDirectory(const std::string& path, int staleSeconds, int pollMs, int timeoutMs)
{
    std::string lockName;
    if (!LockNameOf(path, &lockName, &m_strError))
        return false;
    CFTPFile fresh;
    fresh.m_nLockCaller = m_nLockCaller;
    bool locked = fresh.LockFile(lockName, staleSeconds, pollMs, timeoutMs, false);
    if (!locked)
        m_strError = fresh.GetErrorText();
    return locked;
}

void CFTPFile::UnlockDirectory(const std::string& path)
{
    std::string lockName;
    if (!LockNameOf(path, &lockName, &m_strError))
        return;
    CFTPFile fresh;
    if (!fresh.UnlockFile(lockName))
        m_strError = fresh.GetErrorText();
}

bool CFTPFile::OwnsDirectoryLock(const std::string& path)
{
    std::string lockName;
    if (!LockNameOf(path, &lockName, &m_strError))
        return false;
    CFTPFile fresh;
    fresh.m_nLockCaller = m_nLockCaller;
    return fresh.OwnsLockFile(lockName);
}
