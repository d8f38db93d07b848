// Reports failed file copies by e-mail. Disabled until InitMailer succeeds;
// InitMailer is the only way to enable it. SendEmail is safe to call from any
// thread: sends are serialised, and each is bounded in time, so a mail server
// that does not answer ends in a failure and never holds a copy for long.
//
// Nothing secret leaves in a mail: passwords of "|ID|PASSWORD|" groups are
// masked in the subject and the body, and attachments are sent under their
// file names (credentials stripped, masked, CR, LF and quotes removed).
// Attachments that are missing, not plain files or larger than
// kMaxAttachmentBytes are left out, and the body says so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How the mailer is named in its messages.
inline constexpr const char* kMailComponentName = "Cardovelline SMTP mail";
// The largest file attached to a report (clips may be gigabytes).
inline constexpr int64_t kMaxAttachmentBytes = 10 * 1024 * 1024;

struct MailerOptions
{
    // A log-in without TLS (when the server offers no STARTTLS) is refused
    // unless this is set.
    bool bAllowPlainLogin = false;
    // Bound of one whole send: connect, log-in and transfer.
    long nTimeoutMs = 10000;
    // Where SendEmail's showMessage puts its text (caption, text); none:
    // the text is only returned.
    std::function<void(const std::string&, const std::string&)> showMessage;
};

// Sets the mail server ("host" or "host:port", port 25 otherwise), the
// log-in, the default sender and the recipient of reports. The mailer is
// enabled when SMTP is at hand and a server is named; the texts are stored
// either way.
void InitMailer(const std::string& server, const std::string& user, const std::string& password,
                const std::string& sender, const std::string& recipient, MailerOptions options = {});
// Disables the mailer again and forgets its settings.
void ShutdownMailer();
bool IsMailerEnabled();

// Sends one message; true when it was posted. Messages go to *error when
// given. to: the recipient, or "" for the one InitMailer stored; from: the
// sender, or null for the default sender.
bool SendEmail(const std::string& to, const std::string& subject, const char* body, bool showMessage,
               const std::vector<std::string>* attachments, const std::string* from, std::string* error);
