// Decoding and encoding of 4x4 blocks, with the program's own endpoint search.
#include "Engine/Gr/Img/ImgDxt.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/Img/ImgInt.h"
#include "Engine/Gr/Img/ImgPrec.h"

namespace {

// Turns 4x4 blocks of ARGB pixels into compressed colour and alpha data and back. Format-level
// calls look up a pair of encodings and pass it to the block-level calls, which put alpha data
// first and colour data after it. Colour encoding moves the pixels into a luma and chroma space,
// fits a line through them for a first pair of 565 endpoints, then shifts one endpoint channel at
// a time while the summed error falls. The evaluators and gatherers come in plain and vector forms
// that share the BlockYcc layout and the integer constants of ImgDxtToYcc, so a change to either
// must reach all of them.
inline u32 Channel(u32 argb, u32 shift) {
    return (argb >> shift) & 0xFF;
}

// Widened colour of a 565 value, opaque.
inline u32 Widen565(u32 c) {
    // The red field is not masked, so c must have no bits above bit 15.
    return 0xFF000000 | ImgUp5(c >> 11) << 16 | ImgUp6((c >> 5) & 0x3F) << 8 | ImgUp5(c & 0x1F);
}

// Indexed by channel in the same order as Candidate::residual, which lets the refinement loop use
// one number for the residual, the step and the field.
constexpr u32 UNIT[3] = {0x0001, 0x0020, 0x0800};   // blue, green, red steps in a 565 value
constexpr u32 MASK[3] = {0x001F, 0x07E0, 0xF800};

// One endpoint pair and how well it serves the block. The caller sets c0 and c1 in mode order; an
// evaluator fills in the rest.
struct Candidate {
    u32 c0, c1;
    // Two bits per pixel, pixel 0 in the lowest bits.
    u32 indices;
    u32 error;
    // Sum of the opaque pixels less the sum of their chosen palette colours, in plain channel
    // units. A positive value means that the palette is too dark in that channel, which tells the
    // refinement which way to step.
    i32 residual[3];  // blue, green, red
};

// The block's pixels in the encoder's space, one array per channel so that the distances of
// all sixteen pixels to one palette entry are computed side by side.
struct BlockYcc {
    // The alignment is required by the aligned 16 and 32 byte loads of the vector evaluators.
    // Values lie in 0 to 2^24 - 1, so signed subtraction and comparison are exact.
    alignas(32) i32 y[16];
    alignas(32) i32 cb[16];
    alignas(32) i32 cr[16];
    alignas(32) i32 opaque[16];  // all bits set for an opaque pixel
    u32 opaqueBits;              // bit i for opaque pixel i
    i32 opaqueSum[3];            // blue, green and red summed over the opaque pixels
};

#if defined(__x86_64__)

// Set bits of a 16-bit value (without the library call a plain x86-64 build makes of popcount).
inline i32 Count16(u32 v) {
    // Adds neighbouring bits, then pairs, then nibbles, then bytes. For 0xFFFF the steps give
    // 0xAAAA, 0x4444, 0x0808 and 16; the last mask keeps five bits because 16 needs them. Bits
    // above 15 must be clear on entry.
    v = v - ((v >> 1) & 0x5555);
    v = (v & 0x3333) + ((v >> 2) & 0x3333);
    v = (v + (v >> 4)) & 0x0F0F;
    return (i32)((v + (v >> 8)) & 0x1F);
}

// Spreads the low 16 bits of v to the even bits.
inline u32 SpreadBits(u32 v) {
    // Each step halves the group size and opens a gap as wide as the group: 0b1011 ends as 0x45,
    // bits 0, 2 and 6. Bits above 15 must be clear, since the first mask would let bits 16 to 23
    // through.
    v = (v | v << 8) & 0x00FF00FF;
    v = (v | v << 4) & 0x0F0F0F0F;
    v = (v | v << 2) & 0x33333333;
    return (v | v << 1) & 0x55555555;
}

inline __m128i Abs4(__m128i v) {
    // SSE2 has no 32-bit absolute value. The sign mask is -1 for a negative lane, so the exclusive
    // or inverts it and the subtraction adds one: -5 becomes 4, then 5.
    const __m128i sign = _mm_srai_epi32(v, 31);
    return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}

inline u32 Sum4(__m128i v) {
    // Adds the swapped halves, then the swapped neighbours, after which each lane holds the full
    // sum and the lowest is returned.
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return (u32)_mm_cvtsi128_si32(v);
}

// The palette of a colour pair in the four-colour mode when c0 > c1, else in the three-colour
// mode with entry 3 black: channel values per entry, blue, green, red.
inline void PaletteChannels(i32 pal[4][3], u32 c0, u32 c1) {
    const i32 a[3] = {(i32)ImgUp5(c0 & 0x1F), (i32)ImgUp6((c0 >> 5) & 0x3F), (i32)ImgUp5(c0 >> 11)};
    const i32 b[3] = {(i32)ImgUp5(c1 & 0x1F), (i32)ImgUp6((c1 >> 5) & 0x3F), (i32)ImgUp5(c1 >> 11)};
    for (u32 c = 0; c < 3; ++c) {
        pal[0][c] = a[c];
        pal[1][c] = b[c];
        if (c0 > c1) {
            // The rounding must equal that of ImgDxtColorPalette, or the encoder would measure
            // colours the decoder does not produce. With ends 255 and 0 the two entries are 170
            // and 85.
            pal[2][c] = (2 * a[c] + b[c] + 1) / 3;
            pal[3][c] = (a[c] + 2 * b[c] + 1) / 3;
        } else {
            // In this mode the evaluators search entries 0 to 2 alone, so entry 3 has a count of
            // zero in Finish and its value reaches no sum.
            pal[2][c] = pal[3][c] = (a[c] + b[c] + 1) / 2;
        }
    }
}

// The candidate's indices, error and residuals from the chosen entries' index bits (bit i of
// bit0 and bit1 for pixel i; pixels that are not opaque have index 3 and are left out of every
// count) and the summed error.
inline void Finish(Candidate* cand, const BlockYcc& ycc, const i32 pal[4][3], u32 bit0, u32 bit1, u32 error) {
    // One mask supplies the low bit of each 2-bit index and the other the high bit, so pixel i
    // lands at bits 2i and 2i + 1.
    cand->indices = SpreadBits(bit0) | SpreadBits(bit1) << 1;
    cand->error = error;
    // The complement sets the upper half of the word, hence the 0xFFFF mask on the first count.
    // Pixels that are not opaque have both bits set, so the last count alone needs the opaque mask
    // to leave them out.
    const i32 counts[4] = {Count16(~bit0 & ~bit1 & 0xFFFF), Count16(bit0 & ~bit1), Count16(~bit0 & bit1),
                           Count16(bit0 & bit1 & ycc.opaqueBits)};
    for (u32 c = 0; c < 3; ++c) {
        i32 sum = 0;
        for (u32 e = 0; e < 4; ++e)
            sum += counts[e] * pal[e][c];
        // Counting pixels per entry gives the exact sum of the chosen colours without looking at
        // the pixels again.
        cand->residual[c] = ycc.opaqueSum[c] - sum;
    }
}

// Four pixels a step: the least distance and its entry per pixel (the first of equal distances
// wins), then the error from the opaque lanes, and the 2-bit indices and the entry counts from
// the index bits' lane masks.
void EvaluateSse2(Candidate* cand, const BlockYcc& ycc, u32 n) {
    i32 pal[4][3];
    PaletteChannels(pal, cand->c0, cand->c1);
    // A fully opaque block arrives with c0 > c1 and may use four entries. Otherwise index 3 is
    // reserved for transparent pixels and must not be offered to opaque ones.
    const u32 entries = n == 16 ? 4 : 3;
    __m128i py[4], pcb[4], pcr[4];
    for (u32 e = 0; e < entries; ++e) {
        const DxtYcc p = ImgDxtToYcc((u32)pal[e][2], (u32)pal[e][1], (u32)pal[e][0]);
        py[e] = _mm_set1_epi32((i32)p.y);
        pcb[e] = _mm_set1_epi32((i32)p.cb);
        pcr[e] = _mm_set1_epi32((i32)p.cr);
    }
    const __m128i three = _mm_set1_epi32(3);
    __m128i error = _mm_setzero_si128();
    u32 bit0 = 0, bit1 = 0;
    for (u32 q = 0; q < 4; ++q) {
        const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(ycc.y + 4 * q));
        const __m128i cb = _mm_load_si128(reinterpret_cast<const __m128i*>(ycc.cb + 4 * q));
        const __m128i cr = _mm_load_si128(reinterpret_cast<const __m128i*>(ycc.cr + 4 * q));
        const __m128i opaque = _mm_load_si128(reinterpret_cast<const __m128i*>(ycc.opaque + 4 * q));
        __m128i best = _mm_setzero_si128(), index = best;
        for (u32 e = 0; e < entries; ++e) {
            const __m128i dy = Abs4(_mm_sub_epi32(y, py[e]));
            // The same measure as ImgDxtDistance, with luma counted twice. Each distance is below
            // 2^26, so sixteen of them add up to less than 2^30 and the signed lanes cannot
            // overflow.
            const __m128i d = _mm_add_epi32(_mm_add_epi32(Abs4(_mm_sub_epi32(cr, pcr[e])), _mm_add_epi32(dy, dy)),
                                            Abs4(_mm_sub_epi32(cb, pcb[e])));
            if (e == 0) {
                best = d;
                continue;
            }
            // The strict comparison keeps the earlier entry on a tie. The other evaluators do the
            // same, which keeps their indices in step.
            const __m128i better = _mm_cmplt_epi32(d, best);
            best = _mm_or_si128(_mm_and_si128(better, d), _mm_andnot_si128(better, best));
            index = _mm_or_si128(_mm_and_si128(better, _mm_set1_epi32((i32)e)), _mm_andnot_si128(better, index));
        }
        error = _mm_add_epi32(error, _mm_and_si128(best, opaque));
        // Lanes that are not opaque are forced to index 3, whatever entry was nearest to them.
        const __m128i chosen = _mm_or_si128(_mm_and_si128(index, opaque), _mm_andnot_si128(opaque, three));
        // Shifting by 31 brings index bit 0 to the sign position, where movemask collects it; the
        // shift by 30 below does the same for bit 1.
        bit0 |= (u32)_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(chosen, 31))) << (4 * q);
        bit1 |= (u32)_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(chosen, 30))) << (4 * q);
    }
    Finish(cand, ycc, pal, bit0, bit1, Sum4(error));
}

