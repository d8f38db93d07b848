// Devices by friendly name. Lists come from GstDeviceMonitor (sorted by name,
// so indexes in the settings stay stable) followed by the virtual devices,
// which exist when enabled: by EnableVirtualOutputs (a setting) or by the
// environment variable CARDOVELLINE_VIRTUAL_OUTPUT (a folder for the frame
// records, or "1" to keep them in memory only).
//
// A category is listed when its names are asked for (start-up) and the
// devices found are kept: filters are made from that list, never from a new
// listing per clip (some providers keep descriptors for every listing).
//
// Virtual names: "Virtual DeckLink Output 1" and "Virtual DeckLink Output 2"
// (output card category), "Virtual Audio Output" (audio renderers),
// "Virtual DeckLink Input 1" (video inputs) and "Virtual Audio Input" (audio inputs).
#pragma once

#include "platform/media/filter.h"
#include "platform/media/virtual_output_device.h"

#include <memory>
#include <string>
#include <vector>

namespace media
{
enum class DeviceCategory
{
    DeckLinkVideoOutput, // output cards (decklinkvideosink)
    AudioRenderer,
    VideoInput,
    AudioInput,
};

// Empties `names` and lists the friendly names of the category's devices.
void EnumDeviceFriendlyNames(DeviceCategory category, std::vector<std::string>& names);

// A renderer filter (or for an input category a capture source filter) for
// the first listed device of the category with exactly this friendly name;
// E_FAIL when there is none. An output card is opened here (its clock exists
// from then on); one that cannot be opened gives E_FAIL.
HResult CreateDeviceFilter(DeviceCategory category, const std::string& name, Ref<Filter>& out);

// The renderer used for audio when a graph renders a file on its own: the
// first audio device, or a null renderer that keeps real time.
Ref<Filter> CreateDefaultAudioRenderer();

// How many times a device monitor has listed a category in this process.
int DeviceListingRuns();

// Turns the virtual devices on; frame records go to "<folder>/<name>.frames"
// when `folder` is not empty.
void EnableVirtualOutputs(const std::string& folder);
// A virtual output device by name, or none.
std::shared_ptr<VirtualOutputDevice> FindVirtualOutput(const std::string& name);
} // namespace media
