// Locations the tests need: the built server, its folder and the source tree.
#pragma once

#include <string>

namespace testsupport
{
inline std::string ServerBinary() { return CARDOVELLINE_BINARY; }
inline std::string BinDir() { return CARDOVELLINE_BIN_DIR; }
inline std::string SourceDir() { return CARDOVELLINE_SOURCE_DIR; }
} // namespace testsupport
