// Device textures on the GL layer: textures made and filled by the back end from the fake
// core's pixels are drawn on a pre-transformed quad and read back; cube faces, rectangle
// updates, render targets through their staging textures and a device reset on the real
// driver.
#include "Engine/Gr/Dx9/Dx9Tex.h"
#include "Platform/Sdl/Sdl.h"
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace Dx9TexGlTests {

using namespace Dx9Test;

namespace {

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
bool Near(const Rgba& x, const Rgba& y, int tolerance) {
    return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance && std::abs(x.b - y.b) <= tolerance &&
           std::abs(x.a - y.a) <= tolerance;
}

struct TlVertex {
    float x, y, z, rhw;
    float u, v;
};

class Dx9TexGlTest : public Dx9Fixture {
protected:
    static constexpr u32 SIDE = 32;
    void SetUp() override {
        Dx9Fixture::SetUp();
        ASSERT_TRUE(SdlInstalled() || SdlInstall());
        Config() = {};
        Config().recording = false;
        Dx9BindSetCreate(CreateConfigured);
        ASSERT_EQ(CreateContext(0), DDI_OK);
        context = Dx9DdiGetContext(0);
        D3DPRESENT_PARAMETERS pp = Presentation();
        ASSERT_EQ(Dx9BindPeek()->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                              &context->device),
                  D3D_OK);
        Dx9TexDetectFormats(context);
        ApplyStates();
    }
    void TearDown() override {
        DestroyContext(0);
        Dx9Fixture::TearDown();
    }

    // A windowed back buffer of SIDE x SIDE with a depth buffer (render-target textures need one
    // that matches).
    static D3DPRESENT_PARAMETERS Presentation() {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = SIDE;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        return pp;
    }
    // The states every draw of a texture takes (a reset returns the device to its defaults).
    void ApplyStates() {
        IDirect3DDevice9* d = context->device;
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetRenderState(D3DRS_LIGHTING, 0);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    }

    // Draws the texture on a quad over the whole of the current target (side x side pixels).
    void DrawQuad(u32 textureId, u32 side = SIDE) {
        const float s = (float)side;
        const TlVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                               {s - 0.5f, -0.5f, 0.5f, 1, 1, 0},
                               {-0.5f, s - 0.5f, 0.5f, 1, 0, 1},
                               {s - 0.5f, s - 0.5f, 0.5f, 1, 1, 1}};
        const u32 ids[] = {textureId};
        Dx9TexBindSamplers(context, 1, ids, 1.0f);
        EXPECT_EQ(context->device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TlVertex)), D3D_OK);
        Dx9TexUnbindAll(context);
    }
    // The pixels of the back buffer, row by row from the top.
    std::vector<Rgba> ReadBack() {
        IDirect3DDevice9* d = context->device;
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* sys = nullptr;
        EXPECT_EQ(d->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_EQ(d->CreateOffscreenPlainSurface(SIDE, SIDE, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
        EXPECT_EQ(d->GetRenderTargetData(target, sys), D3D_OK);
        std::vector<Rgba> out = Pixels(sys, SIDE, SIDE);
        sys->Release();
        target->Release();
        return out;
    }
    static std::vector<Rgba> Pixels(IDirect3DSurface9* surface, u32 width, u32 height) {
        std::vector<Rgba> out;
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        if (!lr.pBits)
            return out;
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                const u8* p = static_cast<const u8*>(lr.pBits) + (size_t)y * lr.Pitch + (size_t)x * 4;
                out.push_back({p[2], p[1], p[0], p[3]});
            }
        surface->UnlockRect();
        return out;
    }
    // Draws the texture over the whole target and reads back its centre.
    Rgba Draw(u32 textureId) {
        context->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x12345678, 1.0f, 0);
        DrawQuad(textureId);
        return ReadBack()[(SIDE / 2) * SIDE + SIDE / 2];
    }
    // Renders the texture into the render-target texture's level 0, then returns to the back
    // buffer.
    void RenderInto(u32 targetId, u32 textureId) {
        IDirect3DDevice9* d = context->device;
        CDxTexture* target = DxTextureGet(context, targetId);
        ASSERT_TRUE(target->m_texture);
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(d->GetRenderTarget(0, &back), D3D_OK);
        ASSERT_EQ(target->Plain()->GetSurfaceLevel(0, &level), D3D_OK);
        ASSERT_EQ(d->SetRenderTarget(0, level), D3D_OK);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawQuad(textureId, target->m_width);
        d->SetRenderTarget(0, back);
        level->Release();
        back->Release();
    }
    // A render target's level 0 as the back end reads it back, through its staging texture.
    std::vector<Rgba> ReadTarget(u32 targetId) {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(Dx9TexGetSurface(context, targetId, true, &surface), (u32)DDI_OK);
        if (!surface)
            return {};
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
        std::vector<Rgba> out = Pixels(surface, desc.Width, desc.Height);
        surface->Release();
        return out;
    }
    static FakeTexture Solid(u32 format, u32 argb, u32 side = 8, u32 levels = 1) {
        FakeTexture t;
        t.width = t.height = side;
        t.levels = levels;
        t.formats = {format};
        for (u32 l = 0; l < levels; ++l) {
            const u32 s = std::max(side >> l, 1u);
            t.pixels.push_back(std::vector<u32>((size_t)s * s, argb));
        }
        return t;
    }
    // A texture whose top half is one colour and bottom half another (one level).
    static FakeTexture Halves(u32 side, u32 top, u32 bottom, u32 flags = 0) {
        FakeTexture t = Solid(GR_FORMAT_ARGB8888, bottom, side);
        t.flags = flags;
        std::fill(t.pixels[0].begin(), t.pixels[0].begin() + side * side / 2, top);
        return t;
    }
    Dx9Context* context = nullptr;
};

