#include "Base/Compress/CmpHuff.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr u32 MAX_POSSIBLE_BITS = 48;
constexpr u32 RUN_SYMBOLS = 256;
constexpr u32 RUN_REPEAT_MAX = 8;  // a run value is (repeat - 1) * 32 + length

// Code lengths of the 256 run values that describe every table's code lengths.
constexpr u8 RUN_CODE_LENGTHS[RUN_SYMBOLS] = {
    4,  10, 10, 7,  6,  6,  5,  4,  3,  3,  3,  4,  4,  7,  11, 15,  //
    15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  //
    6,  16, 13, 9,  8,  7,  7,  7,  6,  5,  5,  6,  6,  10, 13, 16,  //
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  //
    6,  16, 16, 10, 10, 10, 9,  8,  7,  7,  6,  8,  8,  11, 14, 16,  //
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  //
    9,  16, 16, 9,  11, 10, 10, 9,  9,  8,  8,  11, 11, 14, 16, 16,  //
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  //
    10, 16, 16, 12, 11, 11, 12, 10, 9,  9,  10, 11, 13, 15, 16, 16,  //
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  //
    9,  16, 16, 16, 11, 11, 12, 12, 10, 10, 11, 15, 15, 16, 16, 16,  //
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  //
    10, 16, 16, 16, 13, 16, 14, 12, 11, 10, 12, 16, 15, 16, 16, 16,  //
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  //
    5,  16, 16, 16, 13, 11, 13, 12, 9,  10, 15, 16, 14, 16, 16, 16,  //
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  //
};

// Builds a decoder from the number of codes of each length among all the table's symbols
// (count of them) and among those with a meaning (below the table's limit); place(pos) puts
// the symbols with a meaning in m_sorted, each at pos[its length]++, in ascending order.
template <class Place>
bool Build(CmpHuffDecoder* t, const u32* perLength, const u32* validPerLength, u32 count, u32 validCount,
           bool lookup, Place place) {
    u32 used = 0;
    for (u32 len = 1; len <= CMP_MAX_CODE_BITS; ++len)
        used += perLength[len];

    if (!used) {
        // No codes: empty, or one symbol (the last) decoded with zero bits.
        u32 entry = CMP_FAST_LONG;
        if (count)
            entry = count - 1 < validCount ? count - 1 : CMP_BAD_SYMBOL;
        for (u32& e : t->m_fast)
            e = entry;
        MemZero(t->m_limit, sizeof(t->m_limit));
        t->m_codes = 0;
        t->m_lookup = true;
        return true;
    }

    u64 code = 0;
    u32 offset = 0;
    t->m_limit[0] = 0;
    t->m_first[0] = 0;
    t->m_offset[0] = 0;
    t->m_valid[0] = 0;
    u32 pos[CMP_MAX_CODE_BITS + 1];
    for (u32 len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
        code = (code + (len > 1 ? perLength[len - 1] : 0)) << 1;
        if (code + perLength[len] > (u64(1) << len))
            return false;  // more codes of this length than the tree allows
        t->m_first[len] = u32(code);
        t->m_limit[len] = (code + perLength[len]) << (32 - len);
        t->m_offset[len] = u16(offset);
        t->m_valid[len] = u16(validPerLength[len]);
        pos[len] = offset;
        offset += validPerLength[len] + CMP_SORTED_SLACK;
    }
    place(pos);

    t->m_codes = used;
    t->m_lookup = lookup;
    if (lookup)
        CmpHuffFillLookup(*t, CMP_FAST_BITS, CMP_FAST_LONG, t->m_fast,
                          [](u32 sym, u32 len, u32) { return sym | len << 16; });
    return true;
}

// Run codes this short are found by the run code's own small lookup.
constexpr u32 RUN_QUICK_BITS = 9;

struct RunCode {
    CmpHuffDecoder decoder;
    u32 codes[RUN_SYMBOLS];
    // Per next RUN_QUICK_BITS stream bits: the run value | its code length << 8, or 0 for a
    // longer code. Tables are read once per block, after the block before has gone through
    // the first-level cache: this lookup's 16 lines are fewer to fetch again than the 128
    // of the decoder's own.
    u16 quick[1u << RUN_QUICK_BITS];

