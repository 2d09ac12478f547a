// The terrain's level of detail. Its split-node pool comes with the triangulation; until then
// there is nothing to give back.
#include "Engine/Map/Terrain/TrnInt.h"

void TrnLodShutdown() {}
