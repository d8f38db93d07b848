// Masks FTP passwords in text that is recorded or shown, in every form a
// name can carry one: each "|ID|PASSWORD|" group becomes "|ID|****|", a
// malformed "|ID|PASSWORD" (no third '|') becomes "|ID|****", and a URL's
// "user:password@host" becomes "user:****@host", wherever they stand: alone,
// repeated, or nested (a folder with a whole name appended to it, as the
// backup folder is given a request's name). Nothing reaches across a line
// end. A ';' ends a command line's parameter but is plain text in a name
// from the settings file or a path, where a password may hold one: each
// line is read both ways and what either reading takes for a password is
// masked, so a password holding a ';' is masked whole, while a group closed
// within its parameter and a malformed one (which ends at the next ';')
// leave the parameters after them readable. Where the two readings pair the
// '|' differently (a ';' inside a group) a few characters beside a password
// may be masked too. Text sent back on the wire to the peer that sent it
// is never masked.
#pragma once

#include <string>

std::string MaskPasswords(const std::string& text);
