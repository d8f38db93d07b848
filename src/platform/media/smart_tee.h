// The smart tee of a capture graph: pins "Input", "Capture" and "Preview".
// Every frame goes to the capture branch; the preview branch drops frames
// when its renderer falls behind, so the preview never holds up a recording.
// A branch is made only when its pin is connected.
#pragma once

#include "platform/media/filter.h"

namespace media
{
class SmartTeeFilter : public Filter
{
public:
    // Hook "CreateSmartTee".
    static HResult Create(Ref<SmartTeeFilter>& out);
    void PrepareOutput(Pin* pin) override;

private:
    SmartTeeFilter();

    GstElement* m_pTee;
};
} // namespace media
