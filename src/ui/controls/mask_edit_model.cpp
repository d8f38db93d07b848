/*
 * Applies mask typing rules to a text model: m_strWindow is the shown text and m_strText a
 * separate own copy read by the time and date digit rules. OnChar is the core step. SendChar
 * re-enters it with m_bInSendChar set, so the field types its own fixed characters and blanks past
 * the checks. Paste snapshots the whole model to roll back on any refusal.
 */
#include "ui/controls/mask_edit_model.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
bool IsPrintable(char ch) { return std::isprint(static_cast<unsigned char>(ch)) != 0; }
bool IsDigit(char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; }
bool IsLetter(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }

// The text a field starts its own copy with at the first typed character.
const char* const kFirstOwnText = "01/01/2000";
} // namespace

void CMaskEditModel::SetMask(const char* mask, const char* prompt, const char* valid)
{
    m_bUseMask = false;
    if (!mask)
        return;
    m_strMask = mask;
    if (m_strMask.empty())
        return;
    // A prompt is kept only when it is as long as the mask, e.g. "__/__/____" for "00/00/0000";
    // otherwise PromptAt answers '_' everywhere.
    m_strLiteral = prompt && std::strlen(prompt) == m_strMask.size() ? prompt : "";
    m_strValid = valid ? valid : "";
    m_bUseMask = true;
}

void CMaskEditModel::SetWindowText(const std::string& text)
{
    m_strWindow = text;
    // The caret goes to 0, as the old selection may not fit the new text.
    m_nSelStart = m_nSelEnd = 0;
}

void CMaskEditModel::SetSel(int start, int end)
{
    const int size = static_cast<int>(m_strWindow.size());
    // Clamped and ordered: SetSel(8, 3) on a five-character text gives 3..5.
    start = std::clamp(start, 0, size);
    end = std::clamp(end, 0, size);
    m_nSelStart = std::min(start, end);
    m_nSelEnd = std::max(start, end);
}

void CMaskEditModel::ReplaceSel(const std::string& text)
{
    m_strWindow.replace(m_nSelStart, m_nSelEnd - m_nSelStart, text);
    m_nSelStart = m_nSelEnd = m_nSelStart + static_cast<int>(text.size());
}

char CMaskEditModel::PromptAt(int pos) const
{
    if (m_strLiteral.empty() || pos < 0 || pos >= static_cast<int>(m_strLiteral.size()))
        return '_';
    return m_strLiteral[pos];
}

void CMaskEditModel::SetOwnChar(int pos, char ch)
{
    if (pos >= static_cast<int>(m_strText.size()))
        m_strText.resize(pos + 1, ' ');
    m_strText[pos] = ch;
}

void CMaskEditModel::SendChar(char ch)
{
    m_bInSendChar = true;
    OnChar(ch);
    m_bInSendChar = false;
}

bool CMaskEditModel::CheckDigitRules(int pos, char ch)
{
    auto own = [this](int p) { return p < static_cast<int>(m_strText.size()) ? m_strText[p] : '\0'; };
    if (m_bIsDate)
    {
        switch (pos)
        {
        // Month 0x or 1x, and only 10..12 after a 1; day 0x..3x, and only 30..31 after a 3.
        case 0: return ch <= '1';
        case 1: return own(0) != '1' || ch <= '2';
        case 3: return ch <= '3';
        case 4: return own(3) != '3' || ch <= '1';
        default: return true;
        }
    }
    switch (pos)
    {
    case 0:
        if (ch > '2')
            return false;
        // 2x with x above 3 would be past 23 hours: the second digit becomes 3.
        if (ch == '2' && own(1) >= '4' && own(1) <= '9')
        {
            // E.g. own text "19", then typing 2 at position 0 gives "23"; both copies change.
            m_strText[1] = '3';
            if (m_strWindow.size() > 1)
                m_strWindow[1] = '3';
        }
        return true;
    // After a leading 2 the hour's second digit is at most 3; minutes and seconds at positions 3
    // and 6 begin with 0..5.
    case 1: return own(0) != '2' || ch <= '3';
    case 3:
    case 6: return ch <= '5';
    default: return true;
    }
}

