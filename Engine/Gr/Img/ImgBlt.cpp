// The blitter registry and the blit drivers for whole levels and rectangles.
#include "Engine/Gr/Img/ImgBlt.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgReg.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgBltReg.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgMip.h"
#include "Engine/Gr/Img/ImgPal.h"
#include "Engine/Gr/Img/ImgPrec.h"

namespace {

// Declared ahead because Reg() hands Fill to the registry, while the registrations that Fill
// starts come back through Reg().
void Fill();

// A function-local static is built on first use, so the registry exists whichever caller comes
// first. Registration and ImgBltLookupIn go through Building(); the other lookups call Filled()
// first.
TImgRegistry<CImgBlitter>& Reg() {
    static TImgRegistry<CImgBlitter> reg(LINK_OFFSET(CImgBlitter, m_link), Fill);
    return reg;
}

// Both self checks run before the first registration. The four groups share one key space: a pair
// with the same flags registered twice trips the duplicate assert in ImgBltRegister.
void Fill() {
    ImgPrecSelfCheck();
    ImgAlphaSelfCheck();
    ImgBltRegisterCopies();
    ImgBltRegisterConversions();
    ImgBltRegisterBlockPairs();
    ImgBltRegisterBlends();
}

// Not unique: a destination format of 8 or more overlaps the source bits. Destination 2 from
// source 1 and destination 10 from source 0 both give 80 with no flags, so a lookup must also
// compare the three fields.
inline u32 KeyHash(u32 dest, u32 source, u32 flags) {
    return ((source << 3) | dest) << 3 | flags;
}

inline bool IsPow2(u32 v) {
    return v && !(v & (v - 1));
}

// Palettes: ignored for formats without one, required for paletted formats.
const u32* CheckPalette(const u32* palette, u32 format, bool dest) {
    // Returning null for an unpaletted format matters beyond tidiness: two such formats then
    // compare as having the same palette in BltCall::Open, which lets ImgBltFind pick a direct
    // copy between equal formats.
    if (!(ImgFmtClassify(format) & IMG_FMT_PALETTED))
        return nullptr;
    if (dest)
        ASSERTMSG(palette, "destPalette");
    else
        ASSERTMSG(palette, "sourcePalette");
    return palette;
}

// Scratch buffer and inverse palette of one driver call.
struct BltCall {
    // With `two` null, `one` goes straight from source to destination; otherwise `one` fills the
    // scratch buffer and `two` empties it.
    const CImgBlitter* one = nullptr;
    const CImgBlitter* two = nullptr;
    u8* scratch = nullptr;
    u8* inverse = nullptr;

    // Call once per object, since a second call would overwrite the owned buffers. scratchPixels
    // must cover the largest area later given to Run; both drivers pass the level-0 area, and the
    // same buffer then serves the smaller levels.
    void Open(u32 destFormat, const u32* destPalette, u32 sourceFormat, const u32* sourcePalette, u32 flags,
              size_t scratchPixels) {
        // The palettes are compared by address, so two equal tables at different addresses count
        // as different.
        ImgBltFind(destFormat, sourceFormat, flags, destPalette == sourcePalette, &one, &two);
        if (two)
            scratch = (u8*)MemAlloc(scratchPixels * 4, 0, "ImgBlt", __LINE__);
        if (destPalette)
            inverse = ImgPalCreateInverse(destPalette);
    }
    void Run(u8* dest, const u32* destPalette, size_t destPitch, const u8* source, const u32* sourcePalette,
             size_t sourcePitch, const Coord2u& dims) const {
        if (!two) {
            one->Blt(dest, destPalette, inverse, destPitch, source, sourcePalette, sourcePitch, &dims);
            return;
        }
        // The scratch rows are packed to the width of this call, 4 bytes per ARGB8888 pixel. The
        // intermediate has no palette, hence the nulls on its side of both passes.
        const size_t pitch = (size_t)dims.x * 4;
        one->Blt(scratch, nullptr, nullptr, pitch, source, sourcePalette, sourcePitch, &dims);
        two->Blt(dest, destPalette, inverse, destPitch, scratch, nullptr, pitch, &dims);
    }
    ~BltCall() {
        if (inverse)
            ImgPalFreeInverse(inverse);
        MemFree(scratch);
    }
};

}  // namespace