// Eight pixels a step, as EvaluateSse2.
__attribute__((target("avx2"))) void EvaluateAvx2(Candidate* cand, const BlockYcc& ycc, u32 n) {
    // Needs a processor with AVX2, so it may be reached only after s_haveAvx2 has been checked.
    i32 pal[4][3];
    PaletteChannels(pal, cand->c0, cand->c1);
    const u32 entries = n == 16 ? 4 : 3;
    __m256i py[4], pcb[4], pcr[4];
    for (u32 e = 0; e < entries; ++e) {
        const DxtYcc p = ImgDxtToYcc((u32)pal[e][2], (u32)pal[e][1], (u32)pal[e][0]);
        py[e] = _mm256_set1_epi32((i32)p.y);
        pcb[e] = _mm256_set1_epi32((i32)p.cb);
        pcr[e] = _mm256_set1_epi32((i32)p.cr);
    }
    const __m256i three = _mm256_set1_epi32(3);
    __m256i error = _mm256_setzero_si256();
    u32 bit0 = 0, bit1 = 0;
    for (u32 h = 0; h < 2; ++h) {
        const __m256i y = _mm256_load_si256(reinterpret_cast<const __m256i*>(ycc.y + 8 * h));
        const __m256i cb = _mm256_load_si256(reinterpret_cast<const __m256i*>(ycc.cb + 8 * h));
        const __m256i cr = _mm256_load_si256(reinterpret_cast<const __m256i*>(ycc.cr + 8 * h));
        const __m256i opaque = _mm256_load_si256(reinterpret_cast<const __m256i*>(ycc.opaque + 8 * h));
        __m256i best = _mm256_setzero_si256(), index = best;
        for (u32 e = 0; e < entries; ++e) {
            const __m256i dy = _mm256_abs_epi32(_mm256_sub_epi32(y, py[e]));
            const __m256i d = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_abs_epi32(_mm256_sub_epi32(cr, pcr[e])), _mm256_add_epi32(dy, dy)),
                _mm256_abs_epi32(_mm256_sub_epi32(cb, pcb[e])));
            if (e == 0) {
                best = d;
                continue;
            }
            // AVX2 offers only the greater-than form, so the operands are swapped: best > d is the
            // d < best of the SSE2 loop.
            const __m256i better = _mm256_cmpgt_epi32(best, d);
            best = _mm256_blendv_epi8(best, d, better);
            index = _mm256_blendv_epi8(index, _mm256_set1_epi32((i32)e), better);
        }
        error = _mm256_add_epi32(error, _mm256_and_si256(best, opaque));
        const __m256i chosen = _mm256_blendv_epi8(three, index, opaque);
        bit0 |= (u32)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(chosen, 31))) << (8 * h);
        bit1 |= (u32)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(chosen, 30))) << (8 * h);
    }
    // Folds the eight error lanes into four so that the SSE2 sum can finish the work.
    const __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(error), _mm256_extracti128_si256(error, 1));
    Finish(cand, ycc, pal, bit0, bit1, Sum4(sum));
}

