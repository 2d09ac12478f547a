// The terrain's baked light: one intensity byte per vertex from the slope of the ground around
// it and the sun's direction.
#include "Base/Rtl/Math.h"
#include "Engine/Map/Terrain/TrnInt.h"

namespace {

// The unit normal of the triangle (0, 0, 0), a, b turned toward +z (down), added to sum.
inline void AddNormal(const MathVec3& a, const MathVec3& b, MathVec3* sum) {
    MathVec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    if (n.z < 0)
        n = {-n.x, -n.y, -n.z};
    const float s = MathFastRsqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    sum->x += n.x * s;
    sum->y += n.y * s;
    sum->z += n.z * s;
}

}  // namespace

u8 TrnVertexIntensity(float h, float up, float left, float right, float down, const float lightDir[3]) {
    // Light travels along lightDir with z growing downward: the way to the sun is -lightDir and
    // the ground's up normal is -z, so their cosine is the +z normal's dot product with lightDir.
    const float d = (float)TRN_XY_DIST;
    const MathVec3 u{0, -d, up - h}, l{-d, 0, left - h}, r{d, 0, right - h}, dn{0, d, down - h};
    MathVec3 sum{0, 0, 0};
    AddNormal(u, l, &sum);
    AddNormal(l, dn, &sum);
    AddNormal(dn, r, &sum);
    AddNormal(r, u, &sum);
    const float s = MathFastRsqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    float dot = sum.x * s * lightDir[0] + sum.z * s * lightDir[2];
    dot = dot < 0 ? 0 : dot > 1 ? 1 : dot;
    const float dark = 1.0f - dot;
    return (u8)MathRoundU(255.0f * (1.0f - dark * dark * dark * dark));
}

void TrnTexComputeIntensity(TrnCoord dims, const float lightDir[3], const void* heightValues, TArray<u8>* out) {
    ASSERTMSG(lightDir[1] == 0, "lightDir.y == 0");
    ASSERT(dims.x % TRN_CHUNK_CELLS == 0 && dims.y % TRN_CHUNK_CELLS == 0);
    const u32 tilesX = dims.x / TRN_CHUNK_CELLS, tile = TRN_CHUNK_CELLS * TRN_CHUNK_CELLS;
    // Heights are chunk-major: vertex (x, y) is element (y mod 32) 32 + x mod 32 of chunk
    // (x / 32, y / 32).
    const u8* heights = static_cast<const u8*>(heightValues);  // any alignment
    auto at = [&](u32 x, u32 y) {
        float v;
        __builtin_memcpy(&v,
                         heights + (((size_t)(y / TRN_CHUNK_CELLS) * tilesX + x / TRN_CHUNK_CELLS) * tile +
                                    (y % TRN_CHUNK_CELLS) * TRN_CHUNK_CELLS + x % TRN_CHUNK_CELLS) *
                                       sizeof(float),
                         sizeof(float));
        return v;
    };
    u8* o = ByteArrayAppend(out, dims.x * dims.y);
    for (u32 ty = 0; ty < dims.y / TRN_CHUNK_CELLS; ++ty) {
        for (u32 tx = 0; tx < tilesX; ++tx) {
            for (u32 j = 0; j < TRN_CHUNK_CELLS; ++j) {
                const u32 y = TRN_CHUNK_CELLS * ty + j;
                for (u32 i = 0; i < TRN_CHUNK_CELLS; ++i) {
                    const u32 x = TRN_CHUNK_CELLS * tx + i;
                    const float h = at(x, y);
                    *o++ = TrnVertexIntensity(h, y ? at(x, y - 1) : h, x ? at(x - 1, y) : h,
                                              x + 1 < dims.x ? at(x + 1, y) : h, y + 1 < dims.y ? at(x, y + 1) : h,
                                              lightDir);
                }
            }
        }
    }
}

void TrnTexLightRect(ITerrain::CTexMgr*, CTerrain* terrain, const TrnVertexRect& rect) {
    // Neighbours past the map's edge take the vertex's own height.
    const ITerrain::CMapMgr& m = terrain->mapMgr;
    const u32 w = terrain->dims.x, h = terrain->dims.y;
    const float* dir = terrain->texMgr.lightDir;
    const u32 x1 = rect.x1 < w + 1 ? rect.x1 : w + 1, y1 = rect.y1 < h + 1 ? rect.y1 : h + 1;
    auto at = [&](u32 x, u32 y) { return *ITerrain::GridFloat(m.heights, x, y); };
    for (u32 y = rect.y0; y < y1; ++y) {
        for (u32 x = rect.x0; x < x1; ++x) {
            const float c = at(x, y);
            *ITerrain::GridByte(m.intensity, x, y) =
                TrnVertexIntensity(c, y ? at(x, y - 1) : c, x ? at(x - 1, y) : c, x < w ? at(x + 1, y) : c,
                                   y < h ? at(x, y + 1) : c, dir);
        }
    }
}
