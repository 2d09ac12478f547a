// Zone population: the placements of one chunk of one level, drawn from a generator seeded by
// the chunk, the level and the zone, so that a chunk gives the same props whenever it is made.
// Layers compete for five fixed slots; finer levels keep clear of the coarser levels' props.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Services/TiledGrid.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Zones/ZnInt.h"

namespace IZones {

// Fills one chunk of one level with props. ZnPopulateChunk looks up the zones of the partition
// cell that holds the chunk, keeps their layers of that level and hands them to ZnPopulateItems.
// That tries each layer in turn on the slots still open, by chance, position, zone outline,
// coarser props, model and ground, and ZnCreateProp turns a candidate that passes into a prop. The
// work lists in the zone set are shared scratch, empty on entry and emptied on exit. Each layer
// has one generator for all its draws, so changing their number or order changes the props that
// follow.
const f32 NOISE_TABLE[256] = {
    0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.255f,
    0.415f, 0.0197f, 0.2829f, 0.0151f, 0.8296f, 0.4967f, 0.9001f, 0.3855f,
    0.2744f, 0.7176f, 0.6902f, 0.9309f, 0.4086f, 0.7123f, 0.3724f, 0.409f,
    0.5703f, 0.6539f, 0.4621f, 0.0135f, 0.6187f, 0.0992f, 0.2348f, 0.0905f,
    0.045f, 0.3152f, 0.0829f, 0.8083f, 0.7201f, 0.5909f, 0.2957f, 0.2663f,
    0.4359f, 0.1248f, 0.377f, 0.8443f, 0.9852f, 0.7445f, 0.917f, 0.7787f,
    0.8885f, 0.349f, 0.574f, 0.8803f, 0.4456f, 0.0472f, 0.2654f, 0.8518f,
    0.0867f, 0.2412f, 0.4315f, 0.6223f, 0.4511f, 0.7809f, 0.6589f, 0.4933f,
    0.4356f, 0.6208f, 0.5689f, 0.6741f, 0.1227f, 0.4963f, 0.7939f, 0.9422f,
    0.5166f, 0.9395f, 0.235f, 0.0108f, 0.7717f, 0.6153f, 0.2461f, 0.6929f,
    0.6278f, 0.9036f, 0.0027f, 0.4917f, 0.7339f, 0.4623f, 0.8863f, 0.2329f,
    0.9402f, 0.911f, 0.1632f, 0.4467f, 0.7064f, 0.8554f, 0.2059f, 0.8371f,
    0.2519f, 0.4736f, 0.9429f, 0.0398f, 0.6797f, 0.8866f, 0.3867f, 0.2267f,
    0.8918f, 0.1508f, 0.8942f, 0.1444f, 0.1628f, 0.3796f, 0.6917f, 0.089f,
    0.1653f, 0.2558f, 0.5828f, 0.8975f, 0.2162f, 0.4575f, 0.8617f, 0.6995f,
    0.1503f, 0.9391f, 0.4092f, 0.6672f, 0.6987f, 0.5547f, 0.5609f, 0.2479f,
    0.3032f, 0.9621f, 0.7788f, 0.4049f, 0.3413f, 0.8229f, 0.5677f, 0.5384f,
    0.5031f, 0.7284f, 0.3646f, 0.198f, 0.2677f, 0.5925f, 0.1614f, 0.9583f,
    0.101f, 0.6562f, 0.0668f, 0.3411f, 0.1537f, 0.5496f, 0.972f, 0.9833f,
    0.7816f, 0.193f, 0.9505f, 0.6282f, 0.1054f, 0.1451f, 0.7655f, 0.5958f,
    0.1404f, 0.1026f, 0.882f, 0.1971f, 0.7329f, 0.0096f, 0.7668f, 0.1487f,
    0.4821f, 0.9256f, 0.6283f, 0.1986f, 0.2183f, 0.512f, 0.2467f, 0.8689f,
    0.8664f, 0.883f, 0.6293f, 0.6836f, 0.7156f, 0.1637f, 0.4358f, 0.3635f,
    0.6386f, 0.3695f, 0.633f, 0.5095f, 0.5133f, 0.0664f, 0.9346f, 0.7604f,
    0.6369f, 0.5903f, 0.0975f, 0.2393f, 0.3334f, 0.6547f, 0.7458f, 0.6362f,
    0.1066f, 0.3944f, 0.2427f, 0.6774f, 0.273f, 0.9708f, 0.2145f, 0.135f,
    0.2279f, 0.5477f, 0.7677f, 0.0556f, 0.4973f, 0.8053f, 0.2359f, 0.6245f,
    0.1371f, 0.125f, 0.0629f, 0.9867f, 0.0609f, 0.8647f, 0.301f, 0.4913f,
    0.544f, 0.4559f, 0.29f, 0.4655f, 0.7015f, 0.6169f, 0.7945f, 0.9239f,
    0.1873f, 0.4003f, 0.3037f, 0.9467f, 0.3538f, 0.8845f, 0.1886f, 0.4428f,
    0.8062f, 0.8247f, 0.6111f, 0.227f, 0.1284f, 0.8301f, 0.0254f, 0.2543f,
    0.5849f, 0.0522f, 0.5791f, 0.6269f, 0.8413f, 0.5283f, 0.1373f, 0.77f,
};

namespace {

// Low corners of five squares, each 0.4 of a chunk wide, as fractions of the chunk. They never
// overlap, even across chunk edges: slot 0 runs to 1.2 in y and slot 1 to 1.2 in x, and those
// strips fall between the next chunk's own slots. The neighbour cases in ZnConflictsCoarser depend
// on these numbers.
constexpr f32 SLOT_ORIGIN[SLOTS_PER_CHUNK][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
constexpr f32 TWO_PI = 6.2831855f;

// SITE_FULL_LIGHT passes the site just as SITE_ACCEPT does, so callers must compare with
// SITE_REJECT and not test for nonzero.
enum : u32 { SITE_ACCEPT = 0, SITE_FULL_LIGHT = 1, SITE_REJECT = 2 };

// The fields stay apart while cx and cy lie in 0 to 2^28 - 1. Level 1, cx 2, cy 3 gives
// 0x0100000020000003.
u64 ChunkKey(u32 level, i32 cx, i32 cy) {
    return (u64)level << 56 ^ (u64)(u32)cx << 28 ^ (u64)(u32)cy;
}

// The masks wrap both indices into the 16 by 16 table, so the noise repeats every 16 steps and -1
// reads entry 15.
f32 NoiseAt(i32 i, i32 j) {
    return NOISE_TABLE[(u32)(i & 15) + 16 * (u32)(j & 15)];
}

// Tests the ground under a disc of radius r at p against a model's flags. The normal is written
// only when a slope flag needs it; otherwise the caller's zeros stay, which ZnOrient takes as not
// yet queried.
u32 ZnSiteTest(const CZones* zones, const MathVec2& p, f32 r, f32 water, u32 flags, f32 normal[3]) {
    const MapRect& m = zones->rect;
    if (!(p.x >= m.x0 && p.x < m.x1 && p.y >= m.y0 && p.y < m.y1))
        return SITE_REJECT;
    const CTerrain* terrain = zones->set.terrain;
    if (!terrain)
        return SITE_ACCEPT;
    const TrnCoord dims = TrnGetDims(terrain);
    TrnVertexRect rect;
    // Columns count from m.x0 and rows from m.y1 downwards, with exclusive ends. The extra
    // CHUNK_UNITS takes in the far corners of the last cell touched: a disc from 2.1 to 2.5 cells
    // gives floor(2.1) = 2 and ceil(3.5) = 4, so vertices 2 and 3.
    rect.x0 = MathFloorU((std::max(m.x0, p.x - r) - m.x0) / CHUNK_UNITS);
    rect.x1 = std::min(MathCeilU((std::min(m.x1, p.x + r + CHUNK_UNITS) - m.x0) / CHUNK_UNITS), dims.x + 1);
    rect.y0 = MathFloorU((m.y1 - std::min(m.y1, p.y + r)) / CHUNK_UNITS);
    rect.y1 = std::min(MathCeilU((m.y1 - std::max(m.y0, p.y - r - CHUNK_UNITS)) / CHUNK_UNITS), dims.y + 1);
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return SITE_ACCEPT;

    u32 typeCount = 0;
    const u32* types = TrnGetTileTypes(terrain, &typeCount);
    if (typeCount) {
        TiledGridCursor cursor;
        TrnGetTileCursor(terrain, rect, &cursor);
        do {
            // An id past the table counts as type 0, which passes the 0x02 test but fails a model
            // that asks for 0x40. A single bad vertex refuses the site.
            const u32 id = *cursor.value;
            const u32 type = id < typeCount ? types[id] : 0;
            if ((type & 0x02) && !(flags & ZN_MODEL_ANY_TILE))
                return SITE_REJECT;
            if ((flags & ZN_MODEL_TILE_0X40) && !(type & 0x40))
                return SITE_REJECT;
        } while (TrnGridCursorNext(&cursor));
    } else if (flags & ZN_MODEL_TILE_0X40) {
        return SITE_REJECT;  // every vertex is of type 0
    }

    if (!(flags & ZN_MODEL_NO_HEIGHT_TEST)) {
        TiledGridCursor cursor;
        TrnGetHeightCursor(terrain, rect, &cursor);
        do {
            f32 h;
            std::memcpy(&h, cursor.value, 4);
            // Z grows downwards (up is 0, 0, -1), so a larger h is lower ground. With water at
            // 100, deep-water models need each h at 220 or more, models at or under the water 100
            // or more, and the rest 84 or less.
            if (flags & ZN_MODEL_DEEP_WATER) {
                if (h < water + 120)
                    return SITE_REJECT;
            } else if (flags & (ZN_MODEL_AT_WATER_LEVEL | ZN_MODEL_UNDER_WATER)) {
                if (h < water)
                    return SITE_REJECT;
            } else if (h > water - 16) {
                return SITE_REJECT;
            }
        } while (TrnGridCursorNextFloat(&cursor));
    }

    // Comparing squares spares a root and works for a normal of any length. 2.9929 is 1.73
    // squared, so a gentle site slopes at most about 30 degrees; 0.332929 is 0.577 squared, so a
    // steep one slopes at least about 60. If both flags are set, only the gentle test runs.
    if (flags & ZN_MODEL_GENTLE) {
        TrnQueryNormal(terrain, p.x, p.y, normal);
        if (normal[2] * normal[2] < (normal[0] * normal[0] + normal[1] * normal[1]) * 2.9929001f)
            return SITE_REJECT;
    } else if (flags & ZN_MODEL_STEEP) {
        TrnQueryNormal(terrain, p.x, p.y, normal);
        if ((normal[0] * normal[0] + normal[1] * normal[1]) * 0.332929f < normal[2] * normal[2])
            return SITE_REJECT;
    }
    if (r <= 76.8f && TrnQueryFullLight(terrain, p.x, p.y))
        return SITE_FULL_LIGHT;
    return SITE_ACCEPT;
}

// The strict comparison lets discs touch: with an exclusion of 30 and r of 20, a distance of 50 is
// no conflict but 49 is.
bool Conflicts(const Prop* props, u32 count, const MathVec2& p, f32 r) {
    for (u32 k = 0; k < count; ++k) {
        const f32 dx = p.x - props[k].position[0], dy = p.y - props[k].position[1];
        const f32 reach = props[k].layer->exclusion + r;
        if (dx * dx + dy * dy < reach * reach)
            return true;
    }
    return false;
}

// Climbs to the chunk's ancestor on each coarser level and tests p against its props, and in two
// quarters of the ancestor also against a neighbour's overhanging slot.
bool ZnConflictsCoarser(const CZones* zones, const MathVec2& p, f32 r, u32 level, i32 cx, i32 cy) {
    const CZoneMap& map = zones->map;
    for (u32 i = level + 1; i < ZONE_LEVEL_COUNT; ++i) {
        // Must be taken before the shifts: it tells which quarter of the parent the chunk lies in.
        // Chunk (5, 4) has parity 1 and parent (2, 2).
        const u32 parity = (u32)(cx & 1) + 2 * (u32)(cy & 1);
        cx >>= 1;
        cy >>= 1;
        u32 count, slots;
        const Prop* props = ZnGetChunkProps(&map, i, cx, cy, &count, &slots);
        if (Conflicts(props, count, p, r))
            return true;
        const ChunkRect& mapRect = map.levels[i].mapRect;
        // Slot 0 covers 0.6 to 1.0 in x and 0.8 to 1.2 in y, so from the chunk one row lower it
        // reaches into this quarter. The mapRect test keeps the lookup on the map.
        if (parity == 1 && mapRect.y0 < cy) {
            props = ZnGetChunkProps(&map, i, cx, cy - 1, &count, &slots);
            if ((slots & 1) && Conflicts(props, 1, p, r))
                return true;
        } else if (parity == 0 && mapRect.x0 < cx) {
            // Slot 1 covers 0.8 to 1.2 in x, so here the overhang comes from the chunk one column
            // lower.
            props = ZnGetChunkProps(&map, i, cx - 1, cy, &count, &slots);
            if ((slots & 2) && Conflicts(props + ((slots & 1) ? 1 : 0), 1, p, r))
                return true;
        }
    }
    return false;
}

// A zero vector stays zero instead of being divided by zero; AlignTo relies on this to notice that
// it has no direction.
void Normalise(f32 v[3]) {
    const f32 length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

// The output must not be one of the inputs, as it is written while they are still being read.
void Cross(const f32 a[3], const f32 b[3], f32 out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Forward perpendicular to the up vector n, turned by the angle about it; false when the
// angle's direction runs along n.
bool AlignTo(const f32 n[3], f32 angle, Prop* prop) {
    const f32 d[3] = {std::cos(angle), std::sin(angle), 0};
    f32 t[3];
    // Crossing twice leaves d less its part along n, that is, the angle's direction laid into the
    // plane of the slope. For n = (0, 0, -1) and angle 0, t is (0, -1, 0) and forward is (1, 0,
    // 0).
    Cross(n, d, t);
    Normalise(t);
    // The prop is still untouched here, so ZnOrient can fall through to the upright pose.
    if (t[0] == 0 && t[1] == 0 && t[2] == 0)
        return false;
    Cross(t, n, prop->forward);
    Normalise(prop->forward);
    std::copy(n, n + 3, prop->up);
    return true;
}

void ZnOrient(const CTerrain* terrain, const MathVec2& p, const f32 groundNormal[3], u32 flags, f32 angle,
              Prop* prop) {
    f32 n[3] = {groundNormal[0], groundNormal[1], groundNormal[2]};
    // A zero means ZnSiteTest had no need of the normal, so it is fetched now. Without terrain the
    // ground counts as level.
    if (n[2] == 0) {
        if (terrain) {
            TrnQueryNormal(terrain, p.x, p.y, n);
        } else {
            n[0] = n[1] = 0;
            n[2] = -1;
        }
    }
    if (flags & ZN_MODEL_STEEP) {
        // Forward becomes the horizontal part of the normal and up stays vertical, so the angle
        // has no effect on steep models.
        if (n[0] != 0 || n[1] != 0) {
            f32 f[3] = {n[0], n[1], 0};
            Normalise(f);
            std::copy(f, f + 3, prop->forward);
            prop->up[0] = prop->up[1] = 0;
            prop->up[2] = -1;
            return;
        }
    } else if (flags & ZN_MODEL_ALIGN_NORMAL) {
        if (AlignTo(n, angle, prop))
            return;
    } else if (flags & ZN_MODEL_HALF_ALIGN) {
        // Mixes 0.35 of the normal with 0.65 of straight up. A normal of (0.6, 0, -0.8), tilted 37
        // degrees, becomes (0.21, 0, -0.93), tilted about 13.
        f32 half[3] = {0.35f * n[0], 0.35f * n[1], 0.35f * n[2] - 0.65f};
        Normalise(half);
        if (AlignTo(half, angle, prop))
            return;
    }
    prop->up[0] = prop->up[1] = 0;
    prop->up[2] = -1;
    if (angle == 0) {
        prop->forward[0] = 0;
        prop->forward[1] = 1;
    } else {
        prop->forward[0] = std::cos(angle);
        prop->forward[1] = std::sin(angle);
    }
    prop->forward[2] = 0;
}

// Draws the angle and then, above level 0, the scale if the layer varies it. The draws are the
// same with and without a collector, so collected placements get the same poses as drawn ones.
void ZnCreateProp(CZones* zones, Prop* prop, bool exported, const MathVec2& p, const f32 normal[3],
                  const ZoneDef* def, const ZoneLayer* layer, f32 water, u32 model, bool fullLight,
                  CParkMiller* gen) {
    ASSERTMSG(model < LAYER_MAX_MODELS, "modelIndex < 256");
    CZoneSet& set = zones->set;
    // Index into the definition's arrays. The prop keeps the index within its layer instead, which
    // has to fit in a byte.
    const u32 at = layer->firstModel + model;
    const u32 flags = def->flags[at];
    *prop = Prop{};
    prop->position[0] = p.x;
    prop->position[1] = p.y;
    if (flags & ZN_MODEL_AT_WATER_LEVEL) {
        prop->position[2] = water;
    } else if (set.terrain) {
        f32 altitude = 0;
        TrnQueryAltitude(set.terrain, {p.x, p.y, 0}, &altitude, nullptr);
        prop->position[2] = altitude;
    }
    prop->mipLevel = (u8)layer->mipLevel;
    prop->modelIndex = (u8)model;
    prop->def = def;
    prop->layer = layer;
    const char16_t* name = def->names[at].c_str();
    if (layer->mipLevel == 0) {
        const f32 angle = RandomParkMillerFloat(gen) * TWO_PI;
        ZnOrient(set.terrain, p, normal, flags, angle, prop);
        const ClusterModel* cluster = ZnClusterModelFind(zones, name);
        prop->cluster = cluster ? cluster->index : 0;
    } else {
        // While collecting, no model is created, but pose, scale and opacity are still worked out.
        const bool collecting = set.collector != nullptr;
        if (!collecting) {
            prop->model = ModelCreate(name, prop->position, fullLight ? 0x40 : 0);
            ModelSetSortGroup(prop->model, 8);
        }
        const f32 angle = RandomParkMillerFloat(gen) * TWO_PI;
        ZnOrient(set.terrain, p, normal, flags, angle, prop);
        if (layer->scale != 0) {
            // For a layer scale of 0.3 and a draw of 0.8, the factor is 1 + 0.3 * 0.6 = 1.18, or 1
            // - 0.3 * 0.2 = 0.94 when only shrinking is allowed. It is then rounded to steps of
            // 0.004: 295 and 235 steps here.
            const f32 t = (flags & ZN_MODEL_SHRINK_ONLY) ? RandomParkMillerFloat(gen) : 2 * RandomParkMillerFloat(gen);
            prop->scale = (f32)MathRound((1 + layer->scale * (t - 1)) * 250) * 0.004f;
        }
        prop->opacity = ZnPropInitialOpacity(&zones->map, *prop);
        if (!collecting) {
            ModelSetPosition(prop->model, prop->position, prop->forward, prop->up);
            ModelSetScale(prop->model, prop->scale);
            ModelSetImpostorDistance(prop->model, def->modelDistance[at]);
            ModelSetOpacity(prop->model, MathRoundU(prop->opacity * 255));
        }
    }
    if (set.collector && !exported && !(flags & ZN_MODEL_NO_EXPORT)) {
        // ZnPopulateItems looks up no entry for level 0, so this can be null; the radius then
        // counts as 0 and skipZeroRadius drops the placement.
        const InstanceModel* entry = def->models[at];
        const f32 radius = entry ? prop->scale * entry->radius : 0;
        if (!(set.skipZeroRadius && radius == 0)) {
            ZnPlacement placement;
            placement.model = name;
            std::copy(prop->position, prop->position + 3, placement.position);
            std::copy(prop->forward, prop->forward + 3, placement.forward);
            std::copy(prop->up, prop->up + 3, placement.up);
            placement.radius = radius;
            placement.scale = prop->scale;
            set.collector->Add(placement);
        }
    }
}

// Earlier layer items claim slots first and later ones get only what is left, so the order of the
// list is the order of priority.
void ZnPopulateItems(CZones* zones, u32 level, i32 cx, i32 cy) {
    CZoneSet& set = zones->set;
    const f32 size = CHUNK_UNITS * (f32)(1u << level);
    const f32 x0 = (f32)cx * size, y0 = (f32)cy * size;
    const f32 span = 0.4f * size;
    u32 slotFlags = 0, count = 0;
    Prop props[SLOTS_PER_CHUNK];
    const u64 key = ChunkKey(level, cx, cy);
    const bool exported = set.collector && set.exported.count(key);

    for (const LayerItem& item : set.layerItems) {
        const Zone* zone = item.zone;
        const ZoneLayer* layer = item.layer;
        const ZoneDef* def = zone->def;
        CParkMiller gen;
        // Level 1, cx 2, cy 3 gives 2 << 4 ^ 3 = 35, then 35 << 8 ^ 1 = 8961, shifted by 12 before
        // the zone's seed is mixed in. Seeding afresh for each layer keeps one layer's draws from
        // shifting another's.
        RandomParkMillerSeed(&gen, ((((u32)cx << 4 ^ (u32)cy) << 8 ^ level) << 12) ^ zone->seed);
        const f32 r = layer->radius;
        // Leaves a margin of r on each side, so the disc stays in its slot and is not tested
        // against props of its own level. With a span of 40 and r of 5, offsets run from 5 to 35.
        // This needs r to be at most half the span.
        const f32 jitter = span - 2 * r;
        const i32 nx = cx ^ (i32)zone->seed, ny = cy ^ (i32)zone->seed;
        for (u32 i = 0; i < SLOTS_PER_CHUNK; ++i) {
            if (slotFlags & (1u << i))
                continue;
            f32 c;
            // Patterns 1 to 3 read noise that is the same for all slots of the chunk, so they thin
            // or thicken whole chunks; pattern 0 draws anew for each slot.
            switch (layer->pattern) {
                case 0: c = RandomParkMillerFloat(&gen); break;
                case 1: c = ZnNoise(nx, ny, 0.5f) + ZnNoise(nx, ny, 0.125f); break;
                case 2: c = 2 * ZnNoise(nx, ny, 0.5f); break;
                case 3: c = 2.5f * ZnNoise(nx, ny, 0.5f); break;
                case 4: c = 1; break;
                default: ASSERT_SWITCH(pattern);
            }
            // Strong noise leaves a gap. In pattern 2, noise of 0.4 gives c = 0.8, a chance of 0.4
            // at density 0.5, while noise of 0.6 gives 1.2 and no prop.
            if (c > 1)
                continue;
            if (RandomParkMillerFloat(&gen) > layer->density * c)
                continue;
            f32 ox, oy;
            if (layer->pattern == 4) {
                // Equals span - r, the far end of the range, without any draw, so the props form a
                // regular grid.
                ox = oy = jitter + r;
            } else {
                ox = RandomParkMillerFloat(&gen) * jitter + r;
                oy = RandomParkMillerFloat(&gen) * jitter + r;
            }
            const MathVec2 p = {x0 + SLOT_ORIGIN[i][0] * size + ox, y0 + SLOT_ORIGIN[i][1] * size + oy};
            // The exact test runs only if the chunk's cover is not inside; the whole disc must
            // then fit in the zone, not just its centre.
            if (item.cover != ZN_COVER_INSIDE && !ZnZoneDiscInside(&set, zone, p, r))
                continue;
            if (level + 1 < ZONE_LEVEL_COUNT && ZnConflictsCoarser(zones, p, r, level, cx, cy))
                continue;
            const f32 u = RandomParkMillerFloat(&gen);
            u32 m = 0;
            // Stops at the first running sum not below u: with sums 0.2, 0.7 and 1, a draw of 0.5
            // picks model 1. The bound gives the last model whatever remains, even if rounding
            // left its sum short.
            while (m + 1 < layer->modelCount && def->cumulative[layer->firstModel + m] < u)
                ++m;
            const u32 at = layer->firstModel + m;
            f32 normal[3] = {0, 0, 0};
            const u32 site = ZnSiteTest(zones, p, r, zone->water, def->flags[at], normal);
            // The slot stays open for later layers, but the draws made for it are spent.
            if (site == SITE_REJECT)
                continue;
            if (level > 0 && !def->models[at]) {
                // The entry is cached with the definition on first use.
                auto* mutableDef = const_cast<ZoneDef*>(def);
                // Has to happen before ZnCreateProp, which reads both entries.
                mutableDef->models[at] = ZnModelGet(zones, def->names[at].c_str());
                mutableDef->modelDistance[at] = std::min(layer->fadeStart, mutableDef->models[at]->visDistance);
            }
            ZnCreateProp(zones, &props[count], exported, p, normal, def, layer, zone->water, m,
                         site == SITE_FULL_LIGHT, &gen);
            ++count;
            slotFlags |= 1u << i;
        }
    }
    // The exported flag was read before the loop, so every layer of a first visit reaches the
    // collector. Marking the chunk, even an empty one, stops a later visit from adding its
    // placements again.
    if (set.collector && !exported)
        set.exported.insert(key);
    if (count)
        ZnStoreChunkProps(&zones->map, level, cx, cy, count, slotFlags, props);
}

}  // namespace

// Blends the four table values around the scaled point, along x and then y. For x = 3, y = 0,
// frequency 0.5 the point is (1.5, 0), halfway between 0.5044 and 0.0287, so about 0.267. Unlike a
// cast, floor also rounds down below zero, which keeps tx and ty from turning negative.
f32 ZnNoise(i32 x, i32 y, f32 frequency) {
    const f32 fx = (f32)x * frequency, fy = (f32)y * frequency;
    const f32 ix = std::floor(fx), iy = std::floor(fy);
    const f32 tx = fx - ix, ty = fy - iy;
    const i32 i = (i32)ix, j = (i32)iy;
    const f32 a = NoiseAt(i, j) + (NoiseAt(i + 1, j) - NoiseAt(i, j)) * tx;
    const f32 b = NoiseAt(i, j + 1) + (NoiseAt(i + 1, j + 1) - NoiseAt(i, j + 1)) * tx;
    return a + (b - a) * ty;
}

void ZnPopulateChunk(CZones* zones, u32 level, i32 cx, i32 cy) {
    CZoneSet& set = zones->set;
    // The returns below all come before the first Add. An early exit added after that must
    // truncate both lists, or the next call asserts.
    ASSERTMSG(!set.zoneArray.Count(), "!m_reusableZoneArray.Count()");
    ASSERTMSG(!set.layerItems.Count(), "!m_reusableLayerArray.Count()");
    CPartition& partition = set.partition;
    if (!partition.m_created)
        return;
    const ChunkRect& mapRect = zones->map.levels[level].mapRect;
    // A partition cell spans 16 chunks at level 0 and one at level 4, so level must not exceed 4.
    // At level 1, 13 chunks from the left edge is 13 >> 3 = column 1. Rows count down from the
    // top; a chunk left of or above the map comes out negative and is dropped.
    const i32 column = (cx - mapRect.x0) >> (4 - level);
    const i32 row = (mapRect.y1 - cy - 1) >> (4 - level);
    if (column < 0 || row < 0 || (u32)column >= partition.m_dims[0] || (u32)row >= partition.m_dims[1])
        return;
    partition.Query({(u32)column, (u32)row, (u32)column + 1, (u32)row + 1});
    for (CPartition::Cell* cell : partition.m_result)
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag))
            set.zoneArray.Add((Zone*)tag->object);
    for (Zone* zone : set.zoneArray) {
        if (!zone->def)
            continue;  // a zone without a definition places nothing
        const u32 cover = ZnZoneChunkCover(&set, zone, level, cx, cy);
        if (cover == ZN_COVER_OUTSIDE)
            continue;
        for (const ZoneLayer& layer : zone->def->layers)
            if (layer.mipLevel == level && layer.modelCount)
                set.layerItems.Add({zone, &layer, cover});
    }
    if (set.layerItems.Count())
        ZnPopulateItems(zones, level, cx, cy);
    set.zoneArray.Truncate(0);
    set.layerItems.Truncate(0);
}

}  // namespace IZones
