// The error e-mail notifier against a real SMTP server (aiosmtpd), and the
// reports of failed copies.
#include "files/error_mail_notifier.h"
#include "files/ftp_file2.h"
#include "files/ftp_session_pool.h"
#include "support/py_ftp_server.h"
#include "support/py_smtp_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using testsupport::PyFtpServer;
using testsupport::PySmtpServer;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
// Used as the SMTP password and as text hidden inside |user|…| segments. Every test checks that it
// never appears in a sent message, where it shows as ****.
constexpr const char* kSecret = "S3cretPw";

// The mailer is global state set up by InitMailer, so each test that sends must call InitMailer or
// Enable first.
class ErrorMailTest : public ::testing::Test
{
protected:
    void SetUp() override { CFTPFile2::SetFtpPauseMs(0); }
    // Shutting the mailer down after every test is what lets the first test find it not set up.
    // The FTP sessions pooled by CopyFile are released here too.
    void TearDown() override
    {
        ShutdownMailer();
        ReleaseAllSessions();
    }
    // Enables the mailer on the server without a log-in.
    void Enable(const PySmtpServer& server)
    {
        ASSERT_TRUE(server.Running());
        // Empty user and password mean no log-in. The last two addresses are the default sender
        // and the address that reports of failed copies go to, as the envelopes in the last test
        // show.
        InitMailer(server.Address(), "", "", "playout@example.org", "mcr@example.org");
        ASSERT_TRUE(IsMailerEnabled());
    }
    TempDir m_dir;
};

// A TCP port that completes connections but never says a word.
class SilentServer
{
public:
    // Binds to port 0 on loopback so the system picks a free port, which getsockname then reads
    // back. The socket listens but never accepts, so connections complete and then nothing
    // arrives. If any step fails, the port stays 0, and the test asserts against that.
    SilentServer()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(m_fd, 8) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_nPort = ntohs(a.sin_port);
    }
    ~SilentServer() { close(m_fd); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_nPort); }
    int Port() const { return m_nPort; }

private:
    int m_fd = -1;
    int m_nPort = 0;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(ErrorMailTest, NothingIsSentBeforeTheMailerIsSetUp)
{
    PySmtpServer server;
    ASSERT_TRUE(server.Running());
    std::string error;
    // Before InitMailer, the send fails at once with a reason and no server is tried.
    EXPECT_FALSE(SendEmail("a@example.org", "s", "b", false, nullptr, nullptr, &error));
    EXPECT_TRUE(Contains(error, "not set up")) << error;

    // An empty server address leaves the mailer off even when both addresses are given.
    InitMailer("", "", "", "from@example.org", "to@example.org"); // no server named: stays off
    EXPECT_FALSE(IsMailerEnabled());
    EXPECT_FALSE(SendEmail("a@example.org", "s", "b", false, nullptr, nullptr, &error));
    EXPECT_TRUE(server.Messages().empty());
}

TEST_F(ErrorMailTest, MessageCarriesSubjectBodyAndAttachmentsWithoutPasswords)
{
    PySmtpServer server;
    Enable(server);
    WriteFile(m_dir / "small.txt", "hello attachment");
    const std::string oddName = m_dir / "odd\"na\r\nme.txt";
    WriteFile(oddName, "x");
    const std::string big = m_dir / "big.mpg";
    WriteFile(big, "");
    // Makes the file one byte over kMaxAttachmentBytes with truncate rather than by writing data.
    ASSERT_EQ(truncate(big.c_str(), kMaxAttachmentBytes + 1), 0);
    // The first path carries a |user|password| segment, yet small.txt is attached under its plain
    // name. The other entries are a name with a quote and a line break, a missing file, the
    // oversized file and the directory itself.
    const std::vector<std::string> attachments = {m_dir / ("|user|" + std::string(kSecret) + "|small.txt"),
                                                  oddName, m_dir / "missing.mpg", big, m_dir.Path()};
    const std::string body = "copy of ftp://host/|user|" + std::string(kSecret) + "|/a.mpg failed\n";
    // CR, LF and quotes in the subject are dropped, so "Bcc:" stays inside the Subject line and
    // never starts a header of its own.
    const std::string subject =
        "Copy\r\nBcc: evil@example.org \"failed\" |user|" + std::string(kSecret) + "|";
    // The stale value shows that a successful send clears the error text.
    std::string error = "stale";
    ASSERT_TRUE(SendEmail("mcr@example.org", subject, body.c_str(), false, &attachments, nullptr, &error))
        << error;
    EXPECT_EQ(error, "");

    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string& m = messages[0];
    EXPECT_FALSE(Contains(m, kSecret)) << m;
    EXPECT_TRUE(Contains(m, "Subject: CopyBcc: evil@example.org failed |user|****|")) << m;
    EXPECT_FALSE(Contains(m, "\nBcc:"));
    EXPECT_TRUE(Contains(m, "copy of ftp://host/|user|****|/a.mpg failed")) << m;
    EXPECT_TRUE(Contains(m, "filename=\"small.txt\"")) << m;
    EXPECT_TRUE(Contains(m, "aGVsbG8gYXR0YWNobWVudA==")) << m; // "hello attachment"
    EXPECT_TRUE(Contains(m, "filename=\"oddname.txt\"")) << m;
    // Files that were not attached are listed in the body with the reason, and the oversized one
    // gives both its size and the limit.
    EXPECT_TRUE(Contains(m, "missing.mpg left out: no such local file")) << m;
    EXPECT_TRUE(Contains(m, "big.mpg left out: 10485761 bytes, more than the limit of 10485760 bytes")) << m;
    // Envelope(n) is the nth message's sender and recipient, one per line, counting from 1.
    EXPECT_EQ(server.Envelope(1), "playout@example.org\nmcr@example.org\n");

    // A sender of the caller's own replaces the default one.
    const std::string from = "other@example.org";
    ASSERT_TRUE(SendEmail("mcr@example.org", "s", "b", false, nullptr, &from, &error)) << error;
    EXPECT_EQ(server.Envelope(2), "other@example.org\nmcr@example.org\n");
}

