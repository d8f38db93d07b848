// Taking a graph down (stopping its pipeline, removing its filters, releasing
// them) waits on GStreamer's streaming threads, for a moment or, now and
// then, for hundreds of milliseconds. The GUI thread hands that work to one
// teardown thread instead and goes on; the jobs run there one after another,
// in the order they were handed over.
#pragma once

#include <functional>

namespace media
{
// Runs `job` on the teardown thread. A job owns what it releases: nothing it
// touches may belong to the caller once handed over.
void TearDownLater(std::function<void()> job);
// True while a handed-over job has not finished (a graph that would open the
// same device waits for this on later ticks rather than in one).
bool TeardownsPending();
// Waits until every job handed over so far has finished, at most `timeoutMs`;
// true when none is left (shutdown, and tests that count live objects).
bool FinishTeardowns(int timeoutMs);
} // namespace media
