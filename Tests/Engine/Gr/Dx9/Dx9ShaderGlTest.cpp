// Generated vertex programs run on the GL device: each vertex of a grid is drawn as a point on
// its own pixel, and the output a case reads (oD0, oD1, a texture coordinate or the fog) comes
// back through the colour of that pixel, compared with a CPU evaluation of the program's rules.
// The render target holds 8 bits per channel: lighting and coordinates are read in two draws,
// 255 times the output split into its whole part and fraction, and compared within 1e-3; bone
// rows and haze within 1.5 / 255.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Tests/Engine/Gr/Dx9/Dx9Vec3.h"
#include "Tests/Platform/D3d9/D3d9Fixture.h"

namespace Dx9ShaderGlTests {

namespace {

using Dx9Test::V3;
using Dx9Test::Dot;
using Dx9Test::Normalised;

// One vertex as the programs read it: position, blend index (D3DCOLOR), normal, coordinates.
struct Vertex {
    float x, y, z;
    D3DCOLOR blend;
    float nx, ny, nz;
    float u, v;
};
constexpr u32 GRID = 8;

// The world transform of the cases: a rotation about z by 30 degrees and a move by (0.2, 0, 0.1),
// as three rows of a column-vector transform.
const float WORLD[3][4] = {{0.8660254f, -0.5f, 0, 0.2f}, {0.5f, 0.8660254f, 0, 0}, {0, 0, 1, 0.1f}};
V3 WorldPoint(V3 p) {
    return {Dot({WORLD[0][0], WORLD[0][1], WORLD[0][2]}, p) + WORLD[0][3],
            Dot({WORLD[1][0], WORLD[1][1], WORLD[1][2]}, p) + WORLD[1][3],
            Dot({WORLD[2][0], WORLD[2][1], WORLD[2][2]}, p) + WORLD[2][3]};
}
V3 WorldDir(V3 d) {
    return Normalised({Dot({WORLD[0][0], WORLD[0][1], WORLD[0][2]}, d), Dot({WORLD[1][0], WORLD[1][1], WORLD[1][2]}, d),
                       Dot({WORLD[2][0], WORLD[2][1], WORLD[2][2]}, d)});
}

struct Outputs {
    float v[4];
};

// What a case reads back: the colour output, or a texture coordinate through a pixel program.
enum class Read { Diffuse, Specular, TexCoord0 };

class Dx9ShaderGl : public D3d9Test {
protected:
    // Constant values by built-in id (four floats per register of the constant).
    void SetConstant(const std::vector<u32>& bindings, u32 id, const std::vector<float>& values) {
        for (size_t i = 0; i + 1 < bindings.size(); i += 2)
            if (bindings[i] == id) {
                const u32 reg = bindings[i + 1] & 0xFFFF;
                ASSERT_EQ(dev->SetVertexShaderConstantF(reg, values.data(), (u32)values.size() / 4), D3D_OK);
            }
    }
    // The grid's vertices: positions on pixel centres of the first rows, normals turning with
    // the index.
    std::vector<Vertex> Grid(const std::function<u32(u32)>& bone = nullptr) {
        std::vector<Vertex> out;
        for (u32 i = 0; i < GRID * GRID; ++i) {
            const u32 col = i % GRID * 4 + 2, row = i / GRID * 4 + 2;
            const float a = 0.4f * (float)i, b = 0.25f * (float)(i % 7);
            const V3 n = Normalised({std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b) + 0.3f});
            Vertex v{};
            // Pixel centres lie on whole screen coordinates.
            v.x = (float)col * 2.0f / W - 1.0f;
            v.y = 1.0f - (float)row * 2.0f / H;
            v.z = 0.25f;
            v.blend = bone ? bone(i) : 0;
            v.nx = n.x;
            v.ny = n.y;
            v.nz = n.z;
            v.u = (float)(i % GRID) / GRID;
            v.v = (float)(i / GRID) / GRID;
            out.push_back(v);
        }
        return out;
    }
    static std::pair<u32, u32> Pixel(u32 i) { return {i % GRID * 4 + 2, i / GRID * 4 + 2}; }

