// The command lines the operator's buttons and dialogs produce. They are the
// lines of the network command language, so a local request takes the same
// road as a remote one. Qt-free: the windows call these, tests check them.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace local_commands
{
// A chosen file name may go into a command line only when it cannot change
// the line: no ";" (it would end the value and start a new key), no control
// character (a line feed would split the line) and no blank at either end
// (the parameter reader trims them away). On refusal *reason (when given)
// receives the text for the operator.
bool IsSafeCommandFilename(const std::string& name, std::string* reason);

// The extension rule of the file dialogs: the chosen path stays as it is,
// unless no such file exists and the path with ".mpg" appended does.
std::string WithMpgWhenMissing(const std::string& path, const std::function<bool(const std::string&)>& exists);

std::string PlayLine(int32_t nSequence, const std::string& file);
// With bEnd the play stops at nEndMs ("PlayToTimeInMS").
std::string PlayFromLine(int32_t nSequence, const std::string& file, int32_t nStartMs, bool bEnd, int32_t nEndMs);
std::string CopyLine(int32_t nSequence, const std::string& file);
std::string RecordLine(int32_t nSequence, const std::string& file, const std::string& start, const std::string& stop);
std::string StopLine(int32_t nChannel, int32_t nSequence);

// The Format Command dialog's commands, in its list order.
enum FormatCommand
{
    FC_QUEUE_COPY,
    FC_QUEUE_BUFFER,
    FC_QUEUE_PLAY,
    FC_CLEAR_QUEUE,
    FC_CLEAR_LAST_FRAME,
    FC_STOP_ALL,
    FC_COUNT
};
const char* FormatCommandName(int nCommand);
bool FormatCommandTakesFile(int nCommand);
// The composed line ("" for an index out of range).
std::string FormatCommandLine(int nCommand, int32_t nSequence, const std::string& file, const std::string& expires,
                              const std::string& notBefore, bool bKeepLastFrame);
// The default not-before ("hh:mm:ss" of now) and expiry texts. The expiry is
// four hours later; when that falls on a later day it is written with its
// date ("MM/DD/YYYY hh:mm:ss"), since a time alone reads as today.
std::string NotBeforeText(std::time_t now);
std::string ExpiresText(std::time_t now);

// Record times: hours, minutes, seconds and a fraction with `decimals`
// digits (tenths, hundredths or milliseconds of the remainder). With hours
// not zero or bShowHours "hh:mm:ss", else "mm:ss" when minutes are not zero,
// else "ss".
std::string FormatRecordTime(int32_t ms, bool bShowHours, int decimals);
// [[hours:]minutes:]seconds[.fraction]; a fraction of one, two or three
// digits counts as tenths, hundredths or milliseconds, any other as none.
int32_t ParseRecordTime(const std::string& text);
// The default record window: start ten seconds from the time of day, stop
// ten seconds later, both wrapped into the day (milliseconds since midnight).
void DefaultRecordWindow(int64_t n64MsSinceMidnight, int32_t* pnStartMs, int32_t* pnStopMs);
} // namespace local_commands
