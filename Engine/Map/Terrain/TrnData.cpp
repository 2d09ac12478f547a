// The terrain's element data: the stored (stripped) form bloated into the loadable form, and
// the loadable form imported into a terrain. Both are outside data: every length, count and
// value is checked before it is used, and a bad section fails the whole step.
#include <cmath>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

// The numbers do not give the order in the data; that is the order of the calls in Bloater::Run
// and Importer::Run.
enum : u8 {
    TAG_HEADER = 0,
    TAG_HEIGHTS = 1,
    TAG_TILE_IDS = 2,
    TAG_ORIENTATION = 3,  // and, after the shadows, the optional shiny block
    TAG_TILE_LIST = 4,
    TAG_TILE_TYPES = 5,
    TAG_SHADOWS = 7,
    TAG_INTENSITY = 9,
    TAG_END = 255,
};

constexpr u32 STRIP_HEADER_BYTES = 9;
// Two 32-bit dimensions, view range and sun angle as floats, two shadow colour bytes, then ambient
// and diffuse as floats: 8 + 8 + 2 + 8.
constexpr u32 BLOAT_HEADER_BYTES = 26;
constexpr u32 SHINY_BYTES = 17;
constexpr float SUN_ANGLE_MAX = 1.5707964f;
constexpr float FACTOR_MIN = 0.01f;

// The 96-unit size of the grid must be the map rect's.
bool DimsMatchRect(u32 w, u32 h, const TrnRect& rect) {
    return (float)w * TRN_XY_DIST == rect.x1 - rect.x0 && (float)h * TRN_XY_DIST == rect.y1 - rect.y0;
}

bool DimsValid(u32 w, u32 h) {
    // The product is formed in 64 bits so that huge dimensions cannot wrap to a small area; the
    // importer reads them as full 32-bit values.
    return w && h && w % TRN_CHUNK_CELLS == 0 && h % TRN_CHUNK_CELLS == 0 && (u64)w * h <= TRN_MAX_CELLS;
}

void StoreF32(u8* p, float f) {
    u32 bits;
    MemCopy(&bits, &f, 4);
    StoreLe32(p, bits);
}

// Uses up the byte even when it is another tag, which suits callers that give up on a mismatch;
// Shadows and Shiny look at their optional tag before taking it.
bool TakeTag(const u8** p, const u8* end, u8 tag) {
    const u8* t = CursorTake(p, end, 1);
    return t && *t == tag;
}

// ---- Bloat ---------------------------------------------------------------------------------------

class Bloater {
public:
    Bloater(const TrnMapContext& context, const u8* data, const u8* end, TArray<u8>* out)
        : m_context(context), m_p(data), m_end(end), m_out(out) {}

    bool Run() {
        // Header has to come first, as it sets the dimensions and the sun angle, and Heights
        // before Intensity, which reads the decoded heights and takes nothing from the input.
        // Orientation has two bits a cell, hence the division by 4. The first failure stops the
        // chain with the output half written, and TrnDataBloat cuts that off.
        return Signature() && Header() && Heights() && Bytes(TAG_TILE_IDS, (u64)m_w * m_h) && List(TAG_TILE_LIST) &&
               List(TAG_TILE_TYPES) && Bytes(TAG_ORIENTATION, (u64)m_w * m_h / 4) && Intensity() && Shadows() &&
               Shiny() && End();
    }

private:
    // A section's tag and length; the length is patched by EndSection.
    u32 BeginSection(u8 tag) {
        m_out->Add(tag);
        const u32 at = m_out->Count();
        ByteArrayAppendU32(m_out, 0);
        return at;
    }
    // The length leaves out its own four bytes. If the array was empty at the start, the header's
    // length field is at 9 and its section ends at 39, so 39 - 9 - 4 = 26 is stored.
    void EndSection(u32 at) { StoreLe32(m_out->Ptr() + at, m_out->Count() - at - 4); }