    // Applied to a generated program before the device makes it.
    std::function<void(std::vector<u32>&)> editTokens;

    // What the pixel program writes of the output read: all of it, or 255 times it split into its
    // whole part (over 255) and its fraction, which together carry it to within 1 / 255^2.
    enum class Part { Whole, Floor, Fraction };
    Part part = Part::Whole;
    std::string PixelProgram(Read read) const {
        const char* reg = read == Read::Diffuse ? "v0" : read == Read::Specular ? "v1" : "t0";
        std::string p = std::string("ps_2_0\ndef c0, 255, 255, 255, 255\ndef c1, 0.003921568627, 0.003921568627, "
                                    "0.003921568627, 0.003921568627\ndcl ") + reg + "\n";
        switch (part) {
        case Part::Whole:
            return p + "mov oC0, " + reg + "\n";
        case Part::Floor:
            return p + "mul r0, " + reg + ", c0\nfrc r1, r0\nadd r0, r0, -r1\nmul r0, r0, c1\nmov oC0, r0\n";
        case Part::Fraction:
            return p + "mul r0, " + reg + ", c0\nfrc r0, r0\nmov oC0, r0\n";
        }
        return p;
    }
    // The outputs of the grid's vertices read in two draws, whole part and fraction.
    std::vector<Outputs> precise;

