/*
 * Sends failure reports over SMTP using one set of process-wide settings that InitMailer fills and
 * ShutdownMailer clears, all guarded by one mutex. SendEmail first checks an atomic enabled flag
 * without the lock, then waits a bounded time for the mutex. It builds the message with passwords
 * masked and attachments either loaded or noted in the body, and sends while still holding the
 * lock, so sends run one at a time. The failed SMTP step becomes the error text, and the optional
 * message box is shown only after the lock is released.
 */
#include "files/error_mail_notifier.h"

#include "common/password_mask.h"
#include "files/ftp_name.h"
#include "platform/fs/file.h"
#include "platform/fs/file_ops.h"
#include "platform/mail/smtp_mail.h"
#include "platform/sys/str_format.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{
// The mailer's process-wide state; every field is guarded by g_mailLock.
struct MailerState
{
    mail::SmtpServer server;
    std::string strSender;
    std::string strRecipient;
    MailerOptions options;
};

// This mutex is held for a whole send, which is why the lock wait below has to cover one send.
std::mutex g_mailLock;
MailerState g_mailer;
// How long a send may wait for the lock: one whole send of another thread.
std::atomic<long> g_nLockWaitMs{MailerOptions{}.nTimeoutMs + 1000};
// Read without the lock, so a copy on a disabled mailer never waits for a send.
std::atomic<bool> g_bEnabled{false};

// Holds the mailer lock, waiting at most as long as one send may take. The
// wait polls, since timed locks are not seen by the thread sanitizer.
class MailLock
{
public:
    explicit MailLock(long waitMs) : m_lock(g_mailLock, std::try_to_lock)
    {
        // With the default 10000 ms timeout the bound is 11000 ms. When try_to_lock already
        // succeeded, the loop is skipped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (!m_lock.owns_lock() && std::chrono::steady_clock::now() < deadline)
        {
            // Each miss sleeps 5 ms before trying again, so the actual wait can overrun the
            // deadline by up to one pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            m_lock.try_lock();
        }
    }
    explicit operator bool() const { return m_lock.owns_lock(); }
    // After Unlock the unique_lock no longer owns the mutex, so its destructor does not unlock it
    // a second time.
    void Unlock() { m_lock.unlock(); }

private:
    std::unique_lock<std::mutex> m_lock;
};

std::string WithoutBreaksAndQuotes(const std::string& text)
{
    std::string out;
    // Drops CR, LF, double quotes and NUL, so "a\"b\r\n" becomes "ab" and a subject or attachment
    // name stays on one line.
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '"' && c != '\0')
            out.push_back(c);
    return out;
}

// Reads one attachment, or says in *note why it is left out.
bool LoadAttachment(const std::string& name, mail::Attachment* attachment, std::string* note)
{
    std::string path = name, id, password;
    const std::string shown = MaskName(name);
    fsys::FileStatus status;
    // ParsePath takes the credentials out of path. FTP paths, missing files and anything that is
    // not a regular file are all reported as no such local file.
    if (!ParsePath(path, id, password, nullptr) || IsFTP(path) || !fsys::GetFileStatus(path, &status) ||
        !status.bRegular)
    {
        *note = StrFormat("Attachment %s left out: no such local file.\n", shown.c_str());
        return false;
    }
    if (status.nSize > kMaxAttachmentBytes)
    {
        *note = StrFormat("Attachment %s left out: %" PRId64 " bytes, more than the limit of %" PRId64
                          " bytes.\n",
                          shown.c_str(), status.nSize, kMaxAttachmentBytes);
        return false;
    }
    fsys::File file;
    // The buffer is sized from the status. An empty file skips Read and counts as 0 bytes.
    std::string bytes(static_cast<size_t>(status.nSize), '\0');
    int64_t got = -1;
    if (file.Open(path, fsys::modeRead | fsys::shareDenyNone))
        got = bytes.empty() ? 0 : file.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    if (got < 0)
    {
        *note = StrFormat("Attachment %s left out: it cannot be read.\n", shown.c_str());
        return false;
    }
    // Keeps only the bytes actually read, in case the file shrank after its status was taken.
    bytes.resize(static_cast<size_t>(got));
    const size_t slash = path.find_last_of("\\/");
    // The name comes from the credential-free path after its last slash or backslash, then is
    // masked and stripped; for example, C:\clips\a.mxf gives a.mxf.
    attachment->name =
        WithoutBreaksAndQuotes(MaskName(slash == std::string::npos ? path : path.substr(slash + 1)));
    attachment->bytes = std::move(bytes);
    return true;
}
} // namespace

