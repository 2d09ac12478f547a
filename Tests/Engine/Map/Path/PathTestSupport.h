// Shared pieces of the path element's tests: loading fixtures, an independent reading of the
// trapezoids (point inside, walls), and a sub-section finder for hand-cut data.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Map/Path/PathInt.h"
#include "Tests/Support/PathFixture.h"

namespace PathTest {

using TestSupport::PathFixture;
using TestSupport::PathFixtureLayer;
using TestSupport::PathFixtureTrap;

constexpr u32 GUID[4] = {1, 2, 3, 4};

struct Loaded {
    IPath::PathState* path = nullptr;
    explicit Loaded(const std::string& bytes, const MapRect* rect = nullptr) {
        path = PathCreateFromBloat(GUID, (u32)bytes.size(), bytes.data(), nullptr);
        if (path && rect)
            PathSetMapRect(path, *rect);
    }
    explicit Loaded(const PathFixture& fixture) : Loaded(fixture.Bytes()) {
        if (path)
            PathSetMapRect(path, {fixture.rect[0], fixture.rect[1], fixture.rect[2], fixture.rect[3]});
    }
    ~Loaded() {
        if (path)
            PathDestroy(path);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

// Inside: strictly between the bottom and top, on or inside both sides (in doubles).
inline bool Inside(const PathFixtureTrap& t, double x, double y) {
    if (!(t.bottomY < y && y < t.topY))
        return false;
    const double f = (y - t.bottomY) / ((double)t.topY - t.bottomY);
    const double left = t.bottomLeftX + f * ((double)t.topLeftX - t.bottomLeftX);
    const double right = t.bottomRightX + f * ((double)t.topRightX - t.bottomRightX);
    return left <= x && x <= right;
}

// The same with a tolerance, for points on the outline.
inline bool InsideClosed(const PathFixtureTrap& t, double x, double y, double eps) {
    if (!(t.bottomY - eps <= y && y <= t.topY + eps))
        return false;
    const double h = (double)t.topY - t.bottomY;
    const double f = h > 0 ? std::min(1.0, std::max(0.0, (y - t.bottomY) / h)) : 0;
    const double left = t.bottomLeftX + f * ((double)t.topLeftX - t.bottomLeftX);
    const double right = t.bottomRightX + f * ((double)t.topRightX - t.bottomRightX);
    return left - eps <= x && x <= right + eps;
}

struct Seg {
    double ax, ay, bx, by;
};

// The walls of a layer without portals: every side, and the stretches of the top and bottom
// edges that no neighbour's facing edge covers.
inline std::vector<Seg> Walls(const PathFixtureLayer& layer) {
    std::vector<Seg> walls;
    const auto& traps = layer.traps;
    for (const PathFixtureTrap& t : traps) {
        walls.push_back({t.bottomLeftX, t.bottomY, t.topLeftX, t.topY});
        walls.push_back({t.topRightX, t.topY, t.bottomRightX, t.bottomY});
        for (int top = 0; top < 2; ++top) {
            const double y = top ? t.topY : t.bottomY;
            const double l = top ? t.topLeftX : t.bottomLeftX, r = top ? t.topRightX : t.bottomRightX;
            std::vector<std::pair<double, double>> covered;
            for (const PathFixtureTrap& n : traps) {
                const double ny = top ? n.bottomY : n.topY;
                const double nl = top ? n.bottomLeftX : n.topLeftX, nr = top ? n.bottomRightX : n.topRightX;
                if (ny == y && &n != &t && std::min(r, nr) > std::max(l, nl))
                    covered.push_back({std::max(l, nl), std::min(r, nr)});
            }
            std::sort(covered.begin(), covered.end());
            double at = l;
            for (auto [a, b] : covered) {
                if (a > at)
                    walls.push_back({at, y, a, y});
                at = std::max(at, b);
            }
            if (r > at)
                walls.push_back({at, y, r, y});
        }
    }
    return walls;
}

// Whether segment p-q crosses wall w through both interiors (touching is not crossing).
inline bool ProperCross(double px, double py, double qx, double qy, const Seg& w) {
    auto orient = [](double ax, double ay, double bx, double by, double cx, double cy) {
        const double v = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        return v > 1e-9 ? 1 : v < -1e-9 ? -1 : 0;
    };
    const int o1 = orient(px, py, qx, qy, w.ax, w.ay), o2 = orient(px, py, qx, qy, w.bx, w.by);
    const int o3 = orient(w.ax, w.ay, w.bx, w.by, px, py), o4 = orient(w.ax, w.ay, w.bx, w.by, qx, qy);
    return o1 * o2 < 0 && o3 * o4 < 0;
}

// The body of a sub-section of an element (a per-layer tag with its layer, or a top-level tag
// with layer -1): offset and length in the bytes.
inline bool FindSection(const std::string& bytes, int layer, u32 tag, size_t* offset, u32* length) {
    auto u32At = [&](size_t at) {
        u32 v;
        memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    size_t at = 12;
    while (at + 5 <= bytes.size()) {
        const u32 t = (u8)bytes[at], len = u32At(at + 1);
        if (t == 8 && layer >= 0) {
            size_t in = at + 5 + 4;
            for (int l = 0; l <= layer; ++l)
                for (int k = 0; k < 10; ++k) {
                    const u32 lt = (u8)bytes[in], ll = u32At(in + 1);
                    if (l == layer && lt == tag) {
                        *offset = in + 5;
                        *length = ll;
                        return true;
                    }
                    in += 5 + ll;
                }
            return false;
        }
        if (t == tag && layer < 0) {
            *offset = at + 5;
            *length = len;
            return true;
        }
        at += 5 + len;
    }
    return false;
}

inline void Put32(std::string* bytes, size_t at, u32 v) {
    memcpy(&(*bytes)[at], &v, 4);
}
inline void PutF32(std::string* bytes, size_t at, float v) {
    memcpy(&(*bytes)[at], &v, 4);
}
inline void Put16(std::string* bytes, size_t at, u16 v) {
    memcpy(&(*bytes)[at], &v, 2);
}

// A rectangle as a trapezoid.
inline PathFixtureTrap Rect(float x0, float y0, float x1, float y1) {
    return {y1, y0, x0, x1, x0, x1};
}

}  // namespace PathTest
