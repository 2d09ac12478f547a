// The pass programs the program carries, drawn on the Direct3D 9 layer over Mesa: each vertex and
// pixel program is taken from its material file's shader chunk, drawn on the unit square (or the
// grid) into render targets with its named constants, read back, and compared with a CPU version
// of what the pass computes, sampling bilinearly at Direct3D 9 texel addresses (clamped).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/Services/PostProc/PostProcMaterials.h"
#include "Tests/Engine/Services/PostProc/Gl/PostProcCpu.h"
#include "Tests/Platform/D3d9/D3d9Fixture.h"

namespace PostProcPassGlTests {

namespace {

using namespace PostProcCpu;

// ---- The programs of a material file -------------------------------------------------------

u32 Load32(const u8* p) {
    // The pointer may sit at an odd address inside the file's bytes, so the word is copied out
    // rather than read through a cast u32 pointer.
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
// Offsets in the file are signed and count from the word that holds them. A word at byte 100 with
// the value 20 leads to byte 120, and one with the value -8 leads back to byte 92.
const u8* Follow(const u8* p) {
    return p + (i32)Load32(p);
}

// The tokens are a copy of their own, so they are aligned for the device and their size in bytes
// is four times the vector's size.
struct Program {
    std::vector<u32> tokens;
    std::map<std::string, u32> registers;  // constant name -> first register
};

// Program i of the file's shader chunk (0 the pixel program, 1 the vertex program).
Program ProgramOf(u32 material, u32 i) {
    // The helper returns a value, so it can't use ASSERT, which needs a void function. A failed
    // expectation below is recorded and the reading goes on.
    const PostProcMaterialFile& f = PostProcGetMaterialFile(material);
    // The 40 bytes are 4 of magic, 4 of version, 8 of chunk type and size, and the 24 of the
    // header chunk's body.
    const u8* chunk = f.data + 40;  // after "AMAT", the version and the 24-byte header chunk
    EXPECT_EQ(Load32(chunk), 0x53395844u);
    // The word at chunk + 16 counts the programs, so an index equal to it is already outside the
    // table.
    EXPECT_LT(i, Load32(chunk + 16));
    // Two steps: the word at chunk + 20 leads to the program table, then entry i leads to the
    // program. Each offset counts from its own entry, so the 4 * i must be added before the second
    // Follow.
    const u8* blob = Follow(Follow(chunk + 20) + 4 * i);
    Program p;
    // The count is in 32-bit tokens, not bytes, hence the factor of 4 in the bounds check and the
    // copy.
    const u32 count = Load32(blob + 8);
    const u8* tokens = Follow(blob + 12);
    EXPECT_LE(tokens + 4 * (size_t)count, f.data + f.bytes);
    p.tokens.resize(count);
    std::memcpy(p.tokens.data(), tokens, 4 * (size_t)count);
    // Constants are two parallel tables of the same length: one word per slot, and one
    // self-relative offset per name.
    const u32 constants = Load32(blob + 16);
    const u8* slots = Follow(blob + 20);
    const u8* names = Follow(blob + 24);
    // The low 16 bits of a slot word are the register, and the upper half is masked away. Names
    // are zero-terminated strings, copied into the map's keys.
    for (u32 c = 0; c < constants; ++c)
        p.registers[reinterpret_cast<const char*>(Follow(names + 4 * c))] = Load32(slots + 4 * c) & 0xFFFF;
    return p;
}

// ---- Pictures and the CPU passes --------------------------------------------------------------

// Bytes as the device stores them (B, G, R, A), quantised to what the texture holds.
std::vector<u8> Bytes(const Image& im) {
    // Channels are held as R, G, B, A, so 2 - k swaps red and blue while alpha stays at index 3.
    // The clamp keeps the rounded value within a byte: 0.5 gives 127.5, stored as 128.
    std::vector<u8> b(im.px.size() * 4);
    for (size_t i = 0; i < im.px.size(); ++i)
        for (u32 k = 0; k < 4; ++k)
            b[i * 4 + (k < 3 ? 2 - k : 3)] = (u8)std::lround(std::clamp(im.px[i].c[k], 0.0f, 1.0f) * 255);
    return b;
}
// Smooth: slow waves of each channel. Sharp: blocks of saturated colours, one pixel wide lines.
Image Smooth(u32 w, u32 h) {
    // The waves stay within 0.05 to 0.95 and the blue ramp stays below 1, so no channel is cut off
    // at either end of the byte range.
    Image im{w, h, std::vector<Px>(w * h)};
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            im.At(x, y) = {{0.5f + 0.45f * std::sin(x * 0.21f + y * 0.05f),
                            0.5f + 0.45f * std::cos(y * 0.17f), (float)(x + y) / (w + h), 1.0f}};
    // The CPU passes read this picture while the device reads its 8-bit copy. Rounding here keeps
    // the two sources equal, which the comparisons at tolerance 0 depend on.
    return Quantised(im);
}
Image Sharp(u32 w, u32 h) {
    Image im{w, h, std::vector<Px>(w * h)};
    static const float colours[5][3] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 0.8f, 1}, {0.2f, 1, 0.1f}};
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            // Blocks are 5 pixels wide and 3 high, and each band of rows moves two colours on.
            // Pixel (12, 4) gives 2 + 2 * 1 = 4, the last colour.
            const float* c = colours[(x / 5 + 2 * (y / 3)) % 5];
            // Columns 7, 18, 29 and so on turn white whatever the block, which gives the bilinear
            // reads a one-pixel detail to get wrong.
            if (x % 11 == 7)
                c = colours[0];
            im.At(x, y) = {{c[0], c[1], c[2], 1.0f}};
        }
    return im;
}

