// A reference clock a renderer offers, to be made the graph's sync source.
#pragma once

#include "platform/media/ref_counted.h"

typedef struct _GstClock GstClock;

namespace media
{
class ReferenceClock : public RefCounted
{
public:
    explicit ReferenceClock(GstClock* clock); // takes a reference of its own
    ~ReferenceClock() override;
    GstClock* Clock() const { return m_pClock; }

private:
    GstClock* m_pClock;
};
} // namespace media
