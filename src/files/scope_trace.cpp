#include "files/scope_trace.h"

#include "common/password_mask.h"
#include "platform/fs/file.h"
#include "platform/sys/str_format.h"

#include <atomic>
#include <mutex>

namespace
{
std::atomic<int> g_depth{0};
// Lines from several threads go to the end of the file one at a time.
std::mutex g_writeMutex;
} // namespace

ScopeTrace::ScopeTrace(const std::string& logPath, const std::string& name)
    : m_strName(MaskPasswords(name)), m_strLogPath(logPath)
{
    int depth = g_depth.fetch_add(1);
    m_strIndent.assign(static_cast<size_t>(depth > 0 ? depth : 0) * 4, ' ');
    WriteLine(StrFormat("%s%s starting.\r\n", m_strIndent.c_str(), m_strName.c_str()));
}

ScopeTrace::~ScopeTrace()
{
    g_depth.fetch_sub(1);
    WriteLine(StrFormat("%s%s.\r\n", m_strIndent.c_str(), m_strName.c_str()));
}

int ScopeTrace::Depth()
{
    return g_depth.load();
}

void ScopeTrace::WriteLine(const std::string& line) const
{
    if (m_strLogPath.empty())
        return;
    std::lock_guard<std::mutex> lock(g_writeMutex);
    fsys::File file;
    if (!file.Open(m_strLogPath, fsys::modeCreate | fsys::modeNoTruncate | fsys::modeReadWrite | fsys::shareDenyNone))
        return; // a trace file that cannot be opened is skipped
    if (file.Seek(0, fsys::seekEnd) >= 0)
        file.Write(line.data(), static_cast<int64_t>(line.size()));
    file.Close();
}
