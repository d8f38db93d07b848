/*
 * Wraps one CFtpClient2 conversation. After each call it copies the reply text, and Finish turns
 * the failed step into a fixed error message. List fetches a whole listing into m_strListing and
 * resets the read position, so it must come before the walk. GetNextListEntry then parses one line
 * per call, starting at m_nListPos, until FreeList drops the listing.
 */
#include "files/ftp_client.h"

CFtpClient::~CFtpClient()
{
    LogOffServer();
}

bool CFtpClient::LogOnToServer(const std::string& host, int port, const std::string& user,
                               const std::string& password, const std::string& account,
                               const std::string& firewallHost, const std::string& firewallUser,
                               const std::string& firewallPassword, int firewallPort, int logonType)
{
    // Every logon is a new connection; the old one is closed, never left open.
    m_client.Logoff();
    // Logoff has cleared the connected flag, so CFtpClient2::Logon never reuses the earlier
    // session here.
    return Finish(Operation::kLogon, m_client.Logon(host, port, user, password, account, firewallHost, firewallUser,
                                                    firewallPassword, firewallPort, logonType));
}

bool CFtpClient::Finish(Operation operation, bool ok)
{
    using Step = CFtpClient2::FailedStep;
    // The reply text is taken even on success. On failure the failed step may replace it with one
    // of the fixed messages.
    m_strReply = m_client.GetReplyText();
    if (ok)
        return true;
    switch (m_client.GetFailedStep())
    {
    case Step::kSocket: m_strReply = "Unable to create socket"; break;
    case Step::kConnect: m_strReply = "Unable to connect to server"; break;
    case Step::kPassiveReply: m_strReply = m_client.GetPassiveReply(); break;
    case Step::kDataConnect: m_strReply = operation == Operation::kListing ? "Network Error" : "Network error"; break;
    case Step::kDataTransfer:
    case Step::kLocalFile:
        // A logon that failed at a data step keeps the text CFtpClient2 left, such as "Logon
        // failed".
        if (operation != Operation::kLogon)
            m_strReply = operation == Operation::kListing ? "Text File Error" : "File error";
        break;
    case Step::kNone: break;
    }
    return false;
}

void CFtpClient::LogOffServer()
{
    m_client.Logoff();
}

bool CFtpClient::SendCommand(const std::string& command)
{
    bool ok = m_client.SendCommand(command, 2);
    m_strReply = m_client.GetReplyText();
    return ok;
}

bool CFtpClient::DeleteRemoteFile(const std::string& path)
{
    return SendCommand("DELE " + path);
}

int64_t CFtpClient::List(const std::string& path)
{
    m_nListPos = 0;
    // The result of Finish is not used, so a failure shows only as a zero length and in the reply
    // text. A listing cut at its cap still returns its length.
    Finish(Operation::kListing, m_client.ListText(path, &m_strListing));
    return static_cast<int64_t>(m_strListing.size());
}

bool CFtpClient::GetNextListEntry()
{
    // Lines no rule recognises (a "total" line, blank lines) are passed over.
    while (m_nListPos < m_strListing.size())
    {
        size_t lf = m_strListing.find('\n', m_nListPos);
        size_t end = lf == std::string::npos ? m_strListing.size() : lf;
        size_t start = m_nListPos;
        // The position moves past the line before it is parsed, so a line no rule accepts is
        // skipped. For "a\nb", the first pass reads bytes 0 to 1 and the second reads byte 2 to
        // the end.
        m_nListPos = lf == std::string::npos ? m_strListing.size() : lf + 1;
        if (m_parser.Parse(m_entry, m_strListing.data() + start, static_cast<int>(end - start)))
            return true;
    }
    m_entry.strName.clear();
    return false;
}

void CFtpClient::FreeList()
{
    m_strListing.clear();
    // clear alone keeps the capacity, so a large listing would go on holding its memory.
    m_strListing.shrink_to_fit();
    m_nListPos = 0;
}

bool CFtpClient::TransferFile(const std::string& remotePath, const std::string& localPath, bool passive, bool get)
{
    return Finish(Operation::kTransfer, m_client.TransferFile(remotePath, localPath, get, passive));
}
