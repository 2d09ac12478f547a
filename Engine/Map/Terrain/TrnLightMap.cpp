// A chunk's light map (texture task phases 1 and 2): its cast shadows decoded into the shadow
// mask, the light of each texel interpolated from the corner intensities of its cell and
// darkened by the mask bits around it, then packed as DXT5 whose alpha is 255 minus the light.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/TrnDxt.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

constexpr u32 SHADOW_COST = 300;
constexpr u32 STEP_PACK = 0x10000;
constexpr u32 LIGHT_LEVELS = 4;
constexpr u32 LIGHT_ROWS[LIGHT_LEVELS] = {16, 32, 32, 32};
constexpr u32 LIGHT_COST[LIGHT_LEVELS] = {1000, 1000, 210, 125};
constexpr u32 PACK_COST[LIGHT_LEVELS] = {1000, 601, 151, 38};
constexpr u32 MASK_BORDER = 8;  // mask samples of the neighbouring chunks at each side

u32 LightLevel(const Chunk* chunk) {
    return chunk->texLevel < LIGHT_LEVELS - 1 ? chunk->texLevel : LIGHT_LEVELS - 1;
}

// Mask sample (sx, sy) of the chunk's 272 x 272 samples, the chunk's own from (8, 8).
inline u32 MaskBit(const u8* mask, i32 sx, i32 sy) {
    return (mask[sy * SHADOW_ROW_BYTES + sx / 8] >> (7 - sx % 8)) & 1;
}

// The 1-2-1 weighted sum of the 3 x 3 samples or groups around (sx, sy), `step` samples apart,
// each group `step` x `step` samples.
u32 WeighedShadow(const u8* mask, i32 sx, i32 sy, i32 step) {
    static const u32 weight[3] = {1, 2, 1};
    u32 f = 0;
    for (i32 dy = -1; dy <= 1; ++dy)
        for (i32 dx = -1; dx <= 1; ++dx)
            for (i32 y = 0; y < step; ++y)
                for (i32 x = 0; x < step; ++x)
                    f += weight[dx + 1] * weight[dy + 1] * MaskBit(mask, sx + dx * step + x, sy + dy * step + y);
    return f;
}

// The n x n light values of cell (i, j) at level `level` into the byte map (rows `side` apart).
void LightCell(const CTexMgr* tex, const CTerrain* terrain, TrnCoord chunk, u32 i, u32 j, u32 level, u8* out,
               u32 side) {
    const u32 n = 8 >> level;
    const CTiledGrid& g = terrain->mapMgr.intensity;
    const u32 x = chunk.x * TRN_CHUNK_CELLS + i, y = chunk.y * TRN_CHUNK_CELLS + j;
    const u32 tl = *GridByte(g, x, y), tr = *GridByte(g, x + 1, y), bl = *GridByte(g, x, y + 1),
              br = *GridByte(g, x + 1, y + 1);
    const i32 sx = (i32)(MASK_BORDER + 8 * i), sy = (i32)(MASK_BORDER + 8 * j);
    const u8* mask = tex->shadowMask;
    u32 cellShadow = 0;
    if (level == 3)
        for (i32 r = 0; r < 8; ++r)
            for (i32 c = 0; c < 8; ++c)
                cellShadow += MaskBit(mask, sx + c, sy + r);
    for (u32 v = 0; v < n; ++v) {
        for (u32 u = 0; u < n; ++u) {
            // The two triangles either side of the diagonal from the top-right corner to the
            // bottom-left one, in n-ths, rounded half up.
            u32 sum;
            if (u + v < n)
                sum = (n - u - v) * tl + u * tr + v * bl;
            else if (u + v > n)
                sum = (u + v - n) * br + (n - u) * bl + (n - v) * tr;
            else
                sum = u * tr + (n - u) * bl;
            const u32 value = (sum + n / 2) / n;
            u32 f, s;
            switch (level) {
                case 0: f = WeighedShadow(mask, sx + (i32)u, sy + (i32)v, 1), s = 16; break;
                case 1: f = WeighedShadow(mask, sx + 2 * (i32)u, sy + 2 * (i32)v, 2), s = 64; break;
                case 2: {
                    f = 0, s = 16;
                    for (i32 r = 0; r < 4; ++r)
                        for (i32 c = 0; c < 4; ++c)
                            f += MaskBit(mask, sx + 4 * (i32)u + c, sy + 4 * (i32)v + r);
                    break;
                }
                case 3: f = cellShadow, s = 64; break;
                default: ASSERTMSG(level < LIGHT_LEVELS, "context.level < arrsize(s_tileShader)"); return;
            }
            out[(j * n + v) * side + i * n + u] = (u8)(value * (s - f) / s);
        }
    }
}

}  // namespace

