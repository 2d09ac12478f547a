// Stage shaders on the GL device: each texture-stage operation code, applied through the back
// end's stage shader, draws a textured quad whose colour matches the operation's formula over
// the texture T and the diffuse colour D.
#include <algorithm>
#include <cmath>

#include "Tests/Engine/Gr/Dx9/Dx9ShaderTestUtil.h"
#include "Tests/Platform/D3d9/D3d9Fixture.h"

namespace Dx9ShaderStageGlTests {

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
        return ReadCentre();
    }
    // The centre pixel of the 64 x 64 target.
    Rgba ReadCentre() {
        IDirect3DDevice9* dev = context->device;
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

// Bilinear sample of a texture of RGB texels (rows top first) at (u, v), wrapping, as the
// sampler reads a linear-filtered texture.
Rgba Bilinear(const std::vector<D3DCOLOR>& texels, int w, int h, float u, float v) {
    const float x = u * (float)w - 0.5f, y = v * (float)h - 0.5f;
    const float x0 = std::floor(x), y0 = std::floor(y), fx = x - x0, fy = y - y0;
    auto texel = [&](int i, int j) {
        const int wi = ((i % w) + w) % w, wj = ((j % h) + h) % h;
        return FromColor(texels[(size_t)(wj * w + wi)]);
    };
    Rgba out{0, 0, 0, 255};
    for (int ch = 0; ch < 3; ++ch) {
        auto at = [&](int di, int dj) {
            const Rgba t = texel((int)x0 + di, (int)y0 + dj);
            return (float)(&t.r)[ch];
        };
        const float top = at(0, 0) * (1 - fx) + at(1, 0) * fx, bottom = at(0, 1) * (1 - fx) + at(1, 1) * fx;
        (&out.r)[ch] = (int)std::lround(top * (1 - fy) + bottom * fy);
    }
    return out;
}

// Operation 23: the stage's signed texel (du, dv) moves the next stage's coordinates through
// the stage's 2 x 2 bump matrix, u' = u + m00 du + m10 dv and v' = v + m01 du + m11 dv; the
// next stage shows its texture there.
TEST_F(Dx9StageGl, BumpEnvironmentMovesTheNextStagesCoordinates) {
    IDirect3DDevice9* dev = context->device;
    const i8 du = 32, dv = -48;
    IDirect3DTexture9* bump = nullptr;
    ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &bump, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    bump->LockRect(0, &lr, nullptr, 0);
    static_cast<i8*>(lr.pBits)[0] = du;
    static_cast<i8*>(lr.pBits)[1] = dv;
    bump->UnlockRect(0);
    const std::vector<D3DCOLOR> env = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    IDirect3DTexture9* envTexture = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &envTexture, nullptr), D3D_OK);
    envTexture->LockRect(0, &lr, nullptr, 0);
    for (int row = 0; row < 2; ++row)
        std::memcpy(static_cast<u8*>(lr.pBits) + row * lr.Pitch, &env[(size_t)row * 2], 8);
    envTexture->UnlockRect(0);

    // Stage 0 bumps (alpha kept), stage 1 selects its texture.
    const u32 id = 600;
    M().materials[id] = {{{{Stage(0x1, 23, 16, 0, 0, 0), Stage(0x1, 0, 16, 0, 1, 0), Frame(0)}, 0}}, "", 0, {}};
    const float fdu = du / 127.0f, fdv = dv / 127.0f;
    const struct {
        float m00, m01, m10, m11;
    } matrices[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, -1, 0}, {0.5f, 0.25f, 0.25f, 2}};
    for (const auto& m : matrices) {
        SCOPED_TRACE(testing::Message() << m.m00 << " " << m.m01 << " " << m.m10 << " " << m.m11);
        Apply(id);
        dev->SetTexture(0, bump);
        dev->SetTexture(1, envTexture);
        // The bump matrix of stage 0, as the draw code sets it from the material's transform.
        const float mat[4] = {m.m00, m.m01, m.m10, m.m11};
        for (u32 e = 0; e < 4; ++e) {
            DWORD bits;
            std::memcpy(&bits, &mat[e], 4);
            dev->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)(D3DTSS_BUMPENVMAT00 + e), bits);
        }
        // Both stages read the one coordinate set of the quad's vertices.
        struct V {
            float x, y, z, rhw;
            D3DCOLOR diffuse;
            float u0, v0, u1, v1;
        };
        const float w = 64, h = 64;
        const D3DCOLOR d = 0xFF808080;
        const V v[4] = {{-0.5f, -0.5f, 0.5f, 1, d, 0, 0, 0, 0},
                        {w - 0.5f, -0.5f, 0.5f, 1, d, 1, 0, 1, 0},
                        {-0.5f, h - 0.5f, 0.5f, 1, d, 0, 1, 0, 1},
                        {w - 0.5f, h - 0.5f, 0.5f, 1, d, 1, 1, 1, 1}};
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
        dev->SetTexture(0, nullptr);
        dev->SetTexture(1, nullptr);
        // The centre pixel's coordinates: pixel 32 of 64, whose centre lies half a pixel in.
        const float u = 32.5f / 64.0f, vv = 32.5f / 64.0f;
        const Rgba want = Bilinear(env, 2, 2, u + m.m00 * fdu + m.m10 * fdv, vv + m.m01 * fdu + m.m11 * fdv);
        EXPECT_TRUE(Near(ReadCentre(), want));
    }
    bump->Release();
    envTexture->Release();
}

}  // namespace

}  // namespace Dx9ShaderStageGlTests
