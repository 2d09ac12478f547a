/*
 * Draws the world map as stacked layers: parchment, satellite, detailed tiles, frontiers, paper,
 * clouds, trail, border and a quest marker. The owner sets rectangles, detail and transparency;
 * Update streams tiles and moves the animated parts; Render collects models and colours into
 * groups and draws the groups in order. RenderMarker must follow Render, which chooses the marker
 * and its alpha. Callers give map pixels with y growing downwards, while the models lie in a space
 * with y growing upwards, so y is negated, and the two vertical edges of a rectangle swapped,
 * wherever one becomes the other.
 */
#include "Kx/Ui/WorldMap/GmMapView.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapExplored.h"
#include "Kx/Ui/WorldMap/GmMapFrontier.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"

namespace {

constexpr u32 TEXTURE_FLAGS = 16, PARCHMENT_TEXTURE_FLAGS = 48, SATELLITE_FILE_FLAGS = 2;
constexpr u32 SATELLITE_TEXTURE_FLAGS = 368, ALPHA_TEXTURE_FLAGS = 50;
constexpr u32 MATERIAL_FLAGS = 992;
constexpr u32 MARKER_SORT_GROUP = 6, TRAIL_SORT_GROUP = 6, TRAIL_SORT_ORDER = 15;
constexpr f32 TRAIL_CELL = 1152;  // world units a trail cell
constexpr f32 MARKER_FADE = 36;   // pixels from the player where the marker fades
constexpr f32 PI = 3.14159265f;

HGrTexture Texture(u32 fileId, u32 flags) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// A material of one texture (closed here), or null.
HGrMaterial OneLayer(HGrTexture texture, u32 op, u32 arg, u32 materialFlags, u32 sortOrder) {
    if (!texture)
        return nullptr;
    // The texture handle is closed whether or not the material could be made, so callers can pass
    // a fresh Texture result straight in.
    HGrMaterial m = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, materialFlags, sortOrder);
    HandleClose(texture);
    return m;
}

u32 White(u32 alpha) {
    return alpha << 24 | 0xFFFFFF;
}
u32 Grey(u32 g) {
    // Fills alpha and colour alike, where White changes alpha alone: Grey(0x40) is 0x40404040,
    // White(0x40) is 0x40FFFFFF.
    return g << 24 | g << 16 | g << 8 | g;
}
u32 Byte(f32 v) {
    // Rounds down and holds the result within a byte: 0.5 gives 127, and anything above 1 gives
    // 255.
    return (u32)std::clamp(std::floor(v * 255), 0.0f, 255.0f);
}

void SetTextureTransform(HGrModel model, u32 slot, f32 tx, f32 ty, f32 scale) {
    // The matrix is built on a pushed stack entry, so the texture transform that was current
    // before returns with the pop.
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{tx, ty, 0});
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, scale);
    GrModelSetTextureTransform(model, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
}

}  // namespace

