// The terrain's tile textures: tile files prepared once with their low tile and colour, the
// cache of tiles by name and the atlas that holds every tile of the map.
//
// A prepared tile file is the high tile as a texture file, then a chunk file (type 7: chunk 1
// the low tile as a DDS image, chunk 2 the tile's RGB565 colour) and a 12-byte trailer (u32
// offset of the chunk file, u32 0, u32 TILE_TRAILER_MAGIC). Tile files are downloaded content:
// anything that does not read as such a tile gives the solid white substitute.
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

constexpr u16 R = PIECE_ROTATED;
constexpr u16 NO_SPEC = 0xFFFF;
constexpr u32 BLOCK = 16;             // bytes of a DXT3 block
constexpr u32 LOW_SOURCE_LEVEL = 2;   // the high tile's 64 x 64 level makes the pieces
constexpr u32 PIECE_SIDE = 32;        // texels of a piece on the low tile's first level
constexpr float MIP_FILTER = 0.5f;
constexpr u32 ATLAS_LEVELS = 6;
constexpr u32 ATLAS_FLAGS = GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_FORCE_MIP_LEVELS |
                            GR_TEXTURE_HIGH_PRIORITY;

u32 SideBlocks(u32 side) {
    return side > 4 ? side / 4 : 1;
}

// Every block of every level of a DXT3 image set to one block.
u8** SolidImage(u32 side, u32 levels, const u8 block[BLOCK]) {
    u8** bits = GrImageAlloc(GR_FORMAT_DXT3, {side, side}, levels, nullptr);
    for (u32 l = 0; l < levels; ++l) {
        const u32 blocks = SideBlocks(side >> l) * SideBlocks(side >> l);
        for (u32 b = 0; b < blocks; ++b)
            MemCopy(bits[l] + BLOCK * b, block, BLOCK);
    }
    return bits;
}

void OpaqueWhiteBlock(u8 block[BLOCK]) {
    MemSet(block, 0xFF, 8);
    StoreLe16(block + 8, 0xFFFF);
    MemSet(block + 10, 0, 6);
}

// A DXT3 block turned half a turn: its texels (alphas and colour indices) in reverse order.
void RotateBlock(const u8* in, u8* out) {
    const u64 alpha = LoadLe32(in) | (u64)LoadLe32(in + 4) << 32;
    u64 a = 0;
    for (u32 i = 0; i < 16; ++i)
        a |= ((alpha >> (4 * i)) & 0xF) << (4 * (15 - i));
    StoreLe32(out, (u32)a);
    StoreLe32(out + 4, (u32)(a >> 32));
    MemCopy(out + 8, in + 8, 4);
    const u32 indices = LoadLe32(in + 12);
    u32 x = 0;
    for (u32 i = 0; i < 16; ++i)
        x |= ((indices >> (2 * i)) & 3) << (2 * (15 - i));
    StoreLe32(out + 12, x);
}

// The high tile's levels 2..5 (64 x 64 down), plain and with each quadrant turned half a turn
// in place.
void PieceSources(u8* const* high, u8** plain, u8** rotated) {
    for (u32 l = 0; l < TILE_LEVELS; ++l) {
        const u32 blocks = SideBlocks((HTILE_SIDE >> LOW_SOURCE_LEVEL) >> l), quad = blocks / 2;
        const u8* src = high[LOW_SOURCE_LEVEL + l];
        MemCopy(plain[l], src, (size_t)blocks * blocks * BLOCK);
        for (u32 by = 0; by < blocks; ++by) {
            for (u32 bx = 0; bx < blocks; ++bx) {
                const u32 qx = bx / quad * quad, qy = by / quad * quad;
                const u32 tx = qx + quad - 1 - (bx - qx), ty = qy + quad - 1 - (by - qy);
                RotateBlock(src + BLOCK * (by * blocks + bx), rotated[l] + BLOCK * (ty * blocks + tx));
            }
        }
    }
}