TEST_F(Dx9TexGlTest, EveryFormatIsFilledAndDrawn) {
    struct Case {
        u32 format;
        u32 argb;
        Rgba drawn;
        int tolerance = 2;  // colour blocks keep 5-6-5 endpoints
    };
    const Case cases[] = {
        {GR_FORMAT_ARGB8888, 0x80FF0000, {255, 0, 0, 128}},
        {GR_FORMAT_XRGB8888, 0x80FF0000, {255, 0, 0, 255}},
        {GR_FORMAT_ARGB4444, 0x8800FF00, {0, 255, 0, 136}},
        {GR_FORMAT_ARGB1555, 0xFF0000FF, {0, 0, 255, 255}},
        {GR_FORMAT_RGB888, 0xFF00FFFF, {0, 255, 255, 255}},
        {GR_FORMAT_RGB565, 0xFFFF00FF, {255, 0, 255, 255}},
        {GR_FORMAT_RGB555, 0xFFFFFF00, {255, 255, 0, 255}},
        {GR_FORMAT_AL88, 0x40808080, {128, 128, 128, 64}},
        {GR_FORMAT_AL44, 0xFF888888, {136, 136, 136, 255}},
        {GR_FORMAT_L8, 0xFF808080, {128, 128, 128, 255}},
        {GR_FORMAT_A8, 0x80000000, {0, 0, 0, 128}},
        {GR_FORMAT_DXT1, 0xFFFF0000, {255, 0, 0, 255}},
        {GR_FORMAT_DXT2, 0xFFFFFFFF, {255, 255, 255, 255}},
        {GR_FORMAT_DXT3, 0xFF00FF00, {0, 255, 0, 255}},
        {GR_FORMAT_DXT4, 0xFFFFFFFF, {255, 255, 255, 255}},
        {GR_FORMAT_DXT5, 0xFF0000FF, {0, 0, 255, 255}},
        // One float in red; the channels it lacks read as one.
        {GR_FORMAT_R32F, 0xFF800000, {128, 255, 255, 255}},
        // U = R - 128 and V = G - 128 as signed bytes, drawn as red and green; blue and alpha full.
        {GR_FORMAT_VU88, 0xFFFFC000, {255, 128, 255, 255}},
        // Made as DXT5: the brightness in alpha and the colour scaled up by it, as stored.
        {GR_FORMAT_DXTL, 0xFFC86432, {255, 128, 64, 200}, 4},
        // Made as DXT5: red carried in alpha, the colour's red fixed at 128.
        {GR_FORMAT_DXTN, 0xFF40C020, {128, 192, 32, 64}, 5},
        // No Direct3D format: the unfilled placeholder.
        {GR_FORMAT_AL8, 0xFFFFFFFF, {0, 0, 0, 0}},
        {GR_FORMAT_P8, 0xFFFFFFFF, {0, 0, 0, 0}},
        {GR_FORMAT_DXTA, 0xFFFFFFFF, {0, 0, 0, 0}},
    };
    u32 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Data().textures[id] = Solid(c.format, c.argb);
        const Rgba drawn = Draw(id);
        EXPECT_TRUE(Near(drawn, c.drawn, c.tolerance)) << drawn << " for " << c.drawn;
        ++id;
    }
}