TEST_F(ErrorMailTest, LogInIsRefusedOrNeverSentInClear)
{
    PySmtpServer server("mailer", kSecret);
    ASSERT_TRUE(server.Running());
    std::string error;
    std::vector<std::string> shown;
    MailerOptions plain;
    // Allows log-in without TLS and collects into shown whatever the mailer would show the user.
    plain.bAllowPlainLogin = true;
    plain.showMessage = [&shown](const std::string& caption, const std::string& text)
    { shown.push_back(caption + ": " + text); };

    // Wrong password: refused by the server.
    InitMailer(server.Address(), "mailer", "wrong", "a@example.org", "b@example.org", plain);
    // With the fourth argument true and a refused log-in, the error text reaches showMessage once,
    // captioned with the component name.
    EXPECT_FALSE(SendEmail("b@example.org", "s", "b", true, nullptr, nullptr, &error));
    EXPECT_EQ(error, std::string(kMailComponentName) + " can't Login to SMTP server: " + server.Address() +
                         ". Error: 43");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::string(kMailComponentName) + " Error: " + error);
    EXPECT_EQ(server.AuthLog(), "mailer refused\n");

    // Right password, but the server offers no TLS and plain log-in is not allowed.
    InitMailer(server.Address(), "mailer", kSecret, "a@example.org", "b@example.org");
    EXPECT_FALSE(SendEmail("b@example.org", "s", "b", false, nullptr, nullptr, &error));
    EXPECT_TRUE(Contains(error, "can't Login to SMTP server")) << error;
    EXPECT_EQ(server.AuthLog(), "mailer refused\n"); // the password never went out

    // With plain log-in allowed, the same password is accepted and the message is delivered.
    InitMailer(server.Address(), "mailer", kSecret, "a@example.org", "b@example.org", plain);
    EXPECT_TRUE(SendEmail("b@example.org", "s", "b", false, nullptr, nullptr, &error)) << error;
    EXPECT_EQ(server.AuthLog(), "mailer refused\nmailer ok\n");
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST_F(ErrorMailTest, ServerThatNeverAnswersEndsWithinTheBound)
{
    SilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    MailerOptions options;
    // The whole attempt must end at about the timeout: no sooner than 1400 ms and well under 10 s.
    options.nTimeoutMs = 1500;
    InitMailer(silent.Address(), "", "", "a@example.org", "b@example.org", options);
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendEmail("b@example.org", "s", "b", false, nullptr, nullptr, &error));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(error, std::string(kMailComponentName) + " can't connect to SMTP server: " + silent.Address() +
                         ". Error: 1c");

    // Nobody listening at all.
    const int port = silent.Port();
    // Port 1, or port 2 when the silent server holds port 1, so the address never reaches the
    // silent server.
    InitMailer("127.0.0.1:" + std::to_string(port == 1 ? 2 : 1), "", "", "a@example.org", "b@example.org",
               options);
    EXPECT_FALSE(SendEmail("b@example.org", "s", "b", false, nullptr, nullptr, &error));
    EXPECT_TRUE(Contains(error, "can't connect to SMTP server")) << error;
}

