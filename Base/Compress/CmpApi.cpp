// The decoder of the compressed stream.
#include "Base/Compress/CmpApi.h"

#include <cstring>

#include "Base/Compress/CmpFormat.h"
#include "Base/Compress/CmpHuff.h"
#include "Base/Compress/CmpIo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace {

bool Corrupt() {
    CmpLogCorrupt();
    return false;
}

// Copies a window match; the source may overlap the destination, repeating its last bytes.
inline void CopyMatch(u8* op, u32 dist, u32 len, const u8* end) {
    const u8* src = op - dist;
    u8* stop = op + len;
    if (dist >= 8 && end - stop >= 8) {
        do {
            std::memcpy(op, src, 8);
            op += 8;
            src += 8;
        } while (op < stop);
    } else if (dist == 1) {
        std::memset(op, *src, len);
    } else {
        while (op < stop)
            *op++ = *src++;
    }
}

// Copies a window match with room for 16 bytes past its end.
inline void CopyMatchFast(u8* op, u32 dist, u32 len) {
    const u8* src = op - dist;
    u8* stop = op + len;
    if (dist >= 8) {
        do {
            std::memcpy(op, src, 8);
            std::memcpy(op + 8, src + 8, 8);
            op += 16;
            src += 16;
        } while (op < stop);
    } else if (dist == 1) {
        std::memset(op, *src, len);
    } else {
        while (op < stop)
            *op++ = *src++;
    }
}

// Fast-path entries of the literal/length and distance tables: the code length, the count
// of extra bits that follow the code, and the value (a literal, a match length before its
// extra bits, or a distance before its extra bits). FAST_SLOW sends the symbol to the
// general path: longer codes, copies from the old data, and symbols with no meaning.
constexpr u32 FAST_CODE_MASK = 0x3F;
constexpr u32 FAST_EXTRA_SHIFT = 8;
constexpr u32 FAST_MATCH = 1u << 14;
constexpr u32 FAST_SLOW = 1u << 15;
constexpr u32 FAST_VALUE_SHIFT = 16;
constexpr u32 FAST_SIZE = 1u << CMP_FAST_BITS;

// Room the fast path needs: the longest window match, plus the bytes a copy may run over.
constexpr u32 FAST_OUT_ROOM = 255 + 16 + 16;
// Input bytes the fast path may take per symbol without looking at the end.
constexpr u32 FAST_IN_ROOM = 12;

constexpr u8 DIST_EXTRA[CMP_DIST_SYMBOLS] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                             7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
static_assert(DIST_EXTRA[31] == CmpDistExtra(31) && DIST_EXTRA[9] == CmpDistExtra(9));

inline u32 FastEntry(u32 value, u32 extra, u32 codeBits, u32 flags) {
    return value << FAST_VALUE_SHIFT | extra << FAST_EXTRA_SHIFT | codeBits | flags;
}

// The literal/length fast entries from a table's lookups; window lengths include windowMin.
void BuildLitLenFast(const CmpHuffDecoder& t, u32 windowMin, u32* fast) {
    for (u32 i = 0; i < FAST_SIZE; ++i) {
        u32 e = t.m_fast[i];
        u32 sym = e & 0xFFFF, bits = (e >> 16) & 0xFF;
        if (e & CMP_FAST_LONG)
            fast[i] = FAST_SLOW;
        else if (sym < 256)
            fast[i] = FastEntry(sym, 0, bits, 0);
        else if (sym < CMP_LITLEN_SYMBOLS_PLAIN)
            fast[i] = FastEntry(CMP_LEN_BASE[sym - 256] + windowMin, CMP_LEN_EXTRA[sym - 256], bits, FAST_MATCH);
        else
            fast[i] = FAST_SLOW;
    }
}

// The distance fast entries; distances include the + 1.
void BuildDistFast(const CmpHuffDecoder& t, u32* fast) {
    for (u32 i = 0; i < FAST_SIZE; ++i) {
        u32 e = t.m_fast[i];
        u32 sym = e & 0xFFFF, bits = (e >> 16) & 0xFF;
        if ((e & CMP_FAST_LONG) || sym >= CMP_DIST_SYMBOLS)
            fast[i] = FAST_SLOW;
        else
            fast[i] = FastEntry(CmpDistBase(sym) + 1, DIST_EXTRA[sym], bits, 0);
    }
}