    // Generates and draws the key; false when the program was not made.
    bool Draw(u32 options, u32 format, const std::vector<u32>& sources, const std::vector<Vertex>& grid,
              const std::function<void(const std::vector<u32>&)>& constants, Read read) {
        std::vector<u32> tokens, bindings;
        if (!Dx9ShaderGenerate(&tokens, &bindings, options, format, (u32)sources.size(), sources.data(), 67))
            return false;
        if (editTokens)
            editTokens(tokens);
        IDirect3DVertexShader9* vs = nullptr;
        if (dev->CreateVertexShaderFromBlob(tokens.data(), (u32)tokens.size() * 4, &vs) != D3D_OK) {
            ADD_FAILURE() << D3d9LastShaderError(dev);
            return false;
        }
        std::vector<D3DVERTEXELEMENT9> decl = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}};
        if ((format & 0x400E) == 6)
            decl.push_back({0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BLENDINDICES, 0});
        if (format & 0x10)
            decl.push_back({0, 16, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0});
        if (format & 0x100)
            decl.push_back({0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0});
        decl.push_back(D3DDECL_END());
        IDirect3DVertexDeclaration9* vd = nullptr;
        EXPECT_EQ(dev->CreateVertexDeclaration(decl.data(), &vd), D3D_OK);
        dev->SetVertexDeclaration(vd);
        dev->SetVertexShader(vs);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        SetConstant(bindings, SHADER_CONST_WORLD_VIEW_PROJ, std::vector<float>(identity, identity + 16));
        SetConstant(bindings, SHADER_CONST_VIEW_PROJ, std::vector<float>(identity, identity + 16));
        SetConstant(bindings, SHADER_CONST_WORLD, std::vector<float>(&WORLD[0][0], &WORLD[0][0] + 12));
        constants(bindings);
        IDirect3DPixelShader9* ps = nullptr;
        if (read != Read::Diffuse || part != Part::Whole) {
            std::vector<u32> p;
            std::string error;
            EXPECT_TRUE(D3d9AssembleShader(PixelProgram(read), &p, &error)) << error;
            EXPECT_EQ(dev->CreatePixelShaderFromBlob(p.data(), (u32)p.size() * 4, &ps), D3D_OK);
            dev->SetPixelShader(ps);
        }
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, (u32)grid.size(), grid.data(), sizeof(Vertex)), D3D_OK);
        dev->SetPixelShader(nullptr);
        dev->SetVertexShader(nullptr);
        dev->SetVertexDeclaration(nullptr);
        if (ps)
            ps->Release();
        vd->Release();
        vs->Release();
        return true;
    }

    // Draws the key twice and keeps the outputs of the grid's vertices to within 1 / 255^2.
    bool DrawPrecise(u32 options, u32 format, const std::vector<u32>& sources, const std::vector<Vertex>& grid,
                     const std::function<void(const std::vector<u32>&)>& constants, Read read) {
        part = Part::Floor;
        const bool made = Draw(options, format, sources, grid, constants, read);
        const std::vector<Rgba> whole = ReadBack();
        part = Part::Fraction;
        const bool madeAgain = made && Draw(options, format, sources, grid, constants, read);
        const std::vector<Rgba> fraction = ReadBack();
        part = Part::Whole;
        precise.assign(grid.size(), Outputs{});
        for (u32 i = 0; i < grid.size(); ++i) {
            const auto [x, y] = Pixel(i);
            const Rgba w = whole[y * W + x], f = fraction[y * W + x];
            const int wc[4] = {w.r, w.g, w.b, w.a}, fc[4] = {f.r, f.g, f.b, f.a};
            for (u32 c = 0; c < 4; ++c)
                precise[i].v[c] = std::min(((float)wc[c] + (float)fc[c] / 255.0f) / 255.0f, 1.0f);
        }
        return madeAgain;
    }

    // Compares the outputs of DrawPrecise with the expected ones within 1e-3. An expected output
    // outside 0..1 is only held to the clamped end within 1.5 / 255: the target clamps it.
    void ExpectPrecise(const std::vector<Vertex>& grid, const std::function<Outputs(u32, const Vertex&)>& expected,
                       u32 channels = 3) {
        ASSERT_EQ(precise.size(), grid.size());
        for (u32 i = 0; i < grid.size(); ++i) {
            const Outputs want = expected(i, grid[i]);
            for (u32 c = 0; c < channels; ++c) {
                const float w = want.v[c];
                const float tolerance = (w <= 0.0f || w >= 1.0f) ? 1.5f / 255.0f : 1e-3f;
                EXPECT_NEAR(precise[i].v[c], std::clamp(w, 0.0f, 1.0f), tolerance) << "vertex " << i << " channel " << c;
            }
        }
    }

    // Compares the pixels of the grid with the expected outputs (clamped to 0..1), red to blue.
    void Expect(const std::vector<Vertex>& grid, const std::function<Outputs(u32, const Vertex&)>& expected,
                u32 channels = 3) {
        const std::vector<Rgba> px = ReadBack();
        for (u32 i = 0; i < grid.size(); ++i) {
            const auto [x, y] = Pixel(i);
            const Rgba got = px[y * W + x];
            const Outputs want = expected(i, grid[i]);
            const int g[4] = {got.r, got.g, got.b, got.a};
            for (u32 c = 0; c < channels; ++c) {
                const float w = std::clamp(want.v[c], 0.0f, 1.0f) * 255.0f;
                EXPECT_NEAR((float)g[c], w, 1.5f) << "vertex " << i << " channel " << c;
            }
        }
    }
};

constexpr u32 NO_HAZE = SHADER_HAZE_NONE << 6;
constexpr u32 FMT = 0x2 | 0x10 | 0x100;  // position, normal, one coordinate set

const V3 LIGHT_DIR = Normalised({0.3f, -0.5f, -0.8f});
const float AMBIENT[4] = {0.1f, 0.05f, 0.2f, 0};
const float DIFFUSE0[4] = {0.7f, 0.5f, 0.3f, 0};
const float DIFFUSE1[4] = {0.2f, 0.6f, 0.4f, 0};
const V3 LIGHT_DIR1 = Normalised({-0.6f, 0.2f, -0.7f});
const V3 CAMERA = {0.3f, -0.4f, 2.0f};

