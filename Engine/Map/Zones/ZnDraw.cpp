// Zone drawing: draw lists of the props whose chunks the map's visibility bits mark, rebuilt
// when the camera moves, and per frame their animation step and fades (with distance, and
// for large props that stand between the camera and the point it looks at).
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Zones/ZnCluster.h"
#include "Engine/Model/MdlAnim.h"

namespace IZones {

namespace {

// Keeps a list of visible props and one of visible clusters for the normal pass and for the
// reflection pass, and turns them into models to draw. ZnBuildDrawLists fills the lists from the
// visibility masks; they hold pointers into the pooled runs, so storing or clearing chunks can
// make them stale until RefreshDrawLists runs again. ZnDraw walks the lists of its pass, steps the
// props' models and appends to the caller's array. Pass 0 alone culls props by distance and runs
// ZnPropFade.
constexpr f32 RATES[4] = {1.0f, 1.01f, 0.99f, 1.005f};
constexpr f32 HOLD_TIME = 1.5f;
constexpr f32 RETURN_DELAY = 0.5f;
constexpr f32 HIDDEN_OPACITY = 0.2f;
constexpr f32 TALL_PROP = 36.0f;
constexpr u32 VIS_CAMERA_CHUNK = 12;

f32 DistanceSq2(const CZoneMap* map, const Prop& prop) {
    const f32 dx = prop.position[0] - map->camera[0], dy = prop.position[1] - map->camera[1];
    return dx * dx + dy * dy;
}

bool Bit(const u32* row, u32 bit) {
    return (row[bit >> 5] >> (bit & 31)) & 1;
}

// Must follow the prop's ModelUpdate, because models points at the count entries which that call
// appended. Beyond the layer's fadeStart, opacity follows distance alone; nearer, level 1 props
// are opaque and higher levels fade over time, with hold as the timer between the two states.
void ZnPropFade(CZoneMap* map, Prop* prop, f32 elapsed, u32 count, const HGrModel* models) {
    ASSERTMSG(prop->mipLevel > 0, "level > 0");
    const f32 before = prop->opacity;
    const f32 d2 = DistanceSq2(map, *prop);
    const f32 g = LevelDrawRange(map->detail, prop->mipLevel), s = prop->layer->fadeStart;
    if (d2 > s * s) {
        // With fadeStart 100 and a draw range of 200, a prop 150 away gets (200 - 150) / (200 -
        // 100) = 0.5.
        prop->opacity = std::clamp((g - std::sqrt(d2)) / (g - s), 0.0f, 1.0f);
    } else if (prop->mipLevel < 2) {
        prop->opacity = 1;
    } else {
        bool hidden = false;
        const InstanceModel* entry = prop->def->models[prop->layer->firstModel + prop->modelIndex];
        // The flat circle, with the model's height as its radius, rules out props away from the
        // line from camera to focus before the ray is tried on each model. An entry is null until
        // its model is first used.
        if (count && !map->paused && entry && !entry->keepVisible && entry->height > TALL_PROP) {
            const MathCircle circle = {prop->position[0], prop->position[1], entry->height};
            const MathVec2 start = {map->camera[0], map->camera[1]};
            const MathVec2 dir = {map->focus[0] - map->camera[0], map->focus[1] - map->camera[1]};
            f32 t1, t2;
            if (MathSegmentCircle2(circle, start, dir, &t1, &t2)) {
                const GrVec3 origin = {map->camera[0], map->camera[1], map->camera[2]};
                const GrVec3 direction = {map->viewDir[0], map->viewDir[1], map->viewDir[2]};
                for (u32 k = 0; k < count && !hidden; ++k) {
                    f32 distance = map->viewDistance;
                    hidden = GrModelIntersectRay(models[k], origin, direction, map->viewDistance, &distance, 0);
                }
            }
        }
        f32& h = prop->hold;
        f32& o = prop->opacity;
        if (hidden) {
            // A blocked view first uses up hold, then fades the prop, so a brief obstruction
            // causes no flicker. From hold 1.5 and opacity 1, nothing changes for 1.5 of elapsed
            // time, then opacity falls by 2 per unit and reaches 0.2 after another 0.4.
            if (h == 0) {
                if (o > HIDDEN_OPACITY) {
                    o -= 2 * elapsed;
                    if (o <= HIDDEN_OPACITY)
                        o = HIDDEN_OPACITY;
                }
            } else {
                h = std::max(0.0f, h - elapsed);
            }
        } else if (h >= RETURN_DELAY) {
            // After a full fade hold is 0, so the view must be clear for 0.5 before opacity
            // climbs, from 0.2 to 1 in another 0.2. Hold returns to 1.5 only when opacity reaches
            // 1; if the view is blocked sooner, what is left of the 0.5 runs down first.
            if (o < 1) {
                o += 4 * elapsed;
                if (o >= 1) {
                    o = 1;
                    h = HOLD_TIME;
                }
            }
        } else {
            h = std::min(RETURN_DELAY, h + elapsed);
        }
    }
    ASSERTMSG(prop->opacity <= 1.0f, "prop->opacity <= 1.0f");
    ASSERTMSG(prop->opacity >= 0.0f, "prop->opacity >= 0.0f");
    if (prop->opacity != before)
        ModelSetOpacity(prop->model, MathRoundU(prop->opacity * 255));
}

}  // namespace

// Uses the distance ramp of ZnPropFade without its occlusion test and timer, so a prop can start
// at the opacity its distance calls for.
f32 ZnPropInitialOpacity(const CZoneMap* map, const Prop& prop) {
    ASSERTMSG(prop.mipLevel > 0, "level > 0");
    const f32 d2 = DistanceSq2(map, prop);
    const f32 g = LevelDrawRange(map->detail, prop.mipLevel), s = prop.layer->fadeStart;
    if (d2 >= g * g)
        return 0;
    if (d2 > s * s)
        return std::clamp((g - std::sqrt(d2)) / (g - s), 0.0f, 1.0f);
    return 1;
}

void ZnBuildDrawLists(CZoneMap* map) {
    for (TArray<Prop*>& list : map->drawProps)
        list.Truncate(0);
    for (TArray<Cluster*>& list : map->drawClusters)
        list.Truncate(0);
    const MapRect& m = map->rect;
    const f32 x = std::clamp(map->camera[0], m.x0, m.x1), y = std::clamp(map->camera[1], m.y0, m.y1);
    // The masks are centred by blocks of 32 level-0 chunks, 3072 units wide: 10000 units from the
    // edge is chunk 104, block 3. Rows count down from y1, hence the mirrored y.
    const i32 tx = (i32)(MathFloorU((x - m.x0) / CHUNK_UNITS) >> 5);
    const i32 ty = (i32)(MathFloorU((m.y1 - y) / CHUNK_UNITS) >> 5);
    for (u32 level = 1; level < ZONE_LEVEL_COUNT; ++level) {
        const LevelGrid& grid = map->levels[level];
        if (grid.active.Empty())
            continue;
        const u32 vis = level - 1;
        ASSERTMSG(vis < MAP_VIS_MIP_LEVELS, "visLevel < MAP_VIS_MIP_LEVELS");
        const u32* visEnd[2];
        const u32* masks[2] = {MapGetVisMask(MAP_VIS_NORMAL, vis, &visEnd[0]),
                               MapGetVisMask(MAP_VIS_REFLECTION, vis, &visEnd[1])};
        const u32 rowWords = MapVisLevelRowWords(vis);
        const i32 k = 5 - (i32)level;
        const i32 relX = grid.active.x0 - grid.mapRect.x0;
        const i32 relY = grid.mapRect.y1 - grid.active.y1;
        // A block spans 1 << k chunks of this level, and the camera's block sits at place 12 of
        // the mask. At level 1 k is 4, so relX 70 with tx 3 is block 4, cell 6: ((4 - 3 + 12) <<
        // 4) + 6 = bit 214.
        const i32 bit0 = (relX & ((1 << k) - 1)) + (((relX >> k) - tx + (i32)VIS_CAMERA_CHUNK) << k);
        const i32 row0 = (relY & ((1 << k) - 1)) + (((relY >> k) - ty + (i32)VIS_CAMERA_CHUNK) << k);
        const i32 cells = (i32)MapVisLevelCells(vis);
        for (i32 cy = grid.active.y1 - 1, row = row0; cy >= grid.active.y0; --cy, ++row) {
            if (row < 0 || row >= cells)
                continue;  // beyond the visibility window: not visible
            for (i32 cx = grid.active.x0, bit = bit0; cx < grid.active.x1; ++cx, ++bit) {
                if (bit < 0 || bit >= cells)
                    continue;
                bool seen[2];
                for (u32 pass = 0; pass < 2; ++pass) {
                    const u32* rowPtr = masks[pass] ? masks[pass] + (u32)row * rowWords : nullptr;
                    // A null mask, or a row that would run past the mask's end, counts as not
                    // visible; both are tested before Bit reads the row.
                    seen[pass] = rowPtr && rowPtr + rowWords <= visEnd[pass] && Bit(rowPtr, (u32)bit);
                }
                if (!seen[0] && !seen[1])
                    continue;
                u32 count, slots;
                const Prop* props = ZnGetChunkProps(map, level, cx, cy, &count, &slots);
                for (u32 p = 0; p < count; ++p)
                    for (u32 pass = 0; pass < 2; ++pass)
                        if (seen[pass])
                            map->drawProps[pass].Add(const_cast<Prop*>(props + p));
            }
        }
    }

    // Clusters: one bit of level 1 per 4 x 4 block of level-0 chunks.
    const LevelGrid& grid = map->levels[0];
    if (grid.active.Empty() || !map->clusters.Count())
        return;
    const u32* visEnd[2];
    const u32* masks[2] = {MapGetVisMask(MAP_VIS_NORMAL, 1, &visEnd[0]), MapGetVisMask(MAP_VIS_REFLECTION, 1, &visEnd[1])};
    const u32 rowWords = MapVisLevelRowWords(1);
    const i32 cells = (i32)MapVisLevelCells(1);
    const i32 relX = (grid.active.x0 - grid.mapRect.x0) / 4, relY = (grid.mapRect.y1 - grid.active.y1) / 4;
    const i32 bit0 = (relX & 7) + (((relX >> 3) - tx + (i32)VIS_CAMERA_CHUNK) << 3);
    // The same sum as for the column, multiplied out: 8 cluster blocks make up one visibility
    // block.
    const i32 row0 = relY + ((i32)VIS_CAMERA_CHUNK - ty) * 8;
    // Rounds up so that a partial block is still visited: 10 chunk rows give 3 blocks, walked from
    // y0 + 8 down to y0.
    const i32 blockRows = (grid.active.y1 - grid.active.y0 + 3) / 4;
    for (i32 b = blockRows - 1, row = row0; b >= 0; --b, ++row) {
        if (row < 0 || row >= cells)
            continue;
        const i32 y = grid.active.y0 + 4 * b;
        for (i32 x = grid.active.x0, bit = bit0; x < grid.active.x1; x += 4, ++bit) {
            if (bit < 0 || bit >= cells)
                continue;
            Cluster* cluster = ClusterOf(map, x, y);
            if (!cluster->model)
                continue;
            for (u32 pass = 0; pass < 2; ++pass) {
                const u32* rowPtr = masks[pass] ? masks[pass] + (u32)row * rowWords : nullptr;
                if (rowPtr && rowPtr + rowWords <= visEnd[pass] && Bit(rowPtr, (u32)bit))
                    map->drawClusters[pass].Add(cluster);
            }
        }
    }
}

}  // namespace IZones

