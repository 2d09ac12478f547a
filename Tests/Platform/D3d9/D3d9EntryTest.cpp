// Every entry point of every interface is recorded and answers an armed fault: the walk calls
// each listed entry once plainly (one record line of its name) and once with a fault armed for
// it (the fault's result). The walk must name exactly the entries the layer lists, so an entry
// added to an interface cannot go unwalked.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/D3d9/D3d9Entries.h"
#include "Tests/Platform/D3d9/D3d9Fixture.h"

namespace {

// What the layer lists for one interface: entry name -> record and fault name ("" when the
// entry answers no result and is recorded only).
using Listed = std::map<std::string, std::string>;

// The entry lists take three macros as arguments and apply one of them to each entry. This one
// serves an entry that is recorded and faulted under its own name. The trailing comma lets the
// expansions stand side by side inside a braced map initializer.
#define THV_LISTED_CALL(Name, ...) {#Name, #Name},
// For an entry whose record and fault name differs from its own. Call is not stringized, so the
// list has to supply something a std::string can be built from.
#define THV_LISTED_CALL_AS(Name, Call, ...) {#Name, Call},
// For an entry without a result code. Ret is dropped, and the empty second string tells Walk to
// expect the entry's own name in the record and to skip the fault half.
#define THV_LISTED_NOTE(Ret, Name, ...) {#Name, ""},
// The argument is itself a macro, so its three parameters must stay in this order: plain call,
// renamed call, note.
#define THV_LISTED(list) list(THV_LISTED_CALL, THV_LISTED_CALL_AS, THV_LISTED_NOTE)

// Joins the lists of an interface and of those it inherits from. Map insertion keeps the first
// value for a key, so if two parts name the same entry, the record name of the earlier part wins.
Listed Merge(std::initializer_list<Listed> parts) {
    Listed all;
    for (const Listed& p : parts)
        all.insert(p.begin(), p.end());
    return all;
}

// Shared by the walks of all five resource interfaces, which add their own lists to it through
// Merge.
const Listed RESOURCE = {THV_LISTED(D3D9_RESOURCE_ENTRIES)};
const Listed BASE_TEXTURE = {THV_LISTED(D3D9_BASE_TEXTURE_ENTRIES)};

// A failure code (the high bit is set) that Walk expects from no plain call. That makes it proof
// that a result came from the armed fault and not from the entry's own refusal.
constexpr HRESULT WALK_FAULT = (HRESULT)0x88760BADu;

// How to call each entry of one interface. Arguments are chosen so that the calls are refused
// or harmless: the gate comes before any checking of them.
using Calls = std::map<std::string, std::function<HRESULT()>>;

// The parameter is the recording flag, so the same walk runs once with calls recorded and once
// without.
class D3d9Entries : public ::testing::TestWithParam<bool> {
protected:
    // Creates the device and one object of each resource interface. A failed ASSERT here ends
    // SetUp and skips the test body, but TearDown still runs, so the pointers not reached yet stay
    // null and are tested for there.
    void SetUp() override {
        D3d9Config config;
        config.recording = GetParam();
        d3d = D3d9Create(config);
        D3DPRESENT_PARAMETERS pp = Params();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp, &dev), D3D_OK);
        ASSERT_EQ(dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        ASSERT_EQ(dev->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
        ASSERT_EQ(
            dev->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr),
            D3D_OK);
        // One level only, so level 9 in the walk is out of range.
        ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
        ASSERT_EQ(dev->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    }
    // The order matters: resources go first, then the device, then the IDirect3D9 object. A
    // resource holds a reference on its device, so one left alive would make the device's Release
    // return more than the expected 0.
    void TearDown() override {
        D3d9ClearFaults(d3d);
        // Naming IUnknown as the list's element type lets one loop release five different
        // interfaces. An entry is null when SetUp stopped before creating it.
        for (IUnknown* o : std::initializer_list<IUnknown*>{cube, tex, surface, ib, vb})
            if (o)
                o->Release();
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        EXPECT_EQ(d3d->Release(), 0u);
    }

    // Walks every entry of `calls`, which must be exactly the `listed` ones, recording under
    // `object` ("" for none).
    void Walk(const char* object, const Listed& listed, const Calls& calls) {
        // The names are compared as whole sets, so the failure message shows both a listed entry
        // without a call and a call without a listed entry.
        std::set<std::string> listedNames, walkedNames;
        for (const auto& [name, call] : listed)
            listedNames.insert(name);
        for (const auto& [name, fn] : calls)
            walkedNames.insert(name);
        EXPECT_EQ(walkedNames, listedNames) << object;
        // The loop follows the list, not the calls. A call that is not listed is therefore
        // reported by the comparison above but never made.
        for (const auto& [name, call] : listed) {
            // A listed entry without a call has already failed the comparison, so it is skipped
            // here instead of dereferencing end().
            auto found = calls.find(name);
            if (found == calls.end())
                continue;
            SCOPED_TRACE(std::string(object) + "::" + name);
            // An empty record name marks an entry that is only recorded, and such an entry is
            // logged under its own name.
            const std::string recordName = call.empty() ? name : call;
            // "Texture" and "LockRect" give "Texture::LockRect(", while an empty object and
            // "Clear" give "Clear(". The opening bracket is part of the prefix so that
            // "SetTexture(" cannot match a record of SetTextureStageState.
            const std::string prefix = std::string(object) + (*object ? "::" : "") + recordName + "(";
            // Without this the log would still hold the calls of SetUp and of earlier entries, and
            // the size check below would fail.
            D3d9ClearRecordedCalls(d3d);
            const HRESULT plain = found->second();
            // The plain call may fail in its own way, since many arguments are null or out of
            // range. It only must not return the fault's code before the fault is armed.
            EXPECT_NE(plain, WALK_FAULT);
            const std::vector<std::string>& log = D3d9RecordedCalls(d3d);
            if (GetParam()) {
                // A refused call must leave exactly one line too. A failure here returns from this
                // Walk only: the remaining entries of this interface go unchecked, while the test
                // body carries on with the next interface.
                ASSERT_EQ(log.size(), 1u);
                // Searching backwards from position 0 can match only at position 0, which makes
                // this a starts-with test.
                EXPECT_EQ(log[0].rfind(prefix, 0), 0u) << log[0];
                EXPECT_EQ(log[0].back(), ')') << log[0];
            } else {
                EXPECT_TRUE(log.empty());
            }
            // Such an entry returns no HRESULT through which a fault could show.
            if (call.empty())
                continue;
            // Skips no call and fails one. The fault is armed under the record name, which for a
            // renamed entry is not the name of the method being called.
            D3d9InjectFault(d3d, {call, WALK_FAULT, 0, 1});
            EXPECT_EQ(found->second(), WALK_FAULT);
            // If the call did not use up the fault, it must not stay armed and hit a later entry.
            D3d9ClearFaults(d3d);
        }
    }

    // Each pointer owns the one reference its creation returned, and TearDown gives it back.
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DTexture9* tex = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
};

// Calls of the entries every resource has.
Calls ResourceCalls(IDirect3DResource9* r) {
    // Entries that return no HRESULT are followed by a comma and D3D_OK, which gives every lambda
    // the same signature. The lambdas hold the bare pointer without a reference, so the table must
    // not outlive the resource.
    return {
        {"GetDevice", [r] { return r->GetDevice(nullptr); }},
        {"SetPriority", [r] { return r->SetPriority(0), D3D_OK; }},
        {"GetPriority", [r] { return r->GetPriority(), D3D_OK; }},
        {"PreLoad", [r] { return r->PreLoad(), D3D_OK; }},
        {"GetType", [r] { return r->GetType(), D3D_OK; }},
    };
}

// Starts from the resource entries, so a texture table needs only its own entries added.
Calls BaseTextureCalls(IDirect3DBaseTexture9* t) {
    Calls c = ResourceCalls(t);
    c.insert({
        {"SetLOD", [t] { return t->SetLOD(0), D3D_OK; }},
        {"GetLOD", [t] { return t->GetLOD(), D3D_OK; }},
        {"GetLevelCount", [t] { return t->GetLevelCount(), D3D_OK; }},
    });
    return c;
}

// For each interface the test builds a table of calls, merges the matching entry lists and hands
// both to Walk. All walks share one device, so whatever state one walk leaves behind is there for
// the next.
TEST_P(D3d9Entries, EveryEntryPointIsRecordedAndAnswersFaults) {
    IDirect3DDevice9* d = dev;
    IDirect3D9* a = d3d;
    Calls vbCalls = ResourceCalls(vb);
    vbCalls.insert({{"Lock", [this] { return vb->Lock(0, 0, nullptr, 0); }},
                    {"Unlock", [this] { return vb->Unlock(); }}});
    // Vertex and index buffers share one entry list and differ only in the object name expected in
    // the record.
    Walk("VertexBuffer", Merge({RESOURCE, {THV_LISTED(D3D9_BUFFER_ENTRIES)}}), vbCalls);
    Calls ibCalls = ResourceCalls(ib);
    ibCalls.insert({{"Lock", [this] { return ib->Lock(0, 0, nullptr, 0); }},
                    {"Unlock", [this] { return ib->Unlock(); }}});
    Walk("IndexBuffer", Merge({RESOURCE, {THV_LISTED(D3D9_BUFFER_ENTRIES)}}), ibCalls);
    Calls surfaceCalls = ResourceCalls(surface);
    surfaceCalls.insert({{"GetDesc", [this] { return surface->GetDesc(nullptr); }},
                         {"LockRect", [this] { return surface->LockRect(nullptr, nullptr, 0); }},
                         {"UnlockRect", [this] { return surface->UnlockRect(); }}});
    Walk("Surface", Merge({RESOURCE, {THV_LISTED(D3D9_SURFACE_ENTRIES)}}), surfaceCalls);
    Calls texCalls = BaseTextureCalls(tex);
    texCalls.insert({{"GetLevelDesc", [this] { return tex->GetLevelDesc(9, nullptr); }},
                     {"GetSurfaceLevel", [this] { return tex->GetSurfaceLevel(9, nullptr); }},
                     {"LockRect", [this] { return tex->LockRect(9, nullptr, nullptr, 0); }},
                     {"UnlockRect", [this] { return tex->UnlockRect(9); }},
                     {"AddDirtyRect", [this] { return tex->AddDirtyRect(nullptr); }}});
    Walk("Texture", Merge({RESOURCE, BASE_TEXTURE, {THV_LISTED(D3D9_TEXTURE_ENTRIES)}}), texCalls);
    // Cube faces are numbered 0 to 5, so 6 is the first value past the end.
    const auto face = D3DCUBEMAP_FACES(6);
    Calls cubeCalls = BaseTextureCalls(cube);
    cubeCalls.insert(
        {{"GetLevelDesc", [this] { return cube->GetLevelDesc(9, nullptr); }},
         {"GetCubeMapSurface", [this, face] { return cube->GetCubeMapSurface(face, 0, nullptr); }},
         {"LockRect", [this, face] { return cube->LockRect(face, 0, nullptr, nullptr, 0); }},
         {"UnlockRect", [this, face] { return cube->UnlockRect(face, 0); }},
         {"AddDirtyRect", [this, face] { return cube->AddDirtyRect(face, nullptr); }}});
    Walk("CubeTexture", Merge({RESOURCE, BASE_TEXTURE, {THV_LISTED(D3D9_CUBE_TEXTURE_ENTRIES)}}), cubeCalls);

    // Where no adapter out of range is named, as in EnumAdapterModes and GetAdapterDisplayMode,
    // the null output stands in as the unusable argument.
    const Calls d3dCalls = {
        {"GetAdapterCount", [a] { return a->GetAdapterCount(), D3D_OK; }},
        {"GetAdapterIdentifier", [a] { return a->GetAdapterIdentifier(9, 0, nullptr); }},
        {"GetAdapterModeCount", [a] { return a->GetAdapterModeCount(9, D3DFMT_X8R8G8B8), D3D_OK; }},
        {"EnumAdapterModes", [a] { return a->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, nullptr); }},
        {"GetAdapterDisplayMode", [a] { return a->GetAdapterDisplayMode(0, nullptr); }},
        {"CheckDeviceFormat",
         [a] {
             return a->CheckDeviceFormat(9, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                         D3DFMT_DXT1);
         }},
        {"CheckDeviceMultiSampleType",
         [a] {
             return a->CheckDeviceMultiSampleType(9, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1, D3DMULTISAMPLE_NONE,
                                                  nullptr);
         }},
        {"CheckDepthStencilMatch",
         [a] {
             return a->CheckDepthStencilMatch(9, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                              D3DFMT_D16);
         }},
        {"GetDeviceCaps", [a] { return a->GetDeviceCaps(9, D3DDEVTYPE_HAL, nullptr); }},
        {"GetAdapterMonitor", [a] { return a->GetAdapterMonitor(0), D3D_OK; }},
        {"CreateDevice", [a] { return a->CreateDevice(9, D3DDEVTYPE_HAL, nullptr, 0x40, nullptr, nullptr); }},
    };
    // The object name is empty because calls on this interface, like those on the device, are
    // recorded without a "Name::" prefix.
    Walk("", {THV_LISTED(D3D9_DIRECT3D_ENTRIES)}, d3dCalls);

