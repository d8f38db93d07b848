// Private-profile (INI file) access with the Windows functions' semantics
// (see ini_text.h for the line rules). The file name is a Linux path.
// Reads of a missing file find nothing. A write creates a missing file
// (mode 0600), keeps the line endings and every other line of an existing
// one, writes through a temporary file that is renamed over the original, and
// does not touch the file when the text would not change. Values holding CR,
// LF or NUL are refused. Calls are serialised within the process.
#pragma once

#include "platform/ini/ini_text.h"

#include <string>
#include <vector>

namespace ini
{
// The value of section/key; false when the file, the section or the key is missing.
bool GetProfileString(const std::string& section, const std::string& key, const std::string& file,
                      std::string& value);
// Every key of a section with its value, in file order; empty when missing.
std::vector<KeyValue> GetProfileSection(const std::string& section, const std::string& file);
// Stores section/key=value; false when refused or when the file cannot be written.
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& file);
// Removes the temporary files that writes to this file left when the process
// was killed in the middle of one; the number removed.
int RemoveStaleWriteTemporaries(const std::string& file);
} // namespace ini
