/*
 * Builds and wires filter graphs in small steps that answer with result codes. Filters are made by
 * class or by device name and added to a graph, pins are picked by free state, name prefix or
 * major type, and filter pairs are connected or taken apart. Every pin lookup walks a filter's
 * Pins() in order and takes the first match. Out-parameters are cleared before the search, so a
 * failed lookup leaves them null or empty.
 */
#include "engines/media_graph/directshow_helpers.h"

#include "platform/media/sample_grabber.h"
#include "platform/media/tee_filter.h"
#include "platform/media/video_renderer.h"

using namespace media;

HResult AddFilterByCLSID(FilterGraph* pGraph, FilterClass cls, const std::string& name, Ref<Filter>& out)
{
    // Cleared first, so every failure path, including an invalid argument, leaves out empty.
    out.Reset();
    if (!pGraph || name.empty())
        return E_INVALIDARG;
    HResult hr = E_FAIL;
    Ref<Filter> filter;
    // There is no default case: a class outside these three keeps hr at E_FAIL and returns it.
    switch (cls)
    {
    case FilterClass::VideoMixingRenderer:
    {
        Ref<VideoRendererFilter> f;
        hr = VideoRendererFilter::Create(f);
        filter = f;
        break;
    }
    case FilterClass::SampleGrabber:
    {
        Ref<SampleGrabberFilter> f;
        hr = SampleGrabberFilter::Create(f);
        filter = f;
        break;
    }
    case FilterClass::InfTee:
    {
        Ref<TeeFilter> f;
        hr = TeeFilter::Create(f);
        filter = f;
        break;
    }
    }
    if (FAILED(hr))
        return hr;
    // out is set only after the graph accepts the filter, so a filter that was made but not added
    // is not handed back.
    hr = pGraph->AddFilter(filter, name);
    if (SUCCEEDED(hr))
        out = filter;
    return hr;
}

HResult AddFilterByDevName(FilterGraph* pGraph, DeviceCategory category, const std::string& friendlyName,
                           Ref<Filter>& out)
{
    out.Reset();
    if (!pGraph || friendlyName.empty())
        return E_INVALIDARG;
    // When ShouldFail answers true for this name, the call fails before any device filter is made.
    if (ShouldFail("AddFilterByDevName"))
        return E_FAIL;
    Ref<Filter> filter;
    // Any failure of CreateDeviceFilter is reported as E_FAIL rather than as its own code.
    if (FAILED(CreateDeviceFilter(category, friendlyName, filter)))
        return E_FAIL;
    HResult hr = pGraph->AddFilter(filter, friendlyName);
    if (SUCCEEDED(hr))
        out = filter;
    return hr;
}

HResult GetUnconnectedPin(Filter* pFilter, PinDirection dir, Pin** ppPin)
{
    if (!pFilter || !ppPin)
        return E_INVALIDARG;
    *ppPin = nullptr;
    for (const auto& pin : pFilter->Pins())
        if (pin->Direction() == dir && !pin->ConnectedTo())
        {
            *ppPin = pin.get();
            return S_OK;
        }
    return E_FAIL;
}

HResult GetPinByName(Filter* pFilter, const std::string& name, Pin** ppPin)
{
    if (!pFilter || !ppPin)
        return E_INVALIDARG;
    *ppPin = nullptr;
    for (const auto& pin : pFilter->Pins())
        if (pin->Name().compare(0, name.size(), name) == 0)
        {
            *ppPin = pin.get();
            return S_OK;
        }
    return E_FAIL;
}

HResult GetPinByMajorType(Filter* pFilter, MajorType type, PinDirection dir, Pin** ppPin)
{
    if (!pFilter || !ppPin || type == MajorType::None)
        return E_INVALIDARG;
    *ppPin = nullptr;
    // Any major type other than Video or Audio looks for a Stream pin.
    const PinKind wanted = type == MajorType::Video   ? PinKind::Video
                           : type == MajorType::Audio ? PinKind::Audio
                                                      : PinKind::Stream;
    for (const auto& pin : pFilter->Pins())
        if (pin->Direction() == dir && pin->Kind() == wanted)
        {
            *ppPin = pin.get();
            return S_OK;
        }
    return E_FAIL;
}

HResult ConnectFilters(FilterGraph* pGraph, Filter* pSource, const char* pszSourcePin, Filter* pDest,
                       const char* pszDestPin)
{
    if (!pGraph || !pSource || !pDest)
        return E_INVALIDARG;
    Pin* out = nullptr;
    Pin* in = nullptr;
    // The source pin is found first; if that search fails, the destination is never searched.
    HResult hr = pszSourcePin ? GetPinByName(pSource, pszSourcePin, &out)
                              : GetUnconnectedPin(pSource, PinDirection::Output, &out);
    if (FAILED(hr))
        return hr;
    hr = pszDestPin ? GetPinByName(pDest, pszDestPin, &in) : GetUnconnectedPin(pDest, PinDirection::Input, &in);
    if (FAILED(hr))
        return hr;
    return pGraph->Connect(out, in);
}

HResult ConnectFiltersByMajorType(FilterGraph* pGraph, Filter* pSource, Filter* pDest, MajorType type)
{
    if (!pGraph || !pSource || !pDest || type == MajorType::None)
        return E_INVALIDARG;
    Pin* out = nullptr;
    Pin* in = nullptr;
    HResult hr = GetPinByMajorType(pSource, type, PinDirection::Output, &out);
    if (SUCCEEDED(hr))
        hr = GetPinByMajorType(pDest, type, PinDirection::Input, &in);
    if (SUCCEEDED(hr))
        hr = pGraph->Connect(out, in);
    return hr;
}

HResult DisconnectFilterPins(FilterGraph* pGraph, Filter* pFilter)
{
    if (!pGraph || !pFilter)
        return E_POINTER;
    HResult hr = S_OK;
    // hr keeps only the last Disconnect result, and a filter with no connected pins gives S_OK.
    for (const auto& pin : pFilter->Pins())
        if (pin->ConnectedTo())
            hr = pGraph->Disconnect(pin.get());
    return hr;
}

HResult DisconnectAllFilters(FilterGraph* pGraph)
{
    if (!pGraph)
        return E_INVALIDARG;
    HResult hr = S_OK;
    // Each filter's result overwrites the one before it, so the return value is the last filter's
    // result; an empty graph gives S_OK.
    for (const auto& f : pGraph->EnumFilters())
        hr = DisconnectFilterPins(pGraph, f.Get());
    return hr;
}
