/*
 * Builds small vertex and index lists for a box, a disc, a cylinder and a rectangle and hands them
 * to the engine's geoset functions. Arguments that can be refused are checked first; the model
 * versions then pass the new geoset to MakeModel, which lets a null through, so a refusal at any
 * step ends as a null result. Triangles are wound so that the cross product of their first two
 * edges points along the vertex normal, and new shapes have to keep that.
 */
#include "Engine/Gr/GrBuild.h"

#include <cmath>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"

namespace {

constexpr u32 SHAPE_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
constexpr float TWO_PI = 6.2831855f;
constexpr float PI = 3.14159265f;
// The largest ring counts whose vertices 16-bit indices still reach.
constexpr u32 DISC_MAX_RINGS = 65535;
// 4 x 16382 + 6 is 65534 vertices; one ring more would need 65538, past the 65536 that a u16 can
// number.
constexpr u32 CYLINDER_MAX_RINGS = 16382;

struct ShapeVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
// Only the size is checked here. The field order has to follow the format as well: position,
// normal, then texture coordinates.
static_assert(sizeof(ShapeVertex) == GrFvfGetSize(SHAPE_FVF));

HGrGeoset MakeGeoset(const TArray<ShapeVertex>& vertices, const TArray<u16>& indices) {
    return GrModules().geosetCreate(vertices.Count(), SHAPE_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(),
                          GR_GEOSET_COPY);
}

// One submodel of the geoset and the material; the model holds the only reference.
HGrModel MakeModel(HGrGeoset geoset, HGrMaterial material) {
    if (!geoset)
        return nullptr;
    const void* geometry[1] = {geoset};
    HGrModel model = GrModules().modelCreate(1, geometry, &material, nullptr, nullptr, nullptr, nullptr);
    // Closed whether or not the model was made, so a failed creation leaves no geoset behind.
    HandleClose(geoset);
    return model;
}

// Runs before any array is sized, and also keeps zero out of the division that gives the angle
// step.
bool CheckRings(const char* shape, u32 rings, u32 most) {
    if (rings >= 3 && rings <= most)
        return true;
    LogMsg(2, "GrBuild%s: %u rings refused (3 to %u)", shape, rings, most);
    return false;
}

bool CheckMaterial(const char* shape, HGrMaterial material) {
    if (material)
        return true;
    LogMsg(2, "GrBuild%s: no material", shape);
    return false;
}

}  // namespace

