// The process-wide counter a file class numbers its staging copies and
// temporary names with (each class has its own). Safe across threads.
#pragma once

#include <mutex>

class CTempNameCounter
{
public:
    // The current number; the counter then moves on, back to 0 above wrapAbove.
    int Take(int wrapAbove)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = m_nNext++;
        if (m_nNext > wrapAbove)
            m_nNext = 0;
        return n;
    }
    void Set(int next)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nNext = next;
    }

private:
    std::mutex m_mutex;
    int m_nNext = 0;
};