TEST_F(Dx9ShaderGl, DirectionalLightingClampedWrappedOrScaledByTheEye) {
    auto constants = [&](const std::vector<u32>& b) {
        SetConstant(b, SHADER_CONST_LIGHT_AMBIENT, {AMBIENT[0], AMBIENT[1], AMBIENT[2], AMBIENT[3]});
        SetConstant(b, SHADER_CONST_LIGHT_DIR_DIR0, {LIGHT_DIR.x, LIGHT_DIR.y, LIGHT_DIR.z, 0});
        SetConstant(b, SHADER_CONST_LIGHT_DIR_DIFFUSE0, {DIFFUSE0[0], DIFFUSE0[1], DIFFUSE0[2], 0});
        SetConstant(b, SHADER_CONST_LIGHT_DIR_DIR0 + 1, {LIGHT_DIR1.x, LIGHT_DIR1.y, LIGHT_DIR1.z, 0});
        SetConstant(b, SHADER_CONST_LIGHT_DIR_DIFFUSE0 + 1, {DIFFUSE1[0], DIFFUSE1[1], DIFFUSE1[2], 0});
        SetConstant(b, SHADER_CONST_CAMERA_POSITION, {CAMERA.x, CAMERA.y, CAMERA.z, 1});
    };
    const struct {
        const char* what;
        u32 extra;
        float halve;
    } cases[] = {
        {"N.L clamped", 0, 1},
        {"N.L wrapped", SHADER_OPT_WRAP, 1},
        {"N.L scaled by N.E", SHADER_OPT_SCALE_BY_EYE, 1},
        {"halved", SHADER_OPT_HALVE, 0.5f},
    };
    const std::vector<Vertex> grid = Grid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(DrawPrecise(SHADER_OPT_DIFFUSE | c.extra | NO_HAZE | 2, FMT, {}, grid, constants, Read::Diffuse));
        ExpectPrecise(grid, [&](u32, const Vertex& v) {
            const V3 n = WorldDir({v.nx, v.ny, v.nz});
            const V3 eye = Normalised(CAMERA - WorldPoint({v.x, v.y, v.z}));
            Outputs o{};
            const V3 dirs[2] = {LIGHT_DIR, LIGHT_DIR1};
            const float* diffuse[2] = {DIFFUSE0, DIFFUSE1};
            float sum[3] = {AMBIENT[0], AMBIENT[1], AMBIENT[2]};
            for (u32 l = 0; l < 2; ++l) {
                float t = Dot(n, dirs[l] * -1.0f);
                if (c.extra & SHADER_OPT_WRAP)
                    t = (t * 0.5f + 0.5f) * (t * 0.5f + 0.5f);
                t = (c.extra & SHADER_OPT_SCALE_BY_EYE) ? t * Dot(n, eye) : std::max(t, 0.0f);
                for (u32 k = 0; k < 3; ++k)
                    sum[k] += t * diffuse[l][k];
            }
            for (u32 k = 0; k < 3; ++k)
                o.v[k] = sum[k] * c.halve;
            o.v[3] = 1;
            return o;
        }, 4);
    }
}

