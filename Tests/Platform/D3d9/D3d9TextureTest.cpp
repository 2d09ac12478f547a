// Texture formats, addressing, mip filtering, cube maps, render to texture, buffers and draws.
#include <cmath>
#include <cstring>

#include "Tests/Platform/D3d9/D3d9Fixture.h"

namespace {

// Makes stage 0 output the bound texture's colour and alpha unchanged, so the vertex colour plays
// no part in what a test reads back. The states stay on the device until set again, and a device
// made by a later Create needs this call anew.
void TextureOnly(IDirect3DDevice9* dev) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// Levels 0, 1, 2 of an A8R8G8B8 texture in red, green and blue.
void FillLevels(IDirect3DTexture9* tex) {
    // One distinct colour per level, so the colour of a drawn pixel tells which level was sampled.
    // The texture must have at least three levels, or the lock of a missing one fails the
    // assertion. That assertion leaves just this helper; the calling test carries on.
    const D3DCOLOR colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (u32 l = 0; l < 3; l++) {
        D3DSURFACE_DESC d;
        tex->GetLevelDesc(l, &d);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex->LockRect(l, &lr, nullptr, 0), D3D_OK);
        // Rows are stepped by the pitch that LockRect returns, which may be larger than Width * 4.
        for (u32 y = 0; y < d.Height; y++)
            for (u32 x = 0; x < d.Width; x++)
                std::memcpy(static_cast<u8*>(lr.pBits) + y * lr.Pitch + x * 4, &colours[l], 4);
        tex->UnlockRect(l);
    }
}

// Six 8x8 quads whose coordinates point at the six faces in turn; each must show its face.
void ExpectCubeFaces(D3d9Test* t, IDirect3DDevice9* dev, const D3DCOLOR faces[6]) {
    // The component of magnitude 1 outweighs 0.1 and 0.2, so it alone selects the face. The rows
    // follow the D3DCUBEMAP_FACES order +X, -X, +Y, -Y, +Z, -Z, which lets the row index double as
    // the index into faces. The small components are unequal and non-zero, so the sample lies off
    // the face centre.
    const float dirs[6][3] = {{1, 0.1f, 0.2f},  {-1, 0.1f, 0.2f}, {0.1f, 1, 0.2f},
                              {0.1f, -1, 0.2f}, {0.1f, 0.2f, 1},  {0.1f, 0.2f, -1}};
    // Seven floats, 28 bytes. The field order must match the FVF below: transformed position with
    // rhw, then the three-part coordinate.
    struct V {
        float x, y, z, rhw, s, t, r;
    };
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | (1u << 16));  // one set of three coordinates
    for (u32 f = 0; f < 6; f++) {
        const float* d = dirs[f];
        // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift makes edges
        // fall between pixels. For f = 2 the quad runs from 15.5 to 23.5 and covers exactly
        // columns 16 to 23.
        const float x0 = f * 8.0f - 0.5f, x1 = x0 + 8;
        // All four corners carry the same direction, so nothing varies across the quad and any
        // pixel inside it can be checked.
        V v[4] = {{x0, -0.5f, 0.5f, 1, d[0], d[1], d[2]},
                  {x1, -0.5f, 0.5f, 1, d[0], d[1], d[2]},
                  {x0, 7.5f, 0.5f, 1, d[0], d[1], d[2]},
                  {x1, 7.5f, 0.5f, 1, d[0], d[1], d[2]}};
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    }
    // One read after the six draws. The index below takes row 3 and column f * 8 + 3 of a target
    // 64 pixels wide, well inside quad f; for the last face that is column 43.
    const auto px = t->ReadBackPublic();
    for (u32 f = 0; f < 6; f++)
        EXPECT_TRUE(Near(px[3 * 64 + f * 8 + 3], FromColor(faces[f]), 0)) << "face " << f;
}

// One row of the format table: the raw bytes as they lie in memory and the colour a shader stage
// should get from them, as 0..255 channels.
struct FormatCase {
    D3DFORMAT format;
    std::vector<u8> block;  // one pixel, or one 4x4 block for DXT
    Rgba want;
};

