// Adapters and capabilities, reference counts, the lost device and Reset, the recording mode and
// fault injection.
#include <SDL2/SDL.h>

#include "Tests/Platform/D3d9/D3d9Fixture.h"

namespace {

// Needs no device: each answer comes from the IDirect3D9 object, and what the configuration sets
// must come back through the matching query.
TEST(D3d9Adapter, ReportsConfiguredIdentityModesAndCaps) {
    D3d9Config config;
    config.recording = true;
    D3d9AdapterConfig a;
    a.description = "Test adapter";
    a.vendorId = 0x10DE;
    a.deviceId = 0x0324;
    // Four 16-bit parts, highest first: 6.14.10.6177. The checks below read back the first part
    // with a shift by 48 and the last with a 16-bit mask.
    a.driverVersion = (u64(6) << 48) | (u64(14) << 32) | (u64(10) << 16) | 6177;
    // Both modes have the same format, so the count for R5G6B5 is 0. Index 1 is the 1024x768 mode
    // and index 2 is the first one past the end.
    a.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8}};
    // These two settings are independent: the non-maskable type is still offered with 3 quality
    // levels, while 4 samples are refused because multiSample is off.
    a.maxMultiSampleQuality = 3;
    a.multiSample = false;
    config.adapters = {a};
    IDirect3D9* d3d = D3d9Create(config);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Test adapter");
    EXPECT_EQ(id.VendorId, 0x10DEu);
    EXPECT_EQ(id.DeviceId, 0x0324u);
    EXPECT_EQ(id.DriverVersion >> 48, 6u);
    EXPECT_EQ(id.DriverVersion & 0xFFFF, 6177u);
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);
    ASSERT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
    D3DDISPLAYMODE m;
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &m), D3D_OK);
    EXPECT_EQ(m.Width, 1024u);
    EXPECT_EQ(m.RefreshRate, 75u);
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &m), D3DERR_INVALIDCALL);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_EQ(caps.MaxVertexShaderConst, 256u);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION);
    // A clear POW2 bit tells callers that texture sizes need not be powers of two.
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_POW2, 0u);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    DWORD q = 0;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                              D3DMULTISAMPLE_NONMASKABLE, &q),
              D3D_OK);
    EXPECT_EQ(q, 3u);
    EXPECT_EQ(
        d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DMULTISAMPLE_4_SAMPLES, &q),
        D3DERR_NOTAVAILABLE);
    // One question to CheckDeviceFormat and its expected answer. The rows pair accepted formats
    // with refused ones for plain textures, render targets and depth-stencil surfaces.
    struct FormatCase {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT want;
    };
    const FormatCase formats[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_V8U8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFORMAT(1234), D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_L8, D3DERR_NOTAVAILABLE},
    };
    // The format is streamed into the message because the loop would otherwise not show which row
    // failed.
    for (const FormatCase& f : formats)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, f.usage, f.type, f.format),
                  f.want)
            << f.format;
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(D3d9Test, ReferenceCountsFollowCom) {
    IDirect3DTexture9* tex = nullptr;
    // Zero levels asks for the full chain, which for 4x4 is 4, 2 and 1, so level 1 exists below.
    ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    EXPECT_EQ(dev->AddRef(), 3u);  // the caller's, the texture's and this one
    EXPECT_EQ(dev->Release(), 2u);
    IDirect3DSurface9* s = nullptr;
    // Getting the level raises the shared count from 1 to 2. The AddRef below makes it 3, and two
    // releases bring it back to the one reference held through tex.
    ASSERT_EQ(tex->GetSurfaceLevel(1, &s), D3D_OK);
    EXPECT_EQ(s->AddRef(), 3u);  // shares the texture's count
    EXPECT_EQ(s->Release(), 2u);
    EXPECT_EQ(s->Release(), 1u);
    IDirect3DDevice9* same = nullptr;
    ASSERT_EQ(tex->GetDevice(&same), D3D_OK);
    EXPECT_EQ(same, dev);
    // GetDevice added a reference. Left unreleased, it would make the device's final count in
    // Destroy differ from 0.
    same->Release();
    // A released texture that is still bound keeps drawing until it is unbound.
    dev->SetTexture(0, tex);
    EXPECT_EQ(tex->Release(), 0u);
    D3DLOCKED_RECT lr;
    (void)lr;
    // Takes the colour from the first argument, by default the texture, so the quad really samples
    // the texture whose last reference is gone.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Quad(0xFFFFFFFF);
    // The binding was all that kept the texture alive, so tex must not be used after this.
    dev->SetTexture(0, nullptr);
}

