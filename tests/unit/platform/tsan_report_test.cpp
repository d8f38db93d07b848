// The thread sanitizer run reports a race between two of the project's own
// threads even when one of them is a GStreamer streaming thread calling back
// into project code (its stack has GStreamer and GLib frames under the
// project's frame). The racing helper runs in a child process that must end
// with the sanitizer's report and exit code.
#include "platform/media/gst_runtime.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
// Written by the streaming thread's hand-off callback and by the test thread,
// on purpose with no lock.
long g_nRacyCounter = 0;

void CountOnStreamingThread(GstElement*, GstBuffer*, GstPad*, gpointer) { ++g_nRacyCounter; }

// Plays test frames into a fake sink whose hand-off callback writes the
// counter, while this thread writes it too; then ends the process.
[[noreturn]] void RaceWithAStreamingThread()
{
    media::EnsureGstInitialized();
    GstElement* pipeline =
        gst_parse_launch("videotestsrc num-buffers=200 ! video/x-raw,width=64,height=48 ! fakesink name=out", nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(sink, "signal-handoffs", TRUE, nullptr);
    g_signal_connect(sink, "handoff", G_CALLBACK(&CountOnStreamingThread), nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int i = 0; i < 200; ++i)
    {
        g_nRacyCounter = -i;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_message_unref(gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    std::exit(0);
}
} // namespace

TEST(ThreadSanitizerRun, ReportsARaceWithAStreamingThreadCallback)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sanitizer turns the clean exit into its own exit code 66.
    EXPECT_EXIT(RaceWithAStreamingThread(), ::testing::ExitedWithCode(66),
                "ThreadSanitizer: data race(.|\n)*CountOnStreamingThread");
#else
    GTEST_SKIP() << "a thread sanitizer build only (scripts/test-tsan.sh)";
#endif
}
