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

        for (; symbols && op < end; --symbols) {
            in->Refill();
            u32 sym = CmpHuffDecode(&litLen, in);
            if (sym < 256) {
                *op++ = u8(sym);
                if (DELTA)
                    ++oldCursor;
                // Further literals from the bits already buffered: a fast entry needs only
                // CMP_FAST_BITS of them. Anything else waits for the next refill.
                while (symbols > 1 && op < end && in->m_avail >= CMP_FAST_BITS) {
                    u32 e = litLen.m_fast[in->Peek32() >> (32 - CMP_FAST_BITS)];
                    if ((e & CMP_FAST_LONG) || (e & 0xFFFF) >= 256)
                        break;
                    in->Consume((e >> 16) & 0xFF);
                    *op++ = u8(e);
                    if (DELTA)
                        ++oldCursor;
                    --symbols;
                }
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