    bool Signature() {
        const u8* sig = CursorTake(&m_p, m_end, 8);
        if (!sig || LoadLe32(sig) != TRN_DATA_SIGNATURE || LoadLe32(sig + 4) != TRN_DATA_VERSION)
            return false;
        m_out->Add(sig, 8);
        return true;
    }

    bool Header() {
        const u8* body;
        if (!TakeTag(&m_p, m_end, TAG_HEADER) || !(body = CursorTake(&m_p, m_end, STRIP_HEADER_BYTES)))
            return false;
        // Bits 0-5 are the view range in chunk sizes, bits 6-7 have to be 2, bits 8-15 are the
        // cell spacing, and bits 16-23 and 24-31 are height and width in chunks, less one. A top
        // byte of 3 gives a width of 4 chunks.
        const u32 code = LoadLe32(body);
        if (((code >> 6) & 3) != 2 || ((code >> 8) & 0xFF) != TRN_XY_DIST)
            return false;
        m_w = ((code >> 24) + 1) * TRN_CHUNK_CELLS;
        m_h = (((code >> 16) & 0xFF) + 1) * TRN_CHUNK_CELLS;
        if (!DimsValid(m_w, m_h) || !DimsMatchRect(m_w, m_h, m_context.rect))
            return false;
        // The byte scales linearly to radians: 127 gives about 0.785.
        m_sunAngle = body[4] * 282.74335f / 45720;
        u8 b[BLOAT_HEADER_BYTES];
        StoreLe32(b, m_w);
        StoreLe32(b + 4, m_h);
        StoreF32(b + 8, (float)((code & 63) * TRN_CHUNK_WORLD_SIZE));
        StoreF32(b + 12, m_sunAngle);
        b[16] = body[5];
        b[17] = body[6];
        StoreF32(b + 18, body[7] * 2.0f / 255);
        StoreF32(b + 22, body[8] * 2.0f / 255);
        const u32 at = BeginSection(TAG_HEADER);
        m_out->Add(b, BLOAT_HEADER_BYTES);
        EndSection(at);
        return true;
    }

    bool Heights() {
        // The sections after the heights need at least w h + w h / 4 bytes: refuse short data
        // before the heights' room is made.
        const u64 cells = (u64)m_w * m_h;
        if (!TakeTag(&m_p, m_end, TAG_HEIGHTS) || (u64)(m_end - m_p) < cells + cells / 4)
            return false;
        const u32 at = BeginSection(TAG_HEIGHTS);
        // Kept as an offset and not a pointer, because the array can move as later sections are
        // added.
        m_heights = m_out->Count();
        if (!TrnHeightDecodeAppend(m_w, m_h, &m_p, m_end, m_out))
            return false;
        EndSection(at);
        return true;
    }

    bool Bytes(u8 tag, u64 bytes) {
        const u8* body;
        if (!TakeTag(&m_p, m_end, tag) || !(body = CursorTake(&m_p, m_end, (size_t)bytes)))
            return false;
        const u32 at = BeginSection(tag);
        m_out->Add(body, (u32)bytes);
        EndSection(at);
        return true;
    }

    // The packed entries are written out as one byte each behind a count byte; the reader yields
    // at most 255 entries, so the count fits.
    bool List(u8 tag) {
        u8 values[256];
        u32 count;
        if (!TakeTag(&m_p, m_end, tag) || !TrnPackedListRead(&m_p, m_end, values, &count))
            return false;
        const u32 at = BeginSection(tag);
        m_out->Add((u8)count);
        m_out->Add(values, count);
        EndSection(at);
        return true;
    }

    bool Intensity() {
        const u64 cells = (u64)m_w * m_h;
        const u32 at = BeginSection(TAG_INTENSITY);
        // The heights stay where they are while the intensity is appended after them.
        m_out->Reserve((u32)cells);
        const u8* base = m_out->Ptr();
        // A unit vector in the x-z plane: along x at angle 0, along z at a right angle.
        const float light[3] = {std::cos(m_sunAngle), 0.0f, std::sin(m_sunAngle)};
        // The heights are read from the same array that receives the intensity, so growth during
        // the call would leave the source pointer dangling. Room for one byte a cell was therefore
        // reserved above, and the assertion below checks that the block did not move.
        TrnTexComputeIntensity({m_w, m_h}, light, m_out->Ptr() + m_heights, m_out);
        ASSERT(base == m_out->Ptr());
        EndSection(at);
        return true;
    }

