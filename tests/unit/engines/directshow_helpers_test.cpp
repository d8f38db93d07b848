// The graph helpers: pin look-ups, connecting filters, adding by class and by device name.
#include "engines/media_graph/directshow_helpers.h"
#include "platform/media/tee_filter.h"

#include <gtest/gtest.h>

using namespace media;

// Builds one graph of sample grabber, tee and virtual card renderer, checking each helper's
// success and error codes on the way, then takes the connections down again.
TEST(DirectShowHelpers, PinsConnectionsAndArguments)
{
    // Virtual outputs must be on before AddFilterByDevName can find "Virtual DeckLink Output 2" by
    // its friendly name.
    EnableVirtualOutputs("");
    Ref<FilterGraph> g;
    ASSERT_EQ(FilterGraph::Create(g), S_OK);
    Ref<Filter> grabber, tee, renderer;
    ASSERT_EQ(AddFilterByCLSID(g.Get(), FilterClass::SampleGrabber, "Sample Grabber", grabber), S_OK);
    ASSERT_EQ(AddFilterByCLSID(g.Get(), FilterClass::InfTee, "Infinite Pin Tee Filter", tee), S_OK);
    // A null graph gives E_INVALIDARG and leaves the out-reference empty, which is why the tee is
    // added again on the next line.
    EXPECT_EQ(AddFilterByCLSID(nullptr, FilterClass::InfTee, "x", tee), E_INVALIDARG);
    EXPECT_FALSE(tee);
    ASSERT_EQ(AddFilterByCLSID(g.Get(), FilterClass::InfTee, "Infinite Pin Tee Filter", tee), S_OK);
    // An unknown device name gives E_FAIL, not E_INVALIDARG.
    EXPECT_EQ(AddFilterByDevName(g.Get(), DeviceCategory::DeckLinkVideoOutput, "No Such Card", renderer), E_FAIL);
    ASSERT_EQ(AddFilterByDevName(g.Get(), DeviceCategory::DeckLinkVideoOutput, "Virtual DeckLink Output 2", renderer),
              S_OK);
    EXPECT_EQ(renderer->Name(), "Virtual DeckLink Output 2");

    Pin* pin = nullptr;
    EXPECT_EQ(GetPinByName(tee.Get(), "Out", &pin), S_OK); // a prefix is enough
    EXPECT_EQ(pin->Name(), "Output1");
    // The tee has no connections yet, so it has no second output to match.
    EXPECT_EQ(GetPinByName(tee.Get(), "Output2", &pin), E_FAIL);
    EXPECT_EQ(GetPinByName(nullptr, "Out", &pin), E_INVALIDARG);

    // Null pins let ConnectFilters pick the free pins itself: grabber output to tee input here,
    // then a tee output to the renderer.
    ASSERT_EQ(ConnectFilters(g.Get(), grabber.Get(), nullptr, tee.Get(), nullptr), S_OK);
    ASSERT_EQ(ConnectFilters(g.Get(), tee.Get(), nullptr, renderer.Get(), nullptr), S_OK);
    EXPECT_EQ(GetUnconnectedPin(tee.Get(), PinDirection::Output, &pin), S_OK);
    EXPECT_EQ(pin->Name(), "Output2"); // the tee grew a free output
    EXPECT_EQ(GetUnconnectedPin(grabber.Get(), PinDirection::Output, &pin), E_FAIL); // all outputs connected
    // The grabber's outputs are all taken, so a second connection fails.
    EXPECT_EQ(ConnectFilters(g.Get(), grabber.Get(), nullptr, tee.Get(), nullptr), E_FAIL);
    EXPECT_EQ(ConnectFilters(g.Get(), nullptr, nullptr, tee.Get(), nullptr), E_INVALIDARG);

    EXPECT_EQ(DisconnectAllFilters(g.Get()), S_OK);
    // DisconnectAllFilters frees the grabber's output again.
    EXPECT_EQ(GetUnconnectedPin(grabber.Get(), PinDirection::Output, &pin), S_OK);
    // A null pin gives E_POINTER, unlike the E_INVALIDARG the other helpers return for a null
    // graph or filter.
    EXPECT_EQ(DisconnectFilterPins(g.Get(), nullptr), E_POINTER);
}
