// The shore's records: chains, the window of built cells and the shore object, and the strip
// build that turns one chain into a cell's geometry. Shared by the files of Engine/Map/Shore and
// their tests.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Shore/Shore.h"

constexpr f32 SHORE_CELL_SIZE = 3072.0f;  // 32 visibility tiles of 96 units
constexpr i32 SHORE_WINDOW_BEFORE = 5;    // cells of the window before the camera's cell
constexpr i32 SHORE_WINDOW_AFTER = 4;     // and after it
constexpr i32 SHORE_RING = 11;            // the cell store's side: any window maps into it once
constexpr u32 SHORE_DEFAULT_TEXTURE = 128;
constexpr u32 SHORE_MAX_VERTICES = 65536;  // what u16 indices reach
constexpr f32 SHORE_WORLD_PER_TEXEL = 96.0f / 112.0f;

// Material flags of the shore object.
enum : u32 {
    SHORE_MATERIAL_UNTRIED = 0x1,   // the two-stage material has not been validated yet
    SHORE_MATERIAL_ACCEPTED = 0x2,  // the device accepted it
};

struct ShrPoint {
    f32 x, y;
};

struct ShrChain {
    f32 waveRate = 0;
    f32 box[4]{};  // min x, min y, max x, max y
    f32 height = 0;
    bool closed = false;
    f32 alpha = 0;
    u32 textureWidth = 0, textureHeight = 0;  // 0 until the texture's header is read
    std::u16string texture;
    std::vector<ShrPoint> points;

    u32 GetPointCount() const { return (u32)points.size(); }
};

// One built cell: a submodel per chain strip, with its wave period (0: held still).
struct ShrCell {
    std::vector<f32> periods;
    HGrModel nearModel = nullptr;
    HGrModel farModel = nullptr;
};

// Grid cells [x0, x1) x [y0, y1); rows count up from the map's bottom edge y0.
struct ShrCellRect {
    i32 x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool Holds(i32 x, i32 y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct CShore {
    std::vector<ShrChain> chains;
    MapRect rect{};
    // The window.
    f32 camera[3]{};
    i32 gridDims[2]{};  // cells of the map in x and y (a part cell counts whole)
    ShrCellRect active{0, 0, 0, 0};
    ShrCell ring[SHORE_RING * SHORE_RING];
    // The animation and lighting.
    f64 time = 0;
    f32 lightDirection[3]{};
    u8 color[3]{255, 255, 255};
    u32 materialFlags = SHORE_MATERIAL_UNTRIED;
    bool vertexLimitLogged = false;
    bool textureSizeLogged = false;
};

// The cell store's slot of grid cell (x, y).
ShrCell& ShrCellAt(CShore* shore, i32 x, i32 y);
// The grid cell that holds the map point, clamped into the grid.
void ShrCellOf(const CShore* shore, f32 x, f32 y, i32* cx, i32* cy);
// The window of grid cells around a camera cell, clamped to the grid.
ShrCellRect ShrWindowAround(const CShore* shore, i32 cx, i32 cy);
// The camera, clamped into the map: the window moves when it enters another cell (or there is
// no window yet); a move within a cell builds nothing.
void ShrMapSetCamera(CShore* shore, const f32 eye[3]);
// Moves the window to the cells around (cx, cy): releases the cells that leave it, builds those
// that enter it.
void ShrMoveWindow(CShore* shore, i32 cx, i32 cy);
void ShrReleaseCell(ShrCell* cell);
void ShrBuildCell(CShore* shore, i32 x, i32 y);
// The rows of the visibility window's chunk grid (counted down from y1) that grid row y
// overlaps: [*first, *last].
void ShrVisRows(const CShore* shore, i32 y, i64* first, i64* last);

// The texture's size, read from its file's header on first use (128 x 128 when that fails).
void ShrChainTextureSize(CShore* shore, ShrChain* chain);

// The strip of one chain inside a cell: the smoothed unit normal at a point, and the geoset of
// the segments that start in the cell (null when none does). vertexLimit: set when the strip
// stopped at the u16 index range.
ShrPoint ShrPointNormal(const ShrPoint* points, u32 count, bool closed, u32 index);
struct ShrStripInput {
    f32 cell[4];  // x0, y0, x1, y1
    const ShrPoint* points;
    u32 count;
    f32 height;
    bool closed;
    u32 textureWidth, textureHeight;
    f32 alpha;
};
struct ShrVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};
static_assert(sizeof(ShrVertex) == 24);
// The vertices and indices of the strip, as the geoset gets them.
void ShrBuildStrip(const ShrStripInput& in, std::vector<ShrVertex>* vertices, std::vector<u16>* indices,
                   bool* vertexLimit);
HGrGeoset ShrBuild(const ShrStripInput& in, bool* vertexLimit);

// The wave at phase p (0..1): alpha a and texture offset v.
void ShrWaveAt(f32 phase, f32* a, f32* v);
