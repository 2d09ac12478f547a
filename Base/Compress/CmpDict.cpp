// The coder: window matches found through hash chains with lazy evaluation, copies from the
// old data through a second hash index, symbols buffered per block and Huffman-coded with
// tables built from the block's own frequencies.
#include <cstring>

#include "Base/Compress/CmpApi.h"
#include "Base/Compress/CmpFormat.h"
#include "Base/Compress/CmpHuff.h"
#include "Base/Compress/CmpIo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr u32 WINDOW_HASH_SIZE = 32768;
constexpr u32 WINDOW_HASH_MASK = WINDOW_HASH_SIZE - 1;
constexpr u8 INDEX_EMPTY_BYTE = 0xFF;  // heads and chains start as -1: no position
constexpr u32 OLD_HASH_SIZE = 262144;
constexpr u32 OLD_HASH_MASK = OLD_HASH_SIZE - 1;
constexpr u32 MAX_CANDIDATES = 256;
constexpr u32 CANDIDATE_CHECK = 64;
constexpr u32 WINDOW_GOOD_ENOUGH = 9;
constexpr u32 DELTA_GOOD_ENOUGH = 13;
constexpr u32 FLUSH_MATCH_SCORE = 5120;

// A thread keeps the tables and buffers of its last compression, each up to SCRATCH_KEEP_BYTES,
// for the next one: a run of small files then reuses warm memory instead of mapping, faulting in
// and giving back a fresh table for every file. Nothing is read from a block before this
// compression writes it.
constexpr size_t SCRATCH_KEEP_BYTES = size_t(4) << 20;
enum ScratchSlot : u32 { SCRATCH_WINDOW, SCRATCH_SYMBOLS, SCRATCH_OFFSETS, SCRATCH_OLD, SCRATCH_SLOTS };

class CScratch {
public:
    ~CScratch() {
        for (Block& b : m_blocks)
            MemFree(b.ptr);
    }
    void* Get(ScratchSlot slot, size_t bytes) {
        Block& b = m_blocks[slot];
        if (b.bytes < bytes) {
            MemFree(b.ptr);
            b.ptr = MEMALLOC(bytes, 0);
            b.bytes = bytes;
        }
        return b.ptr;
    }
    // Gives a block back to the heap when it is too large to keep.
    void Trim() {
        for (Block& b : m_blocks)
            if (b.bytes > SCRATCH_KEEP_BYTES) {
                MemFree(b.ptr);
                b = Block{};
            }
    }

private:
    struct Block {
        void* ptr = nullptr;
        size_t bytes = 0;
    };
    Block m_blocks[SCRATCH_SLOTS];
};
thread_local CScratch t_scratch;

// Symbol buffer entries: literal bytes, then window lengths, then old-data copy lengths.
constexpr u32 SYM_WINDOW = 256;
constexpr u32 SYM_DELTA = 512;

// Length code (0..28) and extra bits of a length less its kind's minimum (0..255).
struct LengthCodes {
    u8 code[256];
    LengthCodes() {
        for (u32 k = 0; k < CMP_LENGTH_CODES; ++k) {
            u32 top = k + 1 < CMP_LENGTH_CODES ? CMP_LEN_BASE[k + 1] : 256;
            for (u32 v = CMP_LEN_BASE[k]; v < top; ++v)
                code[v] = u8(k);
        }
    }
};
const LengthCodes s_lengthCodes;

// Distance and offset-magnitude codes.
inline u32 DistCode(u32 v) {
    if (v < 4)
        return v;
    u32 hb = MathHighBitPos(v);
    return 2 * hb + ((v >> (hb - 1)) & 1);
}

inline u16 Load16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// The length of the common prefix of a and b, known to be at least start, up to maxLen.
inline u32 MatchLength(const u8* a, const u8* b, u32 start, u32 maxLen) {
    u32 len = start;
    while (len + 8 <= maxLen) {
        u64 x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (u64 diff = x ^ y)
            return len + u32(__builtin_ctzll(diff) >> 3);
        len += 8;
    }
    while (len < maxLen && a[len] == b[len])
        ++len;
    return len;
}

struct Match {
    u32 len;   // 0: none
    u32 from;  // window: distance; delta: old-data source position
    bool delta;
};

