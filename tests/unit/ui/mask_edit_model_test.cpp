// The typing rules of the masked fields, without widgets: time formats,
// date and telephone masks, paste, backspace and delete, the time readers.
#include "ui/controls/mask_edit_model.h"
#include "ui/controls/phone_number_text.h"
#include "ui/controls/time_edit_text.h"

#include <gtest/gtest.h>

namespace
{
// Builds a model for one time format code from its mask and prompt, with the stored text and the
// window text both set as if the field already held that text.
CMaskEditModel TimeField(int code, const std::string& text)
{
    CMaskEditModel m;
    const TimeFormatMask* f = FindTimeFormat(code);
    m.SetMask(f->pszMask, f->pszPrompt, "");
    m.m_strText = text;
    m.SetWindowText(text);
    return m;
}

// The date flag turns on the month and day rules and the default text the first typed key brings
// in.
CMaskEditModel DateField()
{
    CMaskEditModel m;
    m.SetMask("00/00/0000", "__/__/____", "");
    m.m_bIsDate = true;
    return m;
}

// Types the keys one by one; returns how many were refused.
int Type(CMaskEditModel& m, const std::string& keys)
{
    int refused = 0;
    for (char ch : keys)
        refused += m.OnChar(ch) ? 0 : 1;
    return refused;
}
} // namespace

TEST(MaskEditModel, TypingSequencesInEveryTimeFormat)
{
    struct Case
    {
        int code;
        int64_t startMs;
        std::string keys;
        std::string shown;
        int64_t ms;
    };
    const Case cases[] = {
        {5, 0, "2359", "23:59", 23 * 3600000 + 59 * 60000},
        {7, 0, "123456", "12:34:56", 45296000},
        // "6" at the tens of seconds is refused; the "0" after it is typed there.
        {8, 0, "235960", "23:59:00", 86340000},
        // The two characters after "." count as milliseconds when read back.
        {11, 0, "01020399", "01:02:03.99", 3723099},
        {12, 0, "000001250", "00:00:01.250", 1250},
        {13, 0, "00020029", "00:02:00;29", 120968},
        {13, 90500, "", "00:01:30;15", 90501},
    };
    for (const Case& c : cases)
    {
        const TimeParts p = SplitTimeMs(c.startMs);
        // The start text is built the way the widget would build it; typing then begins at the
        // first character.
        CMaskEditModel m = TimeField(c.code, FormatTimeText(p.nHours, p.nMinutes, p.nSeconds, p.nFrame, c.code));
        Type(m, c.keys);
        EXPECT_EQ(m.WindowText(), c.shown) << c.code << " " << c.keys;
        EXPECT_EQ(TimeTextToMs(m.WindowText()), c.ms) << c.code << " " << c.keys;
        // None of these sequences may beep, the silent refusal included.
        EXPECT_EQ(m.Beeps(), 0) << c.code;
    }
}

TEST(MaskEditModel, TimeRulesRefuseSilentlyAndBeepAtNonDigits)
{
    CMaskEditModel m = TimeField(7, "00:00:00");
    // A digit the time rules do not allow is refused without a beep.
    EXPECT_FALSE(m.OnChar('3')); // hours start with 0, 1 or 2
    EXPECT_EQ(m.Beeps(), 0);
    // A character that is not a digit at all is refused with a beep.
    EXPECT_FALSE(m.OnChar('a'));
    EXPECT_EQ(m.Beeps(), 1);
    EXPECT_EQ(m.WindowText(), "00:00:00");
    EXPECT_TRUE(m.OnChar('2'));
    EXPECT_FALSE(m.OnChar('4')); // 24 hours is past the day
    EXPECT_TRUE(m.OnChar('3'));
    EXPECT_EQ(m.WindowText(), "23:00:00");

    // 2 typed over 05 turns the second digit into 3, keeping the caret.
    CMaskEditModel five = TimeField(7, "05:00:00");
    EXPECT_TRUE(five.OnChar('2'));
    EXPECT_EQ(five.WindowText(), "23:00:00");
    EXPECT_EQ(five.Caret(), 1);

    // Past the mask's end: a beep.
    CMaskEditModel full = TimeField(5, "12:34");
    // Caret after the last character of a full field.
    full.SetSel(5, 5);
    EXPECT_FALSE(full.OnChar('1'));
    EXPECT_EQ(full.Beeps(), 1);
    EXPECT_EQ(full.WindowText(), "12:34");

    // A selection is dropped: typing starts at its start, one character overtyped.
    CMaskEditModel sel = TimeField(7, "12:34:56");
    sel.SetSel(3, 7);
    EXPECT_TRUE(sel.OnChar('4'));
    EXPECT_EQ(sel.WindowText(), "12:44:56");
    // On a fixed position the caret steps over it before the rules look.
    sel.SetSel(5, 5);
    EXPECT_TRUE(sel.OnChar('1'));
    EXPECT_EQ(sel.WindowText(), "12:44:16");
}

