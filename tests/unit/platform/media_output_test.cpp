// The output-card road: source, sample grabber with its callback, infinite
// pin tee and a virtual output device that records every frame it shows;
// device lists by friendly name; the media detector and media types.
#include "platform/media/device_renderers.h"
#include "platform/media/failure_hooks.h"
#include "platform/media/filter_graph.h"
#include "platform/media/frame_checksum.h"
#include "platform/media/gst_runtime.h"
#include "platform/media/media_detector.h"
#include "platform/media/output_manager.h"
#include "platform/media/sample_grabber.h"
#include "platform/media/tee_filter.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace media;
using Clock = std::chrono::steady_clock;

namespace
{
// Keeps every frame the grabber hands over.
class GrabbedFrames : public ISampleGrabberCB
{
public:
    // Copies GetActualDataLength bytes from the sample into a new vector, so the frame is kept
    // after the call returns. The mutex keeps this append from overlapping Frames.
    HResult SampleCB(double, MediaSample* sample) override
    {
        uint8_t* p = nullptr;
        sample->GetPointer(&p);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_Frames.emplace_back(p, p + sample->GetActualDataLength());
        return S_OK;
    }
    // Only SampleCB keeps frames; PlayToDevice registers this object with mode 0, and this method
    // keeps nothing.
    HResult BufferCB(double, uint8_t*, long) override { return S_OK; }
    // Returns a copy taken under the lock, so the caller can work on it without holding the mutex.
    std::vector<std::vector<uint8_t>> Frames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_Frames;
    }

private:
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_Frames;
};

// The checksums of frames of the given caps as a card receives them:
// converted by videoconvert to a pixel format the card takes.
std::vector<uint64_t> CardChecksums(const std::vector<std::vector<uint8_t>>& frames, GstCaps* caps)
{
    std::vector<uint64_t> sums;
    // Builds appsrc → videoconvert → appsink, the same conversion a card's input gets, so its
    // output can be compared with what the virtual device records.
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstCaps* cardCaps = gst_caps_from_string(kCardVideoCaps);
    // The appsrc is given the caps the grabber negotiated, so the raw bytes are read in that
    // layout; TIME format makes the PTS values below meaningful.
    g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
    // The sink is limited to the card's caps, so videoconvert must produce a card format. Turning
    // off sync lets samples come out as soon as they are ready instead of at clock pace.
    g_object_set(sink, "caps", cardCaps, "sync", FALSE, nullptr);
    // The sink holds its own reference to the caps, so this one can be released.
    gst_caps_unref(cardCaps);
    gst_bin_add_many(GST_BIN(pipeline), src, convert, sink, nullptr);
    EXPECT_TRUE(gst_element_link_many(src, convert, sink, nullptr));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        GstBuffer* buf = gst_buffer_new_memdup(frames[i].data(), frames[i].size());
        // 25 frames a second, 40 ms apart: for example, frame 3 gets a PTS of 120 ms.
        GST_BUFFER_PTS(buf) = i * GST_SECOND / 25;
        // The push takes ownership of the buffer, so it is not unreffed here.
        gst_app_src_push_buffer(GST_APP_SRC(src), buf);
    }
    // End of stream is what makes the pull loop stop. A pull also returns null after 10 seconds
    // without a sample, which ends the loop early.
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND))
    {
        GstMapInfo map;
        // A sample that cannot be mapped adds no checksum, so sums can be shorter than frames.
        if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ))
        {
            sums.push_back(FrameChecksum(map.data, map.size));
            gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        }
        gst_sample_unref(sample);
    }
    // The pipeline is brought to NULL before the last reference is dropped, which stops streaming
    // first.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return sums;
}