class CCompressor {
public:
    CCompressor(const u8* src, u32 bytes, const u8* old, u32 oldBytes, bool delta);
    ~CCompressor();
    void Run(CmpBitWriter* out);

private:
    void InsertWindow(u32 pos);
    Match FindWindow(u32 pos) const;
    Match FindDelta(u32 pos) const;
    void EmitLiteral(u8 value);
    void EmitMatch(const Match& m);
    void AfterSymbol();
    void FlushBlock();
    inline u32 Hash3(u32 pos) const {
        return (BYTE_HASH_TABLE[m_src[pos]] + BYTE_HASH_TABLE[m_src[pos + 1]] +
                BYTE_HASH_TABLE[m_src[pos + 2]]) &
               WINDOW_HASH_MASK;
    }
    static inline u32 Hash6(const u8* p) {
        u32 h = 0;
        for (int i = 0; i < 6; ++i)
            h += BYTE_HASH_TABLE[p[i]];
        return h & OLD_HASH_MASK;
    }

    const u8* m_src;
    u32 m_bytes;
    const u8* m_old;
    u32 m_oldBytes;
    bool m_delta;
    CmpBitWriter* m_out = nullptr;

    i32* m_windowHead;
    i32* m_windowChain;
    i32* m_oldHead = nullptr;
    i32* m_oldChain = nullptr;

    // Old cursor as the decoder will follow it.
    i64 m_oldCursor = 0;
    i64 m_lastOldSource = 0;

    // Block buffers.
    u16* m_symbols;
    u16* m_dists;
    i32* m_offsets;
    u32 m_symbolCount = 0;
    u32 m_distCount = 0;
    u32 m_offsetCount = 0;
    u32 m_matchCount = 0;
    u32 m_flushRecord = 0;
    u32 m_litLenFreq[CMP_LITLEN_SYMBOLS_DELTA] = {};
    u32 m_distWindowFreq[CMP_DIST_SYMBOLS] = {};
    u32 m_distDeltaFreq[CMP_DELTA_SYMBOLS] = {};
};

CCompressor::CCompressor(const u8* src, u32 bytes, const u8* old, u32 oldBytes, bool delta)
    : m_src(src), m_bytes(bytes), m_old(old), m_oldBytes(oldBytes), m_delta(delta) {
    m_windowHead = static_cast<i32*>(t_scratch.Get(SCRATCH_WINDOW, sizeof(i32) * 2 * WINDOW_HASH_SIZE));
    m_windowChain = m_windowHead + WINDOW_HASH_SIZE;
    MemSet(m_windowHead, INDEX_EMPTY_BYTE, sizeof(i32) * WINDOW_HASH_SIZE);
    // Every symbol covers at least one byte: a block holds no more symbols than the data has bytes.
    const u32 blockCap = bytes < CMP_MAX_BLOCK_SYMBOLS ? bytes : CMP_MAX_BLOCK_SYMBOLS;
    m_symbols = static_cast<u16*>(t_scratch.Get(SCRATCH_SYMBOLS, sizeof(u16) * 2 * size_t(blockCap)));
    m_dists = m_symbols + blockCap;
    m_offsets = nullptr;
    if (m_delta) {
        m_offsets = static_cast<i32*>(t_scratch.Get(SCRATCH_OFFSETS, sizeof(i32) * size_t(blockCap)));
        m_oldHead = static_cast<i32*>(t_scratch.Get(SCRATCH_OLD, sizeof(i32) * (size_t(OLD_HASH_SIZE) + m_oldBytes)));
        m_oldChain = m_oldHead + OLD_HASH_SIZE;
        MemSet(m_oldHead, INDEX_EMPTY_BYTE, sizeof(i32) * OLD_HASH_SIZE);
        // Every old position with 6 bytes from it except the last such one, ascending.
        for (u32 j = 0; j + CMP_DELTA_MIN < m_oldBytes; ++j) {
            u32 h = Hash6(m_old + j);
            m_oldChain[j] = m_oldHead[h];
            m_oldHead[h] = i32(j);
        }
    }
}

CCompressor::~CCompressor() {
    t_scratch.Trim();
}

