// Shader tokens: the translation pre-pass, refusal of bad or oversized programs, assembly, and
// programs drawn on the GL device (vs_1_1 bone palette, ps_1_1, ps_1_4, ps_2_0).
#include <mojoshader.h>

#include "Platform/D3d9/D3d9Shader.h"
#include "Tests/Platform/D3d9/D3d9Fixture.h"

namespace {

using D3d9Shader::Prepared;

// vs_1_1 that skins with a bone palette: a0.x = v1.x; oPos = v0 . c[a0.x + 0..3]; oD0 = c8.
// Written as tokens: MojoShader's assembler mis-encodes vs_1_1 relative addressing.
std::vector<u32> SkinningTokens() {
    std::vector<u32> t = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,  // dcl_position v0
                          0x0000001F, 0x80000002, 0x900F0001,              // dcl_blendindices v1
                          0x00000001, 0xB0010000, 0x90000001};             // mov a0.x, v1.x
    for (u32 k = 0; k < 4; k++) {
        t.push_back(0x00000009);                     // dp4
        t.push_back(0xC0000000 | (1u << (16 + k)));  // oPos.<k>
        t.push_back(0x90E40000);                     // v0
        t.push_back(0xA0E42000 | k);                 // c[a0.x + k]
    }
    t.insert(t.end(), {0x00000001, 0xD00F0000, 0xA0E40008, 0x0000FFFF});  // mov oD0, c8; end
    return t;
}

bool PrepareWords(const std::vector<u32>& w, Prepared* out, std::string* err = nullptr) {
    std::string e;
    return D3d9Shader::Prepare(w.data(), u32(w.size() * 4), 256, out, err ? err : &e);
}

std::vector<u32> Assemble(const char* text) {
    std::vector<u32> t;
    std::string err;
    EXPECT_TRUE(D3d9AssembleShader(text, &t, &err)) << err;
    return t;
}

TEST(D3d9ShaderPrepass, AddsAConstantTableSoRelativeAddressingTranslates) {
    const std::vector<u32> tokens = SkinningTokens();
    // Untouched, MojoShader refuses the bone palette.
    Prepared raw;
    raw.vertex = true;
    raw.major = 1;
    raw.minor = 1;
    raw.tokens = tokens;
    D3d9Shader::Translated tr;
    std::string err;
    EXPECT_FALSE(D3d9Shader::Translate(raw, &tr, &err));
    Prepared p;
    ASSERT_TRUE(PrepareWords(tokens, &p));
    EXPECT_TRUE(p.addedConstantTable);
    EXPECT_EQ(p.addressLoadsRewritten, 1u);
    ASSERT_TRUE(D3d9Shader::Translate(p, &tr, &err)) << err;
    EXPECT_EQ(tr.floatConstants, 256u);
    // The address load became mova; the instruction after the table is it.
    bool sawMova = false;
    for (u32 w : p.tokens)
        sawMova |= (w & 0xFFFF) == D3d9Shader::OP_MOVA && !(w & 0x80000000u);
    EXPECT_TRUE(sawMova);
    // A program that has a table keeps it, and pixel programs get none.
    Prepared again;
    ASSERT_TRUE(PrepareWords(p.tokens, &again));
    EXPECT_FALSE(again.addedConstantTable);
    Prepared ps;
    ASSERT_TRUE(PrepareWords(Assemble("ps_1_1\ntex t0\nmul r0, t0, v0\n"), &ps));
    EXPECT_FALSE(ps.addedConstantTable);
}