class MediaOutput : public ::testing::Test
{
protected:
    // Creates the clip once for the whole suite: 50 frames of 320x240 MJPEG, which is 2 s at 25
    // fps, with an audio stream. It then enables the virtual output devices, passing them the
    // temporary folder.
    static void SetUpTestSuite()
    {
        s_pDir = new testsupport::TempDir;
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pDir / "av.avi", 50, 320, 240, "ball", true));
        ASSERT_TRUE(testsupport::MakeWav(*s_pDir / "a.wav", 1));
        EnableVirtualOutputs(s_pDir->Path());
    }
    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }
    void SetUp() override { m_nLiveBefore = LiveObjectCount(); }
    // Clears any injected failures, such as the one MediaDetectorAndMediaTypes sets, before
    // checking that every media object made during the test has been released.
    void TearDown() override
    {
        ClearFailingSteps();
        EXPECT_EQ(LiveObjectCount(), m_nLiveBefore) << "media objects left alive";
    }
    static testsupport::TempDir* s_pDir;
    int64_t m_nLiveBefore = 0;
};
testsupport::TempDir* MediaOutput::s_pDir = nullptr;

// Plays a clip through grabber and tee to an output device; returns the
// checksums of the grabber's frames in the card's pixel format.
std::vector<uint64_t> PlayToDevice(const std::string& clip, const std::string& device, bool withAudio)
{
    // The callback and the caps live outside the inner block, so they remain after the graph and
    // its filters are destroyed when that block ends.
    GrabbedFrames callback;
    GstCaps* grabbed = nullptr;
    {
        Ref<FilterGraph> g;
        EXPECT_EQ(FilterGraph::Create(g), S_OK);
        Ref<SampleGrabberFilter> grabber;
        EXPECT_EQ(SampleGrabberFilter::Create(grabber), S_OK);
        EXPECT_EQ(g->AddFilter(grabber, "Sample Grabber"), S_OK);
        Ref<Filter> source;
        EXPECT_EQ(g->AddSourceFilter(clip, "Video Source Filter", source), S_OK);
        Ref<Filter> renderer;
        EXPECT_EQ(CreateDeviceFilter(DeviceCategory::DeckLinkVideoOutput, device, renderer), S_OK);
        EXPECT_EQ(g->AddFilter(renderer, device), S_OK);
        Ref<ReferenceClock> clock;
        // Uses the device renderer's clock as the graph's clock, so frames are paced by the output
        // device. The cast relies on CreateDeviceFilter returning an OutputVideoRenderer for this
        // category.
        EXPECT_EQ(static_cast<OutputVideoRenderer*>(renderer.Get())->QueryReferenceClock(clock), S_OK);
        g->SetSyncSource(clock);

        Ref<MediaDetector> det;
        EXPECT_EQ(MediaDetector::Create(det), S_OK);
        det->PutFilename(clip);
        det->PutCurrentStream(0);
        MediaType mt;
        EXPECT_EQ(det->GetStreamMediaType(&mt), S_OK);
        EXPECT_EQ(mt.majortype, MajorType::Video);
        // Keeps the clip's video type but asks the grabber for RGB32, which is the layout of the
        // frames handed to the callback.
        mt.subtype = SubType::RGB32;
        EXPECT_EQ(grabber->SetMediaType(mt), S_OK);
        EXPECT_EQ(grabber->SetCallback(&callback, 0), S_OK);

        // Pin 0 of the source feeds the grabber's input, the grabber's output (pin 1) feeds the
        // tee's input, and the tee's first output feeds the device.
        EXPECT_EQ(g->Connect(source->Pins()[0].get(), grabber->Pins()[0].get()), S_OK);
        Ref<TeeFilter> tee;
        EXPECT_EQ(TeeFilter::Create(tee), S_OK);
        EXPECT_EQ(g->AddFilter(tee, "Infinite Pin Tee Filter"), S_OK);
        EXPECT_EQ(g->Connect(grabber->Pins()[1].get(), tee->Pins()[0].get()), S_OK);
        EXPECT_EQ(g->Connect(tee->Pins()[1].get(), renderer->Pins()[0].get()), S_OK);
        // Input, the connected output and a new free output make three pins.
        EXPECT_EQ(tee->Pins().size(), 3u); // a new free output appeared
        if (withAudio)
        {
            Ref<Filter> audio;
            EXPECT_EQ(CreateDeviceFilter(DeviceCategory::AudioRenderer, "Virtual Audio Output", audio), S_OK);
            EXPECT_EQ(g->AddFilter(audio, "Virtual Audio Output"), S_OK);
            Ref<Filter> splitter;
            // Keeps the last filter whose name contains "Splitter", and below, the last output pin
            // on it that is still unconnected.
            for (const auto& f : g->EnumFilters())
                if (f->Name().find("Splitter") != std::string::npos)
                    splitter = f;
            EXPECT_TRUE(splitter);
            Pin* freeOut = nullptr;
            for (const auto& p : splitter->Pins())
                if (p->Direction() == PinDirection::Output && !p->ConnectedTo())
                    freeOut = p.get();
            EXPECT_TRUE(freeOut);
            EXPECT_EQ(g->Connect(freeOut, audio->Pins()[0].get()), S_OK);
        }
        g->Run();
        long ev = 0;
        HResult hr;
        auto t0 = Clock::now();
        // E_ABORT means the 100 ms wait ran out without completion; polling gives up after 20 s.
        while ((hr = g->WaitForCompletion(100, &ev)) == E_ABORT && Clock::now() - t0 < std::chrono::seconds(20))
        {
        }
        EXPECT_EQ(ev, EC_COMPLETE) << g->LastError();
        // Taken before Stop, while the grabber's output pad still has the caps that describe the
        // recorded frames.
        grabbed = gst_pad_get_current_caps(grabber->Pins()[1]->Pad());
        g->Stop();
        // Detaches the callback, so the grabber no longer refers to it once the block ends.
        grabber->SetCallback(nullptr, 0);
    }
    // Without caps, the frames cannot be interpreted; an empty result fails the caller's size
    // check.
    if (!grabbed)
        return {};
    std::vector<uint64_t> sums = CardChecksums(callback.Frames(), grabbed);
    gst_caps_unref(grabbed);
    return sums;
}

