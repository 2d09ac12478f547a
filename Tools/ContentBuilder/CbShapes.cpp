/*
 * Builds shapes as functions giving a point's signed distance to an edge, combines them into new
 * functions, and paints them onto a canvas. Each shape captures its parts by value, so it outlives
 * the call that made it. The sign decides inside or outside, while the size near the edge sets the
 * softness, so a new shape must measure in pixels there.
 */
#include "Tools/ContentBuilder/CbShapes.h"

#include <algorithm>
#include <cmath>

Sdf Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}
Sdf RoundBox(float x0, float y0, float x1, float y1, float r) {
    return [=](float x, float y) {
        // The box shrinks by r and the distance to it is then reduced by r, which rounds the
        // corners. For a box from 0 to 10 with r = 2, the point (10, 5) has qx = 2 and qy = -3,
        // giving 2 + 0 - 2 = 0, on the edge.
        const float hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
        const float qx = std::fabs(x - (x0 + x1) / 2) - hx, qy = std::fabs(y - (y0 + y1) / 2) - hy;
        return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
    };
}
Sdf Box(float x0, float y0, float x1, float y1) {
    return RoundBox(x0, y0, x1, y1, 0);
}
Sdf Segment(float ax, float ay, float bx, float by, float half) {
    return [=](float x, float y) {
        const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
        // Clamping t gives the stroke round ends. The two ends must differ, since their squared
        // distance divides here.
        const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        return std::hypot(px - t * dx, py - t * dy) - half;
    };
}
Sdf Join(std::vector<Sdf> parts) {
    return [=](float x, float y) {
        // An empty list stays at this value, far outside everywhere.
        float d = 1e9f;
        for (const Sdf& s : parts)
            d = std::min(d, s(x, y));
        return d;
    };
}
Sdf Cut(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}
Sdf Both(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}
Sdf Ring(float cx, float cy, float r, float half) {
    return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - half; };
}
Sdf Moved(Sdf s, float dx, float dy) {
    return [=](float x, float y) { return s(x - dx, y - dy); };
}

Sdf Triangle(float ax, float ay, float bx, float by, float cx, float cy) {
    // Each edge's distance, positive on the side away from the third corner; the largest of the
    // three.
    auto edge = [](float px, float py, float qx, float qy, float ox, float oy) {
        const float len = std::hypot(qx - px, qy - py), nx = -(qy - py) / len, ny = (qx - px) / len;
        // Flipping the normal by the third corner's side makes either winding work.
        const float out = (ox - px) * nx + (oy - py) * ny < 0 ? 1.0f : -1.0f;
        return [=](float x, float y) { return out * ((x - px) * nx + (y - py) * ny); };
    };
    const auto e0 = edge(ax, ay, bx, by, cx, cy), e1 = edge(bx, by, cx, cy, ax, ay), e2 = edge(cx, cy, ax, ay, bx, by);
    return [=](float x, float y) { return std::max({e0(x, y), e1(x, y), e2(x, y)}); };
}

void Canvas::Fill(const Sdf& s, u32 argb, u32 x0, u32 y0, u32 x1, u32 y1, float alpha) {
    // The default limits of ~0u shrink to the canvas here, which also keeps the index below in
    // range.
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    const float cr = (float)(argb >> 16 & 0xFF) / 255, cg = (float)(argb >> 8 & 0xFF) / 255,
                cb = (float)(argb & 0xFF) / 255, ca = (float)(argb >> 24) / 255 * alpha;
    // A pixel is covered by how far its centre lies inside, over one pixel of soft edge.
    for (u32 y = y0; y < y1; ++y)
        for (u32 x = x0; x < x1; ++x) {
            // A centre on the edge gets half cover, and one a quarter pixel inside gets 0.75.
            const float cover = std::clamp(0.5f - s((float)x + 0.5f, (float)y + 0.5f), 0.0f, 1.0f) * ca;
            if (cover <= 0)
                continue;
            const size_t i = (size_t)y * width + x;
            r[i] = cr * cover + r[i] * (1 - cover);
            g[i] = cg * cover + g[i] * (1 - cover);
            b[i] = cb * cover + b[i] * (1 - cover);
            a[i] = cover + a[i] * (1 - cover);
        }
}

std::vector<u32> Canvas::Pixels() const {
    std::vector<u32> out(r.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // Untouched pixels stay 0, which also avoids dividing by zero alpha below.
        if (a[i] <= 0)
            continue;
        // A red sum of 0.25 under alpha 0.5 gives 0.5, stored as 128; the clamp absorbs rounding
        // error above 1.
        auto c = [&](float v) { return (u32)std::lround(std::clamp(v / a[i], 0.0f, 1.0f) * 255); };
        out[i] = (u32)std::lround(a[i] * 255) << 24 | c(r[i]) << 16 | c(g[i]) << 8 | c(b[i]);
    }
    return out;
}
