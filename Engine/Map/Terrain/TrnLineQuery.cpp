// The terrain line query. Its shared scratch arrays come with the query; until then there is
// nothing to free.
#include "Engine/Map/Terrain/TrnInt.h"

void TrnLineQueryFreeScratch() {}
