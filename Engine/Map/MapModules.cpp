#include "Engine/Map/MapModules.h"

#include "Base/Rtl/ProcTable.h"

namespace {

const MapModuleProcs s_empty = {
    [](u32) {},
    [](u32) {},
    [](u32) {},
    [](u32) {},
    [](void*, CTerrain*) {},
    [](u32) {},
    [](const char16_t*, u32) -> void* { return nullptr; },
    [](void*, float) {},
    [](void*, u32) {},
    [](void*) {},
    [](u32) {},
    [](u32, const u8*, float) -> HGrLight { return nullptr; },
    [](HGrLight, const u8*, float) {},
    [](HGrLight, const GrVec3&, bool) {},
    [](HGrLight, float, float) {},
    [](u32, const void*, u8**** bits, u32*, Coord2u*, u32*) {
        if (bits)
            *bits = nullptr;
        return false;
    },
    [](u8***) {},
    [](u8* const* const*, u32, const Coord2u&, u32, u32) -> HGrTextureCube { return nullptr; },
    [](u32, u32) -> HGrTextureCube { return nullptr; },
    [](const void*) {},
    [](const void* handle) { return const_cast<void*>(handle); },
};

MapModuleProcs s_procs = s_empty;

}  // namespace

void MapSetModuleProcs(const MapModuleProcs* procs) {
    ProcTableSet(&s_procs, procs, s_empty);
}

const MapModuleProcs& MapProcs() {
    return s_procs;
}
