// The masked fields as widgets on the offscreen platform, driven through the
// window's handle as the operator's keys and mouse would reach them.
#include "ui/controls/date_edit.h"
#include "ui/controls/date_time_text.h"
#include "ui/controls/phone_edit.h"
#include "ui/controls/time_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{
// A shown dialog holding one field, the focus in it.
template <class Field>
struct FieldWindow
{
    // Declared before the field, so the dialog exists when the field is made as its child and
    // deletes it.
    QDialog dialog;
    Field* field = new Field(&dialog);
    FieldWindow()
    {
        // Parented to the dialog, which takes the layout.
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(field);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // A click into the field through the window gives it the focus.
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          field->mapTo(&dialog, QPoint(4, field->height() / 2)));
        EXPECT_TRUE(field->hasFocus());
    }
    // Each character goes in as a key click through the window handle, so it reaches whichever
    // widget has the focus.
    void Keys(const std::string& text)
    {
        for (char ch : text)
            QTest::keyClick(dialog.windowHandle(), ch);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(dialog.windowHandle(), key, mods);
    }
};
} // namespace

TEST(TimeEdit, TypingThroughTheWindowOvertypesAndStepsOverColons)
{
    FieldWindow<CTimeEdit2> w;
    w.field->SetTime(0, 0, 0, 0, 7);
    // Home puts the caret at the start before typing.
    w.Key(Qt::Key_Home);
    w.Keys("123456");
    EXPECT_EQ(w.field->text(), "12:34:56");
    EXPECT_EQ(w.field->GetTimeMs(), 45296000);
    EXPECT_EQ(w.field->GetHours(), 12);
    EXPECT_EQ(w.field->GetMinutes(), 34);
    EXPECT_EQ(w.field->GetSeconds(), 56);
    w.Key(Qt::Key_Home);
    w.Keys("3");                   // refused silently
    w.Keys("x");                   // refused with a beep
    EXPECT_EQ(w.field->Beeps(), 1);
    w.Key(Qt::Key_Insert);         // no insert mode
    w.Key(Qt::Key_End);
    // Backspace at the end blanks the last seconds digit; the blank is read as nothing, leaving 5
    // seconds.
    w.Key(Qt::Key_Backspace);
    EXPECT_EQ(w.field->text(), "12:34:5 ");
    EXPECT_EQ(w.field->GetSeconds(), 5);
}

TEST(TimeEdit, PasteCutUndoAndDropsCannotBreakTheMask)
{
    FieldWindow<CTimeEdit2> w;
    // 90500 ms shows as frame 15, which reads back as 90501 ms.
    w.field->SetTimeMs(90500, 13);
    EXPECT_EQ(w.field->text(), "00:01:30;15");
    EXPECT_EQ(w.field->GetTimeMs(), 90501);

    const QString before = w.field->text();
    // A text the mask rules refuse; pasting it must change nothing.
    QApplication::clipboard()->setText("9:99");
    w.Key(Qt::Key_Home);
    w.Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.field->text(), before);
    QApplication::clipboard()->setText("abc");
    // Shift+Insert is the other paste key and gets the same refusal.
    w.Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(w.field->text(), before);

    w.Key(Qt::Key_A, Qt::ControlModifier); // select all, then try to cut it away
    // Cut by Ctrl+X and by Shift+Delete, then Ctrl+Backspace, all on a full selection; none may
    // remove characters.
    w.Key(Qt::Key_X, Qt::ControlModifier);
    w.Key(Qt::Key_Delete, Qt::ShiftModifier);
    w.Key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(w.field->text(), before);
    w.Key(Qt::Key_Home);
    // Undo and Ctrl+K are also kept from changing the text.
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    w.Key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(w.field->text(), before);
    EXPECT_GE(w.field->Beeps(), 3);

    // Text from an input method skips the key events and is refused too.
    QInputMethodEvent ime;
    ime.setCommitString("x");
    QApplication::sendEvent(w.field, &ime);
    EXPECT_EQ(w.field->text(), before);
    EXPECT_FALSE(w.field->acceptDrops());

    // A good paste is typed through the same rules.
    QApplication::clipboard()->setText("01:02:03;04");
    w.Key(Qt::Key_Home);
    w.Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.field->text(), "01:02:03;04");
    // Four frames read back as 134 ms.
    EXPECT_EQ(w.field->GetTimeMs(), 3723000 + 134);
}

