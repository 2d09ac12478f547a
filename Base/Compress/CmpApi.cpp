// The decoder of the compressed stream.
#include "Base/Compress/CmpApi.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Copies a window match of distance 2 to 7 with room for 16 bytes past its end.
__attribute__((noinline)) void CopyMatchNear(u8* op, u32 dist, u32 len) {
    const u8* src = op - dist;
    u8* const stop = op + len;
    // The first 16 bytes one by one, then 8 at a time from a whole number of periods at
    // least 8 back, which are already written.
    static constexpr u8 STEP[8] = {0, 0, 8, 9, 8, 10, 12, 14};
    for (u32 k = 0; k < 16; ++k)
        op[k] = src[k];
    const u32 step = STEP[dist];
    for (u8* p = op + 16; p < stop; p += 8)
        Copy8(p, p - step);
}

// Copies a window match with room for AHEAD bytes (32, 48 or 64) from its start and 16 past its
// end. Matches up to AHEAD bytes long, the most frequent, take no loop. A match no longer than
// its distance repeats none of its own bytes, so the 16-byte copies serve it at any distance:
// the short matches at distances below 16, frequent in program code, then take the branch
// that every other match takes, instead of one the processor cannot predict.
template <u32 AHEAD = 48>
inline void CopyMatchFast(u8* op, u32 dist, u32 len) {
    static_assert(AHEAD == 32 || AHEAD == 48 || AHEAD == 64);
    const u8* src = op - dist;
    if (__builtin_expect(dist >= (len < 16 ? len : 16), 1)) {
        Copy16(op, src);
        Copy16(op + 16, src + 16);
        if constexpr (AHEAD >= 48)
            Copy16(op + 32, src + 32);
        if constexpr (AHEAD == 64)
            Copy16(op + 48, src + 48);
        for (u32 k = AHEAD; k < len; k += 16)
            Copy16(op + k, src + k);
    } else if (dist >= 8) {
        // Each word's source lies before it and is written already.
        Copy8(op, src);
        Copy8(op + 8, src + 8);
        for (u32 k = 16; k < len; k += 8)
            Copy8(op + k, src + k);
    } else if (dist == 1) {
        const u64 w = *src * 0x0101010101010101ull;
        std::memcpy(op, &w, 8);
        std::memcpy(op + 8, &w, 8);
        for (u32 k = 16; k < len; k += 8)
            std::memcpy(op + k, &w, 8);
    } else {
        CopyMatchNear(op, dist, len);
    }
}

// Fast-path entries of the literal/length and distance tables, looked up on the next
// CMP_FAST_BITS (literal/length) or DIST_FAST_BITS (distance) bits of the stream:
// - bits 0-15: where the lookup after the entry finds its index in the bits buffered before
//   the entry's own are taken: the index's shift in bits 0-7 and its width in bits 8-15, so
//   that one bit-field extraction gives it. After a literal or a distance the next lookup
//   is the literal/length one; after a window length it is the distance's.
// - bits 16-21: the bits the entry takes (its code and extra bits); an entry of zero sends
//   the symbol to the general path (longer codes, copies from the old data, symbols with no
//   meaning, zero-bit codes);
// - bit 22: FAST_LITERAL;
// - the value. A distance entry is 64 bits; bits 32-63 hold a signed value v such that the
//   distance is v plus the entry's taken bits read as a number (its code, then its extra
//   bits), so that neither the code nor the extra bits need separating. A literal/length
//   entry is 32 bits, so that its lookup takes half as much of the first-level cache; bits
//   23-31 hold the literal's byte, or for a window length its v modulo 512 (every length is
//   below 512: see MaxWindowLength).
constexpr u32 FAST_TAKE_SHIFT = 16;
constexpr u64 FAST_TAKE_BITS = u64(0x3F) << FAST_TAKE_SHIFT;
constexpr u64 FAST_LITERAL = u64(1) << 22;
constexpr u32 FAST_VALUE_SHIFT = 32;
constexpr u32 LIT_VALUE_SHIFT = 23;
constexpr u32 LIT_VALUE_MASK = 511;
// The longest window length a stream codes: the longest of its length codes with their extra
// bits, plus the largest shortest match the stream header gives.
constexpr u32 MaxWindowLength() {
    u32 longest = 0;
    for (u32 k = 0; k < CMP_LENGTH_CODES; ++k)
        longest = std::max(longest, CMP_LEN_BASE[k] + (1u << CMP_LEN_EXTRA[k]) - 1);
    return longest + (1u << CMP_HEADER_FIELD_BITS);
}
static_assert(MaxWindowLength() <= LIT_VALUE_MASK, "window lengths fit a literal/length entry");
constexpr u32 FAST_SIZE = 1u << CMP_FAST_BITS;
constexpr u32 DIST_FAST_BITS = 9;  // distance codes are few and short

// Output room the fast path needs per step: three literals, the longest window match with
// the largest minimum, and the 16 bytes a copy may run over (at least 48 from its start).
constexpr u32 FAST_OUT_ROOM = 3 + 1 + (255 + 16) + 16;
// Window bytes the fast path keeps past the point where it stops starting steps: the most a
// run of steps may move the reader past that point and the 8 bytes a refill reads (see
// FAST_STEP_IN).
constexpr u32 FAST_IN_ROOM = 5 * 7 + 8;
// Symbols of the block one step may take: three literals and a match.
constexpr u32 FAST_SYMBOLS = 4;
// Stream bytes the fast path reads from one swapped window.
constexpr u32 SWAP_BYTES = 4096;

// Whether the processor's extensions may serve (see CmpDecodeAllowBmi2).
std::atomic<bool> s_allowBmi2{true};

#if defined(__x86_64__)
// Swaps the bytes of each word of the first bytes / 32 * 32 bytes from `from` into `to`;
// returns the count swapped.
__attribute__((target("avx2"))) size_t SwapWordsAvx2(u8* to, const u8* from, size_t bytes) {
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    size_t k = 0;
    for (; k + 32 <= bytes; k += 32) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k), _mm256_shuffle_epi8(w, order));
    }
    return k;
}

