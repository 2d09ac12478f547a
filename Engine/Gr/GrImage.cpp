// The image front end.
#include "Engine/Gr/GrImage.h"

#include <algorithm>

#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgBmp.h"
#include "Engine/Gr/Img/ImgDds.h"
#include "Engine/Gr/Img/ImgJpeg.h"
#include "Engine/Gr/Img/ImgMip.h"
#include "Engine/Gr/Img/ImgPal.h"
#include "Engine/Gr/Img/ImgPcx.h"
#include "Engine/Gr/Img/ImgPsd.h"
#include "Engine/Gr/Img/ImgScale.h"
#include "Engine/Gr/Img/ImgTga.h"

namespace {

// The most levels the blit driver converts in one call.
constexpr u32 BLT_PART_LEVELS = MAX_LEVEL_COUNT - 1;
// Room for the pitches of the longest chain an image block holds.
constexpr u32 CHAIN_LEVELS_MAX = 32;

// GrImageReadData tries the entries from the front and stops at the first whose identify accepts,
// so a loose test placed early would claim files meant for a later kind. The table is not const
// because GrImageReplaceReader swaps entries in place.
GrImageReader s_readers[] = {
    {"atex", ImgAtexIdentify, ImgAtexRead},
    {"dds", ImgDdsIdentifyImage, ImgDdsRead},
    {"bmp", ImgBmpIdentify, ImgBmpRead},
    {"dcx", ImgDcxIdentify, ImgDcxRead},
    {"pcx", ImgPcxIdentify, ImgPcxRead},
    {"psd", ImgPsdIdentify, ImgPsdRead},
    {"tga", ImgTgaIdentify, ImgTgaRead},
};

// Names must be lower case, because ExtensionIs folds only the file name's letters. The whole
// extension has to match: "shot.JPG" finds a writer here, "shot.jpeg" does not.
GrImageWriter s_writers[] = {
    {"atex", ImgAtexWriteAtex}, {"attx", ImgAtexWriteAttx}, {"bmp", ImgBmpWriteBmp}, {"dcx", ImgDcxWrite},
    {"dds", ImgDdsWrite},           {"jpg", ImgJpegWrite},       {"pcx", ImgPcxWrite}, {"psd", ImgPsdWrite},
    {"raw", ImgRawWrite},           {"rle", ImgBmpWriteRle},           {"tga", ImgTgaWrite},
};

// The level count of a conversion: the full chain, lowered to `levels` when non-zero.
u32 ChainLevels(const Coord2u& dims, u32 levels) {
    const u32 full = ImgCalcLevelCount(dims);
    // With a full chain of 9, levels 0 and levels 20 both give 9, and levels 4 gives 4.
    return levels && levels < full ? levels : full;
}

// A paletted side must come with its palette. A palette given for any other format is let through.
void CheckPalettes(const u32* destPalette, u32 destFormat, const u32* sourcePalette, u32 sourceFormat) {
    ASSERTMSG(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED),
              "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    ASSERTMSG(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED),
              "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
}

// Whole levels in parts the blit driver takes; true when a part needed two passes. Levels
// `first` on of an image are levels 0 on of an image with level `first`'s dims.
bool BltChain(u8* const* destBits, const u32* destPalette, u32 destFormat, const u8* const* sourceBits,
              const u32* sourcePalette, u32 sourceFormat, const Coord2u& dims, u32 levels, u32 flags) {
    bool twoPass = false;
    // The driver counts each part from level 0, so both level tables are advanced by `first` and
    // the dims are those of level `first`. A chain of BLT_PART_LEVELS + 2 goes out as one full
    // part and one of 2 levels.
    for (u32 first = 0; first < levels; first += BLT_PART_LEVELS) {
        u32 passes = 1;
        ImgBlt(destBits + first, destPalette, destFormat, nullptr, sourceBits + first, sourcePalette, sourceFormat,
               nullptr, ImgCalcLevelDims(dims, first), std::min(BLT_PART_LEVELS, levels - first), flags, &passes);
        // One two-pass part marks the whole chain; later single-pass parts do not clear it.
        twoPass |= passes == 2;
    }
    return twoPass;
}

void NoteTwoPass(bool twoPass, const char* operation, u32 sourceFormat, u32 destFormat, u32 flags) {
    if (twoPass)
        GrPerfNoteConversion(__FILE__, __LINE__, operation, sourceFormat, destFormat, flags);
}

// The blocks of one level that a rectangle of level 0 touches, on one axis.
void TouchedBlocks(u32 pos, u32 width, u32 level, u32 block, u32 levelSide, u32* first, u32* end) {
    // Pixels of level 0 that one block of this level covers, in 64 bits because the shift can pass
    // 32. Blocks of 4 at level 3 span 32 pixels: position 40 with width 30 gives first = 40 / 32 =
    // 1 and end = 101 / 32 = 3, so blocks 1 and 2.
    const u64 span = (u64)block << level;
    // Rounded up, so a level 2 pixels wide still has one block of 4. It also caps the end, which
    // keeps the range inside the level.
    const u32 blocks = (levelSide + block - 1) / block;
    *first = (u32)(pos / span);
    *end = std::min((u32)(((u64)pos + width + span - 1) / span), blocks);
}

// The destination's tail levels beyond the driver's reach, rebuilt from the level above
// where the rectangle touches them.
void RebuildTail(u8* const* destBits, u32 destFormat, const Coord2u& destPos, const Coord2u& destDims,
                 const Coord2u& size, u32 from, u32 levels) {
    // An empty rectangle touches no block, and a format for which ImgMipFind returns nothing keeps
    // its tail levels as they are.
    if (!size.x || !size.y || !ImgMipFind(destFormat))
        return;
    size_t pitches[CHAIN_LEVELS_MAX];
    // Filled from level 0 so that a level's number is its index. `levels` must not exceed
    // CHAIN_LEVELS_MAX, or the array would overrun.
    for (u32 l = 0; l < levels; ++l)
        pitches[l] = ImgCalcLevelPitch(destFormat, destDims, l);
    Coord2u block;
    ImgFmtGetBlockSize(destFormat, &block);
    // The bits are per pixel: 4 bits in blocks of 4 x 4 make 4 * 16 / 8 = 8 bytes, 32 bits in
    // blocks of 1 x 1 make 4.
    const u32 blockBytes = ImgFmtGetBits(destFormat) * block.x * block.y / 8;
    // The order must ascend: level l is built from level l - 1, which the round before may just
    // have refreshed.
    for (u32 l = from; l < levels; ++l) {
        const Coord2u d = ImgCalcLevelDims(destDims, l);
        Rect2u r;
        TouchedBlocks(destPos.x, size.x, l, block.x, d.x, &r.x0, &r.x1);
        TouchedBlocks(destPos.y, size.y, l, block.y, d.y, &r.y0, &r.y1);
        if (r.x1 > r.x0 && r.y1 > r.y0)
            ImgBltRebuildRect(destBits, destFormat, destDims, pitches, block, blockBytes, r, l);
    }
}

// A one-level ARGB8888 copy of one level of another format, or null for ARGB8888 itself.
u8** WidenLevel(const u8* pixels, const u32* palette, u32 format, const Coord2u& dims) {
    if (format == GR_FORMAT_ARGB8888)
        return nullptr;
    // The caller owns this block and frees it with ImgMemFree.
    u8** wide = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    const u8* const source[1] = {pixels};
    GrImageBlt(wide, nullptr, GR_FORMAT_ARGB8888, source, palette, format, dims, 1, 0);
    return wide;
}

// The extension a file name selects: after its last dot, the name itself without one, and a
// leading dot skipped.
const char16_t* Extension(const char16_t* fileName) {
    const char16_t* ext = PathFindExtension(fileName);
    if (!*ext)
        ext = fileName;
    return *ext == u'.' ? ext + 1 : ext;
}

// Ignores case for A to Z. A shorter extension fails at its terminator, before anything past it is
// read, and the final test refuses a longer one, such as "tgax" against "tga".
bool ExtensionIs(const char16_t* ext, const char* name) {
    for (; *name; ++ext, ++name) {
        char16_t c = *ext;
        if (c >= u'A' && c <= u'Z')
            c = (char16_t)(c - u'A' + u'a');
        if (c != (char16_t)*name)
            return false;
    }
    return !*ext;
}

}  // namespace

