/*
 * Streams the detailed tiles of one world from archive files to drawable models. Make opens a
 * tile's file and queues it, Update polls the queue and lets LoadTile decode the picture and build
 * the model, and a finished tile then runs down its fade time. m_tiles owns the tiles while
 * m_pending and m_fading hold plain pointers to them, so a tile must go through Destroy before it
 * is erased. The material state is shared: the first tile material put to the device decides for
 * all later ones.
 */
#include "Kx/Ui/WorldMap/GmMapTileCache.h"

#include <algorithm>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/WorldMap/GmMapExplored.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"

namespace {

constexpr u32 RAMP_TEXTURE_FLAGS = 16;
constexpr u32 TILE_TEXTURE_FLAGS = 0x21;
constexpr u32 FVF_TILE = GR_FVF_TEXCOORDS(2) | GR_FVF_POSITION;
constexpr u32 TILE_GEOSET_FLAGS = 3;

HGrMaterial TileMaterial(HGrTexture tile, HGrTexture ramp) {
    const u32 blend = 7, stages = 2;
    const u32 args[2] = {9, 514};
    // The stage arrays run in parallel: entry 0 belongs to the tile picture and entry 1 to the
    // ramp.
    const HGrTexture textures[2] = {tile, ramp};
    const u32 colorOps[2] = {0, 0}, alphaOps[2] = {16, 13}, flags[2] = {384, 384};
    const i32 sets[2] = {0, 1}, slots[2] = {-1, -1};
    return GrMaterialCreateStages(1, &blend, &stages, 2, args, textures, colorOps, alphaOps, flags, sets, slots, 992, 0);
}

}  // namespace

void GmMapTileImage::Free() {
    if (bits)
        GrImageFree(bits);
    bits = nullptr;
}

bool GmMapTileDecode(const void* data, u32 bytes, GmMapTileImage* out) {
    *out = {};
    if (!data || !bytes)
        return false;
    if (!GrImageReadData(bytes, data, &out->bits, nullptr, &out->format, &out->dims, &out->levels) || !out->bits)
        return false;
    // By now the picture's bits are allocated, so a refusal on size has to free them before it
    // returns.
    if (out->dims.x != GM_MAP_TILE_SIZE || out->dims.y != GM_MAP_TILE_SIZE || !out->levels) {
        LogMsg(1, "World map tile of %u x %u refused (tiles are %u x %u)", out->dims.x, out->dims.y, GM_MAP_TILE_SIZE,
               GM_MAP_TILE_SIZE);
        out->Free();
        return false;
    }
    return true;
}

GmMapTileCache::GmMapTileCache(u32 world, u32 materialFlags) : m_materialFlags(materialFlags), m_world(world) {
    GmMapRequestFiles(1, &GM_MAP_RAMP_FILE);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(GM_MAP_RAMP_FILE, path);
    m_ramp = GrTextureCreateFromFile(path, RAMP_TEXTURE_FLAGS);
}

GmMapTileCache::~GmMapTileCache() {
    // Destroy changes the two lists but not m_tiles, so it can run inside this loop.
    for (auto& [key, tile] : m_tiles)
        Destroy(tile.get());
    m_tiles.clear();
    m_pending.clear();
    m_fading.clear();
    if (m_ramp)
        HandleClose(m_ramp);
}

void GmMapTileCache::Destroy(GmMapTile* tile) {
    if (tile->file)
        HandleClose(tile->file);
    if (tile->model)
        HandleClose(tile->model);
    tile->file = nullptr;
    tile->model = nullptr;
    // The pending and fading flags must mirror list membership exactly: erase relies on find
    // succeeding, since erasing the end iterator is undefined.
    if (tile->pending)
        m_pending.erase(std::find(m_pending.begin(), m_pending.end(), tile));
    if (tile->fading)
        m_fading.erase(std::find(m_fading.begin(), m_fading.end(), tile));
    tile->pending = tile->fading = false;
}

GmMapTile* GmMapTileCache::Find(u32 x, u32 y) {
    auto it = m_tiles.find(Key(x, y));
    return it == m_tiles.end() ? nullptr : it->second.get();
}

// The caller must have seen Find return null for (x, y). Storing over an existing entry would free
// a tile that the pending or fading list may still point to.
GmMapTile* GmMapTileCache::Make(u32 x, u32 y, f32 clock) {
    if (m_materialFlags == MATERIAL_REFUSED)
        return nullptr;
    auto tile = std::make_unique<GmMapTile>();
    tile->x = x;
    tile->y = y;
    tile->lastUse = clock;
    // A file id of 0 means the tile has no picture. The tile is stored all the same, so the next
    // Find succeeds and the lookup is not repeated every frame.
    if (const u32* file = ConstWorldMapGetChunkFile(m_world, ConstWorldTile{x, y}); file && *file) {
        GmMapRequestFiles(1, file);
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(*file, path);
        tile->file = FileOpen(path, FILE_OPEN_READ);
        if (tile->file) {
            tile->pending = true;
            m_pending.push_back(tile.get());
        }
    }
    // Moving the unique_ptr into the map does not move the tile, so this pointer and the one in
    // m_pending stay valid.
    GmMapTile* made = tile.get();
    m_tiles[Key(x, y)] = std::move(tile);
    return made;
}

void GmMapTileCache::Unpend(GmMapTile* tile) {
    if (!tile->pending)
        return;
    m_pending.erase(std::find(m_pending.begin(), m_pending.end(), tile));
    tile->pending = false;
}

