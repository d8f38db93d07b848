/*
 * Builds a tee whose outputs each get a queue branch, created only when the pin is prepared for
 * connection. AddTeeBranch is shared with other tee filters, which can configure the queue it
 * returns. OnConnected adds a new untargeted pin whenever the newest one is connected, so one free
 * output always remains.
 */
#include "platform/media/tee_filter.h"

#include "platform/media/failure_hooks.h"

#include <gst/gst.h>

namespace media
{
HResult TeeFilter::Create(Ref<TeeFilter>& out)
{
    out.Reset();
    if (ShouldFail("CreateTee"))
        return E_FAIL;
    out = Ref<TeeFilter>(new TeeFilter);
    return S_OK;
}

TeeFilter::TeeFilter() : Filter("Infinite Pin Tee Filter")
{
    m_pTee = gst_element_factory_make("tee", nullptr);
    gst_bin_add(GST_BIN(m_pBin), m_pTee);
    AddPin("Input", PinDirection::Input, PinKind::Any, m_pTee, "sink");
    AddFreeOutput();
}

void TeeFilter::AddFreeOutput()
{
    ++m_nOutputs;
    // Pins are numbered from 1: the constructor creates "Output1", and connecting it creates
    // "Output2".
    AddUntargetedPin("Output" + std::to_string(m_nOutputs), PinDirection::Output, PinKind::Any);
}

GstElement* AddTeeBranch(GstElement* bin, GstElement* tee, Pin* pin)
{
    // A pin that already has a target gets no second branch, so calling this twice for one pin is
    // harmless.
    GstPad* existing = gst_ghost_pad_get_target(GST_GHOST_PAD(pin->Pad()));
    if (existing)
    {
        gst_object_unref(existing);
        return nullptr;
    }
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    gst_bin_add(GST_BIN(bin), queue);
    // Each branch requests its own tee source pad, and the queue decouples that branch's thread
    // from the others.
    GstPad* teeSrc = gst_element_request_pad_simple(tee, "src_%u");
    GstPad* queueSink = gst_element_get_static_pad(queue, "sink");
    gst_pad_link(teeSrc, queueSink);
    gst_object_unref(queueSink);
    gst_object_unref(teeSrc);
    GstPad* queueSrc = gst_element_get_static_pad(queue, "src");
    gst_ghost_pad_set_target(GST_GHOST_PAD(pin->Pad()), queueSrc);
    gst_object_unref(queueSrc);
    return queue;
}

void TeeFilter::PrepareOutput(Pin* pin) { AddTeeBranch(m_pBin, m_pTee, pin); }

void TeeFilter::OnConnected(Pin* pin)
{
    // Only a connection on the last-added pin, which is the free one, adds another pin;
    // reconnecting an older pin does not.
    if (pin->Direction() == PinDirection::Output && pin->ConnectedTo() && pin == Pins().back().get())
        AddFreeOutput();
}
} // namespace media
