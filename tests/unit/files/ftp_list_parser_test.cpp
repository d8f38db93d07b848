/*
 * Runs two generations of directory-listing parsers over one table of server formats (UNIX,
 * NetPresenz, NetWare, EPLF, VMS, MS-DOS), then checks the newer parser's calendar helpers and
 * that absurd date fields cannot overflow. The last two tests cover listing slots, which hold a
 * whole listing text and walk it one parsed entry at a time. SetNow and SetListParserNow fix the
 * parser's clock so that dates without a year resolve the same way on every run; the slot clock is
 * shared state and is reset afterwards.
 */
#include "files/ftp_list_parser.h"
#include "files/ftp_list_parser2.h"
#include "files/ftp_list_slots.h"

#include <gtest/gtest.h>

namespace
{
// UNIX lines that give a time of day instead of a year take their year from this clock.
constexpr int64_t kNow = 1781524800; // 2026-06-15 12:00 UTC

// One expected parse result; the fields mirror FTP_LIST_ENTRY and are compared only when parses is
// true.
struct Case
{
    const char* line;
    bool parses;
    const char* name;
    // 1 where the entry may be changed into (folders and links), 0 otherwise.
    int tryCwd;
    // 1 where the entry may be fetched (files and links); a link has both flags set.
    int tryRetr;
    int64_t size;  // -1: no size
    // In the table, 1 for an EPLF seconds count, 2 where the line gives a time of day, and 3 where
    // it gives only a year.
    int mtimeType;
    int64_t mtime;
    // An empty id means nIdType must be 0; only EPLF lines carry one.
    const char* id;
};
} // namespace

