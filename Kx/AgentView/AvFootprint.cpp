/*
 * Turns accepted footsteps into small meshes that follow the terrain and keeps them in per-region
 * vertex buffers. AvFootprintAdd filters a step, finds or makes its Chunk, has
 * AvFootprintBuildPrint cut the quad into s.buffer, s.indices and s.frame, and lets Store merge
 * these into the chunk and upload it. AvFootprintGather lists the models near the camera and
 * refreshes the age order by which MakeChunk evicts. All of it works on the one state s without
 * locking, so calls must not overlap. AvFootprintInit has to run first, because it picks the
 * vertex layout and the material that new chunks use.
 */
#include "Kx/AgentView/AvFootprint.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Services/Random.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvFootprintMaterial.h"
#include "Kx/AgentView/AvModules.h"

namespace {

constexpr u32 TEXTURE_FLAGS = 16;
constexpr u32 LAYER_OP = 14, LAYER_ARG = 384, MATERIAL_FLAGS = 64, SORT_ORDER = 4;
constexpr u32 SORT_GROUP = 2;
constexpr f32 HALF_LENGTH = 7.0f, HALF_WIDTH = 3.5f;
// Vertices within this distance of a plane count as lying on it, which keeps a cut through an
// existing corner from making a sliver.
constexpr f32 ON_PLANE = 1e-8f;
// One over the square root of two, so that the diagonal planes have unit normals and their
// distances compare with ON_PLANE like those of the grid planes.
constexpr f32 DIAGONAL = 0.7071068f;
constexpr f32 GROUND_LIFT = 1.0f;
constexpr f32 MAX_CELLS = 16;
// Bounds both cell and chunk indices, so the casts from float to i32 stay in range.
constexpr f32 MAX_CELL_INDEX = 1e7f;

// The ground's bump scale and atlas row for bump-mapped prints, by surface / 4 (past the table:
// 1 and row 0).
constexpr f32 BUMP_SCALE[] = {0.0f, 1.0f, 1.0f, 4.0f, 4.0f, 1.0f, 0.1f, 4.0f, 1.0f, 1.0f, 2.0f, 0.15f, 4.0f};
constexpr u32 BUMP_VARIANT_ONE = 12;

// The size of one stored print. Store drops records from the front and removes that many indices
// from the front of the chunk's index array, so records and indices must stay in the same order.
struct PrintRecord {
    u32 indexCount, vertexCount;
};

struct Chunk {
    i32 cx = 0, cy = 0;
    HGrDynaset dynaset = nullptr;
    std::deque<PrintRecord> prints;
    // Vertices of dropped prints that no new print has overwritten yet; the next recycling counts
    // them before it drops more.
    u32 freeVertices = 0;
    // The height bounds given to the dynaset. They start at 0 and only widen, even when the prints
    // that stretched them are gone.
    f32 minZ = 0, maxZ = 0;
    HGrModel model = nullptr;
    // The next slot to overwrite once vertices are recycled; it wraps at the vertex count.
    u32 vertexIndex = 0;
    // What the dynaset holds: the vertices (at most 512) and the indices in use.
    TArray<AvFootprintVertex> vertices;
    TArray<u16> indices;
    // Bump-mapped chunks: each vertex's frame.
    TArray<AvFootprintFrame> frames;
};

// Points with nx*x + ny*y + nz*z + d above zero are in front of the plane.
struct Plane {
    f32 nx, ny, nz, d;
};

using Polygon = std::vector<u32>;

struct FootprintState {
    HGrMaterial material = nullptr;
    bool bump = false;
    bool hasLast = false;
    f32 last[3] = {};
    // Owns the same chunks that age lists; a chunk must enter and leave both together, or one of
    // them keeps a dangling pointer.
    std::unordered_map<u64, Chunk*> chunks;
    // Least recently drawn first.
    std::vector<Chunk*> age;
    // Work arrays of one print.
    TArray<AvFootprintVertex> buffer;
    TArray<u16> indices;
    std::vector<Plane> planes;
    std::vector<Polygon> polygons;
    // The frame of the print being built, and the vertices a bump-mapped chunk hands its
    // dynaset.
    AvFootprintFrame frame = {};
    std::vector<f32> bumpVertices;
} s;

u64 Key(i32 cx, i32 cy) {
    // The casts to u32 stop a negative cy from sign-extending over the upper half: (-1, 2) gives
    // 0xFFFFFFFF00000002.
    return (u64)(u32)cx << 32 | (u32)cy;
}

void AvFootprintPlaceOnGround(AvFootprintVertex* v) {
    const AgentPoint at{v->x, v->y, 0, nullptr};
    // Height grows towards negative z here, as the fallback normal (0, 0, -1) in AvFootprintAdd
    // shows, so subtracting raises the vertex above the ground.
    v->z = AvProcs().mapGetAltitude(&at, 0) - GROUND_LIFT;
}

// Cuts the polygon by the plane into the part in front (kept in its place) and the part behind;
// false when it lies on one side.
bool AvFootprintSplitPolygon(const Polygon& poly, const Plane& plane, Polygon* front, Polygon* back) {
    const u32 k = (u32)poly.size();
    std::vector<f32> d(k);
    bool anyFront = false, anyBack = false;
    for (u32 i = 0; i < k; ++i) {
        const AvFootprintVertex& v = s.buffer[poly[i]];
        d[i] = plane.nx * v.x + plane.ny * v.y + plane.nz * v.z + plane.d;
        anyFront |= d[i] > ON_PLANE;
        anyBack |= d[i] < -ON_PLANE;
    }
    // With nothing strictly on one side there is no cut, and front and back keep their old
    // contents, so the caller may use them only after true.
    if (!anyFront || !anyBack)
        return false;
    auto side = [](f32 dist) { return dist > ON_PLANE ? 1 : dist < -ON_PLANE ? -1 : 0; };
    front->clear();
    back->clear();
    for (u32 i = 0; i < k; ++i) {
        const u32 next = (i + 1) % k;
        const int si = side(d[i]), sn = side(d[next]);
        // A vertex on the plane belongs to both parts and is itself the cut point, so no crossing
        // is added on the edge that leaves it.
        if (si == 0) {
            front->push_back(poly[i]);
            back->push_back(poly[i]);
            continue;
        }
        (si > 0 ? front : back)->push_back(poly[i]);
        if (sn != 0 && sn != si) {
            // The share of the edge before the crossing: distances 3 and -1 give t = 3 / 4. The
            // signs differ here, so the divisor cannot be zero.
            const f32 t = d[i] / (d[i] - d[next]);
            // Copies, not references, because the Add below may move the buffer's storage.
            const AvFootprintVertex a = s.buffer[poly[i]], b = s.buffer[poly[next]];
            AvFootprintVertex v{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0, a.u + t * (b.u - a.u),
                                a.v + t * (b.v - a.v)};
            // The height comes from the terrain and not from the edge, so that the new vertex
            // follows the ground where the print bends.
            AvFootprintPlaceOnGround(&v);
            const u32 index = s.buffer.Add(v);
            front->push_back(index);
            back->push_back(index);
        }
    }
    return true;
}

void AvFootprintTriangulate(const Polygon& poly, u32 base) {
    // A fan around the first corner, which is enough because cutting a convex quad by planes
    // leaves convex pieces. Five corners 0 to 4 give (0,1,2), (0,2,3) and (0,3,4).
    for (u32 i = 1; i + 1 < poly.size(); ++i)
        for (u32 corner : {poly[0], poly[i], poly[i + 1]})
            s.indices.Add((u16)(base + corner));
}

MathVec3 Cross(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The print's quad cut on the ground's grid into s.buffer and s.indices (indices from base).
void AvFootprintBuildPrint(const f32 pos[3], const MathVec3& forward, const MathVec3& normal, f32 scale,
                           i32 foot, u32 variant, u32 base) {
    s.buffer.Clear();
    s.indices.Clear();
    // Expects forward and normal of unit length and at right angles, since the half-width and
    // half-length are multiplied straight onto these axes.
    const MathVec3 across = Cross(normal, forward);
    const MathVec3 S{across.x * HALF_WIDTH * scale, across.y * HALF_WIDTH * scale, across.z * HALF_WIDTH * scale};
    const MathVec3 F{forward.x * HALF_LENGTH * scale, forward.y * HALF_LENGTH * scale, forward.z * HALF_LENGTH * scale};
    // One of four atlas columns, each 0.25 wide: the foot's kind picks the half and a random bit
    // the column within it. Foot 0 or 1 with the bit set starts at 0.75.
    const f32 c0 = 0.25f * (f32)(RandomU32() & 1) + (foot < 2 ? 0.5f : 0.0f);
    const bool plain = foot == 0 || foot == 2;
    // Odd feet swap the left and right edge, which mirrors the image: foot 1 at c0 = 0.75 runs
    // from 1.0 down to 0.75.
    const f32 uA = plain ? c0 : c0 + 0.25f, uB = plain ? c0 + 0.25f : c0;
    const f32 vA = variant ? 0.5f : 0.0f, vB = variant ? 1.0f : 0.5f;
    const f32 side = plain ? 1.0f : -1.0f;
    // The tangents follow the texture: u grows along +S, or along -S when mirrored, and v grows
    // from the toe end towards the heel, hence -F.
    s.frame = {{normal.x, normal.y, normal.z}, {side * S.x, side * S.y, side * S.z}, {-F.x, -F.y, -F.z}};
    const f32 signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const f32 us[4] = {uA, uB, uB, uA}, vs[4] = {vA, vA, vB, vB};
    f32 minX = HUGE_VALF, minY = HUGE_VALF, maxX = -HUGE_VALF, maxY = -HUGE_VALF;
    for (u32 i = 0; i < 4; ++i) {
        AvFootprintVertex v{pos[0] + signs[i][0] * S.x + signs[i][1] * F.x, pos[1] + signs[i][0] * S.y + signs[i][1] * F.y,
                            0, us[i], vs[i]};
        AvFootprintPlaceOnGround(&v);
        s.buffer.Add(v);
        minX = std::fmin(minX, v.x), maxX = std::fmax(maxX, v.x);
        minY = std::fmin(minY, v.y), maxY = std::fmax(maxY, v.y);
    }
    // The range of whole cells that the print's bounding box touches, lower edges rounded down and
    // upper ones up.
    const f32 fx0 = std::floor(minX / AV_FOOTPRINT_CELL), fy0 = std::floor(minY / AV_FOOTPRINT_CELL);
    const f32 fx1 = std::ceil(maxX / AV_FOOTPRINT_CELL), fy1 = std::ceil(maxY / AV_FOOTPRINT_CELL);
    // A print over more cells than this needs more vertices than a chunk holds: none is cut
    // (nor one that is no number).
    if (!(fx1 - fx0 <= MAX_CELLS && fy1 - fy0 <= MAX_CELLS && std::fabs(fx0) < MAX_CELL_INDEX &&
          std::fabs(fy0) < MAX_CELL_INDEX)) {
        s.buffer.Clear();
        return;
    }
    const i32 x0 = (i32)fx0, y0 = (i32)fy0, x1 = (i32)fx1, y1 = (i32)fy1;
    s.planes.clear();
    // Inside a single cell no grid line can cross the print, so the cell's own diagonal, from its
    // low corner to its high one, is the only cut.
    if (x1 - x0 <= 1 && y1 - y0 <= 1) {
        s.planes.push_back({-DIAGONAL, DIAGONAL, 0, DIAGONAL * AV_FOOTPRINT_CELL * (f32)(x0 - y0)});
    } else {
        for (i32 k = x0; k <= x1; ++k)
            s.planes.push_back({1, 0, 0, -AV_FOOTPRINT_CELL * (f32)k});
        for (i32 k = y0; k <= y1; ++k)
            s.planes.push_back({0, 1, 0, -AV_FOOTPRINT_CELL * (f32)k});
        // Diagonals are counted by where they meet the line y = y0. For cells x 0 to 2 and y 0 to
        // 1 that is three, k = -1, 0 and 1; the first merely touches the corner of the area.
        const i32 diagonals = (x1 - x0) + (y1 - y0);
        for (i32 k = x0 - (y1 - y0), n = 0; n < diagonals; ++k, ++n)
            s.planes.push_back({-DIAGONAL, DIAGONAL, 0, DIAGONAL * AV_FOOTPRINT_CELL * (f32)(k - y0)});
    }
    s.polygons.assign(1, Polygon{0, 1, 2, 3});
    Polygon front, back;
    for (const Plane& plane : s.planes) {
        // Taken before the loop, so that the back parts appended for this plane are not tested
        // against it again.
        const size_t count = s.polygons.size();
        for (size_t i = 0; i < count; ++i)
            if (AvFootprintSplitPolygon(s.polygons[i], plane, &front, &back)) {
                s.polygons[i] = front;
                s.polygons.push_back(back);
            }
    }
    for (const Polygon& poly : s.polygons)
        AvFootprintTriangulate(poly, base);
}

// The caller must also drop the chunk from s.chunks and s.age; this frees the memory alone.
void DestroyChunk(Chunk* chunk) {
    HandleCloseSafe(chunk->model);
    HandleCloseSafe(chunk->dynaset);
    delete chunk;
}

// The chunk coordinates of a world point; false for a point that is no number or that lies
// beyond any map.
bool ChunkOf(f32 x, f32 y, i32* cx, i32* cy) {
    // Rounding down keeps negative coordinates apart from positive ones: x = -10 falls in chunk
    // -1, where a plain cast would give 0.
    const f32 fx = std::floor(x / AV_FOOTPRINT_CHUNK), fy = std::floor(y / AV_FOOTPRINT_CHUNK);
    if (!(std::fabs(fx) < MAX_CELL_INDEX && std::fabs(fy) < MAX_CELL_INDEX))
        return false;
    *cx = (i32)fx;
    *cy = (i32)fy;
    return true;
}

Chunk* FindChunk(i32 cx, i32 cy) {
    auto it = s.chunks.find(Key(cx, cy));
    return it == s.chunks.end() ? nullptr : it->second;
}

// Registers the chunk even when the dynaset or model could not be created; it then collects prints
// but is not drawn.
Chunk* MakeChunk(i32 cx, i32 cy) {
    Chunk* chunk = new Chunk;
    chunk->cx = cx;
    chunk->cy = cy;
    chunk->dynaset = GrDynasetCreate(s.bump ? AV_FOOTPRINT_BUMP_FVF : AV_FOOTPRINT_FVF, 0);
    if (chunk->dynaset) {
        const void* geometry = chunk->dynaset;
        chunk->model = GrModelCreate(1, &geometry, &s.material, nullptr, nullptr);
    }
    if (chunk->model) {
        GrModelSetSortGroup(chunk->model, SORT_GROUP);
        // Prints are stored in world coordinates, so the model takes its transform while the world
        // matrix is the identity.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(chunk->model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
    s.chunks[Key(cx, cy)] = chunk;
    // The new chunk joins s.age after this, so it cannot be picked as the oldest and destroyed
    // before it is returned.
    if (s.chunks.size() > AV_FOOTPRINT_CHUNKS) {
        Chunk* oldest = s.age.front();
        s.age.erase(s.age.begin());
        s.chunks.erase(Key(oldest->cx, oldest->cy));
        DestroyChunk(oldest);
    }
    s.age.push_back(chunk);
    return chunk;
}

// Vertices of format 309: position, normal, tangent S, binormal F, u, v.
void WriteBumpVertices(const Chunk& chunk, void* out) {
    constexpr u32 FLOATS = 14;
    // Needs one frame for each vertex, which Store keeps true by writing both arrays at the same
    // indices.
    s.bumpVertices.resize((size_t)chunk.vertices.Count() * FLOATS);
    f32* at = s.bumpVertices.data();
    for (u32 i = 0; i < chunk.vertices.Count(); ++i, at += FLOATS) {
        const AvFootprintVertex& v = chunk.vertices[i];
        const AvFootprintFrame& f = chunk.frames[i];
        const f32 values[FLOATS] = {v.x,      v.y,      v.z,      f.normal[0], f.normal[1], f.normal[2], f.side[0],
                                    f.side[1], f.side[2], f.forward[0], f.forward[1], f.forward[2], v.u, v.v};
        memcpy(at, values, sizeof values);
    }
    memcpy(out, s.bumpVertices.data(), s.bumpVertices.size() * sizeof(f32));
}

// The print's vertices and indices join the chunk: appended while it has room, else over the
// oldest prints' vertices. False when the chunk cannot hold them.
bool Store(Chunk* chunk) {
    const u32 n = s.buffer.Count(), m = s.indices.Count();
    const u32 count = chunk->vertices.Count();
    if (count + n <= AV_FOOTPRINT_CHUNK_VERTICES) {
        // The indices go in unchanged, because AvFootprintAdd built them from the current vertex
        // count as their base.
        chunk->vertices.Add(s.buffer.Ptr(), n);
        chunk->indices.Add(s.indices.Ptr(), m);
        if (s.bump)
            for (u32 i = 0; i < n; ++i)
                chunk->frames.Add(s.frame);
    } else {
        // Recycling needs more old vertices than the print brings. This also catches an empty
        // chunk, for which the modulo below would divide by zero.
        if (n >= count || chunk->vertexIndex >= count) {
            LogMsg(2, "AgentView: a footprint of %u vertices does not fit its chunk of %u", n, count);
            return false;
        }
        // Drops prints from the front until enough vertices are free. With n = 6, nothing left
        // over and two prints of 4, both go, and 2 vertices carry over in freeVertices.
        u32 freed = chunk->freeVertices, freedIndices = 0;
        while (freed < n && !chunk->prints.empty()) {
            freed += chunk->prints.front().vertexCount;
            freedIndices += chunk->prints.front().indexCount;
            chunk->prints.pop_front();
        }
        // Maps the print's own vertex numbers to their slots, which may wrap. With count 510 and
        // vertexIndex 508, six vertices land in 508, 509, 0, 1, 2 and 3, so index 512 becomes
        // placed[2] = 0.
        std::vector<u16> placed(n);
        for (u32 i = 0; i < n; ++i) {
            placed[i] = (u16)chunk->vertexIndex;
            chunk->vertices[chunk->vertexIndex] = s.buffer[i];
            if (s.bump)
                chunk->frames[chunk->vertexIndex] = s.frame;
            chunk->vertexIndex = (chunk->vertexIndex + 1) % count;
        }
        // Triangles of the dropped prints must go, or they would be drawn with the new print's
        // vertices.
        chunk->indices.Remove(0, std::min(freedIndices, chunk->indices.Count()));
        for (u16 index : s.indices)
            chunk->indices.Add(placed[index - count]);
        chunk->freeVertices = freed - n;
    }
    chunk->prints.push_back({m, n});
    if (chunk->dynaset) {
        // The whole vertex array is written again for each print, not just the changed part.
        void* out = GrDynasetLockVertices(chunk->dynaset, chunk->vertices.Count());
        if (s.bump)
            WriteBumpVertices(*chunk, out);
        else
            memcpy(out, chunk->vertices.Ptr(), chunk->vertices.Bytes());
        const f32 x = AV_FOOTPRINT_CHUNK * (f32)chunk->cx, y = AV_FOOTPRINT_CHUNK * (f32)chunk->cy;
        GrDynasetUnlockVertices(chunk->dynaset, GrVec3{x, y, chunk->minZ},
                                GrVec3{x + AV_FOOTPRINT_CHUNK, y + AV_FOOTPRINT_CHUNK, chunk->maxZ});
        GrDynasetSetIndices(chunk->dynaset, chunk->indices.Count(), chunk->indices.Ptr());
    }
    return true;
}

bool TakesNoPrint(u32 surface) {
    return surface == 8 || surface == 12 || surface == 28 || surface == 40;
}

u32 VariantOf(u32 surface) {
    // The two atlases differ in their rows: surface 48 takes row 1 when bump-mapped and row 0 when
    // plain.
    if (s.bump)
        return surface / 4 == BUMP_VARIANT_ONE ? 1 : 0;
    return surface == 24 || surface == 44 || surface == 48 ? 0 : 1;
}

f32 BumpScaleOf(u32 surface) {
    // Four neighbouring surface numbers share an entry: 24 to 27 give 0.1, while 52 is past the
    // table and gives 1.
    return surface / 4 < std::size(BUMP_SCALE) ? BUMP_SCALE[surface / 4] : 1.0f;
}

}  // namespace

void AvFootprintInit() {
    // Bits 0x800000 and 0x8000 must be set and 0x200 clear. The choice fixes the vertex layout of
    // the chunks, so it must not change while any of them live.
    s.bump = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & AV_FOOTPRINT_BUMP_CAPS_MASK) == AV_FOOTPRINT_BUMP_CAPS;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(s.bump ? AV_FOOTPRINT_BUMP_TEXTURE : AV_FOOTPRINT_TEXTURE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    // Without the texture s.material stays null, and AvFootprintAdd then makes nothing.
    if (texture) {
        if (s.bump) {
            u32 bytes = 0;
            const u8* data = AvFootprintBumpMaterial(&bytes);
            s.material = GrMaterialCreateFromData(bytes, data, 1, &texture, 0, nullptr, 0);
        } else {
            const u32 op = LAYER_OP, arg = LAYER_ARG;
            s.material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, SORT_ORDER);
        }
        HandleClose(texture);
    }
    s.hasLast = false;
}

void AvFootprintShutdown() {
    // Walking one of the two containers is enough; the map holds the same pointers, and freeing
    // through both would free twice.
    for (Chunk* chunk : s.age)
        DestroyChunk(chunk);
    s.age.clear();
    s.chunks.clear();
    s.buffer.Clear();
    s.indices.Clear();
    s.planes.clear();
    s.polygons.clear();
    HandleCloseSafe(s.material);
    s.material = nullptr;
    s.bump = false;
    s.bumpVertices.clear();
    s.bumpVertices.shrink_to_fit();
    s.hasLast = false;
}

void AvFootprintAdd(const AgentPoint& point, const f32 pos[3], const f32 direction[2], f32 scale, i32 foot) {
    const f32 h = HALF_LENGTH * scale;
    f32 rect[4];
    AvProcs().mapGetRect(rect);
    // Also refuses what is not a number.
    if (!(pos[0] - h >= rect[0] && pos[0] + h <= rect[2] && pos[1] - h >= rect[1] && pos[1] + h <= rect[3]))
        return;
    if (!s.material)
        return;
    if (s.hasLast) {
        const f32 dx = pos[0] - s.last[0], dy = pos[1] - s.last[1], dz = pos[2] - s.last[2];
        // Compares squares to save the root: a step of (2, 2, 0) gives 8, below 9, and is refused.
        if (!(dx * dx + dy * dy + dz * dz >= AV_FOOTPRINT_SPACING * AV_FOOTPRINT_SPACING))
            return;
    }
    // Remembered before the plane and surface tests, so a step that leaves no print still counts
    // for the spacing of the next one.
    s.hasLast = true;
    for (u32 i = 0; i < 3; ++i)
        s.last[i] = pos[i];
    if (point.plane != 0)
        return;
    const u32 surface = AvProcs().mapGetSurfaceType(&point);
    if (TakesNoPrint(surface))
        return;
    if (!std::isfinite(pos[2]) || !std::isfinite(direction[0]) || !std::isfinite(direction[1]) || !std::isfinite(scale))
        return;
    i32 cx = 0, cy = 0;
    if (!ChunkOf(pos[0], pos[1], &cx, &cy))
        return;
    Chunk* chunk = FindChunk(cx, cy);
    if (!chunk)
        chunk = MakeChunk(cx, cy);
    f32 normal[3] = {0, 0, -1}, altitude = 0;
    AgentPoint at = point;
    // Where the map gives no normal, the ground is taken as level, with the normal pointing
    // straight up.
    if (!AvProcs().mapQueryAltitude(&at, 0, &altitude, normal)) {
        normal[0] = normal[1] = 0;
        normal[2] = -1;
    }
    const MathVec3 N{normal[0], normal[1], normal[2]};
    // The two cross products lay the flat direction onto the slope. On level ground direction (1,
    // 0) gives side (0, 1, 0) and f (1, 0, 0), the direction itself.
    const MathVec3 side = Cross(MathVec3{direction[0], direction[1], 0}, N);
    const MathVec3 f = Cross(N, side);
    const f32 len2 = f.x * f.x + f.y * f.y + f.z * f.z;
    // A zero direction, or one along the normal, has no heading on the ground and would break the
    // reciprocal root below.
    if (!(len2 > 0) || !std::isfinite(len2))
        return;
    const f32 r = MathFastRsqrt(len2);
    // The base must be the chunk's current vertex count, since Store subtracts that same count
    // when it recycles.
    AvFootprintBuildPrint(pos, MathVec3{f.x * r, f.y * r, f.z * r}, N, scale, foot, VariantOf(surface),
                          chunk->vertices.Count());
    if (!s.buffer.Count())
        return;
    if (s.bump) {
        // Stretches the tangents but not the normal. It has to come after the build, which sets
        // s.frame anew, and before Store, which copies the frame to each vertex.
        const f32 bumpScale = BumpScaleOf(surface);
        for (u32 i = 0; i < 3; ++i) {
            s.frame.side[i] *= bumpScale;
            s.frame.forward[i] *= bumpScale;
        }
    }
    const f32 minZ = std::fmin(chunk->minZ, pos[2] - HALF_LENGTH), maxZ = std::fmax(chunk->maxZ, pos[2] + HALF_LENGTH);
    const f32 oldMin = chunk->minZ, oldMax = chunk->maxZ;
    // Set before Store, which passes these bounds to the dynaset, and put back if it refuses the
    // print.
    chunk->minZ = minZ;
    chunk->maxZ = maxZ;
    if (!Store(chunk)) {
        chunk->minZ = oldMin;
        chunk->maxZ = oldMax;
    }
}

void AvFootprintGather(TArray<HGrModel>* list) {
    f32 eye[3];
    AvGetCameraPos(eye);
    i32 cx = 0, cy = 0;
    if (!ChunkOf(eye[0], eye[1], &cx, &cy))
        return;
    for (i32 dy = -1; dy <= 1; ++dy)
        for (i32 dx = -1; dx <= 1; ++dx)
            if (Chunk* chunk = FindChunk(cx + dx, cy + dy)) {
                if (chunk->model)
                    list->Add(chunk->model);
                // Moves the chunk to the young end of the list, even one without a model, so
                // chunks near the camera are evicted last.
                for (size_t i = 0; i < s.age.size(); ++i)
                    if (s.age[i] == chunk) {
                        s.age.erase(s.age.begin() + (std::ptrdiff_t)i);
                        break;
                    }
                s.age.push_back(chunk);
            }
}

void AvFootprintBuild(const f32 position[3], const f32 forward[3], const f32 normal[3], f32 scale, i32 foot,
                      u32 variant, TArray<AvFootprintVertex>* vertices, TArray<u16>* indices) {
    // Overwrites the shared work arrays and the frame, and draws a random atlas column, so two
    // equal calls can differ in u.
    AvFootprintBuildPrint(position, MathVec3{forward[0], forward[1], forward[2]},
                          MathVec3{normal[0], normal[1], normal[2]}, scale, foot, variant, 0);
    vertices->Set(s.buffer.Ptr(), s.buffer.Count());
    indices->Set(s.indices.Ptr(), s.indices.Count());
}

bool AvFootprintBumpMapped() {
    return s.bump;
}

u32 AvFootprintChunkCount() {
    return (u32)s.chunks.size();
}

const AvFootprintVertex* AvFootprintChunkAt(f32 x, f32 y, u32* vertexCount, const u16** indices, u32* indexCount) {
    i32 cx = 0, cy = 0;
    const Chunk* chunk = ChunkOf(x, y, &cx, &cy) ? FindChunk(cx, cy) : nullptr;
    *vertexCount = chunk ? chunk->vertices.Count() : 0;
    *indexCount = chunk ? chunk->indices.Count() : 0;
    *indices = chunk ? chunk->indices.Ptr() : nullptr;
    // The pointers lead into the chunk's own arrays and hold only until the next print or eviction
    // changes them.
    return chunk ? chunk->vertices.Ptr() : nullptr;
}

const AvFootprintFrame* AvFootprintChunkFramesAt(f32 x, f32 y) {
    i32 cx = 0, cy = 0;
    const Chunk* chunk = ChunkOf(x, y, &cx, &cy) ? FindChunk(cx, cy) : nullptr;
    return chunk && chunk->frames.Count() ? chunk->frames.Ptr() : nullptr;
}
