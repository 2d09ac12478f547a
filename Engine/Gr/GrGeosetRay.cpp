// Picking on geosets. Every query works in ray space: x and y across the ray, z along it in
// units of the direction. Outcodes against the query volume drop most triangles before any
// arithmetic; the survivors that face the ray get the test of the volume.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTrans.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

enum Kind { THIN, CYLINDER, CONE };

// Reused between queries; they only grow.
struct RayScratch {
    TArray<GrVec3> points{256};
    TArray<u8> outcodes{256};
};

RayScratch& Scratch() {
    static RayScratch s_scratch;
    return s_scratch;
}

struct Volume {
    Kind kind;
    float r;  // the cylinder's radius or the cone's slope
};

inline u8 Outcode(const Volume& v, const GrVec3& p, float farZ) {
    u8 c = 0;
    switch (v.kind) {
        case THIN:
            c = (p.x < 0 ? 0x1 : 0x2) | (p.y < 0 ? 0x4 : 0x8);
            if (p.z < 0)
                c |= 0x10;
            break;
        case CYLINDER:
            c = (p.x < -v.r ? 0x1 : 0) | (p.x > v.r ? 0x2 : 0) | (p.y < -v.r ? 0x4 : 0) | (p.y > v.r ? 0x8 : 0);
            if (p.z < 0)
                c |= 0x10;
            break;
        case CONE:
            if (p.z > 0) {
                const float w = v.r * p.z;
                c = (p.x < -w ? 0x1 : 0) | (p.x > w ? 0x2 : 0) | (p.y < -w ? 0x4 : 0) | (p.y > w ? 0x8 : 0);
            } else {
                c = 0x10 | (p.x < 0 ? 0x1 : 0x2) | (p.y < 0 ? 0x4 : 0x8);
            }
            break;
    }
    if (p.z > farZ)
        c |= 0x20;
    return c;
}

// Whether (px, py) lies inside or on the projection of a triangle wound to face the ray.
inline bool Inside(float px, float py, const GrVec3& a, const GrVec3& b, const GrVec3& c) {
    auto edge = [&](const GrVec3& s, const GrVec3& q) {
        return (q.x - s.x) * (py - s.y) - (q.y - s.y) * (px - s.x) <= 0;
    };
    return edge(a, b) && edge(b, c) && edge(c, a);
}

// Lowers *d to z clamped into the triangle's depth range; rounding can carry a plane's height a
// little outside it.
inline void Lower(float* d, float z, float zmin, float zmax) {
    if (!(z < *d))
        return;
    *d = std::clamp(z, zmin, zmax);
}

// Unit plane normal (facing the ray: n.z <= 0), or false for a degenerate or non-finite one.
inline bool PlaneNormal(const GrVec3& v0, const GrVec3& v1, const GrVec3& v2, GrVec3* n) {
    const GrVec3 c = GrVecCross(GrVecSub(v2, v1), GrVecSub(v0, v1));
    const float len2 = GrVecDot(c, c);
    if (!(len2 > 0) || !std::isfinite(len2))
        return false;
    *n = GrVecScale(c, 1.0f / std::sqrt(len2));
    return std::isfinite(n->x) && std::isfinite(n->y) && std::isfinite(n->z);
}

void ThinTest(const GrVec3& v0, const GrVec3& v1, const GrVec3& v2, float* d) {
    if (!Inside(0, 0, v0, v1, v2))
        return;
    GrVec3 n;
    if (!PlaneNormal(v0, v1, v2, &n))
        return;
    const float zmin = std::min({v0.z, v1.z, v2.z}), zmax = std::max({v0.z, v1.z, v2.z});
    if (n.z != 0) {
        const float z = v0.z + (n.x * v0.x + n.y * v0.y) / n.z;
        if (std::isfinite(z))
            Lower(d, z, zmin, zmax);
    } else {
        Lower(d, zmin, zmin, zmax);
    }
}

