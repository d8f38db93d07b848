// Filters and pins. A filter is one GStreamer bin with a ghost pad for each
// pin; the graph links pins by linking those pads. A filter's bin joins the
// pipeline only when one of its pins is connected, so a filter that stays
// unconnected never holds up preroll or the end of the stream.
#pragma once

#include "platform/media/media_result.h"
#include "platform/media/media_types.h"
#include "platform/media/ref_counted.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace media
{
class Filter;
class FilterGraph;

enum class PinDirection
{
    Input = 0,
    Output = 1,
};

// What a pin carries (output) or accepts (input).
enum class PinKind
{
    Any,
    Stream, // an undecoded file stream
    Video,
    Audio,
};

class Pin
{
public:
    Pin(Filter* owner, std::string name, PinDirection dir, PinKind kind, GstPad* pad);
    ~Pin();
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

    const std::string& Name() const { return m_strName; }
    PinDirection Direction() const { return m_eDirection; }
    PinKind Kind() const { return m_eKind; }
    void SetKind(PinKind kind) { m_eKind = kind; }
    Filter* Owner() const { return m_pOwner; }
    // The pin at the other end, or none.
    Pin* ConnectedTo() const { return m_pConnected; }
    GstPad* Pad() const { return m_pPad; }

private:
    friend class FilterGraph;
    Filter* m_pOwner;
    std::string m_strName;
    PinDirection m_eDirection;
    PinKind m_eKind;
    GstPad* m_pPad; // ghost pad on the owner's bin (owned by the bin)
    Pin* m_pConnected = nullptr;
};

class Filter : public RefCounted
{
public:
    // The name given when the filter joined a graph, else its own name.
    const std::string& Name() const { return m_strName; }
    FilterGraph* Graph() const { return m_pGraph; }
    const std::vector<std::unique_ptr<Pin>>& Pins() const { return m_Pins; }

    // Called by the graph just before an output pin is linked, and after a
    // pin was connected or disconnected.
    virtual void PrepareOutput(Pin* pin) {}
    // Called just before `output` is linked to this filter's `input`.
    virtual void PrepareInput(Pin* input, Pin* output) {}
    virtual void OnConnected(Pin* pin) {}
    // True when the input pin can take what the output pin carries.
    virtual bool Accepts(const Pin* input, const Pin* output) const;

protected:
    explicit Filter(std::string name);
    ~Filter() override;
    Pin* AddPin(const std::string& name, PinDirection dir, PinKind kind, GstElement* element, const char* padName);
    Pin* AddUntargetedPin(const std::string& name, PinDirection dir, PinKind kind);

    GstElement* m_pBin;

private:
    friend class FilterGraph;
    std::string m_strName;
    FilterGraph* m_pGraph = nullptr;
    bool m_bInPipeline = false;
    std::vector<std::unique_ptr<Pin>> m_Pins;
};
} // namespace media
