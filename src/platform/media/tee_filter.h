// The infinite pin tee: copies its input to every connected output; there is
// always one free output pin ("Output1", "Output2", ...). A branch is made
// only when its pin is connected, so free pins never hold the stream up.
#pragma once

#include "platform/media/filter.h"

namespace media
{
// Links a new queue behind one more output of `tee` (inside `bin`) and makes
// it the target of the output pin's ghost pad; nothing when the pin already
// has a target. Returns the queue (to be configured), or none.
GstElement* AddTeeBranch(GstElement* bin, GstElement* tee, Pin* pin);

class TeeFilter : public Filter
{
public:
    // Hook "CreateTee".
    static HResult Create(Ref<TeeFilter>& out);
    void PrepareOutput(Pin* pin) override;
    void OnConnected(Pin* pin) override;

private:
    TeeFilter();
    void AddFreeOutput();

    GstElement* m_pTee;
    int m_nOutputs = 0;
};
} // namespace media
