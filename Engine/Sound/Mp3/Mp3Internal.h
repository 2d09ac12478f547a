// Tables and kernels shared by the MP3 decoder's files.
#pragma once

#include <cstring>

#include "Base/Rtl/Types.h"

struct Mp3Decoder;
struct Mp3Header;

// One Huffman code book: a first-level lookup by the next 8 bits whose entries are either a
// decoded symbol or a link to a second-level lookup by the following bits.
//   symbol: bit 31 clear, length in bits 16..23, value in bits 0..7 (x << 4 | y, or vwxy)
//   link:   bit 31 set, lookup bits in bits 24..27, offset into the pool in bits 0..23
struct Mp3HuffBook {
    const u32* first;  // 256 entries, or null for table 0 (decodes as zeros)
    u32 linbits;
};

constexpr u32 MP3_HUFF_LINK = 0x80000000u;

struct Mp3Tables {
    Mp3HuffBook big[32];
    Mp3HuffBook count1[2];
    const u32* huffPool;  // base of the second-level offsets
    f32 pow43[8208];
    f32 pow2Quarter[4];  // 2^(i/4)
    f32 winLong[4][36];  // per block type; type 2 unused
    f32 imdct36[18][18];  // cos(pi/72 (2i+1+18)(2k+1)) [k][i] for i = 0..8, 18..26
    f32 imdct12[6][12];   // cos(pi/24 (2i+1+6)(2k+1)) x the short window [k][i]
    f32 aliasCs[8], aliasCa[8];
    f32 dctScale[32];     // 1 / (2 cos(pi (2k + 1) / 2n)) for n = 32, 16, 8, 4, 2
    alignas(16) f32 synthWin[16][32];  // the synthesis window by vector and sample
    f32 isRatio[16][2];   // MPEG-1 intensity factors (left, right) by position
    f32 isLsf[2][32][2];  // MPEG-2 intensity factors by scale bit and position
};

extern const Mp3Tables* g_mp3Tables;

// Builds the Huffman code books into tables; false when a code book is not a prefix code (a
// damaged table).
bool Mp3BuildHuffman(Mp3Tables* tables);
// Sum of 2^-length over every code of a book, x 2^20 (2^20 for a complete code).
u32 Mp3HuffKraft(u32 table);

// Scale-factor bands by sampling-frequency slot (0..8: MPEG-1 44.1/48/32, MPEG-2 22.05/24/16,
// MPEG-2.5 11.025/12/8 kHz).
extern const u16 g_mp3BandLong[9][23];
extern const u16 g_mp3BandShort[9][14];

// Windowing of one time slot: 32 samples from the synthesis ring, rounded and limited to 16
// bits, written every `step` samples.
using Mp3WindowProc = void (*)(const f32 (*ring)[64], u32 newest, i16* out, u32 step);
void Mp3WindowPlain(const f32 (*ring)[64], u32 newest, i16* out, u32 step);
void Mp3WindowSse(const f32 (*ring)[64], u32 newest, i16* out, u32 step);
extern Mp3WindowProc g_mp3Window;
bool Mp3IsStarted();

// Big-endian bit reading from a byte buffer that stays readable at least 8 bytes past the byte
// of any position read.
inline u32 Mp3Peek32(const u8* buf, u32 bitPos) {
    u64 w;
    memcpy(&w, buf + (bitPos >> 3), sizeof(w));
    return (u32)((__builtin_bswap64(w) << (bitPos & 7)) >> 32);
}
inline u32 Mp3GetBits(const u8* buf, u32* bitPos, u32 count) {
    if (!count)
        return 0;
    u32 v = Mp3Peek32(buf, *bitPos) >> (32 - count);
    *bitPos += count;
    return v;
}

// Decodes the frame whose header and side information the search has read, taking its main
// data from the stream into the reservoir; fills mp->pcm. False when the frame's main data
// begins before the reservoir holds data (no PCM of its own).
bool Mp3DecodeFrame(Mp3Decoder* mp);
u32 Mp3FreqSlot(const Mp3Header& h);
