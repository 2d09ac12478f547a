// The visibility grid's debug view: a 256 x 256 picture of the middle of the grid's window,
// one pixel a cell (2 x 2 terrain cells), in the ground's tile colours or the water's where the
// cell lies below the water level, dimmed where the view's cells are hidden; it lies flat under
// the eye, with two marks for the camera and where it looks.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Terrain/Terrain.h"

namespace {

constexpr u32 DEBUG_CX = 256, DEBUG_CY = 256;
constexpr u32 FIRST_CELL = (MAP_CX - DEBUG_CX) / 2;
constexpr u16 WATER_COLOR = 0x3391;
constexpr u16 GROUND_COLOR = 0x8410;  // a cell whose tile has no colour
constexpr u16 WALL_COLOR = 0;         // outside the map
constexpr float PICTURE_DEPTH = 100;  // below the eye
constexpr float MARK_SIZE = 400;
constexpr float MARK_BOUNDS = 90000;  // marks stay within this of the origin
constexpr u32 MARK_COLOR = 0xFFFF2020;

struct Debug {
    HGrModel picture = nullptr;
    HGrModel marks = nullptr;
    u16 pixels[DEBUG_CX * DEBUG_CY];
    u16 dim[65536];

    Debug() {
        // Each channel at half strength.
        for (u32 c = 0; c < 65536; ++c)
            dim[c] = (u16)((c >> 1) & 0x7BEF);
    }
};

Debug& D() {
    static Debug* const d = new Debug;
    return *d;
}

float ClampMark(float v) {
    return v < -MARK_BOUNDS ? -MARK_BOUNDS : (v > MARK_BOUNDS ? MARK_BOUNDS : v);
}

// The tile colour of terrain vertex (x, y): the colour of its tile id, when the terrain has one.
u16 TileColor(const CTerrain* terrain, u32 x, u32 y, const u16* colors, u32 colorCount) {
    if (!colorCount)
        return GROUND_COLOR;
    TiledGridCursor cursor;
    TrnGetTileCursor(terrain, TrnVertexRect{x, y, x + 1, y + 1}, &cursor);
    const u8 id = *cursor.value;
    return id < colorCount ? colors[id] : GROUND_COLOR;
}

void DrawPicture(const CMap* map) {
    Debug& d = D();
    const MapVisWindow& window = MapVisGetWindow();
    const TrnCoord dims = TrnGetDims(map->terrain);
    u32 colorCount = 0;
    const u16* colors = MapGetTileColors(&colorCount);
    const u32* view = MapGetVisMask(MAP_VIS_NORMAL, 0);
    const i64 E = window.cornerX, A = window.cornerY;
    for (u32 yImage = 0; yImage < DEBUG_CY; ++yImage)
        for (u32 xImage = 0; xImage < DEBUG_CX; ++xImage) {
            ASSERTMSG(xImage < DEBUG_CX, "xImage < DEBUG_CX");
            ASSERTMSG(yImage < DEBUG_CY, "yImage < DEBUG_CY");
            const u32 col = FIRST_CELL + xImage, row = FIRST_CELL + yImage;
            const i64 tx = E + 2 * (i64)col, ty = A + 2 * (i64)row;
            u16 c = WALL_COLOR;
            if (tx >= 0 && ty >= 0 && tx < (i64)dims.x && ty < (i64)dims.y)
                c = MapVisGetCellBottom(col, row) > window.water
                        ? WATER_COLOR
                        : TileColor(map->terrain, (u32)tx, (u32)ty, colors, colorCount);
            if (!(view[row * MAP_CX_DWORDS + col / 32] & (1u << (col % 32))))
                c = d.dim[c];
            d.pixels[yImage * DEBUG_CX + xImage] = c;
        }
    const u8* levels[1] = {(const u8*)d.pixels};
    HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_RGB565, Coord2u{DEBUG_CX, DEBUG_CY}, 1, 0);
    const u32 op = GR_TEXOP_LOAD;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    HandleCloseSafe(texture);
    const float x0 = window.originX + (float)(FIRST_CELL * MAP_VIS_CELL_DIMS);
    const float y1 = window.originY - (float)(FIRST_CELL * MAP_VIS_CELL_DIMS);
    const float area[4] = {x0, y1 - (float)(DEBUG_CY * MAP_VIS_CELL_DIMS), x0 + (float)(DEBUG_CX * MAP_VIS_CELL_DIMS),
                           y1};
    HandleCloseSafe(d.picture);
    d.picture = material ? GrBuildQuad(area, map->eye[2] + PICTURE_DEPTH, 1, material) : nullptr;
    HandleCloseSafe(material);
}

// Two triangles: one around the camera, one from it toward where it looks.
void DrawMarks(const CMap* map) {
    Debug& d = D();
    const float z = map->eye[2] + PICTURE_DEPTH - 1;
    const float ex = ClampMark(map->eye[0]), ey = ClampMark(map->eye[1]);
    float fx = map->target[0] - map->eye[0], fy = map->target[1] - map->eye[1];
    const float length = std::sqrt(fx * fx + fy * fy);
    fx = length > 0 ? fx / length : 0, fy = length > 0 ? fy / length : 1;
    const float points[6][3] = {
        {ex - MARK_SIZE, ey - MARK_SIZE, z},
        {ex + MARK_SIZE, ey - MARK_SIZE, z},
        {ex, ey + MARK_SIZE, z},
        {ex - fy * MARK_SIZE / 2, ey + fx * MARK_SIZE / 2, z},
        {ex + fy * MARK_SIZE / 2, ey - fx * MARK_SIZE / 2, z},
        {ClampMark(ex + 4 * fx * MARK_SIZE), ClampMark(ey + 4 * fy * MARK_SIZE), z},
    };
    const u16 indices[6] = {0, 1, 2, 3, 4, 5};
    HGrGeoset geoset = GrGeosetCreate(6, GR_FVF_POSITION, points, 6, indices, 0);
    HGrMaterial material = GrMaterialCreateSolidColor(MARK_COLOR);
    HandleCloseSafe(d.marks);
    d.marks = geoset && material ? GrModelCreate(1, (const void* const*)&geoset, &material, nullptr, nullptr) : nullptr;
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
}

}  // namespace

void MapVisDebugUpdate(const CMap* map) {
    ASSERTMSG(map && map->terrain, "map->terrain");
    DrawPicture(map);
    DrawMarks(map);
}

void MapVisDebugAppend(u32 model, TArray<HGrModel>* models) {
    HGrModel m = model ? D().marks : D().picture;
    if (m)
        models->Add(m);
}

void MapVisReleaseDebug() {
    Debug& d = D();
    HandleCloseSafe(d.picture);
    HandleCloseSafe(d.marks);
    d.picture = d.marks = nullptr;
}

const u16* MapVisDebugGetPicture() {
    return D().pixels;
}
