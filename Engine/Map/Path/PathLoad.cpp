// The path element's Bloated data read into the static data: the header, every layer's
// trapezoids, query graph and portals (paired across layers), the prop of each layer, the
// obstacle grid and the checksum flag. The data comes from the archive, so every index, count
// and pairing is checked; anything that does not fit refuses the element (the map then
// re-bloats it).
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapProgress.h"
#include "Engine/Map/Path/PathInt.h"

namespace IPath {
namespace {

// Turns one block of bytes into a complete PathState, or into nothing when a step fails.
// PathCreateFromBloat runs the s_steps table in order over a LoadContext, whose cursor each step
// moves past what it read. ReadLayers does the bulk: it narrows the context to its own body and
// calls ReadLayer per layer, where the header sizes the arrays first, so that later readers can
// store pointers into them. Those pointers, and the portal pairs that join layers, hold only while
// the vectors are never resized again. PathCreateEmpty builds the state without layers.
constexpr u32 LAYER_HEADER_WORDS = 8;
constexpr u32 TRAPEZOID_BYTES = 44;
constexpr u32 X_NODE_BYTES = 16;
constexpr u32 Y_NODE_BYTES = 12;
constexpr u32 PORTAL_BYTES = 9;
// The least a layer takes: ten sub-section heads, the header's words and the root byte.
constexpr u32 LAYER_MIN_BYTES = 10 * 5 + LAYER_HEADER_WORDS * 4 + 1;

// What the steps hand to one another. The cursor and end bound the unread bytes, and end is drawn
// in while the layers are read. nodeNumber and trapezoidId run on across layers, so numbers are
// unique over the whole element and can index the flat per-state arrays.
struct LoadContext {
    StaticData* data = nullptr;
    const u8* cursor = nullptr;
    const u8* end = nullptr;
    u32 nodeNumber = 0;
    u32 trapezoidId = 0;
    std::unordered_multimap<u32, Portal*> portalRefs;  // layer << 16 | portal id
    // The layer being read.
    u32 layer = 0;
    // Kept from the layer header, since the vertices have no array in PathMap that could carry
    // their count.
    u32 vertexCount = 0;
    std::vector<MathVec2> vertices;
};

// The records of a sub-section: its body, checked to hold count records of size bytes.
bool Section(LoadContext* c, u32 tag, u64 count, u32 size, const u8** body, const u8** bodyEnd) {
    u32 length = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &c->cursor, c->end, tag, &length))
        return false;
    // The product is taken in 64 bits, so a large 32-bit count cannot wrap and pass. A body longer
    // than its records is accepted, and the cursor still skips all of it.
    if (count * size > length)
        return false;
    *body = c->cursor;
    *bodyEnd = c->cursor + length;
    c->cursor += length;
    return true;
}

// A node index of the layer resolved to its node; false for an index beyond its type's array.
bool ResolveNode(PathMap& map, u32 index, QueryNode** node) {
    // This test must come first: NODE_INDEX_NONE also lies above FIRST_SINK_NODE_INDEX and would
    // otherwise be refused as a sink node out of range.
    if (index == NODE_INDEX_NONE) {
        *node = nullptr;
        return true;
    }
    // The index range tells the type and the remainder is the position in that type's array:
    // 0x40000003 is yNodes[3], 0x80000000 is sinkNodes[0], and 3 is xNodes[3].
    if (index >= FIRST_SINK_NODE_INDEX) {
        const u32 i = index - FIRST_SINK_NODE_INDEX;
        *node = i < map.sinkNodes.size() ? &map.sinkNodes[i] : nullptr;
    } else if (index >= FIRST_Y_NODE_INDEX) {
        const u32 i = index - FIRST_Y_NODE_INDEX;
        *node = i < map.yNodes.size() ? &map.yNodes[i] : nullptr;
    } else {
        *node = index < map.xNodes.size() ? &map.xNodes[index] : nullptr;
    }
    return *node != nullptr;
}

