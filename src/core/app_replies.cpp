// The reply sink and the two log writers. Called from the GUI thread, from
// copy workers and from engine callback threads. Lock order: global (history),
// log (file appends), send (the socket's own lock).
#include "core/cardovelline_app.h"

#include "core/command_socket.h"
#include "core/text_writes.h"
#include "common/password_mask.h"
#include "queue/queue_entry.h"
#include "common/time_helpers.h"
#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"

#include <cstdio>

namespace
{
// Code, the three numbers and their blanks: "R1 999 6001 9999 " is 17 characters.
constexpr size_t kReplacePrefix = 17;

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
} // namespace

void CCardovellineApp::SendStatusLine(CQueue* entry, const std::string& code, const std::string& text, bool record)
{
    if (!entry)
        return;  // the entry is gone: callers rely on the reply being dropped
    SendStatus(StrFormat("%s %d %d %" PRId64 " %s", code.c_str(), entry->m_nChannel, entry->m_nSequence,
                         entry->m_n64RequestId, text.c_str()),
               record);
}

void CCardovellineApp::SendCopyFailure(CQueue* entry, const std::string& text)
{
    if (!entry)
        return;
    if (entry->ClaimFailureAnswer())
        SendStatusLine(entry, "R0", text, true);
    else
        WriteTechLog(StrFormat("Not sent, the copy's failure was answered already: R0 %d %d %" PRId64 " %s",
                               entry->m_nChannel, entry->m_nSequence, entry->m_n64RequestId, text.c_str()));
}

void CCardovellineApp::SendRequestLine(const RequestNumbers& req, const char* code, const std::string& text)
{
    SendStatus(StrFormat("%s %d %d %" PRId64 " %s", code, req.nChannel, req.nSequence, req.n64RequestId, text.c_str()),
               true);
}

void CCardovellineApp::SendStatus(const std::string& line, bool record)
{
    if (record && !StartsWith(line, "R3"))
    {
        {
            std::lock_guard<std::recursive_mutex> lock(GlobalLock());
            // A new R1 state of the same request replaces the previous one.
            if (line.size() > kReplacePrefix && StartsWith(line, "R1") && !m_saHistory.empty() &&
                m_saHistory.back().compare(0, kReplacePrefix, line, 0, kReplacePrefix) == 0)
                m_saHistory.pop_back();
        }
        WriteDayLog(line);
    }
    std::string wire = line;
    if (wire.empty() || wire.back() != '\n')
        wire += '\n';
    // Before the first tick there is no socket: the line is not sent. The send
    // result is not examined; a failed send is the link's business.
    if (m_pSocket)
        m_pSocket->SendLine(wire);
}

void CCardovellineApp::WriteDayLog(const std::string& line)
{
    sys::LocalTime now = sys::ToLocalTime(sys::Clock().Now());
    std::string text = line;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::string shown = MaskPasswords(text);
    {
        std::lock_guard<std::recursive_mutex> lock(GlobalLock());
        while (m_saHistory.size() >= static_cast<size_t>(kHistoryCap))
            m_saHistory.pop_front();
        m_saHistory.push_back(shown);
        if (m_bLogEnable)
        {
            std::string file = StrFormat("%s%02d%02d%04d.log", m_strLogPath.c_str(), now.nMonth, now.nDay, now.nYear);
            std::lock_guard<std::mutex> logLock(m_LogMutex);
            // A log file that cannot be written is skipped: the history and the
            // reply still go on.
            AppendLogLine(file, StrFormat("%02d:%02d:%02d %s\n", now.nHour, now.nMinute, now.nSecond, shown.c_str()));
        }
    }
    WriteTechLog(text);
}

void CCardovellineApp::WriteTechLog(const std::string& note)
{
    if (m_bTechLogEnable)
        AppendTechLog(note);
}

void CCardovellineApp::WriteAlert(const std::string& note)
{
    std::fprintf(stderr, "cardovelline: %s\n", MaskPasswords(note).c_str());
    AppendTechLog(note);
}

void CCardovellineApp::AppendTechLog(const std::string& note)
{
    sys::LocalTime now = sys::ToLocalTime(sys::Clock().Now());
    int64_t ticks = GetTicks64();
    std::string file = StrFormat("%sTechLog%02d%02d%04d.log", m_strLogPath.c_str(), now.nMonth, now.nDay, now.nYear);
    std::string text = StrFormat("%02d:%02d:%02d MS=%" PRId64 " %s\n", now.nHour, now.nMinute, now.nSecond, ticks,
                                 MaskPasswords(note).c_str());
    std::lock_guard<std::mutex> lock(m_LogMutex);
    AppendLogLine(file, text);
}
