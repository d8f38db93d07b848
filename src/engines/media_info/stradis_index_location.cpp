/*
 * Splits a clip path into the folder and name of its index: "C:\clips\a.b.mpg" gives "C:\clips\"
 * and "a.b.stx".
 */
#include "engines/media_info/stradis_index_location.h"

void StradisIndexLocation(const std::string& strPath, std::string& strFolder, std::string& strName)
{
    const size_t sep = strPath.find_last_of("\\/");
    strFolder = sep == std::string::npos ? "" : strPath.substr(0, sep + 1);
    const std::string file = sep == std::string::npos ? strPath : strPath.substr(sep + 1);
    const size_t dot = file.rfind('.');
    strName = (dot == std::string::npos ? "" : file.substr(0, dot)) + ".stx";
}
