// A small lit and hazy scene drawn through the back end's batch entry on the GL layer and read
// back, against a CPU reference written for it: 48 quads at 256 x 256 over five vertex formats
// (position, normal and coordinates; the same skinned with two groups; a vertex colour; two
// coordinate sets; a packed tangent frame), one- and two-pass stage materials, three
// directional and two point lights, distance and height haze. The reference lights each vertex
// by the vertex program's rules, interpolates colour and fog across each triangle (the
// projection keeps w at 1, so screen space interpolation is exact), keeps the nearest quad per
// pixel, and applies the stages and the fog. Pixels within 1.5 pixels of a triangle's edge are
// not compared; the rest hold within 2 / 255 per channel. On a mismatch the picture, the
// reference and their difference are saved side by side as a PPM in the working folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrPerf.h"
#include "Tests/Engine/Gr/Dx9/Dx9GlFixture.h"
#include "Tests/Engine/Gr/Dx9/Dx9Vec3.h"

using namespace Dx9Test;
using namespace Dx9ShaderTest;

namespace {

constexpr u32 SIDE = 256;
constexpr u32 TEX = 0x1 | 0x2;  // colour and alpha argument 1 from the texture
constexpr u32 DIFFUSE_ARG2 = 0x400 | 0x800;  // colour and alpha argument 2 from the vertex colour
constexpr u32 LIT = 0x80000;                // shader flag: lights apply to vertices without colours
constexpr u32 TANGENT_FRAME = 0x200000;     // shader flag: the vertices carry a packed tangent frame

// The scene's objects as the slots hand them over.
struct World {
    std::map<u32, std::vector<u32>> collages;       // texture ids per collage
    std::map<u32, std::vector<CGrMatrix>> models;  // transforms per model, one per group
};
World& Objects() {
    static World s_world;
    return s_world;
}
namespace SceneSlots {
void Collage(u32 collageId, u32* count, const u32** ids) {
    const std::vector<u32>& c = Objects().collages[collageId];
    *count = (u32)c.size();
    *ids = c.data();
}
// The view is the identity; the projection keeps x, y and w and scales depth by 0.1.
void ViewMatrices(u32, float view[16], float projection[16], float eye[3]) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float scaled[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1};
    std::memcpy(view, identity, 64);
    std::memcpy(projection, scaled, 64);
    eye[0] = eye[1] = eye[2] = 0;
}
u32 Transforms(u32 modelId, u32, const CGrMatrix** transforms) {
    const std::vector<CGrMatrix>& m = Objects().models[modelId];
    *transforms = m.data();
    return (u32)m.size();
}
}  // namespace SceneSlots

const GrDdiCallbacks* SceneTable() {
    static GrDdiCallbacks s_table;
    s_table = *Dx9ShaderTest::Table();
    s_table.slot[0] = reinterpret_cast<GrDdiProc>(SceneSlots::Collage);
    s_table.slot[18] = reinterpret_cast<GrDdiProc>(FakeDataProcs::Mark);
    s_table.slot[38] = reinterpret_cast<GrDdiProc>(SceneSlots::ViewMatrices);
    s_table.slot[40] = reinterpret_cast<GrDdiProc>(SceneSlots::Transforms);
    return &s_table;
}

// A light as the graphics core sends it, and as the reference reads it.
struct Light {
    u32 type;  // GR_LIGHT_DIRECTIONAL or GR_LIGHT_OMNI
    V3 diffuse, ambient;
    V3 at;  // direction, or position
    float range;
};
const Light LIGHTS[5] = {
    {GR_LIGHT_DIRECTIONAL, {0.45f, 0.40f, 0.30f}, {0.05f, 0.04f, 0.06f}, Normalised({0.3f, -0.4f, 1.0f}), 1e30f},
    {GR_LIGHT_DIRECTIONAL, {0.10f, 0.20f, 0.35f}, {0.03f, 0.03f, 0.02f}, Normalised({-0.6f, 0.2f, 0.8f}), 1e30f},
    {GR_LIGHT_DIRECTIONAL, {0.15f, 0.05f, 0.05f}, {0.02f, 0.05f, 0.04f}, Normalised({0.1f, 0.9f, 0.4f}), 1e30f},
    // Point lights add diffuse x N.L x (range / 32) / distance: bright colours make them show.
    {GR_LIGHT_OMNI, {4.0f, 2.8f, 1.6f}, {0.01f, 0.02f, 0.01f}, {-0.4f, 0.3f, 1.2f}, 1.6f},
    {GR_LIGHT_OMNI, {1.6f, 3.2f, 3.6f}, {0.02f, 0.01f, 0.03f}, {0.5f, -0.45f, 1.0f}, 1.1f},
};
Rec LightRec(u32 slot, const Light& l) {
    Rec r(DDI_CMD_LIGHT);
    r.W(slot).W(l.type);
    r.F(l.diffuse.z).F(l.diffuse.y).F(l.diffuse.x).F(l.ambient.z).F(l.ambient.y).F(l.ambient.x);
    r.F(l.at.x).F(l.at.y).F(l.at.z).W(0).F(l.range);
    return r;
}

