// Glyph records of the font range files: each glyph a stream of 4-bit nibbles (low nibble of a
// byte first) ending on a whole byte: top row, width - 1 and height - 1 as short values, a coding
// type nibble, then the pixels row by row as runs. The files are downloaded: every reader here
// checks each nibble against the end of the bytes and each run against the pixels left, and
// answers false instead of reading on.
#pragma once

#include "Base/Rtl/Types.h"

// The coverage value of each grey index.
extern const u8 FNT_GREY_LEVELS[16];

enum : u32 {
    FNT_RLE_ALTERNATE_DARK = 0,    // alternating runs, the first one of coverage 0
    FNT_RLE_GREY = 1,              // grey-index nibbles; 0 and 15 carry a run
    FNT_RLE_ALTERNATE_BRIGHT = 15, // alternating runs, the first one of coverage 255
};

struct FntGlyphHeader {
    u32 top;     // blank cell rows above the first bitmap row
    u32 width;   // 1 to 128
    u32 height;  // 1 to 128
    u32 type;    // coding type (FNT_RLE_*)
};

// Reads the header of the record at `offset`; false when it runs past the end or names an
// unknown coding type.
bool FntRecordHeader(const u8* bytes, u32 size, u32 offset, FntGlyphHeader* header);

// Calls visit(value, count) for each run of the record at `offset`, in pixel order, and gives
// the offset of the next record. False, with no further calls, for a bad header, a run past the
// bitmap's last pixel or a record past the end of the bytes.
using FntRunProc = void (*)(void* context, u8 value, u32 count);
bool FntRecordWalk(const u8* bytes, u32 size, u32 offset, FntGlyphHeader* header, u32* next, FntRunProc visit,
                   void* context);

// Writes the record's pixels (width x height bytes, rows of `pitch`) and gives the header.
bool FntRecordDecode(const u8* bytes, u32 size, u32 offset, FntGlyphHeader* header, u8* pixels, u32 pitch);
