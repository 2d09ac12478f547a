// Windowing of the polyphase synthesis: each output sample sums sixteen products of the
// synthesis window with the newest sixteen matrixed vectors. The plain and SSE forms add in
// the same order, so that they give the same samples.
#include <immintrin.h>

#include <cmath>

#include "Engine/Sound/Mp3/Mp3Internal.h"

namespace {

inline i16 ToPcm(f32 v) {
    f32 s = v * 32768.0f;
    if (!(s < 32767.0f))
        return 32767;  // NaN too, as the SSE form's limits give
    if (s <= -32768.0f)
        return -32768;
    return (i16)lrintf(s);
}

}  // namespace

void Mp3WindowPlain(const f32 (*ring)[64], u32 newest, i16* out, u32 step) {
    const f32(*win)[32] = g_mp3Tables->synthWin;
    for (u32 j = 0; j < 32; ++j) {
        f32 sum = 0.0f;
        for (u32 i = 0; i < 8; ++i) {
            sum += win[2 * i][j] * ring[(newest + 2 * i) & 15][j];
            sum += win[2 * i + 1][j] * ring[(newest + 2 * i + 1) & 15][32 + j];
        }
        out[j * step] = ToPcm(sum);
    }
}

__attribute__((target("sse2"))) void Mp3WindowSse(const f32 (*ring)[64], u32 newest, i16* out, u32 step) {
    const f32(*win)[32] = g_mp3Tables->synthWin;
    alignas(16) i16 pcm[32];
    const __m128 scale = _mm_set1_ps(32768.0f);
    const __m128 hi = _mm_set1_ps(32767.0f);
    const __m128 lo = _mm_set1_ps(-32768.0f);
    for (u32 j = 0; j < 32; j += 8) {
        __m128 sumA = _mm_setzero_ps();
        __m128 sumB = _mm_setzero_ps();
        for (u32 i = 0; i < 8; ++i) {
            const f32* even = ring[(newest + 2 * i) & 15] + j;
            const f32* odd = ring[(newest + 2 * i + 1) & 15] + 32 + j;
            sumA = _mm_add_ps(sumA, _mm_mul_ps(_mm_load_ps(win[2 * i] + j), _mm_load_ps(even)));
            sumB = _mm_add_ps(sumB, _mm_mul_ps(_mm_load_ps(win[2 * i] + j + 4), _mm_load_ps(even + 4)));
            sumA = _mm_add_ps(sumA, _mm_mul_ps(_mm_load_ps(win[2 * i + 1] + j), _mm_load_ps(odd)));
            sumB = _mm_add_ps(sumB, _mm_mul_ps(_mm_load_ps(win[2 * i + 1] + j + 4), _mm_load_ps(odd + 4)));
        }
        // Limited first, as the plain form does; conversion rounds to nearest even as lrintf does.
        __m128i a = _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(_mm_mul_ps(sumA, scale), hi), lo));
        __m128i b = _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(_mm_mul_ps(sumB, scale), hi), lo));
        _mm_store_si128(reinterpret_cast<__m128i*>(pcm + j), _mm_packs_epi32(a, b));
    }
    if (step == 1) {
        for (u32 j = 0; j < 32; ++j)
            out[j] = pcm[j];
    } else {
        for (u32 j = 0; j < 32; ++j)
            out[j * step] = pcm[j];
    }
}
