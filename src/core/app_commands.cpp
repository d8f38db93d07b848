// Command lines: the socket made on the first tick, the lines the tick takes
// from it, the header and parameter rules, and the keyword dispatch with the
// simple commands.
#include "core/cardovelline_app.h"
#include "common/decimal_text.h"

#include "core/command_socket.h"
#include "core/status_date_time.h"
#include "queue/queue_entry.h"
#include "common/time_helpers.h"
#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"
#include "platform/sys/str_trim.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace
{
const char* const kCommunicationsVersion = "Version 1.6";


} // namespace

// ---- the socket and the tick's command loop ---------------------------------------

void CCardovellineApp::CreateCommandSocket()
{
    m_bSocketCreated = true;
    m_pSocket = new CMyAyncSocket();
    m_pSocket->SetTechLogSink([this](const std::string& note) { WriteTechLog(note); });
    m_pSocket->SetAlertSink([this](const std::string& note) { WriteAlert(note); });
    if (m_bAllowDiagnosticSending)
        m_pSocket->Connect(m_strIncomingIP, DecimalInt32(m_strIncomingPort));
    else
        m_pSocket->Listen(m_strThisPCsIP, DecimalInt32(m_strIncomingPort));
    for (std::string& line : m_saEarlyLocalCommands)
        m_pSocket->m_saCommandList.push_back(std::move(line));
    m_saEarlyLocalCommands.clear();
}

bool CCardovellineApp::TakeCommandLine(std::string& line)
{
    return m_pSocket && m_pSocket->TakeCommandLine(line);
}

void CCardovellineApp::RunCommandLines(int64_t n64Deadline, int& nBudget)
{
    std::string line;
    while (nBudget > 0 && GetTicks64() < n64Deadline && TakeCommandLine(line))
    {
        --nBudget;
        RunCommandLine(line);
    }
}

void CCardovellineApp::RunCommandLine(const std::string& line)
{
    m_strLastCommandTime = StatusDateTimeText(m_TickTime);
    WriteDayLog(line);
    if (InterpretCommand(line) && !m_strPendingMessage.empty())
    {
        SendStatus(m_strPendingMessage, true);
        m_strPendingMessage.clear();
    }
}

// ---- header and parameters ----------------------------------------------------------

void CCardovellineApp::GetCommandWord(std::string& text, std::string& word)
{
    if (text.empty())
    {
        word = "BadCommand";
        return;
    }
    // The search starts at the second character: a leading blank belongs to
    // the word, and exactly one blank is consumed.
    size_t blank = text.find(' ', 1);
    if (blank == std::string::npos)
    {
        word = text;
        text.clear();
        return;
    }
    word = text.substr(0, blank);
    text.erase(0, blank + 1);
}

bool CCardovellineApp::GetNextParam(std::string& text, std::string& key, std::string& value)
{
    if (text.empty())
    {
        key = "BadParm";
        value.clear();
        return false;
    }
    size_t e = text.size() > 1 ? text.find('=', 1) : std::string::npos;
    size_t s = text.find(';');
    if (s == std::string::npos)
        s = text.size();
    if (e == std::string::npos || e >= s)
    {
        key = text.substr(0, s);
        value.clear();
    }
    else
    {
        key = text.substr(0, e);
        value = text.substr(e + 1, s - e - 1);
    }
    text = s < text.size() ? text.substr(s + 1) : std::string();
    key = TrimBlanks(key);
    value = TrimBlanks(value);
    return true;
}

// ---- dispatch -------------------------------------------------------------------------

bool CCardovellineApp::InterpretCommand(const std::string& line)
{
    std::string text = line;
    std::string word;
    RequestNumbers req;
    GetCommandWord(text, word);  // the letter
    GetCommandWord(text, word);
    req.nChannel = DecimalInt32(word);
    GetCommandWord(text, word);
    req.nSequence = DecimalInt32(word);
    GetCommandWord(text, word);
    req.n64RequestId = DecimalInt64(word);
    std::string keyword;
    GetCommandWord(text, keyword);
    std::string& params = text;

    auto reply = [&](const char* code, const std::string& message) { SendRequestLine(req, code, message); };

    if (keyword == "Queue")
        return QueueCommand(req.nChannel, req.nSequence, req.n64RequestId, params);
    if (keyword == "StopQueueEntry")
        return StopQueueEntryCommand(req.nChannel, req.nSequence, req.n64RequestId, params);
    if (keyword == "StopAllOperations")
        return StopAllOperationsCommand(req.nChannel, req.nSequence, req.n64RequestId);
    if (keyword == "ClearQueue")
    {
        // Entries in a slot, or whose copy worker still runs, are in use: they stay.
        for (size_t i = m_QueueArray.size(); i-- > 0;)
        {
            CQueue* entry = m_QueueArray[i];
            if (!CanDeleteEntry(entry))
                continue;
            delete entry;
            m_QueueArray.erase(m_QueueArray.begin() + static_cast<std::ptrdiff_t>(i));
        }
        reply("R2", "Success. Cleared Queue.");
        return true;
    }
    if (keyword == "ClearLastFrame")
    {
        if (m_pLastFrameQueueEntry)
            CleanupPlay(&m_pLastFrameQueueEntry, "cleaning up last frame of");
        reply("R2", "Success. Cleared Last Frame.");
        return false;
    }
    if (keyword == "PurgeCache")
        return PurgeCacheCommand(req.nChannel, req.nSequence, req.n64RequestId);
    if (keyword == "NOOP")
    {
        reply("R2", "Success. NOOP.");
        return true;
    }
    if (keyword == "GetVersions")
    {
        reply("R2", StrFormat("Success. Program %s, Communications %s", CCardovellineApp::kProgramVersion, kCommunicationsVersion));
        return true;
    }
    if (keyword == "Pause")
        return PauseCommand(req.nChannel, req.nSequence, req.n64RequestId, params);
    if (keyword == "Seek")
        return SeekCommand(req.nChannel, req.nSequence, req.n64RequestId, params);
    if (keyword == "Spawn")
        return CommandSpawn(req, params);
    if (keyword == "SpawnMinimized")
        return CommandSpawnMinimized(req, params);
    if (keyword == "KillProcess")
        return CommandKillProcess(req, params);
    if (keyword == CMyAyncSocket::kInvalidLineKeyword)
    {
        // The line was longer than a line may be, or held a zero byte: its text is lost.
        reply("R0", "Invalid command.");
        return true;
    }
    reply("R0", "Error. Unknown Command.");
    return true;
}
