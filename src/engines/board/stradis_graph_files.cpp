// The board engine's files on the board: whether this engine's file is open
// there, its close, and the close of the files whose index job was dropped,
// each before its decoder settings are deleted (File_Close, then
// StradisDecoderSettings_Delete).
#include "engines/board/stradis_graph.h"

#include "engines/board/stradis_dropped_files.h"
#include "engines/board/stradis_library.h"
#include "engines/board/stradis_log.h"

namespace
{
CStradisLibrary& Lib() { return CStradisLibrary::Instance(); }
} // namespace

bool CStradisGraph::FileOpenOnBoard() const
{
    return m_hStradisDecoder != 0 && m_nFileOpenOnBoard != 0 && m_nFileOpenOnBoard == s_nBoardGeneration;
}

void CStradisGraph::CloseBoardFile(const char* pszOperation)
{
    StradisLoggedCall(StrFormat("CStradisGraph::%s: StradisDecoder_File_Close", pszOperation),
                      [&] { return Lib().FileClose(m_hStradisDecoder, m_hStradisSettings); });
    m_nFileOpenOnBoard = 0;
}

void CStradisGraph::DeleteSettings(const char* pszOperation, StradisHandle hSettings)
{
    StradisLoggedCall(StrFormat("CStradisGraph::%s: StradisDecoderSettings_Delete", pszOperation),
                      [&] { return Lib().SettingsDelete(hSettings); });
}

void CStradisGraph::CloseDroppedFiles()
{
    for (const StradisDroppedFile& file : TakeDroppedFiles())
    {
        const char* name = file.strName.c_str();
        if (file.hBoard != 0 && file.hBoard == m_hStradisDecoder && file.nBoardGeneration == s_nBoardGeneration)
            StradisLoggedCall(
                StrFormat("CStradisGraph::CloseDroppedFiles: StradisDecoder_File_Close Filename: %s", name),
                [&] { return Lib().FileClose(file.hBoard, file.hSettings); });
        else if (file.hBoard != 0)
            StradisLog("CStradisGraph::CloseDroppedFiles: StradisDecoder_File_Close - Not Called - the board was "
                       "deleted since, which closed the file. Filename: %s",
                       name);
        DeleteSettings("CloseDroppedFiles", file.hSettings);
    }
}
