// Stage shaders on the GL device: each texture-stage operation code, applied through the back
// end's stage shader, draws a textured quad whose colour matches the operation's formula over
// the texture T and the diffuse colour D.
#include <algorithm>
#include <cmath>

#include "Tests/Engine/Gr/Dx9/Dx9ShaderTestUtil.h"
#include "Tests/Platform/D3d9/D3d9Fixture.h"

namespace {

using namespace Dx9ShaderTest;

class Dx9StageGl : public ShaderFixture {
protected:
    void SetUp() override {
        ShaderFixture::SetUp();
        // The context draws on a GL device of its own instead of the recording one.
        context->device->Release();
        gl = D3d9Create(D3d9Config{});
        D3DPRESENT_PARAMETERS pp = Params();
        ASSERT_EQ(gl->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                   &context->device),
                  D3D_OK);
        Dx9ShaderDestroyAll(context);
        Dx9ShaderResetStates(context);
    }
    void TearDown() override {
        Dx9ShaderDestroyAll(context);
        context->device->Release();
        context->device = nullptr;
        gl->Release();
        ShaderFixture::TearDown();
    }
    Rgba DrawCentre(u32 shaderId, D3DCOLOR diffuse, IDirect3DTexture9* texture) {
        IDirect3DDevice9* dev = context->device;
        Apply(shaderId);
        dev->SetTexture(0, texture);
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        dev->SetFVF(TL_FVF);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        const float w = 64, h = 64;
        const TlVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, diffuse, 0, 0, 0},
                               {w - 0.5f, -0.5f, 0.5f, 1, diffuse, 0, 1, 0},
                               {-0.5f, h - 0.5f, 0.5f, 1, diffuse, 0, 0, 1},
                               {w - 0.5f, h - 0.5f, 0.5f, 1, diffuse, 0, 1, 1}};
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TlVertex)), D3D_OK);
        dev->SetTexture(0, nullptr);
        IDirect3DSurface9* target = nullptr;
        dev->GetRenderTarget(0, &target);
        IDirect3DSurface9* sys = nullptr;
        dev->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr);
        dev->GetRenderTargetData(target, sys);
        D3DLOCKED_RECT lr;
        sys->LockRect(&lr, nullptr, D3DLOCK_READONLY);
        const u8* p = static_cast<const u8*>(lr.pBits) + 32 * lr.Pitch + 32 * 4;
        const Rgba out = {p[2], p[1], p[0], p[3]};
        sys->UnlockRect();
        sys->Release();
        target->Release();
        return out;
    }

    IDirect3D9* gl = nullptr;
};

TEST_F(Dx9StageGl, EveryStageOperationMatchesItsFormula) {
    const D3DCOLOR diffuse = D3DCOLOR_ARGB(160, 200, 100, 40), texel = D3DCOLOR_ARGB(96, 60, 180, 220);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(context->device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    texture->LockRect(0, &lr, nullptr, 0);
    std::memcpy(lr.pBits, &texel, 4);
    texture->UnlockRect(0);
    const Rgba D = FromColor(diffuse), T = FromColor(texel);
    // Colour argument 1 the texture, argument 2 the diffuse colour; alpha: the diffuse alpha.
    using Formula = float (*)(float t, float d, float ta, float da);
    const struct {
        u32 code;
        Formula f;
    } cases[] = {
        {0, [](float t, float, float, float) { return t; }},
        {3, [](float t, float d, float, float) { return t + d; }},
        {5, [](float t, float d, float ta, float) { return t + ta * d; }},
        {6, [](float t, float d, float, float) { return t + d - t * d; }},
        {7, [](float t, float d, float ta, float) { return t * ta + d * (1 - ta); }},
        {11, [](float t, float d, float ta, float) { return t + d * (1 - ta); }},
        {13, [](float t, float d, float, float) { return t * d; }},
        {14, [](float t, float d, float, float) { return 2 * t * d; }},
        {15, [](float t, float d, float, float) { return (1 - t) * d; }},
        {16, [](float, float d, float, float) { return d; }},
        {19, [](float t, float d, float, float da) { return d + da * t; }},
        {21, [](float t, float d, float, float da) { return t * da + d * (1 - da); }},
        {22, [](float t, float d, float, float da) { return d * da + t * (1 - da); }},
    };
    u32 id = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        M().materials[id] = {{{{Stage(0x1 | 0x20 | 0x400, c.code, 0, 0, 0, 0), Frame(0)}, 0}}, "", 0, {}};
        const Rgba got = DrawCentre(id, diffuse, texture);
        Rgba want{};
        for (int ch = 0; ch < 3; ++ch) {
            const float v = c.f((&T.r)[ch] / 255.0f, (&D.r)[ch] / 255.0f, T.a / 255.0f, D.a / 255.0f);
            (&want.r)[ch] = (int)std::lround(255 * std::clamp(v, 0.0f, 1.0f));
        }
        want.a = 255;  // the target has no alpha
        EXPECT_TRUE(Near(got, want));
        ++id;
    }
    texture->Release();
}

}  // namespace