void ImgBltRegister(CImgBlitter* blitter, u32 destFormat, u32 sourceFormat, u32 flags) {
    ASSERT(destFormat < GR_FORMATS && sourceFormat < GR_FORMATS && flags < GR_BLT_FLAGS);
    // Uses ImgBltLookupIn because ImgBltLookup asks for the filled registry, and this runs while
    // it is being filled. The test must also come before Add, or the blitter would find itself.
    ASSERTMSG(!ImgBltLookupIn(destFormat, sourceFormat, flags), "!duplicate");
    blitter->m_destFormat = destFormat;
    blitter->m_sourceFormat = sourceFormat;
    blitter->m_flags = flags;
    // Added only after its three fields are set, as lookups match on them. The registry links the
    // object itself through m_link, so the blitter must outlive its use there.
    Reg().Building().Add(blitter, KeyHash(destFormat, sourceFormat, flags));
}

const CImgBlitter* ImgBltLookupIn(u32 destFormat, u32 sourceFormat, u32 flags) {
    return Reg().Building().Find(KeyHash(destFormat, sourceFormat, flags), [&](const CImgBlitter* b) {
        return b->m_destFormat == destFormat && b->m_sourceFormat == sourceFormat && b->m_flags == flags;
    });
}

const CImgBlitter* ImgBltLookup(u32 destFormat, u32 sourceFormat, u32 flags) {
    // Called for its effect alone: the search below goes through Building(), which is also what
    // registration uses.
    Reg().Filled();
    return ImgBltLookupIn(destFormat, sourceFormat, flags);
}

// Starts a walk that ImgBltNext continues. These two and ImgBltCount go through Filled(), so any
// of them may be the first use of the registry.
const CImgBlitter* ImgBltFirst() {
    return Reg().Filled().Head();
}

const CImgBlitter* ImgBltNext(const CImgBlitter* blitter) {
    return Reg().Filled().Next(blitter);
}

u32 ImgBltCount() {
    return Reg().Filled().Count();
}

bool ImgBltFind(u32 destFormat, u32 sourceFormat, u32 flags, bool samePalette, const CImgBlitter** passOne,
                const CImgBlitter** passTwo, bool probe) {
    *passOne = *passTwo = nullptr;
    // Equal formats with different palettes skip the direct blitter, since copied indices would
    // point at the wrong colours; they go through ARGB8888 instead. Alpha blending tries the
    // direct blitter even then.
    if (destFormat != sourceFormat || samePalette || (flags & GR_BLT_ALPHA_BLEND)) {
        if ((*passOne = ImgBltLookup(destFormat, sourceFormat, flags)) != nullptr)
            return true;
    }
    *passOne = ImgBltLookup(GR_FORMAT_ARGB8888, sourceFormat, 0);
    *passTwo = ImgBltLookup(destFormat, GR_FORMAT_ARGB8888, flags);
    // A probe reports a missing route as false instead of asserting. One of the two outputs may
    // still be set then, so use them only after true.
    if (probe)
        return *passOne && *passTwo;
    ASSERTMSG(*passOne, "*passOne");
    ASSERTMSG(*passTwo, "*passTwo");
    return true;
}

// Writes one pitch per level. For block formats a pitch spans a row of blocks, not of pixels,
// which is how ImgBltRect steps through the rows.
void ImgBltCalcPitches(u32 format, const Coord2u& dims, u32 levels, size_t* pitches) {
    ASSERTMSG(levels < MAX_LEVEL_COUNT, "levels < MAX_LEVEL_COUNT");
    for (u32 l = 0; l < levels; ++l)
        pitches[l] = ImgCalcLevelPitch(format, dims, l);
}