// An index of -1 means no neighbour and succeeds with null, so callers must tell a null result
// from a failed call.
bool ResolveTrapezoid(PathMap& map, i32 index, Trapezoid** t) {
    if (index == -1) {
        *t = nullptr;
        return true;
    }
    if (index < 0 || (u32)index >= map.trapezoids.size())
        return false;
    *t = &map.trapezoids[(u32)index];
    return true;
}

// Takes the eight counts in the order seeds, vertices, trapezoids, x nodes, y nodes, sink nodes,
// portals, portal trapezoids. It has to run before the layer's other readers, which take their
// record counts from the sizes set here.
bool ReadLayerHeader(LoadContext* c, PathMap& map, u32* counts) {
    const u8 *p, *e;
    if (!Section(c, 0, LAYER_HEADER_WORDS, 4, &p, &e))
        return false;
    for (u32 i = 0; i < LAYER_HEADER_WORDS; ++i)
        counts[i] = LoadLe32(p + 4 * i);
    // Every count is checked against its own sub-section's length before anything is sized,
    // so no count can make the load allocate more than the data could describe.
    const u64 left = (u64)(c->end - c->cursor);
    const u64 least = (u64)counts[0] * 8 + (u64)counts[1] * 8 + (u64)counts[2] * TRAPEZOID_BYTES +
                      (u64)counts[3] * X_NODE_BYTES + (u64)counts[4] * Y_NODE_BYTES + (u64)counts[5] * 4 +
                      (u64)counts[6] * PORTAL_BYTES + (u64)counts[7] * 4;
    // At most 0xFFFF portals are allowed, so the highest real index is 0xFFFE and PORTAL_NONE can
    // never name a portal.
    if (least > left || counts[6] > PORTAL_NONE)
        return false;
    map.seeds.resize(counts[0]);
    c->vertexCount = counts[1];
    map.trapezoids.resize(counts[2]);
    map.xNodes.resize(counts[3]);
    map.yNodes.resize(counts[4]);
    map.sinkNodes.resize(counts[5]);
    map.portals.resize(counts[6]);
    map.portalTrapezoids.resize(counts[7]);
    return true;
}

bool ReadSeeds(LoadContext* c, PathMap& map) {
    const u8 *p, *e;
    if (!Section(c, 11, map.seeds.size(), 8, &p, &e))
        return false;
    for (MathVec2& seed : map.seeds) {
        seed = {LoadLeF32(p), LoadLeF32(p + 4)};
        p += 8;
    }
    return true;
}

// Vertices serve only to build the x and y nodes, which copy their coordinates, so they stay in
// the context and not in the layer.
bool ReadVertices(LoadContext* c) {
    const u8 *p, *e;
    if (!Section(c, 1, c->vertexCount, 8, &p, &e))
        return false;
    c->vertices.resize(c->vertexCount);
    for (MathVec2& v : c->vertices) {
        v = {LoadLeF32(p), LoadLeF32(p + 4)};
        p += 8;
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            return false;
    }
    return true;
}

