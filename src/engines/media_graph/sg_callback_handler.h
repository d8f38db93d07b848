// The sample grabber's callback in the output-card graph: every video sample
// passes through it on the streaming thread. It keeps the stream's media type
// and can blend a 32-bit overlay picture with alpha into every frame; nothing
// in the running system loads an overlay, so frames pass unchanged.
#pragma once

#include "platform/media/sample_grabber.h"

#include <mutex>
#include <string>
#include <vector>

enum class InterfaceId
{
    IUnknown,
    ISampleGrabberCB,
    Other,
};

class CSGCallbackHandler : public media::ISampleGrabberCB
{
public:
    CSGCallbackHandler() = default;
    CSGCallbackHandler(const CSGCallbackHandler&) = delete;
    CSGCallbackHandler& operator=(const CSGCallbackHandler&) = delete;
    ~CSGCallbackHandler() = default;

    media::HResult QueryInterface(InterfaceId iid, void** ppv);
    // Not reference-counted: the engine embeds it and outlives every graph that calls it.
    uint32_t AddRef() { return 2; }
    uint32_t Release() { return 1; }

    // Copies the media type and remembers its bitmap header (none without video).
    media::HResult SetMediaType(const media::MediaType* pmt);
    media::HResult SampleCB(double sampleTime, media::MediaSample* pSample) override;
    media::HResult BufferCB(double sampleTime, uint8_t* pBuffer, long bufferLen) override;

    // Loads a 32-bit uncompressed bitmap as the next overlay; it reaches the
    // frames at the next sample.
    media::HResult LoadOverlayBitmap(const std::string& fileName);

private:
    void Blend(uint8_t* pFrame, int64_t frameLength);

    std::mutex m_mutex;
    media::MediaType m_MediaType;
    const media::BitmapInfoHeader* m_pBitmapHeader = nullptr; // into m_MediaType
    // One header per overlay buffer, so a blend never reads past the front buffer.
    media::BitmapInfoHeader m_OverlayHeader[2] = {};
    std::vector<uint8_t> m_OverlayBuffer[2];
    int m_nFront = 0;
    bool m_bSwap = false;
};
