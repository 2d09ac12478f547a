// Device textures on the GL layer: textures made and filled by the back end from the fake
// core's pixels are drawn on a pre-transformed quad and read back.
#include "Engine/Gr/Dx9/Dx9Tex.h"
#include "Platform/Sdl/Sdl.h"
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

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
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = SIDE;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        ASSERT_EQ(Dx9BindPeek()->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                              &context->device),
                  D3D_OK);
        Dx9TexDetectFormats(context);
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
    void TearDown() override {
        DestroyContext(0);
        Dx9Fixture::TearDown();
    }

    // Draws the texture over the whole target and reads back its centre.
    Rgba Draw(u32 textureId) {
        IDirect3DDevice9* d = context->device;
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x12345678, 1.0f, 0);
        const u32 ids[] = {textureId};
        Dx9TexBindSamplers(context, 1, ids, 1.0f);
        const float s = SIDE;
        const TlVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                               {s - 0.5f, -0.5f, 0.5f, 1, 1, 0},
                               {-0.5f, s - 0.5f, 0.5f, 1, 0, 1},
                               {s - 0.5f, s - 0.5f, 0.5f, 1, 1, 1}};
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TlVertex)), D3D_OK);
        Dx9TexUnbindAll(context);
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* sys = nullptr;
        EXPECT_EQ(d->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_EQ(d->CreateOffscreenPlainSurface(SIDE, SIDE, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
        EXPECT_EQ(d->GetRenderTargetData(target, sys), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const u8* p = static_cast<const u8*>(lr.pBits) + (SIDE / 2) * lr.Pitch + (SIDE / 2) * 4;
        const Rgba c{p[2], p[1], p[0], p[3]};
        sys->UnlockRect();
        sys->Release();
        target->Release();
        return c;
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
    Dx9Context* context = nullptr;
};

TEST_F(Dx9TexGlTest, EveryFormatIsFilledAndDrawn) {
    struct Case {
        u32 format;
        u32 argb;
        Rgba drawn;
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
        EXPECT_TRUE(Near(drawn, c.drawn, 2)) << drawn << " for " << c.drawn;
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

}  // namespace