// The grid's displacement of a vertex (x, y): three waves, faded out towards the edges.
struct Wave {
    float amplitude, frequency, phase;  // DistortAFT: A, F (times pi), T
};
// Works out how far the unit-square point (x, y) moves, without changing it. One wave pushes along
// the line from the centre and two push along the diagonals; their sum is divided by 3 and scaled
// by the amplitude. With falloff false the result is the whole displacement, before any fading at
// the edges.
void Displace(float x, float y, const Wave& wv, float* dx, float* dy, bool falloff = true) {
    const float px = x - 0.5f, py = y - 0.5f;
    // The lower bound makes r at least 1e-6, so the division below is defined at the exact centre,
    // where px and py are 0 and the radial part comes out as 0.
    const float r = std::sqrt(std::max(px * px + py * py, 1e-12f));
    const float s2 = std::sqrt(2.0f);
    // Dividing by r here turns (px, py) into a unit direction when it is multiplied in below, so
    // the radial push has length |sin|, whatever the distance.
    const float radial = std::sin(r * wv.frequency + wv.phase) / r;
    const float d1 = std::sin(s2 * (px + py) * wv.frequency + wv.phase);
    const float d2 = std::sin(s2 * (py - px) * wv.frequency + wv.phase);
    float ox = px * radial + s2 * d1 - s2 * d2;
    float oy = py * radial + s2 * d1 + s2 * d2;
    float f = 1;
    if (falloff) {
        // The factor rises from 0 on a border to 1 a tenth of the way in, and the two axes
        // multiply. At x = 0.05 and y = 0.5 it is 0.5 * 1 = 0.5; at (0.05, 0.05) it is 0.25.
        f = std::min(1.0f, 10 * std::min(x, 1 - x)) * std::min(1.0f, 10 * std::min(y, 1 - y));
        // Rounding can leave a tiny remainder at a border; cutting it to 0 keeps border points
        // exactly in place.
        if (f < 0.001f)
            f = 0;
    }
    *dx = ox * f * wv.amplitude / 3;
    *dy = oy * f * wv.amplitude / 3;
}

// ---- The device side ------------------------------------------------------------------------

constexpr u32 FULL_W = 64, FULL_H = 48, QUARTER_W = FULL_W / 4, QUARTER_H = FULL_H / 4;

