// Colour conversion and averaging.
#include "Base/Services/Color.h"

#include "Base/Rtl/Assert.h"

namespace {

// The thirds as the colour code has always used them.
constexpr float THIRD = 0.333333f;
constexpr float TWO_THIRDS = 0.666666f;

// Wraps t by one turn at most, then climbs from p to q over the first sixth, holds q until one
// half, falls back to p by two thirds and stays there.
float HueChannel(float p, float q, float t) {
    if (t < 0.0f)
        t += 1.0f;
    else if (t > 1.0f)
        t -= 1.0f;
    float v;
    if (6.0f * t < 1.0f)
        v = p + (q - p) * 6.0f * t;
    else if (2.0f * t < 1.0f)
        v = q;
    else if (3.0f * t < 2.0f)
        v = p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    else
        v = p;
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

}  // namespace

void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b) {
    if (s == 0.0f) {
        *r = *g = *b = l;
        return;
    }
    // q is the largest channel and p the smallest, with l midway between. For h 0, s 1, l 0.5 they
    // are 1 and 0, which gives red.
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    *r = HueChannel(p, q, h + 1.0f / 3.0f);
    *g = HueChannel(p, q, h);
    *b = HueChannel(p, q, h - 1.0f / 3.0f);
}

void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l) {
    const float max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    *l = (max + min) / 2.0f;
    // Greys must leave here: d would be 0 and is a divisor below.
    if (max == min) {
        *h = *s = 0.0f;
        return;
    }
    const float d = max - min;
    *s = *l < 0.5f ? d / (max + min) : d / (2.0f - max - min);
    // Each term is the channel's distance below max in sixths of a turn, plus a half that cancels
    // in the differences. For (1, 0.5, 0), db - dg is 0.667 - 0.583, a hue of about 0.083.
    const float dr = (d / 2.0f + (max - r) / 6.0f) / d;
    const float dg = (d / 2.0f + (max - g) / 6.0f) / d;
    const float db = (d / 2.0f + (max - b) / 6.0f) / d;
    float hue;
    if (r == max)
        hue = db - dg;
    else if (g == max)
        hue = THIRD + dr - db;
    else
        hue = TWO_THIRDS + dg - dr;
    // Magenta (1, 0, 1) takes the red case and gives about -0.167, which wraps to 0.833.
    if (hue < 0.0f)
        hue += 1.0f;
    if (hue > 1.0f)
        hue -= 1.0f;
    *h = hue;
}

void ColorAverage(u32 count, const u8* rgbTriples, u8* rgb) {
    ASSERT(count);
    for (u32 channel = 0; channel < 3; ++channel) {
        u64 sum = 0;
        for (u32 i = 0; i < count; ++i)
            sum += 255u - rgbTriples[3 * i + channel];
        // The division rounds down, so the result rounds up: 0 and 1 average to 1.
        rgb[channel] = (u8)(255u - sum / count);
    }
}