void ImgBlt(u8* const* destBits, const u32* destPalette, u32 destFormat, const size_t* destPitches,
            const u8* const* sourceBits, const u32* sourcePalette, u32 sourceFormat, const size_t* sourcePitches,
            const Coord2u& dims, u32 levels, u32 flags, u32* passes) {
    destPalette = CheckPalette(destPalette, destFormat, true);
    sourcePalette = CheckPalette(sourcePalette, sourceFormat, false);
    ASSERTMSG(levels < MAX_LEVEL_COUNT, "levels < MAX_LEVEL_COUNT");
    // Declared at function scope because the pitch pointers may refer to these arrays until the
    // last level is done.
    size_t destDefault[MAX_LEVEL_COUNT], sourceDefault[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, dims, levels, destDefault);
        destPitches = destDefault;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, dims, levels, sourceDefault);
        sourcePitches = sourceDefault;
    }
    BltCall call;
    // Needs the palettes as CheckPalette returned them: Open compares them and builds an inverse
    // for any non-null destination palette.
    call.Open(destFormat, destPalette, sourceFormat, sourcePalette, flags, (size_t)dims.x * dims.y);
    for (u32 level = 0; level < levels; ++level) {
        ASSERTMSG(destBits[level], "destBits[level]");
        ASSERTMSG(sourceBits[level], "sourceBits[level]");
        call.Run(destBits[level], destPalette, destPitches[level], sourceBits[level], sourcePalette,
                 sourcePitches[level], ImgCalcLevelDims(dims, level));
    }
    if (passes)
        *passes = call.two ? 2 : 1;
}

namespace {

// One direction of a rectangle blit at one level, in pixels of that level.
struct Axis {
    // Half-open and rounded outward, so a block that the rectangle only partly covers is included.
    u32 full0, full1;    // destination blocks touched, start and end (in blocks)
    // Half-open and rounded inward to whole pixels and blocks.
    u32 inner0, inner1;  // destination pixels blitted directly
    u32 source0;         // source pixel matching inner0
    // When false, only full0 and full1 hold results; the inner fields stay zero.
    bool ok;             // the inner span is not empty
};

// dp, sp: destination and source start at level 0; w: width; bd, bs: block sides;
// dl, sl: the level's destination and source sides.
Axis CalcAxis(u32 dp, u32 sp, u32 w, u32 level, u32 bd, u32 bs, u32 dl, u32 sl) {
    Axis a{};
    // 64 bits, so that neither the scaled block side nor dp + w can wrap.
    const u64 scale = (u64)1 << level;
    const u64 end = (u64)dp + w;
    const u32 blocks = (dl + bd - 1) / bd;
    // Floor for the start, ceiling for the end. With dp 4, w 12, level 1 and 4-pixel blocks, one
    // block spans 8 level-0 pixels: full0 = 4 / 8 = 0 and full1 = (16 + 7) / 8 = 2. If source and
    // destination start alike in 16-pixel images, the inner span becomes pixels 4 to 8, leaving
    // block 0 as margin.
    a.full0 = (u32)(dp / (scale * bd));
    a.full1 = (u32)((end + scale * bd - 1) / (scale * bd));
    if (a.full1 > blocks)
        a.full1 = blocks;
    const u64 mask = scale - 1;
    // Both starts must sit at the same offset within a pixel of this level, or each destination
    // pixel would straddle two source pixels. At level 2, starts 4 and 6 leave 0 and 2, so nothing
    // can be copied directly.
    if ((dp & mask) != (sp & mask))
        return a;
    // A first pixel that is only partly covered is skipped: start 5 at level 1 gives 2 + 1 = 3.
    const u32 frac = (dp & mask) ? 1 : 0;
    u32 x0 = (dp >> level) + frac;
    u32 s0 = (sp >> level) + frac;
    u32 step = 0;
    if (bd == bs) {
        // Blocks of equal size are copied whole, so both starts must lie at the same offset within
        // a block.
        if (x0 % bd != s0 % bd)
            return a;
        // Distance to the next block boundary. The outer modulo turns a full block into 0 when x0
        // is already aligned.
        step = (bd - x0 % bd) % bd;
    } else if (bd > bs) {
        step = (bd - x0 % bd) % bd;
    } else {
        step = (bs - s0 % bs) % bs;
    }
    x0 += step;
    s0 += step;
    if (x0 >= dl || s0 >= sl)
        return a;
    u32 x1 = (u32)(end >> level);
    if (x1 > dl)
        x1 = dl;
    // The inner choice yields 0 when x1 lies before x0, where a plain unsigned subtraction would
    // wrap.
    if (x1 - (x1 > x0 ? x0 : x1) > sl - s0)
        x1 = x0 + (sl - s0);
    if (x1 <= x0)
        return a;
    // The end must close a block on both sides, or be the end of a level.
    const u32 s1 = s0 + (x1 - x0);
    // A level narrower than a block still stores one, so the level's own end closes a block too.
    const bool destEnd = !(x1 % bd) || x1 == dl;
    const bool sourceEnd = !(s1 % bs) || s1 == sl;
    if (!destEnd || !sourceEnd) {
        const u32 big = bd > bs ? bd : bs;
        // Trims to whole blocks of the larger side: 4 to 10 with blocks of 4 becomes 4 to 8. This
        // can leave nothing, hence the second emptiness test.
        x1 = x0 + (x1 - x0) / big * big;
    }
    if (x1 <= x0)
        return a;
    a.inner0 = x0;
    a.inner1 = x1;
    a.source0 = s0;
    a.ok = true;
    return a;
}

void RebuildStrip(u8* const* destBits, u32 format, const Coord2u& destDims, const size_t* destPitches,
                  const Coord2u& block, u32 blockBytes, u32 x0, u32 y0, u32 x1, u32 y1, u32 level) {
    // Drops empty strips, which ImgBltRebuildRect asserts against. Coordinates are destination
    // blocks.
    if (x1 > x0 && y1 > y0)
        ImgBltRebuildRect(destBits, format, destDims, destPitches, block, blockBytes, Rect2u{x0, y0, x1, y1}, level);
}

}  // namespace