// Until this is set, during static initialisation, the words are swapped without AVX2.
const bool s_haveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}();

inline size_t SwapWords(u8* to, const u8* from, size_t bytes) {
    return s_haveAvx2 && s_allowBmi2.load(std::memory_order_relaxed) ? SwapWordsAvx2(to, from, bytes) : 0;
}
#else
inline size_t SwapWords(u8*, const u8*, size_t) {
    return 0;
}
#endif

// A window of the stream with each word's bytes swapped into stream order, so that the
// fast path takes 64 stream bits with one byte-swapped load. It lives on the stack with the
// decoder's other state.
struct SwappedWindow {
    size_t m_base = 0;   // stream byte of m_bytes[0], word-aligned
    size_t m_limit = 0;  // the fast path runs while the reader's next stream byte is below this
    u8 m_bytes[SWAP_BYTES];

    // Whether the fast path may run from the reader's next stream byte, covering the stream
    // from its word when the window does not reach far enough.
    inline bool Covers(const CmpBitReader& in) {
        if (in.m_next < m_limit)
            return true;
        if (in.m_next + FAST_IN_ROOM > in.m_bytes)
            return false;
        const size_t base = in.m_next & ~size_t(3);
        const size_t bytes = in.m_bytes - base < SWAP_BYTES ? in.m_bytes - base : SWAP_BYTES;
        size_t k = SwapWords(m_bytes, in.m_data + base, bytes);
#if defined(__SSE2__)
        // Four words at a time: bytes swapped within each 16-bit half, then the halves.
        for (; k + 16 <= bytes; k += 16) {
            __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.m_data + base + k));
            w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
            w = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xB1), 0xB1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_bytes + k), w);
        }
#endif
        // Two words at a time: swapping all eight bytes swaps the words too, which the
        // rotation undoes.
        for (; k + 8 <= bytes; k += 8) {
            u64 w;
            std::memcpy(&w, in.m_data + base + k, 8);
            w = __builtin_bswap64(w);
            w = w << 32 | w >> 32;
            std::memcpy(m_bytes + k, &w, 8);
        }
        if (k < bytes) {
            u32 w;
            std::memcpy(&w, in.m_data + base + k, 4);
            w = __builtin_bswap32(w);
            std::memcpy(m_bytes + k, &w, 4);
        }
        // The next window's bytes arrive while this one is decoded.
        const size_t after = base + bytes;
        const size_t ahead = in.m_bytes - after < SWAP_BYTES ? in.m_bytes - after : SWAP_BYTES;
        for (size_t k = 0; k < ahead; k += 64)
            __builtin_prefetch(in.m_data + after + k);
        m_base = base;
        m_limit = base + bytes - FAST_IN_ROOM + 1;
        return true;
    }
};

constexpr u8 DIST_EXTRA[CMP_DIST_SYMBOLS] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                             7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
static_assert(DIST_EXTRA[31] == CmpDistExtra(31) && DIST_EXTRA[9] == CmpDistExtra(9));

// The fields below the value of an entry that takes `take` bits and is followed by a lookup
// `nextBits` wide.
constexpr u32 FastFields(u32 take, u32 nextBits) {
    return take << FAST_TAKE_SHIFT | (nextBits << 8 | (64 - take - nextBits));
}

// The distance entry of a value coded as `code` (codeBits long) followed by `extra` extra bits.
inline u64 FastValueEntry(u32 value, u32 code, u32 codeBits, u32 extra, u32 nextBits) {
    return u64(u32(value - (code << extra))) << FAST_VALUE_SHIFT | FastFields(codeBits + extra, nextBits);
}

// The literal/length entry of a symbol that takes `take` bits and is followed by a lookup
// `nextBits` wide.
constexpr u32 LitLenEntry(u32 take, u32 nextBits, u32 value) {
    return (value & LIT_VALUE_MASK) << LIT_VALUE_SHIFT | FastFields(take, nextBits);
}

// The literal/length fast entries; window lengths include windowMin.
void BuildLitLenFast(const CmpHuffDecoder& t, u32 windowMin, u32* fast) {
    static_assert(56 - CMP_FAST_BITS >= CMP_FAST_BITS + 5 + DIST_FAST_BITS + 14,
                  "a literal and a match per refill");
    CmpHuffFillLookup(t, CMP_FAST_BITS, u32(0), fast, [windowMin](u32 sym, u32 len, u32 code) -> u32 {
        if (sym < 256)
            return LitLenEntry(len, CMP_FAST_BITS, sym) | u32(FAST_LITERAL);
        if (sym < CMP_LITLEN_SYMBOLS_PLAIN) {
            const u32 k = sym - 256;
            const u32 extra = CMP_LEN_EXTRA[k];
            return LitLenEntry(len + extra, DIST_FAST_BITS, CMP_LEN_BASE[k] + windowMin - (code << extra));
        }
        return 0;
    });
}

// The distance fast entries; distances include the + 1.
void BuildDistFast(const CmpHuffDecoder& t, u64* fast) {
    static_assert(DIST_FAST_BITS <= CMP_FAST_BITS);
    CmpHuffFillLookup(t, DIST_FAST_BITS, u64(0), fast, [](u32 sym, u32 len, u32 code) -> u64 {
        return sym < CMP_DIST_SYMBOLS
                   ? FastValueEntry(CmpDistBase(sym) + 1, code, len, DIST_EXTRA[sym], CMP_FAST_BITS)
                   : 0;
    });
}

// The fast path's lookups, side by side so that one register addresses both in its loop:
// the literal/length lookup, then the distance lookup.
struct FastLookups {
    u32 litLen[FAST_SIZE];
    u64 dist[1u << DIST_FAST_BITS];
};

