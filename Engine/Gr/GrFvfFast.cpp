// The registered vertex-format converters: one straight-line routine per key of the
// converter registry, generated from the key at compile time so that no per-field test runs per
// vertex. Each gives the per-field path's bits: fields copied as bytes, points and directions
// through the shared transforms, frames through the shared packing.
#include <emmintrin.h>

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrFvfInt.h"
#include "Engine/Gr/GrRegistry.h"

using namespace IGrFvf;

namespace {

template <u32 Flag>
constexpr bool Has(u32 fvf) {
    return (fvf & Flag) != 0;
}

// Copies or zeroes one field of width W present in the destination.
template <u32 D, u32 S, u32 Flag, u32 W>
inline void CopyField(u8* d, const u8* s) {
    constexpr u32 dOff = FieldOffset(D, Flag);
    if constexpr (Has<Flag>(S))
        std::memcpy(d + dOff, s + FieldOffset(S, Flag), W);
    else
        std::memset(d + dOff, 0, W);
}

template <u32 D, u32 S, u32 Flag>
inline void Direction(u8* d, const u8* s, const CGrMatrix& m) {
    constexpr u32 dOff = FieldOffset(D, Flag);
    if constexpr (Has<Flag>(S)) {
        float vec[3], moved[3];
        LoadVec(s + FieldOffset(S, Flag), vec);
        TransformDirection(m, vec, moved);
        std::memcpy(d + dOff, moved, sizeof moved);
    } else {
        std::memset(d + dOff, 0, 12);
    }
}

// Four components packed at once: the same double-precision sum as GrFvfPackComponent (the
// product of a float and the 21-bit scale is exact in double), rounded once to single.
inline __m128i PackFour(__m128 c) {
    const __m128d scale = _mm_set1_pd(0.4999995231628418), half = _mm_set1_pd(1.5);
    const __m128d lo = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(c), scale), half);
    const __m128d hi = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), scale), half);
    const __m128 sums = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    return _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(sums), 15), _mm_set1_epi32(0xFF));
}

// Normal, tangent and bitangent (nine floats in a row) as the three words of a frame.
inline void PackFrame(const float v[9], u32 words[3]) {
    alignas(16) u32 b[12];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), PackFour(_mm_loadu_ps(v)));
    _mm_store_si128(reinterpret_cast<__m128i*>(b + 4), PackFour(_mm_loadu_ps(v + 4)));
    b[8] = GrFvfPackComponent(v[8]);
    for (int k = 0; k < 3; ++k)
        words[k] = b[3 * k] << 16 | b[3 * k + 1] << 8 | b[3 * k + 2];
}

// One vertex of D from one vertex of S; m is the vertex's transform (null without transform).
template <u32 D, u32 S, u32 X>
inline void ConvertOne(u8* d, const u8* s, const CGrMatrix* m) {
    if constexpr (Has<GR_FVF_POSITION>(D)) {
        if constexpr (X && Has<GR_FVF_POSITION>(S))
            TransformPoint(*m, s + FieldOffset(S, GR_FVF_POSITION), d + FieldOffset(D, GR_FVF_POSITION));
        else
            CopyField<D, S, GR_FVF_POSITION, 12>(d, s);
    }
    if constexpr (Has<GR_FVF_GROUP>(D))
        CopyField<D, S, GR_FVF_GROUP, 4>(d, s);
    if constexpr (Has<GR_FVF_NORMAL>(D)) {
        if constexpr (X)
            Direction<D, S, GR_FVF_NORMAL>(d, s, *m);
        else
            CopyField<D, S, GR_FVF_NORMAL, 12>(d, s);
    }
    if constexpr (Has<GR_FVF_DIFFUSE>(D))
        CopyField<D, S, GR_FVF_DIFFUSE, 4>(d, s);
    if constexpr (Has<GR_FVF_TANGENT>(D)) {
        if constexpr (X)
            Direction<D, S, GR_FVF_TANGENT>(d, s, *m);
        else
            CopyField<D, S, GR_FVF_TANGENT, 12>(d, s);
    }
    if constexpr (Has<GR_FVF_BITANGENT>(D)) {
        if constexpr (X)
            Direction<D, S, GR_FVF_BITANGENT>(d, s, *m);
        else
            CopyField<D, S, GR_FVF_BITANGENT, 12>(d, s);
    }
    if constexpr (Has<GR_FVF_TANGENT_FRAME>(D)) {
        constexpr u32 dOff = FieldOffset(D, GR_FVF_TANGENT_FRAME);
        constexpr u32 vectors = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
        if constexpr (Has<GR_FVF_TANGENT_FRAME>(S)) {
            CopyField<D, S, GR_FVF_TANGENT_FRAME, 12>(d, s);
        } else if constexpr ((S & vectors) == vectors) {
            // The three vectors lie in a row in the source; transformed ones are packed as the
            // single-precision results.
            static_assert(FieldOffset(S, GR_FVF_BITANGENT) == FieldOffset(S, GR_FVF_NORMAL) + 24);
            float v[9];
            std::memcpy(v, s + FieldOffset(S, GR_FVF_NORMAL), sizeof v);
            if constexpr (X) {
                float moved[9];
                for (int k = 0; k < 3; ++k)
                    TransformDirection(*m, v + 3 * k, moved + 3 * k);
                std::memcpy(v, moved, sizeof v);
            }
            u32 words[3];
            PackFrame(v, words);
            std::memcpy(d + dOff, words, sizeof words);
        } else {
            std::memset(d + dOff, 0, 12);
        }
    }
    // Texture-coordinate sets: the run both formats hold is copied at once, the rest zeroed.
    constexpr u32 dTex = GR_FVF_TEXCOORD_COUNT(D), sTex = GR_FVF_TEXCOORD_COUNT(S);
    static_assert(GR_FVF_TEXCOORDS(dTex) == (D & GR_FVF_TEXCOORD_MASK) &&
                  GR_FVF_TEXCOORDS(sTex) == (S & GR_FVF_TEXCOORD_MASK));
    constexpr u32 shared = dTex < sTex ? dTex : sTex;
    constexpr u32 dOff = FieldOffset(D, 0x100), sOff = FieldOffset(S, 0x100);
    if constexpr (shared)
        std::memcpy(d + dOff, s + sOff, GR_FVF_TEXCOORD_BYTES * shared);
    if constexpr (dTex > shared)
        std::memset(d + dOff + GR_FVF_TEXCOORD_BYTES * shared, 0, GR_FVF_TEXCOORD_BYTES * (dTex - shared));
}