// Carries the same target attribute as its caller so that it can be inlined there.
__attribute__((target("avx2"))) inline __m256i Mul8(__m256i v, i32 k) {
    return _mm256_mullo_epi32(v, _mm256_set1_epi32(k));
}

// A block whose sixteen pixels are all opaque: Y, Cb and Cr of every pixel, their least and
// greatest values and the channel sums, eight pixels a step.
__attribute__((target("avx2"))) void GatherOpaqueAvx2(BlockYcc* ycc, const u32 pixels[16], u32 lo[3], u32 hi[3]) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    __m256i lows[3], highs[3], sums[3];
    for (u32 h = 0; h < 2; ++h) {
        // An unaligned load, as nothing requires the caller's pixel array to be aligned.
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 8 * h));
        const __m256i b = _mm256_and_si256(p, byte);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), byte);
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(p, 16), byte);
        const __m256i half = _mm256_set1_epi32(8388480);
        // The weights and offset repeat ImgDxtToYcc and must stay equal to them. Partial results
        // may go negative, but each finished value is back in 0 to 2^24 - 1.
        const __m256i v[3] = {
            _mm256_add_epi32(_mm256_add_epi32(Mul8(r, 13992), Mul8(g, 47053)), Mul8(b, 4748)),
            _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(Mul8(b, 32897), Mul8(g, 25356)), Mul8(r, 7540)), half),
            _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(Mul8(r, 32897), Mul8(g, 29881)), Mul8(b, 3015)), half)};
        _mm256_store_si256(reinterpret_cast<__m256i*>(ycc->y + 8 * h), v[0]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ycc->cb + 8 * h), v[1]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ycc->cr + 8 * h), v[2]);
        // Here index c means blue, green, red, while for v, lows and highs it means Y, Cb, Cr. The
        // two orders share a loop but not a meaning.
        const __m256i channels[3] = {b, g, r};
        for (u32 c = 0; c < 3; ++c) {
            // The first pass sets the running values, so they need no starting constants.
            lows[c] = h ? _mm256_min_epu32(lows[c], v[c]) : v[c];
            highs[c] = h ? _mm256_max_epu32(highs[c], v[c]) : v[c];
            sums[c] = h ? _mm256_add_epi32(sums[c], channels[c]) : channels[c];
        }
    }
    for (u32 c = 0; c < 3; ++c) {
        __m128i l = _mm_min_epu32(_mm256_castsi256_si128(lows[c]), _mm256_extracti128_si256(lows[c], 1));
        __m128i u = _mm_max_epu32(_mm256_castsi256_si128(highs[c]), _mm256_extracti128_si256(highs[c], 1));
        // Swapping halves and then neighbours, as in Sum4, brings the least and greatest of all
        // eight lanes into the lowest lane.
        l = _mm_min_epu32(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(1, 0, 3, 2)));
        u = _mm_max_epu32(u, _mm_shuffle_epi32(u, _MM_SHUFFLE(1, 0, 3, 2)));
        lo[c] = (u32)_mm_cvtsi128_si32(_mm_min_epu32(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(2, 3, 0, 1))));
        hi[c] = (u32)_mm_cvtsi128_si32(_mm_max_epu32(u, _mm_shuffle_epi32(u, _MM_SHUFFLE(2, 3, 0, 1))));
        ycc->opaqueSum[c] = (i32)Sum4(_mm_add_epi32(_mm256_castsi256_si128(sums[c]), _mm256_extracti128_si256(sums[c], 1)));
    }
}

// Set during static initialisation, where the explicit init call has to come before the feature
// query. The table of colour forms below reads this flag, so it must stay defined after it in this
// file.
const bool s_haveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

#else

inline i32 Abs(i32 v) {
    const i32 sign = v >> 31;
    return (v ^ sign) - sign;
}

void EvaluatePlain(Candidate* cand, const BlockYcc& ycc, u32 n) {
    // Lays the pair out as the start of a colour block, low bytes first, so that the decoder's own
    // palette routine can be used.
    u8 block[4] = {(u8)cand->c0, (u8)(cand->c0 >> 8), (u8)cand->c1, (u8)(cand->c1 >> 8)};
    u32 pal[4];
    ImgDxtColorPalette(pal, block, false);
    const u32 entries = n == 16 ? 4 : 3;
    // Least distance per pixel; the first of equal distances wins. Values stay below 2^27.
    i32 best[16];
    u32 index[16];
    for (u32 e = 0; e < entries; ++e) {
        const DxtYcc p = ImgDxtToYcc(Channel(pal[e], 16), Channel(pal[e], 8), Channel(pal[e], 0));
        const i32 py = (i32)p.y, pcb = (i32)p.cb, pcr = (i32)p.cr;
        for (u32 i = 0; i < 16; ++i) {
            const i32 d = Abs(ycc.cr[i] - pcr) + 2 * Abs(ycc.y[i] - py) + Abs(ycc.cb[i] - pcb);
            const bool better = e == 0 || d < best[i];
            best[i] = better ? d : best[i];
            index[i] = better ? e : index[i];
        }
    }
    // Residuals: the opaque pixels' sum less the chosen colours' sum, counted per entry.
    u32 count[4] = {0, 0, 0, 0};
    cand->indices = 0;
    cand->error = 0;
    for (u32 i = 0; i < 16; ++i) {
        // Pixels that are not opaque keep index 3 and add nothing to the error or the counts.
        u32 chosen = 3;
        if (ycc.opaque[i]) {
            chosen = index[i];
            cand->error += (u32)best[i];
            ++count[chosen];
        }
        cand->indices |= chosen << (2 * i);
    }
    for (u32 c = 0; c < 3; ++c) {
        i32 sum = 0;
        for (u32 e = 0; e < 4; ++e)
            sum += (i32)count[e] * (i32)Channel(pal[e], 8 * c);
        cand->residual[c] = ycc.opaqueSum[c] - sum;
    }
}

#endif