GmMapView::GmMapView(u32 world, u32 flags) : m_world(world), m_tiles(world, GmMapTileCache::MATERIAL_UNTRIED), m_flags(flags) {
    const ConstWorld* w = ConstWorldGet(world);
    m_frontier.Init(world);
    m_parchmentCX = w->parchmentCX;
    m_parchmentCY = w->parchmentCY;
    m_satelliteCX = w->satelliteCX;
    m_satelliteCY = w->satelliteCY;
    m_chunkCX = w->chunkCX;
    m_chunkCY = w->chunkCY;
    // Texels along one side of a satellite cell, at 64 texels a chunk: 16 chunks over 2 cells give
    // 512. Without satellite columns it is 0, which avoids a division by zero.
    m_satelliteSize = m_satelliteCX ? m_chunkCX * 64 / m_satelliteCX : 0;
    // The world's rectangle with y turned upwards: an origin of (0, 0) with width 10 and height 20
    // becomes {0, -20, 10, 0}. Height and width are cast to signed so that a negative origin stays
    // negative.
    const f32 bounds[4] = {(f32)w->x, -(f32)(w->y + (i32)w->height), (f32)(w->x + (i32)w->width), -(f32)w->y};
    std::copy(bounds, bounds + 4, m_worldRect);
    std::copy(bounds, bounds + 4, m_borderInner);

    // Every file is requested in one go before the first texture is created from one. The
    // parchment and satellite counts above must be set by then, because they decide which files
    // are listed.
    RequestArt();
    const GmMapBox all = WorldBox();
    const f32 minSide = (f32)std::min(m_chunkCX, m_chunkCY) * GM_MAP_TILE_SIZE;
    if (m_flags & GM_MAP_VIEW_CLOUDS) {
        HGrTexture t[2] = {Texture(GM_MAP_CLOUD_FILES[0], TEXTURE_FLAGS), Texture(GM_MAP_CLOUD_FILES[1], TEXTURE_FLAGS)};
        if (t[0] && t[1]) {
            const u32 ops[2] = {7, 7}, args[2] = {3610, 3610};
            const i32 slots[2] = {0, 1};
            if (HGrMaterial m = GrMaterialCreate(2, t, ops, args, nullptr, slots, MATERIAL_FLAGS, 0)) {
                m_cloudA = GmMapQuadModelCreate(all, m, 1, (f32)m_chunkCY / (f32)m_chunkCX);
                HandleClose(m);
            }
        }
        // Unlike OneLayer, the two-texture material leaves its textures to the caller, and one may
        // have loaded without the other, so each is checked and closed here.
        for (HGrTexture x : t)
            if (x)
                HandleClose(x);
        if (HGrMaterial m = OneLayer(Texture(GM_MAP_CLOUD_FILES[2], TEXTURE_FLAGS), 15, 3610, MATERIAL_FLAGS, 0)) {
            m_cloudB = GmMapQuadModelCreate(all, m, 1, (f32)m_chunkCY / (f32)m_chunkCX);
            HandleClose(m);
        }
    }
    if (HGrMaterial m = OneLayer(Texture(GM_MAP_PAPER_FILE, TEXTURE_FLAGS), 15, 3610, MATERIAL_FLAGS, 0)) {
        m_paper = GmMapQuadModelCreate(all, m, 1, (f32)m_chunkCY / (f32)m_chunkCX);
        HandleClose(m);
        // The texture scale follows the world's shorter side: 8 chunks are 4096 pixels, and 4096 /
        // 192 is about 21.3.
        if (m_paper)
            SetTextureTransform(m_paper, 0, 0, 0, minSide / 192);
    }
    // Needs m_worldRect, m_borderInner and the parchment counts, all set above. As m_border is
    // still null, this call creates the model.
    RebuildBorder();
    BuildParchment(ConstWorldGet(world)->tileSize);
    BuildSatellite();
    m_frontier.BuildModels(&m_frontierModels);

    m_trailSet = GrDynasetCreate(GR_FVF_TEXCOORDS(1) | GR_FVF_POSITION, 0);
    if (HGrMaterial m = OneLayer(Texture(GM_MAP_TRAIL_FILE, TEXTURE_FLAGS), 7, 402, MATERIAL_FLAGS, TRAIL_SORT_ORDER)) {
        if (m_trailSet) {
            const void* geometry[1] = {m_trailSet};
            m_trail = GmMapModelCreate(1, geometry, &m);
            if (m_trail)
                GrModelSetSortGroup(m_trail, TRAIL_SORT_GROUP);
        }
        HandleClose(m);
    }
    // Each marker has a model of its own, because visibility and texture transform are set on the
    // model and differ between the two. The quad has sides of 1 and is scaled to pixels in
    // RenderMarker; it stays hidden until SetQuestMarker gives it a point.
    for (Marker& marker : m_markers) {
        if (HGrMaterial m = OneLayer(Texture(GM_MAP_MARKER_FILE, TEXTURE_FLAGS), 7, 2458, MATERIAL_FLAGS, 0)) {
            const f32 unit[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
            marker.model = GrBuildQuad(unit, 0, 1, m);
            HandleClose(m);
        }
        if (marker.model) {
            GrModelSetVisible(marker.model, 0);
            GrModelSetSortGroup(marker.model, MARKER_SORT_GROUP);
            SetTextureTransform(marker.model, 0, 0, 0, 1);
        }
    }
    // Group k runs from entry k to entry k + 1 of m_groupStarts, so the list must begin with a 0
    // before anything is appended.
    m_groupStarts.push_back(0);
    // An elapsed time of 0 gives the clouds their first texture transforms before anything is
    // drawn.
    Update(0);
}

GmMapView::~GmMapView() {
    for (HGrModel m : {m_cloudA, m_cloudB, m_paper, m_border, m_trail, m_parchment, m_satellite, m_markers[0].model,
                       m_markers[1].model})
        if (m)
            HandleClose(m);
    for (u32 i = 0; i < m_frontierModels.Count(); ++i)
        HandleClose(m_frontierModels[i]);
    for (HGrTexture t : m_satelliteTextures)
        if (t)
            HandleClose(t);
    if (m_trailSet)
        HandleClose(m_trailSet);
}

void GmMapView::RequestArt() const {
    std::vector<u32> files = {GM_MAP_PAPER_FILE, GM_MAP_TRAIL_FILE, GM_MAP_MARKER_FILE, GM_FRONTIER_TEXTURES[0],
                              GM_FRONTIER_TEXTURES[1]};
    if (m_flags & GM_MAP_VIEW_CLOUDS)
        files.insert(files.end(), std::begin(GM_MAP_CLOUD_FILES), std::end(GM_MAP_CLOUD_FILES));
    for (u32 y = 0; y < m_parchmentCY; ++y)
        for (u32 x = 0; x < m_parchmentCX; ++x)
            if (const u32* file = ConstWorldMapGetParchmentFile(m_world, ConstWorldTile{x, y}); file && *file)
                files.push_back(*file);
    // The same test as in BuildSatellite, so satellite files are requested only when the layer
    // will be built.
    if (GmMapSatelliteSideValid(m_satelliteSize))
        for (u32 y = 0; y < m_satelliteCY; ++y)
            for (u32 x = 0; x < m_satelliteCX; ++x)
                if (const u32* file = ConstWorldMapGetSatelliteFile(m_world, ConstWorldTile{x, y}); file && *file)
                    files.push_back(*file);
    GmMapRequestFiles((u32)files.size(), files.data());
}

GmMapBox GmMapView::WorldBox() const {
    // The top edge is y = 0 and the world hangs below it: 16 x 8 chunks give {0, -4096, 8192, 0}.
    // The unsigned product is converted to f32 before it is negated, as negating it first would
    // wrap.
    return {0, -(f32)(m_chunkCY * GM_MAP_TILE_SIZE), (f32)(m_chunkCX * GM_MAP_TILE_SIZE), 0};
}

void GmMapView::BuildParchment(u32 size) {
    const u32 count = m_parchmentCX * m_parchmentCY;
    if (!count || !size)
        return;
    std::vector<HGrMaterial> materials;
    for (u32 y = 0; y < m_parchmentCY; ++y) {
        for (u32 x = 0; x < m_parchmentCX; ++x) {
            const u32* file = ConstWorldMapGetParchmentFile(m_world, ConstWorldTile{x, y});
            // A cell without a file gets a plain black texture so the grid has no hole. A file
            // whose texture cannot be created leaves a null material instead, and then the whole
            // parchment is left out; Append passes over the null model.
            HGrTexture t = file && *file ? Texture(*file, PARCHMENT_TEXTURE_FLAGS) : GrTextureCreateSolidColor(0xFF000000);
            materials.push_back(OneLayer(t, 7, 410, MATERIAL_FLAGS, 0));
        }
    }
    if (std::all_of(materials.begin(), materials.end(), [](HGrMaterial m) { return m != nullptr; }))
        m_parchment = GmMapGridModelCreate(WorldBox(), m_parchmentCX, m_parchmentCY, size, size, 1, materials.data());
    for (HGrMaterial m : materials)
        if (m)
            HandleClose(m);
}

void GmMapView::BuildSatellite() {
    const u32 size = m_satelliteSize;
    if (!GmMapSatelliteSideValid(size)) {
        LogMsg(1, "World %u has no satellite layer: no texture has sides of %u texels", m_world, size);
        return;
    }
    std::vector<HGrMaterial> materials;
    for (u32 y = 0; y < m_satelliteCY; ++y) {
        for (u32 x = 0; x < m_satelliteCX; ++x) {
            HGrTexture cell = GrTextureCreateEmpty(GR_FORMAT_DXT3, Coord2u{size, size}, 1, SATELLITE_TEXTURE_FLAGS);
            // Null cells are stored too, because UpdateSatelliteAlpha finds a cell by row *
            // m_satelliteCX + column. The handles stay open for later alpha writes and are closed
            // in the destructor.
            m_satelliteTextures.push_back(cell);
            if (!cell) {
                materials.push_back(nullptr);
                continue;
            }
            const u32* file = ConstWorldMapGetSatelliteFile(m_world, ConstWorldTile{x, y});
            if (file && *file) {
                if (HGrTexture image = Texture(*file, SATELLITE_FILE_FLAGS)) {
                    // The picture is copied into the cell's own texture, whose alpha can then be
                    // rewritten as the explored area grows. DXT3 keeps explicit alpha apart from
                    // colour, which makes that possible.
                    GrTextureBlt(cell, Coord2u{0, 0}, image, 0);
                    HandleClose(image);
                }
            }
            const u32 op = 7, arg = 410;
            materials.push_back(GrMaterialCreate(1, &cell, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0));
        }
    }
    UpdateSatelliteAlpha(0, 0, size * m_satelliteCX, size * m_satelliteCY);
    if (std::all_of(materials.begin(), materials.end(), [](HGrMaterial m) { return m != nullptr; }))
        m_satellite = GmMapGridModelCreate(WorldBox(), m_satelliteCX, m_satelliteCY, size, size, 0, materials.data());
    for (HGrMaterial m : materials)
        if (m)
            HandleClose(m);
}

// Takes a rectangle in texels of the whole satellite, with all its cells side by side, and
// rewrites the alpha of each cell it touches.
void GmMapView::UpdateSatelliteAlpha(u32 x0, u32 y0, u32 x1, u32 y1) {
    const GmMapExplored explored = GmMapExplored::Current();
    if (m_satelliteTextures.empty())
        return;
    // Until the server sent the explored area (or while its sides do not fit the satellite)
    // the satellite stays as loaded; the whole alpha is written once they do.
    if (!GmMapSatelliteFits(m_satelliteSize, m_satelliteCX, explored)) {
        if (!m_satelliteWaitLogged)
            LogMsg(1, "World map satellite alpha waits: %u x %u explored cells for %u texels across", explored.width,
                   explored.height, m_satelliteSize * m_satelliteCX);
        m_satelliteWaitLogged = true;
        // Makes Update test the fit each frame and write the whole alpha once it holds. The
        // message is logged a single time however often this is reached.
        m_satelliteWaiting = true;
        return;
    }
    for (const GmMapSatelliteRegion& r :
         GmMapSatelliteRegions(m_satelliteSize, m_satelliteCX, m_satelliteCY, x0, y0, x1, y1)) {
        HGrTexture cell = m_satelliteTextures[(size_t)r.row * m_satelliteCX + r.column];
        if (!cell)
            continue;
        const std::vector<u8> image = GmMapSatelliteAlphaImage(explored, r);
        const u8* levels[1] = {image.data()};
        if (HGrTexture t = GrTextureCreate(levels, GR_FORMAT_DXT3, Coord2u{r.width, r.height}, 1, ALPHA_TEXTURE_FLAGS)) {
            // The region's position counts from the satellite's corner, so the cell's origin is
            // taken off: x = 600 in column 1 with 512-texel cells becomes 88. Only the alpha of
            // the cell is meant to change, hence the flag that keeps its colours.
            GrTextureBlt(cell, Coord2u{r.x - r.column * m_satelliteSize, r.y - r.row * m_satelliteSize}, t,
                         GR_BLT_PRESERVE_DEST_RGB);
            HandleClose(t);
        }
    }
}

void GmMapView::OnExplored(const f32 rect[4]) {
    const GmMapRange tiles = GmMapExploredTiles(rect);
    m_tiles.UpdateExplored(tiles.x0, tiles.y0, tiles.x1, tiles.y1);
    if (!m_satelliteSize || !m_satelliteCX)
        return;
    // Map pixels to one satellite texel: 16 chunks are 8192 pixels, and two 512-texel cells are
    // 1024 texels, giving 8.
    const f32 s = (f32)(m_chunkCX * GM_MAP_TILE_SIZE) / (f32)(m_satelliteSize * m_satelliteCX);
    const GmMapRange t = GmMapExploredTexels(rect, s);
    // Near the map's edge the range can start below 0, and a plain cast to u32 would turn that
    // into a huge number.
    auto clampU = [](i64 v) { return (u32)std::clamp<i64>(v, 0, 0xFFFFFFFF); };
    UpdateSatelliteAlpha(clampU(t.x0), clampU(t.y0), clampU(t.x1), clampU(t.y1));
}

void GmMapView::RequestTiles() {
    for (u32 j = 0; j < m_visibleCY; ++j) {
        for (u32 i = 0; i < m_visibleCX; ++i) {
            const i64 x = (i64)m_firstVisible[0] + i, y = (i64)m_firstVisible[1] + j;
            if (x < 0 || y < 0 || x >= (i64)m_chunkCX || y >= (i64)m_chunkCY)
                continue;
            if (GmMapTile* tile = m_tiles.Find((u32)x, (u32)y)) {
                // This stamp is what keeps a tile in view from being dropped; tiles outside the
                // range keep their old time and age.
                tile->lastUse = m_clock;
                continue;
            }
            GmMapTile* tile = m_tiles.Make((u32)x, (u32)y, m_clock);
            // A tile that must still wait (for the ramp the material needs) stays pending.
            if (tile && m_firstRequest && tile->file && m_tiles.LoadTile(tile, true)) {
                // On the first request that covers a range, tiles are loaded at once and skip both
                // the queue and the fade, so the map opens filled in. Later tiles wait their turn
                // in the cache's Update.
                m_tiles.Unpend(tile);
                tile->fade = 0;
            }
        }
    }
    // The construction's own update asks before the owner gave a visible range: the first
    // request is the first that covers one.
    if (m_visibleCX && m_visibleCY)
        m_firstRequest = false;
}

void GmMapView::Update(f32 elapsed) {
    m_clock += elapsed;
    m_tiles.Update(elapsed);
    // Runs after the clock moves and before the drop, so visible tiles carry the new time and
    // cannot be old enough to go.
    RequestTiles();
    m_tiles.DropOlderThan(m_clock, GM_MAP_TILE_KEEP);
    if (m_satelliteWaiting && GmMapSatelliteFits(m_satelliteSize, m_satelliteCX, GmMapExplored::Current())) {
        // Cleared before the write, because UpdateSatelliteAlpha sets it again if the explored
        // area does not fit.
        m_satelliteWaiting = false;
        UpdateSatelliteAlpha(0, 0, m_satelliteSize * m_satelliteCX, m_satelliteSize * m_satelliteCY);
    }
    if (m_flags & GM_MAP_VIEW_CLOUDS) {
        // The texture scale is 1 for a world whose shorter side is 12 chunks, or 6144 pixels. The
        // two stages of m_cloudA drift at different speeds and scales, so their patterns slide
        // across each other.
        const f32 t = m_clock, d = (f32)std::min(m_chunkCX, m_chunkCY) * GM_MAP_TILE_SIZE / 6144;
        if (m_cloudA) {
            SetTextureTransform(m_cloudA, 0, -0.01f * t, 0.01f * t, d);
            SetTextureTransform(m_cloudA, 1, -0.005f * t, 0.005f * t, 1.5f * d);
        }
        if (m_cloudB)
            SetTextureTransform(m_cloudB, 0, -0.01f * t, 0.01f * t, 3 * d);
    }
    if (m_markers[1].at.IsSet()) {
        Marker& m = m_markers[1];
        // An eighth of PI a second makes one full turn in 16 seconds. Adding 2 * PI below zero
        // stops the angle from growing without end.
        m.angle -= elapsed * 0.125f * PI;
        if (m.angle < 0)
            m.angle += 2 * PI;
    }
}

void GmMapView::Append(HGrModel model, u32 color) {
    // Layers that could not be built are null and drop out here, so the callers need no checks.
    // Models and colours are pushed together and share their indices.
    if (!model)
        return;
    GrModelSetColor(model, color);
    m_drawList.push_back(model);
    m_drawColors.push_back(color);
}

void GmMapView::StartGroup() {
    // Ends the current group and opens the next. Two calls in a row make an empty group, which
    // Render skips.
    m_groupStarts.push_back((u32)m_drawList.size());
}

void GmMapView::AddTiles(f32 a) {
    Append(m_parchment, White(Byte(m_transparency)));
    // Closing the group here puts the parchment beneath the tiles.
    StartGroup();
    for (u32 j = 0; j < m_visibleCY; ++j) {
        for (u32 i = 0; i < m_visibleCX; ++i) {
            const i64 x = (i64)m_firstVisible[0] + i, y = (i64)m_firstVisible[1] + j;
            if (x < 0 || y < 0 || x >= (i64)m_chunkCX || y >= (i64)m_chunkCY)
                continue;
            GmMapTile* tile = m_tiles.Find((u32)x, (u32)y);
            if (!tile || !tile->model)
                continue;
            f32 alpha = a * m_transparency;
            if (tile->fade > 0)
                alpha *= 1 - 4 * tile->fade;
            Append(tile->model, White(Byte(alpha)));
        }
    }
    StartGroup();
    m_markerToDraw = m_markers[0].at.IsSet() ? 0 : 1;
    m_markerAlpha = Byte(m_transparency * a);
}

void GmMapView::AddSatellite(f32 a) {
    // A weight of 1 is the case of detail 0, where AddTiles does not run and the parchment has to
    // be added here.
    if (a == 1) {
        Append(m_parchment, White(Byte(m_transparency)));
        StartGroup();
    }
    const u32 alpha = Byte(m_transparency * a);
    Append(m_satellite, White(alpha));
    StartGroup();
    // When both layers are drawn this runs after AddTiles, so its choice of marker and alpha is
    // the one that stays.
    m_markerToDraw = 1;
    m_markerAlpha = alpha;
}

void GmMapView::Render() {
    UpdateTrail();
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    // Moves the clip rectangle's lower left corner to the origin. For a clip of {100, 200, 900,
    // 800}, model y -800 becomes 0 and -200 becomes 600, the height given to the projection below.
    GrTransformTranslate(GR_TRANSFORM_VIEW, GrVec3{-m_clip[0], m_clip[3], 0});
    // The projection from identity: the one current when the interface draws is whatever the
    // scene drawn before it left there (its camera's, in the game).
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{0, 0, m_clip[2] - m_clip[0], m_clip[3] - m_clip[1]}, 1);

    const u32 A = Byte(m_transparency);
    if (m_detail == 0) {
        AddSatellite(1);
    } else {
        // The fourth root brings the tiles in early while the satellite fades in a straight line:
        // at detail 0.0625 the tiles have weight 0.5 and the satellite 0.9375.
        AddTiles(std::sqrt(std::sqrt(m_detail)));
        if (m_detail < 1)
            AddSatellite(1 - m_detail);
    }
    for (u32 i = 0; i < m_frontierModels.Count(); ++i)
        Append(m_frontierModels[i], White(A));
    StartGroup();
    const u32 g = Byte(m_detail * m_transparency);
    Append(m_paper, Grey(g));
    if (m_flags & GM_MAP_VIEW_CLOUDS) {
        // This cloud layer is at full weight up to detail 0.75 and gone from 0.95: at 0.85 the
        // weight is 0.5.
        const f32 c = std::clamp(1 - (m_detail - 0.75f) / 0.2f, 0.0f, 1.0f);
        Append(m_cloudB, Grey(g));
        Append(m_cloudA, White(Byte(c * m_transparency)));
    }
    if (m_trailEnabled)
        Append(m_trail, Grey(g));
    Append(m_border, Grey(A));
    // Closes the last group. Without this final entry the loop below would have no end for it, and
    // paper, clouds, trail and border would not be drawn.
    StartGroup();

    m_lastDrawn.clear();
    if (!m_drawList.empty())
        GrModelSetViews((u32)m_drawList.size(), m_drawList.data());
    for (size_t k = 0; k + 1 < m_groupStarts.size(); ++k) {
        const u32 begin = m_groupStarts[k], end = m_groupStarts[k + 1];
        if (end <= begin)
            continue;
        for (u32 i = begin; i < end; ++i)
            m_lastDrawn.push_back({m_drawList[i], m_drawColors[i], (u32)k});
        GrDeviceRenderModels(nullptr, end - begin, (const void* const*)(m_drawList.data() + begin), 0);
    }
    m_drawList.clear();
    m_drawColors.clear();
    // Leaves the single 0 that the next frame's first group starts from.
    m_groupStarts.assign(1, 0);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
    GrTransformPop(GR_TRANSFORM_VIEW);
}