    // Lies above the highest render state of Direct3D 9, which is 209.
    const D3DRENDERSTATETYPE badState = D3DRENDERSTATETYPE(999);
    // The order written here is not the order of the calls. Walk goes through a sorted map, so
    // BeginScene comes first, then Clear and the Create entries, and Reset comes before
    // TestCooperativeLevel. A new call must therefore not count on the line above it having run.
    const Calls deviceCalls = {
        {"TestCooperativeLevel", [d] { return d->TestCooperativeLevel(); }},
        {"Reset", [d] { return d->Reset(nullptr); }},
        {"Present", [d] { return d->Present(nullptr, nullptr, nullptr, nullptr); }},
        {"BeginScene", [d] { return d->BeginScene(); }},
        {"EndScene", [d] { return d->EndScene(); }},
        {"Clear", [d] { return d->Clear(0, nullptr, 0, 0, 1.0f, 0); }},
        {"GetBackBuffer", [d] { return d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, nullptr); }},
        {"GetDepthStencilSurface", [d] { return d->GetDepthStencilSurface(nullptr); }},
        {"GetRenderTarget", [d] { return d->GetRenderTarget(1, nullptr); }},
        {"SetRenderTarget", [d] { return d->SetRenderTarget(1, nullptr); }},
        {"SetDepthStencilSurface", [this] { return dev->SetDepthStencilSurface(surface); }},
        {"CreateDepthStencilSurface",
         [d] {
             // Creation calls in this table ask for zero size or pass null data, and have no place
             // to return an object, so the walk has nothing to release afterwards.
             return d->CreateDepthStencilSurface(0, 0, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 0, nullptr,
                                                 nullptr);
         }},
        {"CreateRenderTarget",
         [d] {
             return d->CreateRenderTarget(0, 0, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, nullptr, nullptr);
         }},
        {"CreateOffscreenPlainSurface",
         [d] {
             return d->CreateOffscreenPlainSurface(0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, nullptr,
                                                   nullptr);
         }},
        {"StretchRect", [d] { return d->StretchRect(nullptr, nullptr, nullptr, nullptr, D3DTEXF_NONE); }},
        {"GetRenderTargetData", [d] { return d->GetRenderTargetData(nullptr, nullptr); }},
        {"UpdateTexture", [d] { return d->UpdateTexture(nullptr, nullptr); }},
        {"EvictManagedResources", [d] { return d->EvictManagedResources(); }},
        {"SetDialogBoxMode", [d] { return d->SetDialogBoxMode(0); }},
        {"GetDisplayMode", [d] { return d->GetDisplayMode(0, nullptr); }},
        {"SetGammaRamp", [d] { return d->SetGammaRamp(0, 0, nullptr), D3D_OK; }},
        {"GetGammaRamp", [d] { return d->GetGammaRamp(0, nullptr), D3D_OK; }},
        {"SetMaterial", [d] { return d->SetMaterial(nullptr); }},
        {"SetRenderState", [d, badState] { return d->SetRenderState(badState, 0); }},
        {"GetRenderState", [d, badState] { return d->GetRenderState(badState, nullptr); }},
        {"SetSamplerState", [d] { return d->SetSamplerState(99, D3DSAMP_ADDRESSU, 0); }},
        {"SetTextureStageState", [d] { return d->SetTextureStageState(99, D3DTSS_COLOROP, 0); }},
        {"SetClipPlane", [d] { return d->SetClipPlane(0, nullptr); }},
        {"SetViewport", [d] { return d->SetViewport(nullptr); }},
        {"GetViewport", [d] { return d->GetViewport(nullptr); }},
        {"SetFVF", [d] { return d->SetFVF(D3DFVF_XYZRHW); }},
        {"CreateVertexDeclaration", [d] { return d->CreateVertexDeclaration(nullptr, nullptr); }},
        {"SetVertexDeclaration", [d] { return d->SetVertexDeclaration(nullptr); }},
        {"CreateVertexBuffer",
         [d] { return d->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, nullptr, nullptr); }},
        {"CreateIndexBuffer",
         [d] { return d->CreateIndexBuffer(0, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, nullptr, nullptr); }},
        {"SetStreamSource", [d] { return d->SetStreamSource(99, nullptr, 0, 0); }},
        {"SetIndices", [d] { return d->SetIndices(nullptr); }},
        {"DrawPrimitive", [d] { return d->DrawPrimitive(D3DPRIMITIVETYPE(0), 0, 1); }},
        {"DrawIndexedPrimitive", [d] { return d->DrawIndexedPrimitive(D3DPRIMITIVETYPE(0), 0, 0, 0, 0, 1); }},
        {"DrawPrimitiveUP", [d] { return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 0); }},
        {"CreateTexture",
         [d] { return d->CreateTexture(0, 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr, nullptr); }},
        {"CreateCubeTexture",
         [d] { return d->CreateCubeTexture(0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr, nullptr); }},
        {"SetTexture", [d] { return d->SetTexture(99, nullptr); }},
        {"CreateVertexShader", [d] { return d->CreateVertexShader(nullptr, nullptr); }},
        {"CreatePixelShader", [d] { return d->CreatePixelShader(nullptr, nullptr); }},
        {"SetVertexShader", [d] { return d->SetVertexShader(nullptr); }},
        {"SetPixelShader", [d] { return d->SetPixelShader(nullptr); }},
        {"SetVertexShaderConstantF", [d] { return d->SetVertexShaderConstantF(0, nullptr, 1); }},
        {"SetPixelShaderConstantF", [d] { return d->SetPixelShaderConstantF(0, nullptr, 1); }},
        {"CreateVertexShaderFromBlob", [d] { return d->CreateVertexShaderFromBlob(nullptr, 0, nullptr); }},
        {"CreatePixelShaderFromBlob", [d] { return d->CreatePixelShaderFromBlob(nullptr, 0, nullptr); }},
    };
    Walk("", {THV_LISTED(D3D9_DEVICE_ENTRIES)}, deviceCalls);
}

// The lambda names the two runs, so they can be filtered as "/Recording" and "/Gl". The names must
// be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Modes, D3d9Entries, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Recording" : "Gl"; });

}  // namespace