// A record is 16 bytes of neighbour indices, 4 of portal indices and 24 of coordinates, 44 in all.
// Neighbours may point at trapezoids further on that are not filled yet; only their addresses are
// needed, and the array already has its final size.
bool ReadTrapezoids(LoadContext* c, PathMap& map) {
    const u8 *p, *e;
    if (!Section(c, 2, map.trapezoids.size(), TRAPEZOID_BYTES, &p, &e))
        return false;
    const u32 portals = (u32)map.portals.size();
    for (Trapezoid& t : map.trapezoids) {
        t.id = c->trapezoidId++;
        for (u32 i = 0; i < 2; ++i) {
            if (!ResolveTrapezoid(map, (i32)LoadLe32(p + 4 * i), &t.above[i]) ||
                !ResolveTrapezoid(map, (i32)LoadLe32(p + 8 + 4 * i), &t.below[i]))
                return false;
        }
        t.portalLeft = LoadLe16(p + 16);
        t.portalRight = LoadLe16(p + 18);
        // Only the range can be checked here, because the portals themselves are read later in the
        // layer.
        if ((t.portalLeft != PORTAL_NONE && t.portalLeft >= portals) ||
            (t.portalRight != PORTAL_NONE && t.portalRight >= portals))
            return false;
        t.topY = LoadLeF32(p + 20);
        t.bottomY = LoadLeF32(p + 24);
        t.topLeftX = LoadLeF32(p + 28);
        t.topRightX = LoadLeF32(p + 32);
        t.bottomLeftX = LoadLeF32(p + 36);
        t.bottomRightX = LoadLeF32(p + 40);
        p += TRAPEZOID_BYTES;
        // The queries rely on the shape: finite, the top not below the bottom, each edge
        // running left to right.
        const f32 values[6] = {t.topY, t.bottomY, t.topLeftX, t.topRightX, t.bottomLeftX, t.bottomRightX};
        for (f32 v : values)
            if (!std::isfinite(v))
                return false;
        if (t.topY < t.bottomY || t.topRightX < t.topLeftX || t.bottomRightX < t.bottomLeftX)
            return false;
    }
    return true;
}

// The byte names only the type of the root; the root is the first node of that type's array. The
// node is filled in afterwards by its own reader, which writes in place and so keeps this pointer
// valid.
bool ReadRoot(LoadContext* c, PathMap& map) {
    const u8 *p, *e;
    if (!Section(c, 3, 1, 1, &p, &e))
        return false;
    switch (*p) {
        case X_NODE:
            map.root = map.xNodes.empty() ? nullptr : &map.xNodes[0];
            break;
        case Y_NODE:
            map.root = map.yNodes.empty() ? nullptr : &map.yNodes[0];
            break;
        case SINK_NODE:
            map.root = map.sinkNodes.empty() ? nullptr : &map.sinkNodes[0];
            break;
        default:
            return false;
    }
    // A layer without nodes has a null root; one with nodes must name a type it has.
    const bool hasNodes = !map.xNodes.empty() || !map.yNodes.empty() || !map.sinkNodes.empty();
    return map.root || !hasNodes;
}

bool Vertex(const LoadContext* c, u32 index, MathVec2* v) {
    if (index >= c->vertices.size())
        return false;
    *v = c->vertices[index];
    return true;
}

// Stores the segment as a start and a difference: from (10, 20) to (13, 16) gives x 10, y 20, dx
// 3, dy -4. Children may belong to arrays not read yet, since ResolveNode looks only at array
// sizes.
bool ReadXNodes(LoadContext* c, PathMap& map) {
    const u8 *p, *e;
    if (!Section(c, 4, map.xNodes.size(), X_NODE_BYTES, &p, &e))
        return false;
    for (XNode& n : map.xNodes) {
        MathVec2 start, end;
        if (!Vertex(c, LoadLe32(p), &start) || !Vertex(c, LoadLe32(p + 4), &end))
            return false;
        n.type = X_NODE;
        // The increment comes first, so numbering starts at 1, and it carries on through the y and
        // sink nodes and into the next layer.
        n.number = ++c->nodeNumber;
        n.x = start.x, n.y = start.y;
        n.dx = end.x - start.x, n.dy = end.y - start.y;
        if (!ResolveNode(map, LoadLe32(p + 8), &n.child[0]) || !ResolveNode(map, LoadLe32(p + 12), &n.child[1]))
            return false;
        p += X_NODE_BYTES;
    }
    return true;
}