void GmMapView::RenderMarker() {
    if (m_markerToDraw > 1)
        return;
    Marker& m = m_markers[m_markerToDraw];
    if (!m.at.IsSet() || !m.model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // The transform places the unit quad at the marker's point with y negated, at a side of
    // m_markerScale * 24 pixels.
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{m.at.x, -m.at.y, 0});
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, m_markerScale * 24);
    GrTransformRotate(GR_TRANSFORM_WORLD, m.angle, GrVec3{0, 0, -1});
    GrModelSetTransform(m.model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
    u32 alpha = m_markerAlpha;
    if (m_detail == 1) {
        // At full detail the marker fades as the player nears it: an alpha of 200 at 18 pixels
        // becomes 100, and at the point itself 0. Comparing squares saves the root when the player
        // is far off.
        const f32 dx = m_player.x - m.at.x, dy = m_player.y - m.at.y, dsq = dx * dx + dy * dy;
        if (dsq <= MARKER_FADE * MARKER_FADE)
            alpha = (u32)std::floor((f32)alpha * std::sqrt(dsq) / MARKER_FADE);
    }
    // The faded value replaces the stored one, so Render has to set m_markerAlpha afresh before
    // each call.
    m_markerAlpha = alpha;
    GrModelSetColor(m.model, White(alpha));
    // The same view and projection as in Render, so the marker lines up with the layers beneath
    // it.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, GrVec3{-m_clip[0], m_clip[3], 0});
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{0, 0, m_clip[2] - m_clip[0], m_clip[3] - m_clip[1]}, 1);
    GrModelSetView(m.model);
    const void* models[1] = {m.model};
    GrDeviceRenderModels(nullptr, 1, models, 0);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
    GrTransformPop(GR_TRANSFORM_VIEW);
}

