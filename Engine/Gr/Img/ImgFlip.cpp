// Flips. Uncompressed levels exchange pixels and rows; block levels move whole blocks and permute
// the index fields inside each block, so that no level is decoded unless a partial block spans
// several blocks in a flipped direction.
#include "Engine/Gr/Img/ImgFlip.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgReg.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgInt.h"

namespace {

// Mirrors image levels in place, in x, y or both, with one flipper object per pixel kind and
// direction. ImgFlip turns the format into a kind, finds the flipper through a hashed registry and
// runs it on each level until a block level cannot be flipped exactly. From that level on it
// decodes to ARGB, flips the pixels and encodes again. Pixel flippers swap bytes; block flippers
// swap whole blocks and move the index fields inside them, leaving endpoints alone. Fill registers
// the flippers, so a new kind needs an entry there and a matching result from ImgFlipKind.
class CFlipPixels : public CImgFlipper {
public:
    void Flip(u8* bits, const Coord2u& dims, size_t pitch) const override {
        const u32 p = m_kind / 8;
        // Holds one pixel during a swap, so a kind may be at most 32 bits.
        u8 tmp[4];
        if (m_flipY) {
            // Stops at half the height: going further would swap the rows back. With 5 rows, 0 and
            // 4, then 1 and 3 change places and row 2 stays.
            for (u32 y = 0; y < dims.y / 2; ++y) {
                u8* a = bits + y * pitch;
                u8* b = bits + (dims.y - 1 - y) * pitch;
                // Only the pixel bytes of a row move; padding up to pitch keeps its content.
                for (size_t i = 0; i < (size_t)dims.x * p; ++i) {
                    const u8 t = a[i];
                    a[i] = b[i];
                    b[i] = t;
                }
            }
        }
        if (m_flipX) {
            for (u32 y = 0; y < dims.y; ++y) {
                u8* row = bits + y * pitch;
                for (u32 x = 0; x < dims.x / 2; ++x) {
                    u8* a = row + x * p;
                    u8* b = row + (dims.x - 1 - x) * p;
                    memcpy(tmp, a, p);
                    memcpy(a, b, p);
                    memcpy(b, tmp, p);
                }
            }
        }
    }
};

// How one direction of a block level is mirrored: texel coordinate c maps to map[c].
struct AxisMap {
    // A permutation of 0 to 3 that is its own inverse, so two flips restore the block and no two
    // texels land on one place.
    u32 map[4];
    // Set when the blocks themselves also change places along this axis.
    bool moveBlocks;
};

AxisMap MakeAxis(bool flip, u32 dim) {
    AxisMap a{{0, 1, 2, 3}, false};
    if (!flip)
        return a;
    // From 4 texels up the sides are whole blocks, so reversing each block and the order of blocks
    // gives the exact mirror.
    if (dim >= 4) {
        a = AxisMap{{3, 2, 1, 0}, true};
    } else {
        // Within a single partial block only the texels inside the image are mirrored. For dim 3
        // the map is 2, 1, 0, 3: the padding texel 3 stays outside the image.
        for (u32 c = 0; c < dim; ++c)
            a.map[c] = dim - 1 - c;
    }
    return a;
}

// Moves each texel's index field of `bits` bits (starting at bit `start` of `field`).
u64 PermuteField(u64 field, u32 bits, const AxisMap& ax, const AxisMap& ay) {
    // The shift is done in 64 bits because 4-bit fields fill the whole word, the last one starting
    // at bit 60.
    const u64 mask = ((u64)1 << bits) - 1;
    u64 out = 0;
    for (u32 t = 0; t < 16; ++t) {
        const u32 x = t & 3, y = t >> 2;
        // Texels are numbered row by row from the lowest bits. With a full x flip and 2-bit
        // fields, texel 0 goes to 3, so bits 0-1 land in bits 6-7.
        const u32 to = 4 * ay.map[y] + ax.map[x];
        out |= ((field >> (bits * t)) & mask) << (bits * to);
    }
    return out;
}

// Rewrites only per-texel fields. Endpoints keep their values and order, so each index still
// selects the same palette entry after it moves.
void PermuteBlock(u8* block, u32 kind, const AxisMap& ax, const AxisMap& ay) {
    u8* colour = nullptr;
    if (kind == IMG_FLIP_KIND_DXT1) {
        colour = block;
    } else if (kind == IMG_FLIP_KIND_EXPLICIT) {
        const u64 alpha = (u64)ImgLoad32(block) | (u64)ImgLoad32(block + 4) << 32;
        const u64 out = PermuteField(alpha, 4, ax, ay);
        ImgStore32(block, (u32)out);
        ImgStore32(block + 4, (u32)(out >> 32));
        colour = block + 8;
    } else {
        // The first two bytes are the alpha endpoints; the sixteen 3-bit indices fill the
        // remaining 48 bits.
        ImgStore48(block + 2, PermuteField(ImgLoad48(block + 2), 3, ax, ay));
        if (kind == IMG_FLIP_KIND_INTERP)
            colour = block + 8;
    }
    if (colour)
        ImgStore32(colour + 4, (u32)PermuteField(ImgLoad32(colour + 4), 2, ax, ay));
}

class CFlipBlocks : public CImgFlipper {
public:
    void Flip(u8* bits, const Coord2u& dims, size_t pitch) const override {
        const u32 blockBytes = (m_kind == IMG_FLIP_KIND_DXT1 || m_kind == IMG_FLIP_KIND_DXTA) ? 8 : 16;
        ASSERTMSG(!m_flipX || dims.x < 4 || !(dims.x % DXT_BLOCK_CX), "!(dims.x % DXT_BLOCK_CX)");
        ASSERTMSG(!m_flipY || dims.y < 4 || !(dims.y % DXT_BLOCK_CY), "!(dims.y % DXT_BLOCK_CY)");
        const AxisMap ax = MakeAxis(m_flipX, dims.x);
        const AxisMap ay = MakeAxis(m_flipY, dims.y);
        const u32 nx = (dims.x + 3) / 4, ny = (dims.y + 3) / 4;
        u8 tmp[16];
        for (u32 by = 0; by < ny; ++by)
            for (u32 bx = 0; bx < nx; ++bx) {
                const u32 tx = ax.moveBlocks ? nx - 1 - bx : bx;
                const u32 ty = ay.moveBlocks ? ny - 1 - by : by;
                // Numbers the blocks in scan order so that each pair is handled once, from its
                // lower member. With two blocks in a row and an x flip, block 0 swaps with 1, and
                // block 1 is then skipped.
                const u64 from = (u64)by * nx + bx, to = (u64)ty * nx + tx;
                if (to < from)
                    continue;  // done with its partner
                u8* a = bits + by * pitch + bx * blockBytes;
                u8* b = bits + ty * pitch + tx * blockBytes;
                PermuteBlock(a, m_kind, ax, ay);
                // A block that is its own partner has been permuted once already; a second pass
                // would undo the flip.
                if (a != b) {
                    PermuteBlock(b, m_kind, ax, ay);
                    memcpy(tmp, a, blockBytes);
                    memcpy(a, b, blockBytes);
                    memcpy(b, tmp, blockBytes);
                }
            }
    }
};

// The first four are block kinds, the rest bits per pixel. Fill relies on this split at index 4 to
// choose the class.
constexpr u32 KINDS[8] = {0, 1, 2, 3, 8, 16, 24, 32};
// Pairs of flipX, flipY. The pair 0, 0 is left out because ImgFlip returns before any lookup in
// that case.
constexpr u32 FLAGS[3][2] = {{0, 1}, {1, 1}, {1, 0}};

// An x-only and a y-only flip of one kind share a key, since only the sum of the flags enters; the
// comparison in ImgFlipFind separates them.
inline u32 KeyHash(u32 kind, u32 flipX, u32 flipY) {
    const u32 h = kind < 8 ? 0 : MathHighBitPos(kind);
    return ((flipX + flipY) ^ (kind << 2)) ^ h;
}

// Declared ahead because Reg passes Fill to the registry while Fill reaches Reg through
// ImgFlipRegister.
void Fill();

TImgRegistry<CImgFlipper>& Reg() {
    static TImgRegistry<CImgFlipper> reg(LINK_OFFSET(CImgFlipper, m_link), Fill);
    return reg;
}

void Fill() {
    // Static storage, since the registry links these objects through their own m_link and they
    // must outlive this call.
    static CFlipBlocks blocks[4][3];
    static CFlipPixels pixels[4][3];
    for (u32 k = 0; k < 8; ++k)
        for (u32 f = 0; f < 3; ++f) {
            CImgFlipper* flipper = k < 4 ? (CImgFlipper*)&blocks[k][f] : (CImgFlipper*)&pixels[k - 4][f];
            ImgFlipRegister(flipper, KINDS[k], FLAGS[f][0], FLAGS[f][1]);
        }
}

}  // namespace

