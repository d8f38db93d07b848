#include "files/ftp_file2.h"
#include "files/ftp_name.h"

#include <gtest/gtest.h>

TEST(FtpName, NameSyntaxAsATable)
{
    struct Case
    {
        const char* in;
        bool ok;
        const char* path; // the name afterwards ("" = unchanged when !ok)
        const char* id;
        const char* password;
        bool ftp;       // IsFTP of the result
        const char* server;
        int port;
        const char* object;
    };
    const Case cases[] = {
        // FTP names: credentials between two slashes, before and after the path
        {"ftp://host/|user|pw|/dir/a.mpg", true, "ftp://host/dir/a.mpg", "user", "pw", true, "host", 21, "/dir/a.mpg"},
        {"ftp://host/dir/|user|pw|/a.mpg", true, "ftp://host/dir/a.mpg", "user", "pw", true, "host", 21, "/dir/a.mpg"},
        {"|user|pw|ftp://host/a.mpg", true, "ftp://host/a.mpg", "user", "pw", true, "host", 21, "/a.mpg"},
        {"ftp://host/a.mpg|user|pw|", true, "ftp://host/a.mpg", "user", "pw", true, "host", 21, "/a.mpg"},
        // backslash form, with a port
        {"ftp:\\\\host:2121\\dir\\|ID|PASSWORD|\\a.mpg", true, "ftp://host:2121/dir/a.mpg", "ID", "PASSWORD", true,
         "host", 2121, "/dir/a.mpg"},
        {"ftp:\\\\10.0.0.5\\clips\\a.mpg", true, "ftp://10.0.0.5/clips/a.mpg", "", "", true, "10.0.0.5", 21,
         "/clips/a.mpg"},
        {"ftp://host", true, "ftp://host", "", "", true, "host", 21, "/"},
        // a slash on one side only is kept
        {"ftp://host/dir|u|p|/a.mpg", true, "ftp://host/dir/a.mpg", "u", "p", true, "host", 21, "/dir/a.mpg"},
        {"ftp://host/dir/|u|p|a.mpg", true, "ftp://host/dir/a.mpg", "u", "p", true, "host", 21, "/dir/a.mpg"},
        // empty id and password
        {"ftp://host/||pw|/a", true, "ftp://host/a", "", "pw", true, "host", 21, "/a"},
        // capitals: a URL for its separators, but no FTP name
        {"FTP://host/a.mpg", true, "FTP://host/a.mpg", "", "", false, "", 0, ""},
        // local names: drive, UNC, POSIX, with credentials stripped
        {"X:\\clips\\a.mpg|user|pw|", true, "X:\\clips\\a.mpg", "user", "pw", false, "", 0, ""},
        {"X:/clips/a.mpg", true, "X:\\clips\\a.mpg", "", "", false, "", 0, ""},
        {"\\\\server\\share\\|u|p|\\a.mpg", true, "\\\\server\\share\\a.mpg", "u", "p", false, "", 0, ""},
        {"/srv/clips/a.mpg", true, "\\srv\\clips\\a.mpg", "", "", false, "", 0, ""},
        {"http://www.x/a", true, "http://www.x/a", "", "", false, "", 0, ""},
        // malformed groups
        {"ftp://host/a.mpg|user|pw", false, "ftp://host/a.mpg|user|pw", "", "", false, "", 0, ""},
        {"X:\\a.mpg|user", false, "X:\\a.mpg|user", "", "", false, "", 0, ""},
        // ports that are no port
        {"ftp://host:0/a", true, "ftp://host:0/a", "", "", true, nullptr, 0, ""},
        {"ftp://host:99999/a", true, "ftp://host:99999/a", "", "", true, nullptr, 0, ""},
        {"ftp://host:x/a", true, "ftp://host:x/a", "", "", true, nullptr, 0, ""},
        {"ftp:///a", true, "ftp:///a", "", "", true, nullptr, 0, ""},
        {"ftp://host/a\r\nDELE b", true, "ftp://host/a\r\nDELE b", "", "", true, nullptr, 0, ""},
    };
    for (const Case& c : cases)
    {
        std::string name = c.in;
        std::string id = "old", password = "old", error;
        bool ok = ParsePath(name, id, password, &error);
        ASSERT_EQ(ok, c.ok) << c.in;
        if (!ok)
        {
            EXPECT_EQ(name, c.in);
            EXPECT_NE(error.find("Improperly formatted path: "), std::string::npos) << error;
            EXPECT_NE(error.find("Should be PATH|ID|PASSWORD|."), std::string::npos) << error;
            EXPECT_EQ(error.find("pw"), std::string::npos) << "password shown: " << error;
            continue;
        }
        // Names without '|' go through the URL rule alone.
        if (std::string(c.in).find('|') == std::string::npos)
            IsURL(name);
        EXPECT_EQ(name, c.path) << c.in;
        if (std::string(c.in).find('|') != std::string::npos)
        {
            EXPECT_EQ(id, c.id) << c.in;
            EXPECT_EQ(password, c.password) << c.in;
        }
        EXPECT_EQ(IsFTP(name), c.ftp) << c.in;
        if (!c.ftp)
            continue;
        FtpUrl url;
        bool parsed = ParseFtpUrlParts(name, &url);
        EXPECT_EQ(parsed, c.server != nullptr) << c.in;
        if (parsed && c.server)
        {
            EXPECT_EQ(url.strServer, c.server) << c.in;
            EXPECT_EQ(url.nPort, c.port) << c.in;
            EXPECT_EQ(url.strObject, c.object) << c.in;
        }
    }
}

