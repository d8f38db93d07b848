/*
 * Answers stream questions from a ClipInfo, which either ScanClip fills from the path or the
 * caller passes in. PutFilename must succeed first; until then the stream queries fail.
 * PutCurrentStream picks the index that GetStreamMediaType reads.
 */
#include "platform/media/media_detector.h"

#include "platform/media/failure_hooks.h"
#include "platform/media/media_result.h"

namespace media
{
HResult MediaDetector::Create(Ref<MediaDetector>& out)
{
    // Emptied first so that a failing hook leaves the caller holding nothing.
    out.Reset();
    if (ShouldFail("CreateMediaDet"))
        return E_FAIL;
    out = Ref<MediaDetector>(new MediaDetector);
    return S_OK;
}

HResult MediaDetector::PutFilename(const std::string& path)
{
    std::string reason;
    // The scan's reason is dropped; a failed scan shows only as VFW_E_UNSUPPORTED_STREAM.
    m_bScanned = ScanClip(path, m_Info, reason);
    // Reset so that a stream chosen for an earlier clip cannot index past this clip's list.
    m_nStream = 0;
    return m_bScanned ? S_OK : VFW_E_UNSUPPORTED_STREAM;
}

HResult MediaDetector::PutFilename(const std::string&, const ClipInfo& info)
{
    m_Info = info;
    // A supplied info with no streams counts as not scanned, the same as a failed scan.
    m_bScanned = !m_Info.streams.empty();
    m_nStream = 0;
    return m_bScanned ? S_OK : VFW_E_UNSUPPORTED_STREAM;
}

HResult MediaDetector::GetOutputStreams(int32_t* pCount) const
{
    if (!pCount)
        return E_POINTER;
    *pCount = m_bScanned ? static_cast<int32_t>(m_Info.streams.size()) : 0;
    return m_bScanned ? S_OK : E_FAIL;
}

HResult MediaDetector::PutCurrentStream(int32_t index)
{
    if (!m_bScanned || index < 0 || index >= static_cast<int32_t>(m_Info.streams.size()))
        return E_INVALIDARG;
    m_nStream = index;
    return S_OK;
}

HResult MediaDetector::GetStreamMediaType(MediaType* pType) const
{
    if (!pType)
        return E_POINTER;
    // The empty check guards the index below. m_nStream stays in range because only
    // PutCurrentStream, after its bounds check, or a reset to 0 sets it.
    if (ShouldFail("GetStreamMediaType") || !m_bScanned || m_Info.streams.empty())
        return E_FAIL;
    *pType = MediaTypeOf(m_Info.streams[static_cast<size_t>(m_nStream)]);
    return S_OK;
}
} // namespace media