// The object carries its own key and a single link, so each registration needs a separate flipper.
void ImgFlipRegister(CImgFlipper* flipper, u32 kind, u32 flipX, u32 flipY) {
    flipper->m_kind = kind;
    flipper->m_flipX = flipX;
    flipper->m_flipY = flipY;
    Reg().Building().Add(flipper, KeyHash(kind, flipX, flipY));
}

// Flags are compared by value, so they must be exactly 0 or 1, as a converted bool is.
const CImgFlipper* ImgFlipFind(u32 kind, u32 flipX, u32 flipY) {
    return Reg().Filled().Find(KeyHash(kind, flipX, flipY), [&](const CImgFlipper* f) {
        return f->m_kind == kind && f->m_flipX == flipX && f->m_flipY == flipY;
    });
}

u32 ImgFlipCount() {
    return Reg().Filled().Count();
}

u32 ImgFlipKind(u32 format) {
    switch (format) {
        case GR_FORMAT_DXT1: return IMG_FLIP_KIND_DXT1;
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT3: return IMG_FLIP_KIND_EXPLICIT;
        case GR_FORMAT_DXT4:
        case GR_FORMAT_DXT5:
        case GR_FORMAT_DXTL:
        case GR_FORMAT_DXTN: return IMG_FLIP_KIND_INTERP;
        case GR_FORMAT_DXTA: return IMG_FLIP_KIND_DXTA;
        // Uncompressed formats differ only in pixel size here: RGB565 gives 16, and P8 gives 8
        // because moving palette indices needs no palette.
        default: return ImgFmtGetBits(format);
    }
}