// The segment from p to q against the volume: the least z of its points inside.
void SegmentTest(const Volume& v, const GrVec3& p, const GrVec3& q, float* d) {
    const GrVec3 e = GrVecSub(q, p);
    const float k2 = v.kind == CONE ? v.r * v.r : 0;
    const float a = e.x * e.x + e.y * e.y - k2 * e.z * e.z;
    const float b = 2 * (p.x * e.x + p.y * e.y - k2 * p.z * e.z);
    const float c = v.kind == CONE ? p.x * p.x + p.y * p.y - k2 * p.z * p.z : p.x * p.x + p.y * p.y - v.r * v.r;
    // The least z over the parts of [0, 1] inside lies at one of their ends: a segment end or
    // a root.
    auto consider = [&](float t) {
        if (!(t >= 0 && t <= 1))
            return;
        const float z = p.z + e.z * t;
        if (v.kind == CONE && z < 0)
            return;
        if (z < *d)
            *d = z;
    };
    if (c <= 0)
        consider(0);
    if (a + b + c <= 0)
        consider(1);
    if (a != 0) {
        const float disc = b * b - 4 * a * c;
        if (disc >= 0) {
            const float qq = -0.5f * (b + std::copysign(std::sqrt(disc), b));
            consider(qq / a);
            if (qq != 0)
                consider(c / qq);
        }
    } else if (b != 0) {
        consider(-c / b);
    }
}

void VolumeTest(const Volume& v, const GrVec3& v0, const GrVec3& v1, const GrVec3& v2, float* d) {
    const float zmin = std::min({v0.z, v1.z, v2.z}), zmax = std::max({v0.z, v1.z, v2.z});
    if (*d <= zmin)
        return;
    auto within = [&](const GrVec3& p) {
        const float w = v.kind == CONE ? v.r * p.z : v.r;
        return (v.kind != CONE || p.z >= 0) && p.x * p.x + p.y * p.y <= w * w;
    };
    if (within(v0) && within(v1) && within(v2)) {
        Lower(d, zmin, zmin, zmax);
        return;
    }
    GrVec3 n;
    if (!PlaneNormal(v0, v1, v2, &n))
        return;
    if (n.z != 0) {
        // The point of the plane inside the volume nearest the origin lies on the line of
        // steepest slope through the axis.
        const float L = std::sqrt(n.x * n.x + n.y * n.y);
        const float z0 = v0.z + (n.x * v0.x + n.y * v0.y) / n.z;
        float s = 0, z = z0;
        bool valid = std::isfinite(z0);
        if (L != 0 && valid) {
            const float g = L / n.z;
            if (v.kind == CYLINDER) {
                s = v.r;
            } else if (z0 >= 0) {
                s = v.r * z0 / (1 - v.r * g);
            } else if (1 + v.r * g < 0) {
                s = -v.r * z0 / (1 + v.r * g);
            } else {
                valid = false;
            }
            z = z0 + g * s;
        } else if (v.kind == CONE && !(z0 >= 0)) {
            valid = false;
        }
        if (valid && std::isfinite(z) && z < *d) {
            const float px = L != 0 ? -n.x / L * s : 0, py = L != 0 ? -n.y / L * s : 0;
            if (Inside(px, py, v0, v1, v2)) {
                Lower(d, z, zmin, zmax);
                return;
            }
        }
    }
    float best = *d;
    SegmentTest(v, v0, v1, &best);
    SegmentTest(v, v1, v2, &best);
    SegmentTest(v, v2, v0, &best);
    Lower(d, best, zmin, zmax);
}

inline void TriangleTest(const Volume& v, const GrVec3& v0, const GrVec3& v1, const GrVec3& v2, float* d) {
    if (v.kind == THIN)
        ThinTest(v0, v1, v2, d);
    else
        VolumeTest(v, v0, v1, v2, d);
}

}  // namespace