// Reads a block's tables and symbol count; false when a table is corrupt.
bool ReadBlockHeader(CmpBitReader* in, bool isDelta, CmpHuffDecoder* litLen, CmpHuffDecoder* dist,
                     CmpHuffDecoder* delta, u32* symbols) {
    // The fast path looks window symbols up in lookups of its own; the tables' own lookups
    // serve the general path, which in delta mode decodes every copy from the old data.
    if (!CmpHuffRead(in, litLen, isDelta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_PLAIN, isDelta))
        return false;
    if (!CmpHuffRead(in, dist, CMP_DIST_SYMBOLS, false))
        return false;
    if (isDelta && !CmpHuffRead(in, delta, CMP_DELTA_SYMBOLS, true))
        return false;
    *symbols = (in->ReadRefill(4) + 1) * CMP_BLOCK_SYMBOL_STEP;
    return true;
}

// The fast path's bit reader: the stream bits from a swapped window in a register, as in
// CmpBitReader. Only the low 6 bits of m_avail count: an entry's bits are taken by
// subtracting the entry's bits from 16 on, whose low 6 bits are the count.
struct FastBits {
    u64 m_buf;
    u32 m_avail;
    const u8* m_at;  // in the window

    inline void Refill() {
        u64 w;
        std::memcpy(&w, m_at, 8);
        m_buf |= __builtin_bswap64(w) >> (m_avail & 63);
        m_at += 7 - ((m_avail >> 3) & 7);
        m_avail |= 56;
    }

    // Takes an entry's bits.
    inline void Take(u64 e) {
        const u32 t = u32(e >> FAST_TAKE_SHIFT);
        m_buf <<= t & 63;
        m_avail -= t;
    }

    // Takes n bits, fewer than 64.
    inline void Drop(u32 n) {
        m_buf <<= n;
        m_avail -= n;
    }
};

// The longest window distance the format codes: the last distance code's base and extra bits.
constexpr u32 MAX_DISTANCE = CmpDistBase(CMP_DIST_SYMBOLS - 1) + (1u << CmpDistExtra(CMP_DIST_SYMBOLS - 1));
static_assert(MAX_DISTANCE == 65536);

// Whether a match `distance` back from op would start before the output: a distance past the
// bytes written. It compares the copy's own source address; the fast path, its only caller,
// runs only on outputs at or above MAX_DISTANCE, where that subtraction cannot wrap. (Testing
// for the wrap as well costs the decoder 4-9%.)
inline bool BeforeOutput(const u8* op, u32 distance, const u8* out) {
    return uintptr_t(op) - distance < uintptr_t(out);
}

// The bits an entry took, read as a number, from the bits buffered before it was taken.
inline u32 FastTaken(u64 e, u64 before) {
    return u32(before >> ((0u - u32(e >> FAST_TAKE_SHIFT)) & 63));
}

// The distance of a distance entry from the bits buffered before it was taken.
inline u32 FastValue(u64 e, u64 before) {
    return u32(e >> FAST_VALUE_SHIFT) + FastTaken(e, before);
}

// The length of a window-length entry from the bits buffered before it was taken.
inline u32 FastLength(u64 e, u64 before) {
    return (u32(e >> LIT_VALUE_SHIFT) + FastTaken(e, before)) & LIT_VALUE_MASK;
}

// The index of the lookup after entry e (bits wide) in the bits buffered before e was taken.
template <bool BMI, u32 BITS>
inline u64 NextIndex(u64 before, u64 e) {
#if defined(__x86_64__)
    if constexpr (BMI) {
        // Only the low 16 bits of the control count.
        u64 index;
        asm("bextr %2, %1, %0" : "=r"(index) : "r"(before), "r"(e) : "cc");
        return index;
    }
#endif
    return (before >> (e & 63)) & ((u64(1) << BITS) - 1);
}

// Blocks of data that hardly compresses code most literals in FLAT_BITS bits; there the fast
// path decodes runs of them by groups (DecodeFlatGroups), or four at a time.
constexpr u32 FLAT_BITS = 8;
constexpr u64 FLAT_KIND = FAST_LITERAL | FAST_TAKE_BITS;
constexpr u64 FLAT_ENTRY = FAST_LITERAL | u64(FLAT_BITS) << FAST_TAKE_SHIFT;
static_assert(4 * FLAT_BITS + CMP_FAST_BITS <= 56 && 4 <= FAST_SYMBOLS);

// Where FLAT_BITS literal codes come one after another, the bit offset within a byte stays
// the same, so that a group of codes is a group of stream bytes at one shift. The map, built
// per block from its lookup, gives the literal of each FLAT_BITS code, or FLAT_NOT for a code
// that is not a FLAT_BITS literal; m_bytes and m_valid hold the same for the vector build.
constexpr u16 FLAT_NOT = 0x100;
struct FlatMap {
    u16 m_entry[256];
    alignas(64) u8 m_bytes[256];
    alignas(64) u8 m_valid[64];  // bit c & 7 of byte c >> 3: code c is a literal; 32-63 unused
};

void BuildFlatMap(const u32* litLenFast, FlatMap* map) {
    std::memset(map->m_valid, 0, sizeof map->m_valid);
    for (u32 c = 0; c < 256; ++c) {
        const u64 e = litLenFast[c << (CMP_FAST_BITS - FLAT_BITS)];
        const bool flat = ((e ^ FLAT_ENTRY) & FLAT_KIND) == 0;
        map->m_bytes[c] = u8(e >> LIT_VALUE_SHIFT);
        map->m_entry[c] = flat ? u16(map->m_bytes[c]) : FLAT_NOT;
        map->m_valid[c >> 3] |= u8(flat) << (c & 7);
    }
}

// Codes one group takes at most: one 64-bit word in the portable build, one vector register
// in the other. A group reads its codes' bytes and the byte after them.
constexpr u32 FLAT_GROUP = 8;
constexpr u32 FLAT_GROUP_WIDE = 64;

