// A context whose device is a real GL device of side x side pixels (an offscreen window), with
// the caps of a shader-model-2 card: batches drawn through the back end's entry are read back
// from its render target.
#pragma once

#include <cstring>
#include <vector>

#include "Platform/Sdl/Sdl.h"
#include "Tests/Engine/Gr/Dx9/Dx9ShaderTestUtil.h"

// Of the texture module (its header's names clash with the material layer's).
void Dx9TexDetectFormats(Dx9Context* context);

namespace Dx9Test {

class Dx9GlFixture : public Dx9Fixture {
protected:
    // Creates context 0 over the device side's callbacks on a GL device; the materials start
    // empty.
    void StartGl(const GrDdiCallbacks* table, u32 side) {
        m_side = side;
        // The fixture's window layer replaces the one installed with the host layer: a host
        // layer installed here goes with the test, so that later tests install it whole.
        installedHere = !SdlInstalled();
        ASSERT_TRUE(SdlInstalled() || SdlInstall());
        Config() = {};
        Config().recording = false;
        Dx9BindSetCreate(CreateConfigured);
        Dx9ShaderTest::M() = {};
        ASSERT_EQ(CreateContext(0, 0, table), DDI_OK);
        context = Dx9DdiGetContext(0);
        ASSERT_EQ(CreateDevice(context, side, side, D3DFMT_A8R8G8B8), D3D_OK);
        context->info.maxStages = 4;
        context->info.psVersion = D3DPS_VERSION(2, 0);
        context->info.vsVersion = D3DVS_VERSION(2, 0);
        context->info.devCaps = DX9_CAP_VERTEX_SHADERS;
        context->shaderLevel = 3;
        context->maxBones = 20;
        Dx9TexDetectFormats(context);
        Dx9ShaderResetStates(context);
        Dx9DrawResetSelection(context);
    }
    void TearDown() override {
        DestroyContext(0);
        Dx9Fixture::TearDown();
        if (installedHere)
            SdlUninstall();
    }
    // The render target's pixels, row by row, as A8R8G8B8 words.
    std::vector<u32> ReadBack() {
        IDirect3DDevice9* d = context->device;
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* sys = nullptr;
        std::vector<u32> out(m_side * m_side);
        EXPECT_EQ(d->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_EQ(d->CreateOffscreenPlainSurface(m_side, m_side, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr),
                  D3D_OK);
        EXPECT_EQ(d->GetRenderTargetData(target, sys), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (u32 y = 0; y < m_side; ++y)
            std::memcpy(&out[y * m_side], static_cast<const u8*>(lr.pBits) + (size_t)y * lr.Pitch, m_side * 4);
        sys->UnlockRect();
        sys->Release();
        target->Release();
        return out;
    }

    Dx9Context* context = nullptr;
    bool installedHere = false;

private:
    u32 m_side = 0;
};

}  // namespace Dx9Test