// Hands out the live table, so a later GrImageReplaceReader shows through the pointer. `count`
// must not be null.
const GrImageReader* GrImageGetReaders(u32* count) {
    *count = (u32)std::size(s_readers);
    return s_readers;
}

const GrImageWriter* GrImageGetWriters(u32* count) {
    *count = (u32)std::size(s_writers);
    return s_writers;
}

// The copy is taken before the entry is overwritten; passing it back with the same index restores
// the table. Indexes follow table order, 0 being "atex".
GrImageReader GrImageReplaceReader(u32 index, const GrImageReader& reader) {
    ASSERT(index < std::size(s_readers));
    const GrImageReader old = s_readers[index];
    s_readers[index] = reader;
    return old;
}

GrImageWriter GrImageReplaceWriter(u32 index, const GrImageWriter& writer) {
    ASSERT(index < std::size(s_writers));
    const GrImageWriter old = s_writers[index];
    s_writers[index] = writer;
    return old;
}

// Zero levels ask for the full chain. The palette belongs to the same allocation as the bits, so
// it is not freed on its own.
u8** GrImageAlloc(u32 format, const Coord2u& dims, u32 levels, u32** palette) {
    return ImgMemAlloc(format, dims, levels, palette);
}

// Also takes the table from GrImageReadCubeData; one call covers the six faces.
void GrImageFree(void* bits) {
    ImgMemFree(bits);
}

