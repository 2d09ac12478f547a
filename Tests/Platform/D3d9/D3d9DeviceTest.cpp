// Conformance scenes on the GL device: clears, stage operations, blending, depth, stencil, fog.
#include <algorithm>
#include <cmath>

#include "Tests/Platform/D3d9/D3d9Fixture.h"

namespace {

// Clear with no rectangle list fills the current viewport, so the same call first covers the whole
// target and then just the small window. The probes sit on two opposite corners inside the window
// and on the pixels just past its bottom and right edges, so an off-by-one or a flipped row order
// shows up.
TEST_F(D3d9Test, ClearFillsTheViewportAndReadsBack) {
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 10, 20, 30), 1.0f, 0), D3D_OK);
    // x 8, y 16, width 8, height 4: columns 8..15 and rows 16..19. Pixel (15, 19) is therefore the
    // last one inside, while row 20 and column 16 are the first ones outside.
    D3DVIEWPORT9 vp = {8, 16, 8, 4, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    // The alpha of 128 must come back as stored, since a clear replaces the pixel and does not
    // blend with it.
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(128, 200, 100, 50), 1.0f, 0), D3D_OK);
    const auto px = ReadBack();
    EXPECT_TRUE(Near(px[0], {10, 20, 30, 255}, 0));
    EXPECT_TRUE(Near(px[16 * W + 8], {200, 100, 50, 128}, 0));  // top-left of the viewport: rows top first
    EXPECT_TRUE(Near(px[19 * W + 15], {200, 100, 50, 128}, 0));
    EXPECT_TRUE(Near(px[20 * W + 8], {10, 20, 30, 255}, 0));
    EXPECT_TRUE(Near(px[16 * W + 16], {10, 20, 30, 255}, 0));
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Checks the fill rule for screen-space vertices: left and top edges belong to the quad, right and
// bottom edges do not. A half-pixel slip between the Direct3D and OpenGL pixel centres would light
// or lose a row or column here, hence the probes on both sides of the edges.
TEST_F(D3d9Test, PreTransformedQuadCoversExactPixels) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Selecting the diffuse argument for colour and alpha passes the vertex colour through
    // unchanged, so the comparisons can use a tolerance of 0.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    Quad(0xFFFF0000, 0.5f, 0, 10, 20, 14, 22);  // pixels x 10..13, y 20..21
    const auto px = ReadBack();
    EXPECT_TRUE(Near(px[20 * W + 10], {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(px[21 * W + 13], {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(px[19 * W + 10], {0, 0, 0, 0}, 0));
    EXPECT_TRUE(Near(px[20 * W + 14], {0, 0, 0, 0}, 0));
    EXPECT_TRUE(Near(px[22 * W + 10], {0, 0, 0, 0}, 0));
    EXPECT_TRUE(Near(px[20 * W + 9], {0, 0, 0, 0}, 0));
}

// CPU reference of one stage: arguments diffuse D, texture T, factor F.
struct OpCase {
    DWORD op;
    DWORD arg1, arg2;
    // Takes both arguments already resolved to 0..1 for one channel, then the texture, diffuse and
    // factor alphas. The result may exceed 1; the caller clamps it.
    float (*ref)(float a1, float a2, float texA, float difA, float facA);
};
// A stage saturates its result. ADD on red gives 60 + 200 = 260, which has to read back as 255.
float Clamp(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Draws one quad per table row and compares a pixel with the same formula worked out on the CPU,
// then does the same for two chained stages. The texture is one solid colour, so texture
// coordinates and filtering have no say in the result.
TEST_F(D3d9Test, EveryStageOperationMatchesTheReference) {
    // The three alphas differ so that a blend using the wrong one is caught. On red,
    // BLENDTEXTUREALPHA gives 60 * 96/255 + 200 * 159/255, about 147, while BLENDCURRENTALPHA
    // gives 60 * 160/255 + 200 * 95/255, about 112.
    const D3DCOLOR diffuse = D3DCOLOR_ARGB(160, 200, 100, 40), tex = D3DCOLOR_ARGB(96, 60, 180, 220),
                   factor = D3DCOLOR_ARGB(64, 30, 60, 90);
    IDirect3DTexture9* t = Solid(tex);
    dev->SetTexture(0, t);
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    // At stage 0 the current colour is the diffuse colour, which is why BLENDCURRENTALPHA is
    // modelled with the diffuse alpha. The last row covers an argument modifier: red is 30 * (255
    // - 60) / 255, about 23.
    const OpCase cases[] = {
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         [](float a, float, float, float, float) { return a; }},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         [](float, float b, float, float, float) { return b; }},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         [](float a, float b, float, float, float) { return a * b; }},
        {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         [](float a, float b, float, float, float) { return 2 * a * b; }},
        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         [](float a, float b, float, float, float) { return a + b; }},
        {D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         [](float a, float b, float, float, float) { return a + b - a * b; }},
        {D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         [](float a, float b, float ta, float, float) { return a * ta + b * (1 - ta); }},
        {D3DTOP_BLENDTEXTUREALPHAPM, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         [](float a, float b, float ta, float, float) { return a + b * (1 - ta); }},
        {D3DTOP_BLENDCURRENTALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         [](float a, float b, float, float da, float) { return a * da + b * (1 - da); }},
        {D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_TEXTURE | D3DTA_COMPLEMENT,
         [](float a, float b, float, float, float) { return a * b; }},
    };
    const Rgba D = FromColor(diffuse), T = FromColor(tex), F = FromColor(factor);
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.op);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        // Alpha is pinned to the diffuse alpha for each row, so a row tests its colour operation
        // alone and the expected alpha stays 160.
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        Quad(diffuse);
        // Resolves an argument code as the stage does: the source is picked with the modifier bits
        // masked off, then the complement is applied. Channels 0, 1, 2 step through r, g, b from
        // the address of r, so this depends on those members being adjacent and in that order.
        auto arg = [&](DWORD a, int ch) {
            const int* src = (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE   ? &T.r
                             : (a & D3DTA_SELECTMASK) == D3DTA_TFACTOR ? &F.r
                                                                       : &D.r;
            float v = float(src[ch]) / 255.0f;
            return (a & D3DTA_COMPLEMENT) ? 1 - v : v;
        };
        Rgba want{};
        int* w = &want.r;
        for (int ch = 0; ch < 3; ch++)
            w[ch] = int(std::lround(255 * Clamp(c.ref(arg(c.arg1, ch), arg(c.arg2, ch), T.a / 255.0f,
                                                      D.a / 255.0f, F.a / 255.0f))));
        want.a = D.a;
        EXPECT_TRUE(Near(At(32, 32), want));
    }
    // MODULATEALPHA_ADDCOLOR: arg1 + arg1.alpha * arg2; two stages chained through CURRENT.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Stage 0 hands the diffuse colour on as CURRENT, and stage 1 adds it to the factor, scaled by
    // the factor's alpha. Red: 30 + 64/255 * 200, about 80.
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATEALPHA_ADDCOLOR);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Stage 1 has to forward alpha itself; taking it from CURRENT keeps the diffuse 160 that stage
    // 0 selected.
    dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    Quad(diffuse);
    Rgba want{};
    for (int ch = 0; ch < 3; ch++)
        (&want.r)[ch] =
            int(std::lround(255 * Clamp((&F.r)[ch] / 255.0f + F.a / 255.0f * (&D.r)[ch] / 255.0f)));
    want.a = D.a;
    EXPECT_TRUE(Near(At(5, 5), want));
    // The device holds its own reference to a bound texture, so it is unbound as well as released.
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(D3d9Test, AlphaTestAndBlendFactors) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Alpha has to come from the vertex, because both the alpha test and the blend factors below
    // are driven by it.
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Alpha test: reference 128, greater passes.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    dev->SetRenderState(D3DRS_ALPHAREF, 128);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // The two alphas straddle the boundary: 128 is not greater than 128, so the left half keeps
    // the clear colour, while 129 passes and is written.
    Quad(D3DCOLOR_ARGB(128, 255, 0, 0), 0.5f, 0, 0, 0, 32, 64);
    Quad(D3DCOLOR_ARGB(129, 0, 255, 0), 0.5f, 0, 32, 0, 64, 64);
    EXPECT_TRUE(Near(At(10, 10), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(At(40, 10), {0, 255, 0, 129}, 0));
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 0);

    struct BlendCase {
        DWORD src, dst;
        // Returns the source factor when srcSide is true and the destination factor otherwise, for
        // one channel. For the alpha channel s and d are the alphas themselves, so the colour
        // factors turn into alpha factors there.
        float (*f)(float s, float sa, float d, float da, bool srcSide);
    };
    const BlendCase cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, [](float, float, float, float, bool s) { return s ? 1.0f : 0.0f; }},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
         [](float, float sa, float, float, bool s) { return s ? sa : 1 - sa; }},
        {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR,
         [](float sc, float, float, float, bool s) { return s ? sc : 1 - sc; }},
        {D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR,
         [](float, float, float dc, float, bool s) { return s ? dc : 1 - dc; }},
        {D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA,
         [](float, float, float, float da, bool s) { return s ? da : 1 - da; }},
        {D3DBLEND_ONE, D3DBLEND_ONE, [](float, float, float, float, bool) { return 1.0f; }},
    };
    const D3DCOLOR dstC = D3DCOLOR_ARGB(100, 40, 80, 120), srcC = D3DCOLOR_ARGB(150, 200, 100, 50);
    const Rgba S = FromColor(srcC), Dc = FromColor(dstC);
    for (const BlendCase& c : cases) {
        // Packs both factors into one number for the failure message: SRCALPHA (5) with
        // INVSRCALPHA (6) prints 506.
        SCOPED_TRACE(c.src * 100 + c.dst);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, dstC, 1.0f, 0);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        dev->SetRenderState(D3DRS_SRCBLEND, c.src);
        dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
        Quad(srcC);
        Rgba want{};
        // Alpha goes through the same equation as the colours. For SRCALPHA with INVSRCALPHA, red
        // is 200 * 150/255 + 40 * 105/255, about 134, and alpha is 150 * 150/255 + 100 * 105/255,
        // about 129.
        for (int ch = 0; ch < 4; ch++) {
            const float s = (&S.r)[ch] / 255.0f, d = (&Dc.r)[ch] / 255.0f;
            const float sf = c.f(s, S.a / 255.0f, d, Dc.a / 255.0f, true);
            const float df = c.f(s, S.a / 255.0f, d, Dc.a / 255.0f, false);
            (&want.r)[ch] = int(std::lround(255 * Clamp(s * sf + d * df)));
        }
        EXPECT_TRUE(Near(At(20, 20), want));
    }
}

