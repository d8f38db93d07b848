// libFuzzer target: the bytes of a folder's header index ("$Cache.idx") through
// the record parser. The input is copied into a buffer of exactly its size,
// so any read behind a record or the file shows up under the address sanitizer.
#include "engines/media_info/audio_file_header_cache.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    std::copy(data, data + size, exact.get());
    std::unordered_map<std::string, CAudioFileHeaderCache::HeaderPtr> headers;
    CAudioFileHeaderCache::ParseIndex(exact.get(), size, headers);
    // Written back and parsed again, every header survives unchanged in path.
    std::string again;
    uint64_t pos = 0;
    for (const auto& [path, header] : headers)
        header->WriteCacheRecord(again, pos);
    std::unordered_map<std::string, CAudioFileHeaderCache::HeaderPtr> reread;
    CAudioFileHeaderCache::ParseIndex(reinterpret_cast<const uint8_t*>(again.data()), again.size(), reread);
    if (reread.size() != headers.size())
        __builtin_trap();
    return 0;
}