bool ReadYNodes(LoadContext* c, PathMap& map) {
    const u8 *p, *e;
    if (!Section(c, 5, map.yNodes.size(), Y_NODE_BYTES, &p, &e))
        return false;
    for (YNode& n : map.yNodes) {
        MathVec2 point;
        if (!Vertex(c, LoadLe32(p), &point))
            return false;
        n.type = Y_NODE;
        n.number = ++c->nodeNumber;
        n.x = point.x, n.y = point.y;
        if (!ResolveNode(map, LoadLe32(p + 4), &n.child[0]) || !ResolveNode(map, LoadLe32(p + 8), &n.child[1]))
            return false;
        p += Y_NODE_BYTES;
    }
    return true;
}

bool ReadSinkNodes(LoadContext* c, PathMap& map) {
    const u8 *p, *e;
    if (!Section(c, 6, map.sinkNodes.size(), 4, &p, &e))
        return false;
    for (SinkNode& n : map.sinkNodes) {
        const u32 index = LoadLe32(p);
        p += 4;
        // Unlike a neighbour index, -1 is not accepted here: a sink node has to name a trapezoid.
        if (index >= map.trapezoids.size())
            return false;
        n.type = SINK_NODE;
        n.number = ++c->nodeNumber;
        n.trapezoid = &map.trapezoids[index];
    }
    return true;
}

// Fills the pool that the layer's portals take their slices from. A portal keeps a pointer into
// this vector, so it must not be resized afterwards.
bool ReadPortalTrapezoids(LoadContext* c, PathMap& map) {
    const u8 *p, *e;
    if (!Section(c, 10, map.portalTrapezoids.size(), 4, &p, &e))
        return false;
    for (Trapezoid*& t : map.portalTrapezoids) {
        const u32 index = LoadLe32(p);
        p += 4;
        if (index >= map.trapezoids.size())
            return false;
        t = &map.trapezoids[index];
    }
    return true;
}

// Each portal looks for its partner under the far layer and the shared id, then enters itself
// under its own layer and that id. Portal id 5 in layer 0 leading to layer 2 finds nothing yet and
// is filed under 0x00000005; when layer 2 is read, its portal id 5 leading to layer 0 looks up
// that key and links both ways.
bool ReadPortals(LoadContext* c, PathMap& map) {
    const u8 *p, *e;
    if (!Section(c, 9, map.portals.size(), PORTAL_BYTES, &p, &e))
        return false;
    const u32 layers = (u32)c->data->map.size();
    for (u32 i = 0; i < map.portals.size(); ++i) {
        Portal& portal = map.portals[i];
        const u32 count = LoadLe16(p), first = LoadLe16(p + 2), other = LoadLe16(p + 4), id = LoadLe16(p + 6);
        portal.flags = p[8];
        p += PORTAL_BYTES;
        // The sum is widened to 64 bits before it is compared, and it keeps the slice first to
        // first + count inside the layer's pool.
        if (other >= layers || (u64)first + count > map.portalTrapezoids.size())
            return false;
        portal.map = (u16)c->layer;
        portal.otherMap = (u16)other;
        portal.trapezoidCount = count;
        portal.trapezoids = map.portalTrapezoids.data() + first;
        portal.pair = nullptr;
        // Two halves of a portal within one layer share their key, so a key may name several
        // portals: the first not paired yet is the partner; a key whose portals are all paired
        // would pair one twice.
        auto [refs, refsEnd] = c->portalRefs.equal_range(other << 16 | id);
        // Finding no entry is not an error: the partner may come in a later layer, and a portal
        // that never gets one keeps a null pair.
        if (refs != refsEnd) {
            auto open = refs;
            while (open != refsEnd && open->second->pair)
                ++open;
            if (open == refsEnd)
                return false;
            portal.pair = open->second;
            open->second->pair = &portal;
        }
        // Filed only after the lookup, so a portal that leads to its own layer cannot find itself
        // as its partner.
        c->portalRefs.emplace(c->layer << 16 | id, &portal);
    }
    return true;
}

