// Values of the tagged binary records in a folder's header index
// ("$Cache.idx"). All numbers are little-endian. Each reader takes the record
// bytes and a position, reads one value there and moves the position past
// it; each writer puts one value at the position (the buffer grows as needed)
// and moves the position past it.
//
// A tagged field is a 16-bit tag, a 16-bit length and the value. The tagged
// date and time says 4 in its length field but holds 7 bytes.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/sys/clock.h"

namespace tagged
{
// Bytes of a tagged field's header (tag and length).
constexpr uint64_t kFieldHeader = 4;
// Bytes of a date and time value, and what its length field says.
constexpr uint64_t kDateTimeBytes = 7;
constexpr uint16_t kDateTimeLengthField = 4;

// Fixed-size readers: the caller makes sure the value lies inside the record.
int32_t Read8(const uint8_t* buffer, uint64_t& position); // signed byte
uint16_t Read16(const uint8_t* buffer, uint64_t& position);
uint32_t Read32(const uint8_t* buffer, uint64_t& position);
int64_t Read64(const uint8_t* buffer, uint64_t& position);
double ReadDouble(const uint8_t* buffer, uint64_t& position);
bool ReadBool(const uint8_t* buffer, uint64_t& position); // 16-bit, not 0 = true
// The seven date and time fields as stored: year (signed 16-bit), month, day,
// hour, minute, second (signed bytes).
sys::LocalTime ReadDateTimeFields(const uint8_t* buffer, uint64_t& position);
// The same fields as a local calendar time; 0 when they name no valid time.
std::time_t ReadDateTime(const uint8_t* buffer, uint64_t& position);

// The text up to its zero byte; a text that meets end first is cut there.
// The position moves past the zero byte (or to end).
std::string ReadText(const uint8_t* buffer, uint64_t& position, uint64_t end);

// A field whose tag is not known: position stands just behind its header.
// Appends one block holding the header and the length bytes of the value to
// blocks and moves the position past the value.
void KeepRawField(const uint8_t* buffer, uint64_t& position, uint16_t tag, uint16_t length,
                  std::vector<std::string>& blocks);

void Write8(std::string& buffer, uint64_t& position, int32_t value);
void Write16(std::string& buffer, uint64_t& position, uint16_t value);
void Write32(std::string& buffer, uint64_t& position, uint32_t value);
void Write64(std::string& buffer, uint64_t& position, int64_t value);
void WriteDouble(std::string& buffer, uint64_t& position, double value);
void WriteBool(std::string& buffer, uint64_t& position, bool value); // 16-bit 1 or 0
void WriteDateTimeFields(std::string& buffer, uint64_t& position, const sys::LocalTime& value);
// The calendar time in local time.
void WriteDateTime(std::string& buffer, uint64_t& position, std::time_t value);
void WriteText(std::string& buffer, uint64_t& position, const std::string& text); // and its zero byte

// Tag, length field, value.
void WriteTagged8(std::string& buffer, uint64_t& position, uint16_t tag, int32_t value);
void WriteTagged16(std::string& buffer, uint64_t& position, uint16_t tag, uint16_t value);
void WriteTagged32(std::string& buffer, uint64_t& position, uint16_t tag, uint32_t value);
void WriteTaggedDateTime(std::string& buffer, uint64_t& position, uint16_t tag, std::time_t value);
void WriteTagged64(std::string& buffer, uint64_t& position, uint16_t tag, int64_t value);
void WriteTaggedDouble(std::string& buffer, uint64_t& position, uint16_t tag, double value);
void WriteTaggedBool(std::string& buffer, uint64_t& position, uint16_t tag, bool value);
void WriteTaggedText(std::string& buffer, uint64_t& position, uint16_t tag, const std::string& text);

// The blocks kept by KeepRawField, the last kept first.
void WriteKeptRawFields(std::string& buffer, uint64_t& position, const std::vector<std::string>& blocks);
} // namespace tagged
