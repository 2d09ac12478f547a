// A context whose device is a real GL device of width x height pixels (an offscreen window), with
// the caps of a shader-model-2 card: batches drawn through the back end's entry are read back
// from its render target. The same context can be had on a recording device, whose call log
// the test reads instead.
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
    // Creates context 0 over the device side's callbacks on a GL device of side x side pixels
    // (width x height when a height is given); the materials start empty.
    void StartGl(const GrDdiCallbacks* table, u32 side, u32 height = 0) {
        // The fixture's window layer replaces the one installed with the host layer: a host
        // layer installed here goes with the test, so that later tests install it whole.
        installedHere = !SdlInstalled();
        ASSERT_TRUE(SdlInstalled() || SdlInstall());
        Config() = {};
        Config().recording = false;
        Dx9BindSetCreate(CreateConfigured);
        StartDevice(table, side, height ? height : side);
    }
    // The same context on a recording device: no pixels, every call in the log.
    void StartRecorded(const GrDdiCallbacks* table, u32 width, u32 height) { StartDevice(table, width, height); }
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
        std::vector<u32> out((size_t)m_width * m_height);
        EXPECT_EQ(d->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_EQ(d->CreateOffscreenPlainSurface(m_width, m_height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr),
                  D3D_OK);
        EXPECT_EQ(d->GetRenderTargetData(target, sys), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (u32 y = 0; y < m_height; ++y)
            std::memcpy(&out[(size_t)y * m_width], static_cast<const u8*>(lr.pBits) + (size_t)y * lr.Pitch,
                        (size_t)m_width * 4);
        sys->UnlockRect();
        sys->Release();
        target->Release();
        return out;
    }

    Dx9Context* context = nullptr;
    bool installedHere = false;

private:
    void StartDevice(const GrDdiCallbacks* table, u32 width, u32 height) {
        m_width = width;
        m_height = height;
        Dx9ShaderTest::M() = {};
        ASSERT_EQ(CreateContext(0, 0, table), DDI_OK);
        context = Dx9DdiGetContext(0);
        ASSERT_EQ(CreateDevice(context, m_width, m_height, D3DFMT_A8R8G8B8), D3D_OK);
        Dx9ShaderTest::SetShaderModel2(context, DX9_CAP_VERTEX_SHADERS, 20);
        Dx9TexDetectFormats(context);
        Dx9ShaderResetStates(context);
        Dx9DrawResetSelection(context);
    }

    u32 m_width = 0, m_height = 0;
};

}  // namespace Dx9Test
