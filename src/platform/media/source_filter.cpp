#include "platform/media/source_filter.h"

#include "platform/fs/confined_open.h"

#include <cerrno>

#include <gst/gst.h>

namespace media
{
SourceFilter::SourceFilter(const std::string& path, ClipInfo info)
    : Filter(path), m_strPath(path), m_Info(std::move(info))
{
    // A name under a held folder is opened beneath it now and read through
    // that descriptor, so a link planted at the name later is never followed.
    std::string location = path;
    int heldFolder = -1;
    std::string rest;
    if (fsys::SplitHeldFolderName(path, &heldFolder, &rest))
    {
        m_File.Reset(fsys::OpenForReading(path));
        if (m_File.IsOpen())
            location = m_File.Path();
        else
        {
            m_nOpenError = errno ? errno : ENOENT;
            location.clear();
        }
    }
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    g_object_set(src, "location", location.empty() ? nullptr : location.c_str(), nullptr);
    gst_bin_add(GST_BIN(m_pBin), src);
    AddPin("Output", PinDirection::Output, PinKind::Stream, src, "src");
}
} // namespace media
