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

// A true modulo for tap indices that may be negative.
inline u32 Wrap(i64 index, u32 size) {
    const i64 m = index % (i64)size;
    return (u32)(m < 0 ? m + size : m);
}

inline bool IsPow2(u32 v) {
    return v && !(v & (v - 1));
}

}  // namespace

namespace {

// One source row filtered horizontally for every destination column: the weighted sums of
// alpha, of each colour channel and of each channel times alpha.
struct RowSums {
    float alpha, plain[3], weighted[3];
};

struct Column {
    u32 index[4];
    float weight[4];
};

void FilterRow(RowSums* out, const u32* row, const Column* columns, u32 width) {
    for (u32 j = 0; j < width; ++j) {
        RowSums r = {};
        for (u32 b = 0; b < 4; ++b) {
            const u32 c = row[columns[j].index[b]];
            const float w = columns[j].weight[b];
            const float a = (float)ImgA(c);
            r.alpha += w * a;
            for (u32 k = 0; k < 3; ++k) {
                const float ch = (float)((c >> (8 * k)) & 0xFF);
                r.plain[k] += w * ch;
                r.weighted[k] += w * a * ch;
            }
        }
        out[j] = r;
    }
}

}  // namespace

void ImgScaleBicubic(u32* dest, const Coord2u& destDims, const u32* source, const Coord2u& sourceDims,
                     float sharpness) {
    // Separable: every source row is filtered horizontally once (kept for the four destination
    // rows that use it), then four filtered rows are combined vertically.
    Column* columns = (Column*)MemAlloc(sizeof(Column) * destDims.x, 0, "ImgScale", __LINE__);
    for (u32 j = 0; j < destDims.x; ++j) {
        const float x = ((float)j + 0.5f) * (float)sourceDims.x / (float)destDims.x - 0.5f;
        const float cx = std::floor(x);
        Weights(x - cx, sharpness, columns[j].weight);
        for (u32 b = 0; b < 4; ++b)
            columns[j].index[b] = Wrap((i64)cx - 1 + b, sourceDims.x);
    }
    RowSums* cache[4];
    i64 tag[4] = {-1, -1, -1, -1};
    for (RowSums*& c : cache)
        c = (RowSums*)MemAlloc(sizeof(RowSums) * destDims.x, 0, "ImgScale", __LINE__);
    for (u32 i = 0; i < destDims.y; ++i) {
        const float y = ((float)i + 0.5f) * (float)sourceDims.y / (float)destDims.y - 0.5f;
        const float cy = std::floor(y);
        float wy[4];
        Weights(y - cy, sharpness, wy);
        // The four filtered rows: kept ones found by their source row, the others filled into
        // buffers that this destination row does not use.
        const RowSums* rows[4] = {};
        u32 want[4];
        bool used[4] = {};
        for (u32 a = 0; a < 4; ++a) {
            want[a] = Wrap((i64)cy - 1 + a, sourceDims.y);
            for (u32 c = 0; c < 4; ++c)
                if (tag[c] == want[a]) {
                    rows[a] = cache[c];
                    used[c] = true;
                }
        }
        for (u32 a = 0; a < 4; ++a) {
            if (rows[a])
                continue;
            for (u32 c = 0; c < 4; ++c) {
                if (used[c])
                    continue;
                FilterRow(cache[c], source + (size_t)want[a] * sourceDims.x, columns, destDims.x);
                tag[c] = want[a];
                used[c] = true;
                for (u32 b = a; b < 4; ++b)
                    if (want[b] == want[a])
                        rows[b] = cache[c];
                break;
            }
        }
        for (u32 j = 0; j < destDims.x; ++j) {
            float alpha = 0, plain[3] = {0, 0, 0}, weighted[3] = {0, 0, 0};
            for (u32 a = 0; a < 4; ++a) {
                const RowSums& r = rows[a][j];
                alpha += wy[a] * r.alpha;
                for (u32 k = 0; k < 3; ++k) {
                    plain[k] += wy[a] * r.plain[k];
                    weighted[k] += wy[a] * r.weighted[k];
                }
            }
            alpha = Clamp255(alpha);
            const u32 stored = Round(alpha);
            u32 out = stored << 24;
            for (u32 k = 0; k < 3; ++k) {
                const float v = (stored != 0 && stored != 255) ? weighted[k] / alpha : plain[k];
                out |= Round(Clamp255(v)) << (8 * k);
            }
            dest[(size_t)i * destDims.x + j] = out;
        }
    }
    for (RowSums* c : cache)
        MemFree(c);
    MemFree(columns);
}

void ImgScaleHalf(u32* dest, const u32* source, const Coord2u& sourceDims, float sharpness) {
    ASSERT(IsPow2(sourceDims.x) && IsPow2(sourceDims.y));
    // Every destination pixel lies halfway between source pixels (t = 0.5, taps 2x - 1 to
    // 2x + 2, wrapping): the general filter's positions land there exactly, and its separable
    // passes are the fast form.
    const Coord2u destDims{sourceDims.x > 1 ? sourceDims.x / 2 : 1, sourceDims.y > 1 ? sourceDims.y / 2 : 1};
    ImgScaleBicubic(dest, destDims, source, sourceDims, sharpness);
}

void ImgScale(u32* dest, const Coord2u& destDims, const u32* source, const Coord2u& sourceDims, float sharpness) {
    if (IsPow2(destDims.x) && IsPow2(destDims.y) && sourceDims.x == 2 * destDims.x && sourceDims.y == 2 * destDims.y)
        ImgScaleHalf(dest, source, sourceDims, sharpness);
    else
        ImgScaleBicubic(dest, destDims, source, sourceDims, sharpness);
}
