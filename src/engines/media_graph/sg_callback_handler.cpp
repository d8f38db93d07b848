/*
 * Alpha-blends a 32-bit overlay bitmap in place into the video samples that the sample grabber
 * delivers. LoadOverlayBitmap reads and checks the file on the caller's thread. It then takes
 * m_mutex, parks the pixels and header in the back slot of a two-slot store and sets m_bSwap.
 * SampleCB and BufferCB take the same mutex, and Blend flips the front index before it draws, so a
 * frame only ever sees one complete overlay. Until SetMediaType supplies a bitmap header with a
 * nonzero height, and an overlay is loaded, both callbacks return E_POINTER and leave the frame as
 * it is.
 */
#include "engines/media_graph/sg_callback_handler.h"

#include "platform/fs/file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace media;

namespace
{
// Upper bound on width × |height| × 4. A picture of 8192 × 8192 pixels is exactly 256 MiB and
// still passes, because the test is '>'.
constexpr int64_t kMaxOverlayBytes = 256ll * 1024 * 1024;

// Reads exactly `count` bytes; a short read is a failure (a truncated file).
HResult ReadOverlay(fsys::File& file, void* buffer, size_t count)
{
    if (!buffer)
        return E_POINTER;
    const int64_t got = file.Read(buffer, static_cast<int64_t>(count));
    // A negative count is an I/O error: the file's own error number becomes the HResult, or EIO
    // when the file reports none.
    if (got < 0)
        return HResultFromErrno(file.LastError() ? file.LastError() : EIO);
    // Fewer bytes than asked, for example 30 of 40, gives E_FAIL.
    return got == static_cast<int64_t>(count) ? S_OK : E_FAIL;
}

// Copies sizeof(T) bytes at p into a T, so header fields can sit at any alignment; they are read
// in host byte order.
template <class T> T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
} // namespace

HResult CSGCallbackHandler::QueryInterface(InterfaceId iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // Hands out this without calling AddRef, which does no counting anyway.
    if (iid == InterfaceId::IUnknown || iid == InterfaceId::ISampleGrabberCB)
    {
        *ppv = this;
        return S_OK;
    }
    return E_NOINTERFACE;
}

HResult CSGCallbackHandler::SetMediaType(const MediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    // m_pBitmapHeader points into this member copy, so the pointer stays valid until the next
    // SetMediaType replaces it.
    m_MediaType = *pmt;
    m_pBitmapHeader = GetBitmapInfoHeader(&m_MediaType);
    return S_OK;
}

HResult CSGCallbackHandler::SampleCB(double, MediaSample* pSample)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The overlay tested is the one Blend will use. With m_bSwap set that is m_nFront ^ 1, the
    // freshly loaded slot; otherwise it is the current front. An overlay height of 0 means no
    // overlay yet, so no blend and E_POINTER.
    if (!pSample || !m_pBitmapHeader || m_pBitmapHeader->biHeight == 0 || m_OverlayHeader[m_nFront ^ (m_bSwap ? 1 : 0)].biHeight == 0)
        return E_POINTER;
    uint8_t* data = nullptr;
    HResult hr = pSample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    // The sample's actual data length, not its buffer size, sets the row stride that Blend
    // derives.
    Blend(data, pSample->GetActualDataLength());
    return hr;
}

HResult CSGCallbackHandler::BufferCB(double, uint8_t* pBuffer, long bufferLen)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!pBuffer || m_OverlayHeader[m_nFront ^ (m_bSwap ? 1 : 0)].biHeight == 0)
        return E_POINTER;
    if (!m_pBitmapHeader || m_pBitmapHeader->biHeight == 0)
        return E_POINTER; // the frame's real height is needed to find its rows
    Blend(pBuffer, bufferLen);
    return S_OK;
}

