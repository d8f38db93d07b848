// The second-generation buffered file, base of CFTPFile2.
#pragma once

#include "files/line_buffered_file.h"

class CFileString2 : public CLineBufferedFile
{
};