void ImgBltRect(u8* const* destBits, const u32* destPalette, u32 destFormat, const Coord2u& destPos,
                const Coord2u& destDims, const size_t* destPitches, const u8* const* sourceBits,
                const u32* sourcePalette, u32 sourceFormat, const Rect2u& sourceRect, const Coord2u& sourceDims,
                const size_t* sourcePitches, u32 levels, u32 flags, u32* passes) {
    destPalette = CheckPalette(destPalette, destFormat, true);
    sourcePalette = CheckPalette(sourcePalette, sourceFormat, false);
    // Powers of two halve exactly down to 1, which lets CalcAxis turn level-0 positions into level
    // positions by shifting.
    ASSERTMSG(IsPow2(destDims.x), "MathIsPow2(destDims.x)");
    ASSERTMSG(IsPow2(destDims.y), "MathIsPow2(destDims.y)");
    ASSERTMSG(IsPow2(sourceDims.x), "MathIsPow2(sourceDims.x)");
    ASSERTMSG(IsPow2(sourceDims.y), "MathIsPow2(sourceDims.y)");
    ASSERTMSG(destPos.x <= destDims.x, "destPos.x <= destDims.x");
    ASSERTMSG(destPos.y <= destDims.y, "destPos.y <= destDims.y");
    ASSERTMSG(sourceRect.x0 <= sourceDims.x, "sourceRect.x0 <= sourceDims.x");
    ASSERTMSG(sourceRect.y0 <= sourceDims.y, "sourceRect.y0 <= sourceDims.y");
    ASSERTMSG(sourceRect.x1 >= sourceRect.x0, "sourceRect.x1 >= sourceRect.x0");
    ASSERTMSG(sourceRect.y1 >= sourceRect.y0, "sourceRect.y1 >= sourceRect.y0");
    // Keeping both halves would leave nothing to write.
    ASSERTMSG(!(flags & GR_BLT_PRESERVE_DEST_RGB) || !(flags & GR_BLT_PRESERVE_DEST_ALPHA),
              "!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA)");
    ASSERTMSG(!(flags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR),
              "!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR)");
    ASSERTMSG(!(flags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA),
              "!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA)");

    Coord2u db, sb;
    ImgFmtGetBlockSize(destFormat, &db);
    ImgFmtGetBlockSize(sourceFormat, &sb);
    ASSERTMSG(!(destDims.x & (db.x - 1)), "!(destDims.x & destBlockMaskX)");
    ASSERTMSG(!(destDims.y & (db.y - 1)), "!(destDims.y & destBlockMaskY)");
    ASSERTMSG(!(sourceDims.x & (sb.x - 1)), "!(sourceDims.x & sourceBlockMaskX)");
    ASSERTMSG(!(sourceDims.y & (sb.y - 1)), "!(sourceDims.y & sourceBlockMaskY)");

    // Clip to the destination, and to the source so that nothing past it is read.
    u32 width = sourceRect.x1 - sourceRect.x0;
    u32 height = sourceRect.y1 - sourceRect.y0;
    // The asserts above keep the position inside the image, so the difference cannot wrap. A width
    // of 32 at x 48 of a 64-pixel destination becomes 16.
    if (width > destDims.x - destPos.x)
        width = destDims.x - destPos.x;
    if (height > destDims.y - destPos.y)
        height = destDims.y - destPos.y;
    if (width > sourceDims.x - sourceRect.x0)
        width = sourceDims.x - sourceRect.x0;
    if (height > sourceDims.y - sourceRect.y0)
        height = sourceDims.y - sourceRect.y0;

    ASSERTMSG(levels, "levels");
    ASSERTMSG(!(destPos.x & (db.x - 1)), "!(destRect.x0 & destBlockMaskX)");
    ASSERTMSG(!(destPos.y & (db.y - 1)), "!(destRect.y0 & destBlockMaskY)");
    // Tested with the clipped size, so a rectangle running past the destination counts as ending
    // at its edge.
    ASSERTMSG(!((destPos.x + width) & (db.x - 1)), "!(destRect.x1 & destBlockMaskX)");
    ASSERTMSG(!((destPos.y + height) & (db.y - 1)), "!(destRect.y1 & destBlockMaskY)");
    ASSERTMSG(!(sourceRect.x0 & (sb.x - 1)), "!(sourceRect.x0 & sourceBlockMaskX)");
    ASSERTMSG(!(sourceRect.y0 & (sb.y - 1)), "!(sourceRect.y0 & sourceBlockMaskY)");
    ASSERTMSG(!(sourceRect.x1 & (sb.x - 1)), "!(sourceRect.x1 & sourceBlockMaskX)");
    ASSERTMSG(!(sourceRect.y1 & (sb.y - 1)), "!(sourceRect.y1 & sourceBlockMaskY)");
    ASSERTMSG(levels < MAX_LEVEL_COUNT, "levels < MAX_LEVEL_COUNT");

    size_t destDefault[MAX_LEVEL_COUNT], sourceDefault[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, destDims, levels, destDefault);
        destPitches = destDefault;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, sourceDims, levels, sourceDefault);
        sourcePitches = sourceDefault;
    }
    BltCall call;
    call.Open(destFormat, destPalette, sourceFormat, sourcePalette, flags, (size_t)width * height);
    // Multiplied before dividing, since 4 bits a pixel alone would round to 0 bytes: 4 * 4 * 4 / 8
    // = 8.
    const u32 destBlockBytes = ImgFmtGetBits(destFormat) * db.x * db.y / 8;
    const u32 sourceBlockBytes = ImgFmtGetBits(sourceFormat) * sb.x * sb.y / 8;

    // Once false it stays false: from that level on, each level is made from the one above it. The
    // loop must therefore run from large to small.
    bool walking = true;
    for (u32 level = 0; level < levels; ++level) {
        const Coord2u dl = ImgCalcLevelDims(destDims, level);
        const Coord2u sl = ImgCalcLevelDims(sourceDims, level);
        const Axis ax = CalcAxis(destPos.x, sourceRect.x0, width, level, db.x, sb.x, dl.x, sl.x);
        const Axis ay = CalcAxis(destPos.y, sourceRect.y0, height, level, db.y, sb.y, dl.y, sl.y);
        if (walking && (!ax.ok || !ay.ok)) {
            // Level 0 has no level above to rebuild from, so its rectangle must be blittable
            // directly. One clipped to nothing fails here.
            ASSERTMSG(level, "level");
            walking = false;
        }
        if (!walking) {
            RebuildStrip(destBits, destFormat, destDims, destPitches, db, destBlockBytes, ax.full0, ay.full0,
                         ax.full1, ay.full1, level);
            continue;
        }
        ASSERTMSG(destBits[level], "destBits[level]");
        ASSERTMSG(sourceBits[level], "sourceBits[level]");
        // Pixel positions become block positions first: columns step by the block's bytes, rows by
        // the pitch.
        u8* dest = destBits[level] + (size_t)(ax.inner0 / db.x) * destBlockBytes +
                   (size_t)(ay.inner0 / db.y) * destPitches[level];
        const u8* source = sourceBits[level] + (size_t)(ax.source0 / sb.x) * sourceBlockBytes +
                           (size_t)(ay.source0 / sb.y) * sourcePitches[level];
        const Coord2u inner{ax.inner1 - ax.inner0, ay.inner1 - ay.inner0};
        call.Run(dest, destPalette, destPitches[level], source, sourcePalette, sourcePitches[level], inner);
        // Level 0 has no parent, and its block-aligned rectangle leaves no margin.
        if (!level)
            continue;
        // The margin between the blitted blocks and the blocks the rectangle touches.
        const u32 ix0 = ax.inner0 / db.x, ix1 = (ax.inner1 + db.x - 1) / db.x;
        // The end rounds up because the inner span may stop inside a block at the level's edge: (2
        // + 3) / 4 = 1.
        const u32 iy0 = ay.inner0 / db.y, iy1 = (ay.inner1 + db.y - 1) / db.y;
        // Top and bottom strips take the full width, left and right only the rows between, so no
        // block is rebuilt twice. With blocks 0 to 4 touched and 1 to 3 blitted on both axes,
        // these are row 0, row 3, then columns 0 and 3 of rows 1 and 2.
        RebuildStrip(destBits, destFormat, destDims, destPitches, db, destBlockBytes, ax.full0, ay.full0, ax.full1,
                     iy0, level);
        RebuildStrip(destBits, destFormat, destDims, destPitches, db, destBlockBytes, ax.full0, iy1, ax.full1,
                     ay.full1, level);
        RebuildStrip(destBits, destFormat, destDims, destPitches, db, destBlockBytes, ax.full0, iy0, ix0, iy1,
                     level);
        RebuildStrip(destBits, destFormat, destDims, destPitches, db, destBlockBytes, ix1, iy0, ax.full1, iy1,
                     level);
    }
    if (passes)
        *passes = call.two ? 2 : 1;
}

