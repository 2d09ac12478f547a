// Cubic resampling.
#include "Engine/Gr/Img/ImgScale.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgInt.h"

namespace {

// The four tap weights at fractional offset t past the centre tap.
void Weights(float t, float s, float w[4]) {
    const float t2 = t * t, t3 = t2 * t;
    w[0] = 2 * s * t2 - s * t3 - s * t;
    w[1] = (2 - s) * t3 + (s - 3) * t2 + 1;
    w[2] = (s - 2) * t3 + (3 - 2 * s) * t2 + s * t;
    w[3] = s * t3 - s * t2;
}

inline float Clamp255(float v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

inline u32 Round(float v) {
    return (u32)(v + 0.5f);
}

// One pixel from 4x4 taps (rows by row pointer, columns by index): colours weighted by opacity
// unless the result is opaque or clear.
u32 FromTaps(const u32* const rows[4], const u32 cols[4], const float wy[4], const float wx[4]) {
    u32 c[4][4];
    bool opaque = true;
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j) {
            c[i][j] = rows[i][cols[j]];
            opaque = opaque && ImgA(c[i][j]) == 255;
        }
    float alpha = 0, plain[3] = {0, 0, 0}, weighted[3] = {0, 0, 0};
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j) {
            const float w = wy[i] * wx[j];
            const float a = (float)ImgA(c[i][j]);
            alpha += w * a;
            for (u32 k = 0; k < 3; ++k) {
                const float ch = (float)((c[i][j] >> (8 * k)) & 0xFF);
                plain[k] += w * ch;
                // Opaque taps give an opaque pixel, which takes the plain sums.
                if (!opaque)
                    weighted[k] += w * a * ch;
            }
        }
    alpha = Clamp255(alpha);
    const u32 stored = Round(alpha);
    u32 out = stored << 24;
    for (u32 k = 0; k < 3; ++k) {
        const float v = (stored != 0 && stored != 255) ? weighted[k] / alpha : plain[k];
        out |= Round(Clamp255(v)) << (8 * k);
    }
    return out;
}

// A true modulo for tap indices that may be negative.
inline u32 Wrap(i64 index, u32 size) {
    const i64 m = index % (i64)size;
    return (u32)(m < 0 ? m + size : m);
}

inline bool IsPow2(u32 v) {
    return v && !(v & (v - 1));
}

}  // namespace

void ImgScaleBicubic(u32* dest, const Coord2u& destDims, const u32* source, const Coord2u& sourceDims,
                     float sharpness) {
    // The column taps and weights are the same on every row.
    struct Column {
        u32 index[4];
        float weight[4];
    };
    Column* columns = (Column*)MemAlloc(sizeof(Column) * destDims.x, 0, "ImgScale", __LINE__);
    for (u32 j = 0; j < destDims.x; ++j) {
        const float x = ((float)j + 0.5f) * (float)sourceDims.x / (float)destDims.x - 0.5f;
        const float cx = std::floor(x);
        Weights(x - cx, sharpness, columns[j].weight);
        for (u32 b = 0; b < 4; ++b)
            columns[j].index[b] = Wrap((i64)cx - 1 + b, sourceDims.x);
    }
    for (u32 i = 0; i < destDims.y; ++i) {
        const float y = ((float)i + 0.5f) * (float)sourceDims.y / (float)destDims.y - 0.5f;
        const float cy = std::floor(y);
        float wy[4];
        Weights(y - cy, sharpness, wy);
        const u32* rows[4];
        for (u32 k = 0; k < 4; ++k)
            rows[k] = source + (size_t)Wrap((i64)cy - 1 + k, sourceDims.y) * sourceDims.x;
        for (u32 j = 0; j < destDims.x; ++j)
            dest[(size_t)i * destDims.x + j] = FromTaps(rows, columns[j].index, wy, columns[j].weight);
    }
    MemFree(columns);
}

void ImgScaleHalf(u32* dest, const u32* source, const Coord2u& sourceDims, float sharpness) {
    ASSERT(IsPow2(sourceDims.x) && IsPow2(sourceDims.y));
    // Every destination pixel lies halfway between source pixels: the weights at t = 0.5.
    float w[4];
    Weights(0.5f, sharpness, w);
    const Coord2u destDims{sourceDims.x > 1 ? sourceDims.x / 2 : 1, sourceDims.y > 1 ? sourceDims.y / 2 : 1};
    const u32 maskX = sourceDims.x - 1, maskY = sourceDims.y - 1;
    for (u32 y = 0; y < destDims.y; ++y)
        for (u32 x = 0; x < destDims.x; ++x) {
            const u32* rows[4];
            u32 cols[4];
            for (u32 k = 0; k < 4; ++k) {
                rows[k] = source + (size_t)((2 * y + k - 1) & maskY) * sourceDims.x;
                cols[k] = (2 * x + k - 1) & maskX;
            }
            dest[(size_t)y * destDims.x + x] = FromTaps(rows, cols, w, w);
        }
}

void ImgScale(u32* dest, const Coord2u& destDims, const u32* source, const Coord2u& sourceDims, float sharpness) {
    if (IsPow2(destDims.x) && IsPow2(destDims.y) && sourceDims.x == 2 * destDims.x && sourceDims.y == 2 * destDims.y)
        ImgScaleHalf(dest, source, sourceDims, sharpness);
    else
        ImgScaleBicubic(dest, destDims, source, sourceDims, sharpness);
}
