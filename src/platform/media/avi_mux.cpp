/*
 * Builds the AVI multiplexer filter around one avimux element. The output pin targets the muxer's
 * source pad. Each input pin starts without a target and is bound to a newly requested video or
 * audio sink pad of the muxer only when the graph is about to link something into it. Once the
 * last input pin gets connected, a new free input is appended, so an unconnected input stays at
 * the end.
 */
#include "platform/media/avi_mux.h"

#include "platform/media/failure_hooks.h"

#include <gst/gst.h>

#include <cstdio>

namespace media
{
HResult AviMuxFilter::Create(Ref<AviMuxFilter>& out)
{
    out.Reset();
    // The test hook fails creation before any GStreamer element is made, and out stays empty.
    if (ShouldFail("CreateAviMux"))
        return E_FAIL;
    out = Ref<AviMuxFilter>(new AviMuxFilter);
    return S_OK;
}

AviMuxFilter::AviMuxFilter() : Filter("AVI Mux")
{
    m_pMux = gst_element_factory_make("avimux", nullptr);
    gst_bin_add(GST_BIN(m_pBin), m_pMux);
    AddPin("AVI Out", PinDirection::Output, PinKind::Stream, m_pMux, "src");
    AddFreeInput();
}

void AviMuxFilter::AddFreeInput()
{
    char name[24];
    // The counter is raised first, so the first input is "Input 01". It never goes down, so input
    // names are not reused.
    std::snprintf(name, sizeof name, "Input %02d", ++m_nInputs);
    AddUntargetedPin(name, PinDirection::Input, PinKind::Any);
}

bool AviMuxFilter::Accepts(const Pin* input, const Pin* output) const
{
    // Only the output's kind decides. An Any or Stream output is refused here, unlike the base
    // rule, because PrepareInput must choose between a video and an audio pad.
    return output->Kind() == PinKind::Video || output->Kind() == PinKind::Audio;
}

void AviMuxFilter::PrepareInput(Pin* input, Pin* output)
{
    // An input that already has a muxer pad keeps it. The target lookup returns a reference that
    // has to be dropped.
    GstPad* existing = gst_ghost_pad_get_target(GST_GHOST_PAD(input->Pad()));
    if (existing)
    {
        gst_object_unref(existing);
        return;
    }
    const bool video = output->Kind() == PinKind::Video;
    GstPad* muxSink = gst_element_request_pad_simple(m_pMux, video ? "video_%u" : "audio_%u");
    if (!muxSink)
        return; // the link then fails and the connection is refused
    gst_ghost_pad_set_target(GST_GHOST_PAD(input->Pad()), muxSink);
    gst_object_unref(muxSink);
    // The pin's kind then records what the input became: a pin fed by a Video output turns Video.
    input->SetKind(video ? PinKind::Video : PinKind::Audio);
}

void AviMuxFilter::OnConnected(Pin* pin)
{
    // Only a connection on the trailing input adds a new free input, which keeps one free input at
    // the end. Connecting an earlier input adds none.
    if (pin->Direction() == PinDirection::Input && pin->ConnectedTo() && pin == Pins().back().get())
        AddFreeInput();
}
} // namespace media
