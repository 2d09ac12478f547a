// CPU versions of what the post-processing passes compute, for the GL tests: pictures of float
// channels, bilinear samples at Direct3D 9 texel addresses (clamped), each pass over a whole
// destination, and the comparison of a read-back picture with its reference.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Services/PostProc/PostProcMaterials.h"

namespace PostProcCpu {

struct Px {
    float c[4];  // red, green, blue, alpha
};
struct Image {
    u32 w = 0, h = 0;
    std::vector<Px> px;
    Px& At(u32 x, u32 y) { return px[y * w + x]; }
    const Px& At(u32 x, u32 y) const { return px[y * w + x]; }
};

using Vec4 = std::array<float, 4>;
inline Vec4 All(float v) {
    return {v, v, v, v};
}

// What an 8-bit target holds of a picture.
inline Image Quantised(const Image& im) {
    Image q = im;
    for (Px& p : q.px)
        for (float& c : p.c)
            c = (float)std::lround(std::clamp(c, 0.0f, 1.0f) * 255) / 255.0f;
    return q;
}

// How a sample is filtered. EXACT: bilinear in float. UNIT8: as a texture unit filters an 8-bit
// texture (Mesa's rasteriser among them): the position in 1/256 of a texel, each of the three
// interpolations rounded to 8 bits. Over one pass the two differ by less than 1/255; over the
// five quarter-size passes of a frame EXACT drifts about 0.16/255 low on average.
enum class Filter { EXACT, UNIT8 };

// Bilinear at texture coordinate (u, v): Direct3D 9 texel centres lie half a texel in, the
// edges are clamped.
inline Px Sample(const Image& im, float u, float v, Filter filter = Filter::EXACT) {
    auto clampX = [&](int x) { return (u32)std::clamp(x, 0, (int)im.w - 1); };
    auto clampY = [&](int y) { return (u32)std::clamp(y, 0, (int)im.h - 1); };
    Px out;
    if (filter == Filter::UNIT8) {
        const int sx = (int)std::floor((u * (float)im.w - 0.5f) * 256),
                  sy = (int)std::floor((v * (float)im.h - 0.5f) * 256);
        const int ix = sx >> 8, iy = sy >> 8, wx = sx & 255, wy = sy & 255;
        const u32 x0 = clampX(ix), x1 = clampX(ix + 1), y0 = clampY(iy), y1 = clampY(iy + 1);
        auto lerp = [](int a, int b, int w) { return (a * (256 - w) + b * w + 128) >> 8; };
        for (u32 k = 0; k < 4; ++k) {
            auto at = [&](u32 x, u32 y) {
                return (int)std::lround(std::clamp(im.At(x, y).c[k], 0.0f, 1.0f) * 255);
            };
            const int top = lerp(at(x0, y0), at(x1, y0), wx), bottom = lerp(at(x0, y1), at(x1, y1), wx);
            out.c[k] = (float)lerp(top, bottom, wy) / 255.0f;
        }
        return out;
    }
    const float tx = u * (float)im.w - 0.5f, ty = v * (float)im.h - 0.5f;
    const float fx0 = std::floor(tx), fy0 = std::floor(ty);
    const float fx = tx - fx0, fy = ty - fy0;
    const u32 x0 = clampX((int)fx0), x1 = clampX((int)fx0 + 1), y0 = clampY((int)fy0),
              y1 = clampY((int)fy0 + 1);
    for (u32 k = 0; k < 4; ++k) {
        const float top = im.At(x0, y0).c[k] * (1 - fx) + im.At(x1, y0).c[k] * fx;
        const float bottom = im.At(x0, y1).c[k] * (1 - fx) + im.At(x1, y1).c[k] * fx;
        out.c[k] = top * (1 - fy) + bottom * fy;
    }
    return out;
}

inline float Luminance(const Px& p) {
    return 0.2125f * p.c[0] + 0.7154f * p.c[1] + 0.0721f * p.c[2];
}

// A destination pixel's unit-square position: Direct3D 9 pixel centres lie on whole pixels.
template <typename F>
Image Draw(u32 w, u32 h, F&& shade) {
    Image out{w, h, std::vector<Px>((size_t)w * h)};
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            out.At(x, y) = shade((float)x / (float)w, (float)y / (float)h);
    return out;
}

// ---- The passes -------------------------------------------------------------------------------

// The downsample into w x h: four taps between source pixels averaged, times their luminance.
inline Image Downsample(const Image& s, u32 w, u32 h, const Vec4& dimsInv, Filter filter = Filter::EXACT) {
    return Draw(w, h, [&](float x, float y) {
        Px avg{};
        for (const auto& [ox, oy] : {std::pair{1, 1}, {3, 1}, {1, 3}, {3, 3}}) {
            const Px t = Sample(s, x + (float)ox * dimsInv[0], y + (float)oy * dimsInv[1], filter);
            for (u32 k = 0; k < 4; ++k)
                avg.c[k] += t.c[k] / 4;
        }
        const float l = Luminance(avg);
        for (float& c : avg.c)
            c *= l;
        return avg;
    });
}

// Four weighted taps along x (or y) from the half-texel-shifted coordinate.
inline Image Blur(const Image& s, const Vec4& params, bool vertical, Filter filter = Filter::EXACT) {
    static const float offsets[4] = {-2.24766f, -0.444672f, 1.33924f, 3.0f};
    static const float weights[4] = {0.147914f, 0.487427f, 0.328026f, 0.0366328f};
    return Draw(s.w, s.h, [&](float x, float y) {
        const float u = x + 0.5f * params[0], v = y + 0.5f * params[1];
        const float d = params[3] * (vertical ? params[1] : params[0]);
        Px sum{};
        for (u32 t = 0; t < 4; ++t) {
            const Px p = vertical ? Sample(s, u, v + offsets[t] * d, filter)
                                  : Sample(s, u + offsets[t] * d, v, filter);
            for (u32 k = 0; k < 4; ++k)
                sum.c[k] += weights[t] * p.c[k];
        }
        return sum;
    });
}

// The constants of a combine as its shaders read them (already scaled where the pass scales).
struct Grade {
    float bloom = 0;  // BloomAmount
    float saturation = 1;
    Vec4 tint = {1, 1, 1, 0};  // colour, amount
    Vec4 tintComp = {0, 0, 0, 0};
};

// The tint program's arithmetic: saturation, a multiplying tint turning into a screen tint in
// the bright parts, then the bloom.
inline Px Tinted(const Px& scene, const Px& blur, const Grade& g) {
    const float l = Luminance(scene), l2 = l * l;
    Px out;
    for (u32 k = 0; k < 3; ++k) {
        const float gc = l + g.saturation * (scene.c[k] - l);
        const float m = gc * g.tint[k];
        const float s = 1 - (1 - gc) * g.tintComp[k];
        const float t = m + (s - m) * l2;
        out.c[k] = gc + (t - gc) * g.tint[3] + 2 * g.bloom * blur.c[k];
    }
    out.c[3] = 1;
    return out;
}

// One pixel of a combine material over the scene and blur samples.
inline Px Combined(u32 material, const Px& s, const Px& b, const Grade& g) {
    if (material == POSTPROC_MAT_BLOOM_TINT || material == POSTPROC_MAT_DISTORT)
        return Tinted(s, b, g);
    Px out{};
    const float l = Luminance(s);
    for (u32 k = 0; k < 3; ++k) {
        switch (material) {
            case POSTPROC_MAT_BLOOM:
                out.c[k] = s.c[k] + 2 * g.bloom * b.c[k];
                break;
            case POSTPROC_MAT_BLOOM_SCREEN:
                out.c[k] = 1 - (1 - s.c[k]) * (1 - 2 * g.bloom * b.c[k]);
                break;
            case POSTPROC_MAT_BLOOM_GRADE:
                out.c[k] = l + std::clamp(g.saturation, 0.0f, 1.0f) * (s.c[k] - l) + 2 * g.bloom * b.c[k];
                break;
            default:
                break;
        }
    }
    return out;
}

// A combine of the scene (texture 0) and the blurred quarter (texture 1) into w x h, without
// distortion.
inline Image Combine(u32 material, const Image& scene, const Image& blur, const Grade& g, const Vec4& dimsInv,
                     u32 w, u32 h, Filter filter = Filter::EXACT) {
    return Draw(w, h, [&](float x, float y) {
        return Combined(material, Sample(scene, x + 0.5f * dimsInv[0], y + 0.5f * dimsInv[1], filter),
                        Sample(blur, x + 0.125f * dimsInv[0], y + 0.125f * dimsInv[1], filter), g);
    });
}

// ---- Comparison -------------------------------------------------------------------------------

// Every channel within tolerance/255 (alpha only when withAlpha); reports the worst pixel.
inline ::testing::AssertionResult Matches(const Image& got, const Image& want, int tolerance,
                                          bool withAlpha = false) {
    if (got.w != want.w || got.h != want.h)
        return ::testing::AssertionFailure() << "no picture";
    float worst = 0;
    u32 wx = 0, wy = 0, wk = 0;
    for (u32 y = 0; y < got.h; ++y)
        for (u32 x = 0; x < got.w; ++x)
            for (u32 k = 0; k < (withAlpha ? 4u : 3u); ++k) {
                const float d =
                    std::fabs(got.At(x, y).c[k] - std::clamp(want.At(x, y).c[k], 0.0f, 1.0f)) * 255;
                if (d > worst) {
                    worst = d;
                    wx = x, wy = y, wk = k;
                }
            }
    if (worst <= (float)tolerance + 0.5f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << wx << ", " << wy << ") channel " << wk << " got " << got.At(wx, wy).c[wk] * 255
           << " want " << std::clamp(want.At(wx, wy).c[wk], 0.0f, 1.0f) * 255;
}

}  // namespace PostProcCpu