// Takes an entry's code and extra bits at once; the entry's code and extra bits must be buffered.
inline u32 TakeFast(CmpBitReader* in, u32 e) {
    u32 code = e & FAST_CODE_MASK, extra = (e >> FAST_EXTRA_SHIFT) & 0x1F;
    u32 v = u32(((in->m_buf << code) >> 32) >> (32 - extra));
    in->Consume(code + extra);
    return (e >> FAST_VALUE_SHIFT) + v;
}

// Reads a block's tables and symbol count; false when a table is corrupt.
bool ReadBlockHeader(CmpBitReader* in, bool isDelta, CmpHuffDecoder* litLen, CmpHuffDecoder* dist,
                     CmpHuffDecoder* delta, u32* symbols) {
    if (!CmpHuffRead(in, litLen, isDelta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_PLAIN))
        return false;
    if (!CmpHuffRead(in, dist, CMP_DIST_SYMBOLS))
        return false;
    if (isDelta && !CmpHuffRead(in, delta, CMP_DELTA_SYMBOLS))
        return false;
    *symbols = (in->ReadRefill(4) + 1) * CMP_BLOCK_SYMBOL_STEP;
    return true;
}

template <bool DELTA>
bool Decode(u8* out, u32 outBytes, const CmpBitReader& start, const u8* old, u32 oldBytes, u32 windowMin,
            u32 deltaMin) {
    CmpHuffDecoder litLen, dist, delta;
    u32 litLenFast[FAST_SIZE], distFast[FAST_SIZE];
    u8* op = out;
    u8* const end = out + outBytes;
    i64 oldCursor = 0, lastOldSource = 0;
    // The reader lives in a local whose address the symbol loop never gives away, so that the
    // output stores cannot alias it and it stays in registers.
    CmpBitReader reader = start;
    CmpBitReader* const in = &reader;

    while (op < end) {
        CmpBitReader header = reader;
        u32 symbols;
        if (!ReadBlockHeader(&header, DELTA, &litLen, &dist, &delta, &symbols))
            return Corrupt();
        reader = header;

        BuildLitLenFast(litLen, windowMin, litLenFast);
        BuildDistFast(dist, distFast);

        for (; symbols && op < end; --symbols) {
            // Fast path: room for the longest match and input for the refills, so that only
            // the distance is checked against the output.
            if (u32(end - op) >= FAST_OUT_ROOM && in->m_end - in->m_pos >= FAST_IN_ROOM) {
                in->RefillFast();
                u32 e = litLenFast[in->Peek32() >> (32 - CMP_FAST_BITS)];
                if (!(e & (FAST_MATCH | FAST_SLOW))) {
                    in->Consume(e & FAST_CODE_MASK);
                    *op++ = u8(e >> FAST_VALUE_SHIFT);
                    if (DELTA)
                        ++oldCursor;
                    // Further literals from the bits already buffered.
                    while (symbols > 1 && op < end && in->m_avail >= CMP_FAST_BITS) {
                        e = litLenFast[in->Peek32() >> (32 - CMP_FAST_BITS)];
                        if (e & (FAST_MATCH | FAST_SLOW))
                            break;
                        in->Consume(e & FAST_CODE_MASK);
                        *op++ = u8(e >> FAST_VALUE_SHIFT);
                        if (DELTA)
                            ++oldCursor;
                        --symbols;
                    }
                    continue;
                }
                if (!(e & FAST_SLOW)) {
                    u32 len = TakeFast(in, e);
                    in->RefillFast();
                    u32 d = distFast[in->Peek32() >> (32 - CMP_FAST_BITS)];
                    u32 distance;
                    if (!(d & FAST_SLOW)) {
                        distance = TakeFast(in, d);
                    } else {
                        u32 j = CmpHuffDecode(&dist, in);
                        if (j >= CMP_DIST_SYMBOLS)
                            return Corrupt();
                        distance = CmpDistBase(j) + in->ReadRefill(CmpDistExtra(j)) + 1;
                    }
                    if (distance > u32(op - out))
                        return Corrupt();
                    CopyMatchFast(op, distance, len);
                    op += len;
                    if (DELTA)
                        oldCursor += len;
                    continue;
                }
            }

            in->Refill();
            u32 sym = CmpHuffDecode(&litLen, in);
            if (sym < 256) {
                *op++ = u8(sym);
                if (DELTA)
                    ++oldCursor;
                continue;
            }
            if (sym < CMP_LITLEN_SYMBOLS_PLAIN) {
                u32 k = sym - 256;
                u32 len = CMP_LEN_BASE[k] + in->ReadRefill(CMP_LEN_EXTRA[k]) + windowMin;
                in->Refill();
                u32 j = CmpHuffDecode(&dist, in);
                if (j >= CMP_DIST_SYMBOLS)
                    return Corrupt();
                u32 distance = CmpDistBase(j) + in->ReadRefill(CmpDistExtra(j)) + 1;
                if (len > u32(end - op) || distance > u32(op - out))
                    return Corrupt();
                CopyMatch(op, distance, len, end);
                op += len;
                if (DELTA)
                    oldCursor += len;
                continue;
            }
            if (!DELTA || sym >= CMP_LITLEN_SYMBOLS_DELTA)
                return Corrupt();

            u32 k = sym - CMP_LITLEN_SYMBOLS_PLAIN;
            u32 len = CMP_LEN_BASE[k] + in->ReadRefill(CMP_LEN_EXTRA[k]) + deltaMin;
            in->Refill();
            u32 g = CmpHuffDecode(&delta, in);
            if (g >= CMP_DELTA_SYMBOLS)
                return Corrupt();
            u32 kk = g >> 1;
            i64 magnitude = i64(CmpDistBase(kk)) + in->ReadRefill(CmpDistExtra(kk));
            i64 source = oldCursor + ((g & 1) ? -magnitude : magnitude);
            if (len > u32(end - op) || source < 0 || source + len > i64(oldBytes))
                return Corrupt();
            i64 gap = source - lastOldSource;
            if (gap > i64(deltaMin) + 255 || gap < -(i64(deltaMin) + 255))
                oldCursor += len;
            else
                oldCursor = source + len;
            lastOldSource = source;
            std::memcpy(op, old + source, len);
            op += len;
        }
    }
    return true;
}

}  // namespace

