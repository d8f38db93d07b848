// Masks FTP passwords in text that is recorded or shown. A name carries its
// credentials as "|ID|PASSWORD|"; every such group becomes "|ID|****|".
// Text sent back on the wire to the peer that sent it is never masked.
#pragma once

#include <string>

std::string MaskPasswords(const std::string& text);