// The literals of the FLAT_BITS codes at `at` (shifted `shift` bits, below 8) up to the first
// code that is not one, and at most `limit` (at least 1): stores them at op, returns their
// count. Stores nothing else at op, so that the output left by a refused stream does not
// depend on the build.
inline u32 FlatGroup(const FlatMap& map, const u8* at, u32 shift, u32 limit, u8* op) {
    u64 w;
    std::memcpy(&w, at, 8);
    w = __builtin_bswap64(w);
    // The code bits after the word; shifted out whole when the shift is zero.
    const u64 codes = w << shift | u64(at[8]) << shift >> 8;
    u64 lits = 0;
    u32 not8 = 0;
    for (u32 i = 0; i < FLAT_GROUP; ++i) {
        const u32 t = map.m_entry[(codes >> (56 - 8 * i)) & 0xFF];
        lits |= u64(t & 0xFF) << (8 * i);
        not8 |= (t >> 8) << i;
    }
    const u32 n = u32(__builtin_ctz(not8 | (1u << (limit < FLAT_GROUP ? limit : FLAT_GROUP))));
    if (n) {
        const u64 keep = ~u64(0) >> (64 - 8 * n);
        u64 before;
        std::memcpy(&before, op, 8);
        const u64 out = (lits & keep) | (before & ~keep);
        std::memcpy(op, &out, 8);
    }
    return n;
}

#if defined(__x86_64__)
#define CMP_FLAT_WIDE_TARGET "avx512f,avx512bw,avx512vl,avx512vbmi,bmi,bmi2"
// The vector build's group goes on past literals of FLAT_BITS + 1 bits: after one, the codes
// are the same bytes at the next shift, so that the group needs no new loads.
constexpr u64 FLAT_LONG_ENTRY = FAST_LITERAL | u64(FLAT_BITS + 1) << FAST_TAKE_SHIFT;

// As FlatGroup, with up to 64 codes, and FLAT_BITS + 1 literals among them where the shift
// allows: each moves the shift (*shiftInOut, updated) one bit on, up to 7.
__attribute__((target(CMP_FLAT_WIDE_TARGET))) inline u32 FlatGroupWide(const FlatMap& map, const u32* litLenFast,
                                                                        const u8* at, u32* shiftInOut, u32 limit,
                                                                        u8* op) {
    const __m512i a = _mm512_loadu_si512(at);
    const __m512i b = _mm512_loadu_si512(at + 1);
    // The 256-byte map in four registers: two 128-entry lookups and the code's top bit.
    const __m512i* m = reinterpret_cast<const __m512i*>(map.m_bytes);
    const __m512i m0 = _mm512_load_si512(m), m1 = _mm512_load_si512(m + 1);
    const __m512i m2 = _mm512_load_si512(m + 2), m3 = _mm512_load_si512(m + 3);
    const __m512i validMap = _mm512_load_si512(map.m_valid);
    u32 shift = *shiftInOut;
    u32 from = 0;  // the codes before it are taken
    u32 n;
    for (;;) {
        // Code i is byte i shifted left with the top bits of byte i + 1 below it.
        const __m512i hi = _mm512_and_si512(_mm512_sll_epi16(a, _mm_cvtsi32_si128(int(shift))),
                                            _mm512_set1_epi8(char(0xFF << shift)));
        const __m512i lo = _mm512_and_si512(_mm512_srl_epi16(b, _mm_cvtsi32_si128(int(8 - shift))),
                                            _mm512_set1_epi8(char(0xFF >> (8 - shift))));
        const __m512i codes = _mm512_or_si512(hi, lo);
        const __m512i low = _mm512_permutex2var_epi8(m0, codes, m1);
        const __m512i high = _mm512_permutex2var_epi8(m2, codes, m3);
        const __m512i lits = _mm512_mask_blend_epi8(_mm512_movepi8_mask(codes), low, high);
        // The code's bit of the validity map.
        const __m512i byteOf = _mm512_and_si512(_mm512_srli_epi16(codes, 3), _mm512_set1_epi8(0x1F));
        const __m512i valid = _mm512_maskz_permutexvar_epi8(~__mmask64(0), byteOf, validMap);
        const __m512i bitOf = _mm512_shuffle_epi8(_mm512_set1_epi64(0x8040201008040201),
                                                  _mm512_and_si512(codes, _mm512_set1_epi8(7)));
        const u64 taken = _bzhi_u64(~u64(0), from);
        const u64 ok = _bzhi_u64(_mm512_test_epi8_mask(valid, bitOf), limit) | taken;
        n = u32(_tzcnt_u64(~ok));
        _mm512_mask_storeu_epi8(op, _bzhi_u64(~u64(0), n) & ~taken, lits);
        if (n == limit || shift == 7)
            break;
        // Code n's first FLAT_BITS + 1 bits, from bytes n and n + 1.
        const u32 code = ((u32(at[n]) << 8 | at[n + 1]) << shift >> (16 - FLAT_BITS - 1)) & 0x1FF;
        const u64 e = litLenFast[code << (CMP_FAST_BITS - FLAT_BITS - 1)];
        if ((e ^ FLAT_LONG_ENTRY) & FLAT_KIND)
            break;
        op[n] = u8(e >> LIT_VALUE_SHIFT);
        from = n + 1;
        ++shift;
    }
    *shiftInOut = shift;
    return n;
}
#endif

