// The world map's detailed tiles: 512 x 512 pictures of the archive kept while they lie near
// the visible range, opened when they first come into view, finished one per frame as their
// files become ready, faded in over a quarter of a second and dropped 10 seconds after they were
// last in view. Each tile is drawn over a 16 x 16 grid whose corners carry the explored value
// (GmMapExplored.h), looked up in the ramp texture by the tile's second stage.
//
// A tile without a file is kept (and aged) but never drawn; one whose picture does not decode to
// 512 x 512 keeps no model and no file until it is dropped and made again. A device that cannot
// draw the tile material stops all streaming. Event thread only.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"

constexpr u32 GM_MAP_TILE_SIZE = 512;
constexpr f32 GM_MAP_TILE_FADE = 0.25f;        // seconds a new tile fades in
constexpr f32 GM_MAP_TILE_KEEP = 10;           // seconds a tile outlives its last use
constexpr u32 GM_MAP_RAMP_FILE = 52024;

struct GmMapTile {
    u32 x = 0, y = 0;
    f32 fade = GM_MAP_TILE_FADE;
    HFile file = nullptr;
    f32 lastUse = 0;
    HGrModel model = nullptr;
    bool pending = false, fading = false;
};

// A tile picture decoded: its bits (GrImageFree), format, sides and levels.
struct GmMapTileImage {
    u8** bits = nullptr;
    u32 format = 0, levels = 0;
    Coord2u dims{};
    void Free();
};
// Decodes a tile file's bytes; false (nothing held) when they are no picture or not 512 x 512.
bool GmMapTileDecode(const void* data, u32 bytes, GmMapTileImage* out);

struct GmMapExplored;
// A tile's geoset: the 16 x 16 cells of the tile rectangle from its top-left corner at world-map
// pixel (x0, top), their explored values read from cell (firstX, firstY) of the explored bits.
HGrGeoset GmMapTileGeosetCreate(f32 x0, f32 top, const GmMapExplored& explored, i64 firstX, i64 firstY);

class GmMapTileCache {
public:
    // The tile material's state on the device.
    enum : u32 { MATERIAL_REFUSED = 0, MATERIAL_UNTRIED = 1, MATERIAL_WORKS = 2 };

    GmMapTileCache(u32 world, u32 materialFlags);
    ~GmMapTileCache();
    GmMapTileCache(const GmMapTileCache&) = delete;
    GmMapTileCache& operator=(const GmMapTileCache&) = delete;

    GmMapTile* Find(u32 x, u32 y);
    // Makes tile (x, y), opening its file (pending when it has one); null once the material was
    // refused.
    GmMapTile* Make(u32 x, u32 y, f32 clock);
    // Takes a tile off the pending list.
    void Unpend(GmMapTile* tile);
    // Finishes at most one pending tile, and advances the fade timers.
    void Update(f32 elapsed);
    // True when the tile is finished (or failed), false while it must wait.
    bool LoadTile(GmMapTile* tile, bool force);
    // Rebuilds the explored grid of the modelled tiles in x0 <= x < x1, y0 <= y < y1.
    void UpdateExplored(i64 x0, i64 y0, i64 x1, i64 y1);
    // Destroys every tile last used at least `age` seconds before the clock.
    void DropOlderThan(f32 clock, f32 age);

    u32 MaterialFlags() const { return m_materialFlags; }
    size_t Count() const { return m_tiles.size(); }
    size_t PendingCount() const { return m_pending.size(); }
    template <typename F>
    void ForEach(F f) const {
        for (const auto& [key, tile] : m_tiles)
            f(*tile);
    }

private:
    static u64 Key(u32 x, u32 y) { return (u64)x << 32 | y; }
    void Destroy(GmMapTile* tile);

    HGrTexture m_ramp = nullptr;
    std::unordered_map<u64, std::unique_ptr<GmMapTile>> m_tiles;
    std::vector<GmMapTile*> m_pending, m_fading;
    u32 m_materialFlags;
    u32 m_world;
};