TEST(TimeEdit, FormatsAndTheCorruptFormatMessage)
{
    CTimeEdit2 f;
    std::vector<QString> messages;
    // Messages are collected here instead of being shown.
    f.SetMessageHandler([&](const QString& m) { messages.push_back(m); });
    // 25 hours still fits the two hour digits.
    f.SetTimeMs(25 * INT64_C(3600000), 7);
    EXPECT_EQ(f.text(), "25:00:00");
    f.SetTimeMs(100 * INT64_C(3600000), 13); // kept within the two hour digits
    EXPECT_EQ(f.text(), "99:59:59;29");
    f.SetTimeMs(-1, 11);
    EXPECT_EQ(f.text(), "00:00:00.00");
    // Format 6 is unknown, so the handler gets one message and nothing else changes.
    f.SetTime(1, 2, 3, 4, 6);
    EXPECT_EQ(messages, std::vector<QString>{"Corrupt Time Format Specified!"});
    EXPECT_EQ(f.text(), "00:00:00.00"); // mask and text as they were
    f.SetTime(1, 2, 3, 45, 11);
    EXPECT_EQ(f.GetHundredths(), 45);

    // The 500 ms of the time show as frame 15.
    f.SetDateTime(QDateTime(QDate(2024, 3, 4), QTime(13, 5, 7, 500)), 13, false);
    EXPECT_EQ(f.text(), "13:05:07;15");
    // With the flag set the time part shows as zeros.
    f.SetDateTime(QDateTime(QDate(2024, 3, 4), QTime(13, 5, 7)), 7, true);
    EXPECT_EQ(f.text(), "00:00:00");
    f.SetDateTime(QDateTime(QDate(2024, 3, 4), QTime(13, 5)), 5, false);
    EXPECT_EQ(f.text(), "13:05");
    // The date part comes from ZeroDateTime; only the time comes from the text.
    EXPECT_EQ(f.GetDateTime(), QDateTime(ZeroDateTime().date(), QTime(13, 5)));
    // Format 8 shows a two-digit-year date, as FormatDateValue also gives, and one more message is
    // recorded.
    f.SetDateTime(QDateTime(QDate(2024, 3, 4), QTime(13, 5)), 8, false);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(f.text(), "03/04/24");
}

TEST(DateEdit, SetGetAndTypingInADayFirstLocale)
{
    // A day-first locale, reset at the end, to show that the field stays month first.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FieldWindow<CDateEdit2> w;
    w.field->SetDate(QDate(2024, 3, 4));
    EXPECT_EQ(w.field->text(), "03/04/2024");
    EXPECT_EQ(w.field->GetDate(), QDate(2024, 3, 4)); // month first, whatever the locale
    // An invalid date clears the text and reads back as invalid.
    w.field->SetDate(QDate());
    EXPECT_EQ(w.field->text(), "");
    EXPECT_FALSE(w.field->GetDate().isValid());
    w.field->SetDate(ZeroDateTime().date());
    EXPECT_EQ(w.field->text(), "12/30/1899");

    // Starts typing from a cleared field.
    w.field->ClearDate();
    w.Keys("13");    // "3" after "1" would be month 13: refused without a beep
    w.Keys("2");
    // Day 31 after the month, then the four year digits.
    w.Keys("311999");
    EXPECT_EQ(w.field->text(), "12/31/1999");
    EXPECT_EQ(w.field->GetDate(), QDate(1999, 12, 31));
    EXPECT_EQ(w.field->Beeps(), 0);
    // A day the month does not have reads back as invalid.
    w.field->SetWindowText("02/30/2024");
    EXPECT_FALSE(w.field->GetDate().isValid());
    QLocale::setDefault(QLocale::c());
}

TEST(DateTimeText, FormatAndParse)
{
    // The zero date shows as empty unless the last flag is set.
    EXPECT_EQ(FormatDateValue(ZeroDateTime(), 10, false, false), "");
    EXPECT_EQ(FormatDateValue(ZeroDateTime(), 10, false, true), "12/30/1899");
    // A null value is empty whatever the flags.
    EXPECT_EQ(FormatDateValue(QDateTime(), 10, false, true), "");
    const QDateTime v(QDate(2026, 7, 9), QTime(8, 4, 3));
    EXPECT_EQ(FormatDateValue(v, 8, false, false), "07/09/26");
    EXPECT_EQ(FormatDateValue(v, 5, false, false), "08:04");
    EXPECT_EQ(FormatDateValue(v, 7, false, false), "08:04:03");
    EXPECT_EQ(FormatDateValue(v, 7, true, false), "00:00:00");
    EXPECT_EQ(FormatDateValue(v, 0, false, false), "07/09/2026");

    EXPECT_EQ(ParseDateText("07/09/2026 08:04:03"), v);
    // A two-digit year is widened to four digits: 26 gives 2026 and 75 gives 1975.
    EXPECT_EQ(ParseDateText("7/9/26"), QDateTime(QDate(2026, 7, 9), QTime(0, 0)));
    EXPECT_EQ(ParseDateText("1/2/75").date(), QDate(1975, 1, 2));
    // Each text fails the month or day range, the layout, or the time part.
    for (const char* bad : {"", "__/__/____", "13/01/2024", "12/32/2024", "2024-03-04", "3/4", "12/31/2024 25:00",
                            "1 2 3", "12:3"})
        EXPECT_FALSE(ParseDateText(bad).isValid()) << bad;
}

TEST(PhoneEdit, TypedNumberAndItsDigits)
{
    FieldWindow<CPhoneEdit2> w;
    w.Keys("5551234567");
    EXPECT_EQ(w.field->text(), "555-123-4567");
    // The letter is refused silently and the following digits go after the 'x'.
    w.Keys("a"); // a letter at a digit position is refused without a beep
    w.Keys("12");
    EXPECT_EQ(w.field->text(), "555-123-4567x12");
    // Digits strips the separators and the 'x', leaving only the typed digits.
    EXPECT_EQ(w.field->Digits(), "555123456712");
}
