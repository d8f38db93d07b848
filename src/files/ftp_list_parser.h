// The listing parser of the older FTP client.
#pragma once

#include "files/ftp_list_parser2.h"

class CFtpListParser : public CFtpListParser2
{
};
