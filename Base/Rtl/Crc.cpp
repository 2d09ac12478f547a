#include "Base/Rtl/Crc.h"

#include <atomic>

#include "Base/Rtl/Assert.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// t[0] is the standard byte table (entry i is i shifted through eight reflected polynomial
// steps); t[k] advances a byte that is followed by k more bytes, so sixteen bytes are folded
// in with sixteen independent lookups.
struct CrcTables {
    u32 t[16][256];
    constexpr CrcTables() : t() {
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
            t[0][i] = c;
        }
        for (u32 i = 0; i < 256; ++i) {
            for (int k = 1; k < 16; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
};

constexpr CrcTables s_tables;

#if defined(__x86_64__)

// Carry-less multiplication folds the bulk of the input: 128-bit lanes are each carried a
// fixed distance forward onto the block that far ahead, then folded into one lane, then
// reduced to 32 bits (Barrett). A fold by D bits multiplies the lane's low half by x^(D+32)
// and its high half by x^(D-32), modulo the polynomial and bit-reflected; the reduction uses
// the polynomial itself with its Barrett quotient. crc is the running register (preset and
// not yet inverted); the callers hand over a multiple of 16 bytes.
//
// One 128-bit lane carried 128 bits forward onto the next block.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold128(__m128i acc, __m128i next, __m128i k) {
    __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

// Folds four consecutive lanes into one, then the remaining 16-byte blocks, and reduces.
__attribute__((target("pclmul,sse4.1"))) u32 ReduceLanes(__m128i x1, __m128i x2, __m128i x3, __m128i x4,
                                                        const u8* p, u32 bytes) {
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);  // 128 bits
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    x1 = Fold128(x1, x2, k3k4);
    x1 = Fold128(x1, x3, k3k4);
    x1 = Fold128(x1, x4, k3k4);
    while (bytes >= 16) {
        x1 = Fold128(x1, _mm_loadu_si128((const __m128i*)p), k3k4);
        p += 16;
        bytes -= 16;
    }
    // 128 bits to 64, then to 32.
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x2b = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
    x2b = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_clmulepi64_si128(x1, k5k0, 0x00);
    x1 = _mm_xor_si128(x1, x2b);
    x2b = _mm_and_si128(x1, mask32);
    x2b = _mm_clmulepi64_si128(x2b, poly, 0x10);
    x2b = _mm_and_si128(x2b, mask32);
    x2b = _mm_clmulepi64_si128(x2b, poly, 0x00);
    x1 = _mm_xor_si128(x1, x2b);
    return (u32)_mm_extract_epi32(x1, 1);
}

// 64 or more bytes: four 128-bit lanes, each carried 512 bits forward per step.
__attribute__((target("pclmul,sse4.1"))) u32 FoldClmul(u32 crc, const u8* p, u32 bytes) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);  // 512 bits
    __m128i x1 = _mm_loadu_si128((const __m128i*)(p + 0x00));
    __m128i x2 = _mm_loadu_si128((const __m128i*)(p + 0x10));
    __m128i x3 = _mm_loadu_si128((const __m128i*)(p + 0x20));
    __m128i x4 = _mm_loadu_si128((const __m128i*)(p + 0x30));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)crc));
    p += 64;
    bytes -= 64;
    while (bytes >= 64) {
        x1 = Fold128(x1, _mm_loadu_si128((const __m128i*)(p + 0x00)), k1k2);
        x2 = Fold128(x2, _mm_loadu_si128((const __m128i*)(p + 0x10)), k1k2);
        x3 = Fold128(x3, _mm_loadu_si128((const __m128i*)(p + 0x20)), k1k2);
        x4 = Fold128(x4, _mm_loadu_si128((const __m128i*)(p + 0x30)), k1k2);
        p += 64;
        bytes -= 64;
    }
    return ReduceLanes(x1, x2, x3, x4, p, bytes);
}

#define CRC_WIDE_TARGET "avx512f,vpclmulqdq,pclmul,sse4.1"

