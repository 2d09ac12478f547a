// The shore's window of built cells: cells of 3,072 units within five of the camera's cell,
// built when they enter the window (a strip per chain that overlaps the cell, under one model
// and a duplicate for the second wave layer) and released when they leave it, and drawn where
// the view's visibility mask shows them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/Shore/ShrInt.h"

namespace {

constexpr u32 MATERIAL_FLAGS = 0x40;
constexpr u32 SORT_ORDER = 6;

i32 Wrap(i32 v) {
    return ((v % SHORE_RING) + SHORE_RING) % SHORE_RING;
}

// One pass blended in: the strip texture times the vertex colour, then times the submodel's
// colour, both in colour and alpha; the texture through the submodel's transform slot.
HGrMaterial TwoStageMaterial(HGrTexture texture, u32 slot) {
    const u32 blend = 7, stages = 2;
    const u32 args[2] = {0x33, 0xC}, colorOps[2] = {0xd, 0xd}, alphaOps[2] = {0xd, 0xd};
    const HGrTexture textures[2] = {texture, nullptr};
    const u32 flags[2] = {GR_TEXFLAG_TRANSFORM, 0};
    const i32 slots[2] = {(i32)slot, -1};
    return GrMaterialCreateStages(1, &blend, &stages, 2, args, textures, colorOps, alphaOps, flags, nullptr,
                                  slots, MATERIAL_FLAGS, SORT_ORDER);
}

// The layer every device draws: the texture blended (operation 7) with the diffuse colour.
HGrMaterial OneLayerMaterial(HGrTexture texture, u32 slot) {
    const u32 op = 7, flags = 0x2962;
    const i32 s = (i32)slot;
    return GrMaterialCreate(1, &texture, &op, &flags, nullptr, &s, MATERIAL_FLAGS, SORT_ORDER);
}

// Whether the texture's file has been read, as materials judge it: the device refuses a
// material whose textures are still loading.
bool Loaded(HGrTexture texture) {
    const GrMaterialSlots& slots = GrMaterialGetSlots();
    return !slots.textureIsIdle || slots.textureIsIdle(HandleLookup(texture, GR_TEXTURE_KEY));
}

// The chain's material: the two-stage one while the device has not refused it, else the
// one-layer one. The device judges the two-stage material once, at the first strip whose
// texture is in (a strip before that takes the one-layer material).
HGrMaterial ChainMaterial(CShore* shore, HGrTexture texture, u32 slot) {
    const bool untried = (shore->materialFlags & SHORE_MATERIAL_UNTRIED) != 0;
    if ((untried && Loaded(texture)) || (shore->materialFlags & SHORE_MATERIAL_ACCEPTED)) {
        HGrMaterial material = TwoStageMaterial(texture, slot);
        if (material && untried) {
            if (GrDeviceValidateMaterial(nullptr, material)) {
                shore->materialFlags = SHORE_MATERIAL_ACCEPTED;
            } else {
                shore->materialFlags = 0;
                HandleClose(material);
                material = nullptr;
            }
        }
        if (material)
            return material;
    }
    return OneLayerMaterial(texture, slot);
}

// Whether the chain's box (its points' extremes, edges included) meets the cell [x0, x1) x
// [y0, y1): a strip starts only at points inside the cell, and a straight chain along x or y has
// a box without area that must still meet the cells it runs through.
bool Overlaps(const f32 box[4], const f32 cell[4]) {
    return box[2] >= cell[0] && box[0] < cell[2] && box[3] >= cell[1] && box[1] < cell[3];
}

}  // namespace

ShrCell& ShrCellAt(CShore* shore, i32 x, i32 y) {
    ASSERTMSG(x >= 0 && x < shore->gridDims[0], "offset.x < m_gridDims.x");
    ASSERTMSG(y >= 0 && y < shore->gridDims[1], "offset.y < m_gridDims.y");
    return shore->ring[Wrap(y) * SHORE_RING + Wrap(x)];
}

void ShrCellOf(const CShore* shore, f32 x, f32 y, i32* cx, i32* cy) {
    auto cell = [](f32 offset, i32 dims) {
        const f64 c = std::floor((f64)offset / SHORE_CELL_SIZE);
        return (i32)std::clamp(c, 0.0, (f64)std::max(dims - 1, 0));
    };
    *cx = cell(x - shore->rect.x0, shore->gridDims[0]);
    *cy = cell(y - shore->rect.y0, shore->gridDims[1]);
}

ShrCellRect ShrWindowAround(const CShore* shore, i32 cx, i32 cy) {
    return {std::max(cx - SHORE_WINDOW_BEFORE, 0), std::max(cy - SHORE_WINDOW_BEFORE, 0),
            std::min(cx + SHORE_WINDOW_AFTER + 1, shore->gridDims[0]),
            std::min(cy + SHORE_WINDOW_AFTER + 1, shore->gridDims[1])};
}

void ShrReleaseCell(ShrCell* cell) {
    if (cell->nearModel)
        HandleClose(cell->nearModel);
    if (cell->farModel)
        HandleClose(cell->farModel);
    cell->nearModel = cell->farModel = nullptr;
    cell->periods.clear();
}

void ShrMoveWindow(CShore* shore, i32 cx, i32 cy) {
    const ShrCellRect old = shore->active;
    const ShrCellRect next = ShrWindowAround(shore, cx, cy);
    for (i32 y = old.y0; y < old.y1; ++y)
        for (i32 x = old.x0; x < old.x1; ++x)
            if (!next.Holds(x, y))
                ShrReleaseCell(&ShrCellAt(shore, x, y));
    shore->active = next;
    for (i32 y = next.y0; y < next.y1; ++y)
        for (i32 x = next.x0; x < next.x1; ++x)
            if (!old.Holds(x, y))
                ShrBuildCell(shore, x, y);
}

