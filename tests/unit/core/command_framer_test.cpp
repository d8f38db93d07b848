// Cutting received blocks into lines, per connection.
#include "core/command_framer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

// Feeds each block in order to the same framer and collects every whole line it hands back, so a
// line split across blocks comes out once; text after the last line feed stays held in the framer
// and is not returned.
Lines Frame(CCommandFramer& framer, const std::vector<std::string>& blocks)
{
    Lines lines;
    for (const std::string& b : blocks)
        framer.Feed(b.data(), b.size(), [&](const std::string& l) { lines.push_back(l); });
    return lines;
}

// Appending the char '\0' to a std::string keeps it as a real byte rather than ending the text, so
// Nul("ab", "c") has size 4.
std::string Nul(const char* before, const char* after) { return std::string(before) + '\0' + after; }
} // namespace

TEST(CommandFramer, CutsBlocksIntoLines)
{
    // The prefix "C 1 2 3 Queue Filename=" is 23 characters, so adding kMaxLine - 23 letters gives
    // a line of exactly kMaxLine characters, the longest kept.
    const std::string longLine = "C 1 2 3 Queue Filename=" + std::string(CCommandFramer::kMaxLine - 23, 'a');
    struct Case
    {
        const char* name;
        std::vector<std::string> blocks;
        Lines expected;
    };
    // The cases show that lines under six characters are dropped ("C 1 2" has five), a carriage
    // return stays in the line, and text left without a line feed, such as the trailing "C 7", is
    // never emitted.
    const Case cases[] = {
        {"one line", {"C 1 2 3 NOOP\n"}, {"C 1 2 3 NOOP"}},
        {"carriage return stays", {"C 1 2 3 NOOP\r\n"}, {"C 1 2 3 NOOP\r"}},
        {"two lines in one block, in order", {"C 1 2 3 NOOP\nC 4 5 6 GetVersions\n"}, {"C 1 2 3 NOOP", "C 4 5 6 GetVersions"}},
        {"line split over two blocks runs once whole", {"C 1 2 ", "3 NOOP\n"}, {"C 1 2 3 NOOP"}},
        {"line split over three blocks", {"C 1", " 2 3 NO", "OP\nC 7"}, {"C 1 2 3 NOOP"}},
        {"five characters dropped, six kept", {"C 1 2\nC 1 23\n"}, {"C 1 23"}},
        {"empty line dropped", {"\n\n\nC 1 2 3 NOOP\n"}, {"C 1 2 3 NOOP"}},
        {"unterminated text waits for its line feed", {"C 1 2 3 NOOP"}, {}},
        {"other first letters are still lines (routing is the socket's)", {"R2 1 2 3 Success. NOOP.\nX 1 2 3 NOOP\n"},
         {"R2 1 2 3 Success. NOOP.", "X 1 2 3 NOOP"}},
        {"two blanks are kept for the interpreter", {"C  1 2 3 NOOP\n"}, {"C  1 2 3 NOOP"}},
        {"a line of the longest length is kept", {longLine.substr(0, 5000), longLine.substr(5000) + "\n"}, {longLine}},
        {"an over-long line is dropped up to its line feed",
         {std::string(6000, 'C'), std::string(6000, 'C'), std::string(6000, 'C') + "\nC 1 2 3 NOOP\n"}, {"C 1 2 3 NOOP"}},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh framer so no held text from an earlier case joins its first line.
        CCommandFramer framer;
        EXPECT_EQ(Frame(framer, c.blocks), c.expected) << c.name;
    }
}

// A line holding a zero byte goes to the invalid-line sink (its head before
// the zero byte) in its place among the others; no other line is lost,
// however the bytes were split.
TEST(CommandFramer, ALineHoldingAZeroByteIsInvalidAndTheOthersKeepTheirOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> blocks;
        Lines expected;  // good lines, and "invalid:<head>" for the sink
    };
    const Case cases[] = {
        {"in the middle of a line, one block",
         {Nul("C 1 1 1 NOOP\nC 2 2 2 GetVersions x=", "y\nC 3 3 3 NOOP\n")},
         {"C 1 1 1 NOOP", "invalid:C 2 2 2 GetVersions x=", "C 3 3 3 NOOP"}},
        {"at the start of a line", {Nul("C 1 1 1 NOOP\n", "C 2 2 2 NOOP\nC 3 3 3 NOOP\n")},
         {"C 1 1 1 NOOP", "invalid:", "C 3 3 3 NOOP"}},
        {"at the end of a line", {Nul("C 1 1 1 NOOP\nC 2 2 2 NOOP", "\nC 3 3 3 NOOP\n")},
         {"C 1 1 1 NOOP", "invalid:C 2 2 2 NOOP", "C 3 3 3 NOOP"}},
        {"split over two blocks, zero byte in the first",
         {Nul("C 1 1 1 NOOP\nC 2 2 2 No", "Op"), "x\nC 3 3 3 NOOP\n"},
         {"C 1 1 1 NOOP", "invalid:C 2 2 2 No", "C 3 3 3 NOOP"}},
        {"split over two blocks, zero byte in the second",
         {"C 1 1 1 NOOP\nC 2 2 2 No", Nul("Op", "x\nC 3 3 3 NOOP\n")},
         {"C 1 1 1 NOOP", "invalid:C 2 2 2 NoOp", "C 3 3 3 NOOP"}},
        {"several zero bytes, several lines", {Nul("C 1 1 1 A", "\nC 2 2 2 B") + Nul("", "\nC 3 3 3 C\n")},
         {"invalid:C 1 1 1 A", "invalid:C 2 2 2 B", "C 3 3 3 C"}},
        {"a short line with a zero byte is dropped as short lines are", {Nul("C", "\nC 3 3 3 NOOP\n")},
         {"C 3 3 3 NOOP"}},
        {"a zero byte alone in a block", {"C 1 1 1 NO", std::string(1, '\0'), "OP\nC 3 3 3 NOOP\n"},
         {"invalid:C 1 1 1 NO", "C 3 3 3 NOOP"}},
    };
    for (const Case& c : cases)
    {
        CCommandFramer framer;
        Lines got;
        // The sink gets only the part of the line before its first zero byte; the "invalid:"
        // prefix lets one vector record good and invalid lines in the order the framer produced
        // them.
        framer.SetInvalidSink([&](const std::string& head) { got.push_back("invalid:" + head); });
        for (const std::string& b : c.blocks)
            framer.Feed(b.data(), b.size(), [&](const std::string& l) { got.push_back(l); });
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(CommandFramer, ResetForgetsTheUnfinishedLine)
{
    CCommandFramer framer;
    EXPECT_TRUE(Frame(framer, {"C 1 2 3 Qu"}).empty());
    // Pending counts the bytes of the unfinished line: "C 1 2 3 Qu" has 10.
    EXPECT_EQ(framer.Pending(), 10u);
    // After Reset the held "C 1 2 3 Qu" is gone, so the next line comes out alone instead of
    // appended to it.
    framer.Reset();
    EXPECT_EQ(Frame(framer, {"C 4 5 6 NOOP\n"}), Lines{"C 4 5 6 NOOP"});

    // Binary garbage then a good line.
    std::string garbage;
    // The multiplier is odd, so each run of 256 values of i yields every byte value once; the 4096
    // bytes hold each value 16 times, line feeds and zero bytes among them.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) % 256);
    CCommandFramer other;
    Lines lines = Frame(other, {garbage, "\nC 1 2 3 NOOP\n"});
    // Only the last line is checked, because the lines cut out of the garbage are not asserted;
    // the point is that the good line after it still comes through.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "C 1 2 3 NOOP");
}