// Distance haze from 1.0 to 3.0, height haze from 0.8 up to 2.2, towards this colour.
constexpr u32 HAZE_COLOR = 0xFF6080A0;
constexpr float HAZE_NEAR = 1.0f, HAZE_FAR = 3.0f, HEIGHT_LOW = 0.8f, HEIGHT_HIGH = 2.2f;

// The fog factor of a world position by the vertex program's rules (the view is the identity:
// the view depth is the world z), from the constants the back end uploads.
float Fog(V3 p) {
    const float range = HAZE_FAR - HAZE_NEAR, height = HEIGHT_HIGH - HEIGHT_LOW;
    const float distance = -p.z * (1 / range) + HAZE_FAR / range;
    const float high = -p.z * (1 / height) + HEIGHT_HIGH / height;
    const float low = -p.z * (1 / (2 * height)) + 1.0f;
    return std::max(std::min(distance, high), low);
}

constexpr u32 P = GR_FVF_POSITION;
constexpr u32 FORMATS[5] = {P | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1), P | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1),
                            P | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1), P | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2),
                            P | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(1)};

// A tangent frame's vector packed into a word: x, y and z in bits 16-23, 8-15 and 0-7, each
// component c in -1..1 as the byte (c + 1) x 127.5 rounded. The vertex program reads the word
// as a colour (byte / 255) and maps it back by x 2 - 1.
u32 PackFrameVector(V3 v) {
    auto byte = [](float c) { return (u32)std::lround((std::clamp(c, -1.0f, 1.0f) + 1) * 127.5f); };
    return byte(v.x) << 16 | byte(v.y) << 8 | byte(v.z);
}
V3 UnpackFrameVector(u32 w) {
    auto component = [](u32 b) { return (float)(b & 0xFF) / 255.0f * 2 - 1; };
    return {component(w >> 16), component(w >> 8), component(w)};
}

// One quad of the scene: its object-space corners (-1..1 in x and y, z 0), its normal, format,
// model transforms (the second moves the group-1 corners of the skinned format), material and
// textures.
struct Quad {
    u32 fvf;
    V3 normal;
    u32 corners[4];  // vertex colours of the colour format
    CGrMatrix transforms[2];
    u32 material;    // 10: one pass; 20: two passes
    u32 textures[2];  // colour of each pass's texture
    u32 sortGroup;
};
const V3 CORNERS[4] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
const u16 QUAD_INDICES[6] = {0, 2, 1, 1, 2, 3};  // clockwise on screen

V3 Apply(const CGrMatrix& m, V3 p, float w) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3] * w,
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3] * w,
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3] * w};
}

struct Color {
    float r, g, b;
};
Color Unpack(u32 argb) {
    return {(float)((argb >> 16) & 0xFF) / 255.0f, (float)((argb >> 8) & 0xFF) / 255.0f, (float)(argb & 0xFF) / 255.0f};
}

// A vertex as the reference carries it: screen position, depth, colour and fog.
struct RefVertex {
    float sx, sy, z;
    Color color;
    float fog;
};

RefVertex Shade(const Quad& q, u32 corner) {
    const u32 group = (q.fvf & GR_FVF_GROUP) && corner >= 2 ? 1 : 0;
    const CGrMatrix& m = q.transforms[group];
    const V3 p = Apply(m, CORNERS[corner], 1);
    RefVertex v;
    // Direct3D's screen space: pixel centres on whole coordinates.
    v.sx = (p.x + 1) * 0.5f * SIDE;
    v.sy = (1 - p.y) * 0.5f * SIDE;
    v.z = p.z;
    v.fog = Fog(p);
    if (q.fvf & GR_FVF_DIFFUSE) {
        v.color = Unpack(q.corners[corner]);
        return v;
    }
    // A packed frame's normal is the one the vertex program unpacks.
    const V3 normal = (q.fvf & GR_FVF_TANGENT_FRAME) ? UnpackFrameVector(PackFrameVector(Normalised(q.normal))) : q.normal;
    const V3 n = Normalised(Apply(m, normal, 0));
    V3 sum{0, 0, 0};
    for (const Light& l : LIGHTS) {
        sum = sum + l.ambient;
        if (l.type == GR_LIGHT_DIRECTIONAL) {
            sum = sum + l.diffuse * std::max(Dot(n, l.at * -1.0f), 0.0f);
            continue;
        }
        const V3 d = l.at - p;
        const float dist = std::sqrt(Dot(d, d));
        if (dist < l.range)
            sum = sum + l.diffuse * (std::max(Dot(n, d * (1 / dist)), 0.0f) * (l.range / 32) / dist);
    }
    v.color = {std::clamp(sum.x, 0.0f, 1.0f), std::clamp(sum.y, 0.0f, 1.0f), std::clamp(sum.z, 0.0f, 1.0f)};
    return v;
}

