#include "files/unique_id.h"

#include "files/ftp_file.h"
#include "files/ftp_file2.h"
#include "files/ftp_name.h"
#include "platform/sys/str_format.h"

#include <mutex>

namespace
{
constexpr int kLastUniqueId = 99999;
constexpr const char* kIdFileName = "ID.dat";
constexpr const char* kIdLockName = "$LockID.dat";
// The lock around one read, increment and write of "ID.dat". FTP listings
// give times to the minute, so a lock counts as stale only after two.
constexpr int kIdLockStaleSeconds = 120;
constexpr int kIdLockPollMs = 2;
constexpr int kIdLockPollMsFtp = 50; // each look over FTP is a logon and a listing
constexpr int kIdLockTimeoutMs = 10000;

// The number after value; a value outside 0 to 99,999 (a damaged file) is
// followed by 0 as the last one is.
int NextOf(int value)
{
    return value < 0 || value >= kLastUniqueId ? 0 : value + 1;
}

// One take at a time in the process, whichever file class asks: both
// generations share "ID.dat" and this process's lock owner id.
std::mutex& TakeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Opens, reads, advances and writes back the folder's "ID.dat" through the
// fresh object; false when the file cannot be used. *value is the number
// handed out. A new (empty or short) file gives *fromNew's value.
template <class File>
bool AdvanceIdFile(File& fresh, const std::string& idFile, int valueOfNewFile, bool shortIsNew, int* value)
{
    unsigned flags = fsys::modeReadWrite | fsys::shareExclusive | fsys::modeCreate | fsys::modeNoTruncate |
                     fsys::typeBinary;
    if (!fresh.Open(idFile, flags))
        return false;
    unsigned char bytes[4] = {};
    int64_t n = fresh.Read(bytes, 4);
    bool isNew = n <= 0 || (shortIsNew && n < 4);
    *value = isNew ? valueOfNewFile
                   : static_cast<int>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                      uint32_t(bytes[3]) << 24);
    uint32_t next = static_cast<uint32_t>(NextOf(*value));
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(next >> (8 * i));
    bool ok = fresh.SeekToBegin() == 0 && fresh.Write(bytes, 4);
    // Close uploads an FTP file: a number not stored is not handed out.
    return fresh.Close() && ok;
}

// Both generations: the lock beside "ID.dat" around the file's update, the
// process's counter when the file cannot be used (the note then says why).
template <class File>
int TakeWith(File& fresh, const std::string& path, CTempNameCounter& counter, bool secondGeneration,
             std::string user, std::string password, const FallbackNote& note)
{
    std::lock_guard<std::mutex> guard(TakeMutex());
    // Credentials in the path (at its end too) serve the lock and the file.
    std::string bare = path;
    std::string id, idPassword, why;
    bool wellFormed = ParsePath(bare, id, idPassword, &why);
    if (!id.empty())
    {
        user = id;
        password = idPassword;
    }
    std::string folder = wellFormed ? UniqueIdFolder(bare) : std::string();
    if (wellFormed && folder.empty())
        why = StrFormat("%s names no folder.", MaskName(path).c_str());
    int value = 0;
    bool fromFile = false;
    if (!folder.empty())
    {
        CFTPFile locker;
        locker.UseCredentials(user, password);
        fresh.UseCredentials(user, password);
        std::string lockName = folder + kIdLockName;
        int pollMs = IsFTP(lockName) ? kIdLockPollMsFtp : kIdLockPollMs;
        if (locker.LockFile(lockName, kIdLockStaleSeconds, pollMs, kIdLockTimeoutMs, true))
        {
            // The second generation numbers a new file from its counter.
            int valueOfNewFile = secondGeneration ? counter.Take(kLastUniqueId) : 0;
            fromFile = AdvanceIdFile(fresh, folder + kIdFileName, valueOfNewFile, secondGeneration, &value);
            if (!fromFile)
                why = StrFormat("%s could not be read and written. %s", MaskName(folder + kIdFileName).c_str(),
                                fresh.GetErrorText().c_str());
            locker.UnlockFile(lockName);
        }
        else
            why = StrFormat("The lock %s could not be taken. %s", MaskName(lockName).c_str(),
                            locker.GetErrorText().c_str());
    }
    if (!fromFile)
    {
        value = counter.Take(kLastUniqueId);
        const std::string text = StrFormat("GetUniqueId: the number %d comes from this process's own counter, "
                                           "not from the folder's ID.dat: %s",
                                           value, why.c_str());
        *note.error = text;
        if (note.techLog)
            note.techLog(text);
    }
    if (secondGeneration)
        counter.Set(NextOf(value));
    return value;
}
} // namespace

bool MakeTempNameBesideName(std::string& name, CTempNameCounter& counter, const std::string& suffix)
{
    std::string id, password;
    if (!ParsePath(name, id, password, nullptr))
        return false;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    size_t sep = name.rfind('\\');
    if (sep == std::string::npos)
        name.clear();
    else if (sep + 1 != name.size())
        name.resize(sep + 1);
    name = StrFormat("%sZZQVTemp%d%s", name.c_str(), counter.Take(9999), suffix.c_str());
    if (!id.empty())
        name = StrFormat("%s|%s|%s|", name.c_str(), id.c_str(), password.c_str());
    return true;
}

std::string UniqueIdFolder(const std::string& path)
{
    size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

int TakeUniqueId(const std::string& path, CTempNameCounter& counter, const std::string& user,
                 const std::string& password, CFTPFile* /*generation*/, const FallbackNote& note)
{
    CFTPFile fresh;
    return TakeWith(fresh, path, counter, false, user, password, note);
}

int TakeUniqueId(const std::string& path, CTempNameCounter& counter, const std::string& user,
                 const std::string& password, CFTPFile2* /*generation*/, const FallbackNote& note)
{
    CFTPFile2 fresh;
    return TakeWith(fresh, path, counter, true, user, password, note);
}
