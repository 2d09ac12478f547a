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

inline void Copy8(u8* dst, const u8* src) {
    u64 w;
    std::memcpy(&w, src, 8);
    std::memcpy(dst, &w, 8);
}

inline void Copy16(u8* dst, const u8* src) {
    u8 w[16];
    std::memcpy(w, src, 16);
    std::memcpy(dst, w, 16);
}

// Copies a window match with room for 40 bytes from its start and 16 past its end. Short
// matches, the most frequent, take no loop.
inline void CopyMatchFast(u8* op, u32 dist, u32 len) {
    const u8* src = op - dist;
    u8* const stop = op + len;
    if (dist >= 16) {
        Copy16(op, src);
        Copy16(op + 16, src + 16);
        for (op += 32, src += 32; op < stop; op += 16, src += 16)
            Copy16(op, src);
    } else if (dist >= 8) {
        // Each word's source lies before it and is written already.
        Copy8(op, src);
        Copy8(op + 8, src + 8);
        Copy8(op + 16, src + 16);
        Copy8(op + 24, src + 24);
        Copy8(op + 32, src + 32);
        for (op += 40, src += 40; op < stop; op += 8, src += 8)
            Copy8(op, src);
    } else if (dist == 1) {
        const u64 w = *src * 0x0101010101010101ull;
        for (u32 k = 0; k < 32; k += 8)
            std::memcpy(op + k, &w, 8);
        for (op += 32; op < stop; op += 8)
            std::memcpy(op, &w, 8);
    } else {
        // The first 16 bytes one by one, then 8 at a time from a whole number of periods
        // at least 8 back, which are already written.
        static constexpr u8 STEP[8] = {0, 0, 8, 9, 8, 10, 12, 14};
        for (u32 k = 0; k < 16; ++k)
            op[k] = src[k];
        const u32 step = STEP[dist];
        for (u8* p = op + 16; p < stop; p += 8)
            Copy8(p, p - step);
    }
}

// Fast-path entries of the literal/length and distance tables, looked up on the next
// CMP_FAST_BITS (literal/length) or DIST_FAST_BITS (distance) bits of the stream:
// - bits 0-5: the bits the entry takes (its codes and extra bits); 0 sends the symbol to the
//   general path (longer codes, copies from the old data, symbols with no meaning, zero-bit
//   codes);
// - literals: FAST_LITERAL, the byte in bits 8-15, and with FAST_PAIR a second literal whose
//   code also lies within the looked-up bits in bits 16-23;
// - window lengths and distances: bits 8-31 hold a signed value v such that the length or
//   distance is v plus the entry's taken bits read as a number (its code, then its extra
//   bits), so that neither the code nor the extra bits need separating.
constexpr u32 FAST_TAKE_MASK = 0x3F;
constexpr u32 FAST_LITERAL = 1u << 6;
constexpr u32 FAST_PAIR = 1u << 7;
constexpr u32 FAST_VALUE_SHIFT = 8;
constexpr u32 FAST_SIZE = 1u << CMP_FAST_BITS;
constexpr u32 DIST_FAST_BITS = 9;  // distance codes are few and short

// Output room the fast path needs per step: three literal entries of two bytes (each stored
// as a 16-bit word), the longest window match with the largest minimum, and the 16 bytes a
// copy may run over (at least 40 from its start).
constexpr u32 FAST_OUT_ROOM = 6 + 1 + (255 + 16) + 16;
// Input the fast path needs from one check of the end: four refills (the first step's own,
// one after literals, one for a long distance code, one after the match) of at most 7 stream
// bytes each, and the 12 bytes a refill reads from its word.
constexpr u32 FAST_IN_ROOM = 4 * 7 + 12;
// Symbols of the block one step may take: six literals and a match.
constexpr u32 FAST_SYMBOLS = 7;