TEST_F(Dx9TexGlTest, ASkippedLevelDrawsTheNextOne) {
    FakeTexture t = Solid(GR_FORMAT_ARGB8888, 0xFFFF0000, 8, 2);
    t.pixels[1].assign(16, 0xFF00FF00);
    Data().textures[1] = t;
    EXPECT_EQ(Draw(1), (Rgba{255, 0, 0, 255}));
    ASSERT_EQ(DxTextureSetDetail(DxTextureGet(context, 1), 1), 1u);
    EXPECT_EQ(Draw(1), (Rgba{0, 255, 0, 255}));
}

TEST_F(Dx9TexGlTest, CubeTexturesDrawEveryFace) {
    const u32 faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    FakeTexture t;
    t.type = DDI_TEXTURE_CUBE;
    t.width = t.height = 8;
    t.formats = {GR_FORMAT_ARGB8888};
    for (u32 face : faces)
        t.pixels.push_back(std::vector<u32>(64, face));
    Data().textures[1] = t;
    CDxTexture* cube = DxTextureGet(context, 1);
    ASSERT_TRUE(cube->m_texture);
    ASSERT_EQ(cube->m_type, (u32)DDI_TEXTURE_CUBE);
    IDirect3DDevice9* d = context->device;
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | (1u << 16));  // three coordinates
    struct CubeVertex {
        float x, y, z, rhw;
        float s, t, r;
    };
    const float side = SIDE;
    for (u32 face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        const float* dir = directions[face];
        const CubeVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, dir[0], dir[1], dir[2]},
                                 {side - 0.5f, -0.5f, 0.5f, 1, dir[0], dir[1], dir[2]},
                                 {-0.5f, side - 0.5f, 0.5f, 1, dir[0], dir[1], dir[2]},
                                 {side - 0.5f, side - 0.5f, 0.5f, 1, dir[0], dir[1], dir[2]}};
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x12345678, 1.0f, 0);
        const u32 ids[] = {1};
        Dx9TexBindSamplers(context, 1, ids, 1.0f);
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(CubeVertex)), D3D_OK);
        Dx9TexUnbindAll(context);
        const u32 c = faces[face];
        EXPECT_EQ(ReadBack()[(SIDE / 2) * SIDE + SIDE / 2],
                  (Rgba{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF), int(c >> 24)}));
    }
}

TEST_F(Dx9TexGlTest, RectangleUpdatesReachTheDrawnTexture) {
    // 16 x 8 texels over 32 x 32 pixels: a texel is 2 pixels wide and 4 high.
    FakeTexture t = Solid(GR_FORMAT_ARGB8888, 0xFF0000FF, 16);
    t.height = 8;
    t.pixels[0].resize(16 * 8);
    Data().textures[1] = t;
    DrawQuad(1);
    const Rgba blue{0, 0, 255, 255}, red{255, 0, 0, 255};
    auto texel = [](const std::vector<Rgba>& frame, u32 x, u32 y) { return frame[(4 * y + 2) * SIDE + 2 * x + 1]; };
    // The graphics core's pixels turn red; a rectangle past the right edge is clipped to it.
    std::fill(Data().textures[1].pixels[0].begin(), Data().textures[1].pixels[0].end(), 0xFFFF0000);
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_TEXTURE_UPDATE).W(1).W(4).W(2).W(100).W(6)), DDI_OK);
    context->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DrawQuad(1);
    const std::vector<Rgba> frame = ReadBack();
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && y >= 2 && y < 6;
            EXPECT_EQ(texel(frame, x, y), inside ? red : blue) << x << ", " << y;
        }
    // Empty rectangles change nothing.
    std::fill(Data().textures[1].pixels[0].begin(), Data().textures[1].pixels[0].end(), 0xFF00FF00);
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_TEXTURE_UPDATE).W(1).W(5).W(5).W(5).W(8)), DDI_OK);
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_TEXTURE_UPDATE).W(1).W(20).W(0).W(30).W(4)), DDI_OK);
    context->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DrawQuad(1);
    EXPECT_EQ(ReadBack(), frame);
}