bool TrnTexShadowPhase(CTexMgr* tex, CTerrain* terrain, TextureTask* task, i32* budget) {
    ASSERTMSG(task, "task");
    ASSERTMSG(TrnChunkLookup(&terrain->chunkMgr, {task->x, task->y}), "chunk");
    if (!TrnCharge(budget, SHADOW_COST))
        return false;
    if (!TrnDecodeChunkShadow(terrain, {task->x, task->y}, tex->shadowMask)) {
        MemSet(tex->shadowMask, 0, sizeof(tex->shadowMask));
        LogMsg(2, "Shadow decompression failure");
    }
    task->phase = TEXTURE_PHASE_LIGHT;
    task->step = 0;
    return true;
}

bool TrnTexLightPhase(CTexMgr* tex, CTerrain* terrain, TextureTask* task, i32* budget) {
    const Chunk* chunk = TrnChunkLookup(&terrain->chunkMgr, {task->x, task->y});
    ASSERTMSG(chunk, "chunk");
    const u32 level = LightLevel(chunk), side = LIGHT_MAP_SIDE >> level;
    const TrnCoord at{task->x, task->y};
    if (task->step < STEP_PACK) {
        if (!TrnCharge(budget, LIGHT_COST[level]))
            return false;
        const u8* allShadow = TrnGetChunkCellMask(terrain, at);
        const u32 n = 8 >> level, first = task->step * LIGHT_ROWS[level];
        const u32 end = first + LIGHT_ROWS[level] < TRN_CHUNK_CELLS ? first + LIGHT_ROWS[level] : TRN_CHUNK_CELLS;
        for (u32 j = first; j < end; ++j) {
            for (u32 i = 0; i < TRN_CHUNK_CELLS; ++i) {
                const u32 cell = j * TRN_CHUNK_CELLS + i;
                if (allShadow[cell / 8] >> (7 - cell % 8) & 1) {
                    for (u32 v = 0; v < n; ++v)
                        MemSet(tex->lightValues + (j * n + v) * side + i * n, 0, n);
                } else {
                    LightCell(tex, terrain, at, i, j, level, tex->lightValues, side);
                }
            }
        }
        task->step = end < TRN_CHUNK_CELLS ? task->step + 1 : STEP_PACK;
        return true;
    }
    if (!TrnCharge(budget, PACK_COST[level]))
        return false;
    ASSERTMSG(!tex->m_lightMap, "!m_lightMap");
    const u32 levels = GrImageCalcLevelCount({side, side});
    u8** bits = GrImageAlloc(GR_FORMAT_DXT5, {side, side}, levels, nullptr);
    u8* values = tex->lightValues;
    for (u32 k = 0; k < levels; ++k) {
        const u32 s = side >> k;
        if (s >= 4) {
            // Each block's averages go where the next level's values lie: on values its own
            // block and those before it have read.
            for (u32 by = 0; by < s / 4; ++by)
                for (u32 bx = 0; bx < s / 4; ++bx)
                    TrnDxtLightBlock(values + 4 * by * side + 4 * bx, side, tex->shadowColour,
                                     bits[k] + 16 * (by * (s / 4) + bx), values + 2 * by * side + 2 * bx);
            continue;
        }
        // Levels below a block repeat their values over it.
        u8 block[16], next[8];
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 4; ++x)
                block[4 * y + x] = values[(y % s) * side + x % s];
        TrnDxtLightBlock(block, 4, tex->shadowColour, bits[k], next);
        values[0] = next[0];
    }
    tex->m_lightMap = bits;
    task->phase = chunk->FlagTest(CHUNK_FLAG_CELL_MESH) ? TEXTURE_PHASE_FINISH : TEXTURE_PHASE_BLEND;
    task->step = 0;
    return true;
}
