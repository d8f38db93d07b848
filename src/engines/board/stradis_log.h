// Technical-log helpers of the board engine: every library call is logged
// before it runs and, when it succeeds, again with " Success". Success is a
// 0 result unless the call gives a handle, where it is a non-zero one.
#pragma once

#include "engines/board/stradis_host.h"
#include "platform/sys/str_format.h"

#include <string>

void StradisLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

template <typename Call, typename Succeeded> auto StradisLoggedCall(const std::string& line, Call call, Succeeded ok)
{
    StradisHost().WriteTechLog(line);
    auto result = call();
    if (ok(result))
        StradisHost().WriteTechLog(line + " Success");
    return result;
}

template <typename Call> auto StradisLoggedCall(const std::string& line, Call call)
{
    return StradisLoggedCall(line, call, [](auto result) { return result == 0; });
}

// A call that gives a handle: 0 is its failure.
template <typename Call> auto StradisLoggedHandleCall(const std::string& line, Call call)
{
    return StradisLoggedCall(line, call, [](auto handle) { return handle != 0; });
}
