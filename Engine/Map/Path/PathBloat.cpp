// The path element's bloat: the Stripped element (header, start points, checksum) becomes the
// Bloated one. The ground's boundary comes from the terrain flood, the walls and portals from
// the collision element and the props; each layer's pathing map is built in index order, then
// come the prop table, the obstacle grid and the checksum flag. Map data never stops the
// program here: whatever does not fit fails the bloat with a log line.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Cursor.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapProgress.h"
#include "Engine/Map/Path/PathBuildInt.h"
#include "Engine/Map/Path/PathInt.h"
#include "Engine/Map/Terrain/Terrain.h"

namespace IPath {
namespace {

// Start points must lie strictly within this distance of zero on both axes.
constexpr f32 SEED_LIMIT = 131071.0f;
constexpr u32 COLL_SEED = 0x01, COLL_END = 0x02, COLL_PORTAL = 0x04, COLL_SIDE_A = 0x08, COLL_SIDE_B = 0x10;

// The state the steps share. The cursor moves through the stripped data from step to step, and
// StepLayers fills the vectors that its build and StepProps read. The pointers are borrowed and
// must outlive the call.
struct BloatContext {
    u32 mode = 0, flags = 0;
    MapRect rect = {};
    const CTerrain* terrain = nullptr;
    const CCollision* collision = nullptr;
    const PathBloatSources* sources = nullptr;
    MsProgress* progress = nullptr;
    const u8* cursor = nullptr;
    const u8* end = nullptr;
    u32 checksum = 0;
    std::vector<f32> startPoints;  // x, y pairs
    std::vector<Segment> segments;
    std::vector<PortalInput> portals;
    std::vector<Seed> seeds;
    std::vector<u16> propLayers;
};

// Does nothing without a tracker. Each Task needs its EndTask, on failure too, so callers end the
// task before they look at the result.
void Task(BloatContext* c, f32 cost) {
    if (c->progress)
        c->progress->BeginTask(cost);
}

void EndTask(BloatContext* c) {
    if (c->progress)
        c->progress->EndTask();
}

// Writes the low byte first and keeps only the low 16 bits, so callers have to check larger values
// themselves.
void PutU16(TArray<u8>* out, u32 v) {
    u8* p = ByteArrayAppend(out, 2);
    p[0] = (u8)v, p[1] = (u8)(v >> 8);
}

f32 LoadF32(const u8* p) {
    const u32 bits = LoadLe32(p);
    f32 v;
    memcpy(&v, &bits, 4);
    return v;
}

// Returns the section's place as an offset, not a pointer, so it stays good when later appends
// move the buffer.
u32 Begin(u32 tag, TArray<u8>* out) {
    u32 pos = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, tag, 0, &pos, out);
    return pos;
}

// Ends a sub-section and folds the CRC of its bytes into the checksum.
void EndChecked(BloatContext* c, u32 pos, TArray<u8>* out) {
    MsChunkEnd(MAP_STAGE_BLOAT, pos, out);
    // The CRC leaves out the first four bytes at pos. The sums are combined by XOR, so the order
    // of the checked sections does not change the result.
    c->checksum ^= CrcCompute(0, out->Ptr() + pos + 4, out->Count() - pos - 4);
}

bool Tag(BloatContext* c, u32 tag) {
    return MsChunkRead(MAP_STAGE_STRIP, &c->cursor, c->end, tag, nullptr);
}

// The input takes 9 bytes: signature, a one-byte version and a 32-bit value. The output widens the
// version to 32 bits, which makes 12.
bool StepHeader(BloatContext* c, TArray<u8>* out) {
    const u8* p = CursorTake(&c->cursor, c->end, 9);
    if (!p || LoadLe32(p) != PATH_DATA_SIGNATURE || p[4] != PATH_DATA_VERSION)
        return false;
    ByteArrayAppendU32(out, PATH_DATA_SIGNATURE);
    ByteArrayAppendU32(out, PATH_DATA_VERSION);
    ByteArrayAppendU32(out, LoadLe32(p + 5));
    return true;
}

// Keeps the points for the flood and the seeds, and copies their bits to the output unchanged.
// This section stays out of the checksum.
bool StepStartPoints(BloatContext* c, TArray<u8>* out) {
    if (!Tag(c, 7))
        return false;
    const u8* head = CursorTake(&c->cursor, c->end, 2);
    if (!head)
        return false;
    const u32 count = LoadLe16(head);
    const u8* p = CursorTake(&c->cursor, c->end, (size_t)count * 8);
    if (!p)
        return false;
    const u32 pos = Begin(7, out);
    PutU16(out, count);
    for (u32 i = 0; i < count; ++i) {
        c->startPoints.push_back(LoadF32(p + 8 * i));
        c->startPoints.push_back(LoadF32(p + 8 * i + 4));
        ByteArrayAppendU32(out, LoadLe32(p + 8 * i));
        ByteArrayAppendU32(out, LoadLe32(p + 8 * i + 4));
    }
    MsChunkEnd(MAP_STAGE_BLOAT, pos, out);
    return true;
}

void PathDataAddSegment(BloatContext* c, const CollPathPoint& a, const CollPathPoint& b, u32 layerFirstPortal) {
    Segment s;
    const bool portal = (a.flags & COLL_PORTAL) != 0;
    // A portal's index counts from the first portal of its layer, because PathBuildMap gets only
    // that layer's slice; -1 marks a plain wall.
    const i16 index = portal ? (i16)(c->portals.size() - layerFirstPortal) : (i16)-1;
    // A degenerate edge is skipped with a log line, not a failure. It returns before its portal
    // record is added, so the portal indices stay without gaps.
    if (!PathMakeSegment(a.x, a.y, b.x, b.y, (u16)a.layer, index, &s)) {
        LogMsg(0, "Degenerate pathing segment at (%g, %g)", a.x, a.y);
        return;
    }
    c->segments.push_back(s);
    if (portal) {
        // PathMakeSegment may take b as the start. The side bits then swap: side A alone gives 1
        // when a is the start and 2 when b is.
        const bool bUpper = s.start.x == b.x && s.start.y == b.y;
        u8 sides = 0;
        if (a.flags & COLL_SIDE_A)
            sides |= bUpper ? 2 : 1;
        if (a.flags & COLL_SIDE_B)
            sides |= bUpper ? 1 : 2;
        c->portals.push_back({(u16)a.layer, a.targetLayer, a.portalId, sides});
    }
}

// The pathing points walked into seeds, segments and portal records, layer by layer.
bool PathDataSplitRuns(BloatContext* c, const TArray<CollPathPoint>& points) {
    u32 layer = 0, layerFirstPortal = 0;
    for (u32 i = 0; i < points.Count(); ++i) {
        const CollPathPoint& a = points[i];
        if (i == 0 || a.layer != layer) {
            // Layers may only rise, since PathDataBuildMaps cuts its slices from front to back and
            // would miss a layer that came back later.
            if (i && a.layer < layer) {
                LogMsg(2, "Path: pathing points of layer %u follow layer %u", a.layer, layer);
                return false;
            }
            layer = a.layer;
            layerFirstPortal = (u32)c->portals.size();
        }
        // Segments and portals hold the layer in 16 bits; a larger number would turn into another
        // layer.
        if (a.layer > 0xFFFF)
            return false;
        if (a.flags & COLL_SEED) {
            c->seeds.push_back({a.x, a.y, (i16)a.layer});
            continue;
        }
        // A point joins to the one after it unless it ends its run. The layer test keeps the last
        // point of a layer from joining to the first of the next.
        if (!(a.flags & COLL_END) && i + 1 < points.Count() && points[i + 1].layer == a.layer)
            PathDataAddSegment(c, a, points[i + 1], layerFirstPortal);
    }
    return true;
}

// Fills the segments, portals and seeds for the build. The ground's own come first, from the flood
// and the start points, and the collision's and props' follow through PathDataSplitRuns.
bool PathDataGather(BloatContext* c) {
    // The terrain's vertex heights, rows from the top.
    if (!c->terrain) {
        LogMsg(2, "Path: the map has no terrain to flood");
        return false;
    }
    const TrnCoord dims = TrnGetDims(c->terrain);
    // Heights sit on tile corners, so each axis has one more than it has tiles: 32 by 32 tiles
    // need 33 * 33 = 1089 values.
    std::vector<f32> heights((size_t)(dims.x + 1) * (dims.y + 1));
    TiledGridCursor cursor;
    TrnGetHeightCursor(c->terrain, {0, 0, dims.x + 1, dims.y + 1}, &cursor);
    size_t n = 0;
    // The cursor already stands on the first value, so the loop copies before it advances. A
    // cursor that ends early leaves n short and fails the gather.
    do
        memcpy(&heights[n++], cursor.value, 4);
    while (n < heights.size() && TrnGridCursorNextFloat(&cursor));
    if (n != heights.size())
        return false;

    TArray<CollPathPoint> points;
    TArray<CollPortalPoint> portalPoints;
    CollGetPathSegments(c->collision, &points, &portalPoints);
    std::vector<f32> portalXy;
    for (const CollPortalPoint& p : portalPoints)
        portalXy.insert(portalXy.end(), {p.x, p.y});
    if (const PathBloatSources* s = c->sources) {
        for (u32 i = 0; i < s->propPointCount; ++i)
            points.Add(s->propPoints[i]);
        // A portal has two points, so an odd last point is left out: a count of 5 becomes 4
        // points, or 8 floats.
        portalXy.insert(portalXy.end(), s->propPortalPoints, s->propPortalPoints + (s->propPortalPointCount & ~1u) * 2);
        c->propLayers.assign(s->propLayers, s->propLayers + s->propLayerCount);
    }

    const u32 starts = (u32)c->startPoints.size() / 2;
    const f32 w = (f32)dims.x * PATH_TILE, h = (f32)dims.y * PATH_TILE;
    for (u32 i = 0; i < starts; ++i) {
        const f32 x = c->startPoints[2 * i], y = c->startPoints[2 * i + 1];
        // Written as a negated test so that NaN, which fails every comparison, is refused too.
        if (!(x < SEED_LIMIT && x > -SEED_LIMIT && y < SEED_LIMIT && y > -SEED_LIMIT)) {
            LogMsg(2, "Path: the start point (%g, %g) lies outside the pathing range", x, y);
            return false;
        }
        // Rows run down from the top, so the top and left edges belong to the terrain and the
        // bottom and right edges do not. A point exactly at y1 is accepted, one at y1 - h is not.
        if (!(x >= c->rect.x0 && x < c->rect.x0 + w && y <= c->rect.y1 && y > c->rect.y1 - h)) {
            LogMsg(2, "Path: the start point (%g, %g) lies outside the terrain", x, y);
            return false;
        }
    }
    PathFloodInput flood;
    flood.mode = c->mode;
    flood.w = dims.x;
    flood.h = dims.y;
    // The flood input points into local vectors and the context, so it is good only for this call.
    flood.heights = heights.data();
    flood.x0 = c->rect.x0;
    flood.y1 = c->rect.y1;
    flood.walkableLow = (c->flags & 1) != 0;
    flood.startCount = starts;
    flood.startPoints = c->startPoints.data();
    flood.segmentPointCount = (u32)portalXy.size() / 2;
    flood.segmentPoints = portalXy.data();
    PathFloodSegments(flood, &c->segments);
    if (c->segments.empty()) {
        LogMsg(2, "Path: no walkable ground around the start points");
        return false;
    }
    // The ground's seeds must go in before PathDataSplitRuns adds those of higher layers, as the
    // build takes seeds in layer order.
    for (u32 i = 0; i < starts; ++i) {
        c->seeds.push_back({PathSeedCoord(c->startPoints[2 * i]), PathSeedCoord(c->startPoints[2 * i + 1]), 0});
    }

    return PathDataSplitRuns(c, points);
}

void LogPropLayers(u32 expected, u32 built) {
    LogMsg(2,
           "This map has %u pathable props but only %u pathing maps were built. This can happen when there are "
           "props that have nothing but degenerate pathing segments. Check for props that have been placed in "
           "ways that would invalidate their pathing.  For example a horizontal walkable plane that has been "
           "rotated making it vertical would cause this error.Check DedUvad.log for the locations of the "
           "degenerate pathing data.",
           expected, built);
}

// Walks segments, portals and seeds side by side, cutting one slice per layer from each. Segments
// of maps 0, 0, 1 give layer 0 the first two and layer 1 the third. All layers share one portal
// edge table, which is freed on failure as well.
bool PathDataBuildMaps(BloatContext* c, TArray<u8>* out) {
    const u32 countPos = out->Count();
    // Holds the place of the layer count, which is known only after the loop.
    ByteArrayAppendU32(out, 0);
    PortalEdgeTable* shared = PathBuildCreateShared();
    size_t seg = 0, portal = 0, seed = 0;
    u32 built = 0;
    bool ok = true;
    for (u32 layer = 0; ok; ++layer) {
        const size_t segEnd = [&] {
            size_t e = seg;
            while (e < c->segments.size() && c->segments[e].map == layer)
                ++e;
            return e;
        }();
        size_t portalEnd = portal, seedEnd = seed;
        while (portalEnd < c->portals.size() && c->portals[portalEnd].ownerLayer == layer)
            ++portalEnd;
        while (seedEnd < c->seeds.size() && c->seeds[seedEnd].map == (i16)layer)
            ++seedEnd;
        // The ground takes the whole share of the progress; the other layers count for nothing.
        Task(c, layer == 0 ? 1.0f : 0.0f);
        ok = PathBuildMap(MAP_STAGE_BLOAT, layer, (u32)(segEnd - seg), c->segments.data() + seg,
                          (u32)(portalEnd - portal), c->portals.data() + portal, (u32)(seedEnd - seed),
                          c->seeds.data() + seed, c->progress, shared, out);
        EndTask(c);
        if (!ok) {
            LogMsg(2, "Failed to build path map for map index %d", (int)layer);
            break;
        }
        ++built;
        seg = segEnd, portal = portalEnd, seed = seedEnd;
        if (seg == c->segments.size())
            break;
        // Layer numbers must have no gaps. If layer 0 is followed by segments of layer 2, the
        // build stops with one map built.
        if (c->segments[seg].map != layer + 1) {
            // A layer in between has nothing but degenerate segments.
            LogPropLayers(std::max((u32)c->propLayers.size(), built + 1), built);
            ok = false;
        }
    }
    PathBuildDestroyShared(shared);
    // The address is worked out again from the offset, because the appends may have moved the
    // buffer.
    StoreLe32(out->Ptr() + countPos, built);
    // Catches layers missing at the end, which the gap test cannot see: a table of 4 with segments
    // only for layers 0 to 2 builds 3 and fails. Without sources the table is empty and this never
    // applies.
    if (ok && built < c->propLayers.size()) {
        LogPropLayers((u32)c->propLayers.size(), built);
        ok = false;
    }
    return ok;
}

bool StepLayers(BloatContext* c, TArray<u8>* out) {
    Task(c, 0.2f);
    const bool gathered = PathDataGather(c);
    EndTask(c);
    if (!gathered)
        return false;
    const u32 pos = Begin(8, out);
    Task(c, 0.8f);
    const bool ok = PathDataBuildMaps(c, out);
    EndTask(c);
    // A failed build leaves the section open and adds nothing to the checksum; the bloat stops
    // there.
    if (ok)
        EndChecked(c, pos, out);
    return ok;
}

bool StepProps(BloatContext* c, TArray<u8>* out) {
    const u32 pos = Begin(12, out);
    PutU16(out, (u32)c->propLayers.size());
    for (u16 prop : c->propLayers)
        PutU16(out, prop);
    MsChunkEnd(MAP_STAGE_BLOAT, pos, out);
    // The count was written in 16 bits, so a longer table would not match it: 65537 would read as
    // 1.
    return c->propLayers.size() <= 0xFFFF;
}

// Writes the section even when there are no obstacles, with a grid built from none.
bool StepObstacles(BloatContext* c, TArray<u8>* out) {
    std::vector<ObstaclePlacement> placements;
    if (c->sources)
        for (u32 i = 0; i < c->sources->obstacleCount; ++i) {
            const f32* o = c->sources->obstacles + 3 * i;
            placements.push_back({o[0], o[1], o[2]});
        }
    ObstacleBuild grid;
    if (!PathObstacleGridBuild(c->rect, (u32)placements.size(), placements.data(), &grid))
        return false;
    const u32 pos = Begin(13, out);
    PathObstacleGridWrite(grid, out);
    EndChecked(c, pos, out);
    return true;
}

// Has to come after StepLayers and StepObstacles, which fold their CRCs into the checksum.
bool StepChecksum(BloatContext* c, TArray<u8>* out) {
    if (!Tag(c, 14))
        return false;
    // Takes the stored checksum and one more byte. That byte is not used; the output gets a new
    // flag, 1 when the sums differ. A difference is only recorded and does not fail the bloat.
    const u8* p = CursorTake(&c->cursor, c->end, 5);
    if (!p)
        return false;
    const u32 stored = LoadLe32(p);
    const u32 pos = Begin(14, out);
    ByteArrayAppendU32(out, stored);
    *ByteArrayAppend(out, 1) = stored != c->checksum ? 1 : 0;
    MsChunkEnd(MAP_STAGE_BLOAT, pos, out);
    return true;
}

bool StepEnd(BloatContext* c, TArray<u8>* out) {
    if (!Tag(c, 255))
        return false;
    MsChunkWrite(MAP_STAGE_BLOAT, 255, 0, nullptr, out);
    return true;
}

}  // namespace
}  // namespace IPath

using namespace IPath;

// Runs the steps in order and stops at the first that fails. What earlier steps appended stays in
// out, so a caller must discard it on false.
bool PathBloat(u32 mode, const MapRect& rect, u32 flags, u32 stripBytes, const void* stripData,
               const CTerrain* terrain, const CCollision* collision, const PathBloatSources* sources,
               MsProgress* progress, TArray<u8>* out) {
    ASSERTMSG(stripData || !stripBytes, "stripData || !stripDataLength");
    ASSERTMSG(out, "buffer");
    BloatContext c;
    c.mode = mode;
    c.flags = flags;
    c.rect = rect;
    c.terrain = terrain;
    c.collision = collision;
    c.sources = sources;
    c.progress = progress;
    c.cursor = (const u8*)stripData;
    c.end = c.cursor + stripBytes;
    // The order is fixed by the one cursor over the stripped data, which gives tags 7, 14 and 255
    // in turn, while sections 8, 12 and 13 are made here in between.
    bool (*const steps[])(BloatContext*, TArray<u8>*) = {StepHeader, StepStartPoints, StepLayers, StepProps,
                                                        StepObstacles, StepChecksum, StepEnd};
    for (auto step : steps)
        if (!step(&c, out))
            return false;
    return true;
}