void GmMapView::SetQuestMarker(i32 questId, GmMapPoint p, GmMapPoint q) {
    m_questId = questId;
    m_markers[0].at = p;
    m_markers[1].at = q;
    m_markers[0].angle = 0;
    if (p.IsSet() && m_mapRect.Usable()) {
        const f32 cx = p.x - (f32)(m_mapRect.x0 + m_mapRect.x1) / 2, cy = p.y - (f32)(m_mapRect.y0 + m_mapRect.y1) / 2;
        const f32 dx = p.x - m_player.x, dy = p.y - m_player.y;
        // Marker 0 points from the map's centre towards p, unless that direction opposes the one
        // from the player to p. With the centre at (0, 0), the player at (50, 0) and p at (30, 0),
        // the dot product is -600, so the marker points left, from the player to p. The y
        // component is negated because map y grows downwards.
        const bool towardsPlayer = cx * dx + cy * dy < 0;
        const f32 ux = towardsPlayer ? dx : cx, uy = towardsPlayer ? dy : cy;
        m_markers[0].angle = std::atan2(-uy, ux);
    }
    for (u32 i = 0; i < 2; ++i) {
        HGrModel model = m_markers[i].model;
        if (!model)
            continue;
        if (m_markers[i].at.IsSet()) {
            GrModelSetVisible(model, 1);
            GrTransformPush(GR_TRANSFORM_TEXTURE0);
            GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
            // One picture serves both markers: the transform halves its width, and marker 0 is
            // shifted by half, so the two show different halves.
            GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{i == 0 ? 0.5f : 0.0f, 0, 0});
            GrTransformScale(GR_TRANSFORM_TEXTURE0, GrVec3{0.5f, 1, 1});
            GrModelSetTextureTransform(model, 0);
            GrTransformPop(GR_TRANSFORM_TEXTURE0);
        } else {
            GrModelSetVisible(model, 0);
        }
    }
}

