// The level of detail's choices for a chunk: its detail level from the distance to the viewer,
// the error of every box's planar approximation, and which boxes are split.
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrView.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

// World length of a chunk's side. Y falls from the top edge, so a chunk covers originY -
// CHUNK_WORLD to originY.
constexpr float CHUNK_WORLD = (float)TRN_CHUNK_WORLD_SIZE;
// Distances past which a chunk leaves level 0, at texture quality 0 and 1, and 2 to 4.
constexpr float LEVEL_START[2] = {1535.69287109375f, 3071.69287109375f};
constexpr u32 LEVEL_MAX = 3;
constexpr u32 LOD_MERGE_ERROR = 6;
// A box whose own error is above this is split even where the distance metric would keep it whole.
constexpr u32 LOD_SPLIT_ERROR = 40;
// The wanted box size is 32 from a metric of 16 on; larger metrics change nothing.
constexpr float METRIC_LIMIT = 64.0f;
// The walk is depth first, and each split replaces one entry by four. Going from size 32 down to 2
// therefore holds at most 4 + 3 + 3 + 3 = 13 entries.
constexpr u32 SELECT_STACK = 32;

// One for all terrains: distances shrink by it.
float s_lodScale = 1.0f;

// The gap between v and the interval, 0 anywhere inside it.
float Distance(float v, float low, float high) {
    return v < low ? low - v : v > high ? v - high : 0.0f;
}

}  // namespace

// Keeps the reciprocal, so a scale of 2 halves the distances. The floor of 0.1 avoids a division
// by zero and also catches a NaN, which fails the comparison. A null terrain still changes the
// shared scale, but then no rescan is requested.
void TrnSetLodScale(CTerrain* terrain, float scale) {
    if (terrain)
        ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    s_lodScale = 1.0f / (scale > 0.1f ? scale : 0.1f);
    if (terrain)
        terrain->update.flags |= UPDATE_RESCAN;
}

// Stores the chunk's distance, level and detail flags, and returns what changed: 0 for nothing, 1
// when full detail is entered or left at quality 2 and up, 2 for another change of level. Below
// quality 2 every change of level returns 2. The viewer's height plays no part.
u32 ITerrain::TrnChunkUpdateLevel(Chunk* chunk, const CTerrain* terrain, const float viewer[3]) {
    const float dx = Distance(viewer[0], chunk->originX, chunk->originX + CHUNK_WORLD);
    const float dy = Distance(viewer[1], chunk->originY - CHUNK_WORLD, chunk->originY);
    // The larger of the two axis gaps, not the straight-line distance; it is 0 while the viewer is
    // over the chunk.
    chunk->distance = (dx > dy ? dx : dy) * s_lodScale;
    const u32 quality = terrain->texMgr.quality;
    u32 level = 0;
    if (chunk->distance != 0) {
        const float over = chunk->distance - LEVEL_START[quality >= 2];
        const float steps = (over > 0 ? over : 0.0f) / CHUNK_WORLD;
        // Each further chunk length past the start adds a level: 1.5 chunk lengths beyond it gives
        // level 2, and anything over 2 gives level 3.
        level = steps <= 0 ? 0 : steps <= 1 ? 1 : steps <= 2 ? 2 : LEVEL_MAX;
    }
    const bool wasFull = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL);
    const bool levelChanged = level != chunk->level;
    constexpr u32 DETAIL_FLAGS = CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_CELL_MESH | CHUNK_FLAG_CELL_MESH_NEW;
    u32 result;
    if (quality < 2) {
        chunk->flags &= ~DETAIL_FLAGS;
        if (level == 0)
            chunk->flags |= CHUNK_FLAG_FULL_DETAIL;
        result = levelChanged ? 2 : 0;
    } else if (level == 0) {
        // Marked new only on gaining the cell mesh, so this test must come before the flag is set
        // below.
        if (!chunk->FlagTest(CHUNK_FLAG_CELL_MESH))
            chunk->flags |= CHUNK_FLAG_CELL_MESH_NEW;
        chunk->flags |= CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_CELL_MESH;
        result = wasFull ? 0 : 1;
    } else {
        chunk->flags &= ~DETAIL_FLAGS;
        result = wasFull ? 1 : levelChanged ? 2 : 0;
    }
    chunk->level = level;
    return result;
}