// Remakes blocks of one level from the level above, which must already be final there. The
// rectangle is half-open, in blocks of `level`, and must lie inside it.
void ImgBltRebuildRect(u8* const* destBits, u32 format, const Coord2u& destDims, const size_t* destPitches,
                       const Coord2u& blockSize, u32 blockBytes, const Rect2u& rect, u32 level) {
    ASSERTMSG(IsPow2(destDims.x), "MathIsPow2(destDims.x)");
    ASSERTMSG(IsPow2(destDims.y), "MathIsPow2(destDims.y)");
    ASSERTMSG(rect.x1 > rect.x0, "rect.x1 > rect.x0");
    ASSERTMSG(rect.y1 > rect.y0, "rect.y1 > rect.y0");
    ASSERTMSG(level, "level");
    const Coord2u parentDims = ImgCalcLevelDims(destDims, level - 1);
    // Each block stands for 2 x 2 parent blocks. With 4-pixel blocks, columns 1 to 3 start at
    // parent pixel 8 and span 16.
    const u32 px0 = 2 * rect.x0 * blockSize.x, py0 = 2 * rect.y0 * blockSize.y;
    Coord2u region{2 * (rect.x1 - rect.x0) * blockSize.x, 2 * (rect.y1 - rect.y0) * blockSize.y};
    // Small levels need the cut: the single block of a 2 x 2 level would ask for 8 parent pixels
    // where there are 4.
    if (region.x > parentDims.x - px0)
        region.x = parentDims.x - px0;
    if (region.y > parentDims.y - py0)
        region.y = parentDims.y - py0;
    u8* chain[2];
    chain[0] = destBits[level - 1] + (size_t)(2 * rect.x0) * blockBytes + (size_t)(2 * rect.y0) * destPitches[level - 1];
    chain[1] = destBits[level] + (size_t)rect.x0 * blockBytes + (size_t)rect.y0 * destPitches[level];
    const size_t pitches[2] = {destPitches[level - 1], destPitches[level]};
    // The two levels are passed as a chain of their own whose top is the region, with the full
    // images' pitches so that rows still step correctly.
    ImgMipGenerate(chain, format, region, pitches, 1, 2);
}