// The low tile's 16 pieces composed from the high tile, its blocks in piece order.
u8** ComposeLowTile(u8* const* high) {
    const Coord2u source{HTILE_SIDE >> LOW_SOURCE_LEVEL, HTILE_SIDE >> LOW_SOURCE_LEVEL};
    u8** plain = GrImageAlloc(GR_FORMAT_DXT3, source, TILE_LEVELS, nullptr);
    u8** rotated = GrImageAlloc(GR_FORMAT_DXT3, source, TILE_LEVELS, nullptr);
    PieceSources(high, plain, rotated);
    const Coord2u dims{LTILE_SIDE, LTILE_SIDE};
    u8** grid = GrImageAlloc(GR_FORMAT_DXT3, dims, TILE_LEVELS, nullptr);
    for (u32 n = 0; n < TILE_PIECES; ++n) {
        const Coord2u at{n % 4 * PIECE_SIDE, n / 4 * PIECE_SIDE};
        for (u32 k = 0; k < 2; ++k) {
            const u32 spec = TILE_PIECE_SPECS[n][k];
            if (spec == NO_SPEC)
                break;
            const u32 q = spec & 3;
            const Rect2u rect{q % 2 * PIECE_SIDE, q / 2 * PIECE_SIDE, q % 2 * PIECE_SIDE + PIECE_SIDE,
                              q / 2 * PIECE_SIDE + PIECE_SIDE};
            GrImageBltRect(grid, nullptr, GR_FORMAT_DXT3, at, dims, spec & R ? rotated : plain, nullptr,
                           GR_FORMAT_DXT3, rect, source, TILE_LEVELS, k);
        }
    }
    u8** pieces = GrImageAlloc(GR_FORMAT_DXT3, dims, TILE_LEVELS, nullptr);
    for (u32 l = 0; l < TILE_LEVELS; ++l) {
        const u32 rowBlocks = SideBlocks(LTILE_SIDE >> l), side = rowBlocks / 4;
        u8* out = pieces[l];
        for (u32 n = 0; n < TILE_PIECES; ++n)
            for (u32 by = 0; by < side; ++by, out += BLOCK * side)
                MemCopy(out, grid[l] + BLOCK * ((n / 4 * side + by) * rowBlocks + n % 4 * side), BLOCK * side);
    }
    GrImageFree(grid);
    GrImageFree(rotated);
    GrImageFree(plain);
    return pieces;
}

// The colour the first texel of the tile's 1 x 1 level shows, as RGB565.
u16 TileColour(const u8* block) {
    const u32 c[2] = {LoadLe16(block + 8), LoadLe16(block + 10)};
    u32 r[4], g[4], b[4];
    for (u32 i = 0; i < 2; ++i) {
        const u32 r5 = c[i] >> 11, g6 = (c[i] >> 5) & 63, b5 = c[i] & 31;
        r[i] = r5 << 3 | r5 >> 2;
        g[i] = g6 << 2 | g6 >> 4;
        b[i] = b5 << 3 | b5 >> 2;
    }
    for (u32* ch : {r, g, b}) {
        ch[2] = (2 * ch[0] + ch[1] + 1) / 3;
        ch[3] = (ch[0] + 2 * ch[1] + 1) / 3;
    }
    const u32 k = block[12] & 3;
    return (u16)((r[k] - r[k] / 32 + 4) / 8 << 11 | (g[k] - g[k] / 64 + 2) / 4 << 5 | (b[k] - b[k] / 32 + 4) / 8);
}

bool HasTrailer(const u8* content, u32 bytes) {
    return bytes >= TILE_TRAILER_BYTES && LoadLe32(content + bytes - 4) == TILE_TRAILER_MAGIC &&
           LoadLe32(content + bytes - 8) == 0;
}

// Decodes an image that must be DXT3 of the side with exactly `levels` levels.
u8** ReadTileImage(u32 bytes, const void* data, u32 side, u32 levels) {
    u8** bits = nullptr;
    u32 format = 0, got = 0;
    Coord2u dims{};
    if (!GrImageReadData(bytes, data, &bits, nullptr, &format, &dims, &got))
        return nullptr;
    if (format != GR_FORMAT_DXT3 || dims.x != side || dims.y != side || got != levels) {
        GrImageFree(bits);
        return nullptr;
    }
    return bits;
}

