#include "platform/media/source_filter.h"

#include <gst/gst.h>

namespace media
{
SourceFilter::SourceFilter(const std::string& path, ClipInfo info)
    : Filter(path), m_strPath(path), m_Info(std::move(info))
{
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    g_object_set(src, "location", path.c_str(), nullptr);
    gst_bin_add(GST_BIN(m_pBin), src);
    AddPin("Output", PinDirection::Output, PinKind::Stream, src, "src");
}
} // namespace media