// Run carries most of the tests: it loads a material's two programs, draws with them into a fresh
// target and hands back the pixels. The last test sets up its own draw because it needs points and
// a target that lasts over several draws.
class PostProcPassGl : public D3d9Test {
protected:
    void SetUp() override {
        D3d9Test::SetUp();
        // A vertex is a position and nothing else, three floats. The vertex programs therefore
        // have to derive their texture coordinates from the position and the constants.
        dev->SetFVF(D3DFVF_XYZ);
        // With blending off the target receives the pixel program's output unchanged, alpha
        // included.
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
    void TearDown() override {
        // Textures are released before the base fixture is torn down, because they were made on
        // its device.
        for (IDirect3DTexture9* t : m_textures)
            t->Release();
        D3d9Test::TearDown();
    }

    // The fixture holds the reference until TearDown, so a caller can bind the texture and forget
    // it. Two calls with the same picture make two textures.
    IDirect3DTexture9* Texture(const Image& im) {
        IDirect3DTexture9* t = MakeTexture(im.w, im.h, D3DFMT_A8R8G8B8, Bytes(im));
        m_textures.push_back(t);
        return t;
    }

    // Draws material m's programs with the named constants over sources into a w x h target;
    // the grid instead of the unit square when grid is set. Returns the read-back picture.
    Image Run(u32 m, const std::vector<const Image*>& sources, const std::map<std::string, Vec4>& constants,
              u32 w, u32 h, bool grid = false) {
        const Program ps = ProgramOf(m, 0), vs = ProgramOf(m, 1);
        IDirect3DPixelShader9* pixel = nullptr;
        IDirect3DVertexShader9* vertex = nullptr;
        // These are expectations, not assertions, because Run returns a picture. The null check
        // after them is what stops the draw when a program was refused.
        EXPECT_EQ(dev->CreatePixelShaderFromBlob(ps.tokens.data(), u32(ps.tokens.size() * 4), &pixel), D3D_OK)
            << D3d9LastShaderError(dev);
        EXPECT_EQ(dev->CreateVertexShaderFromBlob(vs.tokens.data(), u32(vs.tokens.size() * 4), &vertex),
                  D3D_OK)
            << D3d9LastShaderError(dev);
        if (!pixel || !vertex)
            return {};
        // A constant that the program names must be in the map, or the test fails with its name.
        // Extra entries in the map are ignored, so one map can serve several materials. Each
        // constant takes a single four-float register.
        for (const auto& [name, reg] : vs.registers) {
            EXPECT_TRUE(constants.count(name)) << name;
            if (constants.count(name))
                dev->SetVertexShaderConstantF(reg, constants.at(name).data(), 1);
        }
        for (const auto& [name, reg] : ps.registers) {
            EXPECT_TRUE(constants.count(name)) << name;
            if (constants.count(name))
                dev->SetPixelShaderConstantF(reg, constants.at(name).data(), 1);
        }
        // The order of sources is the sampler order: the scene is 0 and the second picture is 1.
        // Clamped, linear reads without mip levels match the way the CPU side samples.
        for (u32 s = 0; s < sources.size(); ++s) {
            dev->SetTexture(s, Texture(*sources[s]));
            dev->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            dev->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            dev->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            dev->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            dev->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        }
        IDirect3DTexture9* target = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     &target, nullptr),
                  D3D_OK);
        // GetSurfaceLevel and GetRenderTarget both add a reference, so surface and back need their
        // own Release at the end.
        IDirect3DSurface9* surface = nullptr;
        target->GetSurfaceLevel(0, &surface);
        IDirect3DSurface9* back = nullptr;
        dev->GetRenderTarget(0, &back);
        dev->SetRenderTarget(0, surface);
        // No depth surface is bound, so no depth test can drop pixels and its size need not suit
        // the target's.
        dev->SetDepthStencilSurface(nullptr);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        dev->SetVertexShader(vertex);
        dev->SetPixelShader(pixel);
        // The unit square is a strip of four corners: (0,0), (1,0), (0,1), (1,1). The grid is a
        // plain triangle list.
        const std::vector<float> v =
            grid ? GridTriangles() : std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        // The stride of 12 bytes is three floats. A grid triangle takes 9 floats, so the 39 x 39
        // cells give 3042 triangles.
        EXPECT_EQ(dev->DrawPrimitiveUP(grid ? D3DPT_TRIANGLELIST : D3DPT_TRIANGLESTRIP,
                                       grid ? u32(v.size() / 9) : 2, v.data(), 12),
                  D3D_OK);
        // The pixels are read before the old target is put back and the surface released.
        const std::vector<Rgba> px = ReadBack(surface);
        dev->SetRenderTarget(0, back);
        dev->SetVertexShader(nullptr);
        dev->SetPixelShader(nullptr);
        // Unbinding the textures, like the programs above, keeps one run's state from reaching the
        // next.
        for (u32 s = 0; s < sources.size(); ++s)
            dev->SetTexture(s, nullptr);
        back->Release();
        surface->Release();
        target->Release();
        vertex->Release();
        pixel->Release();
        Image out{w, h, std::vector<Px>(w * h)};
        for (size_t i = 0; i < px.size(); ++i)
            out.px[i] = {{px[i].r / 255.0f, px[i].g / 255.0f, px[i].b / 255.0f, px[i].a / 255.0f}};
        return out;
    }

    // The 40 x 40 grid's triangles, (a, a + 1, a + 40) and (a + 40, a + 1, a + 41) per cell.
    static std::vector<float> GridTriangles() {
        std::vector<float> v;
        // Turns a vertex number into its place in the unit square: the remainder is the column and
        // the integer quotient the row. Number 41 becomes (1/39, 1/39, 0).
        auto put = [&](u32 i) { v.insert(v.end(), {(i % 40) / 39.0f, (i / 40) / 39.0f, 0.0f}); };
        for (u32 r = 0; r < 39; ++r)
            for (u32 c = 0; c < 39; ++c) {
                // The cell's top left vertex. Rows and columns stop at 38, so the largest number
                // used is 38 * 40 + 38 + 41 = 1599, the last of the 1600.
                const u32 a = r * 40 + c;
                for (u32 i : {a, a + 1, a + 40, a + 40, a + 1, a + 41})
                    put(i);
            }
        return v;
    }

    std::vector<IDirect3DTexture9*> m_textures;
};