// Distance with a quartic term that makes far points grow faster: at scale 1, d = 10000 gives
// (10000 + 1000) / 5000 = 2.2.
float ITerrain::TrnLodMetric(const float viewer[3], const float point[3]) {
    const float dx = viewer[0] - point[0], dy = viewer[1] - point[1], dz = viewer[2] - point[2];
    const float squared = dx * dx + dy * dy + dz * dz;
    const float d = squared > 0 ? MathFastSqrt(squared) : 0.0f;
    return (d + 1e-13f * (d * d * d * d)) * MathFastRecip(s_lodScale * 5000.0f);
}

// Measures how badly two triangles stand in for each box's vertices, as a byte per box that the
// box selection later compares with its thresholds.
void ITerrain::TrnChunkComputeErrorField(const CTerrain* terrain, Chunk* chunk) {
    const LodTables& lod = TrnLodTables();
    float h[CHUNK_VERTICES];
    TrnChunkHeights(terrain, chunk->coord, h);
    for (u32 box = 0; box < CHUNK_BOXES; ++box) {
        const u32 x0 = lod.boxX[box], y0 = lod.boxY[box], s = lod.boxSize[box];
        const float w = (float)(TRN_XY_DIST * s);
        const float* row = h + y0 * CHUNK_GRID + x0;
        const GrVec3 a{0, 0, row[0]}, b{w, 0, row[s]}, c{0, -w, row[s * CHUNK_GRID]},
            d{w, -w, row[s * CHUNK_GRID + s]};
        // The box is cut along the diagonal from its top-right to its bottom-left corner.
        GrPlane planes[2];
        GrPlaneFromPoints(&planes[0], a, b, c);
        GrPlaneFromPoints(&planes[1], c, b, d);
        float sum = 0;
        for (u32 r = 0; r <= s; ++r, row += CHUNK_GRID) {
            for (u32 col = 0; col <= s; ++col) {
                // Vertices on the diagonal go to the first plane: with s = 2, (1, 1) uses plane 0
                // and (2, 1) uses plane 1.
                const GrPlane& p = planes[col + r > s];
                const float dist = p.nx * (float)(TRN_XY_DIST * col) - p.ny * (float)(TRN_XY_DIST * r) +
                                   p.nz * row[col] + p.d;
                sum += dist * dist;
            }
        }
        // The root of the summed squares is divided by the vertex count, not by its root. In a box
        // of size 2, one vertex 9 units off its plane gives about 4 * 9 / 9 = 4.
        const float error =
            sum > 0 ? 4.0f * MathFastSqrt(sum) * MathFastRecip((float)((s + 1) * (s + 1))) : 0.0f;
        // A height field that is not finite gives the largest error rather than a conversion.
        chunk->m_errorField[box] = error < 255 ? (u8)MathRoundU(error) : 255;
    }
}