    RunCode() {
        u32 perLength[CMP_MAX_CODE_BITS + 1] = {};
        for (u8 len : RUN_CODE_LENGTHS)
            ++perLength[len];
        bool ok = Build(&decoder, perLength, perLength, RUN_SYMBOLS, RUN_SYMBOLS, true, [&](u32* pos) {
            for (u32 sym = 0; sym < RUN_SYMBOLS; ++sym)
                decoder.m_sorted[pos[RUN_CODE_LENGTHS[sym]]++] = u16(sym);
        });
        ASSERT(ok);
        CmpHuffAssignCodes(RUN_CODE_LENGTHS, RUN_SYMBOLS, codes);
        CmpHuffFillLookup(decoder, RUN_QUICK_BITS, u16(0), quick,
                          [](u32 sym, u32 len, u32) { return u16(sym | len << 8); });
    }
};

const RunCode& GetRunCode() {
    static const RunCode s_runCode;
    return s_runCode;
}

}  // namespace

bool CmpHuffRead(CmpBitReader* inOut, CmpHuffDecoder* table, u32 maxSymbols, bool lookup) {
    ASSERT(maxSymbols <= CMP_MAX_TABLE_SYMBOLS);
    const RunCode& rc = GetRunCode();
    const CmpHuffDecoder* runs = &rc.decoder;
    // The reader lives in a local that the stores below cannot alias.
    CmpBitReader in = *inOut;
    in.Refill();
    const u32 count = in.Read(16);
    const u32 validCount = count < maxSymbols ? count : maxSymbols;
    u32 perLength[CMP_MAX_CODE_BITS + 1] = {};
    u32 validPerLength[CMP_MAX_CODE_BITS + 1] = {};
    // The runs of symbols with a meaning and a code, from the top one down: first symbol,
    // symbol count and code length.
    u16 runLow[CMP_MAX_TABLE_SYMBOLS];
    u8 runCount[CMP_MAX_TABLE_SYMBOLS], runLength[CMP_MAX_TABLE_SYMBOLS];
    u32 kept = 0;

    // Runs cover the symbols from count - 1 down to 0. A refill buffers at least 56 bits,
    // enough for three run codes of at most 16 bits.
    static_assert(3 * 16 <= 56);
    u32 left = count;
    while (left) {
        in.Refill();
        for (u32 k = 0; k < 3 && left; ++k) {
            const u32 q = rc.quick[in.m_buf >> (64 - RUN_QUICK_BITS)];
            u32 v;
            if (q) {
                v = q & 0xFF;
                in.Consume(q >> 8);
            } else {
                v = CmpHuffDecode(runs, &in);
                if (v == CMP_BAD_SYMBOL)
                    return false;
            }
            const u32 len = v & 31, repeat = (v >> 5) + 1;
            if (repeat > left)
                return false;  // the run would pass below symbol 0
            const u32 low = left - repeat;
            // The part of the run below the table's limit.
            const u32 valid = left <= validCount ? repeat : low < validCount ? validCount - low : 0;
            perLength[len] += repeat;
            validPerLength[len] += valid;
            runLow[kept] = u16(low);
            runCount[kept] = u8(valid);
            runLength[kept] = u8(len);
            kept += valid && len;
            left = low;
        }
    }
    perLength[0] = 0;
    validPerLength[0] = 0;
    *inOut = in;
    // Runs in ascending symbol order put each length's symbols in ascending order. Each run
    // writes RUN_REPEAT_MAX entries: those past its own are its length's next ones, which a
    // later run writes again, or the slack after them.
    static_assert(RUN_REPEAT_MAX <= CMP_SORTED_SLACK);
    return Build(table, perLength, validPerLength, count, validCount, lookup, [&](u32* pos) {
        for (u32 r = kept; r-- > 0;) {
            u16* const to = table->m_sorted + pos[runLength[r]];
            pos[runLength[r]] += runCount[r];
            for (u32 k = 0; k < RUN_REPEAT_MAX; ++k)
                to[k] = u16(runLow[r] + k);
        }
    });
}

u32 CmpHuffDecodeSlow(const CmpHuffDecoder* table, u32 peek) {
    const u32 x = ~peek;  // the canonical form, left-justified
    for (u32 len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
        if (x < table->m_limit[len]) {
            u32 idx = (x >> (32 - len)) - table->m_first[len];
            if (idx >= table->m_valid[len])
                return CMP_BAD_SYMBOL;
            return u32(table->m_sorted[table->m_offset[len] + idx]) | (len << 16);
        }
    }
    return CMP_BAD_SYMBOL;
}