inline void CCompressor::InsertWindow(u32 pos) {
    if (pos + 2 >= m_bytes)
        return;
    u32 h = Hash3(pos);
    m_windowChain[pos & WINDOW_HASH_MASK] = m_windowHead[h];
    m_windowHead[h] = i32(pos);
}

Match CCompressor::FindWindow(u32 pos) const {
    Match best = {0, 0, false};
    if (pos + 2 >= m_bytes)
        return best;
    const u8* p = m_src + pos;
    const u32 left = m_bytes - pos;
    const u32 maxLen = left < CMP_MAX_WINDOW_MATCH ? left : CMP_MAX_WINDOW_MATCH;
    u32 bestLen = CMP_WINDOW_MIN - 1;
    // The oldest candidate in the window; an empty head or chain end (-1) lies below it.
    const i32 lowest = pos > CMP_WINDOW_SIZE ? i32(pos - CMP_WINDOW_SIZE) : 0;
    u32 candidates = 0;
    for (i32 cand = m_windowHead[Hash3(pos)]; cand >= lowest;
         cand = m_windowChain[u32(cand) & WINDOW_HASH_MASK]) {
        if (pos + bestLen >= m_bytes)
            break;
        const u8* c = m_src + cand;
        // Only a candidate that matches at bestLen - 1 and bestLen can beat the best.
        if (Load16(c + bestLen - 1) == Load16(p + bestLen - 1) && Load16(c) == Load16(p) && c[2] == p[2]) {
            u32 len = MatchLength(c, p, 3, maxLen);
            if (len > bestLen) {
                bestLen = len;
                best.from = pos - u32(cand);
                if (len == CMP_MAX_WINDOW_MATCH || len == maxLen)
                    break;
            }
        }
        ++candidates;
        if (candidates == MAX_CANDIDATES ||
            (candidates % CANDIDATE_CHECK == 0 && bestLen > WINDOW_GOOD_ENOUGH))
            break;
    }
    if (bestLen >= CMP_WINDOW_MIN)
        best.len = bestLen;
    return best;
}

Match CCompressor::FindDelta(u32 pos) const {
    Match best = {0, 0, true};
    if (pos + CMP_DELTA_MIN > m_bytes)
        return best;
    const u8* p = m_src + pos;
    const u32 left = m_bytes - pos;
    u32 bestLen = CMP_DELTA_MIN - 1;
    u32 candidates = 0;
    for (i32 cand = m_oldHead[Hash6(p)]; cand >= 0; cand = m_oldChain[cand]) {
        if (pos + bestLen >= m_bytes)
            break;
        const u8* c = m_old + cand;
        u32 oldLeft = m_oldBytes - u32(cand);
        u32 maxLen = CMP_MAX_DELTA_MATCH;
        if (oldLeft < maxLen)
            maxLen = oldLeft;
        if (left < maxLen)
            maxLen = left;
        if (bestLen < maxLen && Load16(c + bestLen - 1) == Load16(p + bestLen - 1) &&
            MemCmp(c, p, CMP_DELTA_MIN) == 0) {
            u32 len = MatchLength(c, p, CMP_DELTA_MIN, maxLen);
            if (len > bestLen) {
                bestLen = len;
                best.from = u32(cand);
                if (len == CMP_MAX_DELTA_MATCH)
                    break;
            }
        }
        ++candidates;
        if (candidates == MAX_CANDIDATES ||
            (candidates % CANDIDATE_CHECK == 0 && bestLen > DELTA_GOOD_ENOUGH))
            break;
    }
    if (bestLen >= CMP_DELTA_MIN)
        best.len = bestLen;
    return best;
}

inline void CCompressor::EmitLiteral(u8 value) {
    m_symbols[m_symbolCount++] = value;
    ++m_litLenFreq[value];
    ++m_oldCursor;
    AfterSymbol();
}

