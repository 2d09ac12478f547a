// The surf strip of one shore chain inside one cell: a band of quads along the chain, its inner
// edge on the water line at the chain's alpha, its outer edge pushed outward along the smoothed
// normal and transparent, the texture's height spanning the band and its width repeating along
// the chain. A segment belongs to the cell that holds its start and is drawn whole.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Map/Shore/ShrInt.h"

namespace {

constexpr u32 STRIP_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
static_assert(STRIP_FVF == 265);

bool Inside(const f32 cell[4], const ShrPoint& p) {
    return cell[0] <= p.x && p.x < cell[2] && cell[1] <= p.y && p.y < cell[3];
}

// The chain's alpha as a byte; the import holds it to 0..1.
u32 AlphaByte(f32 alpha) {
    const f32 a = std::floor(255.0f * alpha);
    return a <= 0 ? 0u : a >= 255 ? 255u : (u32)a;
}

}  // namespace

ShrPoint ShrPointNormal(const ShrPoint* points, u32 count, bool closed, u32 index) {
    ASSERTMSG(points, "points");
    ASSERTMSG(count >= 2, "pointCount >= 2");
    ASSERTMSG(closed || index < count, "loop || index < pointCount");
    const i64 n = count;
    const i64 i = closed ? (i64)(index % count) : (i64)index;
    const i64 reach = closed && count < 8 ? 1 : 2;
    f32 sx = 0, sy = 0;
    for (i64 j = i - reach; j < i + reach; ++j) {
        i64 a = j, b = j + 1;
        if (closed) {
            a = ((a % n) + n) % n;
            b = ((b % n) + n) % n;
        } else if (a < 0 || b >= n) {
            continue;
        }
        const f32 dx = points[b].x - points[a].x, dy = points[b].y - points[a].y;
        sx += -dy;
        sy += dx;
    }
    MathVec2 normal;
    MathVec2NormalizeTo(&normal, MathVec2{sx, sy});
    return {normal.x, normal.y};
}

void ShrBuildStrip(const ShrStripInput& in, std::vector<ShrVertex>* vertices, std::vector<u16>* indices,
                   bool* vertexLimit) {
    ASSERTMSG(in.points, "points");
    ASSERTMSG(in.count >= 2, "pointCount >= 2");
    ASSERTMSG(in.textureWidth > 0, "textureWidth");
    vertices->clear();
    indices->clear();
    *vertexLimit = false;
    const f32 width = (f32)in.textureHeight * SHORE_WORLD_PER_TEXEL;
    const f32 innerZ = in.height - 1, outerZ = (in.height - 1) / 2;
    const u32 innerColor = AlphaByte(in.alpha) << 24 | 0xFFFFFF, outerColor = 0xFFFFFF;
    const u32 segments = in.closed ? in.count : in.count - 1;
    const f32 uPerUnit = 1.0f / (SHORE_WORLD_PER_TEXEL * (f32)in.textureWidth);

    auto append = [&](u32 index, f32 u, u32 inner) {
        const ShrPoint& p = in.points[index];
        const ShrPoint n = ShrPointNormal(in.points, in.count, in.closed, index);
        vertices->push_back({p.x + width * n.x, p.y + width * n.y, outerZ, outerColor, u, 1});
        vertices->push_back({p.x, p.y, innerZ, inner, u, 0});
    };

    f32 u = 0;
    bool pending = false;  // the last segment's end waits to be appended as the next start
    u32 pendingIndex = 0;
    for (u32 i = 0; i < segments; ++i) {
        const u32 b = i + 1 < in.count ? i + 1 : 0;
        ASSERTMSG(i + 1 < in.count || in.closed, "(i + 1 < pointCount) || loop");
        const ShrPoint& A = in.points[i];
        const ShrPoint& B = in.points[b];
        if (!Inside(in.cell, A))
            continue;
        // A segment appends at most four vertices: stop where the next would pass what u16
        // indices reach, closing the strip at the end the last segment left waiting.
        if (vertices->size() + 4 > SHORE_MAX_VERTICES) {
            *vertexLimit = true;
            if (pending)
                append(pendingIndex, u, innerColor);
            pending = false;
            break;
        }
        const u16 base = (u16)vertices->size();
        append(i, u, !in.closed && i == 0 ? outerColor : innerColor);
        pending = false;
        u += std::hypot(B.x - A.x, B.y - A.y) * uPerUnit;
        indices->insert(indices->end(),
                        {base, (u16)(base + 3), (u16)(base + 1), base, (u16)(base + 2), (u16)(base + 3)});
        const bool last = i + 1 == segments;
        if (last || !Inside(in.cell, B)) {
            append(b, u, !in.closed && last ? outerColor : innerColor);
        } else {
            pending = true;
            pendingIndex = b;
        }
    }
    if (pending)  // only after a stop: every other segment's end is appended by the next one
        append(pendingIndex, u, innerColor);

    // Where the band folds over itself, the outer corners of a quad trade places so that its
    // second triangle faces up (z grows downward) again.
    for (size_t g = 0; g + 6 <= indices->size(); g += 6) {
        const ShrVertex& p = (*vertices)[(*indices)[g + 3]];
        const ShrVertex& q = (*vertices)[(*indices)[g + 4]];
        const ShrVertex& r = (*vertices)[(*indices)[g + 5]];
        const f32 ax = r.x - q.x, ay = r.y - q.y, az = r.z - q.z;
        const f32 bx = p.x - q.x, by = p.y - q.y, bz = p.z - q.z;
        const f32 cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        // A degenerate triangle has no facing and keeps its corners.
        if (cz >= 0 && (cx != 0 || cy != 0 || cz != 0))
            std::swap((*vertices)[(*indices)[g + 3]], (*vertices)[(*indices)[g + 4]]);
    }
}

HGrGeoset ShrBuild(const ShrStripInput& in, bool* vertexLimit) {
    std::vector<ShrVertex> vertices;
    std::vector<u16> indices;
    ShrBuildStrip(in, &vertices, &indices, vertexLimit);
    if (vertices.empty())
        return nullptr;
    return GrGeosetCreate((u32)vertices.size(), STRIP_FVF, vertices.data(), (u32)indices.size(),
                          indices.data(), 0);
}
