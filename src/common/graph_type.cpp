/*
 * Maps GraphToUse text to a graph kind, its family and its canonical name through one fixed table,
 * and keeps the process-wide graph family in an atomic that any thread may read or set.
 */
#include "common/graph_type.h"

#include <atomic>
#include <strings.h>

namespace
{
const GraphChoice kChoices[] = {
    {GRAPH_GENERIC, GRAPH_FAMILY_MEDIA_GRAPH, "Generic"},
    {GRAPH_DECKLINK, GRAPH_FAMILY_MEDIA_GRAPH, "DeckLink"},
    {GRAPH_STRADIS, GRAPH_FAMILY_STRADIS, "Stradis"},
    {GRAPH_VELA_CINEVIEW2, GRAPH_FAMILY_NOT_MEASURED, "VelaCineView2"},
    {GRAPH_VELA_XLEPRO, GRAPH_FAMILY_MEDIA_GRAPH, "VelaXlePro"},
    {GRAPH_VELA_CINEQUAD, GRAPH_FAMILY_MEDIA_GRAPH, "VelaCineQuad"},
    {GRAPH_VELA_ARGUS250, GRAPH_FAMILY_MEDIA_GRAPH, "VelaArgus250"},
    {GRAPH_NONE, GRAPH_FAMILY_NONE, "None"},
};

// Holds the media-graph family until SetGraphFamily stores another.
std::atomic<int> g_nGraphFamily{GRAPH_FAMILY_MEDIA_GRAPH};
} // namespace

GraphChoice ParseGraphToUse(const std::string& text)
{
    for (const GraphChoice& c : kChoices)
        if (strcasecmp(text.c_str(), c.pszCanonical) == 0)
            return c;
    // Empty or unknown text falls back to the first row, so "foo" yields Generic with the
    // media-graph family.
    return kChoices[0];
}

const char* GraphTypeName(int nGraphKind)
{
    for (const GraphChoice& c : kChoices)
        if (c.eType == nGraphKind)
            return c.pszCanonical;
    return "None";
}

GraphFamily GetGraphFamily() { return static_cast<GraphFamily>(g_nGraphFamily.load()); }
void SetGraphFamily(GraphFamily family) { g_nGraphFamily.store(family); }
