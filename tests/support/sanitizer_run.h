// Checks of real-time pace and tight time bounds are left out in the thread
// sanitizer run (scripts/test-tsan.sh sets CARDOVELLINE_TSAN_RUN=1): the
// sanitizer slows every thread several times, so such checks measure the
// sanitizer. The normal run keeps them with their usual bounds.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport
{
inline bool UnderThreadSanitizerRun()
{
    const char* run = std::getenv("CARDOVELLINE_TSAN_RUN");
    return run && std::strcmp(run, "1") == 0;
}

// False in the sanitizer run, where it notes in the test's output which pace
// check is skipped; true otherwise.
inline bool PaceChecked(const char* what)
{
    if (!UnderThreadSanitizerRun())
        return true;
    std::printf("[   NOTE   ] pace check skipped under the thread sanitizer: %s\n", what);
    ::testing::Test::RecordProperty("pace_check_skipped", what);
    return false;
}
} // namespace testsupport

// Skips a whole test that measures pace, with the reason.
#define SKIP_PACE_TEST_UNDER_TSAN()                                                                      \
    do                                                                                                   \
    {                                                                                                    \
        if (testsupport::UnderThreadSanitizerRun())                                                      \
            GTEST_SKIP() << "measures real-time pace; skipped under the thread sanitizer";               \
    } while (0)