    bool Shadows() {
        const u32 chunks = (m_w / TRN_CHUNK_CELLS) * (m_h / TRN_CHUNK_CELLS);
        const u32 at = BeginSection(TAG_SHADOWS);
        if (m_p < m_end && *m_p == TAG_SHADOWS) {
            ++m_p;
            for (u32 c = 0; c < chunks; ++c) {
                const u8* count = CursorTakeU32(&m_p, m_end);
                if (!count)
                    return false;
                // The count comes from the data, so the sum is made in 64 bits; near 2^32 a 32-bit
                // sum would wrap to a short length.
                const u8* body = CursorTake(&m_p, m_end, (u64)LoadLe32(count) + SHADOW_BLOCK_BYTES);
                if (!body)
                    return false;
                m_out->Add(count, 4);
                m_out->Add(body, LoadLe32(count) + SHADOW_BLOCK_BYTES);
            }
        } else {
            // No shadows stored: every entry empty.
            for (u32 c = 0; c < chunks; ++c) {
                // Keeps the section at one entry per chunk, whether or not shadows were stored.
                ByteArrayAppendU32(m_out, 0);
                MemZero(ByteArrayAppend(m_out, SHADOW_BLOCK_BYTES), SHADOW_BLOCK_BYTES);
            }
        }
        EndSection(at);
        return true;
    }

    bool Shiny() {
        // The block shares its tag with the orientation section and is told apart by its place
        // after the shadows. Its absence counts as success and writes nothing.
        if (m_p >= m_end || *m_p != TAG_ORIENTATION)
            return true;
        ++m_p;
        const u8* body = CursorTake(&m_p, m_end, SHINY_BYTES);
        if (!body)
            return false;
        const u32 at = BeginSection(TAG_ORIENTATION);
        m_out->Add(body, SHINY_BYTES);
        EndSection(at);
        return true;
    }

    bool End() {
        if (!TakeTag(&m_p, m_end, TAG_END))
            return false;
        EndSection(BeginSection(TAG_END));
        return true;
    }

    const TrnMapContext& m_context;
    const u8* m_p;
    const u8* m_end;
    TArray<u8>* m_out;
    u32 m_w = 0, m_h = 0;
    float m_sunAngle = 0;
    u32 m_heights = 0;  // offset of the decoded heights in the output
};

// ---- Import --------------------------------------------------------------------------------------

class Importer {
public:
    Importer(const TrnMapContext& context, const u8* data, const u8* end) : m_context(context), m_p(data), m_end(end) {}
    // Run can fail after Header has allocated the terrain, and the destructor then releases it. On
    // success Run nulls m_terrain, which hands ownership to the caller.
    ~Importer() {
        if (m_terrain)
            TrnDestroy(m_terrain);
    }

    CTerrain* Run(const char16_t* names, u32 namesChars) {
        const u8* sig = CursorTake(&m_p, m_end, 8);
        if (!sig || LoadLe32(sig) != TRN_DATA_SIGNATURE || LoadLe32(sig + 4) != TRN_DATA_VERSION)
            return nullptr;
        // Header creates m_terrain, so it has to succeed before the later calls form addresses
        // inside it. Tiles comes after the tile ids because it checks them against the tile list.
        if (!Header() || !Heights() || !Grid(TAG_TILE_IDS, &m_terrain->mapMgr.tileIds) || !Tiles() ||
            !Orientation() || !Grid(TAG_INTENSITY, &m_terrain->mapMgr.intensity) || !Shadows() || !Shiny() ||
            !Section(TAG_END))
            return nullptr;
        Names(names, namesChars);
        CTerrain* t = m_terrain;
        m_terrain = nullptr;
        return t;
    }

private:
    // The next section's body, when its tag is the one expected and its length fits.
    bool Section(u8 tag) {
        // Works on a copy of the cursor, so a wrong tag or a length past the end leaves m_p where
        // it was. m_body and m_bodyBytes describe this section until the next successful call.
        const u8* head = m_p;
        const u8* t = CursorTake(&head, m_end, 5);
        if (!t || t[0] != tag)
            return false;
        const u32 length = LoadLe32(t + 1);
        const u8* body = CursorTake(&head, m_end, length);
        if (!body)
            return false;
        m_body = body;
        m_bodyBytes = length;
        m_p = head;
        return true;
    }