// Chooses the boxes anew from the viewer's position, compares them with the last choice, and
// queues this chunk and the neighbours affected for triangulation.
void ITerrain::TrnChunkPredecimate(Chunk* chunk, const float viewer[3], TArray<TrnCoord>* triangulate) {
    const LodTables& lod = TrnLodTables();
    CChunkBox* box = &chunk->boxNew;
    // A reference, so after the copy below it reads the last selection while box is rebuilt.
    const CChunkBox& prev = chunk->boxPrev;
    TrnChunkBoxCopy(&chunk->boxPrev, box);
    u32 neighbourMask = 0;
    bool changed;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        TrnChunkBoxSetFull(box);
        changed = box->leafCount != prev.leafCount;
        neighbourMask = changed ? 0xF : 0;
    } else {
        const float x0 = chunk->originX, y0 = chunk->originY;
        const float c0[3] = {x0, y0, chunk->corners[0]}, c1[3] = {x0 + CHUNK_WORLD, y0, chunk->corners[1]};
        // The points go round the square while the stored corners go row by row, hence index 3
        // here and 2 for the next.
        const float c2[3] = {x0 + CHUNK_WORLD, y0 - CHUNK_WORLD, chunk->corners[3]};
        const float c3[3] = {x0, y0 - CHUNK_WORLD, chunk->corners[2]};
        const float m0 = TrnLodMetric(viewer, c0), m1 = TrnLodMetric(viewer, c1);
        const float m2 = TrnLodMetric(viewer, c2), m3 = TrnLodMetric(viewer, c3);
        // The triangle bits stay: an unchanged selection keeps drawing them.
        MemZero(box->m_boxMap, BOX_MAP_BYTES);
        box->m_boxMap[0] = 0xFF;
        box->leafCount = 1;
        box->hash = 0;
        const u8* error = chunk->m_errorField;
        u16 stack[SELECT_STACK];
        u32 depth = 0;
        stack[depth++] = 0;
        while (depth) {
            const u32 o = stack[--depth];
            const u32 t = lod.boxSize[o];
            ASSERTMSG(t >= 2, "boxSize >= 2");
            // The box's top-left corner as a fraction of the chunk, used to blend the four corner
            // metrics instead of computing one per box.
            const float fx = (float)lod.boxX[o] / 32, fy = (float)lod.boxY[o] / 32;
            const float top = m0 + fx * (m1 - m0), bottom = m3 + fx * (m2 - m3);
            float m = (top + fy * (bottom - top)) * 0.6666667f;
            // A NaN fails both comparisons and becomes the limit, so the conversion to an integer
            // below stays defined.
            m = m >= 0 ? (m < METRIC_LIMIT ? m : METRIC_LIMIT) : (m < 0 ? 0.0f : METRIC_LIMIT);
            // The wanted size is a power of two: a metric of 5 gives 2 * 5 + 1 = 11, whose highest
            // bit is 8.
            u32 e = 1u << MathHighBitPos(2 * (u32)m + 1);
            if (e >= t) {
                e = t;
            } else {
                // The box of the wanted size at o's corner, merged upward while the parent's
                // plane is nearly as good as each child's.
                u32 at = o;
                // The first child shares its parent's top-left corner, so going from size 16 to 4
                // takes two such steps.
                for (u32 s = t; s > e; s /= 2)
                    at = 4 * at + 1;
                // Reaching t means the merging climbed back to o itself; stopping earlier leaves e
                // below t, which splits o.
                while (e < t) {
                    const u32 p = (at - 1) / 4;
                    bool merge = true;
                    // Children of a size 2 box have no entry in the error field and count as 0.
                    for (u32 c = 4 * p + 1; c <= 4 * p + 4; ++c)
                        merge = merge && (u32)error[p] - (c < CHUNK_BOXES ? error[c] : 0u) <= LOD_MERGE_ERROR;
                    if (!merge)
                        break;
                    e *= 2;
                    at = p;
                }
            }
            const bool wasSplit = TrnChunkBoxIsSplit(prev, o);
            if (e < t || error[o] > LOD_SPLIT_ERROR) {
                TrnChunkBoxSplit(box, o);
                if (!wasSplit)
                    neighbourMask |= lod.boxEdgeMask[o];
                // Boxes of size 1 are not visited. Pushing in reverse makes the first child come
                // off the stack first.
                if (t > 2)
                    for (u32 c = 4; c >= 1; --c)
                        stack[depth++] = (u16)(4 * o + c);
            } else if (wasSplit) {
                // A box that closed matters to the same neighbours as one that opened. Its
                // descendants need no visit, since they touch no chunk edge that it doesn't.
                neighbourMask |= lod.boxEdgeMask[o];
            }
        }
        // The hash tells apart selections with equally many leaves.
        changed = box->leafCount != prev.leafCount || box->hash != prev.hash;
    }
    ASSERTMSG(!chunk->m_splitsToBeSent, "!m_splitsToBeSent");
    // New heights need a new triangulation even when the same boxes are chosen.
    if (chunk->FlagTest(CHUNK_FLAG_GEOMETRY_CHANGED)) {
        chunk->flags &= ~CHUNK_FLAG_GEOMETRY_CHANGED;
        changed = true;
    }
    if (chunk->FlagTest(CHUNK_FLAG_NOTIFY_NEIGHBOURS))
        neighbourMask = 0xF;
    if (changed) {
        // The previous selection stays the drawn one while the new one waits for its triangles.
        chunk->drawn = &chunk->boxPrev;
        // The flag keeps a chunk from being queued twice.
        if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            chunk->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
            triangulate->Add(chunk->coord);
        }
    } else {
        TrnChunkBoxMoveChain(box, &chunk->boxPrev);
    }
    for (u32 d = 0; d < DIRECTIONS; ++d) {
        Chunk* n = chunk->neighbours[d];
        // Bit d of the mask matches direction d, as in the box edge masks.
        if ((neighbourMask >> d & 1) && n && n->FlagTest(CHUNK_FLAG_BUILT) &&
            !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            n->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
            triangulate->Add(n->coord);
        }
    }
}
