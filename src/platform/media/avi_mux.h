// The AVI multiplexer: one output pin "AVI Out" and always one free input pin
// ("Input 01", "Input 02", ...); an input becomes a video or an audio stream
// of the file by what is connected to it. The file's header and index are
// written when the streams end, so a recording must end with end-of-stream.
#pragma once

#include "platform/media/filter.h"

namespace media
{
class AviMuxFilter : public Filter
{
public:
    // Hook "CreateAviMux".
    static HResult Create(Ref<AviMuxFilter>& out);
    bool Accepts(const Pin* input, const Pin* output) const override;
    void PrepareInput(Pin* input, Pin* output) override;
    void OnConnected(Pin* pin) override;

private:
    AviMuxFilter();
    void AddFreeInput();

    GstElement* m_pMux;
    int m_nInputs = 0;
};
} // namespace media