// Reads a prepared tile file into the record; false, the record unchanged, when any part of it
// is missing or not as a prepared file holds it.
bool ReadPrepared(TrnTile* tile, const u8* content, u32 bytes) {
    if (!HasTrailer(content, bytes))
        return false;
    const u32 offset = LoadLe32(content + bytes - TILE_TRAILER_BYTES);
    if (offset > bytes - TILE_TRAILER_BYTES)
        return false;
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes - TILE_TRAILER_BYTES - offset, content + offset);
    if (!riff)
        return false;
    u8** low = nullptr;
    u32 lowBytes = 0, colourBytes = 0;
    if (RiffGetTypeOf(riff) == TILE_CHUNK_FILE_TYPE) {
        if (const void* image = RiffChunkLockRead(riff, TILE_CHUNK_LOW, &lowBytes)) {
            low = ReadTileImage(lowBytes, image, LTILE_SIDE, TILE_LEVELS);
            RiffChunkUnlockRead(riff, TILE_CHUNK_LOW);
        }
    }
    u16 colour = 0;
    if (const void* c = low ? RiffChunkLockRead(riff, TILE_CHUNK_COLOUR, &colourBytes) : nullptr) {
        colour = LoadLe16(c);
        RiffChunkUnlockRead(riff, TILE_CHUNK_COLOUR);
    }
    RiffClose(riff);
    u8** high = low && colourBytes == 2 ? ReadTileImage(bytes, content, HTILE_SIDE, HTILE_LEVELS) : nullptr;
    if (!high) {
        GrImageFree(low);
        return false;
    }
    tile->low = low;
    tile->high = high;
    tile->colour = colour;
    return true;
}

void Substitute(TrnTile* tile) {
    u8 white[BLOCK];
    OpaqueWhiteBlock(white);
    tile->low = SolidImage(LTILE_SIDE, TILE_LEVELS, white);
    tile->high = SolidImage(HTILE_SIDE, HTILE_LEVELS, white);
    tile->colour = TILE_SOLID_COLOUR;
}

TrnTile* NewTile(const char16_t* name) {
    TrnTile* tile = new TrnTile;
    const u32 chars = StrLen(name) + 1;
    tile->name = new char16_t[chars];
    MemCopy(tile->name, name, chars * sizeof(char16_t));
    ListInitTwoLinks(&tile->hashLink);
    return tile;
}

void FreeTile(TrnTile* tile) {
    GrImageFree(tile->low);
    GrImageFree(tile->high);
    delete[] tile->name;
    delete tile;
}

}  // namespace

const u16 ITerrain::TILE_PIECE_SPECS[TILE_PIECES][2] = {
    {R | 0, 0},       {R | 3, NO_SPEC}, {1, NO_SPEC},     {R | 0, NO_SPEC}, {R | 1, NO_SPEC}, {2, NO_SPEC},
    {R | 1, 1},       {2, 1},           {3, NO_SPEC},     {R | 3, 3},       {R | 2, NO_SPEC}, {R | 0, 3},
    {0, NO_SPEC},     {0, R | 3},       {0, 1},           {R | 2, 2},
};

bool TrnTexTileBloat(u32 bytes, const void* data, TArray<u8>* out) {
    u8** bits = nullptr;
    u32 format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageReadData(bytes, data, &bits, nullptr, &format, &dims, &levels))
        return false;
    bool ok = format == GR_FORMAT_DXT3 && dims.x == HTILE_SIDE && dims.y == HTILE_SIDE;
    TArray<u8> image;
    if (ok) {
        GrImageGenerateMips(bits, nullptr, format, dims, levels, HTILE_LEVELS, MIP_FILTER);
        ok = GrImageWrite(&image, u"attx", bits, nullptr, format, dims, HTILE_LEVELS);
    }
    TArray<u8> dds;
    if (ok) {
        u8** low = ComposeLowTile(bits);
        ok = GrImageWrite(&dds, u"dds", low, nullptr, GR_FORMAT_DXT3, {LTILE_SIDE, LTILE_SIDE}, TILE_LEVELS);
        GrImageFree(low);
    }
    if (ok) {
        HRiff riff = RiffCreate(TILE_CHUNK_FILE_TYPE);
        TArray<u8>* chunk = RiffChunkLockWrite(riff, TILE_CHUNK_LOW);
        chunk->Add(dds.Ptr(), dds.Count());
        RiffChunkUnlockWrite(riff, TILE_CHUNK_LOW);
        chunk = RiffChunkLockWrite(riff, TILE_CHUNK_COLOUR);
        StoreLe16(ByteArrayAppend(chunk, 2), TileColour(bits[HTILE_LEVELS - 1]));
        RiffChunkUnlockWrite(riff, TILE_CHUNK_COLOUR);
        out->Add(image.Ptr(), image.Count());
        const u32 offset = out->Count();
        RiffSave(riff, out);
        RiffClose(riff);
        u8* trailer = ByteArrayAppend(out, TILE_TRAILER_BYTES);
        StoreLe32(trailer, offset);
        StoreLe32(trailer + 4, 0);
        StoreLe32(trailer + 8, TILE_TRAILER_MAGIC);
    }
    GrImageFree(bits);
    return ok;
}