TEST_F(MediaOutput, VirtualDeviceShowsTheGrabbersFramesInOrderAtRealTimePace)
{
    auto device = FindVirtualOutput("Virtual DeckLink Output 1");
    ASSERT_TRUE(device);
    // Clears earlier records, so only this test's frames are counted.
    device->Clear();
    std::vector<uint64_t> sums = PlayToDevice(*s_pDir / "av.avi", device->Name(), true);
    std::vector<FrameRecord> frames = device->Frames();
    ASSERT_EQ(sums.size(), 50u);
    ASSERT_EQ(frames.size(), 50u);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_EQ(frames[i].checksum, sums[i]) << "frame " << i;
        // Times are in units of 400000 per frame: frame 2 is at 800000, and frame 49 is at
        // 19600000, which is 1.96 s.
        EXPECT_EQ(frames[i].time, static_cast<int64_t>(i) * 400000) << "frame " << i;
        EXPECT_EQ(frames[i].width, 320);
        EXPECT_TRUE(frames[i].format == "UYVY" || frames[i].format == "v210" || frames[i].format == "ARGB" ||
                    frames[i].format == "BGRA")
            << "frame " << i << " in " << frames[i].format << ", which a card does not take";
    }
    // The first and last frames are 49 periods of 40 ms apart. The bounds allow for scheduling
    // jitter but fail if frames were delivered without pacing.
    const int64_t spanMs = (frames.back().arrivalUs - frames.front().arrivalUs) / 1000;
    EXPECT_GT(spanMs, 1600); // 49 frame periods are 1960 ms
    EXPECT_LT(spanMs, 5000);
    // The record file holds one line per frame.
    std::string log = testsupport::ReadFile(device->LogPath());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 50);

    // A second clip follows on the same device.
    std::vector<uint64_t> again = PlayToDevice(*s_pDir / "av.avi", device->Name(), false);
    EXPECT_EQ(again, sums);
    EXPECT_EQ(device->Frames().size(), 100u);
}

