// Shared pieces of the path builder's tests: segments from polygons, a layer built and wrapped
// into a whole Bloated element, and independent readings of the result (a point inside a
// trapezoid in doubles, the shoelace area, the trapezoids a seed reaches).
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/Crc.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapProgress.h"
#include "Engine/Map/Path/PathBuildInt.h"
#include "Tests/Engine/Map/Path/PathTestSupport.h"
#include "Tests/Support/PathFixture.h"

namespace PathTest {

using Poly = std::vector<std::pair<double, double>>;

// The closed polygon's edges (portal -1: walls).
inline void AddPoly(std::vector<IPath::Segment>* out, const Poly& poly, u16 layer = 0, i16 portal = -1) {
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto& a = poly[i];
        const auto& b = poly[(i + 1) % poly.size()];
        IPath::Segment s;
        if (IPath::PathMakeSegment(a.first, a.second, b.first, b.second, layer, portal, &s))
            out->push_back(s);
    }
}

inline IPath::Segment Seg1(double ax, double ay, double bx, double by, u16 layer = 0, i16 portal = -1) {
    IPath::Segment s{};
    EXPECT_TRUE(IPath::PathMakeSegment(ax, ay, bx, by, layer, portal, &s));
    return s;
}

inline double Shoelace(const Poly& poly) {
    double a = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto& p = poly[i];
        const auto& q = poly[(i + 1) % poly.size()];
        a += p.first * q.second - q.first * p.second;
    }
    return std::fabs(a) / 2;
}

// A whole Bloated element around layers' sub-sections (each as PathBuildMap appends it), over
// the rect, with no props or obstacles.
inline std::string ElementAround(const std::vector<std::string>& layers, const MapRect& rect, u8 changed = 0) {
    const float r[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
    return TestSupport::PathFixtureElementAround(layers, r, changed);
}

struct BuiltLayer {
    bool ok = false;
    std::string bytes;
};

inline BuiltLayer BuildLayer(const std::vector<IPath::Segment>& segments, const std::vector<IPath::Seed>& seeds,
                             const std::vector<IPath::PortalInput>& portals = {}, u32 layer = 0,
                             IPath::PortalEdgeTable* shared = nullptr, MsProgress* progress = nullptr) {
    TArray<u8> out;
    BuiltLayer b;
    b.ok = IPath::PathBuildMap(MAP_STAGE_BLOAT, layer, (u32)segments.size(), segments.data(), (u32)portals.size(),
                               portals.data(), (u32)seeds.size(), seeds.data(), progress, shared, &out);
    b.bytes.assign((const char*)out.Ptr(), out.Count());
    return b;
}

constexpr MapRect BUILD_RECT = {-4096, -4096, 4096, 4096};

// The header word of a built layer's sub-sections: 0 seeds, 1 vertices, 2 trapezoids, 3 X
// nodes, 4 Y nodes, 5 sinks, 6 portals, 7 portal trapezoids.
inline u32 LayerCount(const std::string& layer, u32 word) {
    u32 v;
    memcpy(&v, layer.data() + 5 + 4 * word, 4);
    return v;
}

// Inside a loaded trapezoid, in doubles, at least `margin` from its sides and edges.
inline bool InsideTrap(const IPath::Trapezoid& t, double x, double y, double margin) {
    if (!(t.bottomY + margin < y && y < t.topY - margin))
        return false;
    const double f = (y - t.bottomY) / ((double)t.topY - t.bottomY);
    const double left = t.bottomLeftX + f * ((double)t.topLeftX - t.bottomLeftX);
    const double right = t.bottomRightX + f * ((double)t.topRightX - t.bottomRightX);
    return left + margin < x && x < right - margin;
}

inline double TrapArea(const IPath::Trapezoid& t) {
    return ((double)t.topY - t.bottomY) * (((double)t.topRightX - t.topLeftX) + ((double)t.bottomRightX - t.bottomLeftX)) / 2;
}

// The trapezoids reachable from one through the above and below links.
inline size_t Reached(const IPath::PathMap& map, const IPath::Trapezoid* from) {
    std::vector<const IPath::Trapezoid*> stack = {from}, seen = {from};
    while (!stack.empty()) {
        const IPath::Trapezoid* t = stack.back();
        stack.pop_back();
        for (const IPath::Trapezoid* n : {t->above[0], t->above[1], t->below[0], t->below[1]})
            if (n && std::find(seen.begin(), seen.end(), n) == seen.end()) {
                seen.push_back(n);
                stack.push_back(n);
            }
    }
    (void)map;
    return seen.size();
}

}  // namespace PathTest
