// Text written through the general file class, so the folder may be local or
// on an FTP server: log lines and generated scripts.
#pragma once

#include <string>

// Appends one log line: the file is opened for each line (create-if-missing,
// no truncation, write-only), positioned at the end, written and closed.
// False when it could not be opened or written (the caller skips it).
bool AppendLogLine(const std::string& file, const std::string& line);
// Creates a whole file with the text in place of whatever has the name: the
// old name is removed (a symbolic link there is removed, never followed) and
// the file made new, so a link planted in between fails the write instead of
// redirecting it. False on any failure.
bool ReplaceFileText(const std::string& file, const std::string& text);