TEST(FtpName, ObjectKeepsEarlierCredentialsAndMasksPasswords)
{
    CFTPFile2 f;
    std::string a = "ftp://host/|alice|s3cret|/a.mpg";
    ASSERT_TRUE(f.ParseFtpUrl(a, false));
    std::string b = "ftp://host/b.mpg";
    ASSERT_TRUE(f.ParseFtpUrl(b, true));
    EXPECT_EQ(f.GetUserId(), "alice");
    EXPECT_EQ(f.GetObjectPath(), "/b.mpg");
    std::string other = "ftp://other/c.mpg";
    EXPECT_FALSE(f.ParseFtpUrl(other, true)); // not the same server
    std::string bad = "ftp://host/a|bob|s3cret";
    EXPECT_FALSE(f.ParseFtpUrl(bad, false));
    EXPECT_EQ(f.GetErrorText().find("s3cret"), std::string::npos) << f.GetErrorText();
    std::string invalid = "ftp://:21/x|bob|s3cret|";
    EXPECT_FALSE(f.ParseFtpUrl(invalid, false));
    EXPECT_EQ(f.GetErrorText(), "Invalid URL ftp://:21/x.");
    EXPECT_EQ(MaskName("ftp://h/|u|pw|/a"), "ftp://h/|u|****|/a");
    EXPECT_EQ(MaskName("ftp://h/a|u|pw"), "ftp://h/a|u|****");
}

// A name passed on to another server keeps its path and separators and
// loses every credential it carries.
TEST(FtpName, WithoutCredentialsAsATable)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // |ID|PASSWORD| groups: in the middle (between two separators, one stays), at the end, at the start
        {"ftp://host:2121/|editor|PW|/clips/", "ftp://host:2121/clips/"},
        {"ftp:\\\\host\\clips\\|editor|PW|\\", "ftp:\\\\host\\clips\\"},
        {"ftp://host/clips/|editor|PW|", "ftp://host/clips/"},
        {"ftp://host/clips|editor|PW|/a/", "ftp://host/clips/a/"},
        {"|editor|PW|\\\\server\\share\\", "\\\\server\\share\\"},
        {"ftp://host/|a|PW|/x/|b|PW|/", "ftp://host/x/"},
        {"ftp://host/||PW|/x/", "ftp://host/x/"},
        // a group lacking its third '|' takes the rest; a lone '|' holds no password
        {"ftp://host/clips/|editor|PW/x/", "ftp://host/clips/"},
        {"\\\\server\\a|b\\", "\\\\server\\a|b\\"},
        // URL user info, with and without a password, in both separator forms
        {"ftp://editor:PW@host:2121/clips/", "ftp://host:2121/clips/"},
        {"ftp:\\\\editor:PW@host\\clips\\", "ftp:\\\\host\\clips\\"},
        {"ftp://editor@host/clips/", "ftp://host/clips/"},
        {"ftp://editor:P@W@host/clips/", "ftp://host/clips/"},
        {"ftp://editor:P/W@host/clips/", "ftp://host/clips/"},
        {"\\\\editor:PW@server\\share\\", "\\\\server\\share\\"},
        // both forms at once
        {"ftp://editor:PW@host/|editor|PW|/clips/", "ftp://host/clips/"},
        // none: FTP with a port, a plain local path, a drive, a UNC path, an '@' in the path
        {"ftp://host:2121/clips/", "ftp://host:2121/clips/"},
        {"/srv/clips/", "/srv/clips/"},
        {"D:\\clips\\", "D:\\clips\\"},
        {"\\\\server\\share\\clips\\", "\\\\server\\share\\clips\\"},
        {"ftp://host/a@b/clips/", "ftp://host/a@b/clips/"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        const std::string out = WithoutCredentials(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(out.find("PW"), std::string::npos) << c.in;
    }
}

TEST(FtpName, SplitPathAndStagingNames)
{
    std::string folder, name;
    CFTPFile2::SplitPath("X:\\dir/sub\\a.mpg", &folder, &name);
    EXPECT_EQ(folder, "X:\\dir/sub\\");
    EXPECT_EQ(name, "a.mpg");
    CFTPFile2::SplitPath("a.mpg", &folder, &name);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "a.mpg");

    std::string first = CFTPFile2::MakeStagingName();
    ASSERT_FALSE(first.empty());
    size_t at = first.rfind("QVDBTemp");
    ASSERT_NE(at, std::string::npos);
    int n = std::stoi(first.substr(at + 8));
    // The numbers run to 9,999 and start again at 0.
    std::string last;
    for (int i = n; i < 9999; ++i)
        last = CFTPFile2::MakeStagingName();
    EXPECT_NE(last.find("QVDBTemp9999.tmp"), std::string::npos) << last;
    EXPECT_NE(CFTPFile2::MakeStagingName().find("QVDBTemp0.tmp"), std::string::npos);
}