void GmMapTileCache::Update(f32 elapsed) {
    // Tiles that must wait are passed over, so one slow file does not hold up those behind it. The
    // loop ends at the first tile that finishes, even one that failed, which limits the decoding
    // done in a frame and makes it harmless that Unpend shifts the list.
    for (size_t i = 0; i < m_pending.size(); ++i) {
        GmMapTile* tile = m_pending[i];
        if (!LoadTile(tile, false))
            continue;
        Unpend(tile);
        if (tile->model) {
            tile->fading = true;
            m_fading.push_back(tile);
        }
        break;
    }
    // A tile added just above is aged in the same call: with 0.1 seconds elapsed its fade goes
    // from 0.25 to 0.15. After an erase the index stays, because the next tile has moved into that
    // place.
    for (size_t i = 0; i < m_fading.size();) {
        GmMapTile* tile = m_fading[i];
        tile->fade -= elapsed;
        if (tile->fade <= 0) {
            tile->fading = false;
            m_fading.erase(m_fading.begin() + (std::ptrdiff_t)i);
        } else {
            ++i;
        }
    }
}

HGrGeoset GmMapTileGeosetCreate(f32 x0, f32 top, const GmMapExplored& explored, i64 firstX, i64 firstY) {
    std::vector<GmMapTileVertex> vertices;
    std::vector<u16> indices;
    GmMapTileGeometry(x0, top, explored, firstX, firstY, &vertices, &indices);
    return GrGeosetCreate((u32)vertices.size(), FVF_TILE, vertices.data(), (u32)indices.size(), indices.data(),
                          TILE_GEOSET_FLAGS);
}

namespace {

// The geoset of a cached tile over the current explored bits.
HGrGeoset TileGeoset(const GmMapTile& tile) {
    // With 16 cells a tile, tile (2, 1) starts at pixel (1024, 512) and at explored cell (32, 16).
    return GmMapTileGeosetCreate((f32)(GM_MAP_TILE_SIZE * tile.x), (f32)(GM_MAP_TILE_SIZE * tile.y),
                                 GmMapExplored::Current(), (i64)GM_MAP_TILE_CELLS * tile.x,
                                 (i64)GM_MAP_TILE_CELLS * tile.y);
}

}  // namespace

// A result of true only means there is nothing left to wait for; callers look at tile->model to
// learn whether the tile can be drawn. With force set, the file is locked without asking whether
// it is ready.
bool GmMapTileCache::LoadTile(GmMapTile* tile, bool force) {
    if (!tile->file || tile->model)
        return true;
    if (m_materialFlags == MATERIAL_REFUSED)
        return false;
    if (!force && !FileIsReady(tile->file))
        return false;
    // The device judges the material once; with the ramp still loading it cannot judge the
    // material the tiles will have: the tile waits for the ramp.
    if (m_materialFlags == MATERIAL_UNTRIED && m_ramp && !IGrTextureIsIdle(GrTextureObject(m_ramp)))
        return false;
    u32 bytes = 0;
    const void* content = FileLock(tile->file, &bytes);
    GmMapTileImage image;
    // A failed decode closes the file, and with no file left any later call returns true at once.
    // The content must be unlocked before its file handle is closed.
    if (!GmMapTileDecode(content, bytes, &image)) {
        if (content)
            FileUnlock(tile->file, content);
        HandleClose(tile->file);
        tile->file = nullptr;
        return true;
    }
    // The texture takes the decoded bits over.
    HGrTexture texture =
        GrTextureCreate(image.bits, image.format, image.dims, image.levels, TILE_TEXTURE_FLAGS);
    image.bits = nullptr;
    HGrMaterial material = texture ? TileMaterial(texture, m_ramp) : nullptr;
    if (texture)
        HandleClose(texture);
    if (material && m_materialFlags == MATERIAL_UNTRIED) {
        if (!GrDeviceExists()) {
            // Nothing to validate on yet: the tile waits for the device.
            HandleClose(material);
            // The state stays MATERIAL_UNTRIED and no model is made, so the next attempt decodes
            // the picture again.
            FileUnlock(tile->file, content);
            return false;
        }
        if (!GrDeviceValidateMaterial(nullptr, material)) {
            LogMsg(1, "World map tiles off: the device cannot draw their material");
            // From here on Make returns null, and tiles with a file but no model are not decoded.
            // This tile still reports true, so that it leaves the pending list.
            m_materialFlags = MATERIAL_REFUSED;
            HandleClose(material);
            FileUnlock(tile->file, content);
            return true;
        }
        m_materialFlags = MATERIAL_WORKS;
    }
    if (material) {
        if (HGrGeoset geoset = TileGeoset(*tile)) {
            // The model is built from the geoset and material, after which the local handles are
            // closed on each path. If the geoset cannot be made, the tile simply keeps no model.
            const void* geometry[1] = {geoset};
            tile->model = GmMapModelCreate(1, geometry, &material);
            HandleClose(geoset);
        }
        HandleClose(material);
    }
    FileUnlock(tile->file, content);
    return true;
}


void GmMapTileCache::UpdateExplored(i64 x0, i64 y0, i64 x1, i64 y1) {
    for (auto& [key, tile] : m_tiles) {
        // The ranges exclude x1 and y1. Tiles without a model need no work, since LoadTile reads
        // the current explored bits when it builds one.
        if (!tile->model || (i64)tile->x < x0 || (i64)tile->x >= x1 || (i64)tile->y < y0 || (i64)tile->y >= y1)
            continue;
        if (HGrGeoset geoset = TileGeoset(*tile)) {
            GrModelSetGeometry(tile->model, 0, geoset);
            HandleClose(geoset);
        }
    }
}

void GmMapTileCache::DropOlderThan(f32 clock, f32 age) {
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        // With an age of 10, a tile last used at 5 seconds goes when the clock reaches 15. Destroy
        // comes before the erase, because it takes the tile's pointer out of the pending and
        // fading lists.
        if (clock - it->second->lastUse >= age) {
            Destroy(it->second.get());
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
}