// Decodes the symbols of a flat block from the bits' position up to the first one the
// lookups do not hold: runs of FLAT_BITS literal codes by groups (in the vector build with the
// literals one bit longer among them), each group that stops short followed by the one
// symbol that stopped it, a literal of any length or a window match, so that neither the
// rare literals of other lengths nor the matches in such blocks end the groups. Stops, one
// symbol at a time, where a symbol alone would not leave a symbol of the block, or would not
// fit below opFast or its bytes below atLimit; a group takes no more codes than leave room
// for a symbol alone after it. So where it stops does not depend on the group's width, nor
// therefore on the build. A match whose distance reaches before the output also stops it,
// for the step after it to refuse. Returns whether it decoded any; the bits are then
// refilled at the new position. The buffered bits may have come from the window before
// (atStart is the first byte of this one): then it decodes none.
template <bool WIDE>
__attribute__((always_inline)) inline bool DecodeFlatGroups(const FlatMap& map, const u32* litLenFast,
                                                            const u64* distFast, FastBits* bits, const u8* atStart,
                                                            const u8* atLimit, u8* const out, u8** opInOut,
                                                            u8* opFast, u32* symbolsInOut) {
    constexpr u32 GROUP = WIDE ? FLAT_GROUP_WIDE : FLAT_GROUP;
    // A match's codes and extra bits, at most 16 and 9 + 14, fit the bits one word holds.
    static_assert(7 + 16 + DIST_FAST_BITS + 14 <= 56);
    // The stream position of the bits: `back` bits before m_at.
    const u32 back = bits->m_avail & 63;
    const u8* at = bits->m_at - (back + 7) / 8;
    u32 shift = (8 - (back & 7)) & 7;
    if (at < atStart)
        return false;
    u8* op = *opInOut;
    u8* const op0 = op;
    u32 symbols = *symbolsInOut;
    // A group reads GROUP + 1 bytes, all within the window (FAST_IN_ROOM - 1 past atLimit),
    // and moves at most GROUP; a symbol alone reads 8 and moves at most 6.
    constexpr i64 GROUP_IN_ROOM = i64(GROUP + 1) - i64(FAST_IN_ROOM - 1);
    for (;;) {
        // The codes a group may take such that a step alone may still run after it: one that
        // leaves a symbol of the block and stays below opFast and atLimit. The steps stop
        // where none may run.
        i64 room = i64(symbols) - 2;
        room = opFast - op - 2 < room ? opFast - op - 2 : room;
        room = atLimit - at - 7 < room ? atLimit - at - 7 : room;
        if (room < 0)
            break;
        if (room > 0 && atLimit - at >= GROUP_IN_ROOM) {
            const u32 limit = room < i64(GROUP) ? u32(room) : GROUP;
            u32 n;
#if defined(__x86_64__)
            if constexpr (WIDE)
                n = FlatGroupWide(map, litLenFast, at, &shift, limit, op);
            else
#endif
                n = FlatGroup(map, at, shift, limit, op);
            if (n == GROUP) {
                // A whole group: the next one starts at once, from positions that do not
                // wait for the group's count. Where it does not fit, the step below takes
                // the next symbol, as it would have after the group.
                op += GROUP;
                at += GROUP;
                symbols -= GROUP;
                continue;
            }
            op += n;
            at += n;
            symbols -= n;
        }
        // The next symbol alone: the symbol that stopped the group, or the first the group's
        // room left out, or one where no group fits.
        u64 w;
        std::memcpy(&w, at, 8);
        const u64 codes = __builtin_bswap64(w) << shift;
        const u64 e = litLenFast[codes >> (64 - CMP_FAST_BITS)];
        u32 take = u32(e >> FAST_TAKE_SHIFT) & 63;
        if (e & FAST_LITERAL) {
            *op++ = u8(e >> LIT_VALUE_SHIFT);
        } else {
            if (!take)
                break;
            const u64 after = codes << take;
            const u64 d = distFast[after >> (64 - DIST_FAST_BITS)];
            const u32 distance = FastValue(d, after);
            if (!(d & FAST_TAKE_BITS) || BeforeOutput(op, distance, out))
                break;
            const u32 len = FastLength(e, codes);
            CopyMatchFast(op, distance, len);
            op += len;
            take += u32(d >> FAST_TAKE_SHIFT) & 63;
        }
        --symbols;
        const u32 pos = shift + take;
        at += pos >> 3;
        shift = pos & 7;
    }
    if (op == op0)
        return false;
    *opInOut = op;
    *symbolsInOut = symbols;
    // The bits again from `at` on, `shift` bits in.
    bits->m_at = at;
    bits->m_buf = 0;
    bits->m_avail = 0;
    bits->Refill();
    bits->Drop(shift);
    bits->Refill();
    return true;
}

// How the fast path decodes a block's literals:
enum FastLiterals : u32 {
    LITERALS_ONE_BY_ONE,  // each tested for its kind before the next is decoded
    LITERALS_FLAT,        // by groups, or four at a time, where they come as FLAT_BITS codes
    LITERALS_RUNS,        // in runs of up to two without a branch per literal
};

// Blocks of data that hardly compresses: codes of FLAT_BITS take at least three quarters of
// the literal/length code space. Blocks whose literal codes take at least half of it
// (literals are the likelier kind of symbol, so they come in runs): LITERALS_RUNS.
inline FastLiterals FastLiteralsOf(const CmpHuffDecoder& t) {
    if (!t.m_codes)
        return LITERALS_ONE_BY_ONE;
    const u32 flat = u32(t.m_limit[FLAT_BITS] >> (32 - FLAT_BITS)) - t.m_first[FLAT_BITS];
    if (flat >= (3u << FLAT_BITS) / 4)
        return LITERALS_FLAT;
    u64 space = 0;  // in units of 2^-31 of the code space
    for (u32 len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
        // Each length's symbols are in ascending order: its literals come first.
        const u16* const sorted = t.m_sorted + t.m_offset[len];
        u32 literals = t.m_valid[len];
        while (literals && sorted[literals - 1] >= 256)
            --literals;
        space += u64(literals) << (CMP_MAX_CODE_BITS - len);
    }
    return space >= u64(1) << (CMP_MAX_CODE_BITS - 1) ? LITERALS_RUNS : LITERALS_ONE_BY_ONE;
}

// Output and window bytes one fast step may take at most: three literals and the longest
// window match. A step takes at most FAST_STEP_BITS stream bits: three literals from the
// lookup, then a window match with its length from the lookup and the longest distance code
// and extra bits, or a literal past the lookup. The reader's next byte is never more than 63
// bits past the bits taken, so that n steps move it at most n * FAST_STEP_IN + 7 bytes, and a
// refill reads 8 bytes from it: n steps from inRoom bytes before the window's limit, with
// n * FAST_STEP_IN below inRoom + FAST_STEP_IN, stay inside FAST_IN_ROOM.
constexpr u32 FAST_STEP_OUT = 3 + 255 + 16;
constexpr u32 FAST_STEP_BITS = 3 * CMP_FAST_BITS + (CMP_FAST_BITS + 5) + (CMP_MAX_CODE_BITS + 14);
constexpr u32 FAST_STEP_IN = (FAST_STEP_BITS + 7) / 8;
static_assert(FAST_OUT_ROOM >= FAST_STEP_OUT + 16 + 1 && FAST_IN_ROOM >= FAST_STEP_IN + 7 + 8 + 1);

