// The terrain's geometry queries. Their shared scratch arrays come with the queries; until
// then there is nothing to free.
#include "Engine/Map/Terrain/TrnInt.h"

void TrnGeomQueryFreeScratch() {}
