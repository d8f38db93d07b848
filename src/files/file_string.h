// The first-generation buffered file (media-file information reads ".mtx"
// sidecars with it). Same behaviour as CFileString2.
#pragma once

#include "files/line_buffered_file.h"

class CFileString : public CLineBufferedFile
{
};