// How many fast steps may run one after another from a step that may run (more than
// FAST_SYMBOLS symbols, output below the output limit, window bytes below the window's).
inline u32 StepsInRoom(u32 symbols, u32 outRoom, u32 inRoom) {
    u32 steps = (symbols - FAST_SYMBOLS - 1) / FAST_SYMBOLS + 1;
    const u32 outSteps = (outRoom - 1) / FAST_STEP_OUT + 1;
    const u32 inSteps = (inRoom - 1) / FAST_STEP_IN + 1;
    steps = outSteps < steps ? outSteps : steps;
    return inSteps < steps ? inSteps : steps;
}

// Decodes symbols of the current block while the fast path's room lasts: window matches
// whose length codes the lookup holds, and literals. Stops before any other symbol; false on
// corrupt data.
#define CMP_DECODE_FAST_PARAMS                                                                             \
    CmpBitReader *in, const SwappedWindow &win, const FastLookups &lookups, const CmpHuffDecoder &litLen, \
        const CmpHuffDecoder &dist, const FlatMap &flatMap, u8 *const out, u8 **opInOut, u8 *const opFast,   \
        u32 *symbolsInOut
template <bool BMI, FastLiterals KIND, bool WIDE = false>
__attribute__((always_inline)) inline bool DecodeFastBody(CMP_DECODE_FAST_PARAMS) {
    // Both from the structure's address: GCC then keeps one register for them, where it gives
    // the distance lookup a register of its own (spilled) when it is taken as a member.
    const u8* const lookupsAt = reinterpret_cast<const u8*>(&lookups);
    const u32* const litLenFast = reinterpret_cast<const u32*>(lookupsAt + offsetof(FastLookups, litLen));
    const u64* const distFast = reinterpret_cast<const u64*>(lookupsAt + offsetof(FastLookups, dist));
    FastBits bits{in->m_buf, in->m_avail, win.m_bytes + (in->m_next - win.m_base)};
    const u8* const atLimit = win.m_bytes + (win.m_limit - win.m_base);
    u8* op = *opInOut;
    u32 symbols = *symbolsInOut;
    bool ok = true;
    // Each step starts with 56 bits buffered and the entry of the next symbol looked up.
    bits.Refill();
    u64 e = litLenFast[bits.m_buf >> (64 - CMP_FAST_BITS)];
    // Steps run in runs whose length the room allows, so that a step checks only the
    // count of the run.
    while (symbols > FAST_SYMBOLS && op < opFast && bits.m_at < atLimit) {
        u32 steps = StepsInRoom(symbols, u32(opFast - op), u32(atLimit - bits.m_at));
        do {
            if constexpr (KIND == LITERALS_FLAT) {
                // Runs of FLAT_BITS literals go by groups. They take more than a step's room,
                // which is counted again after them.
                if (((e ^ FLAT_ENTRY) & FLAT_KIND) == 0 &&
                    DecodeFlatGroups<WIDE>(flatMap, litLenFast, distFast, &bits, win.m_bytes, atLimit, out, &op, opFast,
                                           &symbols)) {
                    e = litLenFast[bits.m_buf >> (64 - CMP_FAST_BITS)];
                    break;
                }
                // Four literals of FLAT_BITS each, looked up side by side: none waits for the
                // one before it. Otherwise the step decodes symbol by symbol.
                const u64 e1 = litLenFast[(bits.m_buf << FLAT_BITS) >> (64 - CMP_FAST_BITS)];
                const u64 e2 = litLenFast[(bits.m_buf << 2 * FLAT_BITS) >> (64 - CMP_FAST_BITS)];
                const u64 e3 = litLenFast[(bits.m_buf << 3 * FLAT_BITS) >> (64 - CMP_FAST_BITS)];
                if ((((e ^ FLAT_ENTRY) | (e1 ^ FLAT_ENTRY) | (e2 ^ FLAT_ENTRY) | (e3 ^ FLAT_ENTRY)) & FLAT_KIND) == 0) {
                    const u32 w = u32(e >> LIT_VALUE_SHIFT) | u32(e1 >> LIT_VALUE_SHIFT) << 8 |
                                  u32(e2 >> LIT_VALUE_SHIFT) << 16 | u32(e3 >> LIT_VALUE_SHIFT) << 24;
                    std::memcpy(op, &w, 4);
                    op += 4;
                    symbols -= 4;
                    bits.Drop(4 * FLAT_BITS);
                    bits.Refill();
                    e = litLenFast[bits.m_buf >> (64 - CMP_FAST_BITS)];
                    continue;
                }
            }
            // The entry's bits are taken before its kind is known, as every kind takes them;
            // the next lookup's index comes from the bits before, in parallel.
            u64 before = bits.m_buf;
            bits.Take(e);
            if (KIND == LITERALS_RUNS && (e & FAST_LITERAL)) {
                // A run of one or two literals with no branch per literal: the entry after
                // this one, and the one after that, are looked up as though both were
                // literals; two bytes are stored; the run ends before the first entry that is
                // not a literal, which is taken here, or at the next step if it is a third
                // literal. A step starts with at least 56 bits buffered and two literals and
                // the next index take at most 3 * CMP_FAST_BITS, so every index is among the
                // bits buffered. The next step waits on both lookups, so runs stop at two:
                // a longer run would hold up every match after a single literal.
                static_assert(3 * CMP_FAST_BITS <= 56);
                const u64 b1 = bits.m_buf;
                const u64 e1 = litLenFast[NextIndex<BMI, CMP_FAST_BITS>(before, e)];
                const u64 b2 = b1 << (u32(e1 >> FAST_TAKE_SHIFT) & 63);
                const u64 e2 = litLenFast[NextIndex<BMI, CMP_FAST_BITS>(b1, e1)];
                // All ones when the run goes on past its first literal.
                const u64 past1 = 0 - ((e1 / FAST_LITERAL) & 1);
                // The byte after the run is zero: the lookup past its end may differ between
                // the builds (an entry with no next lookup gives any index), and whatever is
                // left in the output when a stream is refused must not.
                const u16 w = u16(u8(e >> LIT_VALUE_SHIFT) | (u32(e1 >> LIT_VALUE_SHIFT) << 8 & u32(past1)));
                std::memcpy(op, &w, 2);
                const u32 run = 1 + u32(past1 & 1);
                op += run;
                symbols -= run;
                bits.m_avail -= u32(past1) & u32(e1 >> FAST_TAKE_SHIFT);
                bits.m_buf = b1 ^ ((b1 ^ b2) & past1);
                e = e1 ^ ((e1 ^ e2) & past1);
                bits.Refill();
                if (e & FAST_LITERAL)
                    continue;
                before = bits.m_buf;
                bits.Take(e);
            } else if (e & FAST_LITERAL) {
                // Up to three literal entries, each taking at most CMP_FAST_BITS, and the
                // bits of the entry after them. After one, the bits left still hold a whole
                // match.
                u64 lit = e;
                e = litLenFast[NextIndex<BMI, CMP_FAST_BITS>(before, lit)];
                before = bits.m_buf;
                bits.Take(e);
                *op = u8(lit >> LIT_VALUE_SHIFT);
                if (e & FAST_LITERAL) {
                    lit = e;
                    e = litLenFast[NextIndex<BMI, CMP_FAST_BITS>(before, lit)];
                    before = bits.m_buf;
                    bits.Take(e);
                    op[1] = u8(lit >> LIT_VALUE_SHIFT);
                    bits.Refill();
                    if (e & FAST_LITERAL) {
                        // The third literal; the entry after it is taken at the next step.
                        lit = e;
                        e = litLenFast[NextIndex<BMI, CMP_FAST_BITS>(before, lit)];
                        op[2] = u8(lit >> LIT_VALUE_SHIFT);
                        op += 3;
                        symbols -= 3;
                        continue;
                    }
                    op += 2;
                    symbols -= 2;
                } else {
                    // A match after one literal may have taken 27 of the 56 bits.
                    if ((bits.m_avail & 63) < DIST_FAST_BITS + 14 + CMP_FAST_BITS)
                        bits.Refill();
                    op += 1;
                    symbols -= 1;
                }
            }
            if (!(e & FAST_TAKE_BITS)) {
                // The entry took no bits. A literal whose code is longer than the lookup is
                // decoded here, from at most 31 bits, and ends the step (at most four
                // symbols, three refills); the general path decodes any other symbol.
                bits.Refill();
                const u32 f = CmpHuffDecodeSlow(&litLen, u32(bits.m_buf >> 32));
                if ((f & 0xFFFF) >= 256)
                    goto done;
                *op++ = u8(f);
                --symbols;
                bits.Drop((f >> 16) & 0xFF);
                bits.Refill();
                e = litLenFast[bits.m_buf >> (64 - CMP_FAST_BITS)];
                continue;
            }
            // A window match. Its length code and extra bits take at most 16 bits; what is
            // left holds the distance's code, its extra bits and the next entry's lookup.
            const u32 len = FastLength(e, before);
            const u64 d = distFast[NextIndex<BMI, DIST_FAST_BITS>(before, e)];
            u32 distance;
            u64 next;
            if (d & FAST_TAKE_BITS) {
                before = bits.m_buf;
                bits.Take(d);
                distance = FastValue(d, before);
                next = NextIndex<BMI, CMP_FAST_BITS>(before, d);
            } else {
                // A code longer than the lookup: at most 31 bits and 14 extra bits.
                bits.Refill();
                const u32 f = CmpHuffLookup(&dist, u32(bits.m_buf >> 32));
                const u32 j = f & 0xFFFF;
                if (j >= CMP_DIST_SYMBOLS) {
                    ok = false;
                    goto done;
                }
                bits.Drop((f >> 16) & 0xFF);
                const u32 extra = CmpDistExtra(j);
                distance = CmpDistBase(j) + 1;
                if (extra) {
                    distance += u32(bits.m_buf >> (64 - extra));
                    bits.Drop(extra);
                }
                next = bits.m_buf >> (64 - CMP_FAST_BITS);
            }
            // At least CMP_FAST_BITS are left: the next entry is looked up before the refill.
            e = litLenFast[next];
            bits.Refill();
            if (BeforeOutput(op, distance, out)) {
                ok = false;
                goto done;
            }
            // Blocks whose literals take most of the code space have short matches: 32 bytes
            // cover nearly all of them, and a third copy ahead costs them more than the loop
            // costs the few longer ones. Blocks of fewer literals have longer matches, which
            // 64 bytes ahead spare the loop more often than the fourth copy costs.
            constexpr u32 AHEAD = KIND == LITERALS_RUNS ? 32 : KIND == LITERALS_ONE_BY_ONE ? 64 : 48;
            static_assert(FAST_OUT_ROOM >= 3 + AHEAD);
            CopyMatchFast<AHEAD>(op, distance, len);
            op += len;
            --symbols;
        } while (--steps);
    }
done:
    in->m_buf = bits.m_buf;
    in->m_avail = bits.m_avail & 63;
    in->m_next = win.m_base + size_t(bits.m_at - win.m_bytes);
    *opInOut = op;
    *symbolsInOut = symbols;
    return ok;
}

