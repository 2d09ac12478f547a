// Packed models and textures for the GL model tests: a textured tree of two boxes (a trunk and a
// crown) that qualifies for an impostor, and a small uncompressed TGA writer for its texture.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Support/TestArchive.h"

namespace MdlGlTest {

// An uncompressed 32-bit TGA of ARGB words, rows from the top.
inline std::string Tga(u32 w, u32 h, const std::vector<u32>& argb) {
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = (char)(w & 0xFF);
    s[13] = (char)(w >> 8);
    s[14] = (char)(h & 0xFF);
    s[15] = (char)(h >> 8);
    s[16] = 32;
    s[17] = 0x28;  // 8 alpha bits, rows from the top
    for (u32 p : argb) {
        const char bgra[4] = {(char)(p & 0xFF), (char)(p >> 8 & 0xFF), (char)(p >> 16 & 0xFF), (char)(p >> 24)};
        s.append(bgra, 4);
    }
    return s;
}

// Four colours in the quarters of a 32 x 32 texture: green and yellow above, blue and red below.
constexpr u32 QUARTERS[4] = {0xFF40C040, 0xFFE0C020, 0xFF2060E0, 0xFFE04040};
inline std::string QuartersTexture() {
    std::vector<u32> texels(32 * 32);
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x)
            texels[y * 32 + x] = QUARTERS[(y < 16 ? 0 : 2) + (x < 16 ? 0 : 1)];
    return Tga(32, 32, texels);
}

// A box of half-width r between heights z0 and z1 (world z points down), each face showing the
// whole texture upright, front faces wound as the back end keeps them; one group on bone 0.
inline void AddBox(MpGeoset* g, float r, float z0, float z1) {
    struct Face {
        float n[3], u[3], v[3];
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
    };
    const float half[3] = {r, r, std::fabs(z1 - z0) / 2};
    const float centre[3] = {0, 0, (z0 + z1) / 2};
    for (const Face& f : faces) {
        const u16 base = (u16)g->VertexCount();
        for (u32 k = 0; k < 4; ++k) {
            const float su = (k & 1) ? 1.0f : -1.0f, sv = (k & 2) ? 1.0f : -1.0f;
            for (u32 c = 0; c < 3; ++c)
                g->positions.push_back(centre[c] + half[c] * (f.n[c] + su * f.u[c] + sv * f.v[c]));
            g->normals.insert(g->normals.end(), {f.n[0], f.n[1], f.n[2]});
            g->uvs.insert(g->uvs.end(), {(su + 1) / 2, (1 - sv) / 2});
        }
        g->indexes.insert(g->indexes.end(),
                          {base, (u16)(base + 3), (u16)(base + 1), base, (u16)(base + 2), (u16)(base + 3)});
    }
    g->texSets = 1;
    g->groupCounts = {(u16)g->VertexCount()};
    g->groupValues = {1};
    g->transforms = {0};
}

inline MpGeoset Box(float r, float z0, float z1) {
    MpGeoset g;
    AddBox(&g, r, z0, z1);
    return g;
}

// A tree of crown radius r and height h (a trunk of r / 4 up to h / 2, a crown from h / 3 to h)
// with the impostor flag, its bounding cylinder (the given radius, at least r x sqrt 2 to hold the
// crown's corners; height h) and impostor distance, one opaque layer on the texture at texId, and
// a still bone.
inline MpModel Tree(float r, float h, float cylinderRadius, float distance, u32 texId) {
    MpModel m = MpSampleProp();
    MdlLoadTest::SetLayered(&m, {{.layers = {{.op = 0}}}});
    m.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList({TestSupport::TestArchive::Path(texId)});
    m.chunks.erase(MODEL_CHUNK_PACKED_COLLISION_RECORDS);
    m.chunks.erase(MODEL_CHUNK_PACKED_COLLISION_SOLIDS);
    m.geometry.geosets = {Box(r / 4, 0, -h / 2), Box(r, -h / 3, -h)};
    MpAnimation& a = m.skeleton.animations[0];
    a = MpAnimation{};
    m.skeleton.flags |= 0x2;
    std::array<u8, 16> cyl{};
    // The pictures frame the cylinder.
    const float values[3] = {cylinderRadius, h, 0};
    std::memcpy(cyl.data() + 4, values, 12);
    m.skeleton.cylinders = {cyl};
    std::memcpy(m.skeleton.header.data() + 32, &distance, 4);
    return m;
}

}  // namespace MdlGlTest
