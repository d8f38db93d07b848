/*
 * Feed cuts each block at line feeds, appending the text before each one to the carried tail and
 * handing it to Take, which drops short lines and sends over-long or zero-byte ones to Invalid; a
 * tail over kMaxLine switches to discard mode, keeping only its head until the next line feed
 * reports it.
 */
#include "core/command_framer.h"

#include <algorithm>
#include <cstring>

void CCommandFramer::Reset()
{
    m_strCarry.clear();
    m_bDiscarding = false;
    m_strInvalidHead.clear();
}

void CCommandFramer::Invalid(const std::string& line)
{
    if (!m_invalidSink)
        return;
    // find gives npos when there is no zero byte, so the head is kInvalidHead bytes; a zero at
    // index 5 cuts it to 5.
    const size_t head = std::min(line.find('\0'), kInvalidHead);
    m_invalidSink(line.substr(0, head));
}

void CCommandFramer::Take(std::string&& line, const LineSink& sink)
{
    if (line.size() < kMinLine)
        return;
    // Longer than a line may be (completed by a block behind the one that
    // carried it over the limit), or holding a zero byte no command text has.
    if (line.size() > kMaxLine || line.find('\0') != std::string::npos)
        Invalid(line);
    else
        sink(line);
}

void CCommandFramer::Feed(const char* data, size_t length, const LineSink& sink)
{
    size_t pos = 0;
    while (pos < length)
    {
        const char* lf = static_cast<const char*>(std::memchr(data + pos, '\n', length - pos));
        if (!lf)
            break;
        size_t end = static_cast<size_t>(lf - data);
        if (m_bDiscarding)
        {
            m_bDiscarding = false;
            Invalid(m_strInvalidHead);
            m_strInvalidHead.clear();
        }
        else
        {
            m_strCarry.append(data + pos, end - pos);
            Take(std::move(m_strCarry), sink);
        }
        // A moved-from string's state is unspecified, so the carry is emptied before the next line
        // is built.
        m_strCarry.clear();
        pos = end + 1;
    }

    if (m_bDiscarding)
        return;
    m_strCarry.append(data + pos, length - pos);
    if (m_strCarry.size() > kMaxLine)
    {
        m_strInvalidHead = m_strCarry.substr(0, kInvalidHead);
        m_strCarry.clear();
        m_bDiscarding = true;
    }
}
