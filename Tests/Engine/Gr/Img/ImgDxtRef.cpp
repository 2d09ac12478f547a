// A plain transcription of the colour block encoder, kept as the reference that faster forms
// of the library's encoder must match bit for bit. It decodes candidates with the library's
// palette and colour space (ImgDxtColorPalette, ImgDxtToYcc), and its pair ordering and line
// fit repeat the library's lines, so the two cannot disagree there: ImgDxtTest holds the
// palettes to their formulas in double precision (PalettesFollowTheirFormulas) and the colour
// space to an exact round trip of every colour.
#include "Tests/Engine/Gr/Img/ImgDxtRef.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgInt.h"

namespace ImgDxtRef {

namespace {

// Shifts of 16, 8 and 0 give red, green and blue, so a shift of 8 * c follows the blue, green, red
// order of the tables below.
inline u32 Channel(u32 argb, u32 shift) {
    return (argb >> shift) & 0xFF;
}

// Widened colour of a 565 value, opaque.
inline u32 Widen565(u32 c) {
    return 0xFF000000 | ImgUp5(c >> 11) << 16 | ImgUp6((c >> 5) & 0x3F) << 8 | ImgUp5(c & 0x1F);
}

constexpr u32 UNIT[3] = {0x0001, 0x0020, 0x0800};   // blue, green, red steps in a 565 value
// One channel number indexes UNIT, MASK and the residuals, so all three must keep the same order.
constexpr u32 MASK[3] = {0x001F, 0x07E0, 0xF800};

// The caller sets c0 and c1, and Evaluate fills in the rest. A positive residual means that the
// opaque pixels are, in sum, brighter than the palette entries chosen for them.
struct Candidate {
    u32 c0, c1;
    u32 indices;
    u32 error;
    i32 residual[3];  // blue, green, red
};

void Evaluate(Candidate* cand, const u32 pixels[16], const bool opaque[16], const DxtYcc ycc[16], u32 n) {
    u8 block[4] = {(u8)cand->c0, (u8)(cand->c0 >> 8), (u8)cand->c1, (u8)(cand->c1 >> 8)};
    u32 pal[4];
    ImgDxtColorPalette(pal, block, false);
    DxtYcc palYcc[4];
    for (u32 i = 0; i < 4; ++i)
        palYcc[i] = ImgDxtToYcc(Channel(pal[i], 16), Channel(pal[i], 8), Channel(pal[i], 0));
    // With any transparent pixel, entry 3 is reserved for transparency, and the opaque pixels
    // choose among the first three.
    const u32 entries = n == 16 ? 4 : 3;
    cand->indices = 0;
    cand->error = 0;
    cand->residual[0] = cand->residual[1] = cand->residual[2] = 0;
    for (u32 i = 0; i < 16; ++i) {
        u32 index = 3;
        if (opaque[i]) {
            u32 best = 0xFFFFFFFF;
            for (u32 e = 0; e < entries; ++e) {
                const u32 d = ImgDxtDistance(ycc[i], palYcc[e]);
                // The strict comparison gives a tie to the lowest entry, which matters for a
                // bit-exact match.
                if (d < best) {
                    best = d;
                    index = e;
                }
            }
            cand->error += best;
            for (u32 c = 0; c < 3; ++c)
                cand->residual[c] += (i32)Channel(pixels[i], 8 * c) - (i32)Channel(pal[index], 8 * c);
        }
        cand->indices |= index << (2 * i);
    }
}

// Makes the pair distinct and orders it for the mode: colour0 < colour1 with transparency.
void OrderPair(u32* c0, u32* c1, u32 lo, u32 hi, u32 n) {
    // Equal endpoints would select the three-colour mode, so one moves by a blue step. Blue at 31
    // steps down, since stepping up would carry into green: 0xFFFF gives the pair 0xFFFE and
    // 0xFFFF.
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

struct LineFit {
    double slope, intercept;
    u32 At(u32 v) const {
        double c = slope * (double)v + intercept;
        // The negated test also catches NaN. Converting NaN or a value outside the range of u32
        // would be undefined.
        if (!(c >= 0))
            c = 0;
        if (c > 4294967295.0)
            c = 4294967295.0;
        return (u32)c;
    }
};

// Least squares of y over x. It divides by n, so n must not be 0; the encoder returns earlier for
// a block without opaque pixels.
LineFit Fit(const u32* x, const u32* y, u32 n) {
    double sx = 0, sy = 0;
    for (u32 i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
    }
    const double meanX = sx / n;
    double num = 0, den = 0;
    for (u32 i = 0; i < n; ++i) {
        const double dx = x[i] - meanX;
        num += dx * y[i];
        den += dx * dx;
    }
    LineFit f;
    // The x values hardly spread, so the line is flat at the mean of y. Values of 0 and 1 count as
    // flat too: 0.25 + 0.25 = 0.5.
    if (den < 1) {
        f.slope = 0;
        f.intercept = sy / n;
        return f;
    }
    f.slope = num / den;
    if (std::fabs(f.slope) > 100) {
        f.slope = 0;
        f.intercept = sy / n;
        return f;
    }
    f.intercept = (sy - f.slope * sx) / n;
    return f;
}

}  // namespace

void RefEncodeColor(u32* endpoints, u32* indices, const u32 pixels[16], u32 threshold) {
    bool opaque[16];
    u32 n = 0;
    for (u32 i = 0; i < 16; ++i) {
        // A threshold of 0 makes every pixel opaque; at 128, alpha 127 is transparent.
        opaque[i] = (pixels[i] >> 24) >= threshold;
        n += opaque[i];
    }
    // Index 3 throughout makes the block transparent, provided that colour0 < colour1. Hence c - 1
    // and c, or 0 and 1 when c is 0.
    if (!n) {
        const u32 c = ImgPack565(pixels[0]);
        const u32 c0 = c ? c - 1 : 0;
        const u32 c1 = c ? c : 1;
        *endpoints = c0 | c1 << 16;
        *indices = 0xFFFFFFFF;
        return;
    }

    DxtYcc ycc[16];
    u32 comp[3][16];  // the opaque pixels' Y, Cb, Cr
    u32 lo[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, hi[3] = {0, 0, 0};
    u32 k = 0;
    for (u32 i = 0; i < 16; ++i) {
        ycc[i] = ImgDxtToYcc(Channel(pixels[i], 16), Channel(pixels[i], 8), Channel(pixels[i], 0));
        if (!opaque[i])
            continue;
        const u32 v[3] = {ycc[i].y, ycc[i].cb, ycc[i].cr};
        for (u32 c = 0; c < 3; ++c) {
            comp[c][k] = v[c];
            if (v[c] < lo[c])
                lo[c] = v[c];
            if (v[c] > hi[c])
                hi[c] = v[c];
        }
        ++k;
    }
    // Y counts double when the widest axis is chosen, and ties go to Y before Cb and to Cb before
    // Cr.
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
    for (u32 c = 0; c < 3; ++c) {
        if (c == axis)
            continue;
        const LineFit f = Fit(comp[axis], comp[c], n);
        ends[0][c] = f.At(lo[axis]);
        ends[1][c] = f.At(hi[axis]);
    }
    u32 r, g, b;
    ImgDxtFromYcc(ends[0][0], ends[0][1], ends[0][2], &r, &g, &b);
    // The low end rounds down and the high end up, so the pair encloses the range. A red of 100
    // gives 3100 / 255 = 12 here and 3354 / 255 = 13 there.
    const u32 low = (r * 31 / 255) << 11 | (g * 63 / 255) << 5 | (b * 31 / 255);
    ImgDxtFromYcc(ends[1][0], ends[1][1], ends[1][2], &r, &g, &b);
    const u32 high = ((r * 31 + 254) / 255) << 11 | ((g * 63 + 254) / 255) << 5 | ((b * 31 + 254) / 255);

    Candidate cand{};
    OrderPair(&cand.c0, &cand.c1, low, high, n);
    Candidate best{};
    best.error = 0xFFFFFFFF;
    // The step numbers six moves: blue, green, then red, with colour0 before colour1 in each.
    u32 step = 0;
    for (;;) {
        Evaluate(&cand, pixels, opaque, ycc, n);
        if (cand.error < best.error) {
            best = cand;
            if (best.error < (n << 19))
                break;
            // The step was advanced after the candidate was built, so going back one repeats the
            // move that just helped. The loop ends because a repeat needs a strictly smaller
            // error.
            if (step > 0)
                --step;
        }
        if (step / 2 == 3)
            break;
        const u32 channel = step / 2;
        const u32 side = step % 2;
        u32 moved = side ? best.c1 : best.c0;
        u32 field = moved & MASK[channel];
        // The residual gives the direction, and the mask on the next line keeps a carry out of the
        // other channels. Blue 31 plus one wraps to 0, and such a candidate is kept just when its
        // error is lower.
        field = best.residual[channel] > 0 ? field + UNIT[channel] : field - UNIT[channel];
        moved = (moved & ~MASK[channel] & 0xFFFF) | (field & MASK[channel]);
        OrderPair(&cand.c0, &cand.c1, side ? best.c0 : moved, side ? moved : best.c1, n);
        ++step;
    }
    // OrderPair never returns equal endpoints, so the order alone tells the decoder which mode
    // applies.
    ASSERTMSG((n < 16) == (best.c0 < best.c1), "(n < 16) == (c0 < c1)");
    *endpoints = best.c0 | best.c1 << 16;
    *indices = best.indices;
}


}  // namespace ImgDxtRef
