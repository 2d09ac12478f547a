/*
 * Turns polylines into one indexed triangle list. CompassBuildRibbons sizes both arrays exactly
 * from the point counts, then walks each line, samples its curve and emits a left and right vertex
 * per sample, joined to the previous pair. CompassRibbonWrite copies the finished arrays to the
 * graphics buffer, so building comes first.
 */
#include "Kx/Ui/WorldMap/CompassRibbon.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"

// The product is rounded down and the colour bits pass through: alpha 0x80 with share 0.5 gives
// 0x40.
u32 CompassWithAlpha(u32 color, float share) {
    const float a = std::floor((float)(color >> 24) * std::clamp(share, 0.0f, 1.0f));
    return (u32)a << 24 | (color & 0xffffff);
}

bool CompassBuildRibbons(const CompassRibbonLines& lines, const CompassRect& rect, CompassRibbon* ribbon) {
    u32 n = 0;
    for (u32 line = 0; line < lines.lineCount; ++line)
        n += lines.counts[line];
    // A line of c points has c - 1 segments, each adding three pairs between its ends and four
    // joined quads. One line of 3 points needs 18 vertices and 48 indices.
    const u32 vertices = 2 * (n + 3 * (n - lines.lineCount)), indices = 24 * (n - lines.lineCount);
    // 16-bit indices: lines past them are not drawn this frame.
    if (vertices > 0x10000)
        return false;
    std::vector<CompassRibbonVertex>& vb = ribbon->vertices;
    std::vector<u16>& ib = ribbon->indices;
    vb.resize(vertices);
    ib.resize(indices);
    // The points are relative to the rectangle's corner, so the centre leaves out its x0 and y0.
    const float cx = rect.Width() / 2, cy = rect.Height() / 2, rim = COMPASS_DRAW_RADIUS * rect.Width();
    u32 v = 0, i = 0, first = 0;
    for (u32 line = 0; line < lines.lineCount; ++line) {
        const u32 count = lines.counts[line];
        const float* k = &lines.points[2 * first];
        float prevT[2] = {0, 0};
        bool firstPair = true;
        // Offsets the point to both sides at right angles to the tangent. The first pair of a line
        // adds no indices, which keeps separate lines from being joined.
        auto pair = [&](float px, float py, float tx, float ty, u32 color, float tv) {
            const float ox = -ty * COMPASS_RIBBON_HALF_WIDTH, oy = tx * COMPASS_RIBBON_HALF_WIDTH;
            vb[v] = {px - ox, py - oy, 0, color, 0, tv};
            vb[v + 1] = {px + ox, py + oy, 0, color, 0.5f, tv};
            if (!firstPair) {
                const u16 b = (u16)(v - 2);
                const u16 quad[6] = {b, (u16)(b + 2), (u16)(b + 1), (u16)(b + 1), (u16)(b + 2), (u16)(b + 3)};
                std::copy(quad, quad + 6, ib.begin() + i);
                i += 6;
            }
            firstPair = false;
            v += 2;
        };
        for (u32 pi = 0; pi < count; ++pi) {
            // Neighbours beyond either end repeat the end point. With 3 points, index 0 uses 0, 0,
            // 1, 2 and index 1 uses 0, 1, 2, 2.
            const u32 a = pi ? pi - 1 : 0, b = pi, c = std::min(pi + 1, count - 1), d = pi + 2 < count ? pi + 2 : c;
            const float p0[2] = {k[2 * a], k[2 * a + 1]}, p1[2] = {k[2 * b], k[2 * b + 1]};
            const float p2[2] = {k[2 * c], k[2 * c + 1]}, p3[2] = {k[2 * d], k[2 * d + 1]};
            float A[2], B[2], C[2];
            for (u32 e = 0; e < 2; ++e) {
                // Coefficients of position = ((A t + B) t + C) t + p1; the tangent below is the
                // derivative 3A t^2 + 2B t + C.
                A[e] = (-p0[e] + 3 * p1[e] - 3 * p2[e] + p3[e]) / 2;
                B[e] = p0[e] - 5 * p1[e] / 2 + 2 * p2[e] - p3[e] / 2;
                C[e] = (p2[e] - p0[e]) / 2;
            }
            const u32 color = CompassWithAlpha(lines.colors[line], lines.intensities[first + pi]);
            // The unit tangent at t, kept pointing the way the previous one did.
            auto tangent = [&](float t, float out[2]) {
                float tx = (3 * A[0] * t + 2 * B[0]) * t + C[0], ty = (3 * A[1] * t + 2 * B[1]) * t + C[1];
                const float len = std::sqrt(tx * tx + ty * ty);
                if (len > 0)
                    tx /= len, ty /= len;
                // Without the flip, a reversing tangent would swap the band's sides and twist it.
                // prevT starts at zero, so a line's first tangent is never flipped.
                if (tx * prevT[0] + ty * prevT[1] < 0)
                    tx = -tx, ty = -ty;
                prevT[0] = out[0] = tx, prevT[1] = out[1] = ty;
            };
            float t0[2];
            tangent(0, t0);
            const float tv = pi == 0 ? 0 : pi + 1 == count ? 0.5f : 0.25f;
            pair(p1[0], p1[1], t0[0], t0[1], color, tv);
            if (pi + 1 == count)
                continue;
            for (float t : {0.25f, 0.5f, 0.75f}) {
                float px = ((A[0] * t + B[0]) * t + C[0]) * t + p1[0];
                float py = ((A[1] * t + B[1]) * t + C[1]) * t + p1[1];
                const float dx = px - cx, dy = py - cy, r = std::sqrt(dx * dx + dy * dy);
                // Moves the sample along its radius back to the rim, keeping its direction from
                // the centre.
                if (r > rim && r > 0)
                    px = cx + dx * rim / r, py = cy + dy * rim / r;
                float tt[2];
                tangent(t, tt);
                pair(px, py, tt[0], tt[1], color, 0.25f);
            }
        }
        // Points and intensities of all lines lie in shared arrays; this is the index of the next
        // line's first point.
        first += count;
    }
    ASSERT(v == vertices && i == indices);
    return true;
}

u32 CompassRibbonWrite(const CompassRibbon& ribbon, HGrDynaset dynaset) {
    const u32 vertices = (u32)ribbon.vertices.size(), indices = (u32)ribbon.indices.size();
    // (A lock of nothing may answer null; it is unlocked all the same.)
    if (auto* out = (CompassRibbonVertex*)GrDynasetLockVertices(dynaset, vertices))
        std::copy(ribbon.vertices.begin(), ribbon.vertices.end(), out);
    GrDynasetUnlockVertices(dynaset, GrVec3{0, 0, 0}, vertices ? GrVec3{256, 256, 256} : GrVec3{0, 0, 0});
    if (u16* out = GrDynasetLockIndices(dynaset, indices))
        std::copy(ribbon.indices.begin(), ribbon.indices.end(), out);
    GrDynasetUnlockIndices(dynaset);
    return vertices;
}
