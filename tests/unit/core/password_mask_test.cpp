#include "common/password_mask.h"

#include <gtest/gtest.h>

// Both forms of a password, "|ID|PASSWORD|" and URL user info, alone, inside a
// longer line, repeated, nested (a backup folder with the request's whole
// name appended) and mixed; a ';' inside a password (a name from the settings
// file) and between a command line's parameters; and text that only looks
// like them, unchanged.
TEST(PasswordMask, MasksEveryCredentialGroup)
{
    struct Case
    {
        const char* what;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // credential groups
        {"group alone", "|bob|s3cret|", "|bob|****|"},
        {"group in a Queue line", "C 1 2 3 Queue Filename=ftp:\\\\h\\d\\|bob|s3cret|\\a.mpg;",
         "C 1 2 3 Queue Filename=ftp:\\\\h\\d\\|bob|****|\\a.mpg;"},
        {"groups repeated", "a|u1|p1|b c|u2|p2|d", "a|u1|****|b c|u2|****|d"},
        {"empty password", "x|id||y", "x|id||y"},
        // a malformed group (no third "|") hides the rest of its field only
        {"malformed group", "x|only|two", "x|only|****"},
        {"malformed group in a field", "Filename=ftp:\\\\h\\|id|pw\\a.mpg;Level=Copy;",
         "Filename=ftp:\\\\h\\|id|****;Level=Copy;"},
        {"one pipe", "one|pipe", "one|pipe"},
        // a ';' is a separator in a command line only: in a name from the
        // settings file or a path it is text, also inside a password
        {"settings value, ';' in the password", "ftp:\\\\host\\backup\\|editor|SE;CRET|\\",
         "ftp:\\\\host\\backup\\|editor|****|\\"},
        {"backup source in a log line, ';' in the folder's password",
         "Copy worker: FTP failure for ftp://127.0.0.1:21/|player|SE;CRET|/backup//editor:pw@h/f.mpg: 550",
         "Copy worker: FTP failure for ftp://127.0.0.1:21/|player|****|/backup//editor:****@h/f.mpg: 550"},
        {"command line, a group then further parameters",
         "C 1 2 3 Queue Filename=ftp:\\\\h\\|bob|s3cret|\\a.mpg;Level=Play;Expires=12/31/2037 23:59:59;",
         "C 1 2 3 Queue Filename=ftp:\\\\h\\|bob|****|\\a.mpg;Level=Play;Expires=12/31/2037 23:59:59;"},
        // where the two readings pair the '|' differently, what either takes
        // for a password is masked
        {"';' in the ID: the name behind is masked too", "ftp:\\\\h\\|ed;itor|SECRET|\\a.mpg",
         "ftp:\\\\h\\|ed;itor|****|****"},
        {"';' in the backup folder's password, a group in the request's name",
         "ftp:\\\\host\\backup\\|editor|SE;CRET|\\\\h\\d\\|bob|s3cret|\\a.mpg",
         "ftp:\\\\host\\backup\\|editor|****|\\\\h\\d\\|****|****|\\a.mpg"},
        {"malformed then sound field", "a|u|bad;b|u2|good|c", "a|u|****|u2|****|****"},
        {"lines read one by one, ';' in a password", "ftp:\\\\h\\|u|SE;CRET|\\a\nb|v|q|",
         "ftp:\\\\h\\|u|****|\\a\nb|v|****|"},
        // URL user info
        {"URL alone", "ftp://editor:SECRET@host/clips/f.mpg", "ftp://editor:****@host/clips/f.mpg"},
        {"URL with backslashes, password holding a separator", "ftp:\\\\bob:s3c/ret@host\\a.mpg",
         "ftp:\\\\bob:****@host\\a.mpg"},
        {"URL in a log line",
         "Copy worker: FTP failure for ftp://editor:SECRET@host/clips/f.mpg: 550 No such file",
         "Copy worker: FTP failure for ftp://editor:****@host/clips/f.mpg: 550 No such file"},
        {"URLs repeated", "get ftp://u:p@h/a then http://v:q@i/b",
         "get ftp://u:****@h/a then http://v:****@i/b"},
        {"URL with a port", "ftp://u:pw@h:2121/a", "ftp://u:****@h:2121/a"},
        {"password holding '@'", "ftp://u:p@ss@h/a", "ftp://u:****@h/a"},
        {"password holding ';'", "ftp://editor:SE;CRET@host/clips/f.mpg",
         "ftp://editor:****@host/clips/f.mpg"},
        {"password holding ';' and a separator", "ftp://bob:s3c/re;t@host/a.mpg",
         "ftp://bob:****@host/a.mpg"},
        {"password holding '@' and ';'", "ftp://ed:p@ss;wd@host/a.mpg", "ftp://ed:****@host/a.mpg"},
        {"command line, user info then a parameter holding '@'",
         "Filename=ftp://u:pw@h/a.mpg;Note=x@y;Level=Copy;",
         "Filename=ftp://u:****@h/a.mpg;Note=x@y;Level=Copy;"},
        // without a path the user info may reach as far as a later '@'
        {"command line, user info without a path, a later '@'",
         "Filename=ftp://u:pw@h;Note=x@y/z;Level=Copy;", "Filename=ftp://u:****@y/z;Level=Copy;"},
        {"user info without a scheme", "Filename=editor:SECRET@host/a.mpg",
         "Filename=editor:****@host/a.mpg"},
        {"already masked", "ftp://u:****@h/a", "ftp://u:****@h/a"},
        // nested: the backup folder with the request's name appended behind the drive or scheme
        {"name behind an FTP backup folder with a port",
         "failure for ftp://127.0.0.1:2121/backup//editor:SECRET@127.0.0.1:2121/clips/f.mpg: 550",
         "failure for ftp://127.0.0.1:2121/backup//editor:****@127.0.0.1:2121/clips/f.mpg: 550"},
        {"name behind a local backup folder", "/srv/backup//editor:SECRET@host/clips/f.mpg",
         "/srv/backup//editor:****@host/clips/f.mpg"},
        {"name behind a backup folder with user info of its own",
         "ftp://bk:BKPW@bkhost/backup//editor:SECRET@host/clips/f.mpg",
         "ftp://bk:****@bkhost/backup//editor:****@host/clips/f.mpg"},
        {"nested with backslashes", "X:\\Backup\\\\editor:SECRET@host\\clips\\f.mpg",
         "X:\\Backup\\\\editor:****@host\\clips\\f.mpg"},
        {"nested, outer password holding a separator", "ftp://u:s3c/ret@h/a/ftp://v:q@i/b",
         "ftp://u:****@h/a/ftp://v:****@i/b"},
        // mixed forms
        {"URL and group in one name", "ftp://u:pw@h/d/|id|gpw|/a.mpg", "ftp://u:****@h/d/|id|****|/a.mpg"},
        {"group in the backup folder, URL in the name",
         "ftp://127.0.0.1:21/|player|GPW|/backup//editor:SECRET@127.0.0.1:21/clips/f.mpg",
         "ftp://127.0.0.1:21/|player|****|/backup//editor:****@127.0.0.1:21/clips/f.mpg"},
        // unchanged
        {"no credentials", "no credentials here", "no credentials here"},
        {"empty", "", ""},
        {"a port is no password", "ftp://host:2121/dir/a@b.mpg", "ftp://host:2121/dir/a@b.mpg"},
        {"drive letter", "C:\\clips\\a@b.mpg", "C:\\clips\\a@b.mpg"},
        {"e-mail-like", "a@b", "a@b"},
        {"address after a colon word", "Mail to ops@station.tv: sent at 12:00:01",
         "Mail to ops@station.tv: sent at 12:00:01"},
        {"share with '@' in a name", "\\\\server\\share\\a@b.mpg", "\\\\server\\share\\a@b.mpg"},
        {"empty URL password", "ftp://u:@h/a", "ftp://u:@h/a"},
        {"reply line", "R2 1 2 3 Operation Successfully completed.",
         "R2 1 2 3 Operation Successfully completed."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskPasswords(c.in), c.out) << c.what << ": " << c.in;
}
