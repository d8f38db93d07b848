// The listing parser of the older FTP client: the one parser of both
// generations (ftp_list_parser2.h), under its own name. Its number reader
// once took every character of a field as a digit ("12a" read as 169); no
// caller relies on that, so numbers end at the first non-digit here too, and
// sizes and times are 64-bit.
#pragma once

#include "files/ftp_list_parser2.h"

class CFtpListParser : public CFtpListParser2
{
};