// The reference picture and the pixels near an edge.
struct Picture {
    std::vector<u32> pixels;
    std::vector<bool> nearEdge;
};
Picture Reference(const std::vector<Quad>& quads, u32 clear) {
    Picture out;
    out.pixels.assign(SIDE * SIDE, clear);
    out.nearEdge.assign(SIDE * SIDE, false);
    std::vector<float> depth(SIDE * SIDE, 1e30f);
    const Color haze = Unpack(HAZE_COLOR);
    for (const Quad& q : quads) {
        RefVertex v[4];
        for (u32 c = 0; c < 4; ++c)
            v[c] = Shade(q, c);
        for (u32 t = 0; t < 2; ++t) {
            const RefVertex& a = v[QUAD_INDICES[3 * t]];
            const RefVertex& b = v[QUAD_INDICES[3 * t + 1]];
            const RefVertex& c = v[QUAD_INDICES[3 * t + 2]];
            const float area = (b.sx - a.sx) * (c.sy - a.sy) - (b.sy - a.sy) * (c.sx - a.sx);
            for (u32 py = 0; py < SIDE; ++py)
                for (u32 px = 0; px < SIDE; ++px) {
                    const float x = (float)px, y = (float)py;
                    // Edge functions: positive inside a clockwise triangle; the distance to
                    // the nearest edge marks pixels whose coverage depends on the fill rule.
                    const RefVertex* e[3][2] = {{&b, &c}, {&c, &a}, {&a, &b}};
                    float w[3];
                    float nearest = 1e30f;  // signed distance to the nearest edge, inside positive
                    for (u32 k = 0; k < 3; ++k) {
                        const RefVertex& s = *e[k][0];
                        const RefVertex& f = *e[k][1];
                        const float ex = f.sx - s.sx, ey = f.sy - s.sy;
                        const float edge = ex * (y - s.sy) - ey * (x - s.sx);
                        w[k] = edge / area;
                        nearest = std::min(nearest, (area > 0 ? edge : -edge) / std::sqrt(ex * ex + ey * ey));
                    }
                    const bool inside = w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
                    const size_t i = (size_t)py * SIDE + px;
                    if (std::fabs(nearest) < 1.5f)
                        out.nearEdge[i] = true;
                    if (!inside)
                        continue;
                    const float z = w[0] * a.z + w[1] * b.z + w[2] * c.z;
                    if (z > depth[i])
                        continue;
                    depth[i] = z;
                    const Color lit = {w[0] * a.color.r + w[1] * b.color.r + w[2] * c.color.r,
                                       w[0] * a.color.g + w[1] * b.color.g + w[2] * c.color.g,
                                       w[0] * a.color.b + w[1] * b.color.b + w[2] * c.color.b};
                    const float f = std::clamp(w[0] * a.fog + w[1] * b.fog + w[2] * c.fog, 0.0f, 1.0f);
                    // Pass 1: texture times the lit colour, hazed towards the haze colour.
                    const Color t1 = Unpack(q.textures[0]);
                    Color px1 = {t1.r * lit.r, t1.g * lit.g, t1.b * lit.b};
                    px1 = {f * px1.r + (1 - f) * haze.r, f * px1.g + (1 - f) * haze.g, f * px1.b + (1 - f) * haze.b};
                    // Pass 2 (two-pass material): its texture added, hazed towards black.
                    if (q.material == 20) {
                        const Color t2 = Unpack(q.textures[1]);
                        px1 = {px1.r + f * t2.r, px1.g + f * t2.g, px1.b + f * t2.b};
                    }
                    auto byte = [](float c) { return (u32)std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f); };
                    out.pixels[i] = 0xFF000000 | byte(px1.r) << 16 | byte(px1.g) << 8 | byte(px1.b);
                }
        }
    }
    return out;
}