TEST(MaskEditModel, BackspaceAndDeleteBlankDigitsButNeverSeparators)
{
    CMaskEditModel m = TimeField(13, "00:01:30;15");
    m.SetSel(9, 9); // after ";"
    EXPECT_TRUE(m.OnChar('\b'));
    // Backspace after the ';' passes back over it and blanks the digit before it; the caret ends
    // on the blank.
    EXPECT_EQ(m.WindowText(), "00:01:3 ;15");
    EXPECT_EQ(m.Caret(), 7);
    EXPECT_EQ(TimeTextToMs(m.WindowText()), 60000 + 3000 + 501); // ";" still marks frames
    EXPECT_TRUE(m.OnChar('\b'));
    EXPECT_EQ(m.WindowText(), "00:01:  ;15");
    m.SetSel(2, 2);
    EXPECT_TRUE(m.OnDeleteKey()); // on ":" the caret passes
    EXPECT_EQ(m.WindowText(), "00:01:  ;15");
    EXPECT_EQ(m.Caret(), 3);
    // Delete blanks the digit under the caret and leaves the caret where it was.
    EXPECT_TRUE(m.OnDeleteKey());
    EXPECT_EQ(m.WindowText(), "00: 1:  ;15");
    EXPECT_EQ(m.Caret(), 3);
    EXPECT_EQ(m.Beeps(), 0);
    // With a selection backspace and delete change nothing and each beeps once, though delete
    // still reports the key as handled.
    m.SetSel(0, 2);
    EXPECT_FALSE(m.OnChar('\b')); // with a selection: a beep only
    EXPECT_TRUE(m.OnDeleteKey());
    EXPECT_EQ(m.Beeps(), 2);
    EXPECT_EQ(m.WindowText(), "00: 1:  ;15");
    EXPECT_TRUE(m.OnInsertKey()); // swallowed: no insert mode
}

TEST(MaskEditModel, PasteGoesThroughTheRulesAndIsAllOrNothing)
{
    CMaskEditModel m = TimeField(7, "00:00:00");
    EXPECT_TRUE(m.Paste("12:34:56"));
    EXPECT_EQ(m.WindowText(), "12:34:56");
    m.SetSel(0, 0);
    // Four digits at the start overtype hours and minutes, stepping over the colon, and the
    // seconds stay.
    EXPECT_TRUE(m.Paste("0930"));
    EXPECT_EQ(m.WindowText(), "09:30:56");

    // Each text breaks some rule of the seven-character time mask, so the field and its stored
    // text stay as they were, with one beep.
    const std::string refused[] = {"12:3x", "99", "1\n2", "12:34:56:78", "-1", "12::34"};
    for (const std::string& text : refused)
    {
        CMaskEditModel f = TimeField(7, "01:02:03");
        f.SetSel(0, 0);
        EXPECT_FALSE(f.Paste(text)) << text;
        EXPECT_EQ(f.WindowText(), "01:02:03") << text;
        EXPECT_EQ(f.m_strText, "01:02:03") << text;
        EXPECT_EQ(f.Beeps(), 1) << text;
    }
    // A masked field cannot be cut; a model with no mask can, and takes any pasted text.
    EXPECT_FALSE(m.CanCut());
    CMaskEditModel plain;
    EXPECT_TRUE(plain.CanCut());
    EXPECT_TRUE(plain.Paste("any;text"));
    EXPECT_EQ(plain.WindowText(), "any;text");
}

