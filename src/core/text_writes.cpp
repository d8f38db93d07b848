/*
 * Writes text through CFTPFile2: appending opens, seeks to the end and writes per line; replacing
 * removes the old name before creating the file new.
 */
#include "core/text_writes.h"

#include "files/ftp_file2.h"

bool AppendLogLine(const std::string& file, const std::string& line)
{
    CFTPFile2 f;
    if (!f.Open(file, fsys::modeCreate | fsys::modeNoTruncate | fsys::modeWrite | fsys::shareDenyNone))
        return false;
    bool ok = f.SeekToEnd() >= 0 && f.Write(line.data(), static_cast<int64_t>(line.size()));
    // Close runs even after a failed write; true needs both.
    return f.Close() && ok;
}

bool ReplaceFileText(const std::string& file, const std::string& text)
{
    CFTPFile2 f;
    f.Remove(file);
    if (!f.Open(file, fsys::modeCreate | fsys::modeCreateNew | fsys::modeWrite | fsys::shareDenyNone))
        return false;
    bool ok = f.Write(text.data(), static_cast<int64_t>(text.size()));
    return f.Close() && ok;
}
