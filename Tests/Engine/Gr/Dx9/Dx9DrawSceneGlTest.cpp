// Lit and hazy scenes drawn through the back end's batch entry on the GL layer and read back.
//
// The small scene: 48 quads at 256 x 256 over five vertex formats (position, normal and
// coordinates; the same skinned with two groups; a vertex colour; two coordinate sets; a packed
// tangent frame) and four materials (one- and two-pass stage materials; binary "DX9S" materials
// with a ps_1_1 and a ps_2_0 program, written by the content builder), three directional and
// two point lights, distance and height haze, against a CPU reference written for it. The
// reference lights each vertex by the vertex program's rules, interpolates colour and fog across
// each triangle (the projection keeps w at 1, so screen space interpolation is exact), keeps
// the nearest quad per pixel, and applies the stages or the pixel program's instructions, then
// the fog. Pixels within 1.5 pixels of a triangle's edge, or where two surfaces meet in depth,
// are not compared; the rest hold within 2 / 255 per channel. On a mismatch the picture, the
// reference and their difference are saved side by side as a PPM in the working folder.
//
// The large scene: 1,000 quads at 800 x 600 in four sort groups, every format with every
// material in each, compared with the stored picture data/Dx9DrawScene800x600.png bit for bit
// (and with the reference as above). THV_UPDATE_GOLDEN=1 rewrites the stored picture; on a
// mismatch the picture drawn and the difference are saved as PNGs in the working folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrPerf.h"
#include "Tests/Engine/Gr/Dx9/Dx9GlFixture.h"
#include "Tests/Engine/Gr/Dx9/Dx9Vec3.h"
#include "Tests/Support/GoldenImage.h"

