/*
 * Keeps one table of callbacks for the whole program, initialised at compile time with local
 * fallbacks, so CompositeModules() can be called through even before CompositeSetModuleProcs has
 * run.
 */
#include "Kx/Composite/CompositeModules.h"

#include "Base/Rtl/ProcTable.h"
#include "Kx/Mission/MissionMap.h"

namespace {

u32 NoMap() {
    return MISSION_MAP_NONE;
}
u32 DefaultValue(const char*, u32 defaultValue) {
    return defaultValue;
}
HGrTextureCube NoCube(u32) {
    return nullptr;
}

constexpr CompositeModuleProcs s_unfilled = {NoMap, DefaultValue, NoCube};
constinit CompositeModuleProcs s_procs = s_unfilled;

}  // namespace

void CompositeSetModuleProcs(const CompositeModuleProcs* procs) {
    ProcTableSet(&s_procs, procs, s_unfilled);
}

const CompositeModuleProcs& CompositeModules() {
    return s_procs;
}