TEST_F(ErrorMailTest, SendersOnSeveralThreadsAreSerialised)
{
    PySmtpServer server;
    Enable(server);
    std::vector<std::thread> threads;
    std::atomic<int> sent{0};
    // Four threads send at the same time. Every send must succeed and every message must reach the
    // server.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&sent, i]
            {
                std::string error;
                const std::string body = "message " + std::to_string(i);
                if (SendEmail("b@example.org", "s", body.c_str(), false, nullptr, nullptr, &error))
                    ++sent;
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sent.load(), 4);
    EXPECT_EQ(server.Messages().size(), 4u);
}

TEST_F(ErrorMailTest, FailedCopiesAreReportedOnlyWhileEnabled)
{
    PySmtpServer smtp;
    PyFtpServer ftp;
    ASSERT_TRUE(ftp.Running());
    // ftp.Url embeds the player's password. Reports show the URL with the password replaced by
    // ****, as in shownMissing.
    const std::string missing = ftp.Url("missing.mpg");
    const std::string shownMissing =
        "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/|player|****|/missing.mpg";

    CFTPFile2 file;
    std::string error;
    // Disabled: nothing goes out.
    EXPECT_FALSE(file.CopyFile(missing, m_dir / "down.mpg", true, &error));
    Enable(smtp);
    // Enabling the mailer does not send anything for the failure that came before it.
    EXPECT_TRUE(smtp.Messages().empty());

    // Download of an FTP file that is not there.
    EXPECT_FALSE(file.CopyFile(missing, m_dir / "down.mpg", true, &error));
    EXPECT_TRUE(Contains(error, "Failed to get file")) << error; // the copy's own reason stays
    // Local copy onto an existing destination.
    WriteFile(m_dir / "src.txt", "source");
    WriteFile(m_dir / "dst.txt", "already here");
    // This copy fails because dst.txt exists. Its report attaches the destination file, whose text
    // appears base64-encoded below.
    EXPECT_FALSE(file.CopyFile(m_dir / "src.txt", m_dir / "dst.txt", true, &error));
    // Upload of a local file that is empty (a size of 0 is never transferred).
    WriteFile(m_dir / "empty.txt", "");
    EXPECT_FALSE(file.CopyFile(m_dir / "empty.txt", ftp.Url("up.txt"), true, &error));

    // There is one report per failed copy after enabling, in the order of the copies, each sent
    // from the default sender to the default recipient.
    const auto messages = smtp.Messages();
    ASSERT_EQ(messages.size(), 3u);
    for (size_t i = 0; i < messages.size(); ++i)
    {
        EXPECT_TRUE(Contains(messages[i], "Subject: CFtpFile::CopyFile Error")) << messages[i];
        EXPECT_FALSE(Contains(messages[i], ftp.Password())) << messages[i];
        EXPECT_EQ(smtp.Envelope(int(i) + 1), "playout@example.org\nmcr@example.org\n");
    }
    // The report names the call, both paths with the FTP password masked, and whether each side
    // was FTP. The local destination was never created, so it is listed as left out.
    EXPECT_TRUE(Contains(messages[0], "Error during GetFTPFile(" + shownMissing + ", " + m_dir.Path() +
                                          "/down.mpg)\nbInputIsFTP: true\nbOutputIsFTP: false\n"))
        << messages[0];
    EXPECT_TRUE(Contains(messages[0], "down.mpg left out: no such local file")) << messages[0];

    EXPECT_TRUE(Contains(messages[1], "Error during ::CopyFile(")) << messages[1];
    EXPECT_TRUE(
        Contains(messages[1], "dst.txt, true)\ndwError: 17\nbInputIsFTP: false\nbOutputIsFTP: false\n"))
        << messages[1];
    EXPECT_TRUE(Contains(messages[1], "filename=\"dst.txt\"")) << messages[1];
    EXPECT_TRUE(Contains(messages[1], "YWxyZWFkeSBoZXJl")) << messages[1]; // "already here"

    // The upload report shows the FTP destination with its password masked.
    EXPECT_TRUE(Contains(messages[2], "Error during PutFTPFile(")) << messages[2];
    EXPECT_TRUE(Contains(messages[2], "/|player|****|/up.txt)\nbInputIsFTP: false\nbOutputIsFTP: true\n"))
        << messages[2];
}
