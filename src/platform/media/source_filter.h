// The file source: reads a clip file and offers it as one undecoded stream.
// The graph puts a splitter behind it when it is connected.
#pragma once

#include "platform/fs/held_descriptor.h"
#include "platform/media/clip_scan.h"
#include "platform/media/filter.h"

namespace media
{
class SourceFilter : public Filter
{
public:
    SourceFilter(const std::string& path, ClipInfo info);
    const ClipInfo& Info() const { return m_Info; }
    const std::string& Path() const { return m_strPath; }
    // False when a name under a held folder could not be opened beneath it
    // (errno kept in OpenError()); the source then reads nothing.
    bool IsOpen() const { return m_nOpenError == 0; }
    int OpenError() const { return m_nOpenError; }

private:
    std::string m_strPath;
    ClipInfo m_Info;
    // The clip file opened beneath its held folder, read by the source
    // through its own descriptor path.
    fsys::HeldDescriptor m_File;
    int m_nOpenError = 0;
};
} // namespace media