bool TrnTexTileLoad(TrnTile* tile, HFile file, bool writable) {
    if (!file) {
        Substitute(tile);
        return false;
    }
    u32 bytes = 0;
    const u8* content = static_cast<const u8*>(FileLock(file, &bytes));
    bool ok = ReadPrepared(tile, content, bytes);
    TArray<u8> prepared;
    if (!ok && !HasTrailer(content, bytes)) {
        LogMsg(1, "Bloating terrain texture: '%S'", FilePrintName(tile->name).Text());
        // Read from the prepared bytes themselves, so that a file that cannot be written back
        // still loads.
        ok = TrnTexTileBloat(bytes, content, &prepared) && ReadPrepared(tile, prepared.Ptr(), prepared.Count());
    }
    FileUnlock(file, content);
    if (ok && prepared.Count() && writable && !FileWriteWait(file, prepared.Ptr(), prepared.Count()))
        LogMsg(2, "Terrain texture '%S' could not be written back.", FilePrintName(tile->name).Text());
    if (!ok)
        Substitute(tile);
    return ok;
}

void TrnTexAtlasCreate(TrnTileAtlas* atlas, u32 count) {
    ASSERTMSG(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
    HandleCloseSafe(atlas->texture);
    *atlas = {};
    u32 k = 0;
    while ((1u << k) < count + 1)
        ++k;
    atlas->m_tileDims = {1u << (k - k / 2), 1u << (k / 2)};
    const TrnCoord& d = atlas->m_tileDims;
    atlas->texture = GrTextureCreateEmpty(GR_FORMAT_DXT3, {HTILE_SIDE * d.x, HTILE_SIDE * d.y}, ATLAS_LEVELS,
                                          ATLAS_FLAGS);
    u8 grey[BLOCK] = {};
    StoreLe16(grey + 8, TILE_SOLID_SLOT_COLOUR);
    StoreLe16(grey + 10, TILE_SOLID_SLOT_COLOUR);
    u8** solid = SolidImage(HTILE_SIDE, HTILE_LEVELS, grey);
    HGrTexture slot = GrTextureCreate(solid, GR_FORMAT_DXT3, {HTILE_SIDE, HTILE_SIDE}, HTILE_LEVELS, 0);
    GrTextureBltRect(atlas->texture, {0, 0}, slot, {0, 0, HTILE_SIDE, HTILE_SIDE}, 0, 0);
    HandleClose(slot);
    GrImageFree(solid);
    for (u32 i = 0; i < 2; ++i) {
        const u32 slots = i ? d.y : d.x;
        atlas->slot[i] = 1.0f / (float)slots;
        atlas->texel[i] = 1.0f / (float)(HTILE_SIDE * slots);
        atlas->solid[i] = atlas->slot[i] / 2;
        atlas->quadExtent[i] = atlas->slot[i] / 2 - 17 * atlas->texel[i];
        for (u32 q = 0; q < 4; ++q)
            atlas->quadOrigin[q][i] = ((i ? q / 2 : q % 2) ? atlas->slot[i] / 2 : 0) + 8.5f * atlas->texel[i];
    }
    atlas->m_advTilePos = {d.x > 1 ? 1u : 0u, d.x > 1 ? 0u : 1u};
    atlas->next[0] = (float)atlas->m_advTilePos.x * atlas->slot[0];
    atlas->next[1] = (float)atlas->m_advTilePos.y * atlas->slot[1];
}

void TrnTexAtlasAddTile(TrnTileAtlas* atlas, TrnTile* tile) {
    TrnCoord& at = atlas->m_advTilePos;
    ASSERTMSG(at.x < atlas->m_tileDims.x, "m_advTilePos.x < m_tileDims.x");
    ASSERTMSG(at.y < atlas->m_tileDims.y, "m_advTilePos.y < m_tileDims.y");
    HGrTexture texture = GrTextureCreate(tile->high, GR_FORMAT_DXT3, {HTILE_SIDE, HTILE_SIDE}, HTILE_LEVELS, 0);
    GrTextureBlt(atlas->texture, {HTILE_SIDE * at.x, HTILE_SIDE * at.y}, texture, 0);
    HandleClose(texture);
    tile->u = atlas->next[0];
    tile->v = atlas->next[1];
    atlas->last[0] = tile->u;
    atlas->last[1] = tile->v;
    if (++at.x == atlas->m_tileDims.x) {
        at.x = 0;
        ++at.y;
    }
    atlas->next[0] = (float)at.x * atlas->slot[0];
    atlas->next[1] = (float)at.y * atlas->slot[1];
}

void TrnTexSetTiles(CTexMgr* tex, CTerrain*, u32 count, const char16_t* names) {
    if (count > MAP_TILE_MAX_COUNT) {
        LogMsg(2, "Terrain: %u tile textures named; the first %u are loaded.", count, MAP_TILE_MAX_COUNT);
        count = MAP_TILE_MAX_COUNT;
    }
    // The names, each either known (a record of the cache or an earlier name of this call) or
    // opened: for reading and writing when the file allows it, else for reading only.
    struct Named {
        const char16_t* name;
        TrnTile* known;
        u32 first;  // the index of the same name's first appearance
        HFile file;
        bool writable;
    } named[MAP_TILE_MAX_COUNT];
    const char16_t* p = names;
    for (u32 i = 0; i < count; ++i) {
        Named& n = named[i];
        n = {p, tex->tileCache.FindStrI(p), i, nullptr, false};
        for (u32 j = 0; j < i && n.first == i; ++j)
            n.first = StrCmpI(named[j].name, p) ? i : j;
        if (!n.known && n.first == i && (n.file = FileOpen(p, FILE_OPEN_READ))) {
            // Only a file that exists is opened for writing (which would create one), and an
            // archive's stream only when the archive was opened for writing.
            constexpr u32 BOTH = FILE_OPEN_READ | FILE_OPEN_WRITE;
            if (!ExtractArchiveFileId(p) || FileArchiveAllows(nullptr, BOTH)) {
                if (HFile both = (HandleClose(n.file), FileOpen(p, BOTH))) {
                    n.file = both;
                    n.writable = true;
                } else {
                    n.file = FileOpen(p, FILE_OPEN_READ);
                }
            }
        }
        p += StrLen(p) + 1;
    }
    const u32 records = count ? count : 1;
    tex->tiles.SetCount(records);
    tex->tileColours.SetCount(records);
    TrnTexAtlasCreate(&tex->atlas, records);
    for (u32 i = 0; i < count; ++i) {
        Named& n = named[i];
        TrnTile* tile = n.known ? n.known : n.first < i ? tex->tiles[n.first] : nullptr;
        if (!tile) {
            tile = NewTile(n.name);
            if (!TrnTexTileLoad(tile, n.file, n.writable))
                LogMsg(2, "Terrain texture '%S' failed to load.Solid texture substituted.",
                       FilePrintName(n.name).Text());
            tex->tileCache.Add(tile, StrHashI(tile->name));
        }
        tex->tiles[i] = tile;
        TrnTexAtlasAddTile(&tex->atlas, tile);
        tex->tileColours[i] = tile->colour;
        HandleCloseSafe(n.file);
    }
    if (!count) {
        TrnTile* tile = tex->tileCache.FindStrI(u"SolidWhite");
        if (!tile) {
            tile = NewTile(u"SolidWhite");
            Substitute(tile);
            tex->tileCache.Add(tile, StrHashI(tile->name));
        }
        tex->tiles[0] = tile;
        TrnTexAtlasAddTile(&tex->atlas, tile);
        tex->tileColours[0] = tile->colour;
    }
}

void TrnTexTilesDestroy(CTexMgr* tex) {
    while (TrnTile* tile = tex->tileCache.Head()) {
        tex->tileCache.Unlink(tile);
        FreeTile(tile);
    }
    tex->tiles.Clear();
    tex->tileColours.Clear();
    HandleCloseSafe(tex->atlas.texture);
    tex->atlas = {};
}

const u16* TrnTexGetTileColors(const CTerrain* terrain, u32* count) {
    TrnCheckClient(terrain);
    *count = terrain->texMgr.tileColours.Count();
    return terrain->texMgr.tileColours.Ptr();
}
