// The file source: reads a clip file and offers it as one undecoded stream.
// The graph puts a splitter behind it when it is connected.
#pragma once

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

private:
    std::string m_strPath;
    ClipInfo m_Info;
};
} // namespace media