// Makes the pair distinct and orders it for the mode: colour0 < colour1 with transparency.
void OrderPair(u32* c0, u32* c1, u32 lo, u32 hi, u32 n) {
    // Equal ends would select the three-colour mode even for an opaque block. The step is taken in
    // blue, downwards when blue is already 31, because adding one there would carry into green:
    // 0x001F gives the pair 0x001E and 0x001F.
    if (lo == hi) {
        if ((hi & 0x1F) == 0x1F)
            --lo;
        else
            ++hi;
    }
    const u32 mn = lo < hi ? lo : hi;
    const u32 mx = lo < hi ? hi : lo;
    if (n < 16) {
        *c0 = mn;
        *c1 = mx;
    } else {
        *c0 = mx;
        *c1 = mn;
    }
}

// A channel's value as a linear function of the axis channel's value.
struct LineFit {
    double slope, intercept;
    // Clamps before the conversion, because converting a double outside the u32 range is
    // undefined. The negated test also turns a NaN into 0. The fraction is cut off, not rounded.
    u32 At(u32 v) const {
        double c = slope * (double)v + intercept;
        if (!(c >= 0))
            c = 0;
        if (c > 4294967295.0)
            c = 4294967295.0;
        return (u32)c;
    }
};

// The lines of the two other channels y[0], y[1] against the axis channel x, each as a fit of
// its own would give: the sums of whole values are exact in any order, and each line's
// products are summed in pixel order; the axis channel's terms are shared.
void FitPair(LineFit out[2], const u32* x, const u32* const y[2], u32 n) {
    // Least squares. Since the dx add up to zero, the mean of y need not be subtracted in the
    // products. For x = {0, 2} and y = {1, 5}, num is 4 and den is 2, so the slope is 2 and the
    // intercept 1. n must not be zero.
    double sx = 0, sy[2] = {0, 0};
    for (u32 i = 0; i < n; ++i) {
        sx += x[i];
        sy[0] += y[0][i];
        sy[1] += y[1][i];
    }
    const double meanX = sx / n;
    double num[2] = {0, 0}, den = 0;
    for (u32 i = 0; i < n; ++i) {
        const double dx = x[i] - meanX;
        num[0] += dx * y[0][i];
        num[1] += dx * y[1][i];
        den += dx * dx;
    }
    for (u32 c = 0; c < 2; ++c) {
        LineFit& f = out[c];
        f.slope = den < 1 ? 0 : num[c] / den;
        // When the axis values hardly differ, or the line is very steep, the slope means little; a
        // flat line at the channel's mean is used instead. Testing den first also prevents a
        // division by zero.
        if (den < 1 || std::fabs(f.slope) > 100) {
            f.slope = 0;
            f.intercept = sy[c] / n;
            continue;
        }
        f.intercept = (sy[c] - f.slope * sx) / n;
    }
}

}  // namespace

// Expects channels of 0 to 255. The weights of Y add up to 65793, and 65793 * 255 is 2^24 - 1; the
// offset 8388480 is 32896 * 255, which lifts the lowest Cb and Cr to exactly 0. Unsigned wrap in
// between cancels out. A grey has Cb and Cr of 8388480 plus its level.
DxtYcc ImgDxtToYcc(u32 r, u32 g, u32 b) {
    DxtYcc c;
    c.y = 13992 * r + 47053 * g + 4748 * b;
    c.cb = 32897 * b - 25356 * g - 7540 * r + 8388480;
    c.cr = 32897 * r - 29881 * g - 3015 * b + 8388480;
    return c;
}

void ImgDxtFromYcc(u32 y, u32 cb, u32 cr, u32* r, u32* g, u32* b) {
    // The work is done in 64 bits because fitted inputs can be as large as a u32 allows, well
    // beyond the range of ImgDxtToYcc.
    const i64 yy = (i64)y << 16;
    // The results are clamped below even for ordinary colours: with this rounding, black gives red
    // -1 and white gives red 256. Fitted points can lie much further outside the colour cube.
    i64 rr = ((yy + 103197 * (i64)cr + 0x71A00000LL) >> 32) - 202;
    i64 gg = ((yy - 12272 * (i64)cb - 30688 * (i64)cr + 0xE8400000LL) >> 32) + 83;
    i64 bb = ((yy + 121613 * (i64)cb + 0x79700000LL) >> 32) - 238;
    *r = (u32)(rr < 0 ? 0 : rr > 255 ? 255 : rr);
    *g = (u32)(gg < 0 ? 0 : gg > 255 ? 255 : gg);
    *b = (u32)(bb < 0 ? 0 : bb > 255 ? 255 : bb);
}

u32 ImgDxtDistance(const DxtYcc& a, const DxtYcc& b) {
    // The larger value comes first in each subtraction because the operands are unsigned and would
    // wrap.
    const u32 dy = a.y > b.y ? a.y - b.y : b.y - a.y;
    const u32 dcb = a.cb > b.cb ? a.cb - b.cb : b.cb - a.cb;
    const u32 dcr = a.cr > b.cr ? a.cr - b.cr : b.cr - a.cr;
    return dcr + 2 * dy + dcb;
}

void ImgDxtColorPalette(u32 pal[4], const u8* colorBlock, bool oneBit) {
    const u32 c0 = ImgLoad16(colorBlock);
    const u32 c1 = ImgLoad16(colorBlock + 2);
    pal[0] = Widen565(c0);
    pal[1] = Widen565(c1);
    // The order of the two raw values, not a flag, selects the mode. The encoder therefore has to
    // keep the pair ordered, and swapping the ends changes the meaning of the indices as well.
    if (c0 > c1) {
        u32 e2 = 0xFF000000, e3 = 0xFF000000;
        for (u32 s = 0; s < 24; s += 8) {
            const u32 a = Channel(pal[0], s), b = Channel(pal[1], s);
            e2 |= ((2 * a + b + 1) / 3) << s;
            e3 |= ((a + 2 * b + 1) / 3) << s;
        }
        pal[2] = e2;
        pal[3] = e3;
    } else {
        u32 e2 = 0xFF000000;
        for (u32 s = 0; s < 24; s += 8)
            e2 |= ((Channel(pal[0], s) + Channel(pal[1], s) + 1) / 2) << s;
        pal[2] = e2;
        // With oneBit the last entry has alpha 0 but keeps the midpoint colour; without it, the
        // entry is an opaque copy of entry 2.
        pal[3] = oneBit ? e2 & 0xFFFFFF : e2;
    }
}