// A level 6 texels wide shows why some block levels need decoding: mirrored, its first block would
// need texels 5 to 2, taken from two blocks with different endpoints.
void ImgFlip(u8* const* bits, u32 format, const Coord2u& dims, u32 levels, bool flipX, bool flipY) {
    if (!flipX && !flipY)
        return;
    const u32 kind = ImgFlipKind(format);
    const CImgFlipper* fullFlip = ImgFlipFind(kind, flipX, flipY);
    ASSERTMSG(fullFlip, "fullFlip");
    const bool block = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
    u32 level = 0;
    for (; level < levels; ++level) {
        const Coord2u d = ImgCalcLevelDims(dims, level);
        // Exact in place while each flipped side is whole blocks or within one block.
        if (block && ((flipX && d.x > 4 && d.x % 4) || (flipY && d.y > 4 && d.y % 4)))
            break;
        fullFlip->Flip(bits[level], d, ImgCalcLevelPitch(format, dims, level));
    }
    if (level == levels)
        return;

    // Partial blocks spanning several blocks in a flipped direction: decode, flip, encode.
    const Coord2u first = ImgCalcLevelDims(dims, level);
    // Sized once for the first remaining level and reused, which relies on later levels being no
    // larger.
    u8* buffer = (u8*)MemAlloc((size_t)first.x * first.y * 4, 0, "ImgFlip", __LINE__);
    const CImgFlipper* bufferedFlip = ImgFlipFind(32, flipX, flipY);
    ASSERTMSG(bufferedFlip, "bufferedFlip");
    // Once one level needs the buffer, the rest use it too, so block levels here go through a
    // fresh encoding.
    for (; level < levels; ++level) {
        const Coord2u d = ImgCalcLevelDims(dims, level);
        u8* table[1] = {buffer};
        u8* levelTable[1] = {bits[level]};
        ImgBlt(table, nullptr, GR_FORMAT_ARGB8888, nullptr, levelTable, nullptr, format, nullptr, d, 1, 0, nullptr);
        // Rows are packed to this level's own width, not to that of the level the buffer was sized
        // for.
        bufferedFlip->Flip(buffer, d, (size_t)d.x * 4);
        ImgBlt(levelTable, nullptr, format, nullptr, table, nullptr, GR_FORMAT_ARGB8888, nullptr, d, 1, 0, nullptr);
    }
    MemFree(buffer);
}
