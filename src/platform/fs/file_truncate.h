// Cuts a file to a length (or extends it with zero bytes).
#pragma once

#include <cstdint>
#include <string>

namespace fsys
{
// Windows-style or POSIX name; false with errno set on failure (an unmapped
// drive or share is ENOENT).
bool TruncateFile(const std::string& name, int64_t length);
} // namespace fsys
