// Header cache and INI cache figures, in a temporary folder:
// - a folder of N clips (10,000 by default, or the first argument) described
//   by ".mtx" sidecars: loading all N headers from the folder's "$Cache.idx"
//   against reading the N sidecars one by one (each through a fresh cache with
//   the index switched off);
// - INI lookups per second from CIniCache (memory) against CIni2 reading the
//   settings file itself (its value cache bypassed).
// Printed as times and as ratios against the reference in the same run.
#include "core/ini_cache.h"
#include "core/settings_access.h"
#include "engines/media_info/audio_file_header_cache.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Loads every clip's header through a fresh cache; the clip count it found.
size_t LoadAll(CIniCache& settings, const std::string& folder, int clips)
{
    CAudioFileHeaderCache cache(FolderCacheSaveSetting(settings));
    size_t found = 0;
    for (int i = 0; i < clips; ++i)
        if (auto h = cache.GetHeader(folder + "/clip" + std::to_string(i) + ".mp4", 3600000, false);
            h && h->LengthInMS > 0)
            ++found;
    return found;
}
} // namespace

int main(int argc, char** argv)
{
    const int clips = argc > 1 ? std::atoi(argv[1]) : 10000;
    char pattern[] = "/tmp/bench-header-cache-XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string folder = root + "/clips";
    std::filesystem::create_directory(folder);
    for (int i = 0; i < clips; ++i)
    {
        const std::string base = folder + "/clip" + std::to_string(i);
        Write(base + ".mp4", "clip");
        Write(base + ".mtx", "Description=Clip number " + std::to_string(i) + "\r\nArtist=Station\r\nLengthInMS=" +
                                 std::to_string(30000 + i) + "\r\nMtxEnd\r\n");
    }
    const std::string on = root + "/on.ini", off = root + "/off.ini";
    Write(on, "[Cache]\r\nSaveFolderCacheToDisk=Yes\r\n");
    Write(off, "[Cache]\r\nSaveFolderCacheToDisk=No\r\n");
    CIniCache settingsOn, settingsOff;
    settingsOn.SetDefaultFile(on);
    settingsOff.SetDefaultFile(off);

    // The index, written once from a cache that read the sidecars.
    {
        CAudioFileHeaderCache cache(FolderCacheSaveSetting(settingsOn));
        LoadAll(settingsOff, folder, clips);
        for (int i = 0; i < clips; ++i)
            cache.GetHeader(folder + "/clip" + std::to_string(i) + ".mp4", 3600000, false);
        cache.SaveFolder(folder);
    }

    auto start = std::chrono::steady_clock::now();
    const size_t fromSidecars = LoadAll(settingsOff, folder, clips);
    const double sidecarSeconds = Seconds(start);
    start = std::chrono::steady_clock::now();
    const size_t fromIndex = LoadAll(settingsOn, folder, clips);
    const double indexSeconds = Seconds(start);
    std::printf("headers of %d clips: sidecars one by one %.3f s (%zu found), from $Cache.idx %.3f s (%zu found); "
                "index %.1fx faster\n",
                clips, sidecarSeconds, fromSidecars, indexSeconds, fromIndex, sidecarSeconds / indexSeconds);

    // INI lookups.
    std::string ini = "[Cache]\r\n";
    for (int k = 0; k < 50; ++k)
        ini += "Key" + std::to_string(k) + "=value " + std::to_string(k) + "\r\n";
    Write(on, ini);
    settingsOn.RemoveFile(on);
    const int lookups = 200000;
    start = std::chrono::steady_clock::now();
    size_t chars = 0;
    for (int i = 0; i < lookups; ++i)
        chars += settingsOn.GetString("Cache", "Key" + std::to_string(i % 50), "", false).size();
    const double cacheSeconds = Seconds(start);
    CIni2 ini2;
    const int fileLookups = 20000;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < fileLookups; ++i)
        chars += ini2.GetStringFile("Cache", "Key" + std::to_string(i % 50), "", on, false, true).size();
    const double fileSeconds = Seconds(start);
    const double cacheRate = lookups / cacheSeconds, fileRate = fileLookups / fileSeconds;
    std::printf("INI lookups per second: CIniCache %.0f, CIni2 reading the file %.0f; cache %.0fx (%zu chars)\n",
                cacheRate, fileRate, cacheRate / fileRate, chars);

    std::filesystem::remove_all(root);
    return 0;
}