bool ReadLayer(LoadContext* c, u32 layer) {
    PathMap& map = c->data->map[layer];
    c->layer = layer;
    u32 counts[LAYER_HEADER_WORDS];
    // The order is that of the data and also of need: the header sizes everything, vertices
    // precede the nodes that copy them, and portal trapezoids precede the portals. The first
    // failure stops the chain.
    const bool ok = ReadLayerHeader(c, map, counts) && ReadSeeds(c, map) && ReadVertices(c) &&
                    ReadTrapezoids(c, map) && ReadRoot(c, map) && ReadXNodes(c, map) && ReadYNodes(c, map) &&
                    ReadSinkNodes(c, map) && ReadPortalTrapezoids(c, map) && ReadPortals(c, map);
    // The next layer brings its own vertices, so the memory is given back on success and failure
    // alike.
    c->vertices.clear();
    c->vertices.shrink_to_fit();
    return ok;
}

bool ReadHeader(LoadContext* c) {
    const u8* p = CursorTake(&c->cursor, c->end, 12);
    if (!p)
        return false;
    // The editor's fast-save sequence never reaches a client map.
    return LoadLe32(p) == PATH_DATA_SIGNATURE && LoadLe32(p + 4) == PATH_DATA_VERSION &&
           LoadLe32(p + 8) != PATH_SEQUENCE_FAST_SAVE;
}

// The sub-section is stepped over unread, so a state loaded this way has no startPoints.
bool SkipStartPoints(LoadContext* c) {
    u32 length = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &c->cursor, c->end, 7, &length))
        return false;
    c->cursor += length;
    return true;
}

bool ReadLayers(LoadContext* c) {
    const u8 *p, *e;
    if (!Section(c, 8, 1, 4, &p, &e))
        return false;
    // The layers lie inside this sub-section; the rest of the element follows it.
    const u8* after = e;
    // Section has already moved the cursor past the whole body, so it is set back to just behind
    // the layer count, and end is drawn in to keep the layers from reading into what follows.
    c->cursor = p + 4;
    const u8* outerEnd = c->end;
    c->end = e;
    const u32 count = LoadLe32(p);
    // Layer numbers are stored in 16 bits, hence the limit of 0x10000. The size test stops a large
    // count before the resize: with LAYER_MIN_BYTES at 83, two layers need at least 166 bytes.
    bool ok = count >= 1 && count <= 0x10000 && (u64)count * LAYER_MIN_BYTES <= (u64)(e - c->cursor);
    if (ok) {
        // Sized once for all layers, since portals of earlier layers are pointed to while later
        // ones are read.
        c->data->map.resize(count);
        for (u32 layer = 0; ok && layer < count; ++layer)
            ok = ReadLayer(c, layer);
    }
    // Restored even after a failure, so the context again spans the rest of the element.
    c->end = outerEnd;
    c->cursor = after;
    c->data->trapezoidTotal = c->trapezoidId;
    c->data->nodeTotal = c->nodeNumber;
    c->portalRefs.clear();
    return ok;
}

// Gives each layer its prop and its rank within a run of layers with the same prop. Props 7, 7, 9
// for layers 1 to 3 give propLayer 0, 1, 0, and the key 0x00070001 leads to layer 2. It relies on
// ReadLayers having made at least one layer.
bool ReadProps(LoadContext* c) {
    const u8 *p, *e;
    if (!Section(c, 12, 1, 2, &p, &e))
        return false;
    const u32 count = LoadLe16(p);
    std::vector<PathMap>& maps = c->data->map;
    // One 16-bit word for the count and one per layer: a count of 3 needs 8 bytes, the last entry
    // lying at offset 6.
    if (count > maps.size() || (u64)count * 2 + 2 > (u64)(e - p))
        return false;
    // Layer 0 belongs to no prop and its entry is skipped. A 16-bit prop never equals 0xFFFFFFFF,
    // so layer 1 starts a run at 0.
    maps[0].propIndex = maps[0].propLayer = 0xFFFFFFFF;
    for (u32 layer = 1; layer < count; ++layer) {
        const u32 prop = LoadLe16(p + 2 + 2 * layer);
        PathMap& m = maps[layer];
        m.propIndex = prop;
        m.propLayer = prop != maps[layer - 1].propIndex ? 0 : maps[layer - 1].propLayer + 1;
        c->data->propLayers[m.propIndex << 16 | (m.propLayer & 0xFFFF)] = layer;
    }
    return true;
}