// The four 128-bit lanes of a 512-bit register, each carried forward by the distance of k.
__attribute__((target(CRC_WIDE_TARGET))) inline __m512i Fold512(__m512i acc, __m512i next, __m512i k) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(acc, k, 0x00), _mm512_clmulepi64_epi128(acc, k, 0x11),
                                     next, 0x96);
}

// 256 or more bytes with 512-bit carry-less multiplication: four registers of four lanes,
// each lane carried 2,048 bits forward per step, then the registers folded into one, which
// is carried 512 bits forward over the remaining 64-byte blocks. Its four lanes are then the
// four lanes of the 128-bit fold at the same point.
__attribute__((target(CRC_WIDE_TARGET))) u32 FoldWide(u32 crc, const u8* p, u32 bytes) {
    const __m512i k2048 = _mm512_set_epi64(0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a,
                                           0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a);
    const __m512i k512 = _mm512_set_epi64(0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4,
                                          0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4);
    __m512i z0 = _mm512_loadu_si512(p + 0x00);
    __m512i z1 = _mm512_loadu_si512(p + 0x40);
    __m512i z2 = _mm512_loadu_si512(p + 0x80);
    __m512i z3 = _mm512_loadu_si512(p + 0xC0);
    z0 = _mm512_xor_si512(z0, _mm512_zextsi128_si512(_mm_cvtsi32_si128((int)crc)));
    p += 256;
    bytes -= 256;
    while (bytes >= 256) {
        z0 = Fold512(z0, _mm512_loadu_si512(p + 0x00), k2048);
        z1 = Fold512(z1, _mm512_loadu_si512(p + 0x40), k2048);
        z2 = Fold512(z2, _mm512_loadu_si512(p + 0x80), k2048);
        z3 = Fold512(z3, _mm512_loadu_si512(p + 0xC0), k2048);
        p += 256;
        bytes -= 256;
    }
    z0 = Fold512(z0, z1, k512);
    z0 = Fold512(z0, z2, k512);
    z0 = Fold512(z0, z3, k512);
    while (bytes >= 64) {
        z0 = Fold512(z0, _mm512_loadu_si512(p), k512);
        p += 64;
        bytes -= 64;
    }
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, z0);
    return ReduceLanes(lanes[0], lanes[1], lanes[2], lanes[3], p, bytes);
}

// Until these are set, during static initialisation, the table path serves.
const bool s_haveClmul = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}();
const bool s_haveWide = [] {
    __builtin_cpu_init();
    return s_haveClmul && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
}();

#endif

std::atomic<u32> s_allowFold{CRC_FOLD_512};

}  // namespace

u32 CrcCompute(u32 previous, const void* data, u32 bytes) {
    ASSERTMSG(data || !bytes, "data || !bytes");
    const u8* p = (const u8*)data;
    u32 crc = ~previous;
    const auto& t = s_tables.t;
#if defined(__x86_64__)
    const u32 allowFold = s_allowFold.load(std::memory_order_relaxed);
    if (bytes >= 64 && s_haveClmul && allowFold >= CRC_FOLD_128) {
        u32 folded = bytes & ~15u;
        crc = bytes >= 256 && s_haveWide && allowFold >= CRC_FOLD_512 ? FoldWide(crc, p, folded)
                                                                       : FoldClmul(crc, p, folded);
        p += folded;
        bytes -= folded;
    }
#endif
    while (bytes >= 16) {
        // Little-endian words, assembled byte by byte (no alignment needed).
        const u32 w0 = crc ^ ((u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24);
        const u32 w1 = (u32)p[4] | (u32)p[5] << 8 | (u32)p[6] << 16 | (u32)p[7] << 24;
        const u32 w2 = (u32)p[8] | (u32)p[9] << 8 | (u32)p[10] << 16 | (u32)p[11] << 24;
        const u32 w3 = (u32)p[12] | (u32)p[13] << 8 | (u32)p[14] << 16 | (u32)p[15] << 24;
        crc = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
              t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
              t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
              t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        p += 16;
        bytes -= 16;
    }
    while (bytes--)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return ~crc;
}

void CrcAllowFold(CrcFold widest) {
    s_allowFold.store(widest, std::memory_order_relaxed);
}