// Builds the table shared by the general format test and the CPU decoding test. Multi-byte pixels
// are little-endian, channels a format lacks read as 255 except for A8, whose colour reads as
// black, and the DXT2 and DXT4 rows expect plain decoding with no division by alpha.
std::vector<FormatCase> FormatCases() {
    // Narrow channels scale to the full range. R5G6B5 bytes 1F 84 form 0x841F: red 16 of 31 gives
    // 132, green 32 of 63 gives 130, blue 31 gives 255. A4L4 0x3C has alpha 3 and luminance 12,
    // each times 17: 51 and 204. V8U8 is signed: 0x40 is 64/127, about 128, while 0xC0 is negative
    // and is clamped to 0 in the target. In the first DXT1 row 0xAA repeats index 2, so red is 2/3
    // of 255 = 170 and blue 85.
    return {
        {D3DFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, {0x30, 0x20, 0x10, 0x40}},
        {D3DFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x00}, {0x30, 0x20, 0x10, 255}},
        {D3DFMT_R8G8B8, {0x10, 0x20, 0x30}, {0x30, 0x20, 0x10, 255}},
        {D3DFMT_R5G6B5, {0x1F, 0x84}, {132, 130, 255, 255}},
        {D3DFMT_X1R5G5B5, {0x00, 0x7C}, {255, 0, 0, 255}},
        {D3DFMT_A1R5G5B5, {0xE0, 0x03}, {0, 255, 0, 0}},
        {D3DFMT_A4R4G4B4, {0x40, 0x8F}, {255, 68, 0, 136}},
        {D3DFMT_X4R4G4B4, {0x40, 0x0F}, {255, 68, 0, 255}},
        {D3DFMT_R32F, {0x00, 0x00, 0x00, 0x3F}, {128, 255, 255, 255}},
        {D3DFMT_A8L8, {0x40, 0x80}, {64, 64, 64, 128}},
        {D3DFMT_A4L4, {0x3C}, {204, 204, 204, 51}},
        {D3DFMT_L8, {0x80}, {128, 128, 128, 255}},
        {D3DFMT_A8, {0x80}, {0, 0, 0, 128}},
        {D3DFMT_V8U8, {0x40, 0xC0}, {128, 0, 255, 255}},
        // DXT1: red and blue end points, every index 2 (two thirds red).
        {D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA, 0xAA, 0xAA}, {170, 0, 85, 255}},
        // DXT1 three-colour mode (c0 <= c1): index 3 is transparent black.
        {D3DFMT_DXT1, {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}},
        {D3DFMT_DXT3,
         {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0},
         {0, 255, 0, 136}},
        {D3DFMT_DXT2,
         {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0},
         {0, 255, 0, 136}},
        {D3DFMT_DXT5, {200, 100, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0}, {0, 0, 255, 200}},
        // DXT5 with every alpha index 1: the second end point.
        {D3DFMT_DXT4,
         {200, 100, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0},
         {0, 0, 255, 100}},
    };
}

// Runs each case through a fresh texture filled with one repeated value, so the result does not
// depend on which texel the sampled pixel hits. The at callback must draw with the texture bound
// at stage 0 and return the pixel; the caller sets the stage states beforehand.
void DrawFormats(D3d9Test* t, IDirect3DDevice9* dev, const std::vector<FormatCase>& cases,
                 const std::function<Rgba()>& at) {
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // The DXT formats are four-character codes whose last character sits in the top byte ('1'
        // for DXT1), while the other formats in the table are small enum numbers with a zero top
        // byte. The size test agrees: blocks take 8 or 16 bytes, single pixels at most 4.
        const bool dxt = c.block.size() >= 8 && (c.format >> 24) != 0;
        IDirect3DTexture9* tex = nullptr;
        // At 4x4 with one level a DXT texture is exactly one block, so the case's bytes are the
        // whole image.
        ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        u8* bits = static_cast<u8*>(lr.pBits);
        if (dxt) {
            // For block formats the pitch counts bytes per row of blocks, not per row of pixels.
            // One block across gives 8 for DXT1 and 16 for the others.
            EXPECT_EQ(lr.Pitch, int(c.block.size()));
            std::memcpy(bits, c.block.data(), c.block.size());
        } else {
            // Repeats the pixel over all 16 texels. The pixel size comes from the table entry, so
            // three-byte R8G8B8 needs no special path.
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++)
                    std::memcpy(bits + y * lr.Pitch + x * c.block.size(), c.block.data(), c.block.size());
        }
        tex->UnlockRect(0);
        dev->SetTexture(0, tex);
        (void)t;
        // The tolerance of 4 leaves room for rounding differences between decoders when 5-bit,
        // 6-bit and interpolated values are widened to 8 bits.
        EXPECT_TRUE(Near(at(), c.want, 4));
        // The device holds a reference to a bound texture, so it is unbound first and the Release
        // below can then drop the last one.
        dev->SetTexture(0, nullptr);
        tex->Release();
    }
}

TEST_F(D3d9Test, EveryTextureFormatSamplesAsDirect3DDoes) {
    TextureOnly(dev);
    // Notes in the test report whether DXT data went to the GPU or was decoded on the CPU. The
    // expected colours are the same either way.
    RecordProperty("gpu_dxt", D3d9DeviceHasGpuDxt(dev) ? "yes" : "no");
    DrawFormats(this, dev, FormatCases(), [&] {
        Quad(0xFFFFFFFF);
        return At(20, 20);
    });
}

