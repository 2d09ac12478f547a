// What a chunk draws: the index list of its triangulation, the install of new geometry,
// material and indices into its graphics model, and the debug view of its seams.
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

constexpr u32 SORT_GROUP_TERRAIN = 5;
constexpr u32 DISPLAY_MODE_ONE_TEXTURE = 1;

// One scratch array serves every chunk: TrnChunkBuildIndices fills it from the start and copies
// the used part out before it returns, so two calls must not overlap in time.
u16 s_indexScratch[CELL_INDICES];

// Appends the unsplit nodes of a leaf box's tree (and its finest ones) as vertex numbers, depth
// first from the roots, the first child before the second.
u32 EmitBoxTriangles(const CChunkBox& map, u32 box, u16* out, u32* highest) {
    const LodTables& lod = TrnLodTables();
    u32 count = 0;
    TrnWalkTriangles(map, box, [&](u32 node, bool split) {
        // A split node emits nothing because its children cover the same area; true sends the walk
        // on to them, false ends it at this node once its three corners are written.
        if (split)
            return true;
        for (u32 k = 0; k < 3; ++k) {
            u32 p[2];
            TrnTriCorner(box, node, k, p);
            // vertexMap is looked up row first, p[1] being the row. highest carries over from box
            // to box, as the caller needs it for the whole chunk.
            const u32 v = lod.vertexMap[p[1] * CHUNK_GRID + p[0]];
            *highest = v > *highest ? v : *highest;
            out[count++] = (u16)v;
        }
        return false;
    });
    return count;
}

void Close(Chunk* chunk, u32 slot) {
    HandleCloseSafe(chunk->handles[slot]);
    chunk->handles[slot] = nullptr;
}

// Moves a pending handle into its current slot.
void Promote(Chunk* chunk, u32 current, u32 pending) {
    // The old handle is closed before its slot is overwritten, and the pending slot is nulled
    // afterwards, so that a single slot owns the handle and TrnChunkInstall does not see it as new
    // again.
    Close(chunk, current);
    chunk->handles[current] = chunk->handles[pending];
    chunk->handles[pending] = nullptr;
}

HGrModel Model(const Chunk* chunk) {
    return (HGrModel)chunk->handles[CHUNK_HANDLE_MODEL];
}

// ---- Seams ---------------------------------------------------------------------------------------

constexpr u32 SEAM_EDGE_COLOR = 0x6000FF00;
constexpr u32 SEAM_MIDDLE_COLOR = 0x600F0FFF;
constexpr u32 SEAM_SEGMENTS = TRN_CHUNK_CELLS;
constexpr u32 SEAM_RIBBONS = 4;
constexpr float SEAM_SIDE = 12.0f;
constexpr float SEAM_DROP = 50.0f;  // below the surface

struct Ribbon {
    u32 x, y;    // the first grid point of the terrain
    u32 dx, dy;  // one step along it
    u32 color;
};

// A ribbon along the terrain's height: per segment the surface points and, either side of
// them, points 12 units off and 50 units down.
HGrGeoset RibbonGeoset(const CTerrain* terrain, const Ribbon& r) {
    // Each segment has its own six vertices, three at either end, and shares none with its
    // neighbours: segment 1 owns vertices 6 to 11 and indices 12 to 23.
    float vertices[SEAM_SEGMENTS * 6][3];
    u16 indices[SEAM_SEGMENTS * 12];
    // The flanks go off at right angles to the run: a ribbon stepping in y spreads in x, and one
    // stepping in x spreads in y.
    const float sideX = r.dy ? SEAM_SIDE : 0.0f, sideY = r.dx ? SEAM_SIDE : 0.0f;
    for (u32 s = 0; s < SEAM_SEGMENTS; ++s) {
        for (u32 end = 0; end < 2; ++end) {
            const u32 x = r.x + (s + end) * r.dx, y = r.y + (s + end) * r.dy;
            const float px = terrain->rect.x0 + (float)(TRN_XY_DIST * x);
            const float py = terrain->rect.y1 - (float)(TRN_XY_DIST * y);
            const float pz = *GridFloat(terrain->mapMgr.heights, x, y);
            float(*v)[3] = vertices + 6 * s + 3 * end;
            v[0][0] = px, v[0][1] = py, v[0][2] = pz;
            v[1][0] = px + sideX, v[1][1] = py + sideY, v[1][2] = pz + SEAM_DROP;
            v[2][0] = px - sideX, v[2][1] = py - sideY, v[2][2] = pz + SEAM_DROP;
        }
        const u16 b = (u16)(6 * s);
        // Two triangles for each flank, hinged on the surface line from b to b + 3: the first six
        // indices use the points at +side (b + 1, b + 4), the last six those at -side (b + 2, b +
        // 5).
        const u16 tris[12] = {b, (u16)(b + 3), (u16)(b + 1), (u16)(b + 1), (u16)(b + 3), (u16)(b + 4),
                              b, (u16)(b + 2), (u16)(b + 3), (u16)(b + 2), (u16)(b + 5), (u16)(b + 3)};
        MemCopy(indices + 12 * s, tris, sizeof(tris));
    }
    return GrGeosetCreate(SEAM_SEGMENTS * 6, GR_FVF_POSITION, vertices, SEAM_SEGMENTS * 12, indices, 0);
}