TEST_F(Dx9ShaderGl, PointLightsFallOffWithDistanceInsideTheirRange) {
    const V3 pos[2] = {{0.1f, 0.2f, 0.9f}, {-0.5f, -0.3f, 0.6f}};
    const float colour[2][4] = {{0.6f, 0.3f, 0.2f, 1.2f}, {0.2f, 0.5f, 0.7f, 0.9f}};  // w: the range
    const float scale[2] = {0.5f, 0.35f};                                          // P.w
    auto constants = [&](const std::vector<u32>& b) {
        SetConstant(b, SHADER_CONST_LIGHT_AMBIENT, {AMBIENT[0], AMBIENT[1], AMBIENT[2], 0});
        for (u32 l = 0; l < 2; ++l) {
            SetConstant(b, SHADER_CONST_LIGHT_PT_POS0 + l, {pos[l].x, pos[l].y, pos[l].z, scale[l]});
            SetConstant(b, SHADER_CONST_LIGHT_PT_DIFFUSE0 + l,
                        {colour[l][0], colour[l][1], colour[l][2], colour[l][3]});
        }
    };
    const std::vector<Vertex> grid = Grid();
    ASSERT_TRUE(DrawPrecise(SHADER_OPT_DIFFUSE | NO_HAZE | 2 << 3, FMT, {}, grid, constants, Read::Diffuse));
    u32 outside = 0;
    ExpectPrecise(grid, [&](u32, const Vertex& v) {
        const V3 n = WorldDir({v.nx, v.ny, v.nz});
        const V3 p = WorldPoint({v.x, v.y, v.z});
        float sum[3] = {AMBIENT[0], AMBIENT[1], AMBIENT[2]};
        for (u32 l = 0; l < 2; ++l) {
            const V3 d = pos[l] - p;
            const float dist = std::sqrt(Dot(d, d));
            if (dist >= colour[l][3]) {
                ++outside;
                continue;
            }
            const float t = std::max(Dot(n, d * (1.0f / dist)), 0.0f) * scale[l] / dist;
            for (u32 k = 0; k < 3; ++k)
                sum[k] += t * colour[l][k];
        }
        return Outputs{{sum[0], sum[1], sum[2], 1}};
    });
    EXPECT_GT(outside, 0u) << "some vertices lie beyond a light's range";
}

TEST_F(Dx9ShaderGl, DualOutputsSplitTheFirstLightFromTheRest) {
    auto constants = [&](const std::vector<u32>& b) {
        SetConstant(b, SHADER_CONST_LIGHT_AMBIENT, {AMBIENT[0], AMBIENT[1], AMBIENT[2], 0});
        SetConstant(b, SHADER_CONST_LIGHT_DIR_DIR0, {LIGHT_DIR.x, LIGHT_DIR.y, LIGHT_DIR.z, 0});
        SetConstant(b, SHADER_CONST_LIGHT_DIR_DIFFUSE0, {DIFFUSE0[0], DIFFUSE0[1], DIFFUSE0[2], 0});
        SetConstant(b, SHADER_CONST_LIGHT_DIR_DIR0 + 1, {LIGHT_DIR1.x, LIGHT_DIR1.y, LIGHT_DIR1.z, 0});
        SetConstant(b, SHADER_CONST_LIGHT_DIR_DIFFUSE0 + 1, {DIFFUSE1[0], DIFFUSE1[1], DIFFUSE1[2], 0});
    };
    const std::vector<Vertex> grid = Grid();
    auto term = [](const Vertex& v, V3 dir) { return std::max(Dot(WorldDir({v.nx, v.ny, v.nz}), dir * -1.0f), 0.0f); };
    // oD0: light 0 alone (the dual accumulator only adds what is below 0, which is nothing here).
    ASSERT_TRUE(DrawPrecise(SHADER_OPT_DIFFUSE | SHADER_OPT_DUAL | NO_HAZE | 2, FMT, {}, grid, constants, Read::Diffuse));
    ExpectPrecise(grid, [&](u32, const Vertex& v) {
        const float t = term(v, LIGHT_DIR);
        return Outputs{{t * DIFFUSE0[0], t * DIFFUSE0[1], t * DIFFUSE0[2], 0}};
    });
    // oD1: the ambient colour and light 1.
    ASSERT_TRUE(DrawPrecise(SHADER_OPT_DIFFUSE | SHADER_OPT_DUAL | NO_HAZE | 2, FMT, {}, grid, constants, Read::Specular));
    ExpectPrecise(grid, [&](u32, const Vertex& v) {
        const float t = term(v, LIGHT_DIR1);
        return Outputs{{AMBIENT[0] + t * DIFFUSE1[0], AMBIENT[1] + t * DIFFUSE1[1], AMBIENT[2] + t * DIFFUSE1[2], 1}};
    });
}

