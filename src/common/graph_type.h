// The engine choice from the [Cardovelline] GraphToUse setting: the graph kind
// (which engine plays) and the graph family (how a clip's length is measured).
#pragma once

#include <string>

enum GraphType
{
    GRAPH_GENERIC = 0,
    GRAPH_DECKLINK = 1,
    GRAPH_STRADIS = 2,
    GRAPH_VELA_CINEVIEW2 = 3,
    GRAPH_VELA_XLEPRO = 4,
    GRAPH_VELA_CINEQUAD = 5,
    GRAPH_VELA_ARGUS250 = 6,
    GRAPH_NONE = 7
};

enum GraphFamily
{
    GRAPH_FAMILY_NONE = 0,          // "None"
    GRAPH_FAMILY_MEDIA_GRAPH = 1,   // measured by the media-graph layer
    GRAPH_FAMILY_STRADIS = 2,       // measured by the Stradis library
    GRAPH_FAMILY_NOT_MEASURED = 3   // "VelaCineView2"
};

struct GraphChoice
{
    GraphType eType;
    GraphFamily eFamily;
    const char* pszCanonical; // the text written back
};

// Compares without case; any other text is "Generic".
GraphChoice ParseGraphToUse(const std::string& text);

// The settings name of a graph kind; any kind out of range is "None".
const char* GraphTypeName(int nGraphKind);

// The process-wide graph family read by the media-file information.
GraphFamily GetGraphFamily();
void SetGraphFamily(GraphFamily family);