void CmpHuffAssignCodes(const u8* lengths, u32 count, u32* codes) {
    u32 perLength[CMP_MAX_CODE_BITS + 1] = {};
    for (u32 sym = 0; sym < count; ++sym)
        ++perLength[lengths[sym]];
    // Start of each length's codes, counting down from all one bits.
    u32 next[CMP_MAX_CODE_BITS + 1] = {};
    u64 c = 0;
    for (u32 len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
        c = 2 * c + 1;
        next[len] = u32(c);
        c -= perLength[len];
    }
    for (u32 sym = 0; sym < count; ++sym) {
        u32 len = lengths[sym];
        codes[sym] = len ? next[len]-- : 0;
    }
}

void CmpHuffBuildLengths(const u32* freq, u32 count, u8* lengths) {
    ASSERT(count <= CMP_MAX_TABLE_SYMBOLS);
    MemZero(lengths, count);

    // Used symbols by descending frequency, ties by ascending symbol.
    u16 order[CMP_MAX_TABLE_SYMBOLS];
    u32 used = 0;
    for (u32 sym = 0; sym < count; ++sym)
        if (freq[sym])
            order[used++] = u16(sym);
    if (used < 2)
        return;
    // Insertion sort is enough for a few hundred symbols.
    for (u32 i = 1; i < used; ++i) {
        u16 s = order[i];
        u32 j = i;
        while (j && freq[order[j - 1]] < freq[s]) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = s;
    }

    // Huffman's algorithm with two queues: leaves in ascending frequency (the order above
    // read backwards), merged nodes in order of creation; on equal weight the leaf first.
    // Nodes 0..used-1 are the leaves in that ascending order, used.. the merged ones.
    u64 weight[2 * CMP_MAX_TABLE_SYMBOLS];
    u16 parent[2 * CMP_MAX_TABLE_SYMBOLS];
    for (u32 i = 0; i < used; ++i)
        weight[i] = freq[order[used - 1 - i]];
    u32 leaf = 0, merged = used, next = used;
    auto take = [&]() -> u32 {
        if (leaf < used && (merged == next || weight[leaf] <= weight[merged]))
            return leaf++;
        return merged++;
    };
    while (next < 2 * used - 1) {
        u32 a = take();
        u32 b = take();
        weight[next] = weight[a] + weight[b];
        parent[a] = u16(next);
        parent[b] = u16(next);
        ++next;
    }

    // Depths: the root is the last node; every parent was created after its children.
    u8 depth[2 * CMP_MAX_TABLE_SYMBOLS];
    depth[next - 1] = 0;
    for (u32 n = next - 1; n-- > 0;)
        depth[n] = u8(depth[parent[n]] + 1);

    u32 perDepth[MAX_POSSIBLE_BITS + 1] = {};
    for (u32 i = 0; i < used; ++i) {
        u32 d = depth[i] < MAX_POSSIBLE_BITS ? depth[i] : MAX_POSSIBLE_BITS;
        ++perDepth[d];
    }

    // Fold depths beyond 31 in: two leaves of depth h become one at h - 1 and one beside
    // the deepest leaf above h - 1, which moves one level down.
    for (u32 h = MAX_POSSIBLE_BITS; h > CMP_MAX_CODE_BITS; --h) {
        while (perDepth[h]) {
            ASSERT(perDepth[h] >= 2);
            perDepth[h] -= 2;
            ++perDepth[h - 1];
            u32 d = h - 2;
            while (!perDepth[d])
                --d;
            --perDepth[d];
            perDepth[d + 1] += 2;
        }
    }

    // The most frequent symbols take the shortest codes.
    u32 i = 0;
    for (u32 len = 1; len <= CMP_MAX_CODE_BITS; ++len)
        for (u32 k = 0; k < perDepth[len]; ++k)
            lengths[order[i++]] = u8(len);
}

void CmpHuffWriteRun(CmpBitWriter* out, u32 value) {
    ASSERT(value < RUN_SYMBOLS);
    out->Write(GetRunCode().codes[value], RUN_CODE_LENGTHS[value]);
}

void CmpHuffWrite(CmpBitWriter* out, const u8* lengths, u32 count) {
    ASSERT(count <= 0xFFFF);
    out->Write(count, 16);
    u32 sym = count;
    while (sym) {
        u32 len = lengths[sym - 1];
        u32 run = 1;
        while (run < 8 && sym - run > 0 && lengths[sym - 1 - run] == len)
            ++run;
        CmpHuffWriteRun(out, (run - 1) * 32 + len);
        sym -= run;
    }
}
