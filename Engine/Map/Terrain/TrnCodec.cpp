/*
 * Turns stored terrain bytes back into heights, shadow bitmaps and short byte lists, and packs
 * shadow bitmaps into run lengths. Heights come through one bit reader: for each chunk DecodeChunk
 * reads the value ranges, ReadCode builds a Huffman decoder, DecodeSymbol supplies coefficients
 * and TrnInverseTransform turns each block of 16 into heights. Chunk records follow one another
 * without an index, so they have to be decoded in order, and the first failure ends the decode.
 * The height and list readers move the caller's cursor only on success, though output may have
 * been written before a failure.
 */
#include "Engine/Map/Terrain/TrnCodec.h"

#include "Base/Rtl/Mem.h"
#include "Engine/Map/Terrain/TrnBitStore.h"

namespace {

// Codes of up to 10 bits are resolved by one look-up of the next 10 bits (most of a chunk's
// codes are that short); longer ones by length.
constexpr u32 TABLE_BITS = 10;

// One chunk's canonical code.
struct Huffman {
    u32 table[1 << TABLE_BITS];  // symbol | length << 16; 0 where no code of <= 10 bits starts
    // The codes of length L run from first[L] to last[L], and their symbols start at
    // symbols[position[L]].
    u32 first[TRN_HUFF_MAX_LENGTH + 1];
    i32 last[TRN_HUFF_MAX_LENGTH + 1];  // -1 when the length has no codes
    u32 position[TRN_HUFF_MAX_LENGTH + 1];
    u32 longMask;  // bit L set when length L > 10 has codes
    u16 symbols[TRN_HUFF_SYMBOLS];
};

bool ReadSigned16(TrnBitReader* r, i32* value) {
    u32 v;
    if (!TrnBitReaderRead(r, 16, &v))
        return false;
    *value = (i32)(i16)(u16)v;
    return true;
}

// Reads the code description and builds the decoder. Refuses count widths past 31 bits, more
// codes than symbols, and an over-subscribed code (Kraft sum above 1).
bool ReadCode(TrnBitReader* r, Huffman* huff) {
    u32 k;
    if (!TrnBitReaderRead(r, 8, &k))
        return false;
    // Stored as width - 1. The check below leaves 1 to 31, so a count fits in 32 bits and the
    // 64-bit sums cannot overflow.
    k += 1;
    if (k > 31)
        return false;
    u32 counts[TRN_HUFF_MAX_LENGTH + 1] = {};
    u64 total = 0, kraft = 0;
    for (u32 len = 1; len <= TRN_HUFF_MAX_LENGTH; ++len) {
        if (!TrnBitReaderRead(r, k, &counts[len]))
            return false;
        total += counts[len];
        // A code of len bits uses up 2^(18 - len) of the 2^18 possible 18-bit windows: 32768 for a
        // 3-bit code.
        kraft += (u64)counts[len] << (TRN_HUFF_MAX_LENGTH - len);
    }
    // Both limits guard the writes below: total bounds symbols, and a Kraft sum within 2^18 keeps
    // the short codes to at most 1024 table entries.
    if (total > TRN_HUFF_SYMBOLS || kraft > (1u << TRN_HUFF_MAX_LENGTH))
        return false;
    for (u32 i = 0; i < total; ++i) {
        u32 s;
        if (!TrnBitReaderRead(r, 10, &s))
            return false;
        huff->symbols[i] = (u16)s;
    }
    // Canonical codes take consecutive values from 0, so the short codes fill the front of
    // the table in order and the rest of it (longer codes, unused values) is cleared.
    huff->longMask = 0;
    u32 code = 0, pos = 0, filled = 0;
    // With one code of length 1 and two of length 2, length 1 gets code 0 and 512 table entries,
    // the shift makes the next code 2, and length 2 gets codes 2 and 3 (binary 10 and 11) with 256
    // entries each.
    for (u32 len = 1; len <= TRN_HUFF_MAX_LENGTH; ++len) {
        huff->first[len] = code;
        huff->position[len] = pos;
        huff->last[len] = counts[len] ? (i32)(code + counts[len] - 1) : -1;
        if (len <= TABLE_BITS) {
            const u32 span = 1u << (TABLE_BITS - len);
            for (u32 i = 0; i < counts[len]; ++i) {
                // The length in the high half is at least 1, so an entry is nonzero even for
                // symbol 0, and 0 can mean that no short code matches.
                const u32 entry = huff->symbols[pos + i] | len << 16;
                for (u32 j = 0; j < span; ++j)
                    huff->table[filled++] = entry;
            }
        } else if (counts[len]) {
            huff->longMask |= 1u << len;
        }
        pos += counts[len];
        code = (code + counts[len]) << 1;
    }
    // The decoder is reused from chunk to chunk, so entries of the previous code must not survive.
    MemZero(huff->table + filled, sizeof(huff->table) - filled * sizeof(huff->table[0]));
    return true;
}

// The next symbol; false when no code covers the bits or the code runs past the end.
inline bool DecodeSymbol(TrnBitReader* r, const Huffman& huff, u32* symbol) {
    // A window of 18 bits or more holds any code; it is refilled only below that.
    if (r->bits < TRN_HUFF_MAX_LENGTH)
        TrnBitReaderRefill(r);
    const u32 entry = huff.table[TrnBitReaderPeek(r, TABLE_BITS)];
    if (entry) {
        const u32 len = entry >> 16;
        // Near the end of the data the peeked window can be longer than what is left, so a match
        // counts only if its whole length is there.
        if (r->bits < len)
            return false;
        TrnBitReaderSkip(r, len);
        *symbol = entry & 0xFFFF;
        return true;
    }
    const u32 bits18 = TrnBitReaderPeek(r, TRN_HUFF_MAX_LENGTH);
    // Clearing the lowest set bit tries the long lengths in rising order; for length 12 the top 12
    // of the 18 bits are compared.
    for (u32 mask = huff.longMask; mask; mask &= mask - 1) {
        const u32 len = (u32)__builtin_ctz(mask);
        const u32 v = bits18 >> (TRN_HUFF_MAX_LENGTH - len);
        if (v >= huff.first[len] && (i32)v <= huff.last[len]) {
            if (r->bits < len)
                return false;
            TrnBitReaderSkip(r, len);
            *symbol = huff.symbols[huff.position[len] + v - huff.first[len]];
            return true;
        }
    }
    return false;
}

bool DecodeChunk(TrnBitReader* r, Huffman* huff, u8* out, u32 rowStride) {
    u32 dcWidth, escWidth;
    i32 dcBase, escBase;
    if (!ReadSigned16(r, &dcBase) || !TrnBitReaderRead(r, 4, &dcWidth) || !ReadSigned16(r, &escBase) ||
        !TrnBitReaderRead(r, 4, &escWidth))
        return false;
    dcWidth += 1;
    escWidth += 1;
    TrnBitReaderAlign(r);
    if (!ReadCode(r, huff))
        return false;
    for (u32 by = 0; by < 8; ++by) {
        for (u32 bx = 0; bx < 8; ++bx) {
            i32 coef[16];
            u32 v;
            if (!TrnBitReaderRead(r, dcWidth, &v))
                return false;
            // The first coefficient is a plain fixed-width number, not a Huffman symbol: with
            // dcBase -100, a stored 130 means 30.
            coef[0] = (i32)v + dcBase;
            for (u32 i = 1; i < 16; ++i) {
                u32 s;
                if (!DecodeSymbol(r, *huff, &s))
                    return false;
                if (s == TRN_HUFF_ESCAPE) {
                    if (!TrnBitReaderRead(r, escWidth, &v))
                        return false;
                    coef[i] = (i32)v + escBase;
                } else {
                    coef[i] = (i32)s - TRN_HUFF_ZERO;
                }
            }
            i32 o[16];
            TrnInverseTransform(coef, o);
            // The output may be any byte position of a byte array: stored value by value.
            u8* dst = out + ((size_t)(4 * by) * rowStride + 4 * bx) * sizeof(float);
            for (u32 j = 0; j < 4; ++j) {
                const float row[4] = {(float)o[4 * j], (float)o[4 * j + 1], (float)o[4 * j + 2], (float)o[4 * j + 3]};
                __builtin_memcpy(dst + (size_t)j * rowStride * sizeof(float), row, sizeof(row));
            }
        }
    }
    TrnBitReaderAlign(r);
    return true;
}

// c is the mean of the four outputs, d splits them into two pairs, and e and f split each pair.
// For c = 10, d = 2, e = 1, f = 3 the outputs are 7, 9, 9, 15.
inline void Butterfly(i32 c, i32 d, i32 e, i32 f, i32* o0, i32* o1, i32* o2, i32* o3) {
    *o0 = c - d - e;
    *o1 = c - d + e;
    *o2 = c + d - f;
    *o3 = c + d + f;
}

}  // namespace

