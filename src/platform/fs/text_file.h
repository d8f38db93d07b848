// Whole-text writes for logs and generated scripts. Names may be Windows-style.
#pragma once

#include <string>

namespace fsys
{
// Appends text, creating the file when missing: opened for each call
// (create-if-missing, no truncation, write-only, at the end), written, closed.
// False when the file cannot be opened or written.
bool AppendText(const std::string& name, const std::string& text);
// Creates or replaces the file with the text; executable makes it runnable
// (mode 0755). False on any failure.
bool ReplaceText(const std::string& name, const std::string& text, bool executable);
} // namespace fsys