// The quarter picture is generated at its own size, not reduced from the full one, so a pass that
// reads the wrong source gives a different result.
struct Pictures {
    const char* what;
    Image full, quarter;
};
std::vector<Pictures> Inputs() {
    return {{"smooth", Smooth(FULL_W, FULL_H), Smooth(QUARTER_W, QUARTER_H)},
            {"sharp", Sharp(FULL_W, FULL_H), Sharp(QUARTER_W, QUARTER_H)}};
}

// The size of one texel in texture coordinates, in the first two components; 64 x 48 gives 1/64
// and 1/48.
Vec4 DimsInv(u32 w, u32 h) {
    return {1.0f / w, 1.0f / h, 0, 0};
}

TEST_F(PostProcPassGl, CopyAndDownsample) {
    for (const Pictures& in : Inputs()) {
        SCOPED_TRACE(in.what);
        const Image& s = in.full;
        const Vec4 inv = DimsInv(FULL_W, FULL_H);
        const Image copy = Run(POSTPROC_MAT_COPY, {&s}, {{"ScreenDimsInv", inv}}, FULL_W, FULL_H);
        // The half-texel offset lands every pixel on its texel: the copy is exact.
        EXPECT_TRUE(Matches(copy, s, 0));
        // The target is 16 x 12, but the constant still describes the 64 x 48 source, whose texels
        // the pass reads.
        const Image down = Run(POSTPROC_MAT_DOWNSAMPLE, {&s}, {{"ScreenDimsInv", inv}}, QUARTER_W, QUARTER_H);
        EXPECT_TRUE(Matches(down, Downsample(s, QUARTER_W, QUARTER_H, inv), 2));
    }
}

TEST_F(PostProcPassGl, Blurs) {
    for (const Pictures& in : Inputs()) {
        for (const float w : {1.0f, 2.5f}) {
            for (const bool vertical : {false, true}) {
                SCOPED_TRACE(std::string(in.what) + (vertical ? " vertical " : " horizontal ") +
                             std::to_string(w));
                const Image& s = in.quarter;
                // The texel size is that of the quarter picture, and the loop's w travels in the
                // fourth component. The device and the CPU blur get the same vector.
                const Vec4 params = {1.0f / QUARTER_W, 1.0f / QUARTER_H, 0, w};
                const Image got = Run(vertical ? POSTPROC_MAT_BLUR_V : POSTPROC_MAT_BLUR_H, {&s},
                                      {{"BlurParams", params}}, QUARTER_W, QUARTER_H);
                EXPECT_TRUE(Matches(got, Blur(s, params, vertical), 2));
            }
        }
    }
}

