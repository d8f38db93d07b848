// The small text encodings used inside clip metadata values: intro and outro
// times, day-part flags and fade names.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace media_text
{
constexpr int kDayPartCount = 168;         // one flag per hour of the week
constexpr int kDayPartChars = kDayPartCount / 4;
using DayPartFlags = std::array<uint8_t, kDayPartCount>;

// "12.34" -> 12340 ms, "5" -> 5000 ms, "" -> 0. Digits are seconds up to "."
// or any other character; behind "." one digit of tenths and one of
// hundredths count. Only the first 69 characters are read; a number of
// seconds too large for the result is clamped to the largest that fits.
int32_t TimeTextToMs(const std::string& text);

// Day-part text -> flags: character i carries flags 4i..4i+3 in its bits
// 0..3. Flags whose character is missing are left as they are.
void DecodeDayParts(const std::string& text, DayPartFlags& flags);

// Flags -> the 42-character text (each character 0x40 + its 4-bit value).
std::string EncodeDayParts(const DayPartFlags& flags);

// Fade name -> type: 0 none/unknown, 1 fade, 2 talk-over, 3 end of music.
int FadeTextToType(const std::string& text);
} // namespace media_text