    bool Header() {
        if (!Section(TAG_HEADER) || m_bodyBytes < BLOAT_HEADER_BYTES)
            return false;
        const u8* b = m_body;
        const u32 w = LoadLe32(b), h = LoadLe32(b + 4);
        const float view = LoadLeF32(b + 8), sun = LoadLeF32(b + 12);
        const float ambient = LoadLeF32(b + 18), diffuse = LoadLeF32(b + 22);
        if (!DimsValid(w, h) || !DimsMatchRect(w, h, m_context.rect))
            return false;
        // The ranges are written negated so that NaN, which fails these comparisons, is refused
        // for view and sun as well.
        if (!(view >= 0 && std::isfinite(view)) || !(sun >= 0 && sun <= SUN_ANGLE_MAX) || !std::isfinite(ambient) ||
            !std::isfinite(diffuse))
            return false;
        // The sections to come need at least 6.25 bytes a cell: refuse shorter data before
        // the grids are made.
        const u64 cells = (u64)w * h;
        // Per cell: 4 bytes of height, 1 of tile id, 1 of intensity and a quarter byte of
        // orientation. 1024 cells need 6400 bytes.
        if ((u64)(m_end - m_p) < 6 * cells + cells / 4)
            return false;
        m_terrain = TrnAlloc({w, h}, m_context.rect, m_context.flags);
        TrnSetViewRange(m_terrain, view);
        ITerrain::CTexMgr* tex = &m_terrain->texMgr;
        // Raises zero and negative factors to 0.01 instead of refusing them; diffuse is treated
        // the same way below.
        TrnTexSetAmbient(tex, m_terrain, ambient > FACTOR_MIN ? ambient : FACTOR_MIN);
        TrnTexSetSunAngle(tex, m_terrain, sun);
        TrnTexSetShadowColor(tex, m_terrain, LoadLe16(b + 16));
        TrnTexSetDiffuse(tex, m_terrain, diffuse > FACTOR_MIN ? diffuse : FACTOR_MIN);
        return true;
    }

    bool Heights() { return Section(TAG_HEIGHTS) && MapMgrLoadHeights(&m_terrain->mapMgr, m_body, m_bodyBytes); }

    bool Grid(u8 tag, CTiledGrid* grid) {
        return Section(tag) && MapMgrLoadBytes(&m_terrain->mapMgr, grid, m_body, m_bodyBytes);
    }

    bool List(u8 tag, u8 values[256], u32* count) {
        // The length is tested before 1 is taken from it, as 0 - 1 would wrap to a huge unsigned
        // value. The count is one byte, so it fits the 256-byte buffer.
        if (!Section(tag) || m_bodyBytes < 1 || m_bodyBytes - 1 < m_body[0])
            return false;
        *count = m_body[0];
        MemCopy(values, m_body + 1, *count);
        return true;
    }

    bool Tiles() {
        u8 list[256], types[256] = {};
        u32 listCount, typeCount;
        if (!List(TAG_TILE_LIST, list, &listCount) || !List(TAG_TILE_TYPES, types, &typeCount))
            return false;
        // Each tile's type keeps its low 7 bits; a tile the type list leaves out is of type 0.
        for (u32 i = 0; i < 256; ++i)
            types[i] = i < typeCount ? (u8)(types[i] & 0x7F) : 0;
        CMapMgr& m = m_terrain->mapMgr;
        MapMgrSetTiles(&m, listCount, list, types);
        // Every tile id must name a tile, unless there are none.
        if (listCount) {
            // The ids were loaded before the tile list was known, so they are checked here: with 3
            // tiles, ids 0 to 2 pass.
            const TrnCoord d = m.dims;
            for (u32 y = 0; y < d.y; ++y)
                for (u32 x = 0; x < d.x; ++x)
                    if (*GridByte(m.tileIds, x, y) >= listCount)
                        return false;
        }
        return true;
    }