// The four combines of the scene (texture 0) with the blurred quarter (texture 1).
TEST_F(PostProcPassGl, Combines) {
    struct Case {
        const char* what;
        u32 material;
        float bloom, saturation;
        Vec4 tint;  // colour and amount
    };
    const Case cases[] = {
        {"bloom", POSTPROC_MAT_BLOOM, 0.3f, 1, {1, 1, 1, 0}},
        {"bloom screen", POSTPROC_MAT_BLOOM_SCREEN, 0.3f, 1, {1, 1, 1, 0}},
        {"grade", POSTPROC_MAT_BLOOM_GRADE, 0.2f, 0.4f, {1, 1, 1, 0}},
        {"grade, saturation past 1 saturates", POSTPROC_MAT_BLOOM_GRADE, 0.1f, 1.6f, {1, 1, 1, 0}},
        {"tint", POSTPROC_MAT_BLOOM_TINT, 0.15f, 0.7f, {0.9f, 0.5f, 0.2f, 0.8f}},
        {"tint, more saturation", POSTPROC_MAT_BLOOM_TINT, 0.0f, 1.4f, {0.3f, 0.6f, 1.0f, 0.5f}},
    };
    for (const Pictures& in : Inputs()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(in.what) + ": " + c.what);
            // The settings are mapped the way the shader constants expect: bloom 0.3 becomes
            // 0.302, saturation 1 becomes 0.988 and 1.6 becomes 1.576.
            const float amount = c.bloom * 0.98f + 0.008f, saturation = c.saturation * 0.98f + 0.008f;
            // The complement inverts the colour but keeps the amount: (0.9, 0.5, 0.2, 0.8) gives
            // (0.1, 0.5, 0.8, 0.8).
            const Vec4 tint = c.tint, comp = {1 - c.tint[0], 1 - c.tint[1], 1 - c.tint[2], c.tint[3]};
            const Vec4 inv = DimsInv(FULL_W, FULL_H);
            // One map covers all four materials; Run sets just those constants that the program
            // names.
            const std::map<std::string, Vec4> constants = {{"ScreenDimsInv", inv},
                                                           {"BloomAmount", All(amount)},
                                                           {"PostProcSaturation", All(saturation)},
                                                           {"PostProcTintColor", tint},
                                                           {"PostProcTintColorComp", comp}};
            // The blurred picture is of the other kind than the scene, so the two reads differ.
            const bool smooth = std::string(in.what) == "smooth";
            const Image second = smooth ? Sharp(QUARTER_W, QUARTER_H) : Smooth(QUARTER_W, QUARTER_H);
            const Image got = Run(c.material, {&in.full, &second}, constants, FULL_W, FULL_H);
            const Image want =
                Combine(c.material, in.full, second, {amount, saturation, tint, comp}, inv, FULL_W, FULL_H);
            EXPECT_TRUE(Matches(got, want, 2));
        }
    }
}

