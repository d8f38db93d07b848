#include "engines/graph_factory.h"

#include "engines/board/stradis_graph.h"
#include "engines/media_graph/directx_graph.h"

std::unique_ptr<CGraph> CreateGraphForKind(int nGraphKind)
{
    switch (nGraphKind)
    {
    case 0: // "Generic"
    case 1: // "DeckLink"
        return std::unique_ptr<CGraph>(CreateDirectXGraph());
    case 2: // "Stradis"
        return std::unique_ptr<CGraph>(CreateStradisGraph());
    default: // 3 to 7 and anything else: no engine
        return nullptr;
    }
}
