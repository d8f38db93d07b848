/*
 * The device catalog and virtual devices behind the friendly-name functions. Real devices come
 * from one GstDeviceMonitor run per category. They are kept in a mutex-guarded catalog that holds
 * one GstDevice reference per device, and elements are made from that kept list. Virtual devices
 * live in a second mutex-guarded singleton, turned on by the environment variable at the first
 * check or by EnableVirtualOutputs. CreateDeviceFilter tries a listed real device first and falls
 * back to a virtual one of that name.
 */
#include "platform/media/output_manager.h"

#include "platform/media/capture_source.h"
#include "platform/media/device_renderers.h"
#include "platform/media/gst_runtime.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace media
{
namespace
{
// Appended after the real cards' names; each name is also the key FindVirtualOutput searches by.
const char* const kVirtualVideo[] = {"Virtual DeckLink Output 1", "Virtual DeckLink Output 2"};
const char* const kVirtualAudio = "Virtual Audio Output";
const char* const kVirtualVideoInput = "Virtual DeckLink Input 1";
const char* const kVirtualAudioInput = "Virtual Audio Input";

// Guarded by its own mutex. envChecked limits the environment read to once, and video holds the
// shared output devices that FindVirtualOutput hands out.
struct VirtualDevices
{
    std::mutex mutex;
    bool enabled = false;
    bool envChecked = false;
    std::vector<std::shared_ptr<VirtualOutputDevice>> video;
};

VirtualDevices& Virtuals()
{
    static VirtualDevices v;
    return v;
}

// The caller holds v.mutex. The list is replaced, so devices handed out earlier live on through
// their shared_ptr but can no longer be found by name.
void EnableLocked(VirtualDevices& v, const std::string& folder)
{
    v.enabled = true;
    v.video.clear();
    for (const char* name : kVirtualVideo)
    {
        std::string log;
        // An empty folder leaves the log name empty (memory-only records); a folder of /tmp gives
        // "/tmp/Virtual DeckLink Output 1.frames".
        if (!folder.empty())
            log = folder + "/" + name + ".frames";
        v.video.push_back(std::make_shared<VirtualOutputDevice>(name, log));
    }
}

bool VirtualEnabled()
{
    VirtualDevices& v = Virtuals();
    std::lock_guard<std::mutex> lock(v.mutex);
    // Read only on the first call. EnableVirtualOutputs also sets envChecked, so the variable
    // never replaces devices it made.
    if (!v.envChecked)
    {
        v.envChecked = true;
        const char* env = std::getenv("CARDOVELLINE_VIRTUAL_OUTPUT");
        if (env && *env && !v.enabled)
            EnableLocked(v, std::strcmp(env, "1") == 0 ? std::string() : std::string(env));
    }
    return v.enabled;
}

// The Video/Sink class also matches sinks that are not cards; ListSystemDevices drops those for
// the output card category.
const char* ClassFilter(DeviceCategory category)
{
    switch (category)
    {
    case DeviceCategory::DeckLinkVideoOutput:
        return "Video/Sink";
    case DeviceCategory::AudioRenderer:
        return "Audio/Sink";
    case DeviceCategory::VideoInput:
        return "Video/Source";
    case DeviceCategory::AudioInput:
        return "Audio/Source";
    }
    return "";
}

// True for a device that is an output card (its element is decklinkvideosink).
bool IsOutputCard(GstDevice* device)
{
    // An element is made only to learn its factory name. ref_sink followed by unref releases it
    // whether or not its reference was floating.
    GstElement* element = gst_device_create_element(device, nullptr);
    if (!element)
        return false;
    GstElementFactory* factory = gst_element_get_factory(element);
    bool card = factory && std::strcmp(GST_OBJECT_NAME(factory), "decklinkvideosink") == 0;
    gst_object_unref(gst_object_ref_sink(element));
    return card;
}

// Copies of this struct share the raw pointer without adding a reference.
struct SystemDevice
{
    std::string name;
    GstDevice* device; // one reference, owned by the catalog
};

// The category's devices sorted by name, from one device monitor run; the
// caller owns the references.
std::vector<SystemDevice> ListSystemDevices(DeviceCategory category)
{
    EnsureGstInitialized();
    std::vector<SystemDevice> out;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, ClassFilter(category), nullptr);
    // If the monitor fails to start, the list comes back empty, yet CatalogList still marks the
    // category listed.
    if (gst_device_monitor_start(monitor))
    {
        GList* list = gst_device_monitor_get_devices(monitor);
        for (GList* l = list; l; l = l->next)
        {
            // The monitor's list carries one reference per device; a dropped device's reference is
            // released here, and a kept one moves into out.
            auto* device = GST_DEVICE(l->data);
            if (category == DeviceCategory::DeckLinkVideoOutput && !IsOutputCard(device))
            {
                gst_object_unref(device);
                continue;
            }
            gchar* name = gst_device_get_display_name(device);
            // The display name is copied before g_free; a null name becomes empty and sorts first.
            out.push_back({name ? name : "", device});
            g_free(name);
        }
        // Frees only the list nodes; the device references now belong to out.
        g_list_free(list);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    MarkDescriptorsCloseOnExec(); // providers keep socket pairs open
    // Among equal names the monitor's order is kept, so CreateCatalogElement matches the first of
    // them.
    std::stable_sort(out.begin(), out.end(), [](const SystemDevice& a, const SystemDevice& b) { return a.name < b.name; });
    return out;
}

// The devices as last listed, per category. Listing runs a device monitor,
// which costs descriptors in some providers: it happens when a list is asked
// for (start-up) and, for a category nobody listed, once on first use.
struct DeviceCatalog
{
    std::mutex mutex;
    // Indexed by DeviceCategory's value. listed tells a never-listed category apart from one
    // listed as empty, and runs feeds DeviceListingRuns.
    std::vector<SystemDevice> lists[4];
    bool listed[4] = {false, false, false, false};
    int runs = 0;
};

DeviceCatalog& Catalog()
{
    static DeviceCatalog c;
    return c;
}

// Lists the category again when asked to, or when it was never listed.
// Called with the catalog's mutex held.
std::vector<SystemDevice>& CatalogList(DeviceCatalog& c, DeviceCategory category, bool relist)
{
    const auto i = static_cast<size_t>(category);
    if (relist || !c.listed[i])
    {
        // The old references are released before the new listing replaces them.
        for (auto& d : c.lists[i])
            gst_object_unref(d.device);
        c.lists[i] = ListSystemDevices(category);
        c.listed[i] = true;
        ++c.runs;
    }
    return c.lists[i];
}

// A new element of the catalog's device with this name, or none.
GstElement* CreateCatalogElement(DeviceCategory category, const std::string& name, std::string* pFoundName = nullptr)
{
    DeviceCatalog& c = Catalog();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Never relists: a lookup reuses the kept list and runs the monitor only for a category never
    // listed.
    for (const auto& d : CatalogList(c, category, false))
        if (name.empty() || d.name == name)
        {
            if (pFoundName)
                *pFoundName = d.name;
            // The element is made with the lock still held, so a concurrent relist cannot unref
            // the device in between.
            return gst_device_create_element(d.device, nullptr);
        }
    return nullptr;
}
} // namespace

void EnumDeviceFriendlyNames(DeviceCategory category, std::vector<std::string>& names)
{
    names.clear();
    {
        DeviceCatalog& c = Catalog();
        std::lock_guard<std::mutex> lock(c.mutex);
        // Always relists under the lock, so the names returned match the kept list that filters
        // are later made from.
        for (const auto& d : CatalogList(c, category, true))
            names.push_back(d.name);
    }
    // Virtual names come after the real ones, so a real device's index does not shift when they
    // are enabled.
    if (!VirtualEnabled())
        return;
    if (category == DeviceCategory::DeckLinkVideoOutput)
        for (const char* name : kVirtualVideo)
            names.push_back(name);
    else if (category == DeviceCategory::AudioRenderer)
        names.push_back(kVirtualAudio);
    else if (category == DeviceCategory::VideoInput)
        names.push_back(kVirtualVideoInput);
    else if (category == DeviceCategory::AudioInput)
        names.push_back(kVirtualAudioInput);
}

HResult CreateDeviceFilter(DeviceCategory category, const std::string& name, Ref<Filter>& out)
{
    out.Reset();
    const bool input = category == DeviceCategory::VideoInput || category == DeviceCategory::AudioInput;
    const auto captureKind =
        category == DeviceCategory::VideoInput ? CaptureSourceFilter::Kind::Video : CaptureSourceFilter::Kind::Audio;
    // An empty name skips the catalog and, since no virtual name is empty, ends in E_FAIL.
    if (GstElement* sink = name.empty() ? nullptr : CreateCatalogElement(category, name))
    {
        if (input)
        {
            out = Ref<Filter>(new CaptureSourceFilter(name, captureKind, sink));
        }
        else if (category == DeviceCategory::DeckLinkVideoOutput)
        {
            Ref<OutputVideoRenderer> card(new OutputVideoRenderer(name, sink, nullptr));
            // Binding the card opens it (its clock exists from then on); a
            // card that cannot be opened gives no filter.
            if (FAILED(card->Open()))
                return E_FAIL;
            out = card;
        }
        else
        {
            out = Ref<Filter>(new AudioRendererFilter(name, sink));
        }
        return S_OK;
    }
    // Real devices take precedence: a virtual name is tried only when no listed device carries it.
    if (!VirtualEnabled())
        return E_FAIL;
    if ((category == DeviceCategory::VideoInput && name == kVirtualVideoInput) ||
        (category == DeviceCategory::AudioInput && name == kVirtualAudioInput))
    {
        out = CaptureSourceFilter::CreateVirtual(name, captureKind);
    }
    else if (category == DeviceCategory::DeckLinkVideoOutput)
    {
        if (auto device = FindVirtualOutput(name))
        {
            Ref<OutputVideoRenderer> card(new OutputVideoRenderer(name, nullptr, device));
            if (FAILED(card->Open()))
                return E_FAIL;
            out = card;
        }
    }
    else if (category == DeviceCategory::AudioRenderer && name == kVirtualAudio)
    {
        out = Ref<Filter>(new AudioRendererFilter(name, nullptr));
    }
    return out ? S_OK : E_FAIL;
}

Ref<Filter> CreateDefaultAudioRenderer()
{
    // With virtual devices on, real audio devices are passed over.
    if (!VirtualEnabled())
    {
        std::string name;
        if (GstElement* sink = CreateCatalogElement(DeviceCategory::AudioRenderer, "", &name))
            return Ref<Filter>(new AudioRendererFilter(name, sink));
    }
    // Reached when virtual devices are on or when no audio device is listed.
    return Ref<Filter>(new AudioRendererFilter("Null Audio Renderer", nullptr));
}

void EnableVirtualOutputs(const std::string& folder)
{
    VirtualDevices& v = Virtuals();
    std::lock_guard<std::mutex> lock(v.mutex);
    // Marked checked so the environment variable cannot later replace this folder's devices.
    v.envChecked = true;
    EnableLocked(v, folder);
}

int DeviceListingRuns()
{
    DeviceCatalog& c = Catalog();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.runs;
}

std::shared_ptr<VirtualOutputDevice> FindVirtualOutput(const std::string& name)
{
    // Called for its side effect: the first check may create the devices from the environment
    // before the search. It takes and releases the mutex itself, so it runs before the lock below.
    VirtualEnabled();
    VirtualDevices& v = Virtuals();
    std::lock_guard<std::mutex> lock(v.mutex);
    for (const auto& d : v.video)
        if (d->Name() == name)
            return d;
    return nullptr;
}
} // namespace media