void ShrMapSetCamera(CShore* shore, const f32 eye[3]) {
    // The eye is the map's (finite).
    const f32 x = std::fmin(std::fmax(eye[0], shore->rect.x0), shore->rect.x1);
    const f32 y = std::fmin(std::fmax(eye[1], shore->rect.y0), shore->rect.y1);
    if (x == shore->camera[0] && y == shore->camera[1])
        return;
    i32 oldX, oldY, newX, newY;
    const bool first = shore->active.Empty();
    ShrCellOf(shore, shore->camera[0], shore->camera[1], &oldX, &oldY);
    ShrCellOf(shore, x, y, &newX, &newY);
    shore->camera[0] = x, shore->camera[1] = y, shore->camera[2] = eye[2];
    if (first || oldX != newX || oldY != newY)
        ShrMoveWindow(shore, newX, newY);
}

void ShrBuildCell(CShore* shore, i32 x, i32 y) {
    ShrCell& cell = ShrCellAt(shore, x, y);
    ASSERTMSG(!cell.nearModel, "!cell.nearModel");
    const f32 x0 = shore->rect.x0 + SHORE_CELL_SIZE * (f32)x, y0 = shore->rect.y0 + SHORE_CELL_SIZE * (f32)y;
    const f32 rect[4] = {x0, y0, x0 + SHORE_CELL_SIZE, y0 + SHORE_CELL_SIZE};
    std::vector<const void*> geosets;
    std::vector<HGrMaterial> materials;
    for (ShrChain& chain : shore->chains) {
        if (!Overlaps(chain.box, rect))
            continue;
        ShrChainTextureSize(shore, &chain);
        const ShrStripInput in{{rect[0], rect[1], rect[2], rect[3]},
                               chain.points.data(),
                               chain.GetPointCount(),
                               chain.height,
                               chain.closed,
                               chain.textureWidth,
                               chain.textureHeight,
                               chain.alpha};
        bool limit = false;
        HGrGeoset geoset = ShrBuild(in, &limit);
        if (limit && !shore->vertexLimitLogged) {
            LogMsg(2, "Shore: a strip of cell (%d, %d) stops at %u vertices", x, y, SHORE_MAX_VERTICES);
            shore->vertexLimitLogged = true;
        }
        if (!geoset)
            continue;
        HGrTexture texture = GrTextureCreateFromFile(chain.texture.c_str(), 0);
        HGrMaterial material = texture ? ChainMaterial(shore, texture, (u32)geosets.size()) : nullptr;
        if (texture)
            HandleClose(texture);
        if (!material) {
            HandleClose(geoset);
            continue;
        }
        geosets.push_back(geoset);
        materials.push_back(material);
        cell.periods.push_back(chain.waveRate != 0 ? 1 / chain.waveRate : 0);
    }
    if (!geosets.empty()) {
        cell.nearModel =
            GrModelCreate((u32)geosets.size(), geosets.data(), materials.data(), nullptr, nullptr);
        cell.farModel = cell.nearModel ? GrModelDuplicate(cell.nearModel) : nullptr;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        for (HGrModel model : {cell.nearModel, cell.farModel})
            if (model)
                GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
        if (!cell.nearModel || !cell.farModel)
            ShrReleaseCell(&cell);
    }
    for (const void* g : geosets)
        HandleClose((HGrGeoset)g);
    for (HGrMaterial m : materials)
        HandleClose(m);
}

void ShrVisRows(const CShore* shore, i32 y, i64* first, i64* last) {
    // Grid row y spans [y0 + 3072 y, y0 + 3072 (y + 1)); the chunk rows of the mask count down
    // from y1, row k spanning (y1 - 3072 (k + 1), y1 - 3072 k].
    const f64 h = (f64)shore->rect.y1 - shore->rect.y0;
    *first = (i64)std::floor((h - SHORE_CELL_SIZE * ((f64)y + 1)) / SHORE_CELL_SIZE);
    *last = (i64)std::ceil((h - SHORE_CELL_SIZE * (f64)y) / SHORE_CELL_SIZE) - 1;
}

void ShrDraw(CShore* shore, const ShrVisWindow& vis, TArray<HGrModel>* models) {
    ASSERTMSG(shore, "shore");
    ASSERTMSG(models, "models");
    const ShrCellRect& a = shore->active;
    for (i32 y = a.y0; y < a.y1; ++y) {
        i64 first, last;
        ShrVisRows(shore, y, &first, &last);
        for (i32 x = a.x0; x < a.x1; ++x) {
            const ShrCell& cell = ShrCellAt(shore, x, y);
            if (!cell.nearModel)
                continue;
            // Shown when any chunk of the mask that the cell overlaps is; a cell outside the
            // mask's window is not.
            const i64 col = x - vis.col0;
            bool shown = false;
            for (i64 k = first; k <= last && !shown && col >= 0 && col < (i64)vis.cells; ++k) {
                const i64 row = k - vis.row0;
                if (row >= 0 && row < (i64)vis.cells)
                    shown = (vis.mask[row * vis.rowWords + col / 32] >> (col % 32) & 1) != 0;
            }
            if (shown) {
                models->Add(cell.nearModel);
                models->Add(cell.farModel);
            }
        }
    }
}
