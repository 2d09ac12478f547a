// A small headless device and helpers for conformance scenes: 64x64 render target, quads of
// pre-transformed vertices, read-back through GetRenderTargetData.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Platform/D3d9/D3d9.h"

// Windowed 64x64 presentation parameters with an automatic depth-stencil surface.
inline D3DPRESENT_PARAMETERS Params(D3DFORMAT depth = D3DFMT_D24S8) {
    // The braces zero every field not set below, which leaves multisampling off and the device
    // window null.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = depth;
    return pp;
}

// Signed ints rather than bytes, so that Near can subtract two channels without wrapping: 0 - 255
// stays -255.
struct Rgba {
    int r, g, b, a;
};

// The field order is the memory layout that TL_FVF describes: position with rhw, diffuse,
// specular, then one pair of texture coordinates. Changing one means changing the other. A vertex
// takes 32 bytes.
struct TlVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float u, v;
};
constexpr DWORD TL_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

class D3d9Test : public ::testing::Test {
protected:
    static constexpr u32 W = 64, H = 64;
    void SetUp() override { Create(D3d9Config{}); }
    void TearDown() override { Destroy(); }

    // Tests that need another configuration, depth format or sample count call Destroy and then
    // this. The ASSERTs end only this function, so after a failure the caller goes on with dev
    // still null.
    void Create(const D3d9Config& config, D3DFORMAT depth = D3DFMT_D24S8,
                D3DMULTISAMPLE_TYPE ms = D3DMULTISAMPLE_NONE) {
        d3d = D3d9Create(config);
        ASSERT_NE(d3d, nullptr);
        pp = {};
        pp.BackBufferWidth = W;
        pp.BackBufferHeight = H;
        // Without multisampling the back buffer has an alpha channel, so tests can check alpha as
        // well.
        pp.BackBufferFormat = ms ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
        pp.MultiSampleType = ms;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        // Passing D3DFMT_UNKNOWN creates the device without a depth-stencil surface.
        pp.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
        pp.AutoDepthStencilFormat = depth;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &dev), D3D_OK);
        // With culling off a quad is drawn whatever its winding. Reset restores the defaults, so a
        // test that resets must set these three states again before it calls Quad.
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        dev->SetFVF(TL_FVF);
    }
    // Expects the test to have released its own resources, since each would keep the device's
    // count above 0. Clearing the pointers makes a second call harmless, such as TearDown after a
    // test has called this itself.
    void Destroy() {
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        dev = nullptr;
        if (d3d)
            d3d->Release();
        d3d = nullptr;
    }

    // Full-target quad (or a rectangle) with one diffuse colour and texture coordinates 0..1.
    void Quad(D3DCOLOR diffuse, float z = 0.5f, D3DCOLOR specular = 0, float x0 = 0, float y0 = 0,
              float x1 = W, float y1 = H) {
        // Direct3D 9 puts pixel centres on whole coordinates. Shifting by half a pixel turns 0..64
        // into -0.5..63.5, which covers the centres 0 to 63 and lines texels up with pixels. The
        // corners are in triangle strip order.
        TlVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1, diffuse, specular, 0, 0},
                         {x1 - 0.5f, y0 - 0.5f, z, 1, diffuse, specular, 1, 0},
                         {x0 - 0.5f, y1 - 0.5f, z, 1, diffuse, specular, 0, 1},
                         {x1 - 0.5f, y1 - 0.5f, z, 1, diffuse, specular, 1, 1}};
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TlVertex)), D3D_OK);
    }

    // Copies the target into a system memory surface and converts that. Given null it uses render
    // target 0, for which GetRenderTarget adds a reference that is released at the end; a surface
    // passed in stays the caller's.
    std::vector<Rgba> ReadBack(IDirect3DSurface9* rt = nullptr) {
        IDirect3DSurface9* target = rt;
        if (!target) {
            EXPECT_EQ(dev->GetRenderTarget(0, &target), D3D_OK);
        }
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        IDirect3DSurface9* sys = nullptr;
        EXPECT_EQ(dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &sys, nullptr),
                  D3D_OK);
        EXPECT_EQ(dev->GetRenderTargetData(target, sys), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<Rgba> out(desc.Width * desc.Height);
        for (u32 y = 0; y < desc.Height; y++)
            for (u32 x = 0; x < desc.Width; x++) {
                // Rows are stepped by Pitch, which may be larger than width * 4. A8R8G8B8 lies in
                // memory as blue, green, red, alpha, hence the indices 2, 1, 0, 3.
                const u8* p = static_cast<const u8*>(lr.pBits) + y * lr.Pitch + x * 4;
                out[y * desc.Width + x] = {p[2], p[1], p[0], p[3]};
            }
        sys->UnlockRect();
        sys->Release();
        if (!rt)
            target->Release();
        return out;
    }
    // Reads back the whole target for one pixel, so call ReadBack once when checking several. The
    // index uses W and is right only for a target 64 pixels wide.
    Rgba At(int x, int y) { return ReadBack()[y * W + x]; }

public:
    std::vector<Rgba> ReadBackPublic() { return ReadBack(); }

protected:
    // Fills level 0 only. The bytes are copied in one block, so their rows must already be laid
    // out at the texture's pitch. The caller owns the returned reference.
    IDirect3DTexture9* MakeTexture(u32 w, u32 h, D3DFORMAT f, const std::vector<u8>& bytes, u32 levels = 1) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, levels, 0, f, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        const u32 rows = bytes.size() / (u32)lr.Pitch ? (u32)(bytes.size() / lr.Pitch) : 1;
        (void)rows;
        std::memcpy(lr.pBits, bytes.data(), bytes.size());
        t->UnlockRect(0);
        return t;
    }
    // Splits the colour lowest byte first, as the format stores it: 0xFF00FF00 becomes 00, FF, 00,
    // FF, which is opaque green.
    IDirect3DTexture9* Solid(D3DCOLOR c) {
        std::vector<u8> b = {u8(c), u8(c >> 8), u8(c >> 16), u8(c >> 24)};
        return MakeTexture(1, 1, D3DFMT_A8R8G8B8, b);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    D3DPRESENT_PARAMETERS pp{};
};

// The tolerance is inclusive and applies to each channel alone: with 3, a 252 passes for 255 and a
// 251 does not.
inline ::testing::AssertionResult Near(Rgba got, Rgba want, int tol = 3) {
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol &&
        std::abs(got.b - want.b) <= tol && std::abs(got.a - want.a) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a << ") want (" << want.r
           << ", " << want.g << ", " << want.b << ", " << want.a << ")";
}

// 0xFF102030 becomes {16, 32, 48, 255}.
inline Rgba FromColor(D3DCOLOR c) {
    return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24)};
}
