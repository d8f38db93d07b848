// Stand-in for the outside vShare library of shared video buffer slots. It
// answers the three calls the server makes and records them, one line each,
// in the file named by $VSHARE_STANDIN_LOG (when set): "version", "init",
// "close". $VSHARE_STANDIN_VERSION (hex) sets the version it reports (default
// 0x500); $VSHARE_STANDIN_INIT=0 makes Init fail.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
std::mutex g_mutex;
bool g_bInitialised = false;

void Record(const char* what)
{
    const char* path = std::getenv("VSHARE_STANDIN_LOG");
    if (!path || !*path)
        return;
    FILE* f = std::fopen(path, "ae");
    if (!f)
        return;
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
}
} // namespace

extern "C" {
__attribute__((visibility("default"))) unsigned vShareVersion()
{
    Record("version");
    const char* v = std::getenv("VSHARE_STANDIN_VERSION");
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 16)) : 0x500u;
}

__attribute__((visibility("default"))) int Init()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Record("init");
    const char* r = std::getenv("VSHARE_STANDIN_INIT");
    g_bInitialised = !(r && std::strcmp(r, "0") == 0);
    return g_bInitialised ? 1 : 0;
}

__attribute__((visibility("default"))) void Close()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Record("close");
    g_bInitialised = false;
}
}