u32 GrImageCalcLevelCount(const Coord2u& dims) {
    return ImgCalcLevelCount(dims);
}

void GrImageBlt(u8* const* destBits, const u32* destPalette, u32 destFormat, const u8* const* sourceBits,
                const u32* sourcePalette, u32 sourceFormat, const Coord2u& dims, u32 levels, u32 flags) {
    CheckPalettes(destPalette, destFormat, sourcePalette, sourceFormat);
    // ChainLevels has to resolve a count of 0 here, since BltChain would convert nothing for it.
    const bool twoPass = BltChain(destBits, destPalette, destFormat, sourceBits, sourcePalette, sourceFormat, dims,
                                  ChainLevels(dims, levels), flags);
    NoteTwoPass(twoPass, "GrImageBlt()", sourceFormat, destFormat, flags);
}

void GrImageBltRect(u8* const* destBits, const u32* destPalette, u32 destFormat, const Coord2u& destPos,
                    const Coord2u& destDims, const u8* const* sourceBits, const u32* sourcePalette, u32 sourceFormat,
                    const Rect2u& sourceRect, const Coord2u& sourceDims, u32 levels, u32 flags) {
    CheckPalettes(destPalette, destFormat, sourcePalette, sourceFormat);
    Coord2u block;
    ImgFmtGetBlockSize(destFormat, &block);
    // The mask works for block sides that are powers of two: for a side of 4 it is 3, so position
    // 8 passes and 6 fails. The OR tests position and size in one go.
    ASSERTMSG(!((destPos.x | destDims.x) & (block.x - 1)), "!((destPos.x | destDims.x) & (destBlock.x - 1))");
    ASSERTMSG(!((destPos.y | destDims.y) & (block.y - 1)), "!((destPos.y | destDims.y) & (destBlock.y - 1))");
    // The source rectangle is held to the destination's block grid, whatever blocks the source
    // format has.
    ASSERTMSG(!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (block.x - 1)),
              "!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1))");
    ASSERTMSG(!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (block.y - 1)),
              "!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1))");
    // v & (v - 1) clears the lowest set bit: 64 & 63 is 0, but 96 & 95 is 64. Zero would pass that
    // test, so it is refused first.
    const auto pow2 = [](u32 v) { return v && !(v & (v - 1)); };
    ASSERTMSG(pow2(destDims.x), "MathIsPow2(destDims.x)");
    ASSERTMSG(pow2(destDims.y), "MathIsPow2(destDims.y)");
    ASSERTMSG(pow2(sourceDims.x), "MathIsPow2(sourceDims.x)");
    ASSERTMSG(pow2(sourceDims.y), "MathIsPow2(sourceDims.y)");
    // Both images must have every level that is copied, so chains of 9 and 7 levels give 7.
    u32 chain = std::min(ImgCalcLevelCount(destDims), ImgCalcLevelCount(sourceDims));
    if (levels && levels < chain)
        chain = levels;
    u32 passes = 1;
    // The driver fills at most BLT_PART_LEVELS levels from the source. Those after them are made
    // from the destination's own pixels by RebuildTail, so this call has to come first.
    ImgBltRect(destBits, destPalette, destFormat, destPos, destDims, nullptr, sourceBits, sourcePalette, sourceFormat,
               sourceRect, sourceDims, nullptr, std::min(chain, BLT_PART_LEVELS), flags, &passes);
    if (chain > BLT_PART_LEVELS) {
        // The driver's clipping of the rectangle, for the levels past its reach.
        Coord2u size{sourceRect.x1 - sourceRect.x0, sourceRect.y1 - sourceRect.y0};
        // Cut to the room left in both images: a rectangle 32 wide placed at 48 in a destination
        // 64 wide keeps 16.
        size.x = std::min({size.x, destDims.x - destPos.x, sourceDims.x - sourceRect.x0});
        size.y = std::min({size.y, destDims.y - destPos.y, sourceDims.y - sourceRect.y0});
        RebuildTail(destBits, destFormat, destPos, destDims, size, BLT_PART_LEVELS, chain);
    }
    NoteTwoPass(passes == 2, "GrImageBlt()", sourceFormat, destFormat, flags);
}