// Section is asked for no minimum length here; the body's bounds go to PathObstacleGridRead, whose
// result decides.
bool ReadObstacles(LoadContext* c) {
    const u8 *p, *e;
    if (!Section(c, 13, 0, 1, &p, &e))
        return false;
    return PathObstacleGridRead(&c->data->obstacles, &p, e);
}

bool ReadChecksum(LoadContext* c) {
    const u8 *p, *e;
    if (!Section(c, 14, 1, 5, &p, &e))
        return false;
    c->data->changed = p[4] != 0;
    return true;
}

// The closing head has to be there, but its length is not used.
bool ReadEnd(LoadContext* c) {
    u32 length = 0;
    return MsChunkRead(MAP_STAGE_BLOAT, &c->cursor, c->end, 255, &length);
}

// One reader and the cost handed to BeginTask for it. The costs in the table add up to 1.
struct LoadStep {
    bool (*read)(LoadContext* c);
    f32 cost;
};
const LoadStep s_steps[] = {
    {ReadHeader, 0},   {SkipStartPoints, 0}, {ReadLayers, 0.9f}, {ReadProps, 0.1f},
    {ReadObstacles, 0}, {ReadChecksum, 0},   {ReadEnd, 0},
};

}  // namespace
}  // namespace IPath

using namespace IPath;

// The caller owns the returned state. Null means a step refused the data; the unique_ptr then
// frees whatever was built so far.
IPath::PathState* PathCreateFromBloat(const u32 guid[4], u32 bytes, const void* data, MsProgress* progress) {
    ASSERTMSG(data || !bytes, "bloatData || !bloatDataLength");
    auto path = std::make_unique<PathState>();
    path->staticData = std::make_unique<StaticData>();
    memcpy(path->staticData->guid, guid, sizeof(path->staticData->guid));
    LoadContext c;
    c.data = path->staticData.get();
    c.cursor = (const u8*)data;
    c.end = c.cursor + bytes;
    for (const LoadStep& step : s_steps) {
        if (progress)
            progress->BeginTask(step.cost);
        // The result is held until EndTask has run, so each BeginTask is matched even when the
        // step fails.
        const bool ok = step.read(&c);
        if (progress)
            progress->EndTask();
        if (!ok)
            return nullptr;
    }
    const StaticData& s = *path->staticData;
    // These arrays can be sized only now that the totals are known. Flags of 0 leave every layer
    // enabled.
    path->layerFlags.assign(s.map.size(), 0);
    path->nodes.assign(s.trapezoidTotal, nullptr);
    // Node numbers start at 1, so ten nodes need eleven stamps and slot 0 stays unused.
    path->nodeStamps.assign((size_t)s.nodeTotal + 1, 0);
    ASSERTMSG(path->perturbCounter == 0, "pathState.perturbCounter == 0");
    return path.release();
}

// Makes a state with no layers, for which PathLayer returns null and PathLayerDisabled returns
// true for every layer. startCount counts points, so startPoints must hold twice as many floats, x
// before y. The caller owns the result.
IPath::PathState* PathCreateEmpty(const u32 guid[4], u32 startCount, const f32* startPoints) {
    ASSERTMSG(!startCount || startPoints, "!startCount || startPoints");
    PathState* path = new PathState;
    path->staticData = std::make_unique<StaticData>();
    memcpy(path->staticData->guid, guid, sizeof(path->staticData->guid));
    for (u32 i = 0; i < startCount; ++i)
        path->staticData->startPoints.push_back({startPoints[2 * i], startPoints[2 * i + 1]});
    return path;
}