TEST(MaskEditModel, DateRulesAndTheFirstOwnText)
{
    CMaskEditModel m = DateField();
    EXPECT_TRUE(m.m_strText.empty());
    EXPECT_TRUE(m.OnChar('1'));
    EXPECT_EQ(m.m_strText, "11/01/2000"); // "01/01/2000" first, then the typed "1"
    EXPECT_FALSE(m.OnChar('3'));           // month 13
    EXPECT_EQ(m.Beeps(), 0);
    EXPECT_TRUE(m.OnChar('2'));
    // The caret has already stepped past the '/' after the month.
    EXPECT_EQ(m.WindowText(), "12/");
    EXPECT_FALSE(m.OnChar('4')); // days start with 0..3
    EXPECT_TRUE(m.OnChar('3'));
    EXPECT_FALSE(m.OnChar('2')); // day 32
    EXPECT_TRUE(m.OnChar('1'));
    EXPECT_EQ(Type(m, "2024"), 0);
    EXPECT_EQ(m.WindowText(), "12/31/2024");
    // A key past the full date is refused with a beep.
    EXPECT_FALSE(m.OnChar('1'));
    EXPECT_EQ(m.Beeps(), 1);
}

TEST(MaskEditModel, MaskCharactersAndSetMask)
{
    CMaskEditModel m;
    m.SetMask("?9#&AaL", "_______", nullptr);
    struct Case
    {
        int pos;
        char ch;
        bool accepted;
        bool beep;
    };
    const Case cases[] = {
        {0, 'q', true, false}, {0, ' ', true, false}, {0, '5', false, true},   // ?
        {1, '5', true, false}, {1, 'q', false, false},                         // 9: silent
        {2, ' ', true, false}, {2, '7', true, false}, {2, 'k', false, true},   // #
        {3, '%', true, false},                                                 // &
        {4, 'Z', true, false}, {4, '1', true, false}, {4, ' ', false, true},   // A
        {5, ' ', true, false}, {5, '-', false, true},                          // a
        {6, 'x', true, false}, {6, '1', false, true},                          // L
    };
    for (const Case& c : cases)
    {
        // A copy of the model for each case, so every case starts from the same empty field.
        CMaskEditModel f = m;
        f.SetWindowText("       ");
        f.SetSel(c.pos, c.pos);
        EXPECT_EQ(f.OnChar(c.ch), c.accepted) << c.pos << " '" << c.ch << "'";
        EXPECT_EQ(f.Beeps(), c.beep ? 1 : 0) << c.pos << " '" << c.ch << "'";
    }
    CMaskEditModel valid;
    // A character in the valid list is accepted even where the mask wants a digit.
    valid.SetMask("99", "__", "+");
    valid.SetWindowText("  ");
    EXPECT_TRUE(valid.OnChar('+'));

    CMaskEditModel s;
    s.SetMask("999", "__", nullptr); // a prompt of another length is dropped
    EXPECT_TRUE(s.m_bUseMask);
    // The dropped prompt leaves no literal text.
    EXPECT_EQ(s.m_strLiteral, "");
    s.SetMask("", "___", nullptr); // an empty mask: masking off, the rest kept
    EXPECT_FALSE(s.m_bUseMask);
    EXPECT_EQ(s.m_strMask, "");
    s.SetMask(nullptr, nullptr, nullptr);
    EXPECT_FALSE(s.m_bUseMask);
}