TEST_F(D3d9Test, LostDeviceResetsOnceDefaultPoolObjectsAreGone) {
    // In the managed pool, so unlike the two objects below it does not stand in the way of Reset
    // and needs no new creation after it.
    IDirect3DTexture9* managed = Solid(0xFF00FF00);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                 nullptr),
              D3D_OK);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    // The duration counts TestCooperativeLevel calls: the first two report DEVICELOST and the
    // third DEVICENOTRESET. The Present and the Reset made in between do not use it up.
    D3d9SetLostDuration(d3d, 2);
    D3d9InjectFault(d3d, {"Present", D3DERR_DEVICELOST, 0, 1});
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The fault was good for one call only. This second failure comes from the device now being
    // lost.
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);  // DEFAULT-pool objects are still alive
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Draws while lost succeed without drawing.
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    // The device is ready for a reset now, but both DEFAULT-pool objects are alive. Reset is tried
    // again after each release to show that every one of them blocks it by itself.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    target->Release();
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    vb->Release();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);  // so is a held back buffer
    back->Release();
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    // States are back to their defaults; the managed texture still draws.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // Reset also dropped the vertex format set by Create, and Quad depends on it.
    dev->SetFVF(TL_FVF);
    dev->SetTexture(0, managed);
    Quad(0xFFFFFFFF);
    // White diffuse multiplied by the green texture gives exact green, so the tolerance is 0.
    EXPECT_TRUE(Near(At(7, 7), {0, 255, 0, 255}, 0));
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Unbinds first, so that the release below gives up the last hold on the texture.
    dev->SetTexture(0, nullptr);
    managed->Release();
}

// A texture level bound as the render target keeps its texture alive through Reset and the
// device's release.
TEST_F(D3d9Test, BoundTextureRenderTargetSurvivesResetAndRelease) {
    // Runs two rounds with the same setup: the first ends in a Reset, the second in the device's
    // release by the fixture.
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(
        dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr),
        D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, level), D3D_OK);
    // From here on the render target binding holds the level, and tex holds the only counted
    // reference.
    level->Release();
    // Refused because the caller still has a reference to a DEFAULT-pool texture.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(tex->Release(), 0u);  // still bound: lives on without a reference
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    // Succeeds because the device's own binding, unlike a caller's reference, does not block a
    // reset.
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    // The first texture is gone after the Reset, so tex is free to take a new one.
    ASSERT_EQ(
        dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr),
        D3D_OK);
    ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, level), D3D_OK);
    level->Release();
    tex->Release();  // the fixture releases the device with the level still bound
}

// The same scripted scene in recording mode is logged call for call.
TEST(D3d9Recording, LogsAScriptedSceneCallForCall) {
    D3d9Config config;
    config.recording = true;
    IDirect3D9* d3d = D3d9Create(config);
    D3DPRESENT_PARAMETERS pp = Params();
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x50, &pp, &dev), D3D_OK);
    // Drops the record of CreateDevice, so the log starts with BeginScene.
    D3d9ClearRecordedCalls(d3d);
    // Four floats and a colour make 20 bytes, the stride that appears in the expected
    // DrawPrimitiveUP line.
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    } v[3] = {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}};
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    EXPECT_EQ(dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3D_OK);
    EXPECT_EQ(dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X), D3D_OK);
    EXPECT_EQ(dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V)), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
    // A call answered by a fault is still logged, so "Present()" belongs in the expected list.
    D3d9InjectFault(d3d, {"Present", D3DERR_DEVICELOST, 0, 1});
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // No lost duration is set here, and a single DEVICELOST answer comes before DEVICENOTRESET.
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(dev->Reset(&pp), D3D_OK);
    // Arguments are logged as numbers and pointers are left out. Clear's 0x3 is target (1) plus
    // z-buffer (2), and 0x44 is XYZRHW (0x4) plus diffuse (0x40). Formats 22 and 75 are X8R8G8B8
    // and D24S8. Changing how a call is logged means changing its line here.
    const std::vector<std::string> want = {
        "BeginScene()",
        "Clear(0, 0x3, 0xff102030, 1, 0)",
        "SetRenderState(27, 0x1)",
        "SetTextureStageState(1, 1, 0x5)",
        "SetFVF(0x44)",
        "DrawPrimitiveUP(4, 1, 20)",
        "EndScene()",
        "Present()",
        "TestCooperativeLevel()",
        "TestCooperativeLevel()",
        "Reset(64x64, fmt 22, depth 75)",
    };
    EXPECT_EQ(D3d9RecordedCalls(d3d), want);
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

// Every injected fault reaches the caller with its result code, in both modes.
class D3d9Faults : public ::testing::TestWithParam<bool> {};

