// Free helpers of the media-graph engine and start-up: device lists by
// friendly name, adding filters by class or by device name, finding pins and
// connecting two filters. They hold no state and answer with result codes.
#pragma once

#include "platform/media/filter_graph.h"
#include "platform/media/output_manager.h"

#include <string>
#include <vector>

// The filters that can be made by class.
enum class FilterClass
{
    VideoMixingRenderer,
    SampleGrabber,
    InfTee,
};

// Empties the list and appends the friendly name of every device of the category.
using media::EnumDeviceFriendlyNames;

// Makes a filter of the class and adds it to the graph under the name.
media::HResult AddFilterByCLSID(media::FilterGraph* pGraph, FilterClass cls, const std::string& name,
                                media::Ref<media::Filter>& out);
// Adds the first device of the category with exactly this friendly name,
// under that name; E_FAIL when none has it.
media::HResult AddFilterByDevName(media::FilterGraph* pGraph, media::DeviceCategory category,
                                  const std::string& friendlyName, media::Ref<media::Filter>& out);

// First pin of the direction that is not connected.
media::HResult GetUnconnectedPin(media::Filter* pFilter, media::PinDirection dir, media::Pin** ppPin);
// First pin whose name begins with `name` (with case).
media::HResult GetPinByName(media::Filter* pFilter, const std::string& name, media::Pin** ppPin);
// First pin of the direction carrying the major type.
media::HResult GetPinByMajorType(media::Filter* pFilter, media::MajorType type, media::PinDirection dir,
                                 media::Pin** ppPin);
// Connects the named (or first free) output of the source to the named (or
// first free) input of the destination, inserting filters as needed. A null
// name means "first free pin".
media::HResult ConnectFilters(media::FilterGraph* pGraph, media::Filter* pSource, const char* pszSourcePin,
                              media::Filter* pDest, const char* pszDestPin);
media::HResult ConnectFiltersByMajorType(media::FilterGraph* pGraph, media::Filter* pSource, media::Filter* pDest,
                                         media::MajorType type);
// Disconnects every connected pin of the filter (and its partner).
media::HResult DisconnectFilterPins(media::FilterGraph* pGraph, media::Filter* pFilter);
media::HResult DisconnectAllFilters(media::FilterGraph* pGraph);