// Both generations parse through one parser; the table holds for each.
template <class Parser>
void CheckFormatTable()
{
    // Among the yearless UNIX dates, one a few days after kNow keeps kNow's year, while the July
    // and December dates, later in the calendar than kNow, take the year before.
    const Case cases[] = {
        // UNIX: file with a time (this year), folder with a year, link, device
        {"-rw-r--r--   1 owner group   1000003 Jun 20 08:00 big file.bin", true, "big file.bin", 0, 1, 1000003, 2,
         1781942400, ""},
        {"-rw-r--r--   1 owner group        12 Jul  5 09:15 old.txt", true, "old.txt", 0, 1, 12, 2, 1751706900, ""},
        {"-rw-r--r--   1 owner group        12 Dec 20 10:30 dec.txt", true, "dec.txt", 0, 1, 12, 2, 1766226600, ""},
        {"drwxr-xr-x   2 owner group      4096 Jan 16  2001 folder", true, "folder", 1, 0, 4096, 3, 979603200, ""},
        {"lrwxrwxrwx   1 owner group         7 Nov  3  1999 link -> target", true, "link", 1, 1, 7, 3, 941587200, ""},
        // no group column: the month sits where the group would be
        {"-rw-r--r--   1 owner     5000 Nov  3  1999 nogroup.mpg", true, "nogroup.mpg", 0, 1, 5000, 3, 941587200,
         ""},
        // NetPresenz: a 6-character "folder" field in the link-count place
        {"-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit", true, "MegaPhone.sit", 0, 1, 1392298,
         3, 816998400, ""},
        {"drwxrwxr-x               folder        2 May 10  1996 network", true, "network", 1, 0, 2, 3, 831686400, ""},
        // NetWare: '[' second, three extra spaces before the name
        {"d [R----F--] supervisor            512       Jan 16 2001    login", true, "login", 1, 0, 512, 3, 979603200,
         ""},
        {"- [R----F--] rhesus             214059       Jan 16 2001    cx.exe", true, "cx.exe", 0, 1, 214059, 3,
         979603200, ""},
        // EPLF
        {"+i8388621.48594,m825718503,r,s280,\tdjb.html", true, "djb.html", 0, 1, 280, 1, 825718503,
         "8388621.48594"},
        {"+i8388621.50690,m824255907,/,\t514", true, "514", 1, 0, -1, 1, 824255907, "8388621.50690"},
        {"+i1,r,s5,no tab here", false, "", 0, 0, -1, 0, 0, ""},
        // MultiNet/VMS
        {"CORE.DIR;1      1 8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)", true, "CORE", 1, 0, -1, 2, 842198940, ""},
        {"00README.TXT;1      2 30-DEC-1996 17:44 [SYSTEM] (RWED,RWED,RE,RE)", true, "00README.TXT", 0, 1, -1, 2,
         851967840, ""},
        {"BAD.TXT;1      2 30-XYZ-1996 17:44 [SYSTEM]", false, "", 0, 0, -1, 0, 0, ""},
        // MS-DOS / IIS: PM, AM at twelve, folder marker, two-digit years
        {"04-27-00  09:09PM       <DIR>          licensed", true, "licensed", 1, 0, -1, 2, 956869740, ""},
        {"07-18-12  12:30AM                  589 readme.htm", true, "readme.htm", 0, 1, 589, 2, 1342571400, ""},
        {"07-18-49  12:30PM                 1234 noon.htm", true, "noon.htm", 0, 1, 1234, 2, 2510224200, ""},
        {"03-14-96  02:57PM             3000000000 huge.mpg", true, "huge.mpg", 0, 1, 3000000000LL, 2, 826815420, ""},
        // what is skipped
        {"total 12", false, "", 0, 0, -1, 0, 0, ""},
        {"", false, "", 0, 0, -1, 0, 0, ""},
        {"x", false, "", 0, 0, -1, 0, 0, ""},
        {"-rw-r--r--   1 owner group  12 Jun", false, "", 0, 0, -1, 0, 0, ""},
        {"-rw-r--r--   1 owner group  12 Jun 20 8 short", false, "", 0, 0, -1, 0, 0, ""},
        {"04-27-00", false, "", 0, 0, -1, 0, 0, ""},
        // A size field with a non-digit ends at it (the older reader made 169 of "12a").
        {"-rw-r--r--   1 owner group       12a Jun 20 08:00 odd.bin", true, "odd.bin", 0, 1, 12, 2, 1781942400, ""},
    };
    // A single parser serves every line, so nothing from one parse may carry over to the next.
    Parser parser;
    parser.SetNow(kNow);
    for (const Case& c : cases)
    {
        FTP_LIST_ENTRY e;
        // Seeded with a leftover name, so a failed parse must clear it; the table expects "" for
        // each failure.
        e.strName = "stale";
        bool ok = parser.Parse(e, c.line);
        ASSERT_EQ(ok, c.parses) << c.line;
        EXPECT_EQ(e.strName, c.name) << c.line;
        if (!ok)
            continue;
        EXPECT_EQ(e.nTryCwd, c.tryCwd) << c.line;
        EXPECT_EQ(e.nTryRetr, c.tryRetr) << c.line;
        // nSizeType is 1 only when the line gives a size; VMS lines, DOS <DIR> lines and EPLF
        // folders give none.
        EXPECT_EQ(e.nSizeType, c.size >= 0 ? 1 : 0) << c.line;
        if (c.size >= 0)
        {
            EXPECT_EQ(e.nSize, c.size) << c.line;
        }
        EXPECT_EQ(e.nMtimeType, c.mtimeType) << c.line;
        EXPECT_EQ(e.nMtime, c.mtime) << c.line;
        EXPECT_EQ(e.nIdType, c.id[0] ? 1 : 0) << c.line;
        EXPECT_EQ(e.strId, c.id) << c.line;
    }
}

TEST(FtpListParser, FormatsAsATableForBothGenerations)
{
    CheckFormatTable<CFtpListParser2>();
    CheckFormatTable<CFtpListParser>();
}

TEST(FtpListParser, CalendarArithmeticIsSixtyFourBit)
{
    // Totai takes a 0-based month (0 is January, 1 is February); 2,214,086,400 is above
    // 2,147,483,647, so a 32-bit result would wrap.
    EXPECT_EQ(CFtpListParser2::Totai(1970, 0, 1), 0);
    EXPECT_EQ(CFtpListParser2::Totai(2040, 1, 29), 2214086400LL); // past 2038, leap day
    EXPECT_EQ(CFtpListParser2::Month("Feb", 3), 1);
    EXPECT_EQ(CFtpListParser2::Month("FEB", 3), 1);
    EXPECT_EQ(CFtpListParser2::Month("fEb", 3), 1); // each letter as written or upper case
    // Month matches the name only at the given length and returns -1 otherwise, so a four-letter
    // name is rejected.
    EXPECT_EQ(CFtpListParser2::Month("Fxb", 3), -1);
    EXPECT_EQ(CFtpListParser2::Month("Febr", 4), -1);
}