void CSGCallbackHandler::Blend(uint8_t* pFrame, int64_t frameLength)
{
    // The flip happens here, under the callback's lock, so a load can never change the slot that a
    // frame in progress reads.
    if (m_bSwap)
    {
        m_nFront ^= 1;
        m_bSwap = false;
    }
    const BitmapInfoHeader& ov = m_OverlayHeader[m_nFront];
    const std::vector<uint8_t>& pixels = m_OverlayBuffer[m_nFront];
    // A negative height (rows stored top-down) is allowed; only the row count matters.
    const int64_t frameRows = std::abs(m_pBitmapHeader->biHeight);
    const int64_t overlayRows = std::abs(ov.biHeight);
    if (frameRows == 0 || overlayRows == 0 || frameLength <= 0)
        return;
    // Strides come from the byte lengths. A 1920 × 1080 frame of 8,294,400 bytes gives 7,680 bytes
    // per row; a 640 × 480 overlay of 1,228,800 bytes gives 2,560.
    const int64_t frameRow = frameLength / frameRows;
    const int64_t overlayRow = static_cast<int64_t>(pixels.size()) / overlayRows;
    const int64_t rows = std::min(frameRows, overlayRows); // rows beyond the frame are skipped
    // Pixels of 4 bytes each are blended per row. In the example above that is min(7680, 2560) / 4
    // = 640 pixels over 480 rows; overlay columns wider than the frame are cut off the same way.
    const int64_t count = std::min(frameRow, overlayRow) / 4;
    for (int64_t r = 0; r < rows; ++r)
    {
        uint8_t* f = pFrame + r * frameRow;
        const uint8_t* o = pixels.data() + r * overlayRow;
        for (int64_t i = 0; i < count; ++i, f += 4, o += 4)
        {
            // Scales alpha 0..255 to 0..65535 so that >> 16 divides by 65536, and the +32768
            // rounds. With alpha 128 (w = 32896), overlay 200 over frame 100 adds (32896 × 100 +
            // 32768) >> 16 = 50, giving 150; alpha 255 gives exactly 200.
            const int32_t w = o[3] * 257;
            for (int c = 0; c < 3; ++c)
                f[c] = static_cast<uint8_t>(f[c] + ((w * (o[c] - f[c]) + 32768) >> 16));
            // The fourth byte of every blended frame pixel is made fully opaque, whatever it held
            // before.
            f[3] = 255;
        }
    }
}

HResult CSGCallbackHandler::LoadOverlayBitmap(const std::string& fileName)
{
    if (fileName.empty())
        return E_POINTER;
    fsys::File file;
    fsys::FileError error;
    if (!file.Open(fileName, fsys::modeRead, &error))
        return HResultFromErrno(error.nErrno ? error.nErrno : EIO);
    uint8_t fileHeader[14];
    uint8_t info[40];
    HResult hr = ReadOverlay(file, fileHeader, sizeof fileHeader);
    // The first 16-bit field of the 14-byte file header must equal the bitmap signature; any other
    // file fails with E_FAIL.
    if (SUCCEEDED(hr) && Get<uint16_t>(fileHeader) != 0x4D42)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = ReadOverlay(file, info, sizeof info);
    BitmapInfoHeader header;
    if (SUCCEEDED(hr))
    {
        header.biSize = Get<uint32_t>(info);
        header.biWidth = Get<int32_t>(info + 4);
        header.biHeight = Get<int32_t>(info + 8);
        header.biPlanes = Get<uint16_t>(info + 12);
        header.biBitCount = Get<uint16_t>(info + 14);
        header.biCompression = Get<uint32_t>(info + 16);
        header.biSizeImage = Get<uint32_t>(info + 20);
        // Only 32-bit uncompressed pictures of a sane size are taken.
        const int64_t bytes = static_cast<int64_t>(header.biWidth) * std::abs(static_cast<int64_t>(header.biHeight)) * 4;
        // A failed check leaves hr at E_FAIL. On success the file's own biSizeImage is replaced by
        // the computed size, so the buffer that Blend splits into rows is exactly width × rows × 4
        // bytes.
        if (header.biCompression != BI_RGB || header.biBitCount != 32 || header.biWidth <= 0 || header.biHeight == 0 ||
            bytes > kMaxOverlayBytes)
            hr = E_FAIL;
        else
            header.biSizeImage = static_cast<uint32_t>(bytes);
    }
    if (SUCCEEDED(hr))
    {
        std::vector<uint8_t> pixels;
        try
        {
            // The allocation happens outside the lock; a failed allocation becomes E_OUTOFMEMORY
            // instead of an exception.
            pixels.resize(header.biSizeImage);
        }
        catch (const std::bad_alloc&)
        {
            hr = E_OUTOFMEMORY;
        }
        // The pixel rows are read straight after the 40-byte info header. A short file fails the
        // load and leaves both slots as they were.
        if (SUCCEEDED(hr))
            hr = ReadOverlay(file, pixels.data(), pixels.size());
        if (SUCCEEDED(hr))
        {
            // Only the hand-over is locked, so reading a large file never stalls the streaming
            // thread.
            std::lock_guard<std::mutex> lock(m_mutex);
            // A load that came before the previous one reached a frame replaces it.
            const int back = m_nFront ^ 1;
            m_OverlayBuffer[back] = std::move(pixels);
            m_OverlayHeader[back] = header;
            m_bSwap = true;
        }
    }
    // Reached on every path that opened the file, whatever hr holds.
    file.Close();
    return hr;
}
