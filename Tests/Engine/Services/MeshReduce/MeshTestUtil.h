// Small meshes for the adjacency and reduction tests: vertices of position and one set of
// texture coordinates.
#pragma once

#include <cmath>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Services/MeshReduce/MeshReduce.h"

struct TestVertex {
    float x, y, z, u, v;
};

struct TestMesh {
    std::vector<TestVertex> verts;
    std::vector<u16> idx;

    static constexpr u32 FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);

    MeshAdjacency Adjacency(float weld = 0.1f) const {
        MeshAdjacency adj;
        MeshReduceAdjBuild(sizeof(TestVertex), (u32)verts.size(), verts.data(), (u32)idx.size(), idx.data(),
                           weld, &adj);
        return adj;
    }
    MeshReduceInput Input(const MeshAdjacency& adj, const std::vector<u16>& locked = {}) const {
        return {FVF,
                (u32)verts.size(),
                verts.data(),
                (u32)idx.size(),
                idx.data(),
                (u32)locked.size(),
                locked.empty() ? nullptr : locked.data(),
                &adj,
                100,
                100};
    }
};

// A flat n x n grid of unit quads in the plane z = 0, counter-clockwise seen from +z, texture
// coordinates x / n, y / n. With a seam column, the vertices at x = seam are split: triangles
// left of it use one copy, those right of it another whose u is 0.5 higher.
inline TestMesh GridMesh(u32 n, u32 seam = 0) {
    static_assert(GrFvfGetSize(TestMesh::FVF) == sizeof(TestVertex));
    TestMesh m;
    auto id = [&](u32 x, u32 y) { return (u16)(y * (n + 1) + x); };
    for (u32 y = 0; y <= n; ++y)
        for (u32 x = 0; x <= n; ++x)
            m.verts.push_back({(float)x, (float)y, 0, (float)x / n, (float)y / n});
    std::vector<u16> twin(m.verts.size(), 0);
    if (seam) {
        for (u32 y = 0; y <= n; ++y) {
            TestVertex v = m.verts[id(seam, y)];
            v.u += 0.5f;
            twin[id(seam, y)] = (u16)m.verts.size();
            m.verts.push_back(v);
        }
    }
    auto corner = [&](u32 x, u32 y, u32 quadX) {
        u16 i = id(x, y);
        return (seam && x == seam && quadX >= seam) ? twin[i] : i;
    };
    for (u32 y = 0; y < n; ++y) {
        for (u32 x = 0; x < n; ++x) {
            u16 a = corner(x, y, x), b = corner(x + 1, y, x), c = corner(x + 1, y + 1, x),
                d = corner(x, y + 1, x);
            m.idx.insert(m.idx.end(), {a, b, c, a, c, d});
        }
    }
    return m;
}

// n triangles on one edge, (0, 1) along x, their third corners on a circle around it:
// vertices 0 and 1 each hold every triangle.
inline TestMesh FanMesh(u32 n) {
    TestMesh m;
    m.verts = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}};
    for (u32 i = 0; i < n; ++i) {
        float a = 6.2831853f * (float)i / (float)n;
        m.verts.push_back({0.5f, std::cos(a), std::sin(a), 0.5f, (float)i / (float)n});
        m.idx.insert(m.idx.end(), {0, 1, (u16)(2 + i)});
    }
    return m;
}

// n triangles apart from each other whose first corners share one place and whose second
// corners share another: two weld groups of n copies.
inline TestMesh WeldedPairMesh(u32 n) {
    TestMesh m;
    for (u32 i = 0; i < n; ++i) {
        float a = 6.2831853f * (float)i / (float)n;
        m.verts.push_back({0, 0, 0, (float)i / (float)n, 0});
        m.verts.push_back({1, 0, 0, (float)i / (float)n, 1});
        m.verts.push_back({0.5f, std::cos(a), std::sin(a), 0.5f, 0.5f});
        m.idx.insert(m.idx.end(), {(u16)(3 * i), (u16)(3 * i + 1), (u16)(3 * i + 2)});
    }
    return m;
}