HGrGeoset GrBuildBoxGeoset(const float minPoint[3], const float maxPoint[3]) {
    // Written so that NaN corners fail too.
    if (!(maxPoint[0] >= minPoint[0] && maxPoint[1] >= minPoint[1] && maxPoint[2] >= minPoint[2])) {
        LogMsg(2, "GrBuildBoxGeoset: reversed corners refused");
        return nullptr;
    }
    const float x0 = minPoint[0], y0 = minPoint[1], z0 = minPoint[2];
    const float x1 = maxPoint[0], y1 = maxPoint[1], z1 = maxPoint[2];
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    // Corners repeat because each face needs its own normal: 5 vertices for each cap and 4 for
    // each of four sides, 26 in all. The sides take a quarter of u each, between v 0.25 and 0.75,
    // and the last ends at u 1 rather than 0 so that the texture does not run backwards across it.
    const ShapeVertex v[26] = {
        {cx, cy, z0, 0, 0, -1, 0, 0},
        {x0, y0, z0, 0, 0, -1, 0, 0.25f},
        {x1, y0, z0, 0, 0, -1, 0.25f, 0.25f},
        {x1, y1, z0, 0, 0, -1, 0.5f, 0.25f},
        {x0, y1, z0, 0, 0, -1, 0.75f, 0.25f},
        {cx, cy, z1, 0, 0, 1, 0, 1},
        {x0, y0, z1, 0, 0, 1, 0, 0.75f},
        {x1, y0, z1, 0, 0, 1, 0.25f, 0.75f},
        {x1, y1, z1, 0, 0, 1, 0.5f, 0.75f},
        {x0, y1, z1, 0, 0, 1, 0.75f, 0.75f},
        {x0, y0, z0, 0, -1, 0, 0, 0.25f},
        {x1, y0, z0, 0, -1, 0, 0.25f, 0.25f},
        {x0, y0, z1, 0, -1, 0, 0, 0.75f},
        {x1, y0, z1, 0, -1, 0, 0.25f, 0.75f},
        {x1, y0, z0, 1, 0, 0, 0.25f, 0.25f},
        {x1, y1, z0, 1, 0, 0, 0.5f, 0.25f},
        {x1, y0, z1, 1, 0, 0, 0.25f, 0.75f},
        {x1, y1, z1, 1, 0, 0, 0.5f, 0.75f},
        {x1, y1, z0, 0, 1, 0, 0.5f, 0.25f},
        {x0, y1, z0, 0, 1, 0, 0.75f, 0.25f},
        {x1, y1, z1, 0, 1, 0, 0.5f, 0.75f},
        {x0, y1, z1, 0, 1, 0, 0.75f, 0.75f},
        {x0, y1, z0, -1, 0, 0, 0.75f, 0.25f},
        {x0, y0, z0, -1, 0, 0, 1, 0.25f},
        {x0, y1, z1, -1, 0, 0, 0.75f, 0.75f},
        {x0, y0, z1, -1, 0, 0, 1, 0.75f},
    };
    static constexpr u16 INDICES[48] = {0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,  5,  6,  7,  5,
                                        7,  8,  5,  8,  9,  5,  9,  6,  10, 11, 12, 12, 11, 13, 14, 15,
                                        16, 16, 15, 17, 18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25};
    return GrModules().geosetCreate(26, SHAPE_FVF, v, 48, INDICES, GR_GEOSET_COPY);
}

HGrModel GrBuildDisc(const float centre[3], float radius, u32 rings, int uvMode, HGrMaterial material) {
    if (!CheckRings("Disc", rings, DISC_MAX_RINGS) || !CheckMaterial("Disc", material))
        return nullptr;
    TArray<ShapeVertex> v;
    v.SetCount(rings + 1);
    const float mid = uvMode == 1 ? 0.5f : 0.0f;
    v[0] = {centre[0], centre[1], centre[2], 0, 0, -1, mid, mid};
    const float step = TWO_PI / (float)rings;
    float theta = 0;
    for (u32 k = 0; k < rings; ++k, theta += step) {
        const float c = std::cos(theta), s = std::sin(theta);
        ShapeVertex& p = v[k + 1];
        p = {centre[0] + radius * c, centre[1] + radius * s, centre[2], 0, 0, -1, c, s};
        // Flips v, so the rim's highest y gets v 0. Other modes keep the cosine and sine, from -1
        // to 1.
        if (uvMode == 1) {
            p.u = 0.5f + 0.5f * c;
            p.v = 0.5f - 0.5f * s;
        }
    }
    TArray<u16> idx;
    idx.SetCount(3 * rings);
    for (u32 k = 0; k < rings; ++k) {
        idx[3 * k] = 0;
        // The modulo closes the fan on the first rim vertex: with 4 rings the last triangle is 0,
        // 1, 4.
        idx[3 * k + 1] = (u16)((k + 1) % rings + 1);
        idx[3 * k + 2] = (u16)(k + 1);
    }
    return MakeModel(MakeGeoset(v, idx), material);
}

