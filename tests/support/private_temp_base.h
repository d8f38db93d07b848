// Points TMPDIR (where the file classes make their private staging folders)
// at a folder of the build tree that only the tests use, so that no other
// program's sweep of the common temporary folder takes the staging copies
// of a test's processes from under them. Called before the first staging
// copy of the process; the folder stays for later tests.
#pragma once

#include "support/test_paths.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace testsupport
{
inline void UsePrivateTempBase()
{
    const std::string base = BinDir() + "/test-tmp";
    mkdir(base.c_str(), 0700);
    setenv("TMPDIR", base.c_str(), 1);
}
} // namespace testsupport