template <u32 D, u32 S, u32 X>
void Convert(u8* dest, u8* destEnd, const u8* source, u32 count, const CGrMatrix* transforms, u32 transformCount) {
    constexpr u32 dSize = GrFvfGetSize(D), sSize = GrFvfGetSize(S);
    for (u32 i = 0; i < count; ++i, dest += dSize, source += sSize) {
        const CGrMatrix* m = nullptr;
        if constexpr (X) {
            if constexpr (Has<GR_FVF_GROUP>(S))
                m = &GroupTransform(transforms, transformCount, LoadU(source + FieldOffset(S, GR_FVF_GROUP)));
            else
                m = transforms;
        }
        ConvertOne<D, S, X>(dest, source, m);
    }
    ASSERTMSG(dest == destEnd, "dest == destTerm");
}

// Position and one texture set out of position, normal and one set: the commonest drop of a
// field. Each vertex is a 16-byte store of the position (and 4 bytes the next store covers)
// and an 8-byte store of the set; the last vertex takes the narrow path.
void ConvertDropNormal1(u8* dest, u8* destEnd, const u8* source, u32 count, const CGrMatrix*, u32) {
    u32 i = 0;
    for (; i + 1 < count; ++i, dest += 20, source += 32) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128i tex = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 24));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), head);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + 12), tex);
    }
    for (; i < count; ++i, dest += 20, source += 32)
        ConvertOne<0x101, 0x105, 0>(dest, source, nullptr);
    ASSERTMSG(dest == destEnd, "dest == destTerm");
}

struct FastRow {
    u32 dest, source, transform;
    GrFvfConvertProc proc;
};

#define FVF_FAST(d, s, x) {d, s, x, Convert<d, s, x>}

// In the converter registry's order.
constexpr FastRow FAST_ROWS[] = {
    FVF_FAST(0x001, 0x005, 0), FVF_FAST(0x005, 0x001, 0), FVF_FAST(0x005, 0x007, 1),
    {0x101, 0x105, 0, ConvertDropNormal1},
    FVF_FAST(0x105, 0x101, 0), FVF_FAST(0x105, 0x105, 1), FVF_FAST(0x101, 0x103, 1), FVF_FAST(0x105, 0x107, 1),
    FVF_FAST(0x301, 0x305, 0), FVF_FAST(0x305, 0x301, 0), FVF_FAST(0x305, 0x305, 1), FVF_FAST(0x305, 0x307, 1),
    FVF_FAST(0x701, 0x705, 0), FVF_FAST(0x705, 0x701, 0), FVF_FAST(0x705, 0x705, 1), FVF_FAST(0x705, 0x707, 1),
    FVF_FAST(0xF01, 0xF05, 0), FVF_FAST(0xF05, 0xF01, 0), FVF_FAST(0xF05, 0xF05, 1), FVF_FAST(0xF05, 0xF07, 1),
    FVF_FAST(0x005, 0x105, 0), FVF_FAST(0x005, 0x305, 0), FVF_FAST(0x005, 0x705, 0), FVF_FAST(0x005, 0xF05, 0),
    FVF_FAST(0x005, 0x107, 1), FVF_FAST(0x005, 0x307, 1), FVF_FAST(0x005, 0x707, 1), FVF_FAST(0x005, 0xF07, 1),
    FVF_FAST(0x705, 0x105, 0), FVF_FAST(0x705, 0x305, 0), FVF_FAST(0x105, 0x305, 0), FVF_FAST(0x705, 0x105, 1),
    FVF_FAST(0x705, 0x305, 1), FVF_FAST(0x105, 0x305, 1), FVF_FAST(0x141, 0x135, 0), FVF_FAST(0x341, 0x335, 0),
    FVF_FAST(0x341, 0x337, 1), FVF_FAST(0x343, 0x337, 0), FVF_FAST(0x741, 0x735, 0), FVF_FAST(0x741, 0x737, 1),
    FVF_FAST(0x743, 0x737, 0), FVF_FAST(0xF41, 0xF37, 1), FVF_FAST(0xF43, 0xF37, 0), FVF_FAST(0xF41, 0xF35, 0),
};

#undef FVF_FAST

constexpr u32 FAST_COUNT = sizeof FAST_ROWS / sizeof FAST_ROWS[0];
static_assert(FAST_COUNT == 44);

}  // namespace

GrFvfConvertProc GrFvfGetFastConverter(u32 destFvf, u32 sourceFvf, u32 transform) {
    const GrRegEntry* entry = GrFvfFindConverter(destFvf, sourceFvf, transform);
    if (!entry)
        return nullptr;
    ASSERT(entry->order >= 1 && entry->order <= FAST_COUNT);
    const FastRow& row = FAST_ROWS[entry->order - 1];
    ASSERTMSG(row.dest == destFvf && row.source == sourceFvf && row.transform == transform,
              "converter rows follow the registry's order");
    return row.proc;
}