void ImgDxtAlphaPalette(u32 pal[8], u32 a0, u32 a1) {
    pal[0] = a0;
    pal[1] = a1;
    // As with colours, the order selects the mode: six steps between the ends, or four steps plus
    // fixed 0 and 255. For 255 and 0, entry 2 is 1533 / 7 = 219 and entry 7 is 258 / 7 = 36; for 0
    // and 255, entry 2 is 257 / 5 = 51.
    if (a0 > a1) {
        for (u32 k = 2; k < 8; ++k)
            pal[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    } else {
        for (u32 k = 2; k < 6; ++k)
            pal[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
}

void ImgDxtDecodeAlphaExplicit(u32 pixels[16], const u8* block) {
    for (u32 i = 0; i < 16; ++i) {
        // Two pixels share a byte, the even one in the low nibble. Colour bits are kept, so colour
        // must be decoded before alpha.
        const u32 nibble = (block[i >> 1] >> (4 * (i & 1))) & 0xF;
        pixels[i] = (pixels[i] & 0xFFFFFF) | g_alphaExpandTable[nibble];
    }
}

void ImgDxtDecodeAlphaInterp(u32 pixels[16], const u8* block) {
    u32 pal[8];
    ImgDxtAlphaPalette(pal, block[0], block[1]);
    // Sixteen 3-bit codes follow the two end bytes, pixel 0 in the lowest bits.
    const u64 codes = ImgLoad48(block + 2);
    for (u32 i = 0; i < 16; ++i)
        pixels[i] = (pixels[i] & 0xFFFFFF) | pal[(codes >> (3 * i)) & 7] << 24;
}

void ImgDxtDecodeBlock(u32 pixels[16], const u8* block, u32 alphaEnc, u32 colorEnc) {
    const u8* colorBlock;
    // One-bit alpha lives inside the colour block itself, so the colour data starts at offset 0;
    // the other two encodings put eight bytes of alpha before it.
    switch (alphaEnc) {
        case DXT_ALPHA_ONEBIT: colorBlock = block; break;
        case DXT_ALPHA_EXPLICIT:
        case DXT_ALPHA_INTERP: colorBlock = block + 8; break;
        default: ASSERT_SWITCH(alphaEnc);
    }
    // Without colour data the pixels start as opaque black, and the alpha step then replaces the
    // top byte.
    if (colorEnc == DXT_COLOR_NONE) {
        for (u32 i = 0; i < 16; ++i)
            pixels[i] = 0xFF000000;
    } else {
        u32 pal[4];
        ImgDxtColorPalette(pal, colorBlock, alphaEnc == DXT_ALPHA_ONEBIT);
        const u32 indices = ImgLoad32(colorBlock + 4);
        for (u32 i = 0; i < 16; ++i)
            pixels[i] = pal[(indices >> (2 * i)) & 3];
    }
    if (alphaEnc == DXT_ALPHA_EXPLICIT)
        ImgDxtDecodeAlphaExplicit(pixels, block);
    else if (alphaEnc == DXT_ALPHA_INTERP)
        ImgDxtDecodeAlphaInterp(pixels, block);

    // Runs after the alpha step because both conversions need each pixel's final alpha.
    if (colorEnc == DXT_COLOR_PREMULT) {
        for (u32 i = 0; i < 16; ++i)
            pixels[i] = ImgUnpremultiplyRound(pixels[i]);
    } else if (colorEnc == DXT_COLOR_SCALED) {
        for (u32 i = 0; i < 16; ++i) {
            // Alpha acts as a common multiplier for the colour and is then replaced by 255. A
            // channel of 200 with alpha 128 becomes (25600 + 128) / 255 = 100.
            const u32 a = pixels[i] >> 24;
            u32 out = 0xFF000000;
            for (u32 s = 0; s < 24; s += 8)
                out |= ((Channel(pixels[i], s) * a + 128) / 255) << s;
            pixels[i] = out;
        }
    }
}

void ImgDxtEncodeAlphaExplicit(u8 block[8], const u32 pixels[16]) {
    for (u32 i = 0; i < 8; ++i) {
        const u32 lo = ImgAlphaTo4(pixels[2 * i] >> 24);
        const u32 hi = ImgAlphaTo4(pixels[2 * i + 1] >> 24);
        block[i] = (u8)(lo | hi << 4);
    }
}

void ImgDxtEncodeAlphaInterp(u8 block[8], const u32 pixels[16]) {
    u32 lo = 255, hi = 0, mn = 255, mx = 0;
    for (u32 i = 0; i < 16; ++i) {
        const u32 a = pixels[i] >> 24;
        // lo and hi leave out 0 and 255, which the six-value mode supplies by itself; mn and mx
        // cover all values for the eight-value mode.
        if (a && a < lo)
            lo = a;
        if (a < 255 && a > hi)
            hi = a;
        if (a < mn)
            mn = a;
        if (a > mx)
            mx = a;
    }
    u64 codes = 0;
    // Compares step sizes: (mx - mn) / 7 in the eight-value mode against (hi - lo) / 5 in the
    // other. With alphas 0, 100 and 140, 7 * 40 = 280 is less than 5 * 140 = 700, so the six-value
    // mode is taken. lo < hi also ensures that range is not zero.
    if (lo < hi && 7 * (hi - lo) >= 5 * (mx - mn)) {
        // Maps levels counted upwards from the least alpha to palette codes, where code 1 is the
        // least, 0 the greatest and 2 the one just below the greatest.
        static const u32 remapTable[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        block[0] = (u8)mx;
        block[1] = (u8)mn;
        const u32 range = mx - mn;
        for (u32 i = 0; i < 16; ++i) {
            const u32 a = pixels[i] >> 24;
            // Rounds to the nearest of seven steps; range / 14 is half a step. For mn = 0, mx =
            // 255 and a = 128 this is (18 + 128) * 7 / 255 = 4, which is code 4, alpha 146.
            const u32 index = (range / 14 + a - mn) * 7 / range;
            ASSERTMSG(index < arrsize(remapTable), "index < arrsize(remapTable)");
            codes |= (u64)remapTable[index] << (3 * i);
        }
    } else {
        static const u32 remapTable[6] = {0, 2, 3, 4, 5, 1};
        // Keeps e < f in all cases, as the mode demands and the division by range requires. If all
        // alphas are 0 or 255, lo is 255 and hi is 0, which gives 254 and 255; a single value of
        // 100 gives 100 and 101.
        const u32 e = lo < 254 ? lo : 254;
        const u32 f = hi > e + 1 ? hi : e + 1;
        block[0] = (u8)e;
        block[1] = (u8)f;
        const u32 range = f - e;
        for (u32 i = 0; i < 16; ++i) {
            const u32 a = pixels[i] >> 24;
            u32 code;
            if (a == 0) {
                code = 6;
            } else if (a == 255) {
                code = 7;
            } else {
                const u32 index = (range / 10 + a - e) * 5 / range;
                ASSERTMSG(index <= 5, "index <= 5");
                code = remapTable[index];
            }
            codes |= (u64)code << (3 * i);
        }
    }
    ImgStore48(block + 2, codes);
}

void ImgDxtSolidAlpha(u8 block[8], u32 alpha) {
    ASSERTMSG(alpha <= 0xff, "alpha <= 0xff");
    // With equal ends and all codes zero, each pixel reads entry 0, which is alpha itself.
    block[0] = block[1] = (u8)alpha;
    for (u32 i = 2; i < 8; ++i)
        block[i] = 0;
}

namespace {

using EvaluateProc = void (*)(Candidate* cand, const BlockYcc& ycc, u32 n);
using GatherProc = void (*)(BlockYcc* ycc, const u32 pixels[16], u32 lo[3], u32 hi[3]);

// A block whose sixteen pixels are all opaque: Y, Cb and Cr of every pixel, their least and
// greatest values and the channel sums.
void GatherOpaquePlain(BlockYcc* ycc, const u32 pixels[16], u32 lo[3], u32 hi[3]) {
    for (u32 c = 0; c < 3; ++c) {
        lo[c] = 0xFFFFFFFF;
        hi[c] = 0;
        ycc->opaqueSum[c] = 0;
    }
    for (u32 i = 0; i < 16; ++i) {
        const DxtYcc p = ImgDxtToYcc(Channel(pixels[i], 16), Channel(pixels[i], 8), Channel(pixels[i], 0));
        const u32 v[3] = {p.y, p.cb, p.cr};
        ycc->y[i] = (i32)p.y;
        ycc->cb[i] = (i32)p.cb;
        ycc->cr[i] = (i32)p.cr;
        for (u32 c = 0; c < 3; ++c) {
            ycc->opaqueSum[c] += (i32)Channel(pixels[i], 8 * c);
            lo[c] = v[c] < lo[c] ? v[c] : lo[c];
            hi[c] = v[c] > hi[c] ? v[c] : hi[c];
        }
    }
}

template <EvaluateProc EVALUATE, GatherProc GATHER_OPAQUE>
void EncodeColorWith(u32* endpoints, u32* indices, const u32 pixels[16], u32 threshold) {
    // The evaluator and gatherer are template arguments, so each form is compiled with direct
    // calls. A threshold of 0 makes each pixel opaque and thus forces the four-colour mode.
    bool opaque[16];
    u32 n = 0;
    for (u32 i = 0; i < 16; ++i) {
        opaque[i] = (pixels[i] >> 24) >= threshold;
        n += opaque[i];
    }
    // With no opaque pixel there is nothing to fit. The ends only have to satisfy c0 < c1 so that
    // index 3 means transparent; they sit next to the first pixel's colour, as entry 3 still
    // carries their midpoint.
    if (!n) {
        const u32 c = ImgPack565(pixels[0]);
        const u32 c0 = c ? c - 1 : 0;
        const u32 c1 = c ? c : 1;
        *endpoints = c0 | c1 << 16;
        *indices = 0xFFFFFFFF;
        return;
    }

    BlockYcc ycc;
    u32 lo[3], hi[3];
    u32 packed[3][16];  // the opaque pixels' Y, Cb, Cr when some are not
    const u32* comp[3] = {reinterpret_cast<const u32*>(ycc.y), reinterpret_cast<const u32*>(ycc.cb),
                          reinterpret_cast<const u32*>(ycc.cr)};
    if (n == 16) {
        GATHER_OPAQUE(&ycc, pixels, lo, hi);
        for (u32 i = 0; i < 16; ++i)
            ycc.opaque[i] = -1;
        ycc.opaqueBits = 0xFFFF;
    } else {
        ycc.opaqueSum[0] = ycc.opaqueSum[1] = ycc.opaqueSum[2] = 0;
        ycc.opaqueBits = 0;
        for (u32 c = 0; c < 3; ++c) {
            lo[c] = 0xFFFFFFFF;
            hi[c] = 0;
            // The fit must see opaque pixels alone, packed together as its first n values, while
            // ycc keeps all sixteen at their own places for the evaluators.
            comp[c] = packed[c];
        }
        u32 k = 0;
        for (u32 i = 0; i < 16; ++i) {
            const DxtYcc p = ImgDxtToYcc(Channel(pixels[i], 16), Channel(pixels[i], 8), Channel(pixels[i], 0));
            ycc.y[i] = (i32)p.y;
            ycc.cb[i] = (i32)p.cb;
            ycc.cr[i] = (i32)p.cr;
            ycc.opaque[i] = opaque[i] ? -1 : 0;
            ycc.opaqueBits |= (u32)opaque[i] << i;
            if (!opaque[i])
                continue;
            for (u32 c = 0; c < 3; ++c)
                ycc.opaqueSum[c] += (i32)Channel(pixels[i], 8 * c);
            const u32 v[3] = {p.y, p.cb, p.cr};
            for (u32 c = 0; c < 3; ++c) {
                packed[c][k] = v[c];
                if (v[c] < lo[c])
                    lo[c] = v[c];
                if (v[c] > hi[c])
                    hi[c] = v[c];
            }
            ++k;
        }
    }
    // Luma is doubled to match its weight in the distance. The widest channel becomes the axis of
    // the fit, with ties going to Y and then Cb.
    const u64 rangeY = 2 * (u64)(hi[0] - lo[0]);
    const u64 rangeCb = hi[1] - lo[1];
    const u64 rangeCr = hi[2] - lo[2];
    u32 axis = 0;
    if (rangeY >= rangeCb && rangeY >= rangeCr)
        axis = 0;
    else if (rangeCb >= rangeCr)
        axis = 1;
    else
        axis = 2;

    u32 ends[2][3];
    ends[0][axis] = lo[axis];
    ends[1][axis] = hi[axis];
    // The two channels that are not the axis, in rising order: axis 0 gives 1 and 2, axis 1 gives
    // 0 and 2, axis 2 gives 0 and 1.
    const u32 others[2] = {axis == 0 ? 1u : 0u, axis == 2 ? 1u : 2u};
    const u32* const ys[2] = {comp[others[0]], comp[others[1]]};
    LineFit fits[2];
    FitPair(fits, comp[axis], ys, n);
    for (u32 f = 0; f < 2; ++f) {
        ends[0][others[f]] = fits[f].At(lo[axis]);
        ends[1][others[f]] = fits[f].At(hi[axis]);
    }
    u32 r, g, b;
    ImgDxtFromYcc(ends[0][0], ends[0][1], ends[0][2], &r, &g, &b);
    // The low end is rounded down and the high end below is rounded up, so that the pair spans the
    // fitted range. A red of 100 gives 3100 / 255 = 12 here and 3354 / 255 = 13 there.
    const u32 low = (r * 31 / 255) << 11 | (g * 63 / 255) << 5 | (b * 31 / 255);
    ImgDxtFromYcc(ends[1][0], ends[1][1], ends[1][2], &r, &g, &b);
    const u32 high = ((r * 31 + 254) / 255) << 11 | ((g * 63 + 254) / 255) << 5 | ((b * 31 + 254) / 255);

    Candidate cand{};
    OrderPair(&cand.c0, &cand.c1, low, high, n);
    Candidate best{};
    // Greater than any possible error, so the first candidate is always taken and best.residual is
    // set before it is used.
    best.error = 0xFFFFFFFF;
    u32 step = 0;
    for (;;) {
        EVALUATE(&cand, ycc, n);
        if (cand.error < best.error) {
            best = cand;
            // Good enough at an average below 2^19 per opaque pixel, just under four grey levels,
            // since one level costs 2 * 65793 + 2 = 131588.
            if (best.error < (n << 19))
                break;
            // Undoes the advance made when this candidate was built, so a move that helped is
            // tried again on the same channel and side. A move that fails passes on to the next of
            // the six and is not revisited.
            if (step > 0)
                --step;
        }
        if (step / 2 == 3)
            break;
        const u32 channel = step / 2;
        const u32 side = step % 2;
        u32 moved = side ? best.c1 : best.c0;
        u32 field = moved & MASK[channel];
        // Stepping past either end of the field wraps around inside it, and the mask below
        // protects the neighbouring fields. A poor wrapped value simply loses on error.
        field = best.residual[channel] > 0 ? field + UNIT[channel] : field - UNIT[channel];
        moved = (moved & ~MASK[channel] & 0xFFFF) | (field & MASK[channel]);
        // Ordering again is needed because the moved end may now equal or pass the other one.
        OrderPair(&cand.c0, &cand.c1, side ? best.c0 : moved, side ? moved : best.c1, n);
        ++step;
    }
    ASSERTMSG((n < 16) == (best.c0 < best.c1), "(n < 16) == (c0 < c1)");
    *endpoints = best.c0 | best.c1 << 16;
    *indices = best.indices;
}

}  // namespace

#if defined(__x86_64__)

// Until s_haveAvx2 is set, during static initialisation, blocks take the SSE2 form.
void ImgDxtEncodeColor(u32* endpoints, u32* indices, const u32 pixels[16], u32 threshold) {
    if (s_haveAvx2)
        EncodeColorWith<EvaluateAvx2, GatherOpaqueAvx2>(endpoints, indices, pixels, threshold);
    else
        EncodeColorWith<EvaluateSse2, GatherOpaquePlain>(endpoints, indices, pixels, threshold);
}

// The "avx2" procedure is null on a processor without AVX2, so a caller has to test it before use.
const ImgDxtColorForm g_imgDxtColorForms[IMG_DXT_COLOR_FORMS] = {
    {"sse2", EncodeColorWith<EvaluateSse2, GatherOpaquePlain>},
    {"avx2", s_haveAvx2 ? EncodeColorWith<EvaluateAvx2, GatherOpaqueAvx2> : nullptr},
};

#else

void ImgDxtEncodeColor(u32* endpoints, u32* indices, const u32 pixels[16], u32 threshold) {
    EncodeColorWith<EvaluatePlain, GatherOpaquePlain>(endpoints, indices, pixels, threshold);
}

const ImgDxtColorForm g_imgDxtColorForms[IMG_DXT_COLOR_FORMS] = {
    {"plain", EncodeColorWith<EvaluatePlain, GatherOpaquePlain>},
    {"plain", EncodeColorWith<EvaluatePlain, GatherOpaquePlain>},
};

#endif

// Writes two or four words and changes pixels on the way, so the caller must not expect its input
// back.
void ImgDxtEncodeBlock(u32 words[4], u32* count, u32 pixels[16], u32 alphaEnc, u32 colorEnc) {
    if (colorEnc == DXT_COLOR_SCALED) {
        for (u32 i = 0; i < 16; ++i) {
            // The scaled encoding replaces the source alpha with the largest channel, which serves
            // as the pixel's multiplier.
            u32 m = Channel(pixels[i], 0);
            if (Channel(pixels[i], 8) > m)
                m = Channel(pixels[i], 8);
            if (Channel(pixels[i], 16) > m)
                m = Channel(pixels[i], 16);
            pixels[i] = (pixels[i] & 0xFFFFFF) | m << 24;
        }
    }
    u32 n = 0;
    u8 alpha[8];
    switch (alphaEnc) {
        case DXT_ALPHA_NONE:
        case DXT_ALPHA_ONEBIT: break;
        case DXT_ALPHA_EXPLICIT:
            ImgDxtEncodeAlphaExplicit(alpha, pixels);
            n = 2;
            break;
        case DXT_ALPHA_INTERP:
            ImgDxtEncodeAlphaInterp(alpha, pixels);
            n = 2;
            break;
        default: ASSERT_SWITCH(alphaEnc);
    }
    if (n) {
        words[0] = ImgLoad32(alpha);
        words[1] = ImgLoad32(alpha + 4);
    }
    if (colorEnc == DXT_COLOR_NONE) {
        *count = n;
        return;
    }
    if (colorEnc == DXT_COLOR_PREMULT || colorEnc == DXT_COLOR_SCALED) {
        // Alpha is read back from its encoded form so that the colour is adjusted to the alpha the
        // decoder will see, not to the exact one.
        if (alphaEnc == DXT_ALPHA_EXPLICIT)
            ImgDxtDecodeAlphaExplicit(pixels, alpha);
        else if (alphaEnc == DXT_ALPHA_INTERP)
            ImgDxtDecodeAlphaInterp(pixels, alpha);
        for (u32 i = 0; i < 16; ++i) {
            const u32 a = pixels[i] >> 24;
            if (colorEnc == DXT_COLOR_PREMULT) {
                pixels[i] = ImgPremultiply(pixels[i]);
            } else if (!a) {
                // Nothing can be recovered from a zero multiplier, and dividing by it must be
                // avoided.
                pixels[i] = 0;
            } else {
                u32 out = a << 24;
                for (u32 s = 0; s < 24; s += 8) {
                    // The rounded inverse of the decoder's scaling: with alpha 200 a channel of
                    // 100 is stored as 25600 / 200 = 128, which decodes to 100. The clamp is
                    // needed because the stored alpha can be lower than the channel.
                    u32 v = (Channel(pixels[i], s) * 255 + a / 2) / a;
                    out |= (v > 255 ? 255 : v) << s;
                }
                pixels[i] = out;
            }
        }
    }
    // One-bit alpha treats values from 128 up as opaque. The other encodings pass 0, since their
    // alpha is stored separately and all pixels need a colour.
    ImgDxtEncodeColor(&words[n], &words[n + 1], pixels, alphaEnc == DXT_ALPHA_ONEBIT ? 128 : 0);
    *count = n + 2;
}

u32 ImgDxtSolidColor(u8 block[8], u32 color, bool allowThreeColor) {
    // Channels red, green, blue with their field widths and positions.
    static const u32 bits[3] = {5, 6, 5};
    static const u32 shift[3] = {11, 5, 0};
    const u32 value[3] = {Channel(color, 16), Channel(color, 8), Channel(color, 0)};
    u32 endA = 0, endB = 0, t = 0, o = 0;
    for (u32 c = 0; c < 3; ++c) {
        const u32 v = value[c];
        // Picks the field value just at or below v, so that v lies between the widened x and x +
        // 1.
        const u32 x = bits[c] == 6 ? (v - (v >> 6)) >> 2 : (v - (v >> 5)) >> 3;
        const u32 top = (1u << bits[c]) - 1;
        const u32 wx = bits[c] == 6 ? ImgUp6(x) : ImgUp5(x);
        u32 h = 0;
        if (x < top) {
            const u32 wn = bits[c] == 6 ? ImgUp6(x + 1) : ImgUp5(x + 1);
            // The position of v between the two neighbours in twelfths, a unit that divides evenly
            // into both thirds and halves.
            h = (v - wx) * 12 / (wn - wx);
        }
        u32 a, b;
        if (h <= 1) {
            a = x;
            b = x;
        } else if (h <= 5) {
            a = x;
            b = x + 1;
        } else if (h <= 9) {
            // The ends are exchanged here so that v is the nearer to endA in each split channel,
            // letting one index suit all of them. Positions 3 and 8 become offsets 3 and 4 from
            // endA, whose rounded average is 4.
            a = x + 1;
            b = x;
        } else {
            a = x + 1;
            b = x + 1;
        }
        endA |= a << shift[c];
        endB |= b << shift[c];
        if (a != b) {
            ++t;
            o += a == x ? h : 12 - h;
        }
    }
    if (t)
        o = (o + t / 2) / t;
    // Offsets 5 and 6 are close to the midpoint, which only the three-colour mode has. With t == 0
    // the ends are equal, and their midpoint is the same colour.
    const bool threeColor = allowThreeColor && (o == 5 || o == 6 || t == 0);
    // Four-colour mode needs distinct ends, so the one that will not be used is moved; o then
    // points the index at the untouched end. Adding one to 0xFFFF would leave 16 bits, hence the
    // other direction.
    if (!t && !threeColor) {
        if (endB == 0xFFFF) {
            --endA;
            o = 12;
        } else {
            ++endB;
            o = 0;
        }
    }
    u32 c0, c1, index;
    if (threeColor) {
        c0 = endA < endB ? endA : endB;
        c1 = endA < endB ? endB : endA;
        index = 2;
    } else {
        c0 = endA > endB ? endA : endB;
        c1 = endA > endB ? endB : endA;
        // o is measured from endA, so it is reversed when the ordering made endB the first end.
        const u32 u = c0 == endA ? o : 12 - o;
        // Offsets 0, 4, 8 and 12 from c0 are entries 0, 2, 3 and 1; u goes to one of the nearest.
        index = u <= 1 ? 0 : u <= 5 ? 2 : u < 10 ? 3 : 1;
    }
    // Repeats the 2-bit index for all sixteen pixels: 2 becomes 0xAAAAAAAA.
    const u32 indices = index * 0x55555555u;
    ImgStore16(block, c0);
    ImgStore16(block + 2, c1);
    ImgStore32(block + 4, indices);
    return indices;
}

bool ImgDxtFormatEncoding(u32 format, u32* alphaEnc, u32* colorEnc) {
    // Rows hold the alpha and the colour encoding and are indexed by distance from GR_FORMAT_DXT1.
    // The seven formats up to GR_FORMAT_DXTL must therefore stay consecutive and in this order. On
    // false the outputs are left unset.
    static const u8 enc[7][2] = {{1, 0}, {2, 1}, {2, 0}, {3, 1}, {3, 0}, {3, 3}, {3, 2}};
    if (format == GR_FORMAT_DXTN) {
        *alphaEnc = DXT_ALPHA_INTERP;
        *colorEnc = DXT_COLOR_PLAIN;
        return true;
    }
    if (format < GR_FORMAT_DXT1 || format > GR_FORMAT_DXTL)
        return false;
    *alphaEnc = enc[format - GR_FORMAT_DXT1][0];
    *colorEnc = enc[format - GR_FORMAT_DXT1][1];
    return true;
}

u32 ImgDxtBlockBytes(u32 format) {
    // Does not check for a block format: any other value yields 16.
    return (format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA) ? 8 : 16;
}

void ImgDxtDecodeFormat(u32 pixels[16], const u8* block, u32 format) {
    u32 alphaEnc, colorEnc;
    const bool isBlock = ImgDxtFormatEncoding(format, &alphaEnc, &colorEnc);
    ASSERT(isBlock);
    ImgDxtDecodeBlock(pixels, block, alphaEnc, colorEnc);
    // An alpha-only image reads as white with varying alpha.
    if (format == GR_FORMAT_DXTA) {
        for (u32 i = 0; i < 16; ++i)
            pixels[i] |= 0xFFFFFF;
    } else if (format == GR_FORMAT_DXTN) {
        for (u32 i = 0; i < 16; ++i)
            pixels[i] = 0xFF000000 | (pixels[i] >> 24) << 16 | (pixels[i] & 0xFFFF);
    }
}

u32 ImgDxtEncodeFormat(u8* block, u32 pixels[16], u32 format) {
    u32 alphaEnc, colorEnc;
    const bool isBlock = ImgDxtFormatEncoding(format, &alphaEnc, &colorEnc);
    ASSERT(isBlock);
    // Red goes into the separately coded alpha, and the red field gets a constant 0x80 so that the
    // colour search has only green and blue to fit. The source alpha is lost.
    if (format == GR_FORMAT_DXTN) {
        for (u32 i = 0; i < 16; ++i)
            pixels[i] = Channel(pixels[i], 16) << 24 | 0x800000 | (pixels[i] & 0xFFFF);
    }
    u32 words[4], count;
    ImgDxtEncodeBlock(words, &count, pixels, alphaEnc, colorEnc);
    for (u32 i = 0; i < count; ++i)
        ImgStore32(block + 4 * i, words[i]);
    return 4 * count;
}