    bool Orientation() {
        return Section(TAG_ORIENTATION) && MapMgrLoadOrientation(&m_terrain->mapMgr, m_body, m_bodyBytes);
    }

    bool Shadows() {
        u64 used;
        return Section(TAG_SHADOWS) && MapMgrLoadShadows(&m_terrain->mapMgr, m_body, m_bodyBytes, &used);
    }

    bool Shiny() {
        // Looks ahead without moving m_p, since the block is optional and the next section may be
        // the end tag.
        const u8* next = m_p;
        const u8* tag = CursorTake(&next, m_end, 1);
        if (!tag || *tag != TAG_ORIENTATION)
            return true;
        if (!Section(TAG_ORIENTATION) || m_bodyBytes < SHINY_BYTES)
            return false;
        const float a = LoadLeF32(m_body + 1), b = LoadLeF32(m_body + 5), c = LoadLeF32(m_body + 9),
                    d = LoadLeF32(m_body + 13);
        // Going by the call in Names, d, c, a and b are strength, scale, normal scale and height.
        // No texture name is known yet; when Names sets one, it passes these four values back in.
        TrnTexSetShiny(&m_terrain->texMgr, nullptr, d, c, a, b);
        return true;
    }

    // The dependency names: under map flag bit 3 the first is the shiny texture; the rest are
    // the tile textures. A list without its closing empty name ends where the characters do.
    void Names(const char16_t* names, u32 chars) {
        TArray<char16_t> tiles;
        u32 count = 0, at = 0;
        bool first = true;
        while (names && at < chars && names[at]) {
            u32 end = at;
            while (end < chars && names[end])
                ++end;
            if (end == chars)
                break;  // not ended: left out
            if (first && (m_context.flags & 0x8)) {
                const ITerrain::CTexMgr& tex = m_terrain->texMgr;
                TrnTexSetShiny(&m_terrain->texMgr, names + at, tex.shinyStrength, tex.shinyScale,
                               tex.shinyNormalScale, tex.shinyHeight);
            } else {
                // The terminator is copied along with the name: a two-character name at 0 has end
                // 2, adds 3 characters, and the next name starts at 3.
                tiles.Add(names + at, end - at + 1);
                ++count;
            }
            first = false;
            at = end + 1;
        }
        TrnTexSetTiles(&m_terrain->texMgr, m_terrain, count, tiles.Ptr());
    }

    const TrnMapContext& m_context;
    const u8* m_p;
    const u8* m_end;
    const u8* m_body = nullptr;
    u32 m_bodyBytes = 0;
    CTerrain* m_terrain = nullptr;
};

}  // namespace

bool TrnDataBloat(const TrnMapContext& context, u32 stripBytes, const void* stripData, TArray<u8>* out) {
    ASSERTMSG(!stripBytes || stripData, "!stripDataLength || stripData");
    ASSERTMSG(out, "buffer");
    // The array may already hold data, so a failed run is cut back to this length and leaves the
    // earlier contents in place.
    const u32 old = out->Count();
    const u8* data = static_cast<const u8*>(stripData);
    Bloater bloater(context, data, data + stripBytes, out);
    if (bloater.Run())
        return true;
    out->Truncate(old);
    return false;
}

CTerrain* TrnDataImport(const TrnMapContext& context, u32 dataBytes, const void* data, const char16_t* names,
                        u32 namesChars) {
    // No data (a dependency list alone) fails the load.
    if (!data)
        return nullptr;
    const u8* p = static_cast<const u8*>(data);
    Importer importer(context, p, p + dataBytes);
    return importer.Run(names, namesChars);
}
