// Masks FTP passwords in text that is recorded or shown, in every form a
// name can carry one: each "|ID|PASSWORD|" group becomes "|ID|****|", a
// malformed "|ID|PASSWORD" (no third '|') becomes "|ID|****", and a URL's
// "user:password@host" becomes "user:****@host", wherever they stand: alone,
// repeated, or nested (a folder with a whole name appended to it, as the
// backup folder is given a request's name). Groups never reach across a ';'
// or a line end. Text sent back on the wire to the peer that sent it
// is never masked.
#pragma once

#include <string>

std::string MaskPasswords(const std::string& text);
