#include "Engine/Gr/Img/ImgBltSimd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)

// Four ARGB words to four 565 words (in the low halves of the lanes). The narrowing rule
// (v - (v >> k) + half) >> k per channel, on red and blue side by side in 16-bit lanes.
inline __m128i Pack565x4(__m128i c) {
    const __m128i rb = _mm_and_si128(c, _mm_set1_epi32(0x00FF00FF));
    const __m128i g = _mm_srli_epi16(_mm_and_si128(c, _mm_set1_epi32(0x0000FF00)), 8);
    const __m128i rb5 = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(rb, _mm_srli_epi16(rb, 5)), _mm_set1_epi16(4)), 3);
    const __m128i g6 = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(g, _mm_srli_epi16(g, 6)), _mm_set1_epi16(2)), 2);
    // Red moves from bit 16 to bit 11 and joins blue in one multiply-add.
    const __m128i v = _mm_or_si128(_mm_madd_epi16(rb5, _mm_set1_epi32(0x08000001)), _mm_slli_epi32(g6, 5));
    // Sign-extended, so that the saturating pack keeps every value.
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

size_t Pack565Sse2(u8* dest, const u8* source, size_t width) {
    size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i lo = Pack565x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * x)));
        const __m128i hi = Pack565x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * x + 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 2 * x), _mm_packs_epi32(lo, hi));
    }
    return x;
}

__attribute__((target("avx2"))) inline __m256i Pack565x8(__m256i c) {
    const __m256i rb = _mm256_and_si256(c, _mm256_set1_epi32(0x00FF00FF));
    const __m256i g = _mm256_srli_epi16(_mm256_and_si256(c, _mm256_set1_epi32(0x0000FF00)), 8);
    const __m256i rb5 =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_sub_epi16(rb, _mm256_srli_epi16(rb, 5)), _mm256_set1_epi16(4)), 3);
    const __m256i g6 =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_sub_epi16(g, _mm256_srli_epi16(g, 6)), _mm256_set1_epi16(2)), 2);
    return _mm256_or_si256(_mm256_madd_epi16(rb5, _mm256_set1_epi32(0x08000001)), _mm256_slli_epi32(g6, 5));
}

__attribute__((target("avx2"))) size_t Pack565Avx2(u8* dest, const u8* source, size_t width) {
    size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i lo = Pack565x8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * x)));
        const __m256i hi = Pack565x8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * x + 32)));
        // The pack works within 128-bit halves: put the quarters back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 2 * x), packed);
    }
    return x;
}

// Two pixels over two, as 16-bit lanes (blue, green, red, alpha each). The 4-bit weight q is
// (a * 15 + 128) / 255, made as ((a * 15 + 129) * 257) >> 16. With r the smaller of q and
// 15 - q, the pixel weighted by r moves toward the other by (x r + 8) / 15, n / 15 made as
// (n * 4370) >> 16; differences wrap in 16 bits and end within a byte. Alpha is the larger.
inline __m128i BlendOver2(__m128i s, __m128i d) {
    __m128i q = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(s, _mm_set1_epi16(15)), _mm_set1_epi16(129)),
                                _mm_set1_epi16(257));
    q = _mm_shufflehi_epi16(_mm_shufflelo_epi16(q, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i high = _mm_cmpgt_epi16(q, _mm_set1_epi16(7));
    const __m128i r = _mm_xor_si128(q, _mm_and_si128(high, _mm_set1_epi16(15)));
    const __m128i swap = _mm_and_si128(_mm_xor_si128(s, d), high);
    const __m128i x = _mm_xor_si128(s, swap), y = _mm_xor_si128(d, swap);
    const __m128i eight = _mm_set1_epi16(8), k = _mm_set1_epi16(4370);
    const __m128i blended = _mm_sub_epi16(_mm_add_epi16(y, _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, r), eight), k)),
                                          _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(y, r), eight), k));
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    return _mm_or_si128(_mm_andnot_si128(alphaLanes, blended), _mm_and_si128(alphaLanes, _mm_max_epi16(s, d)));
}

size_t BlendArgbSse2(u8* dest, const u8* source, size_t width) {
    const __m128i zero = _mm_setzero_si128();
    size_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + 4 * x));
        const __m128i lo = BlendOver2(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = BlendOver2(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 4 * x), _mm_packus_epi16(lo, hi));
    }
    return x;
}

