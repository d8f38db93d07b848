// libFuzzer target: received bytes through the line framing and every command
// line through the interpreter. The process commands are left out (they would
// start and end real programs); replies go nowhere (no socket) and the logs
// are off, so nothing is written.
#include "core/cardovelline_app.h"
#include "core/command_framer.h"
#include "core/command_params.h"
#include "queue/queue_entry.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
CCardovellineApp& App()
{
    static CCardovellineApp* app = [] {
        auto* a = new CCardovellineApp;
        a->m_bLogEnable = false;
        a->m_bTechLogEnable = false;
        return a;
    }();
    return *app;
}

bool StartsProcesses(std::string line)
{
    std::string word;
    for (int i = 0; i < 5; ++i)
        CCardovellineApp::GetCommandWord(line, word);
    return word == "Spawn" || word == "SpawnMinimized" || word == "KillProcess";
}

void RunLine(const std::string& line)
{
    CCardovellineApp& app = App();
    std::string rest = line;
    CommandParams::Read(rest);
    if (line[0] != 'C' || StartsProcesses(line))
        return;
    app.InterpretCommand(line);
    app.m_strPendingMessage.clear();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the block size, so lines are cut across blocks.
    if (size == 0)
        return 0;
    size_t block = 1 + data[0] % 64;
    CCommandFramer framer;
    for (size_t pos = 1; pos < size; pos += block)
    {
        size_t n = std::min(block, size - pos);
        framer.Feed(reinterpret_cast<const char*>(data + pos), n, RunLine);
    }
    // Entries made by Queue lines stay out of every slot (no tick runs).
    CCardovellineApp& app = App();
    for (CQueue* e : app.m_QueueArray)
        delete e;
    app.m_QueueArray.clear();
    app.m_saHistory.clear();
    return 0;
}