// Repeats the DXT rows with CPU decoding forced. The choice is part of the device's configuration,
// so the fixture's device is destroyed and a new one created, and the stage states are set after
// that because a new device starts from its defaults.
TEST_F(D3d9Test, DxtDecodesOnTheCpuWhenAsked) {
    Destroy();
    D3d9Config config;
    config.forceCpuDxt = true;
    Create(config);
    EXPECT_FALSE(D3d9DeviceHasGpuDxt(dev));
    TextureOnly(dev);
    std::vector<FormatCase> dxt;
    // Keeps the rows with a four-character format code, by the same top-byte test DrawFormats
    // uses.
    for (const FormatCase& c : FormatCases())
        if ((c.format >> 24) != 0)
            dxt.push_back(c);
    DrawFormats(this, dev, dxt, [&] {
        Quad(0xFFFFFFFF);
        return At(20, 20);
    });
}

TEST_F(D3d9Test, AddressModesWrapMirrorClampBorder) {
    TextureOnly(dev);
    // Two texels: red then green. The quad maps u from 0 to 2.
    IDirect3DTexture9* tex = MakeTexture(2, 1, D3DFMT_A8R8G8B8, {0, 0, 255, 255, 0, 255, 0, 255});
    dev->SetTexture(0, tex);
    dev->SetSamplerState(0, D3DSAMP_BORDERCOLOR, D3DCOLOR_ARGB(255, 0, 0, 255));
    struct Case {
        DWORD mode;
        Rgba want;
    };
    // Pixel 40 has u = 40.5 / 64 * 2 = 1.27. WRAP keeps the fraction 0.27, in the red texel;
    // MIRROR reflects it to 0.73, in the green one; CLAMP holds the last texel, green; BORDER
    // leaves the texture and gives the blue border colour.
    const Case cases[] = {{D3DTADDRESS_WRAP, {255, 0, 0, 255}},
                          {D3DTADDRESS_MIRROR, {0, 255, 0, 255}},
                          {D3DTADDRESS_CLAMP, {0, 255, 0, 255}},
                          {D3DTADDRESS_BORDER, {0, 0, 255, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
        // Covers the whole target with u running to 2, so each pass overwrites the previous one
        // and no Clear is needed between modes.
        TlVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0, 0, 0},
                         {63.5f, -0.5f, 0.5f, 1, 0, 0, 2, 0},
                         {-0.5f, 63.5f, 0.5f, 1, 0, 0, 0, 1},
                         {63.5f, 63.5f, 0.5f, 1, 0, 0, 2, 1}};
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TlVertex));
        const auto px = ReadBack();
        EXPECT_TRUE(Near(px[10], {255, 0, 0, 255}, 0));  // u 0.33: first texel
        EXPECT_TRUE(Near(px[20], {0, 255, 0, 255}, 0));  // u 0.64: second texel
        EXPECT_TRUE(Near(px[40], c.want, 0));            // u 1.27
    }
    dev->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(D3d9Test, MipFilterPicksLevelsAndMaxMipLevelClampsThem) {
    TextureOnly(dev);
    IDirect3DTexture9* tex = nullptr;
    // A level count of 0 asks for the full chain: 4x4, 2x2 and 1x1, which is the three levels
    // FillLevels needs.
    ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    ASSERT_EQ(tex->GetLevelCount(), 3u);
    FillLevels(tex);
    dev->SetTexture(0, tex);
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Quad maps the whole texture onto its rectangle, so the rectangle's size sets the level: 4
    // texels over 4, 2 and 1 pixels give log2 ratios of 0, 1 and 2. The rectangles are kept apart
    // so that one read back checks all three.
    Quad(0xFFFFFFFF, 0.5f, 0, 0, 0, 4, 4);    // 1:1: level 0
    Quad(0xFFFFFFFF, 0.5f, 0, 8, 0, 10, 2);   // 2:1: level 1
    Quad(0xFFFFFFFF, 0.5f, 0, 16, 0, 17, 1);  // 4:1: level 2
    auto px = ReadBack();
    EXPECT_TRUE(Near(px[1 * W + 1], {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(px[0 * W + 8], {0, 255, 0, 255}, 0));
    EXPECT_TRUE(Near(px[0 * W + 16], {0, 0, 255, 255}, 0));
    dev->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 1);  // level 0 is never used
    // The 1:1 size that gave red above now has to give level 1's green.
    Quad(0xFFFFFFFF, 0.5f, 0, 0, 0, 4, 4);
    EXPECT_TRUE(Near(At(1, 1), {0, 255, 0, 255}, 0));
    // MAXMIPLEVEL goes back to 0 before filtering is turned off; left at 1 it would still keep
    // level 0 out of reach and the red expected below could not appear.
    dev->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    // Without mip filtering the 4:1 quad, which showed level 2 before, must read level 0.
    Quad(0xFFFFFFFF, 0.5f, 0, 16, 0, 17, 1);
    EXPECT_TRUE(Near(At(16, 0), {255, 0, 0, 255}, 0));
    // Linear mip filtering between levels 0 and 1 at a 1.5:1 ratio mixes red and green.
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    // 4 texels over 2.828427 pixels is a ratio of 1.414, whose log2 is 0.5, so the two levels are
    // mixed about half and half. Each channel should be near 128; the limits of 60 leave room for
    // different level-of-detail estimates.
    Quad(0xFFFFFFFF, 0.5f, 0, 32, 0, 32 + 2.828427f, 2.828427f);
    const Rgba mixed = At(32, 0);
    EXPECT_GT(mixed.r, 60);
    EXPECT_GT(mixed.g, 60);
    dev->SetTexture(0, nullptr);
    tex->Release();
}

// Gives each face a single texel of its own colour, so any mix-up in the order of faces, on upload
// or on sampling, shows up as a wrong colour in ExpectCubeFaces.
TEST_F(D3d9Test, CubeTextureFacesAreSampledByDirection) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(dev->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    const D3DCOLOR faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (u32 f = 0; f < 6; f++) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(f), 0, &lr, nullptr, 0), D3D_OK);
        std::memcpy(lr.pBits, &faces[f], 4);
        cube->UnlockRect(D3DCUBEMAP_FACES(f), 0);
    }
    TextureOnly(dev);
    dev->SetTexture(0, cube);
    ExpectCubeFaces(this, dev, faces);
    dev->SetTexture(0, nullptr);
    cube->Release();
}

