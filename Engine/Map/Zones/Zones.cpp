// The zones element: its creation over the map rect, load, bloat and destruction, and the
// operations the running map calls.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Zones/ZnCluster.h"
#include "Engine/Map/Zones/ZnData.h"

using namespace IZones;

namespace {

// Builds the zones object for a map rect, fills it from Bloated data, turns Stripped data into
// Bloated data, and tears it down again. Default creation, load and bloat share one creation path;
// load then reads the data, builds the cluster table when there are grids, and repopulates the
// active chunks of each level. Destruction takes the map first, then the zones, then the
// definitions. The remaining calls hand work to the map or set a field.
u32 s_detail = 1;

bool PartitionArea(const MapRect& rect, PartitionRect* area) {
    *area = {rect.x0, rect.y0, rect.x1, rect.y1};
    return PartitionFits(*area, PARTITION_TILES);
}

// A rect the partition can't hold still yields an object, but without a partition and with grids
// off. The null entry takes slot 0 of defs, so later definitions land in other slots.
CZones* Create(const MapRect& rect, u32 mapFlags, bool grids) {
    auto* zones = new CZones;
    zones->rect = rect;
    zones->mapFlags = mapFlags;
    zones->defs.Add(nullptr);
    PartitionRect area;
    const bool fits = PartitionArea(rect, &area);
    if (fits) {
        // Zones are linked through a member inside each Zone, so the partition gets its offset
        // before a zone can be linked.
        zones->set.partition.m_entryOffset = LINK_OFFSET(Zone, entry);
        zones->set.partition.Create(area, PARTITION_TILES);
    }
    ZnMapInit(&zones->map, rect, mapFlags, grids && fits);
    return zones;
}

// The partition lets go of the zones before they are deleted, because the links lie inside them.
void DestroyZoneSet(CZones* zones) {
    CZoneSet& set = zones->set;
    if (set.partition.m_created)
        set.partition.RemoveAll();
    ZnDefPurge(zones);
    for (Zone* zone : set.zones) {
        if (zone->def)
            ZnDefRelease(zone->def);
        delete zone;
    }
    set.zones.Clear();
}

}  // namespace

u32 ZnGetDetail() {
    return s_detail;
}

void ZnSetDetail(u32 level) {
    s_detail = level ? level : 1;
}

CZones* ZnCreateDefault(const MapRect& rect, u32 mapFlags) {
    return Create(rect, mapFlags, true);
}

CZones* ZnLoad(const MapRect& rect, u32 mapFlags, u32 bytes, const void* data, const char16_t* names) {
    ASSERTMSG(!bytes || data, "!bloatDataLength || bloatData");
    PartitionRect area;
    // Tested ahead of Create, which would accept an oversized rect and go on without a partition.
    if (!PartitionArea(rect, &area)) {
        LogMsg(2, "Zones: the map rect (%g, %g, %g, %g) is too large for zones", rect.x0, rect.y0, rect.x1, rect.y1);
        return nullptr;
    }
    CZones* zones = Create(rect, mapFlags, true);
    if (!DataLoad(zones, bytes, data, names)) {
        ZnDestroy(zones);
        return nullptr;
    }
    if (zones->map.grids)
        ZnClusterTableBuild(zones);
    // Runs from level 4 down to 0; the decrement inside the test stops the unsigned counter after
    // 0. The rect is copied so that the clear and the populate get the same chunks.
    for (u32 level = ZONE_LEVEL_COUNT; level-- > 0;) {
        const ChunkRect active = zones->map.levels[level].active;
        ZnClearRect(&zones->map, level, active);
        ZnPopulateRect(zones, level, active);
    }
    zones->map.propsInvalid = 1;
    return zones;
}

bool ZnBloat(const MapRect& rect, u32 mapFlags, u32 bytes, const void* data, TArray<u8>* out) {
    ASSERTMSG(!bytes || data, "!stripDataLength || stripData");
    ASSERTMSG(out, "buffer");
    PartitionRect area;
    if (!PartitionArea(rect, &area)) {
        LogMsg(2, "Zones: the map rect (%g, %g, %g, %g) is too large for zones", rect.x0, rect.y0, rect.x1, rect.y1);
        return false;
    }
    CZones* scratch = Create(rect, mapFlags, false);
    // out may already hold the caller's bytes; a refused conversion cuts back to this count and
    // keeps them.
    const u32 start = out->Count();
    const bool ok = DataBloat(scratch, bytes, data, out);
    if (!ok)
        out->Truncate(start);
    ZnDestroy(scratch);
    return ok;
}

void ZnDestroy(CZones* zones) {
    ASSERTMSG(zones, "zones");
    ZnMapDestroy(&zones->map);  // closes the props' models before the definitions go
    DestroyZoneSet(zones);
    // The purge in DestroyZoneSet ran before the zones released their definitions, so it is
    // repeated here; after it every slot must be null.
    ZnDefPurge(zones);
    for (const ZoneDef* def : zones->defs)
        ASSERTMSG(!def, "!*ptr");
    delete zones;
}

void ZnUpdate(CZones* zones, const f32 eye[3], const f32 focus[3]) {
    ASSERTMSG(zones, "zones");
    ZnMapUpdate(zones, eye, focus);
}

// The argument is the opposite of the stored field: running 1 stores paused 0.
void ZnSetPaused(CZones* zones, u32 running) {
    if (zones)
        zones->map.paused = running ? 0 : 1;
}

void ZnSetTerrain(CZones* zones, CTerrain* terrain) {
    if (zones)
        zones->set.terrain = terrain;
}

void ZnSetEnvironment(CZones* zones, CEnvironment* environment) {
    if (zones)
        zones->set.environment = environment;
}

void ZnGetPlacements(CZones* zones, u32 minLevel, bool skipZeroRadius, TArray<ZnPlacement>* placements) {
    ASSERTMSG(zones, "zones");
    ASSERTMSG(minLevel < ZONE_LEVEL_COUNT, "minMipLevel < ZONE_LEVEL_COUNT");
    ASSERTMSG(placements, "placementArray");
    ZnMapWalkAll(zones, minLevel, skipZeroRadius, placements);
}

void ZnGetSightSources(CZones* zones, TArray<StSource>* sources) {
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, 1, true, &placements);
    for (const ZnPlacement& p : placements) {
        StSource source{};
        source.model = p.model;
        std::copy(p.position, p.position + 3, source.position);
        std::copy(p.forward, p.forward + 3, source.forward);
        std::copy(p.up, p.up + 3, source.up);
        source.scale = p.scale;
        source.key = -1;
        sources->Add(source);
    }
}