// Goes through creation, locking, drawing, shaders and Reset, arming a fault just before each
// call. Where the same call is repeated with success, it shows that the fault has been used up.
TEST_P(D3d9Faults, ReachTheCaller) {
    D3d9Config config;
    config.recording = GetParam();
    IDirect3D9* d3d = D3d9Create(config);
    D3DPRESENT_PARAMETERS pp = Params();
    IDirect3DDevice9* dev = nullptr;
    // Device creation failing with one depth format: the caller falls back to the other.
    D3d9Fault depthFault{"CreateDevice", D3DERR_NOTAVAILABLE, 0, 0, D3DFMT_D24S8};
    // The last field limits the fault to one depth format. The D16 attempt below succeeds while
    // the fault is still armed, since it is cleared only afterwards.
    D3d9InjectFault(d3d, depthFault);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &dev), D3DERR_NOTAVAILABLE);
    // A failed creation must leave the output pointer null.
    EXPECT_EQ(dev, nullptr);
    pp = Params(D3DFMT_D16);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &dev), D3D_OK);
    D3d9ClearFaults(d3d);

    IDirect3DTexture9* tex = nullptr;
    // With only a name and a result given, the fault hits the next matching call and is then
    // spent, so the identical call after it succeeds.
    D3d9InjectFault(d3d, {"CreateTexture", D3DERR_OUTOFVIDEOMEMORY});
    EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    // The name carries no interface prefix, although the record of this call would read
    // "Texture::LockRect(".
    D3d9InjectFault(d3d, {"LockRect", D3DERR_DRIVERINTERNALERROR});
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    tex->UnlockRect(0);
    IDirect3DVertexBuffer9* vb = nullptr;
    D3d9InjectFault(d3d, {"CreateVertexBuffer", E_OUTOFMEMORY});
    EXPECT_EQ(dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), E_OUTOFMEMORY);
    ASSERT_EQ(dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    void* p;
    D3d9InjectFault(d3d, {"Lock", D3DERR_DRIVERINTERNALERROR});
    // The lock was refused, so there is nothing to unlock.
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_DRIVERINTERNALERROR);
    // A draw fault after one good draw (skip 1).
    struct V {
        // The vertices are all zero because only the result codes of the draws are checked.
        float x, y, z, rhw;
    } v[3] = {};
    dev->SetFVF(D3DFVF_XYZRHW);
    // Skip 1 and count 1 give the sequence success, fault, success over the three draws.
    D3d9InjectFault(d3d, {"DrawPrimitiveUP", D3DERR_DRIVERINTERNALERROR, 1, 1});
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V)), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V)), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V)), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3d9InjectFault(d3d, {"SetRenderTarget", D3DERR_DRIVERINTERNALERROR});
    EXPECT_EQ(dev->SetRenderTarget(0, back), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
    // A back buffer still held would make the later Reset fail with INVALIDCALL instead of the
    // expected result.
    back->Release();
    std::vector<u32> tokens;
    std::string err;
    ASSERT_TRUE(D3d9AssembleShader("ps_1_1\ntex t0\nmov r0, t0\n", &tokens, &err));
    IDirect3DPixelShader9* ps = nullptr;
    // The fault name is CreatePixelShader although the call is CreatePixelShaderFromBlob. The blob
    // size is in bytes, hence the four bytes for each token.
    D3d9InjectFault(d3d, {"CreatePixelShader", D3DERR_NOTAVAILABLE});
    EXPECT_EQ(dev->CreatePixelShaderFromBlob(tokens.data(), u32(tokens.size() * 4), &ps),
              D3DERR_NOTAVAILABLE);
    ASSERT_EQ(dev->CreatePixelShaderFromBlob(tokens.data(), u32(tokens.size() * 4), &ps), D3D_OK);
    ps->Release();
    // Reset failing with one depth format leaves the device lost until a reset succeeds.
    D3d9InjectFault(d3d, {"Reset", D3DERR_NOTAVAILABLE, 0, 1, D3DFMT_D24S8});
    pp = Params(D3DFMT_D24S8);
    // The texture and the vertex buffer are still alive, but both are in the managed pool, so the
    // result is the fault's and not INVALIDCALL.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // A device lost through a failed Reset reports DEVICENOTRESET at once, with no DEVICELOST
    // answer first.
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    vb->Release();
    tex->Release();
    pp = Params(D3DFMT_D16);
    EXPECT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

// Names the runs "Recording" and "Gl", as the entry walk does.
INSTANTIATE_TEST_SUITE_P(Modes, D3d9Faults, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Recording" : "Gl"; });

// The device presents into the caller's window and takes its size when none is given.
TEST(D3d9Window, DevicePresentsIntoTheCallersWindow) {
    IDirect3D9* d3d = D3d9Create(D3d9Config{});
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 48, 40, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    D3DPRESENT_PARAMETERS pp = Params();
    // Zero sizes ask CreateDevice to take the window's size. It writes that size back into pp,
    // which is why 48 and 40 are checked there.
    pp.BackBufferWidth = pp.BackBufferHeight = 0;
    pp.hDeviceWindow = window;
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0x50, &pp, &dev), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 48u);
    EXPECT_EQ(pp.BackBufferHeight, 40u);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // Checks the surface itself, since a corrected pp alone would not prove that the back buffer
    // got the size.
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 48u);
    back->Release();
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(dev->Release(), 0u);
    // Only after the device is released, because the device presents into this window.
    SDL_DestroyWindow(window);
    EXPECT_EQ(d3d->Release(), 0u);
}

}  // namespace
