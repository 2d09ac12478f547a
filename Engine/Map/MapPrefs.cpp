// The map's display preferences: module values kept across maps, the terrain's share of them,
// and the high-detail mode that switches seven settings of the environment, zones, props,
// terrain and models together.
#include "Engine/Map/MapPrefs.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Model/MdlView.h"

namespace {

struct Prefs {
    u32 visDebug = 0;
    u32 reflections = 2;
    bool highDetail = false;
};

Prefs s_prefs;

// Stored preferences come from the player's files: a value past the range is taken as the
// highest, logged.
u32 Clamped(const char* name, u32 value, u32 term) {
    if (value < term)
        return value;
    LogMsg(2, "Map preference %s %u is past %u; %u is used", name, value, term - 1, term - 1);
    return term - 1;
}

void SetHighDetail(bool on) {
    const MapModuleProcs& m = MapProcs();
    const CMap* map = MapGetCurrent();
    EnvSetHazeScale(on ? 1.55f : 1.0f);
    m.znSetDetail(on ? 2 : 1);
    m.propsSetDistanceScale(on ? 2 : 1);
    TrnSetDetailFactor(on ? 2 : 1);
    TrnSetLodScale(map ? map->terrain : nullptr, on ? 10.0f : 1.0f);
    ModelForceFullTexDetail(on);
    ModelSuppressImpostors(on);
}

}  // namespace

void MapSetPref(u32 pref, u32 value) {
    switch (pref) {
        case MAP_PREF_VIS_DEBUG:
            s_prefs.visDebug = value;
            break;
        case MAP_PREF_REFLECTIONS:
            s_prefs.reflections = Clamped("reflections", value, MAP_PREF_REFLECTIONS_TERM);
            TrnPrefsSet(MAP_PREF_REFLECTIONS, s_prefs.reflections);
            break;
        case MAP_PREF_TEX_QUALITY:
            TrnPrefsSet(MAP_PREF_TEX_QUALITY, Clamped("texture quality", value, MAP_PREF_TEX_QUALITY_TERM));
            break;
        case MAP_PREF_HIGH_DETAIL:
            if ((value != 0) != s_prefs.highDetail) {
                s_prefs.highDetail = value != 0;
                SetHighDetail(s_prefs.highDetail);
            }
            break;
        default:
            break;
    }
}

u32 MapGetPref(u32 pref) {
    switch (pref) {
        case MAP_PREF_VIS_DEBUG: return s_prefs.visDebug;
        case MAP_PREF_REFLECTIONS: return s_prefs.reflections;
        case MAP_PREF_TEX_QUALITY: return TrnPrefsGet(MAP_PREF_TEX_QUALITY);
        default: ASSERT_SWITCH(pref);
    }
}

void MapApplyTexturePrefs() {
    if (const CMap* map = MapGetCurrent())
        TrnPrefsApply(map->terrain);
}
