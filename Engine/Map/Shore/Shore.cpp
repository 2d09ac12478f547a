// The shore object: its chains read from the element data, the wave animation and the colour
// the sun and the ambient light give the strips. The window of built cells is ShrMap.cpp's.
#include <cmath>
#include <cstring>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Shore/ShrInt.h"

namespace {

constexpr u32 TAG_END = 255;
constexpr f32 PI = 3.14159265358979f;

f32 LoadF32(const u8* p) {
    const u32 bits = LoadLe32(p);
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// One chain record. Outside data: every value the strip and the animation compute with must be
// finite, the alpha within 0..1 (a NaN compares false both ways, so it is tested as inside).
bool ReadChain(const u8** cursor, const u8* end, const std::vector<const char16_t*>& names, ShrChain* chain) {
    const u8* head = CursorTake(cursor, end, 20);
    if (!head)
        return false;
    const u32 flags = LoadLe32(head);
    chain->height = LoadF32(head + 4);
    chain->alpha = LoadF32(head + 8);
    chain->waveRate = LoadF32(head + 12);
    const u32 count = LoadLe32(head + 16);
    chain->closed = (flags & SHORE_CHAIN_CLOSED) != 0;
    if (!(chain->alpha >= 0 && chain->alpha <= 1) || !std::isfinite(chain->height) ||
        !std::isfinite(chain->waveRate) || count < 2)
        return false;
    // n x 8 in 64 bits against the bytes left, before anything is reserved.
    if ((u64)count * 8 > (u64)(end - *cursor))
        return false;
    const u8* points = CursorTake(cursor, end, (size_t)count * 8);
    const u8* texture = points ? CursorTakeU32(cursor, end) : nullptr;
    if (!texture)
        return false;
    chain->points.resize(count);
    chain->box[0] = chain->box[1] = std::numeric_limits<f32>::infinity();
    chain->box[2] = chain->box[3] = -std::numeric_limits<f32>::infinity();
    for (u32 i = 0; i < count; ++i) {
        ShrPoint& p = chain->points[i];
        p.x = LoadF32(points + 8 * i);
        p.y = LoadF32(points + 8 * i + 4);
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        chain->box[0] = std::fmin(chain->box[0], p.x);
        chain->box[1] = std::fmin(chain->box[1], p.y);
        chain->box[2] = std::fmax(chain->box[2], p.x);
        chain->box[3] = std::fmax(chain->box[3], p.y);
    }
    const u32 index = LoadLe32(texture);
    if (index >= names.size())
        return false;
    chain->texture = names[index];
    return true;
}

void SetGrid(CShore* shore, const MapRect& rect) {
    shore->rect = rect;
    // A part cell at the top or right counts whole, so that every point of the map lies in a
    // cell; a rect that is not finite or not ordered has no cells.
    const f64 w = (f64)rect.x1 - rect.x0, h = (f64)rect.y1 - rect.y0;
    const f64 limit = 1 << 24;
    if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) {
        shore->gridDims[0] = (i32)std::fmin(std::ceil(w / SHORE_CELL_SIZE), limit);
        shore->gridDims[1] = (i32)std::fmin(std::ceil(h / SHORE_CELL_SIZE), limit);
    }
    // Outside the map, so that the first update builds the window.
    shore->camera[0] = 2 * rect.x0 - rect.x1;
    shore->camera[1] = 2 * rect.y1 - rect.y0;
    shore->camera[2] = 0;
}

}  // namespace

CShore* ShrCreate(const MapRect& rect) {
    CShore* shore = new CShore;
    SetGrid(shore, rect);
    return shore;
}

CShore* ShrImport(const MapRect& rect, u32 bytes, const void* data, const char16_t* names) {
    ASSERTMSG(!bytes || data, "!bloatDataLength || bloatData");
    const std::vector<const char16_t*> list = MapPathIndex(names);
    CShore* shore = ShrCreate(rect);
    const u8* cursor = (const u8*)data;
    const u8* end = cursor + bytes;
    const u8* header = CursorTake(&cursor, end, 8);
    bool ok = header && LoadLe32(header) == SHORE_DATA_MAGIC && LoadLe32(header + 4) == SHORE_DATA_VERSION;
    const u8* countBytes = ok ? CursorTakeU32(&cursor, end) : nullptr;
    ok = countBytes != nullptr;
    const u32 count = ok ? LoadLe32(countBytes) : 0;
    for (u32 i = 0; ok && i < count; ++i) {
        ShrChain chain;
        ok = ReadChain(&cursor, end, list, &chain);
        if (!ok)
            break;
        ASSERTMSG(chain.GetPointCount(), "chain->GetPointCount()");
        shore->chains.push_back(std::move(chain));
    }
    ok = ok && MsChunkRead(MAP_STAGE_BLOAT, &cursor, end, TAG_END, nullptr);
    if (!ok) {
        LogMsg(2, "Shore: the element data was refused");
        ShrDestroy(shore);
        return nullptr;
    }
    return shore;
}