void GmMapView::SetPlayerPosition(GmMapPoint p) {
    // A position of (0, 0) counts as not yet given. Marker 0's angle depends on the player, so the
    // first real position sets the markers again with their points unchanged.
    const bool unknown = m_player.x == 0 && m_player.y == 0;
    m_player = p;
    if (unknown)
        SetQuestMarker(m_questId, m_markers[0].at, m_markers[1].at);
}

void GmMapView::SetVisibleRect(const f32 r[4]) {
    const f32 w = r[2] - r[0], h = r[3] - r[1];
    // The tile counts depend on size alone, so they are worked out anew only when it changes by
    // more than 0.01; panning does not touch them.
    if (std::fabs(w - m_lastSize[0]) > 0.01f || std::fabs(h - m_lastSize[1]) > 0.01f) {
        m_lastSize[0] = w;
        m_lastSize[1] = h;
        // A visible range is at most the world and a tile more each way.
        auto count = [](f32 side, u32 chunks) {
            // The extra tile covers a range that starts inside one: 1000 pixels give 2 + 1 = 3,
            // and from 500 to 1500 the range does touch tiles 0, 1 and 2. A size that is not
            // finite gives no tiles.
            const f32 c = std::ceil(side / (f32)GM_MAP_TILE_SIZE) + 1;
            return std::isfinite(c) && c > 0 ? (u32)std::min(c, (f32)chunks + 2) : 0u;
        };
        m_visibleCX = count(w, m_chunkCX);
        m_visibleCY = count(h, m_chunkCY);
    }
    m_visibleOrigin[0] = r[0];
    m_visibleOrigin[1] = r[1];
    auto first = [](f32 v) {
        // Rounding down sends -1 to tile -1, where a cast would give 0; RequestTiles and AddTiles
        // pass over indices outside the world. The clamp keeps the value within what an i32 can
        // hold.
        const f32 t = std::floor(v / (f32)GM_MAP_TILE_SIZE);
        return std::isfinite(t) ? (i32)std::clamp(t, -1e6f, 1e6f) : 0;
    };
    m_firstVisible[0] = first(r[0]);
    m_firstVisible[1] = first(r[1]);
    RequestTiles();
}

