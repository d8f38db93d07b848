// Test hook: makes any named step of the media layer fail, so each failure
// text of the engines can be reached. Names are set in code by tests, or for
// the whole process by the environment variable CARDOVELLINE_MEDIA_FAIL (a
// comma-separated list) when the real binary is under test.
//
// Step names: CreateFilterGraph, QueryMediaControl, QueryMediaEvent,
// QueryMediaEventEx, QueryMediaSeeking, QueryMediaFilter, SetNotifyWindow,
// CreateVideoRenderer, AddFilter, QueryFilterConfig, SetRenderingMode,
// QueryWindowlessControl, SetVideoClippingWindow, GetNativeVideoSize,
// RenderFile, CreateMediaDet, GetStreamMediaType, CreateSampleGrabber,
// QuerySampleGrabber, SetGrabberMediaType, AddSourceFilter, AddFilterByDevName,
// QueryReferenceClock, CreateTee, Connect, GetDuration, SetPositions, Run,
// Pause, Stop, StallStateChange (state changes never complete), SlowStop (a
// stop takes half a second, like the slowest seen on air); for the
// capture graph: CreateSmartTee, CreateAviMux, CreateFileWriter,
// QueryFileSinkFilter, SetFileName, CreateMjpegCompressor,
// QueryVideoCompression, GetCompressionInfo, SetQuality, EndStreams, and
// CaptureNoSignal (a virtual input made then delivers no frame, like a card
// without an input signal).
// "Step@N" fails only the N-th call of the step, counted from the last change
// of the set ("Connect@3": the third connection).
#pragma once

#include <string>

namespace media
{
// True when the named step is set to fail.
bool ShouldFail(const char* step);
void SetFailingStep(const std::string& step, bool fail = true);
void ClearFailingSteps();

// The time after which a state change still under way counts as stuck and
// turns the graph into an error (default 20 s).
void SetStateChangeLimitMs(int ms);
int StateChangeLimitMs();
} // namespace media