TEST_F(Dx9ShaderGl, TextureCoordinatesFromVectorsAndMatrices) {
    const float texTrans[12] = {0.5f, 0, 0, 0.25f, 0, 0.25f, 0, 0.5f, 0, 0, 0.5f, 0.5f};
    auto constants = [&](const std::vector<u32>& b) {
        SetConstant(b, SHADER_CONST_LIGHT_DIR_DIR0, {LIGHT_DIR.x, LIGHT_DIR.y, LIGHT_DIR.z, 0});
        SetConstant(b, SHADER_CONST_CAMERA_POSITION, {CAMERA.x, CAMERA.y, CAMERA.z, 1});
        SetConstant(b, SHADER_CONST_TEX_TRANS0, std::vector<float>(texTrans, texTrans + 12));
    };
    auto half = [](V3 a) { return Outputs{{a.x * 0.5f + 0.5f, a.y * 0.5f + 0.5f, a.z * 0.5f + 0.5f, 1}}; };
    const struct {
        const char* what;
        u32 source;
        std::function<Outputs(const Vertex&)> expected;
    } cases[] = {
        {"world normal, as a colour", 0x3B | 0x200 | 0x20000,
         [&](const Vertex& v) { return half(WorldDir({v.nx, v.ny, v.nz})); }},
        {"half angle, as a colour", 0x39 | 0x20000,
         [&](const Vertex& v) {
             const V3 eye = Normalised(CAMERA - WorldPoint({v.x, v.y, v.z}));
             return half(Normalised(eye - LIGHT_DIR));
         }},
        {"reflection of the world eye direction, as a colour", 0x38 | 0x200 | 0x2000 | 0x20000,
         [&](const Vertex& v) {
             const V3 n = WorldDir({v.nx, v.ny, v.nz});
             const V3 a = Normalised(CAMERA - WorldPoint({v.x, v.y, v.z})) * -1.0f;
             return half(a - n * (2 * Dot(a, n)));
         }},
        {"sphere map of the world normal", 0x3B | 0x400,
         [&](const Vertex& v) {
             const V3 n = WorldDir({v.nx, v.ny, v.nz});
             return Outputs{{n.x * 0.5f + 0.5f, -n.y * 0.5f + 0.5f, 0, 1}};
         }},
        {"set 0 through a two-row matrix", 0x8000,
         [&](const Vertex& v) { return Outputs{{0.5f * v.u + 0.25f, 0.25f * v.v + 0.5f, 0, 1}}; }},
    };
    const std::vector<Vertex> grid = Grid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool colour = (c.source & 0x20000) != 0;
        ASSERT_TRUE(DrawPrecise(NO_HAZE, FMT, {c.source}, grid, constants, colour ? Read::Diffuse : Read::TexCoord0));
        ExpectPrecise(grid, [&](u32, const Vertex& v) { return c.expected(v); }, colour ? 3 : 2);
    }
}