// The first pass combines the four rows column by column into t, the second works along each row
// of t. A block with just coef[0] set comes out flat at that value.
void TrnInverseTransform(const i32 coef[16], i32 out[16]) {
    i32 t[16];
    for (u32 k = 0; k < 4; ++k)
        Butterfly(coef[k], coef[4 + k], coef[8 + k], coef[12 + k], &t[k], &t[4 + k], &t[8 + k], &t[12 + k]);
    for (u32 j = 0; j < 4; ++j)
        Butterfly(t[4 * j], t[4 * j + 1], t[4 * j + 2], t[4 * j + 3], &out[4 * j], &out[4 * j + 1],
                  &out[4 * j + 2], &out[4 * j + 3]);
}

bool TrnHeightDecode(u32 w, u32 h, const u8** cursor, const u8* end, void* outValues) {
    ASSERTMSG(w % TRN_CHUNK_SIZE == 0, "dims.x % CHUNK_SIZE == 0");
    ASSERTMSG(h % TRN_CHUNK_SIZE == 0, "dims.y % CHUNK_SIZE == 0");
    if (!*cursor || *cursor > end)
        return false;
    TrnBitReader reader;
    TrnBitReaderInit(&reader, *cursor, end);
    u8* out = static_cast<u8*>(outValues);
    Huffman* huff = new Huffman;
    const u64 chunks = (u64)(w / TRN_CHUNK_SIZE) * (h / TRN_CHUNK_SIZE);
    bool ok = true;
    // Each chunk fills its own 4096 bytes, so chunk 2 starts at byte 8192, and the row stride is
    // the chunk's width, not the map's.
    for (u64 c = 0; c < chunks && ok; ++c)
        ok = DecodeChunk(&reader, huff, out + c * TRN_CHUNK_SIZE * TRN_CHUNK_SIZE * sizeof(float), TRN_CHUNK_SIZE);
    delete huff;
    if (ok)
        *cursor = TrnBitReaderPosition(&reader);
    return ok;
}

