// Technical-log helpers of the board engine: every library call is logged
// before it runs and, when it succeeds (0), again with " Success".
#pragma once

#include "engines/board/stradis_host.h"
#include "platform/sys/str_format.h"

#include <string>

void StradisLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

template <typename Call> auto StradisLoggedCall(const std::string& line, Call call)
{
    StradisHost().WriteTechLog(line);
    auto result = call();
    if (result == 0)
        StradisHost().WriteTechLog(line + " Success");
    return result;
}
