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
        // The first 16 bytes one by one, then 8 at a time from a whole number of periods
        // at least 8 back, which are already written.
        static constexpr u8 STEP[8] = {0, 0, 8, 9, 8, 10, 12, 14};
        for (u32 k = 0; k < 16; ++k)
            op[k] = src[k];
        const u32 step = STEP[dist];
        for (u8* p = op + 16; p < stop; p += 8)
            std::memcpy(p, p - step, 8);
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
constexpr u32 DIST_FAST_BITS = 9;  // distance codes are few and short

// Room the fast path needs: the longest window match, plus the bytes a copy may run over.
constexpr u32 FAST_OUT_ROOM = 255 + 16 + 16;
// Input bytes the fast path may take per symbol without looking at the end.
constexpr u32 FAST_IN_ROOM = 12;
// Symbols of the block the fast path leaves: one more than a buffer's worth of literals.
constexpr u32 FAST_SYMBOLS = 65;

constexpr u8 DIST_EXTRA[CMP_DIST_SYMBOLS] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                             7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
static_assert(DIST_EXTRA[31] == CmpDistExtra(31) && DIST_EXTRA[9] == CmpDistExtra(9));

inline u32 FastEntry(u32 value, u32 extra, u32 codeBits, u32 flags) {
    return value << FAST_VALUE_SHIFT | extra << FAST_EXTRA_SHIFT | codeBits | flags;
}

// The literal/length fast entries; window lengths include windowMin. Zero-bit codes go
// the general way, so that every fast symbol takes at least one bit.
void BuildLitLenFast(const CmpHuffDecoder& t, u32 windowMin, u32* fast) {
    CmpHuffFillLookup(t, CMP_FAST_BITS, FAST_SLOW, fast, [windowMin](u32 sym, u32 len) {
        if (sym < 256)
            return FastEntry(sym, 0, len, 0);
        if (sym < CMP_LITLEN_SYMBOLS_PLAIN)
            return FastEntry(CMP_LEN_BASE[sym - 256] + windowMin, CMP_LEN_EXTRA[sym - 256], len, FAST_MATCH);
        return FAST_SLOW;
    });
}

// The distance fast entries; distances include the + 1.
void BuildDistFast(const CmpHuffDecoder& t, u32* fast) {
    CmpHuffFillLookup(t, DIST_FAST_BITS, FAST_SLOW, fast, [](u32 sym, u32 len) {
        return sym < CMP_DIST_SYMBOLS ? FastEntry(CmpDistBase(sym) + 1, DIST_EXTRA[sym], len, 0) : FAST_SLOW;
    });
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
    u32 litLenFast[FAST_SIZE], distFast[1u << DIST_FAST_BITS];
    u8* op = out;
    u8* const end = out + outBytes;
    i64 oldCursor = 0, lastOldSource = 0;
    // The reader lives in a local whose address the symbol loop never gives away, so that the
    // output stores cannot alias it and it stays in registers.
    CmpBitReader reader = start;
    CmpBitReader* const in = &reader;
    // The fast path runs while op is below opFast and the reader below inFast.
    u8* const opFast = outBytes >= FAST_OUT_ROOM ? end - FAST_OUT_ROOM + 1 : out;
    const u8* const inFast = reader.m_end - reader.m_pos >= i64(FAST_IN_ROOM) ? reader.m_end - FAST_IN_ROOM + 1
                                                                            : reader.m_pos;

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
            while (symbols > FAST_SYMBOLS && op < opFast && in->m_pos < inFast) {
                in->RefillFast();
                u32 e = litLenFast[in->Peek32() >> (32 - CMP_FAST_BITS)];
                if (!(e & (FAST_MATCH | FAST_SLOW))) {
                    // A literal, then further ones from the bits already buffered: each takes
                    // at least one bit, so they stay within the room and the block's symbols,
                    // and at least one bit is left for RefillFast().
                    in->Consume(e & FAST_CODE_MASK);
                    *op++ = u8(e >> FAST_VALUE_SHIFT);
                    if (DELTA)
                        ++oldCursor;
                    --symbols;
                    while (in->m_avail > CMP_FAST_BITS) {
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
                if (e & FAST_SLOW)
                    break;
                u32 len = TakeFast(in, e);
                in->RefillFast();
                u32 d = distFast[in->Peek32() >> (32 - DIST_FAST_BITS)];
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
                --symbols;
            }
            if (!symbols || op >= end)
                break;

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
