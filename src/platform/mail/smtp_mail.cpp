/*
 * Sends one plain-text message, with optional attachments, over SMTP through libcurl's easy
 * interface. SendMail initialises libcurl once and sets up the URL, TLS policy, envelope, headers
 * and a MIME body on one handle. It then performs the transfer and, on failure, reports the failed
 * step through StepOf, along with libcurl's code and text.
 */
#include "platform/mail/smtp_mail.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace mail
{
namespace
{
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header values and addresses keep no line breaks, so nothing a caller passes
// can add header lines or SMTP commands.
std::string OneLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0')
            out.push_back(c);
    return out;
}

std::string Address(const std::string& text)
{
    std::string out;
    // Angle brackets are removed before wrapping, so "<a@b>" and "a@b" both give "<a@b>".
    for (char c : OneLine(text))
        if (c != '<' && c != '>')
            out.push_back(c);
    return "<" + out + ">";
}

std::string Url(const SmtpServer& server)
{
    const std::string host = OneLine(server.host);
    const bool hasPort = host.find(':') != std::string::npos;
    return "smtp://" + host + (hasPort ? "" : ":" + OneLine(server.port));
}

struct CurlDeleter
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
// One deleter type serves all three libcurl handle kinds, with the right call picked by overload.
template <typename T> using CurlPtr = std::unique_ptr<T, CurlDeleter>;

curl_slist* Append(curl_slist* list, const std::string& line)
{
    curl_slist* next = curl_slist_append(list, line.c_str());
    // On failure the whole list is freed and null is returned. Callers therefore pass ownership in
    // with release() and take it back with reset().
    if (!next)
        curl_slist_free_all(list);
    return next;
}

SmtpStep StepOf(CURLcode code, long lastReply)
{
    switch (code)
    {
    case CURLE_OK:
        return SmtpStep::kNone;
    case CURLE_LOGIN_DENIED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_AUTH_ERROR:
        return SmtpStep::kLogin;
    default:
        // Without any reply the server never greeted us.
        return lastReply == 0 ? SmtpStep::kConnect : SmtpStep::kPost;
    }
}
} // namespace

bool SmtpAvailable()
{
    GlobalInit();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    for (const char* const* p = info ? info->protocols : nullptr; p && *p; ++p)
        if (std::strcmp(*p, "smtp") == 0)
            return true;
    return false;
}

SmtpResult SendMail(const SmtpServer& server, const Message& message)
{
    GlobalInit();
    SmtpResult result;
    // Fills the failure fields of result and returns a copy, so each failing exit is a single
    // statement.
    auto fail = [&result](SmtpStep step, CURLcode code)
    {
        result.eFailedStep = step;
        result.nCode = code;
        result.strDetail = curl_easy_strerror(code);
        return result;
    };

    CurlPtr<CURL> curl(curl_easy_init());
    if (!curl)
        return fail(SmtpStep::kConnect, CURLE_FAILED_INIT);
    CURL* c = curl.get();
    const std::string url = Url(server);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // NOSIGNAL stops libcurl from using signals for its timeouts, which matters when it is called
    // off the main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, server.timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, server.timeoutMs);
    // With credentials and no permission for a plain login, TLS is required, so the password never
    // goes out unencrypted. Otherwise TLS is used when the server offers it.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     server.user.empty() || server.allowPlainLogin ? long(CURLUSESSL_TRY)
                                                                   : long(CURLUSESSL_ALL));
    if (!server.user.empty())
    {
        curl_easy_setopt(c, CURLOPT_USERNAME, server.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str());
    }
    const std::string from = Address(message.from);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    CurlPtr<curl_slist> recipients(Append(nullptr, Address(message.to)));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    CurlPtr<curl_slist> headers(Append(nullptr, "Subject: " + OneLine(message.subject)));
    if (headers)
        headers.reset(Append(headers.release(), "From: " + from));
    if (headers)
        headers.reset(Append(headers.release(), "To: " + Address(message.to)));
    // A failed append leaves its list null, so this one check covers all four appends.
    if (!recipients || !headers)
        return fail(SmtpStep::kPost, CURLE_OUT_OF_MEMORY);
    // For an SMTP MIME upload, libcurl takes the message headers from CURLOPT_HTTPHEADER.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    CurlPtr<curl_mime> mime(curl_mime_init(c));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, message.body.data(), message.body.size());
    curl_mime_type(text, "text/plain; charset=utf-8");
    for (const Attachment& a : message.attachments)
    {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_data(part, a.bytes.data(), a.bytes.size());
        curl_mime_filename(part, a.name.c_str());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    const CURLcode code = curl_easy_perform(c);
    long lastReply = 0;
    // This is the server's last reply code, and it stays 0 when the server never answered.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &lastReply);
    if (code != CURLE_OK)
        return fail(StepOf(code, lastReply), code);
    return result;
}
} // namespace mail
