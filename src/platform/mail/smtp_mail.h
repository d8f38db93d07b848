// Sends one e-mail through an SMTP server with libcurl. The connection uses
// STARTTLS whenever the server offers it; with a user set, the log-in goes
// only over TLS unless allowPlainLogin says a plain log-in is acceptable.
// The whole send (connect, greeting, log-in, transfer) is bounded by
// timeoutMs; nothing is retried.
#pragma once

#include <string>
#include <vector>

namespace mail
{
struct SmtpServer
{
    std::string host;        // "host" or "host:port"
    std::string port = "25"; // used when host names no port
    std::string user;        // empty: no log-in
    std::string password;
    bool allowPlainLogin = false;
    long timeoutMs = 10000;
};

struct Attachment
{
    std::string name; // the file name shown to the reader
    std::string bytes;
};

struct Message
{
    std::string from;
    std::string to;
    std::string subject;
    std::string body;
    std::vector<Attachment> attachments;
};

// The step a send failed in.
enum class SmtpStep
{
    kNone,    // sent
    kConnect, // no connection or no greeting from the server
    kLogin,   // log-in refused, or refused without TLS
    kPost,    // the server refused the message or the transfer broke off
};

struct SmtpResult
{
    SmtpStep eFailedStep = SmtpStep::kNone;
    int nCode = 0;         // the transfer library's error code (0 when sent)
    std::string strDetail; // its description
    bool Sent() const { return eFailedStep == SmtpStep::kNone; }
};

// Whether this build of the transfer library speaks SMTP.
bool SmtpAvailable();

SmtpResult SendMail(const SmtpServer& server, const Message& message);
} // namespace mail
