// Name syntax of local-or-FTP files.
//
// - An FTP name begins with "ftp:" in lower case, then "//", the server, an
//   optional ":port" and the path on the server.
// - A URL name begins (without case) with "ftp:", "http:", "https:", "www."
//   or "//www."; its '\' become '/'. In every other name '/' become '\'.
// - Any name may carry "|ID|PASSWORD|" (exactly three '|'), before, inside or
//   after the path; a group between two slashes leaves one slash.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Splits "|ID|PASSWORD|" off the name (in place) into id and password.
// A name with one or two '|' fails, unchanged, with the improperly-formatted
// message in *error (password masked). No '|': id and password become empty.
bool ParsePath(std::string& name, std::string& id, std::string& password, std::string* error);

// Whether the name is a URL; rewrites its separators as the syntax says.
bool IsURL(std::string& name);

// Whether the name is an FTP name ("ftp:" exactly, longer than 4 characters).
bool IsFTP(const std::string& name);

// The parts of an FTP URL.
struct FtpUrl
{
    std::string strServer;
    std::string strObject; // the path on the server, beginning with '/'
    uint16_t nPort = 21;
};

// Parses "ftp://server[:port][/path]". Fails for other services, an empty
// server, a bad port, and paths holding CR, LF or NUL (they must never reach
// the control connection).
bool ParseFtpUrlParts(const std::string& name, FtpUrl* url);

// Whether text may go into an FTP command (no CR, LF or NUL).
bool IsSafeFtpArgument(const std::string& text);

// The name without the credentials it carries, its separators as they stand:
// every "|ID|PASSWORD|" group goes (one between two separators leaves the
// second, as ParsePath leaves one slash), a group lacking its third '|' takes
// the rest of the name with it (the password may run to the end), and the
// user info ("user:password@", "user@") before the server of a name that
// begins with "scheme:" and two separators, or with two separators, goes too;
// a password holding a separator runs to the last '@' before the next two
// separators, as MaskPasswords reads it. For a name that is built from
// another one and sent to a different server.
std::string WithoutCredentials(const std::string& name);

// The name with every password masked (MaskPasswords: credential groups,
// malformed ones too, and URL user info), for messages and traces.
std::string MaskName(const std::string& name);

// The bare file name of a listed or found entry: one trailing CR and one
// trailing separator go, then everything up to the last '\\' and the last '/'.
std::string BareFileName(std::string name);

// Calls make for every folder along a path whose separators the URL rule has
// set and whose credentials are gone: the text left of each separator after
// the first ':' (and a separator behind it), or after the server of an FTP
// name. A separator is assumed at the end.
void ForEachFolderAlong(std::string path, const std::function<void(const std::string&)>& make);
