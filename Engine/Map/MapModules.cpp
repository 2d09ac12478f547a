/*
 * Holds the one table of function pointers through which the map code reaches modules built apart
 * from it. The table starts as a copy of a set of empty answers, so a call through it works before
 * anything is installed. MapSetModuleProcs replaces the table's contents, with the empty set as
 * the fallback for members left null, and MapProcs hands out the live table. Callers can therefore
 * call a member without testing the pointer first, but must still handle the empty results, such
 * as null handles and false.
 */
#include "Engine/Map/MapModules.h"

#include "Base/Rtl/ProcTable.h"

namespace {

// The initializers name their members and must follow the declaration order in MapModuleProcs, so
// a new member goes in the same place in both. The lambdas capture nothing, which is what lets
// them convert to plain function pointers.
const MapModuleProcs s_empty = {
    .mapWaterUpdate = [](void*, f32, const f32*, const f32*, const u8*, const MapWaterParams&) { return 0u; },
    .mapWaterSetPatternTexture = [](void*, const char16_t*) {},
    .mapWaterSetPerturbTexture = [](void*, const char16_t*) {},
    .envFireworksCreate =
        [](const MapFireworks&) -> void* {
            // The address of a static byte serves as a non-null show, so creation looks successful
            // to the caller. All empty shows share it, and the update, draw and destroy beside it
            // never touch it.
            static u8 show;
            return &show;
        },
    .envFireworksUpdate = [](void*, f32, const f32*, const f32*) {},
    .envFireworksDraw = [](void*, TArray<HGrModel>*) {},
    .envFireworksDestroy = [](void*) {},
    .znSetEnvironment = [](void*, CEnvironment*) {},
    .waterGetAltitude = [](void*) { return 0.0f; },
    .waterDraw = [](void*, TArray<HGrModel>*) {},
    .waterRenderReflection = [](void*, u32, const HGrModel*) {},
    .propsUpdate = [](void*, const f32*, const f32*, f32) {},
    .propsDraw = [](void*, u32, f32, u32, TArray<HGrModel>*, TArray<HGrModel>*) {},
    .propsSetDistanceScale = [](u32) {},
    .propsFindById = [](void*, u32) { return -1; },
    .propsResetBlitTexture = [](void*, u32, u32) {},
    .propsPlaySequence = [](void*, u32, u32, u32) {},
    .propsSetColor = [](void*, u32, const f32*) {},
    .propsSetTextureCallback = [](void*, u32, u32, MapPropTextureProc) {},
    .propsCycleVisMode = [](void*) {},
    .propsGetModelName = [](void*, u32) -> const char16_t* { return nullptr; },
    .propsGetModel = [](void*, u32) -> HModel { return nullptr; },
    .znUpdate = [](void*, const f32*, const f32*) {},
    .znDraw = [](void*, u32, f32, f32, u32, TArray<HGrModel>*) {},
    .znSetDetail = [](u32) {},
    .pathGetDrawModels = [](void*, TArray<HGrModel>*) {},
    .pathGetProp = [](void*, u32, u32*, u32*) { return false; },
    .pathToggleWallDisplay = [](void*, u32) {},
    .pathBuildTileMap = [](void*, u32 dims[2], TArray<u8>*) { dims[0] = dims[1] = 0; },
    .mapQueryAltitude =
        [](const MapPoint*, f32, f32* altitude, f32*) {
            *altitude = 0;
            // The altitude is set but the normal is left unwritten, so a caller may read the
            // normal only after a true result.
            return false;
        },
    .modelSetTextureSet = [](u32) {},
    .sndPlay = [](const char16_t*, u32) -> void* { return nullptr; },
    .sndSetVolume = [](void*, float) {},
    .sndStop = [](void*, u32) {},
    .sndClose = [](void*) {},
    .sndStopAll = [](u32) {},
    .sndSetListener = [](const f32*, const f32*) {},
    .sndUpdate = [] {},
    .lightCreateGlobal = [](u32, const u8*, float) -> HGrLight { return nullptr; },
    .lightCreate = [](HGrLightZone, u32, const u8*, float) -> HGrLight { return nullptr; },
    .lightSetColor = [](HGrLight, const u8*, float) {},
    .lightSetSecondColor = [](HGrLight, const u8*, float) {},
    .lightSetDirection = [](HGrLight, const GrVec3&, bool) {},
    .lightSetPosition = [](HGrLight, const GrVec3&, bool) {},
    .lightSetRange = [](HGrLight, float, float) {},
    .lightZoneCreate = [](u32) -> HGrLightZone { return nullptr; },
    .lightZoneSetArea = [](HGrLightZone, const PartitionRect&, u32) {},
    .lightZoneSetCurrent = [](HGrLightZone) {},
    .lightZoneResetCurrent = [] {},
    .imageReadCube =
        [](u32, const void*, u8**** bits, u32*, Coord2u*, u32*) {
            // Clearing the pointer leaves the caller no stale faces to pass on after the refusal;
            // the format, dimensions and levels stay unwritten.
            if (bits)
                *bits = nullptr;
            return false;
        },
    .imageFreeCube = [](u8***) {},
    .textureCubeCreate = [](u8* const* const*, u32, const Coord2u&, u32, u32) -> HGrTextureCube {
        return nullptr;
    },
    .textureCubeCreateSolid = [](u32, u32) -> HGrTextureCube { return nullptr; },
    .graphicsClose = [](const void*) {},
    .graphicsDuplicate = [](const void* handle) { return const_cast<void*>(handle); },
    .propsGetLayerAltitude = [](void*, u32, u32, const f32*, f32, f32*) { return false; },
    .propsIntersectLayers = [](void*, const f32*, const f32*, f32*, u32*, u32*) { return false; },
    .propsGetCount = [](void*) -> u32 { return 0; },
    .propsIntersectCylinder = [](void*, u32, const f32*, const f32*, f32*) { return false; },
    .propsIntersectModel = [](void*, u32, const f32*, const f32*, f32*) { return false; },
    .propsGetClassFlags = [](void*, u32, u32*) { return false; },
    .stQuerySegment = [](void*, const f32*, const f32*, u32, f32*, f32) { return false; },
    .stSetPlacementState = [](void*, u32, u32) {},
    .znGetPlacements = [](void*, TArray<StSource>*) {},
};

// Defined after s_empty because it copies it; within one source file, initialization follows the
// order of definition.
MapModuleProcs s_procs = s_empty;

}  // namespace

// The fallback is the empty set and not the current table, so installing a second, partial table
// returns its null members to their empty answers and does not keep the first table's.
void MapSetModuleProcs(const MapModuleProcs* procs) {
    ProcTableSet(&s_procs, procs, s_empty);
}

// The reference is to the table itself, so one that is held on to, as LightImport does for its
// loop, would show a later MapSetModuleProcs.
const MapModuleProcs& MapProcs() {
    return s_procs;
}