TEST_F(Dx9TexGlTest, RenderTargetsUpdateAndReadBackThroughStaging) {
    constexpr u32 RT = 16;
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    Data().textures[1] = Solid(GR_FORMAT_ARGB8888, 0xFF00FF00, RT);
    Data().textures[1].flags = DDI_TEXTURE_RENDER_TARGET;
    Data().textures[2] = Halves(8, 0xFFFF0000, 0xFF0000FF);
    ASSERT_EQ(DxTextureGet(context, 1)->m_pool, (u32)D3DPOOL_DEFAULT);
    // What is drawn into the target reads back the right way up.
    RenderInto(1, 2);
    std::vector<Rgba> target = ReadTarget(1);
    ASSERT_EQ(target.size(), (size_t)RT * RT);
    for (u32 y = 0; y < RT; ++y)
        EXPECT_EQ(target[y * RT + RT / 2], y < RT / 2 ? red : blue) << y;
    // An update goes through the staging texture to the target.
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_TEXTURE_UPDATE).W(1).W(0).W(0).W(RT).W(RT)), DDI_OK);
    EXPECT_EQ(Draw(1), green);
    EXPECT_EQ(ReadTarget(1), std::vector<Rgba>((size_t)RT * RT, green));
    // A level that cannot be locked leaves the target as it was.
    std::fill(Data().textures[1].pixels[0].begin(), Data().textures[1].pixels[0].end(), 0xFFFF0000);
    D3d9InjectFault(Dx9BindPeek(), {"LockRect", E_FAIL, 0, 1});
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_TEXTURE_UPDATE).W(1).W(0).W(0).W(RT).W(RT)), DDI_OK);
    D3d9ClearFaults(Dx9BindPeek());
    EXPECT_EQ(Draw(1), green);
    // The next update goes through.
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_TEXTURE_UPDATE).W(1).W(0).W(0).W(RT).W(RT)), DDI_OK);
    EXPECT_EQ(Draw(1), red);
}

TEST_F(Dx9TexGlTest, AResetKeepsManagedTexturesAndRebuildsRenderTargets) {
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    Data().textures[1] = Solid(GR_FORMAT_ARGB8888, 0xFFFF0000);
    Data().textures[2] = Solid(GR_FORMAT_ARGB8888, 0, 16);
    Data().textures[2].flags = DDI_TEXTURE_RENDER_TARGET;
    Data().textures[3] = Solid(GR_FORMAT_ARGB8888, 0xFF0000FF);
    CDxTexture* managed = DxTextureGet(context, 1);
    IDirect3DBaseTexture9* managedTexture = managed->m_texture;
    RenderInto(2, 3);
    // Read back, it has a staging texture of its own too.
    EXPECT_EQ(ReadTarget(2), std::vector<Rgba>(16 * 16, blue));
    // The device resets only once no default-pool texture is held.
    IDirect3DDevice9* d = context->device;
    D3DPRESENT_PARAMETERS pp = Presentation();
    Dx9TexReleaseAll(context, false);
    ASSERT_EQ(d->Reset(&pp), D3D_OK);
    Dx9TexRecreateLost(context);
    ApplyStates();
    EXPECT_EQ(DxTextureGet(context, 1), managed);
    EXPECT_EQ(managed->m_texture, managedTexture);
    EXPECT_EQ(Draw(1), red);
    CDxTexture* target = DxTextureGet(context, 2);
    ASSERT_TRUE(target->m_texture);
    EXPECT_EQ(target->m_pool, (u32)D3DPOOL_DEFAULT);
    RenderInto(2, 1);
    EXPECT_EQ(ReadTarget(2), std::vector<Rgba>(16 * 16, red));
    EXPECT_EQ(Draw(2), red);
}

}  // namespace

}  // namespace Dx9TexGlTests
