/*
 * Writes whole texts through File, so Windows-style names and share modes apply. Each call opens,
 * writes and closes the file itself.
 */
#include "platform/fs/text_file.h"

#include "platform/fs/file.h"
#include "platform/fs/path_map.h"

#include <sys/stat.h>

namespace fsys
{
bool AppendText(const std::string& name, const std::string& text)
{
    File f;
    if (!f.Open(name, modeCreate | modeNoTruncate | modeWrite | shareDenyNone))
        return false;
    // The explicit seek to the end is what makes the write an append.
    bool ok = f.Seek(0, seekEnd) >= 0 && f.Write(text.data(), static_cast<int64_t>(text.size()));
    return f.Close() && ok;
}

bool ReplaceText(const std::string& name, const std::string& text, bool executable)
{
    File f;
    if (!f.Open(name, modeCreate | modeWrite | shareDenyNone))
        return false;
    bool ok = f.Write(text.data(), static_cast<int64_t>(text.size()));
    ok = f.Close() && ok;
    if (ok && executable)
        ok = ::chmod(ToNativePath(name).c_str(), 0755) == 0;
    return ok;
}
} // namespace fsys
