/*
 * Builds a seek index for an MPEG file by streaming it through a scanner and recording the byte
 * offset of each group of pictures. Each entry pairs a display frame with a pack offset. The index
 * stores the source's size and modification time from SourceStamp, so LoadStxIndex rejects it once
 * the source changes. SaveStxIndex writes a temporary file under a per-process name and renames it
 * over the target, so a failed save leaves the existing index untouched.
 */
#include "stx_index.h"

#include "engines/media_info/mpeg_stream_scanner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr char kMagic[8] = {'C', 'V', 'S', 'T', 'X', 0, 0, 0};
constexpr uint32_t kVersion = 1;

struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Both copy the raw bytes of v, so the file layout follows the host's byte order and type sizes; a
// short write or read returns false.
template <typename T> bool Put(FILE* f, T v) { return std::fwrite(&v, sizeof v, 1, f) == 1; }
template <typename T> bool Get(FILE* f, T& v) { return std::fread(&v, sizeof v, 1, f) == 1; }
} // namespace

bool SourceStamp(const std::string& path, int64_t& size, int64_t& mtime)
{
    struct stat st;
    // Directories, devices and other non-regular files are reported as absent, so they are never
    // indexed.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = st.st_size;
    mtime = st.st_mtime;
    return true;
}

StxResult BuildStxIndex(const std::string& sourcePath, StxIndex& index, const std::function<bool(int)>& progress)
{
    // The picture sink only appends, so the entries left over from an earlier use of the same
    // object must be cleared here.
    index = StxIndex{};
    if (!SourceStamp(sourcePath, index.nSourceSize, index.nSourceMtime))
        return StxResult::Missing;
    FilePtr f(std::fopen(sourcePath.c_str(), "rbe"));
    if (!f)
        return StxResult::Missing;
    CMpegStreamScanner scanner;
    // One entry point per group of pictures: the first I picture after a sequence header.
    scanner.SetPictureSink([&index](const MpegPictureEntry& p) {
        if (p.nCodingType == 1 && (p.bAfterSequenceHeader || index.entries.empty()))
            index.entries.push_back({p.nDisplayFrame, p.nPackOffset});
    });
    // Blocks of about half a percent of the file, so progress comes every percent.
    const size_t blockSize = static_cast<size_t>(std::clamp<int64_t>(index.nSourceSize / 200, 4096, 1 << 16));
    // Example: a 10,000,000 byte source gives 50,000 byte blocks; sources under 819,200 bytes use
    // 4096, and sources over 13,107,200 are capped at 65,536.
    std::vector<uint8_t> block(blockSize);
    int64_t done = 0;
    int lastPercent = -1;
    for (;;)
    {
        const size_t got = std::fread(block.data(), 1, block.size(), f.get());
        if (got > 0)
            scanner.Feed(block.data(), got);
        done += static_cast<int64_t>(got);
        // An empty source reports 100 at once instead of dividing by zero.
        const int percent = index.nSourceSize > 0 ? static_cast<int>(done * 100 / index.nSourceSize) : 100;
        if (percent != lastPercent && progress)
        {
            lastPercent = percent;
            // The callback runs only when the percentage changes, and returning true abandons the
            // build.
            if (progress(percent))
                return StxResult::Stopped;
        }
        // A short read means end of file or an error, and ferror below tells them apart.
        if (got < block.size())
            break;
    }
    if (std::ferror(f.get()))
        return StxResult::Missing;
    scanner.Finish();
    const MpegScanResult& r = scanner.Result();
    if (!r.IsValid() || index.entries.empty())
        return StxResult::NotMpeg;
    index.nRateCode = r.nFrameRateCode;
    index.nFrameCount = r.nFrames;
    return StxResult::Ok;
}

StxResult LoadStxIndex(const std::string& indexPath, const std::string& sourcePath, StxIndex& index)
{
    index = StxIndex{};
    FilePtr f(std::fopen(indexPath.c_str(), "rbe"));
    if (!f)
        return StxResult::Missing;
    char magic[8];
    uint32_t version = 0, rate = 0;
    int64_t count = 0;
    // The header is read as magic, version, rate, size, mtime, frame count, entry count. The count
    // must be positive, no larger than the frame count and at most 16,777,216, which bounds the
    // resize before any entry is read.
    if (std::fread(magic, 1, sizeof magic, f.get()) != sizeof magic || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !Get(f.get(), version) || version != kVersion || !Get(f.get(), rate) || !Get(f.get(), index.nSourceSize) ||
        !Get(f.get(), index.nSourceMtime) || !Get(f.get(), index.nFrameCount) || !Get(f.get(), count) || count <= 0 ||
        count > index.nFrameCount || count > (int64_t(1) << 24))
        return StxResult::Mismatch;
    index.nRateCode = static_cast<int32_t>(rate);
    index.entries.resize(static_cast<size_t>(count));
    for (StxEntry& e : index.entries)
        if (!Get(f.get(), e.nFrame) || !Get(f.get(), e.nBytePos))
            return StxResult::Mismatch;
    int64_t size = 0, mtime = 0;
    // The stamp is compared only after the whole file parses, and any change in size or mtime
    // gives Mismatch.
    if (!SourceStamp(sourcePath, size, mtime) || size != index.nSourceSize || mtime != index.nSourceMtime)
        return StxResult::Mismatch;
    return StxResult::Ok;
}

bool SaveStxIndex(const std::string& indexPath, const StxIndex& index)
{
    // The process id in the name keeps concurrent savers from writing into the same temporary
    // file.
    const std::string temp = indexPath + ".tmp" + std::to_string(::getpid());
    {
        FilePtr f(std::fopen(temp.c_str(), "wbe"));
        if (!f)
            return false;
        bool ok = std::fwrite(kMagic, 1, sizeof kMagic, f.get()) == sizeof kMagic && Put(f.get(), kVersion) &&
                  Put(f.get(), static_cast<uint32_t>(index.nRateCode)) && Put(f.get(), index.nSourceSize) &&
                  Put(f.get(), index.nSourceMtime) && Put(f.get(), index.nFrameCount) &&
                  Put(f.get(), static_cast<int64_t>(index.entries.size()));
        for (const StxEntry& e : index.entries)
            ok = ok && Put(f.get(), e.nFrame) && Put(f.get(), e.nBytePos);
        // Flushing here reports buffered write errors before the file is renamed into place.
        ok = ok && std::fflush(f.get()) == 0;
        if (!ok)
        {
            // The handle is closed before the temporary file is removed.
            f.reset();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), indexPath.c_str()) != 0)
    {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