// Runs each comparison function against a known stored depth, then checks that depth writes can be
// turned off and that the bias shifts the compared depth.
TEST_F(D3d9Test, DepthFunctionsWriteAndBias) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    struct Case {
        DWORD func;
        // Whether a quad in front of, behind or level with the stored 0.5 is expected to be drawn.
        bool passNear, passFar, passEqual;
    };
    const Case cases[] = {{D3DCMP_NEVER, false, false, false},      {D3DCMP_LESS, true, false, false},
                          {D3DCMP_EQUAL, false, false, true},       {D3DCMP_LESSEQUAL, true, false, true},
                          {D3DCMP_GREATER, false, true, false},     {D3DCMP_NOTEQUAL, true, true, false},
                          {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.func);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
        dev->SetRenderState(D3DRS_ZFUNC, c.func);
        // The three quads use separate columns and separate colour channels, so none affects
        // another's depth and one read-back answers all three questions.
        Quad(0xFFFF0000, 0.25f, 0, 0, 0, 16, 64);
        Quad(0xFF00FF00, 0.75f, 0, 16, 0, 32, 64);
        Quad(0xFF0000FF, 0.5f, 0, 32, 0, 48, 64);
        const auto px = ReadBack();
        EXPECT_EQ(px[8].r, c.passNear ? 255 : 0);
        EXPECT_EQ(px[24].g, c.passFar ? 255 : 0);
        EXPECT_EQ(px[40].b, c.passEqual ? 255 : 0);
    }
    // Z write off: a nearer quad drawn first leaves the depth buffer alone.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    // Had this quad stored its 0.2, the one at 0.6 would fail LESS and the pixel would stay red.
    // Green shows that 0.6 was compared with the cleared 1.0.
    Quad(0xFFFF0000, 0.2f);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    Quad(0xFF00FF00, 0.6f);
    EXPECT_TRUE(Near(At(1, 1), {0, 255, 0, 255}, 0));
    // Depth bias pushes an equal-depth quad behind.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    Quad(0xFFFF0000, 0.5f);
    const float bias = 0.01f;
    DWORD bits;
    // Render states are DWORDs and this one is read as the bits of a float. A plain conversion of
    // 0.01 would pass 0, meaning no bias.
    std::memcpy(&bits, &bias, 4);
    dev->SetRenderState(D3DRS_DEPTHBIAS, bits);
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Compared as roughly 0.51 against the stored 0.5, so LESSEQUAL rejects it and red remains.
    Quad(0xFF00FF00, 0.5f);
    EXPECT_TRUE(Near(At(1, 1), {255, 0, 0, 255}, 0));
    dev->SetRenderState(D3DRS_DEPTHBIAS, 0);
    // The same quad without bias is level with the stored depth and passes, which shows that the
    // bias caused the rejection above.
    Quad(0xFF00FF00, 0.5f);
    EXPECT_TRUE(Near(At(1, 1), {0, 255, 0, 255}, 0));
}