namespace Dx9DrawSceneGlTests {

using namespace Dx9Test;
using namespace Dx9ShaderTest;

namespace {

constexpr u32 TEX = 0x1 | 0x2;  // colour and alpha argument 1 from the texture
constexpr u32 DIFFUSE_ARG2 = 0x400 | 0x800;  // colour and alpha argument 2 from the vertex colour
constexpr u32 LIT = 0x80000;                // shader flag: lights apply to vertices without colours
constexpr u32 TANGENT_FRAME = 0x200000;     // shader flag: the vertices carry a packed tangent frame

// The materials: one stage pass; two stage passes; a ps_1_1 program; a ps_2_0 program.
constexpr u32 ONE_PASS = 10, TWO_PASSES = 20, PS_1_1 = 30, PS_2_0 = 40;
constexpr u32 MATERIALS[4] = {ONE_PASS, TWO_PASSES, PS_1_1, PS_2_0};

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
// Shader objects are kept by the materials' record; the rest by the fake device side's.
void Mark(u32 device, u32 type, u32 id) {
    if (type == 7)
        Dx9ShaderTest::Slots::Mark(device, type, id);
    else
        FakeDataProcs::Mark(device, type, id);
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
    s_table.slot[18] = reinterpret_cast<GrDdiProc>(SceneSlots::Mark);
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

// A tangent frame's vector packed into a word by the format's rule: x, y and z in bits 16-23,
// 8-15 and 0-7, each component c in -1..1 as floor(256 x (0.5 + c x (0.5 - 2^-21))), the sum
// rounded to single precision first. The vertex program reads the word as a colour
// (byte / 255) and maps it back by x 2 - 1.
u32 PackFrameVector(V3 v) {
    auto byte = [](float c) {
        const float s = 0.5f + c * 0.4999995231628418f;
        return (u32)std::floor(256.0f * s);
    };
    return byte(v.x) << 16 | byte(v.y) << 8 | byte(v.z);
}
V3 UnpackFrameVector(u32 w) {
    auto component = [](u32 b) { return (float)(b & 0xFF) / 255.0f * 2 - 1; };
    return {component(w >> 16), component(w >> 8), component(w)};
}

// The ps_2_0 material's constant "matTint": the device's value, and the override some draws
// carry.
constexpr float TINT_DEVICE[4] = {0.6f, 0.3f, 0.8f, 0.35f};
const ShaderMaterialConstant TINT_OVERRIDE = {0, {0.2f, 0.7f, 0.5f, 0.9f}};

// One quad of the scene: its object-space corners (-1..1 in x and y, z 0), its normal, format,
// model transforms (the second moves the group-1 corners of the skinned format), material,
// textures and model colour.
struct Quad {
    u32 fvf;
    V3 normal;
    u32 corners[4];  // vertex colours of the colour format
    CGrMatrix transforms[2];
    u32 material;
    u32 textures[2];  // colour of each layer's texture
    u32 modelColor;
    bool tintOverride;  // the draw overrides "matTint"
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
Color Mix(float t, Color a, Color b) {  // t x a + (1 - t) x b
    return {t * a.r + (1 - t) * b.r, t * a.g + (1 - t) * b.g, t * a.b + (1 - t) * b.b};
}

// A vertex as the reference carries it: screen position, depth, colour and fog.
struct RefVertex {
    float sx, sy, z;
    Color color;
    float fog;
};

RefVertex Shade(const Quad& q, u32 corner, u32 width, u32 height) {
    const u32 group = (q.fvf & GR_FVF_GROUP) && corner >= 2 ? 1 : 0;
    const CGrMatrix& m = q.transforms[group];
    const V3 p = Apply(m, CORNERS[corner], 1);
    RefVertex v;
    // Direct3D's screen space: pixel centres on whole coordinates.
    v.sx = (p.x + 1) * 0.5f * (float)width;
    v.sy = (1 - p.y) * 0.5f * (float)height;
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

// A pixel of a quad's material before the haze, from the interpolated vertex colour.
Color MaterialColor(const Quad& q, Color lit) {
    const Color t0 = Unpack(q.textures[0]), t1 = Unpack(q.textures[1]);
    const Color r0 = {t0.r * lit.r, t0.g * lit.g, t0.b * lit.b};
    switch (q.material) {
        case ONE_PASS:
        case TWO_PASSES: return r0;  // the second pass is added after the haze
        case PS_1_1: {
            // mul r0, t0, v0; lrp r0.rgb, c0, r0, t1 with c0 = grModelColor.
            const Color mc = Unpack(q.modelColor);
            return {mc.r * r0.r + (1 - mc.r) * t1.r, mc.g * r0.g + (1 - mc.g) * t1.g, mc.b * r0.b + (1 - mc.b) * t1.b};
        }
        case PS_2_0: {
            // mul r0, r0, v0; dp3 r2.x, r0, c1; lrp r3.rgb, c0.w, r0, r2.x; mul r3.rgb, r3, c2.x;
            // mad r3.rgb, r1, c0, r3 with c0 = matTint, c1 the luminance weights, c2.x 0.8.
            const float* tint = q.tintOverride ? TINT_OVERRIDE.value : TINT_DEVICE;
            const float lum = r0.r * 0.299f + r0.g * 0.587f + r0.b * 0.114f;
            const Color grey = {lum, lum, lum};
            const Color r3 = Mix(tint[3], r0, grey);
            return {t1.r * tint[0] + r3.r * 0.8f, t1.g * tint[1] + r3.g * 0.8f, t1.b * tint[2] + r3.b * 0.8f};
        }
        default: ADD_FAILURE() << "material " << q.material; return {0, 0, 0};
    }
}

// The reference picture and the pixels that are not compared.
struct Picture {
    std::vector<u32> pixels;
    std::vector<bool> skip;
};
Picture Reference(const std::vector<Quad>& quads, u32 clear, u32 width, u32 height) {
    Picture out;
    out.pixels.assign((size_t)width * height, clear);
    out.skip.assign((size_t)width * height, false);
    std::vector<float> depth((size_t)width * height, 1e30f);
    const Color haze = Unpack(HAZE_COLOR);
    for (const Quad& q : quads) {
        RefVertex v[4];
        for (u32 c = 0; c < 4; ++c)
            v[c] = Shade(q, c, width, height);
        for (u32 t = 0; t < 2; ++t) {
            const RefVertex& a = v[QUAD_INDICES[3 * t]];
            const RefVertex& b = v[QUAD_INDICES[3 * t + 1]];
            const RefVertex& c = v[QUAD_INDICES[3 * t + 2]];
            const float area = (b.sx - a.sx) * (c.sy - a.sy) - (b.sy - a.sy) * (c.sx - a.sx);
            // The triangle's bounds, two pixels wider than it on each side.
            auto lowest = [](float p, float q, float r) { return (int)std::floor(std::min({p, q, r})) - 2; };
            auto highest = [](float p, float q, float r) { return (int)std::ceil(std::max({p, q, r})) + 2; };
            const int x0 = std::max(0, lowest(a.sx, b.sx, c.sx)), y0 = std::max(0, lowest(a.sy, b.sy, c.sy));
            const int x1 = std::min((int)width - 1, highest(a.sx, b.sx, c.sx));
            const int y1 = std::min((int)height - 1, highest(a.sy, b.sy, c.sy));
            for (int py = y0; py <= y1; ++py)
                for (int px = x0; px <= x1; ++px) {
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
                    const size_t i = (size_t)py * width + (size_t)px;
                    if (std::fabs(nearest) < 1.5f)
                        out.skip[i] = true;
                    if (!inside)
                        continue;
                    const float z = w[0] * a.z + w[1] * b.z + w[2] * c.z;
                    // Where two quads meet in depth the nearer one is a matter of rounding.
                    if (std::fabs(z - depth[i]) < 2e-4f)
                        out.skip[i] = true;
                    if (z > depth[i])
                        continue;
                    depth[i] = z;
                    const Color lit = {w[0] * a.color.r + w[1] * b.color.r + w[2] * c.color.r,
                                       w[0] * a.color.g + w[1] * b.color.g + w[2] * c.color.g,
                                       w[0] * a.color.b + w[1] * b.color.b + w[2] * c.color.b};
                    const float f = std::clamp(w[0] * a.fog + w[1] * b.fog + w[2] * c.fog, 0.0f, 1.0f);
                    // The material, hazed towards the haze colour.
                    Color px1 = Mix(f, MaterialColor(q, lit), haze);
                    // The two-pass material's second pass: its texture added, hazed towards black.
                    if (q.material == TWO_PASSES) {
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
void SaveDiff(const char* path, const std::vector<u32>& got, const std::vector<u32>& want, u32 width, u32 height) {
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%u %u\n255\n", width * 3, height);
    for (u32 y = 0; y < height; ++y)
        for (u32 panel = 0; panel < 3; ++panel)
            for (u32 x = 0; x < width; ++x) {
                const u32 g = got[(size_t)y * width + x], w = want[(size_t)y * width + x];
                for (u32 shift : {16u, 8u, 0u}) {
                    const int a = (int)((g >> shift) & 0xFF), b = (int)((w >> shift) & 0xFF);
                    const int v = panel == 0 ? a : panel == 1 ? b : std::min(255, 8 * std::abs(a - b));
                    std::fputc(v, f);
                }
            }
    std::fclose(f);
}

// The picture against the reference: every compared pixel within 2 / 255 per channel, and at
// least the given share of the pixels compared.
void ExpectMatches(const std::vector<u32>& got, const Picture& want, u32 width, u32 height, float share,
                   const char* diffPath) {
    u32 compared = 0, wrong = 0;
    for (size_t i = 0; i < (size_t)width * height; ++i) {
        if (want.skip[i])
            continue;
        ++compared;
        for (u32 shift = 0; shift < 24; shift += 8)
            if (std::abs((int)((got[i] >> shift) & 0xFF) - (int)((want.pixels[i] >> shift) & 0xFF)) > 2) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel " << i % width << ", " << i / width << ": " << std::hex << got[i]
                                  << " for " << want.pixels[i];
                break;
            }
    }
    EXPECT_GT((float)compared, share * (float)(width * height));
    EXPECT_EQ(wrong, 0u);
    if (wrong) {
        SaveDiff(diffPath, got, want.pixels, width, height);
        ADD_FAILURE() << "picture, reference and difference saved as " << diffPath;
    }
}

// The red, green and blue bytes of a picture, row by row.
GoldenImage::Rgb ToRgb(const std::vector<u32>& argb, u32 width, u32 height) {
    GoldenImage::Rgb out{width, height, {}};
    out.pixels.reserve(argb.size() * 3);
    for (u32 p : argb) {
        out.pixels.push_back((u8)(p >> 16));
        out.pixels.push_back((u8)(p >> 8));
        out.pixels.push_back((u8)p);
    }
    return out;
}

// The picture against the stored one, bit for bit in red, green and blue; THV_UPDATE_GOLDEN=1
// stores it instead. On a mismatch the picture and the difference are saved.
void ExpectStored(const std::vector<u32>& got, u32 width, u32 height, const char* name) {
    const char* source = std::getenv("THV_SOURCE_DIR");
    ASSERT_TRUE(source) << "THV_SOURCE_DIR is not set";
    const std::string path = std::string(source) + "/Tests/Engine/Gr/Dx9/data/" + name + ".png";
    const GoldenImage::Rgb picture = ToRgb(got, width, height);
    if (std::getenv("THV_UPDATE_GOLDEN")) {
        EXPECT_TRUE(GoldenImage::WriteFile(path, GoldenImage::EncodePng(picture))) << path;
        return;
    }
    const GoldenImage::Rgb stored = GoldenImage::DecodePng(GoldenImage::ReadFile(path));
    ASSERT_FALSE(stored.pixels.empty()) << path << " is missing or not an 8-bit RGB PNG";
    ASSERT_EQ(stored.width, width);
    ASSERT_EQ(stored.height, height);
    const GoldenImage::Comparison c = GoldenImage::Compare(picture, stored, 0);
    EXPECT_EQ(c.pixels - c.within, 0u) << "pixels differing from " << path;
    if (c.within != c.pixels) {
        const std::string got_ = std::string(name) + ".png", diff_ = std::string(name) + ".diff.png";
        GoldenImage::WriteFile(got_, GoldenImage::EncodePng(picture));
        GoldenImage::WriteFile(diff_, GoldenImage::EncodePng(c.difference));
        ADD_FAILURE() << "picture saved as " << got_ << ", difference as " << diff_;
    }
}

// The programs of the binary materials. Both read the lit or vertex colour in v0 and the
// quad's two textures through coordinate set 0.
const char* PS_11_TEXT =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul r0, t0, v0\n"
    "lrp r0.rgb, c0, r0, t1\n";
const char* PS_20_TEXT =
    "ps_2_0\n"
    "def c1, 0.299, 0.587, 0.114, 0\n"
    "def c2, 0.8, 0, 0, 0\n"
    "dcl t0.xy\n"
    "dcl v0\n"
    "dcl_2d s0\n"
    "dcl_2d s1\n"
    "texld r0, t0, s0\n"
    "texld r1, t0, s1\n"
    "mul r0, r0, v0\n"
    "dp3 r2.x, r0, c1\n"
    "lrp r3.rgb, c0.w, r0, r2.x\n"
    "mul r3.rgb, r3, c2.x\n"
    "mad r3.rgb, r1, c0, r3\n"
    "mov r3.a, r0.a\n"
    "mov oC0, r3\n";

// A "DX9S" chunk of one technique with one pass: the program, both layers through samplers 0
// and 1 from coordinate set 0, lit vertices (vertex option 1) and a generated vertex program.
std::string BinaryChunk(const char* text, u16 psVersion, std::vector<CbShaderConstant> constants) {
    CbShaderData d;
    d.shaders = {Assembled(text, std::move(constants))};
    d.samplers = {{0, 0x60, {D3DTEXF_LINEAR, D3DTEXF_LINEAR}}, {1, 0x60, {D3DTEXF_LINEAR, D3DTEXF_LINEAR}}};
    CbTechnique tech;
    tech.name = "high";
    tech.minCaps[0] = psVersion;
    tech.minCaps[1] = 0x101;
    CbPass pass;
    pass.samplers = {0, 1};
    pass.pixelShader = 0;
    pass.secondShader = (u32)d.shaders.size();
    pass.textureWords = {0, 0};
    pass.textureRefs = {0xFFFFFFFF, 0xFFFFFFFF};
    pass.flags = 1;
    tech.passes.push_back(pass);
    d.techniques.push_back(tech);
    return CbMaterialShaderChunk(d);
}

// The four materials. Stage pass 1: the texture times the lit colour (operation 13), opaque;
// stage pass 2: the second layer's texture added (frame-buffer operation 3). The binary
// materials carry the first stage pass as their fallback: drawn with it, they would not match.
void AddMaterials() {
    const GrStageRecord lit = Stage(TEX | DIFFUSE_ARG2, 13, 0, GR_TEXFLAG_COLOR_DIFFUSE);
    M().materials[ONE_PASS] = {{{{lit, Frame(0)}, 0}}, "", 0, {}};
    M().materials[TWO_PASSES] = {{{{lit, Frame(0)}, 0}, {{Stage(TEX, 0, 0, 0, 1), Frame(3)}, 0}}, "", 0, {}};
    M().materials[PS_1_1] = {
        {{{lit, Frame(0)}, 0}}, BinaryChunk(PS_11_TEXT, 0x101, {{"grModelColor", 0 | 1 << 16}}), 0, {}};
    M().materials[PS_2_0] = {
        {{{lit, Frame(0)}, 0}}, BinaryChunk(PS_20_TEXT, 0x200, {{"matTint", 0 | 1 << 16}}), 0, {}};
    // "matTint" is the first material constant named, so its id is 0.
    M().deviceConstants.assign(TINT_DEVICE, TINT_DEVICE + 4);
}

CGrMatrix Transform(float scale, float angle, V3 at) {
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    const float rows[3][4] = {{c, -s, 0, at.x}, {s, c, 0, at.y}, {0, 0, scale, at.z}};
    CGrMatrix m;
    m.SetRows(rows);
    return m;
}

// A scene's layout: quads on a grid of columns x rows cells (left to right, top to bottom),
// the first cell's centre and the steps between cells, two sizes of quad, depths from 1.0 in
// steps, and the sort group of each quad.
struct Layout {
    u32 count, columns;
    V3 first, step;
    float large, small;
    float depthStep;
    u32 (*material)(u32 n);
    u32 (*sortGroup)(u32 n);
};

std::vector<Quad> Scene(const Layout& l) {
    std::vector<Quad> quads;
    u32 seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (u32 n = 0; n < l.count; ++n) {
        Quad q{};
        const u32 col = n % l.columns, row = n / l.columns;
        q.fvf = FORMATS[n % 5];
        const float a = 0.7f * (float)n;
        q.normal = Normalised({0.5f * std::cos(a), 0.5f * std::sin(a), -1.0f});
        for (u32& c : q.corners)
            c = 0xFF000000 | (next() & 0xFFFFFF);
        // Every depth differs: 7 is prime to the count.
        const V3 at = {l.first.x + l.step.x * (float)col, l.first.y + l.step.y * (float)row,
                       1.0f + l.depthStep * (float)((n * 7) % l.count)};
        const float scale = n % 5 == 0 ? l.large : l.small;
        q.transforms[0] = Transform(scale, 0.15f * (float)(n % 7), at);
        q.transforms[1] = Transform(scale, 0.15f * (float)(n % 7) + 0.1f, at + V3{0.02f, 0.03f, 0.05f});
        q.material = l.material(n);
        q.textures[0] = 0xFF000000 | (0x808080 + (next() & 0x7F7F7F));
        q.textures[1] = 0xFF000000 | (next() & 0x3F3F3F);
        q.modelColor = 0xFF202020 + (next() & 0xBFBFBF);  // each channel 0x20 to 0xDF
        q.tintOverride = n % 8 == 3;
        q.sortGroup = l.sortGroup(n);
        quads.push_back(q);
    }
    return quads;
}

class Dx9DrawSceneGl : public Dx9GlFixture {
protected:
    // The scene's context on a GL device, or a recording one, with its materials, lights and
    // haze.
    void Start(u32 width, u32 height, bool recorded = false) {
        Objects() = {};
        if (recorded)
            StartRecorded(SceneTable(), width, height);
        else
            StartGl(SceneTable(), width, height);
        AddMaterials();
        std::vector<Rec> setup;
        for (u32 l = 0; l < 5; ++l)
            setup.push_back(LightRec(l, LIGHTS[l]));
        setup.push_back(Rec(DDI_CMD_HAZE).W(HAZE_COLOR).F(HAZE_NEAR).F(HAZE_FAR));
        setup.push_back(Rec(DDI_CMD_HAZE_RANGE).F(HEIGHT_LOW).F(HEIGHT_HIGH));
        for (const Rec& r : setup)
            ASSERT_EQ(Entry(0, r), DDI_OK);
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
    // Draws the quads in one batch as the graphics core writes it (shader and collage records
    // before each draw, in sort-group order) over a cleared target.
    void Draw(const std::vector<Quad>& quads, u32 clear) {
        std::vector<u32> order(quads.size());
        for (u32 n = 0; n < quads.size(); ++n)
            order[n] = n;
        std::stable_sort(order.begin(), order.end(),
                         [&](u32 a, u32 b) { return quads[a].sortGroup < quads[b].sortGroup; });
        std::vector<u8> batch = Rec(DDI_CMD_DRAW_BATCH).W(0xFF000000).W(0).Bytes();
        auto append = [&](const Rec& r) { batch.insert(batch.end(), r.Bytes().begin(), r.Bytes().end()); };
        for (u32 n : order) {
            const Quad& q = quads[n];
            Add(n, q);
            const u32 frame = (q.fvf & GR_FVF_TANGENT_FRAME) ? TANGENT_FRAME : 0;
            append(Rec(DDI_CMD_BATCH_SHADER).W(q.material).W(LIT | frame));
            append(Rec(DDI_CMD_BATCH_COLLAGE).W(n + 1).F(1.0f));
            Rec d(DDI_CMD_DRAW_GEOSET);
            d.W(n + 1).W(0).W(n + 1).W(1).W(0).W(q.modelColor).W(q.sortGroup).W(0x1F);
            d.P(q.tintOverride ? &TINT_OVERRIDE : nullptr).W(q.tintOverride ? 1 : 0);
            append(d);
        }
        const u32 size = (u32)batch.size();
        std::memcpy(batch.data() + 12, &size, 4);
        EXPECT_EQ(context->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0), D3D_OK);
        EXPECT_EQ(Entry(0, batch), DDI_OK);
        Dx9DeviceEndScene(context);
        // Both binary materials were drawn with their programs, not their fallback.
        EXPECT_NE(std::find(M().marked.begin(), M().marked.end(), PS_1_1), M().marked.end());
        EXPECT_NE(std::find(M().marked.begin(), M().marked.end(), PS_2_0), M().marked.end());
    }
};

// 48 quads on an 8 x 6 grid at 256 x 256, some overlapping their neighbours at other depths;
// every format meets every material (4 and 5 are coprime).
std::vector<Quad> SmallScene() {
    Layout l{48, 8, {-0.875f, 0.8f, 0}, {0.25f, -0.32f, 0}, 0.17f, 0.1f, 0.03f, nullptr, nullptr};
    l.material = [](u32 n) { return MATERIALS[n % 4]; };
    l.sortGroup = [](u32 n) { return n / 8 / 3; };
    return Scene(l);
}
// 1,000 quads on a 40 x 25 grid at 800 x 600 in four sort groups: each group holds every
// format with every material (n modulo 80 runs through all 80 combinations).
std::vector<Quad> LargeScene() {
    Layout l{1000, 40, {-0.975f, 0.96f, 0}, {0.05f, -0.08f, 0}, 0.04f, 0.028f, 0.001f, nullptr, nullptr};
    l.material = [](u32 n) { return MATERIALS[n / 5 % 4]; };
    l.sortGroup = [](u32 n) { return n / 20 % 4; };
    return Scene(l);
}

TEST_F(Dx9DrawSceneGl, ALitHazySceneMatchesItsReference) {
    constexpr u32 SIDE = 256;
    Start(SIDE, SIDE);
    const std::vector<Quad> quads = SmallScene();
    const u32 clear = 0xFF101010;
    Draw(quads, clear);
    EXPECT_EQ(Core().counters[GR_COUNTER_DRAW_CALLS], 48u + 12u);
    const std::vector<u32> got = ReadBack();
    ExpectMatches(got, Reference(quads, clear, SIDE, SIDE), SIDE, SIDE, 0.5f, "Dx9DrawScene.diff.ppm");
}

TEST_F(Dx9DrawSceneGl, ALargeSceneMatchesItsStoredPicture) {
    constexpr u32 WIDTH = 800, HEIGHT = 600;
    Start(WIDTH, HEIGHT);
    const std::vector<Quad> quads = LargeScene();
    const u32 clear = 0xFF101010;
    Draw(quads, clear);
    EXPECT_EQ(Core().counters[GR_COUNTER_DRAW_CALLS], 1000u + 250u);
    const std::vector<u32> got = ReadBack();
    // The quads are small: their edges take more than half the picture.
    ExpectMatches(got, Reference(quads, clear, WIDTH, HEIGHT), WIDTH, HEIGHT, 0.4f, "Dx9DrawScene800x600.diff.ppm");
    ExpectStored(got, WIDTH, HEIGHT, "Dx9DrawScene800x600");
}

// Both scenes on a recording device, each drawn twice: no state, binding, program or
// declaration is sent again with the value it already has, within a batch or across them.
TEST_F(Dx9DrawSceneGl, TheScenesSendNoStateTwice) {
    struct Case {
        u32 width, height;
        std::vector<Quad> (*scene)();
    };
    const Case cases[] = {{256, 256, SmallScene}, {800, 600, LargeScene}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        if (context)
            DestroyContext(0);
        Start(c.width, c.height, true);
        const std::vector<Quad> quads = c.scene();
        D3d9ClearRecordedCalls(Dx9BindPeek());
        Draw(quads, 0xFF101010);
        Draw(quads, 0xFF101010);
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& s) { return s.rfind("DrawIndexedPrimitive", 0) == 0; }),
                  2 * (ptrdiff_t)(quads.size() + quads.size() / 4));
        ExpectNoRedundantState(calls);
    }
}

}  // namespace

}  // namespace Dx9DrawSceneGlTests
