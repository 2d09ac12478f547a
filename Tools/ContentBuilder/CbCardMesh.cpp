#include "Tools/ContentBuilder/CbCardMesh.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float HALF_WIDTH = 0.1946f;  // a piece's reach across, the sides included
constexpr float HALF_HEIGHT_TOP = 0.1942f, HALF_HEIGHT_BOTTOM = 0.1933f;
constexpr float FRONT_Z = -0.0191f, BACK_Z = 0.0159f;
constexpr float ROUNDING = 0.05f;  // radius of a corner's rounding
constexpr float BEVEL = 0.012f;    // inset of the faces from the sides
constexpr float UV_REACH = 0.4995f;
constexpr u32 RINGS = 6;
constexpr u32 CORNERS = 4;
constexpr float PI = 3.14159265f;

// A ring: inset from the outline, depth, and the normal's share along the outline's outward
// direction and along z.
struct Ring {
    float inset, z, outward, depth;
};
constexpr Ring s_rings[RINGS] = {
    {BEVEL, FRONT_Z, 0, -1},
    {BEVEL / 3, FRONT_Z + 0.004f, 0.5f, -0.86f},
    {0, FRONT_Z * 0.4f, 1, -0.3f},
    {0, BACK_Z * 0.4f, 1, 0.3f},
    {BEVEL / 3, BACK_Z - 0.004f, 0.5f, 0.86f},
    {BEVEL, BACK_Z, 0, 1},
};

struct Corner {
    float sx, sy;      // the quarter's side: -1 left / bottom, 1 right / top
    u32 points;        // outline points: an edge centre, the rounding, the side centre
    bool fromSide;     // the outline runs from the side centre to the edge centre
};
// In the order of the groups; the outline of the whole card runs top-left, bottom-left,
// bottom-right, top-right (counter-clockwise seen from the front).
constexpr Corner s_corners[CORNERS] = {{-1, 1, 8, false}, {1, 1, 8, true}, {-1, -1, 7, true}, {1, -1, 7, false}};
constexpr u32 s_loop[CORNERS] = {0, 2, 3, 1};

struct OutlinePoint {
    float x, y, nx, ny;
};

// The quarter's outline from the edge centre to the side centre (or back).
std::vector<OutlinePoint> Outline(const Corner& c) {
    const float halfHeight = c.sy > 0 ? HALF_HEIGHT_TOP : HALF_HEIGHT_BOTTOM;
    std::vector<OutlinePoint> out;
    out.push_back({0, c.sy * halfHeight, 0, c.sy});
    const u32 arc = c.points - 2;
    const float cx = c.sx * (HALF_WIDTH - ROUNDING), cy = c.sy * (halfHeight - ROUNDING);
    for (u32 i = 0; i < arc; ++i) {
        const float a = (PI / 2) * (float)i / (float)(arc - 1);  // from the edge's normal to the side's
        const float nx = c.sx * std::sin(a), ny = c.sy * std::cos(a);
        out.push_back({cx + ROUNDING * nx, cy + ROUNDING * ny, nx, ny});
    }
    out.push_back({c.sx * HALF_WIDTH, 0, c.sx, 0});
    if (c.fromSide)
        return {out.rbegin(), out.rend()};
    return out;
}

CbCardVertex Vertex(u32 group, float x, float y, float z, const float n[3]) {
    const float halfHeight = y > 0 ? HALF_HEIGHT_TOP : HALF_HEIGHT_BOTTOM;
    CbCardVertex v{};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.group = group;
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (u32 k = 0; k < 3; ++k)
        v.normal[k] = n[k] / length;
    v.uv[0] = 0.5f + UV_REACH * x / HALF_WIDTH;
    v.uv[1] = 0.5f - UV_REACH * y / halfHeight;
    return v;
}

std::string Float(float f) {
    char b[32];
    snprintf(b, sizeof(b), "%.9g", (double)f);
    std::string s = b;
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s + "f";
}

}  // namespace