// The stencil value is not read back directly. One quad applies the operation, then a second is
// drawn where the stencil equals the expected value, and its colour tells whether it matched.
TEST_F(D3d9Test, StencilOperations) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    struct Case {
        DWORD op;
        u32 start, want;
    };
    // The start values sit at the limits of an 8-bit stencil to separate saturating from wrapping:
    // INCRSAT keeps 255 while INCR goes to 0. INVERT of 5 is 255 - 5 = 250.
    const Case cases[] = {{D3DSTENCILOP_KEEP, 5, 5},    {D3DSTENCILOP_ZERO, 5, 0},
                          {D3DSTENCILOP_REPLACE, 5, 7}, {D3DSTENCILOP_INCRSAT, 255, 255},
                          {D3DSTENCILOP_DECRSAT, 0, 0}, {D3DSTENCILOP_INVERT, 5, 250},
                          {D3DSTENCILOP_INCR, 255, 0},  {D3DSTENCILOP_DECR, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0, 1.0f, c.start);
        dev->SetRenderState(D3DRS_STENCILENABLE, 1);
        dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        // With ALWAYS the reference does not affect the test; it matters as the value REPLACE
        // stores, hence the expected 7.
        dev->SetRenderState(D3DRS_STENCILREF, 7);
        dev->SetRenderState(D3DRS_STENCILPASS, c.op);
        // Black, so that white at the probed pixel can only come from the second quad.
        Quad(0xFF000000);
        // Probe the value: draw where stencil equals the expected value.
        dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        // KEEP and EQUAL make the second quad a pure test that leaves the stencil value as it was.
        dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        dev->SetRenderState(D3DRS_STENCILREF, c.want);
        Quad(0xFFFFFFFF);
        dev->SetRenderState(D3DRS_STENCILENABLE, 0);
        EXPECT_TRUE(Near(At(3, 3), {255, 255, 255, 255}, 0));
    }
}

