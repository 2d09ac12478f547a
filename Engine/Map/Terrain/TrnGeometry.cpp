// A chunk's vertex data from the height grid: the shared 33 x 33 grid in vertex-number order, or
// the per-cell mesh of the chunks next to the viewer; and the chunk's peak field and height
// range.
#include "Base/Rtl/Mem.h"
#include "Base/Services/Random.h"
#include "Base/Services/Space.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

constexpr float XY = (float)TRN_XY_DIST;

// Texture coordinates of grid column or row i: 1/2048 at the chunk's edge to 2047/2048.
struct Ramp {
    float t[CHUNK_GRID];
    Ramp() {
        for (u32 i = 0; i < CHUNK_GRID; ++i)
            t[i] = 1.0f / 2048 + (float)i / 32 * (2047.0f / 2048 - 1.0f / 2048);
    }
};

const Ramp s_ramp;

float H(const CMapMgr& m, u32 x, u32 y) {
    return *GridFloat(m.heights, x, y);
}

// The unnormalised normal of vertex (x, y) from its neighbours' heights; a neighbour past the
// grid takes the vertex's own height.
void Normal(const CMapMgr& m, u32 x, u32 y, float n[3]) {
    const float h = H(m, x, y);
    const float left = x > 0 ? H(m, x - 1, y) : h, right = x < m.dims.x ? H(m, x + 1, y) : h;
    const float up = y > 0 ? H(m, x, y - 1) : h, down = y < m.dims.y ? H(m, x, y + 1) : h;
    n[0] = (right - left) / XY;
    n[1] = (up - down) / XY;
    n[2] = -2.0f;
}

}  // namespace

void ITerrain::TrnChunkHeights(const CTerrain* terrain, TrnCoord chunk, float heights[CHUNK_VERTICES]) {
    const u32 x0 = chunk.x * TRN_CHUNK_CELLS, y0 = chunk.y * TRN_CHUNK_CELLS;
    for (u32 y = 0; y < CHUNK_GRID; ++y)
        for (u32 x = 0; x < CHUNK_GRID; ++x)
            heights[y * CHUNK_GRID + x] = H(terrain->mapMgr, x0 + x, y0 + y);
}

void ITerrain::TrnBuildGridVertices(CTerrain* terrain, TrnCoord chunk) {
    CUpdate& u = terrain->update;
    if (u.scratchChunk.x == chunk.x && u.scratchChunk.y == chunk.y)
        return;
    const LodTables& lod = TrnLodTables();
    const CMapMgr& m = terrain->mapMgr;
    const u32 x0 = chunk.x * TRN_CHUNK_CELLS, y0 = chunk.y * TRN_CHUNK_CELLS;
    for (u32 y = 0; y < CHUNK_GRID; ++y) {
        for (u32 x = 0; x < CHUNK_GRID; ++x) {
            float* v = u.gridVertices + lod.vertexMap[y * CHUNK_GRID + x] * GRID_VERTEX_FLOATS;
            v[0] = terrain->rect.x0 + XY * (float)(x0 + x);
            v[1] = terrain->rect.y1 - XY * (float)(y0 + y);
            v[2] = H(m, x0 + x, y0 + y);
            Normal(m, x0 + x, y0 + y, v + 3);
            v[6] = s_ramp.t[x];
            v[7] = s_ramp.t[y];
        }
    }
    u.scratchChunk = chunk;
}

void ITerrain::TrnBuildCellVertices(CTerrain* terrain, TrnCoord chunk) {
    CUpdate& u = terrain->update;
    MemFree(u.cellVertices);
    u.cellVertices = (float*)MEMALLOC(CELL_VERTICES * CELL_VERTEX_FLOATS * sizeof(float), MEM_FLAG_ZERO);
    const CMapMgr& m = terrain->mapMgr;
    const u32 x0 = chunk.x * TRN_CHUNK_CELLS, y0 = chunk.y * TRN_CHUNK_CELLS;
    float(*normals)[3] = (float(*)[3])SpaceAlloc(CHUNK_VERTICES * 3 * sizeof(float), false);
    for (u32 y = 0; y < CHUNK_GRID; ++y)
        for (u32 x = 0; x < CHUNK_GRID; ++x)
            Normal(m, x0 + x, y0 + y, normals[y * CHUNK_GRID + x]);
    // Cells row by row from the top, corners top-left, top-right, bottom-left, bottom-right; the
    // first three texture pairs are the tile layers' in the atlas, the fourth the light map's.
    float* v = u.cellVertices;
    for (u32 j = 0; j < TRN_CHUNK_CELLS; ++j) {
        for (u32 i = 0; i < TRN_CHUNK_CELLS; ++i) {
            for (u32 corner = 0; corner < 4; ++corner, v += CELL_VERTEX_FLOATS) {
                const u32 x = i + (corner & 1), y = j + (corner >> 1);
                v[0] = terrain->rect.x0 + XY * (float)(x0 + x);
                v[1] = terrain->rect.y1 - XY * (float)(y0 + y);
                v[2] = H(m, x0 + x, y0 + y);
                MemCopy(v + 3, normals[y * CHUNK_GRID + x], sizeof(normals[0]));
                v[12] = (float)i / 32 + (float)(corner & 1) / 32;
                v[13] = (float)j / 32 + (float)(corner >> 1) / 32;
            }
        }
    }
    SpaceFree(normals);
    TrnTexCellMeshLayers(&terrain->texMgr, terrain, chunk, u.cellVertices);
}

void ITerrain::TrnBuildPeakField(const CTerrain* terrain, Chunk* chunk) {
    const LodTables& lod = TrnLodTables();
    float h[CHUNK_VERTICES];
    TrnChunkHeights(terrain, chunk->coord, h);
    float peak[CHUNK_BOXES];
    float lowest = h[0], highest = h[0];  // largest and smallest z
    // Boxes of size 2: the smallest z of their 3 x 3 vertices, the first in row order on a tie.
    for (u32 box = 85; box < CHUNK_BOXES; ++box) {
        const u32 bx = lod.boxX[box], by = lod.boxY[box];
        u32 best = by * CHUNK_GRID + bx;
        for (u32 y = by; y <= by + 2; ++y) {
            for (u32 x = bx; x <= bx + 2; ++x) {
                const u32 at = y * CHUNK_GRID + x;
                best = h[at] < h[best] ? at : best;
                lowest = h[at] > lowest ? h[at] : lowest;
                highest = h[at] < highest ? h[at] : highest;
            }
        }
        chunk->m_peakField[box] = lod.vertexMap[best];
        peak[box] = h[best];
    }
    // Larger boxes take their highest child, the first on a tie.
    for (u32 box = 85; box-- > 0;) {
        u32 best = 4 * box + 1;
        for (u32 c = best + 1; c <= 4 * box + 4; ++c)
            best = peak[c] < peak[best] ? c : best;
        chunk->m_peakField[box] = chunk->m_peakField[best];
        peak[box] = peak[best];
    }
    chunk->heightMax = lowest;
    chunk->heightMin = highest;
}

void ITerrain::TrnFillQuadIndices(u16* indices) {
    for (u32 k = 0; k < CELL_VERTICES / 4; ++k, indices += 6) {
        const u16 v = (u16)(4 * k);
        indices[0] = v, indices[1] = (u16)(v + 1), indices[2] = (u16)(v + 2);
        indices[3] = (u16)(v + 2), indices[4] = (u16)(v + 1), indices[5] = (u16)(v + 3);
    }
}
