// Level geometry and the one-block image layout (levels smallest first).
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgFmt.h"

namespace {

// Computes the size and place of mip levels and keeps a whole image in one heap block: a table of
// level pointers, an optional palette, then the pixels from the smallest level to the largest.
// ImgMemCalcLayout is the single source of these offsets; allocation, resizing and validation all
// go through it, so they agree on the format. The Raw functions take bits per pixel and block
// size, and their counterparts look these up from a format first. A cube puts a table of face
// pointers in front and repeats the same layout for each face. The returned pointer is the start
// of the block and is what ImgMemFree takes.
constexpr size_t PTR_BYTES = sizeof(void*);
constexpr size_t CUBE_TABLE_BYTES = IMG_CUBE_FACES * PTR_BYTES;

inline bool IsPow2(u32 v) {
    return v && !(v & (v - 1));
}

// Works only for a power of two m, whose mask clears the low bits: 13 rounded to 4 is 16 & ~3 =
// 16.
inline size_t RoundUp(size_t v, size_t m) {
    return (v + m - 1) & ~(m - 1);
}

void CheckBlock(const Coord2u& blockSize) {
    ASSERTMSG(IsPow2(blockSize.x), "MathIsPow2(blockSize.x)");
    ASSERTMSG(IsPow2(blockSize.y), "MathIsPow2(blockSize.y)");
}

// Zero asks for the full chain, and a count beyond the full chain is cut to it.
u32 ResolveLevels(const Coord2u& dims, u32 levels) {
    const u32 full = ImgCalcLevelCount(dims);
    return (!levels || levels > full) ? full : levels;
}

void FormatGeometry(u32 format, u32* bitCount, Coord2u* blockSize) {
    *bitCount = ImgFmtGetBits(format);
    ImgFmtGetBlockSize(format, blockSize);
}

// Writes the level pointers of a laid-out table and zeroes the spare slots.
void WriteTable(u8* base, const ImgMemLayout& layout) {
    u8** table = (u8**)base;
    // ImgMemCalcLayout asserts more slots than levels, so at least one null follows the last
    // level. ImgMemResizeRaw counts the levels by that null.
    for (u32 i = 0; i < layout.levelSlots; ++i)
        table[i] = i < layout.levels ? base + layout.levelOffset[i] : nullptr;
}

// Face size of a cube face block, rounded so that every face table stays pointer-aligned.
size_t CubeFaceBytes(const ImgMemLayout& layout) {
    // Level offsets are only rounded to 4, so with 8-byte pointers a face of 100 bytes takes 104,
    // and the table of the next face stays aligned.
    return RoundUp(layout.totalBytes, PTR_BYTES);
}

}  // namespace

// Each side halves per level, rounded down, and stops at 1: 5x3 gives 2x1, then 1x1. Shifting a
// 32-bit value by 32 or more is undefined in C++, hence the test on the level.
Coord2u ImgCalcLevelDims(const Coord2u& dims, u32 level) {
    Coord2u d;
    d.x = level >= 32 ? 1 : dims.x >> level;
    d.y = level >= 32 ? 1 : dims.y >> level;
    if (!d.x)
        d.x = 1;
    if (!d.y)
        d.y = 1;
    return d;
}

// Finds the highest set bit h of the longer side, which must not be zero because the loop stops
// only at a set bit. The count is h + 1, or h + 2 when the next lower bit is set too: 256 gives 9
// levels, and 192 (128 + 64) also gives 9, its last two levels being 1 pixel long on that side.
u32 ImgCalcLevelCount(const Coord2u& dims) {
    ASSERTMSG(dims.x, "dims.x");
    ASSERTMSG(dims.y, "dims.y");
    const u32 m = dims.x > dims.y ? dims.x : dims.y;
    u32 h = 31;
    while (!(m & (1u << h)))
        --h;
    if (h > 0 && (m & (1u << (h - 1))))
        return h + 2;
    return h + 1;
}

// Rounds both sides up to whole blocks before multiplying. At 4 bits per pixel with 4x4 blocks, a
// 10x6 level counts as 12x8, which is 96 * 4 / 8 = 48 bytes.
size_t ImgCalcLevelSize(u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 level) {
    ASSERTMSG(blockSize.x, "multiple");
    ASSERTMSG(IsPow2(blockSize.x), "MathIsPow2(multiple)");
    ASSERTMSG(blockSize.y, "multiple");
    ASSERTMSG(IsPow2(blockSize.y), "MathIsPow2(multiple)");
    const Coord2u d = ImgCalcLevelDims(dims, level);
    const u64 w = RoundUp(d.x, blockSize.x);
    const u64 h = RoundUp(d.y, blockSize.y);
    return (size_t)((u64)bitCount * w * h / 8);
}