TEST_F(D3d9Test, RenderToTextureAndStretchRect) {
    IDirect3DTexture9* rtTex = nullptr;
    ASSERT_EQ(dev->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rtTex,
                                 nullptr),
              D3D_OK);
    IDirect3DSurface9* rtSurf = nullptr;
    // GetSurfaceLevel and GetBackBuffer each return a counted reference, released at the end. The
    // back buffer is fetched before the target changes so that it can be put back.
    ASSERT_EQ(rtTex->GetSurfaceLevel(0, &rtSurf), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // Render a top half red, bottom half blue picture into the texture.
    ASSERT_EQ(dev->SetRenderTarget(0, rtSurf), D3D_OK);
    // No depth surface is bound from here to the end of the test, so the clears name just the
    // colour target and the quads are drawn without a depth test.
    dev->SetDepthStencilSurface(nullptr);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Quad(0xFFFF0000, 0.5f, 0, 0, 0, 32, 16);
    // This surface is 32 pixels wide, so its rows are indexed with 32 and not with W. Row 2 lies
    // in the red quad, row 30 in the blue left by the clear.
    const auto inTex = ReadBack(rtSurf);
    EXPECT_TRUE(Near(inTex[2 * 32 + 2], {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(inTex[30 * 32 + 2], {0, 0, 255, 255}, 0));
    // Draw the texture on the back buffer: the picture keeps its orientation.
    ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
    TextureOnly(dev);
    dev->SetTexture(0, rtTex);
    // The 32 rows are stretched over 64, so target row 5 shows texture row 2 and row 60 shows row
    // 30. A vertical flip on either path would swap the two colours.
    Quad(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(10, 5), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(At(10, 60), {0, 0, 255, 255}, 0));
    dev->SetTexture(0, nullptr);
    // StretchRect the texture into the right half of a render target surface.
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(64, 64, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &rt, nullptr),
              D3D_OK);
    dev->SetRenderTarget(0, rt);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // Right and bottom are exclusive, so columns 32 to 63 are written and column 5 must keep the
    // green of the clear. The null source rectangle means the whole texture.
    RECT dst = {32, 0, 64, 64};
    ASSERT_EQ(dev->StretchRect(rtSurf, nullptr, rt, &dst, D3DTEXF_POINT), D3D_OK);
    const auto px = ReadBack(rt);
    EXPECT_TRUE(Near(px[5 * W + 5], {0, 255, 0, 255}, 0));
    EXPECT_TRUE(Near(px[5 * W + 40], {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(px[60 * W + 40], {0, 0, 255, 255}, 0));
    // The back buffer is bound again before rt is released, so the device no longer refers to it.
    dev->SetRenderTarget(0, back);
    rt->Release();
    back->Release();
    rtSurf->Release();
    rtTex->Release();
}

TEST_F(D3d9Test, BuffersIndexedDrawsWithBaseVertexAndLines) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    IDirect3DVertexBuffer9* vb = nullptr;
    // Room for 8 vertices of 20 bytes. DISCARD and NOOVERWRITE locks belong to dynamic buffers,
    // hence the usage flag.
    ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(V), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                      D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    V* v = static_cast<V*>(p);
    // Two quads: vertices 0-3 cover the left half in red, 4-7 the right half in green.
    for (int q = 0; q < 2; q++) {
        // For q = 1 the quad runs from 31.5 to 63.5, which covers columns 32 to 63 and meets the
        // first quad without gap or overlap.
        const float x0 = q * 32 - 0.5f, x1 = x0 + 32;
        const D3DCOLOR c = q ? 0xFF00FF00 : 0xFFFF0000;
        v[q * 4 + 0] = {x0, -0.5f, 0.5f, 1, c};
        v[q * 4 + 1] = {x1, -0.5f, 0.5f, 1, c};
        v[q * 4 + 2] = {x0, 63.5f, 0.5f, 1, c};
        v[q * 4 + 3] = {x1, 63.5f, 0.5f, 1, c};
    }
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(
        dev->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
        D3D_OK);
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    // Two triangles over vertices 0 to 3. The indices are relative, so the base vertex of a draw
    // decides which of the two quads they reach.
    const u16 idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    dev->SetStreamSource(0, vb, 0, sizeof(V));
    dev->SetIndices(ib);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Base vertex 4 turns indices 0..3 into vertices 4..7. The left half staying black shows that
    // the base was applied.
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);  // the green quad
    auto px = ReadBack();
    EXPECT_TRUE(Near(px[10 * W + 10], {0, 0, 0, 0}, 0));
    EXPECT_TRUE(Near(px[10 * W + 40], {0, 255, 0, 255}, 0));
    // Uses the vertices straight from the stream, starting at 0, and leaves the green half in
    // place since nothing is cleared.
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);  // the red quad
    EXPECT_TRUE(Near(At(10, 10), {255, 0, 0, 255}, 0));
    // NOOVERWRITE keeps what is there; a partial lock changes only its range.
    ASSERT_EQ(vb->Lock(4 * sizeof(V), 4 * sizeof(V), &p, D3DLOCK_NOOVERWRITE), D3D_OK);
    // The pointer from a partial lock starts at the locked offset, so element 0 here is vertex 4
    // of the buffer.
    for (int i = 0; i < 4; i++)
        static_cast<V*>(p)[i].c = 0xFF0000FF;
    vb->Unlock();
    // The target is not cleared: the red on the left is from the earlier draw, and the right half
    // must turn from green to the blue just written.
    dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2);
    px = ReadBack();
    EXPECT_TRUE(Near(px[10 * W + 10], {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(px[10 * W + 40], {0, 0, 255, 255}, 0));
    // Reads outside the index or vertex buffers are refused: past the indices, a base vertex
    // that moves the indices past the vertices or below zero, vertices past the end.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 4, 1), D3DERR_INVALIDCALL);
    // Base 5 moves index 3 to vertex 8, one past the last vertex 7. In the draw above, 3 indices
    // from position 4 would end at 7 of 6.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // A strip of 2 triangles reads 4 vertices, so starting at 5 needs 9 of the 8. Starting at 4,
    // in the next call, ends exactly at the last vertex and must be accepted, which fixes the
    // limit from both sides.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 5, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    // Lines from user memory.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Lines use whole coordinates, which are pixel centres here, so they run along row 40 and not
    // between two rows.
    V line[2] = {{0, 40, 0.5f, 1, 0xFFFFFFFF}, {64, 40, 0.5f, 1, 0xFFFFFFFF}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(V)), D3D_OK);
    // Three points make two joined segments, down column 5 and then along row 30. The checks below
    // take one pixel from the middle of each.
    V strip[3] = {{5, 0, 0.5f, 1, 0xFFFF0000}, {5, 30, 0.5f, 1, 0xFFFF0000}, {30, 30, 0.5f, 1, 0xFFFF0000}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_LINESTRIP, 2, strip, sizeof(V)), D3D_OK);
    px = ReadBack();
    EXPECT_TRUE(Near(px[40 * W + 20], {255, 255, 255, 255}, 0));
    EXPECT_TRUE(Near(px[15 * W + 5], {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(px[30 * W + 15], {255, 0, 0, 255}, 0));
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetIndices(nullptr);
    ib->Release();
    vb->Release();
}

// A DISCARD lock gives the buffer fresh storage: the locked bytes reach the next draw, the
// bytes outside the range keep what was written before (at the start or past it), and a
// NOOVERWRITE range written after it keeps the DISCARD's bytes.
TEST_F(D3d9Test, DiscardLocksKeepTheBytesOutsideTheirRange) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(V), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                      D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    // Quad q covers the left (0) or the right (1) half of the target in colour c.
    const auto writeQuad = [&](int q, D3DCOLOR c, DWORD flags) {
        void* p = nullptr;
        // Locks the quad's own 80 bytes: 0 to 79 for q = 0, 80 to 159 for q = 1. The flags thus
        // act on a range that never covers the whole buffer.
        ASSERT_EQ(vb->Lock(UINT(q * 4 * sizeof(V)), 4 * sizeof(V), &p, flags), D3D_OK);
        V* v = static_cast<V*>(p);
        const float x0 = q * 32 - 0.5f, x1 = x0 + 32;
        v[0] = {x0, -0.5f, 0.5f, 1, c};
        v[1] = {x1, -0.5f, 0.5f, 1, c};
        v[2] = {x0, 63.5f, 0.5f, 1, c};
        v[3] = {x1, 63.5f, 0.5f, 1, c};
        ASSERT_EQ(vb->Unlock(), D3D_OK);
    };
    const auto drawBoth = [&] {
        // Clearing first makes each picture come from the buffer's present contents; a pixel left
        // from an earlier draw could otherwise pass the check.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // These checks are EXPECT and not ASSERT because the lambda returns a value, and
        // googletest's fatal assertions need a void function.
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
        return ReadBack();
    };
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    // The stream is bound once for the whole test, so draws must follow the buffer to its new
    // storage after a DISCARD without another SetStreamSource.
    dev->SetStreamSource(0, vb, 0, sizeof(V));
    writeQuad(1, 0xFFFFFFFF, 0);
    writeQuad(0, 0xFFFF0000, D3DLOCK_DISCARD);  // at the start, shorter than the buffer
    auto px = drawBoth();
    EXPECT_TRUE(Near(px[10 * W + 10], red, 0));
    // The white quad was written before the DISCARD and lies outside its range. Direct3D 9 itself
    // leaves such bytes undefined, so this checks a stronger rule that this device keeps.
    EXPECT_TRUE(Near(px[10 * W + 40], white, 0));
    writeQuad(1, 0xFF00FF00, D3DLOCK_NOOVERWRITE);
    px = drawBoth();
    EXPECT_TRUE(Near(px[10 * W + 10], red, 0));
    EXPECT_TRUE(Near(px[10 * W + 40], green, 0));
    // The reverse case: the discarded range starts at byte 80, so the red quad in front of it has
    // to be carried over.
    writeQuad(1, 0xFF0000FF, D3DLOCK_DISCARD);  // past the start
    px = drawBoth();
    EXPECT_TRUE(Near(px[10 * W + 10], red, 0));
    EXPECT_TRUE(Near(px[10 * W + 40], blue, 0));
    dev->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

TEST_F(D3d9Test, BumpMappingPerturbsTheNextStage) {
    // Stage 0: V8U8 bump map (du = 0.5); stage 1: two texels red | green, sampled at u 0.25.
    IDirect3DTexture9* bump = MakeTexture(1, 1, D3DFMT_V8U8, {64, 0});
    IDirect3DTexture9* base = MakeTexture(2, 1, D3DFMT_A8R8G8B8, {0, 0, 255, 255, 0, 255, 0, 255});
    dev->SetTexture(0, bump);
    dev->SetTexture(1, base);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Stage 1 reads coordinate set 1 by default. Both stages are meant to share the same
    // coordinates, so it is pointed at set 0.
    dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    const float one = 1.0f, zero = 0.0f;
    DWORD o, z;
    // The bump matrix entries are floats passed through a DWORD parameter, so their bits are
    // copied; a numeric conversion would pass the integer 1 in place of the pattern of 1.0f.
    std::memcpy(&o, &one, 4);
    std::memcpy(&z, &zero, 4);
    // With the first matrix entry at 0 the map's du has no effect on u, which gives a reference
    // picture before the same draw is repeated with the entry at 1.
    dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, z);
    dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, o);
    Quad(0xFFFFFFFF, 0.5f, 0, 0, 0, 32, 64);  // u 0..0.5 at x 0..31, no perturbation yet
    EXPECT_TRUE(Near(At(8, 8), {255, 0, 0, 255}, 0));
    dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, o);  // u' = u + du
    // At pixel 8 the plain u is near 0.25, inside the red texel. Adding du = 64/127, about 0.5,
    // moves it to about 0.75, inside the green one. The map's dv is 0, so v stays put.
    Quad(0xFFFFFFFF, 0.5f, 0, 0, 0, 32, 64);
    EXPECT_TRUE(Near(At(8, 8), {0, 255, 0, 255}, 0));
    dev->SetTexture(0, nullptr);
    dev->SetTexture(1, nullptr);
    bump->Release();
    base->Release();
}