TEST_F(MediaOutput, DeviceListsAreStableAndEndWithTheVirtualDevices)
{
    std::vector<std::string> video, video2, audio, input, audioInput;
    EnumDeviceFriendlyNames(DeviceCategory::DeckLinkVideoOutput, video);
    EnumDeviceFriendlyNames(DeviceCategory::DeckLinkVideoOutput, video2);
    EnumDeviceFriendlyNames(DeviceCategory::AudioRenderer, audio);
    EnumDeviceFriendlyNames(DeviceCategory::VideoInput, input);
    EnumDeviceFriendlyNames(DeviceCategory::AudioInput, audioInput);
    // Two listings of the same category must be identical, with the virtual devices appended after
    // any real ones.
    EXPECT_EQ(video, video2);
    ASSERT_GE(video.size(), 2u);
    EXPECT_EQ(video[video.size() - 2], "Virtual DeckLink Output 1");
    EXPECT_EQ(video.back(), "Virtual DeckLink Output 2");
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(audio.back(), "Virtual Audio Output");
    ASSERT_FALSE(input.empty());
    EXPECT_EQ(input.back(), "Virtual DeckLink Input 1");
    ASSERT_FALSE(audioInput.empty());
    EXPECT_EQ(audioInput.back(), "Virtual Audio Input");
    Ref<Filter> f;
    // Names are matched exactly, with case, and only within the category asked for; a failed
    // lookup leaves the filter empty.
    EXPECT_EQ(CreateDeviceFilter(DeviceCategory::DeckLinkVideoOutput, "No Such Card", f), E_FAIL);
    EXPECT_FALSE(f);
    EXPECT_EQ(CreateDeviceFilter(DeviceCategory::DeckLinkVideoOutput, "virtual decklink output 1", f), E_FAIL)
        << "names compare with case";
    EXPECT_EQ(CreateDeviceFilter(DeviceCategory::AudioInput, "Virtual DeckLink Input 1", f), E_FAIL)
        << "an input is found only in its own category";
}

TEST_F(MediaOutput, FiltersComeFromTheStartUpListingNotFromANewOnePerClip)
{
    std::vector<std::string> video, audio;
    EnumDeviceFriendlyNames(DeviceCategory::DeckLinkVideoOutput, video);
    EnumDeviceFriendlyNames(DeviceCategory::AudioRenderer, audio);
    // If the listing counter has not moved after twenty rounds of creating filters, those filters
    // were found in the existing listing.
    const int runs = DeviceListingRuns();
    for (int clip = 0; clip < 20; ++clip)
    {
        Ref<Filter> card, sound;
        // The second-to-last video output is Virtual DeckLink Output 1.
        ASSERT_EQ(CreateDeviceFilter(DeviceCategory::DeckLinkVideoOutput, video[video.size() - 2], card), S_OK);
        ASSERT_EQ(CreateDeviceFilter(DeviceCategory::AudioRenderer, audio.back(), sound), S_OK);
        ASSERT_TRUE(CreateDefaultAudioRenderer());
        Ref<Filter> none;
        EXPECT_EQ(CreateDeviceFilter(DeviceCategory::AudioRenderer, "No Such Device", none), E_FAIL);
    }
    EXPECT_EQ(DeviceListingRuns(), runs);
}

