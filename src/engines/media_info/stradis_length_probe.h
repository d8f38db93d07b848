// The length probe of the decoder-board family: the board library opens the
// clip on its own handle and settings (the clip on air is not touched), loads
// the clip's ".stx" index or builds it (reporting progress to the registered
// index-progress target, which can stop it), and gives the frame count and
// the picture-rate code. The clip's size and time become its ingest stamp.
#pragma once

#include <string>

class CAudioFileHeader;

// False with the library's error text in `message` when the probe fails.
bool ProbeStradisLength(const std::string& path, CAudioFileHeader& header, std::string& message);
