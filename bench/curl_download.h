// The reference for the FTP benchmarks: libcurl (the library of the curl
// tool) fetching a file into a local file, timed inside the benchmark's own
// process as the project's classes are.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace bench
{
// The parts of an "ftp://host:port/|user|password|/path" name.
struct FtpName
{
    std::string server; // "ftp://host:port/"
    std::string user, password, path;
};

inline FtpName SplitFtpName(const std::string& name)
{
    FtpName n;
    size_t a = name.find('|');
    size_t b = a == std::string::npos ? a : name.find('|', a + 1);
    size_t c = b == std::string::npos ? b : name.find('|', b + 1);
    if (c == std::string::npos)
        return n;
    n.server = name.substr(0, a);
    n.user = name.substr(a + 1, b - a - 1);
    n.password = name.substr(b + 1, c - b - 1);
    n.path = name.substr(c + 1);
    return n;
}

// Seconds libcurl takes to fetch `file` (a path on the server) into `local`;
// -1 on failure.
inline double CurlDownloadSeconds(const FtpName& server, const std::string& file, const std::string& local)
{
    FILE* out = std::fopen(local.c_str(), "wbe");
    if (!out)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    CURL* curl = curl_easy_init();
    const std::string url = server.server + (file.empty() || file[0] != '/' ? file : file.substr(1));
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, server.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, server.password.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    const bool closed = std::fclose(out) == 0;
    if (rc != CURLE_OK || !closed)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace bench
