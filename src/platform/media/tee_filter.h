// The infinite pin tee: copies its input to every connected output; there is
// always one free output pin ("Output1", "Output2", ...). A branch is made
// only when its pin is connected, so free pins never hold the stream up.
#pragma once

#include "platform/media/filter.h"

namespace media
{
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