constexpr u8 DIST_EXTRA[CMP_DIST_SYMBOLS] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                             7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
static_assert(DIST_EXTRA[31] == CmpDistExtra(31) && DIST_EXTRA[9] == CmpDistExtra(9));

// The entry of a value coded as `code` (codeBits long) followed by `extra` extra bits.
inline u32 FastValueEntry(u32 value, u32 code, u32 codeBits, u32 extra) {
    return (value - (code << extra)) << FAST_VALUE_SHIFT | (codeBits + extra);
}

// The literal/length fast entries, from the table's own one-lookup entries (same bits);
// window lengths include windowMin.
void BuildLitLenFast(const CmpHuffDecoder& t, u32 windowMin, u32* fast) {
    static_assert(FAST_TAKE_MASK >= CMP_FAST_BITS + 5);
    static_assert(56 - CMP_FAST_BITS >= CMP_FAST_BITS + 5 + DIST_FAST_BITS + 14, "a literal and a match per refill");
    // The shortest literal code, to skip the search for a second literal where none fits.
    u32 shortest = CMP_FAST_BITS + 1;
    for (u32 len = 1; len <= CMP_FAST_BITS && shortest > CMP_FAST_BITS && t.m_codes; ++len)
        for (u32 idx = 0; idx < t.m_valid[len]; ++idx)
            if (t.m_sorted[t.m_offset[len] + idx] < 256) {
                shortest = len;
                break;
            }
    for (u32 i = 0; i < FAST_SIZE; ++i) {
        const u32 f = t.m_fast[i];
        const u32 sym = f & 0xFFFF, len = (f >> 16) & 0xFF;
        if ((f & CMP_FAST_LONG) || !len || sym >= CMP_LITLEN_SYMBOLS_PLAIN) {
            fast[i] = 0;
        } else if (sym < 256) {
            fast[i] = sym << FAST_VALUE_SHIFT | FAST_LITERAL | len;
            if (len + shortest > CMP_FAST_BITS)
                continue;
            // A second literal whose code lies within the bits left of this lookup.
            const u32 g = t.m_fast[(i << len) & (FAST_SIZE - 1)];
            const u32 sym2 = g & 0xFFFF, len2 = (g >> 16) & 0xFF;
            if (!(g & CMP_FAST_LONG) && len2 && len + len2 <= CMP_FAST_BITS && sym2 < 256)
                fast[i] = sym2 << 16 | sym << FAST_VALUE_SHIFT | FAST_PAIR | FAST_LITERAL | (len + len2);
        } else {
            const u32 k = sym - 256;
            fast[i] = FastValueEntry(CMP_LEN_BASE[k] + windowMin, i >> (CMP_FAST_BITS - len), len, CMP_LEN_EXTRA[k]);
        }
    }
}

// The distance fast entries; distances include the + 1.
void BuildDistFast(const CmpHuffDecoder& t, u32* fast) {
    static_assert(FAST_TAKE_MASK >= DIST_FAST_BITS + 14 && DIST_FAST_BITS <= CMP_FAST_BITS);
    for (u32 i = 0; i < (1u << DIST_FAST_BITS); ++i) {
        const u32 f = t.m_fast[i << (CMP_FAST_BITS - DIST_FAST_BITS)];
        const u32 sym = f & 0xFFFF, len = (f >> 16) & 0xFF;
        if ((f & CMP_FAST_LONG) || !len || len > DIST_FAST_BITS || sym >= CMP_DIST_SYMBOLS)
            fast[i] = 0;
        else
            fast[i] = FastValueEntry(CmpDistBase(sym) + 1, i >> (DIST_FAST_BITS - len), len, DIST_EXTRA[sym]);
    }
}

// Takes a literal entry's bits and writes its one or two literals (two bytes either way);
// the number of literals.
inline u32 TakeLiterals(CmpBitReader* in, u32 e, u8* op) {
    in->Consume(e & FAST_TAKE_MASK);
    const u16 pair = u16(e >> FAST_VALUE_SHIFT);
    std::memcpy(op, &pair, 2);
    return 1 + ((e & FAST_PAIR) ? 1 : 0);
}