bool GrGeosetQuery(const CGrGeoset* geoset, const CGrMatrix* matrices, bool perGroup, const GrVec3& origin,
                   const GrVec3& direction, float radius, GrRayVolume volume, float* distance, TArray<u8>* collect) {
    const GrGeosetData& g = geoset->Data();
    const u32 triangles = g.indices.Count() / 3;
    if (!triangles || !g.vertexCount)
        return false;
    const float len2 = GrVecDot(direction, direction);
    if (!(len2 > 0) || !std::isfinite(len2) || !(radius >= 0) || !std::isfinite(radius))
        return false;
    const Volume v = {radius == 0 ? THIN : volume == GR_RAY_CONE ? CONE : CYLINDER, radius};

    // Ray space: the look-along matrix after each group's own.
    const GrVec3 up = std::fabs(direction.y) <= std::fabs(direction.x) ? GrVec3{0, 1, 0} : GrVec3{1, 0, 0};
    CGrMatrix look;
    look.SetLookDir(origin, direction, up);
    RayScratch& s = Scratch();
    s.points.SetCount(g.vertexCount);
    s.outcodes.SetCount(g.vertexCount);
    GrVec3* pts = s.points.Ptr();
    u8* codes = s.outcodes.Ptr();
    const float farZ = collect ? INF : *distance;
    u8 all = 0xFF;
    u32 first = 0;
    for (u32 grp = 0; grp < g.groupCount && first < g.vertexCount; ++grp) {
        const u32 n = std::min(g.groupVertexCount[grp], g.vertexCount - first);
        const CGrMatrix m = CGrMatrix::Product(look, matrices[perGroup ? grp : 0]);
        for (u32 i = first; i < first + n; ++i) {
            GrVec3 p;
            std::memcpy(&p, g.vertices.Ptr() + (size_t)i * g.vertexSize, sizeof p);
            pts[i] = m.TransformPoint(p);
            codes[i] = Outcode(v, pts[i], farZ);
            all &= codes[i];
        }
        first += n;
    }
    // Vertices no group claims (none in valid data) keep outcodes that drop their triangles.
    for (u32 i = first; i < g.vertexCount; ++i) {
        pts[i] = {0, 0, -1};
        codes[i] = 0x3F;
    }
    if (all)
        return false;

    const u16* idx = g.indices.Ptr();
    const float before = *distance;
    for (u32 t = 0; t < triangles; ++t) {
        const u32 i0 = idx[3 * t], i1 = idx[3 * t + 1], i2 = idx[3 * t + 2];
        if (codes[i0] & codes[i1] & codes[i2])
            continue;
        const GrVec3 &a = pts[i0], &b = pts[i1], &c = pts[i2];
        if (GrVecCross(GrVecSub(c, b), GrVecSub(a, b)).z > 0)
            continue;
        if (collect) {
            float mine = INF;
            TriangleTest(v, a, b, c, &mine);
            if (mine != INF) {
                for (u32 i : {i0, i1, i2})
                    collect->Add(g.vertices.Ptr() + (size_t)i * g.vertexSize, g.vertexSize);
            }
        } else {
            TriangleTest(v, a, b, c, distance);
        }
    }
    return *distance < before;
}

bool GrGeosetRayDistance(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction, float radius,
                         float* distance) {
    return GrGeosetQuery(GrGeosetFromHandle(geoset), GrTransformGetMatrix(GR_TRANSFORM_WORLD), false, origin,
                         direction, radius, GR_RAY_CONE, distance, nullptr);
}

bool GrGeosetRayDistanceCylinder(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction, float radius,
                                 float* distance) {
    return GrGeosetQuery(GrGeosetFromHandle(geoset), GrTransformGetMatrix(GR_TRANSFORM_WORLD), false, origin,
                         direction, radius, GR_RAY_CYLINDER, distance, nullptr);
}

bool GrGeosetIntersectRay(const CGrGeoset* geoset, const CGrMatrix* groupMatrices, const GrVec3& origin,
                          const GrVec3& direction, float radius, float* distance) {
    return GrGeosetQuery(geoset, groupMatrices, true, origin, direction, radius, GR_RAY_CONE, distance, nullptr);
}

void GrGeosetCollectRayTriangles(HGrGeoset geoset, const GrVec3& origin, const GrVec3& direction, float radius,
                                 TArray<u8>* output) {
    float unused = INF;
    GrGeosetQuery(GrGeosetFromHandle(geoset), GrTransformGetMatrix(GR_TRANSFORM_WORLD), false, origin, direction,
                  radius, GR_RAY_CYLINDER, &unused, output);
}
