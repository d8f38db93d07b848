// Checks of real-time pace and tight bounds (time, resident memory) are left
// out in the thread sanitizer run (scripts/test-tsan.sh sets
// CARDOVELLINE_TSAN_RUN=1): the sanitizer slows every thread several times
// and keeps its own shadow memory, so such checks would measure the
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

// False in the sanitizer run, where it says in the test's output which check
// is skipped; true otherwise.
inline bool TightCheckWanted(const char* what)
{
    if (!UnderThreadSanitizerRun())
        return true;
    std::printf("[   NOTE   ] skipped under the thread sanitizer: %s\n", what);
    ::testing::Test::RecordProperty("skipped_under_tsan", what);
    return false;
}
} // namespace testsupport

// Skips a whole test that measures pace, with the reason.
#define SKIP_PACE_TEST_UNDER_TSAN(why)                                                    \
    do                                                                                    \
    {                                                                                     \
        if (testsupport::UnderThreadSanitizerRun())                                       \
            GTEST_SKIP() << "skipped under the thread sanitizer: " << (why);              \
    } while (0)
