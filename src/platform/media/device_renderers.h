// Renderer filters made from devices: the output card's video renderer (a
// DeckLink card through decklinkvideosink, or a virtual output device) and an
// audio renderer (a system audio device, or a null renderer that keeps time).
#pragma once

#include "platform/media/filter.h"
#include "platform/media/reference_clock.h"
#include "platform/media/virtual_output_device.h"

#include <memory>

namespace media
{
// The pixel formats an output card's sink (decklinkvideosink) takes; the
// virtual card takes the same.
inline constexpr const char* kCardVideoCaps = "video/x-raw,format=(string){UYVY,v210,ARGB,BGRA}";

class OutputVideoRenderer : public Filter
{
public:
    // A card's sink element (taken over), or a virtual device when `sink` is none.
    OutputVideoRenderer(const std::string& name, GstElement* sink, std::shared_ptr<VirtualOutputDevice> device);
    ~OutputVideoRenderer() override;
    // Opens the card (its sink goes from NULL to READY; a virtual device is
    // taken). The card's clock exists only from then on.
    HResult Open();
    // The card's clock; E_NOINTERFACE before the card is opened (hook "QueryReferenceClock").
    HResult QueryReferenceClock(Ref<ReferenceClock>& out);

private:
    GstElement* m_pSink;
    std::shared_ptr<VirtualOutputDevice> m_pDevice;
    bool m_bOpened = false;
};

class AudioRendererFilter : public Filter
{
public:
    // A device's sink element (taken over), or none for a null renderer.
    AudioRendererFilter(const std::string& name, GstElement* sink);
};
} // namespace media
