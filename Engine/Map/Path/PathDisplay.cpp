// What the path element shows: the ground's walls as a debug model of vertical quads, and the
// byte map of 96-unit tiles that the ground's trapezoids cover.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Path/PathInt.h"

namespace IPath {

namespace {

// Turns the trapezoids of the first map entry into two results that share no data. For drawing,
// each trapezoid yields point pairs for its closed sides, the pairs become quads, and the model
// built from them stays in path->wallModel, null while nothing is shown. Later calls recolour that
// model, close it or hand it to the draw list. For the tile map, the caller's array is sized and
// filled with 1, then covered tiles are cleared to 0, and the path keeps nothing of it.
constexpr f32 WALL_HALF_HEIGHT = 100.0f;
constexpr u32 WALL_TEXTURE_OP = 7;
constexpr i32 WALL_TEXTURE_SLOT = -1;
constexpr u32 WALL_MATERIAL_FLAGS = 128;
constexpr f32 TILE = 96.0f;
// A geoset's indices are 16-bit: the walls go into models of at most this many quads.
constexpr u32 WALL_QUADS_PER_GEOSET = 16384;

// Points go in as pairs, one pair per wall, and PathSetWallDisplay reads them back by that
// position. Equal ends add nothing, which is how HorizontalWalls passes a gap that isn't there.
void AddStretch(TArray<MathVec2>* walls, f32 y, f32 a, f32 b) {
    if (a != b) {
        walls->Add({a, y});
        walls->Add({b, y});
    }
}

// The stretches of a horizontal edge [left, right] at y not covered by the neighbours' edges.
void HorizontalWalls(TArray<MathVec2>* walls, f32 y, f32 left, f32 right, const Trapezoid* const* n, bool topEdge) {
    if (!n[0] && !n[1]) {
        AddStretch(walls, y, left, right);
        return;
    }
    // Sweeps from left to right, so n[0] must lie left of n[1]. For an edge from 0 to 100 with
    // neighbours 10 to 40 and 60 to 120, the walls are 0 to 10 and 40 to 60; the sweep then stands
    // at 120, past the right end, and adds no more.
    f32 at = left;
    for (u32 i = 0; i < 2; ++i) {
        if (!n[i])
            continue;
        const f32 nl = topEdge ? n[i]->bottomLeftX : n[i]->topLeftX;
        const f32 nr = topEdge ? n[i]->bottomRightX : n[i]->topRightX;
        AddStretch(walls, y, at, nl > at ? nl : at);
        at = nr > at ? nr : at;
    }
    AddStretch(walls, y, at, right > at ? right : at);
}

HGrMaterial WallMaterial(u32 color) {
    HGrTexture texture = GrTextureCreateSolidColor(color);
    const u32 op = WALL_TEXTURE_OP;
    const i32 slot = WALL_TEXTURE_SLOT;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, &slot, WALL_MATERIAL_FLAGS, 0);
    HandleCloseSafe(texture);
    return material;
}

}  // namespace

void PathWallSegments(const Trapezoid& t, TArray<MathVec2>* walls) {
    // A side with a portal is open and gets no wall. The second test drops a side whose two ends
    // coincide.
    if (t.portalLeft == PORTAL_NONE && (t.topLeftX != t.bottomLeftX || t.topY != t.bottomY)) {
        walls->Add({t.bottomLeftX, t.bottomY});
        walls->Add({t.topLeftX, t.topY});
    }
    if (t.portalRight == PORTAL_NONE && (t.topRightX != t.bottomRightX || t.topY != t.bottomY)) {
        walls->Add({t.topRightX, t.topY});
        walls->Add({t.bottomRightX, t.bottomY});
    }
    HorizontalWalls(walls, t.topY, t.topLeftX, t.topRightX, t.above, true);
    HorizontalWalls(walls, t.bottomY, t.bottomLeftX, t.bottomRightX, t.below, false);
}

void PathRasterizeGround(const PathState& path, f32 x0, f32 y1, const u32 tileDims[2], u8* tileMap) {
    const StaticData& data = *path.staticData;
    ASSERTMSG(!data.map.empty(), "path.staticData->map.Count()");
    const u32 w = tileDims[0], h = tileDims[1];
    for (const Trapezoid& t : data.map[0].trapezoids) {
        // The slopes below divide by the height.
        if (t.topY == t.bottomY)
            continue;
        // Rows of 96 units from the trapezoid's top down to its bottom, each cleared from the
        // column of its left edge across its width; both edges move by their slope each row.
        // The rows and columns are counted, so a trapezoid far outside the map costs nothing.
        const f64 top = t.topY, height = (f64)t.topY - t.bottomY;
        const f64 leftSlope = ((f64)t.bottomLeftX - t.topLeftX) / height;
        const f64 rightSlope = ((f64)t.bottomRightX - t.topRightX) / height;
        const f64 rows = std::ceil(height / TILE);
        // Starts at the last step not below the map's top edge: with top 100 above y1 this is 1,
        // which gives row -1, and the next step gives row 0. That possible extra step is why the
        // loop allows more than h steps.
        const f64 skipped = std::max(0.0, std::floor((top - y1) / TILE));
        for (u32 n = 0; n <= h + 1 && skipped + n < rows; ++n) {
            const f64 k = skipped + n;
            const f64 row = std::floor((y1 - (top - TILE * k)) / TILE);
            if (row >= h)
                break;
            if (row < 0)
                continue;
            const f64 left = t.topLeftX + leftSlope * TILE * k, right = t.topRightX + rightSlope * TILE * k;
            if (right < left)
                continue;
            const f64 first = std::floor((left - x0) / TILE);
            const f64 last = first + std::floor((right - left) / TILE);
            if (last < 0 || first >= w)
                continue;
            // Clamped while still f64, because a negative value has no u32 conversion. In a map 4
            // wide, columns -3 to 5 become 0 to 3.
            const u32 from = (u32)std::max(first, 0.0), to = (u32)std::min(last, (f64)w - 1);
            for (u32 c = from; c <= to; ++c)
                tileMap[(u32)row * w + c] = 0;
        }
    }
}

}  // namespace IPath

