// The Stradis board's video output standards: 16-bit codes (high byte the
// raster-and-rate family, low byte the variant), their names, the order in
// which they are listed, and their frame rates. -1 is "Auto".
#pragma once

#include <cstdint>
#include <string>

constexpr int kVideoStandardCount = 76; // list positions 0..75, 0 being "Auto"

std::string VideoStandardToName(int32_t code);
// Compared without case in list order; "Auto" and unknown names give -1.
int32_t VideoStandardFromName(const std::string& name);
int32_t VideoStandardToListIndex(int32_t code);
int32_t VideoStandardFromListIndex(int32_t index);
int32_t VideoStandardFrameRateX1000(int32_t code, int32_t fallback);
// MPEG picture-rate code (ISO/IEC 13818-2) to frames per second x 1000;
// any other code gives 29970.
int32_t MpegPictureRateX1000(int32_t pictureRateCode);
