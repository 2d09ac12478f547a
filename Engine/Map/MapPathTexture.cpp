// The pathing debug texture: the tiles the ground's pathing leaves uncovered, in red over the
// terrain (MapTogglePathTexture).
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/Terrain/Terrain.h"

namespace {

constexpr u16 RED = 0x7800;  // 15 of 31 red
constexpr u32 RED_SHIFT = 11;
constexpr u32 TEXTURE_MIN = 4;  // the graphics core's least texture side

u32 Pow2At(u32 v) {
    u32 p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

bool IsPow2(u32 v) {
    return v && !(v & (v - 1));
}

}  // namespace

void MapPathTextureImage(u32 w, u32 h, const u8* mask, u32* textureW, u32* textureH, TArray<u16>* texels) {
    // Sides of at least 4 (a map of under 4 tiles a side has the mask in the corner).
    const u32 H = Pow2At(h > TEXTURE_MIN ? h : TEXTURE_MIN), W = Pow2At(w) > H ? Pow2At(w) : H;
    ASSERTMSG(W >= w && H >= h, "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    ASSERTMSG(IsPow2(W) && IsPow2(H), "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    *textureW = W, *textureH = H;
    texels->SetCount(W * H);
    if (W == w && H == h) {
        for (u32 i = 0; i < w * h; ++i)
            (*texels)[i] = mask[i] ? RED : 0;
        return;
    }
    // Texel (j, i) covers the mask from (j w / W, i h / H) to ((j + 1) w / W, (i + 1) h / H), at
    // most 2 x 2 mask tiles; overlaps count in 1 / (W H) of a tile, w h in all.
    const u64 area = (u64)w * h;
    for (u32 i = 0; i < H; ++i)
        for (u32 j = 0; j < W; ++j) {
            const u64 x0 = (u64)j * w, x1 = x0 + w, y0 = (u64)i * h, y1 = y0 + h;
            u64 covered = 0;
            for (u64 my = y0 / H; my < h && my * H < y1; ++my)
                for (u64 mx = x0 / W; mx < w && mx * W < x1; ++mx) {
                    if (!mask[my * w + mx])
                        continue;
                    const u64 ox = (x1 < (mx + 1) * W ? x1 : (mx + 1) * W) - (x0 > mx * W ? x0 : mx * W);
                    const u64 oy = (y1 < (my + 1) * H ? y1 : (my + 1) * H) - (y0 > my * H ? y0 : my * H);
                    covered += ox * oy;
                }
            const u64 red = ((area / 2 + 256 * covered) / area * 15 + 128) >> 8;
            (*texels)[i * W + j] = (u16)(red << RED_SHIFT);
        }
}

void MapTogglePathTexture() {
    CMap* map = MapGetCurrent();
    ASSERTMSG(map, "map");
    const MapModuleProcs& m = MapProcs();
    if (map->pathTexture) {
        map->pathTexture = 0;
    } else {
        u32 dims[2] = {0, 0};
        TArray<u8> tiles;
        m.pathBuildTileMap(map->path, dims, &tiles);
        // No pathing: nothing to show.
        if (!dims[0] || !dims[1] || tiles.Count() < dims[0] * dims[1])
            return;
        u32 W, H;
        TArray<u16> texels;
        MapPathTextureImage(dims[0], dims[1], tiles.Ptr(), &W, &H, &texels);
        const u8* levels[1] = {(const u8*)texels.Ptr()};
        HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_RGB565, Coord2u{W, H}, 1, 0);
        if (!texture)
            return;
        TrnSetOverlayTexture(map->terrain, texture);
        HandleClose(texture);
        map->pathTexture = 1;
    }
    TrnSetDisplayMode(map->terrain, map->pathTexture);
}