// Years, days and hours of 20 digits must not overflow (the sanitizer build
// reports signed overflow): each branch gives a far date instead.
TEST(FtpListParser, AbsurdDateFieldsGiveAFarDateWithoutOverflow)
{
    // Each absurd field must give an mtime past this bound, so a value that wraps around to a
    // negative or small number fails the check.
    const int64_t year9999 = CFtpListParser2::Totai(9999, 0, 1);
    const char* const lines[] = {
        "-rw-r--r--   1 o g 5 Jan 16 99999999999999999999 unix-year.mpg",
        "-rw-r--r--   1 o g 5 Jan 99999999999999999999 2001 unix-day.mpg",
        "-rw-r--r--   1 o g 5 Jan 99999999999999999999 12:00 unix-guess.mpg",
        "A.TXT;1      2 30-DEC-99999999999999999999 17:44 [SYSTEM]",
        "A.TXT;1      2 30-DEC-1996 99999999999999999999:44 [SYSTEM]",
        "04-27-99999999999999999999  09:09PM       12 dos-year.mpg",
        "04-27-00  99999999999999999999:09PM       12 dos-hour.mpg",
        "99999999999999999999-27-00  09:09PM       12 dos-month.mpg",
    };
    CFtpListParser2 parser;
    parser.SetNow(kNow);
    for (const char* line : lines)
    {
        FTP_LIST_ENTRY e;
        // Only the date field is absurd, so each line must still parse.
        ASSERT_TRUE(parser.Parse(e, line)) << line;
        EXPECT_GT(e.nMtime, year9999) << line;
    }
}

// The text is split at LF only, so a parsed name keeps its CR; "total 3" and "garbage line" do not
// parse and are passed over, and the empty CRLF line ends the walk before after-cr.mpg.
TEST(FtpListSlots, ListingWalkEndsAtALoneCrAndSkipsUnparsedLines)
{
    SetListParserNow(kNow);
    int slot = TakeListSlot();
    ASSERT_GE(slot, 0);
    SetListSlotText(slot, "total 3\r\n"
                          "-rw-r--r--   1 o g 5 Jan 16  2001 a.mpg\r\n"
                          "garbage line\r\n"
                          "-rw-r--r--   1 o g 6 Jan 16  2001 b.mpg\r\n"
                          "\r\n"
                          "-rw-r--r--   1 o g 7 Jan 16  2001 after-cr.mpg\r\n");
    ASSERT_TRUE(NextListEntry(slot));
    EXPECT_EQ(GetListEntry(slot).strName, "a.mpg\r"); // the CR stays; the search trims it
    ASSERT_TRUE(NextListEntry(slot));
    EXPECT_EQ(GetListEntry(slot).nSize, 6);
    EXPECT_FALSE(NextListEntry(slot));
    // Once the walk is over, the current entry is empty, and further calls on the freed slot or on
    // -1 return false.
    EXPECT_EQ(GetListEntry(slot).strName, "");
    EXPECT_FALSE(NextListEntry(slot));
    FreeListSlot(slot);
    EXPECT_FALSE(NextListEntry(slot));
    EXPECT_FALSE(NextListEntry(-1));
    // The slot clock is global, so it is reset here to keep later tests unaffected.
    SetListParserNow(0);
}

TEST(FtpListSlots, NineAtOnceAndReleasedSlotsComeBack)
{
    // Other code may already hold slots, so only those left up to kListSlotsUsable are taken; once
    // they are all in use, TakeListSlot returns -1.
    int base = ListSlotsInUse();
    std::vector<int> taken;
    for (int i = base; i < kListSlotsUsable; ++i)
        taken.push_back(TakeListSlot());
    for (int s : taken)
        EXPECT_GE(s, 0);
    EXPECT_EQ(TakeListSlot(), -1);
    FreeListSlot(taken[0]);
    int again = TakeListSlot();
    // A freed slot is handed out again by the next TakeListSlot.
    EXPECT_EQ(again, taken[0]);
    for (int s : taken)
        FreeListSlot(s);
    EXPECT_EQ(ListSlotsInUse(), base);
}