TEST(MaskEditModel, PhoneMaskStepsOverItsSeparators)
{
    CMaskEditModel m;
    m.SetMask("999-999-9999x9999", "___-___-____x____", "");
    // The text starts as the prompt, so the separators are in place before typing.
    m.m_strText = "___-___-____x____";
    // Fourteen digits fill the 3, 3, 4 and 4 digit positions with the caret stepping over each '-'
    // and the 'x'.
    EXPECT_EQ(Type(m, "55512345679876"), 0);
    EXPECT_EQ(m.WindowText(), "555-123-4567x9876");
    EXPECT_EQ(GetPhoneDigits(m.WindowText()), "55512345679876");
}

TEST(TimeEditText, ReadersSplittingAndBounds)
{
    // Readers never read past a short text: missing parts are 0.
    EXPECT_EQ(TimeTextToMs(""), 0);
    // A lone "1" is read as hours.
    EXPECT_EQ(TimeTextToMs("1"), 3600000);
    EXPECT_EQ(TimeTextToMs("12:3"), 12 * 3600000 + 3 * 60000);
    EXPECT_EQ(TimeTextSeconds("12:34:5"), 5);
    // An empty seconds part reads as 0.
    EXPECT_EQ(TimeTextSeconds("12:34:"), 0);
    // One digit after '.' is read as that many hundredths.
    EXPECT_EQ(TimeTextHundredths("00:00:00.5"), 5);
    EXPECT_EQ(TimeTextHundredths("00:00:00."), 0);
    EXPECT_EQ(TimeTextMilliseconds("00:00:00.250"), 250);
    EXPECT_EQ(TimeTextToMs("00:00:00;00"), 0);

    struct Split
    {
        int64_t ms;
        std::string text13;
    };
    // Each millisecond value paired with what format 13 shows for it.
    const Split splits[] = {
        {90500, "00:01:30;15"},
        {25 * INT64_C(3600000), "25:00:00;00"},
        {-4000, "00:00:00;00"},                           // negative: 0
        {100 * INT64_C(3600000) + 5, "99:59:59;29"},      // past the two hour digits: the largest
        {INT64_C(1) << 40, "99:59:59;29"},
    };
    for (const Split& s : splits)
    {
        const TimeParts p = SplitTimeMs(s.ms);
        EXPECT_EQ(FormatTimeText(p.nHours, p.nMinutes, p.nSeconds, p.nFrame, 13), s.text13) << s.ms;
    }
    EXPECT_EQ(TimeTextToMs("99:59:59;29"), 99 * INT64_C(3600000) + 59 * 60000 + 59000 + 968);
    // Format 6 is not a known format, so nothing is built.
    EXPECT_EQ(FormatTimeText(1, 2, 3, 4, 6), "");
    EXPECT_EQ(FormatTimeText(123, -1, 60, 1000, 12), "99:00:60.999"); // each part fits its digits
    EXPECT_EQ(FindTimeFormat(6), nullptr);
    ASSERT_NE(FindTimeFormat(12), nullptr);
    EXPECT_STREQ(FindTimeFormat(12)->pszPrompt, "__:__:__.___");
}

TEST(PhoneNumberText, DigitsAndLayout)
{
    EXPECT_EQ(GetPhoneDigits("1-555-123-4567"), "5551234567");
    EXPECT_EQ(GetPhoneDigits("1(2)-3"), "1(2)-3"); // fewer than 7 characters: unchanged
    // Sixteen digits are cut to the first fourteen.
    EXPECT_EQ(GetPhoneDigits("1234567890123456"), "12345678901234");
    EXPECT_EQ(GetPhoneDigits(""), "");
    // Seven digits get the area code in front.
    EXPECT_EQ(FormatPhoneNumber("1234567", "555"), "555-123-4567");
    EXPECT_EQ(FormatPhoneNumber("123", "555"), "123");
    // Digits past the tenth go after an 'x' as an extension.
    EXPECT_EQ(FormatPhoneNumber("12345678901", ""), "123-456-7890x1");
    EXPECT_EQ(FormatPhoneNumber("1234567890", ""), "123-456-7890");
    EXPECT_EQ(FormatPhoneNumber("12345678901234567", ""), "123-456-7890x1234567");
    EXPECT_EQ(FormatPhoneNumber("", "555"), "");
}