bool CmpDecompress(void* output, u32 outputBytes, const void* compressedData, u32 compressedBytes,
                   const void* oldSourceData, u32 oldSourceBytes) {
    ASSERT(output || !outputBytes);
    ASSERT(compressedData || !compressedBytes);
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(!CmpOverlaps(output, outputBytes, compressedData, compressedBytes));
    ASSERT(!CmpOverlaps(output, outputBytes, oldSourceData, oldSourceBytes));

    // The sizes come with the data: a stream longer than its output is refused, not asserted.
    if (compressedBytes > outputBytes)
        return Corrupt();
    if (compressedBytes == outputBytes) {
        if (outputBytes)
            MemCopy(output, compressedData, outputBytes);
        return true;
    }

    CmpBitReader in;
    in.Init(compressedData, compressedBytes);
    u32 method = in.Read(4);
    u32 windowMin = in.Read(4) + 1;
    u8* out = static_cast<u8*>(output);
    const u8* old = static_cast<const u8*>(oldSourceData);
    switch (method) {
        case CMP_METHOD_PLAIN:
            return Decode<false>(out, outputBytes, in, nullptr, 0, windowMin, 0);
        case CMP_METHOD_DELTA: {
            u32 deltaMin = in.Read(4) + 1;
            return Decode<true>(out, outputBytes, in, old, oldSourceBytes, windowMin, deltaMin);
        }
        default:
            return Corrupt();
    }
}

void CmpLogCorrupt() {
    LogMsg(2, "CmpDecompress(): corrupt data");
}
