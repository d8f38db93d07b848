// The README's quick start, run as a new user would: its shell lines exactly
// as written (in a temporary home folder, on a free port in place of the
// default one), against the real server built from this tree. The clip goes
// on air and the replies the README shows come back in its order. Then the
// README's command reference: every example line sent to the real server in
// the README's order, and every reply it shows checked.
#include "support/line_client.h"
#include "support/media_clips.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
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

// One example request of the command reference and the replies shown below it.
struct Example
{
    std::string line;
    std::vector<std::string> replies;
};

// The ```text blocks of the section under the heading, in order. Every line
// of such a block is a request ("C ...") or a reply ("R..."); anything else
// is returned as a request the server would not know, so the test fails.
std::vector<Example> ReferenceExamples(const std::string& readme, const std::string& heading)
{
    std::vector<Example> examples;
    const size_t at = readme.find("\n" + heading + "\n");
    if (at == std::string::npos)
        return examples;
    const size_t end = std::min(readme.find("\n## ", at + heading.size()), readme.size());
    for (size_t open = readme.find("```text\n", at); open < end; open = readme.find("```text\n", open))
    {
        const size_t close = readme.find("\n```", open + 8);
        std::istringstream block(readme.substr(open + 8, close - open - 8));
        for (std::string l; std::getline(block, l);)
        {
            if (l.rfind("R", 0) == 0 && !examples.empty())
                examples.back().replies.push_back(l);
            else
                examples.push_back({l, {}});
        }
        open = close + 4;
    }
    return examples;
}

// A reply as the README shows it, with "<time>" for a time of day and
// "<pid>" for a process number, as a pattern.
std::regex ReplyPattern(const std::string& shown)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    std::string pattern = std::regex_replace(shown, special, R"(\$&)");
    ReplaceAll(pattern, "<time>", "[0-9]{2}:[0-9]{2}:[0-9]{2}");
    ReplaceAll(pattern, "<pid>", "[0-9]+");
    return std::regex(pattern);
}

bool IsTimeLeft(const std::string& line) { return line.rfind("R3 ", 0) == 0; }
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

TEST(ReadmeCommandReference, EveryExampleGetsTheRepliesTheReadmeShows)
{
    const std::vector<Example> examples =
        ReferenceExamples(ReadAll(testsupport::SourceDir() + "/README.md"), "## Command reference");
    // Every command the server answers has an example.
    for (const char* word : {" NOOP", " GetVersions", " Queue ", " Pause ", " Seek ", " StopQueueEntry ",
                             " StopAllOperations", " ClearQueue", " ClearLastFrame", " PurgeCache", " Spawn ",
                             " SpawnMinimized ", " KillProcess "})
    {
        bool shown = false;
        for (const Example& e : examples)
            shown = shown || e.line.find(word) != std::string::npos;
        EXPECT_TRUE(shown) << word;
    }

    // The quick start's server with the reference's two additions: a
    // 20-second clip beside news.mpg, and a program Spawn may start (a copy
    // of sleep under the name the README uses, in a folder of the test's own).
    testsupport::TempDir home;
    const std::string clips = home / "clips";
    const std::string bin = home / "bin";
    ASSERT_EQ(::mkdir(clips.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    const std::string clip = "-f lavfi -i testsrc2=size=720x576:rate=25 -c:v mpeg2video -g 12 -bf 2 -f vob ";
    ASSERT_TRUE(testsupport::Ffmpeg("-t 3 " + clip + "'" + clips + "/news.mpg'"));
    ASSERT_TRUE(testsupport::Ffmpeg("-t 20 " + clip + "'" + clips + "/long.mpg'"));
    const std::string program = bin + "/cue-lights";
    testsupport::WriteFile(program, testsupport::ReadFile("/usr/bin/sleep"));
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);

    testsupport::ServerProcess server;
    server.WriteIni("[Cardovelline]\nGraphToUse=DeckLink\nSpawnAllowed=" + program + "\n[Path Mapping]\nX:=" + clips +
                    "\n");
    server.SetEnv("CARDOVELLINE_VIRTUAL_OUTPUT", server.Folder());
    ASSERT_TRUE(server.Start());
    auto client = testsupport::ConnectWhenListening(server);
    ASSERT_TRUE(client->Connected()) << server.Stderr();

    for (const Example& e : examples)
    {
        ASSERT_EQ(e.line.rfind("C ", 0), 0u) << "not a request: " << e.line;
        std::string line = e.line;
        ReplaceAll(line, "/usr/local/bin/cue-lights", program);
        ASSERT_TRUE(client->SendLine(line));
        for (const std::string& shown : e.replies)
        {
            std::string got = client->ReadLine(60000);
            while (IsTimeLeft(got) && !IsTimeLeft(shown))
                got = client->ReadLine(60000);
            ASSERT_TRUE(std::regex_match(got, ReplyPattern(shown)))
                << "request: " << e.line << "\nREADME: " << shown << "\nserver: " << got;
        }
    }
    // Nothing more than the README shows (time-left lines aside).
    ASSERT_TRUE(client->SendLine("C 9 9 9 NOOP"));
    for (std::string got = client->ReadLine(); got != "R2 9 9 9 Success. NOOP."; got = client->ReadLine())
    {
        ASSERT_NE(got, "");
        EXPECT_TRUE(IsTimeLeft(got)) << got;
    }
    EXPECT_EQ(server.Stop(), 0) << server.Stderr();
}