using namespace IPath;

void PathSetWallDisplay(IPath::PathState* path, bool show, u32 color) {
    if (!show) {
        HandleCloseSafe(path->wallModel);
        path->wallModel = nullptr;
        return;
    }
    const StaticData& data = *path->staticData;
    if (data.map.empty())
        return;
    HGrMaterial material = WallMaterial(color);
    // Only the material changes here; the geometry stays as first built, so changed ground shows
    // only after hiding and showing again.
    if (path->wallModel) {
        GrModelSetMaterialAll(path->wallModel, material);
        HandleCloseSafe(material);
        return;
    }
    TArray<MathVec2> walls;
    for (const Trapezoid& t : data.map[0].trapezoids)
        PathWallSegments(t, &walls);
    const u32 quads = walls.Count() / 2;
    if (!quads) {
        HandleCloseSafe(material);
        return;
    }
    // Each wall a quad from 100 below to 100 above the ground at its ends.
    TArray<MathVec3> vertices;
    TArray<u16> indices;
    TArray<HGrGeoset> geosets;
    for (u32 q = 0; q < quads; ++q) {
        const MathVec2 a = walls[2 * q], b = walls[2 * q + 1];
        // Altitude is sampled at the two ends only, so a long wall runs straight between them
        // whatever the terrain does. Without a map the walls stand around height 0.
        const f32 za = MapIsCreated() ? MapGetAltitude({a.x, a.y, 0, nullptr}, 0) : 0;
        const f32 zb = MapIsCreated() ? MapGetAltitude({b.x, b.y, 0, nullptr}, 0) : 0;
        // At most 65532, since a full geoset holds 4 * 16384 = 65536 vertices, and it restarts at
        // 0 once the arrays are emptied.
        const u16 base = (u16)vertices.Count();
        vertices.Add({a.x, a.y, za - WALL_HALF_HEIGHT});
        vertices.Add({a.x, a.y, za + WALL_HALF_HEIGHT});
        vertices.Add({b.x, b.y, zb + WALL_HALF_HEIGHT});
        vertices.Add({b.x, b.y, zb - WALL_HALF_HEIGHT});
        const u16 quad[6] = {base, (u16)(base + 1), (u16)(base + 2), base, (u16)(base + 2), (u16)(base + 3)};
        indices.Add(quad, 6);
        // The second condition flushes the remainder: 20000 quads give geosets of 16384 and 3616.
        if (vertices.Count() == 4 * WALL_QUADS_PER_GEOSET || q + 1 == quads) {
            geosets.Add(GrGeosetCreate(vertices.Count(), GR_FVF_POSITION, vertices.Ptr(), indices.Count(),
                                       indices.Ptr(), 0));
            vertices.Truncate(0);
            indices.Truncate(0);
        }
    }
    TArray<HGrMaterial> materials;
    for (u32 i = 0; i < geosets.Count(); ++i)
        materials.Add(material);
    path->wallModel = GrModelCreate(geosets.Count(), (const void* const*)geosets.Ptr(), materials.Ptr(), nullptr,
                                    nullptr);
    // These handles are closed only after GrModelCreate has used them; from here on the path holds
    // just the model.
    for (HGrGeoset geoset : geosets)
        HandleCloseSafe(geoset);
    HandleCloseSafe(material);
}

// The model itself serves as the on/off state, so ground without walls leaves it null and the next
// toggle tries to show again. The colour matters only when showing.
void PathToggleWallDisplay(IPath::PathState* path, u32 color) {
    PathSetWallDisplay(path, !path->wallModel, color);
}

void PathGetDrawModels(const IPath::PathState* path, TArray<HGrModel>* models) {
    if (path->wallModel)
        models->Add(path->wallModel);
}

// Row 0 lies at y1 and rows run towards y0. A rect of 960 by 480 gives 10 by 5 tiles, 50 bytes.
// The fill with 1 must come first, as PathRasterizeGround only clears; with an empty map every
// tile stays 1.
void PathBuildTileMap(const IPath::PathState* path, u32 tileDims[2], TArray<u8>* tileMap) {
    ASSERTMSG(tileDims, "tileDims");
    ASSERTMSG(tileMap, "tileMap");
    const MapRect& r = path->rect;
    tileDims[0] = MathRoundU((r.x1 - r.x0) / TILE);
    tileDims[1] = MathRoundU((r.y1 - r.y0) / TILE);
    tileMap->SetCount(tileDims[0] * tileDims[1]);
    for (u8& tile : *tileMap)
        tile = 1;
    if (!path->staticData->map.empty())
        PathRasterizeGround(*path, r.x0, r.y1, tileDims, tileMap->Ptr());
}
