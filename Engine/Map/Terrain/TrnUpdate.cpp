// The terrain's update settings: the view range and the terrain preferences. The task queues
// and the budgeted update come with the chunk work.
#include "Base/Rtl/Math.h"
#include "Engine/Map/Terrain/TrnInt.h"

namespace {

struct Prefs {
    u32 texQuality = 2;
    u32 reflections = 1;
};

Prefs s_prefs;

constexpr u32 MAP_PREF_REFLECTIONS_TERM = 4;
constexpr u32 MAP_PREF_TEX_QUALITY_TERM = 5;

void CheckTerrain(const CTerrain* terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

}  // namespace

void TrnSetViewRange(CTerrain* terrain, float range) {
    CheckTerrain(terrain);
    // The import refuses ranges that are negative or not finite; far ranges stop at the
    // rounding's limit.
    float chunks = range / TRN_CHUNK_WORLD_SIZE;
    chunks = chunks > 0 ? chunks : 0;
    chunks = chunks < 0x3FFFFF ? chunks : 0x3FFFFF;
    const u32 n = MathRoundU(chunks);
    terrain->update.viewRange = n > 3 ? n : 3;
}

u32 TrnGetViewRange(const CTerrain* terrain) {
    CheckTerrain(terrain);
    return terrain->update.viewRange;
}

void TrnUpdateFlush(CTerrain* terrain) {
    CheckTerrain(terrain);
}

void TrnPrefsApply(CTerrain* terrain) {
    CheckTerrain(terrain);
}

u32 TrnPrefsGet(u32 pref) {
    switch (pref) {
        case 1: return s_prefs.reflections;
        case 2: return s_prefs.texQuality;
        default: ASSERT_SWITCH(pref);
    }
}

void TrnPrefsSet(u32 pref, u32 value) {
    if (pref == 1) {
        s_prefs.reflections = value;
        ASSERTMSG(s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM, "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
    } else if (pref == 2) {
        s_prefs.texQuality = value;
        ASSERTMSG(s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM, "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    }
}
