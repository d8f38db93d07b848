// Files whose index job was dropped while it ran. Once the library has
// returned from the job's call, the dropped-jobs thread hands the file back
// here; the GUI thread, which alone enters the library on the board handle,
// takes it and closes it on the board before deleting its decoder settings
// (CStradisGraph::CloseDroppedFiles).
#pragma once

#include "engines/board/stradis_decoder_api.h"

#include <cstdint>
#include <string>
#include <vector>

struct StradisDroppedFile
{
    StradisHandle hSettings = 0;
    // The board handle the file was open on when its job was dropped (0: the
    // file was not open), and the board's generation then: a board deleted
    // since closed the file with it.
    StradisHandle hBoard = 0;
    uint32_t nBoardGeneration = 0;
    // The clip's name for the technical log.
    std::string strName;
};

// Any thread: the file's job has left the library.
void HandBackDroppedFile(StradisDroppedFile file);
// The files handed back so far, in that order; the list is left empty.
std::vector<StradisDroppedFile> TakeDroppedFiles();