void ShrDestroy(CShore* shore) {
    ASSERTMSG(shore, "shore");
    for (ShrCell& cell : shore->ring)
        ShrReleaseCell(&cell);
    delete shore;
}

void ShrChainTextureSize(CShore* shore, ShrChain* chain) {
    if (chain->textureWidth)
        return;
    Coord2u dims{0, 0};
    if (!GrImageReadFile(chain->texture.c_str(), nullptr, nullptr, nullptr, &dims, nullptr) || !dims.x) {
        if (!shore->textureSizeLogged)
            LogMsg(2, "Could not get texture dimensions for shore texture.\n");
        shore->textureSizeLogged = true;
        dims = {SHORE_DEFAULT_TEXTURE, SHORE_DEFAULT_TEXTURE};
    }
    chain->textureWidth = dims.x;
    chain->textureHeight = dims.y;
}

void ShrWaveAt(f32 phase, f32* a, f32* v) {
    if (phase < 0.5f) {
        const f32 t = 2 * phase, t2 = t * t, t4 = t2 * t2;
        *a = 0.5f + 0.4f * t4 * t4;
        *v = std::sin(PI * phase);
    } else {
        *a = 0.9f * std::cos(PI * (phase - 0.5f));
        *v = std::cos(PI * (phase - 0.5f) / 2);
    }
}

namespace {

// The fraction of the wave's cycle at the time; a chain held still, or one whose period gives
// no number, sits at mid-phase.
f32 PhaseAt(f64 time, f32 period) {
    if (period == 0)
        return 0.5f;
    const f64 cycles = time / period;
    const f64 phase = cycles - std::floor(cycles);
    return std::isfinite(phase) ? (f32)phase : 0.5f;
}

u32 AlphaByte(f32 a) {
    const f32 f = std::floor(255 * a);
    return f > 0 ? (f < 255 ? (u32)f : 255u) : 0u;
}

void Animate(const CShore* shore, HGrModel model, u32 submodel, f32 phase, f32 u0) {
    f32 a, v;
    ShrWaveAt(phase, &a, &v);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {u0, 1.0625f * v - 1, 0});
    GrModelSetTextureTransform(model, submodel);
    const u8* c = shore->color;
    GrModelSetSubmodelColor(model, submodel, AlphaByte(a) << 24 | (u32)c[2] << 16 | (u32)c[1] << 8 | c[0]);
}

}  // namespace

void ShrUpdate(CShore* shore, f32 elapsed, f32 waterHeight, const f32 eye[3]) {
    ASSERTMSG(shore, "shore");
    ShrMapSetCamera(shore, eye);
    if (std::isfinite(elapsed))
        shore->time += elapsed;

    // The water's height lifts the strips only when negative.
    const f32 lift = std::isfinite(waterHeight) && waterHeight < 0 ? waterHeight : 0;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, lift});
    for (const ShrCell& cell : shore->ring) {
        if (!cell.nearModel)
            continue;
        GrModelSetTransform(cell.nearModel, 0);
        GrModelSetTransform(cell.farModel, 0);
        for (u32 k = 0; k < cell.periods.size(); ++k) {
            const f32 p = cell.periods[k];
            Animate(shore, cell.nearModel, k, PhaseAt(shore->time, p), 0);
            Animate(shore, cell.farModel, k, PhaseAt(shore->time + p / 2, p), -0.65f);
        }
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

void ShrSetLighting(CShore* shore, const f32 direction[3], const u8 color[3], f32 intensity,
                    const u8 ambient[3], f32 ambientIntensity) {
    ASSERTMSG(shore, "shore");
    std::memcpy(shore->lightDirection, direction, sizeof shore->lightDirection);
    const f32 dz = direction[2];
    for (u32 c = 0; c < 3; ++c) {
        const f32 light = color[c] * intensity / 255, amb = ambient[c] * ambientIntensity / 255;
        // The sun below the horizon (map data) lights nothing: the channel stops at 0.
        const f32 v = std::floor(255 * (light * dz + amb));
        shore->color[c] = v > 0 ? (v < 255 ? (u8)v : 255) : 0;
    }
}
