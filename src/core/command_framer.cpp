#include "core/command_framer.h"

#include <cstring>

void CCommandFramer::Reset()
{
    m_strCarry.clear();
    m_bDiscarding = false;
    m_strOverlongHead.clear();
}

void CCommandFramer::Take(std::string&& line, const LineSink& sink)
{
    if (line.size() > kMaxLine)
    {
        // Completed by a block behind the one that carried it over the limit.
        if (m_overlongSink)
            m_overlongSink(line.substr(0, kOverlongHead));
        return;
    }
    if (line.size() >= kMinLine)
        sink(line);
}

void CCommandFramer::Feed(const char* data, size_t length, const LineSink& sink)
{
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', length));
    size_t text = nul ? static_cast<size_t>(nul - data) : length;

    size_t pos = 0;
    while (pos < text)
    {
        const char* lf = static_cast<const char*>(std::memchr(data + pos, '\n', text - pos));
        if (!lf)
            break;
        size_t end = static_cast<size_t>(lf - data);
        if (m_bDiscarding)
        {
            m_bDiscarding = false;
            if (m_overlongSink)
                m_overlongSink(m_strOverlongHead);
            m_strOverlongHead.clear();
        }
        else
        {
            m_strCarry.append(data + pos, end - pos);
            Take(std::move(m_strCarry), sink);
        }
        m_strCarry.clear();
        pos = end + 1;
    }

    if (nul)
    {
        // The zero byte cut the block: what it interrupted is not a line.
        Reset();
        return;
    }
    if (m_bDiscarding)
        return;
    m_strCarry.append(data + pos, text - pos);
    if (m_strCarry.size() > kMaxLine)
    {
        m_strOverlongHead = m_strCarry.substr(0, kOverlongHead);
        m_strCarry.clear();
        m_bDiscarding = true;
    }
}