// The card's clock exists once its sink has opened the card (NULL to READY),
// not when the element is made; the virtual card behaves the same.
TEST_F(MediaOutput, ACardOffersItsClockOnlyOnceOpened)
{
    auto device = FindVirtualOutput("Virtual DeckLink Output 2");
    ASSERT_TRUE(device);
    Ref<OutputVideoRenderer> virtualCard(new OutputVideoRenderer("Virtual DeckLink Output 2", nullptr, device));
    Ref<ReferenceClock> clock;
    EXPECT_EQ(virtualCard->QueryReferenceClock(clock), E_NOINTERFACE);
    EXPECT_FALSE(device->IsOpen());
    ASSERT_EQ(virtualCard->Open(), S_OK);
    EXPECT_TRUE(device->IsOpen());
    ASSERT_EQ(virtualCard->QueryReferenceClock(clock), S_OK);
    EXPECT_TRUE(clock && clock->Clock());
    // Dropping the only reference destroys the renderer, and the device must then report itself
    // closed.
    virtualCard.Reset();
    EXPECT_FALSE(device->IsOpen()) << "the card is closed with its renderer";

    // The real card's sink, where the plug-in is installed: no clock before
    // it is opened, and without a card it cannot be opened.
    GstElement* sink = gst_element_factory_make("decklinkvideosink", nullptr);
    // This part needs the DeckLink plug-in; without it, the test ends here as skipped.
    if (!sink)
        GTEST_SKIP() << "no decklinkvideosink here";
    Ref<OutputVideoRenderer> card(new OutputVideoRenderer("DeckLink", sink, nullptr));
    EXPECT_EQ(card->QueryReferenceClock(clock), E_NOINTERFACE);
    EXPECT_EQ(card->Open(), E_FAIL);
}

namespace
{
// The pixel formats named in caps, sorted and without repeats.
std::set<std::string> Formats(GstCaps* caps)
{
    std::set<std::string> out;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i)
    {
        // The format field can be a list of strings or a single string; any other field type, or
        // no field, adds nothing.
        const GValue* v = gst_structure_get_value(gst_caps_get_structure(caps, i), "format");
        if (v && GST_VALUE_HOLDS_LIST(v))
            for (guint k = 0; k < gst_value_list_get_size(v); ++k)
                out.insert(g_value_get_string(gst_value_list_get_value(v, k)));
        else if (v && G_VALUE_HOLDS_STRING(v))
            out.insert(g_value_get_string(v));
    }
    return out;
}

// The element at the end of a renderer's chain: from the element behind its
// input pin, downstream through each "src" pad to the one without.
GstElement* LastElementBehind(const Pin& input)
{
    // The renderer's input is a ghost pad; the chain starts at the element that owns its target
    // pad.
    GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(input.Pad()));
    if (!target)
        return nullptr;
    GstElement* element = gst_pad_get_parent_element(target);
    gst_object_unref(target);
    // Follows the static "src" pad of each element to its peer's element, unreffing each element
    // it leaves. It stops at an element with no "src" pad or with an unlinked one. The returned
    // element holds a reference that the caller must release.
    while (element)
    {
        GstPad* src = gst_element_get_static_pad(element, "src");
        if (!src)
            break;
        GstPad* peer = gst_pad_get_peer(src);
        gst_object_unref(src);
        GstElement* next = peer ? gst_pad_get_parent_element(peer) : nullptr;
        if (peer)
            gst_object_unref(peer);
        if (!next)
            break;
        gst_object_unref(element);
        element = next;
    }
    return element;
}
} // namespace