TEST_F(PostProcPassGl, MotionBlurScalesAboutTheCentreWithItsAlpha) {
    for (const Pictures& in : Inputs()) {
        for (const float zoom : {1.0f, 1.2f, 0.9f}) {
            SCOPED_TRACE(std::string(in.what) + " zoom " + std::to_string(zoom));
            const float amount = 0.6f;
            // The coordinate u is read at (2 - zoom) * u + (zoom - 1) / 2, which leaves 0.5 in
            // place. Zoom 1.2 reads 0.1 to 0.9, enlarging the picture; zoom 0.9 reads -0.05 to
            // 1.05, so its borders come from clamped texels.
            const Vec4 inv = DimsInv(FULL_W, FULL_H), motion = {(zoom - 1) / 2, 2 - zoom, 0, amount};
            const Image got = Run(POSTPROC_MAT_MOTION_BLUR, {&in.full},
                                  {{"ScreenDimsInv", inv}, {"MotionBlur", motion}}, FULL_W, FULL_H);
            const Image want = Draw(FULL_W, FULL_H, [&](float x, float y) {
                // The half-texel shift is added before the scaling, so it is scaled too. Adding it
                // afterwards would move the samples whenever zoom is not 1.
                Px p = Sample(in.full, motion[1] * (x + 0.5f * inv[0]) + motion[0],
                              motion[1] * (y + 0.5f * inv[1]) + motion[0]);
                // The pass replaces the picture's alpha with the amount; blending is off here, so
                // that value can be read straight from the target.
                p.c[3] = amount;
                return p;
            });
            EXPECT_TRUE(Matches(got, want, 2, true));
            if (zoom == 1.0f) {
                EXPECT_TRUE(Matches(got, in.full, 0));  // an unscaled copy
            }
        }
    }
}

