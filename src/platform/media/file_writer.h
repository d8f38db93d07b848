// The file writer: writes what reaches its input pin to a file, as it comes
// (no clock). The file name must be set before the graph runs.
#pragma once

#include "platform/media/filter.h"

#include <string>

namespace media
{
class FileWriterFilter : public Filter
{
public:
    // Hook "CreateFileWriter".
    static HResult Create(Ref<FileWriterFilter>& out);
    // The file sink interface: hook "SetFileName"; refused once the writer
    // is part of a running graph.
    HResult SetFileName(const std::string& path);
    const std::string& FileName() const { return m_strFileName; }

private:
    FileWriterFilter();

    GstElement* m_pSink;
    std::string m_strFileName;
};

using IFileSinkFilter = FileWriterFilter;
} // namespace media
