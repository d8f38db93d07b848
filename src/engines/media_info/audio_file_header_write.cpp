// Writes a header's metadata: a metadata list into WAV and AVI files, a
// sidecar beside any other clip.
#include "engines/media_info/audio_file_header.h"

#include <cstring>

#include "engines/media_info/file_byte_reader.h"
#include "engines/media_info/metadata_block.h"
#include "engines/media_info/riff_chunks.h"
#include "files/file_string.h"
#include "platform/fs/file_truncate.h"

namespace
{
enum class RiffKind
{
    Wav,
    Avi,
    Other
};

// Where the metadata list goes in a RIFF file, found by walking its chunks.
struct ListPlacement
{
    bool bFound = false;       // WAV: a "data" chunk; AVI: a "LIST"/"INFO" list
    int64_t nListPos = 0;
    int64_t nHideInfoAt = -1;  // list type to overwrite with "QV$$", or -1
};

ListPlacement PlaceList(CByteReader& reader, RiffKind kind, int64_t walkEnd)
{
    ListPlacement place;
    int64_t pos = 12;
    while (pos < walkEnd)
    {
        uint8_t head[12] = {};
        if (reader.ReadAt(pos, head, sizeof head) < 8)
            break;
        const uint32_t size = ReadLE32(head + 4);
        const int64_t next = pos + 8 + int64_t(size) + (size & 1);
        if (kind == RiffKind::Wav && std::memcmp(head, "data", 4) == 0)
        {
            place.bFound = true;
            place.nListPos = next;
            return place;
        }
        if (kind == RiffKind::Avi && std::memcmp(head, "LIST", 4) == 0 && std::memcmp(head + 8, "INFO", 4) == 0)
        {
            place.bFound = true;
            if (next < walkEnd)
            {
                place.nHideInfoAt = pos + 8;
                place.nListPos = reader.Length();
            }
            else
                place.nListPos = pos;
            return place;
        }
        pos = next;
    }
    place.nListPos = pos;
    return place;
}

bool Fail(bool bReport, std::string* message, const char* text)
{
    if (bReport && message)
        *message = text;
    return false;
}
} // namespace

bool CAudioFileHeader::WriteHeader(const std::string& path, bool bReport, std::string* message)
{
    const std::string block = BuildTagText();
    CFileString clip;
    if (!clip.Open(path, fsys::modeReadWrite | fsys::shareDenyNone))
        return Fail(bReport, message, "Error opening wave file.");

    uint8_t head[12] = {};
    const int64_t got = clip.Read(head, sizeof head);
    RiffKind kind = RiffKind::Other;
    if (got == 12 && std::memcmp(head, "RIFF", 4) == 0)
    {
        if (std::memcmp(head + 8, "WAVE", 4) == 0)
            kind = RiffKind::Wav;
        else if (std::memcmp(head + 8, "AVI ", 4) == 0)
            kind = RiffKind::Avi;
    }
    const int64_t fileLength = clip.GetLength();
    const int64_t walkEnd = int64_t(ReadLE32(head + 4)) + 8;
    // An AVI file continued by further RIFF chunks (OpenDML) cannot take a
    // list at the end of its first chunk without damage; its metadata goes
    // into the sidecar, which is where AVI metadata is read from anyway.
    if (kind == RiffKind::Avi && walkEnd < fileLength)
        kind = RiffKind::Other;

    if (kind != RiffKind::Other)
    {
        CFileByteReader reader(clip);
        const ListPlacement place = PlaceList(reader, kind, walkEnd);
        if (kind == RiffKind::Wav && !place.bFound)
        {
            clip.Close();
            return Fail(bReport, message, "File has no data chunk.");
        }
        // A chunk that claims more bytes than the file holds (a recording
        // never finished) would put the list far behind the end of the file.
        if (place.nListPos > fileLength)
        {
            clip.Close();
            return Fail(bReport, message, "Error writing wave file.");
        }
        bool ok = true;
        if (place.nHideInfoAt >= 0)
            ok = clip.Seek(place.nHideInfoAt, fsys::seekBegin) == place.nHideInfoAt && clip.Write("QV$$", 4);
        const std::string list = metadata_block::BuildMetadataList(block);
        const int64_t listEnd = place.nListPos + static_cast<int64_t>(list.size());
        uint8_t riffSize[4];
        WriteLE32(riffSize, static_cast<uint32_t>(listEnd - 8));
        ok = ok && clip.Seek(place.nListPos, fsys::seekBegin) == place.nListPos &&
             clip.Write(list.data(), static_cast<int64_t>(list.size())) && clip.Seek(4, fsys::seekBegin) == 4 &&
             clip.Write(riffSize, 4);
        ok = clip.Close() && ok;
        ok = ok && fsys::TruncateFile(path, listEnd);
        return ok ? true : Fail(bReport, message, "Error writing wave file.");
    }

    CFileString sidecar;
    const bool ok = sidecar.Open(SidecarPath(path), fsys::modeCreate | fsys::modeWrite | fsys::shareExclusive) &&
                    WriteMtxFile(sidecar) && sidecar.Close();
    clip.Close();
    return ok ? true : Fail(bReport, message, "Error writing the sidecar file.");
}