// The picture, the reference and their difference (scaled up eightfold) side by side.
void SaveDiff(const char* path, const std::vector<u32>& got, const std::vector<u32>& want) {
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%u %u\n255\n", SIDE * 3, SIDE);
    for (u32 y = 0; y < SIDE; ++y)
        for (u32 panel = 0; panel < 3; ++panel)
            for (u32 x = 0; x < SIDE; ++x) {
                const u32 g = got[y * SIDE + x], w = want[y * SIDE + x];
                for (u32 shift : {16u, 8u, 0u}) {
                    const int a = (int)((g >> shift) & 0xFF), b = (int)((w >> shift) & 0xFF);
                    const int v = panel == 0 ? a : panel == 1 ? b : std::min(255, 8 * std::abs(a - b));
                    std::fputc(v, f);
                }
            }
    std::fclose(f);
}

class Dx9DrawSceneGl : public Dx9GlFixture {
protected:
    void SetUp() override {
        Dx9GlFixture::SetUp();
        Objects() = {};
        StartGl(SceneTable(), SIDE);
    }
    // Geoset, collages and model of quad n (ids from 1).
    void Add(u32 n, const Quad& q) {
        const u32 id = n + 1;
        FakeGeoset g;
        g.fvf = q.fvf;
        const u32 size = GrFvfGetSize(q.fvf);
        g.vertexCount = g.drawVertexCount = 4;
        g.vertices.assign((size_t)size * 4, 0);
        for (u32 c = 0; c < 4; ++c) {
            u8* at = &g.vertices[(size_t)c * size];
            std::memcpy(at, &CORNERS[c], 12);
            at += 12;
            if (q.fvf & GR_FVF_GROUP) {
                const u32 group = c >= 2 ? 1 : 0;
                std::memcpy(at, &group, 4);
                at += 4;
            }
            if (q.fvf & GR_FVF_NORMAL) {
                std::memcpy(at, &q.normal, 12);
                at += 12;
            }
            if (q.fvf & GR_FVF_DIFFUSE) {
                std::memcpy(at, &q.corners[c], 4);
                at += 4;
            }
            if (q.fvf & GR_FVF_TANGENT_FRAME) {
                const u32 frame[3] = {PackFrameVector(Normalised(q.normal)), PackFrameVector({1, 0, 0}),
                                      PackFrameVector({0, 1, 0})};
                std::memcpy(at, frame, 12);
                at += 12;
            }
            for (u32 t = 0; t < GR_FVF_TEXCOORD_COUNT(q.fvf); ++t) {
                const float uv[2] = {0.5f * (CORNERS[c].x + 1), 0.5f * (CORNERS[c].y + 1)};
                std::memcpy(at, uv, 8);
                at += 8;
            }
        }
        g.indices.assign(QUAD_INDICES, QUAD_INDICES + 6);
        Data().geosets[id] = g;
        // Solid textures: every sample is the texture's colour whatever the coordinates.
        for (u32 k = 0; k < 2; ++k) {
            FakeTexture tex;
            tex.width = tex.height = 4;
            tex.formats = {GR_FORMAT_ARGB8888};
            tex.pixels = {std::vector<u32>(16, q.textures[k])};
            Data().textures[2 * id + k] = tex;
        }
        Objects().collages[id] = {2 * id, 2 * id + 1};
        Objects().models[id].assign(q.transforms, q.transforms + 2);
    }
};

CGrMatrix Transform(float scale, float angle, V3 at) {
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    const float rows[3][4] = {{c, -s, 0, at.x}, {s, c, 0, at.y}, {0, 0, scale, at.z}};
    CGrMatrix m;
    m.SetRows(rows);
    return m;
}

// 48 quads on an 8 x 6 grid, some overlapping their neighbours at other depths.
std::vector<Quad> Scene() {
    std::vector<Quad> quads;
    u32 seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (u32 n = 0; n < 48; ++n) {
        Quad q{};
        const u32 col = n % 8, row = n / 8;
        q.fvf = FORMATS[n % 5];
        const float a = 0.7f * (float)n;
        q.normal = Normalised({0.5f * std::cos(a), 0.5f * std::sin(a), -1.0f});
        for (u32& c : q.corners)
            c = 0xFF000000 | (next() & 0xFFFFFF);
        const V3 at = {-0.875f + 0.25f * (float)col, 0.8f - 0.32f * (float)row, 1.0f + 0.03f * (float)((n * 7) % 48)};
        const float scale = n % 5 == 0 ? 0.17f : 0.1f;
        q.transforms[0] = Transform(scale, 0.15f * (float)(n % 7), at);
        q.transforms[1] = Transform(scale, 0.15f * (float)(n % 7) + 0.1f, at + V3{0.02f, 0.03f, 0.05f});
        q.material = n % 3 == 2 ? 20 : 10;
        q.textures[0] = 0xFF000000 | (0x808080 + (next() & 0x7F7F7F));
        q.textures[1] = 0xFF000000 | (next() & 0x3F3F3F);
        q.sortGroup = row / 3;
        quads.push_back(q);
    }
    return quads;
}

