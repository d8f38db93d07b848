// The sample grabber: passes video through unchanged, converted to 32-bit RGB
// (bytes blue, green, red, x) of the frame size its media type names, and
// hands every sample to a callback on the streaming thread, which may change
// the sample's bytes in place. Without a media type it passes anything.
#pragma once

#include "platform/media/filter.h"

#include <mutex>

namespace media
{
// One sample as the callback sees it: the frame's bytes, writable.
class MediaSample
{
public:
    MediaSample(uint8_t* data, int32_t length) : m_pData(data), m_nLength(length) {}
    HResult GetPointer(uint8_t** ppBuffer) const;
    int32_t GetActualDataLength() const { return m_nLength; }

private:
    uint8_t* m_pData;
    int32_t m_nLength;
};

class ISampleGrabberCB
{
public:
    // Mode 0: one call per sample.
    virtual HResult SampleCB(double sampleTime, MediaSample* pSample) = 0;
    // Mode 1: one call per sample with its buffer.
    virtual HResult BufferCB(double sampleTime, uint8_t* pBuffer, long bufferLen) = 0;

protected:
    ~ISampleGrabberCB() = default;
};

class SampleGrabberFilter : public Filter
{
public:
    // Hook "CreateSampleGrabber".
    static HResult Create(Ref<SampleGrabberFilter>& out);

    // Fixes the media type it passes; for video, 32-bit RGB of the type's
    // frame size. Only before it is connected.
    HResult SetMediaType(const MediaType& mt);
    // Registers (or, with none, unregisters) the callback. When this returns
    // with none, no call of the old callback is running or will start.
    HResult SetCallback(ISampleGrabberCB* pCallback, int mode);
    ~SampleGrabberFilter() override;

private:
    SampleGrabberFilter();
    static int OnBuffer(GstPad* pad, void* info, void* self);
    int Buffer(void* info);

    GstElement* m_pPass;
    bool m_bHasType = false;
    std::mutex m_mutex; // guards the callback and serialises its calls
    ISampleGrabberCB* m_pCallback = nullptr;
    int m_nMode = 0;
};
} // namespace media