HGrGeoset GrBuildCylinderGeoset(const float centre[2], float radius, const float zRange[2], u32 rings) {
    if (!CheckRings("CylinderGeoset", rings, CYLINDER_MAX_RINGS))
        return nullptr;
    const float bottom = zRange[0], top = zRange[1];
    const float hh = std::fabs(top - bottom) / 2;
    // The rim's elevation seen from the centre, as a share of a half turn, sets how much of v the
    // side covers: a half height equal to the radius gives a 0.25 and v from 0.25 to 0.75.
    const float a = std::atan2(hh, radius) / PI;
    const float vTop = 0.5f + a, vBottom = 0.5f - a;
    const u32 r = rings;
    TArray<ShapeVertex> v;
    // Layout: top centre 0, top ring from 1, bottom centre r + 2, bottom ring from r + 3, side
    // pairs from 2r + 4. With r 3 that is 0, 1-4, 5, 6-9 and 10-17.
    v.SetCount(4 * r + 6);
    v[0] = {centre[0], centre[1], top, 0, 0, 1, 0.5f, 1};
    v[r + 2] = {centre[0], centre[1], bottom, 0, 0, -1, 0.5f, 0};
    const float step = TWO_PI / (float)r;
    float theta = 0;
    // One column more than rings, since the seam needs both u 0 and u 1 at the same place.
    for (u32 j = 0; j <= r; ++j, theta += step) {
        // The last column lies on the first, so that the seam closes exactly.
        const float t = j == r ? 0.0f : theta;
        const float c = std::cos(t), s = std::sin(t);
        const float x = centre[0] + radius * c, y = centre[1] + radius * s;
        const float u = (float)j / (float)r;
        v[1 + j] = {x, y, top, 0, 0, 1, u, vTop};
        v[r + 3 + j] = {x, y, bottom, 0, 0, -1, u, vBottom};
        v[2 * r + 4 + 2 * j] = {x, y, top, c, s, 0, u, vTop};
        v[2 * r + 5 + 2 * j] = {x, y, bottom, c, s, 0, u, vBottom};
    }
    TArray<u16> idx;
    idx.SetCount(12 * r);
    u16* p = idx.Ptr();
    for (u32 i = 0; i < r; ++i) {
        *p++ = 0;
        *p++ = (u16)(i + 1);
        *p++ = (u16)(i + 2);
    }
    // The bottom cap faces down, so its order is reversed.
    for (u32 k = 0; k < r; ++k) {
        *p++ = (u16)(r + 2);
        *p++ = (u16)(r + k + 4);
        *p++ = (u16)(r + k + 3);
    }
    for (u32 l = 0; l < r; ++l) {
        // s is the top vertex of column l, s + 1 the one below it, and s + 2 the next column's
        // top.
        const u32 s = 2 * r + 4 + 2 * l;
        const u16 tri[6] = {(u16)s, (u16)(s + 1), (u16)(s + 2), (u16)(s + 2), (u16)(s + 1), (u16)(s + 3)};
        for (u16 i : tri)
            *p++ = i;
    }
    return MakeGeoset(v, idx);
}

HGrModel GrBuildCylinder(const float centre[2], float radius, const float zRange[2], u32 rings, HGrMaterial material) {
    if (!CheckMaterial("Cylinder", material))
        return nullptr;
    return MakeModel(GrBuildCylinderGeoset(centre, radius, zRange, rings), material);
}

HGrGeoset GrBuildQuadGeoset(const float rect[4], float z, int uvMode) {
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    const bool unit = uvMode == 1;
    // In unit mode v runs against y: y0 gets 1 and y1 gets 0.
    const ShapeVertex v[4] = {
        {x0, y0, z, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 1.0f : -1.0f},
        {x0, y1, z, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 0.0f : 1.0f},
        {x1, y0, z, 0, 0, -1, 1.0f, unit ? 1.0f : -1.0f},
        {x1, y1, z, 0, 0, -1, 1.0f, unit ? 0.0f : 1.0f},
    };
    static constexpr u16 INDICES[6] = {0, 1, 2, 2, 1, 3};
    return GrModules().geosetCreate(4, SHAPE_FVF, v, 6, INDICES, GR_GEOSET_COPY);
}

HGrModel GrBuildQuad(const float rect[4], float z, int uvMode, HGrMaterial material) {
    if (!CheckMaterial("Quad", material))
        return nullptr;
    return MakeModel(GrBuildQuadGeoset(rect, z, uvMode), material);
}
