/*
 * Shows the current map's own picture with a border around it. The constructor reads the picture
 * named in the mission table, cuts it into square DXT1 tiles with GmMapLocalTile and builds one
 * grid model from a material per tile; if a step fails, m_gridModel stays null and Render draws
 * nothing. Update keeps the border model fitted to the view. Both models use y negated, so the
 * picture lies below y = 0.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrRender.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapLayer.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"

namespace {

constexpr u32 BLOCK_BYTES = 8, TILE_BLOCKS = GM_MAP_LOCAL_TILE / 4;
constexpr u32 TILE_TEXTURE_FLAGS = 32, TILE_OP = 7, TILE_ARG = 410, MATERIAL_FLAGS = 992;
constexpr f32 BORDER_WIDTH = 32;

}  // namespace

// Copies tile (c, r) as whole 4 x 4 blocks, so nothing has to be decoded. A side that is not a
// multiple of 4 still takes a full last block: a width of 301 gives a stride of 76. Parts past the
// picture's edge keep the zero fill, which DXT1 decodes as black. False means that the data is
// missing or too short.
bool GmMapLocalTile(const u8* dxt1, size_t bytes, u32 w, u32 h, u32 c, u32 r, std::vector<u8>* tile) {
    const u64 stride = ((u64)w + 3) / 4, rows = ((u64)h + 3) / 4;
    if (!dxt1 || stride * rows * BLOCK_BYTES > bytes)
        return false;
    tile->assign((size_t)TILE_BLOCKS * TILE_BLOCKS * BLOCK_BYTES, 0);
    const u64 x0 = (u64)c * TILE_BLOCKS, y0 = (u64)r * TILE_BLOCKS;
    if (x0 >= stride || y0 >= rows)
        return true;
    const u64 across = std::min<u64>(TILE_BLOCKS, stride - x0), down = std::min<u64>(TILE_BLOCKS, rows - y0);
    for (u64 y = 0; y < down; ++y)
        std::memcpy(tile->data() + y * TILE_BLOCKS * BLOCK_BYTES, dxt1 + ((y0 + y) * stride + x0) * BLOCK_BYTES,
                    (size_t)(across * BLOCK_BYTES));
    return true;
}

GmMapLayerLocal::GmMapLayerLocal(GmMapViewport* viewport) : GmMapLayer(viewport) {
    const u32 map = GmProcs().missionGetMapId();
    const u32 file = map < MISSION_MAPS ? ConstMissionGet(map)[GM_MAP_WORD_PICTURE] : 0;
    if (!file || file > FILE_ID_MAX_ENCODABLE)
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(file, path);
    u8** bits = nullptr;
    u32* palette = nullptr;
    u32 format = 0, levels = 0;
    Coord2u dims{0, 0};
    if (!GrImageReadFile(path, &bits, &palette, &format, &dims, &levels))
        return;
    // Rounds up, so a picture one pixel wider than two tiles gets three columns.
    const u32 cols = (dims.x + GM_MAP_LOCAL_TILE - 1) / GM_MAP_LOCAL_TILE;
    const u32 rows = (dims.y + GM_MAP_LOCAL_TILE - 1) / GM_MAP_LOCAL_TILE;
    // Only a DXT1 picture is shown; a grid past 16-bit indices is no map's picture.
    if (format != GR_FORMAT_DXT1 || !bits || !bits[0] || !cols || !rows || (u64)cols * rows > 4096) {
        LogMsg(2, "Map window: the map's picture %u is not a DXT1 image of a usable size; not shown", file);
    } else {
        // The size of the top level: a 1024 x 512 picture has 256 x 128 blocks, or 262144 bytes.
        const size_t bytes = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4) * BLOCK_BYTES;
        std::vector<HGrMaterial> materials;
        std::vector<u8> tile;
        for (u32 r = 0; r < rows; ++r)
            for (u32 c = 0; c < cols; ++c) {
                HGrMaterial material = nullptr;
                if (GmMapLocalTile(bits[0], bytes, dims.x, dims.y, c, r, &tile)) {
                    const u8* level[1] = {tile.data()};
                    if (HGrTexture t = GrTextureCreate(level, GR_FORMAT_DXT1, {GM_MAP_LOCAL_TILE, GM_MAP_LOCAL_TILE}, 1,
                                                       TILE_TEXTURE_FLAGS)) {
                        const u32 op = TILE_OP, arg = TILE_ARG;
                        material = GrMaterialCreate(1, &t, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
                        HandleClose(t);
                    }
                }
                // A failed tile is pushed as null to keep the list in step with the grid; the test
                // after the loop then drops the whole picture rather than show it with holes.
                materials.push_back(material);
            }
        if (std::all_of(materials.begin(), materials.end(), [](HGrMaterial m) { return m; })) {
            const GmMapBox r{0, -(f32)rows * GM_MAP_LOCAL_TILE, (f32)cols * GM_MAP_LOCAL_TILE, 0};
            m_gridModel = GmMapGridModelCreate(r, cols, rows, GM_MAP_LOCAL_TILE, GM_MAP_LOCAL_TILE, 0, materials.data());
        }
        for (HGrMaterial m : materials)
            if (m)
                HandleClose(m);
    }
    GrImageFree(bits);
    if (palette)
        GrImageFree(palette);
}

GmMapLayerLocal::~GmMapLayerLocal() {
    for (void* h : {(void*)m_gridModel, (void*)m_borderModel})
        if (h)
            HandleClose(h);
}

// Refits the border only when the view leaves the box last used, so zooming in about the same
// centre costs nothing. With the centre at (100, 50), a size of 400 x 200 and zoom 2, v is {0,
// -100, 200, 0}, with y negated.
void GmMapLayerLocal::Update(f32) {
    const f32 zoom = m_viewport->GetZoom(), ew = m_viewport->Size()[0] / zoom, eh = m_viewport->Size()[1] / zoom;
    const MathVec2 c = m_viewport->Centre();
    const GmMapBox v{c.x - ew / 2, -c.y - eh / 2, c.x + ew / 2, eh / 2 - c.y};
    if (m_visibleSet && v.x0 >= m_visible.x0 && v.y0 >= m_visible.y0 && v.x1 <= m_visible.x1 && v.y1 <= m_visible.y1)
        return;
    m_visible = v;
    m_visibleSet = true;
    const GmMapBox& b = m_viewport->Bounds();
    const GmMapBox outer{b.x0, -b.y1, b.x1, -b.y0};
    if (!m_borderModel)
        m_borderModel = GmMapBorderModelCreate(outer, BORDER_WIDTH, v);
    else
        GmMapBorderModelUpdate(m_borderModel, outer, BORDER_WIDTH, v);
}

// The border is drawn only together with the picture, and is left out if its model could not be
// made.
void GmMapLayerLocal::Render() {
    if (!m_gridModel)
        return;
    HGrModel models[2] = {m_gridModel, m_borderModel};
    m_viewport->RenderModels(m_borderModel ? 2 : 1, models);
}