bool CMaskEditModel::CheckChar(char ch)
{
    if (!m_bUseMask || !IsPrintable(ch))
        return true;
    SetSel(m_nSelStart, m_nSelStart);
    const int maskSize = static_cast<int>(m_strMask.size());
    // A fixed position is typed by the field itself, so the caret steps over it.
    for (int steps = 0; Caret() < maskSize && IsFixed(Caret()) && steps < maskSize; ++steps)
        SendChar(PromptAt(Caret()));
    const int pos = Caret();
    if (pos >= maskSize)
    {
        Beep();
        return false;
    }
    // Characters in the valid list pass at any typing position, whatever the mask says.
    if (m_strValid.find(ch) != std::string::npos)
        return true;
    bool ok = false;
    switch (m_strMask[pos])
    {
    case '0':
        if (!IsDigit(ch))
            break;
        return CheckDigitRules(pos, ch); // a digit outside the rules is refused silently
    case '9': return IsDigit(ch);         // refused silently
    case '#': ok = IsDigit(ch) || ch == ' '; break;
    case '&': ok = true; break;
    case '?': ok = IsLetter(ch) || ch == ' '; break;
    case 'A': ok = IsLetter(ch) || IsDigit(ch); break;
    case 'a': ok = IsLetter(ch) || IsDigit(ch) || ch == ' '; break;
    case 'L': ok = IsLetter(ch); break;
    default: break;
    }
    if (!ok)
        Beep();
    return ok;
}

bool CMaskEditModel::OnChar(char ch)
{
    if (m_strText.empty())
        m_strText = kFirstOwnText;
    if (!m_bInSendChar && !CheckChar(ch))
        return false;
    if (ch == '\b')
    {
        if (!m_bUseMask)
        {
            // Without a mask Backspace removes the selection or the character before the caret.
            if (m_nSelStart == m_nSelEnd && m_nSelStart > 0)
                --m_nSelStart;
            ReplaceSel("");
            return true;
        }
        const int caret = Caret();
        if (m_nSelStart != m_nSelEnd || caret <= 0 || caret > static_cast<int>(m_strWindow.size()))
        {
            Beep();
            return false;
        }
        // The nearest typing position before the caret becomes a blank; fixed
        // characters are stepped over, never blanked (the readers rely on them).
        int pos = caret - 1;
        while (pos >= 0 && IsFixed(pos))
            --pos;
        if (pos < 0)
        {
            Beep();
            return false;
        }
        SetSel(pos, pos);
        // With a prompt the position is blanked; without one only the caret moves back.
        if (!m_strLiteral.empty())
        {
            SendChar(' ');
            SetSel(pos, pos);
        }
        return true;
    }
    if (!IsPrintable(ch))
        return false;
    if (m_bUseMask)
    {
        // Overwrite: the character at the caret is removed before insertion, so the shown length
        // stays the mask's, and the own copy records it too.
        const int caret = Caret();
        SetSel(caret, caret + 1);
        ReplaceSel("");
        SetOwnChar(caret, ch);
    }
    ReplaceSel(std::string(1, ch));
    if (m_bInSendChar || !m_bUseMask || m_strLiteral.empty())
        return true;
    const char next = PromptAt(Caret());
    // A prompt character other than '_' or 'x' is a literal the field types at once, e.g. the '/'
    // after "12" in "__/__/____".
    if (Caret() < static_cast<int>(m_strLiteral.size()) && next != '_' && next != 'x')
        SendChar(next);
    return true;
}

bool CMaskEditModel::OnDeleteKey()
{
    if (!m_bUseMask)
        return false;
    if (m_strLiteral.empty())
        return true;
    const int caret = Caret();
    if (m_nSelStart != m_nSelEnd || caret >= static_cast<int>(m_strWindow.size()))
    {
        Beep();
        return true;
    }
    if (IsFixed(caret))
    {
        SetSel(caret + 1, caret + 1); // a fixed character stays; the caret passes it
        return true;
    }
    if (m_strText.empty())
        m_strText = kFirstOwnText;
    // The caret stays put, so the next Delete blanks the same position.
    SendChar(' ');
    SetSel(caret, caret);
    return true;
}

bool CMaskEditModel::Paste(const std::string& text)
{
    if (!m_bUseMask)
    {
        ReplaceSel(text);
        return true;
    }
    const CMaskEditModel before = *this;
    int steppedOver = -1;
    for (char ch : text)
    {
        const int caret = Caret();
        // A separator in the pasted text that the field has just stepped over.
        if (caret > 0 && IsFixed(caret - 1) && PromptAt(caret - 1) == ch && steppedOver != caret - 1)
        {
            steppedOver = caret - 1;
            continue;
        }
        if (caret < static_cast<int>(m_strMask.size()) && IsFixed(caret) && PromptAt(caret) == ch)
        {
            // A separator at the caret matching the pasted one is typed by SendChar past the
            // checks.
            SendChar(ch);
            steppedOver = caret;
            continue;
        }
        // Any refused character restores the whole model as it was before the paste, so nothing of
        // it stays.
        if (!IsPrintable(ch) || !OnChar(ch))
        {
            *this = before;
            Beep();
            return false;
        }
    }
    return true;
}

bool CMaskEditModel::CanCut()
{
    if (!m_bUseMask)
        return true;
    Beep();
    return false;
}
