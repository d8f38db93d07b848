// Temporary names beside a file and unique numbers from a folder's "ID.dat",
// shared by both local-or-FTP file classes.
//
// "ID.dat" holds the next number as 4 bytes, little-endian; numbers run 0 to
// 99,999 and then start again at 0. The read, increment and write of the file
// happen under a lock file beside it ("$LockID.dat", taken as folder locks
// are), so two processes taking numbers at once never get the same one;
// within a process one take runs at a time, whichever file class asks. When
// the file cannot be used (or its lock not taken within 10 s) the number
// comes from the process's own counter, as it always did; such a number is
// not coordinated with other processes and may repeat one of the file's.
#pragma once

#include "files/temp_name_counter.h"

#include <functional>
#include <string>

class CFTPFile;
class CFTPFile2;

// "ZZQVTemp<n>" and the suffix in the name's folder, with the credentials of
// the name after it; false for a malformed credentials part. Separators come
// back as '\'.
bool MakeTempNameBesideName(std::string& name, CTempNameCounter& counter, const std::string& suffix = "");

// The folder of a path for its "ID.dat": the path itself when it ends with a
// separator, else up to its last one; "" without one.
std::string UniqueIdFolder(const std::string& path);

// The next number of the folder's "ID.dat", opened through a fresh object of
// the file class the generation argument names, with the credentials of the
// path (wherever they stand in it) or else the given ones. The
// older class numbers a new file from 0; the newer one from its counter,
// which then follows every number handed out. A number from the counter
// gets a note that says so and why, in the caller's error text and its
// technical log. The note holds its own copy of the log sink, so one built
// from a temporary (a lambda given on the spot) stays usable.
struct FallbackNote
{
    std::string* error;
    std::function<void(const std::string&)> techLog;
};
int TakeUniqueId(const std::string& path, CTempNameCounter& counter, const std::string& user,
                 const std::string& password, CFTPFile* generation, const FallbackNote& note);
int TakeUniqueId(const std::string& path, CTempNameCounter& counter, const std::string& user,
                 const std::string& password, CFTPFile2* generation, const FallbackNote& note);