bool TrnHeightDecodeAppend(u32 w, u32 h, const u8** cursor, const u8* end, TArray<u8>* out) {
    const u64 bytes = (u64)w * h * sizeof(float);
    if (bytes > 0x7FFFFFFFu - out->Count())
        return false;
    const u32 old = out->Count();
    out->SetCount(old + (u32)bytes);
    if (TrnHeightDecode(w, h, cursor, end, out->Ptr() + old))
        return true;
    out->Truncate(old);
    return false;
}

// Each row starts over with value 0, so a row that begins with a 1 bit opens with a run of 0; the
// bits 00011111 give the bytes 3, 5. A rowCount of 0 also returns 0.
u32 TrnShadowEncode(const u8* rows, u32 rowBits, u32 stride, u32 rowCount, u8* out, const u8* outEnd) {
    u8* next = out;
    auto put = [&](u32 byte) {
        if (next >= outEnd)
            return false;
        *next++ = (u8)byte;
        return true;
    };
    auto putRun = [&](u32 n) {
        // The test is strict, so 254 bits take the single byte 254, while 300 bits become 255, 46.
        while (n > TRN_SHADOW_RUN_MAX) {  // 255 bytes, then a final byte of 1..254
            if (!put(255))
                return false;
            n -= TRN_SHADOW_RUN_MAX;
        }
        return put(n);
    };
    for (u32 y = 0; y < rowCount; ++y) {
        const u8* row = rows + (size_t)y * stride;
        u32 value = 0, run = 0;
        for (u32 x = 0; x < rowBits; ++x) {
            const u32 bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
            if (bit != value) {
                ASSERTMSG(run || x == 0, "run");
                if (!putRun(run))
                    return 0;
                value = bit;
                run = 0;
            }
            ++run;
        }
        if (!putRun(run))
            return 0;
    }
    return (u32)(next - out);
}

bool TrnShadowDecode(const u8* data, const u8* end, u8* rows, u32 rowBits, u32 stride, u32 rowCount) {
    if (!data)
        return rowCount == 0 || rowBits == 0;
    const u8* p = data;
    for (u32 y = 0; y < rowCount; ++y) {
        u8* row = rows + (size_t)y * stride;
        MemZero(row, (rowBits + 7) / 8);
        u32 value = 0, sum = 0;
        while (sum < rowBits && p < end) {
            const u32 byte = *p++;
            const u32 n = byte == 255 ? TRN_SHADOW_RUN_MAX : byte;
            // Refuses a run that crosses the row's end before its bits are written.
            if (n > rowBits - sum)
                return false;
            if (value) {
                for (u32 x = sum; x < sum + n; ++x)
                    row[x >> 3] |= (u8)(0x80 >> (x & 7));
            }
            sum += n;
            if (byte != 255)
                value ^= 1;
        }
        if (sum != rowBits)
            return false;
    }
    return true;
}

bool TrnPackedListRead(const u8** cursor, const u8* end, u8 values[256], u32* count) {
    const u8* start = *cursor;
    if (!start || start >= end)
        return false;
    const u32 n = *start;
    if (!n) {
        *count = 0;
        *cursor = start + 1;
        return true;
    }
    TrnBitReader reader;
    TrnBitReaderInit(&reader, start + 1, end);
    u32 width;
    if (!TrnBitReaderRead(&reader, 3, &width) || !width)
        return false;
    // Ten entries of 5 bits take 11 + 50 = 61 bits, so 8 bytes including the count. The count is
    // one byte, at most 255, so values cannot overflow.
    if ((u64)(end - start) < TrnPackedListBytes(n, width))
        return false;
    for (u32 i = 0; i < n; ++i) {
        u32 v;
        if (!TrnBitReaderRead(&reader, width, &v))
            return false;
        values[i] = (u8)v;
    }
    *count = n;
    *cursor = start + TrnPackedListBytes(n, width);
    return true;
}