CbCardMesh CbCardMeshBuild() {
    CbCardMesh mesh;
    u32 base[CORNERS];
    for (u32 c = 0; c < CORNERS; ++c) {
        base[c] = (u32)mesh.vertices.size();
        const std::vector<OutlinePoint> outline = Outline(s_corners[c]);
        for (const Ring& ring : s_rings)
            for (const OutlinePoint& p : outline) {
                const float n[3] = {p.nx * ring.outward, p.ny * ring.outward, ring.depth};
                mesh.vertices.push_back(
                    Vertex(c, p.x - ring.inset * p.nx, p.y - ring.inset * p.ny, ring.z, n));
            }
        const float front[3] = {0, 0, -1};
        mesh.vertices.push_back(Vertex(c, 0, 0, FRONT_Z, front));
    }
    auto at = [&](u32 c, u32 ring, u32 i) { return (u16)(base[c] + ring * s_corners[c].points + i); };
    auto inner = [&](u32 c) { return (u16)(base[c] + RINGS * s_corners[c].points); };
    auto quad = [&](u16 a, u16 b, u16 c, u16 d) { mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d}); };
    for (u32 k = 0; k < CORNERS; ++k) {
        const u32 c = s_loop[k], next = s_loop[(k + 1) % CORNERS];
        const u32 last = s_corners[c].points - 1;
        // The bevel and the sides: along the piece, then across to the next piece.
        for (u32 r = 0; r + 1 < RINGS; ++r) {
            for (u32 i = 0; i < last; ++i)
                quad(at(c, r, i), at(c, r + 1, i), at(c, r + 1, i + 1), at(c, r, i + 1));
            quad(at(c, r, last), at(c, r + 1, last), at(next, r + 1, 0), at(next, r, 0));
        }
        // The front face: a fan from the inner point, and the band to the next piece's.
        for (u32 i = 0; i < last; ++i)
            mesh.indices.insert(mesh.indices.end(), {inner(c), at(c, 0, i), at(c, 0, i + 1)});
        quad(inner(c), at(c, 0, last), at(next, 0, 0), inner(next));
    }
    // The middle of the front face between the four inner points, and the back face.
    quad(inner(s_loop[0]), inner(s_loop[1]), inner(s_loop[2]), inner(s_loop[3]));
    std::vector<u16> back;
    for (u32 k = 0; k < CORNERS; ++k)
        for (u32 i = 0; i < s_corners[s_loop[k]].points; ++i)
            back.push_back(at(s_loop[k], RINGS - 1, i));
    for (size_t i = 1; i + 1 < back.size(); ++i)
        mesh.indices.insert(mesh.indices.end(), {back[0], back[i + 1], back[i]});
    return mesh;
}

std::string CbCardMeshSource(const CbCardMesh& mesh) {
    std::string s = "// Generated by `thv-content card-mesh` (Tools/ContentBuilder/CbCardMesh.cpp); do not edit.\n";
    s += "// The card chooser's card: {position, group, normal, uv} a vertex, then the triangles.\n";
    s += "constexpr UiCardMeshVertex s_cardVertices[" + std::to_string(mesh.vertices.size()) + "] = {\n";
    for (const CbCardVertex& v : mesh.vertices) {
        s += "    {{" + Float(v.position[0]) + ", " + Float(v.position[1]) + ", " + Float(v.position[2]) + "}, " +
             std::to_string(v.group) + ", {" + Float(v.normal[0]) + ", " + Float(v.normal[1]) + ", " +
             Float(v.normal[2]) + "}, {" + Float(v.uv[0]) + ", " + Float(v.uv[1]) + "}},\n";
    }
    s += "};\nconstexpr u16 s_cardIndices[" + std::to_string(mesh.indices.size()) + "] = {\n";
    for (size_t i = 0; i < mesh.indices.size(); i += 12) {
        s += "   ";
        for (size_t j = i; j < i + 12 && j < mesh.indices.size(); ++j)
            s += " " + std::to_string(mesh.indices[j]) + ",";
        s += "\n";
    }
    s += "};\n";
    return s;
}