// Marks the two borders that start at the chunk's first grid point; the opposite borders are the
// first borders of the neighbouring chunks.
HGrModel SeamModel(const Chunk* chunk, const CTerrain* terrain) {
    const u32 cx = chunk->coord.x, cy = chunk->coord.y, gw = terrain->chunkDims.x, gh = terrain->chunkDims.y;
    const u32 x = cx * TRN_CHUNK_CELLS, y = cy * TRN_CHUNK_CELLS, half = TRN_CHUNK_CELLS / 2;
    Ribbon ribbons[SEAM_RIBBONS];
    u32 count = 0;
    ribbons[count++] = {x, y, 1, 0, SEAM_EDGE_COLOR};
    ribbons[count++] = {x, y, 0, 1, SEAM_EDGE_COLOR};
    // Middle ribbons belong to the second and second-to-last columns, outside the first and last
    // rows. With gw = 6 these are columns 1 and 4. The next test does the same with rows and
    // columns exchanged.
    if ((cx == 1 || cx + 2 == gw) && cy != 0 && cy + 1 != gh)
        ribbons[count++] = {x + half, y, 0, 1, SEAM_MIDDLE_COLOR};
    if ((cy == 1 || cy + 2 == gh) && cx != 0 && cx + 1 != gw)
        ribbons[count++] = {x, y + half, 1, 0, SEAM_MIDDLE_COLOR};
    HGrGeoset geosets[SEAM_RIBBONS];
    HGrMaterial materials[SEAM_RIBBONS];
    for (u32 i = 0; i < count; ++i) {
        geosets[i] = RibbonGeoset(terrain, ribbons[i]);
        materials[i] = GrMaterialCreateSolidColor(ribbons[i].color);
    }
    HGrModel model = GrModelCreate(count, (const void* const*)geosets, materials, nullptr, nullptr);
    for (u32 i = 0; i < count; ++i) {
        HandleClose(geosets[i]);
        HandleClose(materials[i]);
    }
    return model;
}

}  // namespace

// Turns the drawn triangulation into an index list that TrnChunkInstall consumes. The chunk must
// be awaiting modeling and hold no earlier list. For a per-cell mesh the list stays null, so the
// install skips its index step.
void ITerrain::TrnChunkBuildIndices(Chunk* chunk) {
    ASSERTMSG(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING), "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
    ASSERTMSG(!chunk->m_indexBuffer.indices, "!m_indexBuffer.indices");
    chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
    if (chunk->FlagTest(CHUNK_FLAG_CELL_MESH)) {
        // The per-cell mesh brings its own indices.
        chunk->m_indexBuffer.count = CELL_VERTICES;
        return;
    }
    CChunkBox* map = chunk->drawn;
    u32 count = 0, highest = 0;
    CChain* chain = &map->chain;
    TrnChainRewind(chain);
    u16 box;
    while (TrnChainNext(chain, &box)) {
        const u32 size = TrnLodTables().boxSize[box];
        // A box of size n has at most 2 n n triangles, so 6 n n indices: 96 for size 4. The check
        // comes before the write because EmitBoxTriangles has no bound of its own.
        ASSERT(count + 6 * size * size <= CELL_INDICES);
        count += EmitBoxTriangles(*map, box, s_indexScratch + count, &highest);
    }
    u16* indices = (u16*)MEMALLOC(count * sizeof(u16), 0);
    MemCopy(indices, s_indexScratch, count * sizeof(u16));
    // Vertex numbers start at 0, so a highest of 40 means that the list reaches 41 vertices.
    chunk->m_indexBuffer = {count, highest + 1, indices};
}

