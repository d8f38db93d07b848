#include "engines/graph_factory.h"

std::unique_ptr<CGraph> CreateGraphForKind(int nGraphKind)
{
    switch (nGraphKind)
    {
    case 0: // "Generic"
    case 1: // "DeckLink"
        // The media-graph engine goes here once it is built.
        return nullptr;
    case 2: // "Stradis": no board engine in this program
        return nullptr;
    default: // 3 to 7 and anything else: no engine
        return nullptr;
    }
}