TEST(D3d9ShaderPrepass, RefusesMalformedAndOversizedPrograms) {
    const std::vector<u32> good = Assemble("vs_1_1\ndcl_position v0\nmov oPos, v0\n");
    Prepared p;
    ASSERT_TRUE(PrepareWords(good, &p));
    struct Case {
        const char* what;
        std::vector<u32> words;
    };
    std::vector<u32> noEnd(good.begin(), good.end() - 1);
    std::vector<u32> overrunComment = {0xFFFE0101, 0x0005FFFE, 1, 2, 0x0000FFFF};
    std::vector<u32> overrunInstruction = {0xFFFF0200, 0x04000001, 0x800F0800, 0x0000FFFF};
    const Case cases[] = {
        {"empty", {}},
        {"only a version", {0xFFFE0101}},
        {"not a version", {0x12345678, 0x0000FFFF}},
        {"vs_3_0", {0xFFFE0300, 0x0000FFFF}},
        {"ps_1_0", {0xFFFF0100, 0x0000FFFF}},
        {"no end token", noEnd},
        {"comment past the end", overrunComment},
        {"instruction past the end", overrunInstruction},
        {"parameter first", {0xFFFE0101, 0x90E40000, 0x0000FFFF}},
        {"unknown opcode", {0xFFFE0101, 0x00000077, 0x0000FFFF}},
        {"def without its values", {0xFFFF0200, 0x00000051, 0x0000FFFF}},
        {"dcl without its register", {0xFFFF0200, 0x0100001F, 0x80000000, 0x0000FFFF}},
        {"r12 in vs_1_1", Assemble("vs_1_1\ndcl_position v0\nmov r12, v0\nmov oPos, r12\n")},
        {"c256 in vs_2_0", {0xFFFE0200, 0x02000001, 0xC00F0000, 0xA0E40100, 0x0000FFFF}},
        {"r2 in ps_1_1", Assemble("ps_1_1\nmov r2, v0\nmov r0, r2\n")},
        {"c8 in ps_1_4", {0xFFFF0104, 0x00000001, 0x800F0000, 0xA0E40008, 0x0000FFFF}},
    };
    for (const Case& c : cases) {
        Prepared out;
        std::string err;
        EXPECT_FALSE(D3d9Shader::Prepare(c.words.data(), u32(c.words.size() * 4), 256, &out, &err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
    }
    // A blob that is not a whole number of tokens.
    Prepared out;
    std::string err;
    EXPECT_FALSE(D3d9Shader::Prepare(good.data(), u32(good.size() * 4 - 1), 256, &out, &err));
    // More instructions than vs_1_1 allows.
    std::string longText = "vs_1_1\ndcl_position v0\n";
    for (int i = 0; i < 129; i++)
        longText += "add r0, v0, v0\n";
    longText += "mov oPos, r0\n";
    EXPECT_FALSE(PrepareWords(Assemble(longText.c_str()), &out));
}

TEST(D3d9ShaderPrepass, AssemblerAndDisassemblerRoundTrip) {
    const std::vector<u32> t = Assemble("ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], 0xFFFF0200u);
    std::string text, err;
    ASSERT_TRUE(D3d9DisassembleShader(t.data(), u32(t.size() * 4), &text, &err)) << err;
    EXPECT_NE(text.find("texld"), std::string::npos);
    std::vector<u32> again;
    EXPECT_FALSE(D3d9AssembleShader("ps_2_0\nbogus r0\n", &again, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(D3d9DisassembleShader(t.data(), 3, &text, &err));
}

TEST_F(D3d9Test, VertexProgramSkinsWithABonePalette) {
    const std::vector<u32> tokens = SkinningTokens();
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(dev->CreateVertexShader(tokens.data(), &vs), D3D_OK);
    const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                      {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                                      D3DDECL_END()};
    IDirect3DVertexDeclaration9* vd = nullptr;
    ASSERT_EQ(dev->CreateVertexDeclaration(decl, &vd), D3D_OK);
    dev->SetVertexDeclaration(vd);
    dev->SetVertexShader(vs);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Bone 0 (c0..c3) is the identity, bone 1 (c4..c7) moves x by +1.
    const float bones[8][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                               {1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float colour[4] = {1, 0.5f, 0, 1};
    ASSERT_EQ(dev->SetVertexShaderConstantF(0, &bones[0][0], 8), D3D_OK);
    ASSERT_EQ(dev->SetVertexShaderConstantF(8, colour, 1), D3D_OK);
    struct V {
        float x, y, z, bone;
    };
    auto quad = [&](float bone) {
        // The left half of clip space, top half of the target (y up in clip space).
        V v[4] = {{-1, 1, 0.5f, bone}, {0, 1, 0.5f, bone}, {-1, 0, 0.5f, bone}, {0, 0, 0.5f, bone}};
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
    };
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    quad(4);  // bone 1: lands in the right half
    auto px = ReadBack();
    EXPECT_TRUE(Near(px[10 * W + 10], {0, 0, 0, 0}, 0));
    EXPECT_TRUE(Near(px[10 * W + 40], {255, 128, 0, 255}, 1));
    EXPECT_TRUE(Near(px[40 * W + 40], {0, 0, 0, 0}, 0));
    quad(0);
    px = ReadBack();
    EXPECT_TRUE(Near(px[10 * W + 10], {255, 128, 0, 255}, 1));
    // Clip space edges land on pixel edges: column 31 is covered, row 32 is not.
    EXPECT_TRUE(Near(px[31 * W + 31], {255, 128, 0, 255}, 1));
    EXPECT_TRUE(Near(px[32 * W + 31], {0, 0, 0, 0}, 0));
    dev->SetVertexShader(nullptr);
    dev->SetVertexDeclaration(nullptr);
    vd->Release();
    vs->Release();
}

TEST_F(D3d9Test, PixelProgramsFromTextDraw) {
    IDirect3DTexture9* tex = Solid(D3DCOLOR_ARGB(255, 200, 100, 50));
    dev->SetTexture(0, tex);
    const float c[8] = {0.5f, 1.0f, 0.25f, 1.0f, 0.75f, 0.75f, 0.75f, 1.0f};
    dev->SetPixelShaderConstantF(0, c, 2);
    struct Case {
        const char* text;
        Rgba want;
    };
    const Case cases[] = {
        // texture x diffuse (diffuse is white)
        {"ps_1_1\ntex t0\nmul r0, t0, v0\n", {200, 100, 50, 255}},
        // texture coordinates as colour (u 0..1 across, v 0..1 down), plus c0's blue
        {"ps_1_4\ntexcrd r0.xyz, t0\nmov r0.w, c0.w\nadd r0.z, r0.z, c0.z\n", {82, 82, 64, 255}},
        // texture x (2 x c1 - 1) x 2, then u added to blue: the modifiers ps_2_0 lacks
        {"ps_1_4\ntexld r0, t0\ntexcrd r1.xyz, t0\nmul_x2 r0, r0, c1_bx2\nadd r0.z, r0.z, r1.x\n",
         {200, 100, 132, 255}},
        // texture x c0
        {"ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, c0\nmov oC0, r0\n", {100, 100, 13, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<u32> t = Assemble(c.text);
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_EQ(dev->CreatePixelShaderFromBlob(t.data(), u32(t.size() * 4), &ps), D3D_OK);
        dev->SetPixelShader(ps);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        Quad(0xFFFFFFFF);
        EXPECT_TRUE(Near(At(20, 20), c.want, 2));
        dev->SetPixelShader(nullptr);
        ps->Release();
    }
    // Alpha test and fog apply after a pixel program.
    const std::vector<u32> t =
        Assemble("ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, c0\nmov oC0, r0\n");
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(dev->CreatePixelShaderFromBlob(t.data(), u32(t.size() * 4), &ps), D3D_OK);
    dev->SetPixelShader(ps);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    Quad(0xFFFFFFFF, 0.5f, 0);  // specular alpha 0: all fog
    EXPECT_TRUE(Near(At(20, 20), {0, 0, 255, 255}, 1));
    dev->SetRenderState(D3DRS_FOGENABLE, 0);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
    dev->SetRenderState(D3DRS_ALPHAREF, 255);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Quad(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(20, 20), {0, 0, 0, 0}, 0));
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    dev->SetPixelShader(nullptr);
    ps->Release();
    dev->SetTexture(0, nullptr);
    tex->Release();
}

// A pixel program reads each of the device's samplers, the ones past the fixed-function stages
// too, through the texture set at that sampler.
TEST_F(D3d9Test, PixelProgramsSampleEverySampler) {
    struct Case {
        u32 sampler;
        D3DCOLOR colour;
    };
    const Case cases[] = {{0, D3DCOLOR_ARGB(255, 200, 40, 10)},
                          {7, D3DCOLOR_ARGB(255, 10, 200, 40)},
                          {8, D3DCOLOR_ARGB(255, 40, 10, 200)},
                          {15, D3DCOLOR_ARGB(255, 120, 60, 30)}};
    std::vector<IDirect3DTexture9*> textures;
    for (const Case& c : cases) {
        textures.push_back(Solid(c.colour));
        ASSERT_EQ(dev->SetTexture(c.sampler, textures.back()), D3D_OK);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampler);
        const std::string n = std::to_string(c.sampler);
        const std::vector<u32> t =
            Assemble(("ps_2_0\ndcl t0\ndcl_2d s" + n + "\ntexld r0, t0, s" + n + "\nmov oC0, r0\n").c_str());
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_EQ(dev->CreatePixelShaderFromBlob(t.data(), u32(t.size() * 4), &ps), D3D_OK);
        dev->SetPixelShader(ps);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        Quad(0xFFFFFFFF);
        EXPECT_TRUE(Near(At(20, 20), FromColor(c.colour), 1));
        dev->SetPixelShader(nullptr);
        ps->Release();
    }
    for (size_t i = 0; i < textures.size(); i++) {
        dev->SetTexture(cases[i].sampler, nullptr);
        textures[i]->Release();
    }
}

TEST_F(D3d9Test, ShaderCreationRefusesBadTokens) {
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    const std::vector<u32> psTokens = Assemble("ps_1_1\ntex t0\nmov r0, t0\n");
    EXPECT_EQ(dev->CreateVertexShaderFromBlob(psTokens.data(), u32(psTokens.size() * 4), &vs),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(vs, nullptr);
    const u32 junk[] = {0xFFFF0101, 0x12345678, 0x0000FFFF};
    EXPECT_EQ(dev->CreatePixelShaderFromBlob(junk, sizeof junk, &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(ps, nullptr);
    EXPECT_STRNE(D3d9LastShaderError(dev), "");
    EXPECT_EQ(dev->CreatePixelShaderFromBlob(nullptr, 0, &ps), D3DERR_INVALIDCALL);
    // A device that reports vs_1_1 refuses vs_2_0.
    Destroy();
    D3d9Config config;
    D3d9AdapterConfig adapter;
    adapter.overrideCaps = true;
    adapter.caps.DeviceType = D3DDEVTYPE_HAL;
    adapter.caps.MaxTextureWidth = adapter.caps.MaxTextureHeight = 2048;
    adapter.caps.MaxAnisotropy = 1;
    adapter.caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    adapter.caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    adapter.caps.MaxVertexShaderConst = 96;
    config.adapters.push_back(adapter);
    Create(config);
    const std::vector<u32> vs20 = Assemble("vs_2_0\ndcl_position v0\nmov oPos, v0\n");
    EXPECT_EQ(dev->CreateVertexShaderFromBlob(vs20.data(), u32(vs20.size() * 4), &vs), D3DERR_INVALIDCALL);
    // ... and a vs_1_1 program that reads c96 of its 96 constants.
    const std::vector<u32> c96 = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,
                                  0x00000001, 0xC00F0000, 0xA0E40060, 0x0000FFFF};
    EXPECT_EQ(dev->CreateVertexShaderFromBlob(c96.data(), u32(c96.size() * 4), &vs), D3DERR_INVALIDCALL);
    const std::vector<u32> c95 = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,
                                  0x00000001, 0xC00F0000, 0xA0E4005F, 0x0000FFFF};
    ASSERT_EQ(dev->CreateVertexShaderFromBlob(c95.data(), u32(c95.size() * 4), &vs), D3D_OK);
    vs->Release();
}

// FVF XYZB1 with LASTBETA_D3DCOLOR: the blend index arrives as a D3DCOLOR, read back to an
// integer with .zyxw * 255 as Direct3D 9 programs do.
TEST_F(D3d9Test, FvfBlendIndexAsD3dColorSkins) {
    std::vector<u32> t = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,  // dcl_position v0
                          0x0000001F, 0x80000002, 0x900F0001,              // dcl_blendindices v1
                          0x00000005, 0x800F0000, 0x90C60001, 0xA0000009,  // mul r0, v1.zyxw, c9.x
                          0x00000001, 0xB0010000, 0x80000000};             // mov a0.x, r0.x
    for (u32 k = 0; k < 4; k++)
        t.insert(t.end(), {0x00000009, 0xC0000000 | (1u << (16 + k)), 0x90E40000, 0xA0E42000 | k});
    t.insert(t.end(), {0x00000001, 0xD00F0000, 0xA0E40008, 0x0000FFFF});
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(dev->CreateVertexShader(t.data(), &vs), D3D_OK);
    dev->SetFVF(D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR);
    dev->SetVertexShader(vs);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    const float consts[10][4] = {{1, 0, 0, 0}, {0, 1, 0, 0},          {0, 0, 1, 0}, {0, 0, 0, 1},
                                 {1, 0, 0, 1}, {0, 1, 0, 0},          {0, 0, 1, 0}, {0, 0, 0, 1},
                                 {0, 1, 0, 1}, {255.001953f, 0, 0, 0}};
    dev->SetVertexShaderConstantF(0, &consts[0][0], 10);
    struct V {
        float x, y, z;
        D3DCOLOR index;
    };
    V v[4] = {{-1, 1, 0.5f, 4}, {0, 1, 0.5f, 4}, {-1, 0, 0.5f, 4}, {0, 0, 0.5f, 4}};
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
    const auto px = ReadBack();
    EXPECT_TRUE(Near(px[10 * W + 10], {0, 0, 0, 0}, 0));
    EXPECT_TRUE(Near(px[10 * W + 40], {0, 255, 0, 255}, 0));
    dev->SetVertexShader(nullptr);
    vs->Release();
}

// A vertex program's fog output drives the fixed-function fog blend.
TEST_F(D3d9Test, VertexProgramFogOutputBlendsWithFogColour) {
    const std::vector<u32> t =
        Assemble("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\nmov oFog, c1.x\n");
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(dev->CreateVertexShaderFromBlob(t.data(), u32(t.size() * 4), &vs), D3D_OK);
    dev->SetVertexShader(vs);
    dev->SetFVF(D3DFVF_XYZ);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    const float c[8] = {1, 0, 0, 1, 0.25f, 0, 0, 0};
    dev->SetVertexShaderConstantF(0, c, 2);
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    const float v[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    EXPECT_TRUE(Near(At(30, 30), {64, 0, 191, 255}, 2));  // a quarter object colour
    dev->SetRenderState(D3DRS_FOGENABLE, 0);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    EXPECT_TRUE(Near(At(30, 30), {255, 0, 0, 255}, 0));
    dev->SetVertexShader(nullptr);
    vs->Release();
}

// A vertex program that writes no colour outputs gives the pixel stages what the fixed pipeline
// gives vertices without colours: white diffuse (alpha too) and black specular, over the whole
// target. A picture drawn into a render target keeps that alpha: an undefined one came out in
// stripes.
TEST_F(D3d9Test, VertexProgramWithoutColoursGivesWhiteDiffuseAndBlackSpecular) {
    const std::vector<u32> t = Assemble("vs_1_1\ndcl_position v0\nmov oPos, v0\n");
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(dev->CreateVertexShaderFromBlob(t.data(), u32(t.size() * 4), &vs), D3D_OK);
    dev->SetVertexShader(vs);
    dev->SetFVF(D3DFVF_XYZ);
    const float v[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    const struct {
        u32 arg;
        Rgba want;
    } cases[] = {{D3DTA_DIFFUSE, {255, 255, 255, 255}}, {D3DTA_SPECULAR, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80808080, 1.0f, 0), D3D_OK);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.arg);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
        const std::vector<Rgba> frame = ReadBack();
        u32 wrong = 0;
        for (const Rgba& p : frame)
            wrong += !Near(p, c.want, 0);
        EXPECT_EQ(wrong, 0u);
    }
    dev->SetVertexShader(nullptr);
    vs->Release();
}

}  // namespace
