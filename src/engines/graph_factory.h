// Makes the engine for a graph kind (the application's m_eGraphType, from the
// GraphToUse setting): 0 "Generic" and 1 "DeckLink" give the media-graph
// engine, 2 "Stradis" the board engine, every other kind none. A kind whose
// engine is not built into this program also gives none; callers treat a
// missing engine as "no engine for this entry", never call through it.
#pragma once

#include <memory>

#include "engines/graph.h"

std::unique_ptr<CGraph> CreateGraphForKind(int nGraphKind);
