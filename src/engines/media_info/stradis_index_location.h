// Where the decoder board keeps a clip's ".stx" index: beside the clip, named
// for it. The board engine and the board's length probe both open it here.
#pragma once

#include <string>

// The index's folder (the clip's path up to and including the last separator,
// '/' or '\\') and name (the file name up to its last '.', then ".stx").
void StradisIndexLocation(const std::string& strPath, std::string& strFolder, std::string& strName);