void GrImageGenerateMips(u8* const* bits, const u32* palette, u32 format, const Coord2u& dims, u32 levelsProvided,
                         u32 levelsWanted, float filter) {
    ASSERTMSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERTMSG(levelsProvided, "levelsProvided");
    const u32 wanted = ChainLevels(dims, levelsWanted);
    if (levelsProvided >= wanted)
        return;
    // ARGB8888 images are scaled in place. Others go through `wide`, whose levels carry the same
    // numbers as those of `bits`.
    u8* const* work = bits;
    u8** wide = nullptr;
    if (format != GR_FORMAT_ARGB8888) {
        // Only the last provided level feeds the resampling.
        wide = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, wanted, nullptr);
        const u32 last = levelsProvided - 1;
        GrImageBlt(wide + last, nullptr, GR_FORMAT_ARGB8888, bits + last, palette, format,
                   ImgCalcLevelDims(dims, last), 1, 0);
        work = wide;
    }
    // With 1 level provided and 4 wanted, level 1 is made from 0, 2 from 1 and 3 from 2. All steps
    // stay in ARGB8888, so losses from converting to `format` do not add up from level to level.
    for (u32 l = levelsProvided; l < wanted; ++l)
        ImgScale((u32*)work[l], ImgCalcLevelDims(dims, l), (const u32*)work[l - 1], ImgCalcLevelDims(dims, l - 1),
                 filter);
    if (wide) {
        const Coord2u first = ImgCalcLevelDims(dims, levelsProvided);
        // Only the generated levels are converted back; the provided ones stay as they were. The
        // count is at least 1 here, which matters because GrImageBlt takes 0 as the whole chain.
        GrImageBlt(bits + levelsProvided, palette, format, wide + levelsProvided, nullptr, GR_FORMAT_ARGB8888, first,
                   std::min(wanted - levelsProvided, ImgCalcLevelCount(first)), 0);
        ImgMemFree(wide);
    }
}

// Widens a source that is not ARGB8888, scales, then converts to the destination format. A side
// already in ARGB8888 is used directly, so with both in that format no block is allocated.
void GrImageResize(u8* destPixels, const u32* destPalette, u32 destFormat, const Coord2u& destDims,
                   const u8* sourcePixels, const u32* sourcePalette, u32 sourceFormat, const Coord2u& sourceDims,
                   float filter) {
    ASSERTMSG(destFormat < GR_FORMATS, "destFormat < GR_FORMATS");
    ASSERTMSG(destDims.x, "destDims.x");
    ASSERTMSG(destDims.y, "destDims.y");
    ASSERTMSG(sourceFormat < GR_FORMATS, "sourceFormat < GR_FORMATS");
    ASSERTMSG(sourceDims.x, "sourceDims.x");
    ASSERTMSG(sourceDims.y, "sourceDims.y");
    u8** wideSource = WidenLevel(sourcePixels, sourcePalette, sourceFormat, sourceDims);
    u8** wideDest = destFormat == GR_FORMAT_ARGB8888 ? nullptr : ImgMemAlloc(GR_FORMAT_ARGB8888, destDims, 1, nullptr);
    ImgScale((u32*)(wideDest ? wideDest[0] : destPixels), destDims,
             (const u32*)(wideSource ? wideSource[0] : sourcePixels), sourceDims, filter);
    if (wideDest) {
        // GrImageBlt takes level tables, so the single level is wrapped in a table of one entry.
        u8* const dest[1] = {destPixels};
        GrImageBlt(dest, destPalette, destFormat, wideDest, nullptr, GR_FORMAT_ARGB8888, destDims, 1, 0);
    }
    ImgMemFree(wideSource);
    ImgMemFree(wideDest);
}

