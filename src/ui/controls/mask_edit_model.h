// The typing rules of a masked edit field, without any widget: the field's
// window text with its caret and selection, the mask (one character per
// position), the prompt ("_" where the operator types, the fixed character
// elsewhere) and the field's own copy of its text. Typed characters overtype
// instead of inserting, fixed characters are skipped by themselves, and
// digit positions follow the time rules (hours 00..23, minutes and seconds
// 00..59) or the date rules (month/day/year: months 00..12, days 00..31).
//
// Mask characters: "0" digit (time or date rules), "9" digit, "#" digit or
// blank, "&" any printable, "?" letter or blank, "A" letter or digit,
// "a" letter, digit or blank, "L" letter; any other accepts nothing.
#pragma once

#include <string>

class CMaskEditModel
{
public:
    // Masking on: typing follows the mask; off: the field is a plain edit.
    bool m_bUseMask = false;
    // Digit positions follow the date rules instead of the time rules.
    bool m_bIsDate = false;
    // The field's own copy of its text, kept in step by typing and the setters.
    std::string m_strText;
    std::string m_strMask;
    // The prompt: "_" at typing positions, the fixed character elsewhere;
    // empty means every position is a typing position.
    std::string m_strLiteral;
    // Characters accepted at any position.
    std::string m_strValid;

    // Turns masking off; with a non-empty mask stores it, the prompt (emptied
    // when absent or of another length) and the valid characters, and turns
    // masking on. An absent or empty mask changes nothing else.
    void SetMask(const char* mask, const char* prompt, const char* valid);

    // The text the field shows; setting it puts the caret at its start.
    const std::string& WindowText() const { return m_strWindow; }
    void SetWindowText(const std::string& text);
    // Caret and selection, clamped to the text; the caret is the selection's end.
    void SetSel(int start, int end);
    int SelStart() const { return m_nSelStart; }
    int SelEnd() const { return m_nSelEnd; }
    int Caret() const { return m_nSelEnd; }

    // A typed character ('\b' for backspace). False when it was refused.
    bool OnChar(char ch);
    // Delete and Insert: true when the rules handled (or swallowed) the key;
    // false leaves it to the plain edit behaviour.
    bool OnDeleteKey();
    bool OnInsertKey() const { return m_bUseMask; }
    // Types each character of the text at the caret; when any is refused
    // nothing changes and the whole text is refused (with one beep).
    bool Paste(const std::string& text);
    // Cutting would shorten a masked text: refused with a beep when masking.
    bool CanCut();

    // How often the field beeped at a refused key.
    int Beeps() const { return m_nBeeps; }

private:
    // Whether the character may be typed at the caret; may type a fixed
    // character first to step over it.
    bool CheckChar(char ch);
    bool CheckDigitRules(int pos, char ch);
    // Types a character as the field itself, past the character check.
    void SendChar(char ch);
    // Replaces the selection with the text; the caret ends after it.
    void ReplaceSel(const std::string& text);
    // The prompt character at a position ("_" where there is no prompt).
    char PromptAt(int pos) const;
    bool IsFixed(int pos) const { return PromptAt(pos) != '_'; }
    void SetOwnChar(int pos, char ch);
    void Beep() { ++m_nBeeps; }

    std::string m_strWindow;
    int m_nSelStart = 0;
    int m_nSelEnd = 0;
    bool m_bInSendChar = false;
    int m_nBeeps = 0;
};