TEST_F(D3d9Test, ManagedUpdatesFollowDirtyRegionsAndUpdateTexture) {
    TextureOnly(dev);
    IDirect3DTexture9* tex = Solid(0xFFFF0000);
    dev->SetTexture(0, tex);
    Quad(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(5, 5), {255, 0, 0, 255}, 0));
    // A lock without a dirty update changes nothing until the region is marked dirty.
    D3DLOCKED_RECT lr;
    // The green texel goes into the managed copy without being marked for upload, so the draw that
    // follows must still show the red sent earlier.
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
    const D3DCOLOR green = 0xFF00FF00;
    std::memcpy(lr.pBits, &green, 4);
    tex->UnlockRect(0);
    Quad(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(5, 5), {255, 0, 0, 255}, 0));
    // A null rectangle marks the whole level as dirty, and the next draw has to pick up the bytes
    // written under the earlier lock.
    ASSERT_EQ(tex->AddDirtyRect(nullptr), D3D_OK);
    Quad(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(5, 5), {0, 255, 0, 255}, 0));
    // A texture made while another is bound does not disturb the binding.
    IDirect3DTexture9* other = Solid(0xFF0000FF);
    Quad(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(5, 5), {0, 255, 0, 255}, 0));
    other->Release();
    // A system-memory texture reaches a DEFAULT-pool one through UpdateTexture.
    IDirect3DTexture9* sys = nullptr;
    IDirect3DTexture9* def = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &def, nullptr), D3D_OK);
    EXPECT_EQ(def->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // DEFAULT pool, not dynamic
    // A SYSTEMMEM texture cannot be sampled, so binding it is refused; its contents have to go
    // through UpdateTexture into def first.
    EXPECT_EQ(dev->SetTexture(0, sys), D3DERR_INVALIDCALL);
    ASSERT_EQ(sys->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) {
            u8* p = static_cast<u8*>(lr.pBits) + y * lr.Pitch + x * 2;
            // Little-endian 0x001F: the low five bits, blue, are all set and expand to 255.
            p[0] = 0x1F, p[1] = 0x00;  // blue
        }
    sys->UnlockRect(0);
    ASSERT_EQ(dev->UpdateTexture(sys, def), D3D_OK);
    // UpdateTexture goes from system memory to the DEFAULT pool; the same pair in reverse order
    // must be refused.
    EXPECT_EQ(dev->UpdateTexture(def, sys), D3DERR_INVALIDCALL);
    dev->SetTexture(0, def);
    Quad(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(5, 5), {0, 0, 255, 255}, 0));
    dev->SetTexture(0, nullptr);
    def->Release();
    sys->Release();
    tex->Release();
}

