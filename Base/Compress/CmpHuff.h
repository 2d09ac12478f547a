// Huffman tables of the compressed stream.
//
// Codes are assigned length by length from 1 to 31 and, within a length, in ascending
// symbol order, counting down from the code of all one bits: the bitwise complement of
// the usual canonical code.
#pragma once

#include "Base/Compress/CmpIo.h"
#include "Base/Rtl/Types.h"

constexpr u32 CMP_MAX_CODE_BITS = 31;
constexpr u32 CMP_FAST_BITS = 11;  // codes this long or shorter are found by one lookup
constexpr u32 CMP_MAX_TABLE_SYMBOLS = 314;
constexpr u32 CMP_BAD_SYMBOL = 0xFFFF;  // a symbol with no meaning, or a pattern no code covers
constexpr u32 CMP_SORTED_SLACK = 8;

struct CmpHuffDecoder {
    // Fast entries, when m_lookup is set: symbol in bits 0-15, length in bits 16-23;
    // CMP_FAST_LONG sends the lookup to the slow path (longer codes and patterns no code
    // covers).
    u32 m_fast[1u << CMP_FAST_BITS];
    bool m_lookup;
    u64 m_limit[CMP_MAX_CODE_BITS + 1];  // per length: end of its codes, canonical, left-justified in 32 bits
    u32 m_first[CMP_MAX_CODE_BITS + 1];  // per length: first canonical code
    u16 m_offset[CMP_MAX_CODE_BITS + 1];  // per length: index of its first symbol in m_sorted
    u16 m_valid[CMP_MAX_CODE_BITS + 1];   // per length: symbols with a meaning (below the table's limit)
    // Symbols with a code by length, then symbol; each length's are followed by
    // CMP_SORTED_SLACK unused entries, so that a run of symbols is placed with one fixed-size write.
    u16 m_sorted[CMP_MAX_TABLE_SYMBOLS + CMP_SORTED_SLACK * CMP_MAX_CODE_BITS];
    u32 m_codes;  // codes of length 1 or more; none means every lookup gives m_fast[0]
};

constexpr u32 CMP_FAST_LONG = 0x80000000u;

// Reads a table from the stream. Symbols at or above maxSymbols decode as CMP_BAD_SYMBOL.
// False when the table is corrupt. Without `lookup` the table's decodes search the code
// lengths: for tables that mostly decode through lookups of their own.
bool CmpHuffRead(CmpBitReader* in, CmpHuffDecoder* table, u32 maxSymbols, bool lookup);

// The entry (symbol | length << 16) for the next 32 bits of the stream when the fast
// lookup cannot tell; CMP_BAD_SYMBOL when no code covers them.
u32 CmpHuffDecodeSlow(const CmpHuffDecoder* table, u32 peek);

// Fills a lookup on the next `bits` bits of the stream (at most CMP_FAST_BITS) with
// entryOf(symbol, length, code) for every code that short, and `slow` elsewhere (longer
// codes, symbols with no meaning, patterns no code covers). Without codes the lookup is
// `slow` throughout.
template <class T, class F>
void CmpHuffFillLookup(const CmpHuffDecoder& t, u32 bits, T slow, T* lookup, F entryOf) {
    const u32 size = 1u << bits;
    // The codes this short take the top of the lookup: canonical codes count up from zero
    // length by length, and the stream holds their complements.
    const u32 covered = t.m_codes ? u32(t.m_limit[bits] >> (32 - bits)) : 0;
    for (u32 i = 0; i < size - covered; ++i)
        lookup[i] = slow;
    for (u32 len = 1; len <= bits && t.m_codes; ++len) {
        const u32 span = 1u << (bits - len);
        const u32 codes = u32(t.m_limit[len] >> (32 - len)) - t.m_first[len];
        for (u32 idx = 0; idx < codes; ++idx) {
            const u32 c = ~(t.m_first[len] + idx) & ((1u << len) - 1);
            const T entry =
                idx < t.m_valid[len] ? entryOf(u32(t.m_sorted[t.m_offset[len] + idx]), len, c) : slow;
            T* fill = lookup + c * span;
            for (u32 k = 0; k < span; ++k)
                fill[k] = entry;
        }
    }
}

// The entry (symbol | length << 16) of the code at the start of the next 32 stream bits.
inline u32 CmpHuffLookup(const CmpHuffDecoder* table, u32 peek) {
    if (!table->m_lookup)
        return CmpHuffDecodeSlow(table, peek);
    const u32 e = table->m_fast[peek >> (32 - CMP_FAST_BITS)];
    return (e & CMP_FAST_LONG) ? CmpHuffDecodeSlow(table, peek) : e;
}

// Decodes one symbol; needs 32 bits buffered.
inline u32 CmpHuffDecode(const CmpHuffDecoder* table, CmpBitReader* in) {
    const u32 e = CmpHuffLookup(table, in->Peek32());
    in->Consume((e >> 16) & 0xFF);
    return e & 0xFFFF;
}

// Encoder side.

// Code lengths (0 for unused symbols) for symbols 0..count-1 from their frequencies; at most 31 bits.
void CmpHuffBuildLengths(const u32* freq, u32 count, u8* lengths);
// Codes by the assignment rule from the lengths.
void CmpHuffAssignCodes(const u8* lengths, u32 count, u32* codes);
// Writes one length run value (length + 32 * (repeat - 1)) with the fixed code.
void CmpHuffWriteRun(CmpBitWriter* out, u32 value);
// Writes a table: the count in 16 bits, then the length runs from the top symbol down.
void CmpHuffWrite(CmpBitWriter* out, const u8* lengths, u32 count);