#define CMP_DECODE_FAST_ARGS in, win, lookups, litLen, dist, flatMap, out, opInOut, opFast, symbolsInOut
bool DecodeFast(CMP_DECODE_FAST_PARAMS) {
    return DecodeFastBody<false, LITERALS_ONE_BY_ONE>(CMP_DECODE_FAST_ARGS);
}

bool DecodeFastFlat(CMP_DECODE_FAST_PARAMS) {
    return DecodeFastBody<false, LITERALS_FLAT>(CMP_DECODE_FAST_ARGS);
}

bool DecodeFastRuns(CMP_DECODE_FAST_PARAMS) {
    return DecodeFastBody<false, LITERALS_RUNS>(CMP_DECODE_FAST_ARGS);
}

#if defined(__x86_64__)
// The same with BMI's field extraction and BMI2's shifts, which take their count from any
// register and leave the flags.
__attribute__((target("bmi,bmi2"))) bool DecodeFastBmi2(CMP_DECODE_FAST_PARAMS) {
    return DecodeFastBody<true, LITERALS_ONE_BY_ONE>(CMP_DECODE_FAST_ARGS);
}

__attribute__((target("bmi,bmi2"))) bool DecodeFastFlatBmi2(CMP_DECODE_FAST_PARAMS) {
    return DecodeFastBody<true, LITERALS_FLAT>(CMP_DECODE_FAST_ARGS);
}