void GmMapView::SetWorldRect(const f32 r[4]) {
    // Turns y upwards and swaps the edges: {0, 100, 50, 300} becomes {0, -300, 50, -100}.
    const f32 stored[4] = {r[0], -r[3], r[2], -r[1]};
    if (std::equal(stored, stored + 4, m_worldRect))
        return;
    std::copy(stored, stored + 4, m_worldRect);
    // Starts the border's inner box afresh, dropping whatever growth SetClipRect had added.
    std::copy(stored, stored + 4, m_borderInner);
    if (m_border)
        RebuildBorder();
}

void GmMapView::SetClipRect(const f32 r[4]) {
    std::copy(r, r + 4, m_clip);
    // The box only grows to take in each new clip rectangle, so moving within the area already
    // covered rebuilds nothing. m_clip keeps y downwards, while this box has it upwards.
    const f32 grown[4] = {std::min(m_borderInner[0], r[0]), std::min(m_borderInner[1], -r[3]),
                          std::max(m_borderInner[2], r[2]), std::max(m_borderInner[3], -r[1])};
    if (std::equal(grown, grown + 4, m_borderInner))
        return;
    std::copy(grown, grown + 4, m_borderInner);
    if (m_border)
        RebuildBorder();
}

void GmMapView::SetTransparency(f32 t) {
    ASSERTMSG(t >= 0.0f && t <= 1.0f, "m_transparency >= 0.0f && m_transparency <= 1.0f");
    m_transparency = t;
}