// y + (x r + 8) / 15 - (y r + 8) / 15 on sixteen channels: xw and yw hold (x, 1) and (y, 1)
// byte pairs (yw is y + 256 as a 16-bit lane), w (r, 8) pairs.
__attribute__((target("avx2"))) inline __m256i BlendPart(__m256i xw, __m256i yw, __m256i w) {
    const __m256i k = _mm256_set1_epi16(4370);
    const __m256i y = _mm256_sub_epi16(yw, _mm256_set1_epi16(256));
    return _mm256_sub_epi16(_mm256_add_epi16(y, _mm256_mulhi_epu16(_mm256_maddubs_epi16(xw, w), k)),
                            _mm256_mulhi_epu16(_mm256_maddubs_epi16(yw, w), k));
}

// The same on eight pixels, with the per-pixel work done once a pixel: the weight from the
// alpha byte, and the choice of which pixel moves toward which made on whole pixels before
// the channels are widened. x r + 8 comes from one multiply-add of (x, 1) byte pairs by
// (r, 8), r below 8.
__attribute__((target("avx2"))) inline __m256i BlendOver8(__m256i s, __m256i d) {
    const __m256i q = _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi32(s, 24), _mm256_set1_epi32(15)), _mm256_set1_epi32(129)),
        _mm256_set1_epi32(257));
    const __m256i high = _mm256_cmpgt_epi32(q, _mm256_set1_epi32(7));
    const __m256i r = _mm256_xor_si256(q, _mm256_and_si256(high, _mm256_set1_epi32(15)));
    const __m256i swap = _mm256_and_si256(_mm256_xor_si256(s, d), high);
    const __m256i x = _mm256_xor_si256(s, swap), y = _mm256_xor_si256(d, swap);
    // Each pixel's r in its four bytes, paired with 8.
    const __m256i r4 = _mm256_shuffle_epi8(r, _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12,  //
                                                               0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
    const __m256i eights = _mm256_set1_epi8(8), ones = _mm256_set1_epi8(1);
    const __m256i wLo = _mm256_unpacklo_epi8(r4, eights), wHi = _mm256_unpackhi_epi8(r4, eights);
    const __m256i lo = BlendPart(_mm256_unpacklo_epi8(x, ones), _mm256_unpacklo_epi8(y, ones), wLo);
    const __m256i hi = BlendPart(_mm256_unpackhi_epi8(x, ones), _mm256_unpackhi_epi8(y, ones), wHi);
    // Unpacking and packing both work within 128-bit halves, so the order comes back.
    const __m256i blended = _mm256_packus_epi16(lo, hi);
    const __m256i alpha = _mm256_set1_epi32((int)0xFF000000);
    return _mm256_blendv_epi8(blended, _mm256_max_epu8(s, d), alpha);
}

__attribute__((target("avx2"))) size_t BlendArgbAvx2(u8* dest, const u8* source, size_t width) {
    size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * x));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + 4 * x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 4 * x), BlendOver8(s, d));
    }
    return x;
}

const bool s_haveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

#else

size_t Pack565Sse2(u8*, const u8*, size_t) {
    return 0;
}
size_t BlendArgbSse2(u8*, const u8*, size_t) {
    return 0;
}
constexpr bool s_haveAvx2 = false;
size_t (*const Pack565Avx2)(u8*, const u8*, size_t) = nullptr;
size_t (*const BlendArgbAvx2)(u8*, const u8*, size_t) = nullptr;

#endif

}  // namespace

// Until s_haveAvx2 is set, during static initialisation, the rows take the SSE2 forms.
size_t ImgPack565Row(u8* dest, const u8* source, size_t width) {
    return s_haveAvx2 ? Pack565Avx2(dest, source, width) : Pack565Sse2(dest, source, width);
}

size_t ImgBlendArgbRow(u8* dest, const u8* source, size_t width) {
    return s_haveAvx2 ? BlendArgbAvx2(dest, source, width) : BlendArgbSse2(dest, source, width);
}

const ImgBltRowForms g_imgBltRowForms[IMG_BLT_ROW_FORMS] = {
    {"sse2", Pack565Sse2, BlendArgbSse2},
    {"avx2", s_haveAvx2 ? Pack565Avx2 : nullptr, s_haveAvx2 ? BlendArgbAvx2 : nullptr},
};