__attribute__((target("bmi,bmi2"))) bool DecodeFastRunsBmi2(CMP_DECODE_FAST_PARAMS) {
    return DecodeFastBody<true, LITERALS_RUNS>(CMP_DECODE_FAST_ARGS);
}

// Flat blocks by groups of vector width.
__attribute__((target(CMP_FLAT_WIDE_TARGET))) bool DecodeFastFlatWide(CMP_DECODE_FAST_PARAMS) {
    return DecodeFastBody<true, LITERALS_FLAT, true>(CMP_DECODE_FAST_ARGS);
}

// Until this is set, during static initialisation, the plain fast path serves.
const bool s_haveBmi2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}();
const bool s_haveFlatWide = [] {
    __builtin_cpu_init();
    return s_haveBmi2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}();
#endif

#undef CMP_DECODE_FAST_ARGS
using DecodeFastFn = bool (*)(CMP_DECODE_FAST_PARAMS);
#undef CMP_DECODE_FAST_PARAMS

// The fast path for a block's kind of literals (see FastLiteralsOf).
DecodeFastFn ChooseDecodeFast(FastLiterals kind) {
    static constexpr DecodeFastFn PLAIN[] = {DecodeFast, DecodeFastFlat, DecodeFastRuns};
#if defined(__x86_64__)
    static constexpr DecodeFastFn BMI2[] = {DecodeFastBmi2, DecodeFastFlatBmi2, DecodeFastRunsBmi2};
    if (s_haveBmi2 && s_allowBmi2.load(std::memory_order_relaxed))
        return kind == LITERALS_FLAT && s_haveFlatWide ? DecodeFastFlatWide : BMI2[kind];
#endif
    return PLAIN[kind];
}

template <bool DELTA>
bool Decode(u8* out, u32 outBytes, const CmpBitReader& start, const u8* old, u32 oldBytes, u32 windowMin,
            u32 deltaMin) {
    CmpHuffDecoder litLen, dist, delta;
    FastLookups lookups;
    FlatMap flatMap;
    SwappedWindow win;
    u8* op = out;
    u8* const end = out + outBytes;
    i64 oldCursor = 0, lastOldSource = 0;
    // The reader lives in a local whose address the symbol loop never gives away, so that the
    // output stores cannot alias it and it stays in registers.
    CmpBitReader reader = start;
    CmpBitReader* const in = &reader;
    // The fast path runs while op is below opFast and the window covers the reader, and not at
    // all on an output that starts in the first MAX_DISTANCE bytes of the address space (see
    // BeforeOutput).
    const bool fast = outBytes >= FAST_OUT_ROOM && uintptr_t(out) >= MAX_DISTANCE;
    u8* const opFast = fast ? end - FAST_OUT_ROOM + 1 : out;

    while (op < end) {
        CmpBitReader header = reader;
        u32 symbols;
        if (!ReadBlockHeader(&header, DELTA, &litLen, &dist, &delta, &symbols))
            return Corrupt();
        reader = header;

        BuildLitLenFast(litLen, windowMin, lookups.litLen);
        BuildDistFast(dist, lookups.dist);
        const FastLiterals kind = FastLiteralsOf(litLen);
        const DecodeFastFn decodeFast = ChooseDecodeFast(kind);
        if (kind == LITERALS_FLAT)
            BuildFlatMap(lookups.litLen, &flatMap);

        for (; symbols && op < end; --symbols) {
            // Fast path: room for a step's output and input, and the step's symbols left in
            // the block, so that only the distance is checked. Where it stops at the end of
            // the window, it goes on from the next one.
            while (symbols > FAST_SYMBOLS && op < opFast && win.Covers(reader)) {
                u8* const op0 = op;
                const bool ok =
                    decodeFast(in, win, lookups, litLen, dist, flatMap, out, &op, opFast, &symbols);
                if (DELTA)
                    oldCursor += op - op0;
                if (!ok)
                    return Corrupt();
                if (reader.m_next < win.m_limit)
                    break;  // at a symbol for the general path, or out of room or symbols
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
    u32 method = in.Read(CMP_HEADER_FIELD_BITS);
    u32 windowMin = in.Read(CMP_HEADER_FIELD_BITS) + 1;
    u8* out = static_cast<u8*>(output);
    const u8* old = static_cast<const u8*>(oldSourceData);
    switch (method) {
        case CMP_METHOD_PLAIN:
            return Decode<false>(out, outputBytes, in, nullptr, 0, windowMin, 0);
        case CMP_METHOD_DELTA: {
            u32 deltaMin = in.Read(CMP_HEADER_FIELD_BITS) + 1;
            return Decode<true>(out, outputBytes, in, old, oldSourceBytes, windowMin, deltaMin);
        }
        default:
            return Corrupt();
    }
}

void CmpDecodeAllowBmi2(bool allow) {
    s_allowBmi2.store(allow, std::memory_order_relaxed);
}

void CmpLogCorrupt() {
    LogMsg(2, "CmpDecompress(): corrupt data");
}