void CCompressor::EmitMatch(const Match& m) {
    if (!m.delta) {
        u32 lenCode = s_lengthCodes.code[m.len - CMP_WINDOW_MIN];
        m_symbols[m_symbolCount++] = u16(SYM_WINDOW + m.len - CMP_WINDOW_MIN);
        ++m_litLenFreq[256 + lenCode];
        m_dists[m_distCount++] = u16(m.from - 1);
        ++m_distWindowFreq[DistCode(m.from - 1)];
        m_oldCursor += m.len;
    } else {
        u32 lenCode = s_lengthCodes.code[m.len - CMP_DELTA_MIN];
        m_symbols[m_symbolCount++] = u16(SYM_DELTA + m.len - CMP_DELTA_MIN);
        ++m_litLenFreq[CMP_LITLEN_SYMBOLS_PLAIN + lenCode];
        i64 source = m.from;
        i32 offset = i32(source - m_oldCursor);
        m_offsets[m_offsetCount++] = offset;
        u32 magnitude = offset < 0 ? u32(-i64(offset)) : u32(offset);
        ++m_distDeltaFreq[2 * DistCode(magnitude) + (offset <= 0 ? 1 : 0)];
        i64 gap = source - m_lastOldSource;
        if (gap > i64(CMP_DELTA_MIN) + 255 || gap < -(i64(CMP_DELTA_MIN) + 255))
            m_oldCursor += m.len;
        else
            m_oldCursor = source + m.len;
        m_lastOldSource = source;
    }
    ++m_matchCount;
    AfterSymbol();
}

inline void CCompressor::AfterSymbol() {
    if (m_symbolCount % CMP_BLOCK_SYMBOL_STEP)
        return;
    if (m_symbolCount == CMP_MAX_BLOCK_SYMBOLS) {
        FlushBlock();
        return;
    }
    // Flush when matches have become frequent since the last check; the recorded value
    // carries over from block to block.
    u32 score = 2 * m_matchCount;
    if (score >= m_flushRecord && score - m_flushRecord >= FLUSH_MATCH_SCORE)
        FlushBlock();
    else
        m_flushRecord = m_matchCount;
}

void CCompressor::FlushBlock() {
    if (!m_symbolCount)
        return;
    CmpBitWriter* out = m_out;
    u8 litLenLengths[CMP_LITLEN_SYMBOLS_DELTA], distLengths[CMP_DIST_SYMBOLS],
        deltaLengths[CMP_DELTA_SYMBOLS];
    u32 litLenCodes[CMP_LITLEN_SYMBOLS_DELTA], distCodes[CMP_DIST_SYMBOLS], deltaCodes[CMP_DELTA_SYMBOLS];

    auto table = [out](const u32* freq, u32 count, u8* lengths, u32* codes) {
        while (count && !freq[count - 1])
            --count;  // unused symbols at the top are left out
        CmpHuffBuildLengths(freq, count, lengths);
        CmpHuffWrite(out, lengths, count);
        CmpHuffAssignCodes(lengths, count, codes);
    };
    table(m_litLenFreq, m_delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_PLAIN, litLenLengths,
          litLenCodes);
    table(m_distWindowFreq, CMP_DIST_SYMBOLS, distLengths, distCodes);
    if (m_delta)
        table(m_distDeltaFreq, CMP_DELTA_SYMBOLS, deltaLengths, deltaCodes);

    u32 totalCode = (m_symbolCount + CMP_BLOCK_SYMBOL_STEP - 1) / CMP_BLOCK_SYMBOL_STEP - 1;
    ASSERT(totalCode < 0x10);
    out->Write(totalCode, 4);

    u32 d = 0, o = 0;
    for (u32 i = 0; i < m_symbolCount; ++i) {
        u32 s = m_symbols[i];
        if (s < SYM_WINDOW) {
            out->Write(litLenCodes[s], litLenLengths[s]);
        } else if (s < SYM_DELTA) {
            u32 v = s - SYM_WINDOW;
            u32 k = s_lengthCodes.code[v];
            out->Write(litLenCodes[256 + k], litLenLengths[256 + k]);
            out->Write(v - CMP_LEN_BASE[k], CMP_LEN_EXTRA[k]);
            u32 dist = m_dists[d++];
            u32 j = DistCode(dist);
            out->Write(distCodes[j], distLengths[j]);
            out->Write(dist - CmpDistBase(j), CmpDistExtra(j));
        } else {
            u32 v = s - SYM_DELTA;
            u32 k = s_lengthCodes.code[v];
            out->Write(litLenCodes[CMP_LITLEN_SYMBOLS_PLAIN + k],
                       litLenLengths[CMP_LITLEN_SYMBOLS_PLAIN + k]);
            out->Write(v - CMP_LEN_BASE[k], CMP_LEN_EXTRA[k]);
            i32 offset = m_offsets[o++];
            u32 magnitude = offset < 0 ? u32(-i64(offset)) : u32(offset);
            u32 kk = DistCode(magnitude);
            u32 g = 2 * kk + (offset <= 0 ? 1 : 0);
            out->Write(deltaCodes[g], deltaLengths[g]);
            out->Write(magnitude - CmpDistBase(kk), CmpDistExtra(kk));
        }
    }

    m_symbolCount = m_distCount = m_offsetCount = 0;
    m_matchCount = 0;
    MemZero(m_litLenFreq, sizeof(m_litLenFreq));
    MemZero(m_distWindowFreq, sizeof(m_distWindowFreq));
    MemZero(m_distDeltaFreq, sizeof(m_distDeltaFreq));
}