size_t ImgCalcLevelBytes(u32 format, const Coord2u& dims, u32 level) {
    u32 bits;
    Coord2u block;
    FormatGeometry(format, &bits, &block);
    return ImgCalcLevelSize(bits, block, dims, level);
}

// Bytes of one row of blocks, not of one row of pixels: 10 pixels at 4 bits with 4x4 blocks give
// 12 * 4 * 4 / 8 = 24.
size_t ImgCalcLevelPitch(u32 format, const Coord2u& dims, u32 level) {
    u32 bits;
    Coord2u block;
    FormatGeometry(format, &bits, &block);
    const Coord2u d = ImgCalcLevelDims(dims, level);
    return (size_t)((u64)RoundUp(d.x, block.x) * block.y * bits / 8);
}

// The format and the sides are checked first, so the size is computed only for values in range.
bool ImgCalcWithinLimits(u32 format, const Coord2u& dims) {
    if (format >= GR_FORMATS || !dims.x || !dims.y || dims.x > IMG_MAX_SIDE || dims.y > IMG_MAX_SIDE)
        return false;
    return ImgCalcLevelBytes(format, dims, 0) <= IMG_MAX_BYTES;
}

// Passing 0 for slots picks a count with spare room, which lets a later resize add levels without
// moving the table's end; any other value is taken as it is.
void ImgMemCalcLayout(ImgMemLayout* layout, u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels,
                      u32 slots, bool palette) {
    ASSERTMSG(levels, "levels");
    ASSERT(levels < arrsize(layout->levelOffset));
    layout->levels = levels;
    u32 levelSlots = slots;
    if (!levelSlots) {
        levelSlots = levels + IMG_SPARE_LEVEL_SLOTS;
        if (levelSlots < IMG_MIN_LEVEL_SLOTS)
            levelSlots = IMG_MIN_LEVEL_SLOTS;
    }
    ASSERTMSG(levelSlots > levels, "levelSlots > levels");
    layout->levelSlots = levelSlots;
    layout->tableBytes = PTR_BYTES * levelSlots;
    layout->paletteBytes = palette ? IMG_PALETTE_BYTES : 0;
    size_t offset = layout->tableBytes + layout->paletteBytes;
    // Runs from the smallest level up to level 0. For 8x8 at 8 bits with 1x1 blocks and no
    // palette, the levels of 1, 4, 16 and 64 bytes start at 0, 4, 8 and 24 past the table, and the
    // block ends at 88 past it.
    for (u32 level = levels; level-- > 0;) {
        layout->levelOffset[level] = offset;
        offset = RoundUp(offset + ImgCalcLevelSize(bitCount, blockSize, dims, level), 4);
    }
    layout->totalBytes = offset;
}

// The pixels and the palette are not filled in here. The palette pointer leads into the same
// block, directly after the table, and must not be freed by itself.
u8** ImgMemAllocRaw(u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels, u32** palette) {
    CheckBlock(blockSize);
    levels = ResolveLevels(dims, levels);
    ImgMemLayout layout;
    ImgMemCalcLayout(&layout, bitCount, blockSize, dims, levels, 0, palette != nullptr);
    u8* base = (u8*)MemAlloc(layout.totalBytes, 0, "ImgMem", __LINE__);
    WriteTable(base, layout);
    if (palette)
        *palette = (u32*)(base + layout.tableBytes);
    return (u8**)base;
}

