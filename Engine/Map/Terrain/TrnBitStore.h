// The terrain's bit store: byte buffers read and written as bit streams, most significant bit
// of each byte first. The reader never moves past its end: a read that wants more bits than
// remain fails and consumes nothing, and bits past the end read as zero.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Types.h"

struct TrnBitReader {
    const u8* next = nullptr;   // the first byte not yet in the window
    const u8* start = nullptr;  // the buffer
    const u8* end = nullptr;
    u64 window = 0;  // the next bits at the top; bits past the valid ones are the stream's or 0
    u32 bits = 0;    // valid bits in the window
};

void TrnBitReaderInit(TrnBitReader* reader, const u8* start, const u8* end);

// Fills the window to at least 57 bits while bytes remain.
inline void TrnBitReaderRefill(TrnBitReader* r) {
    if (r->bits > 56)
        return;
    if (r->end - r->next >= 8) {
        u64 word;
        __builtin_memcpy(&word, r->next, 8);
        r->window |= __builtin_bswap64(word) >> r->bits;
        const u32 take = (63 - r->bits) >> 3;
        r->next += take;
        r->bits += take << 3;
        return;
    }
    while (r->bits <= 56 && r->next < r->end) {
        r->window |= (u64)*r->next++ << (56 - r->bits);
        r->bits += 8;
    }
}

// Valid bits left in the window and the buffer.
inline u64 TrnBitReaderBitsLeft(const TrnBitReader* r) {
    return r->bits + 8 * (u64)(r->end - r->next);
}

// The next n bits (1..31) without consuming them, zero past the end. The window must have been
// refilled.
inline u32 TrnBitReaderPeek(const TrnBitReader* r, u32 n) {
    return (u32)(r->window >> (64 - n));
}

inline void TrnBitReaderSkip(TrnBitReader* r, u32 n) {
    r->window <<= n;
    r->bits -= n;
}

// The next n bits (1..31) as an unsigned value; false, consuming nothing, when fewer remain.
inline bool TrnBitReaderRead(TrnBitReader* r, u32 n, u32* value) {
    ASSERTMSG(n, "bitCount");
    ASSERTMSG(n < 32, "bitCount < 8 * sizeof(dword)");
    if (r->bits < n) {
        TrnBitReaderRefill(r);
        if (r->bits < n)
            return false;
    }
    *value = TrnBitReaderPeek(r, n);
    TrnBitReaderSkip(r, n);
    return true;
}

// Skips to the next byte boundary.
inline void TrnBitReaderAlign(TrnBitReader* r) {
    TrnBitReaderSkip(r, r->bits & 7);
}

// The address of the first byte not consumed (after aligning, the reader's position).
inline const u8* TrnBitReaderPosition(const TrnBitReader* r) {
    return r->next - r->bits / 8;
}

struct TrnBitWriter {
    u8* start = nullptr;
    u8* next = nullptr;
    u8* end = nullptr;
    u64 pending = 0;  // bits not yet written, at the bottom
    u32 bits = 0;     // their count (below 8 between calls)
    bool dropped = false;  // a byte fell past the end
};

void TrnBitWriterInit(TrnBitWriter* writer, u8* start, u8* end);
// Appends the n low bits of value (n 1..31; value must fit); bytes past the end are dropped.
void TrnBitWriterWrite(TrnBitWriter* writer, u32 n, u32 value);
// Pads to the next byte boundary with zero bits.
void TrnBitWriterAlign(TrnBitWriter* writer);
// Bytes written so far (whole bytes only).
inline u32 TrnBitWriterBytes(const TrnBitWriter* writer) {
    return (u32)(writer->next - writer->start);
}