TEST_F(D3d9Test, SetLodSrgbAndProjectedCoordinates) {
    TextureOnly(dev);
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    FillLevels(tex);
    dev->SetTexture(0, tex);
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    Quad(0xFFFFFFFF, 0.5f, 0, 0, 0, 4, 4);
    EXPECT_TRUE(Near(At(1, 1), {255, 0, 0, 255}, 0));
    // SetLOD returns the previous value, 0 here. It limits the texture itself, where MAXMIPLEVEL
    // limits a sampler, and the effect is the same: the 1:1 quad below moves from level 0 to level
    // 1.
    EXPECT_EQ(tex->SetLOD(1), 0u);
    Quad(0xFFFFFFFF, 0.5f, 0, 0, 0, 4, 4);
    EXPECT_TRUE(Near(At(1, 1), {0, 255, 0, 255}, 0));
    tex->SetLOD(0);
    dev->SetTexture(0, nullptr);
    tex->Release();

    // sRGB decoding on sampling.
    IDirect3DTexture9* grey = MakeTexture(1, 1, D3DFMT_L8, {128});
    dev->SetTexture(0, grey);
    Quad(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(5, 5), {128, 128, 128, 255}, 0));
    dev->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, 1);
    Quad(0xFFFFFFFF);
    // 128 is 0.502 of full range; the sRGB curve gives ((0.502 + 0.055) / 1.055) ^ 2.4 = 0.216,
    // which is 55 of 255.
    EXPECT_TRUE(Near(At(5, 5), {55, 55, 55, 255}, 2));
    dev->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, 0);
    dev->SetTexture(0, nullptr);
    grey->Release();

    // Projected coordinates: (u q, v q, q) with q = 3 samples at u.
    IDirect3DTexture9* two = MakeTexture(2, 1, D3DFMT_A8R8G8B8, {0, 0, 255, 255, 0, 255, 0, 255});
    dev->SetTexture(0, two);
    // The same layout as in ExpectCubeFaces: one set of three coordinates, so q reaches the stage
    // as the third one.
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | (1u << 16));
    struct V {
        float x, y, z, rhw, s, t, q;
    };
    const float u = 0.25f, q = 3;
    // The first coordinate is 0.25 * 3 = 0.75. Read as it stands it falls in the green texel;
    // divided by q it is 0.25, in the red one, so the colour shows whether the division took
    // place.
    V v[4] = {{-0.5f, -0.5f, 0.5f, 1, u * q, 0, q},
              {63.5f, -0.5f, 0.5f, 1, u * q, 0, q},
              {-0.5f, 63.5f, 0.5f, 1, u * q, 0, q},
              {63.5f, 63.5f, 0.5f, 1, u * q, 0, q}};
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    EXPECT_TRUE(Near(At(5, 5), {0, 255, 0, 255}, 0));  // u 0.75 unprojected
    // The count of 3 together with PROJECTED makes the third coordinate the divisor.
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED | 3);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    EXPECT_TRUE(Near(At(5, 5), {255, 0, 0, 255}, 0));
    dev->SetTexture(0, nullptr);
    two->Release();
}