// Swaps a pending part into the model in place when both are of the same kind, per-cell or not. A
// missing model or a change of kind needs a rebuild, which waits until geoset and material are
// both pending and agree in kind; until then the parts that need it stay in their pending slots.
void ITerrain::TrnChunkInstall(Chunk* chunk, CTerrain* terrain) {
    const bool modelIsCell = chunk->FlagTest(CHUNK_FLAG_CELL_MODEL);
    const bool geosetIsCell = chunk->FlagTest(CHUNK_FLAG_PENDING_CELL_GEOSET);
    const bool materialIsCell = chunk->FlagTest(CHUNK_FLAG_PENDING_CELL_MATERIAL);
    bool newModel = false;
    if (chunk->handles[CHUNK_HANDLE_PENDING_GEOSET]) {
        // The seam ribbons follow the heights, so new geometry makes them stale;
        // TrnChunkDebugSeams builds them again on demand.
        Close(chunk, CHUNK_HANDLE_SEAM_MODEL);
        if (Model(chunk) && geosetIsCell == modelIsCell) {
            Promote(chunk, CHUNK_HANDLE_GEOSET, CHUNK_HANDLE_PENDING_GEOSET);
            GrModelSetGeometry(Model(chunk), 0, chunk->handles[CHUNK_HANDLE_GEOSET]);
        } else {
            newModel = true;
        }
    }
    if (chunk->handles[CHUNK_HANDLE_PENDING_MATERIAL]) {
        if (Model(chunk) && materialIsCell == modelIsCell) {
            Promote(chunk, CHUNK_HANDLE_MATERIAL, CHUNK_HANDLE_PENDING_MATERIAL);
            GrModelSetMaterial(Model(chunk), 0, (HGrMaterial)chunk->handles[CHUNK_HANDLE_MATERIAL]);
        } else {
            newModel = true;
        }
    }
    if (newModel && chunk->handles[CHUNK_HANDLE_PENDING_GEOSET] && chunk->handles[CHUNK_HANDLE_PENDING_MATERIAL] &&
        geosetIsCell == materialIsCell) {
        Close(chunk, CHUNK_HANDLE_MODEL);
        Promote(chunk, CHUNK_HANDLE_GEOSET, CHUNK_HANDLE_PENDING_GEOSET);
        Promote(chunk, CHUNK_HANDLE_MATERIAL, CHUNK_HANDLE_PENDING_MATERIAL);
        const HGrMaterial material = (HGrMaterial)chunk->handles[CHUNK_HANDLE_MATERIAL];
        HGrModel model = GrModelCreate(1, &chunk->handles[CHUNK_HANDLE_GEOSET], &material, nullptr, nullptr);
        CGrMatrix identity;
        identity.SetIdentity();
        GrModelSetTransforms(model, 0, 1, &identity);
        GrModelSetSortGroup(model, SORT_GROUP_TERRAIN);
        chunk->handles[CHUNK_HANDLE_MODEL] = model;
        chunk->flags = geosetIsCell ? chunk->flags | CHUNK_FLAG_CELL_MODEL : chunk->flags & ~CHUNK_FLAG_CELL_MODEL;
    }
    // Done after the promotions above, so that the indices go to the geoset now in use and not to
    // the one just closed.
    if (u16* indices = chunk->m_indexBuffer.indices) {
        const HGrGeoset geoset = (HGrGeoset)chunk->handles[CHUNK_HANDLE_GEOSET];
        if (geoset && !chunk->FlagTest(CHUNK_FLAG_CELL_MESH | CHUNK_FLAG_CELL_MODEL)) {
            // The graphics core keeps a copy.
            GrGeosetSetIndices(geoset, chunk->m_indexBuffer.count, indices, chunk->m_indexBuffer.used,
                               GR_GEOSET_TAKE_INDICES);
            chunk->triangles = chunk->m_indexBuffer.count / 3;
        }
        MemFree(indices);
        chunk->m_indexBuffer.indices = nullptr;
    }
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_CELL_MESH_NEW);
    if (Model(chunk) && terrain->texMgr.m_displayMode == DISPLAY_MODE_ONE_TEXTURE) {
        // One texture over the whole map: the chunk's texture coordinates map to its part.
        const float w = (float)terrain->chunkDims.x, h = (float)terrain->chunkDims.y;
        // Shrinks the coordinates to one chunk's share and moves them to the chunk's place, less
        // 1/64 of a chunk. With w = 4 and coord.x = 1 the scale is 0.25 and the offset 0.25 -
        // 1/256 = 0.24609375. The model has to take the transform before the pop removes it.
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {(float)chunk->coord.x / w - 1 / (64 * w),
                                                     (float)chunk->coord.y / h - 1 / (64 * h), 0});
        GrTransformScale(GR_TRANSFORM_TEXTURE0, {1 / w, 1 / h, 0});
        GrModelSetTextureTransform(Model(chunk), 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE0);
    }
}

// Builds the seam model on first use and caches it in its slot. The chunk keeps ownership of the
// returned handle, which is closed when debug is off at a later call or when new geometry is
// installed.
const void* ITerrain::TrnChunkDebugSeams(Chunk* chunk, CTerrain* terrain) {
    if (!terrain->debug) {
        Close(chunk, CHUNK_HANDLE_SEAM_MODEL);
        return nullptr;
    }
    if (!chunk->handles[CHUNK_HANDLE_SEAM_MODEL])
        chunk->handles[CHUNK_HANDLE_SEAM_MODEL] = SeamModel(chunk, terrain);
    return chunk->handles[CHUNK_HANDLE_SEAM_MODEL];
}

void TrnToggleSeamView(CTerrain* terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    // Flips bit 0 alone. The seam models are made or closed chunk by chunk, at the next
    // TrnChunkDebugSeams call.
    terrain->debug ^= 1;
}
