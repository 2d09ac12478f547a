// The colour transform of a five-value colour adjustment, computed in double: the independent
// reference of the tests and benchmark peers that check or redo the texture module's colour
// adjustments (GrTextureAdjustColor).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Types.h"
#include "Kx/Const/Programmer/ConstColor.h"

namespace TestSupport {

// The colour transform of a five-value adjustment, in double: brightness and contrast, then the
// hue turned about the grey axis with the saturation and value scaled. Rows give blue, green and
// red from blue, green, red and an offset.
struct ColorTransform {
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    explicit ColorTransform(const ColorAdjust& a) {
        const double b = a.c[0], c = a.c[1], h = a.c[2], s = a.c[3], v = a.c[4];
        if (b != 0 || c != 1) {
            const double l[3][4] = {{c, 0, 0, (2 * b + 1 - c) * 128}, {0, c, 0, (2 * b + 1 - c) * 128},
                                    {0, 0, c, (2 * b + 1 - c) * 128}};
            Then(l);
        }
        if (h != 0 || s != 1 || v != 1) {
            const double k = std::sqrt(0.5), k6 = std::sqrt(1.0 / 6), k3 = std::sqrt(1.0 / 3);
            const double basis[3][4] = {{k, 0, -k, 0}, {-k6, 2 * k6, -k6, 0}, {k3, k3, k3, 0}};
            const double back[3][4] = {{k, -k6, k3, 0}, {0, 2 * k6, k3, 0}, {-k, -k6, k3, 0}};
            const double turn[3][4] = {
                {s * std::cos(h), s * std::sin(h), 0, 0}, {-s * std::sin(h), s * std::cos(h), 0, 0}, {0, 0, v, 0}};
            Then(basis);
            Then(turn);
            Then(back);
        }
    }
    // This transform followed by l.
    void Then(const double l[3][4]) {
        double out[3][4];
        for (u32 r = 0; r < 3; ++r)
            for (u32 col = 0; col < 4; ++col) {
                out[r][col] = l[r][0] * m[0][col] + l[r][1] * m[1][col] + l[r][2] * m[2][col] + (col == 3 ? l[r][3] : 0);
            }
        std::memcpy(m, out, sizeof m);
    }
    // r, g, b in and out.
    void Apply(const u8* in, double out[3]) const {
        const double bgr[3] = {(double)in[2], (double)in[1], (double)in[0]};
        for (u32 r = 0; r < 3; ++r) {
            const double v = m[r][0] * bgr[0] + m[r][1] * bgr[1] + m[r][2] * bgr[2] + m[r][3];
            out[2 - r] = std::clamp(v, 0.0, 255.0);
        }
    }
};

}  // namespace TestSupport