void CCompressor::Run(CmpBitWriter* out) {
    m_out = out;
    out->Write(m_delta ? CMP_METHOD_DELTA : CMP_METHOD_PLAIN, CMP_HEADER_FIELD_BITS);
    out->Write(CMP_WINDOW_MIN - 1, CMP_HEADER_FIELD_BITS);
    if (m_delta)
        out->Write(CMP_DELTA_MIN - 1, CMP_HEADER_FIELD_BITS);

    Match pending = {0, 0, false};
    u32 pos = 0;
    while (pos < m_bytes) {
        Match win = FindWindow(pos);
        Match del = m_delta ? FindDelta(pos) : Match{0, 0, true};
        u32 longest = win.len > del.len ? win.len : del.len;
        if (pending.len && pending.len >= longest) {
            // The match from the previous position wins: emit it and skip past it.
            EmitMatch(pending);
            u32 stop = pos - 1 + pending.len;
            for (u32 q = pos; q < stop; ++q)
                InsertWindow(q);
            pos = stop;
            pending.len = 0;
            continue;
        }
        if (pending.len)
            EmitLiteral(m_src[pos - 1]);
        else if (!longest)
            EmitLiteral(m_src[pos]);
        InsertWindow(pos);
        if (del.len > win.len)
            pending = del;
        else
            pending = win;
        ++pos;
    }
    if (pending.len)
        EmitMatch(pending);
    FlushBlock();
    out->Flush();
}

}  // namespace

void CmpCompress(void* output, u32* outputBytes, const void* sourceData, u32 sourceBytes,
                 const void* oldSourceData, u32 oldSourceBytes, u32 flags) {
    ASSERT(output || !sourceBytes);
    ASSERT(outputBytes);
    ASSERT(sourceData || !sourceBytes);
    ASSERT(!CmpOverlaps(output, sourceBytes, sourceData, sourceBytes));
    ASSERT(!CmpOverlaps(output, sourceBytes, oldSourceData, oldSourceBytes));
    ASSERT(!flags);

    // Delta mode when the sizes are within a factor 2 of each other: new data of at least half
    // the old size, and below twice it (new data of twice the old size or more is coded plain).
    bool delta = oldSourceData && oldSourceBytes && u64(oldSourceBytes) * 2 > sourceBytes &&
                 u64(sourceBytes) * 2 >= oldSourceBytes;
    if (delta) {
        ASSERT(oldSourceData);
        ASSERT(oldSourceBytes);
    }

    *outputBytes = sourceBytes;
    if (sourceBytes > 3) {
        CmpBitWriter out;
        out.Init(output, sourceBytes);
        CCompressor compressor(static_cast<const u8*>(sourceData), sourceBytes,
                               static_cast<const u8*>(oldSourceData), oldSourceBytes, delta);
        compressor.Run(&out);
        u64 streamBytes = u64(out.m_words) * 4;
        if (!out.Overflowed() && streamBytes + 4 <= sourceBytes) {
            *outputBytes = u32(streamBytes);
            ASSERT(*outputBytes <= sourceBytes);
            return;
        }
    }
    if (sourceBytes)
        MemCopy(output, sourceData, sourceBytes);
}
