// The compass's mini-map: a disc showing the world map around the compass centre. The world
// map's 512-pixel tiles (or the map's own picture) are streamed into one small DXT1 texture
// that wraps around like a torus; as the centre moves, only the 32-texel strips coming into
// view are copied, block by block, without decoding. One texel is one world-map pixel, 96
// world units. Where the map or the world has no picture the background pattern shows.
//
// CompassMapStream holds the texel logic (which strips a centre needs, the copies and the
// pattern) on plain memory; CompassMap adds the pictures it reads and the disc it draws.
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Ui/WorldMap/CompassGeom.h"

constexpr u32 COMPASS_MAP_DIM = 128;     // texels a side: 93.75 in view, 32 to spare, a power of two
constexpr u32 COMPASS_MAP_STRIP = 32;    // the texture loads in steps of this many texels
constexpr float COMPASS_MAP_TEXEL = 96;  // world units a texel
constexpr u32 COMPASS_MAP_TILE = 512;    // a world map tile's side
constexpr u32 COMPASS_MAP_CACHE_SLOTS = 4;
constexpr u32 COMPASS_MAP_PATTERN_FILE = 9153;
constexpr u32 DXT1_BLOCK_BYTES = 8;

// A texel rectangle, x0 <= x < x1, y0 <= y < y1; texel (tx, ty) covers the world point
// (map x0 + 96 tx, map y1 - 96 ty).
struct CompassTexRect {
    i32 x0, y0, x1, y1;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const CompassTexRect&) const = default;
};

// A DXT1 picture held in memory: its level-0 blocks, row by row.
struct CompassDxt1 {
    u8** bits = nullptr;  // a GrImageAlloc block; null: none
    u32 width = 0, height = 0;
    u32 BlocksX() const { return (width + 3) / 4; }
    u32 BlocksY() const { return (height + 3) / 4; }
    const u8* Block(u32 bx, u32 by) const {
        return bits[0] + ((size_t)by * BlocksX() + bx) * DXT1_BLOCK_BYTES;
    }
    void Free();
};

// Reads an image (any kind the image front end knows) as DXT1 of one level: pictures in
// another format are converted (logged). False, and nothing held, when the data is no image,
// or its sides are 0, past 4,096 or not multiples of 4.
bool CompassDxt1Read(const void* data, u32 bytes, CompassDxt1* out);
bool CompassDxt1ReadFile(u32 fileId, CompassDxt1* out);

class CompassMapStream {
public:
    CompassMapStream();
    virtual ~CompassMapStream();
    CompassMapStream(const CompassMapStream&) = delete;
    CompassMapStream& operator=(const CompassMapStream&) = delete;

    // The map's world rectangle (x0, y0, x1, y1); its texel size is its size over 96, rounded.
    void SetMap(const float worldRect[4]);
    // The texels a centre needs: 4500 world units each way, widened to multiples of 32.
    CompassTexRect Needed(const float centre[2]) const;
    // Fills the strips of the needed rectangle that the loaded one lacks; true when any was
    // filled (the texture must be made again).
    bool Refresh(const float centre[2]);

    // The pattern (DXT1; sides powers of two); a pattern that is not gives way to the single
    // transparent block. Taken over.
    void SetPattern(CompassDxt1 pattern);
    // Copies texels: the blocks of T, whose sources start at (sx0, sy0) in the picture and wrap
    // at its sides (tiled); T on blocks.
    void CopyBlocks(const CompassDxt1& picture, const CompassTexRect& t, u32 sx0, u32 sy0);
    void FillPattern(const CompassTexRect& t);
    // One block of T from the pattern, or from a picture's block at source texel (sx, sy).
    void PatternBlock(i32 tx, i32 ty);
    void CopyBlock(const CompassDxt1& picture, u32 sx, u32 sy, i32 tx, i32 ty);

    const u8* Bits() const { return m_bits; }
    const u8* Block(i32 tx, i32 ty) const;
    CompassTexRect Loaded() const { return m_loaded; }
    CompassTexRect MapTexels() const { return m_mapTexels; }
    const float* MapRect() const { return m_mapRect; }
    u32 Stamp() const { return m_stamp; }

protected:
    // Fills T (on 32-texel lines) with the map's picture; the default is the pattern.
    virtual void Fill(const CompassTexRect& t) { FillPattern(t); }
    u8* BlockAt(i32 tx, i32 ty);

private:
    u8 m_bits[COMPASS_MAP_DIM * COMPASS_MAP_DIM / 2] = {};
    CompassTexRect m_mapTexels{};
    float m_mapRect[4] = {};
    CompassTexRect m_loaded{};
    u32 m_stamp = 0;
    CompassDxt1 m_pattern;
    bool m_patternOwned = false;
};

// The mini-map of the compass: the stream filled from the current map's pictures, and the disc.
class CompassMap final : public CompassMapStream {
public:
    explicit CompassMap(const CompassRect& rect);
    ~CompassMap() override;
    void Resize(const CompassRect& rect);
    // Refreshes the texture and turns it about the centre.
    void Update(const float centre[2], const float dir[2]);
    void Paint(FrameId frame);
    HGrModel Model() const { return m_disc; }

protected:
    void Fill(const CompassTexRect& t) override;

private:
    struct Slot {
        u32 x = 0xFFFFFFFF, y = 0xFFFFFFFF;
        CompassDxt1 image;
        u32 stamp = 0;
    };
    void Begin();
    void FillFromWorld(const CompassTexRect& c, const i32 worldRect[4]);
    void FillFromPicture(const CompassTexRect& c);
    const CompassDxt1* Tile(u32 x, u32 y);
    void PlaceDisc();
    bool Rebuild();
    static HGrModel BuildDisc(HGrMaterial material);

    CompassRect m_rect;
    HGrModel m_disc = nullptr;
    HGrTexture m_texture = nullptr;
    bool m_begun = false;
    u32 m_mapId = 0, m_world = 0, m_picture = 0;
    i32 m_worldRect[4] = {};
    bool m_pictureRead = false;
    CompassDxt1 m_pictureImage;
    Slot m_slots[COMPASS_MAP_CACHE_SLOTS];
};
