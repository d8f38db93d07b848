// Cuts the bytes received on one connection into lines.
//
// A line ends at a line feed (the line feed is dropped, a carriage return in
// front of it stays in the line). Lines shorter than 6 characters are dropped.
// Text after the last line feed of a block is carried over and completed by the
// next block, so a line split over two TCP segments arrives whole. A line that
// cannot be a command (one holding a zero byte, or one longer than kMaxLine,
// which is dropped up to its line feed as it comes) goes to the invalid-line
// sink (if set) once its line feed came: the line's first kInvalidHead bytes
// before any zero byte, so the sender can be answered. The lines around it
// keep their order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class CCommandFramer
{
public:
    static constexpr size_t kMinLine = 6;
    static constexpr size_t kMaxLine = 9999;
    static constexpr size_t kInvalidHead = 80;

    using LineSink = std::function<void(const std::string& line)>;

    // Where the head of each invalid line goes once its line feed came.
    void SetInvalidSink(LineSink sink) { m_invalidSink = std::move(sink); }

    // Frames one received block; every complete line goes to sink in order.
    void Feed(const char* data, size_t length, const LineSink& sink);
    // Forgets the unfinished line (a new connection starts clean).
    void Reset();
    // Bytes of the unfinished line held for the next block.
    size_t Pending() const { return m_strCarry.size(); }

private:
    void Take(std::string&& line, const LineSink& sink);
    void Invalid(const std::string& line);

    std::string m_strCarry;
    bool m_bDiscarding = false;  // inside an over-long line: skip to its line feed
    std::string m_strInvalidHead; // the first bytes of the line being skipped
    LineSink m_invalidSink;
};