void GmMapView::SetDetailAmount(f32 amount) {
    ASSERTMSG(amount >= 0.0f && amount <= 1.0f, "amount >= 0.0f && amount <= 1.0f");
    // The exact ends matter: Render leaves the tiles out at 0 and the satellite out at 1, and
    // RenderMarker fades the marker near the player only at 1.
    m_detail = amount;
}

void GmMapView::RebuildBorder() {
    // The outer edge is drawn in by 4 pixels for each parchment cell beyond the first along the
    // longer side: 4 x 3 cells give 12.
    const f32 e = (f32)(std::max(m_parchmentCX, m_parchmentCY) - 1) * 4;
    const GmMapBox outer{m_worldRect[0] + e, m_worldRect[1] + e, m_worldRect[2] - e, m_worldRect[3] - e};
    const ConstWorld* w = ConstWorldGet(m_world);
    const f32 b[4] = {(f32)w->x, -(f32)(w->y + (i32)w->height), (f32)(w->x + (i32)w->width), -(f32)w->y};
    // A positive overlap both ways means the stored rectangle shares area with the world's own box
    // and takes the wide band; rectangles that merely touch give 0 and take the narrow one.
    const f32 ox = std::min(m_worldRect[2], b[2]) - std::max(m_worldRect[0], b[0]);
    const f32 oy = std::min(m_worldRect[3], b[3]) - std::max(m_worldRect[1], b[1]);
    const f32 band = ox > 0 && oy > 0 ? 85.0f : 16.0f;
    const GmMapBox inner{m_borderInner[0], m_borderInner[1], m_borderInner[2], m_borderInner[3]};
    if (!m_border)
        m_border = GmMapBorderModelCreate(outer, band, inner);
    else
        GmMapBorderModelUpdate(m_border, outer, band, inner);
}