TEST_F(Dx9ShaderGl, SkinnedProgramsReadTheirBonesRows) {
    // Bone k moves z by 0.1 + 0.005 k; its other rows keep x and y. A palette index that lands on
    // another row reads another bone's rows, or an x or y row, and moves z elsewhere.
    std::vector<float> bones(67 * 12, 0);
    for (u32 k = 0; k < 67; ++k) {
        float* b = &bones[k * 12];
        b[0] = 1;
        b[5] = 1;
        b[10] = 1;
        b[11] = 0.1f + 0.005f * (float)k;
    }
    auto constants = [&](const std::vector<u32>& b) { SetConstant(b, SHADER_CONST_BONES, bones); };
    const u32 palette[8] = {0, 42, 43, 66, 21, 64, 65, 1};
    const std::vector<Vertex> grid = Grid([&](u32 i) { return palette[i % 8]; });
    // The index byte k arrives as k / 255 and the address register rounds to nearest. Scaled by
    // 768, bone k lands at 3k + 0.0118k, which rounds up to row 3k + 1 from k = 43; the program's
    // own scale keeps every bone of the palette on its first row.
    const struct {
        const char* what;
        float scale;
        u32 firstWrongBone;
    } cases[] = {{"the program's scale", 0, 67}, {"scaled by 768", 768.0f, 43}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        editTokens = nullptr;
        if (c.scale != 0)
            editTokens = [&](std::vector<u32>& tokens) {
                u32 replaced = 0;
                for (u32& t : tokens)
                    if (t == std::bit_cast<u32>(765.01f)) {
                        t = std::bit_cast<u32>(c.scale);
                        ++replaced;
                    }
                EXPECT_EQ(replaced, 1u);
            };
        // World position out as a three-component coordinate: its z is the bone's move.
        ASSERT_TRUE(Draw(NO_HAZE, 0x6 | 0x100, {0x3C | 0x200}, grid, constants, Read::TexCoord0));
        const std::vector<Rgba> px = ReadBack();
        for (u32 i = 0; i < grid.size(); ++i) {
            const auto [x, y] = Pixel(i);
            const u32 bone = palette[i % 8];
            const float want = (0.25f + 0.1f + 0.005f * (float)bone) * 255.0f;
            if (bone < c.firstWrongBone)
                EXPECT_NEAR((float)px[y * W + x].b, want, 1.5f) << "bone " << bone;
            else
                EXPECT_GT(std::fabs((float)px[y * W + x].b - want), 10.0f) << "bone " << bone;
        }
    }
    editTokens = nullptr;
}

TEST_F(Dx9ShaderGl, DistanceAndHeightHaze) {
    // The fog factor blends a black object colour with a white fog colour: the pixel shows 1 - f.
    const float params[4] = {0, 0, 0.8f, 0.9f};   // f = 0.9 - 0.8 depth
    const float height[4] = {0, 0.3f, 2.0f, 0.6f};  // f = min(distance, 0.6 - 2 z), max with 1 - 0.3 depth
    const float view[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 1, 0.1f};
    auto constants = [&](const std::vector<u32>& b) {
        SetConstant(b, SHADER_CONST_HAZE_PARAMS, std::vector<float>(params, params + 4));
        SetConstant(b, SHADER_CONST_HAZE_HEIGHT, std::vector<float>(height, height + 4));
        SetConstant(b, SHADER_CONST_VIEW, std::vector<float>(view, view + 12));
        const float worldView[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 1, 0.1f};
        SetConstant(b, SHADER_CONST_WORLD_VIEW, std::vector<float>(worldView, worldView + 12));
        SetConstant(b, SHADER_CONST_LIGHT_AMBIENT, {0, 0, 0, 0});
    };
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
    const std::vector<Vertex> grid = Grid();
    // Lit programs have the world position, and take the view depth from it.
    auto depth = [&](const Vertex& v, bool fromWorld) {
        const V3 p = fromWorld ? WorldPoint({v.x, v.y, v.z}) : V3{v.x, v.y, v.z};
        return 0.5f * p.y + p.z + 0.1f;
    };
    const struct {
        const char* what;
        u32 mode;
        std::function<float(const Vertex&)> fog;
    } cases[] = {
        {"distance", SHADER_HAZE_DISTANCE, [&](const Vertex& v) { return 0.9f - 0.8f * depth(v, true); }},
        {"height", SHADER_HAZE_HEIGHT,
         [&](const Vertex& v) {
             const float d = depth(v, true), z = WorldPoint({v.x, v.y, v.z}).z;
             return std::max(std::min(0.9f - 0.8f * d, 0.6f - 2.0f * z), 1.0f - 0.3f * d);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Draw(SHADER_OPT_DIFFUSE | c.mode << 6, FMT, {}, grid, constants, Read::Diffuse));
        Expect(grid, [&](u32, const Vertex& v) {
            const float f = std::clamp(c.fog(v), 0.0f, 1.0f);
            return Outputs{{1 - f, 1 - f, 1 - f, 1}};
        });
    }
    dev->SetRenderState(D3DRS_FOGENABLE, 0);
}

}  // namespace

}  // namespace Dx9ShaderGlTests