// Clears the outputs, finds the kind, decodes if the answer needs it, and sets the outputs only at
// the very end. A failure therefore leaves null pointers, GR_FORMATS, and zero dims and levels.
bool GrImageReadData(u32 bytes, const void* data, u8*** bits, u32** palette, u32* format, Coord2u* dims,
                     u32* levels) {
    // The palette lives in the block that `bits` returns, so without `bits` it would have no
    // owner.
    ASSERTMSG(bits || !palette, "bits || !palette");
    if (bits)
        *bits = nullptr;
    if (palette)
        *palette = nullptr;
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = {0, 0};
    if (levels)
        *levels = 0;
    if (!data || !bytes)
        return false;

    const GrImageReader* kind = nullptr;
    // identify writes to locals, so values left by a kind that then refused do not reach the
    // caller.
    u32 fileFormat = GR_FORMATS, fileLevels = 0;
    Coord2u fileDims{0, 0};
    for (const GrImageReader& r : s_readers) {
        if (r.identify && r.identify(data, bytes, &fileFormat, &fileDims, &fileLevels)) {
            kind = &r;
            break;
        }
    }
    // Identification's promises, held here too: the reader fills at most the full chain.
    if (!kind || !ImgCalcWithinLimits(fileFormat, fileDims) || !fileLevels ||
        fileLevels > ImgCalcLevelCount(fileDims))
        return false;

    const bool paletted = (ImgFmtClassify(fileFormat) & IMG_FMT_PALETTED) != 0;
    u8** block = nullptr;
    u32* filePalette = nullptr;
    // The format reported for a paletted image can depend on its palette entries, so asking for
    // the format forces a decode even without bits. Dims and levels alone do not.
    if (bits || (format && paletted)) {
        block = ImgMemAlloc(fileFormat, fileDims, 0, paletted ? &filePalette : nullptr);
        // Opaque black, so entries the reader leaves unset do not make ImgPalHasAlpha choose
        // ARGB8888.
        if (filePalette)
            std::fill(filePalette, filePalette + IMG_PALETTE_ENTRIES, 0xFF000000u);
        if (!kind->read || !kind->read(data, bytes, fileFormat, fileDims, fileLevels, block, filePalette)) {
            ImgMemFree(block);
            return false;
        }
        if (paletted && !palette) {
            const u32 wide = ImgPalHasAlpha(filePalette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
            if (bits) {
                u8** converted = ImgMemAlloc(wide, fileDims, 0, nullptr);
                // Converts just the levels the file holds. The block has room for the full chain,
                // and `levels` tells the caller how many of them count.
                const bool twoPass = BltChain(converted, nullptr, wide, block, filePalette, fileFormat, fileDims,
                                              fileLevels, 0);
                NoteTwoPass(twoPass, "Depalettize()", fileFormat, wide, 0);
                // The conversion reads the block and its palette, so they can go only after it.
                ImgMemFree(block);
                block = converted;
            } else {
                // Without `bits` the decode served only to choose the format.
                ImgMemFree(block);
                block = nullptr;
            }
            // The palette went with the block, so this pointer must not be used again.
            filePalette = nullptr;
            fileFormat = wide;
        }
        if (!bits) {
            ImgMemFree(block);
            block = nullptr;
        }
    }
    // Ownership of the block passes to the caller, who frees it with GrImageFree.
    if (bits)
        *bits = block;
    if (palette)
        *palette = filePalette;
    if (format)
        *format = fileFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = fileLevels;
    return true;
}

bool GrImageReadFile(const char16_t* fileName, u8*** bits, u32** palette, u32* format, Coord2u* dims, u32* levels) {
    HFile file = FileOpen(fileName, FILE_OPEN_READ);
    if (!file) {
        GrImageReadData(0, nullptr, bits, palette, format, dims, levels);  // clears the outputs
        return false;
    }
    u32 bytes = 0;
    const void* content = FileLock(file, &bytes);
    // Null content makes the call fail with cleared outputs. The results are blocks of their own,
    // not views of the file, so the file can be unlocked and closed afterwards.
    const bool ok = GrImageReadData(bytes, content, bits, palette, format, dims, levels);
    if (content)
        FileUnlock(file, content);
    HandleClose(file);
    return ok;
}

bool GrImageReadCubeData(u32 bytes, const void* data, u8**** cubeBits, u32* format, Coord2u* dims, u32* levels) {
    if (cubeBits)
        *cubeBits = nullptr;
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = {0, 0};
    if (levels)
        *levels = 0;
    // These have values only once ImgDdsIdentify has answered true; the || chain reads `kind`
    // after that.
    u32 fileFormat, faceLevels, kind;
    Coord2u fileDims;
    if (!data || !ImgDdsIdentify(data, bytes, &fileFormat, &fileDims, &faceLevels, &kind) || kind != DDS_KIND_CUBE)
        return false;
    // Identification looked at one face: the levels are those of which all six fit.
    const u32 cubeLevels = ImgDdsCubeLevels(data, bytes, fileFormat, fileDims, faceLevels);
    if (!cubeLevels)
        return false;
    if (cubeBits) {
        u8*** faces = ImgMemAllocCube(fileFormat, fileDims, 0);
        // A failed read frees the faces and leaves the outputs cleared, as *cubeBits is set only
        // after success.
        if (!ImgDdsReadCube(data, bytes, fileFormat, fileDims, cubeLevels, faces)) {
            ImgMemFree(faces);
            return false;
        }
        *cubeBits = faces;
    }
    if (format)
        *format = fileFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = cubeLevels;
    return true;
}

int GrImageBloatAtex(u32 bytes, const void* data, TArray<u8>* out, void** state) {
    // The length test must come first, because LoadLe32 reads four bytes.
    if (bytes < 4 || !data || LoadLe32(data) != ATEX_MAGIC)
        return 0;
    return ImgAtexBloat(bytes, data, out, state);
}

// Passes `levels` to the writer as given; turning 0 into the full chain is done in GrImageWrite.
// When no extension matches, fileData is left untouched.
bool GrImageEncode(const char16_t* fileName, const u8* const* bits, const u32* palette, u32 format,
                   const Coord2u& dims, u32 levels, TArray<u8>* fileData) {
    const char16_t* ext = Extension(fileName);
    for (const GrImageWriter& w : s_writers) {
        if (!ExtensionIs(ext, w.extension))
            continue;
        fileData->SetGrowStep(0x10000);
        // A reused array must not keep an earlier image's bytes in front of the new ones.
        fileData->SetCount(0);
        return w.write && w.write(bits, palette, format, dims, levels, fileData);
    }
    return false;
}

bool GrImageWrite(TArray<u8>* fileData, const char16_t* fileName, const u8* const* bits, const u32* palette,
                  u32 format, const Coord2u& dims, u32 levels) {
    ASSERTMSG(fileData, "fileData");
    ASSERTMSG(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED),
              "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    return GrImageEncode(fileName, bits, palette, format, dims, ChainLevels(dims, levels), fileData);
}

bool GrImageWriteFile(const char16_t* fileName, const u8* const* bits, const u32* palette, u32 format,
                      const Coord2u& dims, u32 levels) {
    TArray<u8> fileData;
    // Encoding comes before the file is opened, so an image that cannot be encoded leaves an
    // existing file as it was.
    if (!GrImageWrite(&fileData, fileName, bits, palette, format, dims, levels))
        return false;
    HFile file = FileOpen(fileName, FILE_OPEN_WRITE);
    if (!file)
        return false;
    // The result is kept so that the handle is closed after a failed write too.
    const bool ok = FileWriteWait(file, fileData.Ptr(), fileData.Count());
    HandleClose(file);
    return ok;
}