void GmMapView::RebuildFrontiers() {
    // The old handles are closed before the list is cleared, since the list is where they are
    // kept. The frontier is then updated before new models are built from it.
    for (u32 i = 0; i < m_frontierModels.Count(); ++i)
        HandleClose(m_frontierModels[i]);
    m_frontierModels.Clear();
    m_frontier.Update();
    m_frontier.BuildModels(&m_frontierModels);
}

void GmMapView::UpdateTrail() {
    if (!m_trailEnabled || !m_trailSet)
        return;
    u32 dims[2] = {0, 0};
    const u16* cells = GmProcs().avGetTrailGrid(dims);
    if (!cells || !dims[0] || !dims[1])
        return;
    const f32 scale = GM_MAP_WORLD_UNITS / TRAIL_CELL;
    auto cell = [scale](f32 v, u32 side) {
        // Turns pixels into a cell index, held between 0 and side - 1, so a player off the map
        // counts as in the nearest edge cell.
        const f32 c = std::floor(v * scale);
        return std::isfinite(c) ? (u32)std::clamp(c, 0.0f, (f32)(side - 1)) : 0u;
    };
    const u32 cx = cell(m_player.x - (f32)m_mapRect.x0, dims[0]), cy = cell((f32)m_mapRect.y1 - m_player.y, dims[1]);
    // The trail is rebuilt only when the player enters another cell; changes to the grid before
    // that show up at the next rebuild.
    if (cx == m_trailCell[0] && cy == m_trailCell[1])
        return;
    m_trailCell[0] = cx;
    m_trailCell[1] = cy;
    ++m_trailBuilds;
    m_trailPoints.clear();
    const f32 cellPixels = TRAIL_CELL / GM_MAP_WORLD_UNITS;
    for (u32 i = 0; i < dims[1]; ++i) {
        for (u32 j = 0; j < dims[0]; ++j) {
            const u16 c = cells[(size_t)i * dims[0] + j];
            if (!c)
                continue;
            // A cell packs a point's place within it: the low six bits run across, the next six
            // upwards. The value 0x083F gives 63 and 32, the right edge at about half height. Rows
            // count up from the map's lower edge, so y is subtracted from m_mapRect.y1.
            const f32 sx = (f32)(c & 63), sy = (f32)(c >> 6 & 63);
            m_trailPoints.push_back({((f32)j + sx / 63) * cellPixels + (f32)m_mapRect.x0,
                                     (f32)m_mapRect.y1 - ((f32)i + sy / 63) * cellPixels});
        }
    }
    // Four vertices a point, in u16 indices.
    const u32 points = (u32)std::min<size_t>(m_trailPoints.size(), 0xFFFF / 4);
    struct Vertex {
        f32 x, y, z, u, v;
    };
    // The limit above is 16383 points, whose last vertex is number 65531 and still fits a u16;
    // further points are left out. If either lock returns null, the loop writes nothing.
    auto* v = (Vertex*)GrDynasetLockVertices(m_trailSet, points * 4);
    u16* idx = GrDynasetLockIndices(m_trailSet, points * 6);
    for (u32 k = 0; k < points && v && idx; ++k) {
        const f32 x = m_trailPoints[k].x, y = m_trailPoints[k].y;
        // Each point becomes a square of 8 pixels centred on it, with y negated for the model
        // space.
        v[4 * k + 0] = {x - 4, -y - 4, 0, 0, 0};
        v[4 * k + 1] = {x + 4, -y - 4, 0, 1, 0};
        v[4 * k + 2] = {x - 4, 4 - y, 0, 0, 1};
        v[4 * k + 3] = {x + 4, 4 - y, 0, 1, 1};
        const u16 base = (u16)(4 * k);
        // Two triangles with the same winding, which share the diagonal from corner 0 to corner 3.
        const u16 quad[6] = {0, 3, 2, 0, 1, 3};
        for (u32 n = 0; n < 6; ++n)
            idx[6 * k + n] = (u16)(base + quad[n]);
    }
    // The bounds handed over are the whole world's box, not one measured from the points.
    GrDynasetUnlockVertices(m_trailSet, GrVec3{0, -(f32)(m_chunkCY * GM_MAP_TILE_SIZE), 0},
                            GrVec3{(f32)(m_chunkCX * GM_MAP_TILE_SIZE), 0, 0});
    GrDynasetUnlockIndices(m_trailSet);
}