void InitMailer(const std::string& server, const std::string& user, const std::string& password,
                const std::string& sender, const std::string& recipient, MailerOptions options)
{
    std::lock_guard<std::mutex> lock(g_mailLock);
    g_mailer.server.host = server;
    g_mailer.server.user = user;
    g_mailer.server.password = password;
    // The option fields are copied out here, before options is moved into the state below.
    g_mailer.server.allowPlainLogin = options.bAllowPlainLogin;
    g_mailer.server.timeoutMs = options.nTimeoutMs;
    g_mailer.strSender = sender;
    g_mailer.strRecipient = recipient;
    // Keeps the lock wait one second above the send bound, so a waiting sender outlasts one whole
    // send by another thread.
    g_nLockWaitMs = options.nTimeoutMs + 1000;
    g_mailer.options = std::move(options);
    // The stored texts stay even when this is false; SendEmail then refuses at its first check.
    g_bEnabled = !server.empty() && mail::SmtpAvailable();
}

void ShutdownMailer()
{
    std::lock_guard<std::mutex> lock(g_mailLock);
    // The default state also drops the showMessage callback and the password.
    g_mailer = MailerState{};
    g_bEnabled = false;
}

bool IsMailerEnabled()
{
    return g_bEnabled;
}

bool SendEmail(const std::string& to, const std::string& subject, const char* body, bool showMessage,
               const std::vector<std::string>* attachments, const std::string* from, std::string* error)
{
    std::string localError;
    // Cleared so that an empty text after the switch means the send went through.
    std::string& message = error ? *error : localError;
    message.clear();

    if (!g_bEnabled)
    {
        message = StrFormat("E-mail cannot be sent: %s is not set up.", kMailComponentName);
        return false;
    }
    // Another send holds the lock for at most its own bound.
    MailLock lock(g_nLockWaitMs.load());
    if (!lock)
    {
        message = StrFormat("%s is busy with another message; this one is not sent.", kMailComponentName);
        return false;
    }

    mail::Message mail;
    // A null from uses the stored sender, and an empty to uses the stored recipient; both are read
    // under the lock.
    mail.from = from ? *from : g_mailer.strSender;
    mail.to = to.empty() ? g_mailer.strRecipient : to;
    // Masking runs before stripping, and the body keeps its line breaks.
    mail.subject = WithoutBreaksAndQuotes(MaskPasswords(subject));
    mail.body = MaskPasswords(body ? body : "");
    // A null list iterates an empty vector. Each attachment that fails adds its note to the
    // already masked body, and the mail is still sent.
    for (const std::string& name : attachments ? *attachments : std::vector<std::string>{})
    {
        mail::Attachment attachment;
        std::string note;
        if (LoadAttachment(name, &attachment, &note))
            mail.attachments.push_back(std::move(attachment));
        else
            mail.body += note;
    }

    const mail::SmtpResult result = mail::SendMail(g_mailer.server, mail);
    const char* server = g_mailer.server.host.c_str();
    // kNone leaves message empty. The other steps name the server where it helps and show the SMTP
    // result code in hex.
    switch (result.eFailedStep)
    {
    case mail::SmtpStep::kNone:
        break;
    case mail::SmtpStep::kConnect:
        message = StrFormat("%s can't connect to SMTP server: %s. Error: %x", kMailComponentName, server,
                            static_cast<unsigned>(result.nCode));
        break;
    case mail::SmtpStep::kLogin:
        message = StrFormat("%s can't Login to SMTP server: %s. Error: %x", kMailComponentName, server,
                            static_cast<unsigned>(result.nCode));
        break;
    case mail::SmtpStep::kPost:
        message = StrFormat("%s can't Post email message. Error: %x", kMailComponentName,
                            static_cast<unsigned>(result.nCode));
        break;
    }
    // The operator's message box must not hold up other senders.
    const auto show = g_mailer.options.showMessage;
    lock.Unlock();
    // The box appears only for a failure, and only when the caller asked for it and a callback was
    // given.
    if (!message.empty() && showMessage && show)
        show(std::string(kMailComponentName) + " Error", message);
    return result.Sent();
}