u8** ImgMemAlloc(u32 format, const Coord2u& dims, u32 levels, u32** palette) {
    u32 bits;
    Coord2u block;
    FormatGeometry(format, &bits, &block);
    // A format without a palette gets a null palette pointer, and no room is set aside for one.
    if (palette && !(ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        *palette = nullptr;
        palette = nullptr;
    }
    return ImgMemAllocRaw(bits, block, dims, levels, palette);
}

u8*** ImgMemAllocCubeRaw(u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels) {
    CheckBlock(blockSize);
    levels = ResolveLevels(dims, levels);
    ImgMemLayout layout;
    ImgMemCalcLayout(&layout, bitCount, blockSize, dims, levels, 0, false);
    ASSERTMSG(!layout.paletteBytes, "!paletteBytes");
    const size_t faceBytes = CubeFaceBytes(layout);
    // One allocation holds the face pointers and all faces, so a single ImgMemFree releases the
    // cube.
    u8* base = (u8*)MemAlloc(CUBE_TABLE_BYTES + IMG_CUBE_FACES * faceBytes, 0, "ImgMem", __LINE__);
    u8*** faces = (u8***)base;
    for (u32 f = 0; f < IMG_CUBE_FACES; ++f) {
        u8* face = base + CUBE_TABLE_BYTES + f * faceBytes;
        WriteTable(face, layout);
        faces[f] = (u8**)face;
    }
    return faces;
}

u8*** ImgMemAllocCube(u32 format, const Coord2u& dims, u32 levels) {
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    u32 bits;
    Coord2u block;
    FormatGeometry(format, &bits, &block);
    return ImgMemAllocCubeRaw(bits, block, dims, levels);
}

// The dims are those of the new level 0, and both chains must end in the same smallest level. The
// image must have no palette, since neither branch allows for one. Levels that are added come back
// unfilled, and the old pointer must not be used after a move.
u8** ImgMemResizeRaw(u8** bits, u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels) {
    CheckBlock(blockSize);
    ASSERT(bits);
    levels = ResolveLevels(dims, levels);
    u32 prevLevels = 0;
    while (bits[prevLevels])
        ++prevLevels;
    ASSERTMSG(prevLevels, "prevLevels");
    if (prevLevels == levels)
        return bits;

    // The smallest level starts right after the table, so its offset gives the slot count: 128
    // bytes with 8-byte pointers mean 16 slots.
    const u32 oldSlots = (u32)(((u8*)bits[prevLevels - 1] - (u8*)bits) / PTR_BYTES);
    if (oldSlots > levels) {
        ImgMemLayout layout;
        // Keeping the old slot count leaves the small levels at their addresses. Growing from 4x4
        // to 8x8 adds the new level 0 at the end of the block, and only the pointers move up by
        // one.
        ImgMemCalcLayout(&layout, bitCount, blockSize, dims, levels, oldSlots, false);
        if (MemRealloc(bits, layout.totalBytes, MEM_FLAG_IN_PLACE, "ImgMem", __LINE__)) {
            WriteTable((u8*)bits, layout);
            return bits;
        }
    }

    // The block could not be resized where it is, so the levels both chains share are copied to a
    // new one, matched from the smallest end.
    u8** moved = ImgMemAllocRaw(bitCount, blockSize, dims, levels, nullptr);
    if (levels > prevLevels) {
        const u32 shift = levels - prevLevels;
        for (u32 i = 0; i < prevLevels; ++i)
            memcpy(moved[i + shift], bits[i], ImgCalcLevelSize(bitCount, blockSize, dims, i + shift));
    } else {
        // Shrinking drops the largest levels: from 4 levels to 3, old level 1 becomes level 0.
        const u32 shift = prevLevels - levels;
        for (u32 i = 0; i < levels; ++i)
            memcpy(moved[i], bits[i + shift], ImgCalcLevelSize(bitCount, blockSize, dims, i));
    }
    MemFree(bits);
    return moved;
}

u8** ImgMemResize(u8** bits, u32 format, const Coord2u& dims, u32 levels) {
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    u32 bitCount;
    Coord2u block;
    FormatGeometry(format, &bitCount, &block);
    return ImgMemResizeRaw(bits, bitCount, block, dims, levels);
}

namespace {

// Checks one level table against the layout for these arguments, with the slot count that its
// smallest level's offset implies. headBytes: what precedes the table's slots (palette included).
bool ValidateTable(const u8* base, size_t blockBytes, u32 bitCount, const Coord2u& blockSize, const Coord2u& dims,
                   u32 levels, bool palette, ImgMemLayout* layout) {
    const u8* const* table = (const u8* const*)base;
    const uintptr_t smallest = (uintptr_t)table[levels - 1];
    const size_t paletteBytes = palette ? IMG_PALETTE_BYTES : 0;
    // Tested before the subtraction below, which would otherwise wrap around.
    if (smallest < (uintptr_t)base + paletteBytes)
        return false;
    const size_t offset = smallest - (uintptr_t)base - paletteBytes;
    if (offset % PTR_BYTES)
        return false;
    const size_t slots = offset / PTR_BYTES;
    // Needs a slot for the ending null, and bounds the count by the block so that it can be used
    // for the layout.
    if (slots <= levels || slots > blockBytes / PTR_BYTES)
        return false;
    ImgMemCalcLayout(layout, bitCount, blockSize, dims, levels, (u32)slots, palette);
    // Comes before the loop, which reads every slot and so needs the whole table to lie inside the
    // block.
    if (layout->totalBytes > blockBytes)
        return false;
    for (u32 i = 0; i < layout->levelSlots; ++i) {
        const u8* expect = i < levels ? base + layout->levelOffset[i] : nullptr;
        if (table[i] != expect)
            return false;
    }
    return true;
}

bool ValidArgs(const Coord2u& blockSize, const Coord2u& dims, u32 levels) {
    CheckBlock(blockSize);
    // Zero sides are ruled out first, because ImgCalcLevelCount asserts on them.
    return dims.x && dims.y && levels && levels <= ImgCalcLevelCount(dims);
}

}  // namespace

bool ImgMemValidateRaw(const void* bits, u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels,
                       bool hasPalette) {
    if (!bits || !ValidArgs(blockSize, dims, levels))
        return false;
    const size_t heapBytes = MemSize(bits);
    // Ensures that the pointer of the smallest level can be read: 9 levels with 8-byte pointers
    // need more than 80 bytes.
    if (heapBytes <= PTR_BYTES * levels + PTR_BYTES)
        return false;
    ImgMemLayout layout;
    if (!ValidateTable((const u8*)bits, heapBytes, bitCount, blockSize, dims, levels, hasPalette, &layout))
        return false;
    // A block may exceed its layout by up to 4096 bytes; a larger surplus means that the arguments
    // do not describe this block.
    return heapBytes <= layout.totalBytes + 4096;
}

bool ImgMemValidate(const void* bits, u32 format, const Coord2u& dims, u32 levels, bool hasPalette) {
    u32 bitCount;
    Coord2u block;
    FormatGeometry(format, &bitCount, &block);
    return ImgMemValidateRaw(bits, bitCount, block, dims, levels,
                             hasPalette && (ImgFmtClassify(format) & IMG_FMT_PALETTED));
}

bool ImgMemValidateCubeRaw(const void* bits, u32 bitCount, const Coord2u& blockSize, const Coord2u& dims, u32 levels) {
    if (!bits || !ValidArgs(blockSize, dims, levels))
        return false;
    const size_t heapBytes = MemSize(bits);
    if (heapBytes <= PTR_BYTES * levels + CUBE_TABLE_BYTES + PTR_BYTES)
        return false;
    const u8* base = (const u8*)bits;
    const u8* const* faces = (const u8* const*)base;
    // The first face fixes the geometry; every face must then sit at its computed place.
    const u8* face0 = base + CUBE_TABLE_BYTES;
    if (faces[0] != face0)
        return false;
    ImgMemLayout layout;
    if (!ValidateTable(face0, heapBytes - CUBE_TABLE_BYTES, bitCount, blockSize, dims, levels, false, &layout))
        return false;
    const size_t faceBytes = CubeFaceBytes(layout);
    const size_t total = CUBE_TABLE_BYTES + IMG_CUBE_FACES * faceBytes;
    // The total is checked before the loop reads the tables of the further faces.
    if (total > heapBytes || heapBytes > total + 4096)
        return false;
    for (u32 f = 0; f < IMG_CUBE_FACES; ++f) {
        const u8* face = face0 + f * faceBytes;
        if (faces[f] != face)
            return false;
        const u8* const* table = (const u8* const*)face;
        for (u32 i = 0; i < layout.levelSlots; ++i) {
            const u8* expect = i < levels ? face + layout.levelOffset[i] : nullptr;
            if (table[i] != expect)
                return false;
        }
    }
    return true;
}

bool ImgMemValidateCube(const void* bits, u32 format, const Coord2u& dims, u32 levels) {
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    u32 bitCount;
    Coord2u block;
    FormatGeometry(format, &bitCount, &block);
    return ImgMemValidateCubeRaw(bits, bitCount, block, dims, levels);
}

// Takes the start of the block, for flat images and cubes alike; level, face and palette pointers
// lead inside it and are not valid here.
void ImgMemFree(void* bits) {
    MemFree(bits);
}