// Covers both sources of the fog factor: the specular alpha of the vertices, then a linear ramp
// over depth. A factor of 1 leaves the colour alone and 0 gives the full fog colour.
TEST_F(D3d9Test, VertexFogBlendsWithFogColour) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 0, 255));
    Quad(D3DCOLOR_XRGB(255, 0, 0), 0.5f, D3DCOLOR_ARGB(64, 0, 0, 0));  // fog factor 64/255 in specular alpha
    const float f = 64.0f / 255.0f;
    // Red keeps 64 and blue receives the remaining 191. Fog does not touch alpha, so it stays 255.
    EXPECT_TRUE(Near(At(30, 30), {int(std::lround(255 * f)), 0, int(std::lround(255 * (1 - f))), 255}));
    // Linear table fog from depth.
    dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    const float start = 0.0f, end = 1.0f;
    DWORD s, e;
    // Start and end are passed as float bits, like the depth bias.
    std::memcpy(&s, &start, 4);
    std::memcpy(&e, &end, 4);
    dev->SetRenderState(D3DRS_FOGSTART, s);
    dev->SetRenderState(D3DRS_FOGEND, e);
    // The factor is (end - z) / (end - start) = 0.75, so red is 191.25 and blue 63.75, rounded to
    // 191 and 64. The table mode takes over from the specular alpha.
    Quad(D3DCOLOR_XRGB(255, 0, 0), 0.25f);
    EXPECT_TRUE(Near(At(30, 30), {191, 0, 64, 255}));
}

TEST_F(D3d9Test, ColourWriteMaskAndCulling) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0x2);  // green only
    Quad(0xFFFFFFFF);
    // Red, blue and alpha keep the 0 from the clear; alpha is masked like the colours.
    EXPECT_TRUE(Near(At(1, 1), {0, 255, 0, 0}, 0));
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The strip's first triangle is clockwise on screen: CCW culling keeps it, CW culling drops it.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    Quad(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(1, 1), {0, 0, 0, 0}, 0));
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // With y pointing down, (0,0), (64,0), (0,64) runs clockwise, so culling counter-clockwise
    // faces keeps it. The probe at (2, 2) lies well inside the right-angled corner.
    TlVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                     {64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                     {0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TlVertex));
    EXPECT_TRUE(Near(At(2, 2), {255, 255, 255, 255}, 0));
}

// Direct3D takes a flat triangle's colour from its first vertex, while OpenGL by default takes it
// from the last. Under the OpenGL default this triangle would be blue instead of red.
TEST_F(D3d9Test, FlatShadingTakesTheFirstVertexColour) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    TlVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                     {64, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                     {0, 64, 0.5f, 1, 0xFF0000FF, 0, 0, 0}};
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TlVertex));
    EXPECT_TRUE(Near(At(20, 20), {255, 0, 0, 255}, 0));
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TlVertex));
    const Rgba g = At(20, 20);
    // At (20, 20) the green and blue vertices each weigh about 20/64, giving roughly 80. The bound
    // of 40 leaves room for rounding and still rules out a flat red result.
    EXPECT_GT(g.g, 40);
    EXPECT_GT(g.b, 40);
}

}  // namespace