// The grid moved by the waves, the pictures not: a CPU rasteriser of the moved grid samples the
// undisplaced coordinates interpolated over each triangle.
TEST_F(PostProcPassGl, DistortionMovesTheGridNotThePicture) {
    // The three waves can add up to at most about 3.83 / 3 of the amplitude, 0.0077 here, which is
    // under half a pixel across the 64-pixel width.
    const Wave wave = {0.006f, 3.0f * 3.14159265f, 0.7f};
    for (const Pictures& in : Inputs()) {
        SCOPED_TRACE(in.what);
        const Grade grade = {
            0.2f * 0.98f + 0.008f, 0.8f * 0.98f + 0.008f, {0.8f, 0.6f, 0.4f, 0.5f}, {0.2f, 0.4f, 0.6f, 0.5f}};
        const Vec4 inv = DimsInv(FULL_W, FULL_H);
        const Image& second = in.quarter;
        const Image got = Run(POSTPROC_MAT_DISTORT, {&in.full, &second},
                              {{"ScreenDimsInv", inv},
                               {"DistortAFT", {wave.amplitude, wave.frequency, wave.phase, 0}},
                               {"BloomAmount", All(grade.bloom)},
                               {"PostProcSaturation", All(grade.saturation)},
                               {"PostProcTintColor", grade.tint},
                               {"PostProcTintColorComp", grade.tintComp}},
                              FULL_W, FULL_H, true);
        // Rasterise: later triangles cover earlier ones, as drawn.
        Image want{FULL_W, FULL_H, std::vector<Px>(FULL_W * FULL_H, Px{{-1, -1, -1, -1}})};
        const std::vector<float> tri = GridTriangles();
        for (size_t t = 0; t < tri.size(); t += 9) {
            float sx[3], sy[3];
            // The corners are moved first and then scaled to pixels, while tri keeps the unmoved
            // positions for the texture coordinates.
            for (u32 k = 0; k < 3; ++k) {
                float dx, dy;
                Displace(tri[t + 3 * k], tri[t + 3 * k + 1], wave, &dx, &dy);
                sx[k] = (tri[t + 3 * k] + dx) * FULL_W;
                sy[k] = (tri[t + 3 * k + 1] + dy) * FULL_H;
            }
            // Twice the signed area. The weights below divide by it, so its sign cancels and
            // either winding works; a triangle of almost no area is skipped to avoid dividing by
            // zero.
            const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
            if (std::fabs(area) < 1e-9f)
                continue;
            // The triangle's bounding box, cut to the target so that corners moved outside can't
            // index past the picture.
            const int x0 = std::max(0, (int)std::floor(std::min({sx[0], sx[1], sx[2]})));
            const int x1 = std::min((int)FULL_W - 1, (int)std::ceil(std::max({sx[0], sx[1], sx[2]})));
            const int y0 = std::max(0, (int)std::floor(std::min({sy[0], sy[1], sy[2]})));
            const int y1 = std::min((int)FULL_H - 1, (int)std::ceil(std::max({sy[0], sy[1], sy[2]})));
            for (int py = y0; py <= y1; ++py)
                for (int px = x0; px <= x1; ++px) {
                    // Weights of the corners at the point (px, py). Direct3D 9 has its pixel
                    // centres at whole coordinates, so no half is added.
                    const float b1 = ((px - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (py - sy[0])) / area;
                    const float b2 = ((sx[1] - sx[0]) * (py - sy[0]) - (px - sx[0]) * (sy[1] - sy[0])) / area;
                    const float b0 = 1 - b1 - b2;
                    // The small margin keeps rounding from leaving a pixel on a shared edge out of
                    // both triangles. If both take it, the later one wins.
                    if (b0 < -1e-5f || b1 < -1e-5f || b2 < -1e-5f)
                        continue;
                    // Blends the unmoved corner positions, because the texture coordinates come
                    // from where a vertex was, not from where it went.
                    const float x = b0 * tri[t] + b1 * tri[t + 3] + b2 * tri[t + 6];
                    const float y = b0 * tri[t + 1] + b1 * tri[t + 4] + b2 * tri[t + 7];
                    // The scene is read half a texel in, and the second picture an eighth of a
                    // scene texel in: 0.125 / 64 = 1/512 across.
                    const Px s = Sample(in.full, x + 0.5f * inv[0], y + 0.5f * inv[1]);
                    const Px b = Sample(second, x + 0.125f * inv[0], y + 0.125f * inv[1]);
                    want.At(px, py) = Tinted(s, b, grade);
                }
        }
        EXPECT_TRUE(Matches(got, want, 2));
        // The waves moved the picture: it is no longer the undistorted combine.
        const Image still = Draw(FULL_W, FULL_H, [&](float x, float y) {
            return Tinted(Sample(in.full, x + 0.5f * inv[0], y + 0.5f * inv[1]),
                          Sample(second, x + 0.125f * inv[0], y + 0.125f * inv[1]), grade);
        });
        // The tolerance is wider than the 2 used above, so the waves must make a clear difference.
        // Without this, a wave too weak to see would let the first check pass on an unmoved grid.
        EXPECT_FALSE(Matches(got, still, 8));
    }
}

// Single grid vertices drawn as points into a large target: where each lands is where the
// vertex program moved it.
TEST_F(PostProcPassGl, DistortionLeavesTheBorderAndFadesTheNextRow) {
    // At this size a grid cell is 512 / 39, about 13 pixels, so a tolerance of one pixel places a
    // vertex well within its cell.
    constexpr u32 SIZE = 512;
    const Wave wave = {0.3f, 2.0f * 3.14159265f, 0.4f};
    const Program ps = ProgramOf(POSTPROC_MAT_DISTORT, 0), vs = ProgramOf(POSTPROC_MAT_DISTORT, 1);
    IDirect3DPixelShader9* pixel = nullptr;
    IDirect3DVertexShader9* vertex = nullptr;
    ASSERT_EQ(dev->CreatePixelShaderFromBlob(ps.tokens.data(), u32(ps.tokens.size() * 4), &pixel), D3D_OK);
    ASSERT_EQ(dev->CreateVertexShaderFromBlob(vs.tokens.data(), u32(vs.tokens.size() * 4), &vertex), D3D_OK);
    // A single white texel reads the same at any coordinate, so the point's colour doesn't depend
    // on where it was moved.
    const Image white{1, 1, {Px{{1, 1, 1, 1}}}};
    dev->SetTexture(0, Texture(white));
    dev->SetTexture(1, Texture(white));
    const Vec4 aft = {wave.amplitude, wave.frequency, wave.phase, 0}, inv = DimsInv(SIZE, SIZE);
    // No bloom, full saturation and a white tint are meant to keep the point bright, since land
    // finds it by red above 128.
    const Vec4 none = {0, 0, 0, 0}, one = All(1.0f);
    // map::at throws when the program lacks the name, so a renamed constant fails the test instead
    // of setting some other register.
    dev->SetVertexShaderConstantF(vs.registers.at("ScreenDimsInv"), inv.data(), 1);
    dev->SetVertexShaderConstantF(vs.registers.at("DistortAFT"), aft.data(), 1);
    dev->SetPixelShaderConstantF(ps.registers.at("BloomAmount"), none.data(), 1);
    dev->SetPixelShaderConstantF(ps.registers.at("PostProcSaturation"), one.data(), 1);
    dev->SetPixelShaderConstantF(ps.registers.at("PostProcTintColor"), one.data(), 1);
    dev->SetPixelShaderConstantF(ps.registers.at("PostProcTintColorComp"), none.data(), 1);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(
        dev->CreateRenderTarget(SIZE, SIZE, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr),
        D3D_OK);
    IDirect3DSurface9* back = nullptr;
    dev->GetRenderTarget(0, &back);
    dev->SetRenderTarget(0, target);
    dev->SetDepthStencilSurface(nullptr);
    dev->SetVertexShader(vertex);
    dev->SetPixelShader(pixel);
    // Where vertex (c, r) lands, in pixels; false when it is not on the target.
    auto land = [&](u32 c, u32 r, float* x, float* y) {
        // Clearing before each point leaves that vertex's pixels alone on the target.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        const float v[3] = {c / 39.0f, r / 39.0f, 0};
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, v, sizeof v), D3D_OK);
        const std::vector<Rgba> px = ReadBack(target);
        // The position is the mean of the lit pixels. Pixel i lies in column i % 512 and row i /
        // 512. With none lit the divisor is held at 1 and the result is false.
        float sx = 0, sy = 0, n = 0;
        for (u32 i = 0; i < px.size(); ++i)
            if (px[i].r > 128) {
                sx += i % SIZE, sy += i / SIZE, n += 1;
            }
        *x = sx / std::max(n, 1.0f), *y = sy / std::max(n, 1.0f);
        return n > 0;
    };
    // Vertices on the left and top borders stay where they are.
    for (const auto& [c, r] :
         {std::pair{0u, 5u}, {0u, 20u}, {0u, 33u}, {7u, 0u}, {20u, 0u}, {30u, 0u}, {0u, 0u}}) {
        // The right and bottom borders are left out because they land at 39 / 39 * 512 = 512, past
        // the last pixel, 511.
        SCOPED_TRACE(std::to_string(c) + ", " + std::to_string(r));
        float x, y;
        ASSERT_TRUE(land(c, r, &x, &y));
        EXPECT_NEAR(x, c / 39.0f * SIZE, 1.0f);
        EXPECT_NEAR(y, r / 39.0f * SIZE, 1.0f);
    }
    // One step from a border and far from the others: 10/39 of the whole displacement.
    for (const auto& [c, r] : {std::pair{20u, 1u}, {1u, 20u}, {18u, 38u}, {38u, 17u}}) {
        SCOPED_TRACE(std::to_string(c) + ", " + std::to_string(r));
        const float x0 = c / 39.0f, y0 = r / 39.0f;
        float fullX, fullY;
        // Falloff is off, so the 10/39 is applied by hand. Vertex (20, 1) has y = 1/39, giving
        // 10/39 on that axis, and is more than a tenth from the other borders, giving 1.
        Displace(x0, y0, wave, &fullX, &fullY, false);
        const float wantX = (x0 + fullX * 10 / 39) * SIZE, wantY = (y0 + fullY * 10 / 39) * SIZE;
        // The fixture moves the vertex by several pixels, and the whole displacement is far off.
        ASSERT_GT(std::hypot(fullX * 10 / 39, fullY * 10 / 39) * SIZE, 6.0f);
        float x, y;
        ASSERT_TRUE(land(c, r, &x, &y));
        EXPECT_NEAR(x, wantX, 1.0f);
        EXPECT_NEAR(y, wantY, 1.0f);
        float dx, dy;
        // The same factor must come out of Displace's own falloff, which the grid test relies on
        // for its expected picture.
        Displace(x0, y0, wave, &dx, &dy);
        EXPECT_NEAR(dx, fullX * 10 / 39, 1e-5f);
        EXPECT_NEAR(dy, fullY * 10 / 39, 1e-5f);
    }
    // The old target is bound again and the programs and textures unbound before the test gives up
    // its references.
    dev->SetRenderTarget(0, back);
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
    dev->SetTexture(0, nullptr);
    dev->SetTexture(1, nullptr);
    back->Release();
    target->Release();
    vertex->Release();
    pixel->Release();
}

}  // namespace

}  // namespace PostProcPassGlTests