// Takes a value entry's bits and gives its value; they must be buffered.
inline u32 TakeValue(CmpBitReader* in, u32 e) {
    const u32 take = e & FAST_TAKE_MASK;
    const u32 v = u32(in->m_buf >> (64 - take));
    in->Consume(take);
    return u32(i32(e) >> FAST_VALUE_SHIFT) + v;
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
    // The fast path runs while op is below opFast and the reader's next stream byte below inFast.
    u8* const opFast = outBytes >= FAST_OUT_ROOM ? end - FAST_OUT_ROOM + 1 : out;
    const size_t inFast = reader.m_bytes >= FAST_IN_ROOM ? reader.m_bytes - FAST_IN_ROOM + 1 : 0;

    while (op < end) {
        CmpBitReader header = reader;
        u32 symbols;
        if (!ReadBlockHeader(&header, DELTA, &litLen, &dist, &delta, &symbols))
            return Corrupt();
        reader = header;

        BuildLitLenFast(litLen, windowMin, litLenFast);
        BuildDistFast(dist, distFast);

        for (; symbols && op < end; --symbols) {
            // Fast path: room for a step's output and input, and the step's symbols left in
            // the block, so that only the distance is checked. Each step starts with 56 bits
            // buffered and the entry of the next symbol looked up.
            if (symbols > FAST_SYMBOLS && op < opFast && in->m_next < inFast) {
                in->RefillFast();
                u32 e = litLenFast[in->m_buf >> (64 - CMP_FAST_BITS)];
                do {
                    if (e & FAST_LITERAL) {
                        // Up to three literal entries: each takes at most CMP_FAST_BITS. After
                        // one, the bits left still hold a whole match.
                        u32 taken = TakeLiterals(in, e, op);
                        e = litLenFast[in->m_buf >> (64 - CMP_FAST_BITS)];
                        if (e & FAST_LITERAL) {
                            taken += TakeLiterals(in, e, op + taken);
                            e = litLenFast[in->m_buf >> (64 - CMP_FAST_BITS)];
                            if (e & FAST_LITERAL) {
                                taken += TakeLiterals(in, e, op + taken);
                                e = litLenFast[in->m_buf >> (64 - CMP_FAST_BITS)];
                            }
                            // The entry looked up stays valid: the bits it looked at stay buffered.
                            in->RefillFast();
                        }
                        op += taken;
                        symbols -= taken;
                        if (DELTA)
                            oldCursor += taken;
                        if (e & FAST_LITERAL)
                            continue;
                    }
                    if (!(e & FAST_TAKE_MASK))
                        break;  // the general path decodes this symbol
                    // A window match: its length and extra bits take at most 16 of the 45 bits
                    // buffered, the distance code and its extra bits at most 23.
                    const u32 len = TakeValue(in, e);
                    const u32 d = distFast[in->m_buf >> (64 - DIST_FAST_BITS)];
                    u32 distance;
                    if (d & FAST_TAKE_MASK) {
                        distance = TakeValue(in, d);
                    } else {
                        in->Refill();
                        u32 j = CmpHuffDecode(&dist, in);
                        if (j >= CMP_DIST_SYMBOLS)
                            return Corrupt();
                        distance = CmpDistBase(j) + in->Read(CmpDistExtra(j)) + 1;
                    }
                    in->RefillFast();
                    e = litLenFast[in->m_buf >> (64 - CMP_FAST_BITS)];
                    if (distance > u32(op - out))
                        return Corrupt();
                    CopyMatchFast(op, distance, len);
                    op += len;
                    if (DELTA)
                        oldCursor += len;
                    --symbols;
                } while (symbols > FAST_SYMBOLS && op < opFast && in->m_next < inFast);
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