// The virtual card's sink takes exactly the pixel formats the real card's
// sink advertises.
TEST_F(MediaOutput, VirtualCardTakesTheRealCardsPixelFormats)
{
    // GStreamer must be initialized before the factory registry is searched.
    EnsureGstInitialized();
    GstElementFactory* factory = gst_element_factory_find("decklinkvideosink");
    if (!factory)
        GTEST_SKIP() << "no decklinkvideosink here to compare with";
    GstCaps* card = nullptr;
    // Takes the caps of the card sink's sink-direction template; if several exist, the last one
    // wins.
    for (const GList* l = gst_element_factory_get_static_pad_templates(factory); l; l = l->next)
    {
        auto* tmpl = static_cast<GstStaticPadTemplate*>(l->data);
        if (tmpl->direction == GST_PAD_SINK)
            card = gst_static_pad_template_get_caps(tmpl);
    }
    gst_object_unref(factory);
    ASSERT_TRUE(card);
    const std::set<std::string> cardFormats = Formats(card);
    gst_caps_unref(card);
    EXPECT_FALSE(cardFormats.empty());

    auto device = FindVirtualOutput("Virtual DeckLink Output 1");
    ASSERT_TRUE(device);
    Ref<OutputVideoRenderer> virtualCard(new OutputVideoRenderer("Virtual DeckLink Output 1", nullptr, device));
    ASSERT_EQ(virtualCard->Pins().size(), 1u);
    // The element found at the end of the renderer's chain is its sink; its caps query gives the
    // formats it accepts.
    GstElement* sink = LastElementBehind(*virtualCard->Pins()[0]);
    ASSERT_TRUE(sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    ASSERT_TRUE(sinkPad);
    GstCaps* taken = gst_pad_query_caps(sinkPad, nullptr);
    EXPECT_EQ(Formats(taken), cardFormats);
    gst_caps_unref(taken);
    gst_object_unref(sinkPad);
    gst_object_unref(sink);
}

TEST_F(MediaOutput, MediaDetectorAndMediaTypes)
{
    Ref<MediaDetector> det;
    ASSERT_EQ(MediaDetector::Create(det), S_OK);
    ASSERT_EQ(det->PutFilename(*s_pDir / "av.avi"), S_OK);
    int32_t n = 0;
    det->GetOutputStreams(&n);
    // The clip has two streams, video and audio.
    EXPECT_EQ(n, 2);
    MediaType mt;
    ASSERT_EQ(det->GetStreamMediaType(&mt), S_OK);
    const BitmapInfoHeader* bmi = GetBitmapInfoHeader(&mt);
    ASSERT_TRUE(bmi);
    EXPECT_EQ(bmi->biWidth, 320);
    EXPECT_EQ(bmi->biHeight, 240);
    // 400000 per frame matches 25 fps.
    EXPECT_EQ(GetAvgTimePerFrame(&mt), 400000);
    ASSERT_EQ(det->PutCurrentStream(1), S_OK);
    ASSERT_EQ(det->GetStreamMediaType(&mt), S_OK);
    EXPECT_EQ(mt.majortype, MajorType::Audio);
    EXPECT_EQ(GetBitmapInfoHeader(&mt), nullptr); // audio has no bitmap header
    // Only streams 0 and 1 exist, so index 2 is refused.
    EXPECT_EQ(det->PutCurrentStream(2), E_INVALIDARG);

    ASSERT_EQ(det->PutFilename(*s_pDir / "a.wav"), S_OK);
    ASSERT_EQ(det->GetStreamMediaType(&mt), S_OK);
    EXPECT_EQ(GetBitmapInfoHeader(&mt), nullptr);
    // The WAV's stream has no bitmap header and no frame time, so both helpers return empty
    // values.
    EXPECT_EQ(GetAvgTimePerFrame(&mt), 0);

    // The injected failure lasts until TearDown clears it.
    SetFailingStep("GetStreamMediaType");
    EXPECT_EQ(det->GetStreamMediaType(&mt), E_FAIL);

    BitmapInfoHeader yuy2;
    yuy2.biWidth = 640;
    yuy2.biHeight = 480;
    yuy2.biBitCount = 24;
    yuy2.biCompression = MakeFourcc('Y', 'U', 'Y', '2');
    // The size follows the YUY2 fourcc at 2 bytes per pixel, not the 24-bit count: 640 × 480 × 2 =
    // 614400.
    EXPECT_EQ(GetImageSize(&yuy2), 614400);
    BitmapInfoHeader rgb;
    rgb.biWidth = 720;
    rgb.biHeight = -576;
    rgb.biBitCount = 32;
    // A negative height is counted by its size: 720 × 576 × 4 = 1658880.
    EXPECT_EQ(GetImageSize(&rgb), 1658880);
    EXPECT_EQ(GetImageSize(nullptr), 0);
}
} // namespace
