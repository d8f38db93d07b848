/*
 * Stops a copy worker by setting m_bAbort and then polling m_bBusy, which the worker drops, or by
 * joining its thread.
 */
#include "queue/copy_job.h"

#include <chrono>

CCopyJob::~CCopyJob() { AbortAndJoin(); }

void CCopyJob::JoinFinishedThread()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

bool CCopyJob::AbortAndWait(int nWaits)
{
    m_bAbort = true;
    // Never joins, so the thread stays joinable until JoinUntil or AbortAndJoin joins it.
    for (int i = 0; i < nWaits && m_bBusy.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !m_bBusy.load();
}

bool CCopyJob::JoinUntil(std::chrono::steady_clock::time_point deadline)
{
    m_bAbort = true;
    while (m_bBusy.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The thread is joined only after busy has dropped, so the join does not wait on a worker that
    // is still copying.
    if (m_bBusy.load())
        return false;
    JoinFinishedThread();
    return true;
}

void CCopyJob::AbortAndJoin()
{
    // When no thread was started, the abort flag is left untouched.
    if (m_Thread.joinable())
    {
        m_bAbort = true;
        m_Thread.join();
    }
}