using namespace IZones;

void ZnDraw(CZones* zones, u32 pass, f32 elapsed, f32 wind, u32 frame, TArray<HGrModel>* models) {
    ASSERTMSG(zones, "zones");
    ASSERTMSG(models, "models");
    CZoneMap& map = zones->map;
    if (!map.grids)
        return;
    if (map.propsInvalid)
        RefreshDrawLists(&map);  // a draw before the first update, or after an export walk
    u32 k = frame;
    for (Prop* prop : map.drawProps[pass ? 1 : 0]) {
        if (!pass) {
            ASSERTMSG(prop->mipLevel > 0, "prop->mipLevel > 0");
            const f32 range = LevelDrawRange(map.detail, prop->mipLevel);
            if (!(DistanceSq2(&map, *prop) < range * range))
                continue;
        }
        f32 step = 0;
        // The frame stamp lets a prop's animation advance once a frame even when both passes list
        // it; the second update gets a step of 0.
        if (prop->frame != frame) {
            ++k;
            // Neighbours in the list run at slightly different speeds. At frame 10 the first prop
            // stepped has k = 11 and takes RATES[3] = 1.005, the next has k = 12 and takes 1.0.
            step = elapsed * RATES[k & 3];
        }
        const u32 first = models->Count();
        if (prop->model)
            ModelUpdate(prop->model, step, models, pass ? MODEL_PASS_KEEP_DETAIL : 0);
        // Fading in this pass alone keeps elapsed from being counted again when the reflection is
        // drawn.
        if (!pass)
            ZnPropFade(&map, prop, elapsed, models->Count() - first, models->Ptr() + first);
        prop->frame = frame;
    }
    for (Cluster* cluster : map.drawClusters[pass ? 1 : 0]) {
        ZnClusterFade(&map, cluster);
        if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED)
            ZnClusterSetLightTransform(cluster);
        if (cluster->alpha)
            models->Add(cluster->model);
    }
    ZnClusterSetWind(&map, elapsed, wind);
}