TEST_F(Dx9DrawSceneGl, ALitHazySceneMatchesItsReference) {
    // Pass 1: the texture times the lit colour (operation 13), opaque; pass 2: the second
    // layer's texture added (frame-buffer operation 3).
    const GrStageRecord lit = Stage(TEX | DIFFUSE_ARG2, 13, 0, GR_TEXFLAG_COLOR_DIFFUSE);
    M().materials[10] = {{{{lit, Frame(0)}, 0}}, "", 0, {}};
    M().materials[20] = {{{{lit, Frame(0)}, 0}, {{Stage(TEX, 0, 0, 0, 1), Frame(3)}, 0}}, "", 0, {}};
    const std::vector<Quad> quads = Scene();
    std::vector<Rec> setup;
    for (u32 l = 0; l < 5; ++l)
        setup.push_back(LightRec(l, LIGHTS[l]));
    setup.push_back(Rec(DDI_CMD_HAZE).W(HAZE_COLOR).F(HAZE_NEAR).F(HAZE_FAR));
    setup.push_back(Rec(DDI_CMD_HAZE_RANGE).F(HEIGHT_LOW).F(HEIGHT_HIGH));
    for (const Rec& r : setup)
        ASSERT_EQ(Entry(0, r), DDI_OK);
    // The batch as the graphics core writes it: shader and collage records before each draw.
    std::vector<Rec> inner;
    for (u32 n = 0; n < quads.size(); ++n) {
        Add(n, quads[n]);
        const u32 frame = (quads[n].fvf & GR_FVF_TANGENT_FRAME) ? TANGENT_FRAME : 0;
        inner.push_back(Rec(DDI_CMD_BATCH_SHADER).W(quads[n].material).W(LIT | frame));
        inner.push_back(Rec(DDI_CMD_BATCH_COLLAGE).W(n + 1).F(1.0f));
        Rec d(DDI_CMD_DRAW_GEOSET);
        d.W(n + 1).W(0).W(n + 1).W(1).W(0).W(0xFFFFFFFF).W(quads[n].sortGroup).W(0x1F).P(nullptr).W(0);
        inner.push_back(d);
    }
    std::vector<u8> batch = Rec(DDI_CMD_DRAW_BATCH).W(0xFF000000).W(0).Bytes();
    for (const Rec& r : inner)
        batch.insert(batch.end(), r.Bytes().begin(), r.Bytes().end());
    const u32 size = (u32)batch.size();
    std::memcpy(batch.data() + 12, &size, 4);

    const u32 clear = 0xFF101010;
    ASSERT_EQ(context->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0), D3D_OK);
    ASSERT_EQ(Entry(0, batch), DDI_OK);
    Dx9DeviceEndScene(context);
    EXPECT_EQ(Core().counters[GR_COUNTER_DRAW_CALLS], 48u + 16u);

    const Picture want = Reference(quads, clear);
    const std::vector<u32> got = ReadBack();
    u32 compared = 0, wrong = 0;
    for (u32 i = 0; i < SIDE * SIDE; ++i) {
        if (want.nearEdge[i])
            continue;
        ++compared;
        for (u32 shift = 0; shift < 24; shift += 8)
            if (std::abs((int)((got[i] >> shift) & 0xFF) - (int)((want.pixels[i] >> shift) & 0xFF)) > 2) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel " << i % SIDE << ", " << i / SIDE << ": " << std::hex << got[i] << " for "
                                  << want.pixels[i];
                break;
            }
    }
    EXPECT_GT(compared, SIDE * SIDE / 2);
    EXPECT_EQ(wrong, 0u);
    if (wrong) {
        SaveDiff("Dx9DrawScene.diff.ppm", got, want.pixels);
        ADD_FAILURE() << "picture, reference and difference saved as Dx9DrawScene.diff.ppm";
    }
}

}  // namespace
