// The README's quick start, run as a new user would: its shell lines exactly
// as written (in a temporary home folder, on a free port in place of the
// default one), against the real server built from this tree. The clip goes
// on air and the replies the README shows come back in its order.
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The first ```sh block after the heading; "" when there is none.
std::string QuickStartLines(const std::string& readme, const std::string& heading)
{
    const size_t at = readme.find(heading);
    if (at == std::string::npos)
        return "";
    const size_t open = readme.find("```sh\n", at);
    const size_t close = open == std::string::npos ? open : readme.find("\n```", open + 6);
    if (close == std::string::npos)
        return "";
    return readme.substr(open + 6, close - open - 6) + "\n";
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

TEST(ReadmeQuickStart, TheReadmesLinesPutAClipOnAir)
{
    std::string lines = QuickStartLines(ReadAll(testsupport::SourceDir() + "/README.md"), "## Quick start: a clip on air");
    ASSERT_NE(lines, "");
    ASSERT_NE(lines.find("60100"), std::string::npos);
    ReplaceAll(lines, "60100", std::to_string(testsupport::ServerProcess::FreePort()));

    testsupport::TempDir home;
    std::ofstream(home / "quick_start.sh") << lines;
    const std::string build = testsupport::BinDir().substr(0, testsupport::BinDir().rfind('/'));
    // Bounded as a whole; the script's own last line ends the server.
    const std::string cmd = "cd '" + testsupport::SourceDir() + "' && HOME='" + home.Path() + "' BUILD_DIR='" + build +
                            "' timeout -k 10 240 bash '" + (home / "quick_start.sh") + "' > '" + (home / "out.txt") +
                            "' 2> '" + (home / "err.txt") + "'";
    const int rc = std::system(cmd.c_str());
    const std::string out = ReadAll(home / "out.txt");
    EXPECT_EQ(rc, 0) << out << ReadAll(home / "err.txt");

    std::vector<std::string> got;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        got.push_back(l);
    const std::vector<std::string> expected = {
        "R1 1 1 100 Started buffering news.mpg", "R1 1 1 100 Successfully completed buffering news.mpg",
        "R1 1 1 100 Started playing news.mpg", "R2 1 1 100 Play Successfully Completed news.mpg", "75"};
    size_t next = 0;
    int timeLeft = 0;
    for (const std::string& l : got)
    {
        if (next < expected.size() && l == expected[next])
            ++next;
        timeLeft += l.rfind("R3 1 1 100 Time Left: 00:00:0", 0) == 0;
        EXPECT_NE(l.rfind("R0", 0), 0u) << l;
    }
    EXPECT_EQ(next, expected.size()) << out;
    EXPECT_GE(timeLeft, 1) << out;
}