TEST_F(D3d9Test, CubeFacesAreRenderTargets) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(
        dev->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
        D3D_OK);
    IDirect3DSurface9* back = nullptr;
    // Returns a counted reference to the current target, kept so that it can be bound again once
    // the faces are filled.
    dev->GetRenderTarget(0, &back);
    const D3DCOLOR faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (u32 f = 0; f < 6; f++) {
        IDirect3DSurface9* s = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(f), 0, &s), D3D_OK);
        ASSERT_EQ(dev->SetRenderTarget(0, s), D3D_OK);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, faces[f], 1.0f, 0);
        // The device keeps its own reference to the bound target, so the local one can go while
        // the face is still in use.
        s->Release();
    }
    // The cube must stop being the render target before it is sampled, and ExpectCubeFaces needs
    // the 64-pixel-wide back buffer to draw on.
    dev->SetRenderTarget(0, back);
    back->Release();
    TextureOnly(dev);
    dev->SetTexture(0, cube);
    ExpectCubeFaces(this, dev, faces);
    dev->SetTexture(0, nullptr);
    cube->Release();
}

// A render target read into system memory keeps its alpha only where both formats have one,
// and converts to the 16-bit layouts; every pixel of the surface arrives.
TEST_F(D3d9Test, RenderTargetDataKeepsAlphaOnlyWhereBothFormatsHaveIt) {
    // One pair of formats. An X8 format on either side loses the alpha of 0x80 and the result
    // reads 0xFF in that byte.
    struct Case {
        D3DFORMAT target, system;
        u32 expected;  // the first pixel's bytes, little-endian
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 0x80102030},
        {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 0xFF102030},
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 0xFF102030},
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 0xFF102030},
        // 0x10 >> 3 = 2, 0x20 >> 2 = 8, 0x30 >> 3 = 6
        {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, 2u << 11 | 8u << 5 | 6u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << " into " << c.system);
        IDirect3DSurface9* rt = nullptr;
        ASSERT_EQ(dev->CreateRenderTarget(W, H, c.target, D3DMULTISAMPLE_NONE, 0, 0, &rt, nullptr), D3D_OK);
        IDirect3DSurface9* back = nullptr;
        dev->GetRenderTarget(0, &back);
        // The target is bound just for the clear and the old one put back at once, so the copy
        // below reads a surface that is no longer bound.
        ASSERT_EQ(dev->SetRenderTarget(0, rt), D3D_OK);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80102030, 1.0f, 0);
        dev->SetRenderTarget(0, back);
        back->Release();
        IDirect3DSurface9* sys = nullptr;
        // GetRenderTargetData copies without scaling, so the system surface has the target's size.
        ASSERT_EQ(dev->CreateOffscreenPlainSurface(W, H, c.system, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
        ASSERT_EQ(dev->GetRenderTargetData(rt, sys), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const u32 bytesPerPixel = c.system == D3DFMT_R5G6B5 ? 2 : 4;
        u32 differ = 0;
        for (u32 y = 0; y < H; y++)
            for (u32 x = 0; x < W; x++) {
                // Zeroed for each pixel because a 16-bit format fills just the two low bytes, and
                // the comparison covers all four.
                u32 v = 0;
                std::memcpy(&v, static_cast<const u8*>(lr.pBits) + y * lr.Pitch + x * bytesPerPixel, bytesPerPixel);
                // Counts mismatches so that a wrong conversion gives one failure per case and not
                // one per pixel.
                differ += v != c.expected;
            }
        EXPECT_EQ(differ, 0u);
        sys->UnlockRect();
        sys->Release();
        rt->Release();
    }
}

// A multisampled back buffer: edges are antialiased, read back through a StretchRect resolve as
// Direct3D 9 requires (GetRenderTargetData refuses multisampled surfaces).
TEST_F(D3d9Test, MultisampledBackBufferResolvesThroughStretchRect) {
    // The sample count is fixed when the device is created, so the fixture's device is replaced by
    // one with 4 samples and a depth-stencil format to match.
    Destroy();
    Create(D3d9Config{}, D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The long edge runs from (64, 0) to (0, 40), slanted so that it cuts through many pixels.
    // Pixel (2, 2) is well inside the triangle and (60, 60) well outside.
    TlVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                     {64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                     {0, 40, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TlVertex)), D3D_OK);
    IDirect3DSurface9* sys = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(W, H, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr),
              D3D_OK);
    EXPECT_EQ(dev->GetRenderTargetData(back, sys), D3DERR_INVALIDCALL);
    IDirect3DSurface9* resolved = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(W, H, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &resolved, nullptr),
              D3D_OK);
    // Both surfaces have the same size and no filter is used, so each resolved pixel is the
    // average of its own four samples.
    ASSERT_EQ(dev->StretchRect(back, nullptr, resolved, nullptr, D3DTEXF_NONE), D3D_OK);
    const auto px = ReadBack(resolved);
    EXPECT_TRUE(Near(px[2 * W + 2], {255, 255, 255, 255}, 0));
    // The clear wrote alpha 0, but the resolved surface is X8R8G8B8 and has no alpha, so it reads
    // as 255.
    EXPECT_TRUE(Near(px[60 * W + 60], {0, 0, 0, 255}, 0));
    int partial = 0;
    // With four samples a white edge over black gives about 64, 128 or 191, all between the two
    // limits, while full and empty pixels fall outside them.
    for (const Rgba& p : px)
        partial += p.r > 20 && p.r < 235;
    EXPECT_GT(partial, 10);  // the slanted edge has partly covered pixels
    // The resolve must leave the multisampled back buffer in a state that can still be presented.
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    resolved->Release();
    sys->Release();
    back->Release();
}

}  // namespace
