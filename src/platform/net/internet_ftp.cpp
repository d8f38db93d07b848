#include "platform/net/internet_ftp.h"

#include "platform/fs/file.h"
#include "platform/fs/file_ops.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <curl/curl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace net
{
namespace
{
CURL* Handle(void* p)
{
    return static_cast<CURL*>(p);
}

CURLM* Multi(void* p)
{
    return static_cast<CURLM*>(p);
}

// Longest wait between two steps of a transfer. libcurl's own loop may sleep
// up to a second before it starts a data connection; its steps are driven
// here instead, so that never holds a transfer up.
constexpr int kStepMs = 10;

bool SafeText(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Host names and dotted addresses only: nothing that would change how the
// URL is read.
bool SafeHost(const std::string& host)
{
    if (host.empty())
        return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

// Smallest average speed, bytes per second, over one time-out's span.
constexpr long kLowSpeedLimit = 512;
// Bytes libcurl hands over at a time (its largest receive buffer).
constexpr long kReceiveBuffer = 512 * 1024;
} // namespace

std::string EncodeFtpUrlPath(const std::string& remotePath)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < remotePath.size(); ++i)
    {
        unsigned char c = static_cast<unsigned char>(remotePath[i]);
        bool plain = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (c == '/' && i > 0);
        if (plain)
            out.push_back(static_cast<char>(c));
        else
        {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// The local side of a download: a new temporary beside the destination,
// opened only when the first byte arrives (or at the end for an empty file),
// so a refused download leaves the folder alone.
struct InternetFtpConnection::LocalFile
{
    std::string strName;
    fsys::File file;
    bool bOpened = false;
    bool bFailed = false;

    bool EnsureOpen()
    {
        if (!bOpened && !bFailed)
        {
            bOpened = file.Open(strName, fsys::modeCreate | fsys::modeCreateNew | fsys::modeWrite |
                                             fsys::shareExclusive);
            bFailed = !bOpened;
        }
        return bOpened;
    }
    static size_t OnData(char* data, size_t size, size_t count, void* self)
    {
        LocalFile* local = static_cast<LocalFile*>(self);
        size_t n = size * count;
        if (!local->EnsureOpen() || !local->file.Write(data, static_cast<int64_t>(n)))
            return 0; // ends the transfer with a write error
        return n;
    }
    static size_t OnRead(char* data, size_t size, size_t count, void* self)
    {
        int64_t n = static_cast<LocalFile*>(self)->file.Read(data, static_cast<int64_t>(size * count));
        return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
    }
};

InternetFtpConnection::InternetFtpConnection()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

InternetFtpConnection::~InternetFtpConnection()
{
    Close();
}

void InternetFtpConnection::Close()
{
    if (m_pCurl)
        curl_easy_cleanup(Handle(m_pCurl));
    m_pCurl = nullptr;
    // The control connection lives in the multi handle's cache: it goes last.
    if (m_pMulti)
        curl_multi_cleanup(Multi(m_pMulti));
    m_pMulti = nullptr;
    m_nControl = -1;
}

bool InternetFtpConnection::RemoteFileMissing() const
{
    return m_nError == CURLE_REMOTE_FILE_NOT_FOUND || (m_nError != 0 && m_nResponseCode == 550);
}

size_t InternetFtpConnection::OnHeader(char* data, size_t size, size_t count, void* self)
{
    InternetFtpConnection* c = static_cast<InternetFtpConnection*>(self);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (c->m_strPending.size() < 64 * 1024)
        c->m_strPending += line + "\n";
    // "ddd text" (not "ddd-text") ends a reply.
    bool last = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                std::isdigit(static_cast<unsigned char>(line[1])) &&
                std::isdigit(static_cast<unsigned char>(line[2])) && (line.size() == 3 || line[3] == ' ');
    if (last)
    {
        c->m_strResponse = c->m_strPending;
        c->m_strPending.clear();
    }
    return n;
}

bool InternetFtpConnection::Connect(const std::string& server, uint16_t port, const std::string& user,
                                    const std::string& password, bool passive, int timeoutMs)
{
    Close();
    m_nTimeoutMs = timeoutMs > 0 ? timeoutMs : 20000;
    m_strResponse.clear();
    m_nResponseCode = 0;
    m_strErrorText.clear();
    if (!SafeHost(server) || !SafeText(user) || !SafeText(password) || port == 0)
    {
        m_nError = CURLE_URL_MALFORMAT;
        m_strErrorText = "Invalid server, user or password";
        return false;
    }
    CURL* curl = curl_easy_init();
    m_pMulti = curl_multi_init();
    if (!curl || !m_pMulti)
    {
        if (curl)
            curl_easy_cleanup(curl);
        Close();
        m_nError = CURLE_FAILED_INIT;
        m_strErrorText = curl_easy_strerror(CURLE_FAILED_INIT);
        return false;
    }
    m_pCurl = curl;
    m_strBaseUrl = "ftp://" + server + ":" + std::to_string(port);
    long seconds = std::max(1, m_nTimeoutMs / 1000);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_nTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(m_nTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &InternetFtpConnection::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    if (!passive)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    if (!user.empty())
    {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
    // Logging on is all this does: no file is named, nothing is moved.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (!Perform(""))
    {
        Close();
        return false;
    }
    return true;
}

bool InternetFtpConnection::Perform(const std::string& remotePath)
{
    CURL* curl = Handle(m_pCurl);
    // An idle control connection has nothing to say: when it is readable the
    // server has closed it (often after a "421" time-out notice), and the
    // operation logs on afresh instead of waiting on a dead connection.
    bool fresh = false;
    if (m_nControl >= 0)
    {
        pollfd p{m_nControl, POLLIN, 0};
        fresh = poll(&p, 1, 0) != 0;
    }
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
    m_strPending.clear();
    m_errorBuffer[0] = 0;
    std::string url = m_strBaseUrl + "/" + EncodeFtpUrlPath(remotePath);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    CURLcode rc = CURLE_FAILED_INIT;
    CURLM* multi = Multi(m_pMulti);
    if (curl_multi_add_handle(multi, curl) == CURLM_OK)
    {
        int running = 1;
        while (running > 0 && curl_multi_perform(multi, &running) == CURLM_OK)
            if (running > 0 && curl_multi_poll(multi, nullptr, 0, kStepMs, nullptr) != CURLM_OK)
                break;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl)
                rc = msg->data.result;
        // The control connection kept for the next operation, if any.
        curl_socket_t control = CURL_SOCKET_BAD;
        curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &control);
        m_nControl = control == CURL_SOCKET_BAD ? -1 : static_cast<int>(control);
        curl_multi_remove_handle(multi, curl);
    }
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    m_nResponseCode = static_cast<int>(code);
    m_nError = rc;
    m_strErrorText = rc == CURLE_OK ? "" : (m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(rc));
    // Back to a plain retrieval for the next operation.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    return rc == CURLE_OK;
}

bool InternetFtpConnection::GetFile(const std::string& remotePath, const std::string& localPath, bool ascii)
{
    if (!m_pCurl || !SafeText(remotePath))
    {
        m_nError = m_pCurl ? CURLE_URL_MALFORMAT : CURLE_COULDNT_CONNECT;
        m_strErrorText = "Not connected, or the path holds a line break";
        return false;
    }
    // The data goes to a temporary beside the destination, which takes the
    // destination's name only once the whole file is in: a download that
    // fails part way leaves a file that was there before as it was.
    static std::atomic<unsigned> counter{0};
    const size_t slash = localPath.find_last_of("/\\");
    LocalFile local;
    local.strName = localPath.substr(0, slash == std::string::npos ? 0 : slash + 1) + "~download." +
                    std::to_string(getpid()) + "." + std::to_string(++counter) + ".part";
    CURL* curl = Handle(m_pCurl);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &LocalFile::OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &local);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
    bool ok = Perform(remotePath) && local.EnsureOpen();
    bool closed = !local.bOpened || local.file.Close();
    if (ok && !closed)
    {
        ok = false;
        m_nError = CURLE_WRITE_ERROR;
        m_strErrorText = "Cannot write the local file";
    }
    if (ok && !fsys::RenameReplace(local.strName, localPath))
    {
        ok = false;
        m_nError = CURLE_WRITE_ERROR;
        m_strErrorText = "Cannot write the local file";
    }
    if (!ok && local.bOpened)
        fsys::RemoveFile(local.strName); // no partial download stays behind
    if (local.bFailed && m_nError == 0)
    {
        m_nError = CURLE_WRITE_ERROR;
        m_strErrorText = "Cannot open the local file";
    }
    return ok;
}

bool InternetFtpConnection::PutFile(const std::string& localPath, const std::string& remotePath, bool ascii)
{
    if (!m_pCurl || !SafeText(remotePath))
    {
        m_nError = m_pCurl ? CURLE_URL_MALFORMAT : CURLE_COULDNT_CONNECT;
        m_strErrorText = "Not connected, or the path holds a line break";
        return false;
    }
    LocalFile local;
    if (!local.file.Open(localPath, fsys::modeRead | fsys::shareDenyWrite))
    {
        m_nError = CURLE_READ_ERROR;
        m_strErrorText = "Unable to open file on local machine";
        return false;
    }
    CURL* curl = Handle(m_pCurl);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &LocalFile::OnRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &local);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(local.file.GetLength()));
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
    bool ok = Perform(remotePath);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    return ok;
}

bool InternetFtpConnection::Quote(const std::string& first, const std::string& second)
{
    if (!m_pCurl || !SafeText(first) || !SafeText(second))
    {
        m_nError = m_pCurl ? CURLE_URL_MALFORMAT : CURLE_COULDNT_CONNECT;
        m_strErrorText = "Not connected, or the path holds a line break";
        return false;
    }
    curl_slist* commands = curl_slist_append(nullptr, first.c_str());
    if (!second.empty())
        commands = curl_slist_append(commands, second.c_str());
    CURL* curl = Handle(m_pCurl);
    curl_easy_setopt(curl, CURLOPT_QUOTE, commands);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    bool ok = Perform("");
    curl_slist_free_all(commands);
    return ok;
}

bool InternetFtpConnection::CreateDirectory(const std::string& remotePath)
{
    return Quote("MKD " + remotePath, "");
}

bool InternetFtpConnection::Rename(const std::string& from, const std::string& to)
{
    return Quote("RNFR " + from, "RNTO " + to);
}
} // namespace net
